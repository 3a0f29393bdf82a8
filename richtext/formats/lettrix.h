// The native page format, in which every help page is stored: its writer
// (TLETTRIXWriter) and its reader (TLETTRIXReader), and the formats'
// start-up that registers the format classes in their order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"

namespace richtext {

class TLXORTFStyleElement;
class TLXOCustomHTMLTag;

// The paragraph tags by paragraph type (0-15), the block kind names (0-6)
// and range names (0-9) of elements, and the paragraph state bit behind
// each bit of a paragraph's "mode".
extern const char* const kLettrixParTags[16];
extern const char* const kLettrixKindNames[7];
extern const char* const kLettrixRangeNames[10];
extern const int32_t kLettrixModeStates[13];

// The stand-in for an embedded object whose class this program has not
// registered: it keeps the class name and the data block as they were read,
// so that the page is saved with them unchanged. It has no content to show.
//
// Ownership: as every embedded object, owned by its document's object list.
// Threading: the thread of its document.
// Failures: raises nothing of its own.
class TLXOOKeptObject : public TLXOObject {
  public:
    TLXOOKeptObject(TLXORTFDataCollection* document, std::string className, std::string data)
        : TLXOObject(document), FKeptClass(std::move(className)), FKeptData(std::move(data)) {}
    std::string ClassName() const override { return "TLXOOKeptObject"; }
    // The class name and the data block as read.
    const std::string& KeptClassName() const { return FKeptClass; }
    const std::string& KeptData() const { return FKeptData; }

  private:
    std::string FKeptClass;
    std::string FKeptData;
};

// Writes a block (with the document's page setup, default font, sections,
// variables, numbering styles, style sheet and other blocks) in the native
// page format. Containers (tables, rows, cells, outline levels, groups) are
// written as paragraphs.
//
// Ownership: made for one write; beyond the base it owns its set attribute
// interface and the numbering of styles, sets and pairs of this write; the
// open pairs are only referred to.
// Threading: as every writer: the user-interface thread.
// Failures: never raises of its own; a failed output makes Write answer false.
class TLETTRIXWriter : public TLXOCustomTextWriter {
  public:
    explicit TLETTRIXWriter(TLXORTFDataCollection* document);
    ~TLETTRIXWriter() override;
    static const TLettrixReaderWriterClass& Class();

    // "-abbreviated,", "-nosectiondata,", "-allnumberstyles,", then the base.
    void SetOptions(const std::string& optionString) override;
    bool WriteHeader() override;
    bool WriteElementStart(TLXORTFDataBlock* block) override;
    bool WriteElementEnd(TLXORTFDataBlock* block) override;
    bool SetCharAttr(int32_t attrIndex) override;
    bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) override;
    bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) override;
    bool WriteContainerEnd(TParagraph* par) override;
    bool WriteSoftHyphen() override;
    bool WriteFooter() override;
    bool WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) override;
    bool WriteChar(char16_t c) override;
    void PrepareWrite() override;

    // The number of a style in this write (from 1), writing its pstyle
    // element (and its parents' first) when it has none yet; 0 for nil.
    int32_t WriteStyle(TLXORTFStyleElement* style);
    // The set number of an attribute index (from 1), writing its cs element
    // first when it has none yet.
    int32_t DefineCharAttrSet(int32_t attrIndex);

    bool Abbreviated = false;
    bool NoSectionData = false;
    bool AllNumberStyles = false;

  private:
    bool WriteNumberStyles();
    bool WriteStyleSheet();
    bool WriteVariables();
    // Base64 whose last group has only the characters its bytes need.
    bool WriteExactBase64(platform::TMemoryStream& data);
    // " lxosty=[[" or " wsty=[[" with the escaped text and "]]"; nothing
    // for an empty text.
    bool WriteAttrText(const std::string& text);
    // Text for between "[[" and "]]", escaped. A text whose brackets would
    // end the value early or leave a pair open (a name in quotes holding
    // "[[" or "]]") has every bracket written as a character reference.
    bool WriteBracketedText(const std::string& text);
    std::string TagOf(const TParagraph* par) const;
    bool StylesWritten() const;
    bool CloseOpenPairs(size_t keep);

    std::unique_ptr<TLXOStoredCharAttrInterface> FSetAttrs;
    std::unordered_map<const TLXORTFStyleElement*, int32_t> FStyleNumbers;
    int32_t FStyleCount = 0;
    std::unordered_map<int32_t, int32_t> FSets;
    int32_t FSetCount = 0;
    // Open pairs with the numbers this write gave them (from 1, in the
    // order met), so that the same document always writes the same text.
    std::vector<TLXOTextObj*> FOpenPairs;
    std::vector<int32_t> FPairNumbers;
    int32_t FPairCount = 0;
    std::vector<size_t> FElementPairs;
};

// Reads the native page format, tolerant of damage: unknown tags are
// skipped, missing table levels repaired (warnings to the document's trace
// event, code 1), and forms older writers produced are read too. Nesting
// deeper than kMaxDepth continues at that depth, so that no later walk over
// the document runs out of stack.
//
// Ownership: made for one Parse; its style map, open pairs and pending data
// object point into the document, which owns them.
// Threading: as every reader: the user-interface thread.
// Failures: damage inside the page is repaired or skipped; a style or object
// that cannot be made is left out. Input that is no page written by a writer
// at all (control bytes, bytes after a zero byte, or input cut off inside a
// tag) raises platform::EReadError, so that its load leaves the
// document as it was.
class TLETTRIXReader : public TLXOCustomTextReader {
  public:
    static constexpr int32_t kMaxDepth = kMaxParDepth;
    static constexpr int32_t kTraceCode = 1;
    static constexpr uint32_t kAnyStyleUser = 0xFFFFFFFFu;

    explicit TLETTRIXReader(TLXORTFDataCollection* document);
    ~TLETTRIXReader() override;
    static const TLettrixReaderWriterClass& Class();
    // Whether the sample's first line is "<!Lettrix_Format..." (after a
    // UTF-8 byte-order mark or blanks).
    static bool CanRead(const std::string& sample);

    TLXORTFDataBlock* Parse(platform::TStream& stream) override;

    // The version of the marker line ("V"), 0 when none was read.
    int32_t FormatVersion = 0;

  private:
    struct TOpenPair {
        int32_t ReadTag;
        int32_t NewTag;
        TLXOTextObj* Object;
    };
    struct TSectionMap {
        int32_t ReadID;
        int32_t NewID;
    };

    void ReadLoop();
    void ReadEntityByte(int32_t c);
    void ReadAmpersand();
    void ReadTag();
    void EmptyTag(TLXOCustomHTMLTag& tag);
    void StartTag(TLXOCustomHTMLTag& tag);
    void EndTag(TLXOCustomHTMLTag& tag);
    void StartSkip(const std::string& name);
    // Paragraphs.
    bool HasOpenParagraph() const;
    bool TakesText() const;
    TParagraph* StartChild(uint8_t type, uint32_t states);
    void ParagraphAttributes(TLXOCustomHTMLTag& tag);
    void CloseParagraph();
    void StartCell(TLXOCustomHTMLTag& tag, bool header);
    void EndCell();
    void EndTable();
    void Trace(const std::string& text);
    // Styles, sets, sections.
    void ReadNumberStyle(TLXOCustomHTMLTag& tag);
    void ReadParStyle(TLXOCustomHTMLTag& tag);
    void ReadCharSet(TLXOCustomHTMLTag& tag);
    void ReadStandardFont(const std::string& value);
    void ReadSectionFormat(TLXOCustomHTMLTag& tag);
    void ReadNewSection(TLXOCustomHTMLTag& tag);
    int32_t MapSection(int32_t readID) const;
    void ReadElement(TLXOCustomHTMLTag& tag);
    // Objects.
    TLXOTextObj* AttachNew(const std::string& textForm, int32_t anchor);
    // Takes an object and its anchor character out of its paragraph.
    void RemoveObject(TLXOTextObj* obj);
    // Drops the pending data object and open pairs held in a paragraph that
    // is about to be deleted, so that no later tag reaches a freed object.
    void ForgetObjectsIn(const TParagraph* par);
    void ApplyObjectStyle(TLXOTextObj* obj, TLXOCustomHTMLTag& tag, bool decodeClass);
    void ReadBegin(TLXOCustomHTMLTag& tag);
    void ReadEnd(TLXOCustomHTMLTag& tag);
    void ReadSingleObject(TLXOCustomHTMLTag& tag);
    void ReadDataObject(TLXOCustomHTMLTag& tag);
    void FinishDataObject();
    void ReadVariable(TLXOCustomHTMLTag& tag, bool start);
    void FinishVariable();
    bool VariablesWanted() const;
    std::string Decoded(TLXOCustomHTMLTag& tag, const std::string& name) const;
    std::string AttrTextOf(TLXOCustomHTMLTag& tag, bool& shortNames) const;

    std::vector<uint32_t> FSetMap;
    std::vector<TLXORTFStyleElement*> FStyleMap;
    std::vector<TOpenPair> FOpenPairs;
    std::vector<TSectionMap> FSections;
    int32_t FPendingMergeField = 0;
    // The pending data object and what its data becomes.
    std::string FData;
    std::string FDataKind;
    std::string FDataClass;
    TLXOTextObj* FDataObject = nullptr;
    std::string FVariableName;
    bool FVariableData = false;
    // Modes of the read loop.
    bool FEntityMode = false;
    std::string FEntityName;
    bool FDataMode = false;
    bool FSkipMode = false;
    std::string FSkipName;
    int32_t FSkipDepth = 0;
    // The current paragraph was closed at the top level of its block.
    bool FClosed = false;
    // Start tags read beyond kMaxDepth whose end tags stay at that depth.
    int32_t FFlattened = 0;
    uint32_t FLoadFlags = 0;
    // Bytes of input from where the read starts: no set or style number
    // above it can have been defined.
    int64_t FInputSize = 0;
    // The stream position of the input's end, and what marks the input as
    // damaged ("" while it looks whole).
    int64_t FInputEnd = 0;
    std::string FDamage;
};

// Registers the format classes with the global environment in their order
// (plain text, RTF reader, RTF writer, HTML, Unicode text, native page
// format, picture objects; the formats built so far) when the environment
// exists. Counted: only the first call registers; the shut-down only undoes
// the count.
void StartupRichTextFormats();
void ShutdownRichTextFormats();

}  // namespace richtext
