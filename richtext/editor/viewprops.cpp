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
constexpr int32_t kLookInsertPoint = 2;
constexpr int32_t kLookHyperlink = 3;
constexpr int32_t kLookSpanObject = 4;
constexpr int32_t kLookAutomatic = 5;
constexpr int32_t kLookProtected = 6;
constexpr int32_t kLookBookmark = 7;
constexpr int32_t kLookFieldObject = 11;

}  // namespace

void TLXOCustomRtfEdit::DoChangeViewMode() {
    if (OnChangeViewMode) OnChangeViewMode(this);
}

// ---- Zoom, offsets and gaps ----

void TLXOCustomRtfEdit::SetZooming(int32_t percent) {
    FPaintEngine->SetZooming(percent);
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

void TLXOCustomRtfEdit::SetOffset(int32_t& place, int32_t twips) {
    place = twips;
    PostUpdate(UpdateCode::Arrange);
}

// ---- Layout ----

void TLXOCustomRtfEdit::SetAutoZoom(TLXOAutoZoom value) {
    TLXORTFEnginePaint& e = *FPaintEngine;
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
    if (value > TLXOLayoutMode::lxolayExtendedPageGap &&
        e.EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth)) {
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

void TLXOCustomRtfEdit::RemeasureAll() {
    if (!UsesDocumentProps()) return;
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks())
        par->State().Include(kParChanged);
    ChangeApplied();
}

void TLXOCustomRtfEdit::SetEditBoxModes(const TLXOEditBoxModes& value) {
    FPaintEngine->EditBoxModes = value;
    if (!FPaintEngine->HasRTFData()) return;
    FPaintEngine->GetRTFData()->SetReformatNeeded(true);
    PostUpdate(UpdateCode::Reformat);
}

bool TLXOCustomRtfEdit::WordWrap() const {
    return FPaintEngine->EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth);
}

void TLXOCustomRtfEdit::SetWordWrap(bool value) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (value) {
        e.EditBoxModes.Include(TLXOEditBoxMode::lxoemLimitTextWidth);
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
    FPaintEngine->CurrentPage = index < 0 ? 0 : index;
    Invalidate();
}

// ---- Looks of special text ----

TCharacterAttr* TLXOCustomRtfEdit::Look(int32_t index) {
    return GetDataCollection()->SpecialTextAttr(index);
}

void TLXOCustomRtfEdit::SetLook(int32_t index, const TCharacterAttr* value) {
    if (TCharacterAttr* look = Look(index)) look->Assign(value);
}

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
