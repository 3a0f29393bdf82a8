// The message of the client/server protocol: header, sizes, compression
// word and payload cipher.
#include "dbengine/net/commsstream.h"

#include <cstring>

#include "dbengine/foundation/enginemanager.h"

namespace dbengine {

namespace {

// Builds and parses one protocol message in a memory buffer. On the way out the payload is written
// behind the 32 header bytes, WriteHeader pads it and fills in the header, then EncryptPayload
// enciphers what follows. On the way in ReadHeader checks the header before its sizes are relied
// on, and DecryptPayload reverses the cipher. The free functions settle compression levels and
// which codes travel enciphered.
constexpr int32_t kCipherBlock = 8;

}  // namespace

int32_t UsedCompressionLevelFor(int32_t Level, int32_t PayloadSize) {
    if (Level == 0 || PayloadSize <= BVX_TINY_PAYLOAD_SIZE) return 0;
    if (PayloadSize <= BVX_SMALL_PAYLOAD_SIZE) return 1;
    return Level;
}

int32_t MakeCompressionWord(int32_t Level, int32_t Used) {
    // Level 6 with a 500-byte payload uses level 1 and gives 61, read back as 61 % 10 = 1 and 61 /
    // 10 = 6. Differing levels imply Level of at least 1, so such words start at 10 and cannot be
    // mistaken for a plain level.
    return Used == Level ? Used : Used + 10 * Level;
}

int32_t UsedCompressionLevel(int32_t Word) {
    return Word < 10 ? Word : Word % 10;
}

int32_t RequestedCompressionLevel(int32_t Word) {
    return Word < 10 ? Word : Word / 10;
}

bool IsEncipheredMessage(int32_t Code, bool NoEncryption, bool Encrypted) {
    if (NoEncryption) return false;
    if (Encrypted) return true;
    return Code == BVX_MESSAGE_LOGIN || Code == BVX_MESSAGE_LOGIN_PROMPT ||
           Code == BVX_MESSAGE_LOGIN_ANSWER;
}

TBVXCommsMemoryStream::TBVXCommsMemoryStream(const TBVXEngineManagerSettings& ASettings)
    : Settings(&ASettings), SignatureDigest(std::make_unique<TBVXDigest>()) {
    Granularity = BVX_MESSAGE_GRANULARITY;
    SignatureDigest->Assign(Settings->SignatureDigest());
    KeyCipher();
    Reset();
}

void TBVXCommsMemoryStream::KeyCipher() {
    const TBVXDigest& key = Settings->EncryptionPasswordDigest();
    // Runs before each payload is processed, so a changed settings key takes effect there. FKeyed
    // covers the first call, when FCipherKey does not yet describe the cipher's state.
    if (FKeyed && FCipherKey.SameDigest(key)) return;
    SetEncryptionKey(key);
    FCipherKey.Assign(key);
    FKeyed = true;
}

void TBVXCommsMemoryStream::Reset() {
    // The header of the last message must not leak into the next one.
    if (Capacity() != BVX_MESSAGE_GRANULARITY) {
        ShrinkAllowed = true;
        SetCapacity(BVX_MESSAGE_GRANULARITY);
        ShrinkAllowed = false;
    }
    SetSize(BVX_MESSAGE_HEADER_SIZE);
    std::memset(Memory, 0, BVX_MESSAGE_HEADER_SIZE);
    SetPosition(0);
    TotalSize = BVX_MESSAGE_HEADER_SIZE;
    DataSize = BVX_MESSAGE_HEADER_SIZE;
    CompressionWord = 0;
    Code = 0;
}

void TBVXCommsMemoryStream::WriteHeader() {
    // Taken before SetSize below, which adds the padding to the size.
    DataSize = Size();
    // A size of 45 becomes 52 / 8 * 8 = 48, leaving 3 padding bytes; 48 stays 48. The 64-bit sum
    // keeps the addition from overflowing near the Int32 maximum.
    const int64_t padded =
        (static_cast<int64_t>(DataSize) + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
    TotalSize = static_cast<int32_t>(padded);
    SetSize(TotalSize);
    // The buffer may hold bytes of an earlier, longer message there.
    std::memset(Memory + DataSize, 0, static_cast<size_t>(TotalSize - DataSize));
    SetPosition(0);
    SignatureDigest->WriteToStream(*this);
    WriteInteger(TotalSize);
    WriteInteger(DataSize);
    WriteInteger(CompressionWord);
    WriteInteger(Code);
}

void TBVXCommsMemoryStream::ReadHeader() {
    if (Size() < BVX_MESSAGE_HEADER_SIZE) throw platform::Exception(BVX_SIGNATURE_MISSING_TEXT);
    SetPosition(0);
    SignatureDigest->ReadFromStream(*this);
    if (!Settings->SignatureMatches(*SignatureDigest))
        throw platform::Exception(BVX_SIGNATURE_INVALID_TEXT);
    // Values are stored before they are checked, so after an exception the fields may hold refused
    // sizes.
    TotalSize = ReadInteger();
    if (TotalSize < BVX_MESSAGE_HEADER_SIZE || TotalSize >= BVX_MESSAGE_SIZE_LIMIT ||
        TotalSize % kCipherBlock != 0)
        throw platform::Exception(BVX_SIZE_INVALID_TEXT);
    DataSize = ReadInteger();
    CompressionWord = ReadInteger();
    Code = ReadInteger();
    if (DataSize < BVX_MESSAGE_HEADER_SIZE || DataSize > TotalSize)
        throw platform::Exception(BVX_SIZE_INVALID_TEXT);
}

void TBVXCommsMemoryStream::EncryptPayload() {
    KeyCipher();
    SetPosition(BVX_MESSAGE_HEADER_SIZE);
    Encrypt(GetPayloadSize() / kCipherBlock * kCipherBlock);
}

void TBVXCommsMemoryStream::DecryptPayload() {
    KeyCipher();
    SetPosition(BVX_MESSAGE_HEADER_SIZE);
    // Needs the padded message: cut to 45 bytes first, its 13 payload bytes would round down to 8
    // and leave 5 enciphered.
    Decrypt(GetPayloadSize() / kCipherBlock * kCipherBlock);
}

// The cipher key is not copied; this message keys itself from its own Settings when needed.
void TBVXCommsMemoryStream::Assign(const TBVXCommsMemoryStream& Other) {
    Reset();
    SetSize(Other.Size());
    if (Other.Size() > 0) std::memcpy(Memory, Other.Memory, static_cast<size_t>(Other.Size()));
    SetPosition(Other.Position());
    SignatureDigest->Assign(*Other.SignatureDigest);
    TotalSize = Other.TotalSize;
    DataSize = Other.DataSize;
    CompressionWord = Other.CompressionWord;
    Code = Other.Code;
}

}  // namespace dbengine
