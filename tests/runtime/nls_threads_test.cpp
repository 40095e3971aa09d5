// Catalogue lookups: without a catalogue, with a gencat-built test
// catalogue, with translations whose conversions do not match, before
// nlsInit and after nlsTerm; errno and the signal mask across a lookup.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/errnomap.h"
#include "runtime/fmtcheck.h"
#include "runtime/nls.h"

namespace {

const nl_catd kInvalid = reinterpret_cast<nl_catd>(-1);

// What a static object sees when it looks a message up before main.
struct EarlyLookup {
    nl_catd descriptor;
    std::string text;
    EarlyLookup() : descriptor(nlsCatalog), text(nlsGetMsg(27, 1, "early %s\n")) {}
};
EarlyLookup early;

// A temporary directory holding trov.cat built by gencat from `source`.
class TestCatalogue {
  public:
    explicit TestCatalogue(const std::string& source) {
        char tmpl[] = "/tmp/tarq-nls-XXXXXX";
        char* d = mkdtemp(tmpl);
        if (d == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << strerror(errno);
            return;
        }
        dir_ = d;
        std::ofstream(dir_ + "/trov.msg") << source;
        std::string cmd = "gencat " + dir_ + "/trov.cat " + dir_ + "/trov.msg";
        ok_ = system(cmd.c_str()) == 0;
        EXPECT_TRUE(ok_) << cmd;
    }
    ~TestCatalogue() {
        if (!dir_.empty()) {
            unlink((dir_ + "/trov.msg").c_str());
            unlink((dir_ + "/trov.cat").c_str());
            rmdir(dir_.c_str());
        }
    }
    bool ok() const { return ok_; }
    std::string nlspath() const { return dir_ + "/%N"; }

  private:
    std::string dir_;
    bool ok_ = false;
};

class NlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* p = getenv("NLSPATH");
        hadPath_ = p != nullptr;
        if (hadPath_) savedPath_ = p;
    }
    void TearDown() override {
        nlsTerm();
        if (hadPath_)
            setenv("NLSPATH", savedPath_.c_str(), 1);
        else
            unsetenv("NLSPATH");
    }
    void initWith(const std::string& nlspath) {
        setenv("NLSPATH", nlspath.c_str(), 1);
        nlsInit();
    }

  private:
    bool hadPath_ = false;
    std::string savedPath_;
};

const char* const kCatalogue =
    "$quote \"\n"
    "$set 1\n"
    "267 \"Trop de valeurs pour l'option '%s'.\\n\"\n"
    "$set 27\n"
    "1 \"autre %s\\n\"\n"
    "2 \"nombre %s\\n\"\n"
    "3 \"%2$s puis %1$d\\n\"\n"
    "4 \"seul %s\\n\"\n"
    "5 \"compte %s%n\\n\"\n"
    "6 \"entier %ld\\n\"\n"
    "7 \"sans conversion\\n\"\n"
    "8 \"%1$s%1$s\\n\"\n";

TEST_F(NlsTest, LookupBeforeInitGivesDefault) {
    EXPECT_EQ(early.descriptor, kInvalid);
    EXPECT_EQ(early.text, "early %s\n");
}

TEST_F(NlsTest, NoCatalogueGivesDefaultsExactly) {
    initWith("/nonexistent-dir/%N");
    EXPECT_EQ(nlsCatalog, kInvalid);
    const char* def =
        "Value '%s' for option '%s' is out of range.  Valid values are %lld through %lld.\n";
    EXPECT_EQ(nlsGetMsg(1, 278, def), def);
    EXPECT_EQ(nlsGetMsg(0, 0, "%s%s"), std::string("%s%s"));
}

TEST_F(NlsTest, TestCatalogueTextsReplaceDefaults) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    initWith(cat.nlspath());
    ASSERT_NE(nlsCatalog, kInvalid);

    struct Case {
        int set, num;
        const char* def;
        const char* want;
    } cases[] = {
        {1, 267, "Too many values specified for option '%s'.\n",
         "Trop de valeurs pour l'option '%s'.\n"},
        {27, 1, "other %s\n", "autre %s\n"},
        // Numbered arguments may reorder as long as each keeps its type.
        {27, 3, "%d then %s\n", "%2$s puis %1$d\n"},
        {27, 7, "no conversion\n", "sans conversion\n"},
        // Missing messages and sets, and set 0, give the default.
        {27, 99, "missing %d\n", "missing %d\n"},
        {5, 1, "no such set\n", "no such set\n"},
        {0, 0, "%s%s", "%s%s"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(nlsGetMsg(c.set, c.num, c.def), c.want) << c.set << "/" << c.num;
}

TEST_F(NlsTest, TranslationWithOtherConversionsFallsBackToDefault) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    initWith(cat.nlspath());
    struct Case {
        int num;
        const char* def;
    } cases[] = {
        {2, "number %d\n"},  // %s where %d is passed
        {4, "two %s %s\n"},  // fewer arguments
        {5, "count %s\n"},   // %n writes through an argument
        {6, "int %d\n"},     // long where int is passed
        {7, "needs %s\n"},   // drops the argument
        {8, "%s%s\n"},       // one argument twice where two are passed
    };
    for (const Case& c : cases) EXPECT_EQ(nlsGetMsg(27, c.num, c.def), c.def) << c.num;
    // The same message with a matching default is taken from the catalogue.
    EXPECT_STREQ(nlsGetMsg(27, 2, "number %s\n"), "nombre %s\n");
}

TEST_F(NlsTest, LookupAfterTermGivesDefault) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    initWith(cat.nlspath());
    EXPECT_STREQ(nlsGetMsg(27, 1, "other %s\n"), "autre %s\n");
    EXPECT_EQ(nlsTerm(), 0);
    EXPECT_EQ(nlsCatalog, kInvalid);
    EXPECT_STREQ(nlsGetMsg(27, 1, "other %s\n"), "other %s\n");
    EXPECT_EQ(nlsTerm(), 0);  // a second close is harmless
}

TEST_F(NlsTest, ErrnoSurvivesLookup) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    for (bool withCatalogue : {false, true}) {
        initWith(withCatalogue ? cat.nlspath() : "/nonexistent-dir/%N");
        for (int e : {0, 2, 22, 41, 46, 58, 122, 130, 200, 1234}) {
            errno = e;
            nlsGetMsg(27, 1, "other %s\n");
            EXPECT_EQ(errno, e) << "errno " << e << (withCatalogue ? " with" : " without")
                                << " catalogue";
            nlsGetMsg(27, 99, "missing\n");
            EXPECT_EQ(errno, e);
        }
        nlsTerm();
    }
}

TEST_F(NlsTest, SignalMaskIsRestored) {
    sigset_t none, before, after;
    sigemptyset(&none);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &none, &before), 0);
    nlsGetMsg(27, 1, "other %s\n");
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 0);
    // An already blocked SIGUSR1 stays blocked.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    nlsGetMsg(27, 1, "other %s\n");
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST_F(NlsTest, ErrnoHelpers) {
    errno = 42;  // Linux ENOMSG is 35 internally
    EXPECT_EQ(getErrno(), 35);
    EXPECT_EQ(getSystemErrno(), 42);
    setErrno(35);
    EXPECT_EQ(errno, 42);
    setErrno(1130);
    EXPECT_EQ(errno, 130);
    EXPECT_EQ(failureResult(), -1);
}

TEST_F(NlsTest, YesNoWordsFallBackWhenEmpty) {
    // The C locale has empty yes/no words.
    const char* oldAll = getenv("LC_ALL");
    std::string savedAll = oldAll != nullptr ? oldAll : "";
    setenv("LC_ALL", "C", 1);
    initWith("/nonexistent-dir/%N");
    EXPECT_STREQ(nlsLangInfo(LINUX_YESSTR), "yes");
    EXPECT_STREQ(nlsLangInfo(LINUX_NOSTR), "no");
    // Other items are answered as the platform answers them, empty or not.
    EXPECT_STREQ(nlsLangInfo(CODESET), nl_langinfo(CODESET));
    EXPECT_STREQ(nlsLangInfo(YESEXPR), nl_langinfo(YESEXPR));
    if (oldAll != nullptr)
        setenv("LC_ALL", savedAll.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(NlsTest, ConcurrentLookups) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    initWith(cat.nlspath());
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i) {
                errno = t + 1;
                if (strcmp(nlsGetMsg(27, 1, "other %s\n"), "autre %s\n") != 0) ++bad[t];
                if (strcmp(nlsGetMsg(27, 2, "number %d\n"), "number %d\n") != 0) ++bad[t];
                if (errno != t + 1) ++bad[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

// Texts are kept after their first lookup, but never across a change of
// catalogue: each nlsInit and nlsTerm starts afresh.
TEST_F(NlsTest, KeptTextsFollowTheOpenCatalogue) {
    TestCatalogue first(kCatalogue);
    TestCatalogue second(
        "$quote \"\n"
        "$set 27\n"
        "1 \"andere %s\\n\"\n"
        "9 \"neu %s\\n\"\n");
    ASSERT_TRUE(first.ok() && second.ok());
    struct Step {
        const char* nlspath;  // null: nlsTerm instead of nlsInit
        const char* want1;    // 27/1 "other %s\n"
        const char* want9;    // 27/9 "nine %s\n"
    } steps[] = {
        {"first", "autre %s\n", "nine %s\n"}, {"second", "andere %s\n", "neu %s\n"},
        {nullptr, "other %s\n", "nine %s\n"}, {"none", "other %s\n", "nine %s\n"},
        {"first", "autre %s\n", "nine %s\n"},
    };
    for (const Step& st : steps) {
        std::string label = st.nlspath ? st.nlspath : "term";
        if (st.nlspath == nullptr)
            nlsTerm();
        else if (std::string(st.nlspath) == "first")
            initWith(first.nlspath());
        else if (std::string(st.nlspath) == "second")
            initWith(second.nlspath());
        else
            initWith("/nonexistent-dir/%N");
        for (int round = 0; round < 2; ++round) {  // looked up, then kept
            EXPECT_STREQ(nlsGetMsg(27, 1, "other %s\n"), st.want1) << label << round;
            EXPECT_STREQ(nlsGetMsg(27, 9, "nine %s\n"), st.want9) << label << round;
            // A kept text is still checked against another default, also
            // one passed in the same buffer refilled (as the daemon's
            // look-ups are).
            EXPECT_STREQ(nlsGetMsg(27, 1, "other %d\n"), "other %d\n") << label << round;
            char buf[32];
            strcpy(buf, "other %d\n");
            EXPECT_EQ(nlsGetMsg(27, 1, buf), buf) << label << round;
            strcpy(buf, "other %s\n");
            EXPECT_STREQ(nlsGetMsg(27, 1, buf), st.want1) << label << round;
        }
    }
}

// First lookups of many messages at once from several threads: each thread
// gets every text right, whichever thread keeps it.
TEST_F(NlsTest, ConcurrentFirstLookupsOfManyMessages) {
    TestCatalogue cat(kCatalogue);
    ASSERT_TRUE(cat.ok());
    for (int round = 0; round < 5; ++round) {
        initWith(cat.nlspath());
        std::vector<std::thread> threads;
        std::vector<int> bad(6, 0);
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([t, &bad] {
                for (int i = 0; i < 400; ++i) {
                    int num = 100 + (i * 7 + t * 13) % 400;
                    errno = t + 1;
                    if (strcmp(nlsGetMsg(27, num, "missing %d\n"), "missing %d\n") != 0) ++bad[t];
                    if (strcmp(nlsGetMsg(27, 3, "%d then %s\n"), "%2$s puis %1$d\n") != 0) ++bad[t];
                    if (errno != t + 1) ++bad[t];
                }
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < 6; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
        nlsTerm();
    }
}

TEST(FormatMatch, Table) {
    struct Case {
        const char* ref;
        const char* cand;
        bool match;
    } cases[] = {
        {"plain", "autre", true},
        {"%s and %d", "%s et %d", true},
        {"%s and %d", "%d et %s", false},
        {"%s and %d", "%2$d et %1$s", true},
        {"%s and %d", "%1$s et %d", false},  // numbered and unnumbered mixed
        {"%d%%", "%d %%", true},
        {"%d", "%i", true},
        {"%u", "%x", true},
        {"%d", "%ld", false},
        {"%lld", "%lld", true},
        {"%lld", "%d", false},
        {"%f", "%g", true},
        {"%f", "%Lf", false},
        {"%f", "%s", false},
        {"%*d", "%*d", true},
        {"%*d", "%d", false},
        {"%.*s", "%.*s", true},
        {"%-10s|%5.2f", "%10s|%.1f", true},
        {"%s", "%n", false},
        {"%s", "%s%n", false},
        {"%s", "%1$s%1$s", true},
        {"%s %s", "%1$s%1$s", false},
        {"%s", "%3$s", false},  // gap in numbered arguments
        {"%s", "%", false},     // truncated conversion
        {"%s", "%y", false},    // unknown conversion
        {"%s: %m", "%s : %m", true},
        {"%p", "%p", true},
        {"%zu", "%zu", true},
        {"%zu", "%u", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nlsFormatsMatch(c.ref, c.cand), c.match)
            << '"' << c.ref << "\" vs \"" << c.cand << '"';
}

}  // namespace
