// A real local session for the store tests: it keeps its status messages and
// the failures it logs, and adds stores and users to its configuration file
// as the definition statements leave them.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine::testing {

class TStoreSession : public TBVXLocalSessionManager {
  public:
    explicit TStoreSession(TBVXEngineManager* Engine) : TBVXLocalSessionManager(Engine, false) {
        UnlockOnFree = false;
        OnStatusMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    }
    void LogError(const std::exception& Error, int32_t FunctionCode) override {
        const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
        Logged.push_back({FunctionCode, Engine ? Engine->ErrorCode : 9999});
        TBVXLocalSessionManager::LogError(Error, FunctionCode);
    }

    // A store as CREATE STORE leaves it (owned by the current user, default
    // privileges), written to the configuration file.
    TBVXStore* AddStore(const std::string& Name, const std::string& Path, int32_t Type) {
        ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXPrivilegedConfigObject> Made = Config->Stores->NewItemFor(CurrentUser);
        auto* Store = static_cast<TBVXStore*>(Made.get());
        Store->SetName(Name);
        Store->SetStoreType(Type);
        Store->SetPath(Path);
        Store->SetLockIndex(Config->NextStoreLockIndex());
        Store->GrantDefaultPrivileges();
        Config->Stores->Add(Store);
        Made.release();
        ConfigManager->EndUpdate();
        return Store;
    }
    // A user with a password and no role, written to the configuration file.
    void AddUser(const std::string& Name, const std::string& Password) {
        ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXConfigObject> Made = Config->Users->NewItem();
        auto* User = static_cast<TBVXUser*>(Made.get());
        User->SetName(Name);
        User->SetPassword(Password);
        User->SetLockIndex(Config->NextUserLockIndex());
        Config->Users->Add(User);
        Made.release();
        ConfigManager->EndUpdate();
    }

    std::vector<std::string> Messages;
    std::vector<std::pair<int32_t, int32_t>> Logged;  // function code, error code
};

}  // namespace dbengine::testing
