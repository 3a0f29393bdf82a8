// The engine's abstract stream with its generic bodies, and the typed memory
// stream: exact capacity growth, little-endian encodings, CRC-32, Blowfish.
#include "dbengine/foundation/stream.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "dbengine/foundation/common.h"

namespace dbengine {

namespace {

// Implements a growable byte stream in memory, and gives other streams CRC, 32-bit and copy
// routines built on their own read, write and position operations. Typed and byte writes first
// call PrepareWriteEnd, which grows the buffer and zeroes a gap, then place their bytes and move
// the position to the returned end. Growing can move the buffer, so its address must be taken
// again afterwards. Bulk helpers such as WriteZeros or OpenGap do not grow it and check against
// the capacity. Typed reads answer missing bytes with zero or a shortened value instead of
// raising. The buffer is owned or lent; a lent one cannot be resized.
constexpr int32_t kPieceSize = 65536;
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr char kNotOwnedMessage[] =
    "Cannot reallocate memory stream when stream does not own memory";

[[noreturn]] void Fail(const char* message) {
    throw platform::Exception(message);
}

void CheckCount(int64_t count) {
    // Zero passes, because many methods here take it to mean everything there is.
    if (count < 0) Fail("Stream count is negative");
}

// The engine's CRC-32 register (reflected polynomial 0xEDB88320, started at
// all ones, no final inversion) carried over Length more bytes. zlib's crc32
// computes the same register but inverts it on entry and on exit.
uint32_t CrcRegister(uint32_t reg, const uint8_t* data, size_t length) {
    // zlib takes the length as a uInt, so longer data goes in pieces of at most 1 GiB. A length of
    // 0 returns the register unchanged and leaves data untouched, so a null pointer is fine then.
    while (length > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        // The two inversions cancel zlib's own: a register of all ones is passed as 0, which is
        // zlib's starting value.
        reg = ~static_cast<uint32_t>(crc32(static_cast<uLong>(~reg), data, piece));
        data += piece;
        length -= piece;
    }
    return reg;
}

template <class Unsigned>
void StoreLE(uint8_t* p, Unsigned v) {
    // Shifting makes the result independent of the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    for (size_t i = 0; i < sizeof(Unsigned); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <class Unsigned>
Unsigned LoadLE(const uint8_t* p) {
    Unsigned v = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        v |= static_cast<Unsigned>(Unsigned(p[i]) << (8 * i));
    return v;
}

// Restores a stream's chain whatever way Encrypt or Decrypt ends.
struct ChainReset {
    TBVXBlowfish& cipher;
    // Running in the destructor, the reset also happens when enciphering throws midway, so that
    // the next call does not chain onto a broken-off one.
    ~ChainReset() { cipher.ResetChain(); }
};

int32_t CheckedCount(size_t length, const char* what) {
    if (length > static_cast<size_t>(kMaxInt32)) Fail(what);
    return static_cast<int32_t>(length);
}

}  // namespace

// ---- TBVXStream: generic bodies over the abstract operations ---------------

uint32_t TBVXStream::ComputeCRC32(int32_t count) {
    CheckCount(count);
    // The position is put back on both ways out, so computing a CRC does not disturb a read or
    // write in progress.
    const int64_t saved = GetPosition();
    uint32_t reg = 0xFFFFFFFFu;
    try {
        const int64_t size = GetSize();
        const int64_t total = count == 0 ? size : count;
        if (total > size) Fail("CRC count exceeds the stream's size");
        SetPosition(0);
        // An empty stream gives an empty scratch array; the loop then does not run and the result
        // is the starting register.
        TBVXBytes scratch(static_cast<size_t>(std::min<int64_t>(size, kPieceSize)));
        int64_t covered = 0;
        // Whole pieces: a Count inside a piece covers that piece up to its
        // end or the stream's end.
        while (covered < total) {
            // The limit is the size, not the count. With size 100,000 and count 70,000 the pieces
            // are 65,536 and 34,464 bytes, so all 100,000 are covered.
            const int32_t wanted =
                static_cast<int32_t>(std::min<int64_t>(kPieceSize, size - covered));
            const int32_t got = ReadBytes(scratch, 0, wanted);
            if (got <= 0) break;
            // A count above the request would make the CRC run past the scratch array.
            if (got > wanted) Fail("Stream read more bytes than asked");
            reg = CrcRegister(reg, scratch.data(), static_cast<size_t>(got));
            covered += got;
        }
    } catch (...) {
        SetPosition(saved);
        throw;
    }
    SetPosition(saved);
    return reg;
}

int32_t TBVXStream::ReadInt32(int32_t& value) {
    uint32_t u = 0;
    const int32_t got = ReadUInt32(u);
    value = static_cast<int32_t>(u);
    return got;
}

int32_t TBVXStream::ReadUInt32(uint32_t& value) {
    TBVXBytes scratch(4);
    const int32_t got = ReadBytes(scratch, 0, 4);
    // Fewer than 4 bytes give the value 0; the returned count is what tells this from a stored 0.
    value = got == 4 ? LoadLE<uint32_t>(scratch.data()) : 0;
    return got;
}

int32_t TBVXStream::WriteInt32(int32_t value) {
    return WriteUInt32(static_cast<uint32_t>(value));
}

int32_t TBVXStream::WriteUInt32(uint32_t value) {
    TBVXBytes scratch(4);
    StoreLE(scratch.data(), value);
    return WriteBytes(scratch, 0, 4);
}

int64_t TBVXStream::CopyFrom(TBVXStream& source, int64_t count) {
    CheckCount(count);
    // A count of 0 rewinds the source and copies all of it, while a positive count starts at the
    // source's present position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    if (count <= 0) return 0;
    TBVXBytes scratch(static_cast<size_t>(std::min<int64_t>(count, kPieceSize)));
    int64_t copied = 0;
    while (copied < count) {
        const int32_t wanted = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(scratch.size()), count - copied));
        const int32_t got = source.ReadBytes(scratch, 0, wanted);
        // A source that ends early is no error here; the returned total shows it.
        if (got <= 0) break;
        if (got > wanted) Fail("Stream read more bytes than asked");
        copied += WriteBytes(scratch, 0, got);
    }
    return copied;
}

// ---- TBVXMemoryStream -------------------------------------------------------

TBVXMemoryStream::TBVXMemoryStream() = default;

// The owned buffer goes with FStorage; a lent one stays with its owner.
TBVXMemoryStream::~TBVXMemoryStream() = default;

int64_t TBVXMemoryStream::GetPosition() {
    return FPosition;
}

void TBVXMemoryStream::SetPosition(int64_t position) {
    // Clamps to 0 and the size, unlike Seek, which can pass the size. With size 10,
    // SetPosition(15) gives 10 while Seek(15, 0) gives 15.
    if (position < 0)
        FPosition = 0;
    else if (position >= FSize)
        FPosition = FSize;
    else
        FPosition = static_cast<int32_t>(position);
}

int64_t TBVXMemoryStream::GetSize() {
    return FSize;
}

void TBVXMemoryStream::SetSize(int64_t size) {
    // Comes before the ownership check, so setting the present size is allowed on a lent buffer
    // too.
    if (size == FSize) return;
    // Within the buffer of an owning stream that does not shrink, with the
    // capacity a multiple of the present Granularity, SetCapacity would leave
    // everything as it is: only the size moves (a reused row image's writes).
    if (size > 0 && size <= FCapacity && Granularity == FCapacityStep && OwnsMemory &&
        !ShrinkAllowed && size + Granularity - 1 <= kMaxInt32) {
        FSize = static_cast<int32_t>(size);
        if (FPosition > FSize) FPosition = FSize;
        return;
    }
    if (size < 0) Fail("Memory stream size is negative");
    if (size > kMaxInt32) Fail("Memory stream size exceeds 2 GB");
    // A lent buffer keeps its size even where its capacity would hold more; any other size raises
    // here.
    CheckOwnsMemory();
    // The capacity changes first: if growing fails, the old size still stands. A size of 0 frees
    // the owned buffer.
    SetCapacity(static_cast<int32_t>(size));
    FSize = static_cast<int32_t>(size);
    if (FPosition > FSize) FPosition = FSize;
}

uint32_t TBVXMemoryStream::ComputeCRC32(int32_t count) {
    CheckCount(count);
    // Covers exactly Count bytes, where the generic body rounds up to whole pieces, and leaves the
    // position alone.
    if (count == 0) count = FSize;
    // The limit is the capacity, so an explicit count may reach past the size.
    CheckInBuffer(0, count, "CRC count exceeds the memory stream's capacity");
    return CrcRegister(0xFFFFFFFFu, Memory, static_cast<size_t>(count));
}

int64_t TBVXMemoryStream::Seek(int64_t offset, int32_t origin) {
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = FPosition;
            break;
        case 2:
            base = FSize;
            break;
        default:
            // An unknown origin leaves the position as it is and raises nothing.
            return FPosition;
    }
    int64_t position;
    // The offset can be any 64-bit value, so the sum itself is checked for overflow before the
    // range is.
    if (__builtin_add_overflow(base, offset, &position) || position > kMaxInt32)
        Fail("Memory stream position exceeds 2 GB");
    if (position < 0) Fail("Memory stream position is negative");
    // The position may now lie beyond the size. Reads there return nothing, and the next write
    // fills the gap with zeros.
    FPosition = static_cast<int32_t>(position);
    return position;
}

int32_t TBVXMemoryStream::ReadBytes(TBVXBytes& bytes, int32_t offset, int32_t count) {
    const int32_t remaining = Remaining();
    if (count <= 0 || remaining <= 0) return 0;
    const int32_t n = std::min(count, remaining);
    // The range is tested with the bytes that will really be read: asking for 100 with 5 remaining
    // needs room for 5.
    if (offset < 0 || static_cast<int64_t>(offset) + n > static_cast<int64_t>(bytes.size()))
        Fail("Read range lies outside the byte array");
    std::memcpy(bytes.data() + offset, Memory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TBVXMemoryStream::Read(void* buffer, int32_t count) {
    const int32_t remaining = Remaining();
    if (count <= 0 || remaining <= 0) return 0;
    if (buffer == nullptr) Fail("Read into a nil buffer");
    const int32_t n = std::min(count, remaining);
    std::memmove(buffer, Memory + FPosition, static_cast<size_t>(n));  // the buffer may be ours
    FPosition += n;
    return n;
}

int32_t TBVXMemoryStream::WriteBytes(const TBVXBytes& bytes, int32_t offset, int32_t count) {
    CheckCount(count);
    // An empty array with a positive count still claims the range: the stream grows and the
    // position moves on, but no bytes are copied.
    const bool copy = count > 0 && !bytes.empty();
    if (copy &&
        (offset < 0 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(bytes.size())))
        Fail("Written range lies outside the byte array");
    // Comes after the range check, so a bad range leaves size and position untouched.
    const int32_t end = PrepareWriteEnd(count);
    if (copy && Memory != nullptr)
        std::memcpy(Memory + FPosition, bytes.data() + offset, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int32_t TBVXMemoryStream::Write(const void* buffer, int32_t count) {
    CheckCount(count);
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    // A source inside our own buffer would dangle once the buffer moves:
    // remember it as an offset and find it again after growing.
    int64_t inner = -1;
    if (source != nullptr && Memory != nullptr) {
        // Comparing pointers into unrelated buffers with a plain < has no specified result;
        // std::less guarantees a consistent order.
        const std::less<const uint8_t*> before;
        if (!before(source, Memory) && before(source, Memory + FCapacity)) {
            inner = source - Memory;
            // A source that starts inside the buffer must also end within its capacity.
            CheckInBuffer(inner, count, "Written range lies outside the memory stream's buffer");
        }
    }
    const int32_t end = PrepareWriteEnd(count);
    if (count > 0 && source != nullptr && Memory != nullptr) {
        // Memory may have moved in PrepareWriteEnd, so the source is found again from its offset.
        if (inner >= 0) source = Memory + inner;
        // Source and target may overlap when both lie in this buffer, hence memmove.
        std::memmove(Memory + FPosition, source, static_cast<size_t>(count));
    }
    FPosition = end;
    return count;
}

int32_t TBVXMemoryStream::ReadInteger() {
    return static_cast<int32_t>(ReadUnsigned<uint32_t>());
}
uint32_t TBVXMemoryStream::ReadCardinal() {
    return ReadUnsigned<uint32_t>();
}
void TBVXMemoryStream::WriteInteger(int32_t value) {
    WriteUnsigned(static_cast<uint32_t>(value));
}
void TBVXMemoryStream::WriteCardinal(uint32_t value) {
    WriteUnsigned(value);
}

void TBVXMemoryStream::CheckOwnsMemory() const {
    if (!OwnsMemory) throw platform::Exception(kNotOwnedMessage);
}

void TBVXMemoryStream::SetCapacity(int32_t newCapacity) {
    if (newCapacity < 0) Fail("Memory stream capacity is negative");
    if (Granularity <= 0) Fail("Memory stream granularity must be positive");
    // Checked in 64 bits before rounding, so that rounding up cannot overflow an int32.
    if (static_cast<int64_t>(newCapacity) + Granularity - 1 > kMaxInt32)
        Fail("Memory stream capacity exceeds 2 GB");
    const int32_t rounded = RoundUpToMultiple(newCapacity, Granularity);
    const bool frees = rounded <= 0;
    const bool grows = !frees && rounded > FCapacity;
    const bool shrinks = !frees && !grows && ShrinkAllowed && rounded < FCapacity;
    // A smaller request without ShrinkAllowed ends here, before the ownership check, and so raises
    // nothing on a lent buffer.
    if (!frees && !grows && !shrinks) return;
    if (frees && Memory == nullptr && FCapacity == 0) return;  // nothing to free
    // Reallocating a buffer that is not ours (lent, or assigned from outside)
    // would corrupt memory.
    CheckOwnsMemory();
    if (Memory != nullptr && Memory != FStorage.data()) throw platform::Exception(kNotOwnedMessage);
    if (frees) {
        // Swapping with an empty array gives the memory back; clear() would keep it reserved.
        TBVXBytes().swap(FStorage);
        Memory = nullptr;
        FCapacity = newCapacity;
        FCapacityStep = 0;
        FSize = newCapacity;
        return;
    }
    if (grows) {
        // The storage beneath grows geometrically so that appending with a
        // small Granularity stays linear; Capacity stays exact. resize()
        // zero-fills from the old capacity (FStorage's size) up to Rounded.
        if (FStorage.capacity() < static_cast<size_t>(rounded)) {
            const size_t doubled =
                std::min<size_t>(FStorage.capacity() * 2, static_cast<size_t>(kMaxInt32));
            // With 1,024 bytes reserved and 1,040 needed, at least 2,048 are reserved while
            // Capacity becomes 1,040, so the next growths up to 2,048 move nothing.
            FStorage.reserve(std::max(static_cast<size_t>(rounded), doubled));
        }
        FStorage.resize(static_cast<size_t>(rounded));
    } else {
        // A fresh, smaller buffer: should allocating it fail, nothing changed.
        TBVXBytes smaller(FStorage.begin(), FStorage.begin() + rounded);
        FStorage.swap(smaller);
        // The size is cut to the request, not to the rounded capacity: a size of 500 shrunk to 300
        // becomes 300 even if the buffer stays a little larger.
        if (newCapacity < FSize) FSize = newCapacity;
    }
    // Both branches may have moved the storage, so the pointer is taken again.
    Memory = FStorage.data();
    FCapacity = rounded;
    // Remembers the Granularity this capacity was rounded with. SetSize compares the two, so a
    // changed Granularity sends it through here once more.
    FCapacityStep = Granularity;
}

void TBVXMemoryStream::Clear() {
    // Frees an owned buffer, as size 0 leads to capacity 0. If the size is already 0, SetSize
    // returns at once and the capacity stays.
    SetSize(0);
}

void TBVXMemoryStream::AttachMemory(uint8_t* buffer, int32_t capacity, int32_t size) {
    // The arguments are checked before the owned storage is dropped, so a refused buffer leaves
    // the stream as it was.
    if (capacity < 0 || size < 0 || size > capacity) Fail("Lent buffer sizes are inconsistent");
    if (capacity > 0 && buffer == nullptr) Fail("Lent buffer is nil");
    TBVXBytes().swap(FStorage);
    // The caller still owns the buffer and must keep it alive as long as the stream uses it.
    Memory = capacity > 0 ? buffer : nullptr;
    OwnsMemory = false;
    FCapacity = capacity;
    FCapacityStep = 0;
    FSize = size;
    FPosition = 0;
    WriteEnd = 0;
}

void TBVXMemoryStream::DetachMemory() {
    TBVXBytes().swap(FStorage);
    Memory = nullptr;
    // The stream is empty and owning again, so it can grow its own storage; a lent buffer is
    // neither freed nor changed.
    OwnsMemory = true;
    FCapacity = 0;
    FCapacityStep = 0;
    FSize = 0;
    FPosition = 0;
    WriteEnd = 0;
}

void TBVXMemoryStream::CheckInBuffer(int64_t offset, int64_t count, const char* what) const {
    // The limit is the capacity, not the size, and the sum is taken in 64 bits, so two large int32
    // values cannot wrap around.
    if (offset < 0 || count < 0 || offset + count > FCapacity) Fail(what);
}

int32_t TBVXMemoryStream::PrepareWriteEnd(int64_t count) {
    CheckCount(count);
    const int64_t end = FPosition + count;
    if (end > kMaxInt32) Fail("Memory stream size exceeds 2 GB");
    WriteEnd = static_cast<int32_t>(end);
    // A write within the present size leaves the size alone. A write of 0 bytes from beyond it
    // still extends the stream up to the position.
    if (end > FSize) {
        // Taken before SetSize overwrites it, as it marks where the gap begins. With size 10,
        // position 15 and 4 bytes to write, the end is 19 and bytes 10 to 14 are zeroed.
        const int32_t oldSize = FSize;
        const int32_t gapEnd = FPosition;
        SetSize(end);
        if (FCapacity < end) Fail("Memory stream did not grow to the write's end");
        // A write beyond the end leaves no stale bytes in the gap before it.
        if (gapEnd > oldSize)
            std::memset(Memory + oldSize, 0, static_cast<size_t>(gapEnd - oldSize));
    }
    // The position has not moved yet; the caller places its bytes at FPosition first and then sets
    // it to this end.
    return static_cast<int32_t>(end);
}

void TBVXMemoryStream::PrepareWrite(int32_t count) {
    PrepareWriteEnd(count);
}

void TBVXMemoryStream::WriteZeros(int32_t count) {
    CheckCount(count);
    // Zero means up to the size. An explicit count may run on to the capacity, and the size does
    // not follow.
    if (count == 0) {
        count = Remaining();
        if (count <= 0) return;
    }
    CheckInBuffer(FPosition, count, "Zeroed range lies beyond the memory stream's capacity");
    std::memset(Memory + FPosition, 0, static_cast<size_t>(count));
    FPosition += count;
}

void TBVXMemoryStream::CopyToStreamBuffer(TBVXMemoryStream& dest, int32_t count) {
    CheckCount(count);
    if (count == 0) {
        count = Remaining();
        if (count <= 0) return;
    }
    CheckInBuffer(FPosition, count, "Copied range lies beyond the memory stream's capacity");
    dest.CheckInBuffer(dest.FPosition, count,
                       "Copied range lies beyond the destination's capacity");
    // Neither position moves and the destination's size stays, so the destination must have its
    // room beforehand. Both streams may be the same one, hence memmove.
    std::memmove(dest.Memory + dest.FPosition, Memory + FPosition, static_cast<size_t>(count));
}

void TBVXMemoryStream::OpenGap(int32_t count, int32_t endOffset) {
    if (count <= 0 || endOffset <= FPosition) return;
    if (static_cast<int64_t>(endOffset) + count > FCapacity)
        Fail("Opened gap lies beyond the memory stream's capacity");
    // With position 4, endOffset 10 and count 3, bytes 4 to 9 move to 7 to 12. Bytes 4 to 6 keep
    // their old content until the caller overwrites them, and the size is unchanged.
    std::memmove(Memory + FPosition + count, Memory + FPosition,
                 static_cast<size_t>(endOffset - FPosition));
}

void TBVXMemoryStream::CloseGap(int32_t count, int32_t endOffset) {
    if (count <= 0) return;
    if (endOffset > FCapacity || static_cast<int64_t>(FPosition) + count > endOffset)
        Fail("Closed gap lies outside the memory stream's buffer");
    // The reverse of OpenGap: with position 4, endOffset 10 and count 3, bytes 7 to 9 move to 4 to
    // 6 and the freed bytes 7 to 9 are zeroed.
    std::memmove(Memory + FPosition, Memory + FPosition + count,
                 static_cast<size_t>(endOffset - FPosition - count));
    std::memset(Memory + endOffset - count, 0, static_cast<size_t>(count));
}

int32_t TBVXMemoryStream::WriteRemainingTo(TBVXStream& dest, int32_t count) {
    CheckCount(count);
    if (count == 0) {
        count = Remaining();
        if (count <= 0) return 0;
    }
    CheckInBuffer(FPosition, count, "Written range lies beyond the memory stream's capacity");
    const int32_t written = dest.Write(Memory + FPosition, count);
    if (written < 0 || written > count) Fail("Stream wrote a count it was not given");
    if (static_cast<int64_t>(FPosition) + written > kMaxInt32)
        Fail("Memory stream position exceeds 2 GB");
    // Moves by what the destination accepted, so after a short write a further call goes on with
    // the rest.
    FPosition += written;
    return written;
}

int32_t TBVXMemoryStream::SaveToStream(TBVXStream& dest, int32_t count) {
    CheckCount(count);
    // Saves from the start of the buffer whatever the position is, and does not move it.
    if (count == 0) count = FSize;
    CheckInBuffer(0, count, "Saved range lies beyond the memory stream's capacity");
    return dest.Write(Memory, count);
}

int32_t TBVXMemoryStream::ReadFromStream(TBVXStream& source, int32_t count) {
    CheckCount(count);
    if (count == 0) {
        // Without a count the smaller of the source's rest and this stream's rest is read. The
        // stream does not grow here, so its size must be set beforehand.
        const int64_t available =
            std::min<int64_t>(source.GetSize() - source.GetPosition(), Remaining());
        if (available <= 0) return 0;
        count = static_cast<int32_t>(available);
    }
    CheckInBuffer(FPosition, count, "Read range lies beyond the memory stream's capacity");
    const int32_t got = source.Read(Memory + FPosition, count);
    if (got < 0 || got > count) Fail("Stream read a count it was not asked");
    FPosition += got;
    return got;
}

int32_t TBVXMemoryStream::LoadFromStream(TBVXStream& source, int32_t count) {
    CheckCount(count);
    // Without a count the source is rewound and read whole; with one, reading starts at its
    // present position.
    if (count == 0) {
        source.SetPosition(0);
        const int64_t size = source.GetSize();
        if (size > kMaxInt32) Fail("Memory stream size exceeds 2 GB");
        count = static_cast<int32_t>(size);
    }
    // Grows but does not shrink: loading 40 bytes into a stream of size 100 leaves the size at 100
    // and bytes 40 to 99 as they were.
    if (count > FSize) SetSize(count);
    CheckInBuffer(0, count, "Loaded range lies beyond the memory stream's capacity");
    const int32_t got = source.Read(Memory, count);
    if (got < 0 || got > count) Fail("Stream read a count it was not asked");
    return got;
}

void TBVXMemoryStream::SetEncryptionKey(const TBVXDigest& digest) {
    if (digest.Digest.size() != 16) Fail("Encryption key digest must have 16 bytes");
    // The cipher is made with the first key and reused for later ones.
    if (!Cipher) Cipher = std::make_unique<TBVXBlowfish>();
    Cipher->SetKey(digest.Digest.data(), 16, nullptr);
}

void TBVXMemoryStream::Encrypt(int32_t count) {
    Cipher8(count, true);
}
void TBVXMemoryStream::Decrypt(int32_t count) {
    Cipher8(count, false);
}

void TBVXMemoryStream::Cipher8(int32_t count, bool encrypt) {
    // Without a key there is no cipher yet: nothing to reset, and any whole
    // block to encipher fails below.
    std::optional<ChainReset> reset;
    // The temporary passed to emplace is destroyed at once and runs ResetChain too, so the chain
    // is reset before the first block as well as at the end.
    if (Cipher) reset.emplace(ChainReset{*Cipher});
    CheckCount(count);
    if (count == 0) count = std::max(Remaining(), 0);
    // Whole 8-byte blocks only: a count of 20 gives 2 blocks, and the last 4 bytes stay as they
    // are. Decrypting with the same count leaves out the same tail, so the two match.
    const int32_t blocks = count / 8;
    if (blocks == 0) return;
    CheckInBuffer(FPosition, static_cast<int64_t>(blocks) * 8,
                  "Enciphered range lies beyond the memory stream's capacity");
    if (!Cipher || !Cipher->Keyed()) Fail("Memory stream cipher used before SetEncryptionKey");
    // The blocks must go in ascending order, since CBC chains each one to the block before it.
    for (int32_t i = 0; i < blocks; ++i) {
        if (encrypt)
            Cipher->EncryptBlockCBC(Memory, FPosition);
        else
            Cipher->DecryptBlockCBC(Memory, FPosition);
        FPosition += 8;
    }
}

// ---- typed writes and reads ------------------------------------------------

template <class Unsigned>
void TBVXMemoryStream::WriteUnsigned(Unsigned value) {
    const int32_t end = PrepareWriteEnd(sizeof(Unsigned));
    // Memory is used after PrepareWriteEnd, which may have moved the buffer.
    StoreLE(Memory + FPosition, value);
    FPosition = end;
}

template <class Unsigned>
Unsigned TBVXMemoryStream::ReadUnsigned() {
    // Too few bytes give 0 and leave the position where it was. A caller that must tell this from
    // a stored 0 checks Remaining or compares positions.
    if (Remaining() < static_cast<int32_t>(sizeof(Unsigned))) return 0;
    const Unsigned value = LoadLE<Unsigned>(Memory + FPosition);
    FPosition += static_cast<int32_t>(sizeof(Unsigned));
    return value;
}

void TBVXMemoryStream::WriteByte(uint8_t value) {
    WriteUnsigned(value);
}
void TBVXMemoryStream::WriteBoolean(bool value) {
    WriteUnsigned(static_cast<uint8_t>(value ? 1 : 0));
}
void TBVXMemoryStream::WriteSmallInt(int16_t value) {
    WriteUnsigned(static_cast<uint16_t>(value));
}
void TBVXMemoryStream::WriteWord(uint16_t value) {
    WriteUnsigned(value);
}
void TBVXMemoryStream::WriteInt64(int64_t value) {
    WriteUnsigned(static_cast<uint64_t>(value));
}
void TBVXMemoryStream::WriteFloat(double value) {
    // The bit pattern is stored as an integer, so no digits are lost and -0.0 keeps its sign.
    WriteUnsigned(std::bit_cast<uint64_t>(value));
}
void TBVXMemoryStream::WriteCurrency(int64_t value) {
    // The value comes already scaled by 10,000, so 1.5 arrives as 15000; the bytes are those of
    // WriteInt64.
    WriteUnsigned(static_cast<uint64_t>(value));
}

uint8_t TBVXMemoryStream::ReadByte() {
    return ReadUnsigned<uint8_t>();
}
bool TBVXMemoryStream::ReadBoolean() {
    // Any nonzero byte reads as true, although WriteBoolean stores 1.
    return ReadUnsigned<uint8_t>() != 0;
}
int16_t TBVXMemoryStream::ReadSmallInt() {
    return static_cast<int16_t>(ReadUnsigned<uint16_t>());
}
uint16_t TBVXMemoryStream::ReadWord() {
    return ReadUnsigned<uint16_t>();
}
int64_t TBVXMemoryStream::ReadInt64() {
    return static_cast<int64_t>(ReadUnsigned<uint64_t>());
}
double TBVXMemoryStream::ReadFloat() {
    return std::bit_cast<double>(ReadUnsigned<uint64_t>());
}
int64_t TBVXMemoryStream::ReadCurrency() {
    return static_cast<int64_t>(ReadUnsigned<uint64_t>());
}

void TBVXMemoryStream::WritePrefixed(const uint8_t* data, size_t dataLength, int32_t length,
                                     bool isShort) {
    const int32_t whole = CheckedCount(dataLength, "Written value exceeds 2 GB");
    if (length < 0 || length > whole) Fail("Written length exceeds the value's own length");
    // A length of 0 stands for the whole value, so a caller cannot ask for an empty part of a
    // longer one.
    if (length == 0) length = whole;
    if (isShort && length > 65535) Fail("Written value is too long for a 16-bit length prefix");
    const int32_t prefix = isShort ? 2 : 4;
    // Prefix and value are prepared in one step, so a failed growth leaves no lone prefix. "abc"
    // with the long prefix takes 7 bytes: 03 00 00 00, then the text.
    const int32_t end = PrepareWriteEnd(static_cast<int64_t>(prefix) + length);
    if (isShort)
        StoreLE(Memory + FPosition, static_cast<uint16_t>(length));
    else
        StoreLE(Memory + FPosition, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(Memory + FPosition + prefix, data, static_cast<size_t>(length));
    FPosition = end;
}

void TBVXMemoryStream::WriteString(const std::string& s, int32_t length, bool isShort) {
    WritePrefixed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), length, isShort);
}

void TBVXMemoryStream::WriteByteArray(const TBVXBytes& b, int32_t length, bool isShort) {
    WritePrefixed(b.data(), b.size(), length, isShort);
}

int32_t TBVXMemoryStream::ReadPrefixLength(bool isShort) {
    const int32_t prefix = isShort ? static_cast<int32_t>(ReadWord()) : ReadInteger();
    // Remaining is taken after the prefix was read. A prefix of 10 with 6 bytes left gives 6; a
    // negative or missing one gives 0.
    return std::max(0, std::min(prefix, Remaining()));
}

void TBVXMemoryStream::ReadString(std::string& s, bool isShort) {
    const int32_t n = ReadPrefixLength(isShort);
    TakeString(s, n);
}

void TBVXMemoryStream::ReadByteArray(TBVXBytes& b, bool isShort) {
    const int32_t n = ReadPrefixLength(isShort);
    TakeBytes(b, n);
}

void TBVXMemoryStream::TakeString(std::string& s, int32_t n) {
    // Callers must already have limited n to the bytes remaining, as nothing is checked here. With
    // n at 0 the target is emptied and the position stays.
    if (n <= 0) {
        s.clear();
        return;
    }
    s.assign(reinterpret_cast<const char*>(Memory + FPosition), static_cast<size_t>(n));
    FPosition += n;
}

void TBVXMemoryStream::TakeBytes(TBVXBytes& b, int32_t n) {
    if (n <= 0) {
        b.clear();
        return;
    }
    b.assign(Memory + FPosition, Memory + FPosition + n);
    FPosition += n;
}

void TBVXMemoryStream::WriteFixed(const uint8_t* data, size_t dataLength, int32_t n,
                                  uint8_t filler) {
    if (n <= 0) return;
    const int32_t end = PrepareWriteEnd(n);
    // A longer value is cut and a shorter one padded: with n = 4, "abcdef" is stored as "abcd" and
    // "ab" as "ab" with two fillers.
    const size_t copied = std::min(dataLength, static_cast<size_t>(n));
    // Skipped for an empty value, whose data pointer may be null.
    if (copied > 0) std::memcpy(Memory + FPosition, data, copied);
    std::memset(Memory + FPosition + copied, filler, static_cast<size_t>(n) - copied);
    FPosition = end;
}

void TBVXMemoryStream::WriteFixedString(const std::string& s, int32_t n) {
    WriteFixed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), n, ' ');
}

void TBVXMemoryStream::WriteFixedLengthBytes(const TBVXBytes& b, int32_t n) {
    WriteFixed(b.data(), b.size(), n, 0);
}

int32_t TBVXMemoryStream::FixedReadCount(int32_t n) const {
    return std::max(0, std::min(n, Remaining()));
}

void TBVXMemoryStream::ReadFixedString(std::string& s, int32_t n) {
    // The padding is not stripped: "ab" written with n = 4 comes back with its two trailing
    // spaces.
    TakeString(s, FixedReadCount(n));
}

void TBVXMemoryStream::ReadFixedLengthBytes(TBVXBytes& b, int32_t n) {
    // The result is shorter than n when the stream ends first, and zero fillers stay in it.
    TakeBytes(b, FixedReadCount(n));
}

}  // namespace dbengine
