// Sessions of the administration tests: an engine and a local session of its
// own on a configuration folder, logged in as any user, running statements
// through the "Configuration" database as the SQL driver does; and the bytes
// and in-memory image of the configuration by which a refused statement is
// seen to have changed nothing.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/stream.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {

// One user's session on ConfigPath with "Configuration" open; its status
// messages and progress reports are kept.
class TAdminSession {
  public:
    TAdminSession(const std::string& ConfigPath, const std::string& User,
                  const std::string& Password)
        : Engine(TBVXEngineManager::ClassType().Create()),
          Session(std::make_unique<TBVXLocalSessionManager>(Engine.get(), false)) {
        Session->Settings->SetConfigPath(ConfigPath);
        Session->OnStatusMessage = [this](const std::string& Text) { Messages.push_back(Text); };
        Session->OnProgress = [this](int32_t Percent, bool& Continue) {
            Progress.push_back(Percent);
            Continue = StopAfter < 0 || static_cast<int32_t>(Progress.size()) < StopAfter;
        };
        Session->Open("host", "Admin", "");
        Session->Login(User, Password);
        Database = Session->OpenDatabase("Configuration", LOCK_SHARED);
    }
    ~TAdminSession() {
        try {
            if (Database) Session->CloseDatabase(Database);
            Session->Close();
        } catch (...) {
            // A session that cannot close cleanly is freed all the same.
        }
    }
    TAdminSession(const TAdminSession&) = delete;
    TAdminSession& operator=(const TAdminSession&) = delete;

    // Prepares and runs one statement.
    void Run(const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Text));
        Statement->Execute();
    }
    // The engine error code a statement ends with; 0 when it succeeds.
    int32_t CodeOf(const std::string& Text) {
        return SqlErrorOf([&] { Run(Text); }).Code;
    }
    // The image of the session's configuration in memory.
    std::string MemoryImage() {
        TBVXMemoryStream Stream;
        Session->Config->SaveToStream(Stream, false);
        return std::string(reinterpret_cast<const char*>(Stream.Memory),
                           static_cast<size_t>(Stream.Size()));
    }
    TBVXConfig& Config() { return *Session->Config; }

    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXLocalSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    std::vector<std::string> Messages;
    std::vector<int32_t> Progress;
    // The number of progress reports after which the work is asked to stop;
    // negative: never.
    int32_t StopAfter = -1;
};

inline std::string WholeFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline std::string ConfigFileOf(const std::string& Folder) {
    return Folder + "BVXConfig.BVXCfg";
}

}  // namespace dbengine::testing
