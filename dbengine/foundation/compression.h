// Compression manager: compresses and decompresses engine data between two
// memory streams in the zlib format (deflate data, Adler-32 trailer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/foundation/stream.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

// The most bytes any one compressed stream of the engine inflates to: a
// compressed BLOB value, a published-update record, an update-file entry. The
// formats keep only the compressed size and deflate may expand a thousandfold,
// so this is what bounds the memory a file from elsewhere can take.
constexpr int32_t BVX_UNCOMPRESS_CAP = 256 * 1024 * 1024;

// TBVXCompressionManager: every session (and the server's engine manager)
// owns one; client/server messages and compressed table data pass through it.
//
// Ownership: the manager owns its deflate and inflate working state, made by
// the constructor and freed by the destructor; the streams are borrowed for
// the call and must be two different streams.
// Threading: none; one manager serves the one session or connection that
// owns it.
// Failures: EBVXException 1200 "An error occurred while compressing data
// (%s)" for a level outside 0..9 or a failing compressor; 1201 "An error
// occurred while uncompressing data (%s)" for damaged, truncated or foreign
// input, or output beyond the size the caller expects or allows, the inner
// text naming the finding; 1200 too for Source holding more than
// UncompressLimit bytes, so that nothing is written that would be refused
// when read. Dest's own failures (a lent buffer that would have to
// grow) pass unchanged. Nothing is restored after a failure: Dest holds what
// was written, Source stands behind what was read.
class TBVXCompressionManager : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor without arguments.
    using ClassRef = platform::TClassRef<TBVXCompressionManager>;
    static const ClassRef& ClassType();

    // Progress event (Done, Total). Nothing in the engine assigns it and the
    // compressor does not report progress; DoProgress calls it when assigned.
    std::function<void(int32_t Done, int32_t Total)> OnProgress;

    // Create: level 6, working state for both directions.
    TBVXCompressionManager();
    ~TBVXCompressionManager() override;

    TBVXCompressionManager(const TBVXCompressionManager&) = delete;
    TBVXCompressionManager& operator=(const TBVXCompressionManager&) = delete;

    // ---- virtual operations, in slot order ----
    // Raise 1200 and 1201 with Message as the inner text. An override must
    // raise too.
    virtual void RaiseCompressError(const std::string& Message);
    virtual void RaiseUncompressError(const std::string& Message);
    virtual void DoProgress(int32_t Done, int32_t Total);

    // 0 stores, 1 to 9 trade speed for size; 6 after construction.
    int32_t CompressionLevel() const { return FCompressionLevel; }
    // Level 0..9 becomes CompressionLevel; any other value raises 1200
    // "Invalid compression level" and leaves the level unchanged.
    void SetCompressionLevel(int32_t Level);

    // Compresses Source's bytes from its position to its end into one
    // complete zlib stream written at Dest's position (Dest grows). Source
    // ends at its end; Dest's position stands behind what was written. More
    // than UncompressLimit bytes raise 1200 "Uncompressed data exceeds <n>
    // bytes" before anything is written.
    void CompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest);
    // Raises 1200 "Uncompressed data exceeds <n> bytes" when Size is above
    // UncompressLimit: what a caller stores as it is, beside what it
    // compresses, is held to the same bound.
    void CheckUncompressedSize(int64_t Size);
    // Reads one zlib stream (window up to 32,768 bytes, no preset
    // dictionary) from Source's position and writes the inflated bytes at
    // Dest's position. Source stands just behind the stream's trailer; bytes
    // after it are left unread. Inflation stops with 1201 "Uncompressed data
    // exceeds <n> bytes" as soon as the output would pass UncompressLimit;
    // nothing beyond that limit is inflated or written.
    void UncompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest);
    // The same for a caller that knows the size it expects (a stored BLOB's
    // size, a message's declared length): inflation stops with 1201 past
    // ExpectedSize (or past UncompressLimit, when that is lower). Fewer bytes
    // than expected are not an error here; the caller compares.
    void UncompressStream(TBVXMemoryStream& Source, TBVXMemoryStream& Dest, int32_t ExpectedSize);

    // The most bytes one UncompressStream may give, and the most one
    // CompressStream takes; BVX_UNCOMPRESS_CAP after construction. A session
    // may lower it; an owner that reads messages of its own framing (the
    // comms manager) sets its own bound. A negative value counts as 0.
    int32_t UncompressLimit() const { return FUncompressLimit; }
    void SetUncompressLimit(int32_t Limit);
    // The last UncompressStream stopped at its limit (rather than at damaged
    // data), so a caller can tell a size refusal from corruption.
    bool LimitReached() const { return FLimitReached; }

  private:
    struct TWorkingState;

    // Calls the raising operation; should an override return, raises anyway.
    [[noreturn]] void FailCompress(const std::string& Message);
    [[noreturn]] void FailUncompress(const std::string& Message);

    int32_t FCompressionLevel = 6;
    int32_t FUncompressLimit = BVX_UNCOMPRESS_CAP;
    bool FLimitReached = false;
    std::unique_ptr<TWorkingState> FState;
};

}  // namespace dbengine
