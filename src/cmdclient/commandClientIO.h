// Reading message bodies from the daemon connection and sending replies,
// shared by the message handlers.
#pragma once

#include <string>
#include <vector>

#include "cmdclient/commandClient.h"
#include "cmdclient/daemonMessageFormat.h"

// Reads exactly n bytes from a descriptor: 0, 73 when nothing came, 120 for
// a short body.
class SocketByteSource : public DaemonByteSource {
  public:
    explicit SocketByteSource(int fd) : fd_(fd) {}
    int read(void* buffer, int n) override;

  private:
    int fd_;
};

// The block, default text and arguments of a message of types 1 to 7 or 10.
struct DaemonMessageText {
    DisplayMsgBlock block{};  // in host order
    std::vector<char> text;   // the default text, NUL-terminated
    std::vector<char> strings;
    DaemonArgs args;
};

// Reads the block and the default text, and with withArgs the arguments
// (when the block announces any). 0, or 73, 120, 12.
int readDaemonMessageText(int sock, DaemonMessageText& msg, bool withArgs);
// The same from any byte source.
int readDaemonMessageText(DaemonByteSource& src, DaemonMessageText& msg, bool withArgs);

// Sends {type, status, length} and, with withText, length bytes of text.
// 0, or the send's failure as an internal code.
int sendClientReply(int sock, int type, int status, const char* text, int length,
                    bool withText = true);

// Sends a whole buffer: 0, or the failure as an internal code.
int sendWhole(int sock, const void* data, int length);
