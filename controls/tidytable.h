// The tidying table: a table component that trims the text values a user
// changed and stores NULL for empty ones on every post, and that can open
// itself when an operation needs it open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/access/tablecomponent.h"
#include "platform/system/bits.h"
#include "platform/system/classes.h"

namespace controls {

// TzuvTable: a TBVXTable that remembers, from one post or cancel to the
// next, which string and memo fields were changed, and tidies those on post
// while RTrimStrings or NullEmptyStrings is set: a string field that is not
// NULL loses its trailing blanks (RTrimStrings), a memo its trailing blanks
// (RTrimMemos), and either becomes NULL when it is then empty
// (NullEmptyStrings). Read-only fields and fields of other types are left
// alone; with both RTrimStrings and NullEmptyStrings off nothing is tidied.
//
// Ownership: owns the bit list of changed fields (one bit per field index).
// Threading: the user-interface thread, like every dataset.
// Failures: what the table component raises; with AllowAutoOpen, what
// opening the table raises where an operation needed it open.
class TzuvTable : public dbengine::TBVXTable {
  public:
    explicit TzuvTable(platform::TComponent* AOwner);
    ~TzuvTable() override;
    std::string ClassName() const override { return "TzuvTable"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    bool RTrimStrings() const { return FRTrimStrings; }
    void SetRTrimStrings(bool Value) { FRTrimStrings = Value; }
    bool NullEmptyStrings() const { return FNullEmptyStrings; }
    void SetNullEmptyStrings(bool Value) { FNullEmptyStrings = Value; }
    bool RTrimMemos() const { return FRTrimMemos; }
    void SetRTrimMemos(bool Value) { FRTrimMemos = Value; }
    bool AllowAutoOpen() const { return FAllowAutoOpen; }
    void SetAllowAutoOpen(bool Value) { FAllowAutoOpen = Value; }

    // Opens the table first when AllowAutoOpen is set and it is closed.
    void CheckActive() const override;
    // Notes a change of a string, memo or formatted-memo field (data or
    // internally calculated) before the inherited handling.
    void DataEvent(platform::TDataEvent Event, intptr_t Info) override;

  protected:
    // Tidies the changed fields, then writes the record.
    void InternalPost() override;
    // Both forget the changed fields.
    void DoAfterPost() override;
    void DoAfterCancel() override;

  private:
    void Tidy();

    std::unique_ptr<platform::TBits> FChanged;
    bool FRTrimStrings = true;
    bool FNullEmptyStrings = true;
    bool FRTrimMemos = false;
    bool FAllowAutoOpen = false;
};

}  // namespace controls
