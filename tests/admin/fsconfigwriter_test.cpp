// fsconfigwriter, run as built: command lines to the exact option line, or to
// the exact message and status; numbers that do not fit are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;

const std::string kWords = "trov mtime disableQuota atime ";
const std::string kPlain = kWords + " -I 16384 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n";

std::string tooBig(int b, int max) {
    std::string B = std::to_string(b) + "K", M = std::to_string(max) + "K";
    return "qvcrfs: The specified block size (" + B +
           ") exceeds the maximum\n        allowed block size currently in effect (" + M +
           ").\n        Either specify a smaller value for the -B parameter,\n        or increase "
           "the maximum block size by issuing:\n            qvchconfig maxblocksize=" +
           B + "\n        and restarting the TARQ daemon\n";
}

struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

const std::string kBlockSizes = "qvcrfs: BlockSize must be 16K, 64K, 128K, 256K, 512K, or 1M\n";

const Case kCases[] = {
    {{"S", "1048576"}, kPlain, "", 0},
    {{"Sanything", "1048576"}, kPlain, "", 0},
    {{"M", "1048576"}, kPlain, "", 0},
    // Size suffixes.
    {{"S", "1048576", "-L", "256K"},
     kWords + " -I 16384 -i 512 -L 262144 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-L256k"},
     kWords + " -I 16384 -i 512 -L 262144 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-L", "262144"},
     kWords + " -I 16384 -i 512 -L 262144 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-L", "1M"},
     kWords + " -I 16384 -i 512 -L 1048576 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-L", "1G"},
     "",
     "qvcrfs: Incorrect characters in integer field for L option\n",
     255},
    {{"S", "1048576", "-n", "12x"},
     "",
     "qvcrfs: Incorrect characters in integer field for n option\n",
     255},
    {{"S", "1048576", "-n", "0"}, "", "qvcrfs: Value below minimum for n option\n", 255},
    {{"S", "1048576", "-p", "257"}, "", "qvcrfs: Value above maximum for p option\n", 255},
    {{"S", "1048576", "-n", ""}, "", "qvcrfs: Value below minimum for n option\n", 255},
    // Values that overflow 32 bits are above the maximum, never wrapped.
    {{"S", "1048576", "-n", "4294967328"}, "", "qvcrfs: Value above maximum for n option\n", 255},
    {{"S", "1048576", "-w", "4294967296"}, "", "qvcrfs: Value above maximum for w option\n", 255},
    {{"S", "1048576", "-w", "4294967295"}, "", "qvcrfs: Value above maximum for w option\n", 255},
    {{"S", "1048576", "-w", "99999999999999999999999K"},
     "",
     "qvcrfs: Value above maximum for w option\n",
     255},
    {{"S", "1048576", "-w", "4M"},
     kWords + " -I 16384 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 4194304\n",
     "",
     0},
    {{"S", "1048576", "-w", "2048M"}, "", "qvcrfs: Value above maximum for w option\n", 255},
    // Ignored options.
    {{"S", "1048576", "-C", "any thing", "-N", "x"}, kPlain, "", 0},
    {{"S", "1048576", "-C", "a", "-C", "b"}, "", "qvcrfs: Option -C specified twice\n", 255},
    {{"S", "1048576", "-n", "5", "-n6"}, "", "qvcrfs: Option -n6 specified twice\n", 255},
    // Options refused by the mode.
    {{"M", "1048576", "-l", "512"}, "", "qvcrfs: Incorrect option -l\n", 123},
    {{"M", "1048576", "-w", "0"}, "", "qvcrfs: Incorrect option -w\n", 123},
    {{"S", "1048576", "-a", "512"}, "", "qvcrfs: Incorrect option -a\n", 123},
    {{"M", "1048576", "-f", "512"}, "", "qvcrfs: Incorrect option -f\n", 123},
    {{"S", "1048576", "-x", "1"}, "", "qvcrfs: Incorrect option -x\n", 123},
    {{"S", "1048576", "-"}, "", "qvcrfs: Incorrect option -\n", 123},
    // Block sizes and what follows from them.
    {{"S", "1048576", "-B", "1M"},
     kWords + " -f 32768 -I 32768 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "1M", "-I", "8192"},
     kWords + " -f 32768 -I 8192 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "64K", "-u", "no"},
     kWords + " -f 2048 -I 4096 -i 512 -M 2 -n 32 -R 2 -s roundRobin -u no -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "64K"},
     kWords + " -f 2048 -I 8192 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "384K"},
     kWords + " -f 12288 -I 24576 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "32K"}, "", kBlockSizes, 255},
    {{"S", "1048576", "-B", "0"}, "", kBlockSizes, 255},
    {{"S", "131072"}, "", tooBig(256, 128), 255},
    {{"S", "262144", "-B", "1M"}, "", tooBig(1024, 256), 255},
    // Consistency checks.
    {{"S", "1048576", "-i", "4096", "-l", "1024"},
     kWords + " -I 16384 -i 4096 -l 1024 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-i", "1536", "-l", "1024"},
     "",
     "qvcrfs: InodeSize must be multiple of LogicalSectorSize (512)\n",
     255},
    {{"S", "1048576", "-I", "1000"},
     "",
     "qvcrfs: IndirectSize must be <= BlockSize and must be a multiple of LogicalSectorSize "
     "(512)\n",
     255},
    // An indirect block as large as the block is allowed.
    {{"S", "1048576", "-B", "16384", "-I", "16384"},
     kWords + " -f 512 -I 16384 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-B", "16K", "-I", "32768"},
     "",
     "qvcrfs: IndirectSize must be <= BlockSize and must be a multiple of LogicalSectorSize "
     "(512)\n",
     255},
    {{"S", "1048576", "-l", "1000"},
     "",
     "qvcrfs: LogicalSectorSize must be a multiple of 512\n",
     255},
    {{"S", "1048576", "-B", "16K", "-i", "4096", "-l", "4096"},
     "",
     "qvcrfs: Blocksize must be multiple of LogicalSectorSize * 32\n",
     255},
    {{"S", "1048576", "-M", "1", "-m", "2"},
     "",
     "qvcrfs: DefaultMetadataReplicas must be <= MaxMetadataReplicas\n",
     255},
    {{"S", "1048576", "-R", "1", "-r", "2"},
     "",
     "qvcrfs: DefaultDataReplicas must be <= MaxDataReplicas\n",
     255},
    // Words: any case in, the table's spelling out.
    {{"S", "1048576", "-D", "NFS4", "-s", "ROUNDROBIN", "-k", "All"},
     kWords + " -D nfs4 -I 16384 -i 512 -k all -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-D", "foo"}, "", "qvcrfs: Incorrect value for D flag\n", 255},
    {{"S", "1048576", "-A", "no", "-E", "no", "-Q", "yes", "-S", "YES"},
     "false nomtime enableQuota noatime  -I 16384 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    {{"S", "1048576", "-A", "automount"},
     "automount mtime disableQuota atime  -I 16384 -i 512 -M 2 -n 32 -R 2 -s roundRobin -w 0\n",
     "",
     0},
    // The command line itself.
    {{}, "", "qvcrfs: Missing mandatory arguments on command line\n", 255},
    {{"S"}, "", "qvcrfs: Missing mandatory arguments on command line\n", 255},
    {{"X", "1048576"}, "", "qvcrfs: Mode must be M or S: X\n", 255},
    {{"S", "0"}, "", "qvcrfs: Filesystem size arg must be an integer: 0\n", 255},
    {{"S", ""}, "", "qvcrfs: Filesystem size arg must be an integer: \n", 255},
    {{"S", "12a"}, "", "qvcrfs: Filesystem size arg must be an integer: 12a\n", 255},
    {{"S", "2147483648"}, "", "qvcrfs: Filesystem size arg must be an integer: 2147483648\n", 255},
    {{"S", "4294967297"}, "", "qvcrfs: Filesystem size arg must be an integer: 4294967297\n", 255},
    {{"S", "2147483647"}, kPlain, "", 0},
    {{"S", "1048576", "n"}, "", "qvcrfs: Option expected at n\n", 255},
    {{"S", "1048576", "-n"}, "", "qvcrfs: Missing argument after -n option\n", 123},
    {{"S", "1048576", "-n", "-5"}, "", "qvcrfs: Missing argument after -n option\n", 123},
    {{"S", "1048576", "-n5"},
     kWords + " -I 16384 -i 512 -M 2 -n 5 -R 2 -s roundRobin -w 0\n",
     "",
     0},
};

TEST(Fsconfigwriter, CommandLines) {
    for (const Case& c : kCases) {
        std::vector<std::string> argv = {bin("fsconfigwriter")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        admintest::Result r = admintest::runProgram(argv);
        std::string what;
        for (const std::string& a : c.args) what += "'" + a + "' ";
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.status, c.status) << what;
    }
}

// A line that cannot be written is a failure, never a configuration line:
// the creating command would otherwise take an empty line for the options.
TEST(Fsconfigwriter, LineThatCannotBeWritten) {
    struct {
        const char* redirect;
        const char* error;
    } cases[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto& c : cases) {
        admintest::Result r = admintest::runProgram(
            {"/bin/sh", "-c", std::string("exec \"$0\" S 1048576 ") + c.redirect,
             bin("fsconfigwriter")});
        EXPECT_EQ(r.err,
                  std::string("qvcrfs: Cannot write the configuration line: ") + c.error + "\n")
            << c.redirect;
        EXPECT_EQ(r.status, 255) << c.redirect;
    }
}

}  // namespace
