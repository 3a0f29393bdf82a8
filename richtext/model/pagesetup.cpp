// Page setup and section page setups: forwarding by group, the paper table,
// Reset, the pixel layout and the key:value text form.
#include "richtext/model/pagesetup.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/system/sysutils.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/stringbuilder.h"

namespace richtext {

namespace {

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Twips to pixels: Value × Resolution ÷ 1440 rounded as MulDiv rounds,
// saturating instead of failing on values no page has.
int32_t TwipsToPixels(int32_t value, int32_t resolution) {
    const int64_t product = static_cast<int64_t>(value) * resolution;
    // Half the divisor carries the sign of the product, because the division cuts toward zero:
    // 1000 twips at 96 give (96000 + 720) / 1440 = 67, and -1000 gives -67.
    const int64_t half = product < 0 ? -720 : 720;
    return ClampToInt32((product + half) / 1440);
}

// How an entry of the text form is stored.
enum class TEntryKind : uint8_t { Length, Flag, Mode, SelectOnly };

// Kind decides which member pointer is used: Length for lengths, Byte for flags and modes, neither
// for SelectOnly. Group is the FSelect bit of the key, and several keys may share one.
struct TEntry {
    const char* Key;
    uint8_t Group;
    TEntryKind Kind;
    int32_t TLXOPageLayout::*Length;
    uint8_t TLXOPageLayout::*Byte;
};

// The entries in the order they are written.
const TEntry* Entries(int32_t& count) {
    using L = TLXOPageLayout;
    using K = TEntryKind;
    static const TEntry kEntries[] = {
        {"landscape", kSelectPageSize, K::Flag, nullptr, &L::landscape},
        {"paperw", kSelectPageSize, K::Length, &L::paperw, nullptr},
        {"paperh", kSelectPageSize, K::Length, &L::paperh, nullptr},
        {"margr", kSelectMargins, K::Length, &L::margr, nullptr},
        {"margl", kSelectMargins, K::Length, &L::margl, nullptr},
        {"margt", kSelectMargins, K::Length, &L::margt, nullptr},
        {"margb", kSelectMargins, K::Length, &L::margb, nullptr},
        {"marg_header", kSelectMargins, K::Length, &L::marg_header, nullptr},
        {"marg_footer", kSelectMargins, K::Length, &L::marg_footer, nullptr},
        {"deftabstop", kSelectDefaultTab, K::Length, &L::deftabstop, nullptr},
        {"marginmirror", kSelectMarginMirror, K::Flag, nullptr, &L::marginmirror},
        {"pagenumberingmode", kSelectPageNumbering, K::Mode, nullptr, &L::pagenumberingmode},
        {"selectnewhdr", kSelectNewHeaders, K::SelectOnly, nullptr, nullptr},
        {"resetoutlnum", kSelectResetOutline, K::SelectOnly, nullptr, nullptr},
        {"resetpagnum", kSelectResetPageNumber, K::SelectOnly, nullptr, nullptr},
    };
    count = static_cast<int32_t>(std::size(kEntries));
    return kEntries;
}

}  // namespace

// ---- Paper table ----

int32_t TLXOPaperInfo::WidthTwips() const {
    // The flag tells the unit of both measures: the 8.5 inches of Letter are 12240 twips, at 1440
    // to the inch.
    return Inches ? InchToTwips(Width) : CmToTwips(Width);
}

int32_t TLXOPaperInfo::HeightTwips() const {
    return Inches ? InchToTwips(Height) : CmToTwips(Height);
}

// The enumeration value is the index, so the rows must stand in the order of TLXOPageSettings. A
// value outside the table gets the custom row.
const TLXOPaperInfo& PaperInfo(TLXOPageSettings size) {
    static const TLXOPaperInfo kPapers[kPageSettingsCount] = {
        {-1, false, 21.0f, 29.0f, "Custom"},
        {1, true, 8.5f, 11.0f, "Letter 8 1/2 x 11 in"},
        {5, true, 8.5f, 14.0f, "Legal 8 1/2 x 14 in"},
        {7, true, 7.25f, 10.5f, "Executive 7.25 x 10.5 in"},
        {-1, false, 59.4f, 84.0f, "DIN A1 594 x 840 mm"},
        {-1, false, 42.0f, 59.4f, "DIN A2 420 x 594 mm"},
        {8, false, 29.7f, 42.0f, "DIN A3 297 x 420 mm"},
        {9, false, 21.0f, 29.7f, "DIN A4 210 x 297 mm"},
        {11, false, 14.8f, 21.0f, "DIN A5 148 x 210 mm"},
        {70, false, 10.5f, 14.8f, "DIN A6 105 x 148 mm"},
    };
    const auto index = static_cast<size_t>(size);
    return index < std::size(kPapers) ? kPapers[index] : kPapers[0];
}

// ---- TLXORTFSectionProps ----

TLXORTFSectionProps::TLXORTFSectionProps(TLXORTFDataCollection* document, TTextHeader* header)
    : FHeader(header), FDocument(document) {}

bool TLXORTFSectionProps::IsOwnHeader() const {
    return FHeader == this;
}

// Picks the object whose layout answers for a group: this one if it has no header, is the header
// or has the group's bit in FSelect, else the header. A section that selects only margins gives
// its own LeftMargin but the header's PageWidth.
const TLXORTFSectionProps& TLXORTFSectionProps::Answering(uint8_t group) const {
    if (!FHeader || IsOwnHeader() || (FSelect & group) != 0) return *this;
    // The header is a TTextHeader, which always answers itself.
    return *FHeader;
}

// The target for writes is the object Answering names, except that FForwardAll sends even a
// selected group to the header. Writing a group the section has not selected changes the header,
// and with it the other sections that read through it.
TLXORTFSectionProps& TLXORTFSectionProps::Setting(uint8_t group) {
    if (FForwardAll && FHeader && !IsOwnHeader()) return *FHeader;
    return const_cast<TLXORTFSectionProps&>(Answering(group));
}

// paperw and paperh stay in place in landscape and change roles here: 11906 by 16838 with the flag
// set is reported as 16838 wide.
int32_t TLXORTFSectionProps::PageWidth() const {
    const TLXOPageLayout& l = Answering(kSelectPageSize).FLayout;
    return l.landscape ? l.paperh : l.paperw;
}

void TLXORTFSectionProps::SetPageWidth(int32_t value) {
    TLXORTFSectionProps& t = Setting(kSelectPageSize);
    value = std::min(value, kMaxPageLength);
    (t.FLayout.landscape ? t.FLayout.paperh : t.FLayout.paperw) = value;
    t.Changed();
}

int32_t TLXORTFSectionProps::PageHeight() const {
    const TLXOPageLayout& l = Answering(kSelectPageSize).FLayout;
    return l.landscape ? l.paperw : l.paperh;
}

void TLXORTFSectionProps::SetPageHeight(int32_t value) {
    TLXORTFSectionProps& t = Setting(kSelectPageSize);
    value = std::min(value, kMaxPageLength);
    (t.FLayout.landscape ? t.FLayout.paperw : t.FLayout.paperh) = value;
    t.Changed();
}

bool TLXORTFSectionProps::Landscape() const {
    return Answering(kSelectPageSize).FLayout.landscape != 0;
}

// Turns the page: paperw and paperh stay, so the reported width and height change places.
// SwapOrientation swaps both the fields and the flag and so leaves the reported values as they
// were.
void TLXORTFSectionProps::SetLandscape(bool value) {
    TLXORTFSectionProps& t = Setting(kSelectPageSize);
    if ((t.FLayout.landscape != 0) == value) return;
    t.FLayout.landscape = value ? 1 : 0;
    t.Changed();
}

TLXOPageSettings TLXORTFSectionProps::PageSize() const {
    return Answering(kSelectPageSize).FPageSize;
}

void TLXORTFSectionProps::SetPageSize(TLXOPageSettings value) {
    TLXORTFSectionProps& t = Setting(kSelectPageSize);
    if (value != TLXOPageSettings::lxo_Custom) {
        const TLXOPaperInfo& paper = PaperInfo(value);
        t.SetPageWidth(paper.WidthTwips());
        t.SetPageHeight(paper.HeightTwips());
    }
    t.FPageSize = value;
}

int32_t TLXORTFSectionProps::Answered(uint8_t group, int32_t TLXOPageLayout::*field) const {
    return Answering(group).FLayout.*field;
}

// Stores lengths that need no limit or comparison. With changed false, as for the header and
// footer distances, the pixel layout follows only at its next update.
void TLXORTFSectionProps::Store(uint8_t group, int32_t TLXOPageLayout::*field, int32_t value,
                                bool changed) {
    TLXORTFSectionProps& t = Setting(group);
    t.FLayout.*field = value;
    if (changed) t.Changed();
}

int32_t TLXORTFSectionProps::LeftMargin() const {
    return Answered(kSelectMargins, &TLXOPageLayout::margl);
}

void TLXORTFSectionProps::SetLeftMargin(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::margl, value, true);
}

int32_t TLXORTFSectionProps::RightMargin() const {
    return Answered(kSelectMargins, &TLXOPageLayout::margr);
}

void TLXORTFSectionProps::SetRightMargin(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::margr, value, true);
}

int32_t TLXORTFSectionProps::TopMargin() const {
    return Answered(kSelectMargins, &TLXOPageLayout::margt);
}

void TLXORTFSectionProps::SetTopMargin(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::margt, value, true);
}

int32_t TLXORTFSectionProps::BottomMargin() const {
    return Answered(kSelectMargins, &TLXOPageLayout::margb);
}

void TLXORTFSectionProps::SetBottomMargin(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::margb, value, true);
}

int32_t TLXORTFSectionProps::MarginHeader() const {
    return Answered(kSelectMargins, &TLXOPageLayout::marg_header);
}

void TLXORTFSectionProps::SetMarginHeader(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::marg_header, value, false);
}

int32_t TLXORTFSectionProps::MarginFooter() const {
    return Answered(kSelectMargins, &TLXOPageLayout::marg_footer);
}

void TLXORTFSectionProps::SetMarginFooter(int32_t value) {
    Store(kSelectMargins, &TLXOPageLayout::marg_footer, value, false);
}

int32_t TLXORTFSectionProps::DefaultTabstop() const {
    return Answered(kSelectDefaultTab, &TLXOPageLayout::deftabstop);
}

// An unchanged distance returns early, which spares a reformat. Without a document the value is
// stored but FChanged stays as it is.
void TLXORTFSectionProps::SetDefaultTabstop(int32_t value) {
    TLXORTFSectionProps& t = Setting(kSelectDefaultTab);
    if (t.FLayout.deftabstop == value) return;
    t.FLayout.deftabstop = value;
    if (t.FDocument) t.Changed();
}

bool TLXORTFSectionProps::MarginMirror() const {
    return Answering(kSelectMarginMirror).FLayout.marginmirror != 0;
}

void TLXORTFSectionProps::SetMarginMirror(bool value) {
    TLXORTFSectionProps& t = Setting(kSelectMarginMirror);
    t.FLayout.marginmirror = value ? 1 : 0;
    t.Changed();
}

uint8_t TLXORTFSectionProps::PageNumberingMode() const {
    return Answering(kSelectPageNumbering).FLayout.pagenumberingmode;
}

void TLXORTFSectionProps::SetPageNumberingMode(uint8_t value) {
    Setting(kSelectPageNumbering).FLayout.pagenumberingmode = value;
}

// A header's selection cannot be replaced through here, so Assign from a section leaves it alone.
void TLXORTFSectionProps::SetSelect(uint8_t select) {
    if (!IsOwnHeader()) FSelect = select;
}

// Calls nest. The outermost one clears FNeedsUpdate, so that only changes made under this lock
// count.
void TLXORTFSectionProps::BeginUpdate() {
    if (FLockCount == 0) FNeedsUpdate = false;
    ++FLockCount;
}

// On an inner level Changed merely sets the flag again; the layout is recomputed once the count
// reaches zero. The flag stays set afterwards until the next outermost BeginUpdate.
bool TLXORTFSectionProps::EndUpdate() {
    if (FLockCount > 0) --FLockCount;
    if (FNeedsUpdate) Changed();
    return FNeedsUpdate;
}

// The values are taken as portrait, so width goes straight to paperw. They are stored in this
// object without asking the header, and Changed is not called.
void TLXORTFSectionProps::TakePageValues(int32_t width, int32_t height, int32_t left, int32_t right,
                                         int32_t top, int32_t bottom) {
    FLayout.landscape = 0;
    FLayout.paperw = std::min(width, kMaxPageLength);
    FLayout.paperh = std::min(height, kMaxPageLength);
    FLayout.margl = left;
    FLayout.margr = right;
    FLayout.margt = top;
    FLayout.margb = bottom;
}

// Under a lock the work is only noted, so a run of setters costs one layout pass and one reformat
// request in EndUpdate.
void TLXORTFSectionProps::Changed() {
    if (FLockCount > 0) {
        FNeedsUpdate = true;
        return;
    }
    FChanged = true;
    UpdatePixelLayout();
}

// Derives FPixelLayout and the usable area from the twips in FLayout. Without document properties
// there is no resolution, and the former pixel values stay.
void TLXORTFSectionProps::UpdatePixelLayout() {
    TLXORTFProps* props = FDocument ? FDocument->DocumentProps() : nullptr;
    if (!props) return;
    // The minimum is written back to the twips as well, so a smaller distance set earlier is lost
    // at this point.
    FLayout.marg_header = std::max(FLayout.marg_header, kMinHeaderFooterDistance);
    FLayout.marg_footer = std::max(FLayout.marg_footer, kMinHeaderFooterDistance);
    int32_t horizontal = props->ResolutionX();
    int32_t vertical = props->ResolutionY();
    if (FLayout.landscape) std::swap(horizontal, vertical);
    FPixelLayout = FLayout;
    for (int32_t TLXOPageLayout::*field : {&TLXOPageLayout::paperw, &TLXOPageLayout::margl,
                                           &TLXOPageLayout::margr, &TLXOPageLayout::deftabstop})
        FPixelLayout.*field = TwipsToPixels(FLayout.*field, horizontal);
    for (int32_t TLXOPageLayout::*field :
         {&TLXOPageLayout::paperh, &TLXOPageLayout::margt, &TLXOPageLayout::margb,
          &TLXOPageLayout::marg_header, &TLXOPageLayout::marg_footer})
        FPixelLayout.*field = TwipsToPixels(FLayout.*field, vertical);
    // At 96 pixels per inch a width of 12240 twips with margins of 1440 gives 816 - 96 - 96 = 624.
    // The result is negative when the margins exceed the paper.
    FUsableWidth = ClampToInt32(static_cast<int64_t>(FPixelLayout.paperw) - FPixelLayout.margl -
                                FPixelLayout.margr);
    FUsableHeight = ClampToInt32(static_cast<int64_t>(FPixelLayout.paperh) - FPixelLayout.margt -
                                 FPixelLayout.margb);
    FDocument->RequestReformat(false);
}

// Works on this object's own layout and skips Changed, so it takes effect even under BeginUpdate
// and leaves FChanged alone.
void TLXORTFSectionProps::SwapOrientation() {
    std::swap(FLayout.paperw, FLayout.paperh);
    FLayout.landscape = FLayout.landscape ? 0 : 1;
    UpdatePixelLayout();
}

// With the selection cleared the getters answer from the header; the copy brings this object's own
// fields in line, which matters once a group is selected again. pagenumberingmode is not copied.
void TLXORTFSectionProps::ResetLayout() {
    FSelect = 0;
    if (!FHeader) return;
    const TLXOPageLayout& from = static_cast<const TLXORTFSectionProps*>(FHeader)->FLayout;
    FLayout.paperw = from.paperw;
    FLayout.paperh = from.paperh;
    FLayout.margl = from.margl;
    FLayout.margr = from.margr;
    FLayout.margt = from.margt;
    FLayout.margb = from.margb;
    FLayout.marg_header = from.marg_header;
    FLayout.marg_footer = from.marg_footer;
    FLayout.deftabstop = from.deftabstop;
    FLayout.landscape = from.landscape;
    FLayout.marginmirror = from.marginmirror;
}

void TLXORTFSectionProps::Reset() {
    PageFrame = 0;
    ResetLayout();
    // Turns a landscape layout into an upright one with exchanged measures: 11906 by 16838 with
    // the flag becomes 16838 by 11906 without it, so the width it stands for stays 16838.
    if (FLayout.landscape) SwapOrientation();
    if (FDocument && FDocument->DocumentProps()) {
        UpdatePixelLayout();
        Changed();
    }
}

// Copies the fields stored in the source, not the answers it gets from its header. The target
// keeps its own header and document, so in a section the groups the source did not select are
// answered by the target's header.
void TLXORTFSectionProps::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TLXORTFSectionProps*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    FLayout = other->FLayout;
    Changed();
    SetSelect(other->FSelect);
}

// Writes the object's own fields for the selected groups: with only kSelectMargins set that is
// margr to marg_footer, six entries. Without a header there is nothing to fall back on, and each
// entry is written.
std::string TLXORTFSectionProps::GetPropsText() const {
    TLXOStringBuilder text(0, 0);
    int32_t count = 0;
    const TEntry* entries = Entries(count);
    for (int32_t i = 0; i < count; ++i) {
        const TEntry& e = entries[i];
        if (FHeader && (FSelect & e.Group) == 0) continue;
        switch (e.Kind) {
            case TEntryKind::Length:
                text.AddNameValue(e.Key, FLayout.*e.Length);
                break;
            case TEntryKind::Flag:
                text.AddNameValue(e.Key, FLayout.*e.Byte != 0 ? 1 : 0);
                break;
            case TEntryKind::Mode:
                text.AddNameValue(e.Key, FLayout.*e.Byte);
                break;
            case TEntryKind::SelectOnly:
                text.AddNameValue(e.Key, 1);
                break;
        }
    }
    return text.GetString();
}

// The selection is rebuilt from the keys found, so a text without known keys ends with none
// selected. Fields whose key is missing keep their value, and the pixel layout is not recomputed
// here.
void TLXORTFSectionProps::SetPropsText(const std::string& text) {
    FSelect = 0;
    TLXOStringBuilder scanner(0, 0);
    scanner.AddString(text);
    if (!scanner.StartCSSParse()) return;
    int32_t count = 0;
    const TEntry* entries = Entries(count);
    for (int32_t type = scanner.NextCSSProperty(); type != 0; type = scanner.NextCSSProperty()) {
        if (type != 3) continue;  // only numbers count
        const int32_t value = scanner.PropNumber;
        for (int32_t i = 0; i < count; ++i) {
            const TEntry& e = entries[i];
            if (!platform::SameText(scanner.PropName, e.Key)) continue;
            bool selects = true;
            switch (e.Kind) {
                case TEntryKind::Length:
                    FLayout.*e.Length = std::clamp(value, -kMaxPageLength, kMaxPageLength);
                    break;
                case TEntryKind::Flag:
                    FLayout.*e.Byte = value != 0 ? 1 : 0;
                    break;
                case TEntryKind::Mode:
                    FLayout.*e.Byte = static_cast<uint8_t>(value & 0xFF);
                    break;
                case TEntryKind::SelectOnly:
                    // A zero here takes the group out again, while for the other kinds naming the
                    // key is enough: "landscape:0" selects the page size group in portrait.
                    selects = value != 0;
                    break;
            }
            FSelect = static_cast<uint8_t>(selects ? FSelect | e.Group : FSelect & ~e.Group);
            break;
        }
    }
}

// ---- TTextHeader ----

TTextHeader::TTextHeader(TLXORTFDataCollection* document) : TLXORTFSectionProps(document, this) {
    FSelect = kSelectPageSize | kSelectMargins | kSelectDefaultTab | kSelectMarginMirror |
              kSelectPageNumbering;
    Reset();
    // Set after Reset, because ResetLayout takes the tab distance from the layout itself and has
    // no default to draw on. 720 twips are half an inch.
    FLayout.deftabstop = 720;
}

// Changes only the defaults; the current page follows at the next Reset. The custom size keeps the
// default measures as they are.
void TTextHeader::SetDefaultPageSize(TLXOPageSettings value) {
    if (value != TLXOPageSettings::lxo_Custom) {
        const TLXOPaperInfo& paper = PaperInfo(value);
        DefaultPageWidth = paper.WidthTwips();
        DefaultPageHeight = paper.HeightTwips();
    }
    FDefaultPageSize = value;
}

// Fills the layout from the header's own defaults, while marginmirror and pagenumberingmode keep
// their values.
void TTextHeader::ResetLayout() {
    FLayout.paperw = DefaultPageWidth;
    FLayout.paperh = DefaultPageHeight;
    FLayout.margl = DefaultLeftMargin;
    FLayout.margr = DefaultRightMargin;
    FLayout.margt = DefaultTopMargin;
    FLayout.margb = DefaultBottomMargin;
    FLayout.marg_header = DefaultMarginHeader;
    FLayout.marg_footer = DefaultMarginFooter;
    // The header answers itself, so this keeps the present distance.
    FLayout.deftabstop = DefaultTabstop();
    FLayout.landscape = DefaultLandscape ? 1 : 0;
}

void TTextHeader::Reset() {
    BeginUpdate();
    FSelect = kSelectPageSize | kSelectMargins | kSelectDefaultTab | kSelectMarginMirror;
    // Leaves at least 100 twips between the margins: 1000 on the left and 1500 on the right need a
    // width of 2600. This has to come before the layout is reset, and the raised default remains
    // afterwards.
    DefaultPageWidth =
        std::max(DefaultPageWidth,
                 ClampToInt32(static_cast<int64_t>(DefaultLeftMargin) + DefaultRightMargin + 100));
    DefaultPageHeight =
        std::max(DefaultPageHeight,
                 ClampToInt32(static_cast<int64_t>(DefaultTopMargin) + DefaultBottomMargin + 100));
    TLXORTFSectionProps::Reset();
    EndUpdate();
}

// Between two headers the defaults go along with the layout, so that a later Reset starts from the
// source's values. The target's FSelect is left alone.
void TTextHeader::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TTextHeader*>(source);
    if (!other) {
        TLXORTFSectionProps::Assign(source);
        return;
    }
    if (other == this) return;
    FLayout = other->FLayout;
    DefaultPageWidth = other->DefaultPageWidth;
    DefaultPageHeight = other->DefaultPageHeight;
    DefaultTopMargin = other->DefaultTopMargin;
    DefaultBottomMargin = other->DefaultBottomMargin;
    DefaultLeftMargin = other->DefaultLeftMargin;
    DefaultRightMargin = other->DefaultRightMargin;
    DefaultLandscape = other->DefaultLandscape;
    DefaultMarginHeader = other->DefaultMarginHeader;
    DefaultMarginFooter = other->DefaultMarginFooter;
    FDefaultPageSize = other->FDefaultPageSize;
    SetDefaultTabstop(other->DefaultTabstop());
    PrintHeaderFooterInPageMargins = other->PrintHeaderFooterInPageMargins;
}

}  // namespace richtext
