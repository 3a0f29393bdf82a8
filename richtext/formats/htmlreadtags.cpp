// The HTML reader's tags: the document frame, block tags, lists, character
// formatting, links, SPAN and other text objects, style sheets and
// pictures with data URIs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/css.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr uint32_t kAnyUser = TLXORTFStyleCollection::kAnyUser;
// Indent for one list level in twips, 1440 to the inch, so a quarter inch. It serves both as the
// step of the left indent and as the hang of the first line.
constexpr int32_t kListIndent = 360;
// Side in twips for a picture whose size is known neither from the tag nor from its content, and
// for a percentage that cannot be used.
constexpr int32_t kDefaultPictureSide = 180;
// Pixels assumed for a size attribute that is present but has no leading number; AttrTwips
// converts them as it does other pixel values.
constexpr int32_t kDefaultPicturePixels = 16;
constexpr int32_t kPreFontSize = 10;
// Only this many bytes of a picture's source are lower-cased to recognise a data URI, so a long
// base64 text is not copied just to look at its prefix.
constexpr int32_t kSampleForDataURI = 200;
// HTMLSyntax bits: the alignment and the background came from attributes.
constexpr int32_t kSyntaxAlign = 0x1;
constexpr int32_t kSyntaxBackground = 0x2;
constexpr int32_t kBoxAlignLeft = 2, kBoxAlignCenter = 8, kBoxAlignRight = 16;
// Font sizes of `font` size 1 to 7, in points.
constexpr int32_t kFontSizes[7] = {8, 10, 12, 14, 18, 24, 36};
// The largest size in points a character attribute holds (hundredths of a
// point in 16 bits).
constexpr int32_t kLargestFontSize = 655;

// Several spellings share one value, such as `b` and `strong`. The number of a value also travels
// as an int32_t to DocumentFrameTag, which casts it back, so both sides have to use this same
// enumeration.
enum class Tag : uint8_t {
    Other,
    Html,
    Head,
    Body,
    NoFrames,
    Title,
    Script,
    Style,
    Link,
    Meta,
    Select,
    TextBoxCode,
    TextBox,
    P,
    Heading,
    Li,
    Div,
    Center,
    Pre,
    Code,
    Br,
    Hr,
    Page,
    Section,
    PageBreak,
    Ol,
    Ul,
    Bold,
    Italic,
    Underline,
    Strike,
    Sub,
    Sup,
    Font,
    Span,
    A,
    MergeField,
    TextObj,
    PageNr,
    PageCount,
    PageRef,
    Tab,
    Img,
    Input,
    Table,
    Tr,
    Td,
};

// The name has to be in lower case, as the keys are. A name outside the table is still read as a
// division when IsDivisionLike says so; what remains becomes Other, for which HandleTag does
// nothing.
Tag TagOf(const std::string& lowerName) {
    static const std::unordered_map<std::string, Tag> kTags = {
        {"html", Tag::Html},
        {"head", Tag::Head},
        {"body", Tag::Body},
        {"noframes", Tag::NoFrames},
        {"title", Tag::Title},
        {"script", Tag::Script},
        {"style", Tag::Style},
        {"link", Tag::Link},
        {"meta", Tag::Meta},
        {"select", Tag::Select},
        {"textboxcode", Tag::TextBoxCode},
        {"textbox", Tag::TextBox},
        {"p", Tag::P},
        {"h1", Tag::Heading},
        {"h2", Tag::Heading},
        {"h3", Tag::Heading},
        {"h4", Tag::Heading},
        {"h5", Tag::Heading},
        {"h6", Tag::Heading},
        {"li", Tag::Li},
        {"div", Tag::Div},
        {"center", Tag::Center},
        {"pre", Tag::Pre},
        {"code", Tag::Code},
        {"br", Tag::Br},
        {"hr", Tag::Hr},
        {"page", Tag::Page},
        {"section", Tag::Section},
        {"pagebreak", Tag::PageBreak},
        {"ol", Tag::Ol},
        {"ul", Tag::Ul},
        {"b", Tag::Bold},
        {"strong", Tag::Bold},
        {"i", Tag::Italic},
        {"em", Tag::Italic},
        {"u", Tag::Underline},
        {"s", Tag::Strike},
        {"strike", Tag::Strike},
        {"sub", Tag::Sub},
        {"sup", Tag::Sup},
        {"super", Tag::Sup},
        {"font", Tag::Font},
        {"span", Tag::Span},
        {"a", Tag::A},
        {"mergefield", Tag::MergeField},
        {"textobj", Tag::TextObj},
        {"pagenr", Tag::PageNr},
        {"pagecount", Tag::PageCount},
        {"pageref", Tag::PageRef},
        {"tab", Tag::Tab},
        {"img", Tag::Img},
        {"input", Tag::Input},
        {"table", Tag::Table},
        {"tr", Tag::Tr},
        {"td", Tag::Td},
        {"th", Tag::Td},
        {"tdx", Tag::Td},
    };
    const auto it = kTags.find(lowerName);
    if (it == kTags.end()) return htmlread::IsDivisionLike(lowerName) ? Tag::Div : Tag::Other;
    return it->second;
}

constexpr int32_t StyleBitOf(TOneWrtStyle s) {
    return static_cast<int32_t>(s);
}

// A value of an alignment attribute: its number in Names, -1 when none.
int32_t IndexOfWord(const std::string& value, std::initializer_list<const char*> names) {
    int32_t i = 0;
    for (const char* n : names) {
        if (platform::SameText(value, n)) return i;
        ++i;
    }
    return -1;
}

}  // namespace

using htmlread::ClampAttr;
using htmlread::LeadingNumber;

// ---- Helpers ----

TLXOTextObj* TLXOHTMLReader::InsertObject(int32_t type, const std::string& name,
                                          const std::string& source, bool paired, bool closing) {
    // The result is null when the current paragraph is a table or row other than the table just
    // closed. Callers that go on to use the object therefore test it first.
    EnsureParagraph();
    if (Current() && Current()->IsTableOrRowPar()) {
        // Objects go where text goes: after a table just closed, and not
        // into the structure of an open one.
        if (Current() != FClosedTable) return nullptr;
        StartFollowing();
    }
    // The owed blank is written before the object goes in, otherwise it would end up behind the
    // object or be lost.
    FlushPendingBlank();
    return InsertTextObject(static_cast<TLXOTextObjType>(type), name, source, paired, closing);
}

// Gives an object the declarations of its tag's style attribute and a class name. A class
// attribute wins over an id; an id is stored together with the tag name, so a span with the id
// "note" gets "span#note". A null object is accepted and left alone.
void TLXOHTMLReader::SetObjectStyle(TLXOTextObj* obj, TLXOCustomHTMLTag& tag) {
    if (!obj) return;
    if (FRule) {
        obj->SetStyleHolder(true);
        ApplyCSSToStyle(*FRule, RTFProps, obj->Style(), 0);
    }
    const std::string cls = tag.GetAttr("class", std::string());
    if (!cls.empty())
        obj->Class = cls;
    else if (tag.HasAttr("id"))
        obj->Class = tag.LowerName() + "#" + tag.GetAttr("id", std::string());
}

// Width between the side margins, taken from Header when that is set and otherwise from the
// document's own header. It is the reference for percentage widths of lines and pictures.
int32_t TLXOHTMLReader::TextWidth() const {
    const TTextHeader* h = Header ? Header : Document->Header();
    return h->PageWidth() - h->LeftMargin() - h->RightMargin();
}

int32_t TLXOHTMLReader::TextHeight() const {
    const TTextHeader* h = Header ? Header : Document->Header();
    return h->PageHeight() - h->TopMargin() - h->BottomMargin();
}

// Reads a size attribute as twips. "50%" of a reference of 9000 gives 4500; "96" at 96 pixels to
// the inch gives 1440. An absent attribute gives the default, and a percentage without a positive
// number gives -1, which callers have to replace. The given flag tells only that the attribute was
// there, not that its value was usable.
int32_t TLXOHTMLReader::AttrTwips(TLXOCustomHTMLTag& tag, const std::string& name,
                                  int32_t reference, int32_t defaultValue, bool& given) {
    given = tag.HasAttr(name);
    if (!given) return defaultValue;
    const std::string text = tag.GetAttr(name, std::string());
    int32_t value = 0;
    const bool number = LeadingNumber(text, value);
    if (text.find('%') != std::string::npos) {
        if (!number || value <= 0) return -1;
        // The product is formed in 64 bits and clamped afterwards, so a huge percentage cannot
        // overflow on the way.
        return ClampAttr(static_cast<int64_t>(reference) * value / 100);
    }
    if (!number) value = kDefaultPicturePixels;
    // A resolution of zero or less counts as 1, which keeps the division defined.
    return ClampAttr(static_cast<int64_t>(value) * 1440 / std::max(HTMLPixelResolution(), 1));
}

// ---- Style look-up and paragraph attributes ----

void TLXOHTMLReader::ApplyClassStyle(TLXOTextStyle* holder, const std::string& tagName,
                                     const std::string& cls, const std::string& id) {
    if (!holder) return;
    // With a class, "p.note" is tried first, then "note", then plain "p". An id is looked at only
    // when there is no class: "p#intro", then "p". If the sheet has none of them, the document's
    // default style for the tag is used.
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    const auto lookUp = [&](const std::string& name) -> TLXORTFStyleElement* {
        TLXORTFStyleElement* found = nullptr;
        if (!cls.empty()) {
            found = sheet->FindStyle(name + "." + cls, std::string(), kAnyUser);
            if (!found) found = sheet->FindStyle(cls, std::string(), kAnyUser);
        } else if (!id.empty()) {
            found = sheet->FindStyle(name + "#" + id, std::string(), kAnyUser);
        }
        return found;
    };
    TLXORTFStyleElement* found = sheet ? lookUp(tagName) : nullptr;
    if (!found && sheet) found = sheet->FindStyle(tagName, std::string(), kAnyUser);
    if (found) {
        // A style of the sheet is referred to by its number, and its attributes stay in the sheet.
        // Only the border range is merged into the holder as well, and only when the style sets
        // border flags.
        holder->SetStyleID(found->ID());
        int32_t flags = 0;
        if (found->TextStyle()->FindAttr(AttrCode::BorderFlags, flags))
            holder->MergeAttrRange(found->TextStyle(), true, AttrCode::BorderFlags,
                                   AttrCode::BorderTypeL);
        return;
    }
    // The default style of a tag is made at its first use and kept under the tag name, so later
    // tags of that name reuse it. The reference lets the assignment below fill the map entry
    // itself.
    std::unique_ptr<TLXOTextStyle>& def = FClassStyles[tagName];
    if (!def) def = Document->DefaultTagStyle(tagName, 0);
    holder->AssignAttrs(def.get());
}

void TLXOHTMLReader::ApplyParAttributes(TLXOCustomHTMLTag& tag, TLXOTextStyle* holder,
                                        bool noAlignment) {
    // The attributes go to the holder when one is given, as a division does, and otherwise
    // straight to the current paragraph. With neither there is nothing to write to.
    TParagraph* current = Current();
    TLXOTextStyle* h = holder ? holder : current;
    if (!h) return;
    if ((FHTMLOptions & kHTMLReadNoAlignAttrs) == 0) {
        if (!noAlignment && tag.HasAttr("align")) {
            const std::string align = tag.GetAttr("align", std::string());
            // Without a holder, h is the current paragraph, so current cannot be null here. A
            // table takes the word as the position of its box, everything else as the alignment of
            // text.
            if (!holder && current->ParType() == kParTypeTable) {
                const int32_t i = IndexOfWord(align, {"left", "center", "right"});
                // The entries follow the order of the words above: "center" has index 1 and so
                // picks kBoxAlignCenter. "justify" is no word for a table and leaves the box
                // alignment as it was.
                const int32_t boxes[] = {kBoxAlignLeft, kBoxAlignCenter, kBoxAlignRight};
                if (i >= 0) h->SetAttr(AttrCode::Box_Align, boxes[i]);
            } else {
                // The index itself is the stored value: left 0, center 1, right 2, justify 3.
                // Changing the order of the words would change the alignments read.
                const int32_t i = IndexOfWord(align, {"left", "center", "right", "justify"});
                if (i >= 0) h->SetAttr(AttrCode::Alignment, i);
            }
            h->SetAttrBits(AttrCode::HTMLSyntax, kSyntaxAlign);
        }
        if (tag.HasAttr("valign")) {
            const int32_t i =
                IndexOfWord(tag.GetAttr("valign", std::string()), {"top", "middle", "bottom"});
            if (i >= 0) {
                h->SetAttr(AttrCode::VertAlignment, i);
                h->SetAttrBits(AttrCode::HTMLSyntax, kSyntaxAlign);
            }
        }
        if ((FHTMLOptions & kHTMLReadNoBgColor) == 0 && tag.HasAttr("bgcolor")) {
            h->SetAttrColorName(AttrCode::BGColor, tag.GetAttr("bgcolor", std::string()));
            h->SetAttr(AttrCode::ShadingValue, 100);
            h->SetAttrBits(AttrCode::HTMLSyntax, kSyntaxBackground);
        }
    }
    // The declarations of the style attribute come after align, valign and bgcolor, so they are
    // applied on top of what those attributes set.
    if (FRule) ApplyCSSToStyle(*FRule, RTFProps, h, 0);
    // A break asked for by the style becomes the page break of the current paragraph, and the flag
    // is then removed from the holder. Left in a division's style, it would be handed on to the
    // paragraphs that take their attributes from that division.
    if (current && h->TestAttrBits(AttrCode::ParFlags, kParFlagBreakBefore) == 1) {
        current->SetPageBreak(true);
        h->DeleteAttr(AttrCode::ParFlags);
    }
    // With no new paragraph pending, the current one belongs to the division and takes the
    // holder's attributes now. With one pending, the current paragraph stands before the division
    // and must stay as it is.
    if (!FNewParNeeded && holder && current && holder != current)
        current->CopyFrom(holder, false, TLXOTextObjTypes());
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    if (!sheet) return;
    const std::string upper = platform::UpperCase(tag.LowerName());
    const std::string cls = tag.GetAttr("class", std::string());
    if (!cls.empty()) {
        // The search goes from narrow to wide: the class together with the tag name, the class
        // alone, then the tag name alone.
        TLXOTextStyle* style = sheet->FindTextStyle(cls, upper, kAnyUser);
        if (!style) style = sheet->FindTextStyle(cls, std::string(), kAnyUser);
        if (!style) style = sheet->FindTextStyle(upper, std::string(), kAnyUser);
        h->SetNamedStyle(style);
    } else if (tag.HasAttr("id")) {
        const std::string id = tag.GetAttr("id", std::string());
        TLXOTextStyle* style = sheet->FindTextStyle(upper + "#" + id, id, kAnyUser);
        if (!style) style = sheet->FindTextStyle(id, std::string(), kAnyUser);
        h->SetNamedStyle(style);
    }
    // The default "-" matches neither word below, so a tag without the attribute leaves wrapping
    // alone.
    const std::string nowrap = tag.GetAttr("nowrap", "-");
    if (platform::SameText(nowrap, "1") || platform::SameText(nowrap, "nowrap"))
        h->SetAttr(AttrCode::NoWrap, 1);
}

// ---- The dispatcher ----

bool TLXOHTMLReader::IsReopenedFormatting(const TLXOCustomHTMLTag& tag) const {
    switch (TagOf(tag.LowerName())) {
        case Tag::Bold:
        case Tag::Italic:
        case Tag::Underline:
        case Tag::Strike:
        case Tag::Sub:
        case Tag::Sup:
        case Tag::Font:
            return true;
        case Tag::Span:
            // A span counts as character formatting only when SpanStart would hand it to
            // FontStart. A span that is ignored or read as an object does not, so this test has to
            // change together with the ones in SpanStart and SpanEnd.
            return !IgnoreSpan && (FHTMLOptions & kHTMLReadIgnoreSpan) == 0 &&
                   (NoSpanObjects || (FHTMLOptions & kHTMLReadSpanAsAttrs) != 0);
        default:
            return false;
    }
}

// Takes one start, end or empty element tag and passes it to the handler for its kind. Other kinds
// of tag are left out at once. The style attribute is parsed here, before the dispatch, so the
// handlers find its declarations in FRule.
void TLXOHTMLReader::HandleTag(TLXOCustomHTMLTag& tag) {
    const bool start = tag.Kind == kTagStart;
    const bool end = tag.Kind == kTagEnd;
    const bool empty = tag.Kind == kTagEmptyElement;
    if (!start && !end && !empty) return;
    const Tag id = TagOf(tag.LowerName());
    // Handlers take a set FRule as the style of their own tag, so nothing may remain from the tag
    // before.
    FRule.reset();
    if (!end && tag.HasAttr("style") && (FHTMLOptions & kHTMLReadNoStyleAttrs) == 0) {
        auto rule = std::make_unique<TLXOCSSParserStyleLXO>(this);
        // The declarations of links, spans and fonts are marked as a character rule; those of
        // other tags are not.
        rule->CharRule = id == Tag::A || id == Tag::Span || id == Tag::Font;
        rule->ParseDeclarations(tag.GetAttr("style", std::string()));
        FRule = std::move(rule);
    }
    // Clears FRule on each way out of the function, an exception from a handler included, so the
    // declarations live no longer than the handling of their tag.
    struct RuleScope {
        std::unique_ptr<TLXOCSSParserStyle>& rule;
        ~RuleScope() { rule.reset(); }
    } scope{FRule};
    switch (id) {
        case Tag::Html:
        case Tag::Head:
        case Tag::Body:
        case Tag::NoFrames:
        case Tag::Title:
        case Tag::Script:
        case Tag::Style:
        case Tag::TextBox:
            DocumentFrameTag(tag, static_cast<int32_t>(id), start || empty);
            break;
        case Tag::Link:
            if (!end) LinkStylesheet(tag);
            break;
        case Tag::Meta:
            if (!end) MetaTag(tag);
            break;
        case Tag::Select:
        case Tag::TextBoxCode:
            // Only a start tag names an element to skip; for an empty element there is no content,
            // and no end tag would follow.
            if (start) FTagSkip = tag.LowerName();
            break;
        case Tag::P:
        case Tag::Heading:
        case Tag::Li:
            if (start) {
                BlockStart(tag);
            } else if (end) {
                BlockEnd();
            } else if (id == Tag::P && CanTakeText()) {
                // An empty `p` element has no end tag to close it, so it starts its new paragraph
                // here. Marking that paragraph as unwritten lets the next block take it over
                // instead of adding one more.
                StartChildOrFollowing();
                FNothingWritten = true;
            }
            break;
        case Tag::Div:
        case Tag::Center:
            if (start) DivisionStart(tag);
            if (end) DivisionEnd();
            break;
        case Tag::Pre:
            if (start) {
                // An empty paragraph that nothing was written into yet is
                // used as it is, as a `p` uses it.
                const TParagraph* current = Current();
                const bool reuse = current && FNothingWritten && current->Count() == 0 &&
                                   !current->IsTableOrRowPar() && !FNewParNeeded;
                // Inside a table's structure no paragraph is started (its
                // cells answered without counting them).
                bool inTable = false;
                // A cell counts as part of a table when it has a parent, a row when it has cells,
                // and a table when at least one of its rows has cells.
                if (current && current->HasState(kParCell)) {
                    inTable = current->Parent() != nullptr;
                } else if (current && current->ParType() == kParTypeRow) {
                    inTable = current->HasChildren();
                } else if (current && current->ParType() == kParTypeTable) {
                    for (TParagraph* r = current->FirstChild(); r && !inTable; r = r->Next())
                        inTable = r->HasChildren();
                }
                // Where text cannot go (a row, a table still open) no
                // paragraph is started: it would stand among the rows.
                if (!reuse && !inTable && CanTakeText()) StartFollowing();
                FNothingWritten = true;
                FPre = true;
                ClearCharAttrs();
                CharAttrs()->SetFontName("Courier New");
                CharAttrs()->SetFontSize(kPreFontSize);
            } else if (end) {
                // The end clears the character attributes; it does not go back to those in force
                // before `pre`, as nothing was put on FCharStack at the start.
                FPre = false;
                ClearCharAttrs();
            }
            break;
        case Tag::Code:
            // Inline, as browsers show it: the text stays in its paragraph
            // in the font of preformatted text.
            if (start) {
                // The owed blank is written while the old font is still set. After that the
                // attributes are saved, and FontEnd takes them back at the end tag.
                FlushPendingBlank();
                FCharStack.push_back(CharAttrs()->Entry());
                CharAttrs()->SetFontName("Courier New");
            }
            if (end) FontEnd();
            break;
        case Tag::Br:
            if (!end) LineBreak();
            break;
        case Tag::Hr:
            if (!end) HorizontalLine(tag);
            break;
        case Tag::Section:
            // A section is either a block, read like a division, or a marker that starts a
            // document section. A block section is remembered by the number of open tags at its
            // start. Its end tag is handled with one tag fewer: saved with 4 open, it matches when
            // 3 are open, as 3 + 1 is 4. An end tag that matches no block does nothing.
            if (start && !htmlread::IsSectionMarker(tag)) {
                FBlockSections.push_back(FOpenTags.size());
                DivisionStart(tag);
            } else if (end && !FBlockSections.empty() &&
                       FBlockSections.back() == FOpenTags.size() + 1) {
                FBlockSections.pop_back();
                DivisionEnd();
            } else if (!end) {
                PageOrSection(tag, true);
            }
            break;
        case Tag::Page:
            if (!end) PageOrSection(tag, false);
            break;
        case Tag::PageBreak:
            // Only noted here; this tag itself starts no paragraph.
            if (!end) PendingPageBreak = true;
            break;
        case Tag::Ol:
        case Tag::Ul:
            if (start) ListStart(tag, id == Tag::Ol);
            if (end) ListEnd(id == Tag::Ol);
            break;
        case Tag::Bold:
            StyleBit(StyleBitOf(TOneWrtStyle::afsBold), start, start || end, -1);
            break;
        case Tag::Italic:
            StyleBit(StyleBitOf(TOneWrtStyle::afsItalic), start, start || end, -1);
            break;
        case Tag::Underline:
            StyleBit(StyleBitOf(TOneWrtStyle::afsUnderline), start, start || end, -1);
            break;
        case Tag::Strike:
            StyleBit(StyleBitOf(TOneWrtStyle::afsStrikeOut), start, start || end, -1);
            break;
        case Tag::Sub:
            // Subscript and superscript exclude each other: starting one switches the other off.
            // The end tag removes only its own bit and does not bring the other back.
            StyleBit(StyleBitOf(TOneWrtStyle::afsSub), start, start || end,
                     StyleBitOf(TOneWrtStyle::afsSuper));
            break;
        case Tag::Sup:
            StyleBit(StyleBitOf(TOneWrtStyle::afsSuper), start, start || end,
                     StyleBitOf(TOneWrtStyle::afsSub));
            break;
        case Tag::Font:
            if (start) FontStart(tag);
            if (end) FontEnd();
            break;
        case Tag::Span:
            if (start) SpanStart(tag);
            if (end) SpanEnd();
            break;
        case Tag::A:
            if (start) LinkStart(tag);
            if (end) LinkEnd();
            break;
        case Tag::MergeField:
            if (start) {
                TLXOTextObj* obj =
                    InsertObject(1, tag.GetAttrDecoded("name", std::string()),
                                 tag.GetAttrDecoded("command", std::string()), true, false);
                // The start and end objects of a field are paired by a common number. One number
                // is kept, not a stack, and 0 means that no field is open, so a stray end tag
                // inserts nothing.
                FMergeFieldTag = obj ? obj->NewTag() : 0;
            } else if (end && FMergeFieldTag != 0) {
                if (TLXOTextObj* obj = InsertObject(1, std::string(), std::string(), true, true))
                    obj->SetTag(FMergeFieldTag);
                FMergeFieldTag = 0;
            }
            break;
        case Tag::TextObj:
            TextObjectTag(tag, start);
            break;
        case Tag::PageNr:
        case Tag::PageCount:
            if (!end)
                InsertObject(7, id == Tag::PageNr ? "PAGE" : "NUMPAGES", std::string(), false,
                             false);
            break;
        case Tag::PageRef:
            if (empty)
                InsertObject(8, tag.GetAttrDecoded("name", std::string()),
                             tag.GetAttrDecoded("text", std::string()), false, false);
            break;
        case Tag::Tab:
            if (!end) TabTag(tag);
            break;
        case Tag::Img:
            if (!end) ImageTag(tag);
            break;
        case Tag::Input:
            // Other input types have no picture and are passed over.
            if (!end && tag.AttrEquals("type", "image")) ImageTag(tag);
            break;
        case Tag::Table:
            if (start) TableStart(tag);
            if (end) TableEnd();
            break;
        case Tag::Tr:
            if (start) RowStart(tag);
            if (end) RowEnd();
            break;
        case Tag::Td:
            if (start) CellStart(tag);
            if (end) CellEnd();
            break;
        case Tag::Other:
            break;
    }
}

// ---- The document frame ----

void TLXOHTMLReader::DocumentFrameTag(TLXOCustomHTMLTag& tag, int32_t idValue, bool start) {
    // The start flag is also true for an empty element. Where an end tag must follow, as for
    // captured text or a text box, the cases below test tag.Kind as well.
    const auto id = static_cast<Tag>(idValue);
    const bool onlyBody = (FHTMLOptions & kHTMLReadOnlyInBody) != 0;
    switch (id) {
        case Tag::Html:
            // From the start of `html`, text is held back until `body` if only the body is wanted.
            // After its end, text is held back if only the inside of `html` is wanted.
            if (start)
                FSkipText = onlyBody || OnlyInBodyTag;
            else
                FSkipText = (FHTMLOptions & kHTMLReadOnlyInHtml) != 0;
            break;
        case Tag::Head:
            if (start) {
                // The end of the head does not switch this off again, so stray text between `head`
                // and `body` stays out of the document until a tag such as `body` allows text.
                FSkipText = true;
                FInHead = true;
            } else {
                FInHead = false;
            }
            break;
        case Tag::Body:
            if (start) {
                FSkipText = false;
                FInHead = false;
                FPendingBlank = false;
                // With CreateNewBlock set, the document's default font is left as it is;
                // ApplyStyleSheet treats a `body` rule the same way.
                if (!CreateNewBlock && tag.HasAttr("basefont"))
                    Document->DefaultAttributes()->SetFontName(
                        tag.GetAttrDecoded("basefont", std::string()));
                ClearCharAttrs();
            } else {
                FSkipText = onlyBody;
            }
            break;
        case Tag::NoFrames:
            if (start) {
                FSkipText = false;
                FPendingBlank = false;
                FInNoFrames = true;
            } else if (FInNoFrames) {
                // FInNoFrames makes sure that an end tag without its start does not change whether
                // text is read.
                FSkipText = onlyBody;
                FInNoFrames = false;
            }
            break;
        case Tag::Title:
            // A title is captured only inside the head. Its end tag, by contrast, is recognised by
            // the capture that is running, not by FInHead, so the capture is closed even if the
            // head has ended meanwhile.
            if (tag.Kind == kTagStart && FInHead) StartCapture("title", "Title", false);
            if (!start && FCaptureEnd == "title") EndCapture();
            break;
        case Tag::Script:
            // The variable is named after the language, "Script_JavaScript" when the tag names
            // none.
            if (tag.Kind == kTagStart)
                StartCapture("script", "Script_" + tag.GetAttr("language", "JavaScript"), true);
            else if (FCaptureEnd == "script")
                EndCapture();
            break;
        case Tag::Style:
            if (tag.Kind == kTagStart)
                StartCapture("style", "_STLYESHEET_", true);
            else if (FCaptureEnd == "style")
                EndCapture();
            break;
        case Tag::TextBox:
            if (start && tag.Kind == kTagStart) {
                ClearCharAttrs();
                // The text that follows goes into a block of its own, selected with the name of
                // the picture read last, or with an empty name when there was none.
                SelectBlockForElement(tag, TLXOPagePropertyKind::lxoIsOwnerSelected, 0,
                                      FPicture ? FPicture->Name : std::string());
                FInTextBox = true;
                FNewParNeeded = false;
            } else if (!start && FInTextBox) {
                FInTextBox = false;
                // Reading goes on in the main block after its last paragraph. The deepest last
                // descendant becomes current, so that text continues inside a nested structure;
                // without one, the last paragraph itself is used.
                SetBlock(DefaultBlock());
                TParagraph* last = DefaultBlock() ? DefaultBlock()->GetLastPar() : nullptr;
                SetCurrent(last ? last->LastDescendant() : nullptr);
                if (!Current()) SetCurrent(last);
            }
            break;
        default:
            break;
    }
}

void TLXOHTMLReader::StartCapture(const std::string& endTag, const std::string& variable,
                                  bool raw) {
    // Text now collects in FCapture until the end tag named here, and whatever an unfinished
    // capture had collected is dropped. For raw content FRawEnd holds the characters that end it,
    // "</script" for a script; for other content it is empty.
    FCapturing = true;
    FCapture.clear();
    FCaptureEnd = endTag;
    FCaptureVariable = variable;
    FRawEnd = raw ? "</" + endTag : std::string();
}

void TLXOHTMLReader::EndCapture() {
    // Worked out first, because FCaptureEnd is cleared before the answer is needed at the end.
    const bool styleSheet = FCaptureEnd == "style";
    const std::string text =
        platform::WideToMultiByte(static_cast<uint32_t>(CodePage == 0 ? 1252 : CodePage), FCapture);
    // The text is kept in the document's variables even when the options forbid applying style
    // elements; only the parsing below depends on them.
    Document->RTFVariables()->SetText(FCaptureVariable, text);
    FCapturing = false;
    FCapture.clear();
    FCaptureEnd.clear();
    FRawEnd.clear();
    if (styleSheet && (FHTMLOptions & kHTMLReadNoStyleElements) == 0) ReadStyleSheet(text);
}

void TLXOHTMLReader::LinkStylesheet(TLXOCustomHTMLTag& tag) {
    // A link is followed only when it is a style sheet and the options allow linked sheets. A
    // sheet that cannot be loaded, or is empty, leaves the styles unchanged.
    if (!tag.AttrEquals("rel", "stylesheet") || (FHTMLOptions & kHTMLReadNoLinkedSheets) != 0)
        return;
    std::string text;
    if (!Document->LoadLinkedData(this, SourceFolder, text, tag.GetAttrDecoded("href", ""))) return;
    if (!text.empty()) ReadStyleSheet(text);
}

void TLXOHTMLReader::ReadStyleSheet(const std::string& text) {
    FCSS->Parse(text);
    ApplyStyleSheet();
}

void TLXOHTMLReader::ApplyStyleSheet() {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    // Rules are taken in their order in the sheet, and two with the same selector reach the same
    // style. `body` and `table` are handled apart and add no style under their names.
    for (int32_t i = 0; i < FCSS->RuleCount(); ++i) {
        TLXOCSSParserStyle* rule = FCSS->GetRule(i);
        if (!rule || rule->IsComment || rule->Selector.empty()) continue;
        if (platform::SameText(rule->Selector, "body")) {
            TLXOTextStyle holder(RTFProps);
            ApplyCSSToStyle(*rule, RTFProps, &holder, 0);
            if (CreateNewBlock) continue;
            TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
            // A `body` rule sets the defaults of the document rather than a style. Only the
            // character codes, 1 to kAttrLastCharCode, are passed on; paragraph attributes of the
            // rule stop at this loop.
            for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
                int32_t value = 0;
                if (!holder.FindAttr(static_cast<uint8_t>(code), value)) continue;
                // A default font size of zero or less would leave text without a usable height, so
                // it is raised to the smallest positive value.
                if (code == AttrCode::CharFontSize && value <= 0) value = 1;
                defaults->SetAttr(code, value);
            }
            continue;
        }
        if (platform::SameText(rule->Selector, "table")) {
            TLXOTextStyle scratch(RTFProps);
            ApplyCSSToStyle(*rule, RTFProps, &scratch, 0);
            continue;
        }
        if (!sheet) continue;
        std::string name = rule->Selector;
        while (name.size() >= 2 && name[0] == '.' && name[1] == '.') name.erase(0, 1);
        // FindOrAddStyle gives a style to fill for a selector that is not in the sheet yet too.
        // Leading double dots have been reduced by then: "..note" is stored as ".note".
        ApplyCSSToStyle(*rule, RTFProps, sheet->FindOrAddStyle(name, kAnyUser), 0);
    }
}

void TLXOHTMLReader::MetaTag(TLXOCustomHTMLTag& tag) {
    std::string rest;
    if (tag.HasAttr("charset")) {
        // The charset attribute of current pages is read as the charset
        // of a content attribute is.
        rest = platform::Trim(platform::LowerCase(tag.GetAttr("charset", std::string())));
    } else {
        const std::string content = platform::LowerCase(tag.GetAttr("content", std::string()));
        // In "text/html; charset=iso-8859-1" the word is found at 11. Seven characters on, at 18,
        // stands the equals sign, which is skipped, and the name is read from 19 to the end.
        const size_t at = content.find("charset");
        if (at == std::string::npos) return;
        size_t i = at + 7;
        while (i < content.size() && (content[i] == ' ' || content[i] == '=')) ++i;
        rest = content.substr(i);
    }
    if (platform::SameText(rest, "utf8") || platform::SameText(rest, "utf-8")) {
        // UTF-8 is kept as a flag of its own; CodePage keeps its value.
        FUTF8 = true;
        return;
    }
    const int32_t codePage = HTMLCharsetCodePage(rest);
    if (codePage != 0) {
        // A code page stated by the document overrules UTF-8 that was merely guessed. If FUTF8 was
        // set for another reason, it stays.
        if (FUTF8Guessed) FUTF8 = FUTF8Guessed = false;
        CodePage = codePage;
        DropLeadByte();
    }
}

// ---- Block tags ----

void TLXOHTMLReader::BlockStart(TLXOCustomHTMLTag& tag) {
    // Starts a `p`, heading or list item. Either the current paragraph is reused or a new one is
    // started, then its old attributes are cleared, then the style for tag and class is applied,
    // and the tag's own attributes come last. Each of these steps builds on the one before.
    if (!CanTakeText()) return;
    ClearCharAttrs();
    FNewParNeeded = false;
    TParagraph* current = Current();
    if (current && current->HasState(kParCell)) {
        // The first block of a cell without text is the cell itself.
        if (!(FCellStarted && current->Count() == 0 && !current->HasChildren()))
            StartChildOrFollowing();
    } else if (!(current && current->ParType() != kParTypeTable && FNothingWritten)) {
        // Outside a cell the current paragraph is reused while nothing has been written into it.
        // BlockEnd leaves such a paragraph behind, so an end tag followed by a new start tag gives
        // one new paragraph, not two.
        StartFollowing();
    }
    FCellStarted = false;
    TParagraph* par = Current();
    if (!par) return;
    // A reused paragraph may carry attributes from earlier, which would otherwise mix with those
    // of this block.
    par->ClearParAttrs();
    // A cell keeps its type: a named paragraph is no cell to the row's
    // walk from cell to cell.
    if (!par->HasState(kParCell)) par->SetTagName(tag.LowerName().c_str());
    ClearCharAttrs();
    ApplyClassStyle(par, tag.LowerName(), tag.GetAttr("class", std::string()),
                    tag.GetAttr("id", std::string()));
    ApplyParAttributes(tag, nullptr, false);
    // ClearParAttrs ran on the cell as well, so the border flags for a table with borders are set
    // after it.
    if (par->HasState(kParCell) && !FTableDefs.empty() && FTableDefs.back()->Border)
        par->SetAttr(AttrCode::BorderFlags, 15);
    if (tag.NameIs("li")) {
        // The left indent counts all open lists, ordered or not. In the second level it is 2 * 360
        // = 720, and with the first line at -360 the number stands at 360 and the text at 720.
        par->SetAttr(AttrCode::IndentLeft,
                     ClampAttr(static_cast<int64_t>(FOpenOL + FOpenUL) * kListIndent));
        par->SetAttr(AttrCode::IndentFirst, -kListIndent);
        if (!FLists.empty()) {
            // The sign tells the kind of list, as ListStart stored it: negative for ordered,
            // positive for bullets. With -5 in a second open `ol`, the paragraph gets number style
            // 5 at level 2. Bullet items get no level.
            const int32_t number = FLists.back();
            par->SetAttr(AttrCode::NumberStyle, number < 0 ? -number : number);
            if (number < 0) par->SetAttr(AttrCode::NumberLevel, ClampAttr(FOpenOL));
        }
    }
    // The block counts as written even while it is empty. A `p` without text therefore keeps its
    // paragraph, because BlockEnd starts another one after it.
    FNothingWritten = false;
    FPendingBlank = false;
    FAfterLineBreak = true;
}

void TLXOHTMLReader::BlockEnd() {
    // Ends a block by preparing an empty paragraph for whatever follows. In the structure of a
    // table nothing is started, and a second end tag in a row adds no further paragraph, since
    // FNothingWritten is already set.
    if (Current() && Current()->IsTableOrRowPar()) return;
    if (!FNothingWritten) {
        // A paragraph after a block outside a cell may become a table.
        TParagraph* par = StartChildOrFollowing();
        // Only a paragraph that is neither a cell nor the direct child of a cell is offered to a
        // following table.
        if (par && !par->HasState(kParCell) &&
            (!par->Parent() || !par->Parent()->HasState(kParCell)))
            FTakeOverPar = par;
        FNothingWritten = true;
    }
    FPendingBlank = false;
    FAfterLineBreak = true;
}

void TLXOHTMLReader::DivisionStart(TLXOCustomHTMLTag& tag) {
    if (!CanTakeText()) return;
    auto style = std::make_unique<TLXOTextStyle>(RTFProps);
    TParagraph* current = Current();
    // An empty paragraph is kept for the division when it is a cell or nothing was written into
    // it. Otherwise a new one is only marked as pending here, so a division without text adds no
    // paragraph.
    const bool keep = current && current->Count() == 0 && !current->IsTableOrRowPar() &&
                      (current->HasState(kParCell) || FNothingWritten);
    FNewParNeeded = !keep;
    // A kept empty paragraph still has nothing written: a block inside the
    // division takes it.
    if (!keep) FNothingWritten = false;
    ApplyClassStyle(style.get(), tag.LowerName(), tag.GetAttr("class", std::string()),
                    tag.GetAttr("id", std::string()));
    // The first paragraph of its level, still empty and without a style, takes the division's
    // style at once, even if a new paragraph is pending. The range 0 to 255 spans all values of an
    // 8-bit attribute code.
    if (current && !current->Prev() && current->Count() == 0 && current->StyleID() == 0 &&
        !current->IsTableOrRowPar()) {
        current->SetStyleID(style->StyleID());
        current->AssignAttrRange(style.get(), 0, 255);
    }
    ApplyParAttributes(tag, style.get(), false);
    // Centring reaches the paragraph that is current only when no new one
    // is pending; the paragraphs after take it from the division.
    if (tag.NameIs("center") && current && !FNewParNeeded) current->SetAttr(AttrCode::Alignment, 1);
    // In a cell the alignment is also written to the cell itself, since text placed directly in it
    // does not start a new paragraph that could take the division's style.
    if (tag.NameIs("div") && current && current->HasState(kParCell) && tag.HasAttr("align")) {
        const int32_t i = IndexOfWord(tag.GetAttr("align", std::string()),
                                      {"left", "center", "right", "justify"});
        if (i >= 0) current->SetAttr(AttrCode::Alignment, i);
    }
    // The styles around it and its own, merged once, so that every new
    // paragraph takes them in one step.
    auto merged = std::make_unique<TLXOTextStyle>(RTFProps);
    if (!FDivMerged.empty()) merged->AssignAttrs(FDivMerged.back().get());
    merged->MergeAttrs(style.get(), true);
    // Set after the merge, so that centring wins over an alignment from the tag's style or from a
    // division around it.
    if (tag.NameIs("center")) merged->SetAttr(AttrCode::Alignment, 1);
    // The two stacks grow and shrink together. DivisionEnd tests only the first before it removes
    // an entry from both.
    FDivStyles.push_back(std::move(style));
    FDivMerged.push_back(std::move(merged));
}

void TLXOHTMLReader::DivisionEnd() {
    if (!FDivStyles.empty()) {
        FDivStyles.pop_back();
        FDivMerged.pop_back();
    }
    // Text after a division does not run on in the division's last
    // paragraph: a new one is pending once something was written.
    const TParagraph* current = Current();
    FNewParNeeded = !FNothingWritten && current && current->Count() > 0;
}

void TLXOHTMLReader::LineBreak() {
    if (!CanTakeText()) return;
    // After a table, the break belongs to a new paragraph behind it, not to the table paragraph.
    if (Current() && Current()->ParType() == kParTypeTable) StartFollowing();
    EnsureParagraph();
    FTakeOverPar = nullptr;
    // A blank owed just before the break is dropped rather than written at the end of the line.
    FPendingBlank = false;
    if (Current()) AppendChar(10);
    FAfterLineBreak = true;
}

void TLXOHTMLReader::HorizontalLine(TLXOCustomHTMLTag& tag) {
    FPendingBlank = false;
    TParagraph* current = Current();
    // Within a row the line becomes the top border of that row; elsewhere in an open table it is
    // left out. Only behind a table just closed does it get a paragraph of its own.
    if (current && current->IsTableOrRowPar() && current != FClosedTable) {
        if (current->ParType() == kParTypeRow)
            current->SetAttrBits(AttrCode::BorderFlags, kBorderFlagTop);
        return;
    }
    // An empty division paragraph holds the line itself; in other cases a new paragraph is started
    // for it.
    if (!(current && current->ParType() == kParTypeDiv && current->Count() == 0 &&
          !current->HasChildren()))
        StartFollowing();
    TParagraph* par = Current();
    if (!par) return;
    par->DeleteAttr(AttrCode::Alignment);
    TLXOTextObj* line = InsertTextObject(TLXOTextObjType::lxoobjHorizontalLine, std::string(),
                                         std::string(), false, false);
    if (!line) return;
    bool given = false;
    int32_t width = AttrTwips(tag, "width", TextWidth(), 0, given);
    // Only a percentage that cannot be used arrives here as -1. It is treated like a missing
    // width, which is 0.
    if (width < 0) width = 0;
    int32_t height = 0;
    if (tag.HasAttr("size")) {
        // The size attribute counts points of 20 twips, so 2 gives 40. The height attribute counts
        // pixels instead: 2 at 96 to the inch gives 30.
        height = ClampAttr(static_cast<int64_t>(tag.GetAttrInt("size", 0)) * 20);
    } else {
        height = ClampAttr(static_cast<int64_t>(tag.GetAttrInt("height", 0)) * 1440 /
                           std::max(HTMLPixelResolution(), 1));
    }
    line->SetWidth(std::max(width, 0));
    line->SetHeight(std::max(height, 0));
    FNothingWritten = false;
}

void TLXOHTMLReader::PageOrSection(TLXOCustomHTMLTag& tag, bool section) {
    TParagraph* current = Current();
    // A break is set only when something stands before it. In a paragraph with text a following
    // one is started for the break; an empty paragraph with a predecessor takes it directly; an
    // empty first paragraph gets none, so no blank page opens the document.
    if (current && (current->Count() > 0 || current->Prev())) {
        if (current->Count() > 0) StartFollowing();
        if (Current()) Current()->SetPageBreak(true);
    }
    // A `page` tag changes the page setup of the document itself. A section tag replaces this
    // target by properties of its own before the declarations are read.
    TLXORTFSectionProps* target = Document->Header();
    if (section) {
        EnsureParagraph();
        TParagraph* par = Current();
        if (!par) return;
        target = Document->AddSectionProps();
        const int32_t sectionID = target->SectionID();
        // The body stays the body of every section: its paragraphs carry
        // their sections. Other blocks (headers, footers) belong to one.
        TLXORTFDataBlock* block = SelectedBlock();
        if (block && block->Kind() != TLXOPagePropertyKind::lxoIsBody &&
            block->Kind() != TLXOPagePropertyKind::lxoIsLoadedBody)
            block->UsedForSectionID = sectionID;
        // The paragraph carries the number of its section and is marked as the section's start.
        par->SectionID = static_cast<uint32_t>(sectionID);
        par->State().Include(kParSectionStart);
        OpenSection = target;
    }
    if (!tag.HasAttr("style")) return;
    TLXOCSSParserStyle declarations(this);
    declarations.ParseDeclarations(tag.GetAttr("style", std::string()));
    // A percentage relates to the present value of the same measure: "50%" on a margin of 1440
    // gives 720. A declaration without a value keeps the present one.
    const auto length = [](const TLXOCSSParserStyleElement& e, int32_t current) {
        const TLXOCSSParserAtom* atom = e.GetAtom(0);
        if (!atom) return current;
        if (atom->Kind == CSSAtom::Percent)
            return ClampAttr(static_cast<int64_t>(current * atom->Value / 100));
        return e.ValueTwipsAt(0, current, 1);
    };
    for (int32_t i = 0; i < declarations.DeclarationCount(); ++i) {
        const TLXOCSSParserStyleElement& e = *declarations.GetDeclaration(i);
        const std::string name = platform::LowerCase(e.Name);
        // The group is selected first, so that the value is the section's
        // own and not its header's.
        const auto select = [&](uint8_t group) {
            target->SetSelect(static_cast<uint8_t>(target->Select() | group));
        };
        if (name == "margin-bottom") {
            select(kSelectMargins);
            target->SetBottomMargin(length(e, target->BottomMargin()));
        } else if (name == "margin-left") {
            select(kSelectMargins);
            target->SetLeftMargin(length(e, target->LeftMargin()));
        } else if (name == "margin-right") {
            select(kSelectMargins);
            target->SetRightMargin(length(e, target->RightMargin()));
        } else if (name == "margin-top") {
            select(kSelectMargins);
            target->SetTopMargin(length(e, target->TopMargin()));
        } else if (name == "height") {
            select(kSelectPageSize);
            target->SetPageHeight(length(e, target->PageHeight()));
        } else if (name == "width") {
            select(kSelectPageSize);
            target->SetPageWidth(length(e, target->PageWidth()));
        } else if (name == "page-rotate") {
            select(kSelectPageSize);
            // A value that is neither a yes nor a no takes over the orientation of the document's
            // header.
            if (e.IsValue("yes") || e.IsValue("true"))
                target->SetLandscape(true);
            else if (e.IsValue("no") || e.IsValue("false"))
                target->SetLandscape(false);
            else
                target->SetLandscape(Document->Header()->Landscape());
        }
    }
}

// ---- Lists ----

void TLXOHTMLReader::ListStart(TLXOCustomHTMLTag& tag, bool ordered) {
    // Text before the list ends its paragraph here. The fresh paragraph is marked as unwritten, so
    // the first item takes it instead of leaving an empty line above the list.
    if (Current() && Current()->Count() > 0) {
        StartChildOrFollowing();
        FNothingWritten = true;
    }
    TLXORTFNumberStyleCollection* numbering = RTFProps->NumberStyles();
    int32_t number = 0;
    if (ordered) {
        ++FOpenOL;
        TLXONumberStyle kind = TLXONumberStyle::lxo_1;
        const std::string type = tag.GetAttr("type", std::string());
        if (!type.empty()) {
            // Only the first letter counts, and its case decides between capital and small
            // numbering. Anything else, as well as a missing type, stays with plain numbers.
            switch (type[0]) {
                case 'A':
                    kind = TLXONumberStyle::lxo_lg_a;
                    break;
                case 'I':
                    kind = TLXONumberStyle::lxo_lg_i;
                    break;
                case 'a':
                    kind = TLXONumberStyle::lxo_a;
                    break;
                case 'i':
                    kind = TLXONumberStyle::lxo_i;
                    break;
                default:
                    break;
            }
        }
        // The style number of an ordered list is stored negated, which is how BlockStart tells it
        // from a bullet list. Without a collection of number styles it stays 0.
        if (numbering)
            number = -numbering->FindOrAddNumberStyle(kind, std::string(), ")", std::string(), 0, 0,
                                                      false, kListIndent, 0);
    } else {
        ++FOpenUL;
        if (numbering)
            number = numbering->FindOrAddNumberStyle(
                TLXONumberStyle::lxo_bullet, std::string(1, static_cast<char>(kBulletChar)),
                std::string(), kBulletFont, 0, 0, false, kListIndent, 0);
    }
    // An entry is pushed even when it is 0, so that the pop in ListEnd finds one for each list
    // started.
    FLists.push_back(number);
}

void TLXOHTMLReader::ListEnd(bool ordered) {
    // The counter is taken by reference, so the decrement reaches the member. A stray end tag
    // cannot bring it below zero, which would turn the indent of later items negative.
    int32_t& count = ordered ? FOpenOL : FOpenUL;
    if (count > 0) --count;
    if (!FLists.empty()) FLists.pop_back();
}

// ---- Character formatting ----

void TLXOHTMLReader::StyleBit(int32_t bit, bool on, bool act, int32_t offBit) {
    // An empty element such as `<b/>` arrives with act false and changes nothing; only start and
    // end tags do.
    if (!act) return;
    // A blank owed before the tag keeps the attributes it was typed with.
    FlushPendingBlank();
    if (on) {
        CharAttrs()->IncludeStyle(bit);
        if (offBit >= 0) CharAttrs()->ExcludeStyle(offBit);
    } else {
        CharAttrs()->ExcludeStyle(bit);
    }
}

// Also used for spans that are read as attributes. The attributes are saved first, then changed by
// the class, by the style declarations and by the tag's own attributes. These come last and so win
// where they set the same thing.
void TLXOHTMLReader::FontStart(TLXOCustomHTMLTag& tag) {
    FlushPendingBlank();
    TLXOStoredCharAttrInterface* attrs = CharAttrs();
    FCharStack.push_back(attrs->Entry());
    const std::string cls = tag.GetAttr("class", std::string());
    if (!cls.empty() && RTFProps->StyleSheet())
        if (TLXOTextStyle* style = RTFProps->StyleSheet()->FindTextStyle(cls, "", kAnyUser))
            for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
                int32_t value = 0;
                if (style->FindAttr(static_cast<uint8_t>(code), value)) attrs->SetAttr(code, value);
            }
    if (FRule) {
        // The declarations work on a copy of the whole entry, which is then set back in one step.
        TLXOCharAttrEntry entry = attrs->Entry();
        ApplyCSSToCharAttr(*FRule, RTFProps, entry);
        attrs->SetEntry(entry);
    }
    if (tag.HasAttr("size")) {
        const std::string size = platform::LowerCase(tag.GetAttr("size", std::string()));
        int32_t value = 0;
        const size_t pt = size.find("pt");
        if (pt != std::string::npos) {
            // "14pt" gives 14 points. Zero, negative and unreadable sizes leave the font size
            // alone, and larger ones are cut at what the attribute can hold.
            if (LeadingNumber(size.substr(0, pt), value) && value > 0)
                attrs->SetFontSize(static_cast<float>(std::min(value, kLargestFontSize)));
        } else if (tag.GetAttrInt("size", 0) >= 1 && tag.GetAttrInt("size", 0) <= 7) {
            // Size 3 reads the entry at index 2, which is 12 points. The test for 1 to 7 above
            // keeps the index inside the table.
            attrs->SetFontSize(static_cast<float>(kFontSizes[tag.GetAttrInt("size", 0) - 1]));
        }
    }
    if (tag.HasAttr("color")) attrs->SetColorName(tag.GetAttr("color", std::string()));
    if (tag.HasAttr("bgcolor")) attrs->SetBGColorName(tag.GetAttr("bgcolor", std::string()));
    if (tag.HasAttr("face")) attrs->SetFontName(tag.GetAttrDecoded("face", std::string()));
}

void TLXOHTMLReader::FontEnd() {
    // Ends `font`, `code` and spans read as attributes, which share one stack: the entry saved
    // last is restored whichever of them ends. Without a saved entry the attributes are cleared.
    FlushPendingBlank();
    if (FCharStack.empty()) {
        ClearCharAttrs();
        return;
    }
    CharAttrs()->SetEntry(FCharStack.back());
    FCharStack.pop_back();
}

// ---- Objects ----

void TLXOHTMLReader::LinkStart(TLXOCustomHTMLTag& tag) {
    TLXOTextObj* obj = nullptr;
    // A tag with a name is read as a bookmark even if it has an href as well. The two kinds fill
    // the object differently: a bookmark has its name first and the title as source, a link has
    // the title first and the address as source.
    if (tag.HasAttr("name"))
        obj = InsertObject(3, tag.GetAttrDecoded("name", std::string()),
                           tag.GetAttrDecoded("title", std::string()), true, false);
    else
        obj = InsertObject(2, tag.GetAttrDecoded("title", std::string()),
                           tag.GetAttrDecoded("href", std::string()), true, false);
    if (!obj) return;
    // The number drawn here marks the start object; LinkEnd copies it to the end object, which
    // makes the two a pair.
    obj->NewTag();
    FOpenLinks.push_back(obj);
    SetObjectStyle(obj, tag);
}

void TLXOHTMLReader::LinkEnd() {
    if (FOpenLinks.empty()) return;
    // The innermost open link is closed first. Its end object repeats type, name and source, so
    // that it matches the start.
    TLXOTextObj* open = FOpenLinks.back();
    FOpenLinks.pop_back();
    if (TLXOTextObj* obj =
            InsertObject(static_cast<int32_t>(open->Type), open->Name, open->Source, true, true))
        obj->SetTag(open->Tag);
}

void TLXOHTMLReader::SpanStart(TLXOCustomHTMLTag& tag) {
    // A span is read in one of three ways: not at all, as character attributes like a `font` tag,
    // or as a pair of objects around the text.
    const bool ignore = IgnoreSpan || (FHTMLOptions & kHTMLReadIgnoreSpan) != 0;
    if (ignore) return;
    if (NoSpanObjects || (FHTMLOptions & kHTMLReadSpanAsAttrs) != 0) {
        FontStart(tag);
        return;
    }
    if (IgnoreEmptySpan && !tag.HasAttr("style") && !tag.HasAttr("class") && !tag.HasAttr("id"))
        return;
    TLXOTextObj* obj = InsertObject(5, tag.GetAttrDecoded("name", std::string()),
                                    tag.GetAttr("style", std::string()), true, false);
    if (!obj) return;
    obj->NewTag();
    SetObjectStyle(obj, tag);
    FOpenSpans.push_back(obj);
}

void TLXOHTMLReader::SpanEnd() {
    // The way of reading has to be chosen by the same conditions, in the same order, as in
    // SpanStart. Otherwise an end tag would take an entry from the wrong stack.
    const bool ignore = IgnoreSpan || (FHTMLOptions & kHTMLReadIgnoreSpan) != 0;
    if (ignore) return;
    if (NoSpanObjects || (FHTMLOptions & kHTMLReadSpanAsAttrs) != 0) {
        FontEnd();
        return;
    }
    if (FOpenSpans.empty()) return;
    TLXOTextObj* open = FOpenSpans.back();
    FOpenSpans.pop_back();
    if (TLXOTextObj* obj = InsertObject(5, open->Name, std::string(), true, true))
        obj->SetTag(open->Tag);
}

void TLXOHTMLReader::TextObjectTag(TLXOCustomHTMLTag& tag, bool start) {
    if (tag.Kind == kTagEnd) {
        // The captured text becomes the parameters of the object and not a document variable, so
        // the capture is closed here instead of through EndCapture. If another capture is running
        // by then, its text is left alone.
        if (FTextObject && FCaptureEnd == "textobj") {
            FTextObject->SetParams(platform::WideToMultiByte(
                static_cast<uint32_t>(CodePage == 0 ? 1252 : CodePage), FCapture));
            FCapturing = false;
            FCapture.clear();
            FCaptureEnd.clear();
        }
        FTextObject = nullptr;
        return;
    }
    TLXOTextObj* obj = InsertObject(7, tag.GetAttrDecoded("name", std::string()),
                                    tag.GetAttrDecoded("source", std::string()), false, false);
    if (obj) obj->IParam = tag.GetAttrInt("iparam", 0);
    // Only a start tag has content to collect. When no object could be inserted, no capture begins
    // and the content is read as ordinary text.
    if (start && obj) {
        FTextObject = obj;
        FCapturing = true;
        FCapture.clear();
        FCaptureEnd = "textobj";
        FCaptureVariable.clear();
    }
}

void TLXOHTMLReader::TabTag(TLXOCustomHTMLTag& tag) {
    EnsureParagraph();
    // The same rule as for objects: a tab may follow a table just closed, but does not go into the
    // structure of an open one.
    if (Current() && Current()->IsTableOrRowPar()) {
        if (Current() != FClosedTable) return;
        StartFollowing();
    }
    TParagraph* par = Current();
    if (!par) return;
    FlushPendingBlank();
    AppendChar(9);
    FAfterLineBreak = false;
    FNothingWritten = false;
    // Old tab stops are removed before the tag's own are added; the other way round the new ones
    // would be lost.
    if (tag.HasAttr("clear")) par->TabClear();
    // The order has to follow the numbers of TTabKind, because the index is cast to it. The
    // attribute's name is the kind and its value the position, as in right="4320".
    static const char* const kKinds[] = {"left", "right", "center", "decimal"};
    for (int32_t i = 0; i < tag.AttrCount(); ++i)
        for (int32_t k = 0; k < 4; ++k)
            if (tag.AttrName(i) == kKinds[k]) {
                // INT32_MIN stands for a value that is no number. Such a stop is skipped, as is
                // one outside the permitted range.
                const int32_t position = tag.GetAttrIntAt(i, INT32_MIN);
                if (position != INT32_MIN && position >= kTabPosMin && position <= kTabPosMax)
                    par->TabAdd(position, static_cast<TTabKind>(k), 0, 0);
            }
}

// ---- Pictures ----

void TLXOHTMLReader::ImageTag(TLXOCustomHTMLTag& tag) {
    if (Options.NoImages) return;
    FTakeOverPar = nullptr;
    std::string source = tag.GetAttrDecoded("src", std::string());
    TLXOTextObj* obj =
        InsertObject(12, tag.GetAttrDecoded("alt", std::string()), source, false, false);
    // Set before the test for an object, so the paragraph counts as written even when the picture
    // could not be inserted.
    FNothingWritten = false;
    if (!obj) return;
    // Remembered for a `textbox` that follows, which takes this object's name for its block.
    FPicture = obj;
    const std::string head = platform::LowerCase(source.substr(0, kSampleForDataURI));
    struct DataKind {
        const char* prefix;
        const char* kind;
    };
    static const DataKind kKinds[] = {{"data:image/jpeg;base64", "JPEG"},
                                      {"data:image/png;base64", "PNG"},
                                      {"data:image/gif;base64", "GIF"}};
    const DataKind* data = nullptr;
    for (const DataKind& k : kKinds)
        if (head.compare(0, std::strlen(k.prefix), k.prefix) == 0) data = &k;
    if (data) {
        const size_t comma = source.find(',');
        // The data begins after the comma, and blanks or control characters before it are skipped.
        // Without a comma nothing is left to decode.
        size_t from = comma == std::string::npos ? source.size() : comma + 1;
        while (from < source.size() && static_cast<uint8_t>(source[from]) <= 32) ++from;
        try {
            obj->LoadObjectFromBase64(data->kind, source.substr(from));
        } catch (const std::exception&) {
            // Data that no picture reads leaves the object without a picture.
        }
        // The picture is now held by the object; keeping the data URI as its source would store
        // the same data a second time.
        source.clear();
    } else if (!Document->LoadLinkedPicture(this, SourceFolder, obj, source) && PastedPicture &&
               obj->SetGraphicObject(PastedPicture, Document)) {
        // A clipboard fragment's image: the picture pasted with it.
        source.clear();
    }
    AddObject(obj);
    TLXOObject* picture = obj->GetObject();
    bool widthGiven = false;
    bool heightGiven = false;
    int32_t width = AttrTwips(tag, "width", TextWidth(), 0, widthGiven);
    int32_t height = AttrTwips(tag, "height", TextHeight(), 0, heightGiven);
    // A negative side can come only from a percentage that could not be used, because an absent
    // attribute gave 0.
    if (width < 0) width = kDefaultPictureSide;
    if (height < 0) height = kDefaultPictureSide;
    // A side missing from the tag takes the size of the content, each side on its own, so a given
    // width does not scale the height along.
    if (!widthGiven) width = picture ? picture->GetContentWidth() : kDefaultPictureSide;
    if (!heightGiven) height = picture ? picture->GetContentHeight() : kDefaultPictureSide;
    obj->SetSource(source);
    const std::string align = tag.GetAttr("align", std::string());
    // Each of the three words anchors the picture to the paragraph, and right and center add their
    // alignment. Left needs no further mode, and other words leave the mode unchanged.
    if (platform::SameText(align, "right")) {
        obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
        obj->Mode.Include(TLXOTextObjMode::lxomAlignRight);
    } else if (platform::SameText(align, "center")) {
        obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
        obj->Mode.Include(TLXOTextObjMode::lxomAlignCenter);
    } else if (platform::SameText(align, "left")) {
        obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
    }
    bool styled = false;
    if (tag.HasAttr("style")) {
        TLXOCSSParserStyle declarations(this);
        declarations.ParseDeclarations(tag.GetAttr("style", std::string()));
        for (int32_t i = 0; i < declarations.DeclarationCount(); ++i) {
            const TLXOCSSParserStyleElement& e = *declarations.GetDeclaration(i);
            const bool isWidth = platform::SameText(e.Name, "width");
            if (!isWidth && !platform::SameText(e.Name, "height")) continue;
            int32_t& side = isWidth ? width : height;
            const TLXOCSSParserAtom* atom = e.GetAtom(0);
            if (!atom) continue;
            if (atom->Kind == CSSAtom::Percent)
                side = ClampAttr(static_cast<int64_t>(side * atom->Value / 100));
            else if (atom->IsLength() || atom->IsNumber())
                side = e.ValueTwipsAt(0, side, 1);
            else
                continue;
            // Reached only when the value was a percentage, length or number; a word such as
            // "auto" leaves both the side and this flag as they were.
            styled = true;
        }
    }
    obj->SetWidth(std::max(width, 0));
    obj->SetHeight(std::max(height, 0));
    // The object follows the size of its content only if neither attributes nor declarations gave
    // one; a single given side is enough to fix the size.
    if (!widthGiven && !heightGiven && !styled)
        obj->Mode.Include(TLXOTextObjMode::lxomSizeFromContent);
    const std::string cls = tag.GetAttr("class", std::string());
    if (!cls.empty()) obj->Class = cls;
}

}  // namespace richtext
