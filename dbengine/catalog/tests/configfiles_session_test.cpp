// Tests of a local session's configuration files: where the configuration,
// its lock file and its log lie, and the configuration's cipher and
// signatures taken from the session's settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/tests/configfiles_bytes.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace configfiles_session_test {
namespace {

// The configuration root, which only a subclass can make.
class TSessionConfig : public TBVXConfig {
  public:
    TSessionConfig() = default;
};

struct TNamingCase {
    const char* Name;
    bool ConfigMemory;
    bool PrivateConfig;
    const char* ConfigPath;
    const char* Folder;  // the session number stands where "#" is
};

class ConfigFileNaming : public ::testing::TestWithParam<TNamingCase> {};

// Opens a session with the settings of the case and checks that the configuration, its backup, the
// lock file and the log all get the same folder in front of their names.
TEST_P(ConfigFileNaming, SessionFilesLieInTheConfigurationFolder) {
    const TNamingCase& Case = GetParam();
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    TTestLocalSession Session(Engine.get());
    // The settings are in place before Open, as in the other fixture, so the opened session
    // already works with them.
    Session.Settings->SetConfigMemory(Case.ConfigMemory);
    Session.Settings->SetPrivateConfig(Case.PrivateConfig);
    Session.Settings->SetConfigPath(Case.ConfigPath);
    Session.Open("host:7", "Reports", "");
    std::string Folder = Case.Folder;
    // The session number isn't known when the cases are written, so it is filled in from the
    // opened session: with number 1, "host:7/#/Reports/" becomes "host:7/1/Reports/". Cases
    // without the mark stay as they are.
    const size_t Mark = Folder.find('#');
    if (Mark != std::string::npos)
        Folder.replace(Mark, 1, std::to_string(Session.GetSessionNumber()));

    TSessionConfig Config;
    TBVXMemoryFileManager Files(nullptr);
    TBVXConfigLockManager Locks(&Config, &Session, &Files);
    TBVXConfigManager Manager(&Config, &Session, &Files, &Locks);
    // Only the two configuration file names are given by the caller. The lock file and log names
    // checked below are supplied by their own managers.
    Manager.FileName = "BVXConfig.BVXCfg";
    Manager.BackupFileName = "BVXConfig.BVXCfg.Old";
    TBVXLog Log(&Config);
    TBVXLocalLogManager LogManager(&Log, &Session, &Files, &Locks);

    EXPECT_EQ(SessionConfigFolder(Session), Folder);
    EXPECT_EQ(Manager.GetFileName(), Folder + "BVXConfig.BVXCfg");
    EXPECT_EQ(Manager.GetBackupFileName(), Folder + "BVXConfig.BVXCfg.Old");
    EXPECT_EQ(Locks.GetLockFileName(), Folder + "BVXConfig.BVXLck");
    EXPECT_EQ(LogManager.GetLogFileName(), Folder + "BVXConfig.BVXLog");
    EXPECT_EQ(LogManager.MaxLogFileSize, Session.Settings->MaxLogFileSize());
}

// On disk a separator is added only where it is missing, and an empty path stays empty instead of
// turning into "/". In memory the configured path plays no part: the folder comes from the first
// argument of Open, and a private configuration adds the session number and "Reports".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileNaming,
    ::testing::Values(TNamingCase{"OnDisk", false, false, "/srv/help", "/srv/help/"},
                      TNamingCase{"OnDiskTrailingSeparator", false, false, "/srv/help/",
                                  "/srv/help/"},
                      TNamingCase{"OnDiskEmptyPath", false, false, "", ""},
                      TNamingCase{"PrivateFlagIgnoredOnDisk", false, true, "/srv", "/srv/"},
                      TNamingCase{"InMemoryShared", true, false, "/srv", "host:7/"},
                      TNamingCase{"InMemoryPrivate", true, true, "/srv", "host:7/#/Reports/"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A session with its own settings over a memory file shared by the test.
struct TLocalConfigSession {
    TLocalConfigSession(TBVXEngineManager* Engine, TBVXFileManager* Files,
                        const std::string& Signature, const std::string& Password)
        : Session(Engine) {
        // An empty Signature leaves the setting untouched, so the session works with the default
        // one.
        if (!Signature.empty()) Session.Settings->SetSignature(Signature);
        Session.Settings->SetEncryptionPassword(Password);
        Session.Settings->SetConfigPath("/cfg");
        Session.Open("host:7", "Reports", "");
        // Made in the constructor's body and not in its initializer list because the session has
        // to be configured and opened first.
        Locks = std::make_unique<TBVXConfigLockManager>(&Config, &Session, Files);
        Locks->Activate();
        Manager = std::make_unique<TBVXConfigManager>(&Config, &Session, Files, Locks.get());
        Manager->InitializeHeader();
        Manager->FileName = "BVXConfig.BVXCfg";
        Manager->BackupFileName = "BVXConfig.BVXCfg.Old";
        // A new configuration has version 0, so each save first stamps it with the current image
        // version.
        Manager->OnBeforeSave = [](TBVXLockableConfigObject* Root) {
            static_cast<TBVXConfig*>(Root)->SetVersion(BVX_CONFIG_IMAGE_VERSION);
        };
    }

    // The order matters on destruction: members go in reverse, so the manager and the locks are
    // gone before the configuration and session they point to.
    TTestLocalSession Session;
    TSessionConfig Config;
    std::unique_ptr<TBVXConfigLockManager> Locks;
    std::unique_ptr<TBVXConfigManager> Manager;
};

TEST(ConfigFileSession, ConfigurationTakesCipherAndSignaturesFromTheSession) {
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    TBVXMemoryFileManager Files(nullptr);
    TLocalConfigSession Writer(Engine.get(), &Files, "", "secret");
    // Set before Open, which finds no file and writes one from this configuration. The number then
    // serves as a mark that other sessions can recognise.
    Writer.Config.LastID = 321;
    Writer.Manager->Open();
    const std::vector<uint8_t> Bytes = FileBytes(Files, "/cfg/BVXConfig.BVXCfg");
    ASSERT_GE(Bytes.size(), 56u);
    // Deciphering the first 56 bytes with the session's password must give the expected byte at
    // offset 20, which shows that the key came from the settings. The size is asserted first
    // because Deciphered doesn't check its range.
    EXPECT_EQ(Deciphered(Bytes, 0, 56, "secret")[20], 1);
    EXPECT_EQ(Writer.Locks->SessionID, 1);

    // Written under the default signature: a session with its own one reads it.
    TLocalConfigSession Other(Engine.get(), &Files, "own-signature", "secret");
    Other.Manager->Open();
    EXPECT_EQ(Other.Config.LastID, 321);
    // The writer is still alive and keeps 1, so the second session on the same lock file gets 2.
    EXPECT_EQ(Other.Locks->SessionID, 2);

    // Uses the default signature like the writer, so the password is the only difference and the
    // only possible reason for the refusal.
    TLocalConfigSession Stranger(Engine.get(), &Files, "", "not-the-secret");
    try {
        Stranger.Manager->Open();
        FAIL() << "the configuration opened under another password";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100);
        // Deciphered with the wrong key the header's bytes happen to pass the
        // encryption status and stop at the password.
        EXPECT_EQ(Error.ErrorMsg,
                  "There is an error in the metadata for the configuration BVXConfig (The "
                  "encryption password does not match the default or current engine encryption "
                  "password, which may be caused by the character set not matching the character "
                  "set in use by the engine)");
    }
}

}  // namespace
}  // namespace configfiles_session_test
}  // namespace dbengine::testing
