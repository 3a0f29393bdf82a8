// The reader and writer framework (class descriptors are in
// richtext/layout/environment.h): the common base with its option words,
// object list and number map; the text reader base that reads a stream byte
// by byte with push-back and builds blocks, paragraphs, characters and text
// objects; the text writer base with its buffered output primitives and the
// walk over a document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/classref.h"
#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "richtext/layout/environment.h"
#include "richtext/model/charattrs.h"

namespace platform {
class TGraphic;
}  // namespace platform

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFProps;
class TLXORTFSectionProps;
class TLXOMMInsertTextContents;
class TLXOObject;
class TLXOStoredCharAttrInterface;
class TLXOTextObj;
class TLXOTextStyle;
class TParagraph;
class TTextHeader;
class TLXOCustomHTMLTag;
enum class TLXOPagePropertyKind : uint8_t;
enum class TLXOPagePropertyRange : uint8_t;
enum class TLXOTextObjType : uint8_t;

// The option words every reader and writer understands.
struct TLXOCommonOptions {
    bool ListImages = false, OnlyBody = false, NoCompression = false, WriteHeaderFooter = false;
    bool InheritParAttr = false, IgnoreFonts = false, ClipboardOperation = false;
    bool IgnoreFontSize = false, NoStyles = false, NoNumStyles = false, NoImages = false;
    bool BaseText = false, NoMergeFields = false, NoHyperlinks = false, NoBookmarks = false;
    bool NoVariables = false, NoBinary = false, NoPageInfo = false, NoPageBreaks = false;
    bool NoDefaultFont = false, IgnoreKeepN = false, IgnoreCollapsedPar = false;
    bool AlwaysEmbed = false, DontAddRTFVariables = false, NoStartTags = false;
    bool NoAfsProtected = false, UTF8 = false, DontNestTable = false;
};

// An old number of the input and the number it became in the document.
struct TLXOCustomIONumMap {
    int32_t OldNumber = 0;
    int32_t NewNumber = 0;
};

// Data embedded beside a text (content id, file name, location and bytes);
// no format of this system fills the list.
struct TLXOTextReaderWriterEmbeddedData {
    std::string ContentID;
    std::string FileName;
    std::string Location;
    std::unique_ptr<platform::TMemoryStream> Data;
};

// A reader or writer made for one document (through its class descriptor).
//
// Ownership: freed by whoever made it, after one read or write. It never owns
// the document, its properties or the objects in its object list; it owns
// its number map, embedded-data records, attribute interface, scratch holder
// and string list.
// Threading: the user-interface thread only.
// Failures: the constructor raises platform::Exception "We neeed a
// DataCollection and RTFProperties" (see below); nothing else raises here.
class TLettrixReaderWriter : public platform::TObject {
  public:
    // Raises "We neeed a DataCollection and RTFProperties" when the
    // document is missing or has no properties.
    explicit TLettrixReaderWriter(TLXORTFDataCollection* document);
    ~TLettrixReaderWriter() override;
    TLettrixReaderWriter(const TLettrixReaderWriter&) = delete;
    TLettrixReaderWriter& operator=(const TLettrixReaderWriter&) = delete;

    // Parses the option words of a whole format string ("NAME-option,...");
    // a string without a dash changes nothing. Flags only ever get set,
    // except that "-usenumstyles," clears "-nonumstyles,". Image and CSS
    // paths keep the letter case they were given.
    virtual void SetOptions(const std::string& optionString);

    // Appends the embedded object of a text object (when it has one).
    void AddObject(TLXOTextObj* textObject);
    int32_t ObjectCount() const { return static_cast<int32_t>(FObjects.size()); }
    // Nil outside 0 .. ObjectCount() - 1.
    TLXOObject* GetObject(int32_t index) const;

    // The number map: readers translate numbering-style ids through it.
    void AddNumberMap(int32_t oldNumber, int32_t newNumber);
    // The new number of the first record for Old; Old itself when none.
    int32_t MapNumber(int32_t oldNumber) const;

    // The current attributes of a reader, the scratch entry of a writer.
    TLXOStoredCharAttrInterface* CharAttrs() const { return FCharAttrs.get(); }
    // A scratch attribute holder on the document's properties.
    TLXOTextStyle* ScratchStyle() const { return FScratchStyle.get(); }
    std::vector<TLXOTextReaderWriterEmbeddedData>& EmbeddedData() { return FEmbeddedData; }
    platform::TStringList& Strings() { return FStrings; }

    TLXORTFDataCollection* Document;
    TLXORTFProps* RTFProps;
    TLXOCommonOptions Options;
    std::string ImagePath;
    std::string CSSPath;
    int32_t CodePage = 1252;
    bool CodePageSet = false;

  protected:
    // The lower-cased option text of a format string with "," appended;
    // empty when the string has no dash.
    static std::string OptionText(const std::string& optionString);

  private:
    std::unique_ptr<TLXOStoredCharAttrInterface> FCharAttrs;
    std::unique_ptr<TLXOTextStyle> FScratchStyle;
    std::vector<TLXOObject*> FObjects;
    std::vector<TLXOCustomIONumMap> FNumberMap;
    std::vector<TLXOTextReaderWriterEmbeddedData> FEmbeddedData;
    platform::TStringList FStrings;
};

// The bit of a character's attribute word that marks an optional hyphen
// before the character.
constexpr uint32_t kSoftHyphenWordBit = 1u << 24;

// Load-flag bits the readers test.
constexpr uint32_t kLoadNoPageFormat = 1u << 1;
constexpr uint32_t kLoadNoHeaderFooter = 1u << 2;
constexpr uint32_t kLoadNoVariables = 1u << 3;
constexpr uint32_t kLoadIgnoreFontNames = 1u << 7;
constexpr uint32_t kLoadIgnoreFontSizes = 1u << 8;
constexpr uint32_t kLoadKeepStyles = 1u << 11;
constexpr uint32_t kLoadCreateNoStyles = 1u << 12;
constexpr uint32_t kLoadNoStyleOverwrite = 1u << 13;

// The base of every format reader. The document's load sets the members
// below Parse before it runs one Parse; a format overrides Parse and calls
// the base's first. Reading starts at the stream's position when Parse is
// called; a memory stream is read through its memory without moving it,
// any other stream through an 8192-byte buffer, and SyncStream leaves it
// right after the consumed input.
//
// Ownership: the blocks and paragraphs it makes belong to the document; the
// stream, page setup, section, insertion paragraph and merge contents set by
// the load are only referred to.
// Threading: as the base: one Parse at a time, on the user-interface thread.
// Failures: no input operation reads outside the input or raises for any
// byte values; what the stream itself raises passes on.
class TLXOCustomTextReader : public TLettrixReaderWriter {
  public:
    explicit TLXOCustomTextReader(TLXORTFDataCollection* document);
    ~TLXOCustomTextReader() override;

    // Tests "-waitforfragment," and "-ignoreunkownfonts,", then the base.
    void SetOptions(const std::string& optionString) override;

    // ---- Virtual operations, in slot order ----
    // Closes the current paragraph and starts a new one after it (or as the
    // first of the selected block); nil without a selected block.
    virtual TParagraph* NewParagraph(int32_t capacity);
    // Called once per read with the first paragraph created.
    virtual void FirstParagraphCreated(TParagraph* par) { (void)par; }
    // Called by the RTF reader when it closes a group.
    virtual void AfterGroupEnd() {}
    // Prepares the read (a new default block of kind lxoIsLoadedBody, range
    // lxoraIgnored, nothing selected) and answers that block; formats read
    // the input after calling it.
    virtual TLXORTFDataBlock* Parse(platform::TStream& stream);
    // The current paragraph, made (capacity 100) when there is none; nil
    // without a selected block.
    virtual TParagraph* CurrentParagraph();

    // ---- Input ----
    // The next byte (0 .. 255), or -1 at the end of the input.
    int32_t ReadChar();
    // Puts back the last Count reads; a read that found the end counts as
    // one read and puts back no byte.
    void Unread(int32_t count);
    // Two bytes, low (high) byte first; -1 when a byte is missing.
    int32_t ReadWordLE();
    int32_t ReadWordBE();
    // Minus signs and up to nine counted decimal digits (further digits are
    // consumed); the first other byte is put back.
    int32_t ReadInteger();
    // The text up to Terminator on the same line (Terminator consumed); all
    // bytes put back and "" when a line end or the end comes first.
    std::string ReadUntil(uint8_t terminator);
    // Whether Word (in upper case) occurs in the next Count + 1 bytes (a..z
    // upper-cased); every byte is put back.
    bool LookAhead(const std::string& word, int32_t count);
    // Two hexadecimal digits; false (bytes put back) when not.
    bool ReadHexByte(uint8_t& value);
    // Copies up to Count further bytes into Stream; the count copied.
    int64_t CopyBytes(platform::TStream& stream, int64_t count);
    // Sets the load flags (HTML options) and marks them preset, so that the
    // document's load keeps them.
    void PresetLoadFlags(uint32_t flags);
    void PresetHTMLOptions(uint16_t options);
    // A buffered read leaves the stream right after the consumed input and
    // drops the buffer; a memory stream is never moved.
    void SyncStream();
    // The stream position of the next byte to read (bytes put back count as
    // unread); never beyond the end of the input.
    int64_t ReadPosition() const;
    // The last three characters read, newest last (-1 for none).
    int32_t History(int32_t back) const;

    // ---- Document ----
    // The body kind selects the default block; in insert mode other kinds
    // select nothing; otherwise the block of that kind, range and name is
    // taken or added and cleared. Resets paragraph and depth; whether a
    // block is selected.
    bool SelectBlock(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                     const std::string& name);
    void SetBlock(TLXORTFDataBlock* block);
    // The block for an element tag (range from "range", name from "name",
    // "readonly"); false when the range name is unknown.
    bool SelectBlockForElement(TLXOCustomHTMLTag& tag, TLXOPagePropertyKind kind, int32_t section,
                               const std::string& name);
    TParagraph* NewChildParagraph(int32_t capacity);
    bool ToParent();
    // Report groups of the selected block become containers: a report
    // group paragraph (type 11) that starts a band (state bit 23) takes the
    // paragraphs after it as children up to the report group paragraph that
    // ends its band (state bit 24; nested groups counted). That end keeps
    // its text as the last child, as a plain paragraph; an empty one goes.
    void FixGroups();
    // Makes Par (a paragraph of the selected block, or nil) the current
    // paragraph, with the depth of its ancestors.
    void SetCurrent(TParagraph* par);
    void AppendChar(char16_t c);
    // A byte of 8-bit text in a code page; a lead byte of a double-byte code
    // page waits for its trail byte, and a byte below 0x40 (never a trail
    // byte) drops a waiting lead byte.
    void AppendCodePageChar(uint8_t byte, int32_t codePage);
    bool LeadBytePending() const { return FLeadByte >= 0; }
    void DropLeadByte() { FLeadByte = -1; }
    void AppendCodePageString(const std::string& text);
    void QueueChar(char16_t c);
    void FlushQueue();
    // A text object of Kind with its anchor character (1 single, 2 opening,
    // 3 closing) appended; nil without a selected block and paragraph.
    TLXOTextObj* InsertTextObject(TLXOTextObjType kind, const std::string& name,
                                  const std::string& source, bool paired, bool closing);

    TLXORTFDataBlock* SelectedBlock() const { return FBlock; }
    TLXORTFDataBlock* DefaultBlock() const { return FDefaultBlock; }
    TParagraph* Current() const { return FCurrent; }
    TParagraph* FirstParagraph() const { return FFirstPar; }
    int32_t Depth() const { return FDepth; }

    // Whitespace collapsing (the HTML reader): tab, line feed, carriage
    // return and blank become one pending blank.
    bool CollapseWhitespace = false;
    char16_t PendingSpace = 0;
    bool PendingSoftHyphen = false;
    bool PendingPageBreak = false;
    bool TextRead = false;
    bool WaitForFragment = false;
    bool IgnoreUnknownFonts = false;

    // ---- Set by the document's load ----
    // The document's page setup; a reader may set its title-page flag.
    TTextHeader* Header = nullptr;
    // The section new blocks are bound to (Header when none is set).
    TLXORTFSectionProps* OpenSection = nullptr;
    // Where the text starts in the stream.
    int64_t StreamStart = 0;
    // Insert mode: the load inserts into existing text or into a block
    // other than the body; no other block is selected.
    bool CreateNewBlock = false;
    bool WebPage = false;
    std::string SourceFolder;
    std::string SourceFileName;
    // The paragraph at the insertion point (nil: none) and the character
    // attributes the text starts with.
    TParagraph* ContinuePar = nullptr;
    TLXOCharAttrEntry StartAttrs;
    // The load flags and the 16-bit HTML reading options; once preset they
    // are not overwritten by the document's load.
    uint32_t ReaderOptions = 0;
    bool ReaderOptionsSet = false;
    uint16_t ReaderSetting = 0;
    bool ReaderSettingSet = false;
    int32_t ReaderValue = 0;
    TLXOMMInsertTextContents* MergeContents = nullptr;
    // Set by a reader whose text is a run of table cells to be pasted cell
    // by cell.
    bool CellPaste = false;
    // A picture pasted together with the text (not owned): an HTML
    // fragment's image whose source gives none takes it.
    const platform::TGraphic* PastedPicture = nullptr;

  protected:
    // The plain-text readers' line start: a new paragraph that, after a line
    // end, takes over attributes 1 to 94 of the insertion paragraph.
    void StartLine(bool lineEnd);
    // The base Parse, then Read; a failure while reading marks the text read
    // and passes on, a finished read leaves the stream after the input.
    template <typename Read>
    TLXORTFDataBlock* ParseAndRead(platform::TStream& stream, Read read) {
        TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
        try {
            read();
        } catch (...) {
            TextRead = true;
            throw;
        }
        SyncStream();
        return block;
    }

  private:
    void NoteHistory(int32_t c);
    TParagraph* StartParagraph(int32_t capacity, bool asChild);
    void AppendWord(char16_t c, uint32_t word);
    void AppendCharWith(char16_t c, uint32_t index);

    // Input: memory (FMem..FMemEnd) or the buffer.
    platform::TStream* FStream = nullptr;
    const uint8_t* FMem = nullptr;
    int64_t FMemPos = 0;
    int64_t FMemEnd = 0;
    std::vector<uint8_t> FBuffer;
    int32_t FBufFill = 0;
    int32_t FBufPos = 0;
    int64_t FBufStart = 0;
    int64_t FStreamSize = 0;
    int64_t FReadStart = 0;
    // Reads that found the end and are not put back yet.
    int32_t FEndReads = 0;
    int32_t FHistory[3] = {-1, -1, -1};

    TLXORTFDataBlock* FBlock = nullptr;
    TLXORTFDataBlock* FDefaultBlock = nullptr;
    TParagraph* FCurrent = nullptr;
    TParagraph* FFirstPar = nullptr;
    int32_t FDepth = 0;
    int32_t FLeadByte = -1;
    std::vector<std::pair<char16_t, uint32_t>> FQueue;
};

class TLXOCustomTextWriter;
// A report band's parameter text: the text of its attached parameter object
// (kind 101), stored into the paragraph's band string (code 133) when that
// is missing or differs; without the object, the band string's text.
std::u16string RefreshBandText(TParagraph* par);

// Save-flag bits the writer base and the plain and native writers test.
constexpr uint32_t kSaveNoPageFormat = 1u << 18;
constexpr uint32_t kSaveNoVariables = 1u << 22;
constexpr uint32_t kSaveCellsAsParagraphs = 1u << 23;
constexpr uint32_t kSaveKeepCellRange = 1u << 24;

// The base of every format writer: an 8192-byte buffer before the output
// stream, the primitives that fill it, and the walk over the range to
// write, which calls the hooks below in document order. A format overrides
// the hooks; the base answers true where not said otherwise. The document's
// save sets the members below Write before it calls Write once.
//
// Ownership: owns its output buffer; the stream, the blocks, paragraphs and
// open text objects of the walk are only referred to.
// Threading: as the base: one Write at a time, on the user-interface thread.
// Failures: no operation raises; a stream that takes fewer bytes than given
// makes the primitives, and Write, answer false.
class TLXOCustomTextWriter : public TLettrixReaderWriter {
  public:
    static constexpr int32_t kBufferSize = 8192;
    explicit TLXOCustomTextWriter(TLXORTFDataCollection* document);
    ~TLXOCustomTextWriter() override;

    // ---- Virtual operations, in slot order ----
    // Writes the blocks of Filter's section (-1: all) not written yet.
    virtual bool WriteBlock(int32_t sectionFilter);
    // Writes the range, then closes what is open.
    virtual bool WriteBody();
    // Saves the picture of a text object as a file and gives its name.
    virtual bool SaveObjectFile(TLXOTextObj* textObject, std::string& fileName);
    // Asks the document's prepare hooks before a picture is written: false
    // when one refused it (the picture is then left out).
    bool PreparePicture(TLXOTextObj* textObject);
    virtual bool WriteHeader() { return true; }
    // The base answers false: other blocks are skipped.
    virtual bool WriteElementStart(TLXORTFDataBlock* block);
    virtual bool WriteElementEnd(TLXORTFDataBlock* block);
    // The walk over the range.
    virtual bool WriteText();
    // A hook that the walk does not call.
    virtual bool WriteHook(int32_t value);
    virtual bool RunBoundaryAt(bool start, int32_t attrIndex);
    virtual bool RunBoundary(bool start, int32_t attrIndex, int32_t position, TParagraph* par);
    virtual bool SetCharAttr(int32_t attrIndex);
    virtual bool SetCharAttrAt(int32_t attrIndex, TParagraph* par, int32_t position);
    virtual bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style);
    virtual bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast);
    virtual bool WriteContainerEnd(TParagraph* par);
    virtual bool WriteSoftHyphen();
    virtual bool WriteFooter() { return true; }
    virtual bool CloseObject(TLXOTextObj* textObject);
    virtual bool WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position);
    virtual bool WriteTable(TParagraph* table, TLXOTextStyle* style, bool start);
    virtual bool WriteRow(TParagraph* row, TLXOTextStyle* style, bool start, bool withCells);
    virtual bool WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start);
    virtual void PrepareWrite() {}
    // Writes Block, or with a start paragraph the range from (StartPar,
    // StartPos) to (EndPar, EndPos) (no end paragraph: to the block's end).
    virtual bool Write(platform::TStream& stream, TLXORTFDataBlock* block, TParagraph* startPar,
                       TParagraph* endPar, int32_t startPos, int32_t endPos);
    virtual bool WriteString(const std::string& text);
    // Converted to 8 bits by the platform's default conversion.
    virtual bool WriteWideString(const std::u16string& text);
    virtual bool WriteChar(char16_t c);

    // The whole of Block.
    bool Write(platform::TStream& stream, TLXORTFDataBlock* block) {
        return Write(stream, block, nullptr, nullptr, 0, 0);
    }

    // ---- Primitives ----
    bool Flush();
    int64_t Position();
    void Rewind(int64_t position);
    bool WriteByte(uint8_t b);
    bool WriteInt(int32_t value);
    bool WriteFloat(double value);
    bool WriteStringInt(const std::string& text, int32_t value);
    bool WriteChar16(char16_t c);
    bool WriteEscapedChar(char16_t c);
    bool WriteEscapedByte(uint8_t c);
    bool WriteEscapedString(const std::string& text);
    bool WriteBase64(platform::TMemoryStream& stream);
    bool WriteHex(platform::TMemoryStream& stream, int64_t startOffset);
    bool WriteStreamData(platform::TStream& stream, bool asHex, int64_t startOffset);
    // Closes the open tags from the top until Keep remain.
    bool CloseOpenTags(int32_t keep);
    void SetTableDepth(int32_t depth) { FTableDepth = depth < 0 ? 0 : depth; }
    int32_t TableDepth() const { return FTableDepth; }
    int32_t BufferedBytes() const { return FFill; }

    std::vector<std::string>& OpenTags() { return FOpenTags; }
    std::vector<TLXOTextObj*>& OpenObjects() { return FOpenObjects; }

    // The block being written and its range.
    TLXORTFDataBlock* Block = nullptr;
    TParagraph* StartPar = nullptr;
    int32_t StartPos = 0;
    TParagraph* EndPar = nullptr;
    int32_t EndPos = 0;
    int32_t SectionFilter = -1;
    int32_t CurrentAttr = -1;
    TParagraph* CurrentPar = nullptr;
    int32_t CurrentPos = 0;
    int32_t CurrentStyle = 0;
    // Set by formats: plain text, Unicode and RTF want paragraph ends;
    // native and HTML write containers through the paragraph hooks.
    bool WantParagraphEnd = false;
    bool ContainersAsParagraphs = false;
    // The walk calls SetCharAttrAt with attribute 0 and the paragraph's
    // length after the text of every paragraph (the HTML writer closes its
    // runs there).
    bool AttrAtParagraphEnd = false;
    bool BigEndian = false;
    bool DelimiterPending = false;
    bool BodyWritten = false;
    bool WritingSelection = false;
    bool Failed = false;

    // ---- Set by the document's save ----
    // The output's file name (may be empty) and the document's folder.
    std::string FileName;
    std::string FolderName;
    // The document's style lock forbids writing styles.
    bool NoStyles = false;
    // The save flags and the 16-bit HTML writing options.
    uint32_t OptionWord = 0;
    uint16_t OptionValue = 0;
    // A cell selection of one table is written.
    bool CellSelection = false;
    bool WebPage = false;

  private:
    bool WriteRaw(const void* data, int32_t count);
    bool Room(int32_t need);
    void SetRange(TParagraph* startPar, TParagraph* endPar, int32_t startPos, int32_t endPos);
    // Appends a byte the caller has made room for.
    void Put(int32_t b) { FBuffer[static_cast<size_t>(FFill++)] = static_cast<uint8_t>(b); }
    bool WalkParagraph(TParagraph* par, bool alone);
    void WalkOne(TParagraph* par);
    bool WalkChildren(TParagraph* par);
    bool WriteParText(TParagraph* par, int32_t from, int32_t to);
    bool OpenContainer(TParagraph* par, bool start);
    bool WriteCellSelection();
    // Appends text the caller has made room for.
    bool PutText(const std::string& text);
    bool WriteNumericEntity(int32_t code);

    platform::TStream* FStream = nullptr;
    std::vector<uint8_t> FBuffer;
    int32_t FFill = 0;
    std::vector<std::string> FOpenTags;
    std::vector<TLXOTextObj*> FOpenObjects;
    std::vector<TLXORTFDataBlock*> FWritten;
    int32_t FTableDepth = 0;
    // The range of the running walk; set once its end paragraph is written.
    TParagraph* FWalkStart = nullptr;
    int32_t FWalkStartPos = 0;
    TParagraph* FWalkEnd = nullptr;
    int32_t FWalkEndPos = 0;
    bool FDone = false;
};

}  // namespace richtext
