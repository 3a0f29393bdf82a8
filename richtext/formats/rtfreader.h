// The RTF reader core: option words, the scanner, the group stack with what
// a group inherits, destination states and where their characters go, and
// code pages. Format names "RTF" and "DOC"; chosen by content when the text
// begins "{\rtf".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/formats/rtfwords.h"
#include "richtext/model/charattrs.h"

namespace richtext {

// Load-flag bit: reading goes on after the outermost group has closed.
constexpr uint32_t kLoadReadPastLastGroup = 1u << 26;

// Destination states of a group (TLXORTFReaderStack::FState) that the core
// sets; the other states belong to the destinations of fields, tables,
// fonts, styles, lists, pictures and document information.
namespace RTFState {
constexpr uint8_t Text = 0;          // characters go to the document text
constexpr uint8_t Skipped = 1;       // characters are dropped
constexpr uint8_t ShapeInst = 53;    // "shpinst"
constexpr uint8_t ShapeResult = 54;  // "shprslt"
constexpr uint8_t ShapeText = 55;    // "shptxt"
constexpr uint8_t ShapeProp = 56;    // "sp"
constexpr uint8_t ShapeName = 57;    // "sn"
constexpr uint8_t ShapeValue = 58;   // "sv"
}  // namespace RTFState

// One open group: its destination state and what it restores when a child
// group closes.
//
// Ownership: owned by the reader's group stack; FParent is the enclosing
// entry (nullptr for the root), not owned.
struct TLXORTFReaderStack {
    void SetState(uint8_t state) { FState = state; }

    uint8_t FState = RTFState::Text;
    // The character attributes in force when a child group opened.
    TLXOCharAttrEntry FCharAttrs;
    // The code page in force when a child group opened.
    int32_t FCodePage = 0;
    // Every destination in this group and its children is skipped.
    bool FSkipAll = false;
    // Pictures in this group and its children are skipped ("\shprslt").
    bool FInShapeResult = false;
    TLXORTFReaderStack* FParent = nullptr;
};

// Reads RTF text into the document.
//
// A parse scans the input character by character: "{" and "}" open and
// close groups, a backslash starts a control word or symbol, looked up in
// the process-wide word table (RTFControlWords) and dispatched by its kind;
// other characters go to the character sink of the current group's state.
// "\ansicpg" sets the code page of 8-bit text ("-codepage" gives the one to
// start with), "\uN" inserts a 16-bit character and skips "\uc" fallback
// characters, "\bin N" reads N bytes of binary data and drops them, and a
// destination whose reading is not built here is skipped as a whole.
//
// Ownership: as every reader, made for one Parse; the group stack is made
// and freed by the parse (also when an error ends it); paragraphs belong to
// the document.
// Threading: one Parse at a time per reader; the word table is shared
// read-only, so readers of two documents may parse on two threads.
// Failures: an error inside a property action is dropped and reading goes
// on; any other error ends the parse: the reader writes "RTF Read error at
// position " and the input position to the debugger output (standard
// error), keeps it in DebugText, sets ReadError and raises the error again.
// End of input inside a control word or with groups open, and an extra
// "}", end the scan without error.
class TLXORTFReader : public TLXOCustomTextReader {
  public:
    explicit TLXORTFReader(TLXORTFDataCollection* document);
    ~TLXORTFReader() override;
    static const TLettrixReaderWriterClass& Class();
    // Whether the first five bytes are exactly "{\rtf".
    static bool CanRead(const std::string& sample);

    // The reader's option words (producer version reset first), then the
    // base's.
    void SetOptions(const std::string& optionString) override;
    TLXORTFDataBlock* Parse(platform::TStream& stream) override;

    // ---- The dispatchers ----
    // The group-end work of a destination state: none of the states the
    // core sets needs any.
    virtual void EndDestination(uint8_t closingState, uint8_t parentState);
    // Opens destination Code with Value in the current group.
    virtual void BeginDestination(int32_t code, int32_t value);
    // A property action; Section: the word is of kind 4.
    virtual void DoAction(int32_t code, int32_t value, bool section);

    // The character sink: Code (a 16-bit character when Unicode, else an
    // 8-bit code of the current code page) goes where the current state
    // sends it; 0 is dropped.
    void PutChar(int32_t code, bool unicode);
    void PushGroup();
    // False: stop reading (the outermost or an extra "}").
    bool PopGroup();
    // The entry for the letters of the last control word, or nullptr.
    const TLXORTFTagParams* FindControlWord(const char* letters, int32_t count) const;

    // The current group (nullptr outside a parse) and its depth (the root
    // is 0).
    TLXORTFReaderStack* Top() const { return FStack.empty() ? nullptr : FStack.back().get(); }
    int32_t GroupDepth() const { return static_cast<int32_t>(FStack.size()) - 1; }

    // ---- Options ----
    bool IgnoreRowMerge = false, DontFixAttr = false, IgnoreRowHeight = false;
    bool OnlyUsedStyles = false, DontOverwriteStyles = false, IgnoreTableWidth = false;
    bool IgnoreSections = false, IgnoreTableSetTags = false, NoCharStyles = false;
    bool NoParStyles = false, IgnoreFontStyles = false, DontUseParStyles = false;
    // The producer version: 3, 4 or 5 from "-lettrix3,", "-lettrix4,",
    // "-lettrix5,", 4 from "\lxoformatted"; 0 when unknown.
    long double ProducerVersion = 0;

    // ---- State of a parse ----
    // The code page of 8-bit text now; the option code page is CodePage.
    int32_t CurrentCodePage = 1252;
    // Fallback characters skipped after "\uN" ("\uc"; 1 at the start).
    int32_t UnicodeSkip = 1;
    // Set when an error ended the parse, with the text written.
    bool ReadError = false;
    std::string DebugText;

  private:
    void Scan();
    // After a backslash; false: the input ended.
    bool ReadEscape();
    // A control word from its first letter C; false: the input ended.
    bool ReadControlWord(int32_t c, bool afterStar);
    void Dispatch(const TLXORTFTagParams* word, bool hasParam, int32_t param, bool afterStar);
    // The character of "\uN", then its fallback characters skipped.
    void UnicodeChar(int32_t param);
    void AddText(int32_t code, bool unicode, bool windows1252);
    void ReadBinary(int32_t count);

    const TLXORTFWordTable* FWords = nullptr;
    std::vector<std::unique_ptr<TLXORTFReaderStack>> FStack;
    // The letters of the control word being read; at most 61 are kept.
    static constexpr int32_t kMaxWordLetters = 61;
    char FWord[kMaxWordLetters + 1] = {};
    int32_t FWordLength = 0;
    // Whether the last code page checked can convert text.
    int32_t FCheckedCodePage = -1;
    bool FCodePageKnown = false;
};

}  // namespace richtext
