// Junction-path rewriting and the argument checks of showfilesets and
// alterfileset (see junctionPaths.h).
#include "commands/junctionPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/frontEnd.h"
#include "runtime/clem.h"
#include "runtime/errnomap.h"
#include "runtime/nls.h"
#include "tarq.h"

namespace {

constexpr size_t kFilesetNameMax = 255;
constexpr size_t kJoinedPathMax = 1087;

void printBadJunction(const char* path) {
    fprintf(stderr, nlsGetMsg(1, 373, "Incorrect path to fileset junction '%s'.\n"), path);
}

// True for a path already in inode form: "/TARQ:" digits "/" ...
bool isInodeForm(const char* path) {
    if (strncmp(path, "/TARQ:", 6) != 0) return false;
    const char* p = path + 6;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') p++;
    return *p == '/';
}

}  // namespace

int junctionToInodePath(const char* path, char** out) {
    *out = nullptr;
    if (path[0] != '/') {
        *out = strdup(path);
        return *out != nullptr ? 0 : Q_ENOMEM;
    }
    struct stat64 st;
    errno = 0;
    if (tarq_stat(path, &st) != 0) {
        int code = getErrno();
        return code != 0 ? code : Q_ENOENT;
    }
    static const char kFormat[] = "/TARQ:%llu%s";
    size_t size = sizeof kFormat + strlen(path) + 40;
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr) return Q_ENOMEM;
    snprintf(text, size, kFormat, static_cast<unsigned long long>(st.st_ino), path);
    *out = text;
    return 0;
}

int rewriteJunctionArgs(int argc, char** argv, int* newArgc, char*** newArgv) {
    *newArgc = argc;
    *newArgv = argv;
    int listAt = -1;
    ClemListItem* list = nullptr;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "-J") == 0 && i + 1 < argc) {
            int code = clemSplitList(argv[i + 1], ',', &list);
            if (code != 0) {
                if (code != Q_EINVAL) printCLEMErrorCode(nullptr, code);
                fprintf(stderr, "Badly formed list of paths: %s\n", argv[i + 1]);
                return code;
            }
            listAt = i;
            break;
        }
        if (strcmp(argv[i], "-F") == 0 && i + 1 < argc) break;
        if (argv[i][0] == '/') {
            char* inodeForm = nullptr;
            int code = junctionToInodePath(argv[i], &inodeForm);
            if (code != 0) {
                printCLEMErrorCode(nullptr, code);
                printBadJunction(argv[i]);
                return code;
            }
            argv[i] = inodeForm;
        }
    }
    if (listAt < 0) return 0;

    int n = 0;
    for (ClemListItem* it = list; it != nullptr; it = it->next) n++;
    int count = argc - 2 + n;
    char** vec = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (vec == nullptr) {
        clemFreeList(list);
        return Q_ENOMEM;
    }
    int k = 0;
    for (int i = 0; i < listAt; i++) vec[k++] = argv[i];
    for (int i = listAt + 2; i < argc; i++) vec[k++] = argv[i];
    for (ClemListItem* it = list; it != nullptr; it = it->next) {
        char* inodeForm = nullptr;
        int code = junctionToInodePath(it->text, &inodeForm);
        if (code != 0) {
            printCLEMErrorCode(nullptr, code);
            printBadJunction(it->text);
            for (int j = argc - 2; j < k; j++) free(vec[j]);
            free(vec);
            clemFreeList(list);
            return code;
        }
        vec[k++] = inodeForm;
    }
    vec[k] = nullptr;
    clemFreeList(list);
    *newArgc = count;
    *newArgv = vec;
    return 0;
}

int showfilesetsCheck(int* argc, char*** argv) {
    int newArgc = 0;
    char** newArgv = nullptr;
    int code = rewriteJunctionArgs(*argc, *argv, &newArgc, &newArgv);
    if (code != 0) {
        fprintf(stderr,
                "Usage: %s Device [-d][-i][-L] [[FilesetNameList] |\n"
                "                      [-J JunctionPathList] | [-F FileName]]\n",
                programBaseName((*argv)[0]));
        return TARQToSystemErrno(static_cast<Errno>(code));
    }
    *argc = newArgc;
    *argv = newArgv;
    return -1;
}

int alterfilesetCheck(int* argcP, char*** argvP) {
    int argc = *argcP;
    char** argv = *argvP;
    if (argc - 1 < 2) {
        printCLEM(nullptr, CLEM_TOO_FEW_ARGS);
        fprintf(stderr,
                nlsGetMsg(1, 46,
                          "Usage: %s Device {FilesetName | -J JunctionPathName}\n"
                          "                  {[-j NewFilesetName] [-t NewComment]}\n"),
                programBaseName(argv[0]));
        return 22;
    }
    if (strcmp(argv[2], "-J") != 0) {
        const char* name = argv[2];
        if (strchr(name, '/') != nullptr || strlen(name) > kFilesetNameMax) {
            fprintf(stderr, nlsGetMsg(1, 372, "Incorrect fileset name '%s'.\n"), name);
            return 22;
        }
        return -1;
    }
    if (argc < 4) {
        printCLEM(nullptr, CLEM_VALUE_MISSING, "-J");
        return 22;
    }
    const char* junction = argv[3];
    if (isInodeForm(junction)) return -1;

    std::string path = junction;
    if (junction[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            perror("getcwd");
            return 22;
        }
        std::string dir = cwd;
        path = dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + junction;
    }
    struct stat64 st;
    if (path.size() > kJoinedPathMax || tarq_stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        printBadJunction(path.c_str());
        return 22;
    }
    size_t size = path.size() + 48;
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr) return 12;
    snprintf(text, size, "/TARQ:%llu%s%s", static_cast<unsigned long long>(st.st_ino),
             path[0] == '/' ? "" : "/", path.c_str());
    argv[3] = text;
    return -1;
}
