// Tabs and line alignment: the width of every tab character, the automatic
// decimal alignment of a cell's first line, and the free space of finished
// centred, right-aligned and justified lines.
#include <algorithm>
#include <climits>
#include <clocale>

#include "richtext/layout/flow.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

// Paragraph states are passed to HasState as bit numbers, not masks; AlignLine tests both of
// these.
constexpr int32_t kParRightToLeftBit = 21;
constexpr int32_t kParWrapsObjects = 29;

// Rounds to the nearest twip, halves away from zero: 7 units at 100 per inch are 100.8 and give
// 101, -7 gives -101. A resolution of 0 or less gives 0 instead of a division by zero.
int64_t DeviceToTwips(int64_t device, int32_t resolution) {
    if (resolution <= 0) return 0;
    const int64_t v = device * 1440;
    return (v + (v >= 0 ? resolution / 2 : -(resolution / 2))) / resolution;
}

int32_t ClampTwips(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 4, INT32_MAX / 4));
}

// Half the int32 range, so the sum of two clamped values still fits an int32.
int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// The locale's decimal separator, read once ("." when it gives none).
char16_t LocaleDecimalChar() {
    // Initialised on the first call, so a later change of the C locale has no effect here.
    static const char16_t c = [] {
        const std::lconv* l = std::localeconv();
        if (l && l->decimal_point && static_cast<uint8_t>(l->decimal_point[0]) > 32)
            return static_cast<char16_t>(static_cast<uint8_t>(l->decimal_point[0]));
        return u'.';
    }();
    return c;
}

// The document's own character wins; a value up to 32 counts as not set and falls back to the
// locale.
char16_t DecimalChar(const TLXORTFDataCollection* doc) {
    const uint8_t c = doc && doc->Header() ? doc->Header()->DecimalTabChar : 0;
    return c > 32 ? static_cast<char16_t>(c) : LocaleDecimalChar();
}

int32_t DefaultTab(const TLXORTFDataCollection* doc) {
    return doc && doc->Header() ? doc->Header()->DefaultTabstop() : 0;
}

}  // namespace

// Gives the tab at p its final width in the paragraph's metrics. Centre, right and decimal stops
// subtract the width of the text that follows, so the characters after p must be measured before
// this runs.
void TLXOFlowFormatter::HandleTab(TLineWork& W, int32_t p) {
    TParagraph* par = W.Par;
    TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(p)];
    const int32_t measured = std::max(0, m.Width);
    const int64_t x = W.X;
    // Stops are measured from the flow's left inside the padding.
    const int64_t base = static_cast<int64_t>(W.LeftEdge) + Metrics.PadLeft;
    const int64_t indentX = base + Metrics.IndentLeft;
    const int64_t limit = W.Limit;
    const int32_t relX = ClampTwips(DeviceToTwips(x - base, ResX));
    const int32_t relLimit = ClampTwips(DeviceToTwips(limit - base, ResX));
    // AlignLine stretches only the blanks from here on, so text already placed by a tab keeps its
    // position.
    W.AfterTab = p + 1;

    // A tab at the start of a hanging paragraph goes to the left indent.
    if (!(Doc && Doc->HasFormatOption(TLXOFormatOption::lxofDontTabToIndentFirst)) &&
        Metrics.IndentFirst < 0 && (p == 0 || x < indentX)) {
        TTabKind kind = TTabKind::tkLeft;
        int32_t pos = 0;
        // The search runs without default stops. The tab ends at the indent unless a stop lies
        // before it or a stop that is not left-aligned lies beyond it; a left stop beyond the
        // indent is passed over.
        const int32_t idx = par->TabFindNext(relX, relLimit, 0, kind, pos);
        const bool real = idx >= 0;
        const int64_t stopX = base + TwipsToDevice(pos, ResX);
        const bool between = real && stopX < indentX;
        const bool beyondNotLeft = real && stopX > indentX && kind != TTabKind::tkLeft;
        if (!between && !beyondNotLeft) {
            m.Width = static_cast<int32_t>(std::clamp<int64_t>(indentX - x, 0, 65535));
            W.TabPending = false;
            return;
        }
    }

    TTabKind kind = TTabKind::tkLeft;
    int32_t pos = 0;
    const int32_t idx = par->TabFindNext(relX, relLimit, DefaultTab(Doc), kind, pos);
    // With no stop to go to, the tab keeps the width it was measured with.
    if (idx < 0) {
        m.Width = measured;
        W.TabPending = false;
        return;
    }
    int64_t target = base + TwipsToDevice(pos, ResX);
    // A stop at or beyond the right limit is pulled one unit inside it.
    target = std::min<int64_t>(target, limit - 1);
    int64_t width = 0;
    if (kind == TTabKind::tkLeft) {
        width = std::max<int64_t>(0, target - x);
        W.TabPending = false;
    } else {
        W.TabPending = true;
        W.TabPos = p;
        // The text after the tab up to the next tab, line feed or (decimal)
        // decimal character.
        const char16_t decimal = DecimalChar(Doc);
        const char16_t* text = par->Text();
        int64_t textWidth = 0;
        // Width of the text before its last blank, -1 while there is none; used below when the
        // whole text does not fit before the stop.
        int64_t beforeBlank = -1;
        for (int32_t q = p + 1; q < par->Count(); ++q) {
            const char16_t c = text[q];
            if (c == 9 || c == 10) break;
            if (kind == TTabKind::tkDecimal && c == decimal) break;
            if (c == 32) beforeBlank = textWidth;
            textWidth += std::max(0, par->Metrics()[static_cast<size_t>(q)].Width);
        }
        // Only half of the text lies left of a centre stop: with the stop at 300, the tab at 100
        // and 80 of text, the tab becomes 160 wide.
        if (kind == TTabKind::tkCenter) {
            textWidth /= 2;
            if (beforeBlank > 0) beforeBlank /= 2;
        }
        if (target >= limit - OnePixel) {
            target = limit - OnePixel;
            if (kind == TTabKind::tkRight) W.NoWrap = true;
        }
        width = target - x - textWidth;
        // The text is too wide for the room before the stop, so only the part before its last
        // blank is aligned: stop 300, tab at 250, text 80 with 30 before the blank gives 20
        // instead of -30. Text without a blank leaves the tab its measured width.
        if (width < 0) {
            W.NoWrap = false;
            if (beforeBlank < 0)
                width = measured;
            else
                width = std::max<int64_t>(0, target - x - beforeBlank);
        }
    }
    m.Width = static_cast<int32_t>(std::clamp<int64_t>(width, 0, 65535));
}

// Shifts the start of a line without a leading tab so that its decimal character meets the
// paragraph's only stop, if that is a decimal one. It does not check that the line is the first of
// a cell; the caller decides that.
void TLXOFlowFormatter::AutoDecimalAlign(TLineWork& W) {
    TParagraph* par = W.Par;
    if (Doc && Doc->HasFormatOption(TLXOFormatOption::lxofNoAutoDecTabInTable)) return;
    if (W.Start >= par->Count() || par->TabCount() != 1) return;
    const char16_t* text = par->Text();
    if (text[W.Start] == 9 || par->HasObjectAt(W.Start)) return;
    const int64_t base = static_cast<int64_t>(W.LeftEdge) + Metrics.PadLeft;
    TTabKind kind = TTabKind::tkLeft;
    int32_t pos = 0;
    const int32_t idx =
        par->TabFindNext(ClampTwips(DeviceToTwips(W.X - base, ResX)),
                         ClampTwips(DeviceToTwips(W.Limit - base, ResX)), 0, kind, pos);
    if (idx < 0 || kind != TTabKind::tkDecimal) return;
    const int64_t target =
        std::min<int64_t>(base + TwipsToDevice(pos, ResX), static_cast<int64_t>(W.Limit) - 4);
    const char16_t decimal = DecimalChar(Doc);
    int64_t sum = 0;
    int64_t upToDecimal = -1;
    int64_t beforePoint = -1;
    int64_t beforeBlank = -1;
    for (int32_t q = W.Start; q < par->Count(); ++q) {
        const char16_t c = text[q];
        if (c == decimal) {
            upToDecimal = sum;
            break;
        }
        if (c == 9 || c == 10) break;
        if (c == u'.' || c == u',') beforePoint = sum;
        if (c >= 9 && c <= 32) beforeBlank = sum;
        sum += std::max(0, par->Metrics()[static_cast<size_t>(q)].Width);
    }
    // Without the decimal character the last point or comma counts, then the whole text. With a
    // decimal comma and characters 10 wide, "1.250,5" gives 50, "1.250" gives 10 and "1250" gives
    // 40.
    const int64_t d = upToDecimal >= 0 ? upToDecimal : (beforePoint >= 0 ? beforePoint : sum);
    int64_t move = 0;
    if (W.X + d < target)
        move = target - W.X - d;
    else if (beforeBlank >= 0 && W.X + beforeBlank < target)
        move = target - W.X - beforeBlank;
    // The line only ever moves right; text already reaching the stop stays where it is.
    if (move <= 0) return;
    // The three positions move together, because AlignLine takes the start of the text from
    // Line.TextOffset.
    W.X = ClampInt(W.X + move);
    W.TextOffset = ClampInt(W.TextOffset + move);
    Line.TextOffset = ClampInt(Line.TextOffset + move);
    // Makes AlignLine leave a right-aligned line alone, which would otherwise pull the number off
    // its stop.
    W.TabPending = true;
}

// Distributes the free space of the finished line from W.Start up to, not including, End by
// changing Advance values; widths stay as measured. 3 justifies, 2 aligns right and every other
// value centres, so left-aligned lines must not come here.
void TLXOFlowFormatter::AlignLine(TLineWork& W, int32_t Alignment, int32_t End) {
    TParagraph* par = W.Par;
    auto& metrics = par->Metrics();
    const char16_t* text = par->Text();
    if (End <= W.Start) return;
    auto width = [&](int32_t q) {
        return static_cast<int64_t>(metrics[static_cast<size_t>(q)].Width);
    };
    const int64_t textStart = static_cast<int64_t>(W.LeftEdge) + Line.TextOffset;
    const bool last = End >= W.Count;
    const bool hyphen = (Line.Flags & kLineHyphen) != 0;

    if (Alignment == 3) {
        const bool softEnd = text[End - 1] == 10 && !last;
        if (softEnd && !(Doc && Doc->HasFormatOption(TLXOFormatOption::lxoJustifySoftLinebreaks)))
            return;
        if (last && !(Doc && Doc->HasFormatOption(TLXOFormatOption::lxoJustifyHardLinebreaks)))
            return;
        // Blanks before the last tab keep their width, or the text after it would leave its stop;
        // trailing blanks get no share.
        const int32_t from = std::max(W.AfterTab, W.Start);
        int32_t to = End;
        while (to > from && (text[to - 1] == 32 || text[to - 1] == 9 || text[to - 1] == 10)) --to;
        int64_t partX = textStart;
        for (int32_t q = W.Start; q < from; ++q) partX += width(q);
        int64_t others = hyphen ? W.HyphenWidth : 0;
        int32_t blanks = 0;
        for (int32_t q = from; q < to; ++q) {
            if (text[q] == 32)
                ++blanks;
            else
                others += width(q);
        }
        if (blanks == 0) return;
        const int64_t room = W.Limit - partX - others;
        if (room < 0) return;
        // The remainder goes to the first blanks, one unit each, so the line ends exactly at the
        // limit: 70 units over 4 blanks give 18, 18, 17, 17.
        const int64_t each = room / blanks;
        int64_t spare = room % blanks;
        for (int32_t q = from; q < to; ++q) {
            if (text[q] != 32) continue;
            int64_t w = each;
            if (spare > 0) {
                ++w;
                --spare;
            }
            // An Advance is the distance from the previous character's start, so a blank's width
            // belongs to the entry after it. That entry is inside the line, since the character at
            // to - 1 is no blank.
            metrics[static_cast<size_t>(q + 1)].Advance = ClampInt(w);
        }
        return;
    }
    // A right line whose last tab still waits for its text is placed by
    // that tab.
    if (Alignment == 2 && W.TabPending) return;
    TLXOCharMetric& first = metrics[static_cast<size_t>(W.Start)];
    if (Alignment == 2 && (par->HasState(kParCell) || par->HasState(kParWrapsObjects))) {
        int32_t lastInk = End - 1;
        while (lastInk > W.Start &&
               (text[lastInk] == 32 || text[lastInk] == 9 || text[lastInk] == 10))
            --lastInk;
        // Adds up the advances already set, including that of the first character, so only the
        // room still left is added to it below.
        int64_t placed = 0;
        for (int32_t q = W.Start; q <= lastInk; ++q)
            placed += metrics[static_cast<size_t>(q)].Advance;
        if (!par->IsWhiteSpaceAt(lastInk)) placed += width(lastInk);
        const int64_t free = static_cast<int64_t>(W.Limit) + Metrics.PadRight - textStart - placed -
                             (hyphen ? 2 * static_cast<int64_t>(W.HyphenWidth) : 0);
        if (free > 0) first.Advance = ClampInt(first.Advance + free);
        return;
    }
    // The free space right of the text; trailing blanks and control
    // characters do not count (right-to-left paragraphs keep them).
    int32_t to = End;
    if (!par->HasState(kParRightToLeftBit))
        while (to > W.Start && text[to - 1] <= 32) --to;
    int64_t used = hyphen ? W.HyphenWidth : 0;
    for (int32_t q = W.Start; q < to; ++q) used += width(q);
    const int64_t free = W.Limit - textStart - used;
    if (Alignment == 2) {
        // The right-aligned case replaces the first advance while centring adds to it. With 101
        // units free, a right-aligned line starts 101 further right and a centred one 50, the odd
        // unit staying on the right.
        if (free >= 0) first.Advance = ClampInt(free);
    } else if (free > 0) {
        first.Advance = ClampInt(first.Advance + free / 2);
    }
}

}  // namespace richtext
