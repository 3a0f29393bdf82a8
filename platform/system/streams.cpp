// The platform's streams over memory, files and strings.
#include "platform/system/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// The position a seek asks for, or -1 when it lies before the start.
int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning
                       ? 0
                       : (origin == TSeekOrigin::soCurrent ? position : size);
    // The test comes before the addition because signed overflow is undefined. Bases are not
    // negative, so only a positive offset can overflow.
    if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return -1;
    int64_t target = base + offset;
    return target < 0 ? -1 : target;
}

}  // namespace

// ---- TStream ----

int64_t TStream::Size() {
    // The size is what a seek to the end answers. The position is read first and put back
    // afterwards, so the caller sees no movement.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {
    // A stream class that does not override this has a fixed size.
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    // A count of 0 succeeds without calling Read. After a short read the bytes already moved stay
    // in the buffer and the position is not taken back.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 rewinds the source, whereas another count starts at its current position. An
    // empty source leaves count at 0, so nothing is copied and the answer is 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t result = count;
    constexpr int32_t kChunk = 61440;
    // The buffer is no larger than the copy needs; count must not be negative, as it sizes the
    // buffer.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
    while (count > 0) {
        // 100000 bytes go as 61440 and then 38560. If the source ends early ReadBuffer raises, and
        // the chunks already written stay in this stream.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(count, kChunk));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return result;
}

// ---- TMemoryStream ----

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    int64_t size = Size();
    // The position may lie beyond the end after a seek; such a read moves nothing.
    if (count <= 0 || FPosition >= size) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - FPosition));
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int64_t end = FPosition + count;
    // Growing fills with zeros, which also covers a gap left by a seek: writing 2 bytes at
    // position 10 of a 4-byte stream gives 12 bytes, with 4 to 9 zero. A write inside the content
    // overwrites it and keeps the size.
    if (end > Size()) FData.resize(static_cast<size_t>(end), 0);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t target = SeekTarget(FPosition, Size(), offset, origin);
    // The error is raised before FPosition is assigned, so a failed seek leaves the position
    // alone.
    if (target < 0) throw EStreamError("Stream seek error");
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size cannot be negative");
    FData.resize(static_cast<size_t>(newSize), 0);
    if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    int64_t size = stream.Size();
    // The bytes go into a separate buffer that replaces FData only once complete, so a read error
    // leaves the old content in place.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size) {
        // One transfer counts in int32_t, so larger content goes in several pieces.
        int32_t n = static_cast<int32_t>(
            std::min<int64_t>(size - done, std::numeric_limits<int32_t>::max()));
        stream.ReadBuffer(data.data() + done, n);
        done += n;
    }
    FData = std::move(data);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
    // Writing starts at the target's current position; this stream's own FPosition is neither used
    // nor moved.
    int64_t done = 0, size = static_cast<int64_t>(FData.size());
    while (done < size) {
        int32_t n = static_cast<int32_t>(
            std::min<int64_t>(size - done, std::numeric_limits<int32_t>::max()));
        stream.WriteBuffer(FData.data() + done, n);
        done += n;
    }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
    // The whole mask is compared, so share flags, which lie in the low byte, are not taken for
    // fmCreate.
    if ((mode & fmCreate) == fmCreate) {
        // The file is opened for reading as well, so what was written can be read back through the
        // same stream. The permissions 0644 are further reduced by the process's umask.
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FHandle < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        return;
    }
    // The low two bits choose the access; share flags fall outside them, so fmOpenRead |
    // fmShareDenyWrite (0x0020) still gives O_RDONLY.
    int access =
        (mode & 3) == fmOpenWrite ? O_WRONLY : ((mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY);
    FHandle = ::open(fileName.c_str(), access | O_CLOEXEC);
    if (FHandle < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int32_t done = 0;
    // The system may deliver fewer bytes than asked, so the loop goes on until count is reached,
    // the file ends or an error occurs. A call interrupted by a signal is repeated. An error shows
    // only as a short count, which ReadBuffer turns into an exception.
    while (done < count) {
        ssize_t n = ::read(FHandle, static_cast<uint8_t*>(buffer) + done,
                           static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int32_t done = 0;
    // Partial writes are continued from where they stopped, as in Read; an error ends the loop
    // with a short count, which WriteBuffer reports.
    while (done < count) {
        ssize_t n = ::write(FHandle, static_cast<const uint8_t*>(buffer) + done,
                            static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning
                     ? SEEK_SET
                     : (origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
    // The operating system holds the position of the file; this class keeps no copy, so Position()
    // is also an lseek.
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (r < 0) throw EStreamError("Stream seek error");
    return static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
    int64_t pos = Position();
    if (newSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EStreamError("Cannot change the size of file \"" + FFileName + "\"");
    // ftruncate does not move the file offset, so a position beyond the new end is pulled back
    // here, matching the memory and string streams.
    if (pos > newSize) Seek(newSize, TSeekOrigin::soBeginning);
}

// ---- TStringStream ----

int32_t TStringStream::Read(void* buffer, int32_t count) {
    int64_t size = static_cast<int64_t>(FDataString.size());
    if (count <= 0 || FPosition >= size) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - FPosition));
    std::memcpy(buffer, FDataString.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TStringStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int64_t end = FPosition + count;
    // Seek and SetSize keep FPosition within the string, so the resize only adds bytes that the
    // copy below overwrites.
    if (end > static_cast<int64_t>(FDataString.size()))
        FDataString.resize(static_cast<size_t>(end), '\0');
    std::memcpy(FDataString.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t size = static_cast<int64_t>(FDataString.size());
    int64_t target = SeekTarget(FPosition, size, offset, origin);
    if (target < 0) throw EStreamError("Stream seek error");
    // Unlike TMemoryStream, a target beyond the end is cut to the end: seeking to 10 in a 4-byte
    // string answers 4.
    FPosition = std::min(target, size);
    return FPosition;
}

void TStringStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size cannot be negative");
    FDataString.resize(static_cast<size_t>(newSize), '\0');
    if (FPosition > newSize) FPosition = newSize;
}

std::string TStringStream::ReadString(int32_t count) {
    int64_t size = static_cast<int64_t>(FDataString.size());
    // A negative count gives an empty string, and a count past the end gives what is left. At the
    // very end substr receives a start equal to the size, which is allowed.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, size - FPosition));
    std::string r = FDataString.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
    FPosition += n;
    return r;
}

}  // namespace platform
