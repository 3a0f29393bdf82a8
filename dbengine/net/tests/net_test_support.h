// What the client/server tests share: engine settings, a comms manager that
// records what it is told, connected socket pairs over loopback, and counts
// of the process's threads and descriptors.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/socketwrappers.h"
#include "platform/net/sockets.h"
#include "tests/support/dbengine_loopback_pair.h"

namespace dbengine {
namespace net_test {

// Raised by the recording comms manager for a lost connection: not a
// platform::Exception, so it passes every catch of the comms manager.
struct TConnectionLostSignal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TProgressReport {
    int32_t Bytes;
    int32_t Percent;
    bool operator==(const TProgressReport&) const = default;
};

// Holds the compressor of a test comms manager, made before the manager.
struct TOwnedCompressor {
    std::unique_ptr<TBVXCompressionManager> OwnCompressor =
        std::make_unique<TBVXCompressionManager>();
};

// A comms manager over a shared environment and its own compressor that
// records time-outs, progress and lost connections.
class TRecordingCommsManager : public TOwnedCompressor, public TBVXCommsManager {
  public:
    explicit TRecordingCommsManager(const TBVXEngineManagerSettings& ASettings)
        : TBVXCommsManager(SharedEnvironment(), *OwnCompressor, ASettings) {}

    static TBVXEnvironment& SharedEnvironment() {
        static TBVXEnvironment environment;
        return environment;
    }

    void HandleTimeout(bool& StayConnected) override {
        TimeoutTicks.push_back(Environment->GetTickCount());
        StayConnected = static_cast<int32_t>(TimeoutTicks.size()) < GiveUpAtTimeout;
    }
    void SendProgress(int32_t Bytes, int32_t Percent) override {
        SendReports.push_back({Bytes, Percent});
    }
    void ReceiveProgress(int32_t Bytes, int32_t Percent) override {
        ReceiveReports.push_back({Bytes, Percent});
    }
    void ConnectionLost(const std::string& Text) override {
        LostTexts.push_back(Text);
        if (RaiseOnLost) throw TConnectionLostSignal(Text);
    }

    // HandleTimeout answers StayConnected false at this call (counted from 1).
    int32_t GiveUpAtTimeout = 1;
    bool RaiseOnLost = true;
    std::vector<uint32_t> TimeoutTicks;
    std::vector<TProgressReport> SendReports;
    std::vector<TProgressReport> ReceiveReports;
    std::vector<std::string> LostTexts;
};

// Engine settings without an engine, with a signature and a password.
inline std::unique_ptr<TBVXEngineManagerSettings> MakeSettings(const std::string& Signature = "",
                                                               const std::string& Password = "") {
    auto settings = std::make_unique<TBVXEngineManagerSettings>(nullptr);
    if (!Signature.empty()) settings->SetSignature(Signature);
    if (!Password.empty()) settings->SetEncryptionPassword(Password);
    return settings;
}

using testing::TLoopbackPair;

// Entries of a folder of /proc/self, without "." and "..".
inline int32_t CountEntries(const char* Folder) {
    int32_t count = 0;
    if (DIR* dir = opendir(Folder)) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Without the descriptor of the listing itself.
inline int32_t OpenDescriptors() {
    return CountEntries("/proc/self/fd") - 1;
}

inline int32_t LivingThreads() {
    return CountEntries("/proc/self/task");
}

// The count of threads once it stays the same for a while: threads of an
// earlier test that freed themselves may still be on their way out.
inline int32_t SettledThreads() {
    int32_t count = LivingThreads();
    for (int i = 0; i < 250; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int32_t now = LivingThreads();
        if (now == count) return count;
        count = now;
    }
    return count;
}

// Polls Condition for up to five seconds (threads that free themselves end
// just after they leave the server's list).
inline bool Eventually(const std::function<bool()>& Condition) {
    for (int i = 0; i < 500; ++i) {
        if (Condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Condition();
}

}  // namespace net_test
}  // namespace dbengine
