// The reader and writer framework as the document model uses it (class
// descriptors are in richtext/layout/environment.h): the common base with
// its option words, readers that parse a stream into a new text block
// and writers that write a block, or a part of it, to a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/classref.h"
#include "platform/system/streams.h"
#include "richtext/layout/environment.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFProps;
class TLXOMMInsertTextContents;
class TParagraph;
class TTextHeader;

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

// A reader or writer made for one document (through its class descriptor)
// and freed by whoever made it, after one read or write. It never owns the
// document, its properties or the objects in its object list.
class TLettrixReaderWriter : public platform::TObject {
  public:
    // Raises "We neeed a DataCollection and RTFProperties" when the
    // document is missing or has no properties.
    explicit TLettrixReaderWriter(TLXORTFDataCollection* document);

    // Parses the option words of a whole format string ("NAME-option,...");
    // a string without a dash changes nothing. Flags only ever get set,
    // except that "-usenumstyles," clears "-nonumstyles,".
    virtual void SetOptions(const std::string& optionString);

    // The number map: readers translate numbering-style ids through it.
    void AddNumberMap(int32_t oldNumber, int32_t newNumber);
    // The new number of the first record for Old; Old itself when none.
    int32_t MapNumber(int32_t oldNumber) const;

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
    std::vector<std::pair<int32_t, int32_t>> FNumberMap;
};

// Builds a new block of the document from a stream. The document sets the
// members below before it calls Parse.
class TLXOCustomTextReader : public TLettrixReaderWriter {
  public:
    using TLettrixReaderWriter::TLettrixReaderWriter;
    // Builds a new block (kind lxoIsLoadedBody) and fills it; nil when the
    // stream held nothing the reader could use.
    virtual TLXORTFDataBlock* Parse(platform::TStream& stream) = 0;

    // The document's page setup; a reader may set its title-page flag.
    TTextHeader* Header = nullptr;
    // Where the text starts in the stream.
    int64_t StreamStart = 0;
    // Make a new block rather than fill the document's body.
    bool CreateNewBlock = false;
    bool WebPage = false;
    std::string SourceFolder;
    std::string SourceFileName;
    // The paragraph whose attributes inserted text continues (nil: none) and
    // the character attributes the text starts with.
    TParagraph* ContinuePar = nullptr;
    TLXOCharAttrEntry StartAttrs;
    // The reader option word and 16-bit setting; once set explicitly they
    // are not overwritten by the view's defaults.
    uint32_t ReaderOptions = 0;
    bool ReaderOptionsSet = false;
    uint16_t ReaderSetting = 0;
    bool ReaderSettingSet = false;
    int32_t ReaderValue = 0;
    TLXOMMInsertTextContents* MergeContents = nullptr;
    // Set by a reader whose text is a run of table cells to be pasted cell
    // by cell.
    bool CellPaste = false;
};

// Writes a block, or the part between two places of it, to a stream. The
// document sets the members below before it calls Write.
class TLXOCustomTextWriter : public TLettrixReaderWriter {
  public:
    using TLettrixReaderWriter::TLettrixReaderWriter;
    // Writes Block (or, with OnlyPart, the range set by the ranged Write).
    virtual bool Write(platform::TStream& stream, TLXORTFDataBlock* block) = 0;
    // Writes the part of Block from (StartPar, StartPos) to (EndPar,
    // EndPos): the range is kept in the members below for the writer.
    bool Write(platform::TStream& stream, TLXORTFDataBlock* block, int32_t endPos, int32_t startPos,
               TParagraph* endPar, TParagraph* startPar);

    std::string FileName;
    std::string FolderName;
    bool NoStyles = false;
    uint32_t OptionWord = 0;
    uint16_t OptionValue = 0;
    TLXORTFDataBlock* Block = nullptr;
    // Write only Block, not the whole document.
    bool OnlyThisBlock = false;
    // Write only the range below; the cells of a cell selection whole.
    bool OnlyPart = false;
    bool CellSelection = false;
    bool WebPage = false;
    TParagraph* StartPar = nullptr;
    int32_t StartPos = 0;
    TParagraph* EndPar = nullptr;
    int32_t EndPos = 0;
};

}  // namespace richtext
