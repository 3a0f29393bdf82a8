// The RTF reader core: the scanner, groups, destinations, the character
// sink and the steps of a parse.
#include "richtext/formats/rtfreader.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/system/classref.h"
#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/readpict.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr char kRTFMarker[] = "{\\rtf";
constexpr int32_t kBufferCapacity = 500;
constexpr int32_t kNoBreakSpace = 160;
constexpr int32_t kMacJapanese = 10001;
constexpr int32_t kShiftJIS = 932;

// The Unicode value of a Windows-1252 byte (the five undefined bytes map to
// themselves).
char16_t Windows1252(uint8_t b) {
    // ASCII bytes need no conversion. Of the others, byte 147 becomes U+201C, and an empty result
    // falls back to the byte's own value.
    if (b < 128) return b;
    const std::u16string wide =
        platform::MultiByteToWide(1252, std::string(1, static_cast<char>(b)));
    return wide.empty() ? static_cast<char16_t>(b) : wide[0];
}

// The tests use plain ASCII ranges and not the C library's, so the locale has no influence on
// where a control word ends, and the negative end-of-input value of ReadChar fits no range.
bool IsLower(int32_t c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(int32_t c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

// States whose characters go to the document text. In state 0 an 8-bit
// code of code page 1252 goes through the Windows-1252 table; the other
// states (nested-table properties, fields, information groups, binary
// variables) hold control words and text without that step. The list,
// level, override and old numbering groups hold control words only: the
// letters of damaged words there are dropped, not put before the text.
bool IsTextState(uint8_t state) {
    switch (state) {
        case 0:
        case 7:
        case 12:
        case 34:
        case 37:
        case 62:
            return true;
        default:
            return false;
    }
}

// States whose characters go to the main buffer, and to the secondary one.
bool IsMainBufferState(uint8_t state) {
    // PutChar comes to this list after the text states. A character in a state that no list and no
    // earlier test names is dropped without a message.
    switch (state) {
        case 3:
        case 15:
        case 16:
        case 17:
        case 18:
        case 20:
        case 23:
        case 30:
        case 31:
        case 35:
        case 36:
        case 38:
        case 41:
        case 47:
        case 52:
            return true;
        default:
            return false;
    }
}
bool IsSecondaryBufferState(uint8_t state) {
    // The form field texts (65 to 67) too.
    return state == 9 || state == 10 || state == 11 || state == 65 || state == 66 || state == 67;
}

void WriteByteTo(platform::TMemoryStream& stream, int32_t code) {
    const uint8_t b = static_cast<uint8_t>(code);
    stream.WriteBuffer(&b, 1);
}

bool HasOption(const std::string& optionText, const char* word) {
    // This is a plain substring search. The words carry their dash and closing comma, so
    // "-ignorefonts," is not found inside "-ignorefontstyles,".
    return optionText.find(word) != std::string::npos;
}

}  // namespace

TLXORTFReaderStack::TLXORTFReaderStack(TLXORTFProps* props)
    : FDocProps(props), FProps(std::make_shared<TLXOTextStyle>(props)) {}

TLXOTextStyle* TLXORTFReaderStack::MutableProps() {
    // Groups share one style object until one of them changes it, which makes opening a group
    // cheap. The writer gets its own copy here, so a pointer taken from Props() before this call
    // may still show the shared object.
    if (FProps.use_count() > 1) {
        auto copy = std::make_shared<TLXOTextStyle>(FDocProps);
        copy->AssignAttrs(FProps.get());
        copy->AssignTabs(FProps.get());
        FProps = std::move(copy);
    }
    return FProps.get();
}

TLXORTFReader::TLXORTFReader(TLXORTFDataCollection* document)
    : TLXOCustomTextReader(document), ColorMap(1025, 0) {}

TLXORTFReader::~TLXORTFReader() = default;

bool TLXORTFReader::CanRead(const std::string& sample) {
    // The size of the array includes the closing zero, hence the 1 less: five characters are
    // compared. A shorter sample or one with a space in front does not match.
    return sample.compare(0, sizeof kRTFMarker - 1, kRTFMarker) == 0;
}

const TLettrixReaderWriterClass& TLXORTFReader::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXORTFReader", nullptr,
        platform::MakeFactory<TLXORTFReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"RTF", "DOC"}, &TLXORTFReader::CanRead);
    return kClass;
}

void TLXORTFReader::SetOptions(const std::string& optionString) {
    // The version starts again with each call, while the flags below are only added to, so a flag
    // the caller has set before stays on. Of several version words the first one tested wins.
    ProducerVersion = 0;
    const std::string text = OptionText(optionString);
    IgnoreRowMerge |= HasOption(text, "-ignorerowmerge,");
    DontFixAttr |= HasOption(text, "-dontfixattr,");
    IgnoreRowHeight |= HasOption(text, "-ignorerowheight,");
    OnlyUsedStyles |= HasOption(text, "-onlyusedstyles,");
    DontOverwriteStyles |= HasOption(text, "-dontoverwritestyles,");
    IgnoreTableWidth |= HasOption(text, "-ignoretablewidth,");
    IgnoreSections |= HasOption(text, "-ignoresections,");
    IgnoreTableSetTags |= HasOption(text, "-ignoretablesetags,");
    NoCharStyles |= HasOption(text, "-nocharstyles,");
    NoParStyles |= HasOption(text, "-noparstyles,");
    IgnoreFontStyles |= HasOption(text, "-ignorefontstyles,");
    DontUseParStyles |= HasOption(text, "-dontuseparstyles,");
    if (HasOption(text, "-lettrix3,"))
        ProducerVersion = 3;
    else if (HasOption(text, "-lettrix4,"))
        ProducerVersion = 4;
    else if (HasOption(text, "-lettrix5,"))
        ProducerVersion = 5;
    TLXOCustomTextReader::SetOptions(optionString);
}

const TLXORTFTagParams* TLXORTFReader::FindControlWord(const char* letters, int32_t count) const {
    // The table is set only during a parse. Without it, and for an unknown word, the answer is
    // null, which Dispatch has to expect.
    return FWords ? FWords->Find(letters, count) : nullptr;
}

// ---- The parse ----

TLXORTFDataBlock* TLXORTFReader::Parse(platform::TStream& stream) {
    // The order of a parse is fixed: state that could remain from an earlier text is reset, the
    // base class prepares the block, the document level and the root group are set up, and only
    // then Scan may run. FinishParse needs the group stack, so the objects are freed last.
    FWords = &RTFControlWords();
    FWordLength = 0;
    UnicodeSkip = 1;
    FAnsiCodePageSet = false;
    ReadError = false;
    DebugText.clear();
    ColorMap.resize(1025, 0);
    CurrentCodePage = CodePage > 0 ? CodePage : static_cast<int32_t>(platform::GetACP());
    // The default font and size: the insertion point's, else the document's.
    FDefaultFont = 0;
    FDefaultFontSize = 11.0f;
    FDefaultRTFFont = -1;
    ResetFontsAndColours();
    int32_t value = 0;
    if (StartAttrs.Find(AttrCode::CharFont, value))
        FDefaultFont = value;
    else if (Document->DefaultAttributes() &&
             Document->DefaultAttributes()->GetAttr(AttrCode::CharFont, value))
        FDefaultFont = value;
    // Sizes are stored in hundredths of a point: 1250 gives 12.5. Zero or less counts as not
    // given, and if the document has no size either, the 11 points set above remain.
    if (StartAttrs.Find(AttrCode::CharFontSize, value) && value > 0)
        FDefaultFontSize = static_cast<float>(value) / 100.0f;
    else if (Document->DefaultAttributes() &&
             Document->DefaultAttributes()->GetAttr(AttrCode::CharFontSize, value) && value > 0)
        FDefaultFontSize = static_cast<float>(value) / 100.0f;
    FLastAction = 0;
    FApplyGroupProps = FNewParAfterTable = FLxoPage = FPageBreakPending = FIgnorePar = false;
    FOutlinePending = FNumberStartPending = false;
    FTabKind = FTabLeader = FTabColor = 0;
    ResetLineSpacing();
    FBorderTarget = FBorderSide = FBorderBit = 0;
    FHzWidth = FHzIParam = FHzCParam = 0;
    FTableLevel = 0;
    FRowDefLevel = -1;
    FInTableParStarted = false;
    FLastPardPar = nullptr;
    FRowWidthUnit = 0;
    ResetStylesAndLists();
    ResetFields();
    ResetPictures();
    FPendingTableName.clear();
    FPendingParPicture.clear();
    FParPicturePending = false;
    FMainBuffer = std::make_unique<TLXOStringBuilderReadRTF>(kBufferCapacity, CodePage);
    FSecondBuffer = std::make_unique<TLXOStringBuilderReadRTF>(kBufferCapacity, CodePage);
    TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
    ResetDocumentLevel();
    // The "\plain" attributes: the insertion point's with "-ignorefonts,".
    FPlainAttrs = Options.IgnoreFonts ? StartAttrs : TLXOCharAttrEntry();
    CharAttrs()->SetEntry(FPlainAttrs);
    // The root entry: a "}" that reaches it ends the scan.
    FStack.clear();
    FStack.push_back(std::make_unique<TLXORTFReaderStack>(RTFProps));
    FStack.back()->FCharAttrs = CharAttrs()->Entry();
    FStack.back()->FCodePage = CurrentCodePage;
    FTableStack.clear();
    TableStackEntry(0);
    try {
        SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                    std::string());
        Scan();
        FinishParse();
    } catch (...) {
        // The position is put into the message before anything is freed. The exception goes on to
        // the caller after the clean-up, so a failed read is reported both by ReadError and by the
        // exception.
        ReadError = true;
        DebugText = "RTF Read error at position " + std::to_string(ReadPosition());
        std::fprintf(stderr, "%s\n", DebugText.c_str());
        FreeParseObjects();
        TextRead = true;
        throw;
    }
    FreeParseObjects();
    SyncStream();
    return block;
}

void TLXORTFReader::FreeParseObjects() {
    // This runs after a good and after a failed parse, so it must work with any part of the state
    // half built. FLastPardPar, FFieldTarget and FWords are plain pointers that are only
    // forgotten; the builders and streams are destroyed.
    FStack.clear();
    FTableStack.clear();
    FMainBuffer.reset();
    FSecondBuffer.reset();
    FLastPardPar = nullptr;
    FWords = nullptr;
    FreeStylesAndLists();
    FFieldTarget = nullptr;
    FDelimiterObj = nullptr;
    FPairs.reset();
    FPendingBookmarks.clear();
    FFontIndex = {};
    FFontCharset = {};
    FFontCodePage = {};
    FPict.reset();
    FBinVar.reset();
}

void TLXORTFReader::FinishParse() {
    // Groups left open in header or footer blocks: reading returns to the
    // body.
    for (auto it = FStack.rbegin(); it != FStack.rend(); ++it)
        while ((*it)->FSavedBlock) LeaveBlock(it->get());
    // A final "\par" leaves no empty paragraph.
    TParagraph* cur = Current();
    // This is the same removal that LeaveBlock makes for a header. It has to follow the loop
    // above, since only then is the current paragraph that of the body again.
    if (FLastAction == RTFAction::ParagraphEnd && cur && cur->ParType() == kParTypeDiv &&
        !cur->HasState(kParCell) && cur->IsBlank() && cur->Prev()) {
        TParagraph* prev = cur->Prev();
        if (FLastPardPar == cur) FLastPardPar = nullptr;
        cur->DeletePar();
        SetCurrent(prev);
    }
    FinishStyleSheet();
    Normalise();
    if (FBandsRead) FixGroups();
    // A text that ends in a table gets an empty paragraph after it.
    if (!FBandsRead && !Options.ClipboardOperation && SelectedBlock()) {
        // If a table is last, no paragraph would be left behind it to take further text. Clipboard
        // text is exempt, and so are texts with report groups.
        TParagraph* last = SelectedBlock()->FirstPar;
        while (last && last->Next()) last = last->Next();
        if (last && last->ParType() == kParTypeTable) {
            SetCurrent(last);
            NewParagraph(0);
        }
    }
}

void TLXORTFReader::Scan() {
    for (;;) {
        const int32_t c = ReadChar();
        // A zero ends the text on the clipboard. In a file it does not end the scan and is
        // normally dropped below with the other control characters.
        if (c < 0 || (c == 0 && Options.ClipboardOperation)) return;
        if (c != '\\' && c != '{' && c != '}' && Top()->FState == RTFState::Picture &&
            FPict->Active && !FPict->Binary) {
            // Hexadecimal picture data goes to the picture as it is.
            Unread(1);
            // The first character was already taken and is put back, so the picture reader sees
            // the data from its beginning. Braces and backslashes stay with this loop, which is
            // how the picture group ends.
            ReadPictureHex();
            continue;
        }
        if (c == '\\') {
            // False from the escape reader means that the input ended inside the escape; false
            // from PopGroup means that the last group was closed.
            if (!ReadEscape()) return;
        } else if (c == '{') {
            PushGroup();
        } else if (c == '}') {
            if (!PopGroup()) return;
        } else if (Top()->FState == RTFState::Skipped) {
            continue;
        } else if (c > 31 || c == '\t') {
            PutChar(c, false);
        }
    }
}

bool TLXORTFReader::ReadEscape() {
    int32_t c = ReadChar();
    if (c < 0) return false;
    switch (c) {
        case '\\':
        case '{':
        case '}':
            PutChar(c, false);
            return true;
        case '~':
            PutChar(kNoBreakSpace, false);
            return true;
        // The line feed reaches AddText as character 10, one of the two control characters it
        // accepts.
        case '\n':
            PutChar('\n', false);
            return true;
        case '\t':
            PutChar('\t', false);
            return true;
        case '_':
            PutChar('-', false);
            return true;
        // An optional hyphen puts no character into the text; only the flag is set.
        case '-':
            PendingSoftHyphen = true;
            return true;
        case '\'': {
            uint8_t value = 0;
            // "\'e9" passes on the byte 233, which AddText then reads in the current code page.
            // Without two hexadecimal digits the apostrophe itself becomes text.
            if (ReadHexByte(value))
                PutChar(value, false);
            else
                PutChar('\'', false);
            return true;
        }
        case '*':
            do c = ReadChar();
            while (c >= 0 && c < 33);
            if (c < 0) return false;
            if (c == '\\') {
                c = ReadChar();
                if (c < 0) return false;
                // The word after "\*" is read like any other, but marked, so that Dispatch can
                // skip the whole group if it does not know the word.
                if (IsLower(c) || IsUpper(c)) return ReadControlWord(c, true);
                // What follows the star is not a word. The character is read again as part of the
                // group, which is skipped from here.
                Unread(1);
            }
            BeginDestination(RTFAction::Skipped, 0);
            return true;
        default:
            break;
    }
    if (IsLower(c) || IsUpper(c)) return ReadControlWord(c, false);
    if (IsDigit(c)) {
        Unread(1);
        (void)ReadInteger();  // a number without a word is dropped
    } else if (c > 32) {
        // An unknown symbol loses its backslash and stays as text: "\;" gives ";". A space or
        // control character after the backslash is dropped with it.
        Unread(1);  // read again as text
    }
    return true;
}

bool TLXORTFReader::ReadControlWord(int32_t c, bool afterStar) {
    FWordLength = 0;
    for (;;) {
        // Letters are brought to lower case before the search, so "\PAR" and "\par" are the same
        // word.
        FWord[FWordLength++] = static_cast<char>(IsUpper(c) ? c - 'A' + 'a' : c);
        // The test stops the loop before FWord is written past its end. A word of this length is
        // looked up without a parameter.
        if (FWordLength == kMaxWordLetters) {
            // The next character is dropped and the word ends there.
            if (ReadChar() < 0) return false;
            Dispatch(FindControlWord(FWord, FWordLength), false, 0, afterStar);
            return true;
        }
        c = ReadChar();
        if (c < 0) return false;
        if (!IsLower(c) && !IsUpper(c)) break;
    }
    bool hasParam = false;
    int32_t param = 0;
    if (IsDigit(c) || c == '-') {
        // The digit or minus sign is put back because ReadInteger reads the whole number, sign
        // included.
        Unread(1);
        param = ReadInteger();
        hasParam = true;
        c = ReadChar();
        if (c < 0) return false;
    }
    // A space after the word belongs to it and is swallowed: "\b0 text" gives the parameter 0 and
    // then "text". Any visible character is put back, so in "\par\pard" the second backslash is
    // read again.
    if (c > 32) Unread(1);
    if (FWordLength == 1 && FWord[0] == 'u') {
        UnicodeChar(param);
        return true;
    }
    Dispatch(FindControlWord(FWord, FWordLength), hasParam, param, afterStar);
    return true;
}

void TLXORTFReader::Dispatch(const TLXORTFTagParams* word, bool hasParam, int32_t param,
                             bool afterStar) {
    if (afterStar) {
        if (!word) {
            BeginDestination(RTFAction::Skipped, 0);
            return;
        }
        // After a star a missing parameter counts as 0, while the normal path below takes the
        // word's default. ForceDefault overrides a number in the text in both cases.
        const int32_t value = word->ForceDefault ? word->DefaultParam : hasParam ? param : 0;
        if (word->ActionKind == kRTFDestination) {
            // The group's kind is not tested here, because BeginDestination itself keeps a skipped
            // group skipped.
            BeginDestination(word->ActionCode, value);
        } else if (word->ActionCode == RTFAction::CharStyle) {
            // A character style is written as "\*\cs" though it is a property and not a
            // destination. It is applied here, where other known properties after a star cause the
            // group to be skipped.
            DoAction(word->ActionCode, value, false);
        } else {
            BeginDestination(RTFAction::Skipped, 0);
        }
        return;
    }
    // Without the star an unknown word is passed over and the text of its group is still read, as
    // RTF asks for.
    if (!word) return;
    const int32_t value = word->ForceDefault || !hasParam ? word->DefaultParam : param;
    switch (word->ActionKind) {
        case kRTFCharacter:
            PutChar(word->ActionCode, false);
            break;
        case kRTFDestination:
            if (Top()->FState != RTFState::Skipped || word->ActionCode == RTFAction::UnicodeText)
                BeginDestination(word->ActionCode, value);
            break;
        case kRTFProperty:
        case kRTFSectionProperty:
            try {
                DoAction(word->ActionCode, value, word->ActionKind == kRTFSectionProperty);
            } catch (const std::exception&) {
                // A property that cannot be applied has no effect.
            }
            break;
        default:
            break;
    }
}

void TLXORTFReader::UnicodeChar(int32_t param) {
    PutChar(static_cast<uint16_t>(static_cast<uint32_t>(param)), true);
    for (int32_t n = UnicodeSkip; n > 0;) {
        const int32_t c = ReadChar();
        if (c < 0) return;
        if (c >= 1 && c <= 31) continue;
        // The fallback cannot reach past its group. The brace is put back, or Scan would lose
        // count of the groups.
        if (c == '{' || c == '}') {
            Unread(1);
            return;
        }
        if (c == '\\') {
            uint8_t value = 0;
            // A "\'xx" counts as one fallback character, although it takes four characters in the
            // text.
            if (ReadChar() == '\'' && ReadHexByte(value)) {
                --n;
                continue;
            }
            // Any other control word ends the fallback and is read normally.
            Unread(2);
            return;
        }
        --n;
    }
}

void TLXORTFReader::ReadBinary(int32_t count) {
    if (Top()->FState == RTFState::Picture) {
        ReadPictureBinary(count);
        return;
    }
    // The bytes may contain braces and backslashes, so they have to be taken off by count before
    // Scan goes on. A count of zero or less reads nothing.
    for (int32_t i = 0; i < count; ++i)
        if (ReadChar() < 0) return;
}

// ---- Groups ----

void TLXORTFReader::PushGroup() {
    TLXORTFReaderStack* top = Top();
    // The values are saved in the enclosing entry, not in the new one. PopGroup takes them back
    // from the parent.
    top->FCharAttrs = CharAttrs()->Entry();
    top->FCodePage = CurrentCodePage;
    top->FUnicodeSkip = UnicodeSkip;
    // A lead byte never pairs with a byte across a group's edge.
    DropLeadByte();
    // The paragraph's properties (without protection) become the group's,
    // so that a child group starts from what the paragraph has now.
    TParagraph* cur = Current();
    if (!FApplyGroupProps && cur && !cur->IsTableOrRowPar()) {
        const TLXOTextStyle* props = top->Props();
        // The comparison comes first so that an unchanged paragraph does not force a private copy
        // of the shared style at each opening brace.
        bool same = props->Tabs() == cur->Tabs();
        if (same) {
            int32_t protectedValue = 0;
            // Protection is left out of the group, so it may make the paragraph one attribute
            // longer: five with protection match a group's four. If the group itself has it, the
            // two count as different and it is removed below.
            const size_t extra = cur->FindAttr(AttrCode::ParProtected, protectedValue) ? 1 : 0;
            same = props->Attrs().size() + extra == cur->Attrs().size();
            for (size_t i = 0; same && i < props->Attrs().size(); ++i) {
                const uint32_t e = props->Attrs()[i];
                int32_t v = 0;
                same = AttrEntryCode(e) != AttrCode::ParProtected &&
                       cur->FindAttr(AttrEntryCode(e), v) && v == AttrEntryValue(e);
            }
        }
        if (!same) {
            TLXOTextStyle* own = top->MutableProps();
            own->AssignAttrs(cur);
            own->AssignTabs(cur);
            own->DeleteAttr(AttrCode::ParProtected);
        }
    }
    // The child starts as a copy, which is how state, style and the skip flags pass inwards.
    auto entry = std::make_unique<TLXORTFReaderStack>(*top);
    entry->FParent = top;
    entry->FNewParAtEnd = 0;
    entry->FShapeSeen = 0;
    entry->FReleaseTarget = 0;
    // These marks belong to the one group that set them. If the copy kept FSavedBlock, for
    // instance, the first inner brace to close would already leave the header block.
    entry->FStyleEntryOwner = 0;
    entry->FFieldBuilder.reset();
    entry->FSavedBlock.reset();
    entry->FCodePage = CurrentCodePage;
    top->FNewParAtEnd = 0;
    // A group directly in the style sheet is one style. Groups further inside inherit
    // FStyleEntryStarted and do not begin another.
    if (entry->FState == RTFState::StyleSheet && !entry->FStyleEntryStarted)
        StartStyleEntry(entry.get());
    FStack.push_back(std::move(entry));
}

TLXOStringBuilderReadRTF* TLXORTFReaderStack::FieldBuilder() const {
    // The search goes outwards, so a group inside a field finds the field around it, and a nested
    // field finds its own builder first.
    for (const TLXORTFReaderStack* e = this; e; e = e->FParent)
        if (e->FFieldBuilder) return e->FFieldBuilder.get();
    return nullptr;
}

bool TLXORTFReader::PopGroup() {
    TLXORTFReaderStack* top = Top();
    TLXORTFReaderStack* parent = top->FParent;
    // The root has no parent, so a surplus closing brace ends the scan here before anything is
    // popped.
    if (!parent) return false;
    if (top->FNewParAtEnd) {
        // This is the paragraph asked for by "\sect". An empty current paragraph already serves,
        // so no second one is made.
        TParagraph* cur = Current();
        if (!cur || cur->Count() > 0) NewParagraph(100);
    }
    if (top->FShapeSeen) EndShape();
    const uint8_t closing = top->FState;
    // A destination ends where the state changes back, so plain groups inside it close without
    // effect. A field directly in a field has the same state and is told apart by its builder.
    if (closing != parent->FState ||
        (closing == RTFState::Field && top->FieldBuilder() != parent->FieldBuilder()))
        EndDestination(closing, parent->FState);
    else if (closing == RTFState::StyleSheet && top->FStyleEntryOwner)
        EndStyleEntry();
    if (top->FStyleEntryOwner && closing != RTFState::StyleSheet) DiscardStyleEntry();
    while (top->FSavedBlock) LeaveBlock(top);
    if (top->FReleaseTarget) FFieldTarget = nullptr;
    // The entry is destroyed here and top must not be used after this line; only closing and
    // parent are.
    FStack.pop_back();
    // Writers put "\uc" inside groups: the count ends with its group.
    UnicodeSkip = parent->FUnicodeSkip;
    DropLeadByte();
    if (closing != 13) {
        CharAttrs()->SetEntry(parent->FCharAttrs);
        CurrentCodePage = parent->FCodePage;
    }
    // These groups carry a name, a command or old numbering beside the paragraph, so their end
    // does not set the flag.
    if (closing != RTFState::ParName && closing != RTFState::CellName &&
        closing != RTFState::CellCommand && closing != RTFState::OldNumbering)
        FApplyGroupProps = true;
    AfterGroupEnd();
    // Once only the root is left, the outermost group has closed and reading stops, so text behind
    // it is not read unless the reader option asks for it.
    return parent->FParent != nullptr || (ReaderOptions & kLoadReadPastLastGroup) != 0;
}

// ---- The dispatchers ----

int32_t TLXORTFReader::FilterFontName(const std::string& name, int32_t fontNumber) {
    (void)name;
    (void)fontNumber;
    return 0;
}

void TLXORTFReader::ClearBuffer(TLXOStringBuilderReadRTF* buffer) {
    // The null test covers the time outside a parse, when the builders do not exist.
    if (buffer) buffer->Clear(1252);
}

void TLXORTFReader::EndDestination(uint8_t closingState, uint8_t parentState) {
    switch (closingState) {
        case 4:
            StoreShapeProperty();
            return;
        case RTFState::Picture:
            EndPicture();
            return;
        case RTFState::PicName:
            FPicName = FSecondBuffer->GetString();
            ClearBuffer(FSecondBuffer.get());
            return;
        case RTFState::PicSource:
            FPicSource = FSecondBuffer->GetString();
            ClearBuffer(FSecondBuffer.get());
            return;
        case RTFState::ParPicture:
            // The background picture source waits for the paragraph end.
            FPendingParPicture = platform::Trim(FSecondBuffer->GetString());
            FParPicturePending = true;
            ClearBuffer(FSecondBuffer.get());
            return;
        case RTFState::ParName:
        case RTFState::CellName:
        case RTFState::CellCommand:
            StoreCollectedName(closingState);
            return;
        default:
            break;
    }
    // States not finished above go through all three handlers, and each picks out its own. The
    // parent state is passed on to the first two.
    EndStyleDestination(closingState, parentState);
    EndFieldDestination(closingState, parentState);
    EndDocumentDestination(closingState);
}

void TLXORTFReader::BeginDestination(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    // "\upr" holds an ANSI form, dropped, and in "\ud" the Unicode form of
    // the same text, read in the state "\upr" was met in.
    if (code == RTFAction::UnicodeText) {
        if (top->FUprState) {
            top->SetState(static_cast<uint8_t>(top->FUprState - 1));
            top->FUprState = 0;
        }
        return;
    }
    // Inside a skipped group every destination is skipped too, also one
    // named after "\*", so that no bookmark, field or note of a skipped
    // group reaches the text.
    if (top->FSkipAll || top->FState == RTFState::Skipped) {
        // Setting the state again matters where only FSkipAll is on, so that this group's
        // characters are dropped too.
        top->SetState(RTFState::Skipped);
        return;
    }
    switch (code) {
        case RTFAction::AnsiAndUnicode:
            top->FUprState = static_cast<uint8_t>(top->FState + 1);
            top->SetState(RTFState::Skipped);
            break;
        case 13:  // "lxoparname"
            top->SetState(RTFState::ParName);
            // Paragraph and table names are collected in the same state; this flag tells
            // StoreCollectedName which of them has ended.
            FTableNameGroup = false;
            ClearBuffer(FMainBuffer.get());
            break;
        case 14:  // "lxotable"
            top->SetState(RTFState::ParName);
            FTableNameGroup = true;
            FPendingTableName.clear();
            ClearBuffer(FMainBuffer.get());
            break;
        case 15:  // "lxocellname"
            top->SetState(RTFState::CellName);
            ClearBuffer(FMainBuffer.get());
            break;
        case 16:  // "lxocellcom"
            top->SetState(RTFState::CellCommand);
            ClearBuffer(FMainBuffer.get());
            break;
        case 18:  // "fonttbl"
            top->SetState(RTFState::FontTable);
            // No font number has been read yet. The fields of the entry start empty, so nothing
            // from an earlier table gets into the first font.
            FFontEntryNumber = -1;
            FFontEntryCharset = 1;
            FFontEntryName.clear();
            break;
        case 19:  // "colortbl"
            top->SetState(RTFState::ColorTable);
            break;
        case 20:  // "nesttableprops": the row definition of a nested table
            top->SetState(RTFState::NestTableProps);
            TableStackEntry(TableLevel())->FResetOnRowDefaults = 1;
            break;
        case 61:  // "shprslt": its pictures are skipped
            top->SetState(RTFState::ShapeResult);
            top->FInShapeResult = 1;
            break;
        case 62:  // "shptxt"
            top->SetState(RTFState::ShapeText);
            break;
        case 63:  // "sn"
            top->SetState(RTFState::ShapeName);
            ClearBuffer(FMainBuffer.get());
            break;
        case 64:  // "sv"
            top->SetState(RTFState::ShapeValue);
            ClearBuffer(FMainBuffer.get());
            break;
        case 65:  // "sp"
            top->SetState(RTFState::ShapeProp);
            ClearBuffer(FMainBuffer.get());
            break;
        case 75:  // "lxopicname"
            top->SetState(RTFState::PicName);
            ClearBuffer(FSecondBuffer.get());
            break;
        case 76:  // "lxopicsource"
            top->SetState(RTFState::PicSource);
            ClearBuffer(FSecondBuffer.get());
            break;
        case 80:  // "lxoparpic"
            top->SetState(RTFState::ParPicture);
            ClearBuffer(FSecondBuffer.get());
            break;
        default:
            // The handlers are asked in turn and the first that returns true ends the search. A
            // handler must therefore return false for a code it does not know, or the ones after
            // it never see the word.
            if (BeginStyleDestination(code, value) || BeginFieldDestination(code, value) ||
                BeginPictureDestination(code, value) || BeginDocumentDestination(code, value))
                break;
            // The skipped destinations, "nonshppict" when no picture
            // failed before it, and destinations this reader does not read.
            top->SetState(RTFState::Skipped);
            break;
    }
}

void TLXORTFReader::DoAction(int32_t code, int32_t value, bool section) {
    (void)section;
    // The last word is noted even in a skipped group. LeaveBlock and FinishParse remove an empty
    // last paragraph only if this is still the paragraph end, so any word after the final "\par"
    // keeps the paragraph.
    FLastAction = code;
    if (code == RTFAction::Binary) {
        // Binary data is read before the test for a skipped group, because its bytes must be taken
        // from the input even when nobody wants them.
        ReadBinary(value);
        return;
    }
    if (Top()->FState == RTFState::Skipped) return;
    switch (code) {
        case RTFAction::CodePage:
            if (value >= 0) {
                CodePage = value;
                CurrentCodePage = value;
                // A code page given by number wins over the character set words, also over those
                // that come later.
                FAnsiCodePageSet = true;
            }
            return;
        case RTFAction::CharacterSet:
            if (!FAnsiCodePageSet) {
                CodePage = value;
                CurrentCodePage = value;
            }
            return;
        case RTFAction::UnicodeCount:
            UnicodeSkip = value < 0 ? 0 : value;
            return;
        case 71:  // "lxoformatted": written by the engine's fourth release
            ProducerVersion = 4;
            return;
        default:
            break;
    }
    // The order of the handlers is part of the behaviour: each returns true when it has used the
    // word, and the rest are not asked. Font and colour words come first, since the two tables
    // accept nothing else.
    if (FontColourAction(code, value)) return;
    // Other words have no effect in the font and colour tables.
    const uint8_t state = Top()->FState;
    if (state == RTFState::FontTable || state == RTFState::ColorTable) return;
    if (StyleAction(code, value) || FieldAction(code, value)) return;
    if (PictureAction(code, value) || DocumentAction(code, value, section)) return;
    // While a style is being defined, a character word changes the style and does not reach the
    // text attributes.
    if (FDefStyle && DefinedStyleCharAction(code, value)) return;
    if (CharacterAction(code, value)) return;
    if (ParagraphAction(code, value)) return;
    TableAction(code, value);
}

// ---- The character sink ----

void TLXORTFReader::PutChar(int32_t code, bool unicode) {
    const uint8_t state = Top()->FState;
    // A level text keeps its placeholders, 0 among them.
    if (state == RTFState::LevelText) {
        LevelTextChar(code);
        return;
    }
    switch (state) {
        case RTFState::BinData:
            // One byte per character.
            if (code > 255) throw platform::Exception("Range check error");
            WriteByteTo(*FBinVar, code);
            return;
        case RTFState::ExtraData:
            if (platform::TMemoryStream* extra = FPict->ExtraData()) WriteByteTo(*extra, code);
            return;
        case RTFState::ObjectData:
            WriteByteTo(FObjectData, code);
            return;
        default:
            break;
    }
    // This test comes after the binary sinks and the level text, for which 0 is a valid value. In
    // other states a zero character is dropped.
    if (code == 0) return;
    if (FMergePending && state != RTFState::FieldParam && MergeDelimiter(code)) return;
    if (state == RTFState::FieldInst) {
        if (FFieldTarget) FFieldTarget->AddChar(static_cast<uint8_t>(code));
        return;
    }
    if (state == RTFState::KeptListText) {
        QueueChar(static_cast<char16_t>(code));
        return;
    }
    if (state == RTFState::FontTable) {
        FontTableChar(code, unicode);
    } else if (state == RTFState::ColorTable) {
        ColourTableChar(code);
    } else if (IsTextState(state)) {
        // The last argument is true only in the plain text state, so the Windows-1252 table is not
        // used for the other text states.
        AddText(code, unicode, state == RTFState::Text);
        if (state == RTFState::Text) {
            FDelimiterObj = nullptr;
            // Only a picture right after an engine object is its copy.
            FPictureRead = false;
        }
    } else if (IsMainBufferState(state) || IsSecondaryBufferState(state)) {
        TLXOStringBuilderReadRTF* buffer =
            IsMainBufferState(state) ? FMainBuffer.get() : FSecondBuffer.get();
        if (unicode || code > 255)
            buffer->AddWideChar(static_cast<char16_t>(code));
        else
            buffer->AddChar(static_cast<uint8_t>(code));
    }
}

void TLXORTFReader::AddText(int32_t code, bool unicode, bool windows1252) {
    // Of the control characters only a tab and a line break ("\line") are
    // text; a form feed or carriage return given by "\u" or "\'" would
    // read back from plain text as a page or paragraph break.
    if (code < 32 && code != 9 && code != 10) return;
    if (!CurrentParagraph()) return;
    // The validity of a code page is asked only when it changes, not for each character. Mac
    // Japanese is read as Shift-JIS where the system does not have it.
    if (CurrentCodePage != FCheckedCodePage) {
        FCheckedCodePage = CurrentCodePage;
        FReadCodePage = CurrentCodePage;
        if (FReadCodePage == kMacJapanese && !platform::IsValidCodePage(kMacJapanese))
            FReadCodePage = kShiftJIS;
        FCodePageKnown =
            FReadCodePage >= 0 && platform::IsValidCodePage(static_cast<uint32_t>(FReadCodePage));
    }
    if (windows1252 && CurrentCodePage == 1252 && code >= 128 && code <= 255) {
        // In Windows-1252 text "\'93" is byte 147 and comes out as U+201C; taken as it stands it
        // would be a control character.
        AppendChar(Windows1252(static_cast<uint8_t>(code)));
    } else if (unicode || CurrentCodePage == 0 || CurrentCodePage == 1252 || code > 255 ||
               !FCodePageKnown) {
        // A code page that does not exist takes the bytes as they are.
        AppendChar(static_cast<char16_t>(code));
    } else {
        // The remaining bytes belong to another known code page. In a double-byte one a character
        // may need two calls, which is why PushGroup and PopGroup drop a waiting lead byte.
        AppendCodePageChar(static_cast<uint8_t>(code), FReadCodePage);
    }
}

}  // namespace richtext
