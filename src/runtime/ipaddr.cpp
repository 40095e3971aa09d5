// IPv4 address parsing and formatting.
#include "runtime/ipaddr.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/errnomap.h"

int parseIPAddr(uint32_t* out, const char* text) {
    size_t bufLen = 1024;
    char* buf = static_cast<char*>(malloc(bufLen));
    if (buf == nullptr) return Q_ENOMEM;

    int rc;
    int a, b, c, d;
    char word[128];
    if (sscanf(text, " %d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        // A negative number counts as too large.
        if (static_cast<unsigned>(a) > 255 || static_cast<unsigned>(b) > 255 ||
            static_cast<unsigned>(c) > 255 || static_cast<unsigned>(d) > 255) {
            rc = Q_EINVAL;
        } else {
            unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                      static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
            memcpy(out, bytes, 4);
            rc = 0;
        }
    } else if (sscanf(text, " %127s", word) != 1) {
        rc = Q_EINVAL;
    } else {
        struct hostent entry;
        struct hostent* result = nullptr;
        int herr = 0;
        int lrc;
        rc = 0;
        while ((lrc = gethostbyname_r(word, &entry, buf, bufLen, &result, &herr)) == ERANGE) {
            char* bigger = static_cast<char*>(realloc(buf, bufLen * 2));
            if (bigger == nullptr) {
                rc = Q_ENOMEM;
                break;
            }
            buf = bigger;
            bufLen *= 2;
        }
        if (rc == 0) {
            if (lrc != 0 || result == nullptr)
                rc = Q_ENOENT;
            else if (result->h_addrtype != AF_INET || result->h_length != 4 ||
                     result->h_addr_list == nullptr || result->h_addr_list[0] == nullptr)
                rc = Q_EAFNOSUPPORT;
            else
                memcpy(out, result->h_addr_list[0], 4);
        }
    }
    free(buf);
    return rc;
}

char* formatIPAddr(uint32_t addr, char* buf) {
    unsigned char bytes[4];
    memcpy(bytes, &addr, 4);
    snprintf(buf, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}
