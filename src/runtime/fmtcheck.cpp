#include "runtime/fmtcheck.h"

#include <cstring>

namespace {

constexpr int kMaxArgs = 64;

// Argument types as printf reads them.
enum ArgType : char {
    T_NONE = 0,
    T_INT,      // int (also char/short, promoted)
    T_LONG,     // long
    T_LLONG,    // long long, intmax_t
    T_SIZE,     // size_t, ptrdiff_t
    T_DOUBLE,   // double
    T_LDOUBLE,  // long double
    T_STRING,   // const char*
    T_WSTRING,  // const wchar_t*
    T_WCHAR,    // wint_t
    T_POINTER,  // void*
    T_COUNT     // int* (%n)
};

struct ArgList {
    ArgType type[kMaxArgs] = {};
    int count = 0;
};

class FormatScanner {
  public:
    explicit FormatScanner(const char* f) : p_(f) {}

    // Fills args; false for a format that cannot be checked.
    bool scan(ArgList& args) {
        while (*p_ != '\0') {
            if (*p_++ != '%') continue;
            if (*p_ == '%') {
                ++p_;
                continue;
            }
            if (!conversion(args)) return false;
        }
        for (int i = 0; i < args.count; ++i)
            if (args.type[i] == T_NONE) return false;  // an argument never read
        return true;
    }

  private:
    const char* p_;
    int mode_ = 0;  // 0 unknown, 1 sequential, 2 numbered
    int next_ = 0;  // next sequential argument

    // Reads "digits$" at p_ when present; returns the number or 0.
    int position() {
        const char* q = p_;
        int n = 0;
        while (*q >= '0' && *q <= '9') {
            n = n * 10 + (*q - '0');
            if (n > kMaxArgs) return -1;
            ++q;
        }
        if (q == p_ || *q != '$') return 0;
        p_ = q + 1;
        return n == 0 ? -1 : n;
    }

    bool use(ArgList& args, int numbered, ArgType t) {
        int idx;
        if (numbered > 0) {
            if (mode_ == 1) return false;
            mode_ = 2;
            idx = numbered - 1;
        } else {
            if (mode_ == 2) return false;
            mode_ = 1;
            idx = next_++;
        }
        if (idx >= kMaxArgs) return false;
        if (args.type[idx] != T_NONE && args.type[idx] != t) return false;
        args.type[idx] = t;
        if (idx + 1 > args.count) args.count = idx + 1;
        return true;
    }

    // A width or precision: "*", "*n$" or digits.
    bool starOrDigits(ArgList& args) {
        if (*p_ == '*') {
            ++p_;
            int n = position();
            if (n < 0) return false;
            return use(args, n, T_INT);
        }
        while (*p_ >= '0' && *p_ <= '9') ++p_;
        return true;
    }

    bool conversion(ArgList& args) {
        int numbered = position();
        if (numbered < 0) return false;
        while (*p_ != '\0' && std::strchr("-+ #0'I", *p_) != nullptr) ++p_;
        // Sequential formats read the '*' arguments before the value.
        if (!starOrDigits(args)) return false;
        if (*p_ == '.') {
            ++p_;
            if (!starOrDigits(args)) return false;
        }
        int len = 0;  // 0 none, 1 hh/h, 2 l, 3 ll/q/j/L, 4 z/Z/t
        bool bigL = false;
        switch (*p_) {
            case 'h':
                ++p_;
                if (*p_ == 'h') ++p_;
                len = 1;
                break;
            case 'l':
                ++p_;
                if (*p_ == 'l') {
                    ++p_;
                    len = 3;
                } else {
                    len = 2;
                }
                break;
            case 'q':
            case 'j':
                ++p_;
                len = 3;
                break;
            case 'L':
                ++p_;
                len = 3;
                bigL = true;
                break;
            case 'z':
            case 'Z':
            case 't':
                ++p_;
                len = 4;
                break;
            default:
                break;
        }
        char c = *p_;
        if (c == '\0') return false;
        ++p_;
        ArgType t;
        switch (c) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                t = len == 2 ? T_LONG : len == 3 ? T_LLONG : len == 4 ? T_SIZE : T_INT;
                break;
            case 'c':
                t = len == 2 ? T_WCHAR : T_INT;
                break;
            case 'C':
                t = T_WCHAR;
                break;
            case 's':
                t = len == 2 ? T_WSTRING : T_STRING;
                break;
            case 'S':
                t = T_WSTRING;
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                t = bigL ? T_LDOUBLE : T_DOUBLE;
                break;
            case 'p':
                t = T_POINTER;
                break;
            case 'n':
                t = T_COUNT;
                break;
            case 'm':
                return numbered == 0;  // strerror(errno); reads no argument
            default:
                return false;
        }
        return use(args, numbered, t);
    }
};

}  // namespace

bool nlsFormatsMatch(const char* reference, const char* candidate) {
    ArgList want, have;
    if (!FormatScanner(reference).scan(want)) return false;
    if (!FormatScanner(candidate).scan(have)) return false;
    if (want.count != have.count) return false;
    return std::memcmp(want.type, have.type, sizeof want.type) == 0;
}
