// The shared file's critical section held for the life of a scope, around a
// seek and the read or write that follows it.
#pragma once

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

}  // namespace dbengine
