// The engine's own abstract stream and the typed memory stream in which every
// engine value, row, image, log record and message is built (little-endian,
// unaligned), checksummed with CRC-32 and enciphered in place with Blowfish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/types.h"
#include "platform/system/object.h"

namespace dbengine {

// TBVXStream: a 64-bit position and size, reads and writes of byte arrays and
// raw buffers, 32-bit integers, a CRC-32 and a copy. Abstract: the memory
// stream below and the file stream implement it.
//
// Ownership: a stream owns what it holds; Source and Dest arguments are
// borrowed for the call.
// Threading: no lock; one thread at a time (the owner serialises use).
// Failures: the generic bodies raise a plain platform::Exception for a
// negative count and, in ComputeCRC32, for a Count beyond the size; they pass
// on whatever the abstract operations raise. ComputeCRC32 restores the
// position also when a failure passes.
//
// The virtual operations are declared in their slot order.
class TBVXStream : public platform::TObject {
  public:
    TBVXStream() = default;
    TBVXStream(const TBVXStream&) = delete;
    TBVXStream& operator=(const TBVXStream&) = delete;

    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t Position) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t Size) = 0;
    // The engine's CRC-32 (no final inversion: "abc" gives 3403398717) read
    // from offset 0 in whole pieces of 65,536 bytes until at least Count bytes
    // (0: the whole stream) are covered, so a Count inside a piece covers it
    // to its end or the stream's end; the position is left as it was. The
    // memory stream overrides this with exactly the first Count bytes.
    virtual uint32_t ComputeCRC32(int32_t Count);
    // Origin 0 start, 1 current, 2 end; returns the new position.
    virtual int64_t Seek(int64_t Offset, int32_t Origin) = 0;
    // Reads up to Count bytes into Bytes from index Offset; returns the count read.
    virtual int32_t ReadBytes(TBVXBytes& Bytes, int32_t Offset, int32_t Count) = 0;
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // 4 bytes little-endian through ReadBytes: Value is 0 unless exactly 4
    // arrived; returns the count read (the position moved by it).
    virtual int32_t ReadInt32(int32_t& Value);
    virtual int32_t ReadUInt32(uint32_t& Value);
    // Writes Count bytes taken from Bytes at index Offset; returns the count written.
    virtual int32_t WriteBytes(const TBVXBytes& Bytes, int32_t Offset, int32_t Count) = 0;
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // 4 bytes little-endian through WriteBytes; returns its result.
    virtual int32_t WriteInt32(int32_t Value);
    virtual int32_t WriteUInt32(uint32_t Value);
    // Copies Count bytes from Source's position to this position in pieces of
    // at most 65,536 bytes, stopping early when Source has no more; Count 0
    // rewinds Source and copies all of it. Returns the bytes copied.
    virtual int64_t CopyFrom(TBVXStream& Source, int64_t Count);
};

// TBVXMemoryStream: the in-memory stream and the serialisation primitive of
// the engine. 32-bit inside: sizes and positions beyond 2^31 - 1 raise.
//
// Ownership: with OwnsMemory true (from construction) the stream allocates
// Memory and frees it with itself; Memory may move whenever the stream
// grows (or shrinks with ShrinkAllowed), so callers re-read it after any
// call that can change the size. AttachMemory lends the stream a caller's
// buffer (OwnsMemory false): the caller keeps it alive and frees it; the
// stream then never reallocates. The stream owns its Cipher.
// Threading: no lock; one thread at a time.
// Failures, all plain platform::Exception (never EBVXException):
//  - a size change on a stream that does not own its memory: "Cannot
//    reallocate memory stream when stream does not own memory" (SetSize,
//    every write that grows the stream, LoadFromStream, SetCapacity);
//  - a negative count, a negative or too large position or size (Seek,
//    SetSize, SetCapacity), a Granularity below 1;
//  - a bulk operation that would reach outside the buffer: WriteZeros,
//    ReadFromStream, CopyToStreamBuffer (either side), OpenGap, CloseGap,
//    WriteRemainingTo, SaveToStream, ComputeCRC32, Encrypt and Decrypt work
//    only within Capacity and never grow the stream;
//  - a ranged argument outside its array or string (ReadBytes' Offset, a
//    WriteString Length beyond the string, a short prefix above 65,535);
//  - Encrypt or Decrypt of a block before SetEncryptionKey.
// An allocation failure passes unchanged and leaves the stream as it was.
// Reads past the end never fail: they return 0, empty or short results.
//
// Capacity is exact: always the smallest multiple of Granularity that holds
// what was asked (never geometric), and bytes between Size and Capacity are
// zero whenever the buffer has just grown. A write that starts beyond Size
// zero-fills the gap between the old Size and its start.
class TBVXMemoryStream : public TBVXStream {
  public:
    // The buffer; nullptr while the capacity is 0. Read and write its bytes
    // directly (index pages do); never assign it: use AttachMemory.
    uint8_t* Memory = nullptr;
    // true when the stream allocated Memory and may reallocate and free it.
    bool OwnsMemory = true;
    // Capacity step; set it before use (8192, 16384, 65536, a block size).
    int32_t Granularity = 8;
    // End offset of the write in progress, set by PrepareWrite.
    int32_t WriteEnd = 0;
    // When true a smaller capacity reallocates the buffer down.
    bool ShrinkAllowed = false;
    // The stream's cipher, made and keyed by SetEncryptionKey (nullptr until the
    // first key, so that the many short-lived value streams never allocate one).
    std::unique_ptr<TBVXBlowfish> Cipher;

    // Create: empty (size, position and capacity 0, no buffer), Granularity 8,
    // OwnsMemory true, no cipher until SetEncryptionKey.
    TBVXMemoryStream();
    ~TBVXMemoryStream() override;

    // ---- TBVXStream ----
    int64_t GetPosition() override;
    // Clamps: below 0 gives 0, at or beyond Size gives Size.
    void SetPosition(int64_t Position) override;
    int64_t GetSize() override;
    // Nothing when equal; else CheckOwnsMemory, SetCapacity, Size := S and
    // the position pulled back to S when beyond it.
    void SetSize(int64_t Size) override;
    // Over the first Count bytes of the buffer (0: Size); position untouched.
    uint32_t ComputeCRC32(int32_t Count) override;
    // Unclamped: the position may lie beyond Size (reads there return
    // nothing; a write there grows the stream). A negative result raises.
    int64_t Seek(int64_t Offset, int32_t Origin) override;
    int32_t ReadBytes(TBVXBytes& Bytes, int32_t Offset, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    // An empty Bytes (or nullptr Buffer) with Count > 0 grows the stream and
    // advances the position without copying.
    int32_t WriteBytes(const TBVXBytes& Bytes, int32_t Offset, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;

    // ---- added virtual operations, in slot order after Create ----
    // Fixed-width reads return 0 and do not move when too few bytes remain.
    virtual int32_t ReadInteger();
    virtual uint32_t ReadCardinal();
    virtual void WriteInteger(int32_t Value);
    virtual void WriteCardinal(uint32_t Value);

    // ---- observed state ----
    int32_t Size() const { return FSize; }
    int32_t Position() const { return FPosition; }
    int32_t Capacity() const { return FCapacity; }
    // Size - Position (negative while the position lies beyond Size).
    int32_t Remaining() const { return FSize - FPosition; }

    // ---- buffer management ----
    void CheckOwnsMemory() const;
    // Rounds up to Granularity; 0 frees the buffer (size 0 too); growth
    // zero-fills; shrinks only with ShrinkAllowed (cutting Size to it).
    void SetCapacity(int32_t NewCapacity);
    // SetSize with 0: size, position and capacity 0, buffer freed; the key stays.
    void Clear();
    // Lends the stream Capacity bytes at Buffer, of which the first Size
    // are valid; OwnsMemory becomes false and the position 0. The stream's
    // own buffer is freed first.
    void AttachMemory(uint8_t* Buffer, int32_t Capacity, int32_t Size);
    // Forgets a lent buffer: empty again, OwnsMemory true.
    void DetachMemory();

    // WriteEnd := Position + Count; grows the stream (virtual SetSize) when
    // WriteEnd passes Size, zero-filling any gap before Position.
    void PrepareWrite(int32_t Count);
    // Count 0 means Remaining; zero-fills Count bytes and advances.
    void WriteZeros(int32_t Count);
    // Count 0 means Remaining; copies into Dest's buffer at Dest's position;
    // no position or size changes.
    void CopyToStreamBuffer(TBVXMemoryStream& Dest, int32_t Count);
    // Moves [Position, EndOffset) up by Count (Count > 0, EndOffset > Position).
    void OpenGap(int32_t Count, int32_t EndOffset);
    // Moves [Position + Count, EndOffset) down to Position and zero-fills the
    // Count bytes ending at EndOffset (Count > 0).
    void CloseGap(int32_t Count, int32_t EndOffset);
    // Count 0 means Remaining; Dest's Write from this position, which then
    // advances by what Dest wrote; returns that.
    int32_t WriteRemainingTo(TBVXStream& Dest, int32_t Count);
    // Count 0 means Size; Dest's Write of the first Count bytes; no position
    // changes here.
    int32_t SaveToStream(TBVXStream& Dest, int32_t Count);
    // Count 0 means the smaller of Source's and this stream's remaining bytes;
    // Source's Read into the buffer at Position, which advances; no growth.
    int32_t ReadFromStream(TBVXStream& Source, int32_t Count);
    // Count 0 rewinds Source and takes its whole size; grows to Count when
    // needed, then Source's Read into the buffer at offset 0; this position
    // is unchanged. Returns the bytes read.
    int32_t LoadFromStream(TBVXStream& Source, int32_t Count);

    // ---- encryption ----
    // Keys Cipher with the 16 digest bytes and a zero initial vector.
    void SetEncryptionKey(const TBVXDigest& Digest);
    // Count 0 means Remaining; Count div 8 blocks from Position in place, in
    // CBC from a fresh chain (reset at the end of every call); the Count mod
    // 8 bytes behind stay plain; Position advances by 8 per block.
    void Encrypt(int32_t Count);
    void Decrypt(int32_t Count);

    // ---- typed writes: PrepareWrite with the width, store, advance ----
    void WriteByte(uint8_t Value);
    void WriteBoolean(bool Value);  // 1 or 0
    void WriteSmallInt(int16_t Value);
    void WriteWord(uint16_t Value);
    void WriteInt64(int64_t Value);
    void WriteFloat(double Value);
    // The Currency value: an int64 of the amount times 10,000 (1.5 is 15000).
    void WriteCurrency(int64_t Value);
    // A prefix (word when Short, else int32) then Length bytes of S (0: all).
    void WriteString(const std::string& S, int32_t Length = 0, bool IsShort = false);
    void WriteByteArray(const TBVXBytes& B, int32_t Length = 0, bool IsShort = false);
    // Exactly N bytes: S cut to N or followed by blanks; N <= 0 writes nothing.
    void WriteFixedString(const std::string& S, int32_t N);
    // Exactly N bytes: B cut to N or followed by zeros; N <= 0 writes nothing.
    void WriteFixedLengthBytes(const TBVXBytes& B, int32_t N);

    // ---- typed reads: 0 (false) and no move when too few bytes remain ----
    uint8_t ReadByte();
    bool ReadBoolean();  // any non-zero byte is true
    int16_t ReadSmallInt();
    uint16_t ReadWord();
    int64_t ReadInt64();
    double ReadFloat();
    int64_t ReadCurrency();
    // The prefix (a missing one reads 0), then max(0, min(prefix, Remaining))
    // bytes.
    void ReadString(std::string& S, bool IsShort = false);
    void ReadByteArray(TBVXBytes& B, bool IsShort = false);
    // max(0, min(N, Remaining)) bytes as they are.
    void ReadFixedString(std::string& S, int32_t N);
    void ReadFixedLengthBytes(TBVXBytes& B, int32_t N);

  private:
    // PrepareWrite for an int64 count; returns the end offset of the write.
    int32_t PrepareWriteEnd(int64_t Count);
    // Raises unless [Offset, Offset + Count) lies inside the buffer.
    void CheckInBuffer(int64_t Offset, int64_t Count, const char* What) const;
    template <class Unsigned>
    void WriteUnsigned(Unsigned Value);
    template <class Unsigned>
    Unsigned ReadUnsigned();
    void WritePrefixed(const uint8_t* Data, size_t DataLength, int32_t Length, bool IsShort);
    int32_t ReadPrefixLength(bool IsShort);
    int32_t FixedReadCount(int32_t N) const;
    // The next N bytes (N <= Remaining) as the result; the position advances.
    void TakeString(std::string& S, int32_t N);
    void TakeBytes(TBVXBytes& B, int32_t N);
    void WriteFixed(const uint8_t* Data, size_t DataLength, int32_t N, uint8_t Filler);
    void Cipher8(int32_t Count, bool Encrypt);

    TBVXBytes FStorage;  // the owned buffer; its size is always FCapacity
    int32_t FSize = 0;
    int32_t FPosition = 0;
    int32_t FCapacity = 0;
    // The Granularity the capacity was last rounded to (0: a lent buffer or
    // none): while Granularity still equals it, the capacity is a multiple of
    // it and a size up to the capacity needs no new rounding.
    int32_t FCapacityStep = 0;
};

}  // namespace dbengine
