// Byte access of the configuration file tests: a file's content, patches,
// little-endian words, digests and deciphered runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/stream.h"

namespace dbengine::testing {

// The whole content of a file of Files.
inline std::vector<uint8_t> FileBytes(TBVXFileManager& Files, const std::string& Name) {
    auto Stream = Files.OpenFile(Name, false, true, false);
    std::vector<uint8_t> Bytes(static_cast<size_t>(Stream->GetSize()));
    Stream->Seek(0, 0);
    if (!Bytes.empty()) Stream->Read(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    return Bytes;
}

inline void PatchFile(TBVXFileManager& Files, const std::string& Name, int64_t Offset,
                      const std::vector<uint8_t>& Bytes) {
    auto Stream = Files.OpenFile(Name, false, false, false);
    Stream->Seek(Offset, 0);
    Stream->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

inline int32_t Int32At(const std::vector<uint8_t>& Bytes, size_t Offset) {
    int32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + Offset, sizeof Value);
    return Value;
}

inline std::vector<uint8_t> Int32Bytes(int32_t Value) {
    std::vector<uint8_t> Bytes(4);
    std::memcpy(Bytes.data(), &Value, 4);
    return Bytes;
}

// Digest bytes of a text.
inline std::vector<uint8_t> DigestBytes(const std::string& Text) {
    TBVXDigest Digest;
    Digest.DigestText(Text);
    return {Digest.Digest.begin(), Digest.Digest.end()};
}

// Bytes deciphered as the file's streams encipher them (one run, zero vector).
inline std::vector<uint8_t> Deciphered(const std::vector<uint8_t>& Bytes, size_t Offset,
                                       size_t Count, const std::string& Password) {
    TBVXMemoryStream Stream;
    TBVXDigest Key;
    Key.DigestText(Password);
    Stream.SetEncryptionKey(Key);
    Stream.Write(Bytes.data() + Offset, static_cast<int32_t>(Count));
    Stream.SetPosition(0);
    Stream.Decrypt(static_cast<int32_t>(Count));
    return {Stream.Memory, Stream.Memory + Count};
}

}  // namespace dbengine::testing
