// The standard controls: edits, the memo, buttons, check boxes, labels,
// group boxes and combo boxes.
#include "platform/ui/stdctrls.h"

#include <algorithm>

#include "platform/system/codepage.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/drawing.h"

namespace platform {

namespace {

// Handles the messages, layout and drawing of text edits, the memo, buttons, check and radio
// boxes, labels, group boxes and the combo box with its pop-up list. Typed, pasted and cut text
// goes through Edit, and TextChanged then drops the cached rows that painting, hit testing and
// caret placement read through Rows. The memo keeps a string list and its text in step, with
// FSyncing stopping the echo between them. The combo box sends itself CN_COMMAND codes that its
// WndProc turns into events, and its list holds the input grab while open and reports back through
// callbacks.
bool HasShift(TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssShift);
}
bool HasCtrl(TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssCtrl);
}

// Everything above a blank counts, so punctuation belongs to the word for Ctrl+arrow and double
// click: "a,b" is one word. Tabs and other control characters separate words as blanks do.
bool IsWordChar(char16_t c) {
    return c > u' ' && c != u'\r' && c != u'\n';
}

std::u16string Wide(const std::string& ansi) {
    return MultiByteToWide(CP_ACP, ansi);
}

}  // namespace

// ---- edits ----

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetCursor(crIBeam);
    SetBounds(0, 0, 121, 21);
    AdjustHeight();
}

void TCustomEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_GETDLGCODE:
            TCustomControl::WndProc(message);
            // The flags are added to the inherited answer, so what the base asks for is kept. A
            // multi-line edit claims all keys as well, since otherwise Return could go to the
            // dialog's default button.
            message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
            if (FMultiLine) message.Result |= DLGC_WANTALLKEYS;
            return;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so reporting the erase as done avoids
            // flicker between the two.
            message.Result = 1;
            return;
        case WM_CUT:
            CutToClipboard();
            return;
        case WM_COPY:
            CopyToClipboard();
            return;
        case WM_PASTE:
            PasteFromClipboard();
            return;
        case WM_CLEAR:
            if (!FReadOnly) SetSelText(u"");
            return;
        default:
            TCustomControl::WndProc(message);
    }
}

// Unchanged text returns early, so the caret stays and OnChange does not fire. Otherwise caret,
// anchor and scrolling are reset before TextChanged, which scrolls to the caret and would start
// from a position the new text may not have.
void TCustomEdit::SetText(const std::u16string& text) {
    if (text == FText) return;
    FText = text;
    // As a window's text is set: the caret at the start, the top in view.
    FCaretPos = FSelAnchor = 0;
    FScrollX = 0;
    FTopRow = 0;
    FModified = false;
    TextChanged();
    Change();
}

void TCustomEdit::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustHeight();
}

void TCustomEdit::SetBorderStyle(TBorderStyle style) {
    FEditBorder = style;
    AdjustHeight();
    TextChanged();
}

void TCustomEdit::SetCtl3D(bool value) {
    FCtl3D = value;
    AdjustHeight();
    TextChanged();
}

void TCustomEdit::SetPasswordChar(char16_t value) {
    FPasswordChar = value;
    TextChanged();
}

void TCustomEdit::SetSelStart(int32_t start) {
    MoveCaret(std::clamp(start, 0, static_cast<int32_t>(FText.size())), false);
}

// Negative lengths count as 0 and long ones stop at the text's end: in 10 characters, a start of 7
// and a length of 5 select 7 to 10. The caret ends up at the right end of the selection.
void TCustomEdit::SetSelLength(int32_t length) {
    int32_t start = SelStart();
    FSelAnchor = start;
    FCaretPos = std::clamp(start + std::max(length, 0), 0, static_cast<int32_t>(FText.size()));
    ScrollToCaret();
    Invalidate();
}

std::u16string TCustomEdit::SelText() const {
    return FText.substr(SelStart(), SelLength());
}

void TCustomEdit::SetSelText(const std::u16string& text) {
    Edit(text, false);
}

void TCustomEdit::SelectAll() {
    FSelAnchor = 0;
    FCaretPos = static_cast<int32_t>(FText.size());
    ScrollToCaret();
    Invalidate();
}

void TCustomEdit::ClearSelection() {
    if (!FReadOnly && SelLength() > 0) Edit(u"", false);
}

void TCustomEdit::Clear() {
    SetText(u"");
}

void TCustomEdit::CopyToClipboard() {
    // A password edit refuses to copy, since SelText returns the real characters and not the shown
    // ones.
    if (FPasswordChar != 0 || SelLength() == 0) return;
    SetClipboardText(SelText());
}

void TCustomEdit::CutToClipboard() {
    if (FPasswordChar != 0 || FReadOnly || SelLength() == 0) return;
    SetClipboardText(SelText());
    Edit(u"", false);
}

void TCustomEdit::PasteFromClipboard() {
    if (FReadOnly) return;
    std::u16string text = ClipboardText();
    if (!FMultiLine) {
        // A single line takes the text up to its first line break.
        size_t end = text.find_first_of(u"\r\n");
        if (end != std::u16string::npos) text.erase(end);
    }
    if (text.empty()) return;
    Edit(text, true);
}

// Replaces the selection by Text; with Limit, cut to what MaxLength leaves.
void TCustomEdit::Edit(const std::u16string& text, bool limit) {
    std::u16string insert = text;
    int32_t start = SelStart(), length = SelLength();
    if (limit && FMaxLength > 0) {
        // What remains beside the selection counts against the limit: with a maximum of 10, 8
        // characters present and 3 of them selected, room is 10 - (8 - 3) = 5.
        int32_t room = FMaxLength - (static_cast<int32_t>(FText.size()) - length);
        // With no room the insertion becomes empty, but a selection is still deleted below.
        if (room <= 0) {
            insert.clear();
        } else if (static_cast<int32_t>(insert.size()) > room) {
            insert.resize(room);
            // Never split a line break.
            if (!insert.empty() && insert.back() == u'\r') insert.pop_back();
        }
        if (insert.empty() && length == 0) return;
    }
    if (insert.empty() && length == 0) return;
    FText.replace(start, length, insert);
    // The caret goes behind the inserted text with nothing selected. It must be set before
    // TextChanged, which scrolls to it.
    FCaretPos = FSelAnchor = start + static_cast<int32_t>(insert.size());
    FModified = true;
    TextChanged();
    Change();
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

// A rectangle given to SetEditRect wins; otherwise the text keeps one pixel clear of the border.
// With a 3-D border of 2 that is an inset of 3 on each side.
TRect TCustomEdit::EditRect() const {
    if (FHasEditRect) return FEditRect;
    int32_t b = BorderWidth() + 1;
    TRect client = ClientRect();
    return TRect{client.Left + b, client.Top + b, client.Right - b, client.Bottom - b};
}

void TCustomEdit::SetEditRect(const TRect& rect) {
    FHasEditRect = true;
    FEditRect = rect;
    TextChanged();
}

int32_t TCustomEdit::BorderWidth() const {
    if (FEditBorder != TBorderStyle::bsSingle) return 0;
    return FCtl3D ? 2 : 1;
}

// Multi-line edits keep their height. A negative font height is the character height without
// internal leading, so a quarter is added to estimate the line: -13 gives 13 * 125 / 100 = 16, and
// with a 3-D border the control becomes 16 + 2 * (2 + 1) + 2 = 24 high.
void TCustomEdit::AdjustHeight() {
    if (!FAutoSize || FMultiLine) return;
    TFont& font = Font();
    int32_t textHeight = font.Height() < 0 ? -font.Height() * 125 / 100 : font.Height();
    int32_t height = textHeight + 2 * (BorderWidth() + 1) + 2;
    if (height != Height()) SetBounds(Left(), Top(), Width(), height);
}

// A new width changes the wrapping and the scroll limits, so the same refresh as for new text
// runs.
void TCustomEdit::Resize() {
    TCustomControl::Resize();
    TextChanged();
}

void TCustomEdit::PrepareCanvas() {
    MeasureCanvas().Font().Assign(&Font());
}

// The window's canvas, or before the window exists one that only measures
// (asking for the window would make a top-level one for an unparented
// control).
TCanvas& TCustomEdit::MeasureCanvas() {
    return HandleAllocated() ? Canvas() : MeasuringCanvas();
}

// "Xg" covers a capital and a descender, and the minimum of 1 keeps divisions by the row height
// from failing.
int32_t TCustomEdit::RowHeight() {
    PrepareCanvas();
    return std::max(1, MeasureCanvas().TextHeight(u"Xg"));
}

int32_t TCustomEdit::VisibleRows() {
    return std::max(1, EditRect().Height() / RowHeight());
}

// Measuring and drawing both go through this, so in a password edit the caret positions match the
// masks on screen and not the hidden characters.
std::u16string TCustomEdit::Shown(int32_t start, int32_t length) const {
    if (FPasswordChar != 0) return std::u16string(static_cast<size_t>(length), FPasswordChar);
    return FText.substr(start, length);
}

// Builds the display rows, each a start and length in the text without its line break, and caches
// them until TextChanged clears FRowsValid or the edit width differs. There is at least one row,
// even for empty text, which lets RowOf and PosAt index the list without a check. Callers hold
// references into FRows, so a rebuild while one is in use would invalidate them.
const std::vector<TCustomEdit::TRow>& TCustomEdit::Rows() {
    int32_t width = EditRect().Width();
    if (FRowsValid && FRowsWidth == width) return FRows;
    FRows.clear();
    FRowsWidth = width;
    FRowsValid = true;
    int32_t n = static_cast<int32_t>(FText.size());
    if (!FMultiLine) {
        FRows.push_back({0, n});
        return FRows;
    }
    PrepareCanvas();
    int32_t lineStart = 0;
    while (true) {
        int32_t lineEnd = lineStart;
        while (lineEnd < n && FText[lineEnd] != u'\r' && FText[lineEnd] != u'\n') ++lineEnd;
        // Break the line into rows at blanks (word wrap) before the right edge.
        int32_t rowStart = lineStart;
        while (FWordWrap && rowStart < lineEnd &&
               MeasureCanvas().TextWidth(Shown(rowStart, lineEnd - rowStart)) > width) {
            // At least one character goes on a row even when none fits, so the loop still moves
            // forward in a very narrow edit.
            int32_t fit = rowStart + 1;
            while (fit < lineEnd &&
                   MeasureCanvas().TextWidth(Shown(rowStart, fit + 1 - rowStart)) <= width)
                ++fit;
            int32_t breakAt = fit;
            // Walks back from the last fitting character to a blank and breaks after it. With room
            // for 4 characters, "ab cd" has fit 4, finds the blank at 2 and gives the rows "ab "
            // and "cd". Without a blank the word is cut at fit.
            for (int32_t i = fit; i > rowStart; --i)
                if (FText[i - 1] == u' ') {
                    breakAt = i;
                    break;
                }
            FRows.push_back({rowStart, breakAt - rowStart});
            rowStart = breakAt;
        }
        FRows.push_back({rowStart, lineEnd - rowStart});
        // A break at the very end of the text leaves lineStart equal to n and goes round once
        // more, which adds an empty row for the caret to stand on.
        if (lineEnd >= n) break;
        lineStart = lineEnd + 1;
        // CR LF counts as one break, while a lone CR or a lone LF also ends a line.
        if (FText[lineEnd] == u'\r' && lineStart < n && FText[lineStart] == u'\n') ++lineStart;
    }
    return FRows;
}

// A hard break leaves its characters between one row's end and the next row's start, which is how
// it is told from a wrap: in "ab\r\ncd" position 2 stays on row 0, as the next row starts at 4.
int32_t TCustomEdit::RowOf(int32_t pos) {
    const auto& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t end = rows[i].Start + rows[i].Length;
        bool last = i + 1 == rows.size();
        // A position at a wrapped row's end belongs to the next row.
        if (pos < end || (pos == end && (last || rows[i + 1].Start > end)))
            return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(rows.size()) - 1;
}

// Gives the top left of the caret in client coordinates. The point may lie outside the edit
// rectangle when the position is scrolled out of view, so callers that draw there must test it.
TPoint TCustomEdit::CaretPoint(int32_t pos) {
    TRect area = EditRect();
    int32_t row = RowOf(pos);
    const TRow& r = Rows()[row];
    PrepareCanvas();
    int32_t x = area.Left + MeasureCanvas().TextWidth(Shown(r.Start, pos - r.Start)) - FScrollX;
    int32_t y = area.Top + (row - FTopRow) * RowHeight();
    return TPoint{x, y};
}

// The inverse of CaretPoint: y picks the row, clamped to the existing ones, and x picks the
// nearest character edge, so a click on the right half of a character lands behind it. On equal
// distances the earlier edge stays, because a later one must be strictly closer.
int32_t TCustomEdit::PosAt(int32_t x, int32_t y) {
    TRect area = EditRect();
    const auto& rows = Rows();
    int32_t row = FMultiLine ? FTopRow + (y - area.Top) / RowHeight() : 0;
    // Integer division truncates toward zero, so a y just above the area would give the top row.
    // Taking the row above it instead lets a drag with the mouse scroll upwards.
    if (y < area.Top && FMultiLine) row = FTopRow - 1;
    row = std::clamp(row, 0, static_cast<int32_t>(rows.size()) - 1);
    const TRow& r = rows[row];
    PrepareCanvas();
    int32_t best = r.Start, bestDistance = std::abs(x - (area.Left - FScrollX));
    for (int32_t n = 1; n <= r.Length; ++n) {
        int32_t edge = area.Left - FScrollX + MeasureCanvas().TextWidth(Shown(r.Start, n));
        if (std::abs(x - edge) < bestDistance) {
            bestDistance = std::abs(x - edge);
            best = r.Start + n;
        }
    }
    return best;
}

// The rows must be dropped before ScrollToCaret, which may read them. That call is virtual, so a
// memo scrolls by rows here and a single line by pixels.
void TCustomEdit::TextChanged() {
    FRowsValid = false;
    ScrollToCaret();
    Invalidate();
}

void TCustomEdit::ScrollToCaret() {
    if (!FMultiLine) {
        // Horizontal scroll keeps the caret inside the edit rectangle.
        TRect area = EditRect();
        PrepareCanvas();
        int32_t x = MeasureCanvas().TextWidth(Shown(0, FCaretPos));
        // The caret is one pixel wide, so the last usable x is one less than the width.
        int32_t width = std::max(area.Width() - 1, 1);
        if (x - FScrollX > width) FScrollX = x - width;
        if (x < FScrollX) FScrollX = x;
        int32_t total = MeasureCanvas().TextWidth(Shown(0, static_cast<int32_t>(FText.size())));
        // Pulls the text back when it became shorter, so no gap is left at the right: a total of
        // 130 in a width of 100 allows a scroll of at most 30, and a total of 80 allows none.
        FScrollX = std::max(0, std::min(FScrollX, std::max(0, total - width)));
    }
    PlaceCaret();
}

// The caret belongs to the focused window, so without a handle or the focus nothing is moved;
// DoEnter places it when the focus arrives.
void TCustomEdit::PlaceCaret() {
    if (!HandleAllocated() || !Focused()) return;
    TPoint p = CaretPoint(FCaretPos);
    SetCaretPos(*this, p.X, p.Y);
}

// Moving the caret alone stretches the selection from the anchor; moving the anchor along drops
// the selection. Positions out of range are clamped, which the arrow keys rely on when they pass
// -1 or n + 1.
void TCustomEdit::MoveCaret(int32_t pos, bool extend) {
    FCaretPos = std::clamp(pos, 0, static_cast<int32_t>(FText.size()));
    if (!extend) FSelAnchor = FCaretPos;
    ScrollToCaret();
    Invalidate();
}

void TCustomEdit::Paint() {
    TCanvas& canvas = Canvas();
    PrepareCanvas();
    TRect r = ClientRect();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Enabled() ? Color() : clBtnFace;
    canvas.FillRect(r);
    if (FEditBorder == TBorderStyle::bsSingle) {
        TRect frame = r;
        if (FCtl3D)
            DrawSunkenEdge(canvas, frame);
        else
            Frame3D(canvas, frame, clWindowFrame, clWindowFrame, 1);
    }
    TRect area = EditRect();
    int32_t level = canvas.SaveState();
    canvas.IntersectClipRect(area);
    int32_t h = RowHeight();
    const auto& rows = Rows();
    int32_t selStart = SelStart(), selEnd = SelStart() + SelLength();
    bool showSelection = Focused() && selEnd > selStart;
    canvas.SetBkMode(TBkMode::bkTransparent);
    // Starts at the top row in view and stops at the first row below the area. The y is computed
    // as in CaretPoint, so caret and text stay aligned.
    for (int32_t i = FTopRow; i < static_cast<int32_t>(rows.size()); ++i) {
        int32_t y = area.Top + (i - FTopRow) * h;
        if (y >= area.Bottom) break;
        const TRow& row = rows[i];
        int32_t x = area.Left - FScrollX;
        std::u16string text = Shown(row.Start, row.Length);
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.SetTextColor(Enabled() ? Font().Color() : clGrayText);
        canvas.TextOut(x, y, text);
        int32_t a = std::max(selStart, row.Start), b = std::min(selEnd, row.Start + row.Length);
        // The selected part is drawn a second time, highlighted, over the normal row. In a row
        // from 10 to 20 with 15 to 30 selected, a is 15 and b is 20.
        if (showSelection && a < b) {
            int32_t x0 = x + canvas.TextWidth(Shown(row.Start, a - row.Start));
            std::u16string part = Shown(a, b - a);
            canvas.Brush().Style = TBrushStyle::bsSolid;
            canvas.Brush().Color = clHighlight;
            canvas.FillRect(TRect{x0, y, x0 + canvas.TextWidth(part), y + h});
            canvas.Brush().Style = TBrushStyle::bsClear;
            canvas.SetTextColor(clHighlightText);
            canvas.TextOut(x0, y, part);
        }
    }
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.RestoreState(level);
}

void TCustomEdit::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // A key of 0 means it has been used up. The combo box clears the key this way when it works
    // its list from a key pressed in its field.
    if (key == 0) return;
    if (FUpDown && FUpDown->ArrowKeys() && (key == VK_UP || key == VK_DOWN) &&
        !shift.Contains(TShiftStateItem::ssAlt)) {
        FUpDown->Step(key == VK_UP ? TUDBtnType::btNext : TUDBtnType::btPrev);
        return;
    }
    bool extend = HasShift(shift), ctrl = HasCtrl(shift);
    int32_t n = static_cast<int32_t>(FText.size());
    // The column is kept in pixels, not as a character index: PosAt looks for the edge nearest to
    // the caret's present x, since rows hold characters of different widths.
    auto rowMove = [&](int32_t delta) {
        TPoint p = CaretPoint(FCaretPos);
        int32_t row =
            std::clamp(RowOf(FCaretPos) + delta, 0, static_cast<int32_t>(Rows().size()) - 1);
        int32_t y = EditRect().Top + (row - FTopRow) * RowHeight();
        MoveCaret(PosAt(p.X, y), extend);
    };
    switch (key) {
        case VK_LEFT:
            // Without Shift an existing selection collapses to its left end, and the caret does
            // not go one further.
            if (!extend && SelLength() > 0)
                MoveCaret(SelStart(), false);
            else if (ctrl) {
                // Skips the blanks to the left, then the word before them: from the end of "ab cd
                // " the caret goes to 3.
                int32_t p = FCaretPos;
                while (p > 0 && !IsWordChar(FText[p - 1])) --p;
                while (p > 0 && IsWordChar(FText[p - 1])) --p;
                MoveCaret(p, extend);
            } else {
                int32_t p = FCaretPos - 1;
                // Steps over CR LF as one, so the caret does not stop between the two.
                if (p > 0 && FText[p] == u'\n' && FText[p - 1] == u'\r') --p;
                MoveCaret(p, extend);
            }
            break;
        case VK_RIGHT:
            if (!extend && SelLength() > 0)
                MoveCaret(SelStart() + SelLength(), false);
            else if (ctrl) {
                // Passes the rest of the word and then the blanks, so the caret stops at the start
                // of the next word: from 0 in "ab cd" it goes to 3.
                int32_t p = FCaretPos;
                while (p < n && IsWordChar(FText[p])) ++p;
                while (p < n && !IsWordChar(FText[p])) ++p;
                MoveCaret(p, extend);
            } else {
                int32_t p = FCaretPos + 1;
                if (p < n && FText[p] == u'\n' && FText[p - 1] == u'\r') ++p;
                MoveCaret(p, extend);
            }
            break;
        case VK_HOME:
            MoveCaret(ctrl || !FMultiLine ? 0 : Rows()[RowOf(FCaretPos)].Start, extend);
            break;
        case VK_END: {
            if (ctrl || !FMultiLine) {
                MoveCaret(n, extend);
            } else {
                const TRow& r = Rows()[RowOf(FCaretPos)];
                MoveCaret(r.Start + r.Length, extend);
            }
            break;
        }
        case VK_UP:
            if (FMultiLine) rowMove(-1);
            break;
        case VK_DOWN:
            if (FMultiLine) rowMove(1);
            break;
        case VK_PRIOR:
            if (FMultiLine) rowMove(-VisibleRows());
            break;
        case VK_NEXT:
            if (FMultiLine) rowMove(VisibleRows());
            break;
        case VK_DELETE:
            if (extend) {
                CutToClipboard();
            } else if (!FReadOnly) {
                // With nothing selected, the anchor is put behind the next character, or behind
                // both halves of a CR LF, and ClearSelection deletes the selection made that way.
                if (SelLength() == 0 && FCaretPos < n) {
                    int32_t end = FCaretPos + 1;
                    if (FText[FCaretPos] == u'\r' && end < n && FText[end] == u'\n') ++end;
                    FSelAnchor = end;
                }
                ClearSelection();
            }
            break;
        case VK_INSERT:
            if (ctrl)
                CopyToClipboard();
            else if (extend)
                PasteFromClipboard();
            break;
        case 'A':
            if (ctrl) SelectAll();
            break;
        case 'C':
            if (ctrl) CopyToClipboard();
            break;
        case 'X':
            if (ctrl) CutToClipboard();
            break;
        case 'V':
            if (ctrl) PasteFromClipboard();
            break;
        default:
            break;
    }
}

void TCustomEdit::KeyPress(char16_t& key) {
    TCustomControl::KeyPress(key);
    if (key == 0 || FReadOnly) return;
    if (key == u'\b') {
        // Backspace works like Delete, but stretches the anchor to the left. At the start of the
        // text the selection stays empty and ClearSelection does nothing.
        if (SelLength() == 0 && FCaretPos > 0) {
            int32_t start = FCaretPos - 1;
            if (start > 0 && FText[start] == u'\n' && FText[start - 1] == u'\r') --start;
            FSelAnchor = start;
        }
        ClearSelection();
        return;
    }
    // Return is stored as CR LF and obeys the length limit. In a single-line edit it falls through
    // to the test for control characters and is dropped.
    if (key == u'\r' && FMultiLine) {
        Edit(u"\r\n", true);
        return;
    }
    // Ctrl with a letter arrives as a character below the blank. KeyDown deals with the shortcuts,
    // so such characters must not be inserted as text.
    if (key < u' ' || key == 0x7F) return;
    Edit(std::u16string(1, key), true);
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // The second press of a double click must not move the caret, because DblClick selects the
    // word around it.
    if (button != TMouseButton::mbLeft || shift.Contains(TShiftStateItem::ssDouble)) return;
    MoveCaret(PosAt(x, y), HasShift(shift));
    FSelecting = true;
    // Capture keeps the mouse moves coming when the pointer leaves the control, so a drag can go
    // on selecting.
    SetMouseCapture(true);
}

void TCustomEdit::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseMove(shift, x, y);
    if (FSelecting && shift.Contains(TShiftStateItem::ssLeft)) MoveCaret(PosAt(x, y), true);
}

void TCustomEdit::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !FSelecting) return;
    FSelecting = false;
    SetMouseCapture(false);
}

// Grows from the caret in both directions to the nearest separators and leaves the caret at the
// word's end. With separators on both sides nothing is selected.
void TCustomEdit::DblClick() {
    TCustomControl::DblClick();
    int32_t start = FCaretPos, end = FCaretPos, n = static_cast<int32_t>(FText.size());
    while (start > 0 && IsWordChar(FText[start - 1])) --start;
    while (end < n && IsWordChar(FText[end])) ++end;
    FSelAnchor = start;
    MoveCaret(end, true);
}

void TCustomEdit::DoEnter() {
    // The caret must exist before PlaceCaret can position it; it is one pixel wide and one row
    // high, and DoExit destroys it.
    CreateCaret(*this, 1, RowHeight());
    ShowCaret(*this);
    // A click that gave the focus places the caret after this.
    if (FAutoSelect && !FMultiLine) SelectAll();
    PlaceCaret();
    Invalidate();
    TCustomControl::DoEnter();
}

void TCustomEdit::DoExit() {
    DestroyCaret(*this);
    Invalidate();
    TCustomControl::DoExit();
}

// ---- memo ----

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), FLines(std::make_unique<TStringList>()) {
    // The base constructor has set the control up as a single-line edit by now. The flag comes
    // before SetBounds so that the sizing and scrolling that follow treat it as a memo.
    FMultiLine = true;
    FWordWrap = true;
    SetAutoSelect(false);
    SetBounds(0, 0, 185, 89);
    SetScrollBars(TScrollStyle::ssVertical);
    // Changes the program makes to the list reach the text through this callback; the other
    // direction is the work of Change.
    FLines->OnChange = [this](TObject*) { LinesChanged(); };
}

void TCustomMemo::WndProc(TMessage& message) {
    // The low word of WParam is the scroll request and, for the thumb, the high word is the new
    // position. ScrollTo clamps the row, so the cases may run past either end.
    if (message.Msg == WM_VSCROLL) {
        int32_t row = FTopRow;
        switch (message.WParam & 0xFFFF) {
            case SB_LINEUP:
                --row;
                break;
            case SB_LINEDOWN:
                ++row;
                break;
            case SB_PAGEUP:
                row -= VisibleRows();
                break;
            case SB_PAGEDOWN:
                row += VisibleRows();
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                row = static_cast<int32_t>(message.WParam >> 16);
                break;
            case SB_TOP:
                row = 0;
                break;
            case SB_BOTTOM:
                row = RowCount();
                break;
            default:
                return;
        }
        ScrollTo(row);
        return;
    }
    if (message.Msg == WM_GETDLGCODE) {
        TCustomEdit::WndProc(message);
        // Without FWantReturns the memo gives up its claim on all keys, so Return can reach the
        // form's default button.
        if (!FWantReturns) message.Result &= ~DLGC_WANTALLKEYS;
        return;
    }
    if (message.Msg == WM_MOUSEWHEEL) {
        int32_t delta = HiWord(static_cast<intptr_t>(message.WParam));
        // One notch of the wheel is WHEEL_DELTA (120) and moves three rows. A positive delta
        // lowers the top row and so scrolls up.
        ScrollTo(FTopRow - delta / WHEEL_DELTA * 3);
        message.Result = 1;
        return;
    }
    TCustomEdit::WndProc(message);
}

void TCustomMemo::CreateWnd() {
    TCustomEdit::CreateWnd();
    // ScrollTo skips SetScrollInfo while there is no handle, so the bar is set up here once the
    // window exists.
    ScrollTo(FTopRow);
}

// Without wrapping, lines can be wider than the control, hence both bars. Resize is called for its
// side effect: it drops the cached rows, which were built under the old setting and would stay in
// use if the width is the same.
void TCustomMemo::SetWordWrap(bool value) {
    FWordWrap = value;
    SetScrollBars(value ? TScrollStyle::ssVertical : TScrollStyle::ssBoth);
    Resize();
}

void TCustomMemo::KeyPress(char16_t& key) {
    if (key == u'\r' && !FWantReturns) return;
    TCustomEdit::KeyPress(key);
}

// Joins the list into the text with CR LF between the lines and none after the last. FSyncing is
// set around SetText so that Change does not rebuild the list the text came from; OnChange still
// fires if the text differs.
void TCustomMemo::LinesChanged() {
    if (FSyncing) return;
    std::u16string text;
    for (int32_t i = 0; i < FLines->Count(); ++i) {
        if (i > 0) text += u"\r\n";
        text += Wide(FLines->Strings(i));
    }
    FSyncing = true;
    SetText(text);
    FSyncing = false;
}

// Rebuilds the list from the text, unless the change came from the list itself, and fires OnChange
// afterwards so that a handler finds both in step. Clear and Add would set off LinesChanged, which
// FSyncing holds back.
void TCustomMemo::Change() {
    if (!FSyncing) {
        // The lines follow the text.
        FSyncing = true;
        FLines->BeginUpdate();
        FLines->Clear();
        const std::u16string& text = Text();
        size_t start = 0;
        // Empty text gives no lines at all, whereas "a\r\n" gives two, "a" and an empty one.
        if (!text.empty()) {
            while (true) {
                size_t end = text.find_first_of(u"\r\n", start);
                // For the last line end is npos, and substr cuts the huge length down to what
                // remains.
                FLines->Add(WideToMultiByte(CP_ACP, text.substr(start, end - start)));
                if (end == std::u16string::npos) break;
                start = end + 1;
                if (text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
            }
        }
        FLines->EndUpdate();
        FSyncing = false;
    }
    TCustomEdit::Change();
}

// The last allowed top row leaves the final page full: 10 rows with 4 visible stop at 6. The
// scroll bar gets the range 0 to 9 with a page of 4, so its thumb reaches the same limit.
void TCustomMemo::ScrollTo(int32_t row) {
    int32_t last = std::max(0, RowCount() - VisibleRows());
    row = std::clamp(row, 0, last);
    if (row != FTopRow) {
        FTopRow = row;
        Invalidate();
    }
    if (HandleAllocated())
        SetScrollInfo(*this, TScrollBarKind::sbVertical,
                      TScrollInfo{0, std::max(0, RowCount() - 1), VisibleRows(), FTopRow, FTopRow});
    // The base version is called by name, because the memo's own ScrollToCaret calls ScrollTo and
    // the two would recurse. For a multi-line edit the base version just places the caret again.
    TCustomEdit::ScrollToCaret();
}

// Scrolls just far enough to show the caret's row: with 5 visible rows and the top at 3, a caret
// on row 9 makes the top 9 - 5 + 1 = 5. ScrollTo is called even when the top stays, since it also
// refreshes the scroll bar and places the caret.
void TCustomMemo::ScrollToCaret() {
    int32_t row = 0;
    const auto& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Start <= CaretPos()) row = static_cast<int32_t>(i);
    int32_t top = FTopRow;
    if (row < top) top = row;
    if (row >= top + VisibleRows()) top = row - VisibleRows() + 1;
    ScrollTo(top);
}

// ---- buttons ----

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    SetColor(clBtnFace);
    SetBounds(0, 0, 75, 25);
}

void TButton::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    Invalidate();
}

void TButton::WndProc(TMessage& message) {
    if (message.Msg == WM_GETDLGCODE) {
        TCustomControl::WndProc(message);
        message.Result |= DLGC_BUTTON;
        return;
    }
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}

// Hidden and disabled buttons decline. The default button also declines while another button has
// the focus, so Return presses the one the user is on.
bool TButton::TakesDialogKey(uint16_t key, const TWinControl* focus) const {
    if (!Showing() || !Enabled()) return false;
    if (key == VK_ESCAPE) return FCancel;
    // Return: the focused button itself, else the default button.
    if (focus == this) return true;
    if (dynamic_cast<const TButton*>(focus)) return false;
    return FDefault;
}

bool TButton::PressAccel(char16_t key) {
    if (!IsAccel(key, FCaption) || !CanFocus()) return false;
    Click();
    return true;
}

void TButton::Click() {
    // The result is set on the form before the inherited click, so a handler run by that click can
    // still read or change it.
    if (TForm* form = GetParentForm(this); form && FModalResult != mrNone)
        form->SetModalResult(FModalResult);
    TCustomControl::Click();
}

void TButton::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    bool focused = Focused();
    // A default or focused button wears an outer frame, and the face shrinks by one pixel on each
    // side to sit inside it.
    if (FDefault || focused) {
        canvas.Brush().Color = clWindowFrame;
        canvas.FrameRect(r);
        r = InflatedRect(r, -1, -1);
    }
    DrawButtonFace(canvas, r, FPressed, false, false);
    canvas.Font().Assign(&Font());
    TCaptionText caption = SplitCaption(FCaption);
    TSize size = canvas.TextExtent(caption.Text);
    int32_t shift = FPressed ? 1 : 0;
    int32_t x = r.Left + (r.Width() - size.cx) / 2 + shift;
    int32_t y = r.Top + (r.Height() - size.cy) / 2 + shift;
    DrawCaptionText(canvas, x, y, caption,
                    Font().Color() == clWindowText ? clBtnText : Font().Color(), Enabled());
    if (focused) DrawFocusRect(canvas, InflatedRect(r, -3, -3));
}

void TButton::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // A held key repeats KeyDown; FSpaceDown limits the press to the first one and tells KeyUp
    // that it began here.
    if (key == VK_SPACE && !FSpaceDown) {
        FSpaceDown = true;
        FPressed = true;
        Invalidate();
    }
}

void TButton::KeyUp(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyUp(key, shift);
    if (key == VK_SPACE && FSpaceDown) {
        // The state is cleared before Click, because a handler may open another window or run for
        // long, and the button would stay drawn as pressed.
        FSpaceDown = false;
        FPressed = false;
        Invalidate();
        Click();
    }
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    FMouseDown = true;
    FPressed = true;
    SetMouseCapture(true);
    Invalidate();
}

void TButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!FMouseDown) return;
    // Dragging out of the button releases its look and dragging back presses it again. FMouseDown,
    // not FPressed, remembers that the press began here.
    bool inside = PointInRect(ClientRect(), x, y);
    if (inside != FPressed) {
        FPressed = inside;
        Invalidate();
    }
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // The click (TWinControl) follows a release inside the button.
    if (button == TMouseButton::mbLeft && FMouseDown) {
        // Flags and capture are reset before the inherited call, so a click handler runs with the
        // button already up and the mouse free.
        FMouseDown = false;
        FPressed = false;
        SetMouseCapture(false);
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TButton::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TButton::DoExit() {
    // Losing the focus drops a half-finished Space press, so a later release does not click.
    FPressed = FSpaceDown = false;
    Invalidate();
    TCustomControl::DoExit();
}

// ---- check box ----

TCheckBox::TCheckBox(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    SetColor(clBtnFace);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

void TCheckBox::SetChecked(bool value) {
    SetState(value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

// A change made by code or the keyboard raises the click event through the inherited Click. The
// base is named on purpose: this class's own Click would toggle the box again.
void TCheckBox::SetState(TCheckBoxState value) {
    if (value == FState) return;
    FState = value;
    Invalidate();
    if (!FToggledByMouse) TCustomControl::Click();
}

void TCheckBox::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

// With the grayed state allowed the cycle is unchecked, grayed, checked, unchecked. Without it the
// grayed step is skipped, though a box that code has set to grayed still goes to checked.
void TCheckBox::Toggle() {
    switch (FState) {
        case TCheckBoxState::cbUnchecked:
            SetState(FAllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked);
            break;
        case TCheckBoxState::cbGrayed:
            SetState(TCheckBoxState::cbChecked);
            break;
        default:
            SetState(TCheckBoxState::cbUnchecked);
            break;
    }
}

void TCheckBox::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    int32_t box = kCheckBoxSize;
    int32_t top = (ClientHeight() - box) / 2;
    // Left-justified refers to the caption: it stands at the left and the box moves to the right
    // edge.
    int32_t left = FAlignment == TAlignment::taLeftJustify ? ClientWidth() - box : 0;
    DrawCheckBoxFrame(canvas, TRect{left, top, left + box, top + box},
                      FState != TCheckBoxState::cbUnchecked,
                      !Enabled() || FState == TCheckBoxState::cbGrayed, false);
    canvas.Font().Assign(&Font());
    TCaptionText caption = SplitCaption(FCaption);
    TSize size = canvas.TextExtent(caption.Text);
    int32_t textX = FAlignment == TAlignment::taLeftJustify ? 0 : box + 4;
    int32_t textY = (ClientHeight() - size.cy) / 2;
    DrawCaptionText(canvas, textX, textY, caption, Font().Color(), Enabled());
    if (Focused() && !caption.Text.empty())
        DrawFocusRect(canvas,
                      TRect{textX - 1, textY - 1, textX + size.cx + 1, textY + size.cy + 1});
}

bool TCheckBox::PressAccel(char16_t key) {
    if (!IsAccel(key, FCaption) || !CanFocus()) return false;
    SetFocus();
    // Handlers run by the focus change may have sent the focus elsewhere, so the box toggles only
    // if it really has it.
    if (Focused()) Toggle();
    return true;
}

void TCheckBox::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == VK_SPACE) FSpaceDown = true;
}

void TCheckBox::KeyUp(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyUp(key, shift);
    // A release counts only when the press was seen here, not when Space went down in another
    // control.
    if (key == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        Toggle();
    }
}

void TCheckBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button == TMouseButton::mbLeft) SetMouseCapture(true);
}

void TCheckBox::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft) SetMouseCapture(false);
    TCustomControl::MouseUp(button, shift, x, y);
}

// A click inside the box toggles it; the toggle fires OnClick once.
void TCheckBox::Click() {
    // The flag silences the event in SetState and leaves the one inherited Click below; without it
    // a mouse click would be reported twice.
    FToggledByMouse = true;
    Toggle();
    FToggledByMouse = false;
    TCustomControl::Click();
}

void TCheckBox::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TCheckBox::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

// ---- radio button ----

TRadioButton::TRadioButton(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 113, 17);
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TRadioButton::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

// Checking one button unchecks the other radio buttons of the same parent before OnClick runs, so
// a handler sees the finished choice. For those others the method returns at the test for false,
// so they neither pass the change on nor fire their own events. Unchecking from code can leave the
// group with none chosen.
void TRadioButton::SetChecked(bool value) {
    if (FChecked == value) return;
    FChecked = value;
    Invalidate();
    if (!value) return;
    if (TWinControl* parent = Parent())
        for (int32_t i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)))
                if (other != this) other->SetChecked(false);
    if (OnClick) OnClick(this);
}

void TRadioButton::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    const int32_t box = kCheckBoxSize;
    const int32_t top = (ClientHeight() - box) / 2;
    canvas.Pen().Color = clBtnShadow;
    canvas.Brush().Color = Enabled() ? clWindow : clBtnFace;
    canvas.Ellipse(TRect{0, top, box, top + box});
    if (FChecked) {
        canvas.Pen().Color = clWindowText;
        canvas.Brush().Color = clWindowText;
        canvas.Ellipse(TRect{4, top + 4, box - 4, top + box - 4});
    }
    canvas.Brush().Color = Color();
    canvas.Font().Assign(&Font());
    const TCaptionText caption = SplitCaption(FCaption);
    const TSize size = canvas.TextExtent(caption.Text);
    const int32_t textX = box + 4;
    const int32_t textY = (ClientHeight() - size.cy) / 2;
    DrawCaptionText(canvas, textX, textY, caption, Font().Color(), Enabled());
    if (Focused() && !caption.Text.empty())
        DrawFocusRect(canvas,
                      TRect{textX - 1, textY - 1, textX + size.cx + 1, textY + size.cy + 1});
}

bool TRadioButton::PressAccel(char16_t key) {
    if (!IsAccel(key, FCaption) || !CanFocus()) return false;
    SetFocus();
    if (Focused()) SetChecked(true);
    return true;
}

void TRadioButton::KeyUp(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyUp(key, shift);
    if (key == VK_SPACE) SetChecked(true);
}

// The inherited Click is not called: SetChecked fires OnClick itself, and a click on a button that
// is already checked stays silent.
void TRadioButton::Click() {
    SetChecked(true);
}

void TRadioButton::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TRadioButton::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

// ---- label ----

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout value) {
    FLayout = value;
    Invalidate();
}

void TLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool value) {
    FTransparent = value;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool value) {
    FShowAccelChar = value;
    AdjustBounds();
    Invalidate();
}

namespace {
// A line of a label's caption as drawn.
TCaptionText LabelLine(std::u16string_view line, bool showAccelChar) {
    if (showAccelChar) return SplitCaption(line);
    // An AccelIndex of -1 marks a line without an underlined character, and the text is kept just
    // as written.
    return TCaptionText{std::u16string(line), -1};
}
}  // namespace

// The free notifications follow the pointer: the old control drops this label and the new one
// takes it on, so that Notification can clear FFocusControl when the control goes away and no
// dangling pointer remains.
void TLabel::SetFocusControl(TWinControl* control) {
    if (control == FFocusControl) return;
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = control;
    if (control) control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FFocusControl) FFocusControl = nullptr;
}

// A label's accelerator moves the focus to the linked control, not to the label. A result of false
// tells the caller that the key was not used.
bool TLabel::PressAccel(char16_t key) {
    if (!FShowAccelChar || !FFocusControl || !IsAccel(key, FCaption)) return false;
    if (!FFocusControl->CanFocus()) return false;
    FFocusControl->SetFocus();
    return true;
}

// Splits the caption at line breaks and, with word wrap, also at blanks so that the pieces fit the
// width. Widths are measured on the text as LabelLine will have it drawn, while the cuts are made
// in the raw caption. An empty caption still gives one empty line.
std::vector<std::u16string> TLabel::WrappedLines(TCanvas& canvas, int32_t width) const {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (true) {
        size_t end = FCaption.find_first_of(u"\r\n", start);
        std::u16string line =
            FCaption.substr(start, end == std::u16string::npos ? end : end - start);
        while (FWordWrap && !line.empty() &&
               canvas.TextWidth(LabelLine(line, FShowAccelChar).Text) > width) {
            // Shrinks the piece until it fits, but not below one character, so each round removes
            // something and the loop ends.
            size_t cut = line.size();
            while (cut > 1 &&
                   canvas.TextWidth(LabelLine(line.substr(0, cut), FShowAccelChar).Text) > width)
                --cut;
            // The search includes the character at cut, so a word that ends exactly at the edge
            // stays whole: with room for 7 characters, "one two three" gives "one two" and
            // "three". A blank at 0 is passed over, as it would cut an empty piece.
            size_t blank = line.rfind(u' ', cut);
            if (blank != std::u16string::npos && blank > 0) cut = blank;
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
            while (!line.empty() && line.front() == u' ') line.erase(0, 1);
        }
        lines.push_back(line);
        if (end == std::u16string::npos) break;
        start = end + 1;
        if (FCaption[end] == u'\r' && start < FCaption.size() && FCaption[start] == u'\n') ++start;
    }
    return lines;
}

void TLabel::AdjustBounds() {
    if (!FAutoSize) return;
    // The measuring canvas needs no window of the control's own. Its state is saved and restored
    // because other controls measure with it too.
    TCanvas& canvas = MeasuringCanvas();
    int32_t level = canvas.SaveState();
    canvas.Font().Assign(&Font());
    auto lines = WrappedLines(canvas, Width());
    int32_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, canvas.TextWidth(LabelLine(line, FShowAccelChar).Text));
    int32_t height = static_cast<int32_t>(lines.size()) * canvas.TextHeight(u"Xg");
    canvas.RestoreState(level);
    // With word wrap the width stays as it was set and just the height follows the text: three
    // lines of 13 make 39. Without it both follow the text.
    SetBounds(Left(), Top(), FWordWrap ? Width() : width, height);
}

void TLabel::Paint() {
    TCanvas& canvas = Canvas();
    if (!FTransparent) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = Color();
        canvas.FillRect(ClientRect());
    }
    // Wraps to the same width as AdjustBounds, so the lines drawn match the height measured there.
    auto lines = WrappedLines(canvas, Width());
    int32_t lineHeight = canvas.TextHeight(u"Xg");
    int32_t total = lineHeight * static_cast<int32_t>(lines.size());
    int32_t y = 0;
    // In a label 50 high, two lines of 13 start at (50 - 26) / 2 = 12 when centred and at 50 - 26
    // = 24 at the bottom.
    if (FLayout == TTextLayout::tlCenter) y = (Height() - total) / 2;
    if (FLayout == TTextLayout::tlBottom) y = Height() - total;
    // Only the caption's first accelerator is underlined.
    bool underlined = false;
    for (const auto& line : lines) {
        TCaptionText text = LabelLine(line, FShowAccelChar);
        if (underlined) text.AccelIndex = -1;
        underlined = underlined || text.AccelIndex >= 0;
        int32_t w = canvas.TextWidth(text.Text), x = 0;
        if (FAlignment == TAlignment::taRightJustify) x = Width() - w;
        if (FAlignment == TAlignment::taCenter) x = (Width() - w) / 2;
        DrawCaptionText(canvas, x, y, text, Font().Color(), Enabled());
        y += lineHeight;
    }
}

// ---- group box ----

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

void TGroupBox::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    int32_t h = canvas.TextHeight(u"Xg");
    // The frame starts at half the text height, so its top line runs through the middle of the
    // caption.
    TRect frame{0, h / 2, ClientWidth(), ClientHeight()};
    TRect outer = frame;
    Frame3D(canvas, outer, clBtnShadow, clBtnHighlight, 1);
    TRect inner = InflatedRect(frame, -1, -1);
    inner.Right += 0;
    // A second frame one pixel further in, with the two colours swapped, makes the line look like
    // a groove.
    Frame3D(canvas, inner, clBtnHighlight, clBtnShadow, 1);
    if (!FCaption.empty()) {
        TCaptionText caption = SplitCaption(FCaption);
        int32_t w = canvas.TextWidth(caption.Text);
        canvas.Brush().Color = Color();
        // Blanks the line behind the caption. The text starts at 8 and is w wide, so filling from
        // 6 to 10 + w leaves 2 pixels clear on either side.
        canvas.FillRect(TRect{6, 0, 10 + w, h});
        DrawCaptionText(canvas, 8, 0, caption, Font().Color(), Enabled());
    }
}

bool TGroupBox::PressAccel(char16_t key) {
    if (!IsAccel(key, FCaption) || !CanFocus()) return false;
    // The box does not keep the focus for itself: the first child in control order that is a tab
    // stop and can take the focus gets it. Without such a child the key counts as unused.
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TWinControl* child = Controls(i);
        if (child->TabStop() && child->CanFocus()) {
            child->SetFocus();
            return true;
        }
    }
    return false;
}

// ---- combo box ----

namespace {
// LayoutEdit, Paint and MouseDown share this width, so the field, the drawn button and the zone
// that drops the list agree.
constexpr int32_t kComboButtonWidth = 17;
}

// ---- the drop-down list ----

TPopupList::TPopupList(TWinControl* partner) : TCustomControl(nullptr), FPartner(partner) {
    // The list is created without an owner, so its creator must free it, and it stays hidden until
    // Open.
    SetVisible(false);
    SetColor(clWindow);
    SetBorderStyle(TBorderStyle::bsSingle);
}

TPopupList::~TPopupList() {
    // The grab refers to this object and must not outlive it.
    if (InputGrab() == this) SetInputGrab(nullptr);
}

// Takes the height of each item and shows the list below the anchor with at most a page of items.
// The window is 2 pixels taller than those items: three of 16 give 50, and an empty list gets one
// row of emptyHeight. A hot index past the end becomes -1, which means no highlighted item.
void TPopupList::Open(TWinControl& anchor, std::vector<int32_t> heights, int32_t pageCount,
                      int32_t hot, int32_t emptyHeight) {
    FHeights = std::move(heights);
    FPage = std::max(pageCount, 1);
    const int32_t count = Count();
    FHot = hot < count ? hot : -1;
    FTop = 0;
    const int32_t shown = std::min(count, FPage);
    int32_t height = 2;
    for (int32_t i = 0; i < std::max(shown, 1); ++i)
        height += i < count ? FHeights[i] : emptyHeight;
    const TPoint below = anchor.ClientToScreen(TPoint{0, anchor.Height()});
    const TRect area = Screen().WorkAreaRect();
    int32_t y = below.Y;
    // Flips above the anchor when the list would pass the bottom of the work area: with below.Y
    // 580, an anchor 24 high, a list of 50 and an area ending at 600, y is 580 - 24 - 50 = 506. It
    // goes no higher than the top of the area.
    if (y + height > area.Bottom) y = std::max(area.Top, below.Y - anchor.Height() - height);
    SetBounds(below.X, y, anchor.Width(), height);
    SetScrollBars(count > shown ? TScrollStyle::ssVertical : TScrollStyle::ssNone);
    SetInputGrab(this);
    // Made hidden first, so that it shows as a pop-up from the start.
    HandleNeeded();
    SetVisible(true);
    // Needed although FTop is 0, since ScrollTo updates the bar only when the top changes.
    // EnsureVisible has to follow the sizing, because it counts items by the client height.
    UpdateBar();
    EnsureVisible(FHot);
    Invalidate();
}

void TPopupList::Close() {
    if (InputGrab() == this) SetInputGrab(nullptr);
    SetVisible(false);
}

// Adds up the heights from the first visible item, as Paint does, since items may differ: with
// heights 16 and 20 and FTop 0, y 18 is item 1. A y above the list or below its last item gives
// -1.
int32_t TPopupList::ItemAt(int32_t y) const {
    int32_t top = 0;
    for (int32_t i = FTop; i < Count(); ++i) {
        if (y >= top && y < top + FHeights[i]) return i;
        top += FHeights[i];
    }
    return -1;
}

void TPopupList::Choose(int32_t index) {
    if (OnChoose) OnChoose(index);
}

// The arrows and paging keys move just the hot item; the owner hears of the outcome through Choose
// or CancelGrab. Alt with Up or Down takes the hot item, as Return and F4 do.
void TPopupList::GrabKey(const TMsg& message) {
    if (message.Message != WM_KEYDOWN) return;
    const int32_t count = Count();
    const bool alt = KeyboardShiftState().Contains(TShiftStateItem::ssAlt);
    switch (message.WParam) {
        case VK_DOWN:
            if (alt) {
                Choose(FHot);
                return;
            }
            SetHot(std::min(FHot + 1, count - 1));
            break;
        case VK_UP:
            if (alt) {
                Choose(FHot);
                return;
            }
            SetHot(std::max(FHot - 1, 0));
            break;
        case VK_NEXT:
            // The step is one less than the page: with a page of 8, item 2 goes to 9, or to the
            // last item if that comes first.
            SetHot(std::min(FHot + FPage - 1, count - 1));
            break;
        case VK_PRIOR:
            SetHot(std::max(FHot - FPage + 1, 0));
            break;
        case VK_HOME:
            SetHot(count > 0 ? 0 : -1);
            break;
        case VK_END:
            SetHot(count - 1);
            break;
        case VK_RETURN:
        case VK_F4:
            Choose(FHot);
            break;
        case VK_ESCAPE:
            CancelGrab();
            break;
        default:
            break;
    }
}

bool TPopupList::Contains(const TWinControl* window) const {
    return window == this || (FPartner && window == FPartner);
}

// With a handler set, closing is left to it. The combo box does so through CloseList, which sends
// its notifications as well.
void TPopupList::CancelGrab() {
    if (OnCancel)
        OnCancel(this);
    else
        Close();
}

void TPopupList::WndProc(TMessage& message) {
    if (message.Msg == WM_VSCROLL) {
        int32_t top = FTop;
        switch (message.WParam & 0xFFFF) {
            case SB_LINEUP:
                --top;
                break;
            case SB_LINEDOWN:
                ++top;
                break;
            case SB_PAGEUP:
                top -= FPage;
                break;
            case SB_PAGEDOWN:
                top += FPage;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                top = static_cast<int32_t>(message.WParam >> 16);
                break;
            default:
                return;
        }
        ScrollTo(top);
        return;
    }
    if (message.Msg == WM_MOUSEWHEEL) {
        ScrollTo(FTop - HiWord(static_cast<intptr_t>(message.WParam)) / WHEEL_DELTA);
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}

void TPopupList::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = clWindow;
    canvas.FillRect(ClientRect());
    int32_t top = 0;
    for (int32_t i = FTop; i < Count(); ++i) {
        if (top >= ClientHeight()) break;
        const TRect r{0, top, ClientWidth(), top + FHeights[i]};
        // An item is drawn under its own clip and saved state, so a handler cannot draw over its
        // neighbours or leave font and colours behind for them. The state is restored on an
        // exception too, because the handler is foreign code that may throw.
        const int32_t level = canvas.SaveState();
        try {
            canvas.IntersectClipRect(r);
            canvas.Font().Assign(&Font());
            if (OnDrawItem) OnDrawItem(canvas, i, r, i == FHot);
        } catch (...) {
            canvas.RestoreState(level);
            throw;
        }
        canvas.RestoreState(level);
        top += FHeights[i];
    }
}

void TPopupList::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseMove(shift, x, y);
    const int32_t at = ItemAt(y);
    // FHot is set directly, because SetHot would scroll a partly shown last item into view and
    // move the items under the pointer.
    if (at >= 0 && at != FHot) {
        FHot = at;
        Invalidate();
    }
}

void TPopupList::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !PointInRect(ClientRect(), x, y)) return;
    const int32_t at = ItemAt(y);
    if (at >= 0) Choose(at);
}

void TPopupList::CreateWnd() {
    TCustomControl::CreateWnd();
    Handle().SetPopup(true);
}

// Counts the items that fit entirely from FTop on and leaves out a cut one at the bottom. The
// result is at least 1, so EnsureVisible can settle on an item that is taller than the list.
int32_t TPopupList::VisibleCount() const {
    int32_t top = 0, n = 0;
    for (int32_t i = FTop; i < Count(); ++i) {
        top += FHeights[i];
        if (top > ClientHeight()) break;
        ++n;
    }
    return std::max(n, 1);
}

void TPopupList::SetHot(int32_t index) {
    FHot = index;
    EnsureVisible(index);
    Invalidate();
}

void TPopupList::EnsureVisible(int32_t index) {
    if (index < 0) return;
    if (index < FTop) ScrollTo(index);
    // Heights may differ, so the distance is not computed at once: the top moves by one item and
    // the visible ones are counted again. The second test repeats the limit in ScrollTo; without
    // it the loop would not end once the top can move no further.
    while (index >= FTop + VisibleCount() && FTop < std::max(0, Count() - FPage))
        ScrollTo(FTop + 1);
}

void TPopupList::ScrollTo(int32_t top) {
    top = std::clamp(top, 0, std::max(0, Count() - FPage));
    if (top == FTop) return;
    FTop = top;
    UpdateBar();
    Invalidate();
}

void TPopupList::UpdateBar() {
    SetScrollInfo(*this, TScrollBarKind::sbVertical,
                  TScrollInfo{0, std::max(0, Count() - 1), FPage, FTop, FTop});
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TCustomControl(owner), FItems(std::make_unique<TStringList>()) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 24);
    FItems->OnChange = [this](TObject*) { ItemsChanged(); };
    // Builds the edit field and lays it out in the client area, so the bounds are set before it.
    SetStyle(TComboBoxStyle::csDropDown);
}

TCustomComboBox::~TCustomComboBox() {
    // The callback holds a pointer to this box, while the items are destroyed after this body has
    // run; a change reported that late must not reach the box.
    FItems->OnChange = nullptr;
}

void TCustomComboBox::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_GETDLGCODE:
            TCustomControl::WndProc(message);
            message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (DroppedDown()) message.Result |= DLGC_WANTALLKEYS;
            return;
        case WM_ERASEBKGND:
            message.Result = 1;
            return;
        // Codes that the box sends itself through Notify arrive here and become events. A
        // selection raises Click first and then Select, while the CBN_SELENDOK and
        // CBN_SELENDCANCEL codes raise none.
        case CN_COMMAND:
            switch (static_cast<uint16_t>(message.WParam >> 16)) {
                case CBN_DROPDOWN:
                    DropDown();
                    break;
                case CBN_CLOSEUP:
                    CloseUp();
                    break;
                case CBN_SELCHANGE:
                    Click();
                    Select();
                    break;
                case CBN_EDITCHANGE:
                    Change();
                    break;
                default:
                    break;
            }
            return;
        default:
            TCustomControl::WndProc(message);
    }
}

// Packs the code into the high word, as WM_COMMAND does, and sends it down the message path, so an
// override of WndProc can see it before the event fires.
void TCustomComboBox::Notify(uint16_t code) {
    Perform(CN_COMMAND, static_cast<uintptr_t>(code) << 16, 0);
}

bool TCustomComboBox::OwnerDraw() const {
    return FStyle == TComboBoxStyle::csOwnerDrawFixed ||
           FStyle == TComboBoxStyle::csOwnerDrawVariable;
}

// The editable styles hold a TEdit, while the others draw the chosen item. The text is read first,
// while FEdit and FStyle still belong together, so that a new field starts with what was shown.
void TCustomComboBox::SetStyle(TComboBoxStyle value) {
    bool editable = value == TComboBoxStyle::csDropDown || value == TComboBoxStyle::csSimple;
    std::u16string text = Text();
    FStyle = value;
    if (editable && !FEdit) {
        FEdit = new TEdit(this);
        FEdit->SetBorderStyle(TBorderStyle::bsNone);
        FEdit->SetAutoSize(false);
        FEdit->SetParent(this);
        // OnChange is not set yet, so this first text sends no notification.
        FEdit->SetText(text);
        FEdit->OnChange = [this](TObject*) {
            // FSettingText marks text that SetItemIndex or SetText puts in, which must not come
            // back as an edit by the user.
            if (FSettingText) return;
            FText = FEdit->Text();
            Notify(CBN_EDITCHANGE);
        };
        // The keys that work the list reach the box through its field.
        FEdit->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
            // The box's KeyDown clears a key it uses, which stops the field from handling it as
            // well. Home and End are not passed on, so they move the caret in the field.
            bool alt = shift.Contains(TShiftStateItem::ssAlt);
            if (key == VK_UP || key == VK_DOWN || key == VK_F4 || key == VK_PRIOR ||
                key == VK_NEXT || (alt && (key == VK_UP || key == VK_DOWN)))
                KeyDown(key, shift);
        };
        LayoutEdit();
        if (Focused()) FEdit->SetFocus();
    } else if (!editable && FEdit) {
        TCustomEdit* edit = FEdit;
        bool hadFocus = edit->Focused();
        // FEdit is cleared before the delete, so a call back into the box during the destruction
        // finds no field. The focus was asked for beforehand, since it would otherwise be lost
        // with the field.
        FEdit = nullptr;
        delete edit;
        if (hadFocus) TCustomControl::SetFocus();
    }
    Invalidate();
}

void TCustomComboBox::LayoutEdit() {
    if (!FEdit) return;
    TRect r = ClientRect();
    // In a client of 145 by 24 the field is 145 - 17 - 5 = 123 wide and 18 high, which keeps it
    // off the border and the button.
    FEdit->SetBounds(3, 3, std::max(0, r.Width() - kComboButtonWidth - 5),
                     std::max(0, r.Height() - 6));
}

void TCustomComboBox::Resize() {
    TCustomControl::Resize();
    LayoutEdit();
}

void TCustomComboBox::CreateWnd() {
    TCustomControl::CreateWnd();
    LayoutEdit();
}

void TCustomComboBox::ItemsChanged() {
    // An index that is still in range is kept, even if another item now stands there.
    if (FItemIndex >= FItems->Count()) FItemIndex = -1;
    Invalidate();
}

std::u16string TCustomComboBox::ItemText(int32_t index) const {
    if (index < 0 || index >= FItems->Count()) return {};
    return Wide(FItems->Strings(index));
}

// Selects without sending a notification; ChangeIndexByUser adds that. An index out of range
// counts as -1, which blanks a list style but leaves the text of an editable one as it is.
void TCustomComboBox::SetItemIndex(int32_t index) {
    if (index < -1 || index >= FItems->Count()) index = -1;
    FItemIndex = index;
    if (index >= 0) {
        FText = ItemText(index);
    } else if (!FEdit) {
        FText.clear();
    }
    if (FEdit) {
        FSettingText = true;
        FEdit->SetText(FText);
        FEdit->SelectAll();
        FSettingText = false;
    }
    Invalidate();
}

std::u16string TCustomComboBox::Text() const {
    if (FEdit) return FEdit->Text();
    return FItemIndex >= 0 ? ItemText(FItemIndex) : FText;
}

// An editable box takes any text, listed or not. In the other styles a text that no item matches
// exactly, case included, clears the selection.
void TCustomComboBox::SetText(const std::u16string& text) {
    if (FEdit) {
        FText = text;
        FSettingText = true;
        FEdit->SetText(text);
        FSettingText = false;
        FItemIndex = -1;
        for (int32_t i = 0; i < FItems->Count(); ++i)
            if (ItemText(i) == text) FItemIndex = i;
        return;
    }
    // The list styles show only items: the text chooses the item that has it.
    int32_t found = -1;
    for (int32_t i = 0; i < FItems->Count() && found < 0; ++i)
        if (ItemText(i) == text) found = i;
    SetItemIndex(found);
}

int32_t TCustomComboBox::ItemHeight() {
    // A height that was set is used in the styles other than csDropDown. Otherwise the rows follow
    // the font: text 13 high gives rows of 15.
    if (FItemHeight > 0 && FStyle != TComboBoxStyle::csDropDown) return FItemHeight;
    TCanvas& canvas = MeasuringCanvas();
    int32_t level = canvas.SaveState();
    canvas.Font().Assign(&Font());
    int32_t h = canvas.TextHeight(u"Xg") + 2;
    canvas.RestoreState(level);
    return h;
}

void TCustomComboBox::SetItemHeight(int32_t value) {
    if (value > 0) FItemHeight = value;
}

int32_t TCustomComboBox::MaxLength() const {
    return FEdit ? FEdit->MaxLength() : 0;
}

void TCustomComboBox::SetMaxLength(int32_t value) {
    if (FEdit) FEdit->SetMaxLength(value);
}

bool TCustomComboBox::DroppedDown() const {
    return FList && FList->Visible();
}

void TCustomComboBox::SetDroppedDown(bool value) {
    if (value == DroppedDown()) return;
    if (!value) {
        CloseList(false);
        return;
    }
    // A list open elsewhere is cancelled first, since Open is about to take the input grab from
    // it.
    if (TInputGrab* grab = InputGrab()) grab->CancelGrab();
    FIndexAtDrop = FItemIndex;
    // Sent before the items are counted, so an OnDropDown handler can still fill the list.
    Notify(CBN_DROPDOWN);
    // The list window is made on the first drop and kept for later ones. Its callbacks point back
    // to this box, which owns it.
    if (!FList) {
        FList = std::make_unique<TPopupList>();
        if (!Name().empty()) FList->SetName(Name() + "List");
        FList->OnChoose = [this](int32_t index) { Choose(index); };
        FList->OnCancel = [this](TObject*) { CloseList(false); };
        FList->OnDrawItem = [this](TCanvas& canvas, int32_t index, const TRect& rect, bool hot) {
            TOwnerDrawState state;
            if (hot) {
                state.Include(TOwnerDrawStateItem::odSelected);
                state.Include(TOwnerDrawStateItem::odFocused);
            }
            // Makes Canvas return the list's canvas while an item is drawn, so an owner-draw
            // handler that uses the box's Canvas reaches the list. It must be cleared when the
            // handler throws too, or later drawing would go to the wrong window.
            FDrawCanvas = &canvas;
            try {
                DrawItem(index, rect, state);
            } catch (...) {
                FDrawCanvas = nullptr;
                throw;
            }
            FDrawCanvas = nullptr;
        };
    }
    const int32_t count = FItems->Count();
    std::vector<int32_t> heights(static_cast<size_t>(count), ItemHeight());
    // A height starts out as ItemHeight, so a handler may change it or leave it alone.
    if (FStyle == TComboBoxStyle::csOwnerDrawVariable)
        for (int32_t i = 0; i < count; ++i) MeasureItem(i, heights[static_cast<size_t>(i)]);
    FList->Font().Assign(&Font());
    FList->Open(*this, std::move(heights), FDropDownCount, FItemIndex, ItemHeight());
    Invalidate();
}

TCanvas& TCustomComboBox::Canvas() {
    return FDrawCanvas ? *FDrawCanvas : TCustomControl::Canvas();
}

TWinControl* TCustomComboBox::ListWindow() const {
    return FList.get();
}

// The list closes before the index changes, so the codes come in the order CBN_SELENDOK,
// CBN_CLOSEUP, CBN_SELCHANGE. Choosing the present item, or -1, closes the list and sends no
// CBN_SELCHANGE.
void TCustomComboBox::Choose(int32_t index) {
    CloseList(true);
    if (index >= 0 && index != FItemIndex) ChangeIndexByUser(index);
}

void TCustomComboBox::CloseList(bool chosen) {
    if (!DroppedDown()) return;
    Notify(chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    FList->Close();
    Invalidate();
    // Sent after the list is hidden, so an OnCloseUp handler finds DroppedDown false.
    Notify(CBN_CLOSEUP);
}

void TCustomComboBox::ChangeIndexByUser(int32_t index) {
    SetItemIndex(index);
    Notify(CBN_SELCHANGE);
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
    // OnChange stands in when OnSelect is not set; with OnSelect set, a choice from the list does
    // not fire OnChange.
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::MeasureItem(int32_t index, int32_t& height) {
    if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = Canvas();
    // A handler replaces the whole drawing, background included. Paint calls it for the closed box
    // as well, where index is -1 if nothing is selected.
    if (OwnerDraw() && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    bool selected = state.Contains(TOwnerDrawStateItem::odSelected);
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = selected ? clHighlight : clWindow;
    canvas.FillRect(rect);
    if (index < 0) return;
    std::u16string text = ItemText(index);
    int32_t y = rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2;
    DrawControlText(canvas, rect.Left + 2, y, text, selected ? clHighlightText : clWindowText,
                    Enabled());
}

void TCustomComboBox::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    canvas.Brush().Color = Enabled() ? Color() : clBtnFace;
    canvas.FillRect(r);
    TRect inside = r;
    DrawSunkenEdge(canvas, inside);
    TRect button{inside.Right - kComboButtonWidth, inside.Top, inside.Right, inside.Bottom};
    DrawButtonFace(canvas, button, DroppedDown(), false, false);
    DrawArrow(canvas, button, TArrowDirection::adDown, Enabled() ? clBtnText : clGrayText);
    if (FEdit) return;
    TRect field{inside.Left + 1, inside.Top + 1, button.Left - 1, inside.Bottom - 1};
    TOwnerDrawState state;
    state.Include(TOwnerDrawStateItem::odComboBoxEdit);
    // The closed box highlights its item while focused; once the list is open, the highlight is
    // shown on the hot item there instead.
    if (Focused() && !DroppedDown()) {
        state.Include(TOwnerDrawStateItem::odSelected);
        state.Include(TOwnerDrawStateItem::odFocused);
    }
    if (!Enabled()) state.Include(TOwnerDrawStateItem::odDisabled);
    int32_t level = canvas.SaveState();
    canvas.IntersectClipRect(field);
    FDrawCanvas = &canvas;
    try {
        DrawItem(FItemIndex, field, state);
    } catch (...) {
        FDrawCanvas = nullptr;
        canvas.RestoreState(level);
        throw;
    }
    FDrawCanvas = nullptr;
    canvas.RestoreState(level);
    // Drawn after RestoreState, so neither the clip nor settings left by a handler affect the
    // focus rectangle.
    if (state.Contains(TOwnerDrawStateItem::odFocused)) DrawFocusRect(canvas, field);
}

// Serves keys pressed in the box and those its field passes on. A key it uses is set to 0 even
// when the selection cannot move, so the field does not act on it too.
void TCustomComboBox::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    bool alt = shift.Contains(TShiftStateItem::ssAlt);
    int32_t count = FItems->Count();
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        SetDroppedDown(!DroppedDown());
        key = 0;
        return;
    }
    int32_t index = FItemIndex;
    switch (key) {
        case VK_DOWN:
            index = std::min(FItemIndex + 1, count - 1);
            break;
        case VK_UP:
            index = FItemIndex < 0 ? 0 : std::max(FItemIndex - 1, 0);
            break;
        case VK_NEXT:
            // The same step as in the open list: with FDropDownCount 8, item 2 goes to 9. No
            // selection counts as item 0.
            index = std::min(std::max(FItemIndex, 0) + FDropDownCount - 1, count - 1);
            break;
        case VK_PRIOR:
            index = std::max(FItemIndex - FDropDownCount + 1, 0);
            break;
        case VK_HOME:
            // In an editable box Home and End belong to the text, so the key is left as it is.
            if (FEdit) return;
            index = count > 0 ? 0 : -1;
            break;
        case VK_END:
            if (FEdit) return;
            index = count - 1;
            break;
        default:
            return;
    }
    key = 0;
    // With no items the index comes out as -1 or 0, and the range test drops both.
    if (index >= 0 && index < count && index != FItemIndex) ChangeIndexByUser(index);
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // In an editable box just the button zone drops the list: with a client width of 145, that is
    // x from 145 - 17 - 2 = 126 on.
    if (FEdit && x < ClientWidth() - kComboButtonWidth - 2) return;
    if (FEdit) FEdit->SetFocus();
    SetDroppedDown(!DroppedDown());
}

// In the editable styles typing has to land in the field, so a request to focus the box is handed
// on to it.
void TCustomComboBox::SetFocus() {
    if (FEdit && FEdit->CanFocus())
        FEdit->SetFocus();
    else
        TCustomControl::SetFocus();
}

void TCustomComboBox::DoEnter() {
    // The editable styles type into their field.
    if (FEdit && FEdit->CanFocus()) FEdit->SetFocus();
    Invalidate();
    TCustomControl::DoEnter();
}

void TCustomComboBox::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

}  // namespace platform
