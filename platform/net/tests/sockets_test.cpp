// IPv4 stream sockets over loopback: binding to a port the system picks,
// transfers, a peer that goes away, waits, shutdown and look-ups.
#include "platform/net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace platform {
namespace sockets_test {
namespace {

// Exercises the socket functions with real connections over 127.0.0.1. Listener binds a port the
// system picks and remembers it in host order; Pair connects a client to such a listener and
// accepts the other end, and the tests then act on the two handles. Both close their handles in
// the destructor, so a test that closes one early must replace or invalidate the stored handle.
// Threads come in only where a blocked call has to be woken from outside.
uint32_t Loopback() {
    return ParseIPv4Address("127.0.0.1");
}

// A listening handle on 127.0.0.1 at a port the system picks, and that port.
struct Listener {
    TSocketHandle Handle = CreateStreamSocket();
    uint16_t Port = 0;
    Listener() {
        // The port stays 0, which asks the system to pick a free one.
        TSocketAddress address;
        address.Address = Loopback();
        // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT
        // here.
        EXPECT_EQ(BindSocket(Handle, address), 0);
        EXPECT_EQ(ListenSocket(Handle, 5), 0);
        TSocketAddress bound;
        // Only the bound address tells which port was picked.
        EXPECT_EQ(GetLocalSocketAddress(Handle, bound), 0);
        Port = NetworkToHostPort(bound.Port);
    }
    ~Listener() { CloseSocket(Handle); }
    TSocketAddress Address() const {
        TSocketAddress address;
        address.Address = Loopback();
        address.Port = HostToNetworkPort(Port);
        return address;
    }
};

// A connected pair over loopback.
struct Pair {
    // Declared first, so it is listening before the constructor connects, and it is destroyed
    // last, after both ends are closed.
    Listener Server;
    TSocketHandle Client = CreateStreamSocket();
    TSocketHandle Accepted = kInvalidSocket;
    Pair() {
        // One thread is enough: the system completes the connection in the listener's backlog, so
        // connect returns before accept is called.
        EXPECT_EQ(ConnectSocket(Client, Server.Address()), 0);
        Accepted = AcceptSocket(Server.Handle);
        EXPECT_NE(Accepted, kInvalidSocket);
    }
    ~Pair() {
        // Tests that closed an end themselves have set it to kInvalidSocket; closing the old
        // number again could hit a handle reused since.
        if (Client != kInvalidSocket) CloseSocket(Client);
        if (Accepted != kInvalidSocket) CloseSocket(Accepted);
    }
};

TEST(Sockets, PortZeroBindsAPortTheSystemPicksAndConnectionsReachIt) {
    Pair pair;
    EXPECT_NE(pair.Server.Port, 0);
    TSocketAddress peer;
    ASSERT_EQ(GetPeerSocketAddress(pair.Client, peer), 0);
    EXPECT_EQ(IPv4AddressText(peer.Address), "127.0.0.1");
    EXPECT_EQ(NetworkToHostPort(peer.Port), pair.Server.Port);
    // Handles do not leak into programs the process starts.
    for (TSocketHandle handle : {pair.Server.Handle, pair.Client, pair.Accepted})
        EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);

    const char text[] = "twelve bytes";
    ASSERT_EQ(SendSocket(pair.Client, text, 12), 12);
    char buffer[32] = {};
    // The time limit makes the test fail here, instead of blocking in the receive, when nothing
    // arrives.
    ASSERT_EQ(WaitSocketReadable(pair.Accepted, 5000), 1);
    int32_t got = 0;
    // A stream keeps no message borders, so the 12 bytes may come in pieces. The check for a
    // positive count leaves the loop on an error or an early end.
    while (got < 12) {
        const int32_t n = ReceiveSocket(pair.Accepted, buffer + got, 12 - got);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_EQ(std::string(buffer, 12), "twelve bytes");
}

TEST(Sockets, TheCoalescingDelayIsSwitchedOffAndOnAgain) {
    Pair pair;
    auto noDelay = [](TSocketHandle handle) {
        // Starts at -1, so a failed query cannot pass for the option being off.
        int flag = -1;
        socklen_t length = sizeof flag;
        getsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &flag, &length);
        return flag;
    };
    for (TSocketHandle handle : {pair.Client, pair.Accepted}) {
        EXPECT_EQ(noDelay(handle), 0);
        ASSERT_EQ(SetSocketNoDelay(handle, true), 0);
        // Only non-zero is required, as the system need not report exactly 1.
        EXPECT_NE(noDelay(handle), 0);
        ASSERT_EQ(SetSocketNoDelay(handle, false), 0);
        EXPECT_EQ(noDelay(handle), 0);
    }
    EXPECT_EQ(SetSocketNoDelay(kInvalidSocket, true), -1);
}

TEST(Sockets, APeerThatGoesAwayGivesZeroBytesOrAnErrorButNoSignal) {
    Pair pair;
    CloseSocket(pair.Client);
    pair.Client = kInvalidSocket;
    char buffer[8];
    // Waits for the close to arrive; the peer's end counts as readable.
    EXPECT_EQ(WaitSocketReadable(pair.Accepted, 5000), 1);
    EXPECT_EQ(ReceiveSocket(pair.Accepted, buffer, sizeof buffer), 0);
    // Writing on: the first send may still be taken, a later one fails with
    // the broken-pipe or reset code; the process is not ended by a signal.
    std::string block(65536, 'x');
    int32_t result = 0;
    // Stops at the first failure. Several sends may succeed before that, because the system
    // accepts data before it learns that the peer is gone.
    for (int i = 0; i < 100 && result >= 0; ++i)
        result = SendSocket(pair.Accepted, block.data(), static_cast<int32_t>(block.size()));
    ASSERT_EQ(result, -1);
    EXPECT_TRUE(LastSocketError() == EPIPE || LastSocketError() == ECONNRESET) << LastSocketError();
}

TEST(Sockets, AReceiveThatMustNotWaitTakesWhatArrivedOrSaysItWouldBlock) {
    Pair pair;
    char buffer[16];
    // Nothing has been sent yet, so a plain receive would block here.
    EXPECT_EQ(ReceiveSocketNow(pair.Accepted, buffer, sizeof buffer), -1);
    EXPECT_TRUE(SocketWouldBlock(LastSocketError())) << LastSocketError();
    ASSERT_EQ(SendSocket(pair.Client, "abcdef", 6), 6);
    ASSERT_EQ(WaitSocketReadable(pair.Accepted, 5000), 1);
    // Takes 4 of the 6 bytes; the other 2 stay queued for the next receive.
    EXPECT_EQ(ReceiveSocketNow(pair.Accepted, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(ReceiveSocketNow(pair.Accepted, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(ReceiveSocketNow(pair.Accepted, buffer, sizeof buffer), -1);
    EXPECT_TRUE(SocketWouldBlock(LastSocketError()));
    // The peer's end is no data, not a wait.
    CloseSocket(pair.Client);
    pair.Client = kInvalidSocket;
    ASSERT_EQ(WaitSocketReadable(pair.Accepted, 5000), 1);
    EXPECT_EQ(ReceiveSocketNow(pair.Accepted, buffer, sizeof buffer), 0);
    EXPECT_FALSE(SocketWouldBlock(EPIPE));
}

TEST(Sockets, ReadabilityWaitTimesOutAndShutdownWakesBlockedCalls) {
    Pair pair;
    // With nothing sent, the full 50 ms pass and the wait answers 0, not an error.
    EXPECT_EQ(WaitSocketReadable(pair.Accepted, 50), 0);

    // A receive blocked on another thread returns 0 once the handle is shut down.
    int32_t received = -2;
    std::thread receiver([&] {
        char buffer[4];
        received = ReceiveSocket(pair.Accepted, buffer, sizeof buffer);
    });
    // Gives the receiver time to block. Should it run later, the receive still answers 0, as the
    // handle is shut down by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ShutdownSocket(pair.Accepted), 0);
    // Joining first makes it valid to read the variable the thread wrote.
    receiver.join();
    EXPECT_EQ(received, 0);

    // An accept blocked on another thread fails once the listening handle is
    // shut down, and so does every later one.
    Listener listener;
    // Starts at a value other than kInvalidSocket, so the check below proves that accept really
    // failed.
    TSocketHandle accepted = 0;
    std::thread acceptor([&] { accepted = AcceptSocket(listener.Handle); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ShutdownSocket(listener.Handle), 0);
    acceptor.join();
    EXPECT_EQ(accepted, kInvalidSocket);
    EXPECT_EQ(AcceptSocket(listener.Handle), kInvalidSocket);
}

TEST(Sockets, ConnectFailures) {
    Listener listener;
    // The port is kept before the listener closes, to have a number that was just in use and that
    // nobody listens on any more.
    const uint16_t port = listener.Port;
    TSocketAddress address = listener.Address();
    CloseSocket(listener.Handle);
    listener.Handle = CreateStreamSocket();  // closed by the destructor

    struct Case {
        const char* name;
        uint32_t address;
        int32_t error;
    };
    // The wildcard address names no peer; nobody listens at the closed port.
    const Case cases[] = {
        {"wildcard", kAnyAddress, EADDRNOTAVAIL},
        {"refused", Loopback(), ECONNREFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle for each case, because the state of a socket after a failed connect is not
        // specified.
        TSocketHandle handle = CreateStreamSocket();
        address.Address = c.address;
        address.Port = HostToNetworkPort(port);
        EXPECT_EQ(ConnectSocket(handle, address), -1);
        // Read before CloseSocket, which could change the error code.
        EXPECT_EQ(LastSocketError(), c.error);
        CloseSocket(handle);
    }
}

TEST(Sockets, AListeningAddressIsTakenAgainAtOnceAfterClose) {
    uint16_t port;
    {
        Pair pair;  // a connection that lingers after its close
        // Copied out of the scope, whose end closes both ends and the listener.
        port = pair.Server.Port;
    }
    TSocketHandle again = CreateStreamSocket();
    TSocketAddress address;
    address.Address = Loopback();
    address.Port = HostToNetworkPort(port);
    // Works through the address reuse option that BindSocket sets before it binds.
    EXPECT_EQ(BindSocket(again, address), 0) << LastSocketError();
    CloseSocket(again);
}

TEST(Sockets, LookUpsOfHostsAddressesAndServices) {
    uint32_t address = 1;
    ASSERT_TRUE(LookupHostAddress("localhost", address));
    EXPECT_EQ(IPv4AddressText(address), "127.0.0.1");
    // The .invalid domain is reserved and never resolves, whatever network the test runs on.
    EXPECT_FALSE(LookupHostAddress("no-such-host.invalid", address));

    struct AddressCase {
        const char* text;
        const char* dotted;  // nullptr: no address
    };
    // In a short form the last part fills the remaining bytes, so "127.1" is 127.0.0.1.
    // Hexadecimal 0x7f is 127, while 256 does not fit into one byte and makes the text no address.
    const AddressCase addresses[] = {
        {"10.1.2.3", "10.1.2.3"}, {"127.1", "127.0.0.1"}, {"0x7f.0.0.1", "127.0.0.1"},
        {"1.2.3.256", nullptr},   {"", nullptr},          {"host", nullptr},
    };
    for (const AddressCase& c : addresses) {
        SCOPED_TRACE(c.text);
        const uint32_t parsed = ParseIPv4Address(c.text);
        if (c.dotted == nullptr)
            EXPECT_EQ(parsed, kNoAddress);
        else
            EXPECT_EQ(IPv4AddressText(parsed), c.dotted);
    }
    // Compared with htons instead of a fixed number, so it holds on machines of either byte order.
    EXPECT_EQ(HostToNetworkPort(0x1234), htons(0x1234));
}

TEST(Sockets, ServicePortsComeFromTheServicesTable) {
    // The look-ups need the system's table, which small installations may lack; the test is then
    // skipped, not failed.
    if (access("/etc/services", R_OK) != 0) GTEST_SKIP() << "no services table on this machine";
    uint16_t port = 0;
    ASSERT_TRUE(LookupServicePort("http", port));
    // 80 and 7 are in host order; an unswapped 80 would read 20480 on a little-endian machine.
    EXPECT_EQ(port, 80);
    ASSERT_TRUE(LookupServicePort("echo", port));
    EXPECT_EQ(port, 7);
    EXPECT_FALSE(LookupServicePort("no-such-service", port));
}

}  // namespace
}  // namespace sockets_test
}  // namespace platform
