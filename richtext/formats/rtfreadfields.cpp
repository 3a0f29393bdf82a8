// RTF fields, bookmarks and footnotes: a field's instruction is collected
// by its group's field builder and becomes single text objects or pairs of
// an opening and a closing object around the result text; merge-field
// delimiters typed as text are taken back; the engine's own objects are
// paired again by their open and close tags.
#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

namespace Act {
// Codes handled by FieldAction. The tags and parameters arrive before the object they belong to
// exists, so they are parked in members until the field ends.
constexpr int32_t OpenTag = 281, CloseTag = 282, IParam = 283, FrameParam = 328;
constexpr int32_t ModeParam = 329;
}  // namespace Act

constexpr int32_t kFieldCapacity = 300;

// The low byte of every character, as the builder keeps 8-bit text.
std::string Narrow(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    // Characters above 0xFF lose their high byte: U+0141 comes out as 0x41, 'A'. Keywords and
    // delimiters compared after this call have to fit in one byte.
    for (char16_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

// Only a to z are changed, so bytes above 127 in the builder's 8-bit text pass through untouched,
// whatever the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Drops every double quote, inner ones too, not just a surrounding pair.
std::string WithoutQuotes(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '"') out += c;
    return out;
}

// The comparison is exact, so callers pass the word through Upper first. For these words
// FieldResult makes no object: FieldEnd makes it once the result text is complete and stores that
// text as Params.
bool IsPageWord(const std::string& w) {
    return w == "PAGE" || w == "NEXTPAGE" || w == "PRIORPAGE" || w == "PARNUM" || w == "NUMPAGES" ||
           w == "DATE" || w == "TIME";
}

// The hyperlink target and its switch: a first argument of two characters
// beginning with a backslash gives 1000 + the code of its second character
// and the target follows it.
// An empty address before the switch ('HYPERLINK "" \l "top"', as
// contents and cross-references are written) is the same link.
std::string HyperlinkTarget(TLXOStringBuilder* builder, int32_t& cParam) {
    // Arguments are read from the builder's current position, so the caller has to take the field
    // word with GetFirstWord before calling this.
    std::string a = Narrow(builder->GetNextArgument());
    cParam = 0;
    if (a.empty()) {
        // The position is kept so that an argument which turns out not to be a switch can be
        // handed back by restoring ReadPos. The empty address is then returned with cParam 0.
        const int32_t from = builder->ReadPos;
        std::string next = Narrow(builder->GetNextArgument());
        if (next.size() == 2 && next[0] == '\\')
            a = next;
        else
            builder->ReadPos = from;
    }
    if (a.size() == 2 && a[0] == '\\') {
        // For \l "top" the code of 'l' is 108, so cParam becomes 1108 and the next argument, top,
        // is the target. The cast to uint8_t keeps codes above 127 from turning negative.
        cParam = static_cast<uint8_t>(a[1]) + 1000;
        a = Narrow(builder->GetNextArgument());
    }
    return a;
}

void MarkEditable(TLXOTextObj* obj) {
    if (obj) obj->Mode.Include(TLXOTextObjMode::lxomEditable);
}

}  // namespace

// Puts the field state back to its start values. FFieldTarget and FDelimiterObj are plain pointers
// to things made while reading, so they must not outlive the text they were set for.
void TLXORTFReader::ResetFields() {
    FFieldTarget = nullptr;
    FMergePending = false;
    FDelimiterObj = nullptr;
    FMergeClosed = false;
    FFieldIParam = FFieldFrame = FFieldMode = 0;
    FOpenTag = FCloseTag = 0;
    FPairs = std::make_unique<TLXOTextObjList>();
    FFormName.clear();
    FFormDefault.clear();
    FFormFormat.clear();
    FBookmarkEnd = false;
    FPendingBookmarks.clear();
}

// Returns true when the code belongs to fields, even if its value is dropped, and false to leave
// it to the caller. Nothing is inserted here; FieldEnd and EngineObjectEnd use the parked values.
bool TLXORTFReader::FieldAction(int32_t code, int32_t value) {
    switch (code) {
        case Act::OpenTag:
            FOpenTag = value;
            // Open and close tags exclude each other and the later one wins: 281 with 5 followed
            // by 282 with 7 leaves FOpenTag 0 and FCloseTag 7. EngineObjectEnd tests the close tag
            // first.
            FCloseTag = 0;
            return true;
        case Act::CloseTag:
            FCloseTag = value;
            FOpenTag = 0;
            return true;
        case Act::IParam:
            FFieldIParam = value;
            return true;
        case Act::FrameParam:
            FFieldFrame = value;
            return true;
        case Act::ModeParam:
            FFieldMode = value;
            return true;
        case 546:  // "ffmaxlen"
        case 547:  // "fldedit"
        case 548:  // "inspnt"
        case 549:  // "inaut"
            // These words are accepted without effect; their values are not kept.
            return true;
        default:
            return false;
    }
}

// Sets the state of the current group and prepares the buffer or builder that collects its text.
// EndFieldDestination later acts on that state. Returns false for codes that do not concern
// fields, bookmarks or footnotes.
bool TLXORTFReader::BeginFieldDestination(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    // Taken before any SetState below, because "fldinst" and "lxofldparam" count only where the
    // group was already in a field.
    const uint8_t state = top->FState;
    switch (code) {
        case 9: {  // "field", "formfield"
            // A "formfield" word inside a group whose field is already open belongs to that field.
            // It only raises the kind to 2 and must not get a second builder.
            if (top->FFieldOpen && value == 2) {
                if (TLXOStringBuilderReadRTF* b = top->FieldBuilder()) b->FFieldKind = 2;
                return true;
            }
            // A form name left from an earlier field must not be given to this one.
            FFormName.clear();
            top->SetState(RTFState::Field);
            ClearBuffer(FMainBuffer.get());
            // One stack level holds one builder. A nested field has to stand in a group of its
            // own.
            if (top->FFieldBuilder) throw platform::Exception("Fields are nested on same level");
            top->FFieldBuilder =
                std::make_shared<TLXOStringBuilderReadRTF>(kFieldCapacity, CodePage);
            // Kind 2 marks a form field, whose merge-field objects are made editable by
            // FieldResult and MergeFieldEnd.
            top->FFieldBuilder->FFieldKind = value == 2 ? 2 : 1;
            // Tag 0 means that no opening object has been made yet. FieldResult and MergeDelimiter
            // store the opening's tag here, and the code run at the field's end gives the same tag
            // to the closing object.
            top->FFieldBuilder->Tag = 0;
            top->FFieldOpen = 1;
            return true;
        }
        case 11:  // "fldinst", "lxofldinst"
            if (state == RTFState::Field && top->FieldBuilder()) {
                top->SetState(RTFState::FieldInst);
                // The instruction is directed to the field's builder instead of the main buffer.
                // The release flag is set on the same level that redirects the target.
                FFieldTarget = top->FieldBuilder();
                top->FReleaseTarget = 1;
            } else {
                top->SetState(RTFState::Skipped);
            }
            return true;
        case 12:  // "lxofldparam"
            if (state == RTFState::Field) {
                top->SetState(RTFState::FieldParam);
                // The parameter text is collected in the main buffer, where FieldResult finds it:
                // as Params of a merge field, or in front of the result of a page field.
                ClearBuffer(FMainBuffer.get());
            } else {
                top->SetState(RTFState::Skipped);
            }
            return true;
        case 17:  // "fldrslt"
            FieldResult();
            return true;
        case 27:  // "footnote"
            top->SetState(RTFState::Footnote);
            ClearBuffer(FMainBuffer.get());
            return true;
        case 30:  // "bkmkstart"
        case 31:  // "bkmkend"
            if (Options.NoBookmarks) {
                // With NoBookmarks the group is skipped, so the name does not end up in the text
                // either.
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::Bookmark);
            ClearBuffer(FMainBuffer.get());
            // Remembered until the group closes, since the name is complete only then. EndBookmark
            // reads it to choose between an opening and a closing object.
            FBookmarkEnd = code == 31;
            return true;
        case 71:  // "ffname"
        case 72:  // "ffdeftext"
        case 73:  // "ffformat"
            ClearBuffer(FSecondBuffer.get());
            // Code 71 gives FormName, 72 FormName + 1 and 73 FormName + 2, so the states FormName,
            // FormDefault and FormFormat have to keep consecutive values in this order.
            top->SetState(static_cast<uint8_t>(RTFState::FormName + (code - 71)));
            (code == 71 ? FFormName : code == 72 ? FFormDefault : FFormFormat).clear();
            return true;
        default:
            return false;
    }
}

// Runs the closing step for the state a group ended in. FieldEnd looks for the builder in
// Top()->FFieldBuilder, so at this call Top() has to be the level that opened the field.
void TLXORTFReader::EndFieldDestination(uint8_t closingState, uint8_t parentState) {
    (void)parentState;
    switch (closingState) {
        case RTFState::Field:
            FieldEnd();
            break;
        case RTFState::FieldInst:
            if (TLXOStringBuilderReadRTF* b = Top()->FieldBuilder())
                if (Narrow(b->GetFirstWord()) == "MERGEFIELD") FMergePending = true;
            break;
        case RTFState::Footnote:
            InsertFootnote();
            break;
        case RTFState::Bookmark:
            EndBookmark();
            break;
        case RTFState::FormName:
        case RTFState::FormDefault:
        case RTFState::FormFormat:
            (closingState == RTFState::FormName      ? FFormName
             : closingState == RTFState::FormDefault ? FFormDefault
                                                     : FFormFormat) = FSecondBuffer->GetString();
            ClearBuffer(FSecondBuffer.get());
            break;
        default:
            break;
    }
}

// Decides by the field word what happens before the result text is read. Paired objects are opened
// here and leave their tag in the builder for FieldEnd. Fields that become a single object switch
// to FieldResult, so their result is collected instead.
void TLXORTFReader::FieldResult() {
    FMergePending = false;
    TLXORTFReaderStack* top = Top();
    TLXOStringBuilderReadRTF* builder = top->FieldBuilder();
    if (top->FState != RTFState::Field || !builder) {
        // A result without a field around it is kept as ordinary text.
        top->SetState(RTFState::Text);
        return;
    }
    const std::string w = Upper(Narrow(builder->GetFirstWord()));
    if (IsPageWord(w) || w == "SYMBOL") {
        // "lxofldparam" text read before stays in front of the result.
        top->SetState(RTFState::FieldResult);
    } else if (w == "PAGEREF") {
        top->SetState(RTFState::FieldResult);
        // Unlike the page fields, a reference takes the result text alone, so text collected
        // earlier is dropped first.
        ClearBuffer(FMainBuffer.get());
    } else if (w == "HYPERLINK") {
        EnsureParagraph();
        int32_t cParam = 0;
        const std::string target = HyperlinkTarget(builder, cParam);
        if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjHyperlink, "HYPERLINK",
                                                target, true, false)) {
            obj->CParam = cParam;
            // If no object was made the tag stays 0, and FieldEnd then makes no closing link.
            builder->Tag = obj->NewTag();
        }
    } else if (w == "MERGEFIELD" || w == "FORMTEXT") {
        const bool form = w == "FORMTEXT";
        if (!Options.NoMergeFields) {
            EnsureParagraph();
            // The name has to be taken before GetRemainder, which returns what is left after it.
            const std::string name = Narrow(builder->GetNextWord());
            const std::string rest = builder->GetRemainder();
            if (TLXOTextObj* obj =
                    InsertTextObject(TLXOTextObjType::lxoobjMergeField, name, rest, true, false)) {
                if (form || builder->FFieldKind == 2) MarkEditable(obj);
                // Text of an "lxofldparam" group is the first choice for Params; a form's
                // non-empty default text replaces it below.
                obj->SetParams(FMainBuffer->GetString());
                builder->Tag = obj->NewTag();
                if (form) {
                    if (!FFormName.empty()) obj->SetName(FFormName);
                    if (!FFormDefault.empty()) obj->SetParams(FFormDefault);
                }
            }
            // FORMTEXT counts as a form field even without a "formfield" word, so that
            // MergeFieldEnd marks the closing object editable as well.
            if (form) builder->FFieldKind = 2;
        }
        // The form values serve one field only. They are cleared even when NoMergeFields kept the
        // object from being made, or the next form field would inherit them.
        if (form) {
            FFormName.clear();
            FFormDefault.clear();
            FFormFormat.clear();
        }
    } else if (w == "TOC") {
        if (!Options.NoMergeFields) {
            EnsureParagraph();
            if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjMergeField, "__TOC__",
                                                    builder->GetRemainder(), true, false))
                builder->Tag = obj->NewTag();
        }
    } else if (w == "INCLUDEPICTURE") {
        EnsureParagraph();
        const std::string name = platform::Trim(Narrow(builder->GetNextWord()));
        TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjImage, name, std::string(), false, false);
        if (obj) LinkPicture(obj, name, builder->GetRemainder());
        top->SetState(RTFState::FieldResult);
        ClearBuffer(FMainBuffer.get());
        // The object stands in the text already, while its result is still to come. FieldEnd sees
        // the pending object, gives it the collected text and does not make a second one.
        FMainBuffer->FPendingObject = obj;
    } else {
        // Every other word becomes a single object named after the word, with its arguments as
        // content and the result text as later Params.
        EnsureParagraph();
        TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjTextObject, w,
                                            builder->GetRemainder(), false, false);
        top->SetState(RTFState::FieldResult);
        ClearBuffer(FMainBuffer.get());
        FMainBuffer->FPendingObject = obj;
    }
}

// Finishes a field in one of three ways: completes the object FieldResult left pending, closes the
// pair it opened, or makes the object now, as for page fields and fields that had no result.
void TLXORTFReader::FieldEnd() {
    FMergePending = false;
    if (TLXOTextObj* pending = FMainBuffer->FPendingObject) {
        pending->SetParams(FMainBuffer->GetString());
        // A value the object already has wins over the parked one.
        if (pending->IParam == 0 && FFieldIParam != 0) pending->IParam = FFieldIParam;
        ApplyObjectFlags(FFieldFrame, FFieldMode, pending);
        // Cleared so that the next field does not take over these parameters.
        FFieldIParam = FFieldFrame = FFieldMode = 0;
        FMainBuffer->FPendingObject = nullptr;
        return;
    }
    TLXOStringBuilderReadRTF* builder = Top()->FFieldBuilder.get();
    if (!builder) return;
    const std::string w = Upper(Narrow(builder->GetFirstWord()));
    // Made this late because the result is its Params: a PAGE field showing 12 gets "12", preceded
    // by any "lxofldparam" text.
    if (IsPageWord(w)) {
        EnsureParagraph();
        if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjTextObject, w,
                                                builder->GetRemainder(), false, false))
            obj->SetParams(FMainBuffer->GetString());
        ClearBuffer(FMainBuffer.get());
        return;
    }
    if (w == "SYMBOL") {
        EnsureParagraph();
        InsertTextObject(TLXOTextObjType::lxoobjTextObject, "SYMBOL", builder->GetRemainder(),
                         false, false);
        return;
    }
    if (w == "FORMCHECKBOX") {
        EnsureParagraph();
        InsertTextObject(TLXOTextObjType::lxoobjTextObject, "FORMCHECKBOX", std::string(1, '\xE0'),
                         false, false);
        return;
    }
    TLXOTextObj* made = nullptr;
    if (w == "INCLUDEPICTURE") {
        if (FPictureRead) {
            // The copy of the engine object read just before.
            FPictureRead = false;
            return;
        }
        // Reached when FieldResult left no pending picture, for instance because the field had no
        // result group.
        const std::string name = platform::Trim(Narrow(builder->GetNextWord()));
        EnsureParagraph();
        made = InsertTextObject(TLXOTextObjType::lxoobjImage, name, std::string(), false, false);
        if (made) {
            LinkPicture(made, name, builder->GetRemainder());
            AddObject(made);
        }
    } else if (w == "HYPERLINK") {
        // Closes the link only if an opening exists. The instruction is read a second time so that
        // both ends carry the same target and CParam, and the shared tag joins them.
        if (builder->Tag >= 1) {
            EnsureParagraph();
            int32_t cParam = 0;
            const std::string target = HyperlinkTarget(builder, cParam);
            made = InsertTextObject(TLXOTextObjType::lxoobjHyperlink, std::string(), target, true,
                                    true);
            if (made) {
                made->CParam = cParam;
                made->SetTag(builder->Tag);
            }
        }
    } else if (w == "TOC") {
        std::string rest = builder->GetRemainder();
        // The closing object gets the switches without the first \h: \o "1-3" \h becomes \o "1-3"
        // after trimming. The opening keeps the full text.
        const size_t h = rest.find("\\h");
        if (h != std::string::npos) rest.erase(h, 2);
        rest = platform::Trim(rest);
        if (builder->Tag != 0 && !Options.NoMergeFields) {
            EnsureParagraph();
            made = InsertTextObject(TLXOTextObjType::lxoobjMergeField, "__TOC__", rest, true, true);
            if (made) made->SetTag(builder->Tag);
        }
    } else if (w == "PAGEREF") {
        std::string name = builder->GetRemainder();
        // Keeps what stands before the first switch: in _Toc12 \h the backslash is at index 7, so
        // the first seven characters are taken and trimmed to _Toc12.
        const size_t slash = name.find('\\');
        if (slash != std::string::npos) name = platform::Trim(name.substr(0, slash));
        name = WithoutQuotes(name);
        EnsureParagraph();
        made = InsertTextObject(TLXOTextObjType::lxoobjReference, name, FMainBuffer->GetString(),
                                false, false);
        ClearBuffer(FMainBuffer.get());
    } else if (w == "MERGEFIELD" || w == "FORMTEXT") {
        // Here and for engine objects made stays null, so the parked IParam below goes only to
        // objects created directly in this method.
        MergeFieldEnd(builder);
    } else if (w == "LETTRIXOBJ") {
        EngineObjectEnd(builder);
    } else {
        EnsureParagraph();
        made = InsertTextObject(TLXOTextObjType::lxoobjTextObject, w, std::string(), false, false);
        if (made) {
            // Without a result group the object was not made earlier; its content is restored from
            // the arguments, if there are any.
            const std::string form = builder->GetRemainder();
            if (!form.empty()) made->ReadText(form);
        }
    }
    if (FFieldIParam != 0 && made) {
        made->IParam = FFieldIParam;
        // Both ends of a pair have to carry the same IParam, and the opening was made before this
        // point.
        if (TLXOTextObj* opening = made->FindOpening()) opening->IParam = FFieldIParam;
    }
    ApplyObjectFlags(FFieldFrame, FFieldMode, made);
    FFieldIParam = FFieldFrame = FFieldMode = 0;
}

void TLXORTFReader::MergeFieldEnd(TLXOStringBuilderReadRTF* builder) {
    // MergeDelimiter recognised this field as the second one of a pair of delimiters and its name
    // is already represented by the first object. The flag is used up here and nothing is
    // inserted.
    if (FMergeClosed) {
        FMergeClosed = false;
        return;
    }
    const std::string name = platform::Trim(Narrow(builder->GetNextWord()));
    const std::string rest = builder->GetRemainder();
    // Neither FieldResult nor MergeDelimiter opened the field, so the opening is made now and the
    // closing follows directly below.
    if (builder->Tag == 0 && !Options.NoMergeFields) {
        EnsureParagraph();
        if (TLXOTextObj* obj =
                InsertTextObject(TLXOTextObjType::lxoobjMergeField, name, rest, true, false))
            builder->Tag = obj->NewTag();
    }
    // A delimiter typed before the name takes its partner typed after it.
    TParagraph* cur = Current();
    // Only a real character may be taken back: the paragraph must not be empty and its last
    // position must not hold an object.
    if (FDelimiterObj && cur && cur->Count() > 0 && !cur->ObjectAt(cur->Count() - 1)) {
        const char16_t last = cur->Text()[static_cast<size_t>(cur->Count() - 1)];
        const std::string& open = FDelimiterObj->Params;
        // The partner has to match the stored opening: byte 0xAB (171) with 187, "<" with ">", "["
        // with "]". FDelimiterObj stays set, since MergeDelimiter may still compare a later field
        // with it.
        if ((open == "\xAB" && last == 187) || (open == "<" && last == '>') ||
            (open == "[" && last == ']'))
            cur->TakeLastChar(true, u' ');
    }
    // When the result ended in a table, the closing object needs a paragraph after it. The table
    // level is marked as no longer open, so that this new paragraph stands outside.
    if (cur && cur->ParType() == kParTypeTable) {
        if (TParagraph* p = NewParagraphAfter(cur)) SetCurrent(p);
        FPageBreakPending = false;
        TableStackEntry(TableLevel())->FTableOpen = 0;
    }
    // Tested only now, so that the delimiter and table steps above happen even when no merge
    // fields are made.
    if (Options.NoMergeFields) return;
    EnsureParagraph();
    if (TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjMergeField, name, rest, true, true)) {
        if (builder->FFieldKind == 2) MarkEditable(obj);
        obj->SetTag(builder->Tag);
    }
}

// Engine objects are written as separate fields. One with an open tag is remembered in FPairs, one
// with a close tag looks up its partner there, and one without tags is a single object.
void TLXORTFReader::EngineObjectEnd(TLXOStringBuilderReadRTF* builder) {
    EnsureParagraph();
    if (FCloseTag != 0) {
        // Searched from the end, so when a tag occurs twice the object opened last is closed
        // first. A close tag without a partner inserts nothing.
        for (int32_t e = FPairs->Count() - 1; e >= 0; --e) {
            if (FPairs->GetKey(e) != FCloseTag) continue;
            TLXOTextObj* opening = FPairs->GetItem(e);
            if (TLXOTextObj* closing = InsertTextObject(TLXOTextObjType::lxoobjCustom,
                                                        std::string(), std::string(), true, true)) {
                // The opening was inserted as a single object and becomes half of a pair only now
                // that its partner has come. Without a close tag it simply stays single.
                opening->Mode.Include(TLXOTextObjMode::lxomPaired);
                opening->Mode.Include(TLXOTextObjMode::lxomOpening);
                closing->SetTag(opening->NewTag());
                closing->SetObjType(opening->Type);
                closing->SetName(opening->Name);
            }
            // Removed from the list so that the same tag number can be used again by a later pair.
            FPairs->Delete(e);
            break;
        }
    } else if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjCustom, std::string(),
                                                   std::string(), false, false)) {
        const std::string form = builder->GetRemainder();
        if (!form.empty()) obj->ReadText(form);
        // Add gives the index of the new entry, which is then keyed by the open tag: an object
        // opened with 5 is found by a later close tag 5.
        if (FOpenTag != 0) FPairs->SetKey(FPairs->Add(obj), FOpenTag);
    }
    FOpenTag = FCloseTag = 0;
}

// Returns true when the character was taken as a delimiter and false when it has to remain text,
// which is the case without a field or when the field already has an opening object.
bool TLXORTFReader::MergeDelimiter(int32_t code) {
    FMergePending = false;
    TLXOStringBuilderReadRTF* builder = Top()->FieldBuilder();
    if (!builder || builder->Tag != 0) return false;
    const std::string name = platform::Trim(builder->GetRemainder());
    // The same name as the object opened by the previous delimiter: no second object is made, the
    // first becomes editable, and FMergeClosed tells MergeFieldEnd to skip this field.
    if (FDelimiterObj && platform::SameText(FDelimiterObj->Name, WithoutQuotes(name))) {
        MarkEditable(FDelimiterObj);
        FDelimiterObj = nullptr;
        FMergeClosed = true;
        return true;
    }
    FMergeClosed = false;
    // The delimiter is still consumed, so it does not show up as text when merge fields are
    // switched off.
    if (Options.NoMergeFields) return true;
    EnsureParagraph();
    if (TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjMergeField, name, std::string(), true, false)) {
        builder->Tag = obj->NewTag();
        // Params holds the delimiter as one byte, 171 as "\xAB", which is the form MergeFieldEnd
        // compares with. From 256 up only the low byte is kept.
        obj->SetParams(code < 256 ? std::string(1, static_cast<char>(code))
                                  : Narrow(std::u16string(1, static_cast<char16_t>(code))));
        FDelimiterObj = obj;
    }
    return true;
}

// Turns the collected note text into one footnote object. The buffer is cleared before the
// paragraph is checked, so a note without a paragraph is dropped and does not leak into later
// text.
void TLXORTFReader::InsertFootnote() {
    std::string note = FMainBuffer->GetString();
    ClearBuffer(FMainBuffer.get());
    // The break after the last paragraph ends the note, not a paragraph of it.
    while (note.size() >= 2 && note.compare(note.size() - 2, 2, "\r\n") == 0)
        note.resize(note.size() - 2);
    TParagraph* cur = Current();
    if (!cur) return;
    // The mark written before the note becomes its Params.
    const char16_t mark = cur->TakeLastChar(true, u' ');
    if (TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjFootnote, std::string(), note, false, false)) {
        // Spaces and control characters (codes up to 32) are not kept as a mark.
        if (mark > 32) obj->SetParams(Narrow(std::u16string(1, mark)));
    }
}

// Places the opening or closing bookmark object at the current position, or keeps it back when
// that position cannot hold text.
void TLXORTFReader::EndBookmark() {
    const std::string name = FMainBuffer->GetUnquoted();
    ClearBuffer(FMainBuffer.get());
    // A bookmark without a name could never be found: nothing is made.
    if (name.empty()) return;
    TParagraph* cur = Current();
    const TLXORTFReaderStack* top = Top();
    // Inside a table the paragraph must belong to a cell, by its parent or its cell state. Table
    // and row paragraphs themselves are refused.
    if (cur && !cur->IsTableOrRowPar() &&
        (!top->FInTable || cur->Parent() || cur->HasState(kParCell))) {
        InsertTextObject(TLXOTextObjType::lxoobjBookmark, name, std::string(), true, FBookmarkEnd);
        return;
    }
    // Before a row's first cell: the bookmark goes to the next paragraph.
    auto obj = std::make_unique<TLXOTextObj>();
    obj->SetObjType(TLXOTextObjType::lxoobjBookmark);
    obj->SetName(name);
    obj->Mode.Include(TLXOTextObjMode::lxomPaired);
    // The modes are set by hand because the object is not made by InsertTextObject. They have to
    // match the paired object inserted above, so that opening and closing bookmarks still find
    // each other.
    obj->Mode.Include(FBookmarkEnd ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening);
    // The list owns the object until AppendPendingBookmarks hands it to a paragraph. Order of
    // arrival is kept.
    FPendingBookmarks.push_back(std::move(obj));
}

void TLXORTFReader::AppendPendingBookmarks(TParagraph* p) {
    if (FPendingBookmarks.empty() || !p) return;
    std::vector<std::unique_ptr<TLXOTextObj>> list;
    // The member list is emptied before anything is appended, so each bookmark is delivered only
    // once.
    list.swap(FPendingBookmarks);
    // One attribute index, that of the current character format, serves all the waiting bookmarks.
    const uint32_t word = CharAttrs()->GetCharAttrIndex();
    // Ownership passes to the paragraph only when AppendObject reports an index of 0 or more. A
    // refused object stays with its unique_ptr and is deleted when the local list goes.
    for (auto& obj : list)
        if (p->AppendObject(obj.get(), word) >= 0) obj.release();
}

}  // namespace richtext
