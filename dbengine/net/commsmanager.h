// Comms managers: the messages of one connection moved over its socket, with
// compression, encryption, chunked transfers, time-outs and progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/progress.h"
#include "dbengine/net/commsstream.h"

namespace dbengine {

class TBVXCompressionManager;
class TBVXEngineManagerSettings;
class TBVXEnvironment;
class TBVXSocketWrapper;
class TBVXCommsManager;

// Transfers move at most this many bytes per send or receive.
constexpr int32_t BVX_COMMS_CHUNK_SIZE = 65536;
// The scratch buffer of compression grows in steps of this.
constexpr int32_t BVX_COMMS_SCRATCH_GRANULARITY = 8192;
// The largest message a server takes from a connection whose session has not
// logged in, on the wire and once inflated; after the login, the largest
// request whose fields are fixed-size values or short names; and the largest
// reply a client takes until its login is answered.
constexpr int32_t BVX_LOGIN_MESSAGE_LIMIT = 65536;
// The largest message either side takes after the login: a value of the
// engine's inflation cap with the framing of its request or reply.
constexpr int32_t BVX_MESSAGE_RECEIVE_LIMIT = 256 * 1024 * 1024 + BVX_LOGIN_MESSAGE_LIMIT;

// The record of a transfer's progress: percent done and bytes moved.
class TBVXCommsProgressInfo : public TBVXProgressInfo {
  public:
    int32_t Bytes = 0;
    // Percent 0 and no bytes yet.
    void MarkStarted() override;
};

// TBVXCommsProgress: the engine's progress reporter over a comms manager's
// environment (ticks) with a TBVXCommsProgressInfo; the two kinds report to
// the manager's SendProgress or ReceiveProgress and always go on.
class TBVXCommsProgress : public TBVXProgress {
  public:
    explicit TBVXCommsProgress(TBVXCommsManager& AManager);

    TBVXCommsManager& Manager;

    TBVXCommsProgressInfo& CommsInfo();
    std::unique_ptr<TBVXProgressInfo> CreateInfo() override;
    uint32_t GetTicks() override;
    uint32_t TicksBetween(uint32_t Start, uint32_t Stop) override;
    void DoStatusMessage(const std::string& Text) override;
    void DoLogMessage(const std::string& Text) override;
};

class TBVXCommsSendProgress : public TBVXCommsProgress {
  public:
    using TBVXCommsProgress::TBVXCommsProgress;
    bool DoReport() override;
};

class TBVXCommsReceiveProgress : public TBVXCommsProgress {
  public:
    using TBVXCommsProgress::TBVXCommsProgress;
    bool DoReport() override;
};

// Which message CurrentMessage answers.
enum class TBVXCommsCurrent : uint8_t { ccSend = 0, ccReceive = 1 };

// TBVXCommsManager: the messages of one connection. Abstract in what happens
// on a time-out, on progress and on a lost connection.
//
// Ownership: owns its three messages, the scratch buffer and the progress
// objects; Environment, Settings, Compressor and Socket are borrowed and
// outlive it (the socket while attached).
// Threading: no lock; one thread at a time uses a manager. The socket's own
// lock guards each transfer.
// Failures: every transfer failure (socket error, short header, foreign
// signature, refused size, incomplete message) reaches ConnectionLost with
// its text; should ConnectionLost return, the transfer ends there (a receive
// with StayConnected false). Engine errors of opening a message (1201 for a
// payload that does not inflate or inflates beyond ReceiveLimit) and
// exceptions that are not platform::Exception pass unchanged.
class TBVXCommsManager : public platform::TObject {
  public:
    // Create(Environment, Compressor, Settings): reset messages, an empty
    // scratch buffer, compression 0, not encrypted, not attached.
    TBVXCommsManager(TBVXEnvironment& AEnvironment, TBVXCompressionManager& ACompressor,
                     const TBVXEngineManagerSettings& ASettings);
    ~TBVXCommsManager() override;
    TBVXCommsManager(const TBVXCommsManager&) = delete;
    TBVXCommsManager& operator=(const TBVXCommsManager&) = delete;

    // ---- fields, in order ----
    TBVXEnvironment* Environment = nullptr;
    const TBVXEngineManagerSettings* Settings = nullptr;
    TBVXCompressionManager* Compressor = nullptr;
    TBVXSocketWrapper* Socket = nullptr;
    bool Attached = false;
    bool NoEncryption = false;
    TBVXCommsCurrent Current = TBVXCommsCurrent::ccSend;
    // Seconds to wait for the next data of a message.
    int32_t Timeout = 0;
    bool Encrypted = false;
    // Level 0-9 asked for outgoing messages.
    int32_t Compression = 0;
    // Compression follows the level each received message asks for.
    bool FollowCompression = false;
    std::unique_ptr<TBVXCommsMemoryStream> SendMsg;
    std::unique_ptr<TBVXCommsMemoryStream> ReceiveMsg;
    std::unique_ptr<TBVXMemoryStream> Scratch;
    TBVXCommsCurrent SavedCurrent = TBVXCommsCurrent::ccSend;
    std::unique_ptr<TBVXCommsMemoryStream> SavedMsg;
    std::unique_ptr<TBVXCommsSendProgress> SendProgressObj;
    std::unique_ptr<TBVXCommsReceiveProgress> ReceiveProgressObj;

    // ---- virtual operations, in slot order ----
    // No data arrived within Timeout; StayConnected comes in true.
    virtual void HandleTimeout(bool& StayConnected) = 0;
    virtual void SendProgress(int32_t Bytes, int32_t Percent) = 0;
    virtual void ReceiveProgress(int32_t Bytes, int32_t Percent) = 0;
    // A transfer failed with Text.
    virtual void ConnectionLost(const std::string& Text) = 0;
    // The largest message of Code taken from the peer, on the wire and with
    // its payload inflated (plus the 32 header bytes): ReceiveLimit here.
    virtual int32_t MessageLimit(int32_t Code) const;

    // ---- operations ----
    void Attach(TBVXSocketWrapper* ASocket);
    void Detach();
    TBVXCommsMemoryStream& CurrentMessage();
    // Current := send; SendMsg reset with Code, positioned at 32 for the
    // payload.
    void BeginMessage(int32_t Code);
    // Compression, header and encryption of SendMsg; does not send.
    void FinishMessage();
    // Sends SendMsg whole, in chunks; nothing when not attached.
    void SendMessage();
    // Receives one whole message into ReceiveMsg; StayConnected false when
    // the wait was given up (or the transfer failed and ConnectionLost
    // returned). Nothing when not attached.
    void ReceiveMessage(bool& StayConnected);
    // Deciphers, cuts and inflates ReceiveMsg; positioned at 32 for reading.
    TBVXCommsMemoryStream& OpenReceivedMessage();
    void SaveCurrentMessage();
    void RestoreCurrentMessage();
    // Milliseconds of the last completed send and receive.
    uint32_t GetSendTime();
    uint32_t GetReceiveTime();

    // The largest message taken from the peer: TotalSize above MessageLimit
    // of its code is refused as a bad size, and a payload inflating to more
    // than that less 32 bytes fails with 1201 (Limit - 32 also becomes the
    // compressor's UncompressLimit). 2,147,483,615 (every size the format
    // allows) after construction.
    int32_t ReceiveLimit() const { return FReceiveLimit; }
    void SetReceiveLimit(int32_t Limit);

  private:
    // The steps below report a failure through Lost and then answer false
    // (or 0 bytes), with Failed set.
    bool WaitForData(bool& Failed);
    void SendChunk();
    // Receives the next chunk of the message; with Arrived only what has
    // already arrived, answering -1 when nothing has.
    int32_t ReceiveChunk(bool& Failed, bool Arrived = false);
    // Reads the 32 header bytes, however the system delivers them, and
    // checks them. false when the wait was given up or the transfer failed.
    bool ReceiveHeader(bool& StayConnected, bool& Failed);
    // Reports a failure to ConnectionLost; Failed (the transfer ends) is set
    // first, for a ConnectionLost that returns instead of raising.
    void Lost(const std::string& Text, bool& Failed);
    bool SocketOpen() const;
    void ReportProgress(TBVXCommsProgress& Progress, int32_t Position, int32_t Size);

    int32_t FReceiveLimit = BVX_MESSAGE_SIZE_LIMIT - 1;
};

// TBVXServerCommsManager: the comms manager of a server connection. A
// silence gives the connection up; progress is not reported; a lost
// connection raises 1102 "The client connection has been lost ('%s')". Until
// the connection's session has logged in it takes messages of at most
// BVX_LOGIN_MESSAGE_LIMIT bytes, and so it does afterwards for requests that
// carry no more than fixed-size values and short names.
class TBVXServerCommsManager : public TBVXCommsManager {
  public:
    TBVXServerCommsManager(TBVXEnvironment& AEnvironment, TBVXCompressionManager& ACompressor,
                           const TBVXEngineManagerSettings& ASettings);

    void HandleTimeout(bool& StayConnected) override;
    void SendProgress(int32_t Bytes, int32_t Percent) override;
    void ReceiveProgress(int32_t Bytes, int32_t Percent) override;
    [[noreturn]] void ConnectionLost(const std::string& Text) override;
    // A request whose fields are fixed-size values or short names is taken
    // at BVX_LOGIN_MESSAGE_LIMIT at most, also after the login; the others
    // (texts, parameters, rows with their BLOBs, file contents) at
    // ReceiveLimit.
    int32_t MessageLimit(int32_t Code) const override;
};

}  // namespace dbengine
