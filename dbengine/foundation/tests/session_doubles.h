// Test sessions of the engine manager tests: an engine session that notes when
// it is freed and asked to drop its client, with a connection number of its
// own; and the message of a plain failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/enginemanager.h"

namespace dbengine::testing {

// A session registered with an engine manager. Number keeps the number it
// was registered under; freed sessions note it in Freed (when given); DisconnectClient counts its
// calls and, with LetGoOnDisconnect, releases the session's registry lock as the thread of a
// dropped connection would.
class TTestSession : public TBVXEngineSessionManager {
  public:
    TTestSession(TBVXEngineManager* Manager, bool Lock, std::vector<int32_t>* AFreed = nullptr,
                 const std::string& AClientID = "", const std::string& AName = "",
                 int32_t AConnectionID = 0)
        : TBVXEngineSessionManager(Manager, Lock), Freed(AFreed), ConnectionID(AConnectionID) {
        Number = Handle;
        ClientID = AClientID;
        SessionName = AName;
    }
    ~TTestSession() override {
        if (Freed) Freed->push_back(Number);
    }

    int32_t GetConnectionID() override { return ConnectionID; }
    // The registry tests use no user, clock, database or store of a session.
    void GetCurrentUserName(std::string& Name) override { Name.clear(); }
    int32_t GetTickCount() override { return 0; }
    int32_t TicksBetween(int32_t Start, int32_t Stop) override { return Stop - Start; }
    void Login(const std::string&, const std::string&) override {}
    void Logout() override {}
    void GetCollationName(int32_t, std::string& Name) override { Name.clear(); }
    TBVXDatabaseManager* OpenDatabase(const std::string&, uint8_t) override { return nullptr; }
    TBVXStoreManager* OpenStore(const std::string&, uint8_t, bool) override { return nullptr; }
    void DisconnectClient() override {
        ++Disconnects;
        if (LetGoOnDisconnect) EngineManager->UnlockSession(this);
    }

    std::vector<int32_t>* Freed = nullptr;
    int32_t Number = 0;
    int32_t ConnectionID = 0;
    std::atomic<int32_t> Disconnects{0};
    bool LetGoOnDisconnect = false;
};

// An engine manager made through its class descriptor, as the engine
// instance makes one.
inline std::unique_ptr<TBVXEngineManager> NewEngineManager() {
    return TBVXEngineManager::ClassType().Create();
}

// The message of the plain exception Step raises, or "(no error)".
inline std::string MessageOf(const std::function<void()>& Step) {
    try {
        Step();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace dbengine::testing
