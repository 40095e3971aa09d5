// Test helper: sends ICMP echo replies that a watchdog must not take for
// its node's answer, or pings another address, every 20 ms (or every
// INTERVAL microseconds; BURST packets back to back each time, 1 unless
// given) while process PID lives (at most 20 s).
//
//   icmpReplySender PID FROM TO MODE [INTERVAL [BURST]]
//
// FROM is the source address, TO the destination. MODE: "wrong-id" (an
// identifier other than PID's), "wrong-seq" (PID's identifier, sequence
// numbers never sent), "any-seq" (PID's identifier, sequence numbers 0..7
// in turn; sent from FROM, which is not the watched node), "ping" (echo
// requests with this helper's own identifier: a pinger of its own, whose
// replies from TO reach every ICMP socket of the host).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint16_t checksum(const unsigned char* p, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) {
        uint16_t w;
        memcpy(&w, p + i, 2);
        sum += w;
    }
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        fprintf(stderr, "usage: icmpReplySender PID FROM TO MODE [INTERVAL [BURST]]\n");
        return 2;
    }
    useconds_t interval = argc >= 6 ? static_cast<useconds_t>(atoi(argv[5])) : 20000;
    int burst = argc == 7 ? atoi(argv[6]) : 1;
    if (burst < 1) return 2;
    pid_t pid = static_cast<pid_t>(atoi(argv[1]));
    std::string mode = argv[4];
    int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s < 0) {
        perror("socket");
        return 1;
    }
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    if (inet_aton(argv[2], &from.sin_addr) == 0 || inet_aton(argv[3], &to.sin_addr) == 0) return 2;
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        perror("bind");
        return 1;
    }
    uint16_t id = static_cast<uint16_t>(pid & 0xffff);
    if (mode == "wrong-id") id ^= 0x5555;
    if (mode == "ping") id = static_cast<uint16_t>(getpid() & 0xffff);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int k = 0; std::chrono::steady_clock::now() < end && kill(pid, 0) == 0; ++k) {
        unsigned char pkt[64] = {};
        pkt[0] = mode == "ping" ? 8 : 0;  // echo request or echo reply
        uint16_t seq = mode == "wrong-seq" || mode == "ping" ? static_cast<uint16_t>(1000 + k)
                                                             : static_cast<uint16_t>(k % 8);
        memcpy(pkt + 4, &id, 2);
        memcpy(pkt + 6, &seq, 2);
        uint16_t sum = checksum(pkt, sizeof pkt);
        memcpy(pkt + 2, &sum, 2);
        sendto(s, pkt, sizeof pkt, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if ((k + 1) % burst == 0) usleep(interval);
    }
    return 0;
}
