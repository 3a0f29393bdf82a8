// Value lists and key values: capacity, positions, assignment, key-by-key
// comparison and the stream image.
#include "dbengine/foundation/valuelists.h"

#include <algorithm>

#include "dbengine/foundation/common.h"
#include "platform/system/object.h"

namespace dbengine {

namespace {

[[noreturn]] void RaiseIndexError(int32_t Index) {
    throw platform::Exception("Value list index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

int32_t ComparedCount(const TBVXValues& List) {
    const int32_t count = List.Count();
    for (int32_t i = 0; i < count; ++i)
        if (List.Values[static_cast<size_t>(i)] == nullptr) return i;
    return count;
}

int32_t ComparePosition(TBVXValue& V, TBVXValue& O, bool LastOfOther, int32_t PartialLength,
                        bool IgnoreCase, uint32_t Collation) {
    if (V.IsTextKind()) return V.Compare(O, LastOfOther ? PartialLength : 0, IgnoreCase, Collation);
    return V.Compare(O, 0, false, 0);
}

TBVXValues::TBVXValues() : TBVXValues(true) {}

TBVXValues::TBVXValues(bool AOwnsValues) : FOwnsValues(AOwnsValues) {}

TBVXValues::~TBVXValues() {
    if (FOwnsValues) FreeValues();
}

TBVXValue* TBVXValues::CreateValue(int32_t /*Index*/) {
    return nullptr;
}

bool TBVXValues::OwnsValues() {
    return FOwnsValues;
}

void TBVXValues::SetCount(int32_t N) {
    N = std::max(N, 0);
    if (N > FCapacity) SetCapacity(N);
    FCount = N;
}

void TBVXValues::ReleaseRange(int32_t From, int32_t To) {
    for (int32_t i = To - 1; i >= From; --i) {
        if (FOwnsValues) delete Values[i];
        Values[i] = nullptr;
    }
}

void TBVXValues::SetCapacity(int32_t N) {
    const int32_t capacity = RoundUpToMultiple(std::max(N, 0), 8);
    if (capacity == FCapacity) return;
    if (capacity < FCapacity) {
        if (capacity < FCount) {
            ReleaseRange(capacity, FCount);
            FCount = capacity;
        }
        // Slots past Count may still hold values of an earlier, larger count.
        ReleaseRange(std::max(capacity, FCount), FCapacity);
    }
    Values.resize(static_cast<size_t>(capacity), nullptr);
    FCapacity = capacity;
}

void TBVXValues::FreeValues() {
    ReleaseRange(0, FCapacity);
    FCount = 0;
}

void TBVXValues::Add(TBVXValue* Value) {
    SetCapacity(FCount + 1);
    Values[FCount] = Value;
    ++FCount;
}

void TBVXValues::Insert(int32_t Index, TBVXValue* Value) {
    if (Index < 0 || Index > FCount) RaiseIndexError(Index);
    SetCapacity(FCount + 1);
    for (int32_t i = FCount; i > Index; --i) Values[i] = Values[i - 1];
    Values[Index] = Value;
    ++FCount;
}

void TBVXValues::Delete(int32_t Index) {
    if (FCount == 0) return;
    if (Index < 0 || Index >= FCount) RaiseIndexError(Index);
    for (int32_t i = Index; i < FCount - 1; ++i) Values[i] = Values[i + 1];
    Values[FCount - 1] = nullptr;
    --FCount;
}

void TBVXValues::Clear() {
    for (int32_t i = 0; i < FCount; ++i) Values[i] = nullptr;
    FCount = 0;
}

void TBVXValues::SetAllNull() {
    for (int32_t i = 0; i < FCount; ++i)
        if (Values[i]) Values[i]->SetNull(true);
}

void TBVXValues::Assign(TBVXValues& Other) {
    if (&Other == this) return;
    if (FOwnsValues) {
        const int32_t n = std::min(FCount, Other.FCount);
        for (int32_t i = 0; i < n; ++i)
            if (Values[i] && Other.Values[i]) Values[i]->Assign(*Other.Values[i]);
        return;
    }
    if (Other.FCount > FCapacity) SetCapacity(Other.FCount);
    for (int32_t i = 0; i < Other.FCount; ++i) Values[i] = Other.Values[i];
    for (int32_t i = FCount; i < FCapacity; ++i) Values[i] = nullptr;
}

int32_t TBVXValues::Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase) {
    const int32_t others = ComparedCount(Other);
    const int32_t n = std::min(ComparedCount(*this), others);
    for (int32_t i = 0; i < n; ++i) {
        TBVXValue& v = *Values[i];
        const int32_t r = ComparePosition(v, *Other.Values[i], i == others - 1, PartialLength,
                                          IgnoreCase, v.Collation);
        if (r != 0) return r;
    }
    return 0;
}

void TBVXValues::SaveToStream(TBVXMemoryStream& Stream) {
    Stream.WriteInteger(FCount);
    for (int32_t i = 0; i < FCount; ++i) {
        if (Values[i])
            Values[i]->SaveToStream(Stream);
        else
            Stream.WriteByte(1);  // an empty position reads back as NULL
    }
}

void TBVXValues::LoadFromStream(TBVXMemoryStream& Stream) {
    const int32_t old = FCount;
    // Every value image takes at least one byte: a count beyond what the
    // stream holds comes from a damaged image and is cut to it.
    const int32_t stated = Stream.ReadInteger();
    const int32_t n = std::clamp(stated, 0, std::max(Stream.Remaining(), 0));
    // Positions beyond the new count go before the array can shrink, so that
    // none is lost unfreed.
    if (n < old) ReleaseRange(n, old);
    FCount = n;
    SetCapacity(n);
    for (int32_t i = 0; i < n; ++i) {
        if (Values[i] == nullptr && FOwnsValues) {
            // A value is made only for an image that is there, so that a
            // damaged count never fills memory with values of nothing.
            if (Stream.Remaining() <= 0) {
                ReleaseRange(i, n);
                FCount = i;
                break;
            }
            Values[i] = CreateValue(i);
        }
        if (Values[i]) {
            Values[i]->LoadFromStream(Stream);
            continue;
        }
        // A position that stays empty takes what SaveToStream writes for one,
        // a NULL marker. The datum of a value it has none for, of a kind
        // unknown here, cannot be stepped over: the list ends before it.
        if (Stream.Remaining() <= 0 || Stream.ReadByte() != 0) continue;
        ReleaseRange(i, n);
        FCount = i;
        break;
    }
}

// ---------------------------------------------------------------------------
// TBVXKeyValues

TBVXRowValues* TBVXValues::AsRowValues() {
    return nullptr;
}

TBVXKeyValues* TBVXValues::AsKeyValues() {
    return nullptr;
}

TBVXKeyValues::TBVXKeyValues() : TBVXValues(false) {}

TBVXKeyValues* TBVXKeyValues::AsKeyValues() {
    return this;
}

TBVXKeyValues::TBVXKeyValues(bool AOwnsValues) : TBVXValues(AOwnsValues) {}

bool TBVXKeyValues::OwnsValues() {
    return FOwnsValues;
}

void TBVXKeyValues::Assign(TBVXValues& Other) {
    TBVXValues::Assign(Other);
    if (TBVXKeyValues* key = Other.AsKeyValues()) SetRowID(key->GetRowID());
}

int32_t TBVXKeyValues::Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase) {
    const int32_t mine = ComparedCount(*this);
    const int32_t others = ComparedCount(Other);
    const int32_t n = std::min(mine, others);
    // A key with nothing to compare on either side sorts first.
    if (n == 0) return -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = ComparePosition(*Values[i], *Other.Values[i], i == others - 1,
                                          PartialLength, IgnoreCase, GetKeyCollation(i));
        if (r != 0) return IsKeyDescending(i) ? -r : r;
    }
    return 0;
}

void TBVXKeyValues::SaveToStream(TBVXMemoryStream& Stream) {
    TBVXValues::SaveToStream(Stream);
    Stream.WriteInteger(GetRowID());
}

void TBVXKeyValues::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXValues::LoadFromStream(Stream);
    SetRowID(Stream.ReadInteger());
}

}  // namespace dbengine
