#include "foundation/fcRC.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

std::vector<int32_t> seen;
int recordCode(int32_t code) {
    seen.push_back(code);
    return 99;
}
const char* codeName(int32_t code) { return code == 0 ? "ok" : "bad"; }

class FcRCTest : public ::testing::Test {
  protected:
    void SetUp() override { seen.clear(); }
    void TearDown() override { fcRC::clearHooks(); }
};

TEST_F(FcRCTest, FromErrnoClassifies) {
    struct Case {
        int err;
        int32_t code;
    } cases[] = {{0, 0}, {ENOSPC, 11002}, {ENOENT, 11001}, {EIO, 11001}, {-1, 11001}};
    for (const Case& c : cases)
        EXPECT_EQ(fcRC::fromErrno(c.err).value(), c.code) << "errno " << c.err;
}

TEST_F(FcRCTest, WithoutHookCodesAreJustValues) {
    fcRC a = 5;
    fcRC b = a;
    EXPECT_EQ(b.value(), 5);
    EXPECT_EQ(static_cast<int32_t>(fcRC(-3)), -3);
    EXPECT_STREQ(a.text(), "");
    EXPECT_TRUE(seen.empty());
}

TEST_F(FcRCTest, HookSeesEveryCreatedCodeSuccessIncluded) {
    fcRC::setHooks(recordCode, nullptr);
    fcRC a(0);
    fcRC b = 9007;
    fcRC c = fcRC::fromErrno(ENOSPC);
    fcRC copy = b;  // a copy is not a new code
    (void)a;
    (void)c;
    (void)copy;
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 9007, 11002}));
    // A null text function means the default one.
    EXPECT_STREQ(b.text(), "");
}

TEST_F(FcRCTest, TextFunctionAndClearHooks) {
    fcRC::setHooks(recordCode, codeName);
    EXPECT_STREQ(fcRC(0).text(), "ok");
    EXPECT_STREQ(fcRC(1).text(), "bad");
    fcRC::clearHooks();
    seen.clear();
    fcRC d(4);
    EXPECT_STREQ(d.text(), "");
    EXPECT_TRUE(seen.empty());
}

}  // namespace
