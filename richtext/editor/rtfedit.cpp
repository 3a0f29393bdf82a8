// The editor control: construction and destruction, the engine's
// call-backs, document notifications, painting, focus, resizing and the
// editor's other operations. Window messages and delayed updates are in
// delayedupdates.cpp.
#include "richtext/editor/rtfedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/graphics/fontfiles.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/font.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Returns the pointer by reference, so the same function reads and sets it. FocusGained stores the
// editor, and losing the focus does not clear it; the destructor does.
TLXOCustomRtfEdit*& CurrentEditorRef() {
    static TLXOCustomRtfEdit* editor = nullptr;
    return editor;
}

// The four clipboard formats, in the order they are registered.
constexpr const char* kClipboardFormatNames[4] = {"LETTRIX Format", "HTML Format",
                                                  "Rich Text Format", "LETTRIX_X_Format"};
// Distances of the first page from the desktop's edges and between pages.
constexpr int32_t kDefaultOffset = 144;

}  // namespace

// ---- Construction and destruction ----

TLXOCustomRtfEdit::TLXOCustomRtfEdit(platform::TComponent* owner) : TLXOCustomRTFControl(owner) {
    // 2.
    FFormatOptionsEx = {TLXOFormatOptionEx::lxoDisableAutosizeTables};
    FWriteObjectMode = TLXOObjectWriteRTFModeGlobal::lxoWriteRTF;
    // 3.
    SetScrollBars(platform::TScrollStyle::ssBoth);
    SetWantTabs(true);
    WantReturns = true;
    // 4.
    FPaperDefinitions = std::make_unique<TLXOPaperDefinitionCollection>(this);
    // 5. The engine serves this editor.
    FPaintEngine = std::make_unique<TLXORTFEnginePaint>(nullptr);
    FPaintEngine->SetEditor(this);
    InstallEngineHooks();
    // 6.
    FCaret = std::make_unique<TLXOCaret>(this, FPaintEngine.get());
    // 8.
    HyperLinkCursor = platform::crArrow;
    TextObjectCursor = platform::crHandPoint;
    // 9.
    FRTFText = std::make_unique<TLXORTFBlobContents>(FPaintEngine.get());
    // These objects hold the editor's settings until a document exists; InitializedRTFDataHook
    // then copies them into the first one.
    FHeader = std::make_unique<TTextHeader>(nullptr);
    FRTFVariables = std::make_unique<TLXORTFExtraDataCollection>(this);
    FPrintParameter = std::make_unique<TLXOPrintParameter>();
    // 10. The primary mouse button is never swapped here.
    ClickableCodes = {TLXOTextObjType::lxoobjHyperlink};
    FScrollScale = {1.0f, 1.0f};
    // 11.
    for (size_t i = 0; i < FClipboardFormats.size(); ++i) {
        // Index i of the field belongs to index i of the name table. A result of 0 means that the
        // system refused the registration, and construction fails.
        FClipboardFormats[i] = platform::RegisterClipboardFormat(kClipboardFormatNames[i]);
        if (FClipboardFormats[i] == 0) throw platform::Exception("Range check error");
        if (i == 2) {
            ParentFont = true;
            FFont = std::make_unique<TLXOFont>();
        }
    }
    // 12.
    FPaintEngine->XOffset = kDefaultOffset;
    FPaintEngine->XBetween = kDefaultOffset;
    FPaintEngine->YOffset = kDefaultOffset;
    FPaintEngine->YBetween = kDefaultOffset;
    SetViewPreset(0);
}

TLXOCustomRtfEdit::TLXOCustomRtfEdit(platform::TComponent* owner, TOffscreenTag)
    : TLXOCustomRtfEdit(owner) {
    // With the document marked as bound, InitializedRTFDataHook leaves a document made later with
    // its own settings and handlers.
    FDocumentBound = true;
    FOffscreen = true;
}

std::unique_ptr<TLXOCustomRtfEdit> TLXOCustomRtfEdit::CreateOffscreen() {
    // There is no owner component, so the returned pointer alone decides how long the editor
    // lives.
    return std::unique_ptr<TLXOCustomRtfEdit>(new TLXOCustomRtfEdit(nullptr, TOffscreenTag{}));
}

void TLXOCustomRtfEdit::InstallEngineHooks() {
    // The hooks capture this editor's bare address, so the engine must not outlive it. They
    // forward to methods here, which in turn call the application's handlers.
    TLXORTFEnginePaint& e = *FPaintEngine;
    // The sign bit of the key state is set while the key is held down, hence the test for a
    // negative value.
    e.AltKeyDown = [] { return platform::GetKeyState(platform::VK_MENU) < 0; };
    e.EditorInitializePar = [this](platform::TComponent*, TLXORTFEngineBasis* engine,
                                   TParagraph* par, TLXORTFDataBlock* block) {
        DoBeforeInitializePar(engine, par, block);
    };
    e.OnLeaveRTFDataBlock = [this](TLXORTFEnginePaint*, TLXORTFDataBlock* block, bool& allow) {
        DoLeaveRTFDataBlock(block, allow);
    };
    // Two steps surround the making of a document: the first lets a handler supply its own, the
    // second hands over the editor's settings.
    e.BeforeCreateRTFData = [this](TLXORTFEngineBasis*) { InitializeRTFDataHook(); };
    e.AfterCreateRTFProps = [this](TLXORTFEngineBasis*) { InitializedRTFDataHook(); };
    // The third document hook has nothing to do in the editor.
    e.AfterCreateRTFData = [](TLXORTFEngineBasis*) {};
    e.OnChangeZooming = [this](TLXORTFEnginePaint*) { DoChangeZooming(); };
    e.OnEditFieldFocus = [this](TLXORTFEngineBasis*, const std::string& name, bool enter,
                                TLXOTextObj* field,
                                bool& abort) { DoEditFieldFocus(name, enter, field, abort); };
    // The buffer reported here is what GetCanvas answers until AfterEnginePaint clears it.
    e.OnBeforeEnginePaint = [this](TLXORTFEnginePaint*, platform::TBitmap* buffer) {
        BeforeEnginePaint(buffer);
    };
    e.OnAfterBufferPaint = [this](TLXORTFEnginePaint*) { DoAfterPaint(); };
    e.OnAfterEnginePaint = [this](TLXORTFEnginePaint*) { AfterEnginePaint(); };
    // The code is passed by reference, because DataNotification sets some codes to 0 and the
    // engine sees that on return.
    e.OnDataNotification = [this](TLXORTFEnginePaint*, int32_t& code, platform::TObject* obj) {
        DataNotification(code, obj);
    };
    e.OnUpdateScrollBars = [this](TLXORTFEnginePaint*, bool&, bool horizontal) {
        UpdateScrollBars(horizontal);
    };
    e.OnInvalidate = [this](TLXORTFEnginePaint*, const platform::TRect& rect) {
        InvalidateRect(rect);
    };
}

TLXOCustomRtfEdit::~TLXOCustomRtfEdit() {
    // Before destruction.
    FDestroying = true;
    ClearPendingUpdates();
    try {
        DropSourceLink();
        // The view of this document leaves it before it goes.
        if (LinkedView && LinkedView->SourceEditor == this) LinkedView->DropSourceLink();
        LinkedView = nullptr;
    } catch (...) {
    }
    // The system caret goes with the editor.
    FCaret->ShowSystemCaret(false);
    // Destroy.
    StopDelayTimer();
    // Cleared a second time, for updates that the steps since the first clearing may have queued.
    ClearPendingUpdates();
    if (CurrentEditorRef() == this) CurrentEditorRef() = nullptr;
    // The loop runs over a copy, so a listener that changes FListeners while it lets the editor go
    // cannot upset the iteration.
    const std::vector<TLXOEditBoxLinkCollection*> listeners = FListeners;
    for (TLXOEditBoxLinkCollection* links : listeners) links->RemoveEditor(this);
    FListeners.clear();
    // The engine and its document go before the objects its hooks reach.
    FCaret.reset();
    FPaintEngine.reset();
    FPaperDefinitions.reset();
    FRTFText.reset();
    FHeader.reset();
    FRTFVariables.reset();
    FPrintParameter.reset();
    FFont.reset();
}

TLXOCustomRtfEdit* TLXOCustomRtfEdit::CurrentEditor() {
    return CurrentEditorRef();
}

const std::string& TLXOCustomRtfEdit::FontNameSeparator() {
    // GetFontNames puts this entry between the fonts in use and the full list. It is six bytes of
    // 0xA0, so a caller can tell it from a font by comparing with this string.
    static const std::string separator(6, '\xA0');
    return separator;
}

// ---- The document ----

TLXORTFDataCollection* TLXOCustomRtfEdit::GetDataCollection() {
    return FPaintEngine ? FPaintEngine->GetRTFData() : nullptr;
}

TLXORTFDataCursor* TLXOCustomRtfEdit::Cursor() {
    // Null as long as the engine has no document, so callers have to test the answer.
    return FPaintEngine && FPaintEngine->HasRTFData() ? FPaintEngine->GetCursor() : nullptr;
}

void TLXOCustomRtfEdit::InitializeRTFDataHook() {
    if (!OnInitializeRTFDataObject) return;
    TLXORTFDataCollection* doc = nullptr;
    TLXORTFProps* props = nullptr;
    OnInitializeRTFDataObject(this, doc, props);
    // Either part is enough: a handler may supply the document, its properties or both. When it
    // sets neither, nothing is assigned.
    if (doc || props) FPaintEngine->AssignRTFData(doc, props);
}

void TLXOCustomRtfEdit::InitializedRTFDataHook() {
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    // The handler runs for each document the engine reports, the first as well as later ones, and
    // before the editor's settings are copied.
    if (OnInitializedRTFData) {
        TLXORTFProps* props = doc->DocumentProps();
        OnInitializedRTFData(this, doc, props);
    }
    // The settings below go into the first document only. One that comes later keeps its own
    // header, options and handlers.
    if (FDocumentBound) return;
    FDocumentBound = true;
    doc->Header()->Assign(FHeader.get());
    doc->RTFVariables()->Assign(FRTFVariables.get());
    doc->PrintParameter()->Assign(FPrintParameter.get());
    doc->FormatOptions = FFormatOptions;
    doc->FormatOptionsEx = FFormatOptionsEx;
    doc->FormatOptionsEx2 = FFormatOptionsEx2;
    doc->AsWebpage = FAsWebpage;
    doc->OnRequestStyle = FOnRequestStyle;
    // The document's requests go through the editor's own methods, so a handler installed on the
    // editor later is still found at the time of the call.
    doc->OnRequestHTTPString = [this](TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader,
                                      const std::string& loadPath, const std::string& url,
                                      std::string& loaded, bool& ok) {
        DoRequestHTTPString(rtfData, reader, loadPath, url, loaded, ok);
    };
    doc->OnRequestHTTPImage = [this](TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader,
                                     const std::string& loadPath, const std::string& url,
                                     TLXOTextObj* textObject, bool& ok) {
        DoRequestHTTPImage(rtfData, reader, loadPath, url, textObject, ok);
    };
    doc->OnPrepareImageforSaving = [this](TLXORTFDataCollection* rtfData,
                                          TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                          bool& dontSave) {
        DoPrepareImageForSaving(rtfData, writer, textObject, dontSave);
    };
    doc->OnAfterImageSaving = [this](TLXORTFDataCollection* rtfData, TLXOCustomTextWriter* writer,
                                     TLXOTextObj* textObject) {
        DoAfterImageSaving(rtfData, writer, textObject);
    };
    doc->WriteObjectMode = FWriteObjectMode;
    doc->RTFVariables()->SetOwner(this);
}

void TLXOCustomRtfEdit::NotifyListeners(int32_t state) {
    // Taken as a copy, since a listener may join or leave the list while it is being told.
    const std::vector<TLXOEditBoxLinkCollection*> listeners = FListeners;
    for (TLXOEditBoxLinkCollection* links : listeners) links->NotifyState(this, state);
}

// ---- Engine call-backs and small virtual operations ----

void TLXOCustomRtfEdit::DoBeforeInitializePar(TLXORTFEngineBasis* engine, TParagraph* par,
                                              TLXORTFDataBlock* block) {
    // Capitalizing comes first, so the application's handler meets the paragraph with its final
    // letters.
    if (FPaintEngine->EditOptionsEx.Contains(lxoAutoCaptitalize)) AutoCapitalize(par);
    if (BeforeInitializePar) BeforeInitializePar(this, engine, block, par);
}

TLXORTFDataBlock* TLXOCustomRtfEdit::GetActiveBlock() {
    TLXORTFDataCursor* cursor = Cursor();
    // The block with the cursor has precedence; the displayed block stands in when there is no
    // document, no cursor or no block at the cursor.
    if (cursor && cursor->Block) return cursor->Block;
    return FPaintEngine->GetDisplayedBlock();
}

void TLXOCustomRtfEdit::DoLeaveRTFDataBlock(TLXORTFDataBlock* toBlock, bool& allowed) {
    // The handler gets the block being left and the one to be entered. Without a handler the
    // caller's answer stays as it was.
    if (OnLeaveRTFDataBlock) OnLeaveRTFDataBlock(this, GetActiveBlock(), toBlock, allowed);
}

void TLXOCustomRtfEdit::SetModified(bool value) {
    if (!FPaintEngine->HasRTFData()) return;
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    // Only a real change is posted, so setting the same value again causes no further event.
    if (doc->Modified == value) return;
    doc->Modified = value;
    PostUpdate(UpdateCode::ModifiedChanged, value ? 1 : 0);
}

bool TLXOCustomRtfEdit::GetModified() {
    return FPaintEngine->HasRTFData() && FPaintEngine->GetRTFData()->Modified;
}

void TLXOCustomRtfEdit::DoChangeZooming() {
    if (OnChangeZooming) OnChangeZooming(this);
}

void TLXOCustomRtfEdit::DoEditFieldFocus(const std::string& inspName, bool enter,
                                         TLXOTextObj* field, bool& abort) {
    if (OnEditFieldFocus) OnEditFieldFocus(this, inspName, enter, field, abort);
}

void TLXOCustomRtfEdit::DoPaint() {
    if (OnPaint) OnPaint(this);
}

void TLXOCustomRtfEdit::DoChangeSelection() {
    if (OnChangeSelection) OnChangeSelection(this);
}

void TLXOCustomRtfEdit::DoChangeCursorPos() {
    // The field focus is settled before the handler below is told of the new position.
    CheckEditFieldFocus();
    // The inverted row follows the caret: the row it left and the row it
    // entered are painted again.
    if (FPaintEngine->GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoInvertActiveRow)) {
        TLXORTFDataCursor* cursor = Cursor();
        TParagraph* row = cursor && cursor->CaretPar ? cursor->CaretPar->Row() : nullptr;
        // The stored row is only compared, never followed, so it does no harm here when the row
        // has been deleted meanwhile.
        if (row != FLastActiveRow) {
            FLastActiveRow = row;
            // The buffered picture still shows the old row inverted, so it has to be given up
            // before the window is painted again.
            FPaintEngine->SetDesktopBufferValid(false);
            Invalidate();
        }
    }
    if (OnChangeCursorPos) OnChangeCursorPos(this);
}

void TLXOCustomRtfEdit::DoEditStateChanged(bool selectionMarked, bool clipboardNotEmpty,
                                           int32_t contents) {
    if (OnEditStateChanged) OnEditStateChanged(this, selectionMarked, clipboardNotEmpty, contents);
}

void TLXOCustomRtfEdit::DoUndoStateChanged() {
    if (OnUndoStateChanged) OnUndoStateChanged(this);
}

bool TLXOCustomRtfEdit::OpenDialog(TLXOCustomRtfEditDialog dialog) {
    // Without a window on show or a handler the answer is false, which is also the answer when the
    // handler leaves the result alone.
    if (!Visible() || !OnOpenDialog) return false;
    bool result = false;
    OnOpenDialog(this, dialog, result);
    return result;
}

void TLXOCustomRtfEdit::DoPrepareImageForSaving(TLXORTFDataCollection* rtfData,
                                                TLXOCustomTextWriter* writer,
                                                TLXOTextObj* textObject, bool& dontSave) {
    if (OnPrepareImageforSaving) OnPrepareImageforSaving(rtfData, writer, textObject, dontSave);
}

void TLXOCustomRtfEdit::DoAfterImageSaving(TLXORTFDataCollection* rtfData,
                                           TLXOCustomTextWriter* writer, TLXOTextObj* textObject) {
    if (AfterImageSaving) AfterImageSaving(rtfData, writer, textObject);
}

void TLXOCustomRtfEdit::DoRequestHTTPImage(TLXORTFDataCollection* rtfData,
                                           TLXOCustomTextReader* reader,
                                           const std::string& loadPath, const std::string& url,
                                           TLXOTextObj* textObject, bool& ok) {
    if (OnRequestHTTPImage) OnRequestHTTPImage(rtfData, reader, loadPath, url, textObject, ok);
}

void TLXOCustomRtfEdit::DoRequestHTTPString(TLXORTFDataCollection* rtfData,
                                            TLXOCustomTextReader* reader,
                                            const std::string& loadPath, const std::string& url,
                                            std::string& loadedString, bool& ok) {
    if (OnRequestHTTPString) OnRequestHTTPString(rtfData, reader, loadPath, url, loadedString, ok);
}

void TLXOCustomRtfEdit::FocusChanged(bool always) {
    // Listeners are told only while the editor has the focus, unless the caller insists.
    if (always || Focused()) NotifyListeners(6);
}

// ---- Document notifications ----

void TLXOCustomRtfEdit::RefreshLinkedView() {
    TLXOCustomRtfEdit* view = LinkedView;
    if (!view || view->FDestroying) return;
    // A view that already has pages and is not being worked in waits for its delay timer. An empty
    // or focused view is marked for painting at once.
    if (view->FPaintEngine->GetPageCount() > 0 && !view->Focused())
        view->StartDelayTimer(17);
    else
        view->Invalidate();
}

void TLXOCustomRtfEdit::DataNotification(int32_t& code, platform::TObject* obj) {
    if (FDestroying) return;
    // These two codes also concern the linked view, which is served before this editor queues its
    // own update.
    if (code == 1000 || code == 1008) RefreshLinkedView();
    switch (code) {
        case 1000:
            // Most cases post an update instead of acting, since the engine may be in the middle
            // of its work when it reports.
            PostUpdate(UpdateCode::Repaint);
            code = 0;
            break;
        case 1004:
            UpdateScrollBar(false);
            break;
        case 1005:
            UpdateScrollBar(true);
            break;
        case 1006:
        case 1022:
            // The mark is set at once although the reformat is only queued. A Paint that comes
            // first sees it and lays the text out itself.
            if (FPaintEngine->HasRTFData()) FPaintEngine->GetRTFData()->SetReformatNeeded(true);
            PostUpdate(UpdateCode::Reformat);
            code = 0;
            break;
        case 1007:
            // An editor without the focus shows no caret, so caret and attribute updates are left
            // out for it.
            if (Focused()) {
                PostUpdate(UpdateCode::Caret);
                PostUpdate(UpdateCode::AttrChanged);
            }
            break;
        case 1008:
            // (The object frame that follows the selected object belongs to
            // the mouse's work.)
            PostUpdate(UpdateCode::Selection);
            break;
        case 1014:
            // A cleared document has lost the editor's font. It is applied again to the writing
            // and the default attributes, before OnClear runs, so the handler can still override
            // it.
            if (FFont && FFont->Active() && FPaintEngine->HasRTFData()) {
                TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
                FFont->AssignToTarget(doc->WritingAttributes());
                FFont->AssignToTarget(doc->DefaultAttributes());
            }
            if (OnClear) OnClear(this);
            break;
        case 1017:
            PostUpdate(UpdateCode::NeedFocus);
            break;
        case 1020:
            if (OnWorkOnTextChanged) OnWorkOnTextChanged(this);
            Invalidate();
            break;
        case 1023:
            PostUpdate(UpdateCode::Arranged);
            break;
        case 1025:
            if (Focused()) {
                PostUpdate(UpdateCode::CaretMoved);
                PostUpdate(UpdateCode::AttrChanged);
            }
            break;
        case 1026:
            if (Focused()) PostUpdate(UpdateCode::Scrolled);
            break;
        case 1027:
            PostUpdate(UpdateCode::ScrollRange);
            break;
        case 1028:
            PostUpdate(UpdateCode::Notify1028);
            break;
        case 1030:
            // Text that arrives through the clipboard posts no reformat for a loaded document.
            // AfterLoadText runs at once in both cases, ahead of the queued TextLoaded.
            if (!FPaintEngine->ClipboardOperation) PostUpdate(UpdateCode::ReformatLoaded);
            if (AfterLoadText) AfterLoadText(this);
            PostUpdate(UpdateCode::TextLoaded);
            break;
        case 1031:
            // An object that is not a block reaches the handler as null.
            if (OnNewRTFDataBlock) OnNewRTFDataBlock(this, dynamic_cast<TLXORTFDataBlock*>(obj));
            break;
        case 1032:
            PostUpdate(UpdateCode::PartialReformat);
            code = 0;
            break;
        case 1033:
            PostUpdate(UpdateCode::CheckBody);
            break;
        case 1034:
            PostUpdate(UpdateCode::UndoState);
            break;
        case 1039:
            PostUpdate(UpdateCode::ObjectSelection);
            break;
        // The exception travels back through the hook and so stops the edit that asked. Thumbnail
        // views are exempt from the check.
        case 1040:
            if (FPaintEngine->LayoutMode != TLXOLayoutMode::lxoThumbNailView && !CanEdit())
                throw platform::Exception("The text is locked");
            break;
        case 1041:
            if (OnChange) OnChange(this);
            break;
        default:
            break;
    }
}

// ---- Painting ----

void TLXOCustomRtfEdit::Paint() {
    // DoAfterPaint sets this during the engine's paint; the last line reads it to learn whether
    // that call-back has run.
    FPainted = false;
    if (FDestroying) return;
    TLXOCustomRTFControl::Paint();
    if (ComponentState().Contains(platform::TComponentStateItem::csLoading)) return;
    // An edit that removed paragraphs leaves page lines that name them until
    // the queued reformat runs; a paint that comes first lays the text out
    // again rather than paint from them (the queued reformat still runs).
    if (FPaintEngine->HasRTFData() && FPaintEngine->GetRTFData()->ReformatNeeded() &&
        !FReformatting) {
        // Laying out can lead back into Paint. The flag keeps the inner call from starting a
        // second layout, and it is cleared on an error too, or later paints would never lay out
        // again.
        FReformatting = true;
        try {
            FPaintEngine->ReformatAll(false, false);
        } catch (...) {
            FReformatting = false;
            throw;
        }
        FReformatting = false;
    }
    int32_t mode = 0;
    if (Focused()) mode |= TLXORTFEnginePaint::kPaintFocused;
    if (Transparent)
        mode |= TLXORTFEnginePaint::kPaintDirect | TLXORTFEnginePaint::kPaintTransparent;
    FPaintEngine->PaintDesktop(&Canvas(), ClientWidth(), ClientHeight(), mode);
    // OnPaint belongs to DoAfterPaint, where the handler draws into the buffer. It is fired here
    // only when the engine made no such call, and not for a transparent editor.
    if (!Transparent && !FPainted) DoPaint();
}

void TLXOCustomRtfEdit::BeforeEnginePaint(platform::TBitmap* buffer) {
    // The system caret is taken off the window before the engine paints there; AfterEnginePaint
    // shows it again.
    if (HandleAllocated() && Focused() && FCaret->IsActive()) platform::HideCaret(*this);
    FPaintBuffer = buffer;
}

void TLXOCustomRtfEdit::AfterEnginePaint() {
    if (HandleAllocated() && Focused() && !IsCaretDisabled()) {
        // The caret is brought to its new place before it becomes visible, as the layout may have
        // moved it.
        FCaret->UpdateCaret();
        if (FCaret->IsActive()) platform::ShowCaret(*this);
    }
    // The paint covered the frame of a moved object: it is shown again.
    FDrawFrame.PaintedOver();
    FPaintBuffer = nullptr;
}

bool TLXOCustomRtfEdit::IsCaretDisabled() const {
    return FPaintEngine->EditOptionsEx.Contains(lxoDisableCaret);
}

void TLXOCustomRtfEdit::DoAfterPaint() {
    FPainted = true;
    // The hint is drawn first, so an OnPaint handler can paint over it.
    if (FPageHintRequested) PaintPageHint();
    if (OnPaint && FPaintBuffer) {
        // The handler starts from fixed tools and the control's own font, whatever the engine left
        // selected in the buffer's canvas.
        platform::TCanvas& c = FPaintBuffer->Canvas();
        c.Brush().Color = platform::clWhite;
        c.Brush().Style = platform::TBrushStyle::bsSolid;
        c.Pen().Color = platform::clBlack;
        c.Pen().Width = 0;
        c.Pen().Style = platform::TPenStyle::psSolid;
        c.Font().Assign(&TLXOCustomRTFControl::Font());
        OnPaint(this);
    }
}

platform::TCanvas& TLXOCustomRtfEdit::GetCanvas() {
    // During an engine paint this is the buffer's canvas, so drawing reaches the screen together
    // with the page; at other times it is the window's own.
    return FPaintBuffer ? FPaintBuffer->Canvas() : Canvas();
}

int32_t TLXOCustomRtfEdit::FirstVisiblePage() const {
    const TLXORTFEnginePaint& e = *FPaintEngine;
    const int32_t top = e.VertScrollPos();
    const int32_t bottom = top + e.ClientHeight;
    for (int32_t i = 0; i < e.GetPageCount(); ++i) {
        const TLXODesktopPage& p = e.DesktopPages[static_cast<size_t>(i)];
        // A page that merely touches an edge does not count. With the view from 1000 to 1600, a
        // page that ends at 1000 is passed over and one from 1010 to 2000 is the answer.
        if (p.Bottom > top && p.Top < bottom) return i;
    }
    return -1;
}

void TLXOCustomRtfEdit::PaintPageHint() {
    if (FPaintEngine->GetViewOptions().Contains(TLXOViewOption::lxoDontDisplayScrollPageHint))
        return;
    const std::string format = PageHintFormat();
    if (format.empty()) return;
    platform::TCanvas& c = GetCanvas();
    // Clipping left over from the page's painting would otherwise cut the hint.
    c.ResetClip();
    c.Font().SetName("Tahoma");
    c.Font().SetSize(9);
    c.Font().SetColor(platform::clBlack);
    c.Font().SetCharset(1);
    c.Font().SetStyle({});
    c.Pen().Color = 0x0000FF;
    c.Pen().Width = 0;
    c.Pen().Style = platform::TPenStyle::psSolid;
    c.Brush().Color = 0x00FFFF;
    c.Brush().Style = platform::TBrushStyle::bsSolid;
    const int32_t pageCount = FPaintEngine->GetPageCount();
    // When no page is in view, FirstVisiblePage answers -1 and the number shown is 0.
    const int32_t pageNr = FirstVisiblePage() + 1;
    char text[64];
    // The format has to take the page number first and the page count second; text beyond 63
    // characters is cut off.
    std::snprintf(text, sizeof text, PageHintFormat(), pageNr, pageCount);
    std::string display = text;
    // A single page needs no hint. This is only the starting value, which goes to the handler
    // together with the text.
    bool ignore = pageCount < 2;
    if (OnPaintPageHint)
        OnPaintPageHint(this, &c, platform::TPoint{ClientWidth(), 0}, pageNr, pageCount, display,
                        ignore);
    if (ignore) return;
    const std::u16string wide(display.begin(), display.end());
    const int32_t w = c.TextWidth(wide);
    const int32_t h = c.TextHeight(wide);
    // The box leaves 20 pixels on both sides of the text: with a width of 800 and a text of 60 it
    // spans 650 to 750, and the text begins at 670.
    c.Rectangle(platform::TRect{Width() - w - 90, 10, Width() - 50, h + 14});
    c.TextOut(Width() - w - 70, 12, wide);
}

void TLXOCustomRtfEdit::Invalidate() {
    TLXOCustomRTFControl::Invalidate();
}

void TLXOCustomRtfEdit::Repaint() {
    Invalidate();
    // A transparent editor is only marked and waits for its normal paint, while others are painted
    // before this returns.
    if (!Transparent) Update();
}

void TLXOCustomRtfEdit::RequestRepaint() {
    FPaintEngine->Repaint();
}

void TLXOCustomRtfEdit::RepaintAll() {
    // Unlike ChangeApplied, this does all its work now and queues nothing. Layout comes before the
    // arrangement of the pages, and both before the scroll bars, which depend on the resulting
    // size.
    if (UpdateLock > 0) return;
    FPaintEngine->ReformatAll(false, true);
    FPaintEngine->ArrangePages();
    // Without a window the layout is still brought up to date; only scroll bars and painting are
    // left out.
    if (!HandleAllocated()) return;
    UpdateScrollBar(true);
    UpdateScrollBar(false);
    if (FKeepScrollLock > 0) return;
    FPaintEngine->PaintDesktop(&GetCanvas(), ClientWidth(), ClientHeight(),
                               TLXORTFEnginePaint::kPaintForce);
    DoPaint();
}

bool TLXOCustomRtfEdit::PaintPageTo(int32_t pageIndex, int32_t x, int32_t y, int32_t width,
                                    int32_t height, platform::TCanvas* canvas, TLXOPaintModes modes,
                                    int32_t xRes, int32_t yRes) {
    // A missing canvas is a programming error and raises, whereas a page index outside the
    // document, counted from 0, is answered with false.
    if (!canvas) throw platform::Exception("Canvas may not be nil!");
    if (pageIndex < 0 || pageIndex >= FPaintEngine->GetPageCount()) return false;
    FPaintEngine->PaintPage(pageIndex, x, y, width, height, canvas, modes, xRes, yRes, -1, -1, 0,
                            nullptr);
    return true;
}

// ---- Edits, focus and resizing ----

void TLXOCustomRtfEdit::ChangeApplied() {
    // Edits made under either lock post nothing, so whoever holds the lock has to bring the view
    // up to date afterwards.
    if (UpdateLock > 0 || FKeepScrollLock > 0) return;
    // Marking the document covers a paint that arrives before the queued reformat.
    if (FPaintEngine->HasRTFData()) FPaintEngine->GetRTFData()->SetReformatNeeded(true);
    PostUpdate(UpdateCode::Reformat);
    PostUpdate(UpdateCode::AttrChanged);
    PostUpdate(UpdateCode::Caret);
    Invalidate();
}

void TLXOCustomRtfEdit::TypedInputApplied() {
    // The lighter counterpart of ChangeApplied: it marks no reformat and posts none, so it suits
    // only callers whose layout is already up to date.
    if (UpdateLock > 0 || FKeepScrollLock > 0) return;
    PostUpdate(UpdateCode::AttrChanged);
    PostUpdate(UpdateCode::Caret);
}

void TLXOCustomRtfEdit::FocusGained() {
    if (!HandleAllocated() ||
        ComponentState().Contains(platform::TComponentStateItem::csDesigning) || !Enabled())
        return;
    // The editor that was current until now may show its selection while it merely lacks the
    // focus. Under this option it has to hide it once another editor takes over, so it is asked to
    // paint again.
    TLXOCustomRtfEdit* previous = CurrentEditorRef();
    if (previous && previous != this &&
        previous->FPaintEngine->GetViewOptions().Contains(
            TLXOViewOption::lxoHideSelectionNonFocussedAndInactive) &&
        previous->FPaintEngine->HasSelection())
        previous->FPaintEngine->Repaint();
    CurrentEditorRef() = this;
    if (FPaintEngine->GetViewOptions().Contains(TLXOViewOption::lxoHideSelectionNonFocussed) &&
        FPaintEngine->HasSelection())
        FPaintEngine->Repaint();
    // Thumbnails count as caretless only when the automatic thumbnail mode is on as well.
    const bool noCaret =
        IsCaretDisabled() ||
        (FPaintEngine->LayoutMode == TLXOLayoutMode::lxoThumbNailView &&
         FPaintEngine->GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoAutoThumbnailMode));
    if (noCaret) {
        // Listeners and the cursor event are still served without a caret; only the preparation of
        // cursor and block is skipped.
        FCaret->ShowSystemCaret(false);
        FocusChanged(false);
        DoChangeCursorPos();
        return;
    }
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    TLXORTFDataCursor* cursor = doc->Cursor();
    // The document's cursor is tied to the engine of the editor that is now being worked in.
    cursor->SetEngine(FPaintEngine.get());
    // With no block on display yet, the body is shown and the cursor set to the start of its first
    // paragraph. That needs a fresh layout, hence ChangeApplied.
    if (!FPaintEngine->GetDisplayedBlock()) {
        TLXORTFDataBlock* body = FPaintEngine->GetBodyBlock();
        FPaintEngine->SetDisplayedBlock(body);
        cursor->SetBlock(body);
        cursor->MoveTo(body->GetFirstPar(), 0, false, false);
        ChangeApplied();
    }
    if (!cursor->Block) FPaintEngine->SetCursorBlock(FPaintEngine->GetDisplayedBlock());
    if (!FCaret->IsActive()) FCaret->UpdateCaret();
    FocusChanged(false);
    DoChangeCursorPos();
}

void TLXOCustomRtfEdit::FocusLost() {
    FCaret->ShowSystemCaret(false);
    // Only this option hides the selection at once. The other one waits until FocusGained of a
    // second editor takes over.
    if (FPaintEngine->GetViewOptions().Contains(TLXOViewOption::lxoHideSelectionNonFocussed) &&
        FPaintEngine->HasSelection())
        FPaintEngine->Repaint();
}

void TLXOCustomRtfEdit::SetFocus() {
    TLXOCustomRTFControl::SetFocus();
}

int32_t TLXOCustomRtfEdit::ScreenPixelsPerInch() const {
    // A resolution that is not set yet falls back to 96, which also keeps the conversions from
    // working with 0.
    return FPaintEngine->ScreenRes > 0 ? FPaintEngine->ScreenRes : 96;
}

int32_t TLXOCustomRtfEdit::WindowReserve() const {
    // The part of the client width, in pixels, that wrapped lines may not use. With a vertical
    // bar, an offset of 144 twips and 96 pixels per inch it is 16 plus about 10.
    if (!WordWrap()) return 0;
    int32_t reserve = 0;
    if (ScrollBars() == platform::TScrollStyle::ssVertical ||
        ScrollBars() == platform::TScrollStyle::ssBoth)
        reserve += 16;
    if (FPaintEngine->LayoutMode == TLXOLayoutMode::lxolayNormal)
        reserve += platform::MulDiv(FPaintEngine->XOffset, ScreenPixelsPerInch(), 1440);
    return reserve;
}

bool TLXOCustomRtfEdit::ClientSizeChanged() const {
    // The width is compared less the reserve, because Resize stores it in that form.
    return ClientWidth() - WindowReserve() != FOldWindowWidth || ClientHeight() != FOldWindowHeight;
}

void TLXOCustomRtfEdit::Resize() {
    // Setting scroll bars or bounds can call Resize again from within; such calls are dropped here
    // and made up for by the check at the end.
    if (FInResize) return;
    FInResize = true;
    try {
        if (OnBeforeResize) OnBeforeResize(this);
        BeginKeepScroll();
        // The platform's handling, without OnResize (fired below).
        platform::TNotifyEvent onResize = std::move(OnResize);
        OnResize = nullptr;
        try {
            TLXOCustomRTFControl::Resize();
        } catch (...) {
            OnResize = std::move(onResize);
            throw;
        }
        OnResize = std::move(onResize);
        const int32_t width = ClientWidth() - WindowReserve();
        const int32_t height = ClientHeight();
        // The engine works with the width less the reserve, so wrapped lines stay clear of the
        // scroll bar.
        FPaintEngine->ClientWidth = width;
        FPaintEngine->ClientHeight = height;
        if (width != FOldWindowWidth || height != FOldWindowHeight) FPaintEngine->ArrangePages();
        FOldWindowWidth = width;
        FOldWindowHeight = height;
        // The lock has to be released before ChangeApplied below, which does nothing while it is
        // held.
        EndKeepScroll(true);
        if (OnResize) OnResize(this);
        // Wrapped lines depend on the width, so the text must be laid out again. In the two
        // automatic zoom modes, or without wrapping, refreshed scroll bars are enough.
        if (WordWrap() && FPaintEngine->AutoZoom != TLXOAutoZoom::lxoAutoZoomWidth &&
            FPaintEngine->AutoZoom != TLXOAutoZoom::lxoAutoZoomFullPage) {
            ChangeApplied();
        } else {
            UpdateScrollBar(true);
            UpdateScrollBar(false);
        }
    } catch (...) {
        FInResize = false;
        throw;
    }
    FInResize = false;
    // A scroll bar that came or went changed the client area: once more
    // (a bounded number of times, as bars may come and go in turn).
    if (ClientSizeChanged() && FResizeRounds < 2) {
        ++FResizeRounds;
        Resize();
        --FResizeRounds;
    }
}

void TLXOCustomRtfEdit::BeginKeepScroll() {
    // Only the outermost call takes the position, so nested calls cannot overwrite it with one
    // from a half-finished state.
    if (FKeepScrollLock++ == 0) {
        const int32_t first = FirstVisiblePage();
        // With no page in view the page kept earlier remains.
        if (first >= 0) FKeepFirstPage = first;
        FKeepVertPos = FPaintEngine->VertScrollPos();
        FKeepHorzPos = FPaintEngine->HorzScrollPos();
        FKeepZoom = FPaintEngine->ZoomFactor;
    }
    FPaintEngine->KeepScroll = true;
}

void TLXOCustomRtfEdit::EndKeepScroll(bool restore) {
    if (FKeepScrollLock > 0) --FKeepScrollLock;
    // Inner calls end here, and what the outermost call asks for decides about restoring.
    if (FKeepScrollLock > 0) return;
    if (restore) {
        // At an unchanged zoom the old position is exact. After a zoom the same number would point
        // elsewhere in the text, so the top of the page that was first in view is used, if it
        // still exists.
        if (std::fabs(static_cast<double>(FPaintEngine->ZoomFactor - FKeepZoom)) < 0.001)
            FPaintEngine->SetVertScrollPos(FKeepVertPos);
        else if (FKeepFirstPage >= 0 && FKeepFirstPage < FPaintEngine->GetPageCount())
            FPaintEngine->SetVertScrollPos(FPaintEngine->GetPageTop(FKeepFirstPage));
        FPaintEngine->SetHorzScrollPos(FKeepHorzPos);
    }
    FPaintEngine->KeepScroll = false;
}

void TLXOCustomRtfEdit::AutoSizeEditBox() {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (e.LayoutMode != TLXOLayoutMode::lxolayNormal &&
        e.LayoutMode != TLXOLayoutMode::lxolayShowManualPageBreaks)
        return;
    const bool autoWidth = e.EditBoxModes.Contains(TLXOEditBoxMode::lxoemAutoSizeWidth);
    const bool autoHeight = e.EditBoxModes.Contains(TLXOEditBoxMode::lxoemAutoSizeHeight);
    if (!autoWidth && !autoHeight) return;
    const int32_t ppi = ScreenPixelsPerInch();
    // Dividing by 720 instead of 1440 counts the offset for both sides: 144 twips at 96 pixels per
    // inch give about 19 pixels.
    const int32_t m = platform::MulDiv(e.XOffset, ppi, 720);
    int32_t newWidth = Width();
    int32_t newHeight = Height();
    bool change = false;
    const auto textHeight = [&]() {
        return static_cast<int32_t>(std::lround(static_cast<double>(e.DesktopHeight)));
    };
    // A control that fills its parent gets its size from there and is not resized here.
    const bool fixedWidth = Align() == platform::TAlign::alClient;
    if (autoWidth && !fixedWidth) {
        // The flag is up only for the measuring layout. Left set after an error, it would make
        // later layouts measure as well, so it is cleared before the error passes on.
        e.AutoSizeMeasuring = true;
        try {
            e.ReformatAll(false, false);
        } catch (...) {
            e.AutoSizeMeasuring = false;
            throw;
        }
        e.AutoSizeMeasuring = false;
        // From layout units to zoomed screen pixels: 3000 units at 600 per inch, with 96 pixels
        // and a zoom of 1.5, are 3000 * 144 / 600 = 720.
        const int32_t widest =
            platform::MulDiv(e.WidestUsed(), static_cast<int32_t>(std::lround(ppi * e.ZoomFactor)),
                             std::max(1, e.GetLayoutResX()));
        newWidth = std::max(widest + m, m + 20);
        newHeight = textHeight();
        // Differences of up to 2 pixels are ignored, so that rounding does not resize the control
        // over and over.
        change = std::abs(newWidth - e.ClientWidth) > 2;
        if (OnEditBoxChangeWidth) OnEditBoxChangeWidth(this, newWidth, newHeight, change);
        // The lower limit of 10 is applied after the handler, so it holds for the handler's sizes
        // too.
        newWidth = std::max(newWidth, 10);
        newHeight = std::max(newHeight, 10);
        if (change || WordWrap()) {
            // The measuring layout is replaced by one for the real width. The height step below
            // reads the desktop height that results from it.
            e.ClientWidth = newWidth - m;
            e.ClientHeight = newHeight;
            e.ReformatAll(false, false);
        }
    }
    if (autoHeight && !fixedWidth) {
        newHeight = textHeight();
        // A horizontal bar takes part of the outer height, so the difference between outer and
        // client height is added to leave the text its full room.
        if (ScrollBars() == platform::TScrollStyle::ssHorizontal ||
            ScrollBars() == platform::TScrollStyle::ssBoth)
            newHeight += Height() - ClientHeight();
        change = std::abs(newHeight - Height()) > 2;
        if (OnEditBoxChangeHeight) OnEditBoxChangeHeight(this, newWidth, newHeight, change);
        newWidth = std::max(newWidth, 10);
        newHeight = std::max(newHeight, 10);
    }
    if (change) SetBounds(Left(), Top(), newWidth, newHeight);
}

TLXORTFDataBlock* TLXOCustomRtfEdit::GetCursorBlock() {
    return FPaintEngine->HasRTFData() ? FPaintEngine->GetCursorBlock() : nullptr;
}

TLXORTFDataBlock* TLXOCustomRtfEdit::GetDisplayedBlock() {
    return FPaintEngine->GetDisplayedBlock();
}

// ---- Fonts and objects ----

int32_t TLXOCustomRtfEdit::GetFontNames(platform::TStrings& list, int32_t options) {
    // Counts the fonts in use and the separator after them, not the names of the platform's table,
    // so a caller knows how long the leading group is.
    int32_t added = 0;
    platform::Updating(list, [&] {
        // The options are bits: 1 empties the list first, 2 adds the platform's fonts, 4 the fonts
        // in use, 8 inserts at the top, 16 adds the separator and 32 leaves out names that begin
        // with '@'.
        if (options & 1) list.Clear();
        // The running insert position: it moves only while inserting at
        // the top.
        int32_t at = 0;
        const auto put = [&](const std::string& name) {
            if (options & 8)
                list.Insert(at++, name);
            else
                list.Add(name);
        };
        if ((options & 4) && FPaintEngine->HasRTFData()) {
            TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
            platform::TStringList used;
            // Sorting lets the list recognize a name it already holds, and the setting for
            // duplicates drops it.
            used.SetSorted(true);
            used.SetDuplicates(platform::TDuplicates::dupIgnore);
            doc->DocumentProps()->AttrCache().CollectUsedFonts(doc, used, 0x7FFFFFFF);
            for (int32_t i = 0; i < used.Count(); ++i) {
                put(used.Strings(i));
                ++added;
            }
            // The separator needs a group above it, so it is left out when the document uses no
            // font.
            if (added > 0 && (options & 16)) {
                put(FontNameSeparator());
                ++added;
            }
        }
        if (options & 2) {
            for (const std::string& name : platform::FontTableNames()) {
                if (name.empty() || ((options & 32) && name[0] == '@')) continue;
                put(name);
            }
        } else if (options & 32) {
            // When the platform's fonts are not asked for, bit 32 filters the names already in the
            // list. Going backwards keeps the remaining indexes valid, and stopping at the insert
            // position spares the names just put on top.
            for (int32_t i = list.Count() - 1; i >= at; --i)
                if (!list.Strings(i).empty() && list.Strings(i)[0] == '@') list.Delete(i);
        }
    });
    return added;
}

std::unique_ptr<TLXOObject> TLXOCustomRtfEdit::CreateObjectFromFile(const std::string& fileName,
                                                                    bool linkOnly) {
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    // The environment of the document's properties is preferred, the global one serves a document
    // without them. No environment, no class for the extension or no object made: each gives null.
    TLettrixBasicEnviroment* env =
        doc->DocumentProps() ? doc->DocumentProps()->GetEnviroment() : GlobalEnviroment();
    if (!env) return nullptr;
    const TLXOObjectClass* cls = env->FindObjectClass(doc, platform::ExtractFileExt(fileName));
    if (!cls) return nullptr;
    std::unique_ptr<TLXOObject> obj = cls->Create(doc);
    if (!obj) return nullptr;
    // Sizes of 0 stand for unknown, so that after loading it shows whether the object found its
    // own.
    obj->WidthTW = 0;
    obj->HeightTW = 0;
    std::string ext = platform::ExtractFileExt(fileName);
    // The class was looked up with the extension as it stands in the file name; the object stores
    // it without the dot.
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // An error while loading frees the object (it is still ours) and
    // passes on.
    if (linkOnly) {
        // A link keeps its name even when the file cannot be found, so it still says where it
        // points. An embedded object whose file is missing comes back empty, with both sizes 0.
        obj->StreamName = fileName;
        if (platform::FileExists(fileName)) {
            obj->FileExtension = ext;
            platform::TFileStream file(fileName, platform::fmOpenRead);
            obj->LoadFromStream(&file);
        }
    } else if (platform::FileExists(fileName)) {
        obj->FileExtension = ext;
        platform::TFileStream file(fileName, platform::fmOpenRead);
        obj->LoadFromStream(&file);
        // If loading left either side unknown, both are taken from the content.
        if (obj->WidthTW == 0 || obj->HeightTW == 0)
            obj->GetContentSize(obj->WidthTW, obj->HeightTW);
    }
    return obj;
}

}  // namespace richtext
