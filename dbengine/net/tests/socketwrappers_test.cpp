// Socket wrappers and socket objects over 127.0.0.1: addresses, hosts and
// services, socket errors, the settings of an open socket, the cache of
// connection threads and closing a server that serves connections.
#include "dbengine/net/socketwrappers.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/net/tests/net_test_support.h"

namespace dbengine {
namespace socketwrappers_test {
namespace {

using net_test::Eventually;
using net_test::LivingThreads;
using net_test::OpenDescriptors;
using net_test::SettledThreads;

// Rebuilds the full message expected from a failed socket call, so tests compare whole texts
// instead of searching for a code. For code 111 on connect the text ends in "(111), on API
// 'connect'".
std::string SocketErrorText(int32_t Code, const char* Api) {
    return "Socket error: " + TrimBlanks(SystemErrorText(Code)) + " (" + std::to_string(Code) +
           "), on API '" + Api + "'";
}

// Turns the outcome of an action into a string, so one EXPECT_EQ in a table of cases covers
// refusal and success alike. A platform::Exception is caught here; an exception of another type
// passes through to the test framework.
template <class Action>
std::string FailureOf(Action action) {
    try {
        action();
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return "no failure";
}

// Serves a connection by echoing what arrives until the peer closes it.
class TEchoThread : public TBVXServerClientThread {
  public:
    using TBVXServerClientThread::TBVXServerClientThread;
    // Counts threads made, not connections served: a cached thread that takes another connection
    // leaves it unchanged. It is static and shared by all echo servers, so a test that reads it
    // sets it to 0 first.
    static std::atomic<int32_t> Made;

    void ClientExecute() override {
        TBVXMemoryStream buffer;
        buffer.SetSize(4096);
        while (Client->Open) {
            // The wait is short so that the loop comes back to the Open check; a connection closed
            // meanwhile ends the loop instead of leaving the thread waiting for data.
            if (!Client->WaitReadable(100)) continue;
            // Receive and Send work from the stream's position and move it, so the buffer is
            // rewound before each of them. Without the first rewind a second round would write
            // behind the bytes of the one before.
            buffer.SetPosition(0);
            const int32_t received = Client->Receive(buffer, 4096);
            // Zero means that the peer has closed, a negative result that the receive failed; both
            // end the service of this connection.
            if (received <= 0) break;
            buffer.SetPosition(0);
            // Sends back the number of bytes received, not the 4096 of the buffer, whose remainder
            // holds nothing of this message.
            Client->Send(buffer, received);
        }
    }
};
std::atomic<int32_t> TEchoThread::Made{0};

// A server socket on 127.0.0.1 at a port the system picks, serving with echo
// threads.
struct EchoServer {
    TBVXServerSocket Socket;
    // No port is set, so the system picks a free one on Open. The thread handler is in place
    // before Open because a client may connect as soon as the socket listens.
    EchoServer(int32_t CacheSize) {
        Socket.SetAddress("127.0.0.1");
        Socket.SetThreadCacheSize(CacheSize);
        Socket.SetCreateThreadHandler([](TBVXServerSocketWrapper*,
                                         TBVXServerClientSocketWrapper* Wrapper,
                                         TBVXServerClientThread*& Thread) {
            ++TEchoThread::Made;
            // The new thread goes back to the caller through the reference parameter, after
            // AfterConstruction has run on the finished object.
            Thread = new TEchoThread(false, Wrapper);
            Thread->AfterConstruction();
        });
        Socket.Open();
    }
    // Gives the port that the system picked, so it is of use only after Open has bound the socket.
    int32_t Port() { return Socket.Wrapper->GetPort(); }
    size_t ThreadCount() {
        // Connection threads leave the list while the test runs, so even reading its size needs
        // the list's lock.
        TBVXSectionGuard guard(Socket.Wrapper->ListLock);
        return Socket.Wrapper->Threads.size();
    }
};

// A client connection that sends a text and reads its echo.
std::string Echo(TBVXClientSocket& Client, const std::string& Text) {
    TBVXMemoryStream out;
    out.WriteFixedString(Text, static_cast<int32_t>(Text.size()));
    // Writing leaves the position at the end of the text; without the rewind Send would find
    // nothing left to transfer.
    out.SetPosition(0);
    Client.Wrapper->Send(out, out.Size());
    TBVXMemoryStream in;
    in.SetSize(static_cast<int32_t>(Text.size()));
    in.SetPosition(0);
    // TCP keeps no message boundaries, so an echo may arrive in pieces. The loop asks for what is
    // still missing: with 3 of 7 bytes read, the next Receive asks for 4.
    while (in.Position() < in.Size()) {
        // A timeout or a closed connection stops the loop early. The caller then gets a shorter
        // text and its comparison fails, where a plain blocking read could hang the test.
        if (!Client.Wrapper->WaitReadable(5000)) break;
        if (Client.Wrapper->Receive(in, in.Size() - in.Position()) <= 0) break;
    }
    // The position counts the bytes received, so the result holds just these and not the unfilled
    // rest of the stream.
    return std::string(reinterpret_cast<char*>(in.Memory), static_cast<size_t>(in.Position()));
}

// Gives an open client or lets the exception of Open through. With the default empty host the
// address decides where it connects.
std::unique_ptr<TBVXClientSocket> Connect(int32_t Port, const std::string& Host = "",
                                          const std::string& Address = "127.0.0.1") {
    auto client = std::make_unique<TBVXClientSocket>();
    client->SetHost(Host);
    client->SetAddress(Address);
    client->SetPort(Port);
    client->Open();
    return client;
}

TEST(SocketWrappers, HostComesBeforeAddressAndAServerListensOnAllInterfaces) {
    TBVXServerSocket server;  // no host and no address: every interface
    std::vector<std::string> events;
    // Server and client handlers append to the same list, so its order shows how the events of
    // both sides follow each other.
    server.OnListen = [&](TBVXCustomSocket*, TBVXSocketWrapper*) { events.push_back("listen"); };
    server.Open();
    EXPECT_TRUE(server.Active);
    EXPECT_EQ(server.Wrapper->Address.Address, platform::kAnyAddress);
    const int32_t port = server.Wrapper->GetPort();
    EXPECT_NE(port, 0);
    EXPECT_EQ(events, std::vector<std::string>{"listen"});

    // 127.0.0.2 is not where the server listens... but the host name wins.
    TBVXClientSocket client;
    // This handler runs before the connection is made and OnConnect after it; the list checked at
    // the end of the test holds them in that order.
    client.OnConnecting = [&](TBVXCustomSocket*, TBVXSocketWrapper*) {
        events.push_back("connecting");
    };
    client.OnConnect = [&](TBVXCustomSocket*, TBVXSocketWrapper*) { events.push_back("connect"); };
    client.OnDisconnect = [&](TBVXCustomSocket*, TBVXSocketWrapper*) {
        events.push_back("disconnect");
    };
    client.SetHost("localhost");
    client.SetAddress("127.0.0.2");
    client.SetPort(port);
    client.Open();
    EXPECT_TRUE(client.Active);
    // The server listens on every interface, so being connected does not tell which setting was
    // used. The peer address does: it is the one of localhost, not 127.0.0.2.
    EXPECT_EQ(client.Wrapper->GetPeerAddress(), "127.0.0.1");
    client.Close();
    EXPECT_FALSE(client.Active);
    EXPECT_EQ(client.Wrapper->GetPeerAddress(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"listen", "connecting", "connect", "disconnect"}));
    server.Close();
    EXPECT_FALSE(server.Active);
}

TEST(SocketWrappers, FailuresCarryTheSocketErrorTextAndLeaveNoSocket) {
    // A port where nobody listens.
    int32_t port;
    {
        // The probe binds to a free port, notes its number and closes at the end of the block,
        // which leaves a port number without a listener for the cases below.
        TBVXServerSocket probe;
        probe.SetAddress("127.0.0.1");
        probe.Open();
        port = probe.Wrapper->GetPort();
    }
    // Counted after the probe is gone, so that its descriptor is not part of the number that the
    // cases are compared with.
    const int32_t descriptors = OpenDescriptors();
    struct Case {
        const char* name;
        const char* host;
        const char* address;
        std::string failure;
    };
    const Case cases[] = {
        // An unknown host gives 0.0.0.0, which names no peer.
        {"unknown host", "no-such-host.invalid", "127.0.0.1",
         SocketErrorText(EADDRNOTAVAIL, "connect")},
        {"refused", "", "127.0.0.1", SocketErrorText(ECONNREFUSED, "connect")},
        {"no address", "", "", "No socket address specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBVXClientSocket client;
        client.SetHost(c.host);
        client.SetAddress(c.address);
        client.SetPort(port);
        EXPECT_EQ(FailureOf([&] { client.Open(); }), c.failure);
        EXPECT_FALSE(client.Active);
        EXPECT_FALSE(client.Wrapper->Open);
        EXPECT_EQ(client.Wrapper->Handle, platform::kInvalidSocket);
        // Checked while the client object still exists: the failed Open itself must have given its
        // descriptor back, not the destructor.
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }

    // A port another socket holds.
    TBVXServerSocket first;
    first.SetAddress("127.0.0.1");
    first.Open();
    TBVXServerSocket second;
    second.SetAddress("127.0.0.1");
    // The port comes from a server that is already listening on the same address, so the failure
    // is raised by bind, before any listening.
    second.SetPort(first.Wrapper->GetPort());
    EXPECT_EQ(FailureOf([&] { second.Open(); }), SocketErrorText(EADDRINUSE, "bind"));
    EXPECT_FALSE(second.Active);
    EXPECT_EQ(second.Wrapper->Handle, platform::kInvalidSocket);

    // Opening what is open.
    EXPECT_EQ(FailureOf([&] { first.Wrapper->Listen("", "127.0.0.1", 0, ""); }),
              "Cannot listen on an open socket");
    auto client = Connect(first.Wrapper->GetPort());
    // Nobody listens on this port, so an attempt to connect would be refused by the system. The
    // other text shows that the open state is checked before an attempt is made.
    EXPECT_EQ(FailureOf([&] { client->Wrapper->Connect("", "127.0.0.1", port, ""); }),
              "Socket already open");
}

TEST(SocketWrappers, ServicesGiveTheirPortAndUnknownOnesPortZero) {
    if (access("/etc/services", R_OK) != 0) GTEST_SKIP() << "no services table on this machine";
    // Filling in an address needs no open socket, so the wrapper is made on the invalid handle and
    // nothing is sent.
    TBVXClientSocketWrapper wrapper(platform::kInvalidSocket);
    struct Case {
        const char* service;
        int32_t port;
    };
    // A service name takes precedence over the port number given with it: with 1234 passed each
    // time, "echo" gives 7 and an unknown name gives 0, not 1234. Just the empty name lets 1234
    // through.
    const Case cases[] = {{"", 1234}, {"echo", 7}, {"http", 80}, {"no-such-service", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        wrapper.SetAddress("", "10.0.0.1", true, 1234, c.service);
        EXPECT_EQ(wrapper.GetPort(), c.port);
        EXPECT_EQ(platform::IPv4AddressText(wrapper.Address.Address), "10.0.0.1");
    }
}

TEST(SocketWrappers, SettingsOfAnOpenSocketCannotChange) {
    TBVXServerSocket server;
    server.SetHost("LocalHost");
    server.SetService("");
    server.Open();
    struct Case {
        const char* name;
        std::function<void()> change;
        bool refused;
    };
    // Setting the value already held is accepted on an open socket, and hosts are compared without
    // regard to case. The port compared is the configured one: 0 counts as the same although the
    // system has picked another number for the socket.
    const Case cases[] = {
        {"same host, other case", [&] { server.SetHost("localhost"); }, false},
        {"same port", [&] { server.SetPort(0); }, false},
        {"same address", [&] { server.SetAddress(""); }, false},
        {"other host", [&] { server.SetHost("127.0.0.1"); }, true},
        {"other address", [&] { server.SetAddress("127.0.0.1"); }, true},
        {"other port", [&] { server.SetPort(1); }, true},
        {"other service", [&] { server.SetService("http"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf(c.change), c.refused
                                           ? "Cannot perform this operation when the socket is open"
                                           : "no failure");
    }
    // The accepted "localhost" has not replaced the stored spelling, and the refused host has left
    // it untouched as well.
    EXPECT_EQ(server.Host, "LocalHost");
    server.Close();
    server.SetHost("127.0.0.1");
    EXPECT_EQ(server.Host, "127.0.0.1");
}

TEST(SocketWrappers, APeerThatClosesGivesZeroBytesAndASendErrorCanBeCleared) {
    net_test::TLoopbackPair pair;
    TBVXMemoryStream buffer;
    buffer.SetSize(16);
    pair.Client->Close(pair.Client->Handle);
    // The end of a connection also makes a socket readable; the receive that follows then answers
    // 0 instead of waiting.
    EXPECT_TRUE(pair.Server->WaitReadable(5000));
    buffer.SetPosition(0);
    EXPECT_EQ(pair.Server->Receive(buffer, 16), 0);
    // Reading the end of the peer's data does not close this side, so the test can go on to send
    // on it.
    EXPECT_TRUE(pair.Server->Open);

    // Sending on: the handler sees the error and clears it; the socket
    // closes and the send answers -1.
    std::vector<int32_t> errors;
    // The error code is passed by reference. Setting it to 0 tells the wrapper that the error is
    // dealt with, so Send returns a result here instead of throwing.
    pair.Server->OnSocketError = [&](TBVXSocketWrapper*, TBVXSocketWrapper*,
                                     TBVXSocketErrorKind Kind, int32_t& ErrorCode) {
        EXPECT_EQ(Kind, TBVXSocketErrorKind::eeSend);
        errors.push_back(ErrorCode);
        ErrorCode = 0;
    };
    TBVXMemoryStream block;
    block.SetSize(65536);
    int32_t result = 0;
    // A send to a closed peer can still succeed, because the system takes the data before the
    // peer's reset arrives. Blocks are sent until one fails, with 100 as the bound that keeps the
    // test from looping forever.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        block.SetPosition(0);
        result = pair.Server->Send(block, 65536);
    }
    EXPECT_EQ(result, -1);
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    // Which of the two codes appears depends on timing: a reset that has just arrived or a
    // connection already known to be broken.
    EXPECT_TRUE(errors[0] == EPIPE || errors[0] == ECONNRESET) << errors[0];
    EXPECT_FALSE(pair.Server->Open);
    block.SetPosition(0);
    // On a socket that is already closed Send answers 0, which differs from the -1 of the send
    // that failed.
    EXPECT_EQ(pair.Server->Send(block, 16), 0);
    // A transfer never reaches beyond the message.
    net_test::TLoopbackPair other;
    // The stream holds 65536 bytes, so 6 remain from position 65530 and a request for 16 would end
    // at 65546. A new pair is used because the first one is closed.
    block.SetPosition(65530);
    EXPECT_EQ(FailureOf([&] { other.Client->Send(block, 16); }),
              "Socket transfer reaches beyond the message");
}

TEST(SocketWrappers, ConnectionThreadsAreCachedUpToTheCacheSize) {
    // Both numbers are taken before the server exists; the end of the test must come back to them.
    const int32_t threadsBefore = SettledThreads();
    const int32_t descriptorsBefore = OpenDescriptors();
    {
        EchoServer server(2);
        TEchoThread::Made = 0;
        std::vector<std::unique_ptr<TBVXClientSocket>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(Connect(server.Port()));
            // Waiting for the echo before the next connect means that the thread of this
            // connection is serving, so the threads enter the list in the order of the clients.
            EXPECT_EQ(Echo(*clients.back(), "hello " + std::to_string(i)),
                      "hello " + std::to_string(i));
        }
        EXPECT_EQ(TEchoThread::Made, 3);
        EXPECT_EQ(server.ThreadCount(), 3u);
        {
            TBVXSectionGuard guard(server.Socket.Wrapper->ListLock);
            const auto& threads = server.Socket.Wrapper->Threads;
            // With a cache size of 2 the first two threads are marked to stay and the third to end
            // with its connection.
            EXPECT_TRUE(threads[0]->KeepCached);
            EXPECT_TRUE(threads[1]->KeepCached);
            EXPECT_FALSE(threads[2]->KeepCached);
        }
        // Taken while all three connections are served, so the end of one thread shows as exactly
        // one less.
        const int32_t serving = LivingThreads();
        // The third connection's thread ends with its connection.
        clients[2].reset();
        EXPECT_TRUE(Eventually([&] { return server.ThreadCount() == 2; }));
        // Leaving the server's list and ending as a system thread are separate steps, so both are
        // waited for.
        EXPECT_TRUE(Eventually([&] { return LivingThreads() == serving - 1; }));
        // The first two stay, waiting for the next connections, which reuse them.
        clients[0].reset();
        clients[1].reset();
        EXPECT_TRUE(Eventually([&] {
            TBVXSectionGuard guard(server.Socket.Wrapper->ListLock);
            for (TBVXServerClientThread* thread : server.Socket.Wrapper->Threads)
                if (thread->Client != nullptr) return false;
            return true;
        }));
        EXPECT_EQ(server.ThreadCount(), 2u);
        auto again = Connect(server.Port());
        EXPECT_EQ(Echo(*again, "again"), "again");
        // The count is still 3 after a fourth connection: an idle thread took it and the handler
        // was not called.
        EXPECT_EQ(TEchoThread::Made, 3);
        EXPECT_EQ(server.ThreadCount(), 2u);

        // A smaller cache lets the second thread end after its connection.
        server.Socket.SetThreadCacheSize(1);
        {
            TBVXSectionGuard guard(server.Socket.Wrapper->ListLock);
            EXPECT_TRUE(server.Socket.Wrapper->Threads[0]->KeepCached);
            EXPECT_FALSE(server.Socket.Wrapper->Threads[1]->KeepCached);
        }
    }
    EXPECT_TRUE(Eventually([&] { return LivingThreads() == threadsBefore; }))
        << LivingThreads() << " threads, " << threadsBefore << " before";
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

TEST(SocketWrappers, ClosingTheServerClosesItsConnectionsAndWaitsForEveryThread) {
    const int32_t threadsBefore = SettledThreads();
    const int32_t descriptorsBefore = OpenDescriptors();
    EchoServer server(10);
    std::vector<std::string> ended;
    // The handler is called for several connection threads, which may end at the same time, so
    // adding to the list needs a lock.
    std::mutex endedLock;
    server.Socket.Wrapper->OnThreadEnd = [&](TBVXServerSocketWrapper*, TBVXServerClientThread*) {
        std::lock_guard<std::mutex> guard(endedLock);
        ended.push_back("ended");
    };
    std::vector<std::unique_ptr<TBVXClientSocket>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(Connect(server.Port()));
        EXPECT_EQ(Echo(*clients.back(), "x"), "x");
    }
    // One connection whose thread is idle in the cache, one accepted but
    // never served by a thread.
    clients.pop_back();
    // Closing the client is noticed on the server side with a delay. Three remaining connections
    // show that the fourth has been dropped, while its thread stays because the cache holds 10.
    EXPECT_TRUE(Eventually([&] {
        TBVXSectionGuard guard(server.Socket.Wrapper->ListLock);
        return server.Socket.Wrapper->Clients.size() == 3;
    }));
    // This connection is tied to the server's wrapper but has no thread whose end could clean it
    // up. Close has to release it itself; the descriptor count below would show a socket left
    // behind.
    auto orphan = new TBVXServerClientSocketWrapper(platform::CreateStreamSocket(),
                                                    server.Socket.Wrapper.get());
    (void)orphan;  // the server frees it

    // Close returns after the threads have ended, so the checks that follow need no waiting and
    // may read the list of ended threads without its lock.
    server.Socket.Close();
    EXPECT_FALSE(server.Socket.Active);
    EXPECT_TRUE(server.Socket.Wrapper->Threads.empty());
    EXPECT_TRUE(server.Socket.Wrapper->Clients.empty());
    EXPECT_EQ(ended.size(), 4u);
    EXPECT_EQ(server.Socket.Wrapper->ThreadCacheSize, 10);
    // Every client sees its connection end.
    for (auto& client : clients) {
        TBVXMemoryStream buffer;
        buffer.SetSize(4);
        buffer.SetPosition(0);
        EXPECT_TRUE(client->Wrapper->WaitReadable(5000));
        EXPECT_EQ(client->Wrapper->Receive(buffer, 4), 0);
    }
    // The client objects hold descriptors of their own, so they go before the count is compared.
    clients.clear();
    EXPECT_EQ(LivingThreads(), threadsBefore);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);

    // The server listens again afterwards.
    server.Socket.Open();
    auto client = Connect(server.Port());
    EXPECT_EQ(Echo(*client, "back"), "back");
    client.reset();
    // Closed here by hand, while the list and the lock that the thread end handler uses still
    // exist: both are declared after the server and so are destroyed before it.
    server.Socket.Close();
    EXPECT_TRUE(Eventually([&] { return LivingThreads() == threadsBefore; }));
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

TEST(SocketWrappers, ConnectionsWithoutAThreadHandlerGetTheBaseThread) {
    // The base connection thread serves nothing: the connection ends at once
    // and the thread waits in the cache for the next one.
    TBVXServerSocket server;
    server.SetAddress("127.0.0.1");
    std::atomic<int32_t> accepted{0};
    server.OnAccept = [&](TBVXCustomSocket*, TBVXSocketWrapper* Socket) {
        // The handler receives the accepted connection's wrapper, not the one of the listening
        // socket.
        EXPECT_NE(dynamic_cast<TBVXServerClientSocketWrapper*>(Socket), nullptr);
        ++accepted;
    };
    server.Open();
    auto client = Connect(server.Wrapper->GetPort());
    TBVXMemoryStream buffer;
    buffer.SetSize(4);
    buffer.SetPosition(0);
    EXPECT_TRUE(client->Wrapper->WaitReadable(5000));
    // The client has sent nothing, so zero bytes mean that the server side ended the connection.
    EXPECT_EQ(client->Wrapper->Receive(buffer, 4), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(Eventually([&] {
        TBVXSectionGuard guard(server.Wrapper->ListLock);
        return server.Wrapper->Threads.size() == 1 && server.Wrapper->Threads[0]->Client == nullptr;
    }));
}

// Connections that arrive while the accept thread hands the one before to a
// thread wait in the system's queue, as long a queue as the system allows: a
// burst of connects that overflowed a short one waited a second each for
// their clients to ask again.
TEST(SocketWrappers, TheListeningQueueIsTheLongestTheSystemAllows) {
    std::ifstream Limit("/proc/sys/net/core/somaxconn");
    uint32_t Longest = 0;
    // Without the system's limit there is nothing to compare with, so the test stops here.
    ASSERT_TRUE(Limit >> Longest);
    EchoServer Server(1);
    // For a listening socket the system reports its queue's length limit in
    // the field of selectively acknowledged segments.
    tcp_info Info{};
    socklen_t Size = sizeof Info;
    ASSERT_EQ(getsockopt(Server.Socket.Wrapper->Handle, IPPROTO_TCP, TCP_INFO, &Info, &Size), 0);
    // Linux cuts the queue length asked for in listen down to this limit. The two are equal when
    // the server asked for at least as much: with a limit of 4096, a request for 128 would show as
    // 128.
    EXPECT_EQ(Info.tcpi_sacked, Longest);
    // And it serves.
    auto Client = Connect(Server.Port());
    EXPECT_EQ(Echo(*Client, "queued"), "queued");
}

}  // namespace
}  // namespace socketwrappers_test
}  // namespace dbengine
