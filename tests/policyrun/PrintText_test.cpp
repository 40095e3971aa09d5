// The line printer writes each line whole, with one write of the stream:
// on an unbuffered stream, as when several executor threads display their
// records at once, no line is ever written in pieces that others' lines
// could come between.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "policyrun/PrintText.h"

namespace {

// An unbuffered stream that keeps what each write of it got.
class WriteLog {
  public:
    WriteLog() {
        cookie_io_functions_t io{nullptr, &WriteLog::write, nullptr, nullptr};
        stream_ = fopencookie(this, "w", io);
        if (stream_ != nullptr) setvbuf(stream_, nullptr, _IONBF, 0);
    }
    ~WriteLog() {
        if (stream_ != nullptr) fclose(stream_);
    }
    FILE* stream() const { return stream_; }
    const std::vector<std::string>& writes() const { return writes_; }

  private:
    static ssize_t write(void* self, const char* buf, size_t size) {
        static_cast<WriteLog*>(self)->writes_.emplace_back(buf, size);
        return static_cast<ssize_t>(size);
    }
    FILE* stream_ = nullptr;
    std::vector<std::string> writes_;
};

TEST(printLine, OneWritePerLine) {
    const std::string longPath = "/fs/" + std::string(5000, 'p');
    const struct {
        const char* format;
        std::string text;
        double number;
        const char* tail;
        std::string line;
    } cases[] = {
        {"WEIGHT(%2$f) MIGRATE %1$s", "/fs/a", 2.0, " TO POOL data REPLICATE(2)\n",
         "WEIGHT(2.000000) MIGRATE /fs/a TO POOL data REPLICATE(2)\n"},
        {"WEIGHT(%2$f) DELETE %1$s\n", "/fs/b", 0.5, "", "WEIGHT(0.500000) DELETE /fs/b\n"},
        {"MIGRATED %1$s", "/fs/c", 0, " TO POOL gold\n", "MIGRATED /fs/c TO POOL gold\n"},
        // Longer than any line before: the buffer grows, the line stays whole.
        {"WEIGHT(%2$f) DELETE %1$s\n", longPath, 1.0, "",
         "WEIGHT(1.000000) DELETE " + longPath + "\n"},
        {"%1$s", "", 0, "", ""},
    };
    for (const auto& c : cases) {
        WriteLog log;
        ASSERT_NE(log.stream(), nullptr);
        const int n = printLine(log.stream(), c.format, c.text.c_str(), c.number, c.tail);
        EXPECT_EQ(n, static_cast<int>(c.line.size())) << c.line;
        if (c.line.empty()) {
            EXPECT_TRUE(log.writes().empty());
            continue;
        }
        ASSERT_EQ(log.writes().size(), 1u) << c.line;
        EXPECT_EQ(log.writes()[0], c.line);
    }
}

}  // namespace
