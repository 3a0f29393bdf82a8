// How the engine and session components make and set up a server engine and
// their sessions without knowing the client/server classes: the server part
// supplies the hooks, the components ask for them.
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
class TBVXSessionManager;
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

// The session component's remote settings, handed to a remote session it
// makes.
struct TBVXRemoteSessionSettings {
    int32_t Compression = 0;
    std::string Signature;
    std::string EncryptionPassword;
    bool Encryption = false;
    std::string Host;
    std::string Address;
    int32_t Port = 12010;
    std::string Service;
    bool Trace = false;
    int32_t Timeout = 180;
    bool Ping = true;
    int32_t PingInterval = 60;
};

// One traced message of a remote session: Time an engine timestamp,
// RequestName the function-code name of RequestCode, ReplyCode -1 for an
// outgoing message.
struct TBVXRemoteTraceRecord {
    int64_t Time = 0;
    int32_t Duration = 0;
    int32_t Compression = 0;
    int32_t RequestCode = 0;
    std::string RequestName;
    int32_t ReplyCode = 0;
    int32_t Size = 0;
    std::string Text;
};

// The remote session's events, wired to the session component's.
struct TBVXRemoteSessionEvents {
    std::function<void(bool& StayConnected)> OnTimeout;
    std::function<void(int32_t NumBytes, int32_t PercentDone)> OnSendProgress;
    std::function<void(int32_t NumBytes, int32_t PercentDone)> OnReceiveProgress;
    std::function<void(const TBVXRemoteTraceRecord& Record)> OnTrace;
    std::function<void(bool& Handled, bool& Continue, bool& StopAsking)> OnReconnect;
};

// The settings of a remote session that change while it is open.
enum class TBVXRemoteSetting : uint8_t { Compression, Trace, Timeout, Ping, PingInterval };

struct TBVXSessionHooks {
    // A new local session of the session component (registered with the
    // engine manager, not locked).
    std::function<std::unique_ptr<TBVXLocalSessionManager>(TBVXEngineManager* Engine)> CreateLocal;
    // A new remote session (registered, not locked, not open).
    std::function<std::unique_ptr<TBVXSessionManager>(TBVXEngineManager* Engine)> CreateRemote;
    // The settings and events of a session CreateRemote made, set in the
    // order a remote session takes them before it opens.
    std::function<void(TBVXSessionManager& Session, const TBVXRemoteSessionSettings& Settings,
                       TBVXRemoteSessionEvents Events)>
        SetUpRemote;
    // A setting changed while the session is open; nothing for a session
    // that is not remote.
    std::function<void(TBVXSessionManager& Session, TBVXRemoteSetting Setting, int32_t Value)>
        ChangeRemote;
};

// The session classes' hooks, defined with them.
const TBVXSessionHooks& SessionHooks();

}  // namespace dbengine
