// The painting engine: construction, the process-wide measuring lock, the
// layout resolution and the font scale.
#include "richtext/layout/enginepaint.h"

#include <mutex>

#include "platform/system/sysutils.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/pages.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Serialises all text measuring and page painting of the process. A page
// paint measures inside it, hence re-entrant.
std::recursive_mutex& MeasureMutex() {
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe, so the lock is ready whichever engine asks for it first.
    static std::recursive_mutex mutex;
    return mutex;
}

// Siblings are walked by the loop and children by recursion, so the call depth grows with the
// nesting of paragraphs, not with their number. A null start does nothing, which ends the
// recursion at paragraphs without children.
void MarkParagraphsChanged(TParagraph* par) {
    for (; par; par = par->Next()) {
        par->State().Include(kParChanged);
        MarkParagraphsChanged(par->FirstChild());
    }
}

}  // namespace

TLXORTFEnginePaint::TLXORTFEnginePaint(platform::TComponent* owner)
    : TLXORTFEngineBasis(owner), ScreenRes(ScreenResolution()) {
    using O = TLXOEditOption;
    for (O option :
         {O::lxoTableResizing, O::lxoTableColumnResizing, O::lxoObjectMoving,
          O::lxoObjectResizingWidth, O::lxoObjectResizingHeight, O::lxoObjectResizingKeepRatio,
          O::lxoObjectSelecting, O::lxoObjectDeletion, O::lxoSpreadsheetCursorMovement,
          O::lxoActivateUndo, O::lxoActivateUndoHotkey, O::lxoMoveCPOnPageUpDown})
        EditOptions.Include(option);
    UpdateKeyboardCodePage();
}

TLXORTFEnginePaint::~TLXORTFEnginePaint() {
    ClearDesktopPages();
    // A freed engine must not stay the shared buffer's owner: an engine
    // made later at the same address would take the stale picture for its
    // own.
    if (TLettrixBasicEnviroment* env = GlobalEnviroment(); env && env->SharedBitmapOwner() == this)
        env->SetSharedBitmapOwner(nullptr);
}

void TLXORTFEnginePaint::EnterMeasureLock() {
    // The mutex counts entries per thread: each call needs its own LeaveMeasureLock on the same
    // thread before another thread can get in.
    MeasureMutex().lock();
}

void TLXORTFEnginePaint::LeaveMeasureLock() {
    MeasureMutex().unlock();
}

std::string TLXORTFEnginePaint::SubstituteFontName(const std::string& name) {
    return platform::SameText(name, "MS Sans Serif") ? std::string("Arial") : name;
}

int32_t TLXORTFEnginePaint::GetLayoutResX() {
    // The field starts at 600, so the document is asked only after it has been set to 0. The
    // result is still 0 without a document or its properties, so a caller that divides by it must
    // check.
    if (LayoutResX != 0) return LayoutResX;
    TLXORTFProps* props = HasRTFData() ? GetRTFData()->DocumentProps() : nullptr;
    return props ? props->ResolutionX() : 0;
}

int32_t TLXORTFEnginePaint::GetLayoutResY() {
    if (LayoutResY != 0) return LayoutResY;
    TLXORTFProps* props = HasRTFData() ? GetRTFData()->DocumentProps() : nullptr;
    return props ? props->ResolutionY() : 0;
}

int32_t TLXORTFEnginePaint::GetResizing() {
    return HasRTFData() ? GetRTFData()->Resizing : FResizing;
}

void TLXORTFEnginePaint::SetResizing(int32_t percent) {
    // Normalised before the comparison below, so passing 0 to a document already at 100 changes
    // nothing and costs no reformat.
    if (percent == 0) percent = 100;
    if (!HasRTFData()) {
        FResizing = percent;
        return;
    }
    TLXORTFDataCollection* doc = GetRTFData();
    if (doc->Resizing == percent) return;
    doc->Resizing = percent;
    for (int32_t i = 0; i < doc->Count(); ++i) {
        TLXORTFDataBlock* block = doc->Blocks(i);
        if (block && block->FirstPar) MarkParagraphsChanged(block->FirstPar);
    }
    // The scale is not part of the cache key.
    if (TLXORTFProps* props = doc->DocumentProps()) props->CacheList().Clear();
    doc->RequestReformat(true);
}

TLXORTFDataCollection* TLXORTFEnginePaint::FontDocument() {
    if (FMeasureDoc) return FMeasureDoc;
    return HasRTFData() ? GetRTFData() : nullptr;
}

TLXORTFDataCollection* TLXORTFEnginePaint::ParagraphDocument(TParagraph* par) {
    if (!par) return nullptr;
    // The block decides even when its document is null; the properties are asked only for a
    // paragraph outside any block.
    if (par->Block()) return par->Block()->Document();
    TLXORTFProps* props = par->Props();
    return props && props->DocumentCount() > 0 ? props->Documents(0) : nullptr;
}

void TLXORTFEnginePaint::GetNumberText(TParagraph* par, TLXOTextStyle*& numberPar,
                                       std::u16string& text) {
    // Both outputs are reset first, so a null paragraph yields nullptr and an empty text instead
    // of the caller's old values.
    numberPar = nullptr;
    text.clear();
    if (par) par->GetNumberText(numberPar, false, text);
}

// The decision is made once and kept in FTaken. With PaintDepth 0 the scope locks, and it still
// unlocks if PaintDepth has risen to 1 by its end; testing PaintDepth again in the destructor
// would unbalance the lock.
TLXOMeasureLockScope::TLXOMeasureLockScope(TLXORTFEnginePaint& engine)
    : FEngine(engine), FTaken(engine.PaintDepth <= 0) {
    if (FTaken) FEngine.EnterMeasureLock();
}

TLXOMeasureLockScope::~TLXOMeasureLockScope() {
    if (!FTaken) return;
    try {
        FEngine.LeaveMeasureLock();
    } catch (...) {
        // A destructor lets nothing out.
    }
}

}  // namespace richtext
