// Paragraph lines: line records and the queries on them, the quick re-wrap
// after typing, right-to-left positions, and the character rules of words.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

#include "platform/system/casemap.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Wraps a paragraph's measured characters into line records and answers which line, position or x
// coordinate belongs together. FMetrics holds the character sizes and Advance, the step from the
// previous character's left edge to a character's own; FLines holds the start, length and height
// of the lines. RewrapLines updates both, and the position queries then add up Advance from a
// line's start. A run that gives up sets kParLinesOutdated, on which LineStartPos, LineEndPos and
// PosFromX answer 0. Positions stored in FRTLPos take the place of these sums for right-to-left
// text. The last methods classify single characters for word, number and direction rules.
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCenter = 1;
constexpr int32_t kAlignRight = 2;
constexpr int32_t kAlignJustify = 3;

// The wrap mode of an object that takes room below its character.
constexpr uint8_t kWrapBelowChar = 6;

// A function-local static is built on first use, so a call during program start-up finds it ready.
// The atomic lets one thread replace the test while another reads it; nullptr selects the built-in
// rule.
std::atomic<TLXOWordDelimiterTest>& DelimiterTestSlot() {
    static std::atomic<TLXOWordDelimiterTest> slot{nullptr};
    return slot;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// The ranges are U+05B0 to U+05F4 and U+060C to U+0650. Characters outside them, later Arabic
// letters included, do not count.
bool IsHebrewOrArabic(char16_t c) {
    return (c >= 1456 && c <= 1524) || (c >= 1548 && c <= 1616);
}

// Metrics are 16 bits wide, so values are limited instead of wrapping: 70000 becomes 65535 and -5
// becomes 0.
uint16_t ClampU16(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

int32_t ResolutionX(const TLXOTextStyle& holder) {
    return holder.Props() ? holder.Props()->ResolutionX() : ScreenResolution();
}
int32_t ResolutionY(const TLXOTextStyle& holder) {
    return holder.Props() ? holder.Props()->ResolutionY() : ScreenResolution();
}

}  // namespace

void SetWordDelimiterTest(TLXOWordDelimiterTest test) {
    DelimiterTestSlot().store(test);
}
TLXOWordDelimiterTest WordDelimiterTest() {
    return DelimiterTestSlot().load();
}

// ---- Line queries ----

int32_t TParagraph::LastLineIndex() const {
    // Answers 0 for no lines as well as for one line, so callers must test FLines.empty() before
    // they use the result as an index.
    return FLines.empty() ? 0 : static_cast<int32_t>(FLines.size()) - 1;
}

int32_t TParagraph::LineLength(int32_t line) const {
    if (line < 0 || line >= LineCount()) return 0;
    return FLines[static_cast<size_t>(line)].CharCount;
}

int32_t TParagraph::LineStartPos(int32_t line) const {
    if (FState.Has(kParLinesOutdated) || FLines.empty()) return 0;
    line = std::min(line, LastLineIndex());
    if (line <= 0) return 0;
    const int32_t start = FLines[static_cast<size_t>(line)].StartPos;
    // A line that starts on a closing line break begins after it.
    if (FCount > 0 && start == FCount - 1 && FText[static_cast<size_t>(start)] == 10)
        return start + 1;
    return start;
}

// The result is inclusive: start 10 with 5 characters gives 14. An empty line gives the position
// before its start, so an end below the start marks a line without characters.
int32_t TParagraph::LineEndPos(int32_t line) const {
    if (FState.Has(kParLinesOutdated) || FLines.empty()) return 0;
    line = std::min(line, LastLineIndex());
    if (line < 0) return 0;
    const TLXOParLine& r = FLines[static_cast<size_t>(line)];
    return std::min(r.StartPos + r.CharCount - 1, FCount - 1);
}

int32_t TParagraph::LineOfPos(int32_t position, bool atEnd) const {
    const int32_t lines = LineCount();
    if (FCount > 0 && position == FCount - 1 && FText[static_cast<size_t>(position)] == 10 &&
        lines >= 2)
        return lines - 2;
    for (int32_t i = 0; i < lines; ++i) {
        const TLXOParLine& r = FLines[static_cast<size_t>(i)];
        const int32_t end = r.StartPos + r.CharCount;
        if (end > position) return i;
        if ((atEnd || r.CharCount == 0) && end >= position) return i;
    }
    return LastLineIndex();
}

int32_t TParagraph::PosInLine(int32_t position) const {
    if (FLines.empty()) return position;
    for (const TLXOParLine& r : FLines)
        if (r.StartPos + r.CharCount > position) return position - r.StartPos;
    return position - FLines.back().StartPos;
}

int32_t TParagraph::MovePosInLine(int32_t position, int32_t column) const {
    if (FLines.empty()) return column;
    const TLXOParLine& r = FLines[static_cast<size_t>(LineOfPos(position, false))];
    // A negative column means the line's start, and a column past the end stops just after the
    // last character: start 10 with 20 characters and column 50 gives 30.
    const int32_t result =
        column < 0 ? r.StartPos : std::min(r.StartPos + column, r.StartPos + r.CharCount);
    return std::clamp(result, 0, FCount);
}

int32_t TParagraph::LinePosX(int32_t line, int32_t column) const {
    // Without line records the whole text is treated as a single line starting at 0.
    line = FLines.empty() ? 0 : std::clamp(line, 0, LastLineIndex());
    const int32_t start = FLines.empty() ? 0 : FLines[static_cast<size_t>(line)].StartPos;
    const int32_t length = FLines.empty() ? FCount : FLines[static_cast<size_t>(line)].CharCount;
    if (column < 0 || length <= 0) return 0;
    const int32_t last = std::min(column, length - 1);
    const int32_t metrics = static_cast<int32_t>(FMetrics.size());
    // The sum below reads metrics up to start + last, so unmeasured text answers 0.
    if (metrics <= start + last) return 0;
    const int32_t at = start + column;
    // A stored position wins over the sum. Its sign only tells the direction, hence the absolute
    // value.
    if (at < FCount && at < static_cast<int32_t>(FRTLPos.size()) &&
        FRTLPos[static_cast<size_t>(at)] != kRTLPosUnset)
        return std::abs(FRTLPos[static_cast<size_t>(at)]);
    int32_t x = 0;
    // With Advances 0, 8 and 7, column 2 lies at 15. Column 3 of that three-character line adds
    // the last Width, say 6, and gives 21.
    for (int32_t p = start; p <= start + last; ++p) x += FMetrics[static_cast<size_t>(p)].Advance;
    // Past the last character: its right edge, except in a one-character
    // line where only its offset counts.
    if (column >= length && length > 1) x += FMetrics[static_cast<size_t>(start + last)].Width;
    return x;
}

int32_t TParagraph::PosFromX(int32_t line, int32_t x, bool& exact) const {
    exact = false;
    if (FState.Has(kParLinesOutdated)) return 0;
    const int32_t tolerance = ResolutionX(*this) / 10;
    line = std::min(line, LastLineIndex());
    int32_t start = 0;
    int32_t end = 0;
    // Without a line or complete metrics, start and end both stay 0, so the loop below is skipped
    // and the answer is position 0, not exact.
    if (!FLines.empty() && line >= 0 && static_cast<int32_t>(FMetrics.size()) >= FCount) {
        const TLXOParLine& r = FLines[static_cast<size_t>(line)];
        start = std::clamp(r.StartPos, 0, FCount);
        end = std::clamp(r.StartPos + r.CharCount, start, FCount);
    }
    if (!FRTLPos.empty() && FState.Has(kParRightToLeft)) {
        for (int32_t p = start; p < FCount && p < static_cast<int32_t>(FRTLPos.size()); ++p) {
            const int32_t v = FRTLPos[static_cast<size_t>(p)];
            if (v == kRTLPosUnset) continue;
            const int32_t w = p < static_cast<int32_t>(FMetrics.size())
                                  ? FMetrics[static_cast<size_t>(p)].Width
                                  : 0;
            // A negative value is the right edge of a character that extends to the left: -100
            // with width 8 covers x 93 to 100. A positive 100 is a left edge and covers 100 to
            // 107.
            const bool match = v < 0 ? (-v >= x && x > -v - w) : (v <= x && x < v + w);
            if (match) {
                exact = true;
                return p;
            }
        }
        return 0;
    }
    if (start < end) {
        const int32_t align = GetAttrInherited(AttrCode::Alignment, kAlignLeft);
        // In centred and right-aligned lines the first character's Advance holds the empty space
        // before the text, so an x within that space selects the first character.
        if ((align == kAlignCenter || align == kAlignRight) &&
            FMetrics[static_cast<size_t>(start)].Advance >= x) {
            exact = true;
            return start;
        }
    }
    int32_t pos = start;
    int32_t acc = 0;
    bool afterTab = false;
    while (pos < end && acc < x) {
        const TLXOCharMetric& m = FMetrics[static_cast<size_t>(pos)];
        const char16_t c = FText[static_cast<size_t>(pos)];
        // After this addition acc is the left edge of the character at pos.
        acc += m.Advance;
        int32_t leftTol = std::min<int32_t>(m.Advance / 3, tolerance);
        // The next character's Advance is used in preference to Width, because it is the real
        // distance to the next left edge. The last character of the line has only its Width.
        const int32_t extent =
            pos + 1 < end ? FMetrics[static_cast<size_t>(pos + 1)].Advance : m.Width;
        int32_t rightTol;
        if (c == 1 && ObjRefAt(pos) != 0) {
            rightTol = 1;
        } else if (c == 9) {
            // Just the first quarter of a tab selects the tab itself. The rest falls to the
            // character after it, whose left tolerance is widened to the tab's whole width below.
            rightTol = extent * 3 / 4;
        } else if (afterTab) {
            rightTol = 0;
            leftTol = FMetrics[static_cast<size_t>(pos - 1)].Width;
        } else {
            // The last third of a character, limited by the tolerance, counts for the next one. At
            // 96 dots per inch the limit is 9: a character 12 wide at 20 takes x up to 27, and 28
            // selects its neighbour.
            rightTol = std::min<int32_t>(m.Width / 3, tolerance);
        }
        if (x >= acc - leftTol && x < acc + extent - rightTol) {
            exact = true;
            return pos;
        }
        afterTab = c == 9;
        ++pos;
    }
    return pos;
}

int32_t TParagraph::MaxCharHeight() const {
    const int32_t n = std::min(FCount, static_cast<int32_t>(FMetrics.size()));
    if (n <= 0) return EmptyLineHeight;
    int32_t h = 0;
    for (int32_t i = 0; i < n; ++i)
        h = std::max<int32_t>(h, FMetrics[static_cast<size_t>(i)].Height);
    return h;
}

// Works down the tree: a table adds its rows, a row takes its tallest cell, and other paragraphs
// add their lines, with child paragraphs included for a cell. Cells are asked without spacing, so
// a row's height holds none of their own spacing or padding. The sum is kept in 64 bits and
// limited at the end.
int32_t TParagraph::GetTextHeight(bool withSpacing) const {
    const int32_t resY = ResolutionY(*this);
    auto twips = [resY](int32_t v) { return platform::MulDiv(v, resY, 1440); };
    int64_t height = 0;
    if (FType == kParTypeTable) {
        for (TParagraph* row = FFirstChild; row; row = row->FNext)
            if (row->FType == kParTypeRow) height += row->GetTextHeight(withSpacing);
    } else if (FType == kParTypeRow) {
        for (TParagraph* cell = FFirstChild; cell; cell = cell->FNext)
            height = std::max<int64_t>(height, cell->GetTextHeight(false));
    } else {
        for (const TLXOParLine& r : FLines) height += r.Height;
        if (!FTextObjects.empty() && static_cast<int32_t>(FMetrics.size()) >= FCount) {
            const bool keepN =
                Doc() && Doc()->HasFormatOption(TLXOFormatOption::lxofKeepNUsesParImages);
            for (int32_t p = 0; p < FCount; ++p) {
                const TLXOTextObj* obj = ObjectAt(p);
                if (!obj || !obj->HasMode(TLXOTextObjMode::lxomAnchorPar)) continue;
                const int32_t objHeight = twips(obj->Height) + twips(obj->RelY);
                // An object placed below its character adds its height and offset, provided the
                // offset starts within the character's height. Failing that, and with the option
                // set, the paragraph is made at least as tall as the object.
                if (obj->Wrap == kWrapBelowChar &&
                    twips(obj->RelY) < FMetrics[static_cast<size_t>(p)].Height) {
                    height += objHeight;
                } else if (keepN) {
                    height = std::max<int64_t>(height, objHeight);
                }
            }
        }
        if (FState.Has(kParCell))
            for (TParagraph* child = FFirstChild; child; child = child->FNext)
                height += child->GetTextHeight(withSpacing);
        if (withSpacing)
            height +=
                twips(GetAttr(AttrCode::SpaceBefore, 0)) + twips(GetAttr(AttrCode::SpaceAfter, 0));
    }
    if (withSpacing) {
        // The common padding is the fallback for top and bottom, so a side with its own value
        // overrides it.
        const int32_t all = GetAttr(AttrCode::PaddingAll, 0);
        height += twips(GetAttr(AttrCode::PaddingTop, all)) +
                  twips(GetAttr(AttrCode::PaddingBottom, all));
    }
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

// The argument is a line index, not a count: 4 makes five records. Existing records are never
// dropped here.
void TParagraph::EnsureLineCapacity(int32_t n) {
    if (n < 0) return;
    if (static_cast<int32_t>(FLines.size()) <= n) FLines.resize(static_cast<size_t>(n) + 1);
}

void TParagraph::SetLineCount(int32_t n) {
    FLines.resize(static_cast<size_t>(std::max(n, 0)));
}

bool TParagraph::IsLineBeyond(int32_t line) const {
    return line >= LineCount();
}

// ---- Line building ----

namespace {

// The state of one run of RewrapLines over a paragraph.
struct TRewrap {
    TParagraph& Par;
    const char16_t* Text;
    std::vector<TLXOCharMetric>& M;
    std::vector<TLXOParLine>& Lines;
    bool Full;
    int32_t Width;
    int32_t Align;
    bool JustifyHard;
    // In quick mode the run must end with exactly this many lines; otherwise it gives up.
    size_t OldLineCount;

    // Step 8: places the line's content by its alignment. X is the width of
    // the content; End the position after the line.
    void AlignLine(size_t line, int32_t end, int32_t x) {
        TLXOParLine& r = Lines[line];
        int32_t avail;
        // A given width is used first. In full mode without one the content's own width is taken,
        // which leaves nothing to distribute. Quick mode falls back on the width the record
        // already has.
        if (Width > 0) {
            avail = Width;
        } else if (Full) {
            r.AvailWidth = x;
            avail = x;
        } else {
            avail = r.AvailWidth;
        }
        // The second test protects the empty line after a closing break: its StartPos equals the
        // text length, so there is no first character to shift.
        if (x >= avail || end <= r.StartPos) return;
        const int32_t free = avail - x;
        TLXOCharMetric& first = M[static_cast<size_t>(r.StartPos)];
        // Shifting the first Advance moves the whole line, since later positions are relative to
        // it. With 500 available and 380 used, right alignment gives 120 and centring 60.
        if (Align == kAlignRight) {
            first.Advance = ClampU16(free);
        } else if (Align == kAlignCenter) {
            first.Advance = ClampU16(free / 2);
        } else if (Align == kAlignJustify) {
            const int32_t count = Par.Count();
            // The paragraph's last line stays left-aligned unless the option for hard line breaks
            // asks for justification.
            if (end >= count && !JustifyHard) return;
            // Blanks at the line's end are left out, so the added room goes between the visible
            // words.
            int32_t last = end;
            while (last > r.StartPos && Text[last - 1] <= 32) --last;
            int32_t from = r.StartPos;
            // Only spaces after the last tab are stretched, because text before it must keep its
            // place at the tab stops.
            for (int32_t p = last - 1; p >= r.StartPos; --p)
                if (Text[p] == 9) {
                    from = p + 1;
                    break;
                }
            int32_t spaces = 0;
            for (int32_t p = from; p < last; ++p)
                if (Text[p] == 32) ++spaces;
            if (spaces == 0) return;
            // The remainder goes to the first spaces: 10 units over 4 spaces add 3, 3, 2 and 2.
            // Width and the following Advance must grow together, or the character would no longer
            // start where the space ends.
            const int32_t q = free / spaces;
            int32_t extra = free % spaces;
            for (int32_t p = from; p < last; ++p) {
                if (Text[p] != 32) continue;
                const int32_t add = q + (extra > 0 ? 1 : 0);
                if (extra > 0) --extra;
                M[static_cast<size_t>(p)].Width = ClampU16(M[static_cast<size_t>(p)].Width + add);
                if (p + 1 < count)
                    M[static_cast<size_t>(p + 1)].Advance =
                        ClampU16(M[static_cast<size_t>(p + 1)].Advance + add);
            }
        }
    }

    // Takes the record after Line for a new line starting at Start; false
    // when quick mode would need more lines than it had.
    bool NextLine(size_t& line, int32_t start) {
        ++line;
        if (Full) {
            // Growing may move the records, so a reference to a line taken before this call must
            // not be used after it. The main loop fetches its reference anew on each pass.
            if (line >= Lines.size()) Lines.resize(Lines.size() + 20);
        } else if (line >= OldLineCount) {
            return false;
        }
        TLXOParLine& r = Lines[line];
        r.StartPos = start;
        r.CharCount = 0;
        if (Full) r.AvailWidth = Width;
        return true;
    }

    // Measures the line's own characters again: when a break falls back to an earlier space, the
    // running maximum also includes characters that move to the next line.
    void StoreHeights(size_t line, int32_t from, int32_t to) {
        uint16_t h = 0;
        uint16_t a = 0;
        for (int32_t p = from; p < to; ++p) {
            h = std::max(h, M[static_cast<size_t>(p)].Height);
            a = std::max(a, M[static_cast<size_t>(p)].Ascent);
        }
        Lines[line].Height = h;
        Lines[line].Baseline = a;
    }
};

}  // namespace

int32_t TParagraph::RewrapLines(bool lenient, int32_t width, int32_t flags) {
    const int32_t result = RewrapLinesOrGiveUp(lenient, width, flags);
    // A give-up may leave records that no longer cover the text (it stops
    // half way): the line queries treat them as out of date until layout
    // builds them again.
    if (result != 0) FState.Include(kParLinesOutdated);
    return result;
}

// Answers 0 when the text is wrapped and 1 when it gives up. Flag 1 selects full mode, which
// creates lines at the given width; without it, quick mode works within the existing lines. Flag 2
// accepts characters taller than their line and treats justified text as left-aligned in quick
// mode. The lenient argument skips the further quick-mode exclusions for tabs, justification and
// right alignment.
int32_t TParagraph::RewrapLinesOrGiveUp(bool lenient, int32_t width, int32_t flags) {
    const bool full = (flags & 1) != 0;
    const bool acceptTaller = (flags & 2) != 0;
    TLXORTFDataCollection* doc = Doc();
    auto option = [doc](TLXOFormatOption o) { return doc && doc->HasFormatOption(o); };
    const bool web = doc && doc->FormatsAsWebpage();

    // Step 1: the format engine sizes objects in full mode.
    TLXORTFEngineBasis* engine = full && doc ? doc->FormatEngine() : nullptr;
    // A first guess of one line per 60 characters, at least one; NextLine adds more and step 9
    // cuts the surplus.
    if (full && FLines.empty()) FLines.resize(static_cast<size_t>(FCount / 60 + 1));

    // Steps 2 and 3: alignment and the cases quick mode leaves to layout.
    int32_t align = GetAttrInherited(AttrCode::Alignment, kAlignLeft);
    if (!full) {
        int32_t numberStyle = 0;
        if (FState.Has(kParRightToLeft) || !FOwner || !doc || doc->UpdateCount() >= 1 ||
            (FindAttrInherited(AttrCode::NumberStyle, numberStyle) && numberStyle != 0) || web)
            return 1;
        if (align == kAlignJustify &&
            (acceptTaller || option(TLXOFormatOption::lxofDisableJustifiedText)))
            align = kAlignLeft;
        if (!lenient) {
            int32_t v = 0;
            if (FState.Has(kParNoQuickWrap1) || FState.Has(kParNoQuickWrap2) || TabCount() > 0 ||
                align == kAlignJustify)
                return 1;
            if (align == kAlignRight &&
                (FLines.size() > 1 || FindAttrInherited(AttrCode::NumberStyle, v) ||
                 FindAttrInherited(AttrCode::NumberMode, v)))
                return 1;
        }
    }

    // Step 4: the character limit of a line.
    const int32_t charLimit = GetAttrInherited(AttrCode::CharsPerLine, doc ? doc->CharLimit() : 0);

    // Step 5.
    if (static_cast<int32_t>(FMetrics.size()) < FCount || FLines.empty()) return 1;
    const int32_t resX = ResolutionX(*this);
    auto toDevice = [resX](int64_t twips) {
        return platform::MulDiv(
            static_cast<int32_t>(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX)), resX, 1440);
    };
    auto toTwips = [resX](int32_t device) {
        return resX > 0 ? platform::MulDiv(device, 1440, resX) : 0;
    };
    // Holds references to the metrics and lines, not copies, so its methods change the paragraph
    // directly. The line count is taken after the first guess above.
    TRewrap w{
        *this,        FText.data(), FMetrics, FLines,
        full,         width,        align,    option(TLXOFormatOption::lxoJustifyHardLinebreaks),
        FLines.size()};
    size_t line = 0;
    FLines[0].StartPos = 0;
    if (full) FLines[0].AvailWidth = width;
    // Quick mode wraps all lines against the width recorded for the first one; the width argument
    // then serves alignment alone.
    const int32_t avail = full ? width : FLines[0].AvailWidth;
    const int32_t ownIndentLeft = GetAttr(AttrCode::IndentLeft, 0);
    const int32_t defaultTab = doc && doc->Header() ? doc->Header()->DefaultTabstop() : 0;
    int32_t ownIndentFirst = 0;
    const bool hasIndentFirst = FindAttr(AttrCode::IndentFirst, ownIndentFirst);
    const int32_t inheritedIndentFirst = GetAttrInherited(AttrCode::IndentFirst, 0);

    uint16_t height = 0;
    uint16_t ascent = 0;
    int32_t x = 0;
    if (FCount == 0) {
        // Step 6: an empty paragraph shows its empty line.
        if ((FType == kParTypeDiv || FType == kParTypeNamed) && !FState.Has(kParCell)) {
            height = EmptyLineHeight;
            ascent = EmptyLineAscent;
        }
    }

    // Step 7.
    int32_t prevX = 0;
    // These three remember the latest possible break. spacePos is the position after the space,
    // where the next line would start; spaceX is the width before the space, so that space does
    // not count when the line is aligned.
    bool sawSpace = false;
    int32_t spacePos = 0;
    int32_t spaceX = 0;
    int32_t i = 0;
    while (i < FCount) {
        TLXOParLine& current = FLines[line];
        TLXOCharMetric& m = FMetrics[static_cast<size_t>(i)];
        const char16_t c = FText[static_cast<size_t>(i)];
        // A taller character would change the line's height and move what follows, which quick
        // mode does not handle.
        if (!full && !acceptTaller && !web && m.Height > current.Height) return 1;

        if (c == 9) {
            // The line's origin in twips, measured like the tab stops from the
            // paragraph's left edge.
            const int32_t origin = line == 0 ? ownIndentLeft + inheritedIndentFirst : ownIndentLeft;
            const int32_t absX = origin + toTwips(x);
            const int32_t limit = origin + toTwips(avail);
            TTabKind kind = TTabKind::tkLeft;
            int32_t target = 0;
            bool found = false;
            // True for a tab that starts left of the left indent in a paragraph with a negative
            // first-line indent.
            const bool hanging = (i == 0 || origin + toTwips(prevX) < ownIndentLeft) &&
                                 hasIndentFirst && ownIndentFirst < 0 &&
                                 !option(TLXOFormatOption::lxofDontTabToIndentFirst);
            if (hanging && absX < ownIndentLeft) {
                // A tab in the hanging part reaches the left indent unless a
                // paragraph stop comes first or the next stop beyond the
                // indent is not a left stop.
                TTabKind k = TTabKind::tkLeft;
                int32_t p = 0;
                const int32_t idx = TabFindNext(absX, INT32_MAX, 0, k, p);
                if (idx < 0 || (p >= ownIndentLeft && k == TTabKind::tkLeft)) {
                    target = ownIndentLeft;
                    kind = TTabKind::tkLeft;
                    found = true;
                }
            }
            if (!found) {
                const int32_t idx = TabFindNext(absX, limit, defaultTab, kind, target);
                // Without a stop of the paragraph's own the run gives up, in full mode too. For
                // web formatting the tab just keeps its measured width.
                if (idx < 0 || idx == kDefaultTabIndex) {
                    if (!web) return 1;
                } else {
                    found = true;
                }
            }
            if (found) {
                // The target counts from the paragraph's left edge but x from the line's origin,
                // so the origin is taken off first.
                const int32_t t = toDevice(static_cast<int64_t>(target) - origin);
                int32_t tabWidth;
                if (kind == TTabKind::tkRight || kind == TTabKind::tkCenter) {
                    int32_t text = 0;
                    // Right and centre stops need the width of the text they place, which runs to
                    // the next tab or line break. With the stop at 200, x at 50 and text 60 wide,
                    // a right tab gets 89 and a centre tab 119.
                    for (int32_t p = i + 1; p < FCount; ++p) {
                        const char16_t n = FText[static_cast<size_t>(p)];
                        if (n == 9 || n == 10) break;
                        text += FMetrics[static_cast<size_t>(p)].Width;
                    }
                    if (kind == TTabKind::tkCenter) text /= 2;
                    tabWidth = std::max(t - x - text - 1, 0);
                } else {
                    tabWidth = t - x;
                }
                if (tabWidth > 0 && tabWidth < 65535) m.Width = static_cast<uint16_t>(tabWidth);
            }
        } else if (c == 1) {
            TLXOTextObj* obj = ObjectAt(i);
            // A plain image anchored to the paragraph or page keeps the metrics it has; other
            // objects take their own size as a character of the line.
            if (obj && (!obj->IsPlainImage() || !(obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
                                                  obj->HasMode(TLXOTextObjMode::lxomAnchorPage)))) {
                int32_t ow = toDevice(obj->Width);
                int32_t oh = platform::MulDiv(obj->Height, ResolutionY(*this), 1440);
                if (obj->IsPlainImage()) m.Ascent = 0;
                if (full) {
                    if (engine) engine->GetTextObjText(obj, this, ow, oh);
                } else if (ow > avail) {
                    // Only the width limits the box, so the proportions stay: 600 by 300 in a line
                    // of 400 becomes 400 by 200.
                    ScaleToFit(ow, oh, std::max(avail, 1), INT32_MAX);
                }
                m.Width = ClampU16(ow);
                m.Height = ClampU16(oh);
            }
        } else if (c == 10) {
            // A line break ends its line after itself.
            current.CharCount = i - current.StartPos + 1;
            height = std::max(height, m.Height);
            ascent = std::max(ascent, m.Ascent);
            current.Height = height;
            current.Baseline = ascent;
            if (option(TLXOFormatOption::lxoJustifySoftLinebreaks)) w.AlignLine(line, i + 1, x);
            m.Advance = ClampU16(x - prevX);
            m.Width = 1;
            // A break at the very end still opens a line; step 9 closes it with 0 characters.
            if (!w.NextLine(line, i + 1)) return 1;
            x = 0;
            prevX = 0;
            height = 0;
            ascent = 0;
            sawSpace = false;
            ++i;
            continue;
        }

        // A space never starts a new line by itself but may hang over the edge. The sum is made in
        // 64 bits. A character limit of 10 breaks before the eleventh character.
        if (c != 32 && (static_cast<int64_t>(x) + m.Width > avail ||
                        (charLimit > 0 && i - current.StartPos >= charLimit))) {
            int32_t breakPos = i;
            int32_t lineX = x;
            // Breaks after the latest space when the line has one, otherwise in front of the
            // character that does not fit.
            if (sawSpace) {
                breakPos = spacePos;
                lineX = spaceX;
            }
            if (breakPos - current.StartPos < 1) {
                // A character wider than the line forms a line of its own.
                m.Advance = ClampU16(x - prevX);
                lineX = x + m.Width;
                // Taking at least one character guarantees progress; with an empty line the loop
                // would return to the same position forever.
                breakPos = current.StartPos + 1;
                if (breakPos >= FCount) {
                    // The paragraph's last character: its line is the last.
                    x = lineX;
                    height = std::max(height, m.Height);
                    ascent = std::max(ascent, m.Ascent);
                    break;
                }
            }
            current.CharCount = breakPos - current.StartPos;
            w.StoreHeights(line, current.StartPos, breakPos);
            w.AlignLine(line, breakPos, lineX);
            if (!w.NextLine(line, breakPos)) return 1;
            x = 0;
            prevX = 0;
            height = 0;
            ascent = 0;
            sawSpace = false;
            i = breakPos;
            continue;
        }
        if (c == 32) {
            sawSpace = true;
            spacePos = i + 1;
            spaceX = x;
            // Resets the space from its height, 16 giving 8, because AlignLine widens spaces in
            // place; without this, repeated runs would add to the earlier stretching.
            if (align == kAlignJustify) m.Width = static_cast<uint16_t>(m.Height / 2);
        }
        // Stores the step from the previous left edge. At a line's start both values are 0, which
        // also clears an old alignment shift.
        m.Advance = ClampU16(x - prevX);
        prevX = x;
        x += m.Width;
        height = std::max(height, m.Height);
        ascent = std::max(ascent, m.Ascent);
        ++i;
    }

    // Step 9.
    if (full) {
        FLines.resize(line + 1);
    } else if (line + 1 < w.OldLineCount) {
        // Fewer lines than before change the paragraph's height, so quick mode drops the records
        // and leaves the work to layout.
        FLines.clear();
        return 1;
    }
    TLXOParLine& last = FLines[line];
    last.CharCount = std::max(FCount - last.StartPos, 0);
    w.AlignLine(line, FCount, x);
    last.Height = height;
    last.Baseline = ascent;
    // Reached only when the records cover the whole text, which makes the line queries valid
    // again.
    FState.Exclude(kParLinesOutdated);
    return 0;
}

// ---- Right-to-left positions ----

void TParagraph::SetCharXPos(int32_t position, int32_t x, bool rightToLeft) {
    if (position < 0 || position >= FCount) return;
    if (static_cast<int32_t>(FRTLPos.size()) < FCount)
        FRTLPos.resize(static_cast<size_t>(FCount), kRTLPosUnset);
    // The sign carries the direction, and entries not yet set hold kRTLPosUnset so that readers
    // can skip them.
    FRTLPos[static_cast<size_t>(position)] = rightToLeft ? -x : x;
}

bool TParagraph::GetCharXPos(int32_t position, int32_t& x, int32_t& width, int32_t& height) const {
    if (FRTLPos.empty() || position < 0 || position >= FCount ||
        position >= static_cast<int32_t>(FRTLPos.size()))
        return false;
    const int32_t v = FRTLPos[static_cast<size_t>(position)];
    if (v == kRTLPosUnset) return false;
    x = std::abs(v);
    width = 0;
    height = 0;
    if (position < static_cast<int32_t>(FMetrics.size())) {
        width = FMetrics[static_cast<size_t>(position)].Width;
        height = FMetrics[static_cast<size_t>(position)].Height;
    }
    // A negative width tells the caller that the character extends to the left of x: a stored -100
    // with width 8 answers 100 and -8.
    if (v < 0) width = -width;
    return true;
}

// ---- Character rules ----

bool TParagraph::IsWhiteSpaceAt(int32_t position) const {
    // Positions outside the text count as blank, so a scan for white space ends at either edge.
    if (position < 0 || position >= FCount) return true;
    const char16_t c = FText[static_cast<size_t>(position)];
    return c == 9 || c == 10 || c == 32 || c == 160;
}

bool TParagraph::IsNonLetterAt(int32_t position) const {
    if (position < 0 || position >= FCount) return true;
    // Compares with "A" only: digits and the space answer true, while "[" (91) and "_" (95) answer
    // false.
    return FText[static_cast<size_t>(position)] < 65;
}

bool TParagraph::IsWordDelimiter(char16_t c) {
    // An installed test replaces the built-in rule completely. It is read once into a local, so a
    // change between the check and the call does no harm.
    if (TLXOWordDelimiterTest test = WordDelimiterTest()) return test(c);
    if (c < 256) return IsWordDelimiterCode(static_cast<uint8_t>(c));
    // Beyond 8 bits the range U+2013 to U+2044 counts, which includes dashes, curly quotes and the
    // ellipsis.
    return c == 733 || (c >= 8211 && c <= 8260);
}

bool TParagraph::IsWordDelimiterAt(int32_t position) const {
    if (position < 0 || position >= FCount) return true;
    const char16_t c = FText[static_cast<size_t>(position)];
    // A contraction such as "don't" stays one word.
    if (c == 39 && position + 1 < FCount && FText[static_cast<size_t>(position) + 1] == u't' &&
        (position + 2 >= FCount || IsWordDelimiter(FText[static_cast<size_t>(position) + 2])))
        return false;
    return IsWordDelimiter(c);
}

bool TParagraph::IsWordBreakAt(int32_t position) const {
    if (position < 0 || position >= FCount) return true;
    const char16_t c = FText[static_cast<size_t>(position)];
    switch (c) {
        case 9:
        case 10:
        case 32:
        case 160:
        case u'(':
        case u')':
        case u'[':
        case u']':
        case u'{':
        case u'}':
            return true;
        case u'.':
            // A full stop breaks a word only before a blank or control character: the one in
            // "3.14" does not, nor does one that ends the text.
            return position < FCount - 1 && FText[static_cast<size_t>(position) + 1] <= 32;
        default:
            return false;
    }
}

bool TParagraph::IsPunctuationAt(int32_t position) const {
    // Unlike the neighbouring tests, this one also answers false for position 0.
    if (position <= 0 || position >= FCount) return false;
    switch (FText[static_cast<size_t>(position)]) {
        case u'!':
        case u'(':
        case u')':
        case u',':
        case u'.':
        case u':':
        case u';':
        case u'?':
        case u'[':
        case u']':
        case u'{':
        case u'}':
            return true;
        default:
            return false;
    }
}

bool TParagraph::IsNumberCharAt(int32_t position) const {
    if (position < 0 || position >= FCount) return false;
    const char16_t c = FText[static_cast<size_t>(position)];
    if (IsDigit(c)) return true;
    const bool hasNext = position < FCount - 1;
    const char16_t next = hasNext ? FText[static_cast<size_t>(position) + 1] : 0;
    // A separator needs a digit on both sides, so the comma in "1,5" counts but the stop ending
    // "15." does not.
    if ((c == u'.' || c == u',') && hasNext && position > 0)
        return IsDigit(FText[static_cast<size_t>(position) - 1]) && IsDigit(next);
    // Only the following character is checked for a sign, so the minus in "5-3" counts too.
    if ((c == u'+' || c == u'-') && hasNext) return IsDigit(next);
    return false;
}

bool TParagraph::IsLowerCaseAt(int32_t position) const {
    if (position < 0 || position >= FCount) return false;
    const char16_t c = FText[static_cast<size_t>(position)];
    // The character 0 lower-cases to an empty text.
    if (c == 0) return false;
    // Tests whether lower-casing changes nothing, so digits and punctuation also answer true.
    if (c < 256) return platform::AnsiCharLower(static_cast<uint8_t>(c)) == c;
    return platform::WideCharLower(c) == c;
}

bool TParagraph::IsRightToLeftAt(int32_t position, bool defaultValue) const {
    const bool inside = position >= 0 && position < FCount;
    // In a right-to-left paragraph without mixed text, everything except digits runs right to
    // left, and the neighbours are not consulted.
    if (FState.Has(kParRightToLeft) &&
        !(Doc() && Doc()->HasFormatOption(TLXOFormatOption::lxofMixRTLText))) {
        if (!inside) return true;
        return !IsDigit(FText[static_cast<size_t>(position)]);
    }
    if (!inside) return defaultValue;
    const char16_t c = FText[static_cast<size_t>(position)];
    if (IsHebrewOrArabic(c)) return true;
    auto looksForward = [](char16_t ch) {
        return ch <= 32 || ch == u'(' || ch == u'[' || ch == u'{' || ch == u'+' || ch == u'-' ||
               ch == u'=';
    };
    auto looksBackward = [](char16_t ch) {
        switch (ch) {
            case u'.':
            case u',':
            case u'?':
            case u'!':
            case u'-':
            case u'+':
            case u'/':
            case u'\\':
            case u'"':
            case u'\'':
            case u'=':
            case u'[':
            case u']':
            case u'$':
            case 128:
                return true;
            default:
                return ch <= 32;
        }
    };
    // Blanks, opening brackets and signs take the direction of the next character above 32, so "("
    // before a Hebrew letter is right-to-left. If none follows, the search goes backward.
    if (looksForward(c)) {
        for (int32_t p = position + 1; p < FCount; ++p) {
            const char16_t n = FText[static_cast<size_t>(p)];
            if (n > 32) return IsHebrewOrArabic(n);
        }
    }
    if (looksForward(c) || looksBackward(c)) {
        // Closing punctuation follows the nearest earlier character above 32; only when there is
        // none does the caller's default apply.
        for (int32_t p = position - 1; p >= 0; --p) {
            const char16_t n = FText[static_cast<size_t>(p)];
            if (n > 32) return IsHebrewOrArabic(n);
        }
        return defaultValue;
    }
    return false;
}

}  // namespace richtext
