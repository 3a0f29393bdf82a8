// The spell-as-you-go binding of one editor: the engine's word check chained
// through the spell-check service, and the two restarts of checking.
#include "richtext/ui/spellbinding.h"

#include "platform/spell/spell.h"
#include "platform/system/codepage.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

constexpr uint32_t kCheckMarks = kAttrWordSpellChecked | kAttrWordMisspelled;

// The block the engine shows, else the body.
TLXORTFDataBlock* ShownBlock(TLXORTFEnginePaint* engine) {
    if (TLXORTFDataBlock* block = engine->GetDisplayedBlock()) return block;
    return engine->HasRTFData() ? engine->GetBodyBlock() : nullptr;
}

}  // namespace

TLRXAddictInstance::~TLRXAddictInstance() {
    AttachEditor(nullptr);
}

TLXORTFEnginePaint* TLRXAddictInstance::Engine() const {
    return FEditor ? FEditor->GetPaintEngine() : nullptr;
}

void TLRXAddictInstance::AttachEditor(TLXOCustomRTFControl* editor) {
    if (FEditor) {
        if (!Destroying)
            if (TLXORTFEnginePaint* engine = Engine())
                engine->OnSpellCheckWord = std::move(FSavedCheckWord);
        FSavedCheckWord = nullptr;
        FEditor = nullptr;
    }
    if (!editor) return;
    FEditor = editor;
    if (TLXORTFEnginePaint* engine = Engine()) {
        FSavedCheckWord = std::move(engine->OnSpellCheckWord);
        engine->OnSpellCheckWord = [this](TLXORTFEnginePaint* sender, std::u16string& word,
                                          uint8_t& result,
                                          TLXORTFEnginePaint::TLXOHyphenTable& hyphens,
                                          TParagraph* par, int32_t startPos) {
            CheckWordHook(sender, word, result, hyphens, par, startPos);
        };
    }
    if (FActive) RecheckAll();
}

void TLRXAddictInstance::SetChecker(platform::TSpellChecker* checker) {
    if (checker == FChecker) return;
    FChecker = checker;
    if (FChecker) RecheckAll();
}

void TLRXAddictInstance::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (FActive)
        RecheckAll();
    else if (!Destroying)
        ClearMarks();
}

bool TLRXAddictInstance::CanCheck() const {
    return FActive && FChecker && FChecker->Ready();
}

bool TLRXAddictInstance::ClearCheckBits() {
    TLXORTFEnginePaint* engine = Engine();
    TLXORTFDataBlock* block = engine ? ShownBlock(engine) : nullptr;
    if (!block) return false;
    for (TParagraph* p = block->FirstPar; p; p = p->NextPar())
        for (uint32_t& w : p->Words()) w &= ~kCheckMarks;
    return true;
}

void TLRXAddictInstance::RecheckAll() {
    TLXORTFEnginePaint* engine = Engine();
    if (!engine || !CanCheck()) return;
    // Every word is judged again, also those an earlier checker (or none)
    // marked as checked.
    if (!ClearCheckBits()) return;
    for (TParagraph* p = ShownBlock(engine)->FirstPar; p; p = p->NextPar())
        engine->SpellCheckParagraph(p, false);
    engine->Repaint();
}

void TLRXAddictInstance::ClearMarks() {
    if (ClearCheckBits()) Engine()->Repaint();
}

void TLRXAddictInstance::CheckWordHook(TLXORTFEnginePaint* engine, std::u16string& word,
                                       uint8_t& result,
                                       TLXORTFEnginePaint::TLXOHyphenTable& hyphens,
                                       TParagraph* par, int32_t startPos) {
    if (CanCheck())
        result = FChecker->IsWordAcceptable(platform::WideToMultiByte(platform::CP_ACP, word))
                     ? 0
                     : TLXORTFEnginePaint::kSpellMisspelled;
    if (FSavedCheckWord) FSavedCheckWord(engine, word, result, hyphens, par, startPos);
}

}  // namespace richtext
