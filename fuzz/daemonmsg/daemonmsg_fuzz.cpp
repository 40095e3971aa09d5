// Fuzz target: reads arbitrary bytes as the body of a daemon message that
// the command client prints or answers (the block, the default text and
// its arguments), and as the body of an edit request (block and text
// only); the bytes left after the body serve as the catalogue's text of
// the message. The text shown is then formatted with the decoded
// arguments, from the catalogue text and from the default text. Checks:
// the result is 0 or one of the client's codes for a lost connection, a
// malformed message or no memory; a body read whole leaves a terminated
// text; every decoded string lies inside the string space and is
// terminated there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cmdclient/commandClient.h"
#include "cmdclient/commandClientIO.h"
#include "cmdclient/daemonMessageFormat.h"
#include "fuzzInput.h"

using fuzzsupport::check;

namespace {

// The message's bytes as the daemon connection would deliver them.
class MemorySource : public DaemonByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int read(void* buffer, int n) override {
        if (n <= 0) return 0;
        size_t left = size_ - at_;
        if (left == 0) return CC_LOST_CONNECTION;
        size_t want = static_cast<size_t>(n);
        size_t got = want < left ? want : left;
        memcpy(buffer, data_ + at_, got);
        at_ += got;
        return got < want ? CC_MALFORMED : 0;
    }
    size_t at() const { return at_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void readMessage(const uint8_t* data, size_t size, bool withArgs) {
    MemorySource src(data, size);
    DaemonMessageText msg;
    int rc = readDaemonMessageText(src, msg, withArgs);
    check(rc == 0 || rc == CC_LOST_CONNECTION || rc == CC_MALFORMED || rc == CC_NO_MEMORY);
    if (rc != 0) return;
    check(!msg.text.empty() && msg.text.back() == '\0');
    check(static_cast<int>(msg.text.size()) == msg.block.textLength);
    const char* lo = msg.strings.data();
    const char* hi = lo + msg.strings.size();
    for (const DaemonArg& a : msg.args.args) {
        if (a.type != DaemonArgType::String) continue;
        check(a.s != nullptr && a.s >= lo && a.s < hi);
        check(memchr(a.s, '\0', static_cast<size_t>(hi - a.s)) != nullptr);
    }
    // What follows the body stands for the catalogue's text.
    std::string catalogue(reinterpret_cast<const char*>(data) + src.at(), size - src.at());
    std::string shown = formatDaemonMessage(catalogue.c_str(), msg.text.data(), msg.args);
    std::string plain = formatDaemonMessage(nullptr, msg.text.data(), msg.args);
    std::string out;
    if (!formatDaemonText(msg.text.data(), msg.args, out)) check(plain == msg.text.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readMessage(data, size, true);
    readMessage(data, size, false);
    return 0;
}
