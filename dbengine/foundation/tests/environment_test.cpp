// Engine environment: the locale list it owns, the temporary folder, the
// computer name, ids, tick arithmetic, sleeping and the system's error texts.
#include "dbengine/foundation/environment.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace dbengine {
namespace environment_test {
namespace {

// Sets or clears an environment variable for one test and puts it back.
class ScopedEnv {
  public:
    // The old value is copied into a string before the variable changes, because setenv and
    // unsetenv may invalidate the pointer that getenv returned. A null value clears the variable,
    // while an empty string sets it to empty text, which is a different state.
    ScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty FOld means the variable did not exist before, so it has to be removed again;
        // setting it to "" would leave a trace for later tests.
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

  private:
    // Held as a bare pointer and read again in the destructor, so the name must outlive this
    // object; a string literal does.
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(EngineEnvironment, OwnsTheLocaleListFromConstruction) {
    TBVXEnvironment env;
    // Asserted rather than expected, because the lines below dereference Locales[0].
    ASSERT_GT(env.LocaleCount, 1);
    EXPECT_EQ(env.LocaleCount, static_cast<int32_t>(env.Locales.size()));
    EXPECT_EQ(env.Locales[0]->ID, 0);
    EXPECT_EQ(env.Locales[0]->Code, "ANSI");
    EXPECT_EQ(env.Locales[0]->Name, "ANSI (Binary)");
    // The list is the one the collations build, entry for entry.
    const TBVXLocales fresh = BuildLocaleList();
    // The loop indexes both lists by the size of the fresh one, so a difference in size has to
    // stop the test here.
    ASSERT_EQ(fresh.size(), env.Locales.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(env.Locales[i]->ID, fresh[i]->ID);
        EXPECT_EQ(env.Locales[i]->Code, fresh[i]->Code);
    }
}

TEST(EngineEnvironment, LocaleCodeOfTheFirstEntryWithTheID) {
    TBVXEnvironment env;
    EXPECT_EQ(env.GetLocaleCode(0), "ANSI");
    const int32_t kNoSuchLocale = 0x7FFF;
    EXPECT_EQ(env.GetLocaleCode(kNoSuchLocale), "");
    EXPECT_EQ(env.GetLocaleCode(-1), "");
    // German phone-book sort follows German (Germany) under its own code.
    EXPECT_EQ(env.GetLocaleCode(66567), "DEP");
    // The lookup goes by ID and takes the first match, so the check asks for a non-empty code and
    // not for entry->Code; it would also hold if two entries shared an ID.
    for (const auto& entry : env.Locales) {
        SCOPED_TRACE(entry->ID);
        EXPECT_FALSE(env.GetLocaleCode(entry->ID).empty());
    }
}

TEST(EngineEnvironment, ClearAndRebuildTheLocales) {
    TBVXEnvironment env;
    const int32_t count = env.LocaleCount;
    env.ClearLocales();
    EXPECT_EQ(env.LocaleCount, 0);
    EXPECT_TRUE(env.Locales.empty());
    EXPECT_EQ(env.GetLocaleCode(0), "");
    // A count that overstates the list reads no further than the list.
    env.LocaleCount = 1000;
    EXPECT_EQ(env.GetLocaleCode(0), "");
    // LocaleCount still holds 1000 at this point, so the rebuild must set the count afresh; adding
    // to the old value would fail the next check.
    env.BuildLocales();
    EXPECT_EQ(env.LocaleCount, count);
    EXPECT_EQ(env.GetLocaleCode(0), "ANSI");
}

TEST(EngineEnvironment, VirtualConstructorMakesAnEnvironment) {
    const auto& ref = TBVXEnvironment::ClassType();
    EXPECT_EQ(ref.ClassName(), "TBVXEnvironment");
    std::unique_ptr<TBVXEnvironment> env = ref.Create();
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetLocaleCode(0), "ANSI");
}

TEST(EngineEnvironment, TemporaryFolderFromTMPDIR) {
    struct Case {
        const char* tmpdir;  // nullptr: unset
        const char* expected;
    };
    const Case kCases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/scratch", "/var/scratch/"},
        {"/var/scratch/", "/var/scratch/"},
    };
    // One environment object serves all the cases, so the folder has to be worked out from TMPDIR
    // at the time of the call and not remembered from construction.
    TBVXEnvironment env;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        // Declared inside the loop so that the variable is put back before the next case saves its
        // own old value.
        ScopedEnv scoped("TMPDIR", c.tmpdir);
        EXPECT_EQ(env.GetTempPath(), c.expected);
    }
}

TEST(EngineEnvironment, ComputerNameIsTheShortHostName) {
    TBVXEnvironment env;
    const std::string name = env.GetComputerName();
    char host[256] = {};
    // One byte less than the buffer is offered, which keeps the last zero in place: gethostname
    // need not terminate a name it cuts short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    // The expected name is cut at the first dot and then to 15 characters:
    // "buildserver-number-12.lan" becomes "buildserver-number-12" and then "buildserver-num".
    // Without a dot, find returns npos and substr keeps the whole text.
    expected = expected.substr(0, expected.find('.'));
    expected = expected.substr(0, 15);
    EXPECT_EQ(name, expected);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('.'), std::string::npos);
}

TEST(EngineEnvironment, ProcessAndThreadIDs) {
    TBVXEnvironment env;
    EXPECT_EQ(env.GetProcessID(), static_cast<uint32_t>(getpid()));
    const uint32_t mine = env.GetThreadID();
    EXPECT_EQ(mine, static_cast<uint32_t>(syscall(SYS_gettid)));
    EXPECT_EQ(env.GetThreadID(), mine);
    // Starts at 0 so that the check after the join can tell a worker that stored its id from one
    // that did not.
    uint32_t other = 0;
    uint32_t otherProcess = 0;
    std::thread worker([&] {
        other = env.GetThreadID();
        otherProcess = env.GetProcessID();
    });
    // The join must come before the two variables are read; it is what makes the worker's writes
    // visible here without a race.
    worker.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
    EXPECT_EQ(otherProcess, env.GetProcessID());
}

TEST(EngineEnvironment, ElapsedTicksSurvivesTheWrap) {
    struct Case {
        uint32_t start, stop, elapsed;
    };
    // The difference is taken modulo 2^32. From 4294967000 there are 296 ticks to the wrap and 200
    // after it, which gives 496. A stop value below the start therefore counts as one wrap and not
    // as a negative time.
    const Case kCases[] = {
        {4294967000u, 200u, 496u},      {100u, 350u, 250u}, {0u, 0u, 0u}, {4294967295u, 0u, 1u},
        {0u, 4294967295u, 4294967295u},
    };
    TBVXEnvironment env;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.stop);
        EXPECT_EQ(env.ElapsedTicks(c.start, c.stop), c.elapsed);
    }
}

TEST(EngineEnvironment, SleepForLetsAtLeastThatManyTicksPass) {
    TBVXEnvironment env;
    const uint32_t start = env.GetTickCount();
    SleepFor(25);
    // ElapsedTicks keeps the check right even if the counter wraps during the sleep. There is no
    // upper bound, since the scheduler may wake the thread late.
    EXPECT_GE(env.ElapsedTicks(start, env.GetTickCount()), 25u);
    // A zero sleep only yields; the call returns.
    SleepFor(0);
}

TEST(EngineEnvironment, LastSystemErrorIsTheThreadsErrno) {
    // The failing call sets errno to ENOENT for the next line to read; another system call in
    // between could overwrite it.
    ASSERT_EQ(access("/no/such/folder/no-such-file", F_OK), -1);
    EXPECT_EQ(GetLastSystemError(), ENOENT);
    int32_t seenByWorker = -1;
    std::thread worker([&] {
        // errno is separate in each thread, so the worker sets its own value and must read that
        // one back, not the ENOENT left in the main thread.
        errno = EACCES;
        seenByWorker = GetLastSystemError();
    });
    worker.join();
    EXPECT_EQ(seenByWorker, EACCES);
}

TEST(EngineEnvironment, SystemErrorTexts) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // The texts end in a carriage return and a line feed. Codes the system does not know give an
    // empty string instead of an "Unknown error" text.
    const Case kCases[] = {
        {ENOENT, "No such file or directory\r\n"},
        {EACCES, "Permission denied\r\n"},
        {EEXIST, "File exists\r\n"},
        {-1, ""},
        {100000, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SystemErrorText(c.code), c.text);
    }
}

}  // namespace
}  // namespace environment_test
}  // namespace dbengine
