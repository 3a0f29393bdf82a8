// A parser over one line of 8-bit text and a rule over its hidden
// positions, for the tests of the spell-check pack and of its windows.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/spell/addict.h"

namespace platform::spell_testing {

// A parser over one line of 8-bit text: the caret, a selection, an end
// limit, hidden positions; what the checker does to the text is logged.
class TStringParser : public TControlParser2 {
  public:
    explicit TStringParser(std::string text) : Text(std::move(text)) {}
    void BindEditor(TObject*) override {}
    // At or past the end it answers 13, a carriage return, so a word that runs to the end of the
    // text still meets a character that is not part of it.
    char CurrentChar() override {
        if (Caret >= Size()) return 13;
        return Hidden.count(Caret) ? ' ' : Text[static_cast<size_t>(Caret)];
    }
    void CaretLineText(std::string& text) override { text = Text; }
    // Drops the selection even when the caret cannot move. The caret moves before the limit is
    // tested: with Limit 7, the step from 6 to 7 answers true, the step from 7 to 8 answers false
    // and leaves the caret at 8.
    bool StepForward() override {
        SelStart = SelEnd = -1;
        if (Caret >= Size()) return false;
        ++Caret;
        return !(LimitSet && Caret > Limit);
    }
    bool StepBack() override {
        if (Caret == 0) return false;
        --Caret;
        return true;
    }
    void PlaceCaret(int32_t x, int32_t, int32_t kind) override {
        // Setting the end limit leaves the caret and the selection as they are.
        if (kind == kPlaceEndLimit) {
            Limit = x;
            LimitSet = true;
        } else {
            Caret = x;
            SelStart = SelEnd = -1;
        }
    }
    void CaretPosition(int32_t& x, int32_t& y) override {
        x = Caret;
        y = 0;
    }
    // The caret stays at the selection's end; length must not exceed Caret, since a negative
    // SelStart reads as no selection.
    void SelectBackwards(int32_t length) override {
        SelStart = Caret - length;
        SelEnd = Caret;
    }
    // Needs a selection. The log entry comes first, while Selected() can still read the old word.
    void ReplaceSelectedWord(const std::string& text) override {
        Log.push_back("change " + Selected() + ">" + text);
        // The limit moves with the text behind the word: replacing the 4 characters "bbxq" by the
        // 10 of "longerword" takes a limit of 14 to 20.
        if (LimitSet) Limit += static_cast<int32_t>(text.size()) - (SelEnd - SelStart);
        Text.replace(static_cast<size_t>(SelStart), static_cast<size_t>(SelEnd - SelStart), text);
        Caret = SelStart + static_cast<int32_t>(text.size());
        SelStart = SelEnd = -1;
    }
    // Needs a selection too, as the caret is taken from SelEnd.
    void SkipSelectedWord(int32_t kind) override {
        Log.push_back("skip" + std::to_string(kind) + " " + Selected());
        Caret = SelEnd;
        SelStart = SelEnd = -1;
    }
    void ChangesDone() override { Log.push_back("done"); }
    void CaretPoint(int32_t& x, int32_t& y) override { CaretPosition(x, y); }
    void SelectionRange(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) override {
        y1 = y2 = 0;
        // Without a selection both ends are the caret, an empty range.
        x1 = SelStart >= 0 ? SelStart : Caret;
        x2 = SelStart >= 0 ? SelEnd : Caret;
    }
    void EditorScreenRect(TRect& r) override { r = {0, 0, 600, 400}; }
    void SelectionScreenRect(TRect& r) override { r = {40, 40, 90, 60}; }
    void SetKeepUnchecked(int32_t, int32_t) override {}
    TObject* EditorControl() override { return nullptr; }

    std::string Selected() const {
        return SelStart < 0 ? std::string()
                            : Text.substr(static_cast<size_t>(SelStart),
                                          static_cast<size_t>(SelEnd - SelStart));
    }
    int32_t Size() const { return static_cast<int32_t>(Text.size()); }

    std::string Text;
    int32_t Caret = 0;
    // Both ends are -1 when nothing is selected; SelEnd is exclusive.
    int32_t SelStart = -1;
    int32_t SelEnd = -1;
    int32_t Limit = 0;
    bool LimitSet = false;
    std::set<int32_t> Hidden;
    std::vector<std::string> Log;
};

// Passes over the parser's hidden positions.
class THiddenRule : public TParserIgnoreBase {
  public:
    bool IsEnabled() override { return true; }
    bool ShouldSkip(TControlParser2& parser) override {
        auto* p = dynamic_cast<TStringParser*>(&parser);
        // True only when the caret stood on a hidden position and the step succeeded; a parser of
        // another type is never skipped.
        return p && p->Hidden.count(p->Caret) && p->StepForward();
    }
};

}  // namespace platform::spell_testing
