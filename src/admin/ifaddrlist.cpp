// ifaddrlist: lists the node's IPv4 interface addresses, one line each:
// "name address netmask", in the order the interface list gives them.
// On a failure the listing ends with a message and the error number.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/inheritedState.h"

namespace {

[[noreturn]] void failed() {
    int err = errno;
    printf("Could not retrieve the network interface configuration\n");
    fflush(stdout);
    _exit(err != 0 ? err : 1);
}

void printAddress(const sockaddr& sa) {
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in&>(sa).sin_addr);
    printf(" %u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace

int main() {
    holdClosedStandardStreams();
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) failed();

    // Ask again with a larger buffer until the answer leaves room to spare,
    // so no entry can have been cut off.
    std::vector<char> buf;
    ifconf ifc{};
    for (size_t size = 4096;; size += 1024) {
        buf.assign(size, 0);
        ifc.ifc_len = static_cast<int>(size);
        ifc.ifc_buf = buf.data();
        if (ioctl(sock, SIOCGIFCONF, &ifc) < 0) failed();
        if (size - static_cast<size_t>(ifc.ifc_len) > 270) break;
    }

    size_t count = static_cast<size_t>(ifc.ifc_len) / sizeof(ifreq);
    for (size_t i = 0; i < count; ++i) {
        ifreq entry;
        memcpy(&entry, buf.data() + i * sizeof(ifreq), sizeof entry);
        if (entry.ifr_addr.sa_family != AF_INET) continue;
        sockaddr address = entry.ifr_addr;
        if (ioctl(sock, SIOCGIFNETMASK, &entry) < 0) failed();
        printf("%.*s", IFNAMSIZ, entry.ifr_name);
        printAddress(address);
        printAddress(entry.ifr_netmask);
        printf("\n");
    }
    close(sock);
    return fflush(stdout) == 0 ? 0 : 1;
}
