// The MD5 digest of engine texts and the Blowfish block cipher with
// cipher-block chaining that enciphers engine files and messages.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/foundation/types.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXStream;

// TBVXDigest: the MD5 digest (RFC 1321) of an 8-bit text, carried as 16 raw
// bytes between objects, streams and comparisons.
//
// Ownership: the object owns its arrays; nothing else.
// Threading: no lock; one thread at a time.
// Failures: DigestText, Assign and SameDigest raise nothing. Update raises a
// plain platform::Exception when Count lies outside Bytes. WriteToStream and
// ReadFromStream pass on what the stream raises; a short read is reported
// only by the returned count.
//
// Only Create, DigestText, Assign, SameDigest, WriteToStream and
// ReadFromStream are meant for use outside the class; Reset, Update and
// Finish serve DigestText. After Finish the working fields are zero, so a
// further Update needs Reset first.
class TBVXDigest : public platform::TObject {
  public:
    TBVXBytes Digest;     // 16 bytes: the result of the last Finish, Assign or ReadFromStream
    TBVXLongWords State;  // 4 words: the MD5 chaining words A, B, C, D
    TBVXLongWords Count;  // 2 words: bits hashed so far, low word first
    TBVXBytes Buffer;     // 64 bytes: the partial input block
    TBVXBytes PadBlock;   // 64 bytes: 128 followed by 63 zero bytes

    // Create: a new digest with Reset done (Digest is 16 zero bytes).
    TBVXDigest();

    void Reset();
    // The MD5 update step over the first Count bytes of Bytes.
    void Update(const TBVXBytes& Bytes, int32_t Count);
    // The MD5 final step: Digest gets the 16 result bytes; State, Count and
    // Buffer become zero.
    void Finish();

    // Digest := MD5 of the text's bytes as held (no terminator, no conversion).
    void DigestText(const std::string& Text);
    // Copies Other's 16 digest bytes.
    void Assign(const TBVXDigest& Other);
    // true when every byte of Other's Digest equals this Digest's byte at the
    // same index.
    bool SameDigest(const TBVXDigest& Other) const;
    // WriteBytes of the 16 digest bytes; returns the count written.
    int32_t WriteToStream(TBVXStream& Stream) const;
    // Digest becomes 16 bytes and ReadBytes fills it; returns the count read
    // (bytes not read keep their previous values).
    int32_t ReadFromStream(TBVXStream& Stream);
};

// TBVXBlowfish: the Blowfish block cipher (Schneier: 16 rounds, 64-bit
// blocks, halves read big-endian) with cipher-block chaining.
//
// Ownership: the object owns its arrays; block operations work in place on
// the caller's buffer, which must hold 8 bytes at Buffer + Offset.
// Threading: no lock; one thread at a time (the chain is per object).
// Failures: the published cipher reports nothing. Two mends raise a plain
// platform::Exception instead of touching memory that is not there: SetKey
// with no key bytes (KeyLength < 1 or a nullptr key), and any block operation
// before SetKey (the arrays are empty until then).
class TBVXBlowfish : public platform::TObject {
  public:
    TBVXBytes IV;          // 8 bytes: the initial vector given to SetKey
    TBVXBytes Chain;       // 8 bytes: the chaining value of the sequence in progress
    TBVXLongWords P;       // 18 words: the P-array
    TBVXLongWordsArray S;  // 4 arrays of 256 words: the S-boxes

    // Keys the cipher: IV and Chain := the 8 bytes at InitVector (zeros when
    // nullptr); P and S from the digits of pi, XORed with the key taken
    // cyclically, then replaced by 521 encipherments.
    void SetKey(const uint8_t* Key, int32_t KeyLength, const uint8_t* InitVector);
    // true once SetKey has filled the arrays.
    bool Keyed() const;

    void EncipherBlock(uint32_t& Left, uint32_t& Right) const;
    void DecipherBlock(uint32_t& Left, uint32_t& Right) const;
    // The 8 bytes at Buffer + Offset enciphered or deciphered in place.
    void EncryptBlock(uint8_t* Buffer, int32_t Offset) const;
    void DecryptBlock(uint8_t* Buffer, int32_t Offset) const;
    // The 8 bytes at Buffer + Offset XORed with the 8 bytes at Value.
    static void XorBlock(uint8_t* Buffer, int32_t Offset, const uint8_t* Value);
    // XorBlock with Chain, EncryptBlock, then Chain := the enciphered bytes.
    void EncryptBlockCBC(uint8_t* Buffer, int32_t Offset);
    // Save the enciphered bytes, DecryptBlock, XorBlock with Chain, then
    // Chain := the saved bytes.
    void DecryptBlockCBC(uint8_t* Buffer, int32_t Offset);
    // Chain := IV: a new chaining sequence starts.
    void ResetChain() noexcept;

  private:
    void CheckKeyed() const;
};

}  // namespace dbengine
