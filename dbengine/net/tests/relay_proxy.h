// A TCP relay for the remote session's tests: it passes bytes between each
// client it accepts on 127.0.0.1 and the server behind it, and can drop every
// connection it carries, or drop the next reply (the server's next bytes
// never reach the client), so that a client loses its connection at a chosen
// moment.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dbengine {
namespace net_test {

class TRelayProxy {
  public:
    explicit TRelayProxy(int32_t ServerPort) : FServerPort(ServerPort) {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof(Address);
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
            listen(FListener, 8) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
            throw std::runtime_error("the relay cannot listen");
        Port = ntohs(Address.sin_port);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~TRelayProxy() {
        FStopping = true;
        shutdown(FListener, SHUT_RDWR);
        FAcceptor.join();
        close(FListener);
        std::lock_guard<std::mutex> Guard(FLock);
        for (std::thread& Pair : FPairs) Pair.join();
    }
    TRelayProxy(const TRelayProxy&) = delete;
    TRelayProxy& operator=(const TRelayProxy&) = delete;

    // Drops every connection carried now.
    void DropAll() { ++FDropGeneration; }
    // The next bytes the server sends are not passed on: both ends of that
    // connection are closed instead.
    void DropNextReply() { FDropReply = true; }
    // Connections accepted so far.
    int32_t Accepted() const { return FAccepted.load(); }

    int32_t Port = 0;

  private:
    void AcceptLoop() {
        while (!FStopping) {
            const int Client = accept(FListener, nullptr, nullptr);
            if (Client < 0) break;
            const int Server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in Address{};
            Address.sin_family = AF_INET;
            Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            Address.sin_port = htons(static_cast<uint16_t>(FServerPort));
            if (connect(Server, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) {
                close(Server);
                close(Client);
                continue;
            }
            ++FAccepted;
            std::lock_guard<std::mutex> Guard(FLock);
            FPairs.emplace_back([this, Client, Server] { Relay(Client, Server); });
        }
    }

    void Relay(int Client, int Server) {
        const int32_t Generation = FDropGeneration;
        char Buffer[65536];
        while (!FStopping && Generation == FDropGeneration) {
            pollfd Polls[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
            if (poll(Polls, 2, 20) <= 0) continue;
            bool Ended = false;
            for (int Side = 0; Side < 2 && !Ended; ++Side) {
                if (!(Polls[Side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const int From = Side == 0 ? Client : Server;
                const int To = Side == 0 ? Server : Client;
                const ssize_t Got = read(From, Buffer, sizeof(Buffer));
                if (Got <= 0) {
                    Ended = true;
                    break;
                }
                if (Side == 1 && FDropReply.exchange(false)) {
                    Ended = true;
                    break;
                }
                if (!WriteAll(To, Buffer, Got)) Ended = true;
            }
            if (Ended) break;
        }
        close(Client);
        close(Server);
    }

    static bool WriteAll(int To, const char* Data, ssize_t Count) {
        while (Count > 0) {
            const ssize_t Put = send(To, Data, static_cast<size_t>(Count), MSG_NOSIGNAL);
            if (Put <= 0) return false;
            Data += Put;
            Count -= Put;
        }
        return true;
    }

    int32_t FServerPort = 0;
    int FListener = -1;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FDropReply{false};
    std::atomic<int32_t> FDropGeneration{0};
    std::atomic<int32_t> FAccepted{0};
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<std::thread> FPairs;
};

}  // namespace net_test
}  // namespace dbengine
