// The command client: request, listening socket, message loop and the end
// of a command (see commandClient.h). Accepting the daemon's connection is
// in commandClientConnect.cpp, the message handlers in their own files.
#include "cmdclient/commandClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cmdclient/daemonAttach.h"
#include "runtime/errnomap.h"
#include "runtime/nls.h"

CommandClient::CommandClient()
    : dataSocket(-1), listenSocket(-1), processId(0), daemonGeneration(-1), requestSent(0) {
    memset(&address, 0, sizeof address);
}

const char* internalCodeText(int code) {
    return strerror(TARQToSystemErrno(static_cast<Errno>(code)));
}

long commandRequestType(int command, int pid) {
    uint32_t word = static_cast<uint32_t>(REQUEST_KIND) |
                    (static_cast<uint32_t>(command & 0xFF) << 8) |
                    ((static_cast<uint32_t>(pid) & 0xFFFFu) << 16);
    return static_cast<long>(static_cast<unsigned long>(word));
}

int CommandClient::createListenSocket() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s >= 0) {
        sockaddr_in any;
        memset(&any, 0, sizeof any);
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = 0;
        socklen_t len = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &len) == 0 && listen(s, 1) == 0) {
            listenSocket = s;
            return 0;
        }
    }
    int err = errno;
    if (s >= 0) close(s);
    listenSocket = -1;
    // The request then carries a zero address, never stale bytes.
    memset(&address, 0, sizeof address);
    fprintf(stderr, "%s: %s\n", nlsGetMsg(1, 260, "Could not set up socket"), strerror(err));
    return -1;
}

int sendDaemonQueueMsg(CommandRequest* request, int recordSize) {
    int queueId = sharedSegmentQueueId();
    if (queueId == -1) return 2;
    uint32_t type = static_cast<uint32_t>(static_cast<unsigned long>(request->mtype));
    type = (type & 0xFFFFu) | ((static_cast<uint32_t>(request->body.processId) & 0xFFFFu) << 16);
    request->mtype = static_cast<long>(static_cast<unsigned long>(type));
    request->body.generation = sharedSegmentGeneration();
    while (msgsnd(queueId, request, static_cast<size_t>(recordSize), 0) != 0) {
        if (errno != EINTR) return errno;
    }
    timespec zero = {0, 0};
    nanosleep(&zero, nullptr);
    return 0;
}

int CommandClient::sendCommandRequest(int cmd, const char* device) {
    processId = static_cast<int>(getpid());
    daemonGeneration = sharedSegmentGeneration();

    CommandRequest request;
    memset(&request, 0, sizeof request);
    request.mtype = commandRequestType(cmd, processId);
    request.body.generation = daemonGeneration;
    request.body.minusOne = -1;
    static_assert(sizeof address == sizeof request.body.address);
    memcpy(request.body.address, &address, sizeof request.body.address);
    request.body.processId = processId;
    size_t nameLength = device != nullptr ? strnlen(device, REQUEST_DEVICE_MAX) : 0;
    if (nameLength > 0) memcpy(request.body.device, device, nameLength);

    int rc = sendDaemonQueueMsg(&request, commandRequestBodyLength(static_cast<int>(nameLength)));
    if (rc != 0) {
        fprintf(stderr, "%s: %s\n",
                nlsGetMsg(1, 261, "Could not send message to file system daemon"), strerror(rc));
        return CC_NO_DAEMON;
    }
    requestSent = 1;
    return 0;
}

int CommandClient::clearRequestSent() {
    requestSent = 0;
    return 0;
}

void CommandClient::closeSockets() {
    if (dataSocket >= 0) close(dataSocket);
    dataSocket = -1;
    if (listenSocket >= 0) close(listenSocket);
    listenSocket = -1;
}

int CommandClient::finishCommand(int code) {
    clearRequestSent();
    closeSockets();
    return TARQToSystemErrno(static_cast<Errno>(code));
}

namespace {

void printConnectFailure(int code) {
    fprintf(stderr, nlsGetMsg(1, 258, "Failed to connect to file system daemon: %s\n"),
            internalCodeText(code));
}

void printHandlerFailure(const char* what, int code) {
    fprintf(stderr, "%s: %s\n", what, internalCodeText(code));
}

}  // namespace

int CommandClient::runCommand(int cmd, const char* device, int ac, char** av,
                              CommandCallback callback, const void* dataBlock, size_t dataLength) {
    command = cmd;
    argc = ac;
    argv = av;
    dataBlockLength = dataBlock != nullptr ? dataLength : 0;

    createListenSocket();
    int rc = sendCommandRequest(cmd, device);
    if (rc != 0) return rc;
    detachDaemon();

    int code = acceptDaemonConnection(processId);
    if (code != 0) {
        printConnectFailure(code);
        return finishCommand(code);
    }

    for (;;) {
        DaemonMsgHeader header;
        int got = readFully(dataSocket, &header, sizeof header);
        if (got == 0) {
            code = CC_LOST_CONNECTION;
        } else if (got < static_cast<int>(sizeof header)) {
            code = CC_MALFORMED;
        } else {
            code = 0;
        }
        if (code == 0) {
            int type = header.type;
            int arg1 = static_cast<int>(ntohl(header.arg1));
            switch (type) {
                case CMDMSG_PRINT:
                case CMDMSG_PRINT_ERR:
                case CMDMSG_ASK_YESNO:
                case CMDMSG_ASK_STRING:
                case CMDMSG_GET_LANGINFO:
                case CMDMSG_GET_CATMSG:
                case CMDMSG_GET_STRERROR:
                    code = displayMessage(type);
                    if (code != 0 && code != CC_LOST_CONNECTION && code != CC_MALFORMED) {
                        printHandlerFailure(
                            nlsGetMsg(1, 253, "Error displaying message from trovd"), code);
                        code = 0;
                    }
                    break;
                case CMDMSG_SEND_ARGS:
                    sendArgv(dataSocket, command, argc, argv);
                    code = 0;
                    break;
                case CMDMSG_RECONNECT:
                    close(dataSocket);
                    dataSocket = -1;
                    code = acceptDaemonConnection(processId);
                    if (code != 0) {
                        printConnectFailure(code);
                        return finishCommand(code);
                    }
                    break;
                case CMDMSG_EDIT:
                    code = editString();
                    if (code == CC_EDITOR_NOT_FULL) {
                        fputs(nlsGetMsg(1, 251,
                                        "EDITOR environment variable must be full pathname.\n"),
                              stderr);
                        return finishCommand(code);
                    }
                    if (code != 0 && code != CC_LOST_CONNECTION && code != CC_MALFORMED) {
                        printHandlerFailure(nlsGetMsg(1, 328, "Error editing string from trovd\n"),
                                            code);
                        code = 0;
                    }
                    break;
                case CMDMSG_DONE:
                    return finishCommand(arg1);
                case CMDMSG_SEND_FILE:
                    code = sendFileContents(dataSocket, command, argc, argv);
                    if (code != 0) return finishCommand(code);
                    break;
                case CMDMSG_CALLBACK:
                    if (callback != nullptr) {
                        int cbrc = callback(arg1);
                        if (cbrc != 0) return finishCommand(cbrc);
                    }
                    break;
                case CMDMSG_SEND_DATA:
                    code = sendCallerBlock(dataBlock);
                    if (code != 0 && code != CC_LOST_CONNECTION && code != CC_MALFORMED) {
                        printHandlerFailure(nlsGetMsg(1, 347, "Error reading string for trovd\n"),
                                            code);
                        code = 0;
                    }
                    break;
                default:
                    code = CC_MALFORMED;
                    break;
            }
        }
        if (code == CC_LOST_CONNECTION) {
            fputs(nlsGetMsg(1, 256, "Lost connection to file system daemon.\n"), stderr);
            return finishCommand(code);
        }
        if (code == CC_MALFORMED) {
            fputs(nlsGetMsg(1, 257, "Unexpected message from file system daemon.\n"), stderr);
            return finishCommand(code);
        }
    }
}

// ---- byte moving -----------------------------------------------------------

int readFully(int fd, void* buffer, int count) {
    char* p = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
        ssize_t n = read(fd, p + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

namespace {

// Repeats one socket transfer step until count bytes moved or the peer is
// done (a step of 0): the bytes moved, or -1 on an error other than EINTR.
template <class Step>
int transferFully(int count, Step step) {
    int done = 0;
    while (done < count) {
        ssize_t n = step(done);
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return done;
}

}  // namespace

int recvFully(int sock, void* buffer, int count) {
    char* p = static_cast<char*>(buffer);
    return transferFully(count, [&](int done) {
        return recv(sock, p + done, static_cast<size_t>(count - done), 0);
    });
}

int sendFully(int sock, const void* data, int count) {
    const char* p = static_cast<const char*>(data);
    return transferFully(count, [&](int done) {
        return send(sock, p + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
    });
}

int sendLengthPrefixed(int sock, const void* data, int length) {
    uint32_t word = htonl(static_cast<uint32_t>(length));
    int n = sendFully(sock, &word, 4);
    if (n != 4) return n < 0 ? 0 : n;
    n = sendFully(sock, data, length);
    if (n != length) return n < 0 ? 0 : n;
    return 0;
}

int recvLengthPrefixedAlloc(int sock, void** out, int* outLength) {
    *out = nullptr;
    *outLength = 0;
    uint32_t word;
    if (recvFully(sock, &word, 4) != 4) return CC_MALFORMED;
    int length = static_cast<int>(ntohl(word));
    if (length == 0) return 2;
    if (length < 0) return CC_MALFORMED;
    void* buffer = malloc(static_cast<size_t>(length));
    if (buffer == nullptr) return CC_NO_MEMORY;
    if (recvFully(sock, buffer, length) != length) {
        free(buffer);
        return CC_MALFORMED;
    }
    *out = buffer;
    *outLength = length;
    return 0;
}

int recvLengthPrefixed(int sock, void* buffer, int bufferLength, int* outLength) {
    *outLength = 0;
    uint32_t word;
    if (recvFully(sock, &word, 4) != 4) return CC_MALFORMED;
    int length = static_cast<int>(ntohl(word));
    if (length < 0 || length > bufferLength) return CC_MALFORMED;
    if (length == 0) return 2;
    if (recvFully(sock, buffer, length) != length) return CC_MALFORMED;
    *outLength = length;
    return 0;
}

int isQvCommandName(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return 0;
    const char* base = strrchr(argv[0], '/');
    base = base != nullptr ? base + 1 : argv[0];
    return strncmp(base, "qv", 2) == 0 ? 1 : 0;
}

bool isOwnHostAddress(in_addr addr) {
    if ((ntohl(addr.s_addr) >> 24) == 127) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool own = false;
    for (ifaddrs* it = list; it != nullptr && !own; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        own = sin->sin_addr.s_addr == addr.s_addr;
    }
    freeifaddrs(list);
    return own;
}
