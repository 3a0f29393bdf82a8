// The help window's history of the contexts shown (back, forward, "Clear
// History"), its jump links (inserted through the jump dialog, followed by
// a click, their targets shown as link codes) and its rollover hints
// (inserted through the hint dialog, shown in a memo while the pointer
// rests on them), and the object menu that shows, alters and clears a link
// or hint in edit mode.
#include <algorithm>
#include <memory>
#include <string>

#include "controls/routines.h"
#include "help/jumpdlg.h"
#include "help/smalldialogs.h"
#include "help/viewerform.h"
#include "help/viewerparts.h"
#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drawing.h"
#include "platform/ui/formbuild.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace help {

using richtext::TLXOTextObj;
using richtext::TLXOTextObjMode;
using richtext::TLXOTextObjType;
using viewer::NewMenuItem;
using viewer::TextOf;
using viewer::Wide;

namespace {

// Joins the codes of a context in history entries and link targets.
constexpr char kContextSeparator = '\xBB';
// The options of the hint pair: around the selection, the caret after the
// opening object.
constexpr uint8_t kHintPairOptions = 5;
constexpr int32_t kHintUnderlineMode = 2;
constexpr platform::TColor kHintUnderlineColour = 0xFF0000;
constexpr uint16_t kUnderlineStyle = 1u << static_cast<int>(richtext::TOneWrtStyle::afsUnderline);
// The memo's size beyond its measured text.
constexpr int32_t kMemoExtraWidth = 6;
constexpr int32_t kMemoExtraHeight = 2;
// Where the memo shows from the pointer: below the pointer's glyph and a
// little to the right, so that the pointer stays on the page and a click
// or double click there reaches the link, not the memo.
constexpr int32_t kMemoOffsetX = 8;
constexpr int32_t kMemoOffsetY = 20;

std::string ContextEntry(const std::string& Book, const std::string& Chapter,
                         const std::string& Page) {
    return Book + kContextSeparator + Chapter + kContextSeparator + Page;
}

// The N-th code (from 1) of a history entry or link target.
std::string CodeOf(const std::string& Context, int32_t N) {
    return controls::GetField(Context, kContextSeparator, N);
}

bool IsLinkOrHint(const TLXOTextObj* Obj) {
    return Obj && (Obj->Type == TLXOTextObjType::lxoobjHyperlink ||
                   Obj->Type == TLXOTextObjType::lxoobjCustom);
}

// The opening end of a pair end (a stored page may hold a closing end
// without its opening one: nil then).
TLXOTextObj* OpeningEnd(TLXOTextObj* Obj) {
    if (Obj && Obj->HasMode(TLXOTextObjMode::lxomClosing)) return Obj->FindOpening();
    return Obj;
}

// The size Text needs drawn on Canvas broken into lines at line feeds and,
// at blanks, to lines at most Width pixels wide (a word wider than that
// keeps a line of its own).
platform::TSize WrappedTextSize(platform::TCanvas& Canvas, const std::u16string& Text,
                                int32_t Width) {
    const int32_t LineHeight = Canvas.TextHeight(u"Ag");
    int32_t Widest = 0;
    int32_t Lines = 0;
    size_t Start = 0;
    for (;;) {
        size_t End = Text.find(u'\n', Start);
        if (End == std::u16string::npos) End = Text.size();
        std::u16string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == u'\r') Line.pop_back();
        std::u16string Row;
        size_t At = 0;
        for (;;) {
            size_t Blank = Line.find(u' ', At);
            if (Blank == std::u16string::npos) Blank = Line.size();
            const std::u16string Word = Line.substr(At, Blank - At);
            const std::u16string Longer = Row.empty() ? Word : Row + u' ' + Word;
            if (!Row.empty() && Canvas.TextWidth(Longer) > Width) {
                Widest = std::max(Widest, Canvas.TextWidth(Row));
                ++Lines;
                Row = Word;
            } else {
                Row = Longer;
            }
            if (Blank >= Line.size()) break;
            At = Blank + 1;
        }
        Widest = std::max(Widest, Canvas.TextWidth(Row));
        ++Lines;
        if (End >= Text.size()) break;
        Start = End + 1;
    }
    return platform::TSize{Widest, Lines * LineHeight};
}

// Whether a window point of Page lies on a character of its text. The
// editor reports a click beside a line (past its end, in the margin) at
// the nearest character; this tells such a click from one on the text.
bool PointOnText(richtext::TLXORichText& Page, int32_t X, int32_t Y) {
    richtext::TLXORTFEnginePaint* Engine = Page.GetEngine();
    if (!Engine || !Engine->HasRTFData()) return false;
    int32_t PX = X;
    int32_t PY = Y;
    const int32_t Entry = Engine->WindowToPage(PX, PY, false, false);
    if (Entry < 0) return false;
    richtext::TLXORTFDataBlock* Block = nullptr;
    richtext::TParagraph* Par = nullptr;
    int32_t Pos = 0;
    uint16_t Flags = 0;
    TLXOTextObj* Obj = nullptr;
    int32_t Handle = 0;
    richtext::TLXOPageHoverRects* Hover = nullptr;
    if (!Engine->HitTest(Entry, PX, PY, Block, Par, Pos, Flags, Obj, Handle, Hover, true, 0) ||
        !Par)
        return false;
    constexpr uint16_t kBesideText = richtext::TLXORTFEnginePaint::kHitLeftOfText |
                                     richtext::TLXORTFEnginePaint::kHitRightOfText;
    return (Flags & richtext::TLXORTFEnginePaint::kHitInText) && !(Flags & kBesideText);
}

// The rollover hint, else the jump link, whose text lies under a window
// point of Page; nil beside the lines.
TLXOTextObj* LinkOrHintUnderPointer(richtext::TLXORichText& Page, int32_t X, int32_t Y) {
    if (!PointOnText(Page, X, Y)) return nullptr;
    TLXOTextObj* Obj = Page.TextObjectAtPoint(X, Y, TLXOTextObjType::lxoobjCustom);
    return Obj ? Obj : Page.TextObjectAtPoint(X, Y, TLXOTextObjType::lxoobjHyperlink);
}

// A dialog's top-left corner at a screen point.
void PlaceAt(platform::TForm& Dialog, const platform::TPoint& At) {
    Dialog.SetBounds(At.X, At.Y, Dialog.Width(), Dialog.Height());
}

}  // namespace

void TzuvYORVForm::CreateLinkControls() {
    using namespace platform;
    if (!FHistory) FHistory = std::make_unique<TStringList>();
    hBack->OnClick = [this](TObject* S) { viewer::Guarded([&] { hBackClick(S); }); };
    hForward->OnClick = [this](TObject* S) { viewer::Guarded([&] { hForwardClick(S); }); };
    ClearHistory->OnClick = [this](TObject* S) { ClearHistory1Click(S); };
    miInsJump->OnClick = [this](TObject* S) { miInsJumpLinkClick(S); };
    miInsRollover->OnClick = [this](TObject* S) { Rolloverhint1Click(S); };

    gtoOps = new TPopupMenu(this);
    gtoOps->SetName("gtoOps");
    gtoShow = NewMenuItem(this, gtoOps->Items(), "gtoShow", u"Show details");
    gtoAlter = NewMenuItem(this, gtoOps->Items(), "gtoAlter", u"Alter");
    gtoClear = NewMenuItem(this, gtoOps->Items(), "gtoClear", u"Clear");
    gtoShow->OnClick = [this](TObject* S) { gtoShowClick(S); };
    gtoAlter->OnClick = [this](TObject* S) { gtoAlterClick(S); };
    gtoClear->OnClick = [this](TObject* S) { gtoClearClick(S); };

    rohViewer = MakeControl<TMemo>(this, "rohViewer", 0, 0, 100, 20);
    rohViewer->SetVisible(false);
    rohViewer->SetReadOnly(true);
    rohViewer->SetWordWrap(true);
    // As a hint: no frame, no scroll bar; the size fits the text.
    rohViewer->SetScrollBars(TScrollStyle::ssNone);
    rohViewer->SetBorderStyle(TBorderStyle::bsNone);
    rohViewer->SetTabStop(false);
    rohViewer->SetColor(clInfoBk);
    // Should the pointer still reach the memo, it goes, and the page under
    // the pointer takes the mouse again.
    rohViewer->OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) {
        HideRolloverHint();
    };

    ViewPage->OnClickHotText = [this](TObject*, richtext::TParagraph*, int32_t, int32_t X,
                                      int32_t Y, TMouseButton, TShiftState, TLXOTextObj* Obj) {
        // A link is followed (or, in edit mode, its menu opened) only from
        // a click on its text, not from one beside its line.
        if (!PointOnText(*ViewPage, X, Y)) return;
        viewer::Guarded([&] { ViewPageClickHotText(Obj); });
    };
    ViewPage->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X,
                                   int32_t Y) { ViewPageMouseDown(S, B, Sh, X, Y); };
    ViewPage->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) {
        ViewPageMouseMove(S, Sh, X, Y);
    };
    ViewPage->GetEngine()->OnTextObjGetTextEx =
        [this](TCanvas*, TLXOTextObj* Obj, std::u16string& Text, int32_t&, int32_t&, TLXOTextObj*&,
               int32_t, int32_t) { ViewPageTextObjGetTextEx(Obj, Text); };
}

// ---- history ----

void TzuvYORVForm::RecordHistory() {
    if (!FHistory) FHistory = std::make_unique<platform::TStringList>();
    dbengine::TBVXQuery& Wanted = *Data.Wanted;
    if (FRecordHistory && Wanted.Active() && !Wanted.IsEmpty()) {
        Wanted.Last();
        FHistory->Add(ContextEntry(TextOf(Wanted, "_Book"), TextOf(Wanted, "_Chapter"),
                                   TextOf(Wanted, "_Page")));
        FHistoryIndex = FHistory->Count() - 1;
    }
    const int32_t Count = FHistory->Count();
    hBack->SetEnabled(Count >= 2 && FHistoryIndex >= 1);
    hForward->SetEnabled(Count >= 2 && FHistoryIndex < Count - 1);
    FRecordHistory = true;
}

void TzuvYORVForm::hBackClick(platform::TObject* /*Sender*/) {
    if (!FHistory) return;
    FRecordHistory = false;
    if (FHistoryIndex > 0) {
        --FHistoryIndex;
        const std::string Entry = FHistory->Strings(FHistoryIndex);
        ShowContext(CodeOf(Entry, 1), CodeOf(Entry, 2), CodeOf(Entry, 3));
    }
    hBack->SetEnabled(FHistoryIndex > 0);
    hForward->SetEnabled(true);
}

void TzuvYORVForm::hForwardClick(platform::TObject* /*Sender*/) {
    if (!FHistory) return;
    FRecordHistory = false;
    if (FHistoryIndex < FHistory->Count() - 1) {
        ++FHistoryIndex;
        const std::string Entry = FHistory->Strings(FHistoryIndex);
        ShowContext(CodeOf(Entry, 1), CodeOf(Entry, 2), CodeOf(Entry, 3));
    }
    hForward->SetEnabled(FHistoryIndex < FHistory->Count() - 1);
    hBack->SetEnabled(true);
}

void TzuvYORVForm::ClearHistory1Click(platform::TObject* /*Sender*/) {
    if (FHistory) FHistory->Clear();
    FHistoryIndex = -1;
    hBack->SetEnabled(false);
    hForward->SetEnabled(false);
    RecordHistory();
}

// ---- jump links ----

void TzuvYORVForm::miInsJumpLinkClick(platform::TObject* /*Sender*/) {
    richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor();
    if (!Cursor || !Cursor->HasSelection(true)) {
        platform::MessageBox(this, u"You must select text to be displayed for the link.",
                             platform::Application().Title,
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    auto Dlg = std::make_unique<TyorJumpForm>(this);
    PlaceAt(*Dlg, EditMousePos);
    Dlg->SetUp(ViewPage->GetSelText(), "", *Data.yorDB, FBookFilter);
    if (Dlg->ShowModal() == platform::mrOk) ViewPage->SetHyperlink(Dlg->Target());
}

void TzuvYORVForm::ViewPageClickHotText(TLXOTextObj* TxtObj) {
    TLXOTextObj* Obj = OpeningEnd(TxtObj);
    if (!Obj) return;
    if (!EditMode()) {
        if (Obj->Type != TLXOTextObjType::lxoobjHyperlink) return;
        // The page is replaced under the editor's mouse-up: the rest of the
        // gesture is dropped.
        ViewPage->CancelMouseSelection();
        const std::string Target = Obj->GetSource();
        ShowContext(CodeOf(Target, 1), CodeOf(Target, 2), CodeOf(Target, 3));
        return;
    }
    if (IsLinkOrHint(Obj)) {
        ViewPage->CancelMouseSelection();
        OpenObjectMenu(Obj);
    }
}

void TzuvYORVForm::ViewPageMouseDown(platform::TObject* /*Sender*/, platform::TMouseButton Button,
                                     platform::TShiftState /*Shift*/, int32_t X, int32_t Y) {
    if (!EditMode() || Button != platform::TMouseButton::mbRight) return;
    if (TLXOTextObj* Obj = LinkOrHintUnderPointer(*ViewPage, X, Y)) OpenObjectMenu(Obj);
}

void TzuvYORVForm::OpenObjectMenu(TLXOTextObj* Obj) {
    FCurrentTextObj = Obj;
    const platform::TPoint At = platform::GetCursorPos();
    gtoOps->Popup(At.X, At.Y);
}

void TzuvYORVForm::ViewPageTextObjGetTextEx(TLXOTextObj* Obj, std::u16string& Text) {
    if (!Obj || Obj->Type != TLXOTextObjType::lxoobjHyperlink) return;
    if (platform::LowerCase(viewer::Narrow(Text)) != "[a]") return;
    Text = u"[a " + Wide(Obj->GetSource()) + u"]";
}

// ---- rollover hints ----

void TzuvYORVForm::Rolloverhint1Click(platform::TObject* /*Sender*/) {
    richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor();
    if (!Cursor || !Cursor->HasSelection(true)) {
        platform::MessageBox(
            this, u"You must select some text for which the rollover hint is to be displayed.",
            platform::Application().Title, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    auto Dlg = std::make_unique<TyorROHEditForm>(this);
    Dlg->rohDisp->SetCaption(Wide(controls::StripControlChars(ViewPage->GetSelText())));
    PlaceAt(*Dlg, EditMousePos);
    if (Dlg->ShowModal() == platform::mrOk)
        InsertRolloverHint(viewer::Narrow(Dlg->rohText->Text()));
}

void TzuvYORVForm::InsertRolloverHint(const std::string& Text) {
    if (!ViewPage->InsertObjectPair(TLXOTextObjType::lxoobjCustom, "", kHintPairOptions, Text))
        return;
    if (richtext::TLXOSelectedTextAttrInterface* Attr = ViewPage->GetSelectedTextAttr()) {
        Attr->BeginUpdate();
        Attr->IncludeStyles(kUnderlineStyle);
        Attr->SetUnderlineMode(kHintUnderlineMode);
        Attr->SetUnderlineColor(kHintUnderlineColour);
        Attr->EndUpdate();
    }
    if (richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor()) Cursor->HideSelection();
    ViewPage->Invalidate();
}

void TzuvYORVForm::ViewPageMouseMove(platform::TObject* /*Sender*/, platform::TShiftState /*Shift*/,
                                     int32_t X, int32_t Y) {
    if (EditMode()) return;
    TLXOTextObj* Obj = LinkOrHintUnderPointer(*ViewPage, X, Y);
    if (!Obj) {
        HideRolloverHint();
        return;
    }
    const std::u16string Source = Wide(Obj->GetSource());
    if (Source == rohViewer->Text()) return;
    rohViewer->SetText(Source);
    platform::TCanvas& Canvas = platform::MeasuringCanvas();
    Canvas.Font().Assign(&rohViewer->Font());
    const platform::TSize Size = WrappedTextSize(Canvas, Source, ROH_WRAP_WIDTH);
    const int32_t Width = Size.cx + kMemoExtraWidth;
    const int32_t Height = Size.cy + kMemoExtraHeight;
    const int32_t PointerX = ViewPage->Left() + X;
    const int32_t PointerY = ViewPage->Top() + Y;
    // Within the window: moved left at its right edge, above the pointer at
    // its bottom edge.
    const int32_t Left = std::max(0, std::min(PointerX + kMemoOffsetX, ClientWidth() - Width));
    int32_t Top = PointerY + kMemoOffsetY;
    if (Top + Height > ClientHeight()) Top = std::max(0, PointerY - kMemoOffsetY - Height);
    rohViewer->SetBounds(Left, Top, Width, Height);
    rohViewer->SetVisible(true);
    platform::SetTimer(*this, ROH_TIMER, ROH_INTERVAL);
    FRohTimerRunning = true;
}

void TzuvYORVForm::HideRolloverHint() {
    if (!rohViewer) return;  // not made yet
    rohViewer->SetVisible(false);
    rohViewer->SetText(u"");
    platform::KillTimer(*this, ROH_TIMER);
    FRohTimerRunning = false;
}

void TzuvYORVForm::rohTimerTimer(platform::TObject* /*Sender*/) {
    rohViewer->SetVisible(false);
    platform::KillTimer(*this, ROH_TIMER);
    FRohTimerRunning = false;
}

// ---- the object menu ----

void TzuvYORVForm::gtoShowClick(platform::TObject* /*Sender*/) {
    TLXOTextObj* Obj = FCurrentTextObj;
    if (!Obj) return;
    std::string Text;
    if (Obj->Type == TLXOTextObjType::lxoobjCustom) {
        Text = "Rollover hint: " + Obj->GetSource();
    } else if (Obj->Type == TLXOTextObjType::lxoobjHyperlink) {
        const std::string Target = Obj->GetSource();
        auto Query = std::make_unique<dbengine::TBVXQuery>(nullptr);
        Query->SetSessionName(Data.Wanted->SessionName());
        Query->SetDatabaseName(Data.Wanted->DatabaseName());
        Query->SQL().Assign(&Data.Wanted->SQL());
        Query->Prepare();
        SetParamValues(*Query, "_Book", platform::Variant(CodeOf(Target, 1)));
        SetParamValues(*Query, "_Chapter", platform::Variant(CodeOf(Target, 2)));
        SetParamValues(*Query, "_Page", platform::Variant(CodeOf(Target, 3)));
        Query->Open();
        std::string Title;
        if (!Query->IsEmpty()) {
            Query->Last();
            Title = TextOf(*Query, "_Title");
        }
        Query->Close();
        Text = "Jump link to: [" + Target + "] " + Title;
    } else {
        return;
    }
    platform::MessageBox(this, Wide(Text), platform::Application().Title,
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TzuvYORVForm::SelectCurrentObjectText() {
    richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor();
    if (!Cursor || !FCurrentTextObj) return;
    richtext::TParagraph* OpenPar = FCurrentTextObj->Paragraph();
    const int32_t OpenPos = FCurrentTextObj->GetCharPos();
    richtext::TParagraph* ClosePar = OpenPar;
    int32_t ClosePos = OpenPos;
    if (!OpenPar || OpenPos < 0 || !FCurrentTextObj->FindClosingPos(ClosePar, ClosePos) ||
        !ClosePar)
        return;
    Cursor->HideSelection();
    Cursor->CaretPar = OpenPar;
    Cursor->CaretPos = OpenPos;
    Cursor->BeginSelectionAt(OpenPar, OpenPos);
    Cursor->SelectTo(ClosePar, ClosePos + 1, false);
    Cursor->Extending = false;
}

void TzuvYORVForm::gtoAlterClick(platform::TObject* /*Sender*/) {
    TLXOTextObj* Obj = FCurrentTextObj;
    if (!Obj) return;
    SelectCurrentObjectText();
    const platform::TPoint At = platform::GetCursorPos();
    if (Obj->Type == TLXOTextObjType::lxoobjCustom) {
        auto Dlg = std::make_unique<TyorROHEditForm>(this);
        Dlg->rohDisp->SetCaption(Wide(controls::StripControlChars(ViewPage->GetSelText())));
        Dlg->rohText->SetText(Wide(Obj->GetSource()));
        PlaceAt(*Dlg, At);
        if (Dlg->ShowModal() != platform::mrOk) return;
        const std::string Hint = viewer::Narrow(Dlg->rohText->Text());
        ClearCurrentObject(false);
        InsertRolloverHint(Hint);
    } else if (Obj->Type == TLXOTextObjType::lxoobjHyperlink) {
        auto Dlg = std::make_unique<TyorJumpForm>(this);
        PlaceAt(*Dlg, At);
        Dlg->SetUp(viewer::Narrow(Obj->GetEmbeddedText()), Obj->GetSource(), *Data.yorDB,
                   FBookFilter);
        if (Dlg->ShowModal() != platform::mrOk) return;
        const std::string Target = Dlg->Target();
        ClearCurrentObject(false);
        ViewPage->SetHyperlink(Target);
    }
}

void TzuvYORVForm::gtoClearClick(platform::TObject* /*Sender*/) {
    ClearCurrentObject(true);
}

void TzuvYORVForm::ClearCurrentObject(bool FromMenu) {
    TLXOTextObj* Obj = FCurrentTextObj;
    if (!Obj) return;
    SelectCurrentObjectText();
    if (richtext::TLXOSelectedTextAttrInterface* Attr = ViewPage->GetSelectedTextAttr()) {
        Attr->BeginUpdate();
        Attr->SetUnderlineMode(1);
        Attr->SetUnderlineColor(0);
        Attr->RemoveStyles(kUnderlineStyle);
        Attr->EndUpdate();
    }
    // Both ends leave the text, the closing one first (it stands behind the
    // opening one), so that no end without its partner stays in the page.
    richtext::TParagraph* OpenPar = Obj->Paragraph();
    const int32_t OpenPos = Obj->GetCharPos();
    TLXOTextObj* Closing = Obj->FindClosing();
    richtext::TParagraph* ClosePar = Closing ? Closing->Paragraph() : nullptr;
    int32_t ClosePos = Closing ? Closing->GetCharPos() : -1;
    richtext::TLXORTFDataCollection* Doc = ViewPage->GetRTFData();
    richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor();
    if (Cursor) Cursor->HideSelection();
    if (Doc) Doc->BeginUndoGroup();
    for (TLXOTextObj* End : {Closing, Obj}) {
        if (!End) continue;
        richtext::TParagraph* Par = End->Paragraph();
        const int32_t Pos = End->GetCharPos();
        if (Doc && Par) Doc->AddUndo(Par, richtext::kUndoKindParText, 0, nullptr, false);
        End->Detach();
        if (Par && Pos >= 0) {
            Par->DeleteChars(Pos, 1);
            Par->State().Include(richtext::kParLinesOutdated);
        }
        delete End;
    }
    if (Doc) Doc->EndUndoGroup();
    FCurrentTextObj = nullptr;
    if (Cursor && OpenPar && OpenPos >= 0) {
        Cursor->CaretPar = OpenPar;
        Cursor->CaretPos = std::min(OpenPos, OpenPar->Count());
        if (!FromMenu && ClosePar && ClosePos >= 0) {
            // Alter: the text that was hinted or linked stays selected.
            if (ClosePar == OpenPar) --ClosePos;
            Cursor->BeginSelectionAt(OpenPar, Cursor->CaretPos);
            Cursor->SelectTo(ClosePar, std::min(ClosePos, ClosePar->Count()), false);
            Cursor->Extending = false;
        }
    }
    ViewPage->ReformatAll(true, FromMenu);
    ViewPage->SetModified(true);
}

}  // namespace help
