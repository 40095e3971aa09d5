// msgextract LISTFILE OUTPUT
//
// Collects the catalogue messages written in the sources as
//   nlsGetMsg(SET, NUMBER, "default text")  or  NLSMSG(SET, NUMBER, "default text")
// where SET and NUMBER are integer literals and the text is one or more
// adjacent string literals, and writes them as a gencat message source.
// Set 0 is never written (those texts are plain pass-through formats).
// The same (set, number) with two different texts is an error.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Origin {
    std::string file;
    int line;
};

struct Message {
    std::string text;
    Origin where;
};

class Scanner {
  public:
    Scanner(const std::string& file, const std::string& src) : file_(file), s_(src) {}

    // Returns false on a malformed message call (already reported).
    bool run(std::map<std::pair<int, int>, Message>& out) {
        bool ok = true;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '/' && peek(1) == '/') {
                skipLineComment();
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                skipBlockComment();
                continue;
            }
            if (c == '"') {
                std::string dummy;
                if (!readString(dummy)) return false;
                continue;
            }
            if (c == '\'') {
                skipChar();
                continue;
            }
            if (c == '\n') {
                ++line_;
                ++pos_;
                continue;
            }
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = pos_;
                while (pos_ < s_.size() &&
                       (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                    ++pos_;
                std::string id = s_.substr(start, pos_ - start);
                if (id == "nlsGetMsg" || id == "NLSMSG") {
                    if (!call(out)) ok = false;
                }
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(c))) {
                while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                            s_[pos_] == '.' || s_[pos_] == '\''))
                    ++pos_;
                continue;
            }
            ++pos_;
        }
        return ok;
    }

  private:
    char peek(size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }

    void skipLineComment() {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    }
    void skipBlockComment() {
        pos_ += 2;
        while (pos_ < s_.size() && !(s_[pos_] == '*' && peek(1) == '/')) {
            if (s_[pos_] == '\n') ++line_;
            ++pos_;
        }
        pos_ += 2;
    }
    void skipChar() {
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '\'') {
            if (s_[pos_] == '\\') ++pos_;
            ++pos_;
        }
        ++pos_;
    }
    void skipSpace() {
        for (;;) {
            while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
                if (s_[pos_] == '\n') ++line_;
                ++pos_;
            }
            if (s_.compare(pos_, 2, "//") == 0) {
                skipLineComment();
                continue;
            }
            if (s_.compare(pos_, 2, "/*") == 0) {
                skipBlockComment();
                continue;
            }
            break;
        }
    }
    bool readInt(int& v) {
        skipSpace();
        size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (pos_ == start) return false;
        // A literal followed by more of an expression is not a literal.
        size_t save = pos_;
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != ',') {
            pos_ = save;
            return false;
        }
        v = std::atoi(s_.substr(start, save - start).c_str());
        return true;
    }
    // Reads one string literal at pos_ (which is at '"'), decoding escapes.
    bool readString(std::string& out) {
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_];
            if (c == '\n') {
                error("newline in string literal");
                return false;
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            char e = peek(0);
            ++pos_;
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case '?':
                    out += '?';
                    break;
                case '\n':
                    ++line_;
                    break;
                case 'x': {
                    int v = 0, n = 0;
                    while (std::isxdigit(static_cast<unsigned char>(peek(0)))) {
                        char h = s_[pos_++];
                        v = v * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                          ? h - '0'
                                          : (std::tolower(h) - 'a' + 10));
                        ++n;
                    }
                    if (n == 0) {
                        error("bad \\x escape");
                        return false;
                    }
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0', n = 1;
                        while (n < 3 && peek(0) >= '0' && peek(0) <= '7') {
                            v = v * 8 + (s_[pos_++] - '0');
                            ++n;
                        }
                        out += static_cast<char>(v);
                    } else {
                        error(std::string("unknown escape \\") + e);
                        return false;
                    }
            }
        }
        if (pos_ >= s_.size()) {
            error("unterminated string literal");
            return false;
        }
        ++pos_;
        return true;
    }

    bool call(std::map<std::pair<int, int>, Message>& out) {
        size_t save = pos_;
        int saveLine = line_;
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '(') {
            pos_ = save;
            line_ = saveLine;
            return true;
        }
        ++pos_;
        int set = 0, num = 0;
        int callLine = line_;
        if (!readInt(set)) {
            pos_ = save;
            line_ = saveLine;
            return true;
        }
        ++pos_;  // ','
        if (!readInt(num)) {
            pos_ = save;
            line_ = saveLine;
            return true;
        }
        ++pos_;  // ','
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            pos_ = save;
            line_ = saveLine;
            return true;
        }
        std::string text;
        for (;;) {
            if (!readString(text)) return false;
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == '"') continue;
            break;
        }
        if (pos_ >= s_.size() || s_[pos_] != ')') {
            error("catalogue text is not only string literals (set " + std::to_string(set) +
                  ", number " + std::to_string(num) + ")");
            return false;
        }
        ++pos_;
        if (set == 0) return true;
        auto key = std::make_pair(set, num);
        auto it = out.find(key);
        if (it == out.end()) {
            out.emplace(key, Message{text, Origin{file_, callLine}});
        } else if (it->second.text != text) {
            std::cerr << file_ << ":" << callLine << ": message " << set << "/" << num
                      << " has a different text than at " << it->second.where.file << ":"
                      << it->second.where.line << "\n";
            return false;
        }
        return true;
    }

    void error(const std::string& what) {
        std::cerr << file_ << ":" << line_ << ": " << what << "\n";
    }

    std::string file_;
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
};

std::string gencatQuote(const std::string& t) {
    std::string r = "\"";
    for (unsigned char c : t) {
        switch (c) {
            case '\n':
                r += "\\n";
                break;
            case '\t':
                r += "\\t";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\b':
                r += "\\b";
                break;
            case '\f':
                r += "\\f";
                break;
            case '\v':
                r += "\\v";
                break;
            case '\\':
                r += "\\\\";
                break;
            case '"':
                r += "\\\"";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    r += buf;
                } else {
                    r += static_cast<char>(c);
                }
        }
    }
    r += "\"";
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: msgextract LISTFILE OUTPUT\n";
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::cerr << "msgextract: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::map<std::pair<int, int>, Message> msgs;
    bool ok = true;
    std::string file;
    while (std::getline(list, file)) {
        if (file.empty()) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "msgextract: cannot read " << file << "\n";
            ok = false;
            continue;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string src = ss.str();
        Scanner sc(file, src);
        if (!sc.run(msgs)) ok = false;
    }
    if (!ok) return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "$quote \"\n";
    int cur = -1;
    for (const auto& [key, m] : msgs) {
        if (key.first != cur) {
            cur = key.first;
            out << "$set " << cur << "\n";
        }
        out << key.second << " " << gencatQuote(m.text) << "\n";
    }
    out << "$set 9999\n1 \"catalogue\"\n";
    if (!out) {
        std::cerr << "msgextract: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
