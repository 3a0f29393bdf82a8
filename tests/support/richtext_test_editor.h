// A headless editor for tests of the painting engine's editing: the desktop
// control of the screen tests, driven as the editor drives the engine. Keys
// become caret moves, typed text goes to the engine's input, and the
// notification that asks for a partial layout lays the displayed block out
// again over the recorded page range.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/graphtypes.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "tests/support/richtext_desktop_control.h"

namespace richtext::testing {

class TTestEditor : public TDesktopControl {
  public:
    // --- Keys and caret moves ---
    // The keys the editor turns into caret moves.
    enum class TKey : uint8_t { Home, End, PageUp, PageDown, Left, Right, Up, Down };
    // The editor's key handler: the key becomes its move kind (Ctrl adds 4
    // to Home, End, Left and Right), Shift extends the selection; the
    // arrow keys call BeforeArrowKey first. Afterwards the caret rectangle
    // is asked, as the editor places its caret with it. Answers what
    // MoveCursor answered.
    bool KeyDown(TKey key, bool shift = false, bool ctrl = false) {
        uint8_t kind = 0;
        switch (key) {
            case TKey::Home:
                kind = TLXORTFEnginePaint::kMoveLineStart;
                break;
            case TKey::End:
                kind = TLXORTFEnginePaint::kMoveLineEnd;
                break;
            case TKey::PageUp:
                kind = TLXORTFEnginePaint::kMovePageUp;
                break;
            case TKey::PageDown:
                kind = TLXORTFEnginePaint::kMovePageDown;
                break;
            case TKey::Left:
                kind = TLXORTFEnginePaint::kMoveCharLeft;
                break;
            case TKey::Right:
                kind = TLXORTFEnginePaint::kMoveCharRight;
                break;
            case TKey::Up:
                kind = TLXORTFEnginePaint::kMoveLineUp;
                break;
            case TKey::Down:
                kind = TLXORTFEnginePaint::kMoveLineDown;
                break;
        }
        if (ctrl && (kind == TLXORTFEnginePaint::kMoveLineStart ||
                     kind == TLXORTFEnginePaint::kMoveLineEnd ||
                     kind == TLXORTFEnginePaint::kMoveCharLeft ||
                     kind == TLXORTFEnginePaint::kMoveCharRight))
            kind = static_cast<uint8_t>(kind + 4);
        const bool arrow =
            key == TKey::Left || key == TKey::Right || key == TKey::Up || key == TKey::Down;
        if (arrow && BeforeArrowKey) BeforeArrowKey();
        const bool moved = Engine->MoveCursor(kind, shift);
        UpdateCaret();
        return moved;
    }
    // A move kind of the engine as the editor's commands call it, then the
    // caret rectangle as after a key.
    bool Move(uint8_t kind, bool extend = false) {
        const bool moved = Engine->MoveCursor(kind, extend);
        UpdateCaret();
        return moved;
    }
    // Asks the caret rectangle into CaretRect, as the editor does to place
    // its caret.
    void UpdateCaret() {
        int32_t x = 0, y = 0, w = 0, h = 0;
        Engine->GetCaretRect(x, y, w, h, nullptr, 0);
        CaretRect = platform::TRect{x, y, x + w, y + h};
    }
    // Puts the caret at (Par, Pos) without a selection and asks its
    // rectangle.
    void PlaceCaretAt(TParagraph* par, int32_t pos) {
        Cursor()->SetSelecting(false);
        Cursor()->MoveTo(par, pos, false, true);
        UpdateCaret();
    }
    TLXORTFDataCursor* Cursor() { return Document()->Cursor(); }
    TParagraph* CaretPar() { return Cursor()->CaretPar; }
    // A table of Rows rows of Cols cells after Anchor; cell texts "r.c".
    TParagraph* AddTable(TParagraph* anchor, int32_t rows, int32_t cols) {
        TParagraph* table = TParagraph::CreateTable(anchor);
        for (int32_t r = 0; r < rows; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (int32_t c = 0; c < cols; ++c) {
                std::string s = std::to_string(r);
                s += '.';
                s += std::to_string(c);
                builder->AddCell()->SetText(std::u16string(s.begin(), s.end()), Word);
            }
            TParagraph::EndRow(builder);
        }
        return table;
    }
    int32_t CaretPos() { return Cursor()->CaretPos; }
    // Called before the arrow keys move the caret (the spell check of the
    // paragraph just edited hooks in here).
    std::function<void()> BeforeArrowKey;
    // The caret rectangle of the last key, in window pixels.
    platform::TRect CaretRect;

    // --- Typed input ---
    // Types Text as the editor's key-press handler hands it over (code page
    // 1252) and answers the engine's answer.
    bool Type(const std::string& text) { return Engine->InputString(text, true, 1252); }
    // The window areas the engine asked to be painted again, in order.
    std::vector<platform::TRect> Invalidated;
    // The page ranges (numbers from 1) of the partial layouts run for 1032.
    std::vector<std::pair<int32_t, int32_t>> PartialLayouts;
    // Notification 1032: the displayed block is laid out again over the
    // document's recorded page range, then the pages are collected and
    // arranged.
    void LayOutPartially() {
        TLXORTFDataCollection* doc = Document();
        TLXORTFDataBlock* block = Engine->GetDisplayedBlock();
        const int32_t first = doc->PartialReformatFirst;
        const int32_t last = doc->PartialReformatLast;
        if (!block || first < 1 || last < first) return;
        PartialLayouts.emplace_back(first, last);
        block->Reformat(first - 1, last);
        Engine->CollectPages();
        Engine->ArrangePages();
    }
    // Paints the area the engine invalidated last as the window's paint
    // handler paints an update region: every page entry across it paints,
    // clipped to the area, only the lines within it.
    void PaintInvalidated(platform::TCanvas& canvas) {
        if (Invalidated.empty()) return;
        const platform::TRect area = Invalidated.back();
        TLXORTFEnginePaint& e = *Engine;
        const int32_t resY = e.GetLayoutResY();
        const auto toLayout = [&](int32_t pixels) {
            return static_cast<int32_t>(
                std::lround(static_cast<long double>(resY) * pixels / e.ZoomFactor / e.ScreenRes));
        };
        TLXOPaintModes modes;
        modes.Include(TLXOPaintMode::lxopShowSelection);
        modes.Include(TLXOPaintMode::lxopShowHotStyles);
        modes.Include(TLXOPaintMode::lxopInPaintDesktop);
        canvas.ResetClip();
        canvas.IntersectClipRect(area);
        for (int32_t i = 0; i < e.GetPageCount(); ++i) {
            const TLXODesktopPage& entry = e.DesktopPages[static_cast<size_t>(i)];
            const platform::TRect r{entry.Left - e.HorzScrollPos(), entry.Top - e.VertScrollPos(),
                                    entry.Right - e.HorzScrollPos(),
                                    entry.Bottom - e.VertScrollPos()};
            if (r.Right <= area.Left || r.Left >= area.Right || r.Bottom <= area.Top ||
                r.Top >= area.Bottom)
                continue;
            const int32_t k = toLayout(entry.OriginY);
            const int32_t bandTop = toLayout(std::max(area.Top - r.Top, 0)) - k;
            const int32_t bandEnd = toLayout(std::min(area.Bottom, r.Bottom) - r.Top) - k;
            e.PaintPage(i, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, &canvas, modes,
                        e.ScreenRes, e.ScreenRes, bandTop, std::max(bandEnd - bandTop, 1),
                        entry.Flags, nullptr);
        }
        canvas.ResetClip();
    }
    struct TTypingHooks {
        explicit TTypingHooks(TTestEditor& editor) {
            TLXORTFEnginePaint& e = *editor.Engine;
            auto before = e.OnDataNotification;
            e.OnDataNotification = [&editor, before](TLXORTFEnginePaint* engine, int32_t& code,
                                                     platform::TObject* obj) {
                if (before) before(engine, code, obj);
                if (code == TLXORTFEnginePaint::kNotifyPartialReformat) editor.LayOutPartially();
            };
            e.OnInvalidate = [&editor](TLXORTFEnginePaint*, const platform::TRect& rect) {
                editor.Invalidated.push_back(rect);
            };
        }
    };
    TTypingHooks TypingHooks{*this};

    // --- Spell checking ---
    // The arrow keys first let the engine check the word the caret leaves,
    // as the editor's key handler does.
    TTestEditor() {
        BeforeArrowKey = [this] { Engine->SpellCheckEditedPar(); };
    }
};

}  // namespace richtext::testing
