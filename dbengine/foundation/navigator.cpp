// Navigator: the walk that brings a navigator back onto an acceptable row.
#include "dbengine/foundation/navigator.h"

namespace dbengine {

bool TBVXNavigator::IsRowAccepted(int32_t /*RowID*/, int32_t /*Direction*/, bool& Stop) {
    Stop = false;
    return true;
}

bool TBVXNavigator::First(bool& /*Restart*/) {
    return true;
}

bool TBVXNavigator::Last(bool& /*Restart*/) {
    return true;
}

namespace {

// The walks of Resync: the first towards the end of Direction, the second
// back towards the other end.
enum class TWalk { Found, Stopped, Restarted, Exhausted };

}  // namespace

void TBVXNavigator::Resync(int32_t Direction, bool& Restart) {
    if (Resyncing) return;
    Resyncing = true;
    try {
        const bool forward = Direction <= BVX_NAVIGATE_FORWARD;
        // Walks while the flag of its end is clear; Found leaves the
        // navigator on an accepted row.
        auto walk = [&](bool Ahead) {
            const int32_t direction = Ahead ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD;
            bool stop = false;
            while (!(Ahead ? FEOF : FBOF)) {
                if (IsRowAccepted(GetRowID(), direction, stop)) return TWalk::Found;
                if (stop) return TWalk::Stopped;
                if (Ahead)
                    Next(Restart);
                else
                    Prior(Restart);
                if (Restart) return TWalk::Restarted;
            }
            return TWalk::Exhausted;
        };
        // Settled: on an accepted row, or the walk must start over.
        bool settled = false;
        if (GetRowCount() > 0) {
            const bool savedBOF = FBOF;
            const bool savedEOF = FEOF;
            TWalk first = walk(forward);
            if (first == TWalk::Found) {
                if (forward)
                    FBOF = savedBOF;
                else
                    FEOF = savedEOF;
                settled = true;
            } else if (first != TWalk::Restarted) {
                TWalk second = walk(!forward);
                if (second == TWalk::Found) {
                    // Found on the way back: the navigator stays marked at
                    // the end it reached first.
                    if (forward) {
                        FBOF = savedBOF;
                        FEOF = true;
                    } else {
                        FBOF = true;
                        FEOF = savedEOF;
                    }
                    settled = true;
                }
                if (second == TWalk::Restarted) settled = true;
            } else {
                settled = true;
            }
        }
        if (!settled) {
            ClearCurrentRow();
            FBOF = true;
            FEOF = true;
        }
    } catch (...) {
        Resyncing = false;
        throw;
    }
    Resyncing = false;
}

}  // namespace dbengine
