// clusteridgen: makes a cluster identifier from an IPv4 address and the clock.
//
//   clusteridgen a.b.c.d
//
// Writes one decimal 64-bit number: the four address bytes (a in the highest
// byte) above the current time in seconds since the epoch.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "runtime/inheritedState.h"

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    int a[4];
    int used = -1;
    if (argc != 2 || sscanf(argv[1], "%d.%d.%d.%d%n", &a[0], &a[1], &a[2], &a[3], &used) != 4 ||
        argv[1][used] != '\0') {
        fprintf(stderr, "usage: clusteridgen <IPv4 address as n.n.n.n>\n");
        return 1;
    }
    uint64_t id = 0;
    for (int part : a) id = (id << 8) | (static_cast<uint32_t>(part) & 0xffu);
    id = (id << 32) | static_cast<uint32_t>(time(nullptr));
    printf("%llu\n", static_cast<unsigned long long>(id));
    return fflush(stdout) == 0 ? 0 : 1;
}
