// The command client: conducts one numbered command with the file system
// daemon. The client opens a listening socket, posts a request on the
// daemon's message queue, accepts the daemon's connection back, checks it,
// and serves the daemon's messages until the daemon reports the result.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---- wire formats ----------------------------------------------------------

// Message types of the daemon connection.
enum DaemonMsgType : int {
    CMDMSG_PRINT = 1,
    CMDMSG_PRINT_ERR = 2,
    CMDMSG_ASK_YESNO = 3,
    CMDMSG_ASK_STRING = 4,
    CMDMSG_GET_LANGINFO = 5,
    CMDMSG_GET_CATMSG = 6,
    CMDMSG_GET_STRERROR = 7,
    CMDMSG_SEND_ARGS = 8,
    CMDMSG_RECONNECT = 9,
    CMDMSG_EDIT = 10,
    CMDMSG_DONE = 11,
    CMDMSG_SEND_FILE = 12,
    CMDMSG_CALLBACK = 13,
    CMDMSG_SEND_DATA = 14
};

// Internal codes of the client (Errno numbering).
constexpr int CC_LOST_CONNECTION = 73;   // system 104
constexpr int CC_MALFORMED = 120;        // system 74
constexpr int CC_FOREIGN = 72;           // system 103: restarted daemon or foreign connection
constexpr int CC_TIMED_OUT = 78;         // system 110
constexpr int CC_EDITOR_NOT_FULL = 710;  // system 22
constexpr int CC_SHORT_GREETING = 22;
constexpr int CC_NO_MEMORY = 12;
constexpr int CC_NO_DAEMON = 50;  // the request could not be posted (unconverted)

// Header of every daemon message: 16 bytes, words in network order.
struct DaemonMsgHeader {
    uint8_t unused0;
    uint8_t type;
    uint8_t unused1[6];
    uint32_t arg1;  // network order
    uint32_t arg2;  // network order
};
static_assert(sizeof(DaemonMsgHeader) == 16);
static_assert(offsetof(DaemonMsgHeader, type) == 1);
static_assert(offsetof(DaemonMsgHeader, arg1) == 8);
static_assert(offsetof(DaemonMsgHeader, arg2) == 12);

// The request posted on the daemon's queue (System V message). The body's
// multi-byte fields are in host (little-endian) order except inside the
// socket address.
constexpr int REQUEST_DEVICE_MAX = 255;
struct CommandRequestBody {
    int32_t generation;                   // 0-3
    int32_t minusOne;                     // 4-7
    uint8_t address[16];                  // 8-23: the listening socket's address
    int32_t processId;                    // 24-27
    char device[REQUEST_DEVICE_MAX + 5];  // 28-: name, NUL, zero bytes
};
static_assert(offsetof(CommandRequestBody, minusOne) == 4);
static_assert(offsetof(CommandRequestBody, address) == 8);
static_assert(offsetof(CommandRequestBody, processId) == 24);
static_assert(offsetof(CommandRequestBody, device) == 28);
static_assert(sizeof(CommandRequestBody) == 28 + 260);

struct CommandRequest {
    // The queue's type word: byte 0 = 3 (request), byte 1 = command number,
    // bytes 2-3 = low 16 bits of the process id; the upper half of the long
    // is zero.
    long mtype;
    CommandRequestBody body;
};
static_assert(offsetof(CommandRequest, body) == sizeof(long));

constexpr int REQUEST_KIND = 3;
// The queue type word of a request, built unsigned and zero-extended.
long commandRequestType(int command, int processId);
// Body bytes handed to the queue for a device name of `nameLength`
// characters: 28 + the name + its NUL + three zero bytes.
constexpr int commandRequestBodyLength(int nameLength) { return 28 + nameLength + 4; }

// The block that follows the header of types 1 to 7 and 10 (six words in
// network order).
struct DisplayMsgBlock {
    int32_t set;
    int32_t number;
    int32_t textLength;
    int32_t argSpace;
    int32_t stringSpace;
    int32_t maxReply;
};
static_assert(sizeof(DisplayMsgBlock) == 24);

// Limits on what the daemon may ask for; beyond them a message is malformed.
constexpr int DAEMON_TEXT_MAX = 64 * 1024;
constexpr int DAEMON_ARGSPACE_MAX = 64 * 1024;
constexpr int DAEMON_STRINGSPACE_MAX = 1024 * 1024;

// ---- the client ------------------------------------------------------------

typedef int (*CommandCallback)(int);

class CommandClient {
  public:
    CommandClient();

    // Conducts one command; a system error number (0 on success), or 50
    // unconverted when the request cannot be posted.
    int runCommand(int command, const char* device, int argc, char** argv,
                   CommandCallback callback = nullptr, const void* dataBlock = nullptr,
                   size_t dataBlockLength = 0);

    int createListenSocket();
    int sendCommandRequest(int command, const char* device);
    int acceptDaemonConnection(int pid);
    int finishCommand(int code);
    void closeSockets();
    int clearRequestSent();

    // Message handlers: 0 or an internal code.
    int displayMessage(int type);
    int sendArgv(int sock, int command, int argc, char** argv);
    int editString();
    int sendFileContents(int sock, int command, int argc, char** argv);
    int sendCallerBlock(const void* dataBlock);

    // Flushes standard output: the error number of the first write of the
    // daemon's text to it that failed, or 0 when all of it was written.
    int standardOutputError();

    // The messages sent for types 8 and 12 (malloc'ed, owned by the caller),
    // or null with *code set.
    void* buildArgvMessage(int command, int argc, char** argv, int* size, int* code);
    void* buildFileMessage(int command, int argc, char** argv, int* size, int* code);

    sockaddr_in address;
    int dataSocket;
    int listenSocket;
    int processId;
    int daemonGeneration;
    int requestSent;

    // The command in progress (for the handlers).
    int command = 0;
    int argc = 0;
    char** argv = nullptr;
    size_t dataBlockLength = 0;

    // The first error number of a write to standard output (0: none).
    int stdoutError = 0;
};

// ---- helpers ---------------------------------------------------------------

// Sends the request on the daemon's queue: 0, 2 (no queue) or the system
// error number.
int sendDaemonQueueMsg(CommandRequest* request, int recordSize);

// Reads until count, end of file or an error (interrupted calls retried):
// the bytes read, never -1.
int readFully(int fd, void* buffer, int count);
// Receives until count or end of stream: the bytes, or -1 on an error.
int recvFully(int sock, void* buffer, int count);
// Sends everything (without SIGPIPE): count, the short count when a send
// moves nothing, or -1 on an error.
int sendFully(int sock, const void* data, int count);
int sendLengthPrefixed(int sock, const void* data, int length);
int recvLengthPrefixedAlloc(int sock, void** out, int* outLength);
int recvLengthPrefixed(int sock, void* buffer, int bufferLength, int* outLength);
// Joins the lines of a -F list file read from in: pieces of a line
// (lines, or parts of a longer one) that begin with a newline, "#" or "*",
// or hold nothing but white space, are left out; the others are joined
// with the separator, a separator inside a piece doubled, white space
// trimmed from the end. 0; 22 when the text would not fit in capacity
// bytes with its NUL (or a line runs past capacity); or the read's failure
// as an internal code.
int joinListFile(FILE* in, size_t capacity, char separator, std::string& joined);
// 1 when the base name of argv[0] begins with "qv".
int isQvCommandName(int argc, char** argv);

// True when addr (network order) is one of this host's own IPv4 addresses
// (the loopback net included).
bool isOwnHostAddress(in_addr addr);

// The platform's text of TARQToSystemErrno(code).
const char* internalCodeText(int code);

// 64-bit byte reversal of the 8-byte daemon arguments.
unsigned long long _asm_swap64(unsigned long long value);
