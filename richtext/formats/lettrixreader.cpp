// The native page format's reader: the byte loop with entities and embedded
// data, the tags of the header, blocks, paragraphs, tables, character sets
// and text objects, the older forms of the format, and table repair.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/rtfwrite.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/helpers.h"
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

// Set numbers index FSetMap directly, so a page with fewer than 1000 sets needs no resize. When a
// number reaches the current size, the map grows to that number plus 512: set 1000 makes it 1512
// entries long. The style map works alike with a step of 100.
constexpr int32_t kInitialSets = 1000;
constexpr int32_t kSetGrowth = 512;
constexpr int32_t kInitialStyles = 1000;
constexpr int32_t kStyleGrowth = 100;
constexpr int32_t kParCapacity = 100;
const char kMarker[] = "<!Lettrix_Format";

// The paragraph type of a paragraph tag; -1 for other names.
int32_t ParTypeOf(const std::string& lowerName) {
    // The index in the tag table is itself the paragraph type, so the table's order must match the
    // kParType values given to SetParType. The comparison is exact, which is why callers pass the
    // tag's lower-case name.
    for (int32_t i = 0; i < 16; ++i)
        if (lowerName == kLettrixParTags[i]) return i;
    return -1;
}

// Lower-cases the text but not the word, so the word must be given in lower case or it can't
// match.
bool Contains(const std::string& text, const char* word) {
    return platform::LowerCase(text).find(word) != std::string::npos;
}

// A value in the older notation of the default font ("Arial$1100:x$") in
// the form of today.
std::string RewriteOldFont(const std::string& v) {
    const size_t first = v.find('$');
    if (first == std::string::npos || v.size() < 3 || v[v.size() - 2] != '$' ||
        v.find(':', first) == std::string::npos)
        return v;
    const size_t lastColon = v.rfind(':');
    const size_t from = lastColon + 2;
    const size_t to = v.size() - 2;  // up to the third-last character
    std::string size = from < to ? v.substr(from, to - from) : std::string();
    return v.substr(0, first) + "';CharFontSize:" + size;
}

}  // namespace

TLETTRIXReader::TLETTRIXReader(TLXORTFDataCollection* document) : TLXOCustomTextReader(document) {}

TLETTRIXReader::~TLETTRIXReader() = default;

bool TLETTRIXReader::CanRead(const std::string& sample) {
    // The marker opens the first line, after a byte-order mark or blanks;
    // a marker further on is text that mentions it.
    size_t i = sample.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < sample.size() &&
           (sample[i] == ' ' || sample[i] == '\t' || sample[i] == '\r' || sample[i] == '\n'))
        ++i;
    // A byte-order mark followed by two blanks gives i = 5. A sample of nothing but blanks leaves
    // i at its size, where compare still works and answers unequal. Letter case counts here,
    // unlike in the tag names the reader handles later.
    return sample.compare(i, std::strlen(kMarker), kMarker) == 0;
}

const TLettrixReaderWriterClass& TLETTRIXReader::Class() {
    // A local static is built at the first call and lives on, so the address that
    // StartupRichTextFormats registers stays valid and is the same for every caller.
    static const TLettrixReaderWriterClass kClass(
        "TLETTRIXReader", nullptr,
        platform::MakeFactory<TLETTRIXReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"LRX", "LETTRIX"}, &TLETTRIXReader::CanRead);
    return kClass;
}

void TLETTRIXReader::Trace(const std::string& text) {
    Document->TraceFormat(kTraceCode, text);
}

std::string TLETTRIXReader::Decoded(TLXOCustomHTMLTag& tag, const std::string& name) const {
    return tag.GetAttrDecoded(name, std::string());
}

std::string TLETTRIXReader::AttrTextOf(TLXOCustomHTMLTag& tag, bool& shortNames) const {
    // When a tag carries both attributes, wsty wins. The flag tells which notation the text is in
    // and has to travel with it to the attribute parser; with neither attribute the text is empty
    // and the flag false.
    shortNames = tag.HasAttr("wsty");
    return Decoded(tag, shortNames ? "wsty" : "lxosty");
}

bool TLETTRIXReader::VariablesWanted() const {
    // One of the four switches is enough to leave variables out. ReadVariable asks this before it
    // stores anything, so a refused variable leaves no pending data for FinishVariable.
    return !Options.NoVariables && (FLoadFlags & kLoadNoVariables) == 0 &&
           !Options.DontAddRTFVariables && !Options.ClipboardOperation;
}

// ---- The read ----

TLXORTFDataBlock* TLETTRIXReader::Parse(platform::TStream& stream) {
    // The base class supplies the block that is returned at the end, whichever block is selected
    // by then. After the set-up, ReadLoop turns bytes into text and tags; ReadTag passes a tag to
    // EmptyTag, StartTag or EndTag, and these fill the maps of sets, styles and sections that
    // later paragraph tags look up. Definitions therefore have to stand before their uses in the
    // page.
    TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
    FLoadFlags = ReaderOptions;
    // This bounds the set and style numbers accepted later, since a definition takes more than one
    // byte of input. In a page of 5000 bytes a set numbered 900000 is ignored instead of growing
    // the map to 900512 entries.
    FInputSize = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    FInputEnd = stream.Size();
    FDamage.clear();
    // Entries start at 0 for sets and null for styles, so a number within the map that was never
    // defined gives set index 0 or no style, and no stale value.
    FSetMap.assign(kInitialSets, 0);
    FStyleMap.assign(kInitialStyles, nullptr);
    FOpenPairs.clear();
    FSections.clear();
    FEntityMode = FDataMode = FSkipMode = FClosed = false;
    FFlattened = 0;
    FDataObject = nullptr;
    FVariableData = false;
    // The load flags and the options can each ask for a font attribute to be left out; either is
    // enough. The mask is put in place before the first byte is read, so it covers the header's
    // sets as well as the text.
    uint16_t ignored = 0;
    if ((FLoadFlags & kLoadIgnoreFontSizes) || Options.IgnoreFontSize)
        ignored |= TLXOCharAttrEntry::Bit(AttrCode::CharFontSize);
    if ((FLoadFlags & kLoadIgnoreFontNames) || Options.IgnoreFonts)
        ignored |= TLXOCharAttrEntry::Bit(AttrCode::CharFont);
    CharAttrs()->IgnoredCodes = ignored;
    // Text and paragraphs that stand before or between element tags go to the body, so it has to
    // be selected before the loop starts. The end tag of an element selects it again.
    SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraIgnored, "");
    // The text is built into new blocks: repairs there (an empty row taken
    // out, a dropped picture) are no edits to undo.
    struct TNoUndo {
        // The destructor undoes both calls in reverse order, on the normal return and also when an
        // exception leaves Parse, so the document can't be left with undo switched off. The guard
        // must be made before ReadLoop runs.
        TLXORTFDataCollection* Doc;
        explicit TNoUndo(TLXORTFDataCollection* doc) : Doc(doc) {
            Doc->DisableUndo();
            Doc->SuspendParUndo();
        }
        ~TNoUndo() {
            Doc->ResumeParUndo();
            Doc->EnableUndo();
        }
    } noUndo(Document);
    ReadLoop();
    // Input that ends within an entity name leaves the collected characters unwritten. A page
    // ending in "&xyz" has "xyz" in FEntityName here, and the text gets back its ampersand and the
    // three letters.
    if (FEntityMode) AppendCodePageString("&" + FEntityName);
    SyncStream();
    // ReadLoop only notes damage and returns; the exception is raised here, after SyncStream has
    // run. The maps below are then not cleared, but the undo guard is still released.
    if (!FDamage.empty()) throw platform::EReadError("The page cannot be read: " + FDamage);
    FSetMap.clear();
    FStyleMap.clear();
    FOpenPairs.clear();
    FSections.clear();
    return block;
}

void TLETTRIXReader::ReadLoop() {
    // One byte is taken per turn, and the modes are tested in a fixed order: embedded data first,
    // then an entity name, then ordinary text and tags. Data must come first because its bytes are
    // neither entities nor text. A handler may read further bytes itself, as ReadTag does for a
    // whole tag.
    while (true) {
        const int32_t c = ReadChar();
        if (c == 0) {
            // A writer never writes a zero byte: one that is followed by
            // more than zero bytes stands in foreign data.
            for (int32_t rest = ReadChar(); rest >= 0; rest = ReadChar())
                if (rest != 0) {
                    FDamage = "it holds a zero byte";
                    break;
                }
            // A zero byte ends the read even when nothing but zero bytes follows, so a page padded
            // with zeros loads as if it ended before them.
            return;
        }
        // ReadChar answers a negative value at the end of the input, which ends the loop without
        // marking damage.
        if (c < 0) return;
        if (c < 32 && c != '\t' && c != '\n' && c != '\r' && !FDataMode) {
            // Writers write every other control byte as an entity.
            FDamage = "it holds control bytes";
            return;
        }
        if (FDataMode) {
            if (c == '<') {
                // Looks one byte ahead: "</" ends the data, while another "<", such as the one
                // that opens a comment around the base64 text, is dropped and collecting goes on.
                const int32_t next = ReadChar();
                Unread(1);
                if (next == '/') {
                    // The second Unread puts back the "<" as well, and the ReadChar below takes it
                    // again. The reader then stands just behind the "<", the same place from which
                    // the ordinary branch calls ReadTag.
                    Unread(1);
                    FDataMode = false;
                    ReadChar();
                    ReadTag();
                    continue;
                }
            } else if (IsBase64Char(static_cast<uint8_t>(c))) {
                // Characters outside the base64 alphabet, such as line breaks and comment marks,
                // are passed over, so FData holds nothing but what DecodeBase64 needs.
                FData += static_cast<char>(c);
            }
            continue;
        }
        if (FEntityMode) {
            ReadEntityByte(c);
            continue;
        }
        // In skip mode ampersands and text match no branch and vanish, but tags are still read,
        // because only a tag can end the skip.
        if (c == '&' && !FSkipMode) {
            ReadAmpersand();
        } else if (c == '<') {
            ReadTag();
            // A tag cut off by the end of the input and a whole tag that closes the page both
            // bring the position to FInputEnd. The last byte tells them apart: "</p>" ends with
            // ">", while "</p" does not.
            if (ReadPosition() >= FInputEnd) {
                // The last tag must be closed by the input's last bytes.
                Unread(1);
                if (ReadChar() != '>') {
                    FDamage = "it ends inside a tag";
                    return;
                }
            }
        } else if (c >= 32 && !FSkipMode && TakesText()) {
            // Tab, line feed and carriage return pass the control-byte check but are below 32, so
            // they don't become text: line breaks in the page merely lay out its markup. Text
            // bytes are read in code page 1252.
            AppendCodePageChar(static_cast<uint8_t>(c), 1252);
        }
    }
}

void TLETTRIXReader::ReadAmpersand() {
    // The ampersand is already consumed. A numeric reference must fit one 16-bit character, so 1
    // to 65535 is accepted and 0 or 128512 adds nothing. The semicolon is optional: in "&#65B" the
    // "B" is put back and read as text after the "A".
    if (ReadChar() == '#') {
        const int32_t value = ReadInteger();
        if (value > 0 && value <= 0xFFFF && TakesText()) AppendChar(static_cast<char16_t>(value));
        if (ReadChar() != ';') Unread(1);
        return;
    }
    // The byte after the ampersand is put back because it may be the first letter of the name; the
    // loop then feeds it to ReadEntityByte.
    Unread(1);
    FEntityMode = true;
    FEntityName.clear();
}

void TLETTRIXReader::ReadEntityByte(int32_t c) {
    // The name is looked up again after each added byte, and the entity ends as soon as it is
    // known, so a missing semicolon does no harm. For "&lt;" the bytes "l" and "t" are collected,
    // "<" is appended as text, and the ";" is swallowed; any other byte there is put back.
    if (c != ';' && c > 32) {
        FEntityName += static_cast<char>(c);
        const int32_t code = HTMLEntityToChar(FEntityName);
        if (code > 0 && FEntityName[0] != '#') {
            FEntityMode = false;
            if (TakesText()) AppendChar(static_cast<char16_t>(code));
            if (ReadChar() != ';') Unread(1);
        }
        return;
    }
    // A semicolon, blank or line break ends a name that was not recognised, and the characters
    // return to the text as they stood. The ending byte is put back for the loop, so "&xyz;" keeps
    // its semicolon too.
    FEntityMode = false;
    if (TakesText()) AppendCodePageString("&" + FEntityName);
    Unread(1);
}

void TLETTRIXReader::ReadTag() {
    std::unique_ptr<TLXOCustomHTMLTag> tag = TLXOCustomHTMLTag::CreateFromReader(*this);
    tag->CodePage = CodePage;
    if (FSkipMode) {
        // Nested tags of the skipped name are counted so that the skip ends at the right one. With
        // an element inside a skipped element the depth goes 1, 2, 1, 0, and reading resumes after
        // the outer end tag. Empty-element tags are not counted, as they have no end tag.
        if (tag->Kind == kTagStart && tag->NameIs(FSkipName)) ++FSkipDepth;
        // The block and paragraph are those from before the skipped part.
        if (tag->Kind == kTagEnd && tag->NameIs(FSkipName) && --FSkipDepth <= 0) FSkipMode = false;
        return;
    }
    // The rename comes before the dispatch, so start and end tags of this name are both handled as
    // div and their nesting stays balanced.
    if (tag->NameIs("dix")) tag->SetName("div");
    switch (tag->Kind) {
        case kTagEmptyElement:
            EmptyTag(*tag);
            break;
        case kTagStart:
            StartTag(*tag);
            break;
        case kTagEnd:
            EndTag(*tag);
            break;
        case kTagInvalid:
            // A "<" that opens no tag stays in the text.
            if (TakesText()) AppendChar('<');
            break;
        default:
            break;
    }
}

void TLETTRIXReader::StartSkip(const std::string& name) {
    FSkipMode = true;
    FSkipName = name;
    // Starts at one for the tag that caused the skip, which ReadTag has already passed and won't
    // count itself.
    FSkipDepth = 1;
}

// ---- Paragraphs ----

bool TLETTRIXReader::HasOpenParagraph() const {
    // After a top-level paragraph is closed, Current() still points to it, since there is no
    // parent to move to. FClosed tells that state apart from a paragraph that still takes content.
    return Current() != nullptr && !FClosed;
}

// Tables and rows hold rows and cells, never text of their own: text read
// there (damaged input) is dropped like text outside any paragraph.
bool TLETTRIXReader::TakesText() const {
    return HasOpenParagraph() && Current()->ParType() != kParTypeTable &&
           Current()->ParType() != kParTypeRow;
}

TParagraph* TLETTRIXReader::StartChild(uint8_t type, uint32_t states) {
    TParagraph* par = nullptr;
    if (!SelectedBlock()) return nullptr;
    // Three cases choose the place: with no current paragraph the block gets its first one, after
    // a closed one the new paragraph follows beside it, and otherwise it becomes a child of the
    // open one.
    if (!Current()) {
        par = NewParagraph(kParCapacity);
    } else if (FClosed) {
        par = NewParagraph(kParCapacity);
    } else if (Depth() >= kMaxDepth) {
        // Too deep: the paragraph goes beside the current one, and its end
        // tag keeps the depth.
        ++FFlattened;
        par = NewParagraph(kParCapacity);
    } else {
        par = NewChildParagraph(kParCapacity);
    }
    // Cleared only after the choice above has used it; from here on the new paragraph is the open
    // one.
    FClosed = false;
    if (!par) return nullptr;
    par->SetParType(type);
    // Bit n of the mask stands for paragraph state n, which is why StartCell builds its mask by
    // shifting 1 by the state's number.
    for (int32_t bit = 0; bit < 32; ++bit)
        if (states & (1u << bit)) par->State().Include(bit);
    return par;
}

void TLETTRIXReader::CloseParagraph() {
    // A stray end tag with nothing open changes nothing, so it can't close a paragraph of an outer
    // level.
    if (!Current() || FClosed) return;
    if (FFlattened > 0) {
        --FFlattened;
        return;
    }
    // ToParent fails at the top level of the block. The paragraph then stays current but counts as
    // closed: text after it is dropped and the next start tag opens a paragraph beside it.
    if (!ToParent()) FClosed = true;
}

void TLETTRIXReader::ParagraphAttributes(TLXOCustomHTMLTag& tag) {
    TParagraph* par = Current();
    if (!par) return;
    // Character attributes don't carry over from the paragraph before. The end mark first gets the
    // index of the cleared attributes, and the "cs" number replaces it when that number lies
    // within the set map.
    CharAttrs()->Clear();
    par->SetParEndWord(CharAttrs()->GetCharAttrIndex());
    const int32_t set = tag.GetAttrInt("cs", 0);
    if (set >= 1 && set < static_cast<int32_t>(FSetMap.size()))
        par->SetParEndWord(FSetMap[static_cast<size_t>(set)]);
    const int32_t mode = tag.GetAttrInt("mode", 0);
    // The bits of "mode" are positions in kLettrixModeStates, not state numbers. A mode of 5 has
    // bits 0 and 2 set and includes the states in entries 0 and 2 of that table.
    for (int32_t bit = 0; bit < 13; ++bit) {
        if (!(mode & (1 << bit))) continue;
        const int32_t state = kLettrixModeStates[bit];
        if (state == kParPageBreak && Options.NoPageBreaks) continue;
        par->State().Include(state);
    }
    // The number in the page is translated to the id the document gave the section when
    // ReadSectionFormat made it. Without a translation the result is -1 and no section starts
    // here.
    const int32_t section = MapSection(tag.GetAttrInt("section", -1));
    if (section > 0) {
        par->State().Include(kParSectionStart);
        par->SectionID = static_cast<uint32_t>(section);
    }
    bool shortNames = false;
    const std::string attrs = AttrTextOf(tag, shortNames);
    if (!attrs.empty()) {
        par->ReadAttrString(attrs, true, shortNames);
        const int32_t numberStyle = par->GetAttr(AttrCode::NumberStyle, 0);
        // The attribute text carries the numbering style's id from the page, which may belong to
        // another style in this document. MapNumber gives the id that ReadNumberStyle recorded, so
        // the nstyle tags have to come first.
        if (numberStyle != 0) par->SetAttr(AttrCode::NumberStyle, MapNumber(numberStyle));
        if (Options.IgnoreKeepN) par->DeleteAttr(AttrCode::ParKeepN);
    }
    if (!Options.NoStyles && !Options.BaseText) {
        const int32_t base = tag.GetAttrInt("base", 0);
        // The number is an index into FStyleMap, not a style id. One that lies outside the map or
        // has no style leaves the paragraph without a style from this attribute.
        if (base > 0 && base < static_cast<int32_t>(FStyleMap.size()) &&
            FStyleMap[static_cast<size_t>(base)])
            par->SetStyleID(FStyleMap[static_cast<size_t>(base)]->ID());
    }
    const std::string name = Decoded(tag, "name");
    if (!name.empty()) par->SetName(name);
    const std::string styleClass = tag.GetAttr("class", std::string());
    if (!styleClass.empty()) par->SetStyleName(styleClass);
}

void TLETTRIXReader::StartCell(TLXOCustomHTMLTag& tag, bool header) {
    if (!header) {
        TParagraph* cur = HasOpenParagraph() ? Current() : nullptr;
        if (!cur || cur->ParType() != kParTypeRow) {
            // In "<tr><td>a<td>b" the second cell finds the first still open. Row() gives the row
            // around it, and climbing back to that row makes the new cell a sibling instead of
            // nesting it in the first.
            TParagraph* row = cur ? cur->Row() : nullptr;
            if (row && row != cur) {
                Trace("LETTRIX READER: </TD> missing");
                while (Current() && Current() != row) ToParent();
                FClosed = false;
            } else {
                Trace("LETTRIX READER: <TR> missing");
                // With no row around, the missing levels are made from the outside in: a table
                // unless one is open, then a row inside it.
                if (!cur || cur->ParType() != kParTypeTable) StartChild(kParTypeTable, 0);
                // At the depth limit StartChild would put the row beside the table instead of
                // inside it, so no row is made there and none ends up outside a table.
                if (Current() && Current()->ParType() == kParTypeTable && Depth() < kMaxDepth)
                    StartChild(kParTypeRow, 0);
            }
        }
    }
    uint32_t states = 1u << kParCell;
    if (header) states |= 1u << kParHeaderRow;
    if (StartChild(kParTypeDiv, states)) ParagraphAttributes(tag);
}

void TLETTRIXReader::EndCell() {
    TParagraph* cur = HasOpenParagraph() ? Current() : nullptr;
    // An end tag counts only within a cell, so being outside a row or directly on the row means
    // the start tag was missing. Otherwise the climb below goes up to the row, which also closes
    // paragraphs left open in the cell and leaves the reader ready for the next one.
    TParagraph* row = cur ? cur->Row() : nullptr;
    if (!row || row == cur) {
        Trace("LETTRIX READER: <TD> missing");
        return;
    }
    if (FFlattened > 0) {
        --FFlattened;
        return;
    }
    while (Current() && Current() != row) ToParent();
}

void TLETTRIXReader::EndTable() {
    TParagraph* cur = HasOpenParagraph() ? Current() : nullptr;
    // Cells and rows left open are closed by climbing to the table, and CloseParagraph at the end
    // then closes the table itself. Rows passed on the way that have no children are removed.
    if (cur && cur->ParType() != kParTypeTable) {
        if (TParagraph* table = cur->Table()) {
            while (Current() && Current() != table) {
                // The row is remembered and left before it is deleted, so that the current
                // paragraph is never the deleted one. ForgetObjectsIn has to run first, because it
                // compares the paragraphs of objects that go with the row.
                TParagraph* left = Current();
                ToParent();
                if (left->ParType() == kParTypeRow && !left->HasChildren()) {
                    ForgetObjectsIn(left);
                    left->DeletePar();
                }
            }
        }
    }
    CloseParagraph();
}

// ---- Tags ----

void TLETTRIXReader::EmptyTag(TLXOCustomHTMLTag& tag) {
    const std::string& name = tag.LowerName();
    if (name == "c") {
        // Switches the attributes for the text that follows to a set defined earlier by a cs tag.
        // A missing number counts as 0, and a number outside the map leaves the current attributes
        // as they are.
        const int32_t set = tag.GetAttrInt("nr", 0);
        if (set >= 0 && set < static_cast<int32_t>(FSetMap.size()))
            CharAttrs()->SetCharAttrIndex(FSetMap[static_cast<size_t>(set)]);
    } else if (name == "hy") {
        PendingSoftHyphen = true;
    } else if (name == "cs") {
        ReadCharSet(tag);
    } else if (name == "begin") {
        ReadBegin(tag);
    } else if (name == "end" && tag.Name() == "END") {
        // A pair the writer left open stays open.
        const int32_t readTag = tag.GetAttrInt("tag", 0);
        // The upper-case spelling of the tag selects this branch, which drops the entry without
        // adding a closing object. The search runs from the back, so of two entries with the same
        // number the newer one goes.
        for (size_t i = FOpenPairs.size(); i-- > 0;)
            if (FOpenPairs[i].ReadTag == readTag) {
                FOpenPairs.erase(FOpenPairs.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    } else if (name == "end") {
        ReadEnd(tag);
    } else if (name == "txtobj") {
        ReadSingleObject(tag);
    } else if (name == "newsection") {
        ReadNewSection(tag);
    } else if (name == "globalpageformat") {
        if (!Options.NoPageInfo && !CreateNewBlock && (FLoadFlags & kLoadNoPageFormat) == 0) {
            // A page format that follows a newsection tag belongs to the section opened there;
            // with no such section it sets the document's own page setup.
            TLXORTFSectionProps* target =
                OpenSection && OpenSection != Header
                    ? OpenSection
                    : static_cast<TLXORTFSectionProps*>(Document->Header());
            target->SetPropsText(tag.GetAttr("lxocss", std::string()));
        }
    } else if (name == "standardfont") {
        if (!Options.ClipboardOperation && !Options.NoDefaultFont)
            ReadStandardFont(tag.GetAttr("lxocss", std::string()));
    } else if (name == "sectionpageformat") {
        ReadSectionFormat(tag);
    } else if (name == "variable") {
        ReadVariable(tag, false);
    } else if (name == "nstyle") {
        ReadNumberStyle(tag);
    } else if (name == "pstyle") {
        ReadParStyle(tag);
    } else if (name == "lettrix_format") {
        FormatVersion = tag.GetAttrInt("v", 0);
    }
}

void TLETTRIXReader::StartTag(TLXOCustomHTMLTag& tag) {
    const std::string& name = tag.LowerName();
    if (name == "element") {
        ReadElement(tag);
    } else if (name == "foot") {
        StartSkip("foot");
    } else if (name == "td" || name == "th") {
        StartCell(tag, name == "th");
    } else if (name == "mergefield") {
        if (Options.NoMergeFields || !HasOpenParagraph()) return;
        TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjMergeField, tag.GetAttr("name", std::string()),
                             tag.GetAttr("command", std::string()), true, false);
        if (obj) {
            // The opening object gets a fresh pair number, kept until the end tag gives the same
            // number to the closing object. One number is held at a time, so an end tag pairs with
            // the latest start tag.
            obj->SetTag(NewPairTag());
            FPendingMergeField = obj->Tag;
        }
    } else if (name == "txtobj") {
        ReadDataObject(tag);
    } else if (name == "variable") {
        ReadVariable(tag, true);
    } else if (int32_t type = ParTypeOf(name); type >= 0) {
        // A row needs a table to stand in: elsewhere (damaged input) it is
        // read as a plain paragraph, so that no row stands outside a table.
        if (type == kParTypeRow &&
            !(HasOpenParagraph() && Current()->ParType() == kParTypeTable && Depth() < kMaxDepth))
            type = kParTypeDiv;
        if (StartChild(static_cast<uint8_t>(type), 0)) ParagraphAttributes(tag);
    }
}

void TLETTRIXReader::EndTag(TLXOCustomHTMLTag& tag) {
    const std::string& name = tag.LowerName();
    if (name == "table") {
        EndTable();
    } else if (name == "td" || name == "th") {
        EndCell();
    } else if (name == "mergefield") {
        if (Options.NoMergeFields || !HasOpenParagraph()) return;
        if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjMergeField, std::string(),
                                                std::string(), true, true))
            obj->SetTag(FPendingMergeField);
        // Reset so that a further end tag without a start tag doesn't join the pair just closed.
        FPendingMergeField = 0;
    } else if (name == "txtobj") {
        FinishDataObject();
    } else if (name == "variable") {
        FinishVariable();
    } else if (name == "element") {
        // Paragraphs after the element are appended to the body.
        SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraIgnored, "");
        FClosed = false;
        // The count belongs to paragraphs of the element just left. Carried over, it would swallow
        // end tags of the body.
        FFlattened = 0;
    } else if (ParTypeOf(name) >= 0) {
        CloseParagraph();
    }
}

// ---- Header parts ----

int32_t TLETTRIXReader::MapSection(int32_t readID) const {
    // Ids in the page are those of the document it was written from, and NewSection hands out new
    // ones. -1 means that no section was made for the number; if an id occurs twice, the first
    // entry counts.
    for (const TSectionMap& s : FSections)
        if (s.ReadID == readID) return s.NewID;
    return -1;
}

void TLETTRIXReader::ReadStandardFont(const std::string& value) {
    TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
    if (!defaults) return;
    SetCharAttrText(*defaults, RewriteOldFont(value), false, false);
}

void TLETTRIXReader::ReadSectionFormat(TLXOCustomHTMLTag& tag) {
    // When page formats are unwanted no entry is added to FSections, so section numbers on later
    // paragraphs and elements find no translation and have no effect.
    if (CreateNewBlock || (FLoadFlags & kLoadNoPageFormat) || Options.NoPageInfo) return;
    uint32_t id = 0;
    TLXORTFSectionProps* section = Document->NewSection(id);
    if (!section) return;
    section->SetPropsText(tag.GetAttr("lxocss", std::string()));
    FSections.push_back({tag.GetAttrInt("id", -1), static_cast<int32_t>(id)});
}

void TLETTRIXReader::ReadNewSection(TLXOCustomHTMLTag& tag) {
    if (!SelectedBlock()) return;
    // An open paragraph that is still empty becomes the start of the section, which avoids leaving
    // a blank paragraph before it. Otherwise a new one is begun.
    if (!HasOpenParagraph() || Current()->Count() > 0) {
        NewParagraph(kParCapacity);
        FClosed = false;
    }
    TParagraph* par = Current();
    if (!par) return;
    // The break is on unless the tag sets "pagebreak" to something other than 1. It needs a
    // paragraph before it, so a section that opens the text doesn't begin with a page break.
    if (!Options.NoPageBreaks && tag.GetAttrInt("pagebreak", 1) == 1 && par->PrevPar())
        par->State().Include(kParPageBreak);
    OpenSection = par->StartNewSection();
    par->State().Include(26);
}

void TLETTRIXReader::ReadElement(TLXOCustomHTMLTag& tag) {
    const std::string kindName = tag.GetAttr("kind", std::string());
    // A kind name that matches none of the six compared entries keeps this value. The table's
    // order has to follow the enumeration, since the index is cast to it.
    int32_t kind = static_cast<int32_t>(TLXOPagePropertyKind::lxoIsOwnerSelected);
    for (int32_t i = 0; i < 6; ++i)
        if (platform::SameText(kindName, kLettrixKindNames[i])) kind = i;
    const auto k = static_cast<TLXOPagePropertyKind>(kind);
    const bool headerFooter =
        k == TLXOPagePropertyKind::lxoIsHeader || k == TLXOPagePropertyKind::lxoIsFooter;
    if (headerFooter &&
        (CreateNewBlock || (FLoadFlags & kLoadNoHeaderFooter) || Options.OnlyBody)) {
        // The element's content has to be skipped as a whole: ignoring the start tag alone would
        // let its paragraphs run into the block selected at that point.
        StartSkip("element");
        return;
    }
    // Objects of other blocks are forgotten: selecting a block may clear it.
    std::erase_if(FOpenPairs, [&](const TOpenPair& p) {
        // Entries without an object are kept, because they are still needed to swallow their end
        // tags.
        return p.Object && p.Object->Paragraph() &&
               p.Object->Paragraph()->Block() != DefaultBlock();
    });
    if (FDataObject && FDataObject->Paragraph() &&
        FDataObject->Paragraph()->Block() != DefaultBlock())
        FDataObject = nullptr;
    // An unknown section gives -1, which is passed on as 0 to the block selection, and the block
    // is then not tied to a section.
    const int32_t section = MapSection(tag.GetAttrInt("section", 0));
    if (!SelectBlockForElement(tag, k, std::max(section, 0), std::string()))
        Trace("Wrong parameters for <Element>");
    if (section > 0 && SelectedBlock()) SelectedBlock()->UsedForSectionID = section;
    FClosed = false;
    FFlattened = 0;
}

void TLETTRIXReader::ReadCharSet(TLXOCustomHTMLTag& tag) {
    bool shortNames = false;
    const std::string text = AttrTextOf(tag, shortNames);
    // The set is put together in the reader's current character attributes, which are not restored
    // afterwards. Text that follows therefore uses this set until the attributes are changed
    // again.
    TLXOStoredCharAttrInterface* attrs = CharAttrs();
    if (tag.HasAttr("wsty") || tag.HasAttr("lxosty"))
        SetCharAttrText(*attrs, text, false, shortNames);
    else
        attrs->Clear();
    const int32_t base = tag.GetAttrInt("base", 0);
    if (base >= 1 && base < static_cast<int32_t>(FStyleMap.size()) &&
        FStyleMap[static_cast<size_t>(base)])
        attrs->SetAttr(AttrCode::CharStyleSheet, FStyleMap[static_cast<size_t>(base)]->ID());
    const int32_t nr = tag.GetAttrInt("nr", 0);
    // A number the input could not have defined is ignored.
    if (nr < 0 || nr > FInputSize) return;
    if (nr >= static_cast<int32_t>(FSetMap.size()))
        FSetMap.resize(static_cast<size_t>(nr) + kSetGrowth, 0);
    // Stores the index the document uses for these attributes, so that c tags and paragraph end
    // marks translate the page's number by a simple lookup. Defining a number twice replaces the
    // earlier index for later uses.
    FSetMap[static_cast<size_t>(nr)] = attrs->GetCharAttrIndex();
}

void TLETTRIXReader::ReadNumberStyle(TLXOCustomHTMLTag& tag) {
    // A style is first made and filled from the tag, then compared with those the document has. If
    // an equal one exists, the new one is deleted and the page's id points to the existing one;
    // either way the id gets an entry in the number map.
    const int32_t id = tag.GetAttrInt("id", 0);
    TLXORTFNumberStyleCollection* numbering = RTFProps->NumberStyles();
    if (id <= 0 || !numbering) return;
    try {
        // The style keeps the id it was written with while no style has it,
        // so that a page read and written again gives the same bytes.
        TLXORTFStyleElement* fresh =
            numbering->FindByID(id)
                ? numbering->AddStyle(std::string(), kAnyStyleUser)
                : numbering->AddStyle("NumSty_" + std::to_string(id), kAnyStyleUser);
        fresh->Group = tag.GetAttrInt("group", 0);
        fresh->LevelInGroup = tag.GetAttrInt("level", 0);
        bool shortNames = false;
        fresh->TextStyle()->ReadAttrString(AttrTextOf(tag, shortNames), true, shortNames);
        const std::string name = Decoded(tag, "name");
        if (!name.empty()) {
            // The inner try keeps a refused name from reaching the outer handler, which would
            // leave the style without its map entry.
            try {
                fresh->SetName(name);
            } catch (const std::exception&) {
                // A name numbering styles cannot carry is dropped.
            }
        }
        TLXORTFStyleElement* found = nullptr;
        if (fresh->Group > 0) {
            // Levels of a grouped list are matched by group and level, not by content, so the
            // loaded text style replaces that of the existing level unless its lock forbids it.
            // Ungrouped styles and levels without a match go on to the comparison by content.
            for (int32_t i = 0; i < numbering->Count() && !found; ++i) {
                TLXORTFStyleElement* e = numbering->ElementAt(i);
                if (e != fresh && e->Group == fresh->Group &&
                    e->LevelInGroup == fresh->LevelInGroup)
                    found = e;
            }
            if (found &&
                !found->Locked().Contains(TLXORTFStyleElementLockOption::lxoLoadDoesNotOverride))
                found->SetTextStyle(fresh->TextStyle());
        }
        if (!found) found = numbering->FindEqual(fresh);
        if (found) {
            // If style 3 of the page matches style 7 of the document, 3 is mapped to 7 and
            // paragraphs that name 3 get 7. The new style must not be used after the Delete below.
            AddNumberMap(id, found->ID());
            numbering->Delete(fresh->Index());
        } else {
            AddNumberMap(id, fresh->ID());
        }
    } catch (const std::exception&) {
        // No more numbering styles can be made; the id stays unmapped.
    }
}

void TLETTRIXReader::ReadParStyle(TLXOCustomHTMLTag& tag) {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    if (Options.OnlyBody || !sheet) return;
    const int32_t nr = tag.GetAttrInt("nr", 0);
    // A number the input could not have defined is ignored.
    if (nr < 0 || nr > FInputSize) return;
    if (nr >= static_cast<int32_t>(FStyleMap.size()))
        FStyleMap.resize(static_cast<size_t>(nr) + kStyleGrowth, nullptr);
    const std::string name = Decoded(tag, "name");
    TLXORTFStyleElement* style = name.empty() ? nullptr : sheet->FindByName(name);
    // Entered before the returns below, so paragraphs can still refer to a style of the same name
    // that the document already has, even when the load must not change it.
    FStyleMap[static_cast<size_t>(nr)] = style;
    if (style && (FLoadFlags & kLoadNoStyleOverwrite)) return;
    try {
        if (!style && !Options.NoStyles &&
            !(FLoadFlags & (kLoadKeepStyles | kLoadCreateNoStyles))) {
            style = sheet->AddStyle(name, kAnyStyleUser);
            FStyleMap[static_cast<size_t>(nr)] = style;
        }
        if (!style || Options.NoStyles || (FLoadFlags & kLoadKeepStyles)) return;
        bool shortNames = false;
        const std::string text = AttrTextOf(tag, shortNames);
        TLXOTextStyle* holder = style->TextStyle();
        holder->ReadAttrString(text, false, shortNames);
        if (!name.empty() && holder->GetName() != name) holder->SetName(name);
        const int32_t numberStyle = holder->GetAttr(AttrCode::NumberStyle, 0);
        if (numberStyle != 0) holder->SetAttr(AttrCode::NumberStyle, MapNumber(numberStyle));
        const int32_t base = tag.GetAttrInt("base", 0);
        // The parent has to be defined earlier in the page, since its number is looked up at once;
        // WriteStyle writes parents first for this reason. A style can't become its own parent,
        // and the chain check must answer 0 before the link is made.
        if (base >= 1 && base < static_cast<int32_t>(FStyleMap.size())) {
            TLXORTFStyleElement* parent = FStyleMap[static_cast<size_t>(base)];
            if (parent && parent != style && sheet->CheckStyleChain(holder, parent->ID()) == 0)
                holder->SetStyleID(parent->ID());
        }
        if (tag.GetAttrInt("default", 0) > 0) style->SetIsDefault(true);
        const std::string next = Decoded(tag, "next");
        if (!next.empty()) style->SetNextStyleName(next);
    } catch (const std::exception&) {
        // A style that cannot be made or named is left as it is.
    }
}

// ---- Text objects ----

TLXOTextObj* TLETTRIXReader::AttachNew(const std::string& textForm, int32_t anchor) {
    if (!HasOpenParagraph()) return nullptr;
    // The smart pointer owns the object until InsertObject has accepted it, so unreadable text or
    // a failed insertion frees it and answers null. After the release at the end the object
    // belongs to the paragraph and callers hold a plain reference.
    auto obj = std::make_unique<TLXOTextObj>();
    try {
        obj->ReadText(textForm);
    } catch (const std::exception&) {
        return nullptr;
    }
    TParagraph* par = Current();
    // Text read so far may still be queued. It has to reach the paragraph before Count() is taken
    // as the insert position, or the object would stand before text that precedes it in the page.
    FlushQueue();
    const uint32_t index = CharAttrs()->GetCharAttrIndex();
    if (index != 0 && !par->HasCharAttrs()) par->EnsureCharAttrs();
    // The anchor is the character that holds the object's place in the text. Values outside 1 to
    // 65535 don't fit or would be a zero character, so they become 1.
    const char16_t c = anchor > 0 && anchor <= 0xFFFF ? static_cast<char16_t>(anchor) : 1;
    if (par->InsertObject(par->Count(), obj.get(), c, index) < 0) return nullptr;
    return obj.release();
}

void TLETTRIXReader::ForgetObjectsIn(const TParagraph* par) {
    // An open pair whose opening object goes stays as a discarded entry, so
    // that its end tag still closes nothing.
    for (TOpenPair& p : FOpenPairs)
        if (p.Object && p.Object->Paragraph() == par) p.Object = nullptr;
    if (FDataObject && FDataObject->Paragraph() == par) FDataObject = nullptr;
}

void TLETTRIXReader::ApplyObjectStyle(TLXOTextObj* obj, TLXOCustomHTMLTag& tag, bool decodeClass) {
    // The txtobj tag in its empty form has its class decoded; begin tags and data objects take the
    // attribute as written.
    const std::string styleClass =
        decodeClass ? Decoded(tag, "class") : tag.GetAttr("class", std::string());
    if (!styleClass.empty()) obj->Class = styleClass;
    const std::string own = Decoded(tag, "style");
    if (!own.empty()) obj->GetStyle()->ReadAttrString(own, false, false);
}

void TLETTRIXReader::RemoveObject(TLXOTextObj* obj) {
    TParagraph* par = obj->Paragraph();
    const int32_t pos = obj->GetCharPos();
    // Deleting the anchor character takes the object along with it, so callers must not use their
    // pointer after this call.
    if (par && pos >= 0) par->DeleteChar(pos);
}

void TLETTRIXReader::ReadBegin(TLXOCustomHTMLTag& tag) {
    const int32_t readTag = tag.GetAttrInt("tag", 0);
    TLXOTextObj* obj = AttachNew(Decoded(tag, "lxosty"), tag.GetAttrInt("ch", 1));
    if (!obj) {
        // The entry without an object stands in for the failed opening, so that its end tag is
        // used up in ReadEnd and doesn't close an outer pair.
        FOpenPairs.push_back({readTag, 0, nullptr});
        return;
    }
    obj->Mode.Include(TLXOTextObjMode::lxomPaired);
    obj->Mode.Include(TLXOTextObjMode::lxomOpening);
    ApplyObjectStyle(obj, tag, false);
    const std::string params = Decoded(tag, "params");
    if (!params.empty()) obj->SetParams(params);
    // The object's type is known only once its text has been read, so an unwanted merge field is
    // inserted first and then taken out again.
    if (Options.NoMergeFields && obj->Type == TLXOTextObjType::lxoobjMergeField) {
        RemoveObject(obj);
        FOpenPairs.push_back({readTag, 0, nullptr});
        return;
    }
    // Pair numbers of the page could clash with pairs the document already has, so the pair gets a
    // new number, and the entry links the page's number to it for the end tag.
    obj->SetTag(NewPairTag());
    FOpenPairs.push_back({readTag, obj->Tag, obj});
}

void TLETTRIXReader::ReadEnd(TLXOCustomHTMLTag& tag) {
    const int32_t readTag = tag.GetAttrInt("tag", 0);
    // A discarded opening on top takes the next end tag whatever its number, and that tag adds
    // nothing to the text.
    if (!FOpenPairs.empty() && !FOpenPairs.back().Object) {
        FOpenPairs.pop_back();
        return;
    }
    for (size_t i = FOpenPairs.size(); i-- > 0;) {
        // Entries of discarded objects below the top close nothing.
        if (FOpenPairs[i].ReadTag != readTag || !FOpenPairs[i].Object) continue;
        // A copy is taken because the entry may be popped below while its values are still in use.
        const TOpenPair pair = FOpenPairs[i];
        if (!HasOpenParagraph()) StartChild(kParTypeDiv, 0);
        TLXOTextObj* closing = AttachNew(std::string(), tag.GetAttrInt("ch", 1));
        if (closing) {
            // An end tag carries little more than its number. Type, name, source and mode are
            // taken from the opening object, with the opening flag exchanged for the closing one,
            // so that both ends describe the same range.
            closing->SetObjType(pair.Object->Type);
            closing->SetTag(pair.NewTag);
            closing->SetName(pair.Object->Name);
            closing->SetSource(pair.Object->Source);
            TLXOTextObjModes mode = pair.Object->Mode;
            mode.Exclude(TLXOTextObjMode::lxomOpening);
            mode.Include(TLXOTextObjMode::lxomPaired);
            mode.Include(TLXOTextObjMode::lxomClosing);
            closing->Mode = mode;
        }
        if (i + 1 == FOpenPairs.size()) FOpenPairs.pop_back();
        return;
    }
}

void TLETTRIXReader::ReadSingleObject(TLXOCustomHTMLTag& tag) {
    TLXOTextObj* obj = AttachNew(Decoded(tag, "lxosty"), tag.GetAttrInt("ch", 1));
    if (!obj) return;
    ApplyObjectStyle(obj, tag, true);
    const std::string extra = Decoded(tag, "extra");
    if (!extra.empty()) obj->GetExtra()->SetText(extra);
    const int32_t readTag = tag.GetAttrInt("tag", 0);
    // The mode comes from the object's own text, read in AttachNew. Unpaired objects are finished
    // here; for paired ones the page's number is translated as in ReadBegin and ReadEnd, so both
    // spellings of a pair share one list.
    if (!obj->HasMode(TLXOTextObjMode::lxomPaired) || readTag <= 0) return;
    if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
        obj->SetTag(NewPairTag());
        FOpenPairs.push_back({readTag, obj->Tag, obj});
    } else if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
        for (size_t i = FOpenPairs.size(); i-- > 0;)
            if (FOpenPairs[i].ReadTag == readTag) {
                obj->SetTag(FOpenPairs[i].NewTag);
                break;
            }
    }
}

void TLETTRIXReader::ReadDataObject(TLXOCustomHTMLTag& tag) {
    FData.clear();
    FDataObject = AttachNew(Decoded(tag, "lxosty"), tag.GetAttrInt("anchor", 1));
    if (FDataObject) ApplyObjectStyle(FDataObject, tag, false);
    FDataKind = tag.GetAttr("data", std::string());
    FDataClass = tag.GetAttr("type", std::string());
    if (Contains(FDataKind, "-embedded")) {
        // The older form: Size raw bytes follow at once; a size beyond the
        // input takes what there is.
        const int32_t size = tag.GetAttrInt("size", 0);
        // The raw bytes must be consumed here, straight after the tag, even if no object could be
        // made: left to the loop they would be parsed as markup, and a zero byte among them would
        // end the read.
        for (int32_t i = 0; i < size; ++i) {
            const int32_t c = ReadChar();
            if (c < 0) break;
            FData += static_cast<char>(c);
        }
    } else {
        // From here the loop gathers base64 characters into FData until the next "</", which leads
        // to FinishDataObject.
        FDataMode = true;
    }
}

void TLETTRIXReader::FinishDataObject() {
    FDataMode = false;
    // The pending state moves into locals and is cleared first, so that each of the returns below
    // leaves nothing behind for a later tag.
    TLXOTextObj* obj = FDataObject;
    FDataObject = nullptr;
    std::string data;
    data.swap(FData);
    // Tests whether the kind starts with this word in either letter case. For other kinds the
    // object stays in the text without embedded data.
    if (!obj || platform::LowerCase(FDataKind).rfind("lxovcl-binary", 0) != 0) return;
    if (Options.NoImages) {
        RemoveObject(obj);
        return;
    }
    const std::string bytes = Contains(FDataKind, "embedded") ? data : DecodeBase64(data);
    platform::TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
    int32_t objTag = 0, height = 0, width = 0;
    std::string objName;
    // Data that describes its own class is tried first. If that gives nothing, the stream is set
    // back to its start, since the attempt may have moved it, and the class named in the tag is
    // used.
    std::unique_ptr<TLXOObject> loaded =
        TLXOObject::LoadFromObjectStream(Document, &stream, objTag, height, width, objName);
    if (loaded) {
        obj->SetObject(loaded.release());
    } else if (!FDataClass.empty()) {
        stream.SetPosition(0);
        obj->LoadObjectFromStream(FDataClass, &stream);
    }
    // An object of a class nobody registered keeps its data as read.
    if (!obj->GetObject() && !bytes.empty())
        obj->SetObject(new TLXOOKeptObject(Document, FDataClass, bytes));
    TLXOObject* embedded = obj->GetObject();
    if (embedded && !embedded->StreamName.empty()) {
        // An object with a stream name refers to a picture outside the page; it is looked for
        // relative to the source folder, or to the document's base path if none is set.
        const std::string base = SourceFolder.empty() ? Document->BasePath : SourceFolder;
        Document->LoadLinkedPicture(this, base, obj, embedded->StreamName);
    }
    AddObject(obj);
}

// ---- Variables ----

void TLETTRIXReader::ReadVariable(TLXOCustomHTMLTag& tag, bool start) {
    // Cleared before the returns, so that the end tag of a variable that was refused or had no
    // name stores nothing.
    FVariableData = false;
    if (!VariablesWanted()) return;
    const std::string name = Decoded(tag, "name");
    if (name.empty()) return;
    TLXORTFExtraDataCollection* vars = Document->RTFVariables();
    if (!vars) return;
    if (!start) {
        // The empty-element form carries its text in an attribute and is complete at once, with no
        // end tag to wait for.
        vars->AddText(name, Decoded(tag, "text"), false);
        return;
    }
    // The binary form: base64 in a comment up to the end tag.
    if (!tag.AttrEquals("data", "binary")) return;
    FVariableName = name;
    FVariableData = true;
    FData.clear();
    FDataMode = true;
}

void TLETTRIXReader::FinishVariable() {
    FDataMode = false;
    if (!FVariableData) return;
    FVariableData = false;
    std::string bytes = DecodeBase64(FData);
    FData.clear();
    if (TLXORTFExtraDataItem* item = Document->RTFVariables()->GetDataItem(FVariableName)) {
        platform::TMemoryStream& data = item->GetData();
        // Loaded data replaces what the variable held before; empty data leaves it cleared.
        data.Clear();
        if (!bytes.empty()) data.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
}

// ---- Start-up ----

namespace {
int32_t gFormatStarts = 0;
}  // namespace

void StartupRichTextFormats() {
    // The first call sees 0 and goes on, later calls return. A call that finds no environment is
    // counted too, so start-ups and shut-downs stay balanced.
    if (gFormatStarts++ > 0) return;
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    if (!env) return;
    // In this order: plain ANSI text, RTF reader, RTF writer, HTML, Unicode
    // text, the native page format, picture objects.
    env->RegisterReaders({&TLXOTextReader::Class()});
    env->RegisterWriters({&TLXOTextWriter::Class()});
    BuildRTFControlWords();
    env->RegisterReaders({&TLXORTFReader::Class()});
    env->RegisterWriters({&TLXORTFWriter::Class()});
    env->RegisterWriters({&TLXOHTMLWriter::Class()});
    env->RegisterReaders({&TLXOHTMLReader::Class()});
    env->RegisterReaders({&TLXOUNITextReader::Class()});
    env->RegisterWriters({&TLXOUNITextWriter::Class()});
    env->RegisterReaders({&TLETTRIXReader::Class()});
    env->RegisterWriters({&TLETTRIXWriter::Class()});
    RegisterPictureClasses();
}

void ShutdownRichTextFormats() {
    // Picture classes are unregistered when the last start-up is undone. The test for a positive
    // count keeps surplus calls from driving it below zero, which would make a later start-up
    // register twice.
    if (gFormatStarts > 0 && --gFormatStarts == 0) UnregisterPictureClasses();
}

}  // namespace richtext
