// The editor's window messages and delayed updates: work queued as
// WM_USER+21 to its own window (each code from 1 to 200 at most once), the
// one-shot timer of delayed repaints, the scroll bars and scroll messages,
// focus, painting, background and dialog-code messages.
#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/imm.h"
#include "platform/ui/scrollbars.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/cursor.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The identifier of the editor's one-shot timer.
constexpr uint32_t kDelayTimerId = 1;
// A burst of repaint requests ends in one refresh this long after the last.
constexpr uint32_t kDelayedRepaintMs = 800;
// The caret preview under the mouse goes this long after it was shown.
constexpr uint32_t kCaretPreviewMs = 100;
// The reason of StartDelayTimer that refreshes a linked view.
constexpr int32_t kReasonLinkedView = 17;
// Scroll-bar ranges are scaled to at most this many units.
constexpr float kMaxScrollRange = 20000.0f;
// Steps of the scroll messages (pixels).
constexpr int32_t kLineStepVert = 18;
constexpr int32_t kLineStepHorz = 72;
// WM_GETDLGCODE: the control takes every key.
constexpr intptr_t kWantAllKeys = 0x0004;

}  // namespace

// ---- The window ----

void TLXOCustomRtfEdit::CreateWnd() {
    // The base call comes first because PostUpdate drops a code while no window handle is
    // allocated, so the two updates queued below need the window to exist.
    TLXOCustomRTFControl::CreateWnd();
    Resize();
    FCaret->SetVisible(true);
    // Messages are handled in the order they were posted, so the layout runs before the repaint.
    // Neither runs inside CreateWnd.
    PostUpdate(UpdateCode::Reformat);
    PostUpdate(UpdateCode::Repaint);
}

// The order matters. The timer goes first because StopDelayTimer kills it only while the handle is
// allocated. The pending flags go last: updates still queued for the old window no longer arrive,
// and a flag left true would make PostUpdate drop that code in the next window too.
void TLXOCustomRtfEdit::DestroyWnd() {
    StopDelayTimer();
    FCaret->ShowSystemCaret(false);
    TLXOCustomRTFControl::DestroyWnd();
    ClearPendingUpdates();
}

// ---- The queue ----

void TLXOCustomRtfEdit::PostUpdate(int32_t code, intptr_t param) {
    // FReformatting is true while ProcessUpdate lays out the document. A layout request made
    // during that pass is dropped, not kept for later, so a pass cannot queue its own successor.
    if (FReformatting && (code == UpdateCode::Reformat || code == UpdateCode::PartialReformat))
        return;
    // Offscreen there is no queue. The update is handled before PostUpdate returns, and since
    // ProcessUpdate skips its switch in that state, only the two update events fire.
    if (FOffscreen) {
        ProcessUpdate(code, param);
        return;
    }
    if (!HandleAllocated()) return;
    // The range test also guards the array index. A code that is already waiting is not posted
    // again, so the message keeps the param of the first request and a later, different param is
    // lost. Codes outside the range are posted on every call.
    if (code >= 1 && code <= UpdateCode::LastPending) {
        bool& pending = FPendingUpdates[static_cast<size_t>(code)];
        if (pending) return;
        pending = true;
    }
    platform::PostMessage(this, WM_LXO_UPDATE, static_cast<uintptr_t>(code), param);
}

// The range is tested before the array is read, so a code outside 1 to LastPending simply counts
// as not pending. ProcessUpdate uses this to see whether a Reformat is still behind the message it
// is handling.
bool TLXOCustomRtfEdit::IsUpdatePending(int32_t code) const {
    return code >= 1 && code <= UpdateCode::LastPending &&
           FPendingUpdates[static_cast<size_t>(code)];
}

// Lowers the flags only. It takes no message out of the queue, so an update already posted to a
// living window would still be processed.
void TLXOCustomRtfEdit::ClearPendingUpdates() {
    FPendingUpdates.fill(false);
}

// Pumps the application's messages from inside other work. FMessageNesting is above zero for as
// long as the pump runs and is lowered on the normal and on the exception path alike. It is
// touched after the pump returns, so the editor must outlive the call.
void TLXOCustomRtfEdit::ProcessMessagesGuarded() {
    if (FDestroying) return;
    ++FMessageNesting;
    try {
        platform::Application().ProcessMessages();
    } catch (...) {
        --FMessageNesting;
        throw;
    }
    --FMessageNesting;
}

// Reports the selection state through DoEditStateChanged. Without a cursor it reports no selection
// and contents of 0. A std::exception from the queries or from the notification ends here, so the
// callers in ProcessUpdate still go on to their repaint and selection events; other exception
// types pass through.
void TLXOCustomRtfEdit::ComputeEditState() {
    try {
        TLXORTFDataCursor* cursor = Cursor();
        const int32_t contents = cursor ? cursor->GetSelectionContents() : 0;
        const bool selected = cursor && cursor->HasSelection(true);
        DoEditStateChanged(selected, CanPaste(), contents);
    } catch (const std::exception&) {
    }
}

// Brings the linked view's pages, scroll bars and size up to date with this editor's document. The
// block is looked up in this editor's collection but shown by the other view's paint engine. An
// exception abandons the remaining steps without reaching the caller.
void TLXOCustomRtfEdit::RefreshMultiView() {
    TLXOCustomRtfEdit* view = LinkedView;
    if (!view || view->FDestroying) return;
    try {
        StopDelayTimer();
        view->StopDelayTimer();
        TLXORTFEnginePaint& e = *view->FPaintEngine;
        TLXORTFDataCollection* doc = GetDataCollection();
        TLXORTFDataBlock* shown = e.GetDisplayedBlock();
        // HasBlock is asked before Kind, so a block that the document no longer holds is not
        // dereferenced. A null block, a foreign one and one that is not a body all lead to a new
        // search for the body.
        if (!shown || !doc->HasBlock(shown) || shown->Kind() != TLXOPagePropertyKind::lxoIsBody)
            e.SetDisplayedBlock(
                doc->FindBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange{}, 0, "*"));
        e.CollectPages();
        e.ArrangePages();
        view->UpdateScrollBar(true);
        view->UpdateScrollBar(false);
        view->Resize();
    } catch (...) {
    }
}

// Lays out only the range from PartialReformatFirst to PartialReformatLast of the displayed block.
// When the document needs a full pass the partial one is skipped, and only the repaint is
// requested.
void TLXOCustomRtfEdit::PartialReformat() {
    StopDelayTimer();
    TLXORTFDataCollection* doc = GetDataCollection();
    if (!doc->ReformatNeeded()) {
        if (TLXORTFDataBlock* block = FPaintEngine->GetDisplayedBlock())
            block->Reformat(doc->PartialReformatFirst, doc->PartialReformatLast);
        // The pages are collected and arranged after the block is laid out, because its new lines
        // decide what they hold. The caret follows last, and only with the focus.
        FPaintEngine->CollectPages();
        FPaintEngine->ArrangePages();
        if (Focused()) ShowCursor();
    }
    Invalidate();
}

// Runs one update: OnDelayedUpdate first, then the work for the code, then AfterDelayedUpdate.
// Both events fire even when the editor is offscreen or UpdateLock is above zero. The work itself
// is skipped then and is not queued again, so whoever releases the lock has to ask for what is
// still needed.
void TLXOCustomRtfEdit::ProcessUpdate(int32_t code, intptr_t param) {
    if (OnDelayedUpdate) OnDelayedUpdate(this, code, param);
    if (!FOffscreen && UpdateLock <= 0) {
        TLXORTFEnginePaint& e = *FPaintEngine;
        switch (code) {
            case UpdateCode::Reformat: {
                StopDelayTimer();
                TLXORTFDataCollection* doc = GetDataCollection();
                if (doc->ReformatNeeded()) {
                    // While this is true PostUpdate refuses further layout requests. It must fall
                    // on the exception path as well, since left true it would shut out later
                    // reformats.
                    FReformatting = true;
                    try {
                        // Cleared before the layout, not after it, so that a change which sets the
                        // flag again during the pass is still seen by the next Reformat.
                        doc->SetReformatNeeded(false);
                        e.ReformatAll(false, false);
                        AutoSizeEditBox();
                        // The bars are updated after the layout because UpdateScrollBar reads the
                        // desktop width and height that result from it.
                        UpdateScrollBar(true);
                        UpdateScrollBar(false);
                    } catch (...) {
                        FReformatting = false;
                        throw;
                    }
                    FReformatting = false;
                }
                // Catches up on a caret update that was put off while this Reformat was waiting.
                // Without the focus the flag stays set, and a later Reformat that finds the focus
                // does the work.
                if (FCaretDeferred && Focused()) {
                    e.PlaceCaret();
                    FCaret->UpdateCaret();
                    FCaretDeferred = false;
                    DoChangeCursorPos();
                }
                break;
            }
            case UpdateCode::Arrange:
                // During a resize the request is ignored, and the test stands before
                // StopDelayTimer so that a waiting repaint is kept.
                if (FInResize) break;
                StopDelayTimer();
                e.ArrangePages();
                UpdateScrollBar(true);
                UpdateScrollBar(false);
                Invalidate();
                break;
            case UpdateCode::Repaint:
                StopDelayTimer();
                // The buffer is marked stale before Invalidate, so the paint that follows finds it
                // so and does not reuse the old picture.
                e.SetDesktopBufferValid(false);
                Invalidate();
                break;
            case UpdateCode::AttrChanged:
                DoParAttrChanged();
                DoCharAttrChanged();
                break;
            case UpdateCode::Selection:
                StopDelayTimer();
                ComputeEditState();
                e.SetDesktopBufferValid(false);
                Invalidate();
                DoCharAttrChanged();
                DoChangeSelection();
                break;
            case UpdateCode::Caret:
                // If Caret was posted first and Reformat second, Caret is handled while Reformat
                // is still pending, and the lines are about to change. The placing is left to the
                // Reformat branch. In the opposite order the Reformat flag is already down and the
                // caret is placed here.
                if (IsUpdatePending(UpdateCode::Reformat)) {
                    FCaretDeferred = true;
                    break;
                }
                StopDelayTimer();
                e.PlaceCaret();
                if (Focused()) {
                    FCaret->UpdateCaret();
                    DoChangeCursorPos();
                    TLXORTFDataCursor* cursor = Cursor();
                    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
                    // Paragraph attributes are reported only when the caret has entered another
                    // paragraph, not on each move within one. The stored pointer is merely
                    // compared here, never followed, and is null when there is no cursor.
                    if (par != FLastCaretPar) {
                        FLastCaretPar = par;
                        DoParAttrChanged();
                    }
                }
                CheckEditFieldFocus();
                break;
            case UpdateCode::UndoState:
                DoUndoStateChanged();
                break;
            case UpdateCode::NeedFocus: {
                bool abort = false;
                // The handler can veto the focus by setting abort. A hidden or disabled control
                // does not ask for the focus either.
                if (BeforeEditBoxNeedFocus) BeforeEditBoxNeedFocus(this, abort);
                if (!abort && Visible() && Enabled()) SetFocus();
                break;
            }
            case UpdateCode::CaretMoved:
                // Lighter than Caret: the caret is shown where the engine already has it, without
                // PlaceCaret, and the delay timer keeps running. A pending Reformat defers it in
                // the same way.
                if (IsUpdatePending(UpdateCode::Reformat)) {
                    FCaretDeferred = true;
                } else {
                    FCaret->UpdateCaret();
                    DoChangeCursorPos();
                }
                CheckEditFieldFocus();
                break;
            case UpdateCode::TextLoaded:
                RefreshMultiView();
                break;
            case UpdateCode::PartialReformat:
                PartialReformat();
                break;
            case UpdateCode::CheckBody:
                StopDelayTimer();
                break;
            case UpdateCode::ScrollBars:
                StopDelayTimer();
                UpdateScrollBar(true);
                UpdateScrollBar(false);
                break;
            case UpdateCode::DoResize:
                Resize();
                break;
            case UpdateCode::ObjectSelection:
                ComputeEditState();
                DoChangeSelection();
                break;
            case UpdateCode::ReformatLoaded:
                e.ReformatAll(false, false);
                break;
            // The four scroll codes share one handler, which takes the direction from the code
            // itself.
            case UpdateCode::ScrollUp:
            case UpdateCode::ScrollDown:
            case UpdateCode::ScrollLeft:
            case UpdateCode::ScrollRight:
                AutoScrollUpdate(code);
                break;
            default:
                // 9, 11, 13, 14, 50 to 53 and the rest only fire the events.
                break;
        }
    }
    if (AfterDelayedUpdate) AfterDelayedUpdate(this, code, param);
}

// ---- The one-shot timer ----

void TLXOCustomRtfEdit::StartDelayTimer(int32_t reason) {
    // One timer serves three reasons. Each call raises the flag of its own reason, leaves the
    // others raised and restarts the timer with its own interval. A repaint asked for at 0 ms and
    // a caret preview at 50 ms thus both end at about 150 ms, since the second call replaces the
    // 800 ms with 100 ms.
    if (FDestroying || !HandleAllocated()) return;
    if (FTimerId != 0) platform::KillTimer(*this, FTimerId);
    if (reason == kReasonLinkedView)
        FLinkedViewRefresh = true;
    else if (reason == kReasonCaretPreview)
        FCaretPreviewEnd = true;
    else
        FDelayedRepaint = true;
    FTimerId = platform::SetTimer(
        *this, kDelayTimerId, reason == kReasonCaretPreview ? kCaretPreviewMs : kDelayedRepaintMs);
}

// Cancels all three reasons at once, including the end of a caret preview. The identifier and the
// flags are reset even without a handle, so no stale timer is assumed later.
void TLXOCustomRtfEdit::StopDelayTimer() {
    if (FTimerId != 0 && HandleAllocated()) platform::KillTimer(*this, FTimerId);
    FTimerId = 0;
    FDelayedRepaint = false;
    FLinkedViewRefresh = false;
    FCaretPreviewEnd = false;
}

void TLXOCustomRtfEdit::OnDelayTimer() {
    // The reasons are read before the flags are cleared below; StopDelayTimer cannot be used here
    // because it would wipe them unread.
    const bool due = FDelayedRepaint || FLinkedViewRefresh;
    const bool previewEnd = FCaretPreviewEnd;
    // A window timer keeps firing until it is killed, and this is what makes it a one-shot.
    if (FTimerId != 0 && HandleAllocated()) platform::KillTimer(*this, FTimerId);
    FTimerId = 0;
    FCaretPreviewEnd = false;
    if (due) {
        FDelayedRepaint = false;
        FLinkedViewRefresh = false;
        FThumbTracking = false;
        FPageHintRequested = false;
        FPaintEngine->SetDesktopBufferValid(false);
        Invalidate();
    }
    // Two conditions: the time is up, and a preview is still marked as shown. A preview that has
    // already been dropped is not painted again.
    if (previewEnd && FCaretPreview) {
        FPaintEngine->PaintCaretPreview(0, nullptr, 0, &GetCanvas());
        FCaretPreview = false;
    }
}

// ---- Scroll bars ----

void TLXOCustomRtfEdit::UpdateScrollBars(bool horizontal) {
    UpdateScrollBar(horizontal);
}

// Works out range, page and position of one bar in scaled units. The factor is kept in
// FScrollScale (0 horizontal, 1 vertical), and HandleScroll divides by it to turn a thumb position
// back into pixels. Both sides must therefore use the same factor.
void TLXOCustomRtfEdit::UpdateScrollBar(bool horizontal) {
    if (!Visible() || !FPaintEngine || !HandleAllocated()) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    int32_t range = 0;
    int32_t page = 0;
    int32_t pos = 0;
    float& scale = FScrollScale[horizontal ? 0 : 1];
    // With word wrap there is nothing to scroll sideways: range, page and position stay 0.
    if (!(horizontal && WordWrap())) {
        if (horizontal) {
            range = e.DesktopWidth;
            // XOffset is in 1440ths of an inch and is taken off for both sides. An offset of 360
            // at 96 pixels per inch is 24 pixels, so the range shrinks by 48.
            if (e.LayoutMode <= TLXOLayoutMode::lxolayPageGap)
                range -= 2 * platform::MulDiv(e.XOffset, ScreenPixelsPerInch(), 1440);
        } else {
            range = e.DesktopHeight;
        }
        // A desktop 50000 pixels high gets the scale 0.4 and the range 20000; a client height of
        // 600 becomes a page of 240, and the position 10000 becomes 4000. Up to 20000 pixels the
        // scale is 1. An empty desktop also gets 1, which avoids a division by zero.
        scale = range < 1 ? 1.0f : std::min(1.0f, kMaxScrollRange / static_cast<float>(range));
        range = static_cast<int32_t>(std::lround(static_cast<float>(range) * scale));
        page = static_cast<int32_t>(
            static_cast<float>(horizontal ? ClientWidth() : ClientHeight()) * scale);
        pos = static_cast<int32_t>(
            static_cast<float>(horizontal ? e.HorzScrollPos() : e.VertScrollPos()) * scale);
        // When everything fits into the window, range and page both drop to 0 and the bar has
        // nothing to scroll.
        if (range < page) range = page = 0;
        if (page < 0) page = 0;
    }
    // An external scroll bar is told even if the editor shows no bar of its own, and it gets the
    // scaled numbers, not pixels.
    if (OnUpdateExternScrollbar)
        OnUpdateExternScrollbar(
            this,
            horizontal ? platform::TScrollStyle::ssHorizontal : platform::TScrollStyle::ssVertical,
            range, page, pos);
    const platform::TScrollStyle bars = ScrollBars();
    const bool shown = bars == platform::TScrollStyle::ssBoth ||
                       bars == (horizontal ? platform::TScrollStyle::ssHorizontal
                                           : platform::TScrollStyle::ssVertical);
    // For a bar that ScrollBars leaves out, the default-constructed values are sent.
    platform::TScrollInfo info;
    if (shown) {
        info.Min = 0;
        info.Max = range;
        info.Page = page;
        info.Pos = pos;
        info.TrackPos = pos;
    }
    platform::SetScrollInfo(
        *this,
        horizontal ? platform::TScrollBarKind::sbHorizontal : platform::TScrollBarKind::sbVertical,
        info, true);
    // The window system reports no size change when a bar comes or goes.
    if (!FInResize && ClientSizeChanged()) Resize();
}

// Turns a scroll message into a new pixel position and then shows it. Line, page and end moves
// work in pixels; only thumb positions arrive in scaled units and are divided by the stored
// factor.
void TLXOCustomRtfEdit::HandleScroll(bool horizontal, uint16_t scrollCode, int32_t pos) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (!horizontal) {
        // A partial layout is completed before the position is read or changed, so a vertical
        // scroll works on the whole document's layout.
        if (e.HasRTFData() && e.GetRTFData()->PartialPass) e.ReformatAll(false, false);
        // The factor may not have been set yet, and 1 then stands in to avoid dividing by zero.
        // With a factor of 0.4 the thumb position 4000 leads to pixel 10000.
        const float scale = FScrollScale[1] > 0 ? FScrollScale[1] : 1.0f;
        switch (scrollCode) {
            case platform::SB_LINEUP:
                e.SetVertScrollPos(e.VertScrollPos() - kLineStepVert);
                break;
            case platform::SB_LINEDOWN:
                e.SetVertScrollPos(e.VertScrollPos() + kLineStepVert);
                break;
            case platform::SB_PAGEUP:
                e.SetVertScrollPos(e.VertScrollPos() - ClientHeight());
                break;
            case platform::SB_PAGEDOWN:
                e.SetVertScrollPos(e.VertScrollPos() + ClientHeight());
                break;
            case platform::SB_THUMBTRACK:
                // Both flags last from the first tracking message to SB_ENDSCROLL; a delayed
                // repaint in OnDelayTimer lowers them too.
                FThumbTracking = true;
                FPageHintRequested = true;
                e.SetVertScrollPos(static_cast<int32_t>(static_cast<float>(pos) / scale));
                break;
            case platform::SB_THUMBPOSITION:
                e.SetVertScrollPos(static_cast<int32_t>(static_cast<float>(pos) / scale));
                break;
            case platform::SB_TOP:
                e.SetVertScrollPos(0);
                break;
            case platform::SB_BOTTOM:
                // The largest int32_t stands for the end of the document; the true bottom is not
                // worked out here.
                e.SetVertScrollPos(2147483647);
                break;
            case platform::SB_ENDSCROLL:
                FThumbTracking = false;
                FPageHintRequested = false;
                // The page hint painted while tracking goes with a repaint.
                e.SetDesktopBufferValid(false);
                Invalidate();
                return;
            default:
                return;
        }
    } else {
        const float scale = FScrollScale[0] > 0 ? FScrollScale[0] : 1.0f;
        switch (scrollCode) {
            case platform::SB_LINEUP:
                e.SetHorzScrollPos(e.HorzScrollPos() - kLineStepHorz);
                break;
            case platform::SB_LINEDOWN:
                e.SetHorzScrollPos(e.HorzScrollPos() + kLineStepHorz);
                break;
            case platform::SB_PAGEUP:
                e.SetHorzScrollPos(e.HorzScrollPos() - ClientWidth());
                break;
            case platform::SB_PAGEDOWN:
                e.SetHorzScrollPos(e.HorzScrollPos() + ClientWidth());
                break;
            case platform::SB_THUMBTRACK:
            case platform::SB_THUMBPOSITION:
                e.SetHorzScrollPos(static_cast<int32_t>(static_cast<float>(pos) / scale));
                break;
            case platform::SB_TOP:
                e.SetHorzScrollPos(0);
                break;
            case platform::SB_BOTTOM:
                e.SetHorzScrollPos(2147483647);
                break;
            default:
                return;
        }
    }
    // These two modes go through a full repaint. Otherwise the desktop is painted straight onto
    // the canvas, so the scroll shows without waiting for a paint message.
    if (Transparent || e.LayoutMode == TLXOLayoutMode::lxoThumbNailView) {
        e.SetDesktopBufferValid(false);
        Invalidate();
    } else {
        e.PaintDesktop(&GetCanvas(), ClientWidth(), ClientHeight(), 0);
    }
    DoPaint();
}

// ---- Messages ----

void TLXOCustomRtfEdit::WndProc(platform::TMessage& message) {
    switch (message.Msg) {
        // The base class sees the message first when the focus comes and last when it goes, so the
        // editor's own focus work runs inside the base handling in both directions.
        case platform::WM_SETFOCUS: {
            TLXOCustomRTFControl::WndProc(message);
            FocusGained();
            int32_t code = 1037;
            DataNotification(code, nullptr);
            return;
        }
        case platform::WM_KILLFOCUS: {
            int32_t code = 1038;
            DataNotification(code, nullptr);
            FocusLost();
            TLXOCustomRTFControl::WndProc(message);
            return;
        }
        case platform::WM_ERASEBKGND:
            // A nonzero result tells the system that the background is dealt with. It then does
            // not fill it before each paint, which would flicker.
            message.Result = 1;
            return;
        case platform::WM_GETDLGCODE:
            // 133, and 135 with the tab key.
            message.Result = platform::DLGC_WANTARROWS | kWantAllKeys | platform::DLGC_WANTCHARS |
                             (WantTabs() ? platform::DLGC_WANTTAB : 0);
            return;
        case platform::WM_TIMER:
            // Timers with another identifier go on to the base class.
            if (message.WParam == kDelayTimerId) {
                OnDelayTimer();
                return;
            }
            break;
        case platform::WM_HSCROLL:
        case platform::WM_VSCROLL:
            TLXOCustomRTFControl::WndProc(message);
            // The low word of WParam is the scroll code and the next 16 bits are the thumb
            // position. So a position can be 65535 at most, and the scaled range of 20000 fits.
            HandleScroll(message.Msg == platform::WM_HSCROLL,
                         static_cast<uint16_t>(message.WParam & 0xFFFF),
                         static_cast<int32_t>((message.WParam >> 16) & 0xFFFF));
            return;
        case platform::WM_CLEAR:
            // Clear, cut and paste need an editable document; copying below does not.
            if (CanEdit()) ClearSelection(false);
            return;
        case platform::WM_CUT:
            if (CanEdit()) CutToClipboard();
            return;
        case platform::WM_COPY:
            CopyToClipboard(false);
            return;
        case platform::WM_PASTE:
            if (CanEdit()) Paste(0);
            return;
        case platform::WM_DROPFILES:
            if (const auto* drop = reinterpret_cast<const platform::TDropFiles*>(message.WParam))
                DropFiles(drop->Files, drop->Point.X, drop->Point.Y);
            return;
        case platform::WM_IME_CHAR:
            // The committed text came with WM_IME_COMPOSITION.
            return;
        case platform::WM_IME_STARTCOMPOSITION:
            TLXOCustomRTFControl::WndProc(message);
            PlaceComposition(platform::CFS_FORCE_POSITION);
            return;
        case platform::WM_IME_COMPOSITION:
            // The composed text is inserted only if a result string is present, an input context
            // exists and editing is allowed. Otherwise the message goes to the base class. The
            // composition window is placed after the insertion, since that moves the caret.
            if ((message.LParam & platform::GCS_RESULTSTR) && platform::ImmHasContext(*this) &&
                CanEdit()) {
                InsertComposition(platform::ImmGetResultString(*this));
                PlaceComposition(platform::CFS_POINT);
                TLXOCustomRTFControl::WndProc(message);
                DoChange();
                return;
            }
            break;
        case WM_LXO_UPDATE: {
            if (FDestroying) return;
            const int32_t code = static_cast<int32_t>(message.WParam);
            // The flag falls before the work starts, so a handler that asks for the same code
            // again gets a new message. Lowered afterwards, that request would be taken for a
            // duplicate and lost.
            if (code >= 1 && code <= UpdateCode::LastPending)
                FPendingUpdates[static_cast<size_t>(code)] = false;
            ProcessUpdate(code, message.LParam);
            return;
        }
        default:
            break;
    }
    TLXOCustomRTFControl::WndProc(message);
}

}  // namespace richtext
