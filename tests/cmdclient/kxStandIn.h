// Test fixture: a directory for the file-backed kernel-extension stand-in,
// with the window file, its control file and a daemon segment header written
// at the byte offsets the daemon uses (independently of the client's own
// header structure, so a layout slip on either side shows).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct TestSegment {
    uint32_t tag = 0x62F30B4C;
    uint32_t version = 7;
    bool ownAddressRight = true;
    uint32_t sizeKB = 64;
    int32_t generation = 1;
    int32_t queueId = 5;
    int8_t levels[54] = {};
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // user address, KB
    bool rowCountOverride = false;
    uint32_t rowCount = 0;
};

class KxStandIn {
  public:
    uint32_t windowStart = 0xC8000000u;
    uint32_t windowEnd = 0xC9000000u;
    uint32_t segmentKvaddr = 0xC8010000u;
    uint32_t segmentKbytes = 64;

    KxStandIn() {
        char tmpl[] = "/tmp/kxstandin.XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TARQ_KXDEV_DIR", dir.c_str(), 1);
    }
    ~KxStandIn() {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }

    std::string path(const char* name) const { return dir + "/" + name; }

    uint32_t windowLength() const {
        uint32_t span = windowEnd - windowStart;
        return span < 0x10000000u ? span : 0x10000000u;
    }
    uint32_t userAddress(uint32_t kv) const { return kv - windowStart + TARQ_KX_USER_BASE; }

    // Creates ss0 (sized to the window) and ss0.ctl; `extraCtl` is appended.
    void createDevice(const std::string& extraCtl = "") {
        int fd = open(path("ss0").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (ftruncate(fd, windowLength()) != 0) {
            }
            close(fd);
        }
        writeControl(extraCtl);
    }

    void writeControl(const std::string& extraCtl = "") {
        std::ofstream ctl(path("ss0.ctl"));
        ctl << std::hex << std::showbase << "window_start " << windowStart << "\nwindow_end "
            << windowEnd << "\nsegment_kvaddr " << segmentKvaddr << "\n"
            << std::dec << "segment_kbytes " << segmentKbytes << "\n"
            << extraCtl;
    }

    void createTrace() {
        int fd = open(path("trace0").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) close(fd);
    }

    void putWord(uint32_t segOffset, uint32_t v) { putBytes(segOffset, &v, 4); }
    void putBytes(uint32_t segOffset, const void* p, size_t n) {
        int fd = open(path("ss0").c_str(), O_RDWR);
        if (fd < 0) return;
        if (pwrite(fd, p, n, static_cast<off_t>(segmentKvaddr - windowStart) + segOffset) !=
            static_cast<ssize_t>(n)) {
        }
        close(fd);
    }

    void writeSegment(const TestSegment& s) {
        putWord(0x0, s.tag);
        putWord(0x4, s.version);
        putWord(0x8, userAddress(segmentKvaddr) + (s.ownAddressRight ? 0 : 0x1000));
        putWord(0x10, s.sizeKB);
        putWord(0x128, static_cast<uint32_t>(s.generation));
        putBytes(0x12C, s.levels, sizeof s.levels);
        putWord(0x190, static_cast<uint32_t>(s.queueId));
        for (size_t i = 0; i < s.rows.size(); i++) {
            putWord(static_cast<uint32_t>(0xBD4 + 16 * i), s.rows[i].first);
            putWord(static_cast<uint32_t>(0xBD4 + 16 * i + 8), s.rows[i].second);
        }
        putWord(0x8BC4, s.rowCountOverride ? s.rowCount : static_cast<uint32_t>(s.rows.size()));
    }

    void setLevel(int i, int8_t v) { putBytes(0x12C + i, &v, 1); }

    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream in(path("ss0.log"));
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
        return lines;
    }
    void clearLog() { unlink(path("ss0.log").c_str()); }

    std::string trace() const {
        std::ifstream in(path("trace0"), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir;
};
