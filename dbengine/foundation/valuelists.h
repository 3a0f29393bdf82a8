// Value lists and key values: ordered lists of typed values that compare
// position by position (index keys, range limits, searches) and stream as a
// count followed by the value images.
#pragma once

#include <cstdint>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/values.h"
#include "platform/system/object.h"

namespace dbengine {

using TBVXValuesArray = std::vector<TBVXValue*>;

class TBVXKeyValues;
class TBVXRowValues;

// TBVXValues: an ordered list of values, owning them or not.
//
// Ownership: an owning list (OwnsValues true, fixed at construction) frees
// its values with itself and in FreeValues, SetCapacity and LoadFromStream;
// a non-owning list must not outlive the values it refers to. Delete and
// Clear never free.
// Threading: one session's thread; nothing is locked.
// Failures: an index outside the list raises platform::Exception; value
// operations pass their EBVXException on.
//
// The virtual operations are declared in their slot order.
class TBVXValues : public platform::TObject {
  public:
    bool FOwnsValues = true;
    TBVXValuesArray Values;  // slots from Count up to the capacity hold nothing

    // Create: an owning list.
    TBVXValues();
    TBVXValues(const TBVXValues&) = delete;
    TBVXValues& operator=(const TBVXValues&) = delete;
    ~TBVXValues() override;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }

    // ---- virtual operations, in slot order ----
    // The value for position Index when an owning list needs one while
    // loading; none in the base. The caller owns the result.
    virtual TBVXValue* CreateValue(int32_t Index);
    virtual bool OwnsValues();
    // Sets Count only (the capacity grows when the caller has not made it
    // large enough).
    virtual void SetCount(int32_t N);
    // Appends; an owning list takes Value over.
    virtual void Add(TBVXValue* Value);
    // Inserts before Index (0..Count).
    virtual void Insert(int32_t Index, TBVXValue* Value);
    // Removes position Index without freeing the value.
    virtual void Delete(int32_t Index);
    // Empties every position without freeing; Count becomes 0.
    virtual void Clear();
    virtual void SetAllNull();
    // An owning list assigns Other's values into its own positions; any
    // other list takes Other's references. Count never changes.
    virtual void Assign(TBVXValues& Other);
    // Position by position up to the shorter count; the first difference
    // decides, so a shorter Other matches every list that starts with it. An
    // empty position ends a list for comparing, as its count would.
    virtual int32_t Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase);
    // int32 Count, then each value's image.
    virtual void SaveToStream(TBVXMemoryStream& Stream);
    // Reads Count and the images into the positions; an owning list makes
    // missing values with CreateValue, but only while the stream still holds
    // bytes: a count the image cannot back is cut where the images end. A
    // position that stays empty reads the NULL marker SaveToStream writes for
    // it; at the image of a datum it has no value for, the list ends.
    virtual void LoadFromStream(TBVXMemoryStream& Stream);
    // This list as a row's values or as a key, nullptr when it is not one:
    // the hot copies and comparisons ask it instead of searching the type.
    virtual TBVXRowValues* AsRowValues();
    virtual TBVXKeyValues* AsKeyValues();

    // Capacity := N rounded up to a multiple of 8; positions beyond a smaller
    // capacity are freed (owning list) or dropped.
    void SetCapacity(int32_t N);
    // Frees every value (owning list) from the last position to the first;
    // Count becomes 0.
    void FreeValues();

  protected:
    explicit TBVXValues(bool AOwnsValues);
    // Frees (owning list) or empties the positions From..To-1, last first.
    void ReleaseRange(int32_t From, int32_t To);

    int32_t FCount = 0;
    int32_t FCapacity = 0;
};

// The positions of a list that take part in a comparison: those before its
// first empty slot (a load can leave one: an owning list whose CreateValue
// makes nothing, a non-owning list that skips a position). An empty slot ends
// the list as its count would, so the count rule decides from there.
int32_t ComparedCount(const TBVXValues& List);
// One position of a list comparison: text values compare under Collation and
// IgnoreCase, with the partial length only at Other's last position; other
// kinds plainly.
int32_t ComparePosition(TBVXValue& V, TBVXValue& O, bool LastOfOther, int32_t PartialLength,
                        bool IgnoreCase, uint32_t Collation);

// TBVXKeyValues: the key of an index row, with a collation and a descending
// flag per key column and the row ID the key belongs to. The base refers to
// values owned elsewhere; subclasses that create their own values own them.
class TBVXKeyValues : public TBVXValues {
  public:
    TBVXKeyValues();

    bool OwnsValues() override;
    void Assign(TBVXValues& Other) override;
    // As the list compare, with each column's key collation and direction.
    // A key list with values sorts before an empty one; two empty key lists
    // are equal. There is no tie-break on the row ID.
    int32_t Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase) override;
    // The list image followed by the int32 row ID.
    void SaveToStream(TBVXMemoryStream& Stream) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    TBVXKeyValues* AsKeyValues() override;

    // ---- added virtual operations ----
    virtual uint32_t GetKeyCollation(int32_t Index) = 0;
    virtual bool IsKeyDescending(int32_t Index) = 0;
    virtual int32_t GetRowID() = 0;
    virtual void SetRowID(int32_t ID) = 0;

  protected:
    explicit TBVXKeyValues(bool AOwnsValues);
};

}  // namespace dbengine
