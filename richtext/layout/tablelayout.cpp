// Table layout on pages: tables row by row, cells side by side as flows of
// their own, the table and cell box records and the box lists that follow a
// table across page ends.
#include "richtext/layout/tablelayout.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tablewidths.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

using platform::MulDiv;
using Ex = TLXOFormatOptionEx;

// State bits of tables, rows and cells read or set here.
constexpr int32_t kParNotTarget = 9;
constexpr int32_t kParAutoWidths = 19;      // single-row table: cells take their text width
constexpr int32_t kParOutOfWidthSums = 20;  // kept out of width sums
constexpr int32_t kParCollapsed = 25;       // collapsed row
constexpr int32_t kParClipped = 35;         // no room left in the row: laid out past its edge

// How far a row's cells may reach from the row's left edge: page records
// hold 16-bit positions.
constexpr int64_t kMaxRowExtent = 60000;

// Tables nested deeper than this are laid out once: a second try (a kept
// row or table, the measuring of repeated rows) at every level would
// multiply the work level by level.
constexpr size_t kRetryNesting = 3;

constexpr uint32_t kLineContinuationMark = kLineBox | kLineContinuedBox;

int32_t Clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

bool IsRow(const TParagraph* p) {
    return p && p->ParType() == kParTypeRow;
}

bool HasCells(const TParagraph* row) {
    return IsRow(row) && row->FirstChild() != nullptr;
}

// (page, area, y) ordering of flow positions: a later page wins, then a
// later area of the same page, then a larger y.
bool IsBelow(int32_t page, int32_t area, int32_t y, int32_t page2, int32_t area2, int32_t y2) {
    if (page != page2) return page > page2;
    if (area != area2) return area > area2;
    return y > y2;
}

// The paddings of Row that lie inside its cell I of N: the left one in the
// first cell, the right one in the last.
int64_t RowEdgePaddings(const TParagraph* row, int32_t i, int32_t n) {
    if (!row) return 0;
    return (i == 0 ? std::max(0, row->PaddingLeft) : 0) +
           (i == n - 1 ? std::max(0, row->PaddingRight) : 0);
}

}  // namespace

// The cells of the row being laid out at one nesting level.
struct TLXOTableLayout::TRowWork {
    struct TCell {
        TParagraph* Cell = nullptr;
        int32_t X = 0;  // from the row's left
        int32_t Width = 0;
        TLXOFormatState Flow;
        int32_t Box = -1;         // index in the level's cell box list
        int32_t FirstRecord = 0;  // the cell's records on its start page
        int32_t EndRecord = 0;    // their end when the cell stayed there
        bool LaidOut = false;
        bool MergeOwner = false;
        bool Continued = false;  // starts where its merge owner ended
    };
    std::vector<TCell> Cells;
    TParagraph* Row = nullptr;
    int32_t TopPage = 0, TopArea = 0, TopY = 0;
    int32_t EndPage = 0, EndArea = 0, EndY = 0;
    int32_t Level = 0;  // table nesting depth, index of the cell box list
};

// The table being laid out at one nesting level.
struct TLXOTableLayout::TTableWork {
    TParagraph* Table = nullptr;
    int32_t Left = 0;  // page coordinates of the table's edges
    int32_t Right = 0;
    bool Nested = false;
};

// The state of the pages and lists to go back to when a kept row or table
// is laid out again.
struct TLXOTableLayout::TSnapshot {
    TLXOFormatState Flow;
    int32_t Page = 0;
    int32_t Lines = 0;
    int32_t Images = 0;
    int32_t PageCount = 0;
    std::vector<TLXOFormatBox> Boxes;
    std::vector<std::vector<TLXOFormatBox>> CellBoxes;
    size_t Params = 0;
    bool AtTop = false;
    // The page numbering of the pages given back.
    int32_t PageCounter = -1;
    int32_t SectionPageCounter = -1;
    int32_t PageOrigin = 0;
    // The line and image counts of the pages after Page that already hold
    // records: the cells of an enclosing row laid out before this one may
    // have gone on there.
    std::vector<std::pair<int32_t, int32_t>> Later;
};

TLXOTableLayout::TLXOTableLayout(TLXOFlowFormatter& formatter) : F(formatter) {
    Boxes.reserve(100);
}

TLXOTableLayout::~TLXOTableLayout() = default;

TLXOParReformatParams* TLXOTableLayout::ReformatParamsOf(const TParagraph* Cell) const {
    auto it = FParamsOf.find(Cell);
    return it == FParamsOf.end() ? nullptr : it->second;
}

int32_t TLXOTableLayout::CellWidthOf(const TParagraph* Cell) const {
    auto it = FCellWidths.find(Cell);
    return it == FCellWidths.end() ? 0 : it->second;
}

bool TLXOTableLayout::Option(TLXOFormatOption option) const {
    return F.Doc && F.Doc->HasFormatOption(option);
}

bool TLXOTableLayout::Option(TLXOFormatOptionEx option) const {
    return F.Doc && F.Doc->HasFormatOption(option);
}

int32_t TLXOTableLayout::DevX(int32_t twips) const {
    return TwipsToDevice(twips, F.ResX);
}

int32_t TLXOTableLayout::DevY(int32_t twips) const {
    return TwipsToDevice(twips, F.ResY);
}

TLXOPageArea* TLXOTableLayout::AreaOf(int32_t page, int32_t area) {
    TLXOVirtPage* p = F.GetPage(page);
    if (!p || p->AreaCount() <= 0) return nullptr;
    return p->Area(std::clamp(area, 0, p->AreaCount() - 1));
}

// ---- Saving and restoring the layout for a second try ----

struct TLXOKeptRowLines::TKept {
    TParagraph* Par;
    std::vector<TLXOParLine> Lines;
    int32_t LinesBefore;
};

TLXOKeptRowLines::TLXOKeptRowLines(const std::vector<TParagraph*>& rows) {
    for (TParagraph* r : rows)
        for (TParagraph* p = r; p && (p == r || r->ContainsPar(p)); p = p->NextPar())
            FKept.push_back(TKept{p, p->Lines(), p->LinesBefore});
}

TLXOKeptRowLines::~TLXOKeptRowLines() {
    for (TKept& k : FKept) {
        k.Par->Lines() = std::move(k.Lines);
        k.Par->LinesBefore = k.LinesBefore;
    }
}

TLXOTableLayout::TSnapshot TLXOTableLayout::Save(const TLXOFormatState& st) {
    TSnapshot s;
    s.Flow = st;
    s.Page = st.Page;
    TLXOVirtPage* page = F.GetPage(st.Page);
    s.Lines = page ? page->LineCount() : 0;
    s.Images = page ? page->GetImageCount() : 0;
    s.PageCount = st.Page + 1;
    s.Boxes = Boxes;
    s.CellBoxes = CellBoxes;
    s.Params = FParams.size();
    s.AtTop = st.Y <= 0 && s.Lines == 0;
    s.PageCounter = F.PageCounter;
    s.SectionPageCounter = F.SectionPageCounter;
    s.PageOrigin = F.PageOrigin;
    for (int32_t i = st.Page + 1; i < F.PagesMade(); ++i) {
        const TLXOVirtPage* p = F.GetPage(i);
        s.Later.emplace_back(p ? p->LineCount() : 0, p ? p->GetImageCount() : 0);
    }
    return s;
}

void TLXOTableLayout::Restore(const TSnapshot& s, TLXOFormatState& st, int32_t lastPage) {
    // The pages after the first are cut back to what they held before,
    // not emptied: what an enclosing row's earlier cells put there stays.
    for (int32_t i = s.Page + 1; i <= lastPage; ++i) {
        if (TLXOVirtPage* p = F.GetPage(i)) {
            const size_t k = static_cast<size_t>(i - s.Page - 1);
            const auto [lines, images] = k < s.Later.size() ? s.Later[k] : std::make_pair(0, 0);
            p->SetLineCount(std::min(lines, p->LineCount()));
            p->TruncateImages(images);
        }
    }
    if (TLXOVirtPage* p = F.GetPage(s.Page)) {
        p->SetLineCount(std::min(s.Lines, p->LineCount()));
        p->TruncateImages(s.Images);
    }
    Boxes = s.Boxes;
    CellBoxes = s.CellBoxes;
    while (FParams.size() > s.Params) {
        FParamsOf.erase(FParams.back()->Par);
        FParams.pop_back();
    }
    // The pages emptied count again when the flow comes back to them.
    F.PageCounter = s.PageCounter;
    F.SectionPageCounter = s.SectionPageCounter;
    F.PageOrigin = s.PageOrigin;
    st = s.Flow;
}

// A second try lays out what it moves whole, past the last page a partial
// pass asked for too: the first try wrote the lines of the moved rows, and
// a try that stopped at that page would leave them where the first put
// them instead of where a complete pass puts them.
namespace {
struct TWholeRetry {
    explicit TWholeRetry(TLXOFlowFormatter& f) : F(f), ToPage(f.ToPage) { F.ToPage = INT32_MAX; }
    ~TWholeRetry() { F.ToPage = ToPage; }
    TWholeRetry(const TWholeRetry&) = delete;
    TWholeRetry& operator=(const TWholeRetry&) = delete;
    TLXOFlowFormatter& F;
    const int32_t ToPage;
};
}  // namespace

// ---- Boxes ----

void TLXOTableLayout::CloseList(std::vector<TLXOFormatBox>& list, int32_t Page, int32_t Area,
                                int32_t Bottom, bool PageEnd, bool Done) {
    TLXOVirtPage* page = F.GetPage(Page);
    if (!page) return;
    for (TLXOFormatBox& b : list) {
        if (b.Done || b.Page != Page || b.Area != Area) continue;
        if (b.Par && b.Par->HasState(kParCollapsed)) continue;
        TLXOPageLine* rec = page->LineAt(b.LineRef - 1);
        if (!rec) continue;
        rec->Height = static_cast<uint16_t>(Clamp16(static_cast<int64_t>(Bottom) - rec->Y));
        if (PageEnd) rec->Flags |= kLinePageEnd;
        if (rec->IsCellBox() && rec->Y <= page->DevTop) {
            rec->Flags |= kLineFlowStart;
            if (rec->Y < page->DevTop)
                rec->Height = static_cast<uint16_t>(
                    Clamp16(static_cast<int64_t>(rec->Height) + page->HeaderOverlap));
        }
        if (Done) b.Done = 1;
    }
}

void TLXOTableLayout::CloseBoxes(int32_t Page, int32_t Area, int32_t Bottom, bool PageEnd,
                                 bool Done) {
    if (TLXOPageArea* area = AreaOf(Page, Area))
        Bottom = std::min<int64_t>(Bottom, static_cast<int64_t>(area->Top) + area->UsableHeight);
    for (auto& level : CellBoxes) CloseList(level, Page, Area, Bottom, PageEnd, Done);
    CloseList(Boxes, Page, Area, Bottom, PageEnd, Done);
}

void TLXOTableLayout::CarryList(std::vector<TLXOFormatBox>& list, int32_t FromPage, int32_t Area,
                                int32_t ToPage, int32_t Top) {
    TLXOVirtPage* from = F.GetPage(FromPage);
    TLXOVirtPage* to = F.GetPage(ToPage);
    if (!from || !to) return;
    for (TLXOFormatBox& b : list) {
        if (b.Done || b.Page != FromPage) continue;
        if (FromPage == ToPage && b.Area >= Area) continue;
        const TLXOPageLine* rec = from->LineAt(b.LineRef - 1);
        if (!rec) continue;
        TLXOPageLine copy = *rec;
        copy.Flags = (rec->Flags & ~(kLinePageEnd | kLineFlowStart)) | kLineBox;
        if (copy.IsCellBox()) copy.Flags |= kLineContinuationMark;
        copy.Height = 0;
        copy.Below = 0;
        copy.NextLine = 0;
        copy.Y = Top;
        b.Page = ToPage;
        b.Area = Area;
        b.LineRef = to->AddLine(copy) + 1;
    }
}

void TLXOTableLayout::CarryBoxes(int32_t FromPage, int32_t Area, int32_t ToPage, int32_t Top) {
    CarryList(Boxes, FromPage, Area, ToPage, Top);
    for (auto& level : CellBoxes) CarryList(level, FromPage, Area, ToPage, Top);
}

// ---- Repairs ----

void TLXOTableLayout::RepairRows(TParagraph* table) {
    TParagraph* after = table;  // where content moved out of the table goes
    TParagraph* child = table->FirstChild();
    while (child) {
        TParagraph* next = child->Next();
        if (IsRow(child)) {
            // Every child of a row is one of its cells.
            child->MarkCellsOfRow();
        } else if (HasCells(child->FirstChild())) {
            // A wrapper around a row: its children move up in its place and
            // are looked at again.
            next = child->FirstChild();
            while (TParagraph* c = child->FirstChild()) child->LinkPrev(c);
            child->DeletePar();
        } else if (child->HasState(kParCell)) {
            // A cell directly under the table gets a row of its own.
            TParagraph* row = table->AppendChild(nullptr);
            row->SetParType(kParTypeRow);
            child->LinkPrev(row);
            row->AppendChild(child);
            row->MarkCellsOfRow();
        } else if (child->Count() > 0 || child->FirstChild()) {
            // Other content leaves the table and follows it.
            after->LinkNext(child);
            after = child;
        } else {
            child->DeletePar();
        }
        child = next;
    }
}

// ---- Heights of rows and cells ----

void TLXOTableLayout::RowHeights(TParagraph* par, const TLXOFormatState& outer,
                                 TLXOFormatState& st) const {
    int32_t v = 0;
    int32_t minHeight = outer.MinHeight;
    int32_t maxHeight = outer.MaxHeight;
    if (!Option(TLXOFormatOption::lxofIgnoreMinimumRowheight) &&
        par->FindAttr(AttrCode::BoxMinHeight, v) && v > 0)
        minHeight = std::max(DevY(v), outer.MinHeight > 0 ? outer.MinHeight : 0);
    if (!Option(TLXOFormatOption::lxofIgnoreMaximumRowheight) &&
        par->FindAttr(AttrCode::BoxMaxHeight, v) && v > 0)
        maxHeight = DevY(v);
    if (outer.MaxHeight > 0 && (maxHeight <= 0 || maxHeight > outer.MaxHeight))
        maxHeight = outer.MaxHeight;
    if (maxHeight > 0 && minHeight > maxHeight) minHeight = maxHeight;
    st.MinHeight = std::max(0, minHeight);
    st.MaxHeight = std::max(0, maxHeight);
}

// ---- Tables ----

void TLXOTableLayout::LayoutPlain(TParagraph* par, TLXOFormatState& st, int32_t Level) {
    st.Flags |= kFlowSinglePar;
    F.FormatParagraph(par, st, st, Level);
    st.Flags &= static_cast<uint8_t>(~kFlowSinglePar);
}

void TLXOTableLayout::LayoutTable(TParagraph* Table, TLXOFormatState& State, int32_t Level) {
    TLXOFormatState& st = State;
    TLXOFormatState* outerState = F.State;
    F.State = &st;
    // The line before the table is complete.
    if (F.LinePending) F.EmitLine(F.PendingSpaceBelow);
    if (Table->HasState(kParHidden)) {
        F.State = outerState;
        return;
    }
    RepairRows(Table);
    bool anyRow = false;
    for (TParagraph* r = Table->FirstChild(); r && !anyRow; r = r->Next()) anyRow = HasCells(r);
    if (!anyRow) {
        // Nothing to lay out as a table: the table is a plain paragraph.
        Table->SetParType(kParTypeDiv);
        LayoutPlain(Table, st, Level);
        F.State = outerState;
        return;
    }
    if (static_cast<int32_t>(FTableStack.size()) >= kMaxTableNesting) {
        // Nested too deep: the table and what it holds are left out.
        F.State = outerState;
        return;
    }
    try {
        LayoutTableRows(Table, st, Level);
    } catch (...) {
        F.State = outerState;
        throw;
    }
    F.State = outerState;
}

void TLXOTableLayout::LayoutTableRows(TParagraph* Table, TLXOFormatState& st, int32_t Level) {
    TLXOVirtPage* startPage = F.GetPage(st.Page);
    const bool noHeader = Option(Ex::lxofNoTableHeaderRows);
    const bool noFooter = Option(Ex::lxofNoTableFooterRows);
    uint8_t tableFlags = 0;
    bool firstBody = true;
    for (TParagraph* r = Table->FirstChild(); r; r = r->Next()) {
        const bool header = !noHeader && r->HasState(kParHeaderRow);
        const bool footer = !header && !noFooter && r->HasState(kParFooterRow);
        if (header) {
            if (r->HasState(kParFooterRow)) r->State().Exclude(kParFooterRow);
            tableFlags |= kFlowHeaderRows;
        } else if (footer) {
            tableFlags |= kFlowFooterRows;
            r->State().Exclude(kParPageBreak);
        }
        if ((header || (!footer && firstBody)) && r->HasState(kParPageBreak)) {
            r->State().Exclude(kParPageBreak);
            Table->State().Include(kParPageBreak);
        }
        if (!header && !footer) firstBody = false;
    }
    // The table breaks the page by its own state, its style, or a page
    // break after the paragraph before it.
    const bool breaks = F.PageBreakBefore(Table);
    if (breaks && !F.SpecialText && st.Y > 0) F.NewPage();

    Table->LinesBefore = st.LineCounter;
    FTables.push_back(Table);
    if (F.Engine && Table->HasState(kParChanged))
        F.Engine->MeasureParagraph(F.Block, Table, 0, INT32_MAX);

    // Keep the table together?
    bool keep = false;
    const bool dontBreak = Option(Ex::lxofDontBreakTables);
    if (Option(Ex::lxoKeepTogetherAdjacentTables) && dontBreak && Table->Prev() &&
        Table->Prev() == FLastTable) {
        keep = FLastTableKeep;
    } else {
        keep = !breaks && (dontBreak || (!Option(Ex::lxofIgnoreKeep) && Table->GetKeep(false)));
        const TParagraph* before = Table->Prev();
        if (before && before->ParType() == kParTypeDiv && before->Count() == 0 &&
            before->HasState(kParPageBreak))
            keep = false;
    }
    if (FTableStack.size() >= kRetryNesting) keep = false;
    FLastTable = Table;
    FLastTableKeep = keep;

    const TSnapshot start = Save(st);
    const int32_t section = F.Doc ? F.Doc->ActiveSectionID() : 0;
    // A partial pass lays a top-level table out whole: a cell cut at the
    // pass's last page would end early, and rows after it (the rest of a
    // vertical merge, a row moved to the next page) would go on from there.
    std::optional<TWholeRetry> whole;
    if (FTableStack.empty()) whole.emplace(F);
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        const int32_t firstPage = st.Page;
        const TSnapshot once = attempt == 0 ? start : Save(st);
        if (LayoutTableOnce(Table, st, Level, tableFlags, keep, true)) {
            // The table starts again on a new page.
            Restore(once, st, std::max(st.Page, once.Page));
            F.State = &st;
            F.NewPage();
            const TWholeRetry again(F);
            LayoutTableOnce(Table, st, Level, tableFlags, keep, false);
        }
        const bool moved =
            keep && (Option(Ex::lxoKeepTogetherAlwaysNewPage) ? st.Page > firstPage
                                                              : st.Page == firstPage + 1);
        if (attempt > 0 || !moved || start.AtTop || F.Stop) break;
        // The kept table goes to a new page whole, once.
        const int32_t lastPage = st.Page;
        Restore(start, st, lastPage);
        if (F.Doc && F.Doc->ActiveSectionID() != section) F.Doc->SetActiveSectionID(section);
        F.State = &st;
        F.NewPage();
        keep = false;
        if (!whole) whole.emplace(F);
    }
    (void)startPage;
}

int32_t TLXOTableLayout::TableWidth(TParagraph* Table, const TLXOFormatState& st, int32_t& x,
                                    int32_t& m, bool& nested, bool& autoSized) {
    const int32_t one = F.OnePixel;
    m = std::max(0, st.Width - one);
    int32_t v = 0;
    int32_t w = m;
    bool converted = false;
    if (Table->FindAttr(AttrCode::BoxWidth, v) && v > 0) {
        w = DevX(v);
        converted = true;
        // Marked to be fitted to the text area once: a width beyond the
        // flow is cut to it and stored, and the mark goes.
        if (!F.SpecialText && (Table->Options() & kFitToArea) && w > st.Width) {
            w = std::max(0, st.Width);
            Table->SetAttr(AttrCode::BoxWidth, std::max(1, MulDiv(w, 1440, std::max(1, F.ResX))));
            Table->SetLayoutFlags(static_cast<uint16_t>(Table->Options() & ~kFitToArea));
        }
    } else if (Table->FindAttr(AttrCode::BoxWidthPercent, v) && v > 0) {
        if (v > 10000) {
            v = 10000;
            Table->SetAttr(AttrCode::BoxWidthPercent, v);
        }
        w = MulDiv(m, v, 10000);
    }
    if (converted && w > m && w - m < 3 * one) w = m;
    if ((Table->FindAttr(AttrCode::BoxMinWidth, v) && v > 0) ||
        (Table->FindAttr(AttrCode::BoxMaxWidth, v) && v > 0))
        w = DevX(v);
    x = 0;
    if (Table->FindAttr(AttrCode::BoxMarginLeft, v) && v > 0) {
        const int32_t left = std::min(DevX(v), std::max(0, m - 10));
        x += left;
        m -= left;
        w -= left;
    }
    if (Table->FindAttr(AttrCode::BoxMarginRight, v) && v > 0) {
        const int32_t right = std::min(DevX(v), std::max(0, m - 10));
        m -= right;
        w -= right;
    }
    nested = Table->Parent() != nullptr && Table->Table() != nullptr;
    const bool outOfSums = Table->HasState(kParOutOfWidthSums);
    autoSized = false;
    if (!nested && !outOfSums && !Option(Ex::lxoDisableAutosizeTables)) {
        int32_t minWidth = 0, maxWidth = 0;
        const bool stretch =
            Table->FindAttr(AttrCode::BoxWidth, v) || Table->FindAttr(AttrCode::BoxWidthPercent, v);
        const int32_t sized = AutoSizeTable(Table, std::max(0, w), stretch, minWidth, maxWidth);
        if (sized >= 0) {
            w = sized;
            autoSized = true;
        }
    }
    if (Table->FindAttr(AttrCode::BoxWidth, v) && v > 0)
        w = DevX(v);
    else if (m < w)
        m = w;
    return w;
}

bool TLXOTableLayout::LayoutTableOnce(TParagraph* Table, TLXOFormatState& st, int32_t Level,
                                      uint8_t tableFlags, bool keep, bool mayRestart) {
    TTableWork work;
    work.Table = Table;
    int32_t x = 0, m = 0;
    bool autoSized = false;
    const int32_t w = TableWidth(Table, st, x, m, work.Nested, autoSized);
    if (w > 0 && (!Option(Ex::lxofKeepTablesInTextArea) || w < m)) {
        m = w;
        int32_t align = 0;
        Table->FindAttr(AttrCode::Box_Align, align);
        if (align == 16)
            x = st.Width - m;
        else if (align == 8)
            x = (st.Width - m) / 2;
        x = std::max(0, x);
    }
    if (!F.SpecialText) MoveBelowObjects(Table, st, x, m);
    const bool atTop = st.Y <= 0;
    TLXOPageArea* area = AreaOf(st.Page, st.Area);
    TLXOVirtPage* page = F.GetPage(st.Page);
    const int32_t areaLeft = area ? area->Left : 0;
    const int32_t areaTop = area ? area->Top : 0;
    // The right edge reaches the page's edge (in a cell the cell's) at most.
    const int64_t limit = work.Nested || !page ? static_cast<int64_t>(st.X) + st.Width
                                               : static_cast<int64_t>(page->DevWidth) - areaLeft;
    if (static_cast<int64_t>(st.X) + x + m > limit)
        m = static_cast<int32_t>(std::max<int64_t>(0, limit - st.X - x));

    // The table box record.
    TLXOPageLine rec;
    rec.Par = Table;
    rec.Flags = kLineTableBox;
    int64_t boxX = static_cast<int64_t>(areaLeft) + st.X + x;
    int64_t boxWidth = static_cast<int64_t>(m) - st.PadLeft - st.PadRight - F.OnePixel;
    if (work.Nested && Table->Parent()) {
        TParagraph* cell = Table->Parent();
        const bool only =
            Table->Prev() == nullptr && Table->Next() == nullptr && cell->Count() == 0;
        if (only)
            boxWidth = static_cast<int64_t>(m) + F.OnePixel;
        else
            boxX += st.PadLeft + F.OnePixel;
    }
    rec.X = static_cast<uint16_t>(Clamp16(boxX));
    rec.Width = static_cast<uint16_t>(Clamp16(boxWidth));
    rec.Y = ClampInt(static_cast<int64_t>(areaTop) + st.Y);
    rec.Height = 1;
    if (!page) return false;
    const int32_t boxIndex = page->AddLine(rec);
    page->UsedRight = std::max(page->UsedRight, ClampInt(boxX + boxWidth));
    st.Y = ClampInt(static_cast<int64_t>(st.Y) + 2);
    TLXOFormatBox box;
    box.Par = Table;
    box.Kind = kLineTableBox;
    box.Page = st.Page;
    box.Area = st.Area;
    box.LineRef = boxIndex + 1;
    box.BorderLeft = 2;
    box.BorderRight = 2;
    if (Boxes.size() == Boxes.capacity()) Boxes.reserve(Boxes.size() + 100);
    Boxes.push_back(box);
    const size_t boxEntry = Boxes.size() - 1;

    work.Left = ClampInt(boxX);
    work.Right = ClampInt(static_cast<int64_t>(areaLeft) + st.X + x + m);
    TLXOFormatState rows = st;
    rows.X = st.X + x;
    rows.Width = m;
    rows.Flags =
        static_cast<uint8_t>((st.Flags & ~(kFlowHeaderRows | kFlowFooterRows)) | tableFlags);
    // Cells take stored widths only from the automatic sizing of this pass.
    rows.InNestedTable = static_cast<uint8_t>(work.Nested || !autoSized);
    FTableStack.push_back(&work);
    struct TPop {
        std::vector<TTableWork*>& stack;
        ~TPop() { stack.pop_back(); }
    } pop{FTableStack};

    // The repeated footer rows reserve their height at every page bottom.
    const bool shallow = FTableStack.size() <= kRetryNesting;
    if (shallow && (tableFlags & (kFlowHeaderRows | kFlowFooterRows)) &&
        !MeasureRepeatedRows(Table, rows, Level) && mayRestart && !atTop && !F.SpecialText)
        return true;

    const bool dontBreakRows = Option(Ex::lxofDontBreakTableRows);
    for (TParagraph* row = Table->FirstChild(); row && !F.Stop; row = row->Next()) {
        if (!IsRow(row) || row->HasState(kParHidden)) continue;
        if (F.ToPage != INT32_MAX && rows.Page > F.ToPage) break;
        bool rowKeep = false;
        if (!row->HasState(kParPageBreak)) {
            if (!keep && dontBreakRows)
                rowKeep = true;
            else if (!Option(Ex::lxofIgnoreKeep))
                rowKeep = row->GetKeep(false);
        }
        const TSnapshot before = Save(rows);
        const uint8_t flags = rows.Flags;
        const int32_t reserved = rows.ReservedBottom;
        // A row of a nested table that does not fit below the flow goes to
        // the next page whole; rows of top-level tables split instead.
        const bool moveWhole = work.Nested && !row->HasState(kParPageBreak) && rows.Y > 10;
        std::optional<TWholeRetry> whole;
        for (int32_t attempt = 0; attempt < 2; ++attempt) {
            const int32_t rowPage = rows.Page;
            FFirstLineOnNextPage = false;
            LayoutRow(row, rows, Level + 1);
            if (!rowKeep && !keep && !FRowBrokeBefore && FFirstLineOnNextPage) rowKeep = true;
            const bool abort = (rows.Flags & kFlowAbort) != 0;
            // Measured from where the row began, below its own page break. A
            // row whose first line went to the next page left nothing but
            // its empty boxes behind, however many pages it goes on for, and
            // so does one whose only text is a vertical merge's owner cell
            // that begins there (the row itself ends where it began).
            const bool moved = rows.Page == FRowTopPage + 1 || abort ||
                               (FFirstLineOnNextPage && rows.Page >= FRowTopPage);
            if (attempt > 0 || !(rowKeep || moveWhole) || !moved || before.AtTop ||
                rowPage != before.Page || F.Stop || !shallow)
                break;
            // The kept row goes to the next page whole, once.
            Restore(before, rows, rows.Page);
            rows.Flags = static_cast<uint8_t>(flags & ~kFlowAbort);
            rows.ReservedBottom = reserved;
            F.State = &rows;
            F.NewPage();
            whole.emplace(F);
        }
        rows.Flags &= static_cast<uint8_t>(~kFlowAbort);
    }

    // The table ends below its last row.
    if (boxEntry < Boxes.size()) {
        TLXOFormatBox& b = Boxes[boxEntry];
        if (TLXOPageArea* endArea = AreaOf(rows.Page, rows.Area)) {
            const int32_t bottom = ClampInt(static_cast<int64_t>(endArea->Top) + rows.Y);
            if (TLXOVirtPage* endPage = F.GetPage(b.Page))
                if (TLXOPageLine* r = endPage->LineAt(b.LineRef - 1))
                    r->Height = static_cast<uint16_t>(Clamp16(static_cast<int64_t>(bottom) - r->Y));
        }
        Boxes.erase(Boxes.begin() + static_cast<std::ptrdiff_t>(boxEntry), Boxes.end());
    }
    st.Page = rows.Page;
    st.Area = rows.Area;
    st.Y = rows.Y;
    st.LastLinePage = rows.LastLinePage;
    st.LastLineIndex = rows.LastLineIndex;
    st.LineCounter = rows.LineCounter;
    st.AtPageTop = 0;
    st.Flags = static_cast<uint8_t>(st.Flags | (rows.Flags & kFlowNewPage));
    return false;
}

void TLXOTableLayout::MoveBelowObjects(TParagraph* Table, TLXOFormatState& st, int32_t x,
                                       int32_t width) {
    // Each step moves below one object or to a new page; the bound keeps a
    // page of thousands of objects from holding the table up for long.
    constexpr int32_t kMaxSteps = 64;
    for (int32_t step = 0; step < kMaxSteps && !F.Stop; ++step) {
        TLXOVirtPage* page = F.GetPage(st.Page);
        TLXOPageArea* area = AreaOf(st.Page, st.Area);
        if (!page || !area || page->GetImageCount() == 0) return;
        const int64_t left = static_cast<int64_t>(area->Left) + st.X + x;
        const int64_t right =
            std::max(static_cast<int64_t>(area->Left) + st.X + st.Width, left + width);
        int32_t start = ClampInt(left);
        int32_t below = -1;
        const int32_t top = ClampInt(static_cast<int64_t>(area->Top) + st.Y);
        if (page->WrapLeft(start, ClampInt(right), top, std::max(1, width),
                           std::max<int32_t>(1, Table->EmptyLineHeight), below) != 2)
            return;
        const int64_t y = static_cast<int64_t>(below) - area->Top;
        if (y <= st.Y) return;
        if (st.Y > 0 && y + st.ReservedBottom >= area->UsableHeight) {
            // Nothing of the table fits below the object on this page.
            F.NewColumnOrPage(true);
            continue;
        }
        if (y + st.ReservedBottom >= area->UsableHeight) return;
        st.Y = ClampInt(y);
    }
}

bool TLXOTableLayout::MeasureRepeatedRows(TParagraph* Table, TLXOFormatState& rows, int32_t Level) {
    const TSnapshot before = Save(rows);
    // The rows measured here keep the lines of their own place in the
    // table: a pass that ends before it reaches them leaves them as they
    // were.
    std::vector<TParagraph*> measured;
    for (TParagraph* r = Table->FirstChild(); r; r = r->Next())
        if (IsRow(r)) measured.push_back(r);
    const TLXOKeptRowLines kept(measured);
    int32_t footer = 0, header = 0;
    TLXOFormatState probe = rows;
    probe.ReservedBottom = -100000;
    if ((rows.Flags & kFlowFooterRows) && !Option(Ex::lxofNoTableFooterRows)) {
        const int32_t top = probe.Y;
        InRepeatedFooter = true;
        for (TParagraph* r = Table->FirstChild(); r; r = r->Next())
            if (IsRow(r) && r->HasState(kParFooterRow)) LayoutRow(r, probe, Level + 1);
        InRepeatedFooter = false;
        footer = probe.Page == before.Page ? std::max(0, probe.Y - top) : 0;
    }
    Restore(before, probe, std::max(probe.Page, before.Page));
    probe = rows;
    probe.ReservedBottom = -100000;
    if (!Option(Ex::lxofNoTableHeaderRows)) {
        const int32_t top = probe.Y;
        for (TParagraph* r = Table->FirstChild(); r; r = r->Next()) {
            if (!IsRow(r) || r->HasState(kParFooterRow) || r->HasState(kParHidden)) continue;
            LayoutRow(r, probe, Level + 1);
            if (!r->HasState(kParHeaderRow)) break;
        }
        header = probe.Page == before.Page ? std::max(0, probe.Y - top) : 0;
    }
    const int32_t lastPage = std::max(probe.Page, before.Page);
    Restore(before, rows, lastPage);
    F.State = &rows;
    rows.ReservedBottom = footer;
    TLXOPageArea* area = AreaOf(rows.Page, rows.Area);
    const int64_t need = static_cast<int64_t>(header) + footer + F.ResY / 10;
    // Header and footer rows that leave no room for a body row even on an
    // empty page reserve nothing: every page would be filled by them alone.
    if (area && need > area->UsableHeight) rows.ReservedBottom = 0;
    return !area || rows.Y + need <= area->UsableHeight;
}

// ---- Rows ----

void TLXOTableLayout::LayoutRow(TParagraph* Row, TLXOFormatState& State, int32_t Level) {
    TLXOFormatState& st = State;
    TLXOFormatState* outerState = F.State;
    F.State = &st;
    Row->State().Exclude(kParMergedRight);
    Row->LinesBefore = st.LineCounter;
    if (F.Engine && Row->HasState(kParChanged))
        F.Engine->MeasureParagraph(F.Block, Row, 0, INT32_MAX);
    if (F.LinePending) F.EmitLine(F.PendingSpaceBelow);

    TLXOPageArea* area = AreaOf(st.Page, st.Area);
    const bool repeated = st.ReservedBottom < -99000;
    // A page break before the row (its own, its style's, the row before it
    // breaking after itself), or a row kept with what follows that does not
    // fit: the row starts on the next page (or label).
    bool brokeBefore = false;
    if (!repeated && !F.SpecialText && st.Y > 10 &&
        (F.PageBreakBefore(Row) || F.RowKeepsWithNext(Row))) {
        const int32_t from = st.Page;
        F.NewColumnOrPage(true);
        brokeBefore = true;
        if (st.Page != from)
            if (TLXOVirtPage* page = F.GetPage(st.Page)) page->FirstPar = Row;
        st.Flags |= kFlowNewPage;
        area = AreaOf(st.Page, st.Area);
    }
    // The row's section start; rows repeated on later pages restart no
    // numbering there.
    if (!repeated) F.ApplySectionStart(Row, false);

    TLXOFormatState rowState = st;
    RowHeights(Row, st, rowState);
    if (Row->HasState(kParCollapsed) && !InRepeatedFooter) {
        F.State = outerState;
        FRowBrokeBefore = brokeBefore;
        FRowTopPage = st.Page;
        return;
    }
    // A row whose minimum height does not fit starts on the next page.
    if (area && rowState.MinHeight > 0 && st.Y > 0 && !repeated && !F.SpecialText &&
        static_cast<int64_t>(st.Y) + rowState.MinHeight + st.ReservedBottom > area->UsableHeight) {
        F.NewPage();
        rowState.Page = st.Page;
        rowState.Area = st.Area;
        rowState.Y = st.Y;
        rowState.Flags = st.Flags;
        area = AreaOf(st.Page, st.Area);
    }
    const int32_t topPage = rowState.Page;
    const int32_t top = rowState.Y;
    const int32_t recordsBefore = F.GetPage(topPage) ? F.GetPage(topPage)->LineCount() : 0;
    try {
        LayoutCells(Row->FirstChild(), rowState, Level);
    } catch (...) {
        F.State = outerState;
        throw;
    }
    F.State = &st;

    // Exact and minimum heights of a row that stayed on its page.
    if (rowState.Page == topPage && rowState.Area == st.Area) {
        const int32_t height = rowState.Y - top;
        if (rowState.MaxHeight > 0 && rowState.MaxHeight < height) {
            rowState.Y = top + rowState.MaxHeight;
        } else if (rowState.MinHeight > height) {
            const int32_t add = rowState.MinHeight - height;
            if (TLXOVirtPage* page = F.GetPage(topPage)) {
                const int32_t areaTop = area ? area->Top : 0;
                for (int32_t i = recordsBefore; i < page->LineCount(); ++i) {
                    TLXOPageLine* r = page->LineAt(i);
                    if (r->IsCellBox() && r->Y == areaTop + top && r->Par &&
                        r->Par->Parent() == Row)
                        r->Height = static_cast<uint16_t>(Clamp16(int64_t{r->Height} + add));
                }
            }
            rowState.Y += add;
        }
    }
    if (Option(Ex::lxoTableRowIndicator) && !InRepeatedFooter && !FTableStack.empty()) {
        if (TLXOVirtPage* page = F.GetPage(topPage)) {
            TLXOPageLine marker;
            marker.Par = Row;
            marker.X = static_cast<uint16_t>(Clamp16(int64_t{FTableStack.back()->Right} + 1));
            marker.Y = ClampInt(int64_t{area ? area->Top : 0} + top);
            marker.Width = marker.Height = static_cast<uint16_t>(Clamp16(F.ResY / 7));
            page->AddLine(marker);
        }
    }
    st.Page = rowState.Page;
    st.Area = rowState.Area;
    st.Y = rowState.Y;
    st.LastLinePage = rowState.LastLinePage;
    st.LastLineIndex = rowState.LastLineIndex;
    st.LineCounter = rowState.LineCounter;
    st.Flags = static_cast<uint8_t>(st.Flags | (rowState.Flags & (kFlowAbort | kFlowNewPage)));
    F.State = outerState;
    // Set last: the rows of nested tables in the cells set them too.
    FRowBrokeBefore = brokeBefore;
    FRowTopPage = topPage;
}

void TLXOTableLayout::TrackMaxBottom(int32_t CellIndex) {
    if (FRows.empty()) return;
    TRowWork& row = *FRows.back();
    if (CellIndex < 0 || CellIndex >= static_cast<int32_t>(row.Cells.size())) return;
    const TLXOFormatState& c = row.Cells[static_cast<size_t>(CellIndex)].Flow;
    if (IsBelow(c.Page, c.Area, c.Y, row.EndPage, row.EndArea, row.EndY)) {
        row.EndPage = c.Page;
        row.EndArea = c.Area;
        row.EndY = c.Y;
    }
}

// ---- Cells ----

int32_t TLXOTableLayout::AutoCellWidths(const TRowWork& row, int32_t rowWidth,
                                        std::vector<int32_t>& natural) const {
    const int32_t n = static_cast<int32_t>(row.Cells.size());
    const TParagraph* table = row.Row ? row.Row->Parent() : nullptr;
    int32_t v = 0;
    int64_t fixedSum = 0;
    int32_t flexible = n;
    const bool singleRow =
        row.Row && row.Row->HasState(kParAutoWidths) && table && table->RowCount() == 1;
    if (singleRow) {
        flexible = 0;
        for (int32_t i = 0; i < n; ++i) {
            TParagraph* c = row.Cells[static_cast<size_t>(i)].Cell;
            const bool flex = c->FindAttr(AttrCode::ColWidth, v) ||
                              c->FindAttr(AttrCode::ColWidthPercent, v) || c->FirstChild() ||
                              c->HasState(kParHMergeCont) ||
                              static_cast<int64_t>(c->MinWidth()) * n >= rowWidth ||
                              (c->Count() > 1 && c->MinWidth() != c->NaturalWidth());
            if (flex) {
                ++flexible;
            } else {
                // Its narrowest text inside the paddings its text keeps.
                const int64_t pads = int64_t{std::max(0, c->PaddingLeft)} +
                                     std::max(0, c->PaddingRight) + RowEdgePaddings(row.Row, i, n);
                natural[static_cast<size_t>(i)] =
                    ClampInt(int64_t{c->MinWidth()} + 2 * F.OnePixel + pads);
                fixedSum += natural[static_cast<size_t>(i)];
            }
        }
    }
    return static_cast<int32_t>(std::max<int64_t>(0, rowWidth - fixedSum) /
                                (flexible > 0 ? flexible : n));
}

void TLXOTableLayout::DropOwnerlessMergeBits(TRowWork& row) {
    if (row.Cells.front().Cell->HasState(kParHMergeCont))
        row.Cells.front().Cell->State().Exclude(kParHMergeCont);
    for (TRowWork::TCell& cw : row.Cells)
        if (cw.Cell->HasState(kParVMergeCont) && !cw.Cell->CellAbove())
            cw.Cell->State().Exclude(kParVMergeCont);
}

void TLXOTableLayout::PlaceCells(TRowWork& row, const std::vector<int32_t>& natural, int32_t share,
                                 int32_t rowWidth, bool useStored) {
    const int32_t n = static_cast<int32_t>(row.Cells.size());
    // The width a cell asks for by itself.
    auto ownWidth = [&](TParagraph* c) -> int32_t {
        int32_t value = 0;
        if (c->FindAttr(AttrCode::ColWidth, value)) {
            const int32_t w = DevX(value);
            return w < 1 ? share : w;
        }
        if (c->FindAttr(AttrCode::ColWidthPercent, value))
            return MulDiv(rowWidth, std::clamp(value, 0, 10000), 10000);
        return n == 1 ? rowWidth : share;
    };
    // A cell that finds no room left in the row still shows all its text:
    // it is clipped and laid out past the row's right edge at the width it
    // asks for, but at least its widest word with its paddings (and an
    // eighth of an inch), at most the row's width. A cell asking for no
    // width gets that least width too.
    const int32_t narrowest = std::max(1, F.ResX / 8);
    auto leastWidth = [&](TParagraph* c, int32_t i) -> int64_t {
        // Its widest word as measured now, not as the last pass found it.
        if (F.Engine && c->HasState(kParChanged))
            F.Engine->MeasureParagraph(F.Block, c, 0, INT32_MAX);
        const int64_t pads = int64_t{std::max(c->PaddingLeft, F.OnePixel)} +
                             std::max(c->PaddingRight, F.OnePixel) + RowEdgePaddings(row.Row, i, n);
        return std::max<int64_t>(int64_t{std::max(0, c->MinWidth())} + pads + 2 * F.OnePixel,
                                 narrowest);
    };
    const bool clip = !Option(Ex::lxoDontClipCells);
    bool overflow = false;
    int64_t sum = 0;
    int32_t x = 0;
    for (int32_t i = 0; i < n; ++i) {
        TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
        TParagraph* c = cw.Cell;
        c->State().Exclude(kParClipped);
        int64_t w = 0;
        const bool continuation = c->HasState(kParHMergeCont);
        if (continuation) {
            if (row.Row) row.Row->State().Include(kParMergedRight);
        } else if (natural[static_cast<size_t>(i)] > 0) {
            w = natural[static_cast<size_t>(i)];
        } else {
            const bool stored = useStored && c->MeasuredWidth() > 0;
            w = stored ? c->MeasuredWidth() : ownWidth(c);
            for (TParagraph* k = c->Next(); k && k->HasState(kParHMergeCont); k = k->Next())
                w += stored ? std::max(0, k->MeasuredWidth()) : ownWidth(k);
        }
        if (!continuation) {
            const int64_t least = leastWidth(c, i);
            if (w <= 0) w = least;
            if (clip && (overflow || sum + w > rowWidth)) {
                // Cut to the rest of the row while that holds the cell's
                // widest word; else clipped.
                const int64_t rest = std::max<int64_t>(0, rowWidth - sum);
                if (!overflow && rest >= std::min(w, least)) {
                    w = rest;
                } else {
                    w = std::min(std::max(w, least), std::max<int64_t>(rowWidth, least));
                    c->State().Include(kParClipped);
                }
                overflow = true;
            }
            // The page records hold 16-bit positions.
            if (x + w > kMaxRowExtent) w = std::max<int64_t>(kMaxRowExtent - x, narrowest);
        }
        w = std::clamp<int64_t>(w, 0, INT32_MAX / 4);
        cw.X = x;
        cw.Width = static_cast<int32_t>(w);
        sum += w;
        x = ClampInt(static_cast<int64_t>(x) + w);
        FCellWidths[c] = cw.Width;
        c->SetLayoutWidth(MulDiv(cw.Width, 1440, std::max(1, F.ResX)));
    }
}

void TLXOTableLayout::StartCellFlows(TRowWork& row, const TLXOFormatState& RowState) const {
    const int32_t n = static_cast<int32_t>(row.Cells.size());
    for (int32_t i = 0; i < n; ++i) {
        TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
        TLXOFormatState& f = cw.Flow;
        f = RowState;
        f.Par = cw.Cell;
        f.X = RowState.X + cw.X;
        f.Width = cw.Width;
        f.Y = row.TopY;
        f.CellNo = i + 1;
        f.LastLinePage = -1;
        f.LastLineIndex = -1;
        f.BoxPar = nullptr;
        f.Flags = static_cast<uint8_t>(RowState.Flags & ~(kFlowAbort | kFlowNewPage));
        f.PadLeft = i == 0 && row.Row ? row.Row->PaddingLeft : 0;
        f.PadRight = i == n - 1 && row.Row ? row.Row->PaddingRight : 0;
        f.PadTop = row.Row ? row.Row->PaddingTop : 0;
        f.PadBottom = row.Row ? row.Row->PaddingBottom : 0;
        RowHeights(cw.Cell, RowState, f);
    }
}

void TLXOTableLayout::MakeCellBoxes(TRowWork& row) {
    const int32_t n = static_cast<int32_t>(row.Cells.size());
    const size_t level = static_cast<size_t>(row.Level);
    TLXOVirtPage* page = F.GetPage(row.TopPage);
    TLXOPageArea* area = AreaOf(row.TopPage, row.TopArea);
    const int32_t areaLeft = area ? area->Left : 0;
    const int32_t areaTop = area ? area->Top : 0;
    const int32_t tableRight = FTableStack.empty() ? 0 : FTableStack.back()->Right;
    for (int32_t i = 0; i < n && page; ++i) {
        TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
        if (cw.Cell->HasState(kParVMergeCont)) continue;
        // A cell that continues a horizontal merge of a cell continuing a
        // vertical merge belongs to that merge's box above, as its owner
        // does.
        if (cw.Cell->HasState(kParHMergeCont)) {
            int32_t owner = i;
            while (owner > 0 &&
                   row.Cells[static_cast<size_t>(owner)].Cell->HasState(kParHMergeCont))
                --owner;
            if (row.Cells[static_cast<size_t>(owner)].Cell->HasState(kParVMergeCont)) continue;
        }
        TLXOPageLine rec;
        rec.Par = cw.Cell;
        rec.Flags = kLineCellBox | (cw.Cell->HasState(kParNotTarget) ? kLineNoTarget : 0u);
        const int64_t left = static_cast<int64_t>(areaLeft) + cw.Flow.X;
        int64_t width = cw.Width;
        if (i == n - 1 && !FTableStack.empty()) width = std::max<int64_t>(width, tableRight - left);
        rec.X = static_cast<uint16_t>(Clamp16(left));
        rec.Width = static_cast<uint16_t>(Clamp16(width));
        rec.Y = ClampInt(static_cast<int64_t>(areaTop) + row.TopY);
        rec.Height = 1;
        rec.CellNo = static_cast<int16_t>(std::min(i + 1, 32767));
        TLXOFormatBox box;
        box.Par = cw.Cell;
        box.Kind = rec.Flags;
        box.Page = row.TopPage;
        box.Area = row.TopArea;
        box.LineRef = page->AddLine(rec) + 1;
        cw.Box = static_cast<int32_t>(CellBoxes[level].size());
        CellBoxes[level].push_back(box);
    }
}

bool TLXOTableLayout::ContinueMergedCell(TRowWork& row, int32_t i) {
    TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
    TLXOParReformatParams* params = ReformatParamsOf(cw.Cell);
    if (!params) return false;
    cw.Continued = true;
    if (IsBelow(params->Page, params->Area, params->Y, cw.Flow.Page, cw.Flow.Area, cw.Flow.Y)) {
        cw.Flow.Page = params->Page;
        cw.Flow.Area = params->Area;
        cw.Flow.Y = params->Y;
        cw.Flow.LastLinePage = params->LastLinePage;
        cw.Flow.LastLineIndex = params->LastLineIndex;
    }
    return true;
}

bool TLXOTableLayout::FormatCell(TRowWork& row, int32_t i, TLXOFormatState& RowState, int32_t Level,
                                 bool ownNumbering) {
    TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
    TParagraph* c = cw.Cell;
    TLXOVirtPage* start = F.GetPage(cw.Flow.Page);
    cw.FirstRecord = start ? start->LineCount() : 0;
    const int32_t startPage = cw.Flow.Page;
    cw.Flow.Flags |= kFlowSinglePar;
    if (ownNumbering) {
        // The cell's lists count from their start; the lists around the
        // table go on after it as if it were not there.
        const TLXOFlowFormatter::TNumbering outside = F.SaveNumbering();
        F.RestoreNumbering(TLXOFlowFormatter::TNumbering());
        try {
            F.FormatParagraph(c, cw.Flow, RowState, Level + 1);
        } catch (...) {
            F.RestoreNumbering(outside);
            throw;
        }
        F.RestoreNumbering(outside);
    } else {
        F.FormatParagraph(c, cw.Flow, RowState, Level + 1);
    }
    cw.Flow.Flags &= static_cast<uint8_t>(~kFlowSinglePar);
    F.FinishFlow(cw.Flow);
    F.State = &RowState;
    cw.LaidOut = true;
    if (cw.Flow.Page == startPage) {
        TLXOVirtPage* p = F.GetPage(startPage);
        cw.EndRecord = p ? p->LineCount() : cw.FirstRecord;
    }
    if (!c->Lines().empty() &&
        static_cast<int64_t>(c->Lines().front().PageIndex) + F.PageOrigin > row.TopPage)
        FFirstLineOnNextPage = true;
    return !(cw.Flow.Flags & kFlowAbort);
}

void TLXOTableLayout::NoteMergeOwner(const TRowWork& row, int32_t i, TParagraph* last) {
    const TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
    const size_t level = static_cast<size_t>(row.Level);
    auto params = std::make_unique<TLXOParReformatParams>();
    params->Par = last;
    params->Page = cw.Flow.Page;
    params->Area = cw.Flow.Area;
    params->LineRef = cw.Box >= 0 ? CellBoxes[level][static_cast<size_t>(cw.Box)].LineRef : 0;
    params->Y = cw.Flow.Y;
    params->LastLinePage = cw.Flow.LastLinePage;
    params->LastLineIndex = cw.Flow.LastLineIndex;
    FOwners[last] = {cw.Cell, cw.Flow.Page == row.TopPage ? row.TopPage : -1, cw.FirstRecord,
                     cw.EndRecord};
    FParamsOf[last] = params.get();
    FParams.push_back(std::move(params));
}

void TLXOTableLayout::CloseRow(TRowWork& row, TLXOFormatState& RowState) {
    const size_t level = static_cast<size_t>(row.Level);
    const bool split = row.EndPage != row.TopPage || row.EndArea != row.TopArea;
    int32_t bottom = row.EndY;
    if (!split) {
        if (RowState.MinHeight > 0) bottom = std::max(bottom, row.TopY + RowState.MinHeight);
        if (RowState.MaxHeight > 0) bottom = std::min(bottom, row.TopY + RowState.MaxHeight);
    }
    AlignCells(row, bottom);
    TLXOPageArea* endArea = AreaOf(row.EndPage, row.EndArea);
    const int32_t bottomOnPage =
        ClampInt(static_cast<int64_t>(endArea ? endArea->Top : 0) + bottom);
    CloseList(CellBoxes[level], row.EndPage, row.EndArea, bottomOnPage, false, true);
    CellBoxes[level].clear();
    RowState.Page = row.EndPage;
    RowState.Area = row.EndArea;
    RowState.Y = bottom;
    F.State = &RowState;
}

void TLXOTableLayout::LayoutCells(TParagraph* FirstCell, TLXOFormatState& RowState, int32_t Level) {
    TRowWork row;
    row.Row = FirstCell ? FirstCell->Parent() : nullptr;
    row.TopPage = row.EndPage = RowState.Page;
    row.TopArea = row.EndArea = RowState.Area;
    row.TopY = row.EndY = RowState.Y;
    row.Level = static_cast<int32_t>(FTableStack.size());
    const size_t level = static_cast<size_t>(row.Level);
    if (CellBoxes.size() <= level) CellBoxes.resize(level + 1);
    CellBoxes[level].clear();
    for (TParagraph* c = FirstCell; c; c = c->Next()) {
        TRowWork::TCell cell;
        cell.Cell = c;
        row.Cells.push_back(cell);
    }
    const int32_t n = static_cast<int32_t>(row.Cells.size());
    if (n == 0) return;
    const int32_t rowWidth = std::max(0, RowState.Width);
    const TParagraph* table = row.Row ? row.Row->Parent() : nullptr;
    const bool nested = RowState.InNestedTable != 0;
    const bool outOfSums = table && table->HasState(kParOutOfWidthSums);
    const bool useStored = !nested && !outOfSums && !Option(Ex::lxoDisableAutosizeTables);

    // The widths: single-row tables with automatic widths give cells with
    // short text their text's width and the others share the rest; then
    // continuation bits without an owner go (a row's first cell continues
    // no horizontal merge, a cell with no cell above it no vertical one) and
    // the cells are placed side by side.
    std::vector<int32_t> natural(static_cast<size_t>(n), 0);
    const int32_t share = AutoCellWidths(row, rowWidth, natural);
    DropOwnerlessMergeBits(row);
    PlaceCells(row, natural, share, rowWidth, useStored);
    StartCellFlows(row, RowState);

    // The cell boxes, made before any cell is laid out so that a page end
    // inside one cell closes and carries all of them.
    MakeCellBoxes(row);

    FRows.push_back(&row);
    struct TPop {
        std::vector<TRowWork*>& stack;
        ~TPop() { stack.pop_back(); }
    } pop{FRows};

    // Every cell as a flow of its own, one level deeper.
    const bool ownNumbering = Option(Ex::lxofNestedNumberingInTableCells);
    for (int32_t i = 0; i < n && !F.Stop; ++i) {
        TRowWork::TCell& cw = row.Cells[static_cast<size_t>(i)];
        TParagraph* c = cw.Cell;
        if (c->HasState(kParHMergeCont)) continue;
        const bool content = c->Count() > 0 || c->FirstChild() != nullptr;
        // The last cell of a vertical merge goes on where its owner ended.
        if (!ContinueMergedCell(row, i) && c->HasState(kParVMergeCont) && !content) continue;
        if ((content || !c->HasState(kParVMergeCont)) &&
            !FormatCell(row, i, RowState, Level, ownNumbering)) {
            RowState.Flags |= kFlowAbort;
            return;
        }
        TParagraph* last = c->HasState(kParVMergeCont) ? nullptr : c->LastMergedCellBelow();
        if (last && !c->HasState(kParHMergeCont)) {
            // The owner of a vertical merge: its last cell goes on from here.
            cw.MergeOwner = true;
            NoteMergeOwner(row, i, last);
        } else {
            TrackMaxBottom(i);
        }
        RowState.LineCounter = std::max(RowState.LineCounter, cw.Flow.LineCounter);
        RowState.Flags |= static_cast<uint8_t>(cw.Flow.Flags & kFlowNewPage);
        if (cw.Flow.LastLinePage >= 0) {
            RowState.LastLinePage = cw.Flow.LastLinePage;
            RowState.LastLineIndex = cw.Flow.LastLineIndex;
        }
    }

    // The row's bottom: the lowest cell end; without a split the row's
    // minimum and exact heights apply.
    CloseRow(row, RowState);
}

void TLXOTableLayout::AlignCells(TRowWork& row, int32_t bottom) {
    TLXOVirtPage* page = F.GetPage(row.EndPage);
    TLXOPageArea* area = AreaOf(row.EndPage, row.EndArea);
    if (!page || !area) return;
    const int32_t bottomOnPage = ClampInt(static_cast<int64_t>(area->Top) + bottom);
    int32_t rowAlign = 0;
    if (row.Row) row.Row->FindAttr(AttrCode::VertAlignment, rowAlign);
    const bool ignore = Option(Ex::lxofIgnoreVertAlignment);
    auto shiftOf = [](int32_t align, int32_t free) {
        return align == 1 ? free / 2 : align == 2 ? free : 0;
    };
    for (TRowWork::TCell& cw : row.Cells) {
        if (cw.Flow.Page != row.EndPage || cw.Flow.Area != row.EndArea) continue;
        TLXOParReformatParams* params = cw.Continued ? ReformatParamsOf(cw.Cell) : nullptr;
        if (params) {
            // The owner of the merge reaches down to this row's bottom.
            auto owner = FOwners.find(cw.Cell);
            if (params->Page == row.EndPage)
                if (TLXOPageLine* box = page->LineAt(params->LineRef - 1))
                    box->Height =
                        static_cast<uint16_t>(Clamp16(static_cast<int64_t>(bottomOnPage) - box->Y));
            if (owner == FOwners.end() || owner->second.Page != row.EndPage || ignore) continue;
            int32_t align = rowAlign;
            owner->second.Owner->FindAttr(AttrCode::VertAlignment, align);
            const int32_t endY = cw.LaidOut ? cw.Flow.Y : params->Y;
            const int32_t shift = shiftOf(align, std::max(0, bottom - endY));
            if (shift <= 0 || cw.LaidOut) continue;
            for (int32_t k = owner->second.First; k < owner->second.End; ++k)
                if (TLXOPageLine* r = page->LineAt(k))
                    if (!(r->IsCellBox() && r->Par == owner->second.Owner))
                        r->Y = ClampInt(static_cast<int64_t>(r->Y) + shift);
            continue;
        }
        if (!cw.LaidOut || cw.MergeOwner || row.EndPage != row.TopPage || cw.EndRecord <= 0)
            continue;
        const int32_t free = std::max(0, bottom - cw.Flow.Y);
        int32_t align = rowAlign;
        cw.Cell->FindAttr(AttrCode::VertAlignment, align);
        const int32_t shift = ignore ? 0 : shiftOf(align, free);
        if (shift > 0) {
            bool first = true;
            for (int32_t k = cw.FirstRecord; k < cw.EndRecord; ++k) {
                TLXOPageLine* r = page->LineAt(k);
                if (!r) continue;
                if (first && r->Par == cw.Cell && !r->IsBox() && r->LineNo == 0) {
                    r->Height = static_cast<uint16_t>(Clamp16(int64_t{r->Height} + shift));
                    r->Baseline = static_cast<uint16_t>(Clamp16(int64_t{r->Baseline} + shift));
                    first = false;
                    continue;
                }
                r->Y = ClampInt(static_cast<int64_t>(r->Y) + shift);
            }
        }
        // The cell's box is closed at the row's bottom, so the free space
        // below its content lies inside the box: nothing is added below it
        // (painters draw a box to Height + Below).
    }
}

}  // namespace richtext
