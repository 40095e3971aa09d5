// The reference walker of the benchmarks: the plainest fast walk a program
// can make on one thread. It reads each directory with getdents64, takes
// every entry's status with fstatat (not following links) and goes down into
// the directories, depth first. Every entry below ROOT is printed as
// "relative-path TAB inode-in-hex BLANK type" (the type as in the status
// mode's format bits: 8 a file, 4 a directory, 10 a link), as the walk
// listing of policyrun prints it, so that both write the same amount.
//   refwalk ROOT
// Exit status 0, or 1 after an error (reported on standard error).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

constexpr size_t kPathMax = 4096;
char path[kPathMax];  // the relative path of the directory being read
int errors = 0;

void report(const char* what, const char* name) {
    std::fprintf(stderr, "refwalk: %s %s/%s: %s\n", what, path, name, std::strerror(errno));
    ++errors;
}

// Walks the open directory dfd whose relative path (length len) is in path.
void walk(int dfd, size_t len) {
    alignas(8) char buffer[64 * 1024];
    for (;;) {
        const long got = syscall(SYS_getdents64, dfd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            report("getdents64", "");
            break;
        }
        for (long pos = 0; pos < got;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buffer + pos);
            pos += d->reclen;
            const char* name = d->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st;
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                report("fstatat", name);
                continue;
            }
            const size_t nameLen = std::strlen(name);
            if (len + 1 + nameLen + 1 > kPathMax) {
                errno = ENAMETOOLONG;
                report("path", name);
                continue;
            }
            size_t at = len;
            if (at > 0) path[at++] = '/';
            std::memcpy(path + at, name, nameLen + 1);
            std::printf("%s\t%lx %u\n", path, static_cast<unsigned long>(st.st_ino),
                        static_cast<unsigned>((st.st_mode & S_IFMT) >> 12));
            if (S_ISDIR(st.st_mode)) {
                const int sub = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    report("openat", name);
                } else {
                    walk(sub, at + nameLen);
                    close(sub);
                }
            }
            path[len] = 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: refwalk ROOT\n");
        return 2;
    }
    static char out[1 << 20];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::fprintf(stderr, "refwalk: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    walk(root, 0);
    close(root);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "refwalk: writing: %s\n", std::strerror(errno));
        return 1;
    }
    return errors == 0 ? 0 : 1;
}
