#include "policyrun/ServiceLines.h"

#include <cerrno>
#include <cstring>

PeerLine peerLineKind(const char* line) {
    if (strcmp(line, kServiceHello) == 0) return PeerLine::Hello;
    if (strcmp(line, "G:\n") == 0) return PeerLine::Get;
    if (strcmp(line, "A:\n") == 0) return PeerLine::Ack;
    if (strcmp(line, "E:\n") == 0) return PeerLine::Failed;
    return PeerLine::Other;
}

int parseServiceAnswer(FILE* r, int maxPath, std::string& path, unsigned& flags, int& headError) {
    char prefix[16] = "";
    int version = 0, length = -1;
    path.clear();
    flags = 0;
    errno = 0;
    int n = fscanf(r, "%15[^:]:%d:%x:%d!", prefix, &version, &flags, &length);
    headError = ferror(r) ? errno : 0;
    if (n < 4 || strcmp(prefix, kServiceAnswerPrefix) != 0 || version != kProtocolVersion)
        return 3111;
    if (length < 0 || length > maxPath) return 3115;
    path.resize(static_cast<size_t>(length));
    if (length > 0 && fread(&path[0], 1, path.size(), r) != path.size()) return 3115;
    if (fgetc(r) != '\n') return 3119;
    return 0;
}

void showPeerLine(const char* line, char* shown) {
    size_t n = strnlen(line, kPeerLineMax);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == n && c == '\n';
        shown[i] = (!last && (c < 0x20 || c == 0x7f)) ? ' ' : static_cast<char>(c);
    }
    if (n == 0 || shown[n - 1] != '\n') shown[n++] = '\n';
    shown[n] = '\0';
}
