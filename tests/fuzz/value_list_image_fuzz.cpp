// Fuzzing the value-list and string-list images: any bytes load into a list,
// are cut where they end or are refused, never a crash or a leak; loaded
// lists compare with themselves, with their copies and with lists that have
// empty positions, and write images that read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/valuelists.h"
#include "platform/system/object.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Bytes;
using fuzzing::Check;
using fuzzing::Fill;

// An owning list that makes the values its kinds table names, position by
// position (kinds repeat; 0 makes nothing and leaves the position empty).
class TKindList : public dbengine::TBVXValues {
  public:
    explicit TKindList(std::vector<uint8_t> AKinds) : FKinds(std::move(AKinds)) {}

    dbengine::TBVXValue* CreateValue(int32_t Index) override {
        if (FKinds.empty()) return nullptr;
        const uint8_t k = FKinds[static_cast<size_t>(Index) % FKinds.size()];
        const uint32_t type = k % 15;
        if (type == 0) return nullptr;
        auto* v = new dbengine::TBVXContainedValue();
        v->SetDataType(type);
        // Subtypes: variable, fixed, GUID, CLOB and the interval qualifiers.
        static const int32_t kSubTypes[] = {0, 130, 140, 150, 2, 4, 6, 8, 24, 120, 248};
        v->SetSubType(kSubTypes[(k >> 4) % (sizeof(kSubTypes) / sizeof(kSubTypes[0]))]);
        v->SetLength((k >> 6) * 5);
        v->SetScale(k % 5);
        return v;
    }

  private:
    std::vector<uint8_t> FKinds;
};

// A key list over another list's values, every other column descending.
class TKey : public dbengine::TBVXKeyValues {
  public:
    uint32_t GetKeyCollation(int32_t) override { return 0; }
    bool IsKeyDescending(int32_t Index) override { return Index % 2 == 1; }
    int32_t GetRowID() override { return FRowID; }
    void SetRowID(int32_t ID) override { FRowID = ID; }

  private:
    int32_t FRowID = 0;
};

// A comparison either answers -1, 0 or 1 or refuses a conversion (1011).
int32_t Compared(dbengine::TBVXValues& A, dbengine::TBVXValues& B, int32_t Partial) {
    try {
        const int32_t r = A.Compare(B, Partial, Partial % 2 == 1);
        Check(r >= -1 && r <= 1);
        return r;
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 1011);
        return 2;
    } catch (const platform::Exception& e) {
        // A number beyond what the kind compared in holds.
        Check(std::string(e.what()) == "Invalid floating point operation");
        return 2;
    }
}

void FuzzValueList(const uint8_t* Data, size_t Size) {
    // The first byte says how many kind bytes follow; the rest is the image.
    const size_t kinds = std::min<size_t>(Data[0] % 16, Size - 1);
    TKindList list(std::vector<uint8_t>(Data + 1, Data + 1 + kinds));
    dbengine::TBVXMemoryStream image;
    Fill(image, Data + 1 + kinds, Size - 1 - kinds);
    try {
        list.LoadFromStream(image);
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 1011);
        return;
    } catch (const platform::Exception& e) {
        // A Decimal count that its scale rounds beyond the 64-bit range.
        Check(std::string(e.what()) == "Invalid floating point operation");
        return;
    }
    Check(list.Count() >= 0 && list.Count() <= list.Capacity());
    Check(static_cast<int64_t>(list.Count()) <= static_cast<int64_t>(Size));

    // Written and read back into a list of the same kinds: the same image.
    dbengine::TBVXMemoryStream first;
    list.SaveToStream(first);
    TKindList copy(std::vector<uint8_t>(Data + 1, Data + 1 + kinds));
    first.SetPosition(0);
    copy.LoadFromStream(first);
    dbengine::TBVXMemoryStream second;
    copy.SaveToStream(second);
    Check(Bytes(second) == Bytes(first));

    // Comparisons, with the same values as keys and with a list of holes.
    const int32_t partial = Data[Size - 1] % 4;
    Check(Compared(list, list, 0) == 0);
    Compared(list, copy, partial);
    TKey key, other;
    key.SetCount(list.Count());
    key.Assign(list);
    other.SetCount(copy.Count());
    other.Assign(copy);
    Compared(key, other, partial);
    // An empty position ends a list for comparing, as its count would.
    dbengine::TBVXValues holes;
    holes.SetCount(list.Count());
    int32_t compared = 0;
    while (compared < key.Count() && key.Values[static_cast<size_t>(compared)] != nullptr)
        ++compared;
    Check(Compared(list, holes, partial) == 0);
    Check(Compared(holes, key, partial) == 0);
    Check(Compared(key, holes, partial) == (compared == 0 ? 0 : -1));
}

void FuzzStringList(const uint8_t* Data, size_t Size) {
    dbengine::TBVXStringsList list;
    list.Add("kept");
    dbengine::TBVXMemoryStream image;
    Fill(image, Data, Size);
    try {
        list.LoadFromStream(image);
    } catch (const platform::Exception&) {
        // A count the image cannot hold leaves the list as it was.
        Check(list.Count == 1 && list.Items[0] == "kept");
        Check(image.Position() == 0);
        return;
    }
    Check(list.Count >= 0 && list.Count <= list.Capacity);
    dbengine::TBVXMemoryStream first;
    list.SaveToStream(first);
    dbengine::TBVXStringsList copy;
    first.SetPosition(0);
    copy.LoadFromStream(first);
    Check(first.Remaining() == 0);
    Check(copy.Count == list.Count);
    for (int32_t i = 0; i < list.Count; ++i)
        Check(copy.Items[static_cast<size_t>(i)] == list.Items[static_cast<size_t>(i)]);
    // The comma text reads back item for item.
    std::string comma;
    for (int32_t i = 0; i < list.Count; ++i)
        comma += (i > 0 ? "," : "") + list.QuoteItem(list.Items[static_cast<size_t>(i)]);
    dbengine::TBVXStringsList parsed;
    parsed.SetCommaText(comma);
    // (A trailing empty item adds nothing to a comma text.)
    if (list.Count > 0 && !list.Items[static_cast<size_t>(list.Count - 1)].empty()) {
        Check(parsed.Count == list.Count);
        for (int32_t i = 0; i < list.Count; ++i)
            Check(parsed.Items[static_cast<size_t>(i)] == list.Items[static_cast<size_t>(i)]);
    }
}

}  // namespace

// The first byte's low bit chooses the list: value list or string list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1u << 20)) return 0;
    if (Data[0] & 0x80)
        FuzzStringList(Data + 1, Size - 1);
    else
        FuzzValueList(Data, Size);
    return 0;
}
