// The character attribute stack, and how a paragraph loads it for a
// position: default entry, the paragraph's (or its row's and table's)
// character codes, and the pairs opened before the position.
#include "richtext/model/attrstack.h"

#include <algorithm>
#include <cstddef>

#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr int32_t kStackGrowth = 10;
constexpr uint32_t kAnyUser = TLXORTFStyleCollection::kAnyUser;

// The style sheet whose styles pairs apply; nullptr without one.
TLXORTFStyleCollection* StyleSheetOf(const TLXORTFDataCollection* document) {
    const TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
    return props ? props->StyleSheet() : nullptr;
}

// The holder of the style an object's style name picks: hyperlinks and
// bookmarks ask for the name as a class of "A" first, SPAN objects for the
// name as a class of "SPAN", all others for the name itself.
TLXOTextStyle* StyleForClass(TLXORTFStyleCollection& sheet, const TLXOTextObj& obj) {
    switch (obj.Type) {
        case TLXOTextObjType::lxoobjHyperlink:
        case TLXOTextObjType::lxoobjBookmark:
            if (TLXOTextStyle* style = sheet.FindTextStyle(obj.Class, "A", kAnyUser)) return style;
            return sheet.FindTextStyle(obj.Class, std::string(), kAnyUser);
        case TLXOTextObjType::lxoobjSPANStyle:
            return sheet.FindTextStyle(obj.Class, "SPAN", kAnyUser);
        default:
            return sheet.FindTextStyle(obj.Class, std::string(), kAnyUser);
    }
}

}  // namespace

TLXOCharAttrStack::TLXOCharAttrStack(TLXORTFDataCollection* document) : FDocument(document) {}

void TLXOCharAttrStack::Push() {
    if (FCount == Capacity()) {
        FStack.resize(FStack.size() + kStackGrowth);
        FIds.resize(FIds.size() + kStackGrowth, 0);
    }
    FStack[static_cast<size_t>(FCount)] = Current;
    FIds[static_cast<size_t>(FCount)] = 0;
    ++FCount;
}

bool TLXOCharAttrStack::Pop() {
    if (FCount == 0) return false;
    --FCount;
    Current = FStack[static_cast<size_t>(FCount)];
    return true;
}

int32_t TLXOCharAttrStack::IdAt(int32_t index) const {
    return index >= 0 && index < FCount ? FIds[static_cast<size_t>(index)] : 0;
}

void TLXOCharAttrStack::Clear() {
    FCount = 0;
    for (std::vector<int32_t>& open : FUntagged) open.clear();
    Current = TLXOCharAttrEntry{};
    Used = false;
}

bool TLXOCharAttrStack::MergeObjectLook(const TLXOTextObj* obj, bool codeObject) {
    TLXORTFStyleCollection* sheet = StyleSheetOf(FDocument);
    if (!sheet) return false;
    TLXOTextStyle* style = nullptr;
    if (codeObject)
        style = sheet->FindTextStyle(obj->Name, std::string(), kAnyUser);
    else if (!obj->Class.empty() && obj->Paragraph())
        style = StyleForClass(*sheet, *obj);
    if (!style) return false;
    style->MergeCharAttrs(Current, true, true);
    return true;
}

bool TLXOCharAttrStack::CloseUntagged(TLXOTextObjType kind) {
    const size_t k = static_cast<size_t>(kind);
    if (k >= FUntagged.size() || FUntagged[k].empty()) return false;
    const int32_t depth = FUntagged[k].back();
    FUntagged[k].pop_back();
    return depth != 0 && depth == FCount && Pop();
}

bool TLXOCharAttrStack::ApplyTextObject(const TLXOTextObj* obj) {
    if (!obj) return false;
    if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
        const bool codeObject =
            obj->Type == TLXOTextObjType::lxoobjCode && FDocument &&
            FDocument->HasFormatOption(TLXOFormatOptionEx2::lxofCodeObjectCheckParStyles);
        const bool look = obj->Style() || !obj->Class.empty() || codeObject;
        if (obj->Tag == 0) {
            const size_t k = static_cast<size_t>(obj->Type);
            if (k >= FUntagged.size()) FUntagged.resize(k + 1);
            FUntagged[k].push_back(look ? FCount + 1 : 0);
        }
        if (!look) return false;
        Push();
        FIds[static_cast<size_t>(FCount - 1)] = obj->Tag;
        const bool found = MergeObjectLook(obj, codeObject);
        if (TLXOTextStyle* own = obj->Style()) {
            own->MergeCharAttrs(Current, true, true);
            return true;
        }
        return found;
    }
    if (!obj->HasMode(TLXOTextObjMode::lxomClosing)) return false;
    if (obj->Tag == 0) return CloseUntagged(obj->Type);
    return FCount > 0 && FIds[static_cast<size_t>(FCount - 1)] == obj->Tag && Pop();
}

// ---- The paragraph's side ----

void TParagraph::PrepareCharAttrStack(TLXOCharAttrStack& stack, int32_t position) {
    stack.Clear();
    // The paragraph's own document; the stack's for a paragraph outside a
    // block.
    TLXORTFDataCollection* doc = Doc() ? Doc() : stack.Document();
    if (doc) doc->GetDefaultCharEntry(stack.Current);
    // The character attributes of the paragraph's style chain come first,
    // then its own codes: a style that sets a font, a size or bold shows in
    // every character that does not decide otherwise.
    if (!MergeCharAttrs(stack.Current, true, true)) {
        // A table's codes are the outer ones: the row's override them.
        if (TParagraph* row = Row()) {
            if (TParagraph* table = row->Parent())
                table->MergeCharAttrs(stack.Current, false, true);
            row->MergeCharAttrs(stack.Current, false, true);
        }
    }
    stack.Used = stack.Current.Mask != 0;
    if (doc && doc->HasFormatOption(TLXOFormatOption::lxoDontUseSPANStyles)) return;
    if (FState.Has(kParNoObjectStyles) || FTextObjects.empty()) return;
    // Object numbers beyond the characters belong to no character.
    const int32_t limit = std::min(FCount, static_cast<int32_t>(FObjNumbers.size()));
    const int32_t end = std::clamp(position, 0, limit);
    bool contributed = false;
    for (int32_t i = 0; i < end; ++i) {
        const uint16_t number = FObjNumbers[static_cast<size_t>(i)];
        if (number == 0) continue;
        if (stack.ApplyTextObject(GetObjectByNumber(number))) contributed = true;
    }
    if (!contributed && end == limit) FState.Include(kParNoObjectStyles);
}

}  // namespace richtext
