// IPv4 stream sockets over POSIX: what the engine's socket wrappers expect of
// the system's socket library (blocking transfers, a readability wait with a
// time-out, host, service and peer look-ups, error codes).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A socket handle; kInvalidSocket when there is none.
using TSocketHandle = int32_t;
constexpr TSocketHandle kInvalidSocket = -1;

// The one address family these sockets use (the system's AF_INET).
constexpr uint16_t kAddressFamilyIPv4 = 2;
// The wildcard address (any interface) and what ParseIPv4Address answers for
// text that is no dotted address.
constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kNoAddress = 0xFFFFFFFF;

// An IPv4 socket address. Port and Address are in network byte order, as the
// system keeps them.
struct TSocketAddress {
    uint16_t Family = kAddressFamilyIPv4;
    uint16_t Port = 0;
    uint32_t Address = kAnyAddress;
};

// Every call below is a thin step over one system call. Calls that fail
// answer -1 (or kInvalidSocket, or false) and leave the system's error code
// for LastSocketError; none raises. Interrupted calls are resumed. Handles
// are made close-on-exec. The calls are safe on any thread; two threads may
// use one handle at once only as the system allows (one sending while another
// receives, or ShutdownSocket from another thread to wake a blocked call).
//
// No call ever raises SIGPIPE: sending to a peer that went away fails with
// the broken-pipe code instead.

// A new blocking IPv4 stream socket.
TSocketHandle CreateStreamSocket();
// Binds the handle to Address. The address may be taken again at once after
// a listening socket on it was closed (connections of its past may still
// linger in the system), as servers expect when they restart.
int32_t BindSocket(TSocketHandle Handle, const TSocketAddress& Address);
// Starts listening with the given backlog.
int32_t ListenSocket(TSocketHandle Handle, int32_t Backlog);
// The backlog that asks for the longest queue of waiting connections the
// system allows: it lowers a larger one to its own maximum.
constexpr int32_t kLongestListenBacklog = 0x7FFFFFFF;
// Connects to Address and blocks until the connection stands or fails. The
// wildcard address 0.0.0.0 names no peer: it fails with the code of an
// address that is not available (the system would otherwise reach this
// machine through it).
int32_t ConnectSocket(TSocketHandle Handle, const TSocketAddress& Address);
// Waits for and takes the next connection of a listening handle; the new
// handle is blocking. Fails once the listening handle was shut down.
TSocketHandle AcceptSocket(TSocketHandle ListeningHandle);
// Switches the handle between blocking and non-blocking mode.
int32_t SetSocketBlocking(TSocketHandle Handle, bool Blocking);
// Switches the coalescing delay of small sends (Nagle's algorithm) of a
// stream handle off (NoDelay) or on: off, a short message goes out at once
// instead of waiting for the acknowledgement of the data before it.
int32_t SetSocketNoDelay(TSocketHandle Handle, bool NoDelay);
// Sends up to Count bytes and answers the bytes sent (blocking until at least
// one byte could be handed over).
int32_t SendSocket(TSocketHandle Handle, const void* Buffer, int32_t Count);
// Receives up to Count bytes and answers the bytes received; 0 when the peer
// closed its end (or the handle was shut down).
int32_t ReceiveSocket(TSocketHandle Handle, void* Buffer, int32_t Count);
// As ReceiveSocket, without blocking: takes what has already arrived; -1 with
// the would-block error (SocketWouldBlock) when nothing has.
int32_t ReceiveSocketNow(TSocketHandle Handle, void* Buffer, int32_t Count);
// Whether Error (LastSocketError) says a call would have had to wait.
bool SocketWouldBlock(int32_t Error);
// Whether the peer has closed its end: a receive that would not block
// answers no data. Data waiting to be read is left where it is; false
// while the connection is open.
bool SocketPeerClosed(TSocketHandle Handle);
// Waits up to Milliseconds (negative: without limit) until a receive would
// not block: data, the peer's end, an error, or a shut-down handle. 1 when
// so, 0 on time-out, -1 on failure.
int32_t WaitSocketReadable(TSocketHandle Handle, int32_t Milliseconds);
// Ends both directions of the handle without closing it: calls blocked in it
// on other threads (receive, accept, the readability wait) return at once.
int32_t ShutdownSocket(TSocketHandle Handle);
// Closes the handle.
int32_t CloseSocket(TSocketHandle Handle);
// The address of the peer of a connected handle, and the address a handle is
// bound to (which names the port the system picked for port 0).
int32_t GetPeerSocketAddress(TSocketHandle Handle, TSocketAddress& Address);
int32_t GetLocalSocketAddress(TSocketHandle Handle, TSocketAddress& Address);

// The system's error code of the calling thread's last failed call.
int32_t LastSocketError();

// The first IPv4 address of a host name (network byte order); false when the
// name is unknown.
bool LookupHostAddress(const std::string& Host, uint32_t& Address);
// A dotted IPv4 address ("a.b.c.d"; as the classic parser, also shorter forms
// and octal or hexadecimal parts) in network byte order; kNoAddress for text
// that is none.
uint32_t ParseIPv4Address(const std::string& Text);
// The TCP port of a service name (host byte order); false when unknown.
bool LookupServicePort(const std::string& Service, uint16_t& Port);
// The dotted text of an address in network byte order.
std::string IPv4AddressText(uint32_t Address);

// Byte order between host and network for ports.
uint16_t HostToNetworkPort(uint16_t Port);
uint16_t NetworkToHostPort(uint16_t Port);

}  // namespace platform
