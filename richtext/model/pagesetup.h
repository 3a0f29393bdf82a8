// Page setup of a document and of its sections: paper size, orientation,
// margins, header and footer distances and the default tab stop, in twips,
// with the key:value text form that stored pages keep of a section.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"

namespace richtext {

class TLXORTFDataCollection;
class TLXOObject;
class TTextHeader;

// The largest page width or height a setter stores (twips); the text form
// keeps every length within this much either side of 0.
constexpr int32_t kMaxPageLength = 14400000;
// Header and footer distances below this are raised when the pixel layout
// is worked out (twips).
constexpr int32_t kMinHeaderFooterDistance = 254;

// Groups of values a section page setup answers for itself (its select set).
constexpr uint8_t kSelectPageSize = 1;           // "landscape", "paperw", "paperh"
constexpr uint8_t kSelectMargins = 2;            // margins, header and footer distances
constexpr uint8_t kSelectDefaultTab = 4;         // "deftabstop"
constexpr uint8_t kSelectMarginMirror = 8;       // "marginmirror"
constexpr uint8_t kSelectPageNumbering = 16;     // "pagenumberingmode"
constexpr uint8_t kSelectNewHeaders = 32;        // "selectnewhdr"
constexpr uint8_t kSelectResetOutline = 64;      // "resetoutlnum"
constexpr uint8_t kSelectResetPageNumber = 128;  // "resetpagnum"

// The page layout record. It always holds the portrait dimensions: with
// landscape set the page is paperh wide and paperw high.
struct TLXOPageLayout {
    int32_t paperw = 0;
    int32_t paperh = 0;
    int32_t margl = 0;
    int32_t margr = 0;
    int32_t margt = 0;
    int32_t margb = 0;
    int32_t deftabstop = 0;
    int32_t marg_header = 0;
    int32_t marg_footer = 0;
    uint8_t landscape = 0;
    // The first page has headers and footers of its own.
    uint8_t titlepage = 0;
    // Odd and even pages have headers and footers of their own.
    uint8_t facingpages = 0;
    uint8_t marginmirror = 0;
    uint8_t pagenumberingmode = 0;
};

// Paper sizes.
enum class TLXOPageSettings : uint8_t {
    lxo_Custom = 0,
    lxo_Letter = 1,
    lxo_Legal = 2,
    lxo_Executive = 3,
    lxo_DinA1 = 4,
    lxo_DinA2 = 5,
    lxo_DinA3 = 6,
    lxo_DinA4 = 7,
    lxo_DinA5 = 8,
    lxo_DinA6 = 9,
};
constexpr int32_t kPageSettingsCount = 10;

// The unit the dialogs show.
enum class TLXOUnit : uint8_t { UnitCm = 0, UnitIn = 1, UnitPt = 2, UnitPix = 3 };

// An entry of the paper table: the printer's paper code (-1 none), the unit
// of the size, the size and the display name.
struct TLXOPaperInfo {
    int32_t PaperCode;
    bool Inches;
    float Width;
    float Height;
    const char* Name;
    int32_t WidthTwips() const;
    int32_t HeightTwips() const;
};
// The table entry of a paper size; lxo_Custom for a value outside the table.
const TLXOPaperInfo& PaperInfo(TLXOPageSettings size);

// A section's page setup. It answers the groups of its select set itself
// and asks its header (the document's TTextHeader) for every other group;
// with ForwardAll every setter goes to the header. Changes inside
// BeginUpdate/EndUpdate are collected into one Changed, which works out the
// pixel layout and asks the document to reformat.
//
// Ownership: owned by the document (or by whoever took it out with
// RemoveSectionProps); never owns its header or its document.
// Threading: used on the document's thread; no lock of its own.
// Failures: nothing here raises, except Assign from an object that is no
// section page setup (the platform's platform::EConvertError).
class TLXORTFSectionProps : public platform::TPersistent {
  public:
    // All fields zero.
    TLXORTFSectionProps(TLXORTFDataCollection* document, TTextHeader* header);
    std::string ClassName() const override { return "TLXORTFSectionProps"; }

    // ---- Values, answered or forwarded by group ----
    // Page width and height of the page as it lies (landscape exchanges
    // them); setters cut values above kMaxPageLength.
    int32_t PageWidth() const;
    void SetPageWidth(int32_t value);
    int32_t PageHeight() const;
    void SetPageHeight(int32_t value);
    // Changes no stored dimension.
    bool Landscape() const;
    void SetLandscape(bool value);
    // A size other than lxo_Custom also sets PageWidth and PageHeight.
    TLXOPageSettings PageSize() const;
    void SetPageSize(TLXOPageSettings value);
    int32_t LeftMargin() const;
    void SetLeftMargin(int32_t value);
    int32_t RightMargin() const;
    void SetRightMargin(int32_t value);
    int32_t TopMargin() const;
    void SetTopMargin(int32_t value);
    int32_t BottomMargin() const;
    void SetBottomMargin(int32_t value);
    // Stored without Changed.
    int32_t MarginHeader() const;
    void SetMarginHeader(int32_t value);
    int32_t MarginFooter() const;
    void SetMarginFooter(int32_t value);
    // Changed only with a document attached.
    int32_t DefaultTabstop() const;
    void SetDefaultTabstop(int32_t value);
    bool MarginMirror() const;
    void SetMarginMirror(bool value);
    // Stored without Changed.
    uint8_t PageNumberingMode() const;
    void SetPageNumberingMode(uint8_t value);

    // ---- The two further layout flags: this page setup's own ----
    bool TitlePage() const { return FLayout.titlepage != 0; }
    void SetTitlePage(bool value) { FLayout.titlepage = value ? 1 : 0; }
    bool FacingPages() const { return FLayout.facingpages != 0; }
    void SetFacingPages(bool value) { FLayout.facingpages = value ? 1 : 0; }

    // ---- Links and groups ----
    TLXORTFDataCollection* Document() const { return FDocument; }
    TTextHeader* Header() const { return FHeader; }
    // The page setup is the document's own (its header is itself).
    bool IsOwnHeader() const;
    uint8_t Select() const { return FSelect; }
    // Ignored for a page setup that is its own header.
    void SetSelect(uint8_t select);
    bool ForwardAll() const { return FForwardAll; }
    void SetForwardAll(bool value) { FForwardAll = value; }
    int32_t SectionID() const { return FSectionID; }
    // Given by the document's GetSectionProps, which indexes sections by it.
    void SetSectionID(int32_t id) { FSectionID = id; }

    // ---- Layout records ----
    // The page in twips and in pixels of the document's reference
    // resolution, and the pixel page less its margins.
    const TLXOPageLayout& Layout() const { return FLayout; }
    const TLXOPageLayout& PixelLayout() const { return FPixelLayout; }
    int32_t UsableWidth() const { return FUsableWidth; }
    int32_t UsableHeight() const { return FUsableHeight; }
    // Set by Changed; whoever reacts to it clears it.
    bool HasChanged() const { return FChanged; }
    void ClearChanged() { FChanged = false; }

    // Page frame options (cleared by Reset) and the picture painted behind
    // the page with its mode; the picture is not owned.
    uint8_t PageFrame = 0;
    TLXOObject* BackgroundImage = nullptr;
    uint8_t BackgroundMode = 0;

    // ---- Operations ----
    void BeginUpdate();
    // Whether a change was marked while locked (then Changed runs).
    bool EndUpdate();
    // While locked only marks the change; otherwise sets the changed flag
    // and works out the pixel layout.
    void Changed();
    // Needs a document with document properties: raises short header and
    // footer distances, converts the record to pixels and asks the document
    // to reformat.
    void UpdatePixelLayout();
    // Exchanges paperw and paperh and toggles landscape.
    void SwapOrientation();
    // Counts the pages of the document's body block that belong to this
    // section and keeps the count; while the body has no laid-out pages
    // the kept count stays. Answers the kept count (section page-count
    // fields show it).
    int32_t CountPages();
    // Stores a laid-out page's size and margins (twips) in this page setup
    // itself, as a portrait page, without notifying: a record of the page,
    // not a change of the document's layout.
    void TakePageValues(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top,
                        int32_t bottom);
    int32_t PageCount() const { return FPageCount; }
    // Clears the page frame and loads the layout: a section page setup
    // clears its select set and copies its header's page, a TTextHeader
    // takes its defaults. A landscape result is turned into a portrait flag
    // with exchanged dimensions.
    virtual void Reset();
    // From a section page setup: its layout (then Changed) and select set.
    void Assign(const platform::TPersistent* source) override;

    // The text form: "key:value;" entries of the groups this page setup
    // writes (all of them without a header).
    std::string GetPropsText() const;
    // Clears the select set and reads the entries: every known key with a
    // number value stores it (lengths kept within kMaxPageLength either
    // side of 0) and selects its group. Neither notifies nor updates the
    // pixel layout.
    void SetPropsText(const std::string& text);

  protected:
    // The layout Reset loads.
    virtual void ResetLayout();

    TLXOPageLayout FLayout;
    uint8_t FSelect = 0;

  private:
    // The page setup that answers a group: this one or its header.
    const TLXORTFSectionProps& Answering(uint8_t group) const;
    TLXORTFSectionProps& Setting(uint8_t group);
    // A length of the answering page setup, and a length stored in the
    // setting one (then Changed when asked).
    int32_t Answered(uint8_t group, int32_t TLXOPageLayout::*field) const;
    void Store(uint8_t group, int32_t TLXOPageLayout::*field, int32_t value, bool changed);

    TLXOPageSettings FPageSize = TLXOPageSettings::lxo_Custom;
    int32_t FSectionID = 0;
    int32_t FPageCount = 0;
    int32_t FLockCount = 0;
    bool FNeedsUpdate = false;
    TTextHeader* FHeader;
    TLXORTFDataCollection* FDocument;
    bool FForwardAll = false;
    bool FChanged = false;
    int32_t FUsableWidth = 0;
    int32_t FUsableHeight = 0;
    TLXOPageLayout FPixelLayout;
};

// The document's own page setup: its own header, with the default page
// that Reset loads.
class TTextHeader : public TLXORTFSectionProps {
  public:
    // Select set 31, the defaults below, Reset, then a tab stop of 720.
    explicit TTextHeader(TLXORTFDataCollection* document);
    std::string ClassName() const override { return "TTextHeader"; }

    TLXOUnit UsedUnit = TLXOUnit::UnitCm;
    // The character decimal tabs align on.
    uint8_t DecimalTabChar = 0;
    bool PrintHeaderFooterInPageMargins = true;
    int32_t DefaultPageWidth = 12240;
    int32_t DefaultPageHeight = 15840;
    int32_t DefaultTopMargin = 1440;
    int32_t DefaultBottomMargin = 1440;
    int32_t DefaultLeftMargin = 1880;
    int32_t DefaultRightMargin = 1880;
    int32_t DefaultMarginHeader = 720;
    int32_t DefaultMarginFooter = 720;
    bool DefaultLandscape = false;
    // A size other than lxo_Custom also sets DefaultPageWidth and
    // DefaultPageHeight.
    TLXOPageSettings DefaultPageSize() const { return FDefaultPageSize; }
    void SetDefaultPageSize(TLXOPageSettings value);

    // Select set 15; the default page is raised to hold its margins and 100
    // twips; then the base Reset, all in one change.
    void Reset() override;
    // From another TTextHeader: the layout (without Changed), the defaults
    // and PrintHeaderFooterInPageMargins; else as a section page setup.
    void Assign(const platform::TPersistent* source) override;

  protected:
    void ResetLayout() override;

  private:
    TLXOPageSettings FDefaultPageSize = TLXOPageSettings::lxo_Custom;
};

}  // namespace richtext
