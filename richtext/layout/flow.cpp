// The paragraph walk of a text flow: per paragraph its numbering, metrics,
// measuring and floating objects, empty and hidden paragraphs, and the
// completion of every line into a record on its page.
#include "richtext/layout/flow.h"

#include <algorithm>
#include <climits>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tablelayout.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// State bits the formatter sets or reads.
constexpr int32_t kParNotTarget = 9;
constexpr int32_t kParWrapsObjects = 29;
constexpr int32_t kParHyphenated = 30;

// In twips, a quarter of an inch; it stands in when the numbering style gives no indent for the
// number.
constexpr int32_t kDefaultNumberIndent = 360;

// Heights, widths and baselines are cast to uint16_t in the line records. Without the clamp a
// height of 65540 would wrap round to 4, and a negative one would become huge.
int32_t Clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Half the int32_t range, so that the sum of two clamped values still fits an int32_t.
int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// Device units of a resolution as twips, rounded.
int64_t MulDivTwips(int32_t device, int32_t resolution) {
    // A resolution that is not positive gives 0 instead of a division by zero.
    if (resolution <= 0) return 0;
    const int64_t v = static_cast<int64_t>(device) * 1440;
    // Half the divisor is added with the sign of the value, because integer division cuts towards
    // zero. At 600 units per inch, 1 unit is 1440, plus 300, divided by 600, so 2 twips; -1 unit
    // gives -2.
    return (v + (v >= 0 ? resolution / 2 : -(resolution / 2))) / resolution;
}

// Numbering modes that take the number 1 without counting.
bool ModeCounts(int32_t mode) {
    // False for 7 to 19 and for 24. NumberParagraph leaves the simple counter alone for these
    // modes, so a count runs on across them: 1, 2, a paragraph of mode 19, then 3.
    return !(mode >= 7 && mode <= 19) && mode != 24;
}

}  // namespace

// Block may be null; Doc is then null too, which is why each use of Doc below tests it first.
TLXOFlowFormatter::TLXOFlowFormatter(TLXORTFDataBlock* block, TLXORTFEngineBasis* engine)
    : Block(block),
      Doc(block ? block->Document() : nullptr),
      Engine(engine),
      Tables(std::make_unique<TLXOTableLayout>(*this)) {}

// Defined here because deleting the table layout through its unique_ptr needs the complete type,
// which tablelayout.h supplies.
TLXOFlowFormatter::~TLXOFlowFormatter() = default;

// State points at the flow being laid out just now, so the answer changes with nested flows;
// outside a flow it is null.
TLXOVirtPage* TLXOFlowFormatter::CurrentPage() {
    return State ? GetPage(State->Page) : nullptr;
}

TLXOPageArea* TLXOFlowFormatter::CurrentArea() {
    TLXOVirtPage* page = CurrentPage();
    if (!page || page->AreaCount() <= 0) return nullptr;
    // An index past the page's areas falls back to the last one: area 3 on a page with two areas
    // gives area 1.
    const int32_t area = std::clamp(State->Area, 0, page->AreaCount() - 1);
    return page->Area(area);
}

int32_t TLXOFlowFormatter::AreaUsableHeight() {
    TLXOPageArea* area = CurrentArea();
    // Without an area the height is 0, so the fit tests treat content below the top of the flow as
    // not fitting.
    return area ? area->UsableHeight : 0;
}

int32_t TLXOFlowFormatter::ToDeviceX(int32_t twips) const {
    return TwipsToDevice(twips, ResX);
}

int32_t TLXOFlowFormatter::ToDeviceY(int32_t twips) const {
    return TwipsToDevice(twips, ResY);
}

// ---- The walk ----

void TLXOFlowFormatter::FormatParagraph(TParagraph* FirstPar, TLXOFormatState& state,
                                        const TLXOFormatState& parent, int32_t Level) {
    (void)parent;
    // Walks nest, for children and for flows inside flows. The helpers work on State, so each walk
    // installs its own state and puts the outer one back on both ways out.
    TLXOFormatState* outer = State;
    State = &state;
    // Every pass of the loop counts; a walk that lays out each paragraph
    // once passes as many times as the flow has paragraphs, so only a walk
    // that stops advancing reaches the limit.
    // A cell's flow lays out the cell and its children only.
    const bool single = (state.Flags & kFlowSinglePar) != 0;
    // The children are walked with this same state. If the flag stayed set, their walk would stop
    // after the first child.
    state.Flags &= static_cast<uint8_t>(~kFlowSinglePar);
    int64_t paragraphs = 1;
    if (!single)
        for (TParagraph* p = FirstPar; p; p = p->Next()) ++paragraphs;
    const int64_t limit = LoopPassLimit + paragraphs;
    // Starting at 100 takes part of the allowance away: a chain of 10 siblings may make
    // LoopPassLimit - 89 passes before the exception. Children are not in the count, since their
    // walk has its own counter.
    int64_t passes = 100;
    const bool outline = Doc && Doc->HasFormatOption(TLXOFormatOption::lxofXMLOutlineMode);
    const int32_t outerLevel = CurLevel;
    try {
        TParagraph* par = FirstPar;
        while (par && !Stop) {
            if (++passes > limit) throw platform::Exception("Problem in Text");
            CurLevel = Level;
            // Tested before the paragraph is touched, so state.Par ends up naming the first
            // paragraph that was not laid out.
            if (state.Page > ToPage) break;
            state.Par = par;
            // The block may skip a paragraph (2) or lay its children out as
            // a flow of their own one level deeper, instead of it (1) or
            // before it (3).
            const int32_t hook = Block ? Block->FormatParagraphHook(par) : 0;
            const bool ownFlow = hook == 1 || hook == 3;
            if (ownFlow && par->FirstChild()) {
                FormatParagraph(par->FirstChild(), state, state, Level + 1);
            }
            // Values 1 and 2 both end the work on the paragraph itself; 3 goes on, with the
            // children already laid out.
            if (hook == 1 || hook == 2) {
                par = single ? nullptr : par->Next();
                continue;
            }
            // The table layout takes over the whole table, rows and cells included. In the outline
            // view a table passes through as an ordinary paragraph and its children follow below.
            if (par->ParType() == kParTypeTable && !outline) {
                Tables->LayoutTable(par, state, Level);
                par = single ? nullptr : par->Next();
                continue;
            }
            bool restart = false;
            LayOutKept(par, Level, restart);
            // The paragraph pointer is not advanced, so the next pass lays out the same paragraph
            // again; the pass counter ends restarts that never settle.
            if (restart) continue;
            // The children of a paragraph other than a table, row or report
            // band follow it in the same flow (in the outline view those of
            // tables and rows too).
            const bool band =
                par->ParType() >= kParTypeReportGroup && par->ParType() <= kParTypeReportFooter;
            // With hook value 3 the children were laid out before their parent, so ownFlow keeps
            // them from being laid out twice.
            if (!ownFlow && !band && par->FirstChild() && !Stop &&
                (!par->IsTableOrRowPar() || outline))
                FormatParagraph(par->FirstChild(), state, state, Level);
            par = single ? nullptr : par->Next();
        }
        // Null once the chain is used up. The child walks write to the same field, so it has to be
        // set again here.
        state.Par = par;
    } catch (...) {
        // The state belongs to the caller and may go away while the exception unwinds, so State
        // must not keep pointing at it.
        State = outer;
        CurLevel = outerLevel;
        throw;
    }
    State = outer;
    CurLevel = outerLevel;
}

// A line is completed only when the next one or the next paragraph begins, so the last line of a
// flow is still pending after the walk. Without this call it would not get onto a page. EmitLine
// works on State, hence the swap.
void TLXOFlowFormatter::FinishFlow(TLXOFormatState& state) {
    TLXOFormatState* outer = State;
    State = &state;
    if (LinePending) EmitLine(PendingSpaceBelow);
    State = outer;
}

// The order matters: numbering supplies the style the metrics need, the metrics come before any
// placing, and the pending line of the previous paragraph is completed before st.Y is used.
// Restart comes back true when the lines were thrown away and the caller has to lay out the
// paragraph again.
void TLXOFlowFormatter::LayOutParagraph(TParagraph* par, int32_t Level, bool& Restart) {
    TLXOFormatState& st = *State;
    CurPar = par;
    StopPar = par;
    StopPos = 0;
    if (TLXOVirtPage* page = CurrentPage()) {
        // The first line of a page may still be pending.
        const bool pendingHere = LinePending && FPend.Page == st.Page;
        // A pending line is not yet in the page's LineCount; without the test the second paragraph
        // would replace the first one as FirstPar.
        if (Level == 0 && page->LineCount() == 0 && !pendingHere) page->FirstPar = par;
        if (!SpecialText && !par->IsTableOrRowPar() && par->ParType() != kParTypeReportGroup)
            page->LastStartedPar = par;
    }
    // Hidden tables and rows take no room at all.
    if (par->IsTableOrRowPar() && par->HasState(kParHidden)) return;

    // Measuring starts its running mask of paired objects from here.
    par->HotMaskAtStart = st.HotMask;
    TLXOTextStyle* numberStyle = NumberParagraph(par);
    // A changed paragraph is measured as a whole. Otherwise one range from the first to the last
    // tab is enough: with tabs at 3 and 10, positions 3 to 10 are measured again, the characters
    // between them included.
    if (Engine && par->HasState(kParChanged)) {
        Engine->MeasureParagraph(Block, par, 0, INT32_MAX);
    } else if (Engine && par->Count() > 0) {
        // Layout gave the tabs their widths; they measure again as the
        // characters they are.
        const char16_t* text = par->Text();
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < par->Count(); ++i) {
            if (text[i] != 9) continue;
            if (first < 0) first = i;
            last = i;
        }
        if (first >= 0) Engine->MeasureParagraph(Block, par, first, last);
    }
    // Without an engine nothing is measured above, yet later steps index the metrics by character
    // position.
    if (par->Metrics().size() < static_cast<size_t>(par->Count())) par->EnsureMetrics();
    PrepareParMetrics(par, numberStyle);

    par->State().Exclude(kParLinesOutdated);
    par->State().Exclude(kParWrapsObjects);
    par->State().Exclude(kParHyphenated);
    par->LinesBefore = st.LineCounter;
    par->Lines().clear();

    // The previous paragraph's last line is complete now.
    if (LinePending) EmitLine(PendingSpaceBelow);
    // Completing that line moves st.Y, which the spacing and fit tests below start from. The new
    // paragraph's Metrics are already in place by now; this does no harm because FPend and
    // PendingSpaceBelow hold the old line's own values.
    if (Stop) return;
    ApplySpacingAtStart(par);
    if (Stop) return;

    if (par->Count() == 0 || par->IsHiddenPar()) {
        FormatEmptyParagraph(par);
    } else {
        TLXOVirtPage* page = CurrentPage();
        // Read before this paragraph's objects are placed; a later count would include them.
        const int32_t images = page ? page->GetImageCount() : 0;
        PlaceFloatingObjects(par);
        if (Stop) return;
        Restart = !BreakParagraph(par, images);
        // The lines go and LineCounter stays as it was, so the next attempt begins with the same
        // LinesBefore.
        if (Restart) {
            par->Lines().clear();
            return;
        }
    }
    // An empty or hidden paragraph counts as one line, because FormatEmptyParagraph also adds a
    // line entry.
    st.LineCounter += static_cast<int32_t>(par->Lines().size());
}

// ---- Metrics ----

void TLXOFlowFormatter::PrepareParMetrics(TParagraph* Par, TLXOTextStyle* NumberStyle) {
    // Collected in a local record and stored in one step at the end. Paddings and indents are
    // settled first, indents in twips, and converted to device units last.
    TLXOParMetrics m;
    const TParagraph* parent = Par->Parent();
    TParagraph* box = State ? State->BoxPar : nullptr;
    if (parent && parent->HasState(kParCell)) {
        m.PadLeft = parent->PaddingLeft;
        m.PadRight = parent->PaddingRight;
        m.PadTop = Par->PaddingTop;
        m.PadBottom = parent->PaddingBottom;
    } else if (box) {
        m.PadLeft = box->PaddingLeft;
        m.PadRight = box->PaddingRight;
        m.PadTop = 0;
        // The box's bottom padding belongs below its last paragraph only.
        m.PadBottom = Par->Next() ? 0 : box->PaddingBottom;
    } else {
        m.PadLeft = Par->PaddingLeft;
        m.PadRight = Par->PaddingRight;
        m.PadTop = Par->PaddingTop;
        m.PadBottom = Par->PaddingBottom;
    }
    const bool inCell = (parent && parent->HasState(kParCell)) || box != nullptr;
    const bool minimum = !(Doc && Doc->HasFormatOption(TLXOFormatOption::lxoNoMinimumCellPadding));
    // One pixel at each side keeps text off the cell's edges unless the document option turns the
    // minimum off.
    if (inCell && minimum) {
        m.PadLeft = std::max(m.PadLeft, OnePixel);
        m.PadRight = std::max(m.PadRight, OnePixel);
    }
    // The text of a cell keeps at least its row's paddings, which the cell's
    // flow carries (a table's cellpadding): left and right on every line,
    // the top above the cell's own text, the bottom below its last
    // paragraph.
    if (minimum && State && State->CellNo > 0 &&
        (Par->HasState(kParCell) || (parent && parent->HasState(kParCell)))) {
        // A cell's own text comes first and its children follow in the same flow. The cell
        // paragraph is therefore last only when it has no children, and a child only when it has
        // no next sibling.
        const bool last = Par->HasState(kParCell) ? Par->FirstChild() == nullptr : !Par->Next();
        // The larger padding wins, they are not added: 30 in the cell and 75 from the row give 75.
        m.PadLeft = std::max(m.PadLeft, State->PadLeft);
        m.PadRight = std::max(m.PadRight, State->PadRight);
        if (Par->HasState(kParCell)) m.PadTop = std::max(m.PadTop, State->PadTop);
        if (last) m.PadBottom = std::max(m.PadBottom, State->PadBottom);
    }
    m.PadLeft = std::max(m.PadLeft, 0);
    m.PadRight = std::max(m.PadRight, 0);
    m.PadTop = std::max(m.PadTop, 0);
    m.PadBottom = std::max(m.PadBottom, 0);

    // Indents: the paragraph's own, its numbering style's, its named
    // style's.
    auto indent = [&](uint8_t code, bool& found) {
        // The numbering style is asked before the inherited attributes, so it overrides the
        // paragraph's named style but not the paragraph itself. The found flag tells an indent set
        // to 0 from one that is not set.
        int32_t v = 0;
        found = true;
        if (Par->FindAttr(code, v)) return v;
        if (NumberStyle && NumberStyle->FindAttr(code, v)) return v;
        if (Par->FindAttrInherited(code, v)) return v;
        found = false;
        return 0;
    };
    bool hasLeft = false, hasFirst = false, hasRight = false;
    int64_t left = indent(AttrCode::IndentLeft, hasLeft);
    int64_t first = indent(AttrCode::IndentFirst, hasFirst);
    const int64_t right = indent(AttrCode::IndentRight, hasRight);
    FNumbered = NumberStyle != nullptr;
    int64_t numberIndent = 0;
    if (FNumbered) {
        // No first-line indent is set, so the number gets a hanging part of its own. With left 0
        // and the default 360, first becomes -360 and left 360: number at 0, text at 360. With
        // left 1000 and a number indent of 720, left stays and the number sits at 280.
        if (!hasFirst) {
            first = -NumberStyle->GetAttrInherited(AttrCode::NumberINDENT, kDefaultNumberIndent);
            if (left + first < 0) left = -first;
        }
        // The number sits in the hanging part: the text of the first line
        // starts at the left indent.
        if (first < 0) {
            numberIndent = -first;
        } else {
            // A first-line indent of zero or more leaves no hanging part to take the width from,
            // so the numbering style's own indents are asked first.
            int32_t add = 0;
            if (NumberStyle->FindAttr(AttrCode::NumberINDENT, add) ||
                NumberStyle->FindAttr(AttrCode::IndentFirst, add)) {
                numberIndent = add;
            } else if (left == 0) {
                numberIndent = kDefaultNumberIndent;
            } else {
                numberIndent = -left - first;
            }
        }
    }
    // Text must not start left of its cell: a left indent of -200 becomes 0, and left 100 with
    // first -300 gives first -100.
    if (inCell) {
        if (left < 0) left = 0;
        if (left + first < 0) first = -left;
    }
    // Stays in twips, unlike the fields of the metrics below.
    FNumberFirstIndent =
        static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN / 4, INT32_MAX / 4));
    m.IndentLeft = ToDeviceX(ClampInt(left));
    m.IndentFirst = ToDeviceX(ClampInt(first));
    m.IndentRight = ToDeviceX(ClampInt(right));
    m.NumberIndent = ToDeviceX(ClampInt(numberIndent));

    const bool hidden = Par->IsHiddenPar();
    m.SpaceBefore =
        hidden ? 0 : std::max(0, ToDeviceY(Par->GetAttrInherited(AttrCode::SpaceBefore, 0)));
    m.SpaceAfter =
        hidden ? 0 : std::max(0, ToDeviceY(Par->GetAttrInherited(AttrCode::SpaceAfter, 0)));
    // LineHeight is a percentage and takes precedence, so SpaceBetween is cleared beside it.
    // SpaceBetween is in twips: positive is a minimum line height, negative an exact one, as
    // EmitLine applies them.
    m.LineHeight = std::max(0, Par->GetAttrInherited(AttrCode::LineHeight, 0));
    m.SpaceBetween = m.LineHeight > 0 ? 0 : Par->GetAttrInherited(AttrCode::SpaceBetween, 0);
    // 0 is left, 1 centred, 2 right and 3 justified; the option turns justified into left.
    m.Alignment = Par->GetAttrInherited(AttrCode::Alignment, 0);
    if (m.Alignment == 3 && Doc && Doc->HasFormatOption(TLXOFormatOption::lxofDisableJustifiedText))
        m.Alignment = 0;
    Metrics = m;
}

// ---- Numbering ----

TLXOTextStyle* TLXOFlowFormatter::NumberParagraph(TParagraph* Par) {
    // Finds the numbering style and, in a complete pass, counts the paragraph. Levels 1 to 9 each
    // have a counter of their own; other levels share the one simple counter. The result is null
    // for a paragraph without a number, and PrepareParMetrics then applies no number indents.
    int32_t level = 0;
    bool noNumber = false;
    TLXORTFNumberingStyle* numbering = nullptr;
    TLXOTextStyle* style = Par->FindNumberStyle(level, noNumber, numbering);
    const int32_t mode = style && !noNumber ? style->GetAttrInherited(AttrCode::NumberMode, 0) : 0;
    if (mode == 0) style = nullptr;
    // A partial pass does not visit the paragraphs from the start, so counting here would spoil
    // the numbers. The style is still returned for the indents, and ListNumber keeps its value.
    if (!CompletePass) return style;
    const bool autoRestart =
        Doc && Doc->HasFormatOption(TLXOFormatOption::lxofAutoRestartSimpleNumbering);
    if (!style) {
        Par->ListNumber = 0;
        // With the option set, a paragraph without a number ends a simple list and the next list
        // begins at 1 again; after an outline paragraph the simple count is kept.
        if (autoRestart && !FNumbering.OutlineActive) FNumbering.Simple = 0;
        return nullptr;
    }
    int32_t start = 0;
    const bool hasStart = Par->FindAttr(AttrCode::NumberStart, start);
    if (level >= 1 && level <= 9) {
        // Another list's paragraph at this level starts its own count, also
        // when deeper levels of the other list came between.
        if ((level == FNumbering.LastLevel && style != FNumbering.LastNumberStyle) ||
            (FNumbering.LevelStyles[level] && style != FNumbering.LevelStyles[level]))
            FNumbering.Levels[level] = 0;
        FNumbering.LevelStyles[level] = style;
        // Going back to a shallower level restarts the deeper ones: after 1, 1.1, 1.2 and 2, the
        // next paragraph of level 2 is 2.1.
        if (FNumbering.LastLevel > 0 && level < FNumbering.LastLevel)
            for (int32_t l = level + 1; l <= 9; ++l) FNumbering.Levels[l] = 0;
        int32_t& counter = FNumbering.Levels[level];
        const int32_t startAt = style->GetAttrInherited(AttrCode::Number_STARTAT, 0);
        // In order of precedence: the paragraph's own start value, the style's start value for a
        // fresh counter, the number the paragraph already has, the next number. A style that
        // starts at 5 gives 5 and then 6.
        if (hasStart)
            counter = start;
        else if (counter == 0 && startAt >= 1)
            counter = startAt;
        else
            counter = Par->ListNumber >= 1 ? Par->ListNumber : counter + 1;
        Par->ListNumber = counter;
        FNumbering.LastLevel = level;
        FNumbering.OutlineActive = true;
    } else {
        const bool priority =
            Doc && Doc->HasFormatOption(TLXOFormatOption::lxofSimpleNumberingPriorityOverOutlines);
        // Simple A, A, an outline paragraph, then A again: with the priority option the last one
        // is 3, because A is still the last simple style; without it the count is cleared and it
        // is 1.
        if (FNumbering.LastNumberStyle != style) {
            if (!(priority && style == FNumbering.LastSimpleStyle)) {
                if (ModeCounts(mode) && ModeCounts(FNumbering.LastSimpleMode))
                    FNumbering.Simple = 0;
                FNumbering.LastSimpleStyle = style;
                FNumbering.LastSimpleMode = mode;
            }
        } else if (mode != FNumbering.LastNumberMode) {
            // The count restarts only between two modes that count, so a paragraph in a mode
            // without counting does not break a numbered list.
            if (ModeCounts(mode) && ModeCounts(FNumbering.LastSimpleMode)) FNumbering.Simple = 0;
            FNumbering.LastSimpleMode = mode;
        }
        if (!ModeCounts(mode))
            Par->ListNumber = 1;
        else if (hasStart)
            Par->ListNumber = FNumbering.Simple = start;
        else
            Par->ListNumber = FNumbering.Simple =
                Par->ListNumber >= 1 ? Par->ListNumber : FNumbering.Simple + 1;
        FNumbering.OutlineActive = false;
    }
    FNumbering.LastNumberStyle = style;
    FNumbering.LastNumberMode = mode;
    return style;
}

// ---- Spacing at the start of a paragraph ----

void TLXOFlowFormatter::ApplySpacingAtStart(TParagraph* Par) {
    TLXOFormatState& st = *State;
    const bool keepAtTop =
        Doc && Doc->HasFormatOption(TLXOFormatOptionEx::lxoDontIgnoreSpacebeforeOnTopOfPage);
    // A page that a forced break began starts with the paragraph's text.
    if (FDropSpacePar == Par) Metrics.SpaceBefore = 0;
    // Space before is dropped at the top of a page or column unless the option keeps it. After a
    // forced break it goes in either case.
    if (st.Y <= 0 && !keepAtTop) Metrics.SpaceBefore = 0;
    // At the top there is nothing to gain from moving on, and a paragraph too tall for the area
    // would move on for ever.
    if (st.Y <= 0) return;
    // The height of an empty line stands for the first line, which is not broken yet. With 1000
    // usable, Y 900, space before 60 and an empty line of 50, the need is 1010, so the paragraph
    // starts in the next column or page.
    const int64_t need = static_cast<int64_t>(st.Y) + Metrics.PadTop + Metrics.SpaceBefore +
                         Metrics.PadBottom + Par->EmptyLineHeight + st.ReservedBottom;
    if (need > AreaUsableHeight()) {
        NewColumnOrPage(true);
        if (State->Y <= 0 && !keepAtTop) Metrics.SpaceBefore = 0;
    }
}

// ---- Empty and hidden paragraphs ----

void TLXOFlowFormatter::FormatEmptyParagraph(TParagraph* Par) {
    // Builds one line without characters and leaves it pending, as for text. A hidden paragraph
    // gets a line of height 0, so it still has a record on a page.
    TLXOFormatState& st = *State;
    const bool hidden = Par->IsHiddenPar();
    int32_t height = hidden ? 0 : Par->EmptyLineHeight;
    int32_t ascent = hidden ? 0 : Par->EmptyLineAscent;
    if (!hidden && Par->FirstChild() && Doc &&
        Doc->HasFormatOption(TLXOFormatOption::lxofHideEmptyParElements))
        height = ascent = 0;
    // The empty holder of a nested table.
    if (!hidden && Par->Parent() && Par->Parent()->ParType() == kParTypeTable &&
        !(Doc && Doc->HasFormatOption(TLXOFormatOption::lxofDontHideParAboveNestedTable)))
        height = ascent = 0;
    if (!hidden) {
        const int32_t usable = AreaUsableHeight();
        const int64_t bottom = static_cast<int64_t>(st.Y) + Metrics.PadTop + Metrics.SpaceBefore +
                               height + st.ReservedBottom;
        // At the top of the area, or in a flow flagged kFlowAbort, the line stays where it is even
        // if it does not fit.
        if (st.Y > 0 && bottom > usable && !(st.Flags & kFlowAbort)) {
            NewColumnOrPage(true);
            if (Stop) return;
        }
    }
    // EmitLine writes the final height and the page reference into this entry, found through
    // FPend.ParLine 0.
    TLXOParLine pl;
    pl.Height = static_cast<uint16_t>(Clamp16(height));
    Par->Lines().push_back(pl);

    // Read after the possible break, which may have changed page or column.
    TLXOPageArea* area = CurrentArea();
    const int32_t areaLeft = area ? area->Left : 0;
    const int32_t areaTop = area ? area->Top : 0;
    TLXOPageLine line;
    line.Par = Par;
    line.LineNo = 0;
    line.X = static_cast<uint16_t>(Clamp16(static_cast<int64_t>(areaLeft) + st.X));
    line.Width = static_cast<uint16_t>(Clamp16(st.Width));
    const int32_t spaceAbove = Metrics.PadTop + Metrics.SpaceBefore;
    // The record starts above its spacing, while st.Y moves past the spacing below. With Y 100, 20
    // above, height 40 and 10 after, the record is 70 high from 100, st.Y becomes 120 here and 170
    // in EmitLine.
    line.Y = ClampInt(static_cast<int64_t>(areaTop) + st.Y);
    const int32_t indent = Metrics.PadLeft + Metrics.IndentLeft + Metrics.IndentFirst;
    switch (Metrics.Alignment) {
        case 2:
            line.TextOffset = st.Width - Metrics.PadRight - Metrics.IndentRight;
            break;
        case 1:
            line.TextOffset = st.Width / 2;
            break;
        default: {
            line.TextOffset = indent;
            TLXOVirtPage* page = CurrentPage();
            if (page && page->GetImageCount() > 0) {
                // WrapLeft works in page coordinates, so the area's left and the flow's X are
                // added here and taken off again from its result. A height of 0 is asked as 1.
                int32_t x = areaLeft + st.X + indent;
                int32_t y2 = -1;
                const int32_t limit = areaLeft + st.X + st.Width - Metrics.PadRight;
                if (page->WrapLeft(x, limit, line.Y + spaceAbove, 1, std::max(height, 1), y2) == 3)
                    line.TextOffset = x - areaLeft - st.X;
            }
        }
    }
    line.TextOffset = std::max(line.TextOffset, 0);
    st.Y = ClampInt(static_cast<int64_t>(st.Y) + spaceAbove);
    Line = line;
    LinePending = true;
    FPend = TPendingLine();
    FPend.ParLine = 0;
    FPend.Page = st.Page;
    FPend.SpaceAbove = spaceAbove;
    FPend.Height = height;
    FPend.Ascent = ascent;
    FPend.Descent = std::max(0, height - ascent);
    FPend.Extra = Metrics.SpaceAfter;
    FPend.LineHeight = Metrics.LineHeight;
    // A positive value is a minimum height and would give a hidden paragraph room again.
    FPend.SpaceBetween = hidden ? 0 : Metrics.SpaceBetween;
    FPend.Right = line.X;
    FPend.CellFirstLine = Par->HasState(kParCell);
    // Keeps the line out of SpecialHeightNoTrailing, unless it is in a cell.
    FPend.HoldsChars = false;
    Line.Flags = LineFlagsOfHotMask(st.HotMask) | (height == 0 ? kLineEmpty : 0u);
    PendingSpaceBelow = Metrics.PadBottom;
}

// ---- Floating objects ----

int32_t TLXOFlowFormatter::PlaceFloatingObjects(TParagraph* Par) {
    // Places the paragraph's anchored objects before its lines are broken, so that the lines can
    // run around them. Objects without an anchor or with position mode 0 are passed over. The
    // result is the number placed.
    TLXOFormatState& st = *State;
    int32_t placed = 0;
    const int32_t count = Par->Count();
    for (int32_t p = 0; p < count && !Stop; ++p) {
        TLXOTextObj* obj = Par->ObjectAt(p);
        if (!obj) continue;
        const bool toPage = obj->HasMode(TLXOTextObjMode::lxomAnchorPage);
        const bool toPar = obj->HasMode(TLXOTextObjMode::lxomAnchorPar);
        if (!toPage && !toPar) continue;
        if (obj->GetPositionMode() == 0) continue;
        TLXOVirtPage* page = CurrentPage();
        if (!page) return placed;
        int32_t index = -1;
        // A page anchor wins when both are set, and the position does not depend on how far the
        // flow has come.
        if (toPage) {
            page->AddInlineImage(index, obj, ToDeviceX(obj->RelX), ToDeviceY(obj->RelY),
                                 ToDeviceX(obj->GetWidth()), ToDeviceY(obj->GetHeight()), 0);
            ++placed;
            continue;
        }
        TLXOPageArea* area = CurrentArea();
        const int32_t areaLeft = area ? area->Left : 0;
        const int32_t areaTop = area ? area->Top : 0;
        const int32_t width = obj->GetWidth();
        if (obj->HasMode(TLXOTextObjMode::lxomInMargin) && page->AreaCount() > 0) {
            // Beside the text: 0.2 cm outside the page's first text area, on
            // the side with more room.
            const TLXOPageArea* first = page->Area(0);
            const int32_t gap = CmToTwips(0.2);
            const int64_t roomRight =
                static_cast<int64_t>(page->DevWidth) - first->Left - first->Width;
            // With a page 800 wide and an area from 100 to 600, there is 200 on the right against
            // 100 on the left, so the object goes right; at 96 units per inch its RelX is 9000
            // twips plus the gap. Equal room also means right.
            if (roomRight < first->Left)
                obj->RelX =
                    ClampInt(static_cast<int64_t>(MulDivTwips(first->Left, ResX)) - width - gap);
            else
                obj->RelX = ClampInt(
                    static_cast<int64_t>(MulDivTwips(first->Left + first->Width, ResX)) + gap);
        } else if (obj->HasMode(TLXOTextObjMode::lxomAlignCenter) ||
                   obj->HasMode(TLXOTextObjMode::lxomAlignRight)) {
            // Right: the object's right edge on the flow's right edge;
            // centred: the object in the middle of the flow.
            const int64_t flowLeft = MulDivTwips(areaLeft + st.X, ResX);
            const int64_t flowWidth = MulDivTwips(st.Width, ResX);
            // With the flow at 1000, 6000 wide, and an object of 2000 twips, RelX is 5000 for
            // right and 3000 for centred.
            if (obj->HasMode(TLXOTextObjMode::lxomAlignRight))
                obj->RelX = ClampInt(flowLeft + flowWidth - width);
            else
                obj->RelX = ClampInt(flowLeft + (flowWidth - width) / 2);
        }
        if (obj->Wrap == 6 && st.Y > 0) {
            const int64_t bottom =
                static_cast<int64_t>(st.Y) + ToDeviceY(obj->GetHeight()) + ToDeviceY(obj->RelY);
            if (bottom > AreaUsableHeight()) {
                NewColumnOrPage(true);
                if (Stop) return placed;
                // The break may have begun another page, and the object has to go where its
                // paragraph now continues.
                page = CurrentPage();
                if (!page) return placed;
                area = CurrentArea();
            }
        }
        const int32_t anchor = ClampInt(static_cast<int64_t>(area ? area->Top : areaTop) + st.Y +
                                        Metrics.PadTop + Metrics.SpaceBefore);
        page->AddPositionedImage(index, obj, 0, anchor);
        ++placed;
        // For wrap mode 6 the text starts below the object. At Y 100 with height 300 and offset
        // 20, Y becomes 420; an offset of -10 adds only the 300. An offset not smaller than the
        // height of the object's character leaves Y alone.
        const int32_t relY = ToDeviceY(obj->RelY);
        if (obj->Wrap == 6 && p < static_cast<int32_t>(Par->Metrics().size()) &&
            relY < Par->Metrics()[static_cast<size_t>(p)].Height) {
            st.Y = ClampInt(static_cast<int64_t>(st.Y) + ToDeviceY(obj->GetHeight()) +
                            std::max(relY, 0));
        }
    }
    return placed;
}

// ---- Completing a line ----

void TLXOFlowFormatter::EmitLine(int32_t SpaceBelow) {
    // Turns the pending line into a page record: the spacing rule first, then the room of a row
    // with a height limit, then the record, st.Y and the links. Only Line, FPend and SpaceBelow
    // describe the line, since Metrics may already belong to the next paragraph.
    if (!LinePending || !State) return;
    LinePending = false;
    TLXOFormatState& st = *State;
    TLXOPageLine rec = Line;
    TParagraph* par = rec.Par;

    // Line spacing rule.
    int32_t h = FPend.Height;
    int32_t a = FPend.Ascent;
    int32_t d = FPend.Descent;
    const int32_t h0 = h;
    int32_t spaceAbove = FPend.SpaceAbove;
    const int32_t s = FPend.SpaceBetween ? ToDeviceY(FPend.SpaceBetween) : 0;
    const bool exact = FPend.LineHeight <= 0 && s < 0;
    if (FPend.LineHeight > 0) {
        // Percent: 150 on a height of 40 gives 60.
        h = ClampInt(static_cast<int64_t>(h) * FPend.LineHeight / 100);
    } else if (s < 0) {
        // Exact height, with the difference shared above and below the text. Height 40, ascent 30
        // and s -30 give ascent 25 and height 30; s -60 gives 40 and 60.
        a = a - (h + s) / 2;
        h = -s;
    } else if (s > 0) {
        h = std::max(h, s);
    }
    const int32_t f = exact ? h0 + s : 0;
    // Meant for percentages that shrink the line by more than the space above it. Height 40 at 50
    // percent loses 20; with 10 above, that space is dropped and an ascent of 30 becomes 16, four
    // fifths of 20.
    if (static_cast<int64_t>(h0) - h > static_cast<int64_t>(f) + spaceAbove) {
        if (FPend.CellFirstLine && rec.LineNo == 0) {
            h = a + spaceAbove;
            a = h;
        } else {
            if (a >= h) a = platform::MulDiv(h, 4, 5);
            // The space above was added to st.Y when the line was set up, so dropping it means
            // taking it back there too.
            st.Y = std::max(0, st.Y - spaceAbove);
            spaceAbove = 0;
        }
        d = h - a;
    } else if (a > h) {
        a = h;
        d = 0;
    } else if (h > h0 && !exact) {
        // Half of the extra height goes above the text: from 40 to 60 an ascent of 30 becomes 40.
        // Exact spacing has made this shift already.
        a += (h - h0) / 2;
        d = h - a;
    }
    (void)d;
    // A row of an exact or maximum height: the lines share its room.
    if (st.MaxHeight > 0 && par && !par->HasState(kParVMergeCont) && !par->HasState(15)) {
        if (rec.LineNo == 0) FRowRoom = st.MaxHeight;
        // With a limit of 100 and lines of 40 without spacing, the heights come out as 40, 40, 20
        // and then 0. Exact line heights are not cut.
        if (h > FRowRoom && s >= 0) h = FRowRoom <= 1 ? 0 : FRowRoom;
        FRowRoom = std::max(0, FRowRoom - h - spaceAbove - FPend.Extra - SpaceBelow);
    }

    const int64_t height =
        std::max<int64_t>(0, static_cast<int64_t>(spaceAbove) + h + FPend.Extra + SpaceBelow);
    rec.Height = static_cast<uint16_t>(Clamp16(height));
    int64_t baseline = static_cast<int64_t>(spaceAbove) + a;
    // Keeps the baseline inside the record: at a height of 50 it falls back to 40.
    if (baseline >= rec.Height) baseline = platform::MulDiv(rec.Height, 4, 5);
    rec.Baseline = static_cast<uint16_t>(Clamp16(baseline));
    if (st.MaxHeight > 0 && st.MaxHeight < rec.Height && par && !par->HasState(kParVMergeCont) &&
        !par->HasState(15)) {
        rec.Height = static_cast<uint16_t>(Clamp16(st.MaxHeight));
        rec.Baseline = static_cast<uint16_t>(platform::MulDiv(rec.Height, 4, 5));
    }
    // The space above is left out because st.Y already contains it.
    st.Y = ClampInt(static_cast<int64_t>(st.Y) + h + FPend.Extra + SpaceBelow);

    if (par && par->HasState(kParNotTarget)) rec.Flags |= kLineNoTarget;
    // Marks the flow's first line on this page; LastLinePage is brought up to date only further
    // down.
    if (st.LastLinePage != st.Page) rec.Flags |= kLineFlowStart;
    rec.CellNo = static_cast<int16_t>(std::clamp(st.CellNo, 0, 32767));
    rec.Below = 0;

    TLXOVirtPage* page = CurrentPage();
    if (!page) return;
    const int32_t index = page->AddLine(rec);
    page->UsedBottom =
        std::max(page->UsedBottom, ClampInt(static_cast<int64_t>(rec.Y) + rec.Height));
    page->UsedRight = std::max(page->UsedRight, FPend.Right);
    if (par && FPend.ParLine >= 0 && FPend.ParLine < static_cast<int32_t>(par->Lines().size())) {
        TLXOParLine& pl = par->Lines()[static_cast<size_t>(FPend.ParLine)];
        pl.Height = static_cast<uint16_t>(Clamp16(h));
        pl.PageIndex = static_cast<decltype(pl.PageIndex)>(st.Page - PageOrigin);
        // Stored plus one, so that 0 means no record yet. Only the first record that is not a box
        // is kept.
        if (pl.PageLineRef == 0 && !rec.IsBox()) pl.PageLineRef = index + 1;
    }
    // Links the lines of one flow within a page, so they can be followed without relying on the
    // order of the page's records.
    if (st.LastLinePage == st.Page && st.LastLineIndex >= 0) {
        if (TLXOPageLine* prev = page->LineAt(st.LastLineIndex)) prev->NextLine = index;
    }
    st.LastLinePage = st.Page;
    st.LastLineIndex = index;
    if (SpecialText) {
        const int32_t bottom = ClampInt(static_cast<int64_t>(rec.Y) + rec.Height);
        SpecialHeight = std::max(SpecialHeight, bottom);
        // Empty lines outside cells do not count by themselves, but a later line with characters
        // lies lower and takes them in; only trailing empty lines are left out.
        if (FPend.HoldsChars || rec.CellNo > 0 || (par && par->HasState(kParCell)))
            SpecialHeightNoTrailing = std::max(SpecialHeightNoTrailing, bottom);
    }
}

}  // namespace richtext
