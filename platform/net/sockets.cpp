// IPv4 stream sockets over POSIX sockets and poll.
#include "platform/net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

// Wraps the system's IPv4 stream sockets in plain functions that answer -1, false or an invalid
// handle on failure. A server goes through create, bind, listen and accept, a client through
// create and connect; both then send, receive, wait and close on the handle. TSocketAddress values
// pass through ToSystem on the way in and FromSystem on the way out, with port and address kept in
// network byte order. The only state shared between calls is errno, so LastSocketError has to be
// read before another call overwrites it.
static_assert(AF_INET == kAddressFamilyIPv4, "the IPv4 family of the system");
static_assert(INADDR_NONE == kNoAddress, "the classic parser's answer for no address");

namespace {

// Copies the fields without swapping bytes, since both sides hold network order; a port must have
// gone through HostToNetworkPort before.
sockaddr_in ToSystem(const TSocketAddress& Address) {
    sockaddr_in result{};
    result.sin_family = Address.Family;
    result.sin_port = Address.Port;
    result.sin_addr.s_addr = Address.Address;
    return result;
}

// Takes the result of the system call that filled Source. On failure errno stays as that call left
// it and Address is not touched.
int32_t FromSystem(int rc, const sockaddr_in& Source, socklen_t Length, TSocketAddress& Address) {
    if (rc != 0) return -1;
    // Length is the size the system reported. A handle of another family, such as IPv6, is refused
    // here instead of having its bytes read as an IPv4 address.
    if (Length < sizeof(sockaddr_in) || Source.sin_family != AF_INET) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    Address.Family = Source.sin_family;
    Address.Port = Source.sin_port;
    Address.Address = Source.sin_addr.s_addr;
    return 0;
}

// Milliseconds of a monotonic clock, for resuming an interrupted wait.
int64_t NowMs() {
    timespec now{};
    // The monotonic clock does not jump when the wall clock is set, which would stretch or cut
    // short a wait.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// Close-on-exec is set as part of the creation, so a program started by another thread cannot
// inherit the handle in between.
TSocketHandle CreateStreamSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int32_t BindSocket(TSocketHandle Handle, const TSocketAddress& Address) {
    const int reuse = 1;
    // The option has to be set before bind, which is where the system looks at it.
    if (setsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) return -1;
    const sockaddr_in address = ToSystem(Address);
    return bind(Handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

int32_t ListenSocket(TSocketHandle Handle, int32_t Backlog) {
    return listen(Handle, Backlog) == 0 ? 0 : -1;
}

int32_t ConnectSocket(TSocketHandle Handle, const TSocketAddress& Address) {
    if (Address.Address == kAnyAddress) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    const sockaddr_in address = ToSystem(Address);
    if (connect(Handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    // Only an interruption goes on to the wait below. Calling connect again would report an
    // attempt already in progress, not its outcome.
    if (errno != EINTR) return -1;
    // An interrupted connect goes on in the background: wait for its outcome.
    pollfd entry{Handle, POLLOUT, 0};
    int rc;
    do rc = poll(&entry, 1, -1);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return -1;
    // Becoming writable only says that the attempt has ended. SO_ERROR tells how, and its code is
    // copied into errno so that LastSocketError finds it as after a direct failure.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(Handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

TSocketHandle AcceptSocket(TSocketHandle ListeningHandle) {
    for (;;) {
        // The peer's address is not asked for here; GetPeerSocketAddress gives it later. On Linux
        // the new handle does not inherit non-blocking mode from the listening one.
        const int handle = accept4(ListeningHandle, nullptr, nullptr, SOCK_CLOEXEC);
        if (handle >= 0 || errno != EINTR) return handle;
    }
}

int32_t SetSocketBlocking(TSocketHandle Handle, bool Blocking) {
    // The present flags are read first so that only O_NONBLOCK changes and the others survive.
    const int flags = fcntl(Handle, F_GETFL);
    if (flags < 0) return -1;
    const int wanted = Blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted == flags) return 0;
    return fcntl(Handle, F_SETFL, wanted) == 0 ? 0 : -1;
}

int32_t SetSocketNoDelay(TSocketHandle Handle, bool NoDelay) {
    const int flag = NoDelay ? 1 : 0;
    return setsockopt(Handle, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag) == 0 ? 0 : -1;
}

int32_t SendSocket(TSocketHandle Handle, const void* Buffer, int32_t Count) {
    // A negative count would turn into a huge size_t in the call below.
    if (Count < 0) {
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        // MSG_NOSIGNAL turns the signal for a vanished peer into an EPIPE error. The result may be
        // less than Count, so a caller with more to send must go on from there; it never exceeds
        // Count and therefore fits int32_t.
        const ssize_t sent = send(Handle, Buffer, static_cast<size_t>(Count), MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<int32_t>(sent);
        if (errno != EINTR) return -1;
    }
}

namespace {

// Shared by both receive calls, which differ only in Flags. A Count of 0 also answers 0 on a
// stream, so that result means the peer's end only for a positive Count.
int32_t Receive(TSocketHandle Handle, void* Buffer, int32_t Count, int Flags) {
    if (Count < 0) {
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        const ssize_t received = recv(Handle, Buffer, static_cast<size_t>(Count), Flags);
        if (received >= 0) return static_cast<int32_t>(received);
        if (errno != EINTR) return -1;
    }
}

}  // namespace

int32_t ReceiveSocket(TSocketHandle Handle, void* Buffer, int32_t Count) {
    return Receive(Handle, Buffer, Count, 0);
}

int32_t ReceiveSocketNow(TSocketHandle Handle, void* Buffer, int32_t Count) {
    // MSG_DONTWAIT holds for this one call and leaves the handle's blocking mode alone.
    return Receive(Handle, Buffer, Count, MSG_DONTWAIT);
}

bool SocketWouldBlock(int32_t Error) {
    // POSIX allows the two codes to differ, so both are compared.
    return Error == EAGAIN || Error == EWOULDBLOCK;
}

// Peeks at one byte without taking it. Errors other than would-block, a reset connection for
// example, count as closed too; unread data answers false even if the peer's end is already queued
// behind it.
bool SocketPeerClosed(TSocketHandle Handle) {
    char byte = 0;
    for (;;) {
        const ssize_t received = recv(Handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (received == 0) return true;
        if (received > 0) return false;
        if (errno == EINTR) continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

int32_t WaitSocketReadable(TSocketHandle Handle, int32_t Milliseconds) {
    // The deadline is fixed once, so interruptions do not lengthen the wait: 500 ms interrupted
    // after 200 resumes with 300. For a negative wait the 0 is never used.
    const int64_t deadline = Milliseconds < 0 ? 0 : NowMs() + Milliseconds;
    for (;;) {
        int timeout = -1;
        // Clamped at 0, because poll takes a negative time-out as no limit.
        if (Milliseconds >= 0) timeout = static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
        pollfd entry{Handle, POLLIN, 0};
        const int rc = poll(&entry, 1, timeout);
        if (rc > 0) {
            // poll reports a handle that is not open through revents and leaves errno unset, so
            // the code is supplied here.
            if ((entry.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
            return 1;  // data, the peer's end, an error or a shut-down handle
        }
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

int32_t ShutdownSocket(TSocketHandle Handle) {
    if (shutdown(Handle, SHUT_RDWR) == 0) return 0;
    // A handle that never connected has nothing to end, yet is shut down
    // enough: a listening handle still wakes its accept.
    return errno == ENOTCONN ? 0 : -1;
}

int32_t CloseSocket(TSocketHandle Handle) {
    // The handle is gone even when close reports an interruption; retrying
    // could close a handle that another thread has just been given.
    if (close(Handle) == 0 || errno == EINTR) return 0;
    return -1;
}

int32_t GetPeerSocketAddress(TSocketHandle Handle, TSocketAddress& Address) {
    sockaddr_in address{};
    // The length goes in as the room available and comes back as the address's real size, which
    // FromSystem checks.
    socklen_t length = sizeof address;
    const int rc = getpeername(Handle, reinterpret_cast<sockaddr*>(&address), &length);
    return FromSystem(rc, address, length, Address);
}

int32_t GetLocalSocketAddress(TSocketHandle Handle, TSocketAddress& Address) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int rc = getsockname(Handle, reinterpret_cast<sockaddr*>(&address), &length);
    return FromSystem(rc, address, length, Address);
}

int32_t LastSocketError() {
    return errno;
}

bool LookupHostAddress(const std::string& Host, uint32_t& Address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the same address from being listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(Host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool result = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address{};
            // Copied out instead of read through a cast pointer, which avoids alignment and
            // aliasing trouble. The list can then be freed.
            std::memcpy(&address, entry->ai_addr, sizeof address);
            Address = address.sin_addr.s_addr;
            result = true;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

uint32_t ParseIPv4Address(const std::string& Text) {
    in_addr address{};
    // inet_aton answers 0 for text it cannot parse.
    if (inet_aton(Text.c_str(), &address) == 0) return kNoAddress;
    return address.s_addr;
}

bool LookupServicePort(const std::string& Service, uint16_t& Port) {
    servent entry{};
    servent* found = nullptr;
    std::vector<char> buffer(1024);
    // ERANGE means the buffer was too small for the entry. It doubles from 1024 up to 65536, and
    // the look-up gives up if even that does not suffice.
    for (;;) {
        const int rc =
            getservbyname_r(Service.c_str(), "tcp", &entry, buffer.data(), buffer.size(), &found);
        if (rc != ERANGE) break;
        if (buffer.size() >= 65536) return false;
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return false;
    // s_port is an int holding a 16-bit value in network order, so it is narrowed before the swap.
    Port = ntohs(static_cast<uint16_t>(found->s_port));
    return true;
}

std::string IPv4AddressText(uint32_t Address) {
    in_addr address{};
    address.s_addr = Address;
    // INET_ADDRSTRLEN covers the longest dotted text, 15 characters, and its terminator.
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return std::string();
    return text;
}

uint16_t HostToNetworkPort(uint16_t Port) {
    return htons(Port);
}

uint16_t NetworkToHostPort(uint16_t Port) {
    return ntohs(Port);
}

}  // namespace platform
