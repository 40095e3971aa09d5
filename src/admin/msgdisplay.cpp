// msgdisplay: prints one message of a message catalogue.
//
//   msgdisplay -s set catalogue number text [argument...]
//
// The message (or `text` when the catalogue or the message is missing) is
// written with its conversions filled from the arguments. The message is
// never handed to printf: each conversion, "%[n$][flags][width][.precision]
// [length]letter", takes the next argument (or argument n) as text, with its
// width, precision and the "-" flag; a missing argument is empty. "%%" is a
// percent sign; "%n", a "*" width or precision and an unknown letter are
// written as they stand.
#include <nl_types.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/inheritedState.h"
#include "runtime/nls.h"

namespace {

void pad(long n) {
    for (; n > 0; --n) putchar(' ');
}

// Reads a decimal number at p; false when it does not fit in an int.
bool readCount(const char*& p, int& out) {
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > INT_MAX) return false;
    }
    out = static_cast<int>(v);
    return true;
}

void display(const char* msg, int nargs, char** args) {
    int next = 0;
    const char* p = msg;
    while (*p != '\0') {
        if (*p != '%') {
            putchar(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            putchar('%');
            ++p;
            continue;
        }
        auto literal = [&](const char* end) { fwrite(start, 1, end - start, stdout); };
        // An argument position "n$".
        int position = 0;
        {
            const char* q = p;
            int n = 0;
            if (*q >= '1' && *q <= '9' && readCount(q, n) && *q == '$') {
                position = n;
                p = q + 1;
            }
        }
        bool left = false;
        while (*p != '\0' && strchr("-+ #0'", *p) != nullptr) {
            if (*p == '-') left = true;
            ++p;
        }
        int width = 0, precision = -1;
        bool ok = readCount(p, width);
        if (ok && *p == '.') {
            ++p;
            ok = readCount(p, precision);
        }
        while (*p != '\0' && strchr("hlLqjzt", *p) != nullptr) ++p;
        if (!ok || *p == '\0' || *p == '*' || *p == 'n' ||
            strchr("diouxXeEfFgGaAcCsSp", *p) == nullptr) {
            // Not a conversion this program fills: written as it stands.
            if (*p != '\0') ++p;
            literal(p);
            continue;
        }
        ++p;
        int index = position > 0 ? position - 1 : next++;
        const char* text = (index < nargs) ? args[index] : "";
        size_t len = strlen(text);
        if (precision >= 0 && static_cast<size_t>(precision) < len) len = precision;
        long fill = static_cast<long>(width) - static_cast<long>(len);
        if (!left) pad(fill);
        fwrite(text, 1, len, stdout);
        if (left) pad(fill);
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    setlocale(LC_ALL, "");
    if (argc < 6 || strcmp(argv[1], "-s") != 0) {
        printf("Usage: msgdisplay -s <msgSet> <msgCatalog> <msgNumber> <msgText> <msgArgs...>\n");
        return 1;
    }
    int set = atoi(argv[2]);
    int number = atoi(argv[4]);
    // A FIFO (or socket) named as the catalogue, or met in the search for
    // it, is no catalogue, and is never waited on.
    nl_catd cat = nlsOpenCatalog(argv[3]);
    const char* msg = argv[5];
    if (cat != reinterpret_cast<nl_catd>(-1)) msg = catgets(cat, set, number, argv[5]);
    if (msg == nullptr) msg = argv[5];
    display(msg, argc - 6, argv + 6);
    if (cat != reinterpret_cast<nl_catd>(-1)) catclose(cat);
    return fflush(stdout) == 0 ? 0 : 1;
}
