// cfgrepair: a filter over the node configuration file. It reads the file on
// standard input and writes it, repaired, on standard output:
//
//   cfgrepair nodelist                    remove nodes from every section
//   cfgrepair attribute newval            set the attribute for all nodes
//   cfgrepair attribute newval nodelist   set it for the named nodes only
//
// The file holds attribute lines ("name value"), blank and comment lines, and
// section headers: "[common]" starts the part for every node, "[n1,n2]" a part
// for the named nodes only. A newval beginning with DELETE or DEFAULT removes
// the attribute instead of setting it. Lines and held texts have no length
// limit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/inheritedState.h"
#include "runtime/nls.h"

namespace {

const char kCommonHeader[] = "[common]\n";

// ---------------------------------------------------------------- input --

enum class LineKind { BlankOrComment, Header, Attribute };

LineKind kindOf(const std::string& line) {
    unsigned char c = static_cast<unsigned char>(line[0]);
    if (c <= ' ' || c == '#') return LineKind::BlankOrComment;
    if (c == '[') return LineKind::Header;
    return LineKind::Attribute;
}

// The attribute name: the first run of characters above the blank.
bool namesAttribute(const std::string& line, const std::string& attribute) {
    size_t end = 0;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
    return line.compare(0, end, attribute) == 0 && end == attribute.size();
}

// Input that cannot be read ends the program: what was read is only part
// of the configuration.
[[noreturn]] void readFailed(int err) {
    fflush(stdout);
    fprintf(stderr, "cfgrepair: cannot read the input: %s\n", strerror(err != 0 ? err : EIO));
    exit(1);
}

// Reads one line with its newline; a last line without one gets one. False
// at the end of the input. A getline that fails before the end, or with
// an error number, is a read failure even when the stream is not marked: a
// line whose buffer cannot grow fails so.
bool readLine(std::string& line) {
    static char* buf = nullptr;
    static size_t cap = 0;
    errno = 0;
    ssize_t n = getline(&buf, &cap, stdin);
    if (n <= 0) {
        if (ferror(stdin) || !feof(stdin) || errno != 0) readFailed(errno);
        free(buf);
        buf = nullptr;
        cap = 0;
        return false;
    }
    line.assign(buf, static_cast<size_t>(n));
    if (line.back() != '\n') line.push_back('\n');
    return true;
}

void put(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }
void put(const char* text) { fputs(text, stdout); }

// ------------------------------------------------------------- settings --

struct Settings {
    std::vector<std::string> nodes;  // the node list, in command-line order
    std::string attribute;
    std::string newval;
    bool deleting = false;  // newval begins with DELETE or DEFAULT

    bool listed(const std::string& name) const {
        for (const std::string& n : nodes)
            if (n == name) return true;
        return false;
    }
};

// Splits the node list at ","; blanks and control characters around a name
// are removed and empty names are dropped.
std::vector<std::string> splitNodeList(const char* arg) {
    std::vector<std::string> out;
    std::string all(arg);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        size_t b = start, e = comma;
        while (b < e && static_cast<unsigned char>(all[b]) <= ' ') ++b;
        while (e > b && static_cast<unsigned char>(all[e - 1]) <= ' ') --e;
        if (e > b) out.push_back(all.substr(b, e - b));
        start = comma + 1;
    }
    return out;
}

// --------------------------------------------------------- the headers --

std::string withoutNewline(const std::string& line) {
    std::string s = line;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

[[noreturn]] void headerError(int set, int num, const char* defText, const std::string& line) {
    fflush(stdout);
    fprintf(stderr, nlsGetMsg(set, num, defText), withoutNewline(line).c_str());
    exit(1);
}

// Classifies a header line: 0 the common header, 1 no listed node, 2 only
// listed nodes, 3 both. `rebuilt` receives the header without the listed
// nodes. A malformed header ends the program with status 1.
int parseSectionHeader(const Settings& s, const std::string& line, std::string& rebuilt) {
    int flags = 0;
    rebuilt.clear();
    size_t pos = 1;
    auto blank = [&](size_t p) { return p < line.size() && (line[p] == ' ' || line[p] == '\t'); };
    bool first = true;
    for (;;) {
        if (pos >= line.size()) return flags;
        while (blank(pos)) ++pos;
        size_t start = pos;
        while (pos < line.size() && static_cast<unsigned char>(line[pos]) > ' ' &&
               line[pos] != ',' && line[pos] != ']')
            ++pos;
        std::string name = line.substr(start, pos - start);
        while (blank(pos)) ++pos;
        if (pos >= line.size() || (line[pos] != ',' && line[pos] != ']'))
            headerError(NLSMSG(14, 5, "cfgrepair: Incorrect [nodelist] format in file:\n%s\n"),
                        line);
        if (name == "common") {
            if (first) return 0;
            headerError(NLSMSG(14, 6, "cfgrepair: common is not sole item on [] line\n%s\n"), line);
        }
        first = false;
        if (s.listed(name)) {
            flags |= 2;
        } else {
            flags |= 1;
            rebuilt += rebuilt.empty() ? "[" : ",";
            rebuilt += name;
        }
        if (line[pos] == ']') {
            if (rebuilt.empty()) rebuilt = "[";
            rebuilt += "]\n";
            return flags;
        }
        ++pos;
    }
}

void printNodeList(const Settings& s) {
    std::string out = "[";
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        if (i > 0) out += ",";
        out += s.nodes[i];
    }
    out += "]\n";
    put(out);
}

void writeAttributeLine(const Settings& s) {
    if (s.deleting) return;
    put(s.attribute);
    put(" ");
    put(s.newval);
    put("\n");
}

// ------------------------------------------- edit 1: remove named nodes --

void removeNodes(const Settings& s) {
    bool keep = true;
    bool owed = false;  // a node section was written; "[common]" must precede common lines
    std::string line, rebuilt;
    while (readLine(line)) {
        if (kindOf(line) != LineKind::Header) {
            if (keep) put(line);
            continue;
        }
        switch (parseSectionHeader(s, line, rebuilt)) {
            case 2:
                keep = false;
                break;
            case 0:
                if (owed) put(line);
                keep = true;
                owed = false;
                break;
            case 1:
                put(line);
                keep = true;
                owed = true;
                break;
            default:
                put(rebuilt);
                keep = true;
                owed = true;
                break;
        }
    }
}

// ------------------------------------ edit 2: set the attribute for all --

void setForAll(const Settings& s) {
    enum { Common, Held, Printed } state = Common;
    bool owed = false;     // a node section was written (never cleared)
    bool inNode = false;   // the output is inside a node section now
    bool written = false;  // the new attribute line was written
    std::string line, held, rebuilt;
    while (readLine(line)) {
        switch (kindOf(line)) {
            case LineKind::BlankOrComment:
                if (state == Held)
                    held += line;
                else
                    put(line);
                break;
            case LineKind::Header:
                if (parseSectionHeader(s, line, rebuilt) == 0) {
                    if (state == Printed) {
                        put(line);
                        inNode = false;
                    } else if (state == Held && inNode) {
                        // The held section vanished, but the output is still
                        // inside an earlier node section.
                        put(kCommonHeader);
                        inNode = false;
                    }
                    held.clear();
                    state = Common;
                } else {
                    held = line;
                    state = Held;
                }
                break;
            case LineKind::Attribute:
                if (namesAttribute(line, s.attribute)) {
                    if (state == Common) {
                        writeAttributeLine(s);
                        written = true;
                    }
                } else if (state == Held) {
                    put(held);
                    held.clear();
                    put(line);
                    owed = true;
                    inNode = true;
                    state = Printed;
                } else {
                    put(line);
                }
                break;
        }
    }
    if (!written && !s.deleting) {
        if (owed) put(kCommonHeader);
        writeAttributeLine(s);
    }
}

// ------------------------------ edit 3: set the attribute for named nodes --

// Events, in the column order of the transition table.
enum Event { Blank, Hdr0, Hdr2, Hdr1, Hdr3, Other, Attr, kEvents };

// Actions of one transition, done in order.
enum Op : unsigned char {
    End,             // end of the action list
    Write,           // write the line
    HoldNew,         // hold the line as the new held text
    AddHeld,         // add the line to the held text
    AddCommon,       // add the line to the common text
    SaveHeader,      // save the line as the saved header; clear the held text
    SetOwed,         // set the owed flag
    ClearOwed,       // clear the owed flag
    WriteRebuilt,    // write the rebuilt header (the section's other nodes)
    WriteSaved,      // write the saved header
    WriteHeld,       // write the held text
    WriteCommon,     // write the common text (it is then empty)
    WriteCommonHdr,  // write "[common]"
    NodeSection,     // write the named nodes' section with the new attribute
    WarnCommon,      // the attribute twice in a row in the common part
    WarnCustom,      // the attribute twice in a mixed section
};

struct Transition {
    Op ops[6];
    int next;  // the next state; kStay keeps the state
};
constexpr int kStay = -1;
constexpr int kStates = 9;

// States:
//   0 a mixed section written under its own header
//   1 a mixed section, after its attribute line, written under the rebuilt header
//   2 a section of named nodes only, being written
//   3 a section without named nodes, being written
//   4 common part, the attribute not yet met there (the start)
//   5 common part, just after the attribute line
//   6 as 5, followed by a held header of named nodes only
//   7 a mixed section: its header saved, its blank and comment lines held
//   8 a section of named nodes only, held
// "As in 0" cells repeat state 0's entry.
#define AS_IN_0_HDR2 \
    { {HoldNew}, 8 }
#define AS_IN_0_HDR1 \
    { {Write, SetOwed}, 3 }
#define AS_IN_0_HDR3 \
    { {SaveHeader}, 7 }
#define AS_IN_5_HDR1 \
    { {NodeSection, WriteCommon, Write, SetOwed}, 3 }
#define AS_IN_5_HDR3 \
    { {NodeSection, WriteCommon, SaveHeader}, 7 }

// clang-format off
const Transition kEdit3[kStates][kEvents] = {
    // blank or comment      header kind 0                                          header kind 2        header kind 1         header kind 3         another attribute line                                       the attribute
    /* 0 */ {{{Write}, kStay}, {{}, 4},                                             AS_IN_0_HDR2,       AS_IN_0_HDR1,          AS_IN_0_HDR3,         {{SetOwed, Write}, kStay},                                    {{WriteRebuilt, Write}, 1}},
    /* 1 */ {{{Write}, kStay}, {{}, 4},                                             AS_IN_0_HDR2,       AS_IN_0_HDR1,          AS_IN_0_HDR3,         {{SetOwed, WriteSaved, Write}, 0},                            {{WarnCustom, Write}, kStay}},
    /* 2 */ {{{Write}, kStay}, {{}, 4},                                             AS_IN_0_HDR2,       AS_IN_0_HDR1,          AS_IN_0_HDR3,         {{Write}, kStay},                                             {{}, kStay}},
    /* 3 */ {{{Write}, kStay}, {{}, 4},                                             AS_IN_0_HDR2,       AS_IN_0_HDR1,          AS_IN_0_HDR3,         {{Write}, kStay},                                             {{Write}, kStay}},
    /* 4 */ {{{Write}, kStay}, {{}, 4},                                             AS_IN_0_HDR2,       AS_IN_0_HDR1,          AS_IN_0_HDR3,         {{Write}, kStay},                                             {{Write, SetOwed}, 5}},
    /* 5 */ {{{AddCommon}, kStay}, {{NodeSection, WriteCommon}, 4},                 {{HoldNew}, 6},     AS_IN_5_HDR1,          AS_IN_5_HDR3,         {{NodeSection, WriteCommonHdr, ClearOwed, WriteCommon, Write}, 4}, {{WarnCommon, WriteCommon, Write}, kStay}},
    /* 6 */ {{{AddHeld}, kStay}, {{NodeSection, WriteCommonHdr, ClearOwed, WriteCommon}, 4}, {{AddHeld}, kStay}, AS_IN_5_HDR1,  AS_IN_5_HDR3,         {{NodeSection, WriteCommon, WriteHeld, Write}, 2},            {{NodeSection, WriteCommon}, 8}},
    /* 7 */ {{{AddHeld}, kStay}, {{}, 4},                                           {{HoldNew}, 8},     {{Write, SetOwed}, 3}, {{SaveHeader}, kStay}, {{SetOwed, WriteSaved, WriteHeld, Write}, 0},                {{WriteRebuilt, SetOwed, WriteHeld, Write}, 1}},
    /* 8 */ {{{AddHeld}, kStay}, {{}, 4},                                           {{AddHeld}, kStay}, {{Write, SetOwed}, 3}, {{SaveHeader}, 7},    {{WriteHeld, SetOwed, Write}, 2},                             {{}, kStay}},
};
// clang-format on

class NamedNodesEdit {
  public:
    explicit NamedNodesEdit(const Settings& s) : s_(s) {}

    void run() {
        std::string line;
        while (readLine(line)) {
            if (state_ == 4 && owed_) {
                put(kCommonHeader);
                owed_ = false;
            }
            const Transition& t = kEdit3[state_][classify(line)];
            for (Op op : t.ops) {
                if (op == End) break;
                apply(op, line);
            }
            if (t.next != kStay) state_ = t.next;
        }
        // Held text and saved headers still held now are dropped; the common
        // text met after the attribute belongs to the common part.
        if (!written_) {
            apply(NodeSection, line);
            apply(WriteCommonHdr, line);
        }
        if (state_ == 5 || state_ == 6) apply(WriteCommon, line);
    }

  private:
    Event classify(const std::string& line) {
        switch (kindOf(line)) {
            case LineKind::BlankOrComment:
                return Blank;
            case LineKind::Attribute:
                return namesAttribute(line, s_.attribute) ? Attr : Other;
            case LineKind::Header:
                break;
        }
        switch (parseSectionHeader(s_, line, rebuilt_)) {
            case 0:
                return Hdr0;
            case 1:
                return Hdr1;
            case 2:
                return Hdr2;
            default:
                return Hdr3;
        }
    }

    void apply(Op op, const std::string& line) {
        switch (op) {
            case End:
                break;
            case Write:
                put(line);
                break;
            case HoldNew:
                held_ = line;
                break;
            case AddHeld:
                held_ += line;
                break;
            case AddCommon:
                common_ += line;
                break;
            case SaveHeader:
                saved_ = line;
                held_.clear();
                break;
            case SetOwed:
                owed_ = true;
                break;
            case ClearOwed:
                owed_ = false;
                break;
            case WriteRebuilt:
                put(rebuilt_);
                break;
            case WriteSaved:
                put(saved_);
                break;
            case WriteHeld:
                put(held_);
                held_.clear();
                break;
            case WriteCommon:
                put(common_);
                common_.clear();
                break;
            case WriteCommonHdr:
                put(kCommonHeader);
                break;
            case NodeSection:
                printNodeList(s_);
                writeAttributeLine(s_);
                written_ = true;
                break;
            case WarnCommon:
                fflush(stdout);
                fputs(nlsGetMsg(14, 8, "cfgrepair: attribute found in common multiple times:\n"),
                      stderr);
                break;
            case WarnCustom:
                fflush(stdout);
                fputs(nlsGetMsg(14, 9, "cfgrepair: attribute found in custom multiple times:\n"),
                      stderr);
                break;
        }
    }

    const Settings& s_;
    int state_ = 4;
    bool owed_ = false;
    bool written_ = false;
    std::string held_, common_, saved_, rebuilt_;
};

bool beginsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    nlsInit();
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    int nargs = argc - 1;
    if (nargs < 1 || nargs > 3) {
        for (int i = 1; i < argc; ++i) fprintf(stderr, "%s ", argv[i]);
        fputs(nlsGetMsg(14, 4,
                        "\nUsage: cfgrepair [<attribute> <newval>] [<nodelist>] <infile "
                        ">outfile\n"),
              stderr);
        char buf[1 << 16];
        size_t n;
        errno = 0;
        while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, stdout);
        if (ferror(stdin)) readFailed(errno);
        return 1;
    }
    Settings s;
    if (nargs != 2) s.nodes = splitNodeList(argv[argc - 1]);
    if (nargs >= 2) {
        s.attribute = argv[1];
        s.newval = argv[2];
        s.deleting = beginsWith(s.newval, "DELETE") || beginsWith(s.newval, "DEFAULT");
    }
    // A line or held text that cannot be held in memory is input that
    // cannot be read.
    try {
        if (nargs == 1)
            removeNodes(s);
        else if (nargs == 2)
            setForAll(s);
        else
            NamedNodesEdit(s).run();
    } catch (const std::bad_alloc&) {
        readFailed(ENOMEM);
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "cfgrepair: cannot write the output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
