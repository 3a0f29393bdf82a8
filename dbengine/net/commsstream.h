// One message of the client/server protocol: a 32-byte header in clear, then
// a payload of typed values, compressed and enciphered as the two ends agree.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

class TBVXEngineManagerSettings;

// A message on the wire (all integers little-endian):
//   offset  0  16 bytes  SignatureDigest  MD5 of the sender's engine signature
//   offset 16  Int32     TotalSize        bytes of the whole message, a multiple of 8
//   offset 20  Int32     DataSize         header and payload before the padding
//   offset 24  Int32     CompressionWord  level used for the payload and level asked for
//   offset 28  Int32     Code             the message code
//   offset 32  payload, then TotalSize - DataSize zero bytes of padding (0 to 7)
// The payload and its padding are enciphered together (Blowfish CBC, zero
// initial vector, chain restarted for every message); the header never is.
constexpr int32_t BVX_MESSAGE_HEADER_SIZE = 32;
// Messages grow in steps of this and shrink back to it at every reset.
constexpr int32_t BVX_MESSAGE_GRANULARITY = 8192;
// The first TotalSize that is refused as too large.
constexpr int32_t BVX_MESSAGE_SIZE_LIMIT = 0x7FFFFFE0;
// Payloads of at most this many bytes go out uncompressed; those up to
// BVX_SMALL_PAYLOAD_SIZE at level 1.
constexpr int32_t BVX_TINY_PAYLOAD_SIZE = 16;
constexpr int32_t BVX_SMALL_PAYLOAD_SIZE = 1024;

// Message codes besides the request codes (the engine's function codes).
constexpr int32_t BVX_MESSAGE_REPLY_OK = 0;         // the request succeeded
constexpr int32_t BVX_MESSAGE_LOGIN = 3;            // the login request
constexpr int32_t BVX_MESSAGE_PING = 800;           // never answered
constexpr int32_t BVX_MESSAGE_LOGIN_PROMPT = 9000;  // call-backs to the client
constexpr int32_t BVX_MESSAGE_PROGRESS = 9001;
constexpr int32_t BVX_MESSAGE_STATUS = 9002;
constexpr int32_t BVX_MESSAGE_LOG = 9003;
constexpr int32_t BVX_MESSAGE_DEBUGGER_STOPPED = 9004;
constexpr int32_t BVX_MESSAGE_DEBUGGER_FINISHED = 9005;
constexpr int32_t BVX_MESSAGE_LOGIN_ANSWER = 9998;  // answers of the client
constexpr int32_t BVX_MESSAGE_CALLBACK_ANSWER = 9999;
// The failure reply of an error that is not an engine error.
constexpr int32_t BVX_MESSAGE_OTHER_ERROR = 9999;

// The failure texts of receiving (plain platform::Exception messages).
constexpr const char* BVX_SIGNATURE_INVALID_TEXT = "The stream signature received is invalid";
constexpr const char* BVX_SIZE_INVALID_TEXT = "The stream size received is invalid";
constexpr const char* BVX_SIGNATURE_MISSING_TEXT = "The stream signature was not received";
constexpr const char* BVX_SEND_ERROR_TEXT = "There was an error while sending the stream";
constexpr const char* BVX_RECEIVE_ERROR_TEXT = "There was an error while receiving the stream";

// The compression word. A sender at level Level (0 none, 1-9) uses level 0
// for a payload of at most 16 bytes (or at level 0), 1 for one of at most
// 1,024 bytes, Level otherwise; the word is the used level when it equals
// Level, else used + 10 x Level.
int32_t UsedCompressionLevelFor(int32_t Level, int32_t PayloadSize);
int32_t MakeCompressionWord(int32_t Level, int32_t Used);
// A receiver's reading of a word: below 10 it is both levels; else the used
// level is word mod 10 and the requested one word div 10.
int32_t UsedCompressionLevel(int32_t Word);
int32_t RequestedCompressionLevel(int32_t Word);

// Whether a message of this code travels enciphered: never with NoEncryption
// (the handshakes), always on an encrypted connection, otherwise only the
// login, its prompt and its answer.
bool IsEncipheredMessage(int32_t Code, bool NoEncryption, bool Encrypted);

// TBVXCommsMemoryStream: one message, built for sending or received.
//
// Ownership: owns SignatureDigest; Settings is borrowed and outlives the
// message.
// Threading: none; one thread at a time (the comms manager's).
// Failures: ReadHeader raises the plain platform::Exception
// BVX_SIGNATURE_INVALID_TEXT for a foreign signature and BVX_SIZE_INVALID_TEXT
// for a TotalSize below 32, at or above BVX_MESSAGE_SIZE_LIMIT or not a
// multiple of 8, and for a DataSize below 32 or above TotalSize (a message
// that cannot be cut to its data); BVX_SIGNATURE_MISSING_TEXT when fewer than
// 32 bytes are there.
class TBVXCommsMemoryStream : public TBVXMemoryStream {
  public:
    // Create(Settings): the settings' signature digest, their encryption
    // key, and a reset message.
    explicit TBVXCommsMemoryStream(const TBVXEngineManagerSettings& ASettings);

    // ---- fields, in order ----
    const TBVXEngineManagerSettings* Settings = nullptr;
    int32_t TotalSize = BVX_MESSAGE_HEADER_SIZE;
    int32_t DataSize = BVX_MESSAGE_HEADER_SIZE;
    std::unique_ptr<TBVXDigest> SignatureDigest;
    int32_t CompressionWord = 0;
    int32_t Code = 0;

    // ---- virtual operations, in slot order ----
    // Completes the message for sending: DataSize := size, TotalSize := size
    // rounded up to 8 with zero padding, the header written at offset 0.
    virtual void WriteHeader();
    // Checks and takes over the header of a message whose first 32 bytes
    // are there; the position is then 32. The message does not grow to
    // TotalSize here: the receiver grows it as the bytes arrive.
    virtual void ReadHeader();

    // ---- operations ----
    // Buffer back to 8,192 bytes, size 32 (a zero header), position 0,
    // TotalSize and DataSize 32, CompressionWord and Code 0.
    void Reset();
    int32_t GetPayloadSize() const { return Size() - BVX_MESSAGE_HEADER_SIZE; }
    // Encipher or decipher everything after the header, in whole blocks;
    // the position is left behind them.
    void EncryptPayload();
    void DecryptPayload();
    // Reset, then Other's bytes, position, SignatureDigest and header values.
    void Assign(const TBVXCommsMemoryStream& Other);

  private:
    // Keys the cipher with the settings' key when it is not keyed with it yet.
    void KeyCipher();
    TBVXDigest FCipherKey;
    bool FKeyed = false;
};

}  // namespace dbengine
