// Message bodies and replies on the daemon connection (see commandClientIO.h).
#include "cmdclient/commandClientIO.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "runtime/nls.h"

int SocketByteSource::read(void* buffer, int n) {
    if (n <= 0) return 0;
    int got = readFully(fd_, buffer, n);
    if (got == 0) return CC_LOST_CONNECTION;
    if (got < n) return CC_MALFORMED;
    return 0;
}

int readDaemonMessageText(int sock, DaemonMessageText& msg, bool withArgs) {
    SocketByteSource src(sock);
    return readDaemonMessageText(src, msg, withArgs);
}

int readDaemonMessageText(DaemonByteSource& src, DaemonMessageText& msg, bool withArgs) {
    uint32_t words[6];
    int rc = src.read(words, sizeof words);
    if (rc != 0) return rc;
    msg.block.set = static_cast<int32_t>(ntohl(words[0]));
    msg.block.number = static_cast<int32_t>(ntohl(words[1]));
    msg.block.textLength = static_cast<int32_t>(ntohl(words[2]));
    msg.block.argSpace = static_cast<int32_t>(ntohl(words[3]));
    msg.block.stringSpace = static_cast<int32_t>(ntohl(words[4]));
    msg.block.maxReply = static_cast<int32_t>(ntohl(words[5]));

    const DisplayMsgBlock& b = msg.block;
    if (b.textLength <= 0 || b.textLength > DAEMON_TEXT_MAX) return CC_MALFORMED;
    if (withArgs && (b.argSpace < 0 || b.argSpace > DAEMON_ARGSPACE_MAX ||
                     b.stringSpace > DAEMON_STRINGSPACE_MAX)) {
        return CC_MALFORMED;
    }
    msg.text.assign(static_cast<size_t>(b.textLength), '\0');
    rc = src.read(msg.text.data(), b.textLength);
    if (rc != 0) return rc;
    msg.text.back() = '\0';

    if (withArgs && b.argSpace != 0) {
        if (b.stringSpace > 0) msg.strings.assign(static_cast<size_t>(b.stringSpace), '\0');
        return decodeDaemonArgs(msg.text.data(), b.argSpace,
                                msg.strings.empty() ? nullptr : msg.strings.data(),
                                static_cast<int>(msg.strings.size()), src, msg.args);
    }
    return 0;
}

int sendWhole(int sock, const void* data, int length) {
    errno = 0;
    if (sendFully(sock, data, length) == length) return 0;
    int code = getErrno();
    return code != 0 ? code : CC_LOST_CONNECTION;
}

int sendClientReply(int sock, int type, int status, const char* text, int length, bool withText) {
    int textBytes = withText && text != nullptr ? length : 0;
    std::vector<char> reply(12 + static_cast<size_t>(textBytes));
    uint32_t words[3] = {htonl(static_cast<uint32_t>(type)), htonl(static_cast<uint32_t>(status)),
                         htonl(static_cast<uint32_t>(length))};
    memcpy(reply.data(), words, sizeof words);
    if (textBytes > 0) memcpy(reply.data() + 12, text, static_cast<size_t>(textBytes));
    return sendWhole(sock, reply.data(), static_cast<int>(reply.size()));
}
