// The document's named variables: look-ups by name and kind, display names,
// and what clearing the document does to them.
#include "richtext/model/docvariables.h"

#include <algorithm>

#include "platform/system/sysutils.h"

namespace richtext {

// ---- TLXORTFExtraDataItem ----

TLXORTFExtraDataItem::TLXORTFExtraDataItem(platform::TCollection* collection)
    : TCollectionItem(collection), FData(std::make_unique<platform::TMemoryStream>()) {}

// The description is built once, on the first call, and shared by every collection. Its factory
// makes each new item a TLXORTFExtraDataItem, which the unchecked casts in GetItem and AddItem
// rely on.
const platform::TCollectionItemClass& TLXORTFExtraDataItem::ItemClass() {
    static const platform::TCollectionItemClass kClass(
        "TLXORTFExtraDataItem", nullptr,
        [](platform::TCollection* c) -> std::unique_ptr<platform::TCollectionItem> {
            return std::make_unique<TLXORTFExtraDataItem>(c);
        });
    return kClass;
}

// Name, Kind, Options and SubType stay, so Find still returns the emptied variable.
void TLXORTFExtraDataItem::Clear() {
    Text.clear();
    FData->Clear();
}

// Only the content that matches Kind counts: a text variable whose stream holds bytes but whose
// Text is empty still shows as empty. Name "Title" with Text "A" gives 'Title= "A"'.
std::string TLXORTFExtraDataItem::GetDisplayName() const {
    if (Kind == TLXORTFExtraDataKind::lxoxkText && !Text.empty())
        return Name + "= \"" + Text + "\"";
    if (Kind == TLXORTFExtraDataKind::lxoxkBinary && FData->Size() > 0)
        return Name + " (" + platform::IntToStr(FData->Size()) + " Bytes)";
    return Name + " <empty>";
}

void TLXORTFExtraDataItem::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TLXORTFExtraDataItem*>(source);
    if (!other) {
        // A null source ends up here too, since the cast yields null for it.
        TCollectionItem::Assign(source);
        return;
    }
    // Without this return, self-assignment would empty the stream below before its bytes could be
    // copied.
    if (other == this) return;
    Name = other->Name;
    Text = other->Text;
    Kind = other->Kind;
    Options = other->Options;
    SubType = other->SubType;
    FData->Clear();
    if (Kind == TLXORTFExtraDataKind::lxoxkBinary) {
        const int64_t size = other->FData->Size();
        const uint8_t* bytes = other->FData->Memory();
        // The count passed to WriteBuffer is 32-bit, so the data goes over in blocks of at most 1
        // GiB: 2.5 GiB takes blocks of 1, 1 and 0.5 GiB. With size 0 the loop does not run and the
        // source pointer is never used.
        for (int64_t done = 0; done < size;) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(size - done, int64_t{1} << 30));
            FData->WriteBuffer(bytes + done, n);
            done += n;
        }
        // Writing leaves the position at the end; rewinding lets a reader start at the first byte.
        FData->SetPosition(0);
    }
}

// ---- TLXORTFExtraDataCollection ----

TLXORTFExtraDataCollection::TLXORTFExtraDataCollection(platform::TPersistent* owner)
    : TCollection(TLXORTFExtraDataItem::ItemClass()), FOwner(owner) {}

TLXORTFExtraDataItem* TLXORTFExtraDataCollection::GetItem(int32_t index) const {
    return static_cast<TLXORTFExtraDataItem*>(Items(index));
}

// Kind is part of the key, so a text and a binary variable may share a name. The scan is linear.
TLXORTFExtraDataItem* TLXORTFExtraDataCollection::Find(const std::string& name,
                                                       TLXORTFExtraDataKind kind) const {
    for (int32_t i = 0; i < Count(); ++i) {
        TLXORTFExtraDataItem* item = GetItem(i);
        if (item->Kind == kind && platform::SameText(item->Name, name)) return item;
    }
    return nullptr;
}

std::string TLXORTFExtraDataCollection::GetText(const std::string& name) const {
    const TLXORTFExtraDataItem* item = Find(name, TLXORTFExtraDataKind::lxoxkText);
    return item ? item->Text : std::string();
}

// Does not check for duplicates; callers run Find first. The collection owns the returned item.
TLXORTFExtraDataItem* TLXORTFExtraDataCollection::AddItem(const std::string& name,
                                                          TLXORTFExtraDataKind kind) {
    auto* item = static_cast<TLXORTFExtraDataItem*>(Add());
    item->Name = name;
    item->Kind = kind;
    return item;
}

// An empty value blanks an existing variable but does not remove it.
void TLXORTFExtraDataCollection::SetText(const std::string& name, const std::string& value) {
    if (TLXORTFExtraDataItem* item = Find(name, TLXORTFExtraDataKind::lxoxkText))
        item->Text = value;
    else if (!value.empty())
        AddItem(name, TLXORTFExtraDataKind::lxoxkText)->Text = value;
}

// Unlike SetText, this adds a missing variable even when the value is empty.
void TLXORTFExtraDataCollection::AddText(const std::string& name, const std::string& value,
                                         bool append) {
    TLXORTFExtraDataItem* item = Find(name, TLXORTFExtraDataKind::lxoxkText);
    if (!item) {
        AddItem(name, TLXORTFExtraDataKind::lxoxkText)->Text = value;
        return;
    }
    if (append)
        item->Text += value;
    else
        item->Text = value;
}

// An existing variable comes back with its data and stream position untouched.
TLXORTFExtraDataItem* TLXORTFExtraDataCollection::GetDataItem(const std::string& name) {
    TLXORTFExtraDataItem* item = Find(name, TLXORTFExtraDataKind::lxoxkBinary);
    return item ? item : AddItem(name, TLXORTFExtraDataKind::lxoxkBinary);
}

// Kind is ignored; only the name decides, ignoring case.
bool TLXORTFExtraDataCollection::IsInfoName(const TLXORTFExtraDataItem& item) {
    static const char* const kInfoNames[] = {"Title",    "Subject",  "Author",    "Keywords",
                                             "Operator", "DocComm",  "Generator", "Manager",
                                             "Company",  "Category", "HLinkBase"};
    for (const char* name : kInfoNames)
        if (platform::SameText(item.Name, name)) return true;
    return false;
}

void TLXORTFExtraDataCollection::ClearVariables() {
    // Deleting shifts later items down, so going backwards keeps the unvisited indexes valid.
    // Going forwards, deleting item 0 would move item 1 into its place and the loop would skip it.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TLXORTFExtraDataItem* item = GetItem(i);
        // Tested first, so this option wins when both are set.
        if (item->Options.Contains(TLXORTFExtraDataOption::lxoxDoNotClear)) continue;
        if (item->Options.Contains(TLXORTFExtraDataOption::lxoxDoNotRemoveOnClear))
            item->Clear();
        else
            Delete(i);
    }
}

}  // namespace richtext
