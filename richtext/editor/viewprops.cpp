// The editor's view properties: zoom, offsets and gaps, layout mode and
// columns, colours, view and format options, edit-box modes and word wrap,
// and the looks of special text. Each is held by the engine or the document;
// a change requests the delayed updates that show it.
#include "platform/system/graphtypes.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"

namespace richtext {

namespace {

// The looks of special text in the document's table.
constexpr int32_t kLookHidden = 0;
// These numbers are positions passed to SpecialTextAttr, so they must agree with the document's
// table. The gaps at 1 and at 8 to 10 are deliberate positions to keep; renumbering would make a
// getter and its setter work on another kind of text.
constexpr int32_t kLookInsertPoint = 2;
constexpr int32_t kLookHyperlink = 3;
constexpr int32_t kLookSpanObject = 4;
constexpr int32_t kLookAutomatic = 5;
constexpr int32_t kLookProtected = 6;
constexpr int32_t kLookBookmark = 7;
constexpr int32_t kLookFieldObject = 11;

}  // namespace

// The handler is optional and runs at once, inside the setter that calls it, so callers first
// store their new state and request their updates.
void TLXOCustomRtfEdit::DoChangeViewMode() {
    if (OnChangeViewMode) OnChangeViewMode(this);
}

// ---- Zoom, offsets and gaps ----

void TLXOCustomRtfEdit::SetZooming(int32_t percent) {
    FPaintEngine->SetZooming(percent);
    // With a document and word wrap on, the change goes through ChangeApplied; otherwise the text
    // keeps its line breaks and arranging the pages again is enough.
    if (FPaintEngine->HasRTFData() && WordWrap())
        ChangeApplied();
    else
        PostUpdate(UpdateCode::Arrange);
    PostUpdate(UpdateCode::AttrChanged);
    DoChangeViewMode();
}

int32_t TLXOCustomRtfEdit::GetZoomPercent() const {
    return static_cast<int32_t>(FPaintEngine->ZoomFactor * 100.0L + 0.5L);
}

void TLXOCustomRtfEdit::SetResizing(int32_t percent) {
    FPaintEngine->SetResizing(percent);
    PostUpdate(UpdateCode::Reformat);
}

// The caller passes the stored value itself by reference, so one routine serves several offsets
// and gaps. Only the arrangement of pages is requested, not a reformat of the text.
void TLXOCustomRtfEdit::SetOffset(int32_t& place, int32_t twips) {
    place = twips;
    PostUpdate(UpdateCode::Arrange);
}

// ---- Layout ----

void TLXOCustomRtfEdit::SetAutoZoom(TLXOAutoZoom value) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    // Leaving the column-adjusting mode drops back to one column, so a count belonging to that
    // mode does not linger. The test needs the old mode and must stay ahead of the assignment to
    // AutoZoom. Setting the same mode again keeps the columns.
    if (e.AutoZoom == TLXOAutoZoom::lxoAutoZoomAdjustColumnCount &&
        value != TLXOAutoZoom::lxoAutoZoomAdjustColumnCount)
        e.PageColumns = 1;
    e.AutoZoom = value;
    PostUpdate(UpdateCode::Arrange);
    PostUpdate(UpdateCode::Repaint);
    DoChangeViewMode();
}

void TLXOCustomRtfEdit::SetLayoutMode(TLXOLayoutMode value) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    // Layout modes ordered after lxolayExtendedPageGap cannot be combined with limited text width,
    // so choosing one turns word wrap off. This relies on the order of the enum values;
    // SetWordWrap keeps the same rule from the other side.
    if (value > TLXOLayoutMode::lxolayExtendedPageGap &&
        e.EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth)) {
        // Both the edit-box mode and the layout are changed before ReformatAll, so the text is
        // formatted under the new state and not the old one.
        e.EditBoxModes.Exclude(TLXOEditBoxMode::lxoemLimitTextWidth);
        e.LayoutMode = value;
        ReformatAll(true, false);
    }
    e.LayoutMode = value;
    PostUpdate(UpdateCode::Arrange);
    PostUpdate(UpdateCode::Repaint);
    DoChangeViewMode();
}

void TLXOCustomRtfEdit::SetPageColumns(int32_t count) {
    FPaintEngine->PageColumns = count;
    PostUpdate(UpdateCode::Arrange);
    PostUpdate(UpdateCode::Repaint);
}

// ---- Colours ----

void TLXOCustomRtfEdit::SetDesktopLook(platform::TColor& place, platform::TColor value) {
    // An unchanged colour returns early, which spares the rebuilding of pages and the repaint in
    // ShowDesktopAgain.
    if (place == value) return;
    place = value;
    ShowDesktopAgain();
}

void TLXOCustomRtfEdit::SetDeskGradientHorizontal(bool value) {
    if (FPaintEngine->DeskGradientHorizontal == value) return;
    FPaintEngine->DeskGradientHorizontal = value;
    ShowDesktopAgain();
}

void TLXOCustomRtfEdit::ShowDesktopAgain() {
    TLXORTFEnginePaint& e = *FPaintEngine;
    // The buffered desktop is marked stale before anything is redrawn; otherwise the next paint
    // could reuse the old look. Pages are collected and arranged only when a block is displayed,
    // but the control is invalidated in either case.
    e.SetDesktopBufferValid(false);
    if (e.GetDisplayedBlock()) {
        e.CollectPages();
        e.ArrangePages();
    }
    Invalidate();
}

// ---- Options ----

void TLXOCustomRtfEdit::SetViewOptions(const TLXOViewOptions& value) {
    FPaintEngine->SetViewOptions(value);
    PostUpdate(UpdateCode::Repaint);
}

void TLXOCustomRtfEdit::SetViewOptionsEx(const TLXOViewOptionsEx& value) {
    FPaintEngine->SetViewOptionsEx(value);
    PostUpdate(UpdateCode::Repaint);
}

// Flags every paragraph of all blocks as changed and only then calls ChangeApplied, so that none
// is passed over as up to date. Does nothing when UsesDocumentProps is false.
void TLXOCustomRtfEdit::RemeasureAll() {
    if (!UsesDocumentProps()) return;
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks())
        par->State().Include(kParChanged);
    ChangeApplied();
}

void TLXOCustomRtfEdit::SetEditBoxModes(const TLXOEditBoxModes& value) {
    // The modes belong to the engine and are kept even without a document. The reformat flag
    // belongs to the document, hence the check before it is fetched.
    FPaintEngine->EditBoxModes = value;
    if (!FPaintEngine->HasRTFData()) return;
    FPaintEngine->GetRTFData()->SetReformatNeeded(true);
    PostUpdate(UpdateCode::Reformat);
}

// Word wrap has no field of its own; it is one member of EditBoxModes, so SetEditBoxModes changes
// it too.
bool TLXOCustomRtfEdit::WordWrap() const {
    return FPaintEngine->EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth);
}

void TLXOCustomRtfEdit::SetWordWrap(bool value) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (value) {
        e.EditBoxModes.Include(TLXOEditBoxMode::lxoemLimitTextWidth);
        // Wrap wins over a layout it cannot be combined with, which falls back to lxolayNormal.
        // The field is written directly because SetLayoutMode would request updates and notify on
        // its own, and both follow below. Turning wrap off leaves the layout alone.
        if (e.LayoutMode > TLXOLayoutMode::lxolayExtendedPageGap)
            e.LayoutMode = TLXOLayoutMode::lxolayNormal;
    } else {
        e.EditBoxModes.Exclude(TLXOEditBoxMode::lxoemLimitTextWidth);
    }
    ReformatAll(true, false);
    PostUpdate(UpdateCode::Arrange);
    DoChangeViewMode();
}

// ---- Scrolling and pages ----

void TLXOCustomRtfEdit::SetScrollX(int32_t pixels) {
    if (pixels == FPaintEngine->HorzScrollPos()) return;
    // The buffer is marked stale before the position moves, as its content was drawn for the old
    // position. SetScrollY does the same for the other axis.
    FPaintEngine->SetDesktopBufferValid(false);
    FPaintEngine->SetHorzScrollPos(pixels);
    Invalidate();
}

void TLXOCustomRtfEdit::SetScrollY(int32_t pixels) {
    if (pixels == FPaintEngine->VertScrollPos()) return;
    FPaintEngine->SetDesktopBufferValid(false);
    FPaintEngine->SetVertScrollPos(pixels);
    Invalidate();
}

void TLXOCustomRtfEdit::SetCurrentPage(int32_t index) {
    // A negative index selects the first page: -3 becomes 0.
    FPaintEngine->CurrentPage = index < 0 ? 0 : index;
    Invalidate();
}

int32_t TLXOCustomRtfEdit::GetPageCount() const {
    // A page-flip view with a source reports the page count of the source's engine. It asks that
    // engine directly, so a chain of linked editors is not followed further.
    if (FPaintEngine->PageFlip && SourceEditor) return SourceEditor->FPaintEngine->GetPageCount();
    return FPaintEngine->GetPageCount();
}

// ---- Named views ----

void TLXOCustomRtfEdit::SetViewPreset(int32_t code) {
    using L = TLXOLayoutMode;
    using Z = TLXOAutoZoom;
    // Codes 0 and -1 to -4 only store preferences and leave the display as it is; -10 to -20 apply
    // a named view; the rest are zoom percentages. The remembered layout is read once, before the
    // switch, so a preference set by one call takes effect in a later one.
    TLXORTFEnginePaint& e = *FPaintEngine;
    const L remembered = static_cast<L>(FRememberedLayout);
    // One column, written straight into the engine.
    const auto oneColumn = [&] { SetPageColumnsRaw(1); };
    // Wrap goes off first, so SetLayoutMode finds the text width already unlimited and does not
    // reformat a second time. Automatic zoom is off before the fixed 100 percent is set.
    const auto plainView = [&](L layout) {
        SetWordWrap(false);
        SetLayoutMode(layout);
        oneColumn();
        SetAutoZoom(Z::lxoAutoZoomOff);
        SetZooming(100);
    };
    // Wrap comes last here, because SetLayoutMode could clear it again. If the layout lies past
    // lxolayExtendedPageGap, SetWordWrap replaces it with lxolayNormal.
    const auto wrappedView = [&](L layout) {
        SetLayoutMode(layout);
        oneColumn();
        SetZooming(100);
        SetAutoZoom(Z::lxoAutoZoomOff);
        SetWordWrap(true);
    };
    // A dual-page view is kept while its zoom changes; from any other layout the remembered one is
    // restored.
    const auto fittedView = [&](Z zoom) {
        SetWordWrap(false);
        if (e.LayoutMode != L::lxoDualPageView) SetLayoutMode(remembered);
        oneColumn();
        SetAutoZoom(zoom);
    };
    switch (code) {
        case 0:
            FRememberedAutoZoom = static_cast<int32_t>(Z::lxoAutoZoomAdjustColumnCount);
            FRememberedLayout = static_cast<int32_t>(L::lxolayFullLayout);
            break;
        case -1:
            FRememberedAutoZoom = static_cast<int32_t>(Z::lxoAutoZoomAdjustColumnCount);
            break;
        case -2:
            FRememberedAutoZoom = static_cast<int32_t>(Z::lxoAutoZoomOff);
            break;
        case -3:
            FRememberedLayout = static_cast<int32_t>(L::lxolayFullLayout);
            break;
        case -4:
            FRememberedLayout = static_cast<int32_t>(L::lxolayShrunkenLayout);
            break;
        case -10:
            plainView(L::lxolayShowManualPageBreaks);
            break;
        case -11:
            plainView(L::lxolayExtendedPageGap);
            break;
        case -12:
            plainView(remembered);
            break;
        case -13:
            fittedView(Z::lxoAutoZoomWidth);
            break;
        case -14:
            fittedView(Z::lxoAutoZoomFullPage);
            break;
        case -15:
            SetWordWrap(false);
            oneColumn();
            SetLayoutMode(L::lxoDualPageView);
            // A zoom to page width already in force is kept; any other kind becomes full page.
            // Code -16 is the mirror image: it keeps full page and otherwise picks width.
            if (e.AutoZoom != Z::lxoAutoZoomWidth) SetAutoZoom(Z::lxoAutoZoomFullPage);
            break;
        case -16:
            SetWordWrap(false);
            SetLayoutMode(L::lxoDualPageView);
            oneColumn();
            if (e.AutoZoom != Z::lxoAutoZoomFullPage) SetAutoZoom(Z::lxoAutoZoomWidth);
            break;
        case -17:
            wrappedView(remembered);
            break;
        case -18:
            wrappedView(L::lxolayShowManualPageBreaks);
            break;
        case -19:
            SetWordWrap(false);
            SetLayoutMode(L::lxoThumbNailView);
            oneColumn();
            SetAutoZoom(Z::lxoAutoZoomOff);
            break;
        case -20:
            SetWordWrap(false);
            oneColumn();
            SetLayoutMode(L::lxoDualPageView);
            // Unlike -16, this sets page width whatever zoom was in force.
            SetAutoZoom(Z::lxoAutoZoomWidth);
            break;
        default: {
            // A zoom percentage: small zooms of a page layout show as many
            // columns as fit when the remembered kind asks for it.
            if (e.LayoutMode == L::lxoDualPageView || e.LayoutMode == L::lxoThumbNailView)
                SetLayoutMode(L::lxolayFullLayout);
            const bool pageLayout = e.LayoutMode == L::lxolayShrunkenLayout ||
                                    e.LayoutMode == L::lxolayLayout ||
                                    e.LayoutMode == L::lxolayFullLayout;
            // For example, with wrap off, a full layout and the column preference remembered, code
            // 50 lets the columns adjust, while 51 switches automatic zoom off. Dual-page and
            // thumbnail views were changed to the full layout above, so they qualify as well.
            const bool columns =
                !WordWrap() && code <= 50 && pageLayout &&
                FRememberedAutoZoom == static_cast<int32_t>(Z::lxoAutoZoomAdjustColumnCount);
            SetAutoZoom(columns ? Z::lxoAutoZoomAdjustColumnCount : Z::lxoAutoZoomOff);
            SetZooming(code);
            break;
        }
    }
}

// ---- Linked views ----

void TLXOCustomRtfEdit::DropSourceLink() {
    // The source is held in a local because SourceEditor is cleared before the other ends of the
    // link are undone. Each end is undone only if it still refers to this pair: the source may
    // show another view by now, or the engine may never have been attached.
    TLXOCustomRtfEdit* source = SourceEditor;
    if (!source) return;
    SourceEditor = nullptr;
    if (source->LinkedView == this) source->LinkedView = nullptr;
    if (FPaintEngine->SourceControl() == source) {
        FPaintEngine->ReleaseRTFData();
        FPaintEngine->SetSourceControl(nullptr);
    }
    Invalidate();
}

void TLXOCustomRtfEdit::SetSourceEditor(TLXOCustomRtfEdit* editor) {
    // An editor cannot be its own source; passing itself just removes the link.
    if (editor == this) editor = nullptr;
    if (editor == SourceEditor) return;
    DropSourceLink();
    if (!editor) return;
    SourceEditor = editor;
    // While the component is loading, only the reference is stored; the engine and the source's
    // LinkedView stay untouched.
    if (ComponentState().Contains(platform::TComponentStateItem::csLoading)) return;
    // A view shown elsewhere leaves that source first.
    if (editor->LinkedView && editor->LinkedView != this) editor->LinkedView->DropSourceLink();
    FPaintEngine->ReleaseRTFData();
    FPaintEngine->SetSourceControl(editor);
    editor->LinkedView = this;
    // The source's document and the block it shows.
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataBlock* shown = editor->GetDisplayedBlock();
    // The view opens on the block the source displays, provided that it belongs to this document;
    // with no block or a foreign one it falls back to the body.
    FPaintEngine->SetDisplayedBlock(
        shown && doc->HasBlock(shown)
            ? shown
            : doc->FindBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange{}, 0, "*"));
    // Pages are collected, then arranged, and only then are both scroll bars updated, since their
    // ranges depend on the arranged pages.
    FPaintEngine->CollectPages();
    FPaintEngine->ArrangePages();
    UpdateScrollBar(true);
    UpdateScrollBar(false);
    Invalidate();
}

TLXOOnGetSpecialTextEvent TLXOCustomRtfEdit::OnGetSpecialText() {
    return FPaintEngine->HasRTFData() ? GetDataCollection()->OnGetSpecialText
                                      : TLXOOnGetSpecialTextEvent();
}

void TLXOCustomRtfEdit::SetOnGetSpecialText(const TLXOOnGetSpecialTextEvent& handler) {
    // The handler is stored in the document, so clearing it when there is none has nothing to do
    // and returns before the document is asked for.
    if (!handler && !FPaintEngine->HasRTFData()) return;
    GetDataCollection()->OnGetSpecialText = handler;
}

// ---- Looks of special text ----

TCharacterAttr* TLXOCustomRtfEdit::Look(int32_t index) {
    return GetDataCollection()->SpecialTextAttr(index);
}

void TLXOCustomRtfEdit::SetLook(int32_t index, const TCharacterAttr* value) {
    // An index without an entry is ignored. The existing entry is assigned to, not replaced, so
    // pointers handed out by Look still refer to it.
    if (TCharacterAttr* look = Look(index)) look->Assign(value);
}

// The getters below hand out the document's own entry, which can be null, so a caller that edits
// it changes the look without passing through SetLook.
TCharacterAttr* TLXOCustomRtfEdit::InsertPointAttr() {
    return Look(kLookInsertPoint);
}
TCharacterAttr* TLXOCustomRtfEdit::HyperlinkTextAttr() {
    return Look(kLookHyperlink);
}
TCharacterAttr* TLXOCustomRtfEdit::BookmarkTextAttr() {
    return Look(kLookBookmark);
}
TCharacterAttr* TLXOCustomRtfEdit::SPANObjectTextAttr() {
    return Look(kLookSpanObject);
}
TCharacterAttr* TLXOCustomRtfEdit::HiddenTextAttr() {
    return Look(kLookHidden);
}
TCharacterAttr* TLXOCustomRtfEdit::AutomaticTextAttr() {
    return Look(kLookAutomatic);
}
TCharacterAttr* TLXOCustomRtfEdit::ProtectedTextAttr() {
    return Look(kLookProtected);
}
TCharacterAttr* TLXOCustomRtfEdit::FieldObjectTextAttr() {
    return Look(kLookFieldObject);
}
// Each setter must use the same index as its getter above, or a look would be written to one entry
// and read from another.
void TLXOCustomRtfEdit::SetInsertPointAttr(const TCharacterAttr* value) {
    SetLook(kLookInsertPoint, value);
}
void TLXOCustomRtfEdit::SetHyperlinkTextAttr(const TCharacterAttr* value) {
    SetLook(kLookHyperlink, value);
}
void TLXOCustomRtfEdit::SetBookmarkTextAttr(const TCharacterAttr* value) {
    SetLook(kLookBookmark, value);
}
void TLXOCustomRtfEdit::SetSPANObjectTextAttr(const TCharacterAttr* value) {
    SetLook(kLookSpanObject, value);
}
void TLXOCustomRtfEdit::SetHiddenTextAttr(const TCharacterAttr* value) {
    SetLook(kLookHidden, value);
}
void TLXOCustomRtfEdit::SetAutomaticTextAttr(const TCharacterAttr* value) {
    SetLook(kLookAutomatic, value);
}
void TLXOCustomRtfEdit::SetProtectedTextAttr(const TCharacterAttr* value) {
    SetLook(kLookProtected, value);
}
void TLXOCustomRtfEdit::SetFieldObjectTextAttr(const TCharacterAttr* value) {
    SetLook(kLookFieldObject, value);
}

}  // namespace richtext
