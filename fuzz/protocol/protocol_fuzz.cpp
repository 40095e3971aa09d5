// Fuzz target: the lines of the master-helper protocol as each side reads
// them from its peer. The bytes are read once as the master's answer to a
// helper, and once as the lines a helper sends its master (read as the
// master reads them, at most 4096 bytes a line), each line classified and
// made fit for a message. Checks: an answer gives 0 or the code of its
// malformed part; an answer accepted carries a path within the limit and
// an answer written from what was read reads back the same; a shown line
// ends with one newline and holds no other control byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzInput.h"
#include "policyrun/ServiceLines.h"

using fuzzsupport::check;

namespace {

constexpr int kPathMax = 4111;

void readAnswer(const uint8_t* data, size_t size) {
    fuzzsupport::InputStream in(data, size);
    std::string path;
    unsigned flags = 0;
    int headError = 0;
    int rc = parseServiceAnswer(in.get(), kPathMax, path, flags, headError);
    check(headError == 0);
    check(rc == 0 || rc == 3111 || rc == 3115 || rc == 3119);
    if (rc != 0) return;
    check(path.size() <= static_cast<size_t>(kPathMax));
    char head[64];
    int n = snprintf(head, sizeof head, "prun-serv:%d:%x:%d!", kProtocolVersion, flags,
                     static_cast<int>(path.size()));
    std::string again = std::string(head, static_cast<size_t>(n)) + path + "\n";
    fuzzsupport::InputStream in2(reinterpret_cast<const uint8_t*>(again.data()), again.size());
    std::string path2;
    unsigned flags2 = 0;
    check(parseServiceAnswer(in2.get(), kPathMax, path2, flags2, headError) == 0);
    check(path2 == path && flags2 == flags && in2.position() == static_cast<long>(again.size()));
}

void readLines(const uint8_t* data, size_t size) {
    fuzzsupport::InputStream in(data, size);
    char line[kPeerLineMax];
    char shown[kShownLineBytes];
    while (fgets(line, sizeof line, in.get()) != nullptr) {
        PeerLine kind = peerLineKind(line);
        check((kind == PeerLine::Hello) == (strcmp(line, kServiceHello) == 0));
        check((kind == PeerLine::Get) == (strcmp(line, "G:\n") == 0));
        showPeerLine(line, shown);
        size_t n = strlen(shown);
        check(n >= 1 && n <= kPeerLineMax + 1 && shown[n - 1] == '\n');
        for (size_t i = 0; i + 1 < n; i++) {
            unsigned char c = static_cast<unsigned char>(shown[i]);
            check(c >= 0x20 && c != 0x7f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAnswer(data, size);
    readLines(data, size);
    return 0;
}
