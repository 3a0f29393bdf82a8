// How the engine component makes and sets up a server engine without
// knowing the server's classes: the server part supplies the hooks, the
// engine component asks for them when its engine type is the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TObject;
}

namespace dbengine {

class TBVXEngineManager;
class TBVXLocalSessionManager;
enum class TBVXServerSessionEventType : uint8_t;

// The engine component's server settings, copied into a server engine
// manager at each start.
struct TBVXServerEngineSettings {
    std::string ServerName;
    std::string ServerDescription;
    std::string ServerAddress;
    int32_t ServerPort = 12010;
    int32_t ServerThreadCacheSize = 10;
    bool ServerEncryptedOnly = false;
    int32_t ServerSessionTimeout = 180;
    int32_t ServerDeadSessionInterval = 30;
    int32_t ServerDeadSessionExpiration = 300;
    int32_t ServerMaxDeadSessions = 64;
    std::vector<std::string> ServerAuthorizedAddresses;
    std::vector<std::string> ServerBlockedAddresses;
    bool ServerRunJobs = true;
    std::string ServerJobCategory;
};

// A server session's event: the session and the application's object it
// keeps, which the handler may replace.
using TBVXServerEngineEvent =
    std::function<void(TBVXServerSessionEventType EventType, TBVXLocalSessionManager& Session,
                       platform::TObject*& UserObject)>;

struct TBVXServerEngineHooks {
    // A new server engine manager (after its construction) reporting its
    // sessions' events to OnEvent.
    std::function<std::unique_ptr<TBVXEngineManager>(TBVXServerEngineEvent OnEvent)> Create;
    // Copies Settings into a manager Create made.
    std::function<void(TBVXEngineManager& Manager, const TBVXServerEngineSettings& Settings)> Apply;
};

// The server's hooks. Defined with the server engine manager: a program
// whose engine component can ask for a server links the server with it.
const TBVXServerEngineHooks& ServerEngineHooks();

}  // namespace dbengine
