// Virtual pages: set-up for a page size or a label sheet, the line, block,
// image and hover lists, and the hit tests and text-flow questions asked of
// them.
#include "richtext/layout/pages.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/system/sysutils.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Keeps what layout has placed on one page and answers questions about it. SetupPage fixes the
// page sizes in twips and in device units, works out the text areas and empties the line and image
// lists, so it has to run before lines and images are added. Layout then appends records, and the
// hit tests, wrap questions and custom painting read them back in the device units of ResX and
// ResY. Point searches walk their lists from the end, so what was added later is met first.
// TLXOVirtPageList owns the pages, and a page asks it through its block whether it is the last
// one.
constexpr int32_t kLineGrowth = 100;
constexpr int32_t kBlockGrowth = 10;
// Also the step by which the area array grows when a sheet has more labels than it holds.
constexpr int32_t kInitialAreas = 10;
// Paragraph state bit of paragraphs that are no caret or hit-test target.
constexpr int32_t kParNoTarget = 9;

// A label length (in the definition's unit) times Scale / Unit, rounded
// and kept inside 32 bits.
int32_t LabelUnits(double value, double scale, double unit) {
    // The division turns the value into inches, so Scale is units per inch. With 10 cm, scale 1440
    // and unit 2.54 this gives 5669.29, rounded to 5669.
    const double v = std::round(value * scale / unit);
    // Has to come before the clamp: a NaN passes through std::clamp and its cast to an integer is
    // undefined.
    if (!std::isfinite(v)) return 0;
    // Half the 32-bit range leaves room for adding two such results without overflow.
    return static_cast<int32_t>(
        std::clamp(v, static_cast<double>(INT32_MIN) / 2, static_cast<double>(INT32_MAX) / 2));
}

// Saturating addition: the sum is formed in 64 bits and then held at the 32-bit limits, so extreme
// positions stick at the edge instead of wrapping to the other sign.
int32_t Sum(int32_t a, int32_t b) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

bool IsBandPar(const TParagraph* par) {
    // Relies on the report band types being numbered without a gap from group to footer; a type
    // inserted between them counts as a band too.
    return par && par->ParType() >= kParTypeReportGroup && par->ParType() <= kParTypeReportFooter;
}

// A line record that counts as text for the first- and lowest-line
// questions: a paragraph other than a table or row, a text line or a cell
// box, and a hit-test target.
bool IsTextRecord(const TLXOPageLine& r) {
    if (!r.Par || r.Par->IsTableOrRowPar()) return false;
    if (r.Flags & kLineNoTarget) return false;
    // A box without the cell flag is the frame of something larger and does not count, while a
    // cell box does, so a cell can be found through its box alone.
    return !r.IsBox() || (r.Flags & kLineCellFlag) != 0;
}

bool LiesBehind(const TLXOVirtPageImage& image) {
    // While an image has a text object, that object's current mode decides, not the wrap bits
    // stored when the image was added.
    if (image.TextObj) return image.TextObj->HasMode(TLXOTextObjMode::lxomBehindText);
    return (image.Wrap & kWrapBehind) != 0;
}

}  // namespace

int32_t TwipsToDevice(int32_t twips, int32_t resolution) {
    // Half of 1440 is added with the sign of the value because integer division cuts toward zero;
    // this rounds both signs alike. At 96 per inch, 100 twips give (9600 + 720) / 1440 = 7 and
    // -100 give -7.
    const int64_t v = (static_cast<int64_t>(twips) * resolution + (twips >= 0 ? 720 : -720)) / 1440;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// ---- Construction and geometry ----

TLXOVirtPage::TLXOVirtPage(TLXORTFDataBlock* block)
    : FBlock(block), FImages(std::make_unique<TLXOVirtPageImageList>()) {
    // SetupPage writes entry 0 of a plain page without checking the size, so the array must never
    // be empty.
    FAreas.resize(kInitialAreas);
}

TLXOVirtPage::~TLXOVirtPage() = default;

// Takes the sizes from the active label definition if there is one, otherwise from the arguments
// in twips, and derives the device sizes from the same source. It then resets the used extents,
// lines and images and builds the areas: one per label, or a single one between the margins.
void TLXOVirtPage::SetupPage(int32_t pageNo, int32_t resX, int32_t resY, int32_t width,
                             int32_t height, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    SetupEngine = nullptr;
    Auxiliary.clear();
    ResX = resX;
    ResY = resY;
    TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    TLXOLabelDef* label = doc ? doc->LabelDef() : nullptr;
    const bool labels = label && label->GetActive();
    // Units per inch of the label definition: 1 when it is in inches, otherwise 2.54 for
    // centimetres.
    const double unit = labels && label->Inches() ? 1.0 : 2.54;
    // On a label sheet the width, height and margins passed in are ignored.
    if (labels) {
        PageWidth = LabelUnits(label->SheetWidth(), 1440, unit);
        PageHeight = LabelUnits(label->SheetHeight(), 1440, unit);
        LeftMargin = LabelUnits(label->LeftMargin(), 1440, unit);
        RightMargin = LabelUnits(label->RightMargin(), 1440, unit);
        TopMargin = LabelUnits(label->TopMargin(), 1440, unit);
        BottomMargin = LabelUnits(label->BottomMargin(), 1440, unit);
        DevWidth = LabelUnits(label->SheetWidth(), resX, unit);
        DevHeight = LabelUnits(label->SheetHeight(), resY, unit);
        DevLeft = LabelUnits(label->LeftMargin(), resX, unit);
        DevRight = LabelUnits(label->RightMargin(), resX, unit);
        DevTop = LabelUnits(label->TopMargin(), resY, unit);
        DevBottom = LabelUnits(label->BottomMargin(), resY, unit);
    } else {
        if (doc && pageNo > 0) {
            // Measuring comes before the fields are filled, so any size it adjusts reaches the
            // twip and the device values together. Page numbers below 1 keep the caller's sizes.
            int32_t columns = 1;
            doc->MeasurePage(this, pageNo, width, height, left, top, right, bottom, columns);
        }
        PageWidth = width;
        PageHeight = height;
        LeftMargin = left;
        TopMargin = top;
        RightMargin = right;
        BottomMargin = bottom;
        DevWidth = TwipsToDevice(width, resX);
        DevHeight = TwipsToDevice(height, resY);
        DevLeft = TwipsToDevice(left, resX);
        DevRight = TwipsToDevice(right, resX);
        DevTop = TwipsToDevice(top, resY);
        DevBottom = TwipsToDevice(bottom, resY);
    }

    UsedBottom = 0;
    UsedRight = 0;
    ClearImages();
    // Only the count drops. The records stay in the array as spare room that AddLine overwrites,
    // so nothing at or past the count may be read.
    FLineCount = 0;

    FAreaCount = 0;
    // At least one column and one row are required because both are divisors below.
    if (labels && label->Columns() >= 1 && label->Rows() >= 1) {
        const double cols = label->Columns(), rows = label->Rows(), pad = label->Padding();
        // Net width of one label: the sheet less margins and gaps, shared among the columns, less
        // the padding on both sides. A 21 cm sheet with 1 cm margins, three columns, 0.5 cm gaps
        // and 0.2 cm padding gives (21 - 2 - 1) / 3 - 0.4 = 5.6 cm.
        const double e = (label->SheetWidth() - label->LeftMargin() - label->RightMargin() -
                          (cols - 1) * label->HorizontalGap()) /
                             cols -
                         2 * pad;
        const double h = (label->SheetHeight() - label->TopMargin() - label->BottomMargin() -
                          (rows - 1) * label->VerticalGap()) /
                             rows -
                         2 * pad;
        // Margins, gaps or padding that use up the sheet leave no positive size; the sheet is then
        // treated as one plain area below.
        if (e > 0 && h > 0) {
            // A caption takes a fifth of an inch from the height of each label; without a caption
            // nothing is reserved.
            const int32_t caption = label->Caption().empty() ? 0 : resY / 5;
            // Labels already used on a sheet are passed over on the first page only. Later pages
            // start at the first label.
            const int32_t skip = pageNo <= 1 ? std::max(label->FirstLabel(), 0) : 0;
            int32_t n = 0;
            for (int32_t i = 0; i < label->Rows(); ++i) {
                for (int32_t j = 0; j < label->Columns(); ++j, ++n) {
                    // The count runs row by row and n advances for skipped labels too. With three
                    // columns and a skip of 4, the first area is the second label of the second
                    // row.
                    if (n < skip) continue;
                    TLXOPageArea a;
                    // The step from one column to the next is net width plus both paddings plus
                    // the gap. In the 5.6 cm example the left edges are 1.2, 7.7 and 14.2 cm.
                    a.Left = LabelUnits(
                        label->LeftMargin() + pad + (e + 2 * pad + label->HorizontalGap()) * j,
                        resX, unit);
                    a.Top = Sum(LabelUnits(label->TopMargin() + pad +
                                               (h + 2 * pad + label->VerticalGap()) * i,
                                           resY, unit),
                                static_cast<int32_t>(std::min<int64_t>(
                                    static_cast<int64_t>(caption) * (i + 1), INT32_MAX)));
                    a.Width = LabelUnits(e, resX, unit);
                    a.Height = std::max(LabelUnits(h, resY, unit) - caption, 0);
                    a.UsableHeight = a.Height;
                    if (FAreaCount == 0)
                        a.Limit =
                            LabelUnits(label->SheetHeight() - label->BottomMargin(), 1440, unit);
                    if (FAreaCount >= static_cast<int32_t>(FAreas.size()))
                        FAreas.resize(FAreas.size() + kInitialAreas);
                    FAreas[static_cast<size_t>(FAreaCount++)] = a;
                }
            }
            // If the skip passes over every label no area exists yet, and the code falls through
            // so that the page still gets one.
            if (FAreaCount > 0) return;
        }
    }
    TLXOPageArea a;
    a.Left = DevLeft;
    a.Top = DevTop;
    // Width and usable height are what the margins leave of the page in device units. The
    // saturating sums keep extreme margins from wrapping.
    a.Width = Sum(Sum(DevWidth, -DevLeft), -DevRight);
    a.UsableHeight = Sum(Sum(DevHeight, -DevTop), -DevBottom);
    a.Limit = a.UsableHeight;
    FAreas[0] = a;
    FAreaCount = 1;
}

bool TLXOVirtPage::IsLastPage() const {
    const TLXOVirtPageList* list = FBlock ? FBlock->Pages.get() : nullptr;
    if (!list) return true;
    const int32_t i = list->IndexOf(this);
    // A page that is not in its block's list counts as last, as does a page without a block or
    // list.
    return i < 0 || i == list->Count() - 1;
}

TLXOPageArea* TLXOVirtPage::Area(int32_t i) {
    // The pointer leads into the area array, so it must not be kept across SetupPage, which
    // refills and may reallocate that array.
    return i >= 0 && i < FAreaCount ? &FAreas[static_cast<size_t>(i)] : nullptr;
}

// ---- Line records ----

int32_t TLXOVirtPage::AddLine(const TLXOPageLine& line) {
    // Growing may move the whole array, so a pointer obtained from LineAt does not outlive a later
    // AddLine. The returned index stays good until the count is lowered.
    if (FLineCount >= static_cast<int32_t>(FLines.size()))
        FLines.resize(FLines.size() + kLineGrowth);
    FLines[static_cast<size_t>(FLineCount)] = line;
    return FLineCount++;
}

bool TLXOVirtPage::GetLine(int32_t i, TLXOPageLine& line) const {
    if (i < 0 || i >= FLineCount) return false;
    line = FLines[static_cast<size_t>(i)];
    return true;
}

TLXOPageLine* TLXOVirtPage::LineAt(int32_t i) {
    return i >= 0 && i < FLineCount ? &FLines[static_cast<size_t>(i)] : nullptr;
}

void TLXOVirtPage::SetLineCount(int32_t n) {
    // Can only shorten the list. A larger count is ignored, since it would bring back leftover
    // records from earlier use.
    if (n >= 0 && n <= FLineCount) FLineCount = n;
}

// Cuts lines that reach past limit so that they end there, and reports whether a height changed.
// With a limit of 1000, a line at 980 of height 40 becomes 20 high and a line at 1010 becomes 0.
// Positions stay as they are and no line grows.
bool TLXOVirtPage::ClipLineHeights(int32_t limit) {
    bool changed = false;
    for (int32_t i = 0; i < FLineCount; ++i) {
        TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        if (r.Height == 0 || static_cast<int64_t>(r.Y) + r.Height < limit) continue;
        const int64_t h = std::max<int64_t>(static_cast<int64_t>(limit) - r.Y, 0);
        // The height is stored in 16 bits, so the value is capped before the cast.
        const uint16_t nh = static_cast<uint16_t>(std::min<int64_t>(h, 65535));
        if (nh != r.Height) {
            r.Height = nh;
            changed = true;
        }
    }
    return changed;
}

// Looks for the text line with this number and falls back to the paragraph's cell box when no such
// line is on the page. With several cell boxes, the last one recorded is returned.
int32_t TLXOVirtPage::FindParLine(const TParagraph* par, uint32_t lineNo) const {
    int32_t cellBox = -1;
    for (int32_t i = 0; i < FLineCount; ++i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        if (r.Par != par) continue;
        if (!r.IsBox()) {
            if (r.LineNo == lineNo) return i;
        } else if (r.IsCellBox()) {
            cellBox = i;
        }
    }
    return cellBox;
}

int32_t TLXOVirtPage::FirstTextLine() const {
    for (int32_t i = 0; i < FLineCount; ++i)
        if (IsTextRecord(FLines[static_cast<size_t>(i)])) return i;
    return -1;
}

// Both outputs are set on failure too: par becomes null and lineNo 0.
bool TLXOVirtPage::FirstTextPos(TParagraph*& par, uint32_t& lineNo) const {
    const int32_t i = FirstTextLine();
    par = i < 0 ? nullptr : FLines[static_cast<size_t>(i)].Par;
    lineNo = i < 0 ? 0 : FLines[static_cast<size_t>(i)].LineNo;
    return i >= 0;
}

int32_t TLXOVirtPage::LowestTextLine() const {
    int32_t best = -1;
    for (int32_t i = 0; i < FLineCount; ++i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        // Compares the tops of the lines, not their bottoms. Of several lines at the same height,
        // as in neighbouring cells, the first recorded wins.
        if (IsTextRecord(r) && (best < 0 || r.Y > FLines[static_cast<size_t>(best)].Y)) best = i;
    }
    return best;
}

bool TLXOVirtPage::FirstParOnPage(TParagraph*& par, int32_t& pos, bool SkipBands) const {
    par = nullptr;
    pos = 0;
    for (int32_t i = 0; i < FLineCount; ++i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        if (!IsTextRecord(r) || (SkipBands && IsBandPar(r.Par))) continue;
        par = r.Par;
        const auto& lines = par->Lines();
        // The position is not 0 when the paragraph began on an earlier page and only continues
        // here. For a cell box, or a line number the paragraph no longer has, it stays 0.
        if (!r.IsBox() && r.LineNo < lines.size()) pos = lines[r.LineNo].StartPos;
        return true;
    }
    return false;
}

TParagraph* TLXOVirtPage::LastParStartAbove(int32_t y, int32_t& lineY, bool skipBands) const {
    TParagraph* found = nullptr;
    lineY = 0;
    for (int32_t i = 0; i < FLineCount; ++i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        // Only a record with line number 0 marks the start of a paragraph, so one continued from
        // the page before is not considered.
        if (!r.Par || r.IsBox() || r.LineNo != 0 || r.Par->IsTableOrRowPar()) continue;
        if (skipBands && IsBandPar(r.Par)) continue;
        // Keeps the lowest start that is not below y. Records need not be in vertical order, so
        // the whole list is compared; at equal heights the earlier record stays.
        if (r.Y <= y && (!found || r.Y > lineY)) {
            found = r.Par;
            lineY = r.Y;
        }
    }
    return found;
}

// Finds the record under a point. With AnyX unset it returns a text line containing the point, or
// else a cell box containing it. With AnyX set the horizontal position is ignored, cell boxes are
// not returned, and a line just missed vertically is accepted.
int32_t TLXOVirtPage::FindLineAt(int32_t x, int32_t y, bool AnyX) {
    BelowAllLines = true;
    // Vertical tolerance of 1/25 inch for near misses: 3 units at 96 per inch.
    const int32_t widen = ResY / 25;
    int32_t cellBox = -1;
    int32_t near = -1;
    for (int32_t i = FLineCount - 1; i >= 0; --i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        // Stands before the filters, so records that are no target also count as lying below the
        // point. A direct hit ends the loop, so records before it are not consulted.
        if (r.Y > y) BelowAllLines = false;
        if (r.Flags & kLineNoTarget) continue;
        if (r.Par && r.Par->HasState(kParNoTarget)) continue;
        if (r.IsBox() && !r.IsCellBox()) continue;
        if (!AnyX && (x < r.X || x > r.X + r.Width)) continue;
        const int64_t bottom = static_cast<int64_t>(r.Y) + r.Height;
        if (r.Y <= y && y <= bottom) {
            if (!AnyX) {
                if (!r.IsCellBox()) return i;
                // The search goes on after a cell box because a text line inside the cell is the
                // better answer. The first box met, the last in the list, is kept.
                if (cellBox < 0) cellBox = i;
            } else if (!r.IsBox() && r.Par) {
                return i;
            }
        }
        // Overwritten on every near miss, so the earliest record in the list within the tolerance
        // remains. It is used only with AnyX.
        if (!r.IsBox() && static_cast<int64_t>(r.Y) - widen <= y && y <= bottom + widen) near = i;
    }
    return AnyX ? near : cellBox;
}

// Finds the table, column or row border near a point, returning the line index and putting the
// kind of border in code, or -1 with code 0. Without CellMode only the outer sides of table boxes
// are tested and modes is not consulted; with it, cell boxes are tested and modes selects which
// borders respond.
int32_t TLXOVirtPage::FindTableBorderAt(int32_t x, int32_t y, int32_t& code, bool CellMode,
                                        uint32_t modes) const {
    code = 0;
    // Reach of the borders: d is 1/20 inch but at least 2 units, h is half of that. At 96 per inch
    // d is 4 and h is 2.
    const int32_t d = std::max(ResX / 20, 2);
    const int32_t h = d / 2;
    // 40 twips in device units, 3 at 96 per inch. Added to y below, it moves the bottom zones up
    // by that amount.
    const int64_t e = static_cast<int64_t>(static_cast<double>(ResX) * 40 / 1440 + 0.5);
    const TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    const bool rowHeightsIgnored =
        doc && doc->HasFormatOption(TLXOFormatOption::lxofIgnoreMinimumRowheight) &&
        doc->HasFormatOption(TLXOFormatOption::lxofIgnoreMaximumRowheight);
    // Widened to 64 bits so that adding tolerances near the 32-bit limits cannot overflow.
    const int64_t px = x, py = y;
    for (int32_t i = FLineCount - 1; i >= 0; --i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        if (!r.IsBox() || !r.Par || (r.Flags & kLineNoTarget)) continue;
        const int64_t left = r.X, right = static_cast<int64_t>(r.X) + r.Width;
        const int64_t top = r.Y, bottom = static_cast<int64_t>(r.Y) + r.Height;
        const bool inRows = top <= py && py <= bottom;
        if (!CellMode) {
            if (r.Par->ParType() != kParTypeTable || !inRows) continue;
            // The zones lie on and outside the table. With edges at 100 and 300 and d = 4, x from
            // 97 to 100 is the left border and 300 to 304 the right.
            if (left - d < px && px <= left)
                code = kBorderTableLeft;
            else if (right <= px && px <= right + d)
                code = kBorderTableRight;
            if (code) return i;
            continue;
        }
        if (!r.Par->HasState(kParCell)) continue;
        const TParagraph* cell = r.Par;
        const TParagraph* row = cell->Parent();
        // a. The outer left edge of a row.
        if (!cell->PrevCellInRow() && inRows && left - d < px && px <= left) {
            if (modes & kTableResizing) {
                code = kBorderTableLeft;
                return i;
            }
            // The point is on the outer edge but resizing is off: this cell is done, so the corner
            // and row tests below do not claim the point.
            continue;
        }
        // b. A right edge: the row's end or a column border.
        if (inRows && right - h <= px && px <= right + h) {
            // The last cell's right edge is the end of the table row and needs the table mode; an
            // edge between two cells needs the column mode.
            if (!cell->NextCellInRow()) {
                if (modes & kTableResizing) code = kBorderTableRight;
            } else if (modes & kTableColumnResizing) {
                code = kBorderColumn;
            }
            if (code) return i;
            continue;
        }
        // c. The bottom-left corner.
        if (bottom - d < py + e && py + e <= bottom + h && left < px && px < left + 2 * d) {
            // The corner is tested before the row borders because their zones overlap and the
            // corner would otherwise be unreachable. For bottom 200 and left 100 at 96 per inch,
            // it covers y from 194 to 199 and x from 101 to 107. No mode bit is needed.
            code = kBorderCorner;
            return i;
        }
        // d. Row borders.
        if ((modes & kTableRowResizing) && !rowHeightsIgnored && left < px && px < right) {
            if (bottom - h <= py + e && py + e <= bottom + h) {
                // The bottom of a row that has a successor moves that row; the last row's bottom
                // is the border of the table.
                code = row && row->Next() ? kBorderRowBottom : kBorderTableBottom;
                return i;
            }
            if (row && !row->Prev() && top - h <= py && py <= top + d) {
                code = kBorderTableTop;
                return i;
            }
        }
    }
    return -1;
}

// Calls the event for every matching line and lets a handler tie several lines into one group. The
// group's param object is passed again for each of its lines, so what the handler stores in it
// carries over. The objects live only until this method returns, so handlers must not keep them.
void TLXOVirtPage::RunCustomLinePaint(platform::TComponent* control, TLXORTFEngineBasis* engine,
                                      const TLXOVirtPagePaintEvent& event, uint8_t mode,
                                      platform::TCanvas* canvas, intptr_t value, int32_t dy,
                                      int32_t dx, int32_t pass) {
    if (!event || FLineCount == 0) return;
    // Freed on every exit, also when the event raises.
    std::vector<std::unique_ptr<TLXOVirtPagePaintParam>> params;
    for (int32_t i = 0; i < FLineCount; ++i) {
        const TLXOPageLine& r = FLines[static_cast<size_t>(i)];
        // Pass 1 reports the records with the cell flag and any other pass the rest, so both kinds
        // need separate calls.
        if (!r.Par || ((r.Flags & kLineCellFlag) != 0) != (pass == 1)) continue;
        const platform::TRect rect{Sum(r.X, dx), Sum(r.Y, dy), Sum(Sum(r.X, dx), r.Width),
                                   Sum(Sum(r.Y, dy), r.Height)};
        TLXOVirtPagePaintParam* param = nullptr;
        // Newest group first, so a group opened inside another receives the lines before the outer
        // one does.
        for (size_t j = params.size(); j-- > 0;) {
            TLXOVirtPagePaintParam* q = params[j].get();
            if (q->Closed) continue;
            // StopPar is exclusive: its first record closes the group without being reported to
            // it, and the search goes on to older groups.
            if (q->StopPar == r.Par) {
                q->Closed = true;
                continue;
            }
            // A group with an end paragraph set takes in lines of any paragraph up to that end.
            // Without one it covers just the lines of its current paragraph.
            if (q->LastPar || q->StopPar || q->CurrentPar == r.Par) {
                param = q;
                break;
            }
        }
        if (!param) {
            params.push_back(std::make_unique<TLXOVirtPagePaintParam>());
            param = params.back().get();
            param->Mode = mode;
            param->Canvas = canvas;
            param->Page = this;
            param->Value = value;
            param->FirstPar = r.Par;
            param->FirstLineRect = rect;
        }
        param->Line = r;
        param->LineRect = rect;
        param->LineNo = static_cast<int32_t>(std::min<uint32_t>(r.LineNo, INT32_MAX));
        param->CurrentPar = r.Par;
        event(control, engine, param, false);
        // LastPar is inclusive, unlike StopPar: the group is closed after the record has been
        // reported.
        if (param->CurrentPar == param->LastPar) param->Closed = true;
    }
    for (size_t j = params.size(); j-- > 0;)
        if (params[j]->WantsClosingCall) event(control, engine, params[j].get(), true);
}

// ---- Placed blocks ----

int32_t TLXOVirtPage::AddPlacedBlock(const TLXOPlacedBlock& block) {
    // A block gets its number when first placed and keeps it on later pages. Zero means not
    // numbered yet, and the counter belongs to the document, so a block without one stays at zero.
    if (block.Block && block.Block->SpecialSeqNo == 0) {
        if (TLXORTFDataCollection* doc = block.Block->Document())
            block.Block->SpecialSeqNo = ++doc->SpecialSeqCounter;
    }
    if (FPlacedBlocks.size() == FPlacedBlocks.capacity())
        FPlacedBlocks.reserve(FPlacedBlocks.size() + kBlockGrowth);
    FPlacedBlocks.push_back(block);
    return static_cast<int32_t>(FPlacedBlocks.size()) - 1;
}

bool TLXOVirtPage::GetPlacedBlock(int32_t i, TLXOPlacedBlock& block) const {
    if (i < 0 || i >= PlacedBlockCount()) return false;
    block = FPlacedBlocks[static_cast<size_t>(i)];
    return true;
}

void TLXOVirtPage::DeletePlacedBlock(int32_t i) {
    // Later blocks move down by one, so indexes held by a caller must be adjusted.
    if (i >= 0 && i < PlacedBlockCount())
        FPlacedBlocks.erase(FPlacedBlocks.begin() + static_cast<std::ptrdiff_t>(i));
}

TLXORTFDataBlock* TLXOVirtPage::PlacedBlockAt(int32_t& x, int32_t& y) const {
    for (size_t i = FPlacedBlocks.size(); i-- > 0;) {
        const TLXOPlacedBlock& b = FPlacedBlocks[i];
        // On a hit x and y become relative to the block: the point 230, 60 in a block at 200, 50
        // turns into 30, 10. On a miss they keep their values. All four edges belong to the block.
        if (x >= b.X && x <= Sum(b.X, b.Width) && y >= b.Y && y <= Sum(b.Y, b.Height)) {
            x -= b.X;
            y -= b.Y;
            return b.Block;
        }
    }
    return nullptr;
}

// Gives the place of the first entry for the block; x and y are left alone when it is not on this
// page.
bool TLXOVirtPage::PlacedBlockOffset(const TLXORTFDataBlock* block, int32_t& x, int32_t& y) const {
    for (const TLXOPlacedBlock& b : FPlacedBlocks)
        if (b.Block == block) {
            x = b.X;
            y = b.Y;
            return true;
        }
    return false;
}

bool TLXOVirtPage::SetPlacedBlockOffset(const TLXORTFDataBlock* block, int32_t x, int32_t y) {
    for (TLXOPlacedBlock& b : FPlacedBlocks)
        if (b.Block == block) {
            b.X = x;
            b.Y = y;
            return true;
        }
    return false;
}

TLXORTFDataBlock* TLXOVirtPage::PlacedBlockOfKind(uint8_t kind, int32_t& x, int32_t& y) const {
    for (const TLXOPlacedBlock& b : FPlacedBlocks)
        if (b.Block && static_cast<uint8_t>(b.Block->Kind()) == kind) {
            x = b.X;
            y = b.Y;
            return b.Block;
        }
    return nullptr;
}

// ---- Images ----

const TLXOVirtPageImageList& TLXOVirtPage::Images() const {
    if (!FImages) throw platform::Exception("Instance of TLXOVirtPage is not valid!");
    return *FImages;
}

void TLXOVirtPage::AddImage(std::unique_ptr<TLXOVirtPageImage> image, int32_t& index) {
    if (!FImages) throw platform::Exception("Instance of TLXOVirtPage is not valid!");
    // The text object is told which page shows it, so PageNo must be set before images are added.
    if (image->TextObj) image->TextObj->Page = PageNo;
    // The list takes ownership. Images are held by pointer, so one obtained from GetImage stays
    // valid while the list grows, until the image is truncated or cleared away.
    FImages->push_back(std::move(image));
    index = static_cast<int32_t>(FImages->size()) - 1;
}

// Takes position and size in device units and stores them as given, without fitting them into the
// page or updating the used extents.
void TLXOVirtPage::AddInlineImage(int32_t& index, TLXOTextObj* textobj, int32_t x, int32_t y,
                                  int32_t width, int32_t height, uint8_t flags) {
    auto image = std::make_unique<TLXOVirtPageImage>();
    image->X = x;
    image->Y = y;
    image->Width = width;
    image->Height = height;
    image->TextObj = textobj;
    image->Wrap = flags;
    AddImage(std::move(image), index);
}

// Places an object from its own offsets and size in twips: X counts from the page's left edge, Y
// from anchorY. The image is then fitted into the page, added to the used extents and given its
// wrap bits. Without an object, index is -1 and nothing is added.
void TLXOVirtPage::AddPositionedImage(int32_t& index, TLXOTextObj* textobj, int32_t value,
                                      int32_t anchorY) {
    index = -1;
    if (!textobj) return;
    auto image = std::make_unique<TLXOVirtPageImage>();
    // The size the text shows the object at (the size its character was
    // measured with); the content's own size only when none is set, as a
    // picture's content size is its pixel size.
    int32_t w = textobj->Width, h = textobj->Height;
    // One missing dimension replaces both, so that width and height come from the same source.
    if (textobj->Object && (w <= 0 || h <= 0)) {
        w = textobj->Object->GetContentWidth();
        h = textobj->Object->GetContentHeight();
    }
    image->X = TwipsToDevice(textobj->RelX, ResX);
    image->Y = Sum(anchorY, TwipsToDevice(textobj->RelY, ResY));
    image->Width = TwipsToDevice(w, ResX);
    image->Height = TwipsToDevice(h, ResY);
    image->Anchor = value;
    image->AnchorY = anchorY;
    image->TextObj = textobj;
    const TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    if (!doc || !doc->HasFormatOption(TLXOFormatOption::lxoDontAdjustFloatingImagePosition)) {
        // An image at 700 with width 200 on a page 800 wide moves to 600. One wider than the page
        // would get a negative X, which the next step raises to 0.
        if (Sum(image->X, image->Width) > DevWidth) image->X = Sum(DevWidth, -image->Width);
        image->X = std::max(image->X, 0);
        if (Sum(image->Y, image->Height) > DevHeight) image->Y = Sum(DevHeight, -image->Height);
    }
    // Measured after the shift, so the used extents match where the image really stands.
    UsedBottom = std::max(UsedBottom, Sum(image->Y, image->Height));
    UsedRight = std::max(UsedRight, Sum(image->X, image->Width));
    uint8_t wrap = 0;
    if (textobj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
        textobj->HasMode(TLXOTextObjMode::lxomAnchorPage)) {
        switch (textobj->Wrap) {
            case 0: {
                const int64_t text = static_cast<int64_t>(DevWidth) - DevLeft - DevRight;
                const int64_t leftSpace = static_cast<int64_t>(image->X) - DevLeft;
                const int64_t rightSpace =
                    static_cast<int64_t>(DevWidth) - DevRight - image->X - image->Width;
                // Automatic wrapping: if both sides have less than a twelfth of the text width, no
                // text goes beside the image; otherwise it goes on the roomier side. With a page
                // 800 wide and margins of 100, the threshold is 50: an image at 120 of width 560
                // leaves 20 on each side and gets kWrapNone, one at 100 of width 200 gets
                // kWrapRight.
                if (leftSpace * 12 < text && rightSpace * 12 < text)
                    wrap = kWrapNone;
                else
                    wrap = rightSpace < leftSpace ? kWrapLeft : kWrapRight;
                break;
            }
            case 1:
                wrap = kWrapLeft;
                break;
            case 2:
                wrap = kWrapRight;
                break;
            case 4:
                wrap = kWrapLeft | kWrapRight;
                break;
            case 6:
                wrap = kWrapNone;
                break;
            default:
                // With no wrap bits, WrapLeft and WrapRight pass over the image and text runs
                // through its area.
                wrap = 0;
                break;
        }
        if (textobj->HasMode(TLXOTextObjMode::lxomBehindText)) wrap |= kWrapBehind;
    }
    image->Wrap = wrap;
    AddImage(std::move(image), index);
}

int32_t TLXOVirtPage::FindImage(const TLXOTextObj* textobj) const {
    // Raises an exception when the page has no image list; SetImagePosition therefore checks for
    // the list first.
    const TLXOVirtPageImageList& images = Images();
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i]->TextObj == textobj) return static_cast<int32_t>(i);
    return -1;
}

TLXOVirtPageImage* TLXOVirtPage::GetImage(int32_t i) const {
    if (!FImages || i < 0 || i >= static_cast<int32_t>(FImages->size())) return nullptr;
    return (*FImages)[static_cast<size_t>(i)].get();
}

int32_t TLXOVirtPage::GetImageCount() const {
    return static_cast<int32_t>(Images().size());
}

void TLXOVirtPage::SetImageCount(int32_t n) {
    TruncateImages(n);
}

void TLXOVirtPage::TruncateImages(int32_t n) {
    // Can only shorten the list; the images cut off are destroyed, so pointers to them end here.
    if (FImages && n >= 0 && n < static_cast<int32_t>(FImages->size()))
        FImages->resize(static_cast<size_t>(n));
}

void TLXOVirtPage::ClearImages() {
    if (FImages) FImages->clear();
}

bool TLXOVirtPage::SetImagePosition(const TLXOTextObj* textobj, int32_t x, int32_t y) {
    const int32_t i = FImages ? FindImage(textobj) : -1;
    if (i < 0) return false;
    TLXOVirtPageImage& image = *(*FImages)[static_cast<size_t>(i)];
    image.X = x;
    image.Y = y;
    // Marks the image as explicitly placed. The position is stored as given, without the fitting
    // done when a positioned image is added.
    image.Wrap |= kWrapPositioned;
    return true;
}

TLXOVirtPageImage* TLXOVirtPage::FindImageAt(int32_t x, int32_t y, int32_t kind) const {
    if (!FImages) return nullptr;
    const TLXORTFDataCollection* doc = FBlock ? FBlock->Document() : nullptr;
    const int64_t px = x, py = y;
    // Pass 1 looks at images in front of the text and pass 2 at those behind it, so a front image
    // wins whatever the list order. A kind of 1 or 2 limits the search to that pass, and 0 allows
    // both.
    for (int32_t pass = 1; pass <= 2; ++pass) {
        if (kind != 0 && kind != pass) continue;
        for (size_t i = FImages->size(); i-- > 0;) {
            TLXOVirtPageImage* image = (*FImages)[i].get();
            if (LiesBehind(*image) != (pass == 2)) continue;
            if (doc && image->TextObj && doc->IsDeletedObject(image->TextObj)) continue;
            // Two units of tolerance on every side make thin or tiny images easier to hit.
            if (static_cast<int64_t>(image->X) - 2 <= px &&
                px <= static_cast<int64_t>(image->X) + image->Width + 2 &&
                static_cast<int64_t>(image->Y) - 2 <= py &&
                py <= static_cast<int64_t>(image->Y) + image->Height + 2)
                return image;
        }
    }
    return nullptr;
}

bool TLXOVirtPage::HitTestObjects(TLXORTFEngineBasis* engine, int32_t x, int32_t y,
                                  TLXOVirtPageImage*& image, TLXOPageHoverRects*& hover,
                                  int32_t kind) {
    // Hover rectangles are searched only when front objects are wanted, and with any mode. Image
    // and hover can both be set by one call.
    hover = kind == 0 || kind == 1 ? FindHoverRect(x, y, engine, 0, true) : nullptr;
    image = FindImageAt(x, y, kind);
    return image || hover;
}

// Finds where a piece of text of the given width can start beside the images that meet its
// vertical band. It returns 0 when no wrapping image is there, 1 when one is but does not matter
// here, 3 when an image bounds the text or has moved x, and 2 when the text does not fit; y2 is
// then the first position below the blocking image, otherwise -1.
int32_t TLXOVirtPage::WrapLeft(int32_t& x, int32_t limit, int32_t y, int32_t width, int32_t height,
                               int32_t& y2) const {
    y2 = -1;
    if (!FImages) return 0;
    const int64_t k = ResX / 25;
    int32_t result = 0;
    int64_t best = INT64_MIN;
    for (const std::unique_ptr<TLXOVirtPageImage>& p : *FImages) {
        const TLXOVirtPageImage& img = *p;
        const uint8_t f = img.Wrap & (kWrapLeft | kWrapRight | kWrapNone);
        if (!f) continue;
        const int64_t top = img.Y, bottom = static_cast<int64_t>(img.Y) + img.Height;
        if (!(top <= static_cast<int64_t>(y) + height && y < bottom)) continue;
        const int64_t left = img.X, right = static_cast<int64_t>(img.X) + img.Width;
        const int64_t lineEnd = static_cast<int64_t>(x) + width;
        bool blocks = (f & kWrapNone) != 0;
        if (!blocks) {
            result = std::max(result, 1);
            // An image with text on its left only also blocks everything to its right, so text
            // reaching past its left edge cannot stay in this band.
            if ((f & kWrapLeft) && !(f & kWrapRight) && lineEnd > left) blocks = true;
        }
        if (!blocks) {
            if (right + k <= x || left >= limit) continue;
            // The text ends before the image begins, so x can stay; 3 tells the caller that an
            // image bounds the line.
            if ((f & kWrapLeft) && lineEnd <= left) {
                result = 3;
                continue;
            }
            const int64_t r = right + k;
            // The text would start right of the image, after a gap of 1/25 inch. At 96 per inch,
            // an image from 100 to 300 gives 303: with limit 700 and width 50 that is below 650
            // and x moves there, with limit 340 it is past 290 and the band is blocked.
            if (r >= static_cast<int64_t>(limit) - width) {
                blocks = true;
            } else {
                result = 3;
                best = std::max(best, r);
            }
        }
        if (blocks) {
            y2 = static_cast<int32_t>(std::min<int64_t>(bottom + 1, INT32_MAX));
            // One blocking image settles the answer for the whole band, and x keeps its value even
            // if earlier images would have moved it.
            return 2;
        }
    }
    if (result == 3 && best > x) x = static_cast<int32_t>(best);
    return result;
}

// Counterpart of WrapLeft for the end of a line: x comes in as the line's start and, on result 3,
// goes out as the right limit before the nearest image. For a start of 100, an image at 400 and 96
// per inch, x becomes 397. On 0 and 1 it is unchanged.
int32_t TLXOVirtPage::WrapRight(int32_t& x, int32_t limit, int32_t y, int32_t height) const {
    if (!FImages) return 0;
    const int64_t k = ResX / 25;
    int32_t result = 0;
    int64_t right = INT64_MAX;
    for (const std::unique_ptr<TLXOVirtPageImage>& p : *FImages) {
        const TLXOVirtPageImage& img = *p;
        // Images with kWrapNone alone are left out here; WrapLeft already reports them as
        // blocking.
        const uint8_t f = img.Wrap & (kWrapLeft | kWrapRight);
        if (!f) continue;
        const int64_t top = img.Y, bottom = static_cast<int64_t>(img.Y) + img.Height;
        if (!(top <= static_cast<int64_t>(y) + height && y < bottom)) continue;
        result = std::max(result, 1);
        if (img.X >= limit || static_cast<int64_t>(img.X) + img.Width <= x) continue;
        // Text that already starts at or past the left edge of an image allowing text on its right
        // is not cut short by that image.
        if (((f & kWrapRight) || !(f & kWrapLeft)) && x >= img.X) continue;
        result = 3;
        if (img.X < right) right = img.X - k;
    }
    if (result == 3) x = static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX));
    return result;
}

// ---- Hover rectangles ----

void TLXOVirtPage::AddHoverRect(const platform::TRect& rect, TLXORTFEngineBasis* engine,
                                uint8_t mode, int32_t sectionId) {
    FHoverRects.push_back(TLXOPageHoverRects{engine, mode, rect, sectionId});
}

TLXOPageHoverRects* TLXOVirtPage::FindHoverRect(int32_t x, int32_t y, TLXORTFEngineBasis* engine,
                                                uint8_t mode, bool AnyMode) {
    // Searched from the end, so where rectangles overlap the last added wins. The pointer leads
    // into the list and must not be kept across adding or removing rectangles.
    for (size_t i = FHoverRects.size(); i-- > 0;) {
        TLXOPageHoverRects& h = FHoverRects[i];
        if (h.Engine != engine || (!AnyMode && h.Mode != mode)) continue;
        if (x >= h.Rect.Left && x <= h.Rect.Right && y >= h.Rect.Top && y <= h.Rect.Bottom)
            return &h;
    }
    return nullptr;
}

void TLXOVirtPage::RemoveHoverRects(TLXORTFEngineBasis* engine, bool All) {
    // All drops the rectangles of every engine, not just those of the one passed.
    if (All) {
        FHoverRects.clear();
        return;
    }
    std::erase_if(FHoverRects,
                  [engine](const TLXOPageHoverRects& h) { return h.Engine == engine; });
}

// ---- The page list ----

TLXOVirtPage* TLXOVirtPageList::GetPage(int32_t i) const {
    // Null for an index out of range and also for a slot whose page was released.
    return i >= 0 && i < Count() ? FPages[static_cast<size_t>(i)].get() : nullptr;
}

// An index equal to the count appends, a smaller one replaces and destroys the page there. With
// any other index the list is unchanged and the page passed in is destroyed, as ownership has
// already been handed over.
void TLXOVirtPageList::SetPage(int32_t i, std::unique_ptr<TLXOVirtPage> page) {
    if (i == Count())
        FPages.push_back(std::move(page));
    else if (i >= 0 && i < Count())
        FPages[static_cast<size_t>(i)] = std::move(page);
}

TLXOVirtPage* TLXOVirtPageList::Add(std::unique_ptr<TLXOVirtPage> page) {
    FPages.push_back(std::move(page));
    return FPages.back().get();
}

std::unique_ptr<TLXOVirtPage> TLXOVirtPageList::Release(int32_t i) {
    if (i < 0 || i >= Count()) return nullptr;
    // The slot stays in the list as null so that the indexes of the other pages do not shift;
    // SetPage can fill it again.
    return std::move(FPages[static_cast<size_t>(i)]);
}

int32_t TLXOVirtPageList::IndexOf(const TLXOVirtPage* page) const {
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].get() == page) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace richtext
