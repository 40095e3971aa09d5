// Decoding and formatting of daemon message texts (see daemonMessageFormat.h).
#include "cmdclient/daemonMessageFormat.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "cmdclient/commandClient.h"

namespace {

constexpr int kWidthMax = 4096;
constexpr size_t kArgsMax = 1024;

struct Conversion {
    int position = 0;  // N of "%N$", 0 when not numbered
    std::string flags;
    int width = -1;
    int precision = -1;
    int longs = 0;   // number of 'l'
    int halves = 0;  // number of 'h'
    char letter = 0;
};

bool isConversionLetter(char c) { return c != 0 && strchr("eEfgGdiouxXcs", c) != nullptr; }

// Parses the conversion at p (just after the "%"). Returns 1 for a literal
// "%%", 0 for a conversion (with *next after its letter), -1 when the text
// ends inside it or holds a "%" inside it.
int parseConversion(const char* p, Conversion& c, const char** next) {
    if (*p == '%') {
        *next = p + 1;
        return 1;
    }
    c = Conversion();
    // "N$" right after the "%".
    const char* q = p;
    int n = 0;
    while (*q >= '0' && *q <= '9' && n < 100000) n = n * 10 + (*q++ - '0');
    if (q != p && *q == '$' && n > 0) {
        c.position = n;
        p = q + 1;
    }
    bool inPrecision = false;
    bool digitsSeen = false;
    for (;; ++p) {
        char ch = *p;
        if (ch == '\0' || ch == '%') return -1;
        if (isConversionLetter(ch)) {
            c.letter = ch;
            *next = p + 1;
            return 0;
        }
        if (ch >= '0' && ch <= '9') {
            if (inPrecision) {
                if (c.precision < 0) c.precision = 0;
                if (c.precision < kWidthMax) c.precision = c.precision * 10 + (ch - '0');
            } else if (ch == '0' && !digitsSeen) {
                if (c.flags.find('0') == std::string::npos) c.flags += '0';
            } else {
                digitsSeen = true;
                if (c.width < 0) c.width = 0;
                if (c.width < kWidthMax) c.width = c.width * 10 + (ch - '0');
            }
        } else if (ch == '.') {
            inPrecision = true;
            if (c.precision < 0) c.precision = 0;
        } else if (ch == 'l') {
            c.longs++;
        } else if (ch == 'h') {
            c.halves++;
        } else if (strchr("-+ #'", ch) != nullptr && !digitsSeen && !inPrecision) {
            if (c.flags.find(ch) == std::string::npos) c.flags += ch;
        }
        // Anything else is passed over.
    }
}

DaemonArgType typeOf(const Conversion& c) {
    switch (c.letter) {
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            return DaemonArgType::Double;
        case 's':
            return DaemonArgType::String;
        case 'c':
            return DaemonArgType::Int;
        default:
            if (c.longs == 1) return DaemonArgType::Long;
            if (c.longs >= 2) return DaemonArgType::LongLong;
            return DaemonArgType::Int;
    }
}

// Bytes the argument takes in the daemon's (32-bit) argument space.
int spaceOf(DaemonArgType t) {
    return (t == DaemonArgType::Double || t == DaemonArgType::LongLong) ? 8 : 4;
}

int argIndex(const Conversion& c, int sequence) {
    return c.position > 0 ? c.position - 1 : sequence;
}

uint64_t wire64(const unsigned char* b) {
    uint64_t v;
    memcpy(&v, b, 8);
    return _asm_swap64(v);  // network order to the host's
}

std::string spec(const Conversion& c, const char* length, char letter) {
    std::string s = "%" + c.flags;
    if (c.width >= 0) s += std::to_string(c.width);
    if (c.precision >= 0) s += "." + std::to_string(c.precision);
    s += length;
    s += letter;
    return s;
}

template <typename T>
void appendFormatted(std::string& out, const std::string& fmt, T value) {
    char small[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    snprintf(big.data(), big.size(), fmt.c_str(), value);
#pragma GCC diagnostic pop
    out.append(big.data(), static_cast<size_t>(n));
}

void render(std::string& out, const Conversion& c, const DaemonArg& a) {
    bool isSigned = c.letter == 'd' || c.letter == 'i';
    const char* halfLength = c.halves >= 2 ? "hh" : c.halves == 1 ? "h" : "";
    switch (a.type) {
        case DaemonArgType::Double:
            appendFormatted(out, spec(c, "", c.letter), a.d);
            break;
        case DaemonArgType::String:
            appendFormatted(out, spec(c, "", 's'), a.s != nullptr ? a.s : "");
            break;
        case DaemonArgType::Int:
        case DaemonArgType::Long:
            // A long is 32 bits wide in the daemon's numbering.
            if (c.letter == 'c') {
                appendFormatted(out, spec(c, "", 'c'), static_cast<int>(a.i));
            } else if (isSigned) {
                appendFormatted(out, spec(c, halfLength, c.letter), static_cast<int32_t>(a.i));
            } else {
                appendFormatted(out, spec(c, halfLength, c.letter), static_cast<uint32_t>(a.i));
            }
            break;
        case DaemonArgType::LongLong:
            if (isSigned) {
                appendFormatted(out, spec(c, "ll", c.letter), static_cast<long long>(a.i));
            } else {
                appendFormatted(out, spec(c, "ll", c.letter), static_cast<unsigned long long>(a.i));
            }
            break;
        case DaemonArgType::None:
            break;
    }
}

}  // namespace

int decodeDaemonArgs(const char* text, int argSpace, char* stringSpace, int stringSpaceLength,
                     DaemonByteSource& src, DaemonArgs& out) {
    out.args.clear();
    int spaceUsed = 0;
    int stringUsed = 0;
    int sequence = 0;
    for (const char* p = text; *p != '\0';) {
        if (*p++ != '%') continue;
        Conversion c;
        const char* next = nullptr;
        int kind = parseConversion(p, c, &next);
        if (kind < 0) return CC_MALFORMED;
        p = next;
        if (kind == 1) continue;

        DaemonArgType t = typeOf(c);
        spaceUsed += spaceOf(t);
        if (spaceUsed > argSpace) return CC_MALFORMED;

        DaemonArg a;
        a.type = t;
        unsigned char b[8];
        int rc = 0;
        switch (t) {
            case DaemonArgType::Double: {
                rc = src.read(b, 8);
                uint64_t bits = wire64(b);
                memcpy(&a.d, &bits, 8);
                break;
            }
            case DaemonArgType::Int: {
                rc = src.read(b, 4);
                uint32_t w;
                memcpy(&w, b, 4);
                a.i = static_cast<int32_t>(ntohl(w));
                break;
            }
            case DaemonArgType::Long:
                rc = src.read(b, 8);
                a.i = static_cast<int32_t>(static_cast<uint32_t>(wire64(b)));
                break;
            case DaemonArgType::LongLong:
                rc = src.read(b, 8);
                a.i = static_cast<int64_t>(wire64(b));
                break;
            case DaemonArgType::String: {
                rc = src.read(b, 4);
                if (rc != 0) break;
                uint32_t w;
                memcpy(&w, b, 4);
                int32_t n = static_cast<int32_t>(ntohl(w));
                if (n < 1 || stringSpace == nullptr || n > stringSpaceLength - stringUsed) {
                    return CC_MALFORMED;
                }
                char* s = stringSpace + stringUsed;
                rc = src.read(s, n);
                if (rc != 0) break;
                s[n - 1] = '\0';
                stringUsed += n;
                a.s = s;
                break;
            }
            case DaemonArgType::None:
                break;
        }
        if (rc != 0) return rc;

        size_t idx = static_cast<size_t>(argIndex(c, sequence));
        sequence++;
        if (idx >= kArgsMax) return CC_MALFORMED;
        if (out.args.size() <= idx) out.args.resize(idx + 1);
        DaemonArg& slot = out.args[idx];
        if (slot.type == DaemonArgType::None) {
            slot = a;
        } else if (slot.type != t) {
            return CC_MALFORMED;
        }
    }
    return 0;
}

bool formatDaemonText(const char* text, const DaemonArgs& args, std::string& out) {
    out.clear();
    int sequence = 0;
    for (const char* p = text; *p != '\0';) {
        const char* pct = strchr(p, '%');
        if (pct == nullptr) {
            out += p;
            break;
        }
        out.append(p, static_cast<size_t>(pct - p));
        Conversion c;
        const char* next = nullptr;
        int kind = parseConversion(pct + 1, c, &next);
        if (kind < 0) return false;
        p = next;
        if (kind == 1) {
            out += '%';
            continue;
        }
        size_t idx = static_cast<size_t>(argIndex(c, sequence));
        sequence++;
        if (idx >= args.args.size() || args.args[idx].type != typeOf(c)) return false;
        render(out, c, args.args[idx]);
    }
    return true;
}

std::string formatDaemonMessage(const char* chosen, const char* defaultText,
                                const DaemonArgs& args) {
    std::string out;
    if (chosen != nullptr && formatDaemonText(chosen, args, out)) return out;
    if (formatDaemonText(defaultText, args, out)) return out;
    return defaultText;
}
