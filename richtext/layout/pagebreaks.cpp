// Where paragraphs go on the pages: forced page breaks, section starts and
// page numbering, keep with next (classic, for headings and with look-ahead),
// keep together with widow and orphan control, and report bands.
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/flow.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tablelayout.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Keep together, widows and orphans stay off while repeated table rows are
// laid out (their reserved bottom is -100,000).
constexpr int32_t kRepeatedRowsReserve = -99000;

using O = TLXOFormatOption;
using OX = TLXOFormatOptionEx;

bool IsBand(const TParagraph* p) {
    return p->ParType() >= kParTypeReportGroup && p->ParType() <= kParTypeReportFooter;
}

int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

uint16_t Clamp16(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// ParFlags of a paragraph's named style.
int32_t StyleParFlags(TParagraph* p) {
    TLXOTextStyle* style = p->GetNamedStyle();
    return style ? style->GetAttrInherited(AttrCode::ParFlags, 0) : 0;
}

// The paragraph asks for a break before itself (without the table rule).
bool OwnPageBreak(TParagraph* p) {
    if (p->HasState(kParPageBreak)) return true;
    if (StyleParFlags(p) & kParFlagBreakBefore) return true;
    if (TParagraph* prev = p->Prev()) {
        int32_t own = 0;
        prev->FindAttr(AttrCode::ParFlags, own);
        if ((own | StyleParFlags(prev)) & kParFlagBreakAfter) return true;
    }
    return false;
}

bool AsksPageBreak(TParagraph* p) {
    if (OwnPageBreak(p)) return true;
    // The first row of a table answers with its table.
    TParagraph* parent = p->Parent();
    return p->ParType() == kParTypeRow && parent && parent->ParType() == kParTypeTable &&
           parent->FirstRow() == p && OwnPageBreak(parent);
}

// A paragraph that holds nothing but range and code objects (a heading's
// bookmark or merge field, say), or nothing at all.
bool EmptyForOutline(TParagraph* p) {
    if (p->IsTableOrRowPar()) return false;
    for (int32_t i = 0; i < p->Count(); ++i) {
        const TLXOTextObj* obj = p->HasObjectAt(i) ? p->ObjectAt(i) : nullptr;
        if (!obj) return false;
        switch (obj->Type) {
            case TLXOTextObjType::lxoobjMergeField:
            case TLXOTextObjType::lxoobjHyperlink:
            case TLXOTextObjType::lxoobjBookmark:
            case TLXOTextObjType::lxoobjTextProtection:
            case TLXOTextObjType::lxoobjSPANStyle:
            case TLXOTextObjType::lxoobjCode:
                break;
            default:
                return false;
        }
    }
    return true;
}

// Whether the lines a paragraph's text height is summed from are those of
// its text, for it and every paragraph within it (cells, nested paragraphs
// and tables): one with text but no lines has not been laid out yet, and
// one changed since its lines were made (to be measured again, or its
// lines out of date) still has the lines of its old text.
bool HeightKnown(const TParagraph* p) {
    for (const TParagraph* q = p; q && (q == p || p->ContainsPar(q)); q = q->NextPar()) {
        if (q->IsTableOrRowPar()) continue;
        if (q->Lines().empty()) {
            if (q->Count() > 0) return false;
        } else if (q->HasState(kParChanged) || q->HasState(kParLinesOutdated)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool TLXOFlowFormatter::LabelsActive() const {
    return Doc && Doc->LabelDef() && Doc->LabelDef()->GetActive();
}

int64_t TLXOFlowFormatter::PendingRoom() const {
    return LinePending ? static_cast<int64_t>(FPend.Height) + FPend.Extra + PendingSpaceBelow : 0;
}

bool TLXOFlowFormatter::InTableFlow(const TParagraph* Par) const {
    return (State && (State->CellNo > 0 || State->BoxPar)) || Par->Row() != nullptr;
}

int32_t TLXOFlowFormatter::BandHeight(int32_t Type) {
    switch (Type) {
        case kParTypeLevelA:
            return 250;
        case kParTypeLevelB:
        case kParTypeLevelC:
            return 200;
        case kParTypeReportGroup:
        case kParTypeReportHeader:
        case kParTypeReportData:
        case kParTypeReportFooter:
            return 300;
        default:
            return 0;
    }
}

// ---- Forced page breaks ----

bool TLXOFlowFormatter::PageBreakBefore(TParagraph* Par) {
    if (SpecialText || !Par || !AsksPageBreak(Par)) return false;
    // Tables and their rows make their own breaks.
    if (Par->IsTableOrRowPar() || InTableFlow(Par) || !State) return true;
    TLXOFormatState& st = *State;
    if (Par == PassStart) {
        if (TLXOVirtPage* page = CurrentPage()) page->ForcedBreak = true;
        return true;
    }
    StopPar = Par;
    StopPos = 0;
    CurPar = Par;
    // The page begins with the paragraph: its space before goes, and keep
    // together cannot move it any further.
    FDropSpacePar = Par;
    if (Doc) {
        if (Par->HasState(kParSectionStart) && Par->SectionID != 0) {
            Doc->SetActiveSectionID(static_cast<int32_t>(Par->SectionID));
            Doc->SectionStartPage = 0;
        } else if (LabelsActive()) {
            Doc->SectionStartPage = 0;
        }
        Doc->FloatingObjects.clear();
    }
    const int32_t before = st.Page;
    if (LabelsActive())
        NewColumnOrPage(true);
    else
        NewPage();
    if (st.Page != before) {
        if (TLXOVirtPage* page = CurrentPage()) {
            page->ForcedBreak = true;
            page->FirstPar = Par;
        }
    }
    return true;
}

// ---- Section starts ----

void TLXOFlowFormatter::ApplySectionStart(TParagraph* Par, bool InRepeat) {
    if (SpecialText || !Doc || !Par || !State) return;
    if (!Par->HasState(kParSectionStart) || Par->SectionID == 0) return;
    TLXOFormatState& st = *State;
    const int32_t id = static_cast<int32_t>(Par->SectionID);
    Doc->SetActiveSectionID(id);
    TLXORTFSectionProps* setup = Doc->GetSectionProps(id);
    const uint8_t select = setup ? setup->Select() : 0;
    TLXOVirtPage* page = CurrentPage();
    const bool breaks = page && AsksPageBreak(Par);
    if ((select & kSelectResetPageNumber) ||
        Doc->HasFormatOption(OX::lxofSectionsRestartPageNumbers)) {
        PageCounter = 1;
        if (breaks) page->PageNo = 1;
    }
    SectionPageCounter = 1;
    if (breaks) page->SecondIndex = 1;
    if (select & kSelectResetOutline) {
        FNumbering.Simple = 0;
        std::fill(std::begin(FNumbering.Levels), std::end(FNumbering.Levels), 0);
    }
    Doc->SectionStartPage = Par->Prev() ? st.Page : 0;
    if (LabelsActive() && page) {
        if (!InRepeat) page->SectionID = id;
        const bool empty =
            page->LineCount() == 0 || (page->LineCount() == 1 && page->LineAt(0)->IsBox());
        if (empty && Block) {
            Block->InitPage(page, st.Page + 1);
            if (TLXOPageArea* area = CurrentArea()) st.Width = area->Width;
        }
    }
    if (Par->HasState(kParRestartPageNumbers)) {
        PageOrigin = st.Page;
        if (page) page->PageNumberOrigin = PageOrigin;
    }
}

// ---- Keep with next ----

void TLXOFlowFormatter::FitKeepChain(int64_t V) {
    TLXOFormatState& st = *State;
    const int64_t usable = AreaUsableHeight();
    // A chain taller than the area cannot be kept: it stays where it is. A
    // chain at the area's top has all the room there is: the page is marked
    // as when the chain was moved there, so a pass that begins at its first
    // paragraph decides the rest of the page as one that came from above.
    if (V + st.ReservedBottom > usable || st.Y <= 0) {
        KeepNPage = st.Page;
        return;
    }
    if (usable - 2 * OnePixel < V + st.Y + st.ReservedBottom) {
        NewColumnOrPage(true);
        if (Stop) return;
        KeepNPage = st.Page;
    }
}

void TLXOFlowFormatter::KeepWithNext(TParagraph* Par) {
    if (!Doc || Doc->HasFormatOption(OX::lxofIgnoreKeepN) ||
        Doc->HasFormatOption(OX::lxofNewKeepNSupport))
        return;
    TLXOFormatState& st = *State;
    auto inChain = std::find(FKeepChain.begin(), FKeepChain.end(), Par);
    if (!Par->GetKeep(true)) {
        KeepNPage = -1;
        FKeepChain.clear();
        return;
    }
    // The rest of a chain already looked at; at the area's top it marks the
    // page as its first paragraph there would.
    if (inChain != FKeepChain.end()) {
        if (st.Y <= 0) KeepNPage = st.Page;
        return;
    }
    FKeepChain.clear();
    if (KeepNPage == st.Page) return;

    const int64_t usable = AreaUsableHeight();
    auto height = [&](TParagraph* p) -> int64_t {
        if (!HeightKnown(p)) KeepNHeightsUnknown = true;
        return p->GetTextHeight(true);
    };
    int64_t V = height(Par);
    FKeepChain.push_back(Par);
    const bool rowsCount = !Doc->HasFormatOption(OX::lxofDontIgnoreKeepNInTable);
    for (TParagraph* next = Par->Next(); next && V + st.ReservedBottom < usable;
         next = next->Next()) {
        V += height(next);
        FKeepChain.push_back(next);
        if (next->ParType() == kParTypeTable) {
            TParagraph* row = next->FirstRow();
            if (!next->GetKeep(true) && !(rowsCount && row && row->GetKeep(true))) break;
        } else if (!next->GetKeep(true)) {
            break;
        }
    }
    FitKeepChain(V + PendingRoom() +
                 std::max(0, ToDeviceY(Par->GetAttrInherited(AttrCode::SpaceBefore, 0))));
}

bool TLXOFlowFormatter::RowKeepsWithNext(TParagraph* Row) {
    if (!Doc || !State || SpecialText || !Row || Doc->HasFormatOption(OX::lxofIgnoreKeepN) ||
        Doc->HasFormatOption(OX::lxofNewKeepNSupport) ||
        Doc->HasFormatOption(OX::lxofDontIgnoreKeepNInTable) || !Row->GetKeep(true))
        return false;
    // What follows: the next row that is laid out, after the last one the
    // paragraph after the table (of a table its first row).
    TParagraph* next = Row->Next();
    while (next && (next->ParType() != kParTypeRow || next->HasState(kParHidden) ||
                    next->HasState(kParHiddenRow)))
        next = next->Next();
    if (!next) {
        TParagraph* table = Row->Parent();
        next = table && table->ParType() == kParTypeTable ? table->Next() : nullptr;
        if (next && next->ParType() == kParTypeTable) next = next->FirstRow();
    }
    if (!next) return false;
    if (!HeightKnown(Row) || !HeightKnown(next)) KeepNHeightsUnknown = true;
    const TLXOFormatState& st = *State;
    const int64_t V = static_cast<int64_t>(Row->GetTextHeight(true)) + next->GetTextHeight(true);
    const int64_t usable = AreaUsableHeight();
    // Taller than the area: the pair cannot be kept anyway.
    if (V + st.ReservedBottom > usable) return false;
    return usable - 2 * OnePixel < V + st.Y + st.ReservedBottom;
}

void TLXOFlowFormatter::KeepOutlineWithNext(TParagraph* Par) {
    if (!Doc || !Doc->HasFormatOption(OX::lxofKeepOutlineWithNext)) return;
    if (Par->GetAttrInherited(AttrCode::ParIsOutline, 0) == 0) return;
    TLXOFormatState& st = *State;
    if (KeepNPage == st.Page) return;
    const int64_t usable = AreaUsableHeight();
    int64_t V = Par->GetTextHeight(true);
    if (!HeightKnown(Par)) KeepNHeightsUnknown = true;
    TParagraph* next = Par->NextPar();
    for (; next && EmptyForOutline(next) && V < usable; next = next->NextPar())
        V += next->GetTextHeight(true);
    if (next && V < usable) {
        if (!HeightKnown(next)) KeepNHeightsUnknown = true;
        if (next->ParType() == kParTypeTable) {
            if (TParagraph* row = next->FirstRow()) {
                V += row->GetTextHeight(true);
                if (row->HasState(kParHeaderRow) && row->Next())
                    V += row->Next()->GetTextHeight(true);
            }
        } else {
            const auto& lines = next->Lines();
            const size_t n = std::min<size_t>(
                lines.size(), static_cast<size_t>(std::max(0, Doc->OutlineKeepLines)));
            for (size_t i = 0; i < n; ++i) V += lines[i].Height;
        }
    }
    FitKeepChain(V + PendingRoom() +
                 std::max(0, ToDeviceY(Par->GetAttrInherited(AttrCode::SpaceBefore, 0))));
}

void TLXOFlowFormatter::KeepNextCheck(TParagraph* Par, int32_t Level) {
    if (!Doc || !Doc->HasFormatOption(OX::lxofNewKeepNSupport)) return;
    if (Level != 0 || SpecialText || !State) return;
    TLXOFormatState& st = *State;
    if (!Par->GetKeep(true)) {
        KeepNPage = -1;
        return;
    }
    KeepNMet = true;
    if (!KeepNHeights || st.Y <= 0) return;
    if (Par->Prev() && Par->Prev()->GetKeep(true)) return;
    if (KeepNPage == st.Page) return;
    const int64_t usable = AreaUsableHeight();
    int64_t sum = 0;
    for (TParagraph* p = Par; p && sum < usable; p = p->Next()) {
        auto it = KeepNHeights->find(p);
        if (it != KeepNHeights->end()) sum += it->second;
        if (!p->GetKeep(true)) break;
    }
    // The paragraph starts below the line still pending above it.
    const int64_t y = st.Y + PendingRoom();
    if (sum > 0 && y + sum >= usable - ResY / 3) {
        StopPar = Par;
        StopPos = 0;
        CurPar = Par;
        NewColumnOrPage(true);
        if (Stop) return;
        KeepNPage = st.Page;
    }
}

// ---- The rules before a paragraph ----

void TLXOFlowFormatter::ApplyBreakRules(TParagraph* Par, int32_t Level) {
    KeepNextCheck(Par, Level);
    if (Stop) return;
    if (!Par->IsTableOrRowPar()) {
        PageBreakBefore(Par);
        if (Stop) return;
        ApplySectionStart(Par, false);
    }
    if (!InTableFlow(Par) && !Par->IsTableOrRowPar()) {
        KeepWithNext(Par);
        if (Stop) return;
        KeepOutlineWithNext(Par);
    }
}

// ---- Keep together, widows and orphans ----

void TLXOFlowFormatter::LayOutKept(TParagraph* Par, int32_t Level, bool& Restart) {
    TLXOFormatState& st = *State;
    CurPar = Par;
    StopPar = Par;
    StopPos = 0;
    // A paragraph started again after its floating objects moved keeps the
    // rules it was given.
    if (FRulesPar != Par) {
        FRulesPar = Par;
        ApplyBreakRules(Par, Level);
        if (Stop) return;
        CurPar = Par;
        StopPar = Par;
        StopPos = 0;
    }
    if (IsBand(Par) && !(Par->IsTableOrRowPar())) {
        LayOutBand(Par, Level);
        return;
    }
    const bool ignoreKeep = Doc && Doc->HasFormatOption(OX::lxofIgnoreKeep);
    const bool widows = Doc && Doc->HasFormatOption(OX::lxofAvoidWidows);
    const bool orphans = Doc && Doc->HasFormatOption(OX::lxofAvoidOrphans);
    const bool active =
        !SpecialText && !Par->IsTableOrRowPar() && !InTableFlow(Par) &&
        ((st.ReservedBottom >= kRepeatedRowsReserve && !ignoreKeep) || widows || orphans);
    TLXOVirtPage* page = CurrentPage();
    if (!active || !page) {
        LayOutParagraph(Par, Level, Restart);
        return;
    }
    const bool keep = !ignoreKeep && FDropSpacePar != Par && Par->GetKeep(false);

    // What the paragraph may have to give back.
    const TLXOFormatState saved = st;
    const int32_t lines = page->LineCount();
    const int32_t images = page->GetImageCount();
    const int32_t usedBottom = page->UsedBottom, usedRight = page->UsedRight;
    const bool pending = LinePending;
    const TLXOPageLine pendingLine = Line;
    const TPendingLine pend = FPend;
    const int32_t pendingBelow = PendingSpaceBelow;
    const int32_t counter = PageCounter, sectionCounter = SectionPageCounter;
    const int32_t origin = PageOrigin, keepNPage = KeepNPage;
    const size_t bookmarks = Bookmarks.size();
    const bool keepChain = !FKeepChain.empty();

    LayOutParagraph(Par, Level, Restart);
    if (Restart || Stop) return;
    const auto& L = Par->Lines();
    const size_t n = L.size();
    // The page of line I; the last line is still pending on its page.
    auto pageOf = [&](size_t i) -> int64_t {
        if (LinePending && Line.Par == Par && FPend.ParLine == static_cast<int32_t>(i))
            return FPend.Page;
        return static_cast<int64_t>(L[i].PageIndex) + PageOrigin;
    };
    if (n == 0 || st.Page != saved.Page + 1 || pageOf(0) == pageOf(n - 1)) return;
    const bool again = keep || (widows && n > 1 && pageOf(0) != pageOf(1));
    const bool orphan = !again && orphans && n > 1 && pageOf(n - 1) != pageOf(n - 2);
    if (!again && !orphan) return;
    const int32_t orphanStart = static_cast<int32_t>(L[n - 2].StartPos);

    // Roll back: the next page is emptied, this page cut back to where the
    // paragraph began.
    if (TLXOVirtPage* next = GetPage(saved.Page + 1)) {
        next->SetLineCount(0);
        next->ClearImages();
        next->UsedBottom = 0;
        next->UsedRight = 0;
    }
    page = GetPage(saved.Page);
    if (!page) return;
    page->SetLineCount(lines);
    page->TruncateImages(images);
    page->UsedBottom = usedBottom;
    page->UsedRight = usedRight;
    if (saved.LastLinePage == saved.Page) {
        if (TLXOPageLine* last = page->LineAt(saved.LastLineIndex)) {
            last->NextLine = 0;
            last->Flags &= ~kLinePageEnd;
        }
    }
    st = saved;
    LinePending = pending;
    Line = pendingLine;
    FPend = pend;
    PendingSpaceBelow = pendingBelow;
    PageCounter = counter;
    SectionPageCounter = sectionCounter;
    PageOrigin = origin;
    KeepNPage = keepNPage;
    if (!keepChain) FKeepChain.clear();
    if (Bookmarks.size() > bookmarks) Bookmarks.resize(bookmarks);
    Par->Lines().clear();
    CurPar = Par;
    StopPar = Par;
    StopPos = 0;

    // Laid out once more, and then left as it falls.
    if (again) {
        NewPage();
        if (Stop) return;
        LayOutParagraph(Par, Level, Restart);
        return;
    }
    FForcedBreakPar = Par;
    FForcedBreakPos = orphanStart;
    LayOutParagraph(Par, Level, Restart);
    FForcedBreakPar = nullptr;
    FForcedBreakPos = -1;
}

// ---- Repeated table rows ----

TParagraph* TLXOFlowFormatter::FlowTable(const TLXOFormatState& Flow) {
    TParagraph* p = Flow.BoxPar ? Flow.BoxPar : Flow.Par;
    if (!p) return nullptr;
    return p->ParType() == kParTypeTable ? p : p->Table();
}

TParagraph* TLXOFlowFormatter::FlowRow(const TLXOFormatState& Flow) {
    TParagraph* p = Flow.BoxPar ? Flow.BoxPar : Flow.Par;
    if (!p) return nullptr;
    return p->ParType() == kParTypeRow ? p : p->Row();
}

int32_t TLXOFlowFormatter::LayOutRepeatedRows(TParagraph* Table, bool Footer,
                                              const TLXOFormatState& Flow) {
    if (!Tables || !Table) return Flow.Y;
    // Header rows repeat at most three deep; the row being laid out is not
    // repeated above itself.
    constexpr int32_t kMaxHeaderRows = 3;
    TParagraph* current = FlowRow(Flow);
    std::vector<TParagraph*> rows;
    for (TParagraph* r = Table->FirstChild(); r; r = r->Next()) {
        if (r->ParType() != kParTypeRow || r->HasState(kParHidden)) continue;
        if (Footer ? r->HasState(kParFooterRow)
                   : (r->HasState(kParHeaderRow) && !r->HasState(kParFooterRow) && r != current))
            rows.push_back(r);
        if (!Footer && static_cast<int32_t>(rows.size()) == kMaxHeaderRows) break;
    }
    if (rows.empty()) return Flow.Y;

    // The table's edges from its box record.
    TLXOFormatState rs = Flow;
    for (auto it = Tables->Boxes.rbegin(); it != Tables->Boxes.rend(); ++it) {
        if (it->Par != Table || it->Kind != kLineTableBox) continue;
        TLXOVirtPage* boxPage = GetPage(it->Page);
        const TLXOPageLine* rec = boxPage ? boxPage->LineAt(it->LineRef - 1) : nullptr;
        const TLXOPageArea* boxArea = boxPage ? boxPage->Area(it->Area) : nullptr;
        if (rec && boxArea) {
            rs.X = rec->X - boxArea->Left;
            rs.Width = rec->Width;
        }
        break;
    }
    rs.ReservedBottom = -100000;
    rs.Flags = static_cast<uint8_t>(rs.Flags & ~(kFlowHeaderRows | kFlowFooterRows | kFlowNewPage));
    rs.BoxPar = nullptr;
    rs.PadLeft = rs.PadRight = rs.PadTop = rs.PadBottom = 0;
    rs.MinHeight = rs.MaxHeight = 0;
    rs.CellNo = 0;
    rs.Par = Table;

    // The interrupted flow's working values.
    TLXOFormatState* state = State;
    const TLXOParMetrics metrics = Metrics;
    TParagraph* curPar = CurPar;
    TParagraph* stopPar = StopPar;
    const int32_t stopPos = StopPos;
    const bool pending = LinePending;
    const TLXOPageLine line = Line;
    const TPendingLine pend = FPend;
    const int32_t below = PendingSpaceBelow;
    const int32_t rowRoom = FRowRoom;
    const int32_t level = CurLevel;
    const auto cellBoxes = Tables->CellBoxes;
    const bool inFooter = Tables->InRepeatedFooter;
    LinePending = false;

    // A copy on a later page must not move the rows' caret and page there.
    std::optional<TLXOKeptRowLines> kept(std::in_place, rows);
    TLXOVirtPage* page = GetPage(rs.Page);
    const int32_t first = page ? page->LineCount() : 0;
    auto restore = [&]() {
        kept.reset();
        State = state;
        Metrics = metrics;
        CurPar = curPar;
        StopPar = stopPar;
        StopPos = stopPos;
        LinePending = pending;
        Line = line;
        FPend = pend;
        PendingSpaceBelow = below;
        FRowRoom = rowRoom;
        CurLevel = level;
        Tables->CellBoxes = cellBoxes;
        Tables->InRepeatedFooter = inFooter;
    };
    try {
        Tables->InRepeatedFooter = Footer;
        for (TParagraph* r : rows) {
            if (Stop || rs.Page != Flow.Page) break;
            Tables->LayoutRow(r, rs, std::max(1, level));
        }
        State = &rs;
        if (LinePending) EmitLine(PendingSpaceBelow);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Repeated rows take neither the caret nor hit tests.
    if (page)
        for (int32_t i = first; i < page->LineCount(); ++i) page->LineAt(i)->Flags |= kLineNoTarget;
    return rs.Page == Flow.Page ? rs.Y : Flow.Y;
}

// ---- Report bands ----

void TLXOFlowFormatter::LayOutBand(TParagraph* Par, int32_t Level) {
    TLXOFormatState& st = *State;
    CurPar = Par;
    StopPar = Par;
    StopPos = 0;
    if (LinePending) EmitLine(PendingSpaceBelow);
    if (Stop) return;
    Par->LinesBefore = st.LineCounter;
    Par->Lines().clear();
    Par->State().Exclude(kParLinesOutdated);
    const int32_t height = std::max(1, ToDeviceY(BandHeight(Par->ParType())));

    // Writes a band record of height H at the flow's y; the first one is the
    // band paragraph's line.
    auto place = [&](int32_t h, uint32_t flags, bool first) {
        if (st.Y > 0 && static_cast<int64_t>(st.Y) + h + st.ReservedBottom > AreaUsableHeight()) {
            NewColumnOrPage(true);
            if (Stop) return;
        }
        TLXOVirtPage* page = CurrentPage();
        if (!page) return;
        TLXOPageArea* area = CurrentArea();
        TLXOPageLine rec;
        rec.Par = Par;
        rec.Flags = flags;
        rec.X = 0;
        rec.Width = Clamp16(page->DevWidth);
        rec.Height = Clamp16(h);
        rec.Y = ClampInt(static_cast<int64_t>(area ? area->Top : 0) + st.Y);
        const int32_t index = page->AddLine(rec);
        if (first) {
            TLXOParLine pl;
            pl.StartPos = 0;
            pl.CharCount = Par->Count();
            pl.Height = Clamp16(h);
            pl.PageIndex = static_cast<decltype(pl.PageIndex)>(st.Page - PageOrigin);
            pl.PageLineRef = static_cast<decltype(pl.PageLineRef)>(index + 1);
            Par->Lines().push_back(pl);
            ++st.LineCounter;
        }
        st.Y = ClampInt(static_cast<int64_t>(st.Y) + h);
        page->UsedBottom =
            std::max(page->UsedBottom, ClampInt(static_cast<int64_t>(rec.Y) + rec.Height));
    };
    place(height, kLineBand, true);
    if (Stop) return;

    // The band's children follow below it, without the enclosing cell's
    // paddings unless the band is a cell itself.
    if (!Par->HasState(kParHiddenRow) && Par->FirstChild()) {
        TParagraph* box = st.BoxPar;
        const int32_t pads[4] = {st.PadLeft, st.PadTop, st.PadRight, st.PadBottom};
        if (!Par->HasState(kParCell)) {
            st.BoxPar = nullptr;
            st.PadLeft = st.PadTop = st.PadRight = st.PadBottom = 0;
        }
        FormatParagraph(Par->FirstChild(), st, st, Level + 1);
        State = &st;
        st.BoxPar = box;
        st.PadLeft = pads[0];
        st.PadTop = pads[1];
        st.PadRight = pads[2];
        st.PadBottom = pads[3];
        if (Stop) return;
    }
    if (Par->ParType() == kParTypeReportGroup) {
        if (LinePending) EmitLine(PendingSpaceBelow);
        if (Stop) return;
        place(HalfGroupCloseBand ? std::max(1, height / 2) : height, kLineBand | kLineGroupClose,
              false);
    }
}

}  // namespace richtext
