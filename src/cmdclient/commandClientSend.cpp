// Message types 8, 12 and 14: sending the argument vector, the joined
// contents of the -F list file, and the caller's data block.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdclient/commandClient.h"
#include "cmdclient/commandClientIO.h"
#include "runtime/errnomap.h"
#include "runtime/inheritedState.h"
#include "runtime/nls.h"

namespace {

void putWord(char* p, int value) {
    uint32_t w = htonl(static_cast<uint32_t>(value));
    memcpy(p, &w, 4);
}

void printSendFailure(int code) {
    fprintf(stderr, "%s: %s\n", nlsGetMsg(1, 261, "Could not send message to file system daemon"),
            internalCodeText(code));
}

// Opens path for reading with the rights of the real user and group; a
// FIFO or socket is refused (EINVAL), never waited on.
int openAsRealUser(const char* path) {
    uid_t euid = geteuid();
    gid_t egid = getegid();
    bool drop = euid != getuid() || egid != getgid();
    if (drop) {
        if (setegid(getgid()) != 0) return -1;
        if (seteuid(getuid()) != 0) {
            int err = errno;
            if (setegid(egid) != 0) {
            }
            errno = err;
            return -1;
        }
    }
    int fd = openNamedFile(path);
    if (drop) {
        int err = errno;
        if (seteuid(euid) != 0 || setegid(egid) != 0) {
            // Without its rights back the program must not go on.
            perror("seteuid");
            _exit(1);
        }
        errno = err;
    }
    return fd;
}

// Reads one line of the list file, its newline included, into piece (up to
// a NUL byte in it). 1 for a line, 0 at the end of the file, -1 when the
// line runs past limit bytes: a file that holds more than its size says (a
// device, a pipe) must not outgrow the message's room unseen. -2 when the
// read fails (a directory, an I/O error), with errno telling why.
int readListLine(FILE* in, size_t limit, std::string& piece) {
    piece.clear();
    size_t bytes = 0;
    bool cut = false;
    int ch;
    errno = 0;
    while ((ch = getc(in)) != EOF) {
        if (++bytes > limit) return -1;
        if (ch == '\0') cut = true;
        if (!cut) piece += static_cast<char>(ch);
        if (ch == '\n') return 1;
    }
    if (ferror(in)) return -2;
    return bytes > 0 ? 1 : 0;
}

bool blankPiece(const std::string& piece) {
    for (char ch : piece) {
        if (!isspace(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

}  // namespace

int joinListFile(FILE* in, size_t capacity, char separator, std::string& joined) {
    joined.clear();
    bool first = true;
    std::string piece;
    int got;
    while ((got = readListLine(in, capacity, piece)) != 0) {
        if (got == -2) {
            // Nothing of a list that could not be read whole is sent.
            int readError = getErrno();
            return readError != 0 ? readError : TARQErrno(EIO);
        }
        if (got < 0) return 22;
        if (piece.empty() || piece[0] == '\n' || piece[0] == '#' || piece[0] == '*') continue;
        // A blank piece would leave a doubled separator, which reads as a
        // separator character inside one item.
        if (blankPiece(piece)) continue;
        if (!first) joined += separator;
        first = false;
        for (char ch : piece) {
            joined += ch;
            if (ch == separator) joined += ch;
        }
        while (!joined.empty() && isspace(static_cast<unsigned char>(joined.back()))) {
            joined.pop_back();
        }
        if (joined.size() + 1 > capacity) return 22;
    }
    return 0;
}

void* CommandClient::buildArgvMessage(int cmd, int ac, char** av, int* size, int* code) {
    *size = 0;
    if (ac < 1 || av == nullptr) {
        *code = 22;
        return nullptr;
    }
    long total = 0;
    for (int i = 0; i < ac; i++)
        total += static_cast<long>(strlen(av[i] != nullptr ? av[i] : "")) + 1;
    if (total > 0x7FFFFFF0L - 16) {
        *code = 22;
        return nullptr;
    }
    char* msg = static_cast<char*>(malloc(16 + static_cast<size_t>(total)));
    if (msg == nullptr) {
        *code = CC_NO_MEMORY;
        return nullptr;
    }
    putWord(msg, cmd);
    putWord(msg + 4, ac);
    putWord(msg + 8, static_cast<int>(total));
    putWord(msg + 12, processId);
    char* p = msg + 16;
    for (int i = 0; i < ac; i++) {
        const char* s = av[i] != nullptr ? av[i] : "";
        size_t n = strlen(s) + 1;
        memcpy(p, s, n);
        p += n;
    }
    *size = 16 + static_cast<int>(total);
    *code = 0;
    return msg;
}

int CommandClient::sendArgv(int sock, int cmd, int ac, char** av) {
    int size = 0;
    int code = 0;
    void* msg = buildArgvMessage(cmd, ac, av, &size, &code);
    if (msg != nullptr) {
        code = sendWhole(sock, msg, size);
        free(msg);
    }
    if (code != 0) printSendFailure(code);
    return code;
}

void* CommandClient::buildFileMessage(int cmd, int ac, char** av, int* size, int* code) {
    *size = 0;
    const char* listFile = nullptr;
    for (int i = 2; i < ac; i++) {
        if (strcmp(av[i], "-F") == 0) {
            if (i + 1 < ac) listFile = av[i + 1];
            break;
        }
    }
    if (listFile == nullptr) {
        *code = 2;
        return nullptr;
    }

    errno = 0;
    int fd = openAsRealUser(listFile);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        int err = getErrno();
        if (fd >= 0) close(fd);
        *code = err != 0 ? err : 2;
        return nullptr;
    }
    FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        int err = getErrno();
        close(fd);
        *code = err != 0 ? err : 2;
        return nullptr;
    }

    char separator = (ac > 0 && av[0] != nullptr &&
                      (strstr(av[0], "snapshot") != nullptr || strstr(av[0], "fileset") != nullptr))
                         ? ','
                         : ';';
    // Room for the joined text: the file's size plus a tenth for doubled
    // separators, and a little more.
    size_t capacity = static_cast<size_t>(static_cast<double>(st.st_size) * 1.1) + 32;
    std::string joined;
    int joinCode = joinListFile(in, capacity, separator, joined);
    fclose(in);
    if (joinCode != 0) {
        *code = joinCode;
        return nullptr;
    }

    int textLength = static_cast<int>(joined.size());
    char* msg = static_cast<char*>(malloc(16 + joined.size() + 1));
    if (msg == nullptr) {
        *code = CC_NO_MEMORY;
        return nullptr;
    }
    putWord(msg, cmd);
    putWord(msg + 4, 0);
    putWord(msg + 8, textLength + 1);
    putWord(msg + 12, processId);
    memcpy(msg + 16, joined.c_str(), joined.size() + 1);
    *size = 16 + textLength + 1;
    *code = 0;
    return msg;
}

int CommandClient::sendFileContents(int sock, int cmd, int ac, char** av) {
    int size = 0;
    int code = 0;
    void* msg = buildFileMessage(cmd, ac, av, &size, &code);
    if (msg != nullptr) {
        code = sendWhole(sock, msg, size);
        free(msg);
    }
    if (code != 0) printSendFailure(code);
    return code;
}

int CommandClient::sendCallerBlock(const void* dataBlock) {
    if (dataBlock == nullptr) return CC_MALFORMED;
    SocketByteSource src(dataSocket);
    uint32_t word;
    int rc = src.read(&word, 4);
    if (rc != 0) return rc;
    int32_t n = static_cast<int32_t>(ntohl(word));
    // The daemon may ask for no more than the caller's block holds.
    if (n < 0 || static_cast<size_t>(n) > dataBlockLength) return CC_MALFORMED;
    uint32_t head[2] = {htonl(CMDMSG_SEND_DATA), 0};
    rc = sendWhole(dataSocket, head, sizeof head);
    if (rc != 0) return rc;
    return sendWhole(dataSocket, dataBlock, n);
}
