// The base of every row navigator: its BOF and EOF flags and Resync, which
// puts a navigator back on an acceptable row after its current row went away
// or stopped qualifying.
#pragma once

#include <cstdint>

#include "platform/system/object.h"

namespace dbengine {

// Directions of the navigator's walks.
constexpr int32_t BVX_NAVIGATE_FORWARD = 1;
constexpr int32_t BVX_NAVIGATE_BACKWARD = 2;

// TBVXNavigator: abstract.
//
// Restart: the moves set it when the data under the navigator changed while
// it moved (another session changed the table); the caller then starts its
// walk over from the beginning.
// Threading: one cursor's thread; nothing here locks.
class TBVXNavigator : public platform::TObject {
  public:
    // BOF and EOF: before the first row, after the last.
    bool FBOF = false;
    bool FEOF = false;
    bool Resyncing = false;

    void SetBOF(bool Value) { FBOF = Value; }
    void SetEOF(bool Value) { FEOF = Value; }

    // ---- virtual operations, in slot order ----
    virtual int32_t GetRowCount() = 0;
    virtual void ClearCurrentRow() = 0;
    // Whether the row may be shown; Stop true says no further row in
    // Direction can be accepted either. Base: accepted, Stop false.
    virtual bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop);
    // The current row's ID, 0 when there is none.
    virtual int32_t GetRowID() = 0;
    virtual bool SetToRow(int32_t Row, bool& Restart) = 0;
    virtual void SetToPosition(int32_t N, bool& Restart) = 0;
    virtual bool First(bool& Restart);  // base: true
    virtual void Next(bool& Restart) = 0;
    virtual void Prior(bool& Restart) = 0;
    virtual bool Last(bool& Restart);  // base: true
    // Onto the nearest acceptable row, forward first (Direction 0 or 1) or
    // backward first (2 and above); with none, no current row and both
    // flags set. A nested call does nothing.
    virtual void Resync(int32_t Direction, bool& Restart);
};

}  // namespace dbengine
