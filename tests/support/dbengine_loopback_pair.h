// Two connected socket wrappers over 127.0.0.1 at a port the system picks,
// for the client/server tests and benchmarks.
#pragma once

#include <memory>
#include <stdexcept>

#include "dbengine/net/socketwrappers.h"
#include "platform/net/sockets.h"

namespace dbengine::testing {

// Builds both ends on the calling thread: listen, connect, then accept, with each step skipped
// once an earlier one has failed.
struct TLoopbackPair {
    std::unique_ptr<TBVXClientSocketWrapper> Client;
    std::unique_ptr<TBVXClientSocketWrapper> Server;

    TLoopbackPair() {
        const platform::TSocketHandle listener = platform::CreateStreamSocket();
        platform::TSocketAddress address;
        address.Address = platform::ParseIPv4Address("127.0.0.1");
        // The last call overwrites address with the bound one, so the client connects to the port
        // actually assigned.
        const bool listening = platform::BindSocket(listener, address) == 0 &&
                               platform::ListenSocket(listener, 1) == 0 &&
                               platform::GetLocalSocketAddress(listener, address) == 0;
        const platform::TSocketHandle client =
            listening ? platform::CreateStreamSocket() : platform::kInvalidSocket;
        // The listen backlog completes this connection before accept is called, so no second
        // thread is needed.
        const bool connected = listening && platform::ConnectSocket(client, address) == 0;
        const platform::TSocketHandle server =
            connected ? platform::AcceptSocket(listener) : platform::kInvalidSocket;
        // An accepted connection does not depend on its listener.
        platform::CloseSocket(listener);
        Client = std::make_unique<TBVXClientSocketWrapper>(client);
        Server = std::make_unique<TBVXClientSocketWrapper>(server);
        // One check covers every earlier failure: a failed bind, say, leaves listening and
        // connected false and server invalid.
        if (server == platform::kInvalidSocket) throw std::runtime_error("no loopback connection");
    }
};

}  // namespace dbengine::testing
