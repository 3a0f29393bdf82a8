// The HTML reader: HTML as browsers, word processors and the HTML writer
// save it, clipboard fragments and BBCode, read into a document: sniffing,
// the character loop with UTF-8, entities and blanks, tag dispatch with
// implicit closing, and what each tag does to the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXOCSSParser;
class TLXOCSSParserStyle;
class TLXOCustomHTMLTag;
class TLXOTextObj;
class TLXOTextStyle;
class TParagraph;

// HTML reading options (the 16-bit set a load hands the reader).
constexpr uint16_t kHTMLReadNoStyleElements = 0x0002;
constexpr uint16_t kHTMLReadNoLinkedSheets = 0x0004;
constexpr uint16_t kHTMLReadIgnoreSpan = 0x0008;
constexpr uint16_t kHTMLReadSpanAsAttrs = 0x0010;
constexpr uint16_t kHTMLReadNoStyleAttrs = 0x0020;
constexpr uint16_t kHTMLReadNoAlignAttrs = 0x0040;
constexpr uint16_t kHTMLReadNoBgColor = 0x0080;
constexpr uint16_t kHTMLReadOnlyInHtml = 0x0100;
constexpr uint16_t kHTMLReadOnlyInBody = 0x0200;

// One open table of the HTML reader: the table paragraph it fills, the
// rows still covered by cells of the rows above (one counter per column of
// the first kCapacity columns), the column of the next cell, the
// continuation cells still owed to the last cell's colspan, and whether the
// table has a border.
struct TLXOHTMLReaderTableDef {
    static constexpr int32_t kCapacity = 100;
    TLXOHTMLReaderTableDef* Previous = nullptr;
    TParagraph* TablePar = nullptr;
    std::vector<int32_t> RowSpans = std::vector<int32_t>(kCapacity, 0);
    int32_t Capacity = kCapacity;
    uint32_t CurrentColumn = 0;
    int32_t ColSpanRemaining = 0;
    bool Border = false;
};

// The code page a charset name of the input names (the first name of the
// reader's table that is a prefix of Name, compared exactly); 0 when none.
int32_t HTMLCharsetCodePage(const std::string& name);
// The charset name the writer declares for a code page: its "windows-"
// name, else its first name in the table, else "windows-1252".
std::string HTMLCharsetName(int32_t codePage);

namespace htmlread {
// The leading decimal number of an attribute text ("50%" gives 50; blanks
// and quotes before it skipped, digits after the eighth ignored); false
// when there is none.
bool LeadingNumber(const std::string& text, int32_t& value);
// Value within the range an attribute holds.
int32_t ClampAttr(int64_t value);
// Pixels at the HTML pixel resolution in twips, rounded half away from
// zero, within the range an attribute holds.
int32_t PixelsToTwips(int64_t pixels);
// Block elements of today's pages that start and end paragraphs as `div`
// does: article, aside, header, footer, main, nav, figure, figcaption,
// address, details, summary, dl, dt, dd and blockquote.
bool IsDivisionLike(const std::string& lowerName);
// A `section` is the engine's own section marker when it is written as an
// empty element or its `style` names a page property the marker reads
// (margins, page width or height, page-rotate); any other `section` is a
// block like `div`.
bool IsSectionMarker(const TLXOCustomHTMLTag& tag);
}  // namespace htmlread

// Reads HTML into the document's body. Malformed markup is never an
// error: unmatched end tags are ignored, tags without a meaning here are
// pushed and popped without effect; faults of tables are repaired and
// reported to the document's trace event (code 20). Nesting never takes the
// paragraph tree deeper than kMaxParDepth, so that the document lays out,
// saves and frees like every other: a table that would not fit with a row,
// a cell and a paragraph in it is read as paragraphs of the cell it stands
// in. Lists, divisions and character formatting may nest without limit
// (their stacks grow with the input).
//
// Ownership: made for one Parse; owns its open-tag stack, its division,
// list and attribute stacks, its CSS parser and class-style map. The open
// links, SPAN objects and the current picture belong to their paragraphs.
// Threading: as every reader: the user-interface thread. Every read sets
// the process-wide HTML pixel resolution that the HTML writer reads.
// Failures: raises nothing of its own; what the document or the stream
// raises passes on after the read is marked as failed.
class TLXOHTMLReader : public TLXOCustomTextReader {
  public:
    explicit TLXOHTMLReader(TLXORTFDataCollection* document);
    ~TLXOHTMLReader() override;
    static const TLettrixReaderWriterClass& Class();
    // Whether the first bytes look like HTML: not RTF, PDF or the native
    // format, and the first complete tag is a short plain start tag.
    static bool CanRead(const std::string& sample);

    // "-usebbcodes,", "-usecr,", "-ignorehtml," (all three off when the
    // text has no dash), "-nospanobjects,", "-ignorespan,",
    // "-ignoreemptyspan,", "-onlyinbodytag,", then the base's words.
    void SetOptions(const std::string& optionString) override;
    TLXORTFDataBlock* Parse(platform::TStream& stream) override;

    // The text between "[" and "]" as BBCode: false when it is none. A code
    // that only switches character attributes answers true without a tag;
    // other codes answer the start or end tag that stands for them.
    bool TranslateBBCode(const std::string& text, std::unique_ptr<TLXOCustomHTMLTag>& tag);

    bool UseBBCodes = false;
    bool UseCR = false;
    bool IgnoreHTML = false;
    bool NoSpanObjects = false;
    bool IgnoreSpan = false;
    bool IgnoreEmptySpan = false;
    bool OnlyInBodyTag = false;

  private:
    struct TEntityChar {
        uint32_t Value;
        bool Decoded;
    };

    // ---- Input and parsing (htmlread.cpp) ----
    void ResetState();
    void ReadLoop();
    uint32_t DecodeUTF8(int32_t lead);
    void EntityByte(int32_t c, uint32_t value, bool decoded, bool& handled);
    bool RawByte(int32_t c, uint32_t value, bool decoded);
    void Ampersand();
    void BBCodeBracket();
    void TextChar(uint32_t value, bool decoded);
    // A visible character: flags, paragraph, pending blank, then the
    // character (a decoded value as Unicode, else a byte of the code page).
    void InsertChar(uint32_t value, bool decoded);
    void AppendUnicode(uint32_t value);
    void AppendToCapture(uint32_t value, bool decoded);
    // An entity's or reference's character: into the capture, else as
    // text unless text is dropped.
    void EmitChar(uint32_t value, bool decoded);
    bool TextDropped() const;
    // Whether the bytes above 127 of the input's first bytes are all
    // well-formed UTF-8, with at least one sequence; every byte is put back.
    bool SampleIsUTF8();
    void ProcessTag(std::unique_ptr<TLXOCustomHTMLTag> tag);
    void PushTag(std::unique_ptr<TLXOCustomHTMLTag> tag);
    // Closes the open tags from the top down to Index; with Closed, the
    // character formatting tags closed above Index are handed back there,
    // in their opening order.
    void CloseDownTo(int32_t index,
                     std::vector<std::unique_ptr<TLXOCustomHTMLTag>>* closed = nullptr);
    // Whether a tag is character formatting that an end tag closing it on
    // the way opens again: b, i, u, s, sub, sup, their other names, font,
    // and a span that sets character attributes.
    bool IsReopenedFormatting(const TLXOCustomHTMLTag& tag) const;
    // The position of the topmost open tag of that name; -1 when none.
    int32_t TopOpen(const std::string& lowerName) const;
    int32_t TopOpenOf(std::initializer_list<const char*> names) const;
    void FinishRead();

    // ---- Shared with the tag handler ----
    bool CanTakeText() const;
    void EnsureParagraph();
    void FlushPendingBlank();
    // Whether the current paragraph counts as empty (objects of types 1 to
    // 6 and blanks only); answered incrementally, as paragraphs only grow.
    bool ParStillEmpty();
    TParagraph* StartFollowing();
    TParagraph* StartChildOrFollowing();
    void ClearCharAttrs();

    // ---- Tags (htmlreadtags.cpp) ----
    void HandleTag(TLXOCustomHTMLTag& tag);
    void ApplyClassStyle(TLXOTextStyle* holder, const std::string& tagName, const std::string& cls,
                         const std::string& id);
    void ApplyParAttributes(TLXOCustomHTMLTag& tag, TLXOTextStyle* holder, bool noAlignment);
    void ImageTag(TLXOCustomHTMLTag& tag);
    void LinkStylesheet(TLXOCustomHTMLTag& tag);
    void ApplyStyleSheet();
    void ReadStyleSheet(const std::string& text);
    void DocumentFrameTag(TLXOCustomHTMLTag& tag, int32_t id, bool start);
    void BlockStart(TLXOCustomHTMLTag& tag);
    void BlockEnd();
    void DivisionStart(TLXOCustomHTMLTag& tag);
    void DivisionEnd();
    void LineBreak();
    void HorizontalLine(TLXOCustomHTMLTag& tag);
    void PageOrSection(TLXOCustomHTMLTag& tag, bool section);
    void ListStart(TLXOCustomHTMLTag& tag, bool ordered);
    void ListEnd(bool ordered);
    void StyleBit(int32_t bit, bool on, bool start, int32_t offBit);
    void FontStart(TLXOCustomHTMLTag& tag);
    void FontEnd();
    void LinkStart(TLXOCustomHTMLTag& tag);
    void LinkEnd();
    void SpanStart(TLXOCustomHTMLTag& tag);
    void SpanEnd();
    void TextObjectTag(TLXOCustomHTMLTag& tag, bool start);
    void TabTag(TLXOCustomHTMLTag& tag);
    void MetaTag(TLXOCustomHTMLTag& tag);
    void StartCapture(const std::string& endTag, const std::string& variable, bool raw);
    void EndCapture();
    // Inserts a text object after EnsureParagraph and FlushPendingBlank;
    // nil when the paragraph takes no further object.
    TLXOTextObj* InsertObject(int32_t type, const std::string& name, const std::string& source,
                              bool paired, bool closing);
    void SetObjectStyle(TLXOTextObj* obj, TLXOCustomHTMLTag& tag);
    // A length of an `img` or `hr` attribute in twips: "%" of Reference, or
    // pixels; Default when the attribute is absent.
    int32_t AttrTwips(TLXOCustomHTMLTag& tag, const std::string& name, int32_t reference,
                      int32_t defaultValue, bool& given);
    int32_t TextWidth() const;
    int32_t TextHeight() const;

    // ---- Tables (htmlreadtables.cpp) ----
    void PushTableDef();
    void PopTableDef();
    // The current paragraph becomes, or is followed by, a table paragraph
    // with its own definition; false (nothing changed) when a table there
    // would take the tree beyond its depth bound.
    bool StartTable();
    void FillRowSpans();
    void FillColSpans();
    void TableStart(TLXOCustomHTMLTag& tag);
    void TableEnd();
    void RowStart(TLXOCustomHTMLTag& tag);
    void RowEnd();
    void CellStart(TLXOCustomHTMLTag& tag);
    void CellEnd();
    // Ends the row that is current: continuation cells owed, every child a
    // cell, the table current.
    void FinishRow();
    // Drops the empty paragraph that a block's end or a nested table's end
    // started as the last of a cell, when nothing was written into it.
    void DropEmptyCellEnd();
    // A new paragraph where a table too deep to nest stands; tags of such
    // tables only separate their text.
    void FlatTableBreak();
    // A child of the current row (the row stays current) for a cell that
    // continues a merge: State 12 (horizontal) or 14 (vertical).
    void AddContinuationCell(int32_t state);
    // The cell of the row above at the column of the cell being started.
    TParagraph* CellAbove(TParagraph* cell);
    void TableMessage(const char* text);
    void DropTableDefs();

    // Reader state of one read.
    bool FPendingBlank = false;
    bool FAfterLineBreak = false;
    bool FSkipText = false;
    bool FInHead = false;
    bool FInNoFrames = false;
    bool FFragmentWait = false;
    bool FEntity = false;
    std::string FEntityName;
    std::vector<TEntityChar> FEntityChars;
    bool FUTF8 = false;
    // UTF-8 was taken from the input's bytes: a charset named later wins.
    bool FUTF8Guessed = false;
    // The byte read before the current one, and whether it was a CR.
    int32_t FLastByte = -1;
    bool FAfterCR = false;
    bool FBBBlock = false;
    // Raw capture (script, style): the end text.
    std::string FRawEnd;
    // Text capture.
    bool FCapturing = false;
    std::u16string FCapture;
    std::string FCaptureEnd;
    std::string FCaptureVariable;
    std::string FTagSkip;
    bool FPre = false;
    bool FNewParNeeded = false;
    bool FNothingWritten = false;
    bool FInTextBox = false;
    bool FInsideHtml = false;
    // The incremental emptiness answer of ParStillEmpty.
    TParagraph* FEmptyPar = nullptr;
    int32_t FEmptyScanned = 0;
    bool FEmptyAnswer = true;

    std::vector<std::unique_ptr<TLXOCustomHTMLTag>> FOpenTags;
    // Open `section`s read as blocks: their place on the open-tag stack
    // plus one.
    std::vector<size_t> FBlockSections;
    std::unordered_map<std::string, std::vector<int32_t>> FOpenByName;

    // Division styles (own and merged with the ones around), lists, the
    // character attribute stack, open links and SPAN objects.
    std::vector<std::unique_ptr<TLXOTextStyle>> FDivStyles;
    std::vector<std::unique_ptr<TLXOTextStyle>> FDivMerged;
    std::vector<int32_t> FLists;
    int32_t FOpenOL = 0;
    int32_t FOpenUL = 0;
    std::vector<TLXOCharAttrEntry> FCharStack;
    std::vector<TLXOTextObj*> FOpenLinks;
    std::vector<TLXOTextObj*> FOpenSpans;
    int32_t FMergeFieldTag = 0;
    TLXOTextObj* FPicture = nullptr;
    TLXOTextObj* FTextObject = nullptr;
    std::unordered_map<std::string, std::unique_ptr<TLXOTextStyle>> FClassStyles;
    std::unique_ptr<TLXOCSSParser> FCSS;
    // The CSS rule of the tag being handled (nil without a style attribute).
    std::unique_ptr<TLXOCSSParserStyle> FRule;
    uint16_t FHTMLOptions = 0;

    // Open tables, innermost last; tables read as paragraphs because they
    // would nest too deep (always inside the open ones).
    std::vector<std::unique_ptr<TLXOHTMLReaderTableDef>> FTableDefs;
    int32_t FFlatTables = 0;
    // The outermost table just closed (text after it starts a paragraph
    // after it), the paragraph a table may take over, and whether no `p`,
    // heading or `li` came yet since the last cell start.
    TParagraph* FClosedTable = nullptr;
    TParagraph* FTakeOverPar = nullptr;
    bool FCellStarted = false;
    // Where CellAbove counted last: the row of the new cell, its last child
    // counted and that child's index; the row above, a cell of it and that
    // cell's index.
    TParagraph* FIndexRow = nullptr;
    TParagraph* FIndexLast = nullptr;
    int32_t FIndexCount = 0;
    TParagraph* FAboveRow = nullptr;
    TParagraph* FAboveCell = nullptr;
    int32_t FAboveIndex = -1;
};

}  // namespace richtext
