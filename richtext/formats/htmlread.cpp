// The HTML reader's input side: sniffing, options, the character loop with
// UTF-8, entities, references and blanks, raw capture of scripts and style
// sheets, BBCode, tag dispatch with implicit closing, and the end of a read.
#include "richtext/formats/htmlread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/css.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Passed to NewParagraph for the paragraphs started here.
constexpr int32_t kParCapacity = 100;
// Limit given to the search for the fragment marker; if it is not found within this distance, the
// read does not wait for one.
constexpr int32_t kFragmentLookAhead = 500;
// Bytes of the input tested for UTF-8 when nothing names the encoding.
constexpr int32_t kUTF8Sample = 8192;
// Stands in for references and sequences whose value lies above kLastUnicode.
constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kLastUnicode = 0x10FFFF;
// Eight hexadecimal digits fill 32 bits. Further digits of a reference are still read, but no
// longer added, so the 64-bit sum cannot overflow.
constexpr int32_t kHexReferenceDigits = 8;

// One charset name with the code page used for it. Several names share a page, so the order of the
// rows decides which name a search by page meets first.
struct TCodePageDef {
    const char* Name;
    int32_t CodePage;
};

// The charset names of the input, in the reader's table order.
const TCodePageDef kCodePages[] = {
    {"ansi_x3.4-1968", 1252},
    {"ansi_x3.4-1986", 1252},
    {"ascii", 1252},
    {"big5", 950},
    {"chinese", 936},
    {"cp367", 1252},
    {"cp819", 1252},
    {"csascii", 1252},
    {"csbig5", 950},
    {"cseuckr", 949},
    {"csgb2312", 936},
    {"csiso2022kr", 50225},
    {"csiso58gb231280", 936},
    {"csisolatin2", 28592},
    {"csisolatinhebrew", 1255},
    {"cskoi8r", 20866},
    {"csksc56011987", 949},
    {"csshiftjis", 932},
    {"euc-kr", 949},
    {"gb2312", 936},
    {"gb_2312-80", 936},
    {"hebrew", 1255},
    {"hz-gb-2312", 936},
    {"ibm367", 1252},
    {"ibm819", 1252},
    {"ibm852", 852},
    {"ibm866", 866},
    {"iso-2022-kr", 50225},
    {"iso-8859-1", 1252},
    {"iso-8859-2", 28592},
    {"iso-8859-8", 1255},
    {"iso-ir-100", 1252},
    {"iso-ir-101", 28592},
    {"iso-ir-138", 1255},
    {"iso-ir-149", 949},
    {"iso-ir-58", 936},
    {"iso-ir-6", 1252},
    {"iso646-us", 1252},
    {"iso8859-1", 1252},
    {"iso8859-2", 28592},
    {"iso_646.irv:1991", 1252},
    {"iso_8859-1", 1252},
    {"iso_8859-1:1987", 1252},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"iso_8859-8", 1255},
    {"iso_8859-8:1988", 1255},
    {"koi8-r", 20866},
    {"korean", 949},
    {"ks-c-5601", 949},
    {"ks-c-5601-1987", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601-1989", 949},
    {"ksc-5601", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"l2", 28592},
    {"latin1", 1252},
    {"latin2", 28592},
    {"ms_kanji", 932},
    {"shift-jis", 932},
    {"shift_jis", 932},
    {"us", 1252},
    {"us-ascii", 1252},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"windows-874", 874},
    {"x-cp1250", 1250},
    {"x-cp1251", 1251},
    {"x-sjis", 932},
    {"x-x-big5", 950},
};
// Stops the build when a row is added or lost without this count being changed as well.
static_assert(std::size(kCodePages) == 79);

// Start tags that never hold content.
bool IsEmptyTagName(const std::string& name) {
    // ProcessTag turns start tags with these names into kTagEmptyElement, so they are handled at
    // once and never pushed. Otherwise they would stay on the stack of open tags, waiting for an
    // end tag.
    static const char* const kNames[] = {"img", "br",   "meta",      "input", "pagenr",
                                         "tab", "page", "pagecount", "hr"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Tests a byte against what CanRead accepts inside a plain tag. The blank counts too, so "<br />"
// has no odd character, while the digit in "<h1>" makes one.
bool IsLetterOrSlash(uint8_t c) {
    return c == ' ' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Gives the value of one hexadecimal digit, or -1 for anything else. A negative result of ReadChar
// at the end of the input also gives -1, which ends the digit loop in Ampersand.
int32_t HexValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Compares only as many characters as the table name has, so a longer name matches by its
// beginning: "iso-8859-8-i" finds "iso-8859-8" and gives 1255. The first matching row wins. The
// comparison is case-sensitive and the table is in lower case, so the name must come in lower
// case. Zero means that no row matched.
int32_t HTMLCharsetCodePage(const std::string& name) {
    for (const TCodePageDef& def : kCodePages)
        if (name.compare(0, std::strlen(def.Name), def.Name) == 0) return def.CodePage;
    return 0;
}

// Prefers a "windows-" name and otherwise takes the first row with the page. For 1252 the loop
// passes "ansi_x3.4-1968" and goes on to "windows-1252"; 28592 has no such name and gives
// "csisolatin2". A page without a row gives "windows-1252".
std::string HTMLCharsetName(int32_t codePage) {
    const TCodePageDef* found = nullptr;
    for (const TCodePageDef& def : kCodePages) {
        if (def.CodePage != codePage) continue;
        if (std::strncmp(def.Name, "windows-", 8) == 0) return def.Name;
        // Only the first match is remembered, and the loop goes on because a "windows-" name may
        // still follow.
        if (!found) found = &def;
    }
    return found ? found->Name : "windows-1252";
}

TLXOHTMLReader::TLXOHTMLReader(TLXORTFDataCollection* document) : TLXOCustomTextReader(document) {}

TLXOHTMLReader::~TLXOHTMLReader() = default;

const TLettrixReaderWriterClass& TLXOHTMLReader::Class() {
    // The description is built on the first call and shared from then on. It ties the HTML and HTM
    // names to the factory and to the CanRead test.
    static const TLettrixReaderWriterClass kClass(
        "TLXOHTMLReader", nullptr,
        platform::MakeFactory<TLXOHTMLReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"HTML", "HTM"}, &TLXOHTMLReader::CanRead);
    return kClass;
}

// Accepts a sample as soon as it holds one short, plain tag: fewer than 20 characters between the
// brackets, all of them letters, blanks or slashes. "<html>" is enough. "<h1>" does not decide,
// because of its digit, and the scan goes on behind it. A "<" inside a tag or a ">" outside one
// refuses the sample at once, and so does reaching the end undecided.
bool TLXOHTMLReader::CanRead(const std::string& sample) {
    if (sample.compare(0, 5, "{\\rtf") == 0 || sample.compare(0, 5, "%PDF-") == 0) return false;
    // A sample that the other reader recognises is left to it, even if it also holds something
    // that looks like a tag.
    if (TLETTRIXReader::CanRead(sample)) return false;
    bool inTag = false;
    int32_t count = 0;
    int32_t odd = 0;
    for (const char ch : sample) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == '<') {
            if (inTag) return false;
            inTag = true;
            // Both counters belong to the current tag only, so an earlier tag with attributes does
            // not spoil a later plain one.
            count = odd = 0;
            continue;
        }
        if (c == '>') {
            if (!inTag) return false;
            if (count < 20 && odd == 0) return true;
            inTag = false;
            continue;
        }
        if (!inTag) continue;
        ++count;
        if (!IsLetterOrSlash(c)) ++odd;
    }
    return false;
}

// Two groups of switches behave differently. UseBBCodes, UseCR and IgnoreHTML are set afresh by
// each call, and an empty text turns them off. The other four are only ever turned on here and
// keep their value when their word is absent.
void TLXOHTMLReader::SetOptions(const std::string& optionString) {
    const std::string text = OptionText(optionString);
    if (text.empty()) {
        UseBBCodes = UseCR = IgnoreHTML = false;
    } else {
        // Each word is searched with its leading dash and closing comma, so a longer word that
        // merely contains it does not match.
        const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
        UseBBCodes = has("-usebbcodes,");
        UseCR = has("-usecr,");
        IgnoreHTML = has("-ignorehtml,");
        if (has("-nospanobjects,")) NoSpanObjects = true;
        if (has("-ignorespan,")) IgnoreSpan = true;
        if (has("-ignoreemptyspan,")) IgnoreEmptySpan = true;
        if (has("-onlyinbodytag,")) OnlyInBodyTag = true;
    }
    TLXOCustomTextReader::SetOptions(optionString);
}

// ---- The read ----

void TLXOHTMLReader::ResetState() {
    // Puts the whole parsing state back to its start, so that one reader can be used for several
    // reads. Parse must call this before it sets FSkipText, FFragmentWait or the result of the
    // UTF-8 test, since all of them are overwritten here.
    FPendingBlank = FAfterLineBreak = FInHead = FInNoFrames = FFragmentWait = false;
    FEntity = false;
    FEntityName.clear();
    FEntityChars.clear();
    FUTF8 = Options.UTF8;
    FUTF8Guessed = false;
    FLastByte = -1;
    FAfterCR = false;
    FBBBlock = false;
    FRawEnd.clear();
    FCapturing = false;
    FCapture.clear();
    FCaptureEnd.clear();
    FCaptureVariable.clear();
    FTagSkip.clear();
    FPre = FNewParNeeded = FNothingWritten = FInTextBox = false;
    // These three fields are the memory of ParStillEmpty. They must be reset together, because a
    // paragraph pointer left from an earlier read could match a new paragraph by chance.
    FEmptyPar = nullptr;
    FEmptyScanned = 0;
    FEmptyAnswer = true;
    FOpenTags.clear();
    FOpenByName.clear();
    FDivStyles.clear();
    FDivStyles.reserve(10);
    FDivMerged.clear();
    FLists.clear();
    FOpenOL = FOpenUL = 0;
    FCharStack.clear();
    FOpenLinks.clear();
    FOpenSpans.clear();
    FMergeFieldTag = 0;
    FPicture = FTextObject = nullptr;
    FClassStyles.clear();
    FRule.reset();
    // A new style sheet parser is made for each read, because the clean-up at the end of Parse
    // destroys it.
    FCSS = std::make_unique<TLXOCSSParser>(&MakeCSSRule<TLXOCSSParserStyleLXO>, this);
    FHTMLOptions = ReaderSetting;
    FTableDefs.clear();
    FFlatTables = 0;
    FClosedTable = FTakeOverPar = nullptr;
    FCellStarted = false;
    FIndexRow = FIndexLast = FAboveRow = FAboveCell = nullptr;
    FIndexCount = 0;
    FAboveIndex = -1;
}

TLXORTFDataBlock* TLXOHTMLReader::Parse(platform::TStream& stream) {
    TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
    struct Cleanup {
        // Drops what the read has gathered on every way out of Parse, exceptions included. As
        // noUndo is declared later, it is destroyed first, so undo is working again before this
        // runs.
        TLXOHTMLReader* reader;
        ~Cleanup() {
            reader->FOpenTags.clear();
            reader->FOpenByName.clear();
            reader->FDivStyles.clear();
            reader->FDivMerged.clear();
            reader->FCharStack.clear();
            reader->FClassStyles.clear();
            reader->FRule.reset();
            reader->FCSS.reset();
            reader->FCapture.clear();
            reader->FTableDefs.clear();
        }
    } cleanup{this};
    // The text is built into a new block: nothing of it is an edit to undo.
    struct NoUndo {
        TLXORTFDataCollection* doc;
        // Both kinds of undo are suspended as a pair and resumed in the reverse order by the
        // destructor, which also runs when the read throws.
        explicit NoUndo(TLXORTFDataCollection* d) : doc(d) {
            doc->DisableUndo();
            doc->SuspendParUndo();
        }
        ~NoUndo() {
            doc->ResumeParUndo();
            doc->EnableUndo();
        }
    } noUndo(Document);
    try {
        // A screen resolution that is not positive is replaced by 96, so the pixel resolution is
        // never set to zero.
        const int32_t screen = ScreenResolution() > 0 ? ScreenResolution() : 96;
        if (HTMLPixelResolution() != screen) HTMLPixelResolution() = screen;
        ResetState();
        // FHTMLOptions has just been filled by ResetState, so this test cannot be moved above that
        // call.
        FSkipText = (FHTMLOptions & (kHTMLReadOnlyInHtml | kHTMLReadOnlyInBody)) != 0;
        // Waiting starts only if the marker is really ahead. Without this check, input that has no
        // marker would be dropped as text before the fragment.
        if (WaitForFragment && LookAhead("StartFragment", kFragmentLookAhead)) FFragmentWait = true;
        if (!CreateNewBlock) {
            // Reading into an existing block sets the page margins of the reader's own header if
            // there is one, and otherwise those of the document's header.
            TTextHeader* header = Header ? Header : Document->Header();
            header->SetLeftMargin(360);
            header->SetRightMargin(360);
            header->SetTopMargin(360);
            header->SetBottomMargin(360);
            ClearCharAttrs();
        }
        // The byte-order mark of UTF-8 switches the decoding on.
        static const int32_t kMark[] = {0xEF, 0xBB, 0xBF};
        int32_t matched = 0;
        while (matched < 3 && ReadChar() == kMark[matched]) ++matched;
        if (matched == 3) {
            FUTF8 = true;
        } else {
            // The bytes that matched and the one that failed have all been read. After EF BB 41
            // matched is 2, so three bytes go back and the text starts at the first of them.
            Unread(matched + 1);
            // Without a mark, a charset or an option, input whose sample is
            // well-formed UTF-8 is read as UTF-8 until a charset is named.
            if (!FUTF8 && !CodePageSet && SampleIsUTF8()) FUTF8 = FUTF8Guessed = true;
        }
        SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraIgnored,
                    std::string());
        // The read starts with an empty paragraph so that text has a place to go. FNothingWritten
        // marks it as unused until InsertChar puts something in.
        FTakeOverPar = NewParagraph(kParCapacity);
        FNothingWritten = true;
        ReadLoop();
        FinishRead();
    } catch (...) {
        // The flag is set for a failed read too, before the exception goes on to the caller.
        TextRead = true;
        throw;
    }
    return block;
}

void TLXOHTMLReader::FinishRead() {
    SyncStream();
    // Settles what is still open when the input ends. The unfinished entity comes before the owed
    // blank, and both before the check for an empty last paragraph, since either may still add
    // text to it.
    DropTableDefs();
    if (FEntity) {
        // A name cut off by the end of the input stays as typed.
        FEntity = false;
        EmitChar('&', true);
        for (const TEntityChar& e : FEntityChars) EmitChar(e.Value, e.Decoded);
    }
    FlushPendingBlank();
    TParagraph* last = Current();
    // Removes a last paragraph that was started but never filled, such as one begun by a final
    // line break. It must have a predecessor or a parent to become current in its place, so the
    // only paragraph of a block stays. Cells are kept even when they are empty.
    if (FNothingWritten && last && last->ParType() == kParTypeDiv && !last->HasState(kParCell) &&
        last->Count() == 0 && !last->HasChildren() && (last->Prev() || last->Parent())) {
        // The memory of ParStillEmpty must not keep pointing to a paragraph that is about to be
        // deleted.
        if (FEmptyPar == last) FEmptyPar = nullptr;
        // The current paragraph is moved away before the deletion, while Prev and Parent can still
        // be asked.
        SetCurrent(last->Prev() ? last->Prev() : last->Parent());
        last->DeletePar();
    }
}

// ---- The character loop ----

uint32_t TLXOHTMLReader::DecodeUTF8(int32_t lead) {
    // Reads the continuation bytes that the lead byte calls for and joins their low six bits. For
    // E2 82 AC the lead leaves 2, the next byte makes 0x82 and the last one 0x20AC, the euro sign.
    // A lead of F8 or above is returned unchanged.
    int32_t more = 0;
    uint32_t value = 0;
    if ((lead & 0x20) == 0) {
        more = 1;
        value = static_cast<uint32_t>(lead & 0x1F);
    } else if ((lead & 0x10) == 0) {
        more = 2;
        value = static_cast<uint32_t>(lead & 0x0F);
    } else if ((lead & 0x08) == 0) {
        more = 3;
        value = static_cast<uint32_t>(lead & 0x07);
    } else {
        return static_cast<uint32_t>(lead);
    }
    for (int32_t i = 0; i < more; ++i) {
        const int32_t c = ReadChar();
        if (c < 0 || (c & 0xC0) != 0x80) {
            // The sequence ends here; the byte that ended it is read again,
            // so that markup after broken text is not lost.
            Unread(1);
            break;
        }
        value = (value << 6) | static_cast<uint32_t>(c & 0x3F);
    }
    return value;
}

// Reads ahead strictly, then puts everything back. The answer is yes only if no sequence was
// broken and at least one was found; plain ASCII gives no, because it offers no evidence for
// UTF-8.
bool TLXOHTMLReader::SampleIsUTF8() {
    int32_t reads = 0;
    int32_t sequences = 0;
    bool wellFormed = true;
    while (reads < kUTF8Sample && wellFormed) {
        const int32_t c = ReadChar();
        // Reads are counted before the test for the end of the input, because Unread has to take
        // back the failed read as well.
        ++reads;
        if (c < 0) break;
        if (c < 0x80) continue;
        int32_t more = 0;
        uint32_t value = 0;
        uint32_t least = 0;
        // C0 and C1 are left out, as they could only encode values below 0x80, which need a single
        // byte.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            value = static_cast<uint32_t>(c & 0x1F);
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            value = static_cast<uint32_t>(c & 0x0F);
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            value = static_cast<uint32_t>(c & 0x07);
            least = 0x10000;
        } else {
            wellFormed = false;
            break;
        }
        for (int32_t i = 0; i < more && wellFormed; ++i) {
            const int32_t n = ReadChar();
            ++reads;
            // A sequence cut off by the end of the sample counts as whole.
            if (n < 0 || reads > kUTF8Sample) break;
            if ((n & 0xC0) != 0x80) wellFormed = false;
            value = (value << 6) | static_cast<uint32_t>(n & 0x3F);
            // Checked after the last byte, when the value is complete. E0 80 80 gives 0, below the
            // least value of three bytes; ED A0 80 gives the surrogate D800; F4 90 80 80 gives
            // 0x110000. Each of them marks the sample as not UTF-8.
            if (i == more - 1 &&
                (value < least || value > kLastUnicode || (value >= 0xD800 && value <= 0xDFFF)))
                wellFormed = false;
        }
        if (wellFormed) ++sequences;
    }
    Unread(reads);
    return wellFormed && sequences > 0;
}

// Tells whether text at this point has no place in the document. Besides the head, skipped parts
// and the wait for a fragment, that is text directly in a table or row, outside its cells. A table
// that has been closed is no obstacle, nor is one when a new paragraph is already due.
bool TLXOHTMLReader::TextDropped() const {
    if (FInHead || FSkipText || FFragmentWait) return true;
    const TParagraph* p = Current();
    return !FNewParNeeded && p && p->IsTableOrRowPar() && p != FClosedTable;
}

void TLXOHTMLReader::ReadLoop() {
    while (true) {
        const int32_t c = ReadChar();
        if (c < 0) return;
        // FLastByte still holds the byte before this one here, so the order of these two lines
        // matters. TextChar uses the result to count CR LF as one line end.
        FAfterCR = FLastByte == 13;
        FLastByte = c;
        uint32_t value = static_cast<uint32_t>(c);
        bool decoded = false;
        if (FUTF8 && c >= 128) {
            value = DecodeUTF8(c);
            decoded = true;
        }
        // With UseCR each CR starts a paragraph. The LF behind it gives no blank, because
        // FAfterLineBreak is set. Inside a BBCode block, captured text or an entity the CR takes
        // the usual path.
        if (c == 13 && UseCR && !FBBBlock && !FCapturing && !FEntity && !TextDropped()) {
            StartFollowing();
            FNothingWritten = true;
            FAfterLineBreak = true;
            continue;
        }
        // Brackets in a script or style sheet are left alone, as are those that turn up while an
        // entity name is being collected.
        if (c == '[' && UseBBCodes && !FEntity && FRawEnd.empty()) {
            BBCodeBracket();
            continue;
        }
        // A pending entity has the first claim on the byte. If the byte only ended the name,
        // handled stays false and the byte goes on through the tests below, so the "<" in
        // "&foo<b>" still opens a tag.
        if (FEntity) {
            bool handled = false;
            EntityByte(c, value, decoded, handled);
            if (handled) continue;
        }
        // Raw text is tested before "&", so an ampersand in a script goes into the capture as it
        // stands.
        if (!FRawEnd.empty()) {
            if (RawByte(c, value, decoded)) continue;
        }
        if (c == '&') {
            Ampersand();
            continue;
        }
        if (c == '<' && !IgnoreHTML) {
            std::unique_ptr<TLXOCustomHTMLTag> tag = TLXOCustomHTMLTag::CreateFromReader(*this);
            // An invalid tag falls through, and its "<" becomes ordinary text.
            if (tag->Kind != kTagInvalid) {
                ProcessTag(std::move(tag));
                continue;
            }
        }
        TextChar(value, decoded);
    }
}

void TLXOHTMLReader::EntityByte(int32_t c, uint32_t value, bool decoded, bool& handled) {
    // Line ends inside a name are swallowed and do not end it.
    if (c == 13 || c == 10) {
        handled = true;
        return;
    }
    if (c != ';' && c != '<' && value > 32) {
        handled = true;
        FEntityChars.push_back({value, decoded});
        // The name gets exactly one byte for each character, with 7F in place of anything beyond
        // ASCII. The real characters are kept in FEntityChars, so they can be written out if the
        // name turns out to be unknown.
        FEntityName += value < 128 ? static_cast<char>(value) : '\x7F';
        // A name that is too long is no longer looked up, but it goes on being collected until a
        // character ends it; then it is written as typed.
        if (FEntityName.size() > HTMLEntityCodeMaxLength()) return;
        int32_t code = -1;
        if (platform::SameText(FEntityName, "shy")) {
            PendingSoftHyphen = true;
            code = 0;
        } else {
            // The look-up is repeated after each character, so a known name is replaced without
            // waiting for its ";". An unknown one may still grow into a known name.
            code = HTMLEntityToChar(FEntityName);
            if (code < 0) return;
            {
                // The table gives a few characters by their byte in code
                // page 1252; they are stored as the characters they are.
                uint32_t ch = static_cast<uint32_t>(code);
                // A code of 150, for example, is byte 96 of code page 1252 and becomes U+2013, the
                // en dash.
                if (ch >= 128 && ch < 160) {
                    const std::u16string wide =
                        platform::MultiByteToWide(1252, std::string(1, static_cast<char>(ch)));
                    if (!wide.empty()) ch = wide[0];
                }
                EmitChar(ch, true);
            }
        }
        FEntity = false;
        // The ";" belongs to the entity and is swallowed; any other character is read again as
        // text or markup.
        if (ReadChar() != ';') Unread(1);
        return;
    }
    // A whole name (ended by ";") that the engine's table lacks may be one
    // of the other entities of HTML 4.
    if (c == ';') {
        const int32_t code = HTMLEntityCode(FEntityName);
        if (code >= 0) {
            handled = true;
            FEntity = false;
            EmitChar(static_cast<uint32_t>(code), true);
            return;
        }
    }
    // A name the look-up does not know stays as typed; the byte that ended
    // it is read as usual.
    FEntity = false;
    EmitChar('&', true);
    for (const TEntityChar& e : FEntityChars) EmitChar(e.Value, e.Decoded);
}

// Entities and references come through here and not through TextChar. A blank given as "&#32;" is
// therefore not merged with its neighbours, and the "<" of "&lt;" is text and never opens a tag.
void TLXOHTMLReader::EmitChar(uint32_t value, bool decoded) {
    if (FCapturing)
        AppendToCapture(value, decoded);
    else if (!TextDropped())
        InsertChar(value, decoded);
}

// Decides whether a byte belongs to the raw text; false hands the "<" back to the loop to be read
// as a tag. A partial match is not lost: in a style sheet "</span" matches up to "</s", which is
// captured, and the "p" is read again.
bool TLXOHTMLReader::RawByte(int32_t c, uint32_t value, bool decoded) {
    if (c != '<') {
        AppendToCapture(value, decoded);
        return true;
    }
    // "</script" or "</style" without its last letter ends the raw text.
    const std::string want = FRawEnd.substr(1, FRawEnd.size() - 2);
    std::string seen;
    for (const char w : want) {
        const int32_t n = ReadChar();
        if (n < 0 || platform::LowerCase(std::string(1, static_cast<char>(n)))[0] != w) {
            // Only the byte that failed goes back, since the matched ones are captured below. That
            // byte may itself be a "<" that opens the real end tag.
            Unread(1);
            AppendToCapture('<', false);
            for (const char s : seen) AppendToCapture(static_cast<uint8_t>(s), false);
            return true;
        }
        seen += static_cast<char>(n);
    }
    // The name goes back to the input so that the tag reader sees the whole end tag.
    Unread(static_cast<int32_t>(want.size()));
    FRawEnd.clear();
    return false;  // the "<" opens the end tag
}

void TLXOHTMLReader::Ampersand() {
    // The owed blank is written before the entity starts, so it stands in front of the character
    // that the entity gives.
    if (!TextDropped() && !FCapturing) FlushPendingBlank();
    const int32_t n = ReadChar();
    // Anything but "#" starts a named entity. Its characters are collected by EntityByte as the
    // loop goes on, while numeric references are read to their end right here.
    if (n != '#') {
        Unread(1);
        FEntity = true;
        FEntityName.clear();
        FEntityChars.clear();
        return;
    }
    int64_t value = 0;
    const int32_t x = ReadChar();
    if (x == 'x' || x == 'X') {
        // Hexadecimal references give their character as decimal ones do.
        int32_t digits = 0;
        while (true) {
            const int32_t h = ReadChar();
            const int32_t d = HexValue(h);
            if (d < 0) {
                Unread(1);
                break;
            }
            if (digits < kHexReferenceDigits) value = value * 16 + d;
            ++digits;
        }
        if (digits == 0) Unread(1);  // "x" and what follows stay text
    } else {
        Unread(1);
        value = ReadInteger();
    }
    // A value of zero gives no text: "&#0;" disappears. A value above 10FFFF gives the replacement
    // character.
    if (value > 0)
        EmitChar(value > kLastUnicode ? kReplacementChar : static_cast<uint32_t>(value), true);
    if (ReadChar() != ';') Unread(1);
}

void TLXOHTMLReader::BBCodeBracket() {
    // An empty result can mean "[]" or no closing bracket to be found. The position tells them
    // apart: if it has not moved, only the "[" was there.
    const int64_t before = ReadPosition();
    const std::string text = ReadUntil(']');
    if (text.empty()) {
        TextChar('[', false);
        // "[]" keeps its closing bracket.
        if (ReadPosition() != before) TextChar(']', false);
        return;
    }
    std::unique_ptr<TLXOCustomHTMLTag> tag;
    if (!TranslateBBCode(text, tag)) {
        TextChar('[', false);
        for (const char ch : text) TextChar(static_cast<uint8_t>(ch), false);
        TextChar(']', false);
        return;
    }
    // The simple style codes are carried out inside TranslateBBCode and leave no tag, so a
    // successful call may still return null here.
    if (tag) ProcessTag(std::move(tag));
}

void TLXOHTMLReader::AppendToCapture(uint32_t value, bool decoded) {
    // Such a value is stored without conversion, either because it already is a character or
    // because no other code page applies to it.
    if (decoded || CodePage == 0 || CodePage == 1252 || value >= 256) {
        if (value > 0xFFFF && value <= kLastUnicode) {
            value -= 0x10000;
            FCapture += static_cast<char16_t>(0xD800 + (value >> 10));
            FCapture += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            FCapture += static_cast<char16_t>(value > 0xFFFF ? kReplacementChar : value);
        }
        return;
    }
    FCapture += platform::MultiByteToWide(static_cast<uint32_t>(CodePage),
                                          std::string(1, static_cast<char>(value)));
}

void TLXOHTMLReader::TextChar(uint32_t value, bool decoded) {
    // Captured text is stored before the drop test. A style sheet usually stands in the head,
    // where TextDropped is true, and would otherwise be lost.
    if (FCapturing) {
        AppendToCapture(value, decoded);
        return;
    }
    if (TextDropped()) return;
    // In preformatted text a line ends with CR LF, CR or a lone LF.
    if (FPre && (value == 13 || (value == 10 && !FAfterCR))) {
        StartFollowing();
        FNothingWritten = true;
        return;
    }
    if (value > 32 || (FPre && (value == 32 || value == 9))) {
        InsertChar(value, decoded);
        return;
    }
    // What is left in preformatted text is the LF of a CR LF and other control characters; the
    // first has already had its effect and the rest are ignored.
    if (FPre) return;
    // A run of blanks only sets a flag, and the next character writes a single blank. "a", two
    // blanks, a line end and "b" give "a b". After a forced break, line ends and tabs do not
    // count, but a real blank does.
    if (value == 32 || !FAfterLineBreak) FPendingBlank = true;
}

// Puts one character into the document. The paragraph has to be settled before the owed blank is
// written, because FlushPendingBlank judges by the paragraph that is current then.
void TLXOHTMLReader::InsertChar(uint32_t value, bool decoded) {
    FAfterLineBreak = false;
    FNothingWritten = false;
    EnsureParagraph();
    TParagraph* p = Current();
    if (!p) return;
    // Text behind a closed table finds the table still current. It must go into a new paragraph
    // after it, as a table paragraph holds no text of its own.
    if (p->ParType() == kParTypeTable) {
        p = StartFollowing();
        if (!p) return;
    }
    FlushPendingBlank();
    if (decoded) {
        AppendUnicode(value);
    } else {
        AppendCodePageChar(static_cast<uint8_t>(value), CodePage);
    }
}

void TLXOHTMLReader::AppendUnicode(uint32_t value) {
    // A reference to a control character other than a tab or line feed
    // gives no text: a form feed or carriage return kept in a paragraph
    // would read back from plain text as a page or paragraph break.
    if (value < 32 && value != 9 && value != 10) return;
    // A value that is too large is replaced before the pair is formed. For 1F600 the subtraction
    // below leaves F600, whose upper bits 3D and lower bits 200 give the pair D83D DE00.
    if (value > kLastUnicode) value = kReplacementChar;
    if (value > 0xFFFF) {
        // Beyond 16 bits: a surrogate pair.
        value -= 0x10000;
        AppendChar(static_cast<char16_t>(0xD800 + (value >> 10)));
        AppendChar(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        return;
    }
    AppendChar(static_cast<char16_t>(value));
}

// ---- Paragraphs ----

bool TLXOHTMLReader::CanTakeText() const {
    // Looks only at the kind of the current paragraph, unlike TextDropped, which also asks about
    // the head and skipped parts. ProcessTag uses it to tell a "center" around cells from one in
    // text.
    const TParagraph* p = Current();
    return !p || !p->IsTableOrRowPar() || p == FClosedTable;
}

TParagraph* TLXOHTMLReader::StartFollowing() {
    FNewParNeeded = false;
    // A table holds rows only: a paragraph asked for after a row follows
    // its table.
    if (Current() && Current()->ParType() == kParTypeRow && Current()->Parent())
        SetCurrent(Current()->Parent());
    return NewParagraph(kParCapacity);
}

// In a cell the text goes into a child paragraph, so that it stays within the cell. At the
// greatest depth allowed, and outside cells, it becomes a paragraph on the same level. A row is
// passed to StartFollowing, which steps out of the table.
TParagraph* TLXOHTMLReader::StartChildOrFollowing() {
    FNewParNeeded = false;
    if (Current() && Current()->ParType() == kParTypeRow) return StartFollowing();
    if (Current() && Current()->HasState(kParCell) && Depth() < kMaxParDepth)
        return NewChildParagraph(kParCapacity);
    return NewParagraph(kParCapacity);
}

// Makes sure that there is a paragraph to write to. One that it has to start takes the merged
// attributes and the style of the innermost open division. FDivMerged and FDivStyles must grow and
// shrink together, as a filled FDivStyles is taken to mean that FDivMerged has an entry too.
void TLXOHTMLReader::EnsureParagraph() {
    if (!FNewParNeeded && Current()) return;
    TParagraph* p = StartChildOrFollowing();
    if (!p || FDivStyles.empty()) return;
    p->MergeAttrs(FDivMerged.back().get(), true);
    p->SetStyleID(FDivStyles.back()->StyleID());
}

// Tells whether the current paragraph holds nothing but white space and objects that do not count
// as content. The scan resumes where the last call stopped, so asking before every blank does not
// read a long paragraph again each time.
bool TLXOHTMLReader::ParStillEmpty() {
    TParagraph* p = Current();
    if (!p) return true;
    if (p != FEmptyPar) {
        FEmptyPar = p;
        FEmptyScanned = 0;
        FEmptyAnswer = true;
    }
    // Once content has been found, the answer stays false for as long as this paragraph remains
    // current.
    if (!FEmptyAnswer) return false;
    if (p->IsTableOrRowPar() && p->HasChildren()) return FEmptyAnswer = false;
    // The paragraph has become shorter since the last call, so the remembered position is beyond
    // its end and the scan starts over.
    if (FEmptyScanned > p->Count()) FEmptyScanned = 0;
    const bool objects = !p->TextObjects().empty();
    for (; FEmptyScanned < p->Count(); ++FEmptyScanned) {
        const char16_t c = p->Text()[FEmptyScanned];
        if (const TLXOTextObj* obj = p->ObjectAt(FEmptyScanned)) {
            const auto type = static_cast<int32_t>(obj->Type);
            if (type >= 1 && type <= 6) continue;
        } else if (c == 9 || c == 10 || c == 32 || (objects && c <= 32)) {
            continue;
        }
        return FEmptyAnswer = false;
    }
    return true;
}

void TLXOHTMLReader::FlushPendingBlank() {
    if (!FPendingBlank) return;
    // Cleared even if the blank is then dropped, so that it cannot turn up in a later paragraph.
    FPendingBlank = false;
    // A blank owed before a paragraph that is still to come is dropped, as
    // at the start of any paragraph.
    if (Current() && !FNewParNeeded && !ParStillEmpty()) AppendChar(' ');
}

void TLXOHTMLReader::ClearCharAttrs() {
    CharAttrs()->Clear();
}

// ---- Tags ----

int32_t TLXOHTMLReader::TopOpen(const std::string& lowerName) const {
    // Gives the position of the innermost open tag with this name in FOpenTags, or -1. Closing a
    // tag empties its list but leaves the map entry, so an empty list has to be treated like a
    // missing one.
    const auto it = FOpenByName.find(lowerName);
    return it == FOpenByName.end() || it->second.empty() ? -1 : it->second.back();
}

int32_t TLXOHTMLReader::TopOpenOf(std::initializer_list<const char*> names) const {
    // The greatest position is the innermost tag of all the names given; -1 remains if none of
    // them is open.
    int32_t top = -1;
    for (const char* n : names) top = std::max(top, TopOpen(n));
    return top;
}

void TLXOHTMLReader::PushTag(std::unique_ptr<TLXOCustomHTMLTag> tag) {
    // The size before the push is the position the tag is about to get. FOpenByName and FOpenTags
    // must always change together, and the name has to be read before the tag is moved.
    FOpenByName[tag->LowerName()].push_back(static_cast<int32_t>(FOpenTags.size()));
    FOpenTags.push_back(std::move(tag));
}

void TLXOHTMLReader::CloseDownTo(int32_t index,
                                 std::vector<std::unique_ptr<TLXOCustomHTMLTag>>* closed) {
    // Closes tags from the innermost outwards, down to and including the one at index. An index of
    // -1 closes nothing.
    while (static_cast<int32_t>(FOpenTags.size()) > index && index >= 0) {
        std::unique_ptr<TLXOCustomHTMLTag> top = std::move(FOpenTags.back());
        FOpenTags.pop_back();
        std::vector<int32_t>& positions = FOpenByName[top->LowerName()];
        if (!positions.empty()) positions.pop_back();
        // The tag has already been taken off, so a size above index means that it lay above the
        // target. The target itself is never reopened.
        const bool reopen =
            closed && static_cast<int32_t>(FOpenTags.size()) > index && IsReopenedFormatting(*top);
        // The start tag itself is handled as the end tag, which lets the handler see the
        // attributes it was opened with.
        top->Kind = kTagEnd;
        HandleTag(*top);
        // Inserting at the front turns the closing order back into the opening order.
        if (reopen) closed->insert(closed->begin(), std::move(top));
    }
}

void TLXOHTMLReader::ProcessTag(std::unique_ptr<TLXOCustomHTMLTag> tag) {
    tag->CodePage = CodePage;
    if (WaitForFragment) {
        if (tag->Kind == kTagStart) FFragmentWait = false;
        if (tag->Kind == kTagStartFragment) {
            FFragmentWait = false;
            FSkipText = false;
            return;
        }
        if (tag->Kind == kTagEndFragment) {
            FFragmentWait = true;
            return;
        }
        if (FFragmentWait) return;
    }
    const std::string& name = tag->LowerName();
    if (tag->Kind == kTagStart && IsEmptyTagName(name)) tag->Kind = kTagEmptyElement;
    // While a tag's content is being skipped, everything is ignored up to the first end tag with
    // the same name; that end tag is consumed as well.
    if (!FTagSkip.empty()) {
        if (tag->Kind == kTagEnd && name == FTagSkip) FTagSkip.clear();
        return;
    }
    if (name == "tbody") return;
    if (name == "center" && !CanTakeText()) {
        if (tag->Kind == kTagStart) {
            TParagraph* table = Current();
            while (table && table->ParType() != kParTypeTable) table = table->Parent();
            // A "center" between table, row and cell has no text to act on, so its start tag
            // aligns the nearest enclosing table instead.
            if (table) table->SetAttr(AttrCode::Box_Align, 8);
        }
        return;
    }
    if (tag->Kind == kTagEnd) {
        // The search for the start tag stops at an open row, table or
        // division that the end tag may not close.
        int32_t barrier = -1;
        if (name != "tr" && name != "table") barrier = std::max(barrier, TopOpen("tr"));
        if (name != "table") barrier = std::max(barrier, TopOpen("table"));
        if (name != "div" && name != "table" && name != "td" && name != "th" && name != "tr")
            barrier = std::max(barrier, TopOpen("div"));
        const int32_t found = TopOpen(name);
        // An end tag without an open partner, or with one beyond the barrier, is ignored. With "p"
        // at 0, "table" at 1, "tr" at 2 and "td" at 3, a "</p>" in the cell finds 0 behind barrier
        // 2 and leaves the table intact.
        if (found < 0 || found <= barrier) return;
        // Formatting that an inline end tag closes on the way goes on after
        // it, as browsers read overlapping tags; block ends close it.
        std::vector<std::unique_ptr<TLXOCustomHTMLTag>> closed;
        const bool inlineEnd = name == "a" || IsReopenedFormatting(*FOpenTags[found]);
        // In "<b><i>x</b>y" the end tag finds "b" at 0. Both tags are closed, and if "i" is
        // reopened formatting it is started again, so "y" is italic but not bold.
        CloseDownTo(found, inlineEnd ? &closed : nullptr);
        for (std::unique_ptr<TLXOCustomHTMLTag>& again : closed) {
            again->Kind = kTagStart;
            PushTag(std::move(again));
            HandleTag(*FOpenTags.back());
        }
        return;
    }
    if (tag->Kind == kTagStart) {
        static const char* const kBlocks[] = {"div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "li"};
        if (std::find_if(std::begin(kBlocks), std::end(kBlocks),
                         [&](const char* b) { return name == b; }) != std::end(kBlocks) ||
            htmlread::IsDivisionLike(name) || name == "section") {
            // A new block ends an open paragraph, heading or list item, but not one outside the
            // enclosing list, cell or division. With "ul" at 0, "li" at 1 and an inner "ul" at 2,
            // a new "li" finds open 1 and stop 2, so the outer item stays open. A second inner
            // "li" finds 3 and closes it.
            const int32_t open = TopOpenOf({"p", "h1", "h2", "h3", "h4", "h5", "h6", "li"});
            int32_t stop = TopOpenOf({"tr", "ul", "ol", "div", "table", "td", "th"});
            for (const auto& [openName, positions] : FOpenByName)
                if (!positions.empty() && htmlread::IsDivisionLike(openName))
                    stop = std::max(stop, positions.back());
            if (open >= 0 && open > stop) CloseDownTo(open);
        }
        PushTag(std::move(tag));
        HandleTag(*FOpenTags.back());
        return;
    }
    // Only kinds other than start and end tags get here. They are handled at once and leave the
    // stack as it is.
    HandleTag(*tag);
}

// ---- BBCode ----

bool TLXOHTMLReader::TranslateBBCode(const std::string& text,
                                     std::unique_ptr<TLXOCustomHTMLTag>& tag) {
    // Turns the text between brackets into the matching HTML tag, so that the code then takes the
    // same path as markup. "size=12" becomes a "font" start tag with size "12pt". Only the part
    // before "=" is put in lower case; the value keeps its spelling. False means that the code is
    // unknown.
    tag.reset();
    const size_t eq = text.find('=');
    const std::string name = platform::LowerCase(text.substr(0, eq));
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? text.substr(eq + 1) : std::string();
    struct StyleCode {
        const char* name;
        TOneWrtStyle bit;
    };
    static const StyleCode kStyles[] = {
        {"b", TOneWrtStyle::afsBold},      {"k", TOneWrtStyle::afsBold},
        {"i", TOneWrtStyle::afsItalic},    {"u", TOneWrtStyle::afsUnderline},
        {"s", TOneWrtStyle::afsStrikeOut},
    };
    const bool closing = !name.empty() && name[0] == '/';
    const std::string bare = closing ? name.substr(1) : name;
    for (const StyleCode& s : kStyles) {
        if (bare != s.name) continue;
        // As with start tags, a blank owed before the code keeps the
        // attributes it had.
        if (!closing) FlushPendingBlank();
        // Simple styles act on the character attributes directly and make no tag, so the rules for
        // open tags and implicit closing do not apply to them.
        if (closing)
            CharAttrs()->ExcludeStyle(static_cast<int32_t>(s.bit));
        else
            CharAttrs()->IncludeStyle(static_cast<int32_t>(s.bit));
        return true;
    }
    const auto make = [&](const char* tagName, uint8_t kind) {
        tag = std::make_unique<TLXOCustomHTMLTag>(tagName, kind);
        tag->CodePage = CodePage;
    };
    // While one of these blocks is open, FBBBlock stops UseCR from starting a paragraph at each
    // CR.
    const bool block = bare == "align" || bare == "center" || bare == "left" || bare == "right" ||
                       bare == "justify" || bare == "list";
    if (closing) {
        if (bare == "color" || bare == "size")
            make("font", kTagEnd);
        else if (bare == "align" || bare == "center" || bare == "left" || bare == "right" ||
                 bare == "justify")
            make("div", kTagEnd);
        else if (bare == "list")
            make("ol", kTagEnd);
        else if (bare == "url" || bare == "email")
            make("a", kTagEnd);
        else
            return false;
        if (block) FBBBlock = false;
        return true;
    }
    if (name == "color") {
        make("font", kTagStart);
        tag->AddAttr("color", value);
    } else if (name == "size") {
        make("font", kTagStart);
        tag->AddAttr("size", value + "pt");
    } else if (name == "align") {
        make("div", kTagStart);
        if (hasValue) tag->AddAttr("align", value);
    } else if (name == "center" || name == "left" || name == "right" || name == "justify") {
        make("div", kTagStart);
        tag->AddAttr("align", name);
    } else if (name == "list") {
        make("ol", kTagStart);
        if (hasValue) tag->AddAttr("type", value);
    } else if (name == "*") {
        make("li", kTagStart);
    } else if (name == "url") {
        make("a", kTagStart);
        if (hasValue) tag->AddAttr("href", value);
    } else if (name == "email") {
        make("a", kTagStart);
        if (hasValue) tag->AddAttr("href", "mailto:" + value);
        // The class is added even if the code names no address, whereas the link target is set
        // only when there is a value.
        tag->AddAttr("class", "maillink");
    } else {
        return false;
    }
    if (block) FBBBlock = true;
    return true;
}

}  // namespace richtext
