// The tidying table: changed text fields trimmed and emptied ones nulled on
// post, and the automatic open.
#include "controls/tidytable.h"

#include "dbengine/access/componentprops.h"
#include "platform/data/dataset.h"
#include "platform/data/fieldbuffers.h"
#include "platform/system/sysutils.h"

namespace controls {

namespace {

using platform::TFieldType;

// DataEvent and Tidy both choose fields through this test and the next one, so a type added here
// is noted and tidied alike.
bool IsStringType(TFieldType Type) {
    return Type == TFieldType::ftString;
}

// Other BLOB types fail both tests, so their bytes are never read or rewritten as text.
bool IsMemoType(TFieldType Type) {
    return Type == TFieldType::ftMemo || Type == TFieldType::ftFmtMemo;
}

}  // namespace

// The bit list starts with size 0, meaning that no field has changed.
TzuvTable::TzuvTable(platform::TComponent* AOwner)
    : dbengine::TBVXTable(AOwner), FChanged(std::make_unique<platform::TBits>()) {}

TzuvTable::~TzuvTable() = default;

const platform::TComponentClass& TzuvTable::ComponentClass() {
    // Built on the first call and kept, so every caller gets a reference to the same object.
    static const platform::TComponentClass kClass(
        "TzuvTable", &dbengine::TBVXTable::ComponentClass(),
        platform::MakeFactory<TzuvTable, platform::TComponent, platform::TComponent*>());
    return kClass;
}

const platform::TPropList& TzuvTable::PublishedProperties() const {
    using C = TzuvTable;
    using dbengine::FlagProp;
    static const platform::TPropList kList = [] {
        // The inherited list comes from a temporary table without an owner, because this
        // initializer runs once and has no instance of its own. The last argument of each FlagProp
        // below equals the member's initial value in the header; change the two together.
        platform::TPropList L = dbengine::TBVXTable(nullptr).PublishedProperties();
        L.push_back(FlagProp<C>(
            "RTrimStrings", [](const C& T) { return T.RTrimStrings(); },
            [](C& T, bool V) { T.SetRTrimStrings(V); }, true));
        L.push_back(FlagProp<C>(
            "NullEmptyStrings", [](const C& T) { return T.NullEmptyStrings(); },
            [](C& T, bool V) { T.SetNullEmptyStrings(V); }, true));
        L.push_back(FlagProp<C>(
            "RTrimMemos", [](const C& T) { return T.RTrimMemos(); },
            [](C& T, bool V) { T.SetRTrimMemos(V); }, false));
        L.push_back(FlagProp<C>(
            "AllowAutoOpen", [](const C& T) { return T.AllowAutoOpen(); },
            [](C& T, bool V) { T.SetAllowAutoOpen(V); }, false));
        return L;
    }();
    return kList;
}

void TzuvTable::CheckActive() const {
    // The check is a query in the dataset's protocol; opening on demand is
    // this component's whole point, so it changes the table here.
    if (FAllowAutoOpen && !Active()) const_cast<TzuvTable*>(this)->Open();
    // Runs in either case: a table that is still closed, as with AllowAutoOpen off, is refused
    // here.
    dbengine::TBVXTable::CheckActive();
}

void TzuvTable::DataEvent(platform::TDataEvent Event, intptr_t Info) {
    // Info carries the changed field's address; with 0 there is no field to note.
    if (Event == platform::TDataEvent::deFieldChange && Info != 0) {
        const auto* Field = reinterpret_cast<const platform::TField*>(Info);
        const platform::TFieldKind Kind = Field->FieldKind();
        const TFieldType Type = Field->DataType();
        if ((Kind == platform::TFieldKind::fkData ||
             Kind == platform::TFieldKind::fkInternalCalc) &&
            (IsStringType(Type) || IsMemoType(Type))) {
            // The position in Fields() is the bit number, and Tidy uses it to find the field
            // again.
            const int32_t Index = Field->Index();
            if (Index >= 0) FChanged->SetBits(Index, true);
        }
    }
    dbengine::TBVXTable::DataEvent(Event, Info);
}

// Works on the current record just before it is written. With both string switches on, a changed "
// " is trimmed to "" and then cleared to NULL; "word  " is stored as "word".
void TzuvTable::Tidy() {
    if (!FRTrimStrings && !FNullEmptyStrings) return;
    const int32_t Count = FieldCount();
    // The list reaches only as far as the highest field noted, so fields beyond its size count as
    // unchanged.
    for (int32_t i = 0; i < Count && i < FChanged->Size(); ++i) {
        if (!FChanged->Bits(i)) continue;
        platform::TField* Field = Fields().Fields(i);
        if (Field->ReadOnly() || Field->IsNull()) continue;
        const TFieldType Type = Field->DataType();
        bool Trim = false;
        if (IsStringType(Type)) {
            Trim = FRTrimStrings;
        } else if (IsMemoType(Type)) {
            Trim = FRTrimMemos;
        } else {
            continue;
        }
        std::string Value = Field->AsString();
        if (Trim) {
            std::string Trimmed = platform::TrimRight(Value);
            // Trimming only removes characters at the end, so equal sizes mean equal text and the
            // field need not be written again.
            if (Trimmed.size() != Value.size()) {
                Field->SetAsString(Trimmed);
                // The test for empty text below must see the trimmed value, or blanks alone would
                // never become NULL.
                Value = std::move(Trimmed);
            }
        }
        if (FNullEmptyStrings && Value.empty()) Field->Clear();
    }
}

void TzuvTable::InternalPost() {
    // Must come before the inherited call, which writes the record. If that call raises, the marks
    // remain, and a repeated post tidies the same fields.
    Tidy();
    dbengine::TBVXTable::InternalPost();
}

void TzuvTable::DoAfterPost() {
    // Forgets before the inherited step, so a field changed during that step stays noted for the
    // next post.
    FChanged->SetSize(0);
    dbengine::TBVXTable::DoAfterPost();
}

void TzuvTable::DoAfterCancel() {
    // The cancelled values are gone; a mark left here would make the next post tidy a field the
    // user did not change in that edit.
    FChanged->SetSize(0);
    dbengine::TBVXTable::DoAfterCancel();
}

}  // namespace controls
