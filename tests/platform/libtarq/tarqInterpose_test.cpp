// The program's own exported error-number mapping wins over the library's,
// and the library's kernel traces reach the program's ktrace. This program
// is linked with its symbols exported, as policyrun and the front ends are;
// its own file-handle, statx and fstatfs calls stand in for file systems
// that refuse handles, keep no birth time or are served from user space.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/errnomap.h"
#include "tarqTestWorld.h"

// Our own mapping: recognisably different from the library's.
int TARQToSystemErrno(Errno code) { return static_cast<int>(code) + 7000; }

namespace {
std::vector<std::string> g_traces;

// What the file system of the test is made to be like.
int g_handleError = 0;       // name_to_handle_at fails with it
bool g_noBirthTime = false;  // statx gives no birth time
long g_birthShift = 0;       // nanoseconds added to the birth time
// Handles shaped as a user-space file system's server gives them: type
// 0x81 (node id, high word first, and generation) or 0x82 (the same, then
// the parent's), the node id not the inode number.
int g_serverHandleType = 0;
uint32_t g_serverGenShift = 0;  // added to the generation in the handle
bool g_flipLastByte = false;    // the handle's last byte is changed

// The directory that fstatfs calls a user-space file system, by device and
// inode (0 and 0: none).
dev_t g_userSpaceDev = 0;
ino_t g_userSpaceIno = 0;
constexpr long USER_SPACE_TYPE = 0x65735546;

uint64_t digest(const unsigned char* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
}  // namespace

extern "C" int name_to_handle_at(int dirfd, const char* name, struct file_handle* handle,
                                 int* mountId, int flags) noexcept {
    static auto real = reinterpret_cast<int (*)(int, const char*, struct file_handle*, int*, int)>(
        dlsym(RTLD_NEXT, "name_to_handle_at"));
    if (g_handleError != 0) {
        errno = g_handleError;
        return -1;
    }
    int rc = real(dirfd, name, handle, mountId, flags);
    if (rc != 0 || g_serverHandleType == 0) return rc;
    // The server's node id and generation follow the file the real handle
    // names: another file under the same inode number gets others.
    uint64_t h = digest(handle->f_handle, handle->handle_bytes);
    uint64_t node = (uint64_t(1) << 32) | (h & 0xffffffffu);
    uint32_t w[6] = {static_cast<uint32_t>(node >> 32),
                     static_cast<uint32_t>(node),
                     static_cast<uint32_t>(h >> 32) + g_serverGenShift,
                     0,
                     7,
                     1};
    handle->handle_type = g_serverHandleType;
    handle->handle_bytes = g_serverHandleType == 0x82 ? 24 : 12;
    std::memcpy(handle->f_handle, w, handle->handle_bytes);
    if (g_flipLastByte) handle->f_handle[handle->handle_bytes - 1] ^= 0x40;
    return 0;
}

namespace {
int userSpaceStatfs(int rc, int fd, struct statfs* buf) {
    struct stat st;
    if (rc == 0 && g_userSpaceIno != 0 && ::fstat(fd, &st) == 0 && st.st_dev == g_userSpaceDev &&
        st.st_ino == g_userSpaceIno)
        buf->f_type = USER_SPACE_TYPE;
    return rc;
}
}  // namespace

extern "C" int fstatfs(int fd, struct statfs* buf) noexcept {
    static auto real = reinterpret_cast<int (*)(int, struct statfs*)>(dlsym(RTLD_NEXT, "fstatfs"));
    return userSpaceStatfs(real(fd, buf), fd, buf);
}

extern "C" int fstatfs64(int fd, struct statfs64* buf) noexcept {
    static auto real =
        reinterpret_cast<int (*)(int, struct statfs64*)>(dlsym(RTLD_NEXT, "fstatfs64"));
    return userSpaceStatfs(real(fd, buf), fd, reinterpret_cast<struct statfs*>(buf));
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned mask,
                     struct statx* buf) noexcept {
    static auto real = reinterpret_cast<int (*)(int, const char*, int, unsigned, struct statx*)>(
        dlsym(RTLD_NEXT, "statx"));
    int rc = real(dirfd, path, flags, mask, buf);
    if (rc == 0 && g_noBirthTime) buf->stx_mask &= ~static_cast<unsigned>(STATX_BTIME);
    if (rc == 0)
        buf->stx_btime.tv_nsec = static_cast<uint32_t>(buf->stx_btime.tv_nsec + g_birthShift);
    return rc;
}

int ktrace(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_traces.push_back(text);
    return 0;
}

namespace {

const tarqtest::TraceConfigScratch g_setup("interpose");

// A second file system beside the scratch one, whose root fstatfs calls a
// user-space file system: both are declared before the library first
// reads its configuration.
struct UserSpaceScratch {
    std::string dir;
    UserSpaceScratch() {
        dir = tarqtest::makeScratch("interpose-user");
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0) std::abort();
        g_userSpaceDev = st.st_dev;
        g_userSpaceIno = st.st_ino;
        tarqtest::writeText(g_setup.dir + "/tarq.conf",
                            "trace on\nfs scratch " + g_setup.dir + "\nfs user " + dir + "\n");
    }
    ~UserSpaceScratch() { tarqtest::removeTree(dir); }
};
const UserSpaceScratch g_userSpace;

}  // namespace

TEST(TarqInterpose, ProgramsMappingFunctionIsTheOneCalled) {
    struct stat64 st;
    errno = 0;
    ASSERT_EQ(tarq_stat((g_setup.dir + "/missing").c_str(), &st), -1);
    EXPECT_EQ(errno, TARQErrno(ENOENT) + 7000);
    // The functions the program does not define come from the library.
    EXPECT_EQ(TARQErrno(130), 1130);
    EXPECT_EQ(QuenToLinuxNlsVal(46), 0x50002);
    EXPECT_EQ(_asm_swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(TarqInterpose, TracesReachTheProgramsKtrace) {
    g_traces.clear();
    struct stat64 st;
    ASSERT_EQ(tarq_stat(g_setup.dir.c_str(), &st), 0);
    ASSERT_EQ(g_traces.size(), 1u);
    EXPECT_EQ(g_traces[0], "tarq_stat " + g_setup.dir + "\n");
}

// Where the file system refuses file handles the generation is derived from
// the birth time (which a new file under a reused inode number does not
// keep) and marked as derived; without a birth time either the file has no
// generation, marked as such, never a 0 that looks like one. The directory
// entry and the attribute record always agree.
TEST(TarqInterpose, GenerationsWithoutFileHandles) {
    using tarqtest::inoOf;
    std::string dir = g_setup.dir + "/gens";
    tarqtest::mkdirs(dir);
    tarqtest::writeFile(dir + "/born", 10);
    const uint32_t ino = static_cast<uint32_t>(inoOf(dir + "/born"));
    struct Seen {
        uint32_t entryGen = 0, gen = 0;
        uint16_t marks = 0;
    };
    auto read = [&] {
        Seen s;
        tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path((dir + "/born").c_str());
        EXPECT_NE(h, nullptr);
        tarq_ifile_t* d = tarq_iopen(h, static_cast<uint32_t>(inoOf(dir)), 0, nullptr, nullptr);
        EXPECT_NE(d, nullptr);
        const tarq_direntx_t* e = nullptr;
        while (d != nullptr && tarq_ireaddir(d, &e) == 0 && e != nullptr)
            if (std::string(e->d_name) == "born") s.entryGen = e->d_gen;
        tarq_iclose(d);
        tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
        const tarq_iattr_t* r = nullptr;
        EXPECT_EQ(tarq_seek_inode(scan, ino), 0);
        EXPECT_EQ(tarq_next_inode(scan, ino + 1, &r), 0);
        EXPECT_NE(r, nullptr);
        if (r != nullptr) {
            EXPECT_EQ(r->ia_inode, ino);
            s.gen = r->ia_gen;
            s.marks = r->ia_flags & (TARQ_IAFLAG_GEN_DERIVED | TARQ_IAFLAG_NO_GEN);
        }
        tarq_close_inodescan(scan);
        tarq_free_fssnaphandle(h);
        return s;
    };
    Seen handles = read();
    EXPECT_EQ(handles.marks, 0) << "the handle's own generation";
    EXPECT_EQ(handles.gen, handles.entryGen);

    for (int err : {EOPNOTSUPP, EOVERFLOW}) {
        SCOPED_TRACE(err);
        g_handleError = err;
        Seen derived = read();
        EXPECT_EQ(derived.marks, TARQ_IAFLAG_GEN_DERIVED);
        EXPECT_EQ(derived.gen, derived.entryGen);
        // Another birth time, as a file that reused the inode number has.
        g_birthShift = 1;
        Seen reborn = read();
        g_birthShift = 0;
        EXPECT_EQ(reborn.marks, TARQ_IAFLAG_GEN_DERIVED);
        EXPECT_EQ(reborn.gen, reborn.entryGen);
        EXPECT_NE(reborn.gen, derived.gen);

        g_noBirthTime = true;
        Seen none = read();
        g_noBirthTime = false;
        EXPECT_EQ(none.marks, TARQ_IAFLAG_NO_GEN);
        EXPECT_EQ(none.gen, 0u);
        EXPECT_EQ(none.entryGen, 0u);
    }
    g_handleError = 0;
}

// A handle of a kind whose layout the library has not checked for the file
// system (here a user-space file system's, whose node id is not the inode
// number) identifies the file as a whole: the file is read, never taken for
// gone, its generation is the same in the directory entry and the record,
// and another handle (a new file under the same inode number) gives another
// generation, down to its last byte. On a user-space file system a handle
// proves nothing over time (a server may give a forgotten node id again,
// with the same generation): the generation comes from the birth time, so
// a new file with the old handle gets another one, a file that got a new
// node id keeps its own, and a file without a birth time has none.
TEST(TarqInterpose, HandlesOfAnUncheckedLayout) {
    using tarqtest::inoOf;
    struct Seen {
        bool read = false;
        uint32_t entryGen = 0, gen = 0;
        uint16_t marks = 0;
    };
    auto read = [&](const std::string& dir) {
        Seen s;
        const uint32_t ino = static_cast<uint32_t>(inoOf(dir + "/f"));
        tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path((dir + "/f").c_str());
        EXPECT_NE(h, nullptr);
        auto entries = tarqtest::readDir(h, static_cast<uint32_t>(inoOf(dir)));
        s.entryGen = entries["f"].gen;
        tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
        const tarq_iattr_t* r = nullptr;
        errno = 0;
        EXPECT_EQ(tarq_seek_inode(scan, ino), 0);
        EXPECT_EQ(tarq_next_inode(scan, ino + 1, &r), 0) << std::strerror(errno);
        if (r != nullptr && r->ia_inode == ino) {
            s.read = true;
            s.gen = r->ia_gen;
            s.marks = r->ia_flags & (TARQ_IAFLAG_GEN_DERIVED | TARQ_IAFLAG_NO_GEN);
        }
        tarq_close_inodescan(scan);
        tarq_free_fssnaphandle(h);
        return s;
    };
    enum Gen { Kept, Changed, Missing };
    // What the file system does between the first read and the second.
    struct Row {
        const char* what;
        bool userSpace;
        uint32_t* knob;  // set to 1 for the second read
        bool* flag;      // set for the second read
        long birthShift;
        Gen gen;
    };
    uint32_t noKnob = 0;
    bool noFlag = false;
    const Row rows[] = {
        {"the same handle", false, &noKnob, &noFlag, 0, Kept},
        {"another generation in the handle", false, &g_serverGenShift, &noFlag, 0, Changed},
        {"another last byte of the handle", false, &noKnob, &g_flipLastByte, 0, Changed},
        {"user space: the same file", true, &noKnob, &noFlag, 0, Kept},
        {"user space: a new file that got the node id again", true, &noKnob, &noFlag, 1, Changed},
        {"user space: the same file under another handle", true, &g_serverGenShift, &g_flipLastByte,
         0, Kept},
        {"user space: no birth time", true, &noKnob, &g_noBirthTime, 0, Missing},
    };
    tarqtest::mkdirs(g_setup.dir + "/server");
    tarqtest::writeFile(g_setup.dir + "/server/f", 10);
    tarqtest::writeFile(g_userSpace.dir + "/f", 10);
    for (int type : {0x81, 0x82}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << type << ": " << row.what);
            const std::string dir = row.userSpace ? g_userSpace.dir : g_setup.dir + "/server";
            g_serverHandleType = type;
            Seen first = read(dir);
            EXPECT_TRUE(first.read) << "a file that exists was taken for gone";
            EXPECT_EQ(first.marks, row.userSpace ? TARQ_IAFLAG_GEN_DERIVED : 0);
            EXPECT_EQ(first.gen, first.entryGen);
            *row.knob = 1;
            *row.flag = true;
            g_birthShift = row.birthShift;
            Seen second = read(dir);
            *row.knob = 0;
            *row.flag = false;
            g_birthShift = 0;
            noKnob = 0;
            noFlag = false;
            EXPECT_TRUE(second.read);
            EXPECT_EQ(second.gen, second.entryGen);
            switch (row.gen) {
                case Kept:
                    EXPECT_EQ(second.marks, first.marks);
                    EXPECT_EQ(second.gen, first.gen);
                    break;
                case Changed:
                    EXPECT_EQ(second.marks, first.marks);
                    EXPECT_NE(second.gen, first.gen);
                    break;
                case Missing:
                    EXPECT_EQ(second.marks, TARQ_IAFLAG_NO_GEN);
                    EXPECT_EQ(second.gen, 0u);
                    break;
            }
        }
    }
    g_serverHandleType = 0;
}
