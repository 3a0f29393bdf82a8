// Line breaking: a paragraph's measured characters cut into lines at break
// candidates (blanks, signs, optional hyphens, the splits of the hyphenation
// event), objects fitted to the page, and lines that do not fit moved on.
#include <algorithm>
#include <climits>
#include <string>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/flow.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Turns off both sources of hyphens: BreakParagraph then ignores optional hyphens and
// BreakPosition skips the hyphenation event.
constexpr int32_t kParNoHyphenation = 22;
constexpr int32_t kParWrapsObjects = 29;
constexpr int32_t kParHyphenated = 30;
constexpr uint32_t kAttrWordFlagged = 1u << 29;
// Tries to place one line before it is placed where it stands.
constexpr int32_t kMaxPlacingTries = 64;

// Clamps to half the int32 range, so that adding two clamped positions still cannot overflow a
// 32-bit integer.
int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// For values stored in 16-bit line fields or kept to their range: a negative width becomes 0 and
// anything above 65535 is cut, where a plain cast would wrap around.
int32_t Clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Pictures are treated apart in two places: MeasureObject makes them all ascent, and
// BreakParagraph drops the break candidates that lie before them.
bool IsPicture(const TLXOTextObj* obj) {
    return obj->Type == TLXOTextObjType::lxoobjImage || obj->Object != nullptr;
}

}  // namespace

// The hyphen is not a character of the paragraph and has no metric, so its width is estimated from
// the font size at p. A size of 240 at a ResX of 600 gives 240 * 600 / 14400 = 10.
int32_t TLXOFlowFormatter::HyphenWidthAt(TParagraph* Par, int32_t p) const {
    return std::max(0, platform::MulDiv(Par->CharFontSizeAt(p), ResX, 14400));
}

// Flagged characters take no room unless the document shows them. The zero is written into the
// metric itself, so the later sums in BreakPosition and FinishLine leave the character out as
// well.
int32_t TLXOFlowFormatter::CharWidth(TParagraph* Par, int32_t p) {
    TLXOCharMetric& m = Par->Metrics()[static_cast<size_t>(p)];
    if ((Par->WordAt(p) & kAttrWordFlagged) &&
        !(Doc && Doc->HasFormatOption(TLXOFormatOptionEx::lxoShowFlaggedChars)))
        m.Width = 0;
    return m.Width;
}

// Fits the object at p to the room available and stores the result in its metric. It runs twice
// for an object that starts a line, first in StartLine and then in BreakParagraph; the second run
// starts from the stored size, so an earlier reduction is kept.
void TLXOFlowFormatter::MeasureObject(TLineWork& W, int32_t p, int32_t& Width, int32_t& Height) {
    TParagraph* par = W.Par;
    TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(p)];
    Width = std::max(0, m.Width);
    Height = m.Height;
    TLXOTextObj* obj = par->ObjectAt(p);
    if (!obj) return;
    // An object with a position mode other than 0 is not part of the text flow. Its width becomes
    // 0 so that the line neither grows nor breaks because of it.
    if (obj->GetPositionMode() != 0) {
        Width = 0;
        m.Width = 0;
        return;
    }
    TLXOPageArea* area = CurrentArea();
    const int32_t usable = area ? area->UsableHeight : 0;
    const bool line = obj->Type == TLXOTextObjType::lxoobjHorizontalLine;
    if (line) {
        Width = std::max(0, W.Limit - W.LeftEdge);
        Height = std::max(Height, 3);
    }
    // A text object right after a pending right, centred or decimal tab
    // takes its overflow from the tab.
    if ((obj->Type == TLXOTextObjType::lxoobjTextObject ||
         obj->Type == TLXOTextObjType::lxoobjReference) &&
        W.TabPending && W.TabPos == p - 1 && static_cast<int64_t>(W.X) + Width > W.Limit) {
        // With a limit of 1000, X at 900 and a width of 150, the overflow is 50. A tab 80 wide
        // shrinks to 30 and X goes back to 850, so the object ends exactly at the limit. The cut
        // is never larger than the tab.
        TLXOCharMetric& tab = par->Metrics()[static_cast<size_t>(p - 1)];
        const int64_t over = static_cast<int64_t>(W.X) + Width - W.Limit;
        const int32_t cut = static_cast<int32_t>(std::min<int64_t>(over, std::max(tab.Width, 0)));
        tab.Width -= cut;
        W.X -= cut;
    }
    // This room is counted from the indents and not from W.X, so text already on the line does not
    // shrink the object; one that merely comes too late on the line is moved down by the break
    // test instead. A negative right indent widens the room.
    int64_t room = static_cast<int64_t>(State->Width) - OnePixel - Metrics.IndentLeft;
    if (W.FirstLine) room -= Metrics.IndentFirst;
    if (Metrics.IndentRight < 0) room -= Metrics.IndentRight;
    const int64_t maxHeight = static_cast<int64_t>(usable) - OnePixel;
    // The order of the cases matters, as the first match wins: rules span the column,
    // page-anchored objects with Wrap 3 may use the whole page, objects nearly as wide as the page
    // and slightly too tall lose height only, and headers and footers may use the page width. The
    // rest are scaled to the indented room.
    if (Width >= room || Height >= maxHeight) {
        TLXOVirtPage* page = CurrentPage();
        const int32_t pageW = page ? page->DevWidth : 0;
        const int32_t pageH = page ? page->DevHeight : 0;
        const bool headerFooter = SpecialText;
        if (line) {
            Width = std::max(0, State->Width - 2 * OnePixel);
        } else if (obj->HasMode(TLXOTextObjMode::lxomAnchorPage) && obj->Wrap == 3) {
            ScaleToFit(Width, Height, pageW, pageH);
        } else if (Width <= pageW && pageW - Width < ResY / 5 && Height > pageH &&
                   Height - pageH < ResY) {
            Height = std::max(1, pageH - OnePixel);
        } else if (headerFooter &&
                   ((Doc && Doc->HasFormatOption(
                                TLXOFormatOptionEx::lxoAllowFullWidthImagesInHeaderFooter)) ||
                    Height > pageH / 2)) {
            ScaleToFit(Width, Height, pageW, ClampInt(maxHeight));
        } else {
            ScaleToFit(Width, Height, ClampInt(room), ClampInt(maxHeight));
        }
    }
    if (!line) Height = std::max(Height, 3);
    Width = std::clamp(Width, 0, 65535);
    Height = std::clamp(Height, 0, 65535);
    // Both sizes are clamped before this point because the height is narrowed to 16 bits. Pictures
    // and rules get their full height as ascent, so they stand on the baseline, and no ascent may
    // exceed its height, or the descent in FinishLine would be wrong.
    m.Width = Width;
    m.Height = static_cast<uint16_t>(Height);
    if (IsPicture(obj) || line) m.Ascent = static_cast<uint16_t>(Height);
    if (m.Ascent > m.Height) m.Ascent = m.Height;
}

// Cuts the paragraph into lines by walking its characters: StartLine finds a place, the inner loop
// adds widths until something forces a break, BreakPosition picks the cut and FinishLine records
// the line. Returns false only when the paragraph must be laid out again from its start because
// its floating objects were taken off the page; a stop returns true. An empty paragraph produces
// no line here.
bool TLXOFlowFormatter::BreakParagraph(TParagraph* Par, int32_t ImagesBefore) {
    TLXOFormatState& st = *State;
    // The loops below index the metrics by character position without a check, so there must be
    // one for each character.
    if (Par->Metrics().size() < static_cast<size_t>(Par->Count())) Par->EnsureMetrics();
    TLineWork W;
    W.Par = Par;
    W.Count = Par->Count();
    W.HotMask = st.HotMask;
    const char16_t* text = Par->Text();
    auto& metrics = Par->Metrics();
    const bool useHyphens = Doc && Doc->HasFormatOption(TLXOFormatOption::lxoUseHyphenation) &&
                            !Par->HasState(kParNoHyphenation);
    // No-wrap switches off only the width test below. The limit on characters per line and the
    // height test can still break the line.
    const bool noWrap = Doc && Doc->HasFormatOption(TLXOFormatOption::lxoAllow_LXOAT_NoWrap) &&
                        Par->GetAttrInherited(AttrCode::NoWrap, 0) != 0;
    const int32_t perLine = Par->GetAttr(AttrCode::CharsPerLine, Doc ? Doc->CharLimit() : 0);
    const bool minusBreaks = TParagraph::IsWordDelimiter(u'-');
    const bool cellPar = Par->HasState(kParCell);

    int32_t pos = 0;
    int32_t lineIndex = 0;
    // Each pass consumes at least one character, since a break is considered only past W.Start and
    // BreakPosition returns a position after it. This is what ends the loop even when a single
    // character is wider than the line.
    while (pos < W.Count) {
        if (Stop) return true;
        W.Start = pos;
        W.LineIndex = lineIndex;
        W.FirstLine = lineIndex == 0;
        W.NoWrap = noWrap;
        bool restart = false;
        if (!StartLine(W, ImagesBefore, restart)) return !restart;
        StopPos = pos;
        const int32_t usable = AreaUsableHeight();
        int32_t end = W.Count;
        bool hyphenated = false;
        for (int32_t p = pos; p < W.Count; ++p) {
            const char16_t c = text[p];
            TLXOTextObj* obj = c <= 8 || Par->HasObjectAt(p) ? Par->ObjectAt(p) : nullptr;
            int32_t w = 0;
            int32_t h = 0;
            if (obj) {
                MeasureObject(W, p, w, h);
            } else {
                w = CharWidth(Par, p);
                TLXOCharMetric& m = metrics[static_cast<size_t>(p)];
                if (m.Height > usable && usable > 0) {
                    // A character taller than the area is cut to it.
                    m.Height = static_cast<uint16_t>(std::max(1, usable - 10));
                    if (m.Ascent > m.Height) m.Ascent = m.Height;
                }
                h = m.Height;
            }
            // HandleTab works out the tab's width and leaves it in the metric, so the width read
            // before the call is out of date.
            if (c == 9) {
                HandleTab(W, p);
                w = metrics[static_cast<size_t>(p)].Width;
            }
            const bool blank = c == 32;
            // A sign followed by another sign is no candidate, which keeps runs together: in
            // "a--b" the line can break after the second minus but not between the two.
            const bool sign = (c == u'+' || (c == u'-' && minusBreaks)) &&
                              !(p + 1 < W.Count && (text[p + 1] == u'+' || text[p + 1] == u'-'));
            // The optional hyphen is marked on the character after the split, so p is the last one
            // before it. Its hyphen must fit too, which is why the width test below adds it.
            const bool hyphen = useHyphens && p + 1 < W.Count &&
                                (Par->WordAt(p + 1) & kAttrWordOptionalHyphen) != 0;
            if (p > W.Start) {
                // Blanks and signs never force a break themselves, so they may hang over the limit
                // instead of starting the next line. The next character that does not fit then
                // breaks right after them.
                const bool exempt = blank || sign || (w == 0 && W.X != 0);
                bool brk = false;
                if (!exempt) {
                    const bool last = p == W.Count - 1;
                    const int64_t right =
                        static_cast<int64_t>(W.X) + w + (hyphen ? HyphenWidthAt(Par, p) : 0);
                    if (!W.NoWrap && !(W.TabPending && last) && right > W.Limit) {
                        // With OnePixel at 15 the tolerance is 60: a last character ending 40 past
                        // the limit stays, one ending 60 past it wraps.
                        if (last && cellPar && right - W.Limit < 4 * OnePixel) {
                            // The last character of a cell stays on its line.
                            W.X -= 4 * OnePixel;
                            if (Metrics.Alignment == 1) Line.TextOffset -= 4 * OnePixel;
                        } else {
                            brk = true;
                            W.ReachedLimit = true;
                        }
                    }
                    // With a limit of 10, the eleventh character triggers the break, but the cut
                    // still goes back to the last candidate if there is one. White space and minus
                    // signs are let through.
                    if (perLine > 0 && p - W.Start >= perLine && !Par->IsWhiteSpaceAt(p) &&
                        c != u'-')
                        brk = true;
                    // A character taller than the line so far may push it past the bottom of the
                    // area. Breaking before it lets StartLine look for room for it on a later
                    // page, while the shorter text stays here.
                    if (w > 0 && h > W.Height &&
                        static_cast<int64_t>(st.Y) + h + st.ReservedBottom > usable)
                        brk = true;
                }
                if (brk) {
                    end = BreakPosition(W, p, hyphenated);
                    break;
                }
            }
            W.X = ClampInt(static_cast<int64_t>(W.X) + w);
            if (w > 0) W.Height = std::max(W.Height, h);
            // Forgetting the candidates before a picture keeps the cut from moving back across it.
            // Until a new candidate follows, the line breaks at the overflowing character itself.
            if (obj && IsPicture(obj)) W.CandPos = -1;
            if (blank || sign || hyphen) {
                W.CandPos = p;
                // The kind decides how BreakPosition cuts: 0 is a blank, 1 a sign, 2 an optional
                // hyphen. A character that qualifies twice counts as the lower kind, so a blank
                // gets no hyphen. CandX includes the candidate's own width.
                W.CandKind = blank ? 0 : (sign ? 1 : 2);
                W.CandX = W.X;
            }
            // Character 10 ends the line and belongs to it, so the next line starts behind it.
            if (c == 10) {
                end = p + 1;
                break;
            }
        }
        FinishLine(W, end, hyphenated);
        pos = end;
        ++lineIndex;
    }
    st.HotMask = W.HotMask;
    return true;
}

// Finds the place for the line starting at W.Start and resets the per-line state. False means that
// no line was started: either layout stopped, or Restart is set and the paragraph has to begin
// again.
bool TLXOFlowFormatter::StartLine(TLineWork& W, int32_t ImagesBefore, bool& Restart) {
    TLXOFormatState& st = *State;
    TParagraph* par = W.Par;
    // FinishLine only leaves its line pending. It has to be emitted before this line reads its
    // position from the state, and emitting may itself stop the layout.
    if (LinePending) EmitLine(PendingSpaceBelow);
    if (Stop) return false;

    // The height the line needs to start: its first character's.
    int32_t h = 0;
    int32_t firstWidth = 1;
    const bool objectChar = par->HasObjectAt(W.Start) && par->ObjectAt(W.Start) &&
                            par->ObjectAt(W.Start)->GetPositionMode() == 0;
    bool retried = false;
    // Orphan control moves this line to the next page.
    if (FForcedBreakPar == par && W.Start == FForcedBreakPos && st.Y > 0) {
        FForcedBreakPar = nullptr;
        StopPar = par;
        StopPos = W.Start;
        NewColumnOrPage(true);
        if (Stop) return false;
    }
    const bool keepSpaceAtTop =
        Doc && Doc->HasFormatOption(TLXOFormatOptionEx::lxoDontIgnoreSpacebeforeOnTopOfPage);
    // Each pass computes the edges, limit and height anew, because a new column or page, or a step
    // down past an object, may change the area. Once the tries are used up the line is accepted
    // where it is, so the loop ends.
    for (int32_t tries = 0;; ++tries) {
        TLXOPageArea* area = CurrentArea();
        const int32_t usable = area ? area->UsableHeight : 0;
        W.LeftEdge = st.X;
        // With a left indent of 100, a first-line indent of -40, a number indent of 60 and no
        // padding, the first line starts at 120 and later ones at 100.
        W.TextOffset = Metrics.PadLeft + Metrics.IndentLeft +
                       (W.FirstLine ? Metrics.IndentFirst + Metrics.NumberIndent : 0);
        W.X = ClampInt(static_cast<int64_t>(st.X) + W.TextOffset);
        W.Limit = ClampInt(static_cast<int64_t>(st.X) + st.Width - Metrics.IndentRight -
                           Metrics.PadRight);
        // The space is cleared in Metrics and not just for this pass, so it does not come back if
        // a later pass moves the line further down.
        if (W.FirstLine && st.Y <= 0 && !keepSpaceAtTop) Metrics.SpaceBefore = 0;
        W.SpaceAbove = W.FirstLine ? Metrics.PadTop + Metrics.SpaceBefore : 0;
        if (objectChar) {
            MeasureObject(W, W.Start, firstWidth, h);
        } else {
            TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(W.Start)];
            if (m.Height > usable && usable > 0) {
                m.Height = static_cast<uint16_t>(std::max(1, usable - 10));
                if (m.Ascent > m.Height) m.Ascent = m.Height;
            }
            h = m.Height ? m.Height : par->EmptyLineHeight;
            firstWidth = std::max(1, m.Width);
        }
        // At the top of its page, or right below the repeated rows heading
        // it, the flow finds no more room on a later page.
        const bool fresh = st.Y <= 0 || st.Y <= RepeatedRowsBottom(st.Page);
        const int64_t bottom = static_cast<int64_t>(st.Y) + W.SpaceAbove + h + st.ReservedBottom;
        if (bottom > usable && tries < kMaxPlacingTries) {
            if (!fresh) {
                TLXOVirtPage* page = CurrentPage();
                // Images beyond ImagesBefore were added to this page since the paragraph began.
                // This is done only at the first character, before this call has finished any
                // line, so starting over leaves no lines behind.
                if (W.Start == 0 && page && page->GetImageCount() > ImagesBefore) {
                    // The paragraph's floating objects go along with it.
                    page->TruncateImages(ImagesBefore);
                    NewColumnOrPage(true);
                    Restart = !Stop;
                    return false;
                }
                StopPar = par;
                StopPos = W.Start;
                NewColumnOrPage(true);
                if (Stop) return false;
                continue;
            }
            if (objectChar) {
                // An object gets one more try on a fresh page; then it is
                // scaled to the room left.
                TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(W.Start)];
                // An object already down to one unit in either direction cannot be shrunk any
                // further, so layout is given up with an exception.
                if (m.Width <= 1 || m.Height <= 1) {
                    if (Doc) Doc->TraceFormat(12, "Internal Reformat Error #1");
                    throw platform::Exception(
                        "Internal error in reformat routine.\rPlease save your text!");
                }
                if (!retried && st.Y > 0) {
                    retried = true;
                    NewColumnOrPage(true);
                    if (Stop) return false;
                    continue;
                }
                // The room is what remains below the line's top once the space above and the
                // reserved bottom are taken off, less 1: 1000 usable with 100 reserved at the top
                // of the page leaves 899. If nothing remains, the area's own size is used, so
                // ScaleToFit gets a positive room in the normal case.
                int32_t w = m.Width;
                int32_t hh = m.Height;
                int32_t roomW = W.Limit - W.X;
                if (roomW <= 0) roomW = area ? area->Width : 1;
                int32_t roomH = usable - st.Y - W.SpaceAbove - st.ReservedBottom - 1;
                if (roomH <= 0) roomH = area && area->Height > 0 ? area->Height : 1;
                ScaleToFit(w, hh, roomW, roomH);
                m.Width = std::clamp(w, 0, 65535);
                m.Height = static_cast<uint16_t>(std::clamp(hh, 0, 65535));
                m.Ascent = m.Height;
                if (Doc)
                    Doc->TraceFormat(11,
                                     "Image was shrinked on page " + std::to_string(st.Page + 1));
                h = m.Height;
            }
        }
        // Room beside floating objects.
        TLXOVirtPage* page = CurrentPage();
        if (page && area && page->GetImageCount() > 0) {
            // Objects are kept in page coordinates while the line uses area coordinates, so the
            // area's left and top are added for the query and taken off the results.
            int32_t x = ClampInt(static_cast<int64_t>(area->Left) + W.X);
            const int32_t limit = ClampInt(static_cast<int64_t>(area->Left) + W.Limit);
            const int32_t y = ClampInt(static_cast<int64_t>(area->Top) + st.Y + W.SpaceAbove);
            int32_t y2 = -1;
            const int32_t r = page->WrapLeft(x, limit, y, firstWidth, std::max(h, 1), y2);
            // Result 2 sends the line down to y2. With an area top of 100, a space above of 20 and
            // y2 at 520, Y becomes 400. If that would not move it down, a minimum step is forced
            // so that the loop advances; the next pass then checks the bottom of the area again.
            if (r == 2 && tries < kMaxPlacingTries) {
                const int32_t step = h > 0 ? h : std::max(1, ResY / 10);
                int64_t newY = static_cast<int64_t>(y2) - area->Top - W.SpaceAbove;
                if (newY <= st.Y) newY = static_cast<int64_t>(st.Y) + std::max(step, ResY / 16);
                st.Y = ClampInt(newY);
                continue;
            }
            // Result 3 starts the line beside an object. The text offset is derived again from the
            // moved X, because FinishLine computes the line's right end from the offset and not
            // from W.X.
            if (r == 3) {
                W.X = ClampInt(static_cast<int64_t>(x) - area->Left);
                int32_t right = x;
                if (page->WrapRight(right, limit, y, std::max(h, 1)) == 3) {
                    W.Limit = std::min(W.Limit, ClampInt(static_cast<int64_t>(right) - area->Left));
                    par->State().Include(kParWrapsObjects);
                }
                W.TextOffset = W.X - st.X;
                W.Narrowed = true;
            }
        }
        break;
    }

    TLXOPageArea* area = CurrentArea();
    const int32_t areaLeft = area ? area->Left : 0;
    const int32_t areaTop = area ? area->Top : 0;
    Line = TLXOPageLine();
    Line.Par = par;
    Line.LineNo = static_cast<uint32_t>(W.LineIndex);
    Line.X = static_cast<uint16_t>(Clamp16(static_cast<int64_t>(areaLeft) + st.X));
    Line.Width = static_cast<uint16_t>(Clamp16(st.Width));
    // The line's Y is taken before the space above is added, and that space travels separately in
    // the pending line. State's Y then moves past it, so the height test in BreakParagraph counts
    // it.
    Line.Y = ClampInt(static_cast<int64_t>(areaTop) + st.Y);
    Line.TextOffset = W.TextOffset;
    st.Y = ClampInt(static_cast<int64_t>(st.Y) + W.SpaceAbove);
    W.Height = 0;
    W.CandPos = -1;
    W.TabPending = false;
    W.TabPos = -1;
    W.AfterTab = W.Start;
    W.HyphenWidth = 0;
    W.ReachedLimit = false;
    // Keeps the mask as it was at the line's start. FinishLine takes the line's flags from it and
    // runs through the line's objects again from there.
    W.LineHotMask = W.HotMask;
    if (W.FirstLine && par->HasState(kParCell)) AutoDecimalAlign(W);
    return true;
}

// Chooses where the line that overflows at p ends; the result is the first position of the next
// line. Without a candidate it is p itself, which splits a word longer than the line.
int32_t TLXOFlowFormatter::BreakPosition(TLineWork& W, int32_t p, bool& Hyphenated) {
    Hyphenated = false;
    TParagraph* par = W.Par;
    if (W.CandPos < W.Start) return p;
    if (W.CandKind == 2) {
        Hyphenated = true;
        W.HyphenWidth = HyphenWidthAt(par, W.CandPos);
        return W.CandPos + 1;
    }
    if (W.CandKind == 1) return W.CandPos + 1;
    // The candidate is a blank, so the word behind it is offered to the event, which may let part
    // of it stay on this line.
    if (Doc && Doc->OnHyphenate && Doc->HasFormatOption(TLXOFormatOption::lxoUseHyphenation) &&
        !par->HasState(kParNoHyphenation)) {
        const int32_t start = W.CandPos + 1;
        int32_t stop = start;
        while (stop < W.Count && !par->IsWordBreakAt(stop)) ++stop;
        const int32_t length = stop - start;
        if (length > 1) {
            uint8_t offsets[16] = {};
            int32_t count = 0;
            Doc->OnHyphenate(Block, par, length, start, offsets, count);
            count = std::clamp(count, 0, 16);
            // The offsets are tried from the end of the list. For a word starting at 10, offset 4
            // keeps characters 10 to 13 and starts the next line at 14. Splits past the overflow
            // or at either end of the word are skipped, and the part must fit together with its
            // hyphen.
            for (int32_t i = count - 1; i >= 0; --i) {
                const int32_t at = start + offsets[i];
                if (offsets[i] == 0 || at > p || at >= stop) continue;
                int64_t x = W.CandX;
                for (int32_t q = start; q < at; ++q)
                    x += par->Metrics()[static_cast<size_t>(q)].Width;
                const int32_t hyphen = HyphenWidthAt(par, at - 1);
                if (x + hyphen < W.Limit) {
                    Hyphenated = true;
                    W.HyphenWidth = hyphen;
                    return at;
                }
            }
        }
    }
    // No split fits, so the whole word moves to the next line and the blank stays on this one.
    return W.CandPos + 1;
}

// Records the line from W.Start up to, but not including, End, and leaves it pending for StartLine
// to emit.
void TLXOFlowFormatter::FinishLine(TLineWork& W, int32_t End, bool Hyphenated) {
    TParagraph* par = W.Par;
    TLXOFormatState& st = *State;
    auto& metrics = par->Metrics();
    const char16_t* text = par->Text();
    // The line's sizes, advances and running mask from its characters.
    int32_t height = 0, ascent = 0, descent = 0;
    // Everything is summed again from the characters, because the cut may lie before p: the X and
    // height gathered in W can include characters that now belong to the next line.
    int64_t x = static_cast<int64_t>(st.X) + Line.TextOffset;
    uint16_t mask = W.LineHotMask;
    bool holdsChars = false;
    for (int32_t q = W.Start; q < End; ++q) {
        TLXOCharMetric& m = metrics[static_cast<size_t>(q)];
        // The advance is the width of the character before, so the first one on a line has 0.
        m.Advance = q == W.Start ? 0 : metrics[static_cast<size_t>(q - 1)].Width;
        // Characters without width do not add to the height, except one that opens the line. A
        // lone line feed of zero width therefore leaves the height at 0, and the empty-line sizes
        // below take over.
        if (m.Width > 0 || (q == W.Start && text[q] != 10)) {
            height = std::max<int32_t>(height, m.Height);
            ascent = std::max<int32_t>(ascent, std::min(m.Ascent, m.Height));
            descent = std::max<int32_t>(descent, m.Height - std::min(m.Ascent, m.Height));
        }
        if (m.Width > 0) holdsChars = true;
        x += m.Width;
        if (TLXOTextObj* obj = text[q] <= 8 || par->HasObjectAt(q) ? par->ObjectAt(q) : nullptr) {
            UpdateHotStyleMask(mask, *obj);
            // A bookmark is listed with the page its line is placed on.
            if (obj->Type == TLXOTextObjType::lxoobjBookmark &&
                obj->HasMode(TLXOTextObjMode::lxomOpening))
                Bookmarks.emplace_back(obj->Name, st.Page);
        }
    }
    if (height == 0) {
        height = par->EmptyLineHeight;
        ascent = std::min<int32_t>(par->EmptyLineAscent, height);
        descent = height - ascent;
    }
    // The line holds its tallest ascent above and its deepest descent below
    // one baseline: a picture (all ascent) beside text (with descent) makes
    // the line taller than either, and both stand on the baseline.
    height = std::max(height, ascent + descent);
    // The next line starts from this mask, and the state's copy carries it on to whatever is laid
    // out next.
    W.HotMask = mask;
    st.HotMask = mask;

    TLXOParLine pl;
    pl.StartPos = W.Start;
    pl.CharCount = End - W.Start;
    const int64_t avail = static_cast<int64_t>(st.Width) - Metrics.PadLeft - Metrics.PadRight -
                          Metrics.IndentLeft - Metrics.IndentRight -
                          (W.FirstLine ? Metrics.IndentFirst : 0);
    // A line that was broken by the width limit stores 0 here; the others store the width between
    // the paddings and indents.
    pl.AvailWidth = W.ReachedLimit ? 0 : Clamp16(avail);
    par->Lines().push_back(pl);

    if (Hyphenated) {
        Line.Flags |= kLineHyphen;
        par->State().Include(kParHyphenated);
    }
    Line.Flags |= LineFlagsOfHotMask(W.LineHotMask);
    const bool outline = Doc && Doc->HasFormatOption(TLXOFormatOption::lxofXMLOutlineMode);
    if (Metrics.Alignment >= 1 && Metrics.Alignment <= 3 && !outline)
        AlignLine(W, Metrics.Alignment, End);

    const bool last = End >= W.Count;
    TLXOPageArea* area = CurrentArea();
    // The last line of a paragraph is still pending when BreakParagraph returns. Space after and
    // bottom padding are given to that line alone.
    FPend = TPendingLine();
    FPend.ParLine = W.LineIndex;
    FPend.Page = st.Page;
    FPend.SpaceAbove = W.SpaceAbove;
    FPend.Height = height;
    FPend.Ascent = ascent;
    FPend.Descent = descent;
    FPend.Extra = last ? Metrics.SpaceAfter : 0;
    FPend.LineHeight = Metrics.LineHeight;
    FPend.SpaceBetween = Metrics.SpaceBetween;
    FPend.CellFirstLine = W.FirstLine && par->HasState(kParCell);
    FPend.HoldsChars = holdsChars;
    FPend.Right = ClampInt((area ? area->Left : 0) + x + (Hyphenated ? W.HyphenWidth : 0));
    PendingSpaceBelow = last ? Metrics.PadBottom : 0;
    LinePending = true;
}

}  // namespace richtext
