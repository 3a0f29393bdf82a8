// The shared file's critical section held for the life of a scope, around a
// seek and the read or write that follows it, and the copy of bytes from one
// file to another that holds one file's section at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dbengine/foundation/files.h"

namespace dbengine {

// Enters the section of Stream's file (nothing for nullptr) and leaves it
// when the scope ends, also on failure.
class TBVXFileSection {
  public:
    explicit TBVXFileSection(TBVXFileStream* AStream) : Stream(AStream) {
        if (Stream) Stream->EnterFile();
    }
    ~TBVXFileSection() {
        if (Stream) Stream->LeaveFile();
    }
    TBVXFileSection(const TBVXFileSection&) = delete;
    TBVXFileSection& operator=(const TBVXFileSection&) = delete;

  private:
    TBVXFileStream* Stream;
};

// Copies Count bytes of Source from SourceOffset to Dest at DestOffset, in
// pieces, each read under Source's section and written under Dest's: no two
// files' sections are held at once (see the lock order in threads.h). The
// caller keeps others from writing either file meanwhile (its locks). The
// count copied; less when a read or write falls short.
inline int64_t CopyFileRange(TBVXFileStream& Source, int64_t SourceOffset, TBVXFileStream& Dest,
                             int64_t DestOffset, int64_t Count) {
    constexpr int64_t kPiece = 65536;
    std::vector<uint8_t> Piece(static_cast<size_t>(std::clamp<int64_t>(Count, 0, kPiece)));
    int64_t Copied = 0;
    while (Copied < Count) {
        const auto Length = static_cast<int32_t>(std::min<int64_t>(Count - Copied, kPiece));
        {
            TBVXFileSection Section(&Source);
            if (Source.Seek(SourceOffset + Copied, 0) != SourceOffset + Copied ||
                Source.Read(Piece.data(), Length) != Length)
                break;
        }
        TBVXFileSection Section(&Dest);
        if (Dest.Seek(DestOffset + Copied, 0) != DestOffset + Copied ||
            Dest.Write(Piece.data(), Length) != Length)
            break;
        Copied += Length;
    }
    return Copied;
}

}  // namespace dbengine
