// The program's own exported error-number mapping wins over the library's,
// and the library's kernel traces reach the program's ktrace. This program
// is linked with its symbols exported, as policyrun and the front ends are;
// its own file-handle and statx calls stand in for file systems that refuse
// handles or keep no birth time.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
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
}  // namespace

extern "C" int name_to_handle_at(int dirfd, const char* name, struct file_handle* handle,
                                 int* mountId, int flags) noexcept {
    static auto real = reinterpret_cast<int (*)(int, const char*, struct file_handle*, int*, int)>(
        dlsym(RTLD_NEXT, "name_to_handle_at"));
    if (g_handleError != 0) {
        errno = g_handleError;
        return -1;
    }
    return real(dirfd, name, handle, mountId, flags);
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
