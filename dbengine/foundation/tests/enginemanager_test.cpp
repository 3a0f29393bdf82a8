// Engine settings (defaults, comparison rules, no change while the engine is
// active), the engine manager's start and stop, file managers, collation
// names and timestamps.
#include "dbengine/foundation/enginemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/tests/bytes_text.h"
#include "dbengine/foundation/tests/session_doubles.h"
#include "dbengine/foundation/tests/test_support.h"

namespace dbengine {
namespace enginemanager_test {
namespace {

using testing::CatchEngineError;
using testing::MessageOf;
using testing::NewEngineManager;
using testing::TTempFolder;
using testing::TTestSession;

// Compared whole with what() of the caught exception, so the error number, the wording and the
// operation name in parentheses all have to match.
constexpr const char* kEngineActive =
    "Brevantix Error #408 The Brevantix engine cannot be open when performing this operation "
    "(MODIFY ENGINE)";

// Turns the digest into hex text, so that a failed comparison prints something readable and
// digests can stand as literals in the expected dump.
std::string DigestHex(const TBVXDigest& Digest) {
    return Hex(Digest.Digest);
}

// Gives the expected side of the digest checks: the text is digested here in a fresh object, apart
// from the settings under test.
std::string MD5Hex(const std::string& Text) {
    TBVXDigest d;
    d.DigestText(Text);
    return DigestHex(d);
}

// Lists the bits in ascending order, each followed by a space, so a set of bits 1 and 31 gives "1
// 31 ". The trailing space belongs to the result, and the expected texts carry it too.
std::string CategoriesText(const TBVXLogCategories& Set) {
    std::string text;
    // The loop walks all 32 positions rather than the named categories, so a bit without a name
    // still shows up in the text.
    for (int32_t bit = 0; bit < 32; ++bit)
        if (IsInSet(Set, static_cast<TBVXLogCategory>(bit))) text += std::to_string(bit) + " ";
    return text;
}

// Every setting and digest, one per line, to compare settings as a whole.
std::string Dump(const TBVXEngineManagerSettings& S) {
    // Tests compare two dumps to learn whether anything moved at all. A setting without a line
    // here could change unnoticed in them, and the order of the lines has to agree with the text
    // in StartWithTheDefaults.
    std::string d;
    auto line = [&](const char* name, const std::string& value) {
        d += std::string(name) + "=" + value + "\n";
    };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    line("StandardNullBehavior", flag(S.StandardNullBehavior()));
    line("LargeFileSupport", flag(S.LargeFileSupport()));
    line("ExclusiveFileAccess", flag(S.ExclusiveFileAccess()));
    line("Signature", S.Signature());
    line("SignatureDigest", DigestHex(S.SignatureDigest()));
    // Stays the same when the signature changes; only the SignatureDigest line follows the new
    // text.
    line("DefaultSignatureDigest", DigestHex(S.DefaultSignatureDigest()));
    line("EncryptionPassword", S.EncryptionPassword());
    line("EncryptionPasswordDigest", DigestHex(S.EncryptionPasswordDigest()));
    line("ConfigMemory", flag(S.ConfigMemory()));
    line("PrivateConfig", flag(S.PrivateConfig()));
    line("ConfigPath", S.ConfigPath());
    line("ConfigName", S.ConfigName());
    line("ConfigExtension", S.ConfigExtension());
    line("LockExtension", S.LockExtension());
    line("LogExtension", S.LogExtension());
    line("MaxLogFileSize", std::to_string(S.MaxLogFileSize()));
    line("LogCategories", CategoriesText(S.LogCategories()));
    line("CatalogName", S.CatalogName());
    line("CatalogExtension", S.CatalogExtension());
    line("TableExtension", S.TableExtension());
    line("TableIndexExtension", S.TableIndexExtension());
    line("TableBlobExtension", S.TableBlobExtension());
    line("TablePublishExtension", S.TablePublishExtension());
    line("OldExtension", S.OldExtension());
    line("BackupExtension", S.BackupExtension());
    line("UpdateExtension", S.UpdateExtension());
    line("TempTablesPath", S.TempTablesPath());
    return d;
}

// ---- settings ----

TEST(EngineSettings, StartWithTheDefaults) {
    // Without an engine manager there is no active engine to refuse a change, so tests that need
    // no start or stop use settings made this way.
    TBVXEngineManagerSettings s(nullptr);
    // Line for line in the order Dump writes. Both signature digests are equal because the
    // signature still is the default one. The path for temporary tables differs between machines,
    // so it is asked for at run time instead of being written out.
    const std::string expected =
        "StandardNullBehavior=true\n"
        "LargeFileSupport=false\n"
        "ExclusiveFileAccess=false\n"
        "Signature=BrevantixCore\n"
        "SignatureDigest=CC1026EC393B138CF762A4F0D90981C3\n"
        "DefaultSignatureDigest=CC1026EC393B138CF762A4F0D90981C3\n"
        "EncryptionPassword=mossyharbor\n"
        "EncryptionPasswordDigest=AE68C721F5E0D61FD13F8DBC7CECE4B0\n"
        "ConfigMemory=false\n"
        "PrivateConfig=false\n"
        "ConfigPath=\n"
        "ConfigName=BVXConfig\n"
        "ConfigExtension=.BVXCfg\n"
        "LockExtension=.BVXLck\n"
        "LogExtension=.BVXLog\n"
        "MaxLogFileSize=1048576\n"
        "LogCategories=0 1 2 \n"
        "CatalogName=BVXDatabase\n"
        "CatalogExtension=.BVXCat\n"
        "TableExtension=.BVXTbl\n"
        "TableIndexExtension=.BVXIdx\n"
        "TableBlobExtension=.BVXBlb\n"
        "TablePublishExtension=.BVXPbl\n"
        "OldExtension=.Old\n"
        "BackupExtension=.BVXBkp\n"
        "UpdateExtension=.BVXUpd\n"
        "TempTablesPath=" +
        TBVXEnvironment::GetTempPath() + "\n";
    EXPECT_EQ(Dump(s), expected);
    // Nine letters and four: a stray blank or line end in the constant would change every digest
    // made from it, and the length shows that directly.
    EXPECT_EQ(std::string(BVX_DEFAULT_SIGNATURE).size(), 13u);
}

// One setting: a change to a different value, and a value its comparison
// takes as equal to the current one.
struct SettingCase {
    // Goes into the trace, so a failure inside the shared loops tells which setting it belongs to.
    const char* name;
    // Has to set a value that differs under the setting's own comparison. For a name, another
    // spelling in upper or lower case would not be enough.
    std::function<void(TBVXEngineManagerSettings&)> change;
    // Equal only to the default value, so it has to run before change has touched the same
    // setting.
    std::function<void(TBVXEngineManagerSettings&)> same;
};

// The table is built on the first call and then shared by the tests. The functions capture nothing
// and work only on the settings passed in, so one test cannot affect another through it.
const std::vector<SettingCase>& SettingCases() {
    using S = TBVXEngineManagerSettings;
    // Both values of an entry are picked against the default: when a default changes, its entry
    // has to change with it. The path for temporary tables is the exception in its same function,
    // which upper-cases whatever path is stored at the moment.
    static const std::vector<SettingCase> kCases = {
        {"StandardNullBehavior", [](S& s) { s.SetStandardNullBehavior(false); },
         [](S& s) { s.SetStandardNullBehavior(true); }},
        {"LargeFileSupport", [](S& s) { s.SetLargeFileSupport(true); },
         [](S& s) { s.SetLargeFileSupport(false); }},
        {"ExclusiveFileAccess", [](S& s) { s.SetExclusiveFileAccess(true); },
         [](S& s) { s.SetExclusiveFileAccess(false); }},
        // The signature and the password compare case-sensitively.
        {"Signature", [](S& s) { s.SetSignature("brevantixcore"); },
         [](S& s) { s.SetSignature("BrevantixCore"); }},
        {"EncryptionPassword", [](S& s) { s.SetEncryptionPassword("MossyHarbor"); },
         [](S& s) { s.SetEncryptionPassword("mossyharbor"); }},
        {"ConfigMemory", [](S& s) { s.SetConfigMemory(true); },
         [](S& s) { s.SetConfigMemory(false); }},
        {"PrivateConfig", [](S& s) { s.SetPrivateConfig(true); },
         [](S& s) { s.SetPrivateConfig(false); }},
        // Names, extensions and paths compare ignoring case.
        {"ConfigPath", [](S& s) { s.SetConfigPath("/srv/manual"); },
         [](S& s) { s.SetConfigPath(""); }},
        {"ConfigName", [](S& s) { s.SetConfigName("Help"); },
         [](S& s) { s.SetConfigName("bvxconfig"); }},
        {"ConfigExtension", [](S& s) { s.SetConfigExtension(".cfg"); },
         [](S& s) { s.SetConfigExtension(".bvxcfg"); }},
        {"LockExtension", [](S& s) { s.SetLockExtension(".lck"); },
         [](S& s) { s.SetLockExtension(".BVXLCK"); }},
        {"LogExtension", [](S& s) { s.SetLogExtension(".log"); },
         [](S& s) { s.SetLogExtension(".bvxlog"); }},
        {"MaxLogFileSize", [](S& s) { s.SetMaxLogFileSize(2097152); },
         [](S& s) { s.SetMaxLogFileSize(1048576); }},
        {"LogCategories", [](S& s) { s.SetLogCategories({TBVXLogCategory::lcError}); },
         [](S& s) {
             // The three together are the default set, dumped as "0 1 2 ". Leaving one out would
             // be a real change.
             s.SetLogCategories({TBVXLogCategory::lcError, TBVXLogCategory::lcWarning,
                                 TBVXLogCategory::lcInformation});
         }},
        {"CatalogName", [](S& s) { s.SetCatalogName("Catalog"); },
         [](S& s) { s.SetCatalogName("bvxdatabase"); }},
        {"CatalogExtension", [](S& s) { s.SetCatalogExtension(".cat"); },
         [](S& s) { s.SetCatalogExtension(".bvxcat"); }},
        {"TableExtension", [](S& s) { s.SetTableExtension(".tbl"); },
         [](S& s) { s.SetTableExtension(".bvxtbl"); }},
        {"TableIndexExtension", [](S& s) { s.SetTableIndexExtension(".idx"); },
         [](S& s) { s.SetTableIndexExtension(".bvxidx"); }},
        {"TableBlobExtension", [](S& s) { s.SetTableBlobExtension(".blb"); },
         [](S& s) { s.SetTableBlobExtension(".bvxblb"); }},
        {"TablePublishExtension", [](S& s) { s.SetTablePublishExtension(".pbl"); },
         [](S& s) { s.SetTablePublishExtension(".bvxpbl"); }},
        {"BackupExtension", [](S& s) { s.SetBackupExtension(".bkp"); },
         [](S& s) { s.SetBackupExtension(".bvxbkp"); }},
        {"UpdateExtension", [](S& s) { s.SetUpdateExtension(".upd"); },
         [](S& s) { s.SetUpdateExtension(".bvxupd"); }},
        {"TempTablesPath", [](S& s) { s.SetTempTablesPath("/var/tmp/"); },
         [](S& s) { s.SetTempTablesPath(UpperCaseText(s.TempTablesPath())); }},
    };
    return kCases;
}

// One settings object goes through all the cases without a reset, so the changes pile up. This
// works because each entry touches its own setting and is measured against a dump taken at the
// start of its own turn.
TEST(EngineSettings, ChangeWhileTheEngineIsStopped) {
    auto manager = NewEngineManager();
    TBVXEngineManagerSettings& s = *manager->Settings;
    for (const SettingCase& c : SettingCases()) {
        SCOPED_TRACE(c.name);
        const std::string before = Dump(s);
        // Runs before the change: afterwards the default value would no longer be equal to the
        // stored one.
        c.same(s);
        EXPECT_EQ(Dump(s), before);
        c.change(s);
        // Shows only that something in the dump moved, not which line; the exact stored values are
        // checked in the tests for single settings.
        EXPECT_NE(Dump(s), before);
    }
}

// The whole dump is compared after each refusal, so a setter that stored its value or renewed a
// digest before raising would be caught as well, not only one that raised nothing.
TEST(EngineSettings, RefuseAChangeWhileTheEngineIsActiveAndKeepTheirValue) {
    auto manager = NewEngineManager();
    TBVXEngineManagerSettings& s = *manager->Settings;
    // Has to come before the loop: the refusal depends on the manager being active, and the same
    // calls go through in the test above, where it is stopped.
    manager->Start();
    for (const SettingCase& c : SettingCases()) {
        SCOPED_TRACE(c.name);
        const std::string before = Dump(s);
        c.same(s);  // an equal value is no change and raises nothing
        EXPECT_EQ(Dump(s), before);
        EBVXException e = CatchEngineError([&] { c.change(s); });
        EXPECT_EQ(e.ErrorCode, 408);
        EXPECT_EQ(std::string(e.what()), kEngineActive);
        EXPECT_EQ(Dump(s), before);
    }
}

// The descriptor makes a second settings object tied to the given manager. The manager's own
// settings are still untouched here, so both dumps have to show the same defaults.
TEST(EngineSettings, AreMadeThroughTheirClassDescriptor) {
    auto manager = NewEngineManager();
    std::unique_ptr<TBVXEngineManagerSettings> s =
        TBVXEngineManagerSettings::ClassType().Create(manager.get());
    EXPECT_EQ(s->EngineManager, manager.get());
    EXPECT_EQ(Dump(*s), Dump(*manager->Settings));
}

// A name that compares equal is not stored at all, so the old spelling stays instead of being
// replaced by the new one.
TEST(EngineSettings, KeepTheStoredCaseOfANameThatDiffersOnlyInCase) {
    TBVXEngineManagerSettings s(nullptr);
    s.SetConfigName("bvxconfig");
    EXPECT_EQ(s.ConfigName(), "BVXConfig");
    s.SetCatalogName("BVXDATABASE");
    EXPECT_EQ(s.CatalogName(), "BVXDatabase");
}

// Anything below 262,144 (256 * 1024) is raised to that size, negative numbers included, without
// an error. Larger values are stored as given.
TEST(EngineSettings, TakeASmallLogSizeAsTheSmallestRing) {
    struct Case {
        int32_t set;
        int32_t stored;
    };
    // The last three entries stand on both sides of the limit: 262,143 is raised by one, 262,144
    // and 262,145 stay as they are.
    const Case kCases[] = {
        {1000, 262144}, {-5, 262144}, {262143, 262144}, {262144, 262144}, {262145, 262145},
    };
    TBVXEngineManagerSettings s(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.set);
        s.SetMaxLogFileSize(c.set);
        EXPECT_EQ(s.MaxLogFileSize(), c.stored);
    }
}

// The size is raised to the minimum first and compared afterwards. So what counts is the value
// that would be stored, not the one passed in.
TEST(EngineSettings, RaiseForTheLogSizeWhileActiveOnlyWhenTheStoredValueDiffers) {
    auto manager = NewEngineManager();
    TBVXEngineManagerSettings& s = *manager->Settings;
    manager->Start();
    // 1,048,576 is stored: 262,144 differs.
    EXPECT_EQ(CatchEngineError([&] { s.SetMaxLogFileSize(262144); }).ErrorCode, 408);
    EXPECT_EQ(s.MaxLogFileSize(), 1048576);
    manager->Stop();
    // Stores the minimum while the engine is stopped, so that after the next start a too small
    // size ends up equal to the stored value.
    s.SetMaxLogFileSize(262144);
    manager->Start();
    s.SetMaxLogFileSize(262144);
    s.SetMaxLogFileSize(1000);  // taken as 262,144: no change
    EXPECT_EQ(s.MaxLogFileSize(), 262144);
}

// Each digest has to follow its text when the text is set. The default signature's digest is fixed
// and must not follow the new signature.
TEST(EngineSettings, DigestANewSignatureAndPassword) {
    TBVXEngineManagerSettings s(nullptr);
    s.SetSignature("Manual signature");
    s.SetEncryptionPassword("harbour lights");
    EXPECT_EQ(DigestHex(s.SignatureDigest()), MD5Hex("Manual signature"));
    EXPECT_EQ(DigestHex(s.DefaultSignatureDigest()), MD5Hex("BrevantixCore"));
    EXPECT_EQ(DigestHex(s.EncryptionPasswordDigest()), MD5Hex("harbour lights"));
}

// A digest is accepted if it equals that of the configured signature or that of the default one,
// so setting a signature of one's own does not shut out the default.
TEST(EngineSettings, AcceptTheConfiguredAndTheDefaultSignature) {
    TBVXEngineManagerSettings s(nullptr);
    s.SetSignature("Manual signature");
    struct Case {
        const char* text;
        bool matches;
    };
    // The third text differs from the first only in its capital letter, which is enough for
    // another digest. The empty text matches neither signature.
    const Case kCases[] = {
        {"Manual signature", true},
        {"BrevantixCore", true},
        {"manual signature", false},
        {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXDigest d;
        d.DigestText(c.text);
        EXPECT_EQ(s.SignatureMatches(d), c.matches);
    }
}

TEST(EngineSettings, AssignCopiesEverySettingAndDigest) {
    TBVXEngineManagerSettings source(nullptr);
    // Moves every setting in the table off its default, so one that Assign forgot would keep the
    // target's default and make the dumps differ.
    for (const SettingCase& c : SettingCases()) c.change(source);
    auto manager = NewEngineManager();
    TBVXEngineManagerSettings& s = *manager->Settings;
    s.Assign(&source);
    EXPECT_EQ(Dump(s), Dump(source));
    // The source has no manager. The link is not part of what is copied, so the target stays tied
    // to its own manager.
    EXPECT_EQ(s.EngineManager, manager.get());
}

// Unlike the single setters, which let an equal value pass, Assign checks for an active engine
// before it looks at any value.
TEST(EngineSettings, AssignRefusesWhileActiveEvenWhenNothingDiffers) {
    auto manager = NewEngineManager();
    TBVXEngineManagerSettings& s = *manager->Settings;
    // Holds the defaults, just as the manager's settings do, so the exception below cannot come
    // from a difference.
    TBVXEngineManagerSettings same(nullptr);
    manager->Start();
    s.Assign(nullptr);  // nothing to copy: no check
    EBVXException e = CatchEngineError([&] { s.Assign(&same); });
    EXPECT_EQ(std::string(e.what()), kEngineActive);
}

// Values outside the range are ignored on the way in and read as not contained, so a cast from any
// number can be passed without reaching another bit.
TEST(EngineSettings, CategorySetsHoldBitsZeroToThirtyOne) {
    TBVXLogCategories set;
    IncludeInSet(set, TBVXLogCategory::lcWarning);
    IncludeInSet(set, static_cast<TBVXLogCategory>(31));
    IncludeInSet(set, static_cast<TBVXLogCategory>(32));  // outside: nothing
    IncludeInSet(set, static_cast<TBVXLogCategory>(-1));  // outside: nothing
    EXPECT_EQ(CategoriesText(set), "1 31 ");
    EXPECT_FALSE(IsInSet(set, TBVXLogCategory::lcError));
    EXPECT_FALSE(IsInSet(set, static_cast<TBVXLogCategory>(40)));
    // Bit 31 gives 0x80000000 and bit 1 gives 0x2.
    EXPECT_EQ(set.ToMask(), 0x80000002ull);
}

// ---- start and stop ----

// An engine manager whose start and stop work can be made to fail.
class TTestEngineManager : public TBVXEngineManager {
  public:
    // Both flags are read on each call, so a test can switch a failure on between two starts or
    // stops.
    bool FailStart = false;
    bool FailStop = false;
    // The counters count runs of the work, not calls of Start or Stop. A call that finds nothing
    // to do leaves them alone.
    int32_t Starts = 0;
    int32_t Stops = 0;

    // Counts before it throws, so a failed attempt is included. The base class's start work is not
    // called.
    void DoStart() override {
        ++Starts;
        if (FailStart) throw platform::Exception("start work failed");
    }
    void DoStop() override {
        ++Stops;
        // Runs before the throw, so a stop that is made to fail has still done the normal stop
        // work.
        TBVXEngineManager::DoStop();
        if (FailStop) throw platform::Exception("stop work failed");
    }
};

// The parts are already there before the first Start: file managers, settings, session list and
// environment come with making the manager, not with starting it.
TEST(EngineManager, IsMadeStoppedWithItsVersionAndBuild) {
    auto manager = NewEngineManager();
    EXPECT_EQ(TBVXEngineManager::ClassType().ClassName(), "TBVXEngineManager");
    EXPECT_NE(manager->OSFileManager, nullptr);
    EXPECT_NE(manager->LargeOSFileManager, nullptr);
    EXPECT_FALSE(manager->Active);
    EXPECT_EQ(manager->Version, 20500);
    EXPECT_EQ(manager->Build, 9);
    EXPECT_EQ(manager->Settings->EngineManager, manager.get());
    EXPECT_EQ(manager->Sessions->Capacity(), 4096);
    EXPECT_TRUE(manager->Sessions->Lockable);
    // The environment it made knows the ANSI collation's entry.
    EXPECT_EQ(manager->Environment->GetLocaleCode(0), "ANSI");
}

TEST(EngineManager, StartsOnceAndStops) {
    // Made directly, without AfterConstruction. Start and Stop do without that step here, although
    // the disk file managers are only made by it.
    TTestEngineManager manager;
    manager.Start();
    // Finds the engine active and does no work, so the count stays at 1. The second Stop below is
    // the same case the other way round.
    manager.Start();
    EXPECT_TRUE(manager.Active);
    EXPECT_EQ(manager.Starts, 1);
    manager.Stop();
    manager.Stop();
    EXPECT_FALSE(manager.Active);
    EXPECT_EQ(manager.Stops, 1);
}

// When the start work throws, Start runs the stop work itself to undo what was begun, and then
// passes the first exception on to the caller.
TEST(EngineManager, StaysStoppedWhenTheStartWorkFails) {
    TTestEngineManager manager;
    std::vector<int32_t> freed;
    // There is no delete for it: the session registers with the manager, which frees it. Its
    // handle is then added to the list, so the test can see that it happened.
    new TTestSession(&manager, false, &freed);
    manager.FailStart = true;
    EXPECT_EQ(MessageOf([&] { manager.Start(); }), "start work failed");
    EXPECT_FALSE(manager.Active);
    // The test never called Stop; this one run comes from the failed Start.
    EXPECT_EQ(manager.Stops, 1);
    EXPECT_EQ(freed, std::vector<int32_t>{1});
    // A stop work that fails as well does not hide the start's failure.
    manager.FailStop = true;
    EXPECT_EQ(MessageOf([&] { manager.Start(); }), "start work failed");
    EXPECT_FALSE(manager.Active);
}

// The exception still reaches the caller, but the manager must not remain active because of it, or
// its settings would stay locked after a stop that went wrong.
TEST(EngineManager, IsStoppedEvenWhenTheStopWorkFails) {
    TTestEngineManager manager;
    manager.Start();
    manager.FailStop = true;
    EXPECT_EQ(MessageOf([&] { manager.Stop(); }), "stop work failed");
    EXPECT_FALSE(manager.Active);
}

TEST(EngineManager, StopFreesTheSessionsStillRegistered) {
    auto manager = NewEngineManager();
    std::vector<int32_t> freed;
    // Registered before the start, which has to leave them alone: they are freed by the Stop, in
    // the order of their handles 1, 2 and 3.
    for (int i = 0; i < 3; ++i) new TTestSession(manager.get(), false, &freed);
    manager->Start();
    manager->Stop();
    EXPECT_EQ(freed, (std::vector<int32_t>{1, 2, 3}));
    TBVXEngineSessionManager* found = nullptr;
    // The handle of a freed session must no longer lead to anything, since the object behind it is
    // gone.
    EXPECT_FALSE(manager->FindSession(1, found, false, 1, 0, false, "", "", 0));
    auto* next = new TTestSession(manager.get(), false);
    // Handles start again at 1 once the list has been emptied, so a handle kept from before a stop
    // can later belong to another session.
    EXPECT_EQ(next->Handle, 1);
}

TEST(EngineManager, FreesItsSessionsWhenItGoesAwayUnstarted) {
    // Declared outside the block because the sessions write to it while the manager is being
    // destroyed; inside, it would not be left to check afterwards.
    std::vector<int32_t> freed;
    {
        auto manager = NewEngineManager();
        new TTestSession(manager.get(), false, &freed);
        new TTestSession(manager.get(), true, &freed);
    }
    EXPECT_EQ(freed, (std::vector<int32_t>{1, 2}));
}

// ---- file managers ----

TEST(EngineFileManagers, TakeTheirSizeLimitsFromTheirKind) {
    auto manager = NewEngineManager();
    struct Case {
        const char* name;
        TBVXFileManager* files;
        int64_t maxRowFile;
        int64_t maxFile;
    };
    // Only the large manager has a separate, lower limit for row files: 128 thousand million bytes
    // against a million million for other files. The other two use one limit for both.
    const Case kCases[] = {
        {"normal", manager->OSFileManager.get(), 4000000000LL, 4000000000LL},
        {"large", manager->LargeOSFileManager.get(), 128000000000LL, 1000000000000LL},
        {"memory", manager->MemoryFileManager.get(), 2000000000LL, 2000000000LL},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.files->GetMaxRowFileSize(), c.maxRowFile);
        EXPECT_EQ(c.files->GetMaxFileSize(), c.maxFile);
    }
    // The casts check the actual classes, because equal limits alone would not show that the
    // engine's own kinds were made.
    EXPECT_NE(dynamic_cast<TBVXEngineOSFileManager*>(manager->OSFileManager.get()), nullptr);
    EXPECT_NE(dynamic_cast<TBVXEngineLargeOSFileManager*>(manager->LargeOSFileManager.get()),
              nullptr);
    EXPECT_FALSE(manager->OSFileManager->GetInMemory());
    EXPECT_FALSE(manager->LargeOSFileManager->GetInMemory());
}

TEST(EngineFileManagers, KeepFilesExclusiveWhenTheSettingsSaySo) {
    TTempFolder folder;
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        // A new manager for each pass, so no file kept in the table by the exclusive pass can be
        // counted in another, and the setting is changed before any file is opened.
        auto manager = NewEngineManager();
        manager->Settings->SetExclusiveFileAccess(exclusive);
        for (TBVXFileManager* files :
             {manager->OSFileManager.get(), manager->LargeOSFileManager.get()}) {
            EXPECT_EQ(files->GetExclusiveAccess(), exclusive);
            // With exclusive access a closed file stays in the manager's
            // table (its locks are kept in the process).
            const std::string name = folder.File(exclusive ? "x.BVXTbl" : "n.BVXTbl");
            // The returned object is dropped at once, which closes the file. What FileCount shows
            // next is only what the manager itself holds on to.
            files->CreateFile(name, false, false, false).reset();
            EXPECT_EQ(files->FileCount, exclusive ? 1 : 0);
            // Both file managers use the same name in the same folder, so the file has to go
            // before the second one creates it.
            files->DeleteFile(name);
        }
    }
}

// The memory flag is looked at first and the flag for large files then no longer matters. Without
// a table, only the flag for large files decides.
TEST(EngineFileManagers, AreChosenByMemoryAndLargeFiles) {
    auto manager = NewEngineManager();
    TBVXEngineManager& m = *manager;
    EXPECT_EQ(m.GetFileManager(true, false), m.ConfigMemoryFileManager.get());
    EXPECT_EQ(m.GetFileManager(true, true), m.ConfigMemoryFileManager.get());
    EXPECT_EQ(m.GetFileManager(false, false), m.OSFileManager.get());
    EXPECT_EQ(m.GetFileManager(false, true), m.LargeOSFileManager.get());
    EXPECT_EQ(m.GetTableFileManager(nullptr, false), m.OSFileManager.get());
    EXPECT_EQ(m.GetTableFileManager(nullptr, true), m.LargeOSFileManager.get());
}

// The order of the checks matters: a database marked as in memory goes to the memory manager
// whatever its name, then the reserved names go to the configuration's memory manager, and only
// what is left is split by large files.
TEST(EngineFileManagers, ServeADatabaseByItsEntry) {
    auto manager = NewEngineManager();
    TBVXEngineManager& m = *manager;
    struct Case {
        const char* name;
        bool inMemory;
        bool largeFiles;
        TBVXFileManager* expected;
    };
    // "Configuration" appears with and without the memory flag to show that the flag outranks the
    // name. The lower-case entry shows that case is ignored, and "Configurations" that the whole
    // name has to match, not just its beginning.
    const Case kCases[] = {
        {"Sales", true, false, m.MemoryFileManager.get()},
        {"Sales", true, true, m.MemoryFileManager.get()},
        {"Configuration", true, false, m.MemoryFileManager.get()},
        {"Configuration", false, false, m.ConfigMemoryFileManager.get()},
        {"configuration", false, true, m.ConfigMemoryFileManager.get()},
        {"__CURSOR__CACHE", false, false, m.ConfigMemoryFileManager.get()},
        {"Configurations", false, false, m.OSFileManager.get()},
        {"Sales", false, false, m.OSFileManager.get()},
        {"Sales", false, true, m.LargeOSFileManager.get()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (c.inMemory ? " in memory" : "") +
                     (c.largeFiles ? " large" : ""));
        TBVXDatabaseContainer database(nullptr);
        database.SetName(c.name);
        database.SetInMemory(c.inMemory);
        EXPECT_EQ(m.GetDatabaseFileManager(database, c.largeFiles), c.expected);
    }
}

// A manager whose disk files live in memory, as a subclass may choose.
class TMemoryDiskEngineManager : public TBVXEngineManager {
  public:
    // Hands the manager's own environment to the file manager as a plain pointer, so Environment
    // has to exist before this is called.
    std::unique_ptr<TBVXFileManager> CreateOSFileManager() override {
        return std::make_unique<TBVXMemoryFileManager>(Environment.get());
    }
};

// In C++ a virtual call from a base constructor does not reach the subclass's override. That is
// why the file managers are made in AfterConstruction, and why the pointer is still null before
// it.
TEST(EngineFileManagers, AreMadeThroughTheManagersOwnSlots) {
    TMemoryDiskEngineManager manager;
    EXPECT_EQ(manager.OSFileManager, nullptr);
    manager.AfterConstruction();
    TBVXFileManager* made = manager.OSFileManager.get();
    EXPECT_NE(dynamic_cast<TBVXMemoryFileManager*>(made), nullptr);
    EXPECT_NE(dynamic_cast<TBVXEngineLargeOSFileManager*>(manager.LargeOSFileManager.get()),
              nullptr);
    // A second call has to keep what is there: replacing the file manager would leave pointers
    // already handed out, such as the one in made, without their object.
    manager.AfterConstruction();
    EXPECT_EQ(manager.OSFileManager.get(), made);
}

// ---- collation names ----

TEST(EngineManager, NamesCollationsByLocaleCodeAndFlags) {
    auto manager = NewEngineManager();
    // The locale codes come from the environment instead of being written out. The two assertions
    // make sure that one locale has a code and the other has none, since the cases below rely on
    // both.
    const std::string german = manager->Environment->GetLocaleCode(1031);
    ASSERT_FALSE(german.empty());
    ASSERT_EQ(manager->Environment->GetLocaleCode(0x3FF), "");
    struct Case {
        uint32_t collation;
        std::string name;
    };
    // The low part of the number is the locale; bits 20 to 23 add _CI, _AI, _KI and _WI, in that
    // fixed order. So 1031 with bits 20 and 21 gives the German code plus "_CI_AI", and a locale
    // without a code leaves just the suffixes.
    const Case kCases[] = {
        {0, "ANSI"},
        {1u << 20, "ANSI_CI"},
        {1u << 21, "ANSI_AI"},
        {(1u << 20) | (1u << 23), "ANSI_CI_WI"},
        {(1u << 21) | (1u << 22), "ANSI_AI_KI"},
        {0xFu << 20, "ANSI_CI_AI_KI_WI"},
        {1031, german},
        {1031 | (1u << 20) | (1u << 21), german + "_CI_AI"},
        {0x3FF | (1u << 20), "_CI"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.collation);
        // Starts with other text to show that the name is replaced, not added to, even where the
        // locale has no code.
        std::string name = "previous";
        manager->GetCollationName(c.collation, name);
        EXPECT_EQ(name, c.name);
    }
}

// ---- timestamps ----

TEST(EngineTimestamps, FollowTheClock) {
    auto manager = NewEngineManager();
    // Puts the last value far behind the clock, so the stamp has to come from the clock. The two
    // readings around the call then give its bounds.
    manager->LastTimestamp = 0;
    const int64_t before = CurrentTimestampValue();
    const int64_t stamp = manager->NewTimestamp();
    const int64_t after = CurrentTimestampValue();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(manager->LastTimestamp, stamp);
}

TEST(EngineTimestamps, GoOnByOneWhenTheClockIsSetBack) {
    auto manager = NewEngineManager();
    // The clock now reads an hour before the last value handed out.
    const int64_t last = CurrentTimestampValue() + 3600000;
    manager->LastTimestamp = last;
    // The clock is behind, so the stamp is the last value plus one. It is stored in turn, and the
    // next call goes on from there.
    EXPECT_EQ(manager->NewTimestamp(), last + 1);
    EXPECT_EQ(manager->NewTimestamp(), last + 2);
    EXPECT_EQ(manager->LastTimestamp, last + 2);
}

TEST(EngineTimestamps, AdvanceOnlyToALaterValue) {
    auto manager = NewEngineManager();
    // Lies an hour ahead, so the running clock cannot overtake it during the test and every result
    // can be given exactly.
    const int64_t last = CurrentTimestampValue() + 3600000;
    struct Case {
        int64_t advance;
        int64_t lastAfter;
    };
    // The order counts, since LastTimestamp carries over from case to case: after last + 500, the
    // smaller last + 100 must not take it back.
    const Case kCases[] = {
        {last - 1000, last},
        {last, last},
        {last + 500, last + 500},
        {last + 100, last + 500},
    };
    manager->LastTimestamp = last;
    for (const Case& c : kCases) {
        // Shows the offset (-1000, 0, 500 or 100) rather than a long number that is different in
        // every run.
        SCOPED_TRACE(c.advance - last);
        manager->AdvanceTimestamp(c.advance);
        EXPECT_EQ(manager->LastTimestamp, c.lastAfter);
    }
    // One more than the last + 500 reached in the table, so an advanced value is used up just like
    // one that was handed out.
    EXPECT_EQ(manager->NewTimestamp(), last + 501);
}

// Stamps taken by several threads at once: all distinct, and each thread's
// own stamps strictly increasing.
std::vector<std::vector<int64_t>> StampsOfThreads(TBVXEngineManager& Manager, int32_t Threads,
                                                  int32_t Each) {
    // Sized before any thread starts and not resized later. Each thread appends only to its own
    // inner vector, so the manager is the one thing they share and no lock is needed here.
    std::vector<std::vector<int64_t>> stamps(static_cast<size_t>(Threads));
    std::vector<std::thread> workers;
    // The thread number is captured by value, because the loop variable moves on while the thread
    // runs. The rest is captured by reference, which holds because the threads are joined before
    // the function returns.
    for (int32_t t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int32_t i = 0; i < Each; ++i) stamps[t].push_back(Manager.NewTimestamp());
        });
    for (std::thread& w : workers) w.join();
    return stamps;
}

// Runs once with stamps taken from the clock and once with the clock behind, where each stamp has
// to be counted up from the last one and threads would collide if that step could be interrupted.
TEST(EngineTimestamps, AreUniqueAcrossThreads) {
    constexpr int32_t kThreads = 4;
    constexpr int32_t kEach = 2000;
    for (bool clockBehind : {false, true}) {
        SCOPED_TRACE(clockBehind ? "clock behind" : "clock running");
        auto manager = NewEngineManager();
        const int64_t last = CurrentTimestampValue() + 3600000;
        if (clockBehind) manager->LastTimestamp = last;
        std::set<int64_t> all;
        for (const std::vector<int64_t>& own : StampsOfThreads(*manager, kThreads, kEach)) {
            // is_sorted lets equal neighbours pass and adjacent_find rules them out; only both
            // together prove a strict increase.
            EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
            EXPECT_EQ(std::adjacent_find(own.begin(), own.end()), own.end());
            all.insert(own.begin(), own.end());
        }
        // The set drops duplicates, so the full 4 * 2000 = 8000 entries mean that no two threads
        // received the same stamp.
        EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
        if (clockBehind) {
            // Every value from last + 1 on, without a gap.
            EXPECT_EQ(*all.begin(), last + 1);
            // With 8000 distinct values, the smallest at last + 1 and the largest at last + 8000,
            // there is no room for a skipped one.
            EXPECT_EQ(*all.rbegin(), last + kThreads * kEach);
        }
    }
}

}  // namespace
}  // namespace enginemanager_test
}  // namespace dbengine
