// The memo that marks misspelled words.
#include "platform/ui/spellmemo.h"

#include "platform/system/codepage.h"

namespace platform {

namespace {

// Splits the memo's text into words, asks the checker about them and, after the inherited
// painting, draws a zigzag in this colour under the rejected ones. Verdicts are cached by word in
// FAnswers, because Paint runs MisspelledWords over the whole text again on each repaint. Giving
// another checker empties that cache and repaints, so old verdicts are not reused.
constexpr TColor kMarkColor = clRed;

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

}  // namespace

void TAddictSpellMemo::SetSpellChecker(TSpellChecker* checker) {
    FChecker = checker;
    FAnswers.clear();
    Invalidate();
}

// FChecker must be set here, since a cache miss dereferences it; MisspelledWords returns early
// without one.
bool TAddictSpellMemo::Acceptable(const std::u16string& word) {
    auto found = FAnswers.find(word);
    if (found != FAnswers.end()) return found->second;
    const bool ok = FChecker->IsWordAcceptable(WideToMultiByte(CP_ACP, word));
    FAnswers.emplace(word, ok);
    return ok;
}

std::vector<TAddictSpellMemo::TWordRange> TAddictSpellMemo::MisspelledWords() {
    std::vector<TWordRange> words;
    if (!FChecker) return words;
    const std::u16string& text = Text();
    const int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        if (!IsLetter(text[i])) {
            ++i;
            continue;
        }
        int32_t end = i;
        // An apostrophe joins the word when a letter follows it: "don't" is one word of 5
        // characters, while the quote that closes 'cat' stays outside.
        while (end < n && (IsLetter(text[end]) ||
                           (text[end] == u'\'' && end + 1 < n && IsLetter(text[end + 1]))))
            ++end;
        if (!Acceptable(text.substr(i, end - i))) words.push_back(TWordRange{i, end - i});
        i = end;
    }
    return words;
}

void TAddictSpellMemo::Paint() {
    TCustomMemo::Paint();
    if (!FChecker) return;
    TCanvas& canvas = Canvas();
    const TRect area = EditRect();
    const int32_t height = RowHeight();
    const int32_t level = canvas.SaveState();
    canvas.IntersectClipRect(area);
    const auto& rows = Rows();
    for (const TWordRange& word : MisspelledWords()) {
        // A word stands on one row (rows break at blanks), or is cut where
        // a long word was broken.
        for (const TRow& row : rows) {
            const int32_t a = std::max(word.Start, row.Start);
            const int32_t b = std::min(word.Start + word.Length, row.Start + row.Length);
            if (a >= b) continue;
            const TPoint from = CaretPoint(a);
            if (from.Y < area.Top || from.Y >= area.Bottom) continue;
            const int32_t y = from.Y + height - 2;
            const int32_t right =
                from.X + canvas.TextWidth(std::u16string_view(Text()).substr(a, b - a));
            // The offset from the start, halved and taken modulo 2, runs 0, 0, 1, 1, 0, 0, so the
            // line steps down or up every two pixels.
            for (int32_t x = from.X; x < right; ++x)
                canvas.SetPixel(x, y + ((x - from.X) / 2) % 2, kMarkColor);
        }
    }
    canvas.RestoreState(level);
}

}  // namespace platform
