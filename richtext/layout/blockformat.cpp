// Block formatting: complete and partial passes over a text block, the set-up
// of every body page (size, margins, header and footer), the layout of
// headers and footers on a page of their own, and the moves of a flow to the
// next text area or page.
#include "richtext/layout/blockformat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/system/graphtypes.h"
#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/printparam.h"
#include "richtext/layout/tablelayout.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using platform::MulDiv;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;
using P = TLXOPrintHeaderFooter;

// The largest number of pages GetPage makes in one call.
constexpr int32_t kMaxNewPages = 1000000;
// The room (twips) below which the margins of a page are dropped.
constexpr int32_t kMinTextHeight = 200;
// The gap (twips) between a footer and the text above it.
constexpr int32_t kFooterGap = 57;

int32_t LayoutRes(const TLXORTFDataBlock* block, bool vertical) {
    const TLXORTFProps* props = block->Props();
    const int32_t r = props ? (vertical ? props->ResolutionY() : props->ResolutionX()) : 0;
    return r > 0 ? r : 600;
}

// One screen pixel in layout units, rounded up from about half a unit.
int32_t OnePixelOf(int32_t resX) {
    const int32_t screen = platform::ScreenPixelsPerInch();
    if (screen <= 0) return 1;
    return std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(static_cast<double>(resX) / screen + 0.49)));
}

// Holds the style collection's format lock for the scope of a formatting
// call, released also when a pass fails.
class TStyleLock {
  public:
    explicit TStyleLock(TLXORTFStyleCollection* styles) : FStyles(styles) {
        if (FStyles && !FStyles->FormatLock()) {
            FStyles->SetFormatLock(true);
            FOwned = true;
        }
    }
    ~TStyleLock() {
        try {
            if (FOwned) FStyles->SetFormatLock(false);
        } catch (...) {
        }
    }
    TStyleLock(const TStyleLock&) = delete;
    TStyleLock& operator=(const TStyleLock&) = delete;

  private:
    TLXORTFStyleCollection* FStyles;
    bool FOwned = false;
};

// Sets a flag for its scope; cleared also when the scope is left by an
// error.
class TFlagScope {
  public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

  private:
    bool& FFlag;
};

void FreePages(TLXOVirtPageList& list) {
    for (int32_t i = 0; i < list.Count(); ++i)
        if (TLXOVirtPage* p = list.GetPage(i)) p->ClearImages();
    list.Clear();
}

// Centres the lines of every page on the page's whole height.
void CenterPagesVertically(TLXOVirtPageList& pages, int32_t resY) {
    for (int32_t i = 0; i < pages.Count(); ++i) {
        TLXOVirtPage* page = pages.GetPage(i);
        if (!page || page->LineCount() == 0) continue;
        int64_t top = INT64_MAX, bottom = INT64_MIN;
        for (int32_t k = 0; k < page->LineCount(); ++k) {
            const TLXOPageLine* l = page->LineAt(k);
            top = std::min<int64_t>(top, l->Y);
            bottom = std::max<int64_t>(bottom, static_cast<int64_t>(l->Y) + l->Height);
        }
        const int64_t height = MulDiv(page->PageHeight, resY, 1440);
        const int64_t shift64 = (height - (bottom - top)) / 2 - top;
        if (shift64 == 0 || shift64 > INT32_MAX / 2 || shift64 < -(INT32_MAX / 2)) continue;
        const int32_t shift = static_cast<int32_t>(shift64);
        for (int32_t k = 0; k < page->LineCount(); ++k) page->LineAt(k)->Y += shift;
        for (int32_t k = 0; k < page->GetImageCount(); ++k) page->GetImage(k)->Y += shift;
    }
}

void SortBookmarks(std::vector<std::pair<std::string, int32_t>>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The first page a partial pass may start at, at or before FromPage: one
// that begins with the first line of a top-level paragraph (else the lines
// above it on the page would be lost; and a pass walks on from its start
// through the start's siblings only, so one begun at a nested paragraph
// would leave the paragraphs after its parent where they were). Returns that
// paragraph, with FromPage moved to its page; nullptr, with FromPage 0, when
// there is none.
TParagraph* PartialPassStart(TLXOVirtPageList& pages, int32_t& FromPage) {
    if (FromPage <= 1) {
        FromPage = 0;
        return nullptr;
    }
    TParagraph* start = nullptr;
    int32_t i = FromPage;
    for (; i > 1; --i) {
        TLXOVirtPage* p = pages.GetPage(i);
        TParagraph* first = nullptr;
        uint32_t line = 0;
        if (p && p->FirstPar && p->FirstTextPos(first, line) && line == 0 && first &&
            !first->Parent() && !first->IsTableOrRowPar()) {
            start = first;
            break;
        }
    }
    FromPage = start ? i : 0;
    return start;
}

// Makes the bookmark list a pass found the block's current one. A partial
// pass stands for its pages From..To only: the bookmarks of the pages it
// keeps come from the previous list.
void TakePassBookmarks(TLXORTFDataBlock* block, std::vector<std::pair<std::string, int32_t>>& found,
                       bool partial, int32_t from, int32_t to) {
    const auto& previous = block->BookmarkPages[block->CurrentBookmarkList & 1];
    auto& list = block->BookmarkPages[(block->CurrentBookmarkList + 1) & 1];
    std::vector<std::pair<std::string, int32_t>> next;
    if (partial)
        for (const auto& e : previous)
            if (e.second < from || e.second >= to) next.push_back(e);
    for (auto& e : found)
        if (!partial || (e.second >= from && e.second < to)) next.push_back(std::move(e));
    list = std::move(next);
    SortBookmarks(list);
    block->CurrentBookmarkList = (block->CurrentBookmarkList + 1) & 1;
    block->StopPar = nullptr;
    block->StopPos = 0;
}

// The section a pass starts in: Start's own when it begins one (or labels
// are printed), none otherwise; the floating objects are forgotten.
void StartPassSection(TLXORTFDataCollection* doc, TParagraph* start) {
    const bool newSection = start->HasState(kParSectionStart) && start->SectionID != 0;
    const bool labels = doc->LabelDef() && doc->LabelDef()->GetActive();
    if (newSection || labels) {
        doc->SetActiveSectionID(static_cast<int32_t>(start->SectionID));
        doc->SectionStartPage = 0;
    } else {
        doc->SetActiveSectionID(0);
        doc->SectionStartPage = -1;
    }
    doc->FloatingObjects.clear();
}

// Lays the block out from Start on page FromPage with the pass's formatter.
void RunPass(TLXORTFDataBlock* block, TLXOBlockFormatter& f, TParagraph* start, int32_t FromPage,
             bool body) {
    TLXORTFDataCollection* doc = block->Document();
    if (!block->FormattingSpecial) StartPassSection(doc, start);
    TLXOFormatState state;
    state.Par = start;
    state.Page = std::max(FromPage, 0);
    TLXOVirtPage* first = block->GetPage(state.Page);
    state.Width = first && first->Area(0) ? first->Area(0)->Width : 0;
    state.LastLineIndex = -1;
    state.LastLinePage = -1;
    doc->TraceFormat(3, std::string());
    if (block->FormattingSpecial && first && first->Area(0)) first->Area(0)->Top = 0;
    if (!body && first) {
        first->SetLineCount(0);
        first->ClearImages();
    }
    // A request for layout that comes while the pass runs stays.
    block->NeedsLayout = false;
    f.State = &state;
    f.FormatParagraph(start, state, state, 0);
    f.FinishFlow(state);
    if (block->FormattingSpecial || !body) {
        block->SpecialHeight = std::max(0, f.SpecialHeight);
        block->SpecialHeightNoTrailing = std::max(0, f.SpecialHeightNoTrailing);
        doc->TraceFormat(4, "Reformat Special :Height=" + std::to_string(block->SpecialHeight));
    } else {
        doc->TraceFormat(4, "Reformat Body");
    }
    if (doc->HasFormatOption(TLXOFormatOptionEx::lxofCenterOnPageVert) && block->Pages)
        CenterPagesVertically(*block->Pages, f.ResY);
}

// Whether two layouts of a page hold the same records: the same lines of
// the same paragraphs at the same places. A partial pass may keep the pages
// after its range only when the last page it laid out agrees with the kept
// one.
bool SameRecords(TLXOVirtPage* a, TLXOVirtPage* b) {
    // The open-range bits carry what was open before a pass began, which a
    // partial pass does not know; they say nothing of where a line stands.
    constexpr uint32_t kOpenRanges = kLineInMergeField | kLineInHyperlink | kLineInBookmark |
                                     kLineInProtected | kLineInContentsField;
    if (!a || !b || a->LineCount() != b->LineCount()) return false;
    TLXOPageLine x, y;
    for (int32_t i = 0; a->GetLine(i, x) && b->GetLine(i, y); ++i)
        if (x.Par != y.Par || x.LineNo != y.LineNo ||
            (x.Flags & ~kOpenRanges) != (y.Flags & ~kOpenRanges) || x.Y != y.Y || x.X != y.X ||
            x.Width != y.Width || x.Height != y.Height || x.Below != y.Below ||
            x.Baseline != y.Baseline || x.TextOffset != y.TextOffset)
            return false;
    return true;
}

}  // namespace

// ---- The formatter of one pass ----

TLXOBlockFormatter::TLXOBlockFormatter(TLXORTFDataBlock* block, TLXORTFEngineBasis* engine)
    : TLXOFlowFormatter(block, engine) {}

TLXOVirtPage* TLXOBlockFormatter::GetPage(int32_t Index) {
    // A new page's header and footer are chosen for where the walk stands.
    if (StopPar) {
        Block->StopPar = StopPar;
        Block->StopPos = StopPos;
    }
    return Block->GetPage(Index);
}

int32_t TLXOBlockFormatter::PagesMade() const {
    return Block->Pages ? Block->Pages->Count() : 1;
}

bool TLXOBlockFormatter::NewColumnOrPage(bool TryBelow) {
    TLXOFormatState& s = *State;
    TLXOVirtPage* page = GetPage(s.Page);
    TLXOPageArea* area = page ? page->Area(s.Area) : nullptr;
    if (!TryBelow) {
        const int32_t height = std::max<int32_t>(1, CurPar ? CurPar->EmptyLineHeight : 1);
        const int64_t bottom = area ? area->UsableHeight : 0;
        if (static_cast<int64_t>(s.Y) + height + s.ReservedBottom < bottom) {
            s.Y += height;
            return false;
        }
    }
    if (page && s.Area + 1 < page->AreaCount()) {
        // The line still pending belongs to the area being left.
        if (LinePending) EmitLine(PendingSpaceBelow);
        ++s.Area;
        s.Y = 0;
        // An area that continues the previous area's text starts where the
        // page's text ended.
        TLXOPageArea* next = page->Area(s.Area);
        if (next && next->Flags[0] != 0) s.Y = std::max(0, page->UsedBottom - next->Top);
        s.AtPageTop = 1;
        return true;
    }
    NewPage();
    return true;
}

bool TLXOBlockFormatter::RepeatedRowsStand(int32_t page, int32_t records) {
    TLXOVirtPage* p = GetPage(page);
    const TLXOPageLine* last = p ? p->LineAt(records - 1) : nullptr;
    return last && (last->Flags & kLineNoTarget);
}

bool TLXOBlockFormatter::HeaderRowsPlaced(int32_t page, TParagraph* table, int32_t& below) {
    auto it = FHeaderRows.find(page);
    if (it == FHeaderRows.end() || it->second.Table != table) return false;
    if (!RepeatedRowsStand(page, it->second.Records)) {
        FHeaderRows.erase(it);
        return false;
    }
    below = it->second.Below;
    return true;
}

int32_t TLXOBlockFormatter::RepeatedRowsBottom(int32_t Page) {
    auto it = FHeaderRows.find(Page);
    if (it == FHeaderRows.end() || !RepeatedRowsStand(Page, it->second.Records)) return 0;
    return it->second.Below;
}

void TLXOBlockFormatter::NewPage() {
    if (FInNewPage || (Tables && Tables->InRepeatedFooter)) return;
    TFlagScope guard(FInNewPage);
    TLXOFormatState& s = *State;
    s.MinHeight = 0;
    TLXOVirtPage* page = GetPage(s.Page);
    TLXOPageArea* area = page ? page->Area(s.Area) : nullptr;
    const int32_t areaTop = area ? area->Top : 0;
    TParagraph* table = FlowTable(s);

    // The table's repeated footer rows end the page at the flow's y.
    bool footerPlaced = false;
    if (s.ReservedBottom > 0 && table && Tables && (s.Flags & kFlowFooterRows)) {
        // A page that a roll-back cut holds its footer rows no more.
        auto placed = FFooterRows.find(s.Page);
        if (placed != FFooterRows.end() && !RepeatedRowsStand(s.Page, placed->second))
            FFooterRows.erase(placed);
        if (!FFooterRows.count(s.Page)) {
            footerPlaced = true;
            if (LinePending) EmitLine(PendingSpaceBelow);
            const int32_t cut = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(areaTop) + s.Y, INT32_MAX));
            Tables->CloseBoxes(s.Page, s.Area, cut, false, false);
            if (page) {
                for (int32_t i = 0; i < page->LineCount(); ++i) {
                    TLXOPageLine* r = page->LineAt(i);
                    if (r->Y<cut&& static_cast<int64_t>(r->Y) + r->Height> cut)
                        r->Height = static_cast<uint16_t>(cut - r->Y);
                }
            }
            LayOutRepeatedRows(table, true, s);
            if (page) FFooterRows[s.Page] = page->LineCount();
        } else {
            FFooterRows.erase(s.Page);
        }
    }

    // A flow that finds itself on ever new pages without a line ends here.
    const bool lineOnPage = LinePending || s.LastLinePage == s.Page;
    if (s.Page > kRunawayPageLimit && !lineOnPage) {
        if (++FEmptyNewPages > kRunawayRepeats) {
            Doc->PageTooSmall = true;
            throw platform::Exception("Page too small [" + std::to_string(kRunawayPageLimit) + "]");
        }
    } else {
        FEmptyNewPages = 0;
    }

    if (!footerPlaced) {
        // The page ends after the flow's last line on it.
        if (LinePending) {
            Line.Flags |= kLinePageEnd;
        } else if (page && s.LastLinePage == s.Page && s.LastLineIndex >= 0) {
            if (TLXOPageLine* last = page->LineAt(s.LastLineIndex)) last->Flags |= kLinePageEnd;
        }
        // The pending line goes with its bottom space (the paddings below a
        // paragraph's last line).
        if (LinePending) EmitLine(PendingSpaceBelow);
        if (Tables && area) {
            const int64_t bottom =
                static_cast<int64_t>(area->Top) + area->UsableHeight - s.ReservedBottom;
            Tables->CloseBoxes(s.Page, s.Area,
                               static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, INT32_MAX)),
                               true, false);
        }
    }

    // Header, footer and footnote text never gets a second page.
    if (SpecialText) {
        Stop = true;
        return;
    }

    const int32_t previousWidth = area ? area->Width : -1;
    const int32_t fromPage = s.Page, fromArea = s.Area;
    ++s.Page;
    page = GetPage(s.Page);
    if (page) {
        if (PageCounter >= 0) {
            ++PageCounter;
            ++SectionPageCounter;
            page->PageNo = PageCounter;
            page->SecondIndex = SectionPageCounter;
        }
        page->PageNumberOrigin = PageOrigin;
        page->SectionID = Doc->ActiveSectionID();
        const bool topLevel = !s.BoxPar && s.CellNo == 0;
        if (topLevel && StopPar && StopPos == 0) page->FirstPar = StopPar;
        if (StopPar) page->LastStartedPar = StopPar;
    }
    s.Y = 0;
    s.Area = 0;
    s.AtPageTop = 1;
    s.Flags |= kFlowNewPage;
    // A flow as wide as its page follows the new page's width.
    if (page && page->Area(0) && previousWidth >= 0 && s.Width == previousWidth &&
        page->Area(0)->Width != previousWidth)
        s.Width = page->Area(0)->Width;

    // The table's header rows head every page it continues on.
    if (page && table && Tables && (s.Flags & kFlowHeaderRows)) {
        int32_t below = 0;
        if (HeaderRowsPlaced(s.Page, table, below)) {
            s.Y = std::max(s.Y, below);
        } else {
            const int32_t records = page->LineCount();
            const int32_t images = page->GetImageCount();
            below = LayOutRepeatedRows(table, false, s);
            // Header rows that leave less than a tenth of an inch of the
            // area free head no page: the rows they head would find no room
            // on any page.
            const TLXOPageArea* top = page->Area(0);
            const bool room =
                !top || static_cast<int64_t>(below) + std::max(0, s.ReservedBottom) + ResY / 10 <=
                            top->UsableHeight;
            if (page->LineCount() > records && !room) {
                page->SetLineCount(records);
                page->TruncateImages(images);
            } else if (page->LineCount() > records) {
                FHeaderRows[s.Page] = TRepeatedRows{table, below, page->LineCount()};
                s.Y = std::max(s.Y, below);
            }
        }
    }

    // The open table and cell boxes go on below what heads the new page.
    if (Tables && page) {
        const int32_t top = page->Area(0) ? page->Area(0)->Top : 0;
        Tables->CarryBoxes(
            fromPage, fromArea, s.Page,
            static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(top) + s.Y, INT32_MAX)));
    }
}

// ---- The block ----

TLXOVirtPage* TLXORTFDataBlock::GetPage(int32_t Index) {
    if (Index < 0) Index = 0;
    if (FKind != K::lxoIsBody) {
        if (!SpecialPage) SpecialPage = std::make_unique<TLXOVirtPage>(this);
        TLXORTFDataCollection* doc = Document();
        if (!FormattingSpecial && SpecialPage->PageWidth == 0 && doc) {
            TLXORTFSectionProps* setup = doc->GetSectionProps(doc->ActiveSectionID());
            SpecialPage->SetupPage(
                -1, LayoutRes(this, false), LayoutRes(this, true), setup->PageWidth(),
                setup->PageHeight(), setup->LeftMargin() + SpecialLeftOffset, setup->TopMargin(),
                setup->RightMargin() + SpecialRightOffset, setup->BottomMargin());
        }
        return SpecialPage.get();
    }
    if (!Pages) Pages = std::make_unique<TLXOVirtPageList>();
    const int64_t missing =
        std::clamp<int64_t>(static_cast<int64_t>(Index) - Pages->Count() + 1, 0, kMaxNewPages);
    for (int64_t n = 0; n < missing; ++n) {
        auto page = std::make_unique<TLXOVirtPage>(this);
        page->Index = Pages->Count();
        InitPage(page.get(), Pages->Count() + 1);
        Pages->Add(std::move(page));
    }
    return Pages->GetPage(Index);
}

void TLXORTFDataBlock::InitPage(TLXOVirtPage* Page, int32_t PageNo) {
    TLXORTFDataCollection* doc = Document();
    if (!Page || !doc) return;
    const bool isLastPage = PageNo >= OldPageCount;
    const int32_t lastReserve = PageNo == OldPageCount - 1 ? doc->LastPageFooterReserve : 0;
    Page->ClearPlacedBlocks();
    const int32_t resX = LayoutRes(this, false), resY = LayoutRes(this, true);

    // Which header and footer the page gets.
    TLXORTFDataBlock* header = nullptr;
    TLXORTFDataBlock* footer = nullptr;
    const TLXOPrintParameter* print = doc->PrintParameter();
    const P mode = print ? print->PrintHeaderFooter : P::lxorOnAllPages;
    const int32_t index = PageNo - 1;
    bool none = FKind != K::lxoIsBody || mode == P::lxorNever;
    if ((mode == P::lxorNotOnFirstPage || mode == P::lxorNotOnFirstAndLastPages) && index == 0)
        none = true;
    if ((mode == P::lxorNotOnFirstAndLastPages || mode == P::lxorNotOnLastPage) && isLastPage)
        none = true;
    if (mode == P::lxorOnlyOnFirstPage && index > 0) none = true;
    if (!none && mode == P::lxorUseOnlyALLPAGEStext) {
        header = doc->FindBlock(K::lxoIsHeader, R::lxoraOnAllPages, 0, "*");
        footer = doc->FindBlock(K::lxoIsFooter, R::lxoraOnAllPages, 0, "*");
    } else if (!none) {
        const int32_t section = doc->ActiveSectionID();
        TLXORTFSectionProps* sectionSetup = doc->GetSectionProps(section);
        auto choose = [&](K kind) -> TLXORTFDataBlock* {
            bool last = isLastPage;
            TLXORTFDataBlock* found = nullptr;
            if (section > 0) {
                const int32_t fromStart = std::max(0, index - std::max(0, doc->SectionStartPage));
                found = doc->GetSpecialText(StopPar, StopPos, section, last, kind, fromStart);
                if (found) return found;
                if (sectionSetup->Select() & kSelectNewHeaders) return nullptr;
            }
            doc->SpecialTextFromEvent = false;
            last = isLastPage;
            found = doc->GetSpecialText(StopPar, StopPos, 0, last, kind, index);
            if (found && section > 0 && found->UsedForSectionID != 0 &&
                found->UsedForSectionID != section && !doc->SpecialTextFromEvent)
                found = nullptr;
            return found;
        };
        header = choose(K::lxoIsHeader);
        footer = choose(K::lxoIsFooter);
    }

    TLXORTFSectionProps* setup = doc->GetSectionProps(doc->ActiveSectionID());
    int32_t pageWidth = setup->PageWidth(), pageHeight = setup->PageHeight();
    int32_t leftMargin = setup->LeftMargin(), rightMargin = setup->RightMargin();
    int32_t topMargin = setup->TopMargin(), bottomMargin = setup->BottomMargin();
    // A setup that describes no paper (a side of 0 or less, a negative
    // margin, margins that leave no room between them) lays out on the
    // document's default page, so that no page is a pixel wide and no text
    // stands off the paper.
    const bool noPaper = pageWidth <= 0 || pageHeight <= 0 || leftMargin < 0 || rightMargin < 0 ||
                         topMargin < 0 || bottomMargin < 0 ||
                         static_cast<int64_t>(leftMargin) + rightMargin >= pageWidth ||
                         static_cast<int64_t>(topMargin) + bottomMargin >= pageHeight;
    if (noPaper) {
        const TTextHeader* paper = doc->Header();
        pageWidth = paper->DefaultPageWidth;
        pageHeight = paper->DefaultPageHeight;
        leftMargin = paper->DefaultLeftMargin;
        rightMargin = paper->DefaultRightMargin;
        topMargin = paper->DefaultTopMargin;
        bottomMargin = paper->DefaultBottomMargin;
    }
    const bool mirror = setup->MarginMirror();
    const int32_t formatLeft = mirror ? rightMargin : leftMargin;
    const int32_t formatRight = mirror ? leftMargin : rightMargin;
    const int32_t shiftX =
        mirror && PageNo % 2 == 0 ? MulDiv(leftMargin - rightMargin, resX, 1440) : 0;
    const int32_t devWidth = MulDiv(pageWidth, resX, 1440);
    const int32_t threeQuarters = MulDiv(pageHeight, 3, 4);

    // Top: the header's height below its distance from the page's top.
    int32_t top = topMargin;
    int32_t overlap = 0;
    if (header) {
        int32_t h = header->FormatSpecialText(resX, resY, pageWidth, pageHeight, formatLeft,
                                              topMargin, formatRight, bottomMargin, false);
        if (MulDiv(h, 1440, resY) > threeQuarters) h = MulDiv(pageHeight / 2, resY, 1440);
        TLXOPlacedBlock placed;
        placed.Block = header;
        placed.X = shiftX;
        placed.Width = devWidth;
        placed.Height = h;
        placed.Y = MulDiv(setup->MarginHeader(), resY, 1440);
        Page->AddPlacedBlock(placed);
        const int64_t d = static_cast<int64_t>(MulDiv(h, 1440, resY)) + setup->MarginHeader();
        if (d < topMargin)
            top = topMargin;
        else {
            top = static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX / 2));
            overlap = MulDiv(top - topMargin, resY, 1440);
        }
        if (header->IsEmpty() &&
            !doc->HasFormatOption(TLXOFormatOptionEx::lxofDontIgnoreEmptyHeader))
            top = topMargin;
    }

    // Bottom: the footer's height above its distance from the page's bottom.
    int32_t bottom = bottomMargin;
    if (footer && pageHeight < kMaxPageLength) {
        const bool minimum =
            doc->HasFormatOption(TLXOFormatOptionEx::lxoFooterMinimumDistanceToText);
        const int32_t f = footer->FormatSpecialText(
            resX, resY, pageWidth, pageHeight, formatLeft, topMargin, formatRight, bottomMargin,
            doc->HasFormatOption(TLXOFormatOptionEx::lxofIgnoreTrailingEmptyParAtFooter));
        int64_t e = static_cast<int64_t>(MulDiv(f, 1440, resY)) + setup->MarginFooter();
        if (footer->Range == R::lxoraOnLastPage)
            doc->LastPageFooterReserve = static_cast<int32_t>(std::min<int64_t>(e, INT32_MAX));
        if (e > threeQuarters) e = pageHeight / 2;
        if (minimum && e < bottomMargin) e = bottomMargin;
        TLXOPlacedBlock placed;
        placed.Block = footer;
        placed.X = shiftX;
        placed.Width = devWidth;
        placed.Height = f;
        placed.Y = MulDiv(
            static_cast<int32_t>(std::clamp<int64_t>(pageHeight - e, INT32_MIN / 2, INT32_MAX / 2)),
            resY, 1440);
        Page->AddPlacedBlock(placed);
        if (!minimum) {
            e += kFooterGap;
            if (e < bottomMargin) e = bottomMargin;
        }
        if (footer->IsEmpty()) e = bottomMargin;
        bottom = static_cast<int32_t>(std::min<int64_t>(e, INT32_MAX / 2));
    }

    // The page's stored place is trusted when the list agrees with it (a page
    // being appended stands at Count), so adding pages costs no search.
    const int32_t count = Pages ? Pages->Count() : 0;
    const bool placed =
        Pages && Page->Index >= 0 &&
        (Page->Index == count || (Page->Index < count && Pages->GetPage(Page->Index) == Page));
    if (!placed) {
        Page->Index = Pages ? Pages->IndexOf(Page) : -1;
        if (Page->Index < 0) Page->Index = count;
    }
    bottom = std::max(bottom, lastReserve);
    if (static_cast<int64_t>(top) + bottom >= static_cast<int64_t>(pageHeight) - kMinTextHeight)
        top = bottom = 0;

    const bool swap = mirror && PageNo % 2 == 1;
    Page->SetupPage(PageNo, resX, resY, pageWidth, pageHeight, swap ? rightMargin : leftMargin, top,
                    swap ? leftMargin : rightMargin, bottom);
    Page->HeaderOverlap = overlap;
    if (Page->PageNo < 0) Page->PageNo = PageNo;
}

int32_t TLXORTFDataBlock::FormatSpecialText(int32_t XRes, int32_t YRes, int32_t PageWidth,
                                            int32_t PageHeight, int32_t Left, int32_t Top,
                                            int32_t Right, int32_t Bottom,
                                            bool WithoutTrailingEmpty) {
    if (!SpecialPage) SpecialPage = std::make_unique<TLXOVirtPage>(this);
    const bool resolutionChanged = SpecialPage->ResX != XRes || SpecialPage->ResY != YRes;
    if (!FormattingSpecial && (SpecialDirty || resolutionChanged)) {
        TFlagScope formatting(FormattingSpecial);
        SpecialDirty = false;
        SpecialPage->ClearImages();
        const int64_t left = static_cast<int64_t>(Left) + SpecialLeftOffset;
        const int64_t right = static_cast<int64_t>(Right) + SpecialRightOffset;
        SpecialPage->SetupPage(
            -1, XRes, YRes, PageWidth, PageHeight,
            static_cast<int32_t>(std::clamp<int64_t>(left, -kMaxPageLength, kMaxPageLength)), Top,
            static_cast<int32_t>(std::clamp<int64_t>(right, -kMaxPageLength, kMaxPageLength)),
            Bottom);
        Reformat(-1, -1);
        if (FKind == K::lxoIsFooter) {
            for (int32_t i = 0; i < SpecialPage->GetImageCount(); ++i) {
                const TLXOVirtPageImage* image = SpecialPage->GetImage(i);
                if (image->TextObj && image->TextObj->GetPositionMode() != 0) continue;
                const int32_t b = static_cast<int32_t>(
                    std::min<int64_t>(static_cast<int64_t>(image->Y) + image->Height, INT32_MAX));
                SpecialHeight = std::max(SpecialHeight, b);
                SpecialHeightNoTrailing = std::max(SpecialHeightNoTrailing, b);
            }
        }
    }
    return WithoutTrailingEmpty ? SpecialHeightNoTrailing : SpecialHeight;
}

void TLXORTFDataBlock::Reformat(int32_t FromPage, int32_t ToPage) {
    TLXORTFDataCollection* doc = Document();
    if (doc && FKind == K::lxoIsBody) {
        for (int32_t i = 0; i < doc->Count(); ++i) {
            TLXORTFDataBlock* b = doc->Blocks(i);
            if ((b->Kind() == K::lxoIsHeader || b->Kind() == K::lxoIsFooter) && b->SpecialPage)
                b->SpecialPage->ClearPlacedBlocks();
        }
        if (doc->FormatsAsWebpage()) {
            LayoutLines();
            return;
        }
    }
    FormatPages(FromPage, ToPage);
}

int32_t TLXORTFDataBlock::BookmarkPage(const std::string& name) const {
    const auto& list = BookmarkPages[CurrentBookmarkList & 1];
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const auto& e, const std::string& n) { return e.first < n; });
    return it != list.end() && it->first == name ? it->second : -1;
}

void TLXORTFDataBlock::FormatPages(int32_t FromPage, int32_t ToPage) {
    TLXORTFDataCollection* doc = Document();
    if (!doc || doc->FormatLockCount > 0) return;
    if (FormattingPages) {
        NeedsLayout = true;
        return;
    }
    TFlagScope running(FormattingPages);
    TStyleLock lock(FProps ? FProps->StyleSheet() : nullptr);
    doc->PageTooSmall = false;

    const bool body = FKind == K::lxoIsBody;
    // The keep-with-next look-ahead needs every paragraph of a pass.
    const bool lookAhead = doc->HasFormatOption(TLXOFormatOptionEx::lxofNewKeepNSupport);
    if (lookAhead) {
        FromPage = 0;
        ToPage = -1;
    }
    bool partial = body && ToPage >= 0 && Pages && Pages->Count() > 0;
    std::unique_ptr<TLXOVirtPageList> oldPages;
    TParagraph* start = nullptr;
    if (partial) {
        doc->PartialPass = true;
        FromPage = std::clamp(FromPage, 0, Pages->Count() - 1);
        if (ToPage == Pages->Count()) ToPage = INT32_MAX;
        // An empty or reversed range lays out the first page asked for: the
        // widening below grows the range by its own size and would never end
        // on a range without pages.
        ToPage = std::max(ToPage, FromPage + 1);
        start = PartialPassStart(*Pages, FromPage);
        if (!start) {
            FromPage = 0;
            start = GetFirstPar();
        }
        oldPages = std::move(Pages);
        Pages = std::make_unique<TLXOVirtPageList>();
        for (int32_t i = 0; i < FromPage; ++i) Pages->Add(std::make_unique<TLXOVirtPage>(this));
    }

    // A pass that must be repeated as a complete one.
    auto goComplete = [&]() {
        if (body) doc->PartialPass = false;
        for (TParagraph* p = GetFirstPar(); p; p = p->NextPar()) p->ListNumber = 0;
        FromPage = 0;
        ToPage = INT32_MAX;
        start = GetFirstPar();
    };
    if (!partial) goComplete();

    // Puts the pages of a partial pass back into the old list.
    bool restartComplete = false;
    auto merge = [&]() {
        if (!oldPages) return;
        for (int32_t i = FromPage; i < ToPage && i < Pages->Count() && i < oldPages->Count(); ++i) {
            std::unique_ptr<TLXOVirtPage> moved;
            if (TLXOVirtPage* p = oldPages->GetPage(i)) p->ClearImages();
            TLXOVirtPage* fresh = Pages->GetPage(i);
            if (fresh && fresh->Index != i) restartComplete = true;
            // Hand the new page over: the new list gives it up.
            moved = Pages->Release(i);
            oldPages->SetPage(i, std::move(moved));
        }
        FreePages(*Pages);
        Pages = std::move(oldPages);
    };

    // The text heights of the top-level paragraphs after the first pass,
    // for the keep-with-next look-ahead of the second.
    std::unordered_map<const TParagraph*, int32_t> keepHeights;
    bool heightsKnown = false;
    // A partial pass ran again for heights its keep-with-next chains did
    // not know.
    bool heightsRerun = false;
    try {
        for (int32_t pass = 1;; ++pass) {
            TLXORTFEngineBasis* engine = doc->GetFormatEngine();
            TLXOBlockFormatter f(this, engine);
            f.ResX = LayoutRes(this, false);
            f.ResY = LayoutRes(this, true);
            f.OnePixel = OnePixelOf(f.ResX);
            f.ToPage = partial ? ToPage : INT32_MAX;
            f.CompletePass = !partial;
            f.SpecialText = FormattingSpecial || !body;
            f.PassStart = start;
            f.KeepNHeights = heightsKnown ? &keepHeights : nullptr;
            StopPar = f.StopPar = start;
            StopPos = f.StopPos = 0;
            SpecialHeight = SpecialHeightNoTrailing = 0;
            if (!partial) {
                OldPageCount = Pages ? Pages->Count() : 0;
                if (Pages) FreePages(*Pages);
                if (body) {
                    for (int32_t i = 0; i < doc->Count(); ++i) doc->Blocks(i)->SpecialSeqNo = 0;
                    doc->SpecialSeqCounter = 0;
                }
            }
            struct TPassEnd {
                TLXORTFDataBlock* block;
                TLXOBlockFormatter& f;
                bool partial;
                int32_t from, to;
                ~TPassEnd() { TakePassBookmarks(block, f.Bookmarks, partial, from, to); }
            } passEnd{this, f, partial, FromPage, ToPage};

            if (engine && start) RunPass(this, f, start, FromPage, body);

            if (partial) {
                const int32_t oldCount = oldPages->Count(), newCount = Pages->Count();
                // A pass that reached the block's end stands for the whole
                // tail: any change in the page count needs every page again.
                const bool reachedEnd = static_cast<int64_t>(newCount) - 1 <= ToPage;
                if (oldCount < newCount || newCount == oldCount - 1 ||
                    (reachedEnd && newCount != oldCount)) {
                    // The complete pass starts from the previous layout.
                    FreePages(*Pages);
                    Pages = std::move(oldPages);
                    partial = false;
                    goComplete();
                    continue;
                }
                // Keep with next summed paragraphs whose lines were not
                // those of their text (laid out by this pass now): the
                // pass runs once more over its range with their heights.
                if (f.KeepNHeightsUnknown && !heightsRerun) {
                    heightsRerun = true;
                    FreePages(*Pages);
                    Pages = std::make_unique<TLXOVirtPageList>();
                    for (int32_t i = 0; i < FromPage; ++i)
                        Pages->Add(std::make_unique<TLXOVirtPage>(this));
                    continue;
                }
                // Where the laid-out pages meet the kept ones the layout goes
                // on until both agree: the pass runs again over twice the
                // range while the first page after it differs from the kept
                // one.
                if (!reachedEnd &&
                    !SameRecords(Pages->GetPage(ToPage), oldPages->GetPage(ToPage))) {
                    const int64_t span = static_cast<int64_t>(ToPage) - FromPage + 1;
                    ToPage = static_cast<int32_t>(
                        std::min<int64_t>(static_cast<int64_t>(ToPage) + span, INT32_MAX));
                    FreePages(*Pages);
                    Pages = std::make_unique<TLXOVirtPageList>();
                    for (int32_t i = 0; i < FromPage; ++i)
                        Pages->Add(std::make_unique<TLXOVirtPage>(this));
                    continue;
                }
                break;
            }
            if (pass == 1 && body && lookAhead && f.KeepNMet) {
                for (TParagraph* p = GetFirstPar(); p; p = p->Next())
                    keepHeights[p] = p->GetTextHeight(true);
                heightsKnown = true;
                continue;
            }
            // Keep with next summed paragraphs that had no lines yet: they
            // have them now.
            if (pass == 1 && body && f.KeepNHeightsUnknown) continue;
            if (pass == 1 && body && Pages && Pages->Count() != OldPageCount &&
                doc->NeedsLastPageInfo())
                continue;
            break;
        }
    } catch (...) {
        merge();
        throw;
    }
    merge();
    if (restartComplete) {
        FormattingPages = false;
        FormatPages(0, -1);
        return;
    }
    // A partial pass keeps the page count; a complete one may change it.
    TLXORTFEngineBasis* engine = doc->GetFormatEngine();
    if (!partial && engine && engine->GetDisplayedBlock() == this) engine->KeepPageCountTexts();
}

// ---- The engine's layout of the whole document ----

void TLXORTFEngineBasis::ReformatAll(bool ReMeasure, bool ReCheckSpelling) {
    if (!HasRTFData()) return;
    TLXORTFDataCollection* doc = GetRTFData();
    if (!doc || doc->UpdateCount() > 0) return;
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    if (!shown) return;
    if (shown->Range != R::lxoraOnAllPages || shown->Kind() != K::lxoIsBody ||
        !shown->Name.empty()) {
        shown->Reformat(-1, -1);
        return;
    }
    using S = TLXOSpellCheckStrategie;
    for (int32_t i = 0; i < doc->Count(); ++i) {
        TLXORTFDataBlock* block = doc->Blocks(i);
        block->NeedsLayout = true;
        // Headers and footers are laid out afresh when the body's pages
        // are set up, so that no page keeps the height of an old text.
        block->SpecialDirty = true;
        if (!ReMeasure && !ReCheckSpelling) continue;
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) {
            if (ReMeasure) {
                p->State().Include(kParChanged);
                for (TLXOCharMetric& m : p->Metrics()) m = TLXOCharMetric();
            } else if (!p->HasState(kParChanged)) {
                if (SpellCheckStrategie == S::lxospCheckInInit) {
                    SpellCheckParagraph(p, false);
                    p->State().Include(kParChanged);
                } else {
                    p->State().Include(kParSpellPending);
                }
            }
        }
    }
    shown->Reformat(-1, -1);
    const TTextHeader* setup = doc->Header();
    const int32_t resX = LayoutRes(shown, false), resY = LayoutRes(shown, true);
    for (int32_t i = 0; i < doc->Count(); ++i) {
        TLXORTFDataBlock* block = doc->Blocks(i);
        const K kind = block->Kind();
        if (!block->NeedsLayout || (kind != K::lxoIsHeader && kind != K::lxoIsFooter &&
                                    kind != K::lxoIsFootnote && kind != K::lxoIsOwnerSelected))
            continue;
        block->FormatSpecialText(resX, resY, setup->PageWidth(), setup->PageHeight(),
                                 setup->LeftMargin(), setup->TopMargin(), setup->RightMargin(),
                                 setup->BottomMargin(), false);
    }  // Headers and footers laid out after the body measured their fields.
    KeepPageCountTexts();
}

}  // namespace richtext
