// Virtual pages: one laid-out page of a text block with its text areas, line
// records, placed header and footer blocks, images and hover rectangles, and
// the geometric questions painting, hit testing and layout ask of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/system/graphtypes.h"
#include "platform/system/object.h"
#include "richtext/layout/pageline.h"

namespace platform {
class TCanvas;
class TComponent;
}  // namespace platform

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFEngineBasis;
class TLXOTextObj;
class TParagraph;

// Twips as device units of Resolution, rounded; held within half the 32-bit
// range so that sums of a few such values cannot overflow.
int32_t TwipsToDevice(int32_t twips, int32_t resolution);

// One text area of a page: the whole text area of a normal page, or one
// label of a label sheet. Device units.
struct TLXOPageArea {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;        // the label's height; 0 on a normal page
    int32_t UsableHeight = 0;  // height open to the text flow
    int32_t Limit = 0;         // see TLXOVirtPage::SetupPage
    uint8_t Flags[5] = {0, 0, 0, 0, 0};
};

// A header, footer, footnote area or text box shown on a page.
struct TLXOPlacedBlock {
    TLXORTFDataBlock* Block = nullptr;  // not owned
    uint16_t Value = 0;
    int32_t X = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Y = 0;
    uint16_t InFront = 0;  // 0: painted behind the body
    TLXOTextObj* Linked = nullptr;
};

// Wrap flag bits of a page image.
constexpr uint8_t kWrapBehind = 1;         // the image lies behind the text
constexpr uint8_t kWrapLeft = 2;           // text on the image's left
constexpr uint8_t kWrapRight = 4;          // text on the image's right
constexpr uint8_t kWrapNone = 16;          // no text beside the image
constexpr uint8_t kWrapPositioned = 0x20;  // moved by SetImagePosition

// An image on a page, device units.
//
// Ownership: owned by its page's image list; the text object is not owned.
// Threading: as its page: the user-interface thread.
// Failures: raises nothing.
class TLXOVirtPageImage {
  public:
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Anchor = 0;
    // The y of the anchor point (the paragraph's top for positioned images).
    int32_t AnchorY = 0;
    TLXOTextObj* TextObj = nullptr;  // not owned
    uint8_t Wrap = 0;
    // How far selection frames are moved from the image (device units).
    int32_t FrameInset = 0;
    // Where the object was last painted in the window (device units), set
    // by the object painter in desktop paints.
    int32_t WindowX = 0;
    int32_t WindowY = 0;
};
using TLXOVirtPageImageList = std::vector<std::unique_ptr<TLXOVirtPageImage>>;

// An area an engine painted a link or object into, device units; a
// section mark (mode 3) holds the id of its section.
struct TLXOPageHoverRects {
    TLXORTFEngineBasis* Engine = nullptr;
    uint8_t Mode = 0;
    platform::TRect Rect;
    int32_t SectionID = 0;
};

class TLXOVirtPage;

// What the per-line paint event sees of one run of line records.
//
// Ownership: made and freed by RunCustomLinePaint, also when the event
// raises; the canvas, paragraphs and page are only referred to.
// Threading: as the page: the user-interface thread.
// Failures: raises nothing.
class TLXOVirtPagePaintParam : public platform::TObject {
  public:
    TLXOPageLine Line;  // copy of the current record
    platform::TCanvas* Canvas = nullptr;
    TParagraph* CurrentPar = nullptr;
    TParagraph* FirstPar = nullptr;
    // Set by the event: the run closes after this paragraph's line, or when
    // a line of the stop paragraph comes.
    TParagraph* LastPar = nullptr;
    TParagraph* StopPar = nullptr;
    TLXOVirtPage* Page = nullptr;
    intptr_t Value = 0;
    platform::TRect LineRect;
    platform::TRect FirstLineRect;
    int32_t LineNo = 0;
    uint8_t Mode = 0;
    bool Closed = false;
    bool WantsClosingCall = false;
};
using TLXOVirtPagePaintEvent =
    std::function<void(platform::TComponent* sender, TLXORTFEngineBasis* engine,
                       TLXOVirtPagePaintParam* param, bool EndOfPageRun)>;

// Resizing options of the engine's edit options read by the table border
// hit test (bit values).
constexpr uint32_t kTableResizing = 1;
constexpr uint32_t kTableColumnResizing = 4;
constexpr uint32_t kTableRowResizing = 8;

// Border codes of FindTableBorderAt.
constexpr int32_t kBorderColumn = 2;
constexpr int32_t kBorderRowBottom = 8;
constexpr int32_t kBorderCorner = 16;
constexpr int32_t kBorderTableLeft = 2049;
constexpr int32_t kBorderTableRight = 2050;
constexpr int32_t kBorderTableTop = 2052;
constexpr int32_t kBorderTableBottom = 2056;

// One laid-out page of a block; it stores and searches, it does no layout.
// Index-based getters answer false or nil outside the used range.
//
// Ownership: owned by its block's page list (or by the block as its special
// page); owns its areas, line records, placed-block entries, images and
// hover rectangles. The block, placed blocks, text objects, engines and
// paragraphs it records are only referred to.
// Threading: used on the user-interface thread.
// Failures: the image operations raise platform::Exception "Instance of
// TLXOVirtPage is not valid!" once the image list is gone; SetupPage passes
// on what the document's measure-page events raise.
class TLXOVirtPage : public platform::TObject {
  public:
    explicit TLXOVirtPage(TLXORTFDataBlock* block);
    ~TLXOVirtPage() override;

    // Sizes the page (twips) for a resolution and sets up its text areas:
    // label sheets take their geometry from the document's active label
    // definition; otherwise the document may change the values through
    // MeasurePage (pages after the 0th). Clears lines and images.
    void SetupPage(int32_t pageNo, int32_t resX, int32_t resY, int32_t width, int32_t height,
                   int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The last page of its block's list, or not in a list.
    bool IsLastPage() const;

    // ---- Line records ----
    int32_t AddLine(const TLXOPageLine& line);
    bool GetLine(int32_t i, TLXOPageLine& line) const;
    // Direct access for the formatter; nil outside the used range.
    TLXOPageLine* LineAt(int32_t i);
    int32_t LineCount() const { return FLineCount; }
    // Shortens the list to N records (nothing when fewer are in use).
    void SetLineCount(int32_t n);
    bool ClipLineHeights(int32_t limit);
    int32_t FindParLine(const TParagraph* par, uint32_t lineNo) const;
    int32_t FirstTextLine() const;
    bool FirstTextPos(TParagraph*& par, uint32_t& lineNo) const;
    int32_t LowestTextLine() const;
    bool FirstParOnPage(TParagraph*& par, int32_t& pos, bool SkipBands) const;
    TParagraph* LastParStartAbove(int32_t y, int32_t& lineY, bool skipBands) const;
    // Line hit test: the record at (x, y), -1 when none.
    int32_t FindLineAt(int32_t x, int32_t y, bool AnyX);
    // Table border hit test: the record and its border code; -1 and 0 when
    // none. Modes are the engine's resizing option bits.
    int32_t FindTableBorderAt(int32_t x, int32_t y, int32_t& code, bool CellMode,
                              uint32_t modes) const;
    // Calls Event for runs of line records of one pass (0: text and table
    // boxes, 1: cell boxes); every parameter object is freed also when the
    // event raises.
    void RunCustomLinePaint(platform::TComponent* control, TLXORTFEngineBasis* engine,
                            const TLXOVirtPagePaintEvent& event, uint8_t mode,
                            platform::TCanvas* canvas, intptr_t value, int32_t dy, int32_t dx,
                            int32_t pass);

    // ---- Placed blocks ----
    int32_t AddPlacedBlock(const TLXOPlacedBlock& block);
    bool GetPlacedBlock(int32_t i, TLXOPlacedBlock& block) const;
    void DeletePlacedBlock(int32_t i);
    int32_t PlacedBlockCount() const { return static_cast<int32_t>(FPlacedBlocks.size()); }
    void ClearPlacedBlocks() { FPlacedBlocks.clear(); }
    TLXORTFDataBlock* PlacedBlockAt(int32_t& x, int32_t& y) const;
    bool PlacedBlockOffset(const TLXORTFDataBlock* block, int32_t& x, int32_t& y) const;
    // Moves the first placement of Block to (X, Y); false when not placed.
    bool SetPlacedBlockOffset(const TLXORTFDataBlock* block, int32_t x, int32_t y);
    TLXORTFDataBlock* PlacedBlockOfKind(uint8_t kind, int32_t& x, int32_t& y) const;

    // ---- Images ----
    void AddInlineImage(int32_t& index, TLXOTextObj* textobj, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint8_t flags);
    void AddPositionedImage(int32_t& index, TLXOTextObj* textobj, int32_t value, int32_t anchorY);
    int32_t FindImage(const TLXOTextObj* textobj) const;
    TLXOVirtPageImage* GetImage(int32_t i) const;
    // Raises "Instance of TLXOVirtPage is not valid!" once the list is gone.
    int32_t GetImageCount() const;
    void SetImageCount(int32_t n);
    void TruncateImages(int32_t n);
    void ClearImages();
    bool SetImagePosition(const TLXOTextObj* textobj, int32_t x, int32_t y);
    // The image at the point (2 units of tolerance): kind 1 in front of the
    // text, 2 behind it, 0 both (front first).
    TLXOVirtPageImage* FindImageAt(int32_t x, int32_t y, int32_t kind) const;
    bool HitTestObjects(TLXORTFEngineBasis* engine, int32_t x, int32_t y, TLXOVirtPageImage*& image,
                        TLXOPageHoverRects*& hover, int32_t kind);
    // Text flow around images: 0 no image beside the band, 1 none in the
    // way, 2 blocked (Y2: where the line may go on), 3 narrowed.
    int32_t WrapLeft(int32_t& x, int32_t limit, int32_t y, int32_t width, int32_t height,
                     int32_t& y2) const;
    int32_t WrapRight(int32_t& x, int32_t limit, int32_t y, int32_t height) const;

    // ---- Hover rectangles ----
    void AddHoverRect(const platform::TRect& rect, TLXORTFEngineBasis* engine, uint8_t mode,
                      int32_t sectionId = 0);
    TLXOPageHoverRects* FindHoverRect(int32_t x, int32_t y, TLXORTFEngineBasis* engine,
                                      uint8_t mode, bool AnyMode);
    void RemoveHoverRects(TLXORTFEngineBasis* engine, bool All);
    int32_t HoverRectCount() const { return static_cast<int32_t>(FHoverRects.size()); }

    // ---- Text areas ----
    int32_t AreaCount() const { return FAreaCount; }
    TLXOPageArea* Area(int32_t i);

    TLXORTFDataBlock* Block() const { return FBlock; }
    // Page number (from 1; the displayed number once numbering restarted),
    // -1 until the formatter sets it; the page number within its section.
    int32_t PageNo = -1;
    int32_t SecondIndex = -1;
    // Written by the formatter: the page's place in its block's list; the
    // page index from which its lines' PageIndex counts; its section;
    // whether a forced break begins it; how far the header reaches below
    // the top margin (device units). FirstPar and LastStartedPar below.
    int32_t Index = -1;
    int32_t PageNumberOrigin = 0;
    int32_t SectionID = 0;
    bool ForcedBreak = false;
    int32_t HeaderOverlap = 0;
    // Size and margins in twips and in device units.
    int32_t PageWidth = 0, PageHeight = 0, LeftMargin = 0, RightMargin = 0, TopMargin = 0,
            BottomMargin = 0;
    int32_t ResX = 0, ResY = 0;
    int32_t DevWidth = 0, DevHeight = 0, DevLeft = 0, DevRight = 0, DevTop = 0, DevBottom = 0;
    // Lowest bottom and rightmost right of the content, device units.
    int32_t UsedBottom = 0;
    int32_t UsedRight = 0;
    // Set by FindLineAt: the point lies below every line.
    bool BelowAllLines = false;
    // The engine that last set the page up (cleared by SetupPage).
    TLXORTFEngineBasis* SetupEngine = nullptr;
    // Page-measure data the document keeps on a page: not to be measured,
    // and the column mode the measure events may set.
    bool NotMeasurable = false;
    int32_t ColumnMode = 0;
    // The first paragraph laid out on the page and the last paragraph
    // started on it (set by the formatter; not owned).
    TParagraph* FirstPar = nullptr;
    TParagraph* LastStartedPar = nullptr;
    // The page's auxiliary list, cleared by SetupPage.
    std::vector<intptr_t> Auxiliary;

  private:
    void AddImage(std::unique_ptr<TLXOVirtPageImage> image, int32_t& index);
    const TLXOVirtPageImageList& Images() const;

    TLXORTFDataBlock* FBlock;
    std::vector<TLXOPageArea> FAreas;
    int32_t FAreaCount = 0;
    std::vector<TLXOPageLine> FLines;
    int32_t FLineCount = 0;
    std::vector<TLXOPlacedBlock> FPlacedBlocks;
    std::unique_ptr<TLXOVirtPageImageList> FImages;
    std::vector<TLXOPageHoverRects> FHoverRects;
};

// A block's pages in page order.
//
// Ownership: owns its pages (SetPage frees the one it replaces, Release
// hands one over); owned by the block.
// Threading: as the block: the user-interface thread.
// Failures: raises nothing; GetPage answers nil outside the list.
class TLXOVirtPageList {
  public:
    int32_t Count() const { return static_cast<int32_t>(FPages.size()); }
    // Nil outside the list.
    TLXOVirtPage* GetPage(int32_t i) const;
    // Replaces page I (freeing the old one); I = Count appends.
    void SetPage(int32_t i, std::unique_ptr<TLXOVirtPage> page);
    TLXOVirtPage* Add(std::unique_ptr<TLXOVirtPage> page);
    // Hands page I over to the caller; its slot stays, holding nil.
    std::unique_ptr<TLXOVirtPage> Release(int32_t i);
    int32_t IndexOf(const TLXOVirtPage* page) const;
    void Clear() { FPages.clear(); }

  private:
    std::vector<std::unique_ptr<TLXOVirtPage>> FPages;
};

}  // namespace richtext
