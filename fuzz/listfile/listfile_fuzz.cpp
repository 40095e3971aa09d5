// Fuzz target: reads arbitrary bytes as a -F list file and joins its lines
// as the command client sends them to the daemon, with both separators and
// with the room the client gives a file of this size. Checks: the result
// is 0, 22 (too long) or a read failure; a joined text fits the room with
// its NUL, holds no NUL and does not end with white space.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cmdclient/commandClient.h"
#include "fuzzInput.h"

using fuzzsupport::check;

namespace {

void join(const uint8_t* data, size_t size, char separator) {
    fuzzsupport::InputStream in(data, size);
    size_t capacity = static_cast<size_t>(static_cast<double>(size) * 1.1) + 32;
    std::string joined;
    int rc = joinListFile(in.get(), capacity, separator, joined);
    check(rc == 0 || rc == 22);
    if (rc != 0) return;
    check(joined.size() + 1 <= capacity);
    check(memchr(joined.data(), '\0', joined.size()) == nullptr);
    if (!joined.empty()) check(!isspace(static_cast<unsigned char>(joined.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    join(data, size, ';');
    join(data, size, ',');
    return 0;
}
