// Preloaded (LD_PRELOAD) into the programs bench/run times, so that each
// process reports its own peak resident memory, which /usr/bin/time cannot
// tell apart from that of the process's children (the external sort of a
// two-pass run). At exit, a process whose environment names a file in
// TARQ_BENCH_PEAK_FILE appends "command-name peak-KB" to it (the name as in
// /proc/self/comm, the peak its VmHWM). A process that ends through _exit
// reports nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((destructor)) void reportPeak() {
    const char* out = std::getenv("TARQ_BENCH_PEAK_FILE");
    if (out == nullptr || *out == '\0') return;
    char name[64] = "?";
    if (FILE* comm = std::fopen("/proc/self/comm", "r")) {
        if (std::fgets(name, sizeof name, comm) != nullptr) name[std::strcspn(name, "\n")] = '\0';
        std::fclose(comm);
    }
    long peak = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
        std::fclose(status);
    }
    if (FILE* o = std::fopen(out, "a")) {
        std::fprintf(o, "%s %ld\n", name, peak);
        std::fclose(o);
    }
}

}  // namespace
