// A database server in this process: a server engine on 127.0.0.1 at a port
// of the system's choice, serving a configuration folder; the world of the
// tests and benchmarks that run the components and SQL through a server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/net/serverengine.h"

namespace dbengine::testing {

// Started on ConfigPath when made, stopped when it goes. ThreadCacheSize:
// the connection threads kept for reuse.
class TLoopbackServer {
  public:
    explicit TLoopbackServer(const std::string& ConfigPath, int32_t ThreadCacheSize = 10)
        : Engine(std::make_unique<TBVXServerEngineManager>()) {
        Engine->AfterConstruction();
        Engine->Settings->SetConfigPath(ConfigPath);
        Engine->ServerAddress = "127.0.0.1";
        Engine->ServerPort = 0;
        Engine->ServerAuthorizedAddresses = {"*"};
        Engine->ServerThreadCacheSize = ThreadCacheSize;
        Engine->Start();
        Port = Engine->GetListeningPort();
    }
    ~TLoopbackServer() {
        try {
            Engine->Stop();
        } catch (...) {
            // A server that cannot stop cleanly is freed all the same.
        }
    }
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    std::unique_ptr<TBVXServerEngineManager> Engine;
    int32_t Port = 0;
};

}  // namespace dbengine::testing
