// The printf-style texts of daemon messages: decoding the arguments that
// follow a text on the wire, and formatting a text with them.
//
// Formatting goes conversion by conversion: a text from outside never
// reaches printf as a format. A conversion is "%", optional "N$", then any
// characters up to one of the conversion letters e E f g G d i o u x X c s;
// flags (- + blank # 0 '), width and precision are kept, "l" and "h" choose
// the length, and every other character (among them "*" and "n") is passed
// over without reading or writing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DaemonArgType : uint8_t { None, Int, Long, LongLong, Double, String };

struct DaemonArg {
    DaemonArgType type = DaemonArgType::None;
    int64_t i = 0;
    double d = 0;
    const char* s = nullptr;
};

// Decoded arguments, indexed by argument number - 1 (the k-th conversion of
// the default text is argument k, a "%N$" conversion argument N).
struct DaemonArgs {
    std::vector<DaemonArg> args;
};

// Reads exactly n bytes of the message body: 0, or the internal code of the
// failure (73 nothing came, 120 a short body).
class DaemonByteSource {
  public:
    virtual ~DaemonByteSource() = default;
    virtual int read(void* buffer, int n) = 0;
};

// Reads the arguments of `text` from `src`. argSpace is the argument space
// the daemon announced (bytes, counted as a 32-bit build lays them out),
// stringSpace/stringSpaceLength where the strings go (each one forced to
// end with a NUL). 0, or 120 for a malformed text or argument, or the
// source's failure.
int decodeDaemonArgs(const char* text, int argSpace, char* stringSpace, int stringSpaceLength,
                     DaemonByteSource& src, DaemonArgs& out);

// Formats `text` with the decoded arguments into out. False (out undefined)
// when the text is malformed, or a conversion has no argument or another
// type than the decoded one.
bool formatDaemonText(const char* text, const DaemonArgs& args, std::string& out);

// The text to show: `chosen` (a catalogue text) when it formats with the
// arguments, else the default text, else the default text as it stands.
std::string formatDaemonMessage(const char* chosen, const char* defaultText,
                                const DaemonArgs& args);
