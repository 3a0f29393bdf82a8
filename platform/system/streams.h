// The platform's streams: the abstract byte stream, memory, file and string
// streams. Positions and sizes are 64-bit; one transfer is at most 2^31-1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace platform {

class EStreamError : public Exception {
  public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A byte stream. Read and Write move the position and answer the number of
// bytes moved; ReadBuffer and WriteBuffer raise EReadError "Stream read
// error" and EWriteError "Stream write error" when fewer bytes move.
// Not thread-safe.
class TStream : public TObject {
  public:
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Answers the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t value) { Seek(value, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies count bytes from source's position; a count of 0 copies the
    // whole of source from its start. Answers the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory, owned by the stream. Seeking
// beyond the end is allowed; a later write fills the gap with zeros.
class TMemoryStream : public TStream {
  public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    // Changes the size; the position is kept unless it lies beyond the end.
    void SetSize(int64_t newSize) override;

    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    void Clear();
    // The whole of stream (from its start) becomes the content; position 0.
    void LoadFromStream(TStream& stream);
    // Writes the whole content to stream.
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

  private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// File open modes: one of fmCreate or fmOpenRead/Write/ReadWrite; the share
// flags are accepted and ignored.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

// A stream over a file. fmCreate makes or truncates the file (EFCreateError
// "Cannot create file "<name>". <reason>"); the open modes raise
// EFOpenError "Cannot open file "<name>". <reason>". The file is closed when
// the stream is freed.
class TFileStream : public TStream {
  public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Raises EStreamError when the file cannot be resized.
    void SetSize(int64_t newSize) override;
    const std::string& FileName() const { return FFileName; }

  private:
    std::string FFileName;
    int FHandle = -1;
};

// A stream over a string of bytes held by the stream.
class TStringStream : public TStream {
  public:
    explicit TStringStream(std::string data = std::string()) : FDataString(std::move(data)) {}
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    const std::string& DataString() const { return FDataString; }
    // Reads up to count bytes from the position as a string.
    std::string ReadString(int32_t count);
    void WriteString(const std::string& s) { Write(s.data(), static_cast<int32_t>(s.size())); }

  private:
    std::string FDataString;
    int64_t FPosition = 0;
};

}  // namespace platform
