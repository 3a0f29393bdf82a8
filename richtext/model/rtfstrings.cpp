// A text block read and written as a string list.
#include "richtext/model/rtfstrings.h"

#include "platform/system/codepage.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

// Runs an edit and then asks for one reformat, even if the edit throws, since paragraphs may
// already have changed by then. While updates are locked it asks for none; SetUpdateState(false)
// makes up for that.
template <class Body>
void TLXORtfStrings::Reformatting(Body body) {
    try {
        body();
    } catch (...) {
        if (!FLocked) RequestReformat();
        throw;
    }
    if (!FLocked) RequestReformat();
}

// Walks the paragraph chain from the start, so the cost grows with the index. A negative index,
// one past the end or a missing block throws.
TParagraph* TLXORtfStrings::ParAt(int32_t index) const {
    if (index >= 0) {
        int32_t i = 0;
        for (TParagraph* p = FBlock ? FBlock->FirstPar : nullptr; p; p = p->Next(), ++i)
            if (i == index) return p;
    }
    throw platform::EStringListError("Wrong Index");
}

int32_t TLXORtfStrings::GetCount() const {
    int32_t count = 0;
    for (TParagraph* p = FBlock ? FBlock->FirstPar : nullptr; p; p = p->Next()) ++count;
    return count;
}

// A CodePage of 0 means the system's ANSI code page, here and in Widen.
std::string TLXORtfStrings::Get(int32_t index) const {
    TParagraph* par = ParAt(index);
    if (CodePage != 0) return par->GetAnsiText(static_cast<int32_t>(CodePage));
    return platform::WideToMultiByte(platform::CP_ACP, par->GetPlainText());
}

std::u16string TLXORtfStrings::Widen(const std::string& s) const {
    if (CodePage != 0) return AnsiToWide(static_cast<int32_t>(CodePage), s);
    return platform::MultiByteToWide(platform::CP_ACP, s);
}

// The character attribute index given to new text; 0 when there is no document or it has no
// writing attributes.
uint32_t TLXORtfStrings::WritingWord() const {
    TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    return doc && doc->WritingAttributes() ? doc->WritingAttributes()->GetCharAttrIndex() : 0;
}

void TLXORtfStrings::RequestReformat() const {
    TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    if (doc) doc->RequestReformat(false);
}

// Unlocking always requests a reformat, whether or not anything was edited meanwhile.
void TLXORtfStrings::SetUpdateState(bool updating) {
    FLocked = updating;
    if (!updating) RequestReformat();
}

void TLXORtfStrings::Put(int32_t index, const std::string& s) {
    TParagraph* par = ParAt(index);
    // Table and row paragraphs keep their content; the call is silently ignored for them.
    if (par->IsTableOrRowPar()) return;
    par->SetText(platform::MultiByteToWide(platform::CP_ACP, s), WritingWord());
    if (!FLocked) RequestReformat();
}

// An empty block has its first paragraph reused, so no blank paragraph is left ahead of the text.
// Otherwise a new one goes in front of before, or at the end when before is null.
TParagraph* TLXORtfStrings::NewPar(TParagraph* before, const std::string& s) {
    TParagraph* par = nullptr;
    if (FBlock->IsEmpty()) {
        par = FBlock->GetFirstPar();
        par->ClearText(true);
    } else {
        par = FBlock->InsertNewPar(before, kParTypeDiv);
    }
    par->SetText(Widen(s), WritingWord());
    return par;
}

int32_t TLXORtfStrings::Add(const std::string& s) {
    int32_t answer = 0;
    Reformatting([&] {
        // Must be taken before NewPar fills the block, as the answer depends on the earlier state.
        const bool empty = FBlock->IsEmpty();
        NewPar(nullptr, s);
        answer = empty ? 0 : GetCount() - 1;
    });
    return answer;
}

void TLXORtfStrings::AddStrings(const platform::TStrings& strings) {
    if (strings.Count() == 0) return;
    Reformatting([&] {
        // The whole list shares one reformat request instead of one per string.
        for (int32_t i = 0; i < strings.Count(); ++i) NewPar(nullptr, strings.Strings(i));
    });
}

void TLXORtfStrings::Clear() {
    if (FBlock) FBlock->Clear(false);
}

void TLXORtfStrings::Delete(int32_t index) {
    // With no paragraphs this does nothing, whatever the index; otherwise a bad index throws from
    // ParAt.
    if (!FBlock || !FBlock->FirstPar) return;
    ParAt(index)->DeletePar();
}

void TLXORtfStrings::Insert(int32_t index, const std::string& s) {
    Reformatting([&] {
        TParagraph* before = nullptr;
        // With three paragraphs, index 0 or below inserts before the first, 2 before the third,
        // and 3 or more appends, so ParAt never sees a bad index here.
        if (!FBlock->IsEmpty() && index < GetCount())
            before = index <= 0 ? FBlock->FirstPar : ParAt(index);
        NewPar(before, s);
    });
}

}  // namespace richtext
