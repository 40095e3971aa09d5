// Names escaped onto one line: which bytes are escaped, and a buffer that
// is too small never cuts an escape.
#include "runtime/escapeText.h"

#include <gtest/gtest.h>

#include <string>

TEST(EscapeText, Table) {
    const struct {
        const char* text;
        size_t size;
        const char* shown;
    } cases[] = {
        {"plain-name_1.txt", 64, "plain-name_1.txt"},
        {"two\nlines", 64, "two\\012lines"},
        {"a b\tc\\d~\x7f\xe9\x01", 64, "a\\040b\\011c\\134d~\\177\\351\\001"},
        {"", 64, ""},
        // Cut where the text stops fitting, never within an escape.
        {"ab\ncd", 5, "ab"},
        {"ab\ncd", 7, "ab\\012"},
        {"ab\ncd", 8, "ab\\012c"},
        {"x", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        size_t n = escapeText(out, c.size, c.text);
        EXPECT_EQ(std::string(out), c.shown);
        EXPECT_EQ(n, std::string(c.shown).size());
    }
}
