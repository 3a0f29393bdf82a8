// Compression manager over zlib: one deflate and one inflate stream kept for
// the manager's lifetime, output passed to the destination in bounded chunks.
#include "dbengine/foundation/compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

// zlib format with a 32,768-byte window.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
// Output goes through a buffer of this size; the destination stream is the
// only place that grows.
constexpr uInt kChunkSize = 65536;
constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

// zlib's finding with its first letter in upper case ("Invalid block type").
std::string Finding(const z_stream& z, const char* otherwise) {
    std::string text = z.msg != nullptr && z.msg[0] != '\0' ? z.msg : otherwise;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

// The unread bytes of a memory stream from its position (none when the
// position lies at or beyond its end).
int32_t Unread(const TBVXMemoryStream& s) {
    return std::max(0, s.Remaining());
}

// The finding for data beyond a limit, compressing or inflating alike.
std::string ExceedsText(int64_t Limit) {
    return "Uncompressed data exceeds " + std::to_string(Limit) + " bytes";
}

}  // namespace

struct TBVXCompressionManager::TWorkingState {
    z_stream Deflater{};
    z_stream Inflater{};
    int32_t DeflaterLevel = -1;  // -1: the deflater is not set up
    bool InflaterReady = false;
    std::vector<uint8_t> Chunk = std::vector<uint8_t>(kChunkSize);

    ~TWorkingState() {
        if (DeflaterLevel >= 0) deflateEnd(&Deflater);
        if (InflaterReady) inflateEnd(&Inflater);
    }
};

const TBVXCompressionManager::ClassRef& TBVXCompressionManager::ClassType() {
    static const ClassRef ref(
        "TBVXCompressionManager", nullptr,
        platform::MakeFactory<TBVXCompressionManager, TBVXCompressionManager>());
    return ref;
}

TBVXCompressionManager::TBVXCompressionManager() : FState(std::make_unique<TWorkingState>()) {
    if (deflateInit2(&FState->Deflater, FCompressionLevel, Z_DEFLATED, kWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    FState->DeflaterLevel = FCompressionLevel;
    if (inflateInit2(&FState->Inflater, kWindowBits) != Z_OK) throw std::bad_alloc();
    FState->InflaterReady = true;
}

TBVXCompressionManager::~TBVXCompressionManager() = default;

void TBVXCompressionManager::RaiseCompressError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::CompressError, {Message});
}

void TBVXCompressionManager::RaiseUncompressError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::UncompressError, {Message});
}

void TBVXCompressionManager::DoProgress(int32_t Done, int32_t Total) {
    if (OnProgress) OnProgress(Done, Total);
}

void TBVXCompressionManager::FailCompress(const std::string& Message) {
    RaiseCompressError(Message);
    RaiseError(TBVXErrorMessage::CompressError, {Message});
}

void TBVXCompressionManager::FailUncompress(const std::string& Message) {
    RaiseUncompressError(Message);
    RaiseError(TBVXErrorMessage::UncompressError, {Message});
}

void TBVXCompressionManager::SetCompressionLevel(int32_t Level) {
    if (Level < 0 || Level > 9) FailCompress("Invalid compression level");
    FCompressionLevel = Level;
}

void TBVXCompressionManager::CompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest) {
    if (&Source == &Dest) throw platform::Exception("Cannot compress a memory stream into itself");
    const int32_t available = Unread(Source);
    CheckUncompressedSize(available);
    z_stream& z = FState->Deflater;
    if (FState->DeflaterLevel != FCompressionLevel) {
        // A new level takes a new deflater; the old one is gone either way.
        if (FState->DeflaterLevel >= 0) deflateEnd(&z);
        FState->DeflaterLevel = -1;
        z = z_stream{};
        if (deflateInit2(&z, FCompressionLevel, Z_DEFLATED, kWindowBits, kMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            FailCompress(Finding(z, "Insufficient memory"));
        FState->DeflaterLevel = FCompressionLevel;
    } else if (deflateReset(&z) != Z_OK) {
        FailCompress(Finding(z, "Stream error"));
    }

    z.next_in = available > 0 ? Source.Memory + Source.Position() : nullptr;
    z.avail_in = static_cast<uInt>(available);
    uint8_t* chunk = FState->Chunk.data();
    for (;;) {
        z.next_out = chunk;
        z.avail_out = kChunkSize;
        const int rc = deflate(&z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            FailCompress(Finding(z, "Stream error"));
        const int32_t produced = static_cast<int32_t>(kChunkSize - z.avail_out);
        if (produced > 0) {
            if (Dest.Position() + static_cast<int64_t>(produced) > kMaxStreamSize)
                FailCompress("Compressed data too large");
            Dest.Write(chunk, produced);
        }
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && produced == 0) FailCompress(Finding(z, "Stream error"));
    }
    Source.SetPosition(Source.Size());
}

void TBVXCompressionManager::CheckUncompressedSize(int64_t Size) {
    if (Size > FUncompressLimit) FailCompress(ExceedsText(FUncompressLimit));
}

void TBVXCompressionManager::SetUncompressLimit(int32_t Limit) {
    FUncompressLimit = std::max(Limit, 0);
}

void TBVXCompressionManager::UncompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest) {
    UncompressStream(Source, Dest, FUncompressLimit);
}

void TBVXCompressionManager::UncompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest,
                                              int32_t ExpectedSize) {
    if (&Source == &Dest)
        throw platform::Exception("Cannot uncompress a memory stream into itself");
    FLimitReached = false;
    z_stream& z = FState->Inflater;
    if (inflateReset(&z) != Z_OK) FailUncompress(Finding(z, "Stream error"));

    // The output may not pass the limit, nor what Dest can hold from its
    // position. The inflater is given room for one byte beyond the limit at
    // most, so that a stream inflating past it is stopped at once.
    const int64_t limit = std::min<int64_t>(std::clamp(ExpectedSize, 0, FUncompressLimit),
                                            kMaxStreamSize - static_cast<int64_t>(Dest.Position()));
    int64_t written = 0;
    const int32_t start = Source.Position();
    const int32_t available = Unread(Source);
    z.next_in = available > 0 ? Source.Memory + start : nullptr;
    z.avail_in = static_cast<uInt>(available);
    uint8_t* chunk = FState->Chunk.data();
    for (;;) {
        const uInt room = static_cast<uInt>(std::min<int64_t>(kChunkSize, limit - written + 1));
        z.next_out = chunk;
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const int32_t consumed = available - static_cast<int32_t>(z.avail_in);
        if (consumed > 0) Source.SetPosition(static_cast<int64_t>(start) + consumed);
        const int32_t produced = static_cast<int32_t>(room - z.avail_out);
        if (written + produced > limit) {
            FLimitReached = true;
            FailUncompress(ExceedsText(limit));
        }
        if (produced > 0) {
            Dest.Write(chunk, produced);
            written += produced;
        }
        switch (rc) {
            case Z_STREAM_END:
                return;
            case Z_OK:
                break;
            case Z_BUF_ERROR:
                // No progress with all input taken: the stream stops short.
                FailUncompress("Incomplete or truncated data");
            case Z_NEED_DICT:
                FailUncompress("Missing dictionary");
            case Z_DATA_ERROR:
                FailUncompress(Finding(z, "Data error"));
            case Z_MEM_ERROR:
                FailUncompress("Insufficient memory");
            default:
                FailUncompress(Finding(z, "Stream error"));
        }
    }
}

}  // namespace dbengine
