// Mail merge: scanning a block for fields, asking the application for their
// values, inserting plain, wide, formatted, stream and object values, and
// the field commands of phases 0 and 1.
#include "richtext/model/mailmerge.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/system/sysutils.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// The paragraph codes the option bits copy.

TLXOFieldCommandHook& HookSlot() {
    // The slot is a function-local static, initialised on first use, so a hook may be installed
    // even while other units are still running their static initialisers. One slot serves the
    // whole process, and a later hook replaces the earlier one.
    static TLXOFieldCommandHook hook = nullptr;
    return hook;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::string_view p(prefix);
    return text.size() >= p.size() &&
           platform::SameText(std::string_view(text).substr(0, p.size()), p);
}

std::u16string Widen(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// Code by code from Lo to Hi: Target takes Source's value, or loses the code
// when Source has none.
void TakeCodes(TParagraph* target, const TLXOTextStyle* source, int32_t lo, int32_t hi) {
    // The loop counts in int32_t and narrows only at the calls, so an upper bound of 255 would
    // still end the loop; a uint8_t counter would wrap to 0.
    for (int32_t code = lo; code <= hi; ++code) {
        int32_t value = 0;
        if (source->FindAttr(static_cast<uint8_t>(code), value))
            target->SetAttr(static_cast<uint8_t>(code), value);
        else
            target->DeleteAttr(static_cast<uint8_t>(code));
    }
}

// Plain text as the trim and collapse options want it.
std::u16string Normalise(const std::u16string& text, uint32_t options) {
    // Every code below 33 counts as a blank here, control characters and line ends included. With
    // trim and collapse both set, "  a \t b " is first trimmed to "a \t b" and then becomes "a b".
    if (text.empty() || !(options & (kMergeTrim | kMergeCollapse))) return text;
    std::u16string s = text;
    if (options & kMergeTrim) {
        size_t from = 0, to = s.size();
        while (from < to && s[from] < 33) ++from;
        while (to > from && s[to - 1] < 33) --to;
        s = s.substr(from, to - from);
    }
    if (!(options & kMergeCollapse)) return s;
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        out += c;
        // The first blank of a run stays as it is and the blanks behind it are dropped. Codes 13
        // and 10 neither start a run nor are swallowed by one, so line breaks survive the
        // collapse.
        if (c < 33 && c != 13 && c != 10)
            while (i + 1 < s.size() && s[i + 1] < 33 && s[i + 1] != 13 && s[i + 1] != 10) ++i;
    }
    return out;
}

// The text between the first and the last double quote; empty without two.
std::string Dequote(const std::string& text) {
    // Searching from both ends keeps inner quotes: "a "b" c" in outer quotes gives a "b" c. A
    // single quote makes both searches meet at the same place, which counts as no quoted text.
    const size_t first = text.find('"');
    const size_t last = text.rfind('"');
    if (first == std::string::npos || last <= first) return std::string();
    return text.substr(first + 1, last - first - 1);
}

// The closing object of a field: the next closing object of the same kind
// and pair tag after the opening one, and its place; nil when none.
TLXOTextObj* ClosingOf(const TLXOTextObj* opening, TParagraph*& par, int32_t& pos) {
    par = opening->Paragraph();
    // The search starts one place behind the opening object and at place 0 in each following
    // paragraph. When nothing matches, Par has run off the end and is nil, so callers must test
    // the result before they use Par and Pos.
    pos = par ? opening->GetCharPos() + 1 : 0;
    for (; par; par = par->NextPar(), pos = 0)
        for (; pos < par->Count(); ++pos) {
            TLXOTextObj* obj = par->ObjectAt(pos);
            if (obj && obj->HasMode(TLXOTextObjMode::lxomClosing) && obj->Type == opening->Type &&
                obj->Tag == opening->Tag)
                return obj;
        }
    return nullptr;
}

bool ValueIsNull(const TLXOMMInsertTextContents& c) {
    // An undefined value counts as null as well; a zero value does not, so it can still be
    // inserted.
    return c.ValueState == kValueUndefined || c.ValueState == kValueNull;
}

// The condition "?name=value" or "?name#value" against the contents.
bool TestCondition(const TLXOMMInsertTextContents& c, bool equals, const std::string& value) {
    // A quoted value is compared with the text the application gave. Without an answer the two
    // count as different, so "=" fails and "#" holds.
    if (!value.empty() && value[0] == '"') {
        if (c.ReplaceMode == kReplaceNone) return !equals;
        const bool same = platform::AnsiSameText(c.GetText(), Dequote(value));
        return equals == same;
    }
    // Unquoted words test ValueState, not the text. For "?City#null" with a given value, Equals is
    // false and ValueIsNull is false, so the condition holds. An unknown word fails with either
    // operator, which makes Fill skip the field.
    const std::string word = platform::LowerCase(value);
    if (word == "null") return equals == ValueIsNull(c);
    if (word == "zero") return equals == (c.ValueState == kValueZero);
    if (word == "defined") return equals == (c.ValueState != kValueUndefined);
    return false;
}

void PlaceCaret(TLXORTFDataCursor* cursor, TParagraph* par, int32_t pos) {
    cursor->HideSelection();
    // MoveTo may refuse a place or settle on another one, so the result is checked. The fallback
    // below sets the caret fields directly, because the inserts that follow work from CaretPar and
    // CaretPos and must land at this place.
    if (cursor->MoveTo(par, pos, false, false) && cursor->CaretPar == par &&
        cursor->CaretPos == pos)
        return;
    cursor->Block = par->Block();
    cursor->CaretPar = par;
    cursor->CaretPos = std::clamp(pos, 0, par->Count());
}

// Deletes the selected text (the field text until a command took it).
void DeleteSelected(TLXORTFDataCursor* cursor) {
    if (!cursor->HasSelection(true)) return;
    // Both ends are read before the selection is hidden, since they are taken from the selection.
    // The caret is then put back at the start, where the replacing text goes in.
    int32_t startPos = 0, endPos = 0;
    TParagraph* start = cursor->GetSelStart(startPos);
    TParagraph* end = cursor->GetSelEnd(endPos);
    cursor->HideSelection();
    TLXORTFDataCollection* doc = cursor->Document();
    cursor->DeleteText(start, startPos, true, doc && doc->MergeRecordsUndo(), endPos, end);
    PlaceCaret(cursor, start, startPos);
}

// Inserts at the caret with Entry; the caret moves behind the text.
void InsertAtCaret(TLXORTFDataCursor* cursor, const std::u16string& text,
                   const TLXOCharAttrEntry& entry) {
    TParagraph* par = cursor->CaretPar;
    if (!par || text.empty()) return;
    // The caret place may be out of date after earlier edits, so it is clamped to the paragraph
    // before it is used as an insert position.
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    par->InsertTextWithEntry(pos, text, entry);
    // Both flags are set by hand because the text goes straight into the paragraph and not through
    // an editing command of the cursor.
    par->State().Include(kParChanged);
    par->State().Include(kParLinesOutdated);
    cursor->CaretPos = pos + static_cast<int32_t>(text.size());
}

// One end of the hyperlink pair around a value, at the caret.
void InsertLinkEnd(TLXORTFDataCursor* cursor, const TLXOMMInsertTextContents& c, bool closing,
                   int32_t tag) {
    TParagraph* par = cursor->CaretPar;
    if (!par) return;
    // The link object takes the attributes of the character before the caret, or of the one at the
    // caret when it stands at 0. Within a field the opening object lies before the caret, so the
    // first case applies.
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    TLXOTextObj* obj = par->InsertNewObject(pos, TLXOTextObjType::lxoobjHyperlink,
                                            par->WordAt(pos > 0 ? pos - 1 : pos), closing, true);
    if (!obj) return;
    // Both ends get the same tag. ClosingOf pairs objects by type and tag, so a closing end with
    // another tag would not be found for its opening one.
    obj->Tag = tag;
    obj->SetSource(c.Hyperlink);
    obj->SetName(c.HyperlinkName);
    cursor->CaretPos = pos + 1;
}

// The after-load call-back: the paragraph options applied to a loaded value
// before it is merged.
void ApplyParagraphOptions(TLXOMMInsertTextContents* c, TLXORTFDataBlock* loaded) {
    // The options work in two directions: the first part copies settings from the loaded value to
    // the paragraph that holds the field, the last part copies that paragraph's settings onto the
    // loaded ones. It has to run before the merge, while the loaded block still stands alone.
    TParagraph* merge = c->MergePar;
    TParagraph* first = loaded ? loaded->FirstPar : nullptr;
    if (!merge || !first) return;
    const uint32_t opt = c->Options;
    const auto takeStyle = [&] {
        // Style 0 in the loaded text is not taken over, so the paragraph then keeps the style it
        // has.
        if (!(opt & kMergeKeepStyle) && first->StyleID() != 0) merge->SetStyleID(first->StyleID());
    };
    if (opt & kMergeSetParAttr) {
        TakeCodes(merge, first, 1, (opt & kMergeAllParCodes) ? kAttrLastBoxCode : kAttrLastParCode);
        if (!(opt & kMergeNoTabs)) merge->AssignTabs(first);
        takeStyle();
    } else if (opt & kMergeSetParAttrAfterBlanks) {
        // The loaded settings are taken only when nothing but blanks stands before the field. With
        // "Dear " in front of it the paragraph keeps its own settings; with a tab in front it
        // takes the loaded ones.
        bool onlyBlanks = true;
        for (int32_t i = 0; i < std::min(c->MergePos, merge->Count()); ++i)
            if (merge->Text()[i] >= 33) onlyBlanks = false;
        if (onlyBlanks) {
            if (!(opt & kMergeNoTabs)) merge->AssignTabs(first);
            int32_t flags = 0;
            // A paragraph that has border flags of its own keeps its box codes unless all codes
            // were asked for. It then takes the plain paragraph codes and, separately, the two
            // keep codes below when the loaded text has them.
            if ((opt & kMergeAllParCodes) || !merge->FindAttr(AttrCode::BorderFlags, flags)) {
                TakeCodes(merge, first, 1, kAttrLastBoxCode);
            } else {
                TakeCodes(merge, first, 1, kAttrLastParCode);
                for (uint8_t code : {AttrCode::ParKeep, AttrCode::ParKeepN}) {
                    int32_t value = 0;
                    if (first->FindAttr(code, value)) merge->SetAttr(code, value);
                }
            }
            takeStyle();
        }
    }
    if (!(opt & (kMergeKeepParAttr | kMergeKeepCharAttr))) return;
    // The range picks what the loaded paragraphs take from the merge paragraph: character codes,
    // paragraph codes or both, depending on which of the two keep options are set.
    int32_t lo = 1, hi = kAttrLastParCode;
    if (!(opt & kMergeKeepCharAttr)) lo = kAttrLastCharCode + 1;
    if (!(opt & kMergeKeepParAttr)) hi = kAttrLastCharCode + 1;
    TLXORTFProps* props = loaded->Props();
    // Characters refer to their attributes by an index into a cache, so the attributes of the
    // field's first character are entered in the cache of the loaded block's own properties before
    // any character can point to them.
    const uint32_t firstWord =
        props ? static_cast<uint32_t>(props->AttrCache().AddEntry(c->FirstAttr)) : 0;
    for (TParagraph* p = first; p; p = p->NextPar()) {
        if (p->ParType() != kParTypeDiv) continue;
        TakeCodes(p, merge, lo, hi);
        if (opt & kMergeKeepStyle) p->SetStyleID(merge->StyleID());
        if (opt & kMergeKeepCharAttr)
            for (int32_t i = 0; i < p->Count(); ++i) p->SetWordAt(i, firstWord);
    }
}

}  // namespace

// ---- Contents ----

TLXOMMInsertTextContents::TLXOMMInsertTextContents(TLXORTFDataCollection* document,
                                                   TLXORTFDataBlock* block)
    : platform::TComponent(nullptr),
      Document(document),
      Block(block),
      FAttributes(std::make_unique<TLXOStoredCharAttrInterface>(document)) {}

TLXOMMInsertTextContents::~TLXOMMInsertTextContents() = default;

void TLXOMMInsertTextContents::Clear() {
    // One contents object serves the whole run, so Fill calls this before each field. An owned
    // object that was given but not inserted is freed here, while FObject, which may point to a
    // borrowed one, is just set to nil.
    ReplaceMode = kReplaceNone;
    FStream.reset();
    FOwnedObject.reset();
    FObject = nullptr;
    Text.clear();
    Name.clear();
    Command.clear();
    DisplayName.clear();
    MergePar = nullptr;
    MergePos = 0;
    Options = 0;
    IParam = 0;
    CurrentObject = nullptr;
    CurrentTextObject = nullptr;
    OpeningObject = nullptr;
    ClosingObject = nullptr;
}

void TLXOMMInsertTextContents::SetObject(TLXOObject* obj) {
    // An object without an owner list is taken over and freed by the contents unless InsertValue
    // passes it on; one that has an owner list is merely borrowed. Giving the same object again
    // leaves ownership unchanged, so it is not freed while still in use.
    if (obj != FObject) {
        FOwnedObject.reset();
        FObject = obj;
        if (obj && !obj->OwnerList()) FOwnedObject.reset(obj);
    }
    ReplaceMode = obj ? kReplaceObject : kReplaceNone;
    Modified = true;
}

void TLXOMMInsertTextContents::SetText(const std::string& text) {
    Text = text;
    ReplaceMode = kReplaceText;
    Modified = true;
}

void TLXOMMInsertTextContents::SetWideText(const std::u16string& text) {
    WideText = text;
    ReplaceMode = kReplaceWideText;
    Modified = true;
}

void TLXOMMInsertTextContents::SetStream(platform::TStream& stream) {
    // The bytes are copied from the start of the source, whatever its position was, so the caller
    // may free its stream afterwards.
    if (!FStream) FStream = std::make_unique<platform::TMemoryStream>();
    FStream->Clear();
    stream.SetPosition(0);
    FStream->CopyFrom(stream, stream.Size());
    ReplaceMode = kReplaceStream;
    Modified = true;
}

void TLXOMMInsertTextContents::LoadTextFile(const std::string& fileName) {
    if (!FStream) FStream = std::make_unique<platform::TMemoryStream>();
    // The file's format is not decided here; InsertValue later loads the stream with the format
    // "AUTO".
    FStream->LoadFromFile(fileName);
    ReplaceMode = kReplaceStream;
    Modified = true;
}

bool TLXOMMInsertTextContents::LoadImage(const std::string& fileName, int32_t width,
                                         int32_t height) {
    if (!platform::FileExists(fileName)) return false;
    // A picture already in the field is loaded anew in place. Otherwise an object class is chosen
    // by the file extension, and the made object is freed by its unique_ptr when loading fails.
    TLXOObject* target = CurrentTextObject;
    std::unique_ptr<TLXOObject> made;
    if (!target) {
        const TLXOObjectClass* cls =
            FindObjectClassFor(Document, platform::ExtractFileExt(fileName));
        if (!cls) return false;
        made = cls->Create(Document);
        target = made.get();
        if (!target) return false;
    }
    if (!target->LoadFromFile(fileName)) return false;
    // A negative width or height keeps the size that the loaded picture brought along.
    if (width >= 0) target->WidthTW = width;
    if (height >= 0) target->HeightTW = height;
    if (target == CurrentTextObject && CurrentObject) {
        CurrentObject->SetWidth(target->WidthTW);
        CurrentObject->SetHeight(target->HeightTW);
    }
    // For a reused picture the contents now hold the field's own object. Fill recognises this and
    // leaves the field text alone, so the picture is not deleted together with the text it stands
    // in.
    SetObject(made ? made.release() : target);
    return true;
}

std::string TLXOMMInsertTextContents::GetText() const {
    if (ReplaceMode == kReplaceText) return Text;
    if (ReplaceMode == kReplaceWideText)
        return platform::WideToMultiByte(platform::CP_ACP, WideText);
    // Without a text value the result is the text now in the field, not the content of a given
    // stream or object.
    if (!OpeningObject) return std::string();
    return platform::WideToMultiByte(platform::CP_ACP, OpeningObject->GetEmbeddedText());
}

// ---- The merge ----

// One run of MergeText over a block.
class TMailMerge {
  public:
    TMailMerge(TLXORTFDataBlock* block, platform::TObject* sender, bool dontInsert, uint32_t flags,
               TLXOTextObjType typeFilter, std::unique_ptr<TLXOMMInsertTextContents> contents,
               const std::string& nameFilter, const std::string& commandFilter,
               const TLXOMailMergeGetTextEvent* event, const TLXOMailMergeGetTextEvent& callback)
        : FBlock(block),
          FDoc(block->Document()),
          FCursor(FDoc->Cursor()),
          FSender(sender),
          FDontInsert(dontInsert),
          FFlags(flags),
          FType(typeFilter),
          FContents(std::move(contents)),
          FNameFilter(nameFilter),
          FCommandFilter(commandFilter),
          FEvent(event),
          FCallback(callback) {}

    bool Run(TParagraph* fromPar, TParagraph* toPar);

  private:
    bool IsField(const TLXOTextObj* obj) const;
    // Fills the field that opens at (Par, Pos); Par and Pos become the place
    // where the scan goes on. False when the merge was aborted.
    bool Fill(TParagraph*& par, int32_t& pos);
    void Ask(const std::string& name);
    void InsertValue();
    void InsertPlain(const std::u16string& text);
    void LoadFormatted(platform::TStream& stream, const std::string& format);
    // Deletes a field object; its paragraph goes when emptied (and no cell;
    // with NeedsPrev only when it has a predecessor). Par and Pos become
    // the place after it.
    void RemoveObject(TLXOTextObj* obj, bool needsPrev, TParagraph*& par, int32_t& pos);
    bool RunHook(int32_t phase) {
        // No installed hook counts as nothing inserted. The hook works on the same contents and
        // cursor as Fill, so in phase 0 it can still change the value that is about to go in.
        TLXOFieldCommandHook hook = FieldCommandHook();
        return hook && hook(FBlock, phase, FContents.get(), FCursor);
    }

    TLXORTFDataBlock* FBlock;
    TLXORTFDataCollection* FDoc;
    TLXORTFDataCursor* FCursor;
    platform::TObject* FSender;
    bool FDontInsert;
    uint32_t FFlags;
    TLXOTextObjType FType;
    std::unique_ptr<TLXOMMInsertTextContents> FContents;
    std::string FNameFilter;
    std::string FCommandFilter;
    const TLXOMailMergeGetTextEvent* FEvent;
    // A reference, so the caller's event must outlive the run; MergeText meets this by running the
    // merge before it returns.
    const TLXOMailMergeGetTextEvent& FCallback;
    // Set when a value goes in or a hook reports an insertion. It is the result of the run, even
    // when a later field aborts it.
    bool FInserted = false;
};

bool TMailMerge::IsField(const TLXOTextObj* obj) const {
    if (!obj || !obj->HasMode(TLXOTextObjMode::lxomOpening) || obj->Type != FType) return false;
    if ((FFlags & kMergeOnlyMarked) && !obj->HasMode(TLXOTextObjMode::lxomMailMerge)) return false;
    // An empty filter lets each field pass. Trailing blanks are cut from the stored name only, so
    // a name filter with trailing blanks of its own would not match.
    if (!FNameFilter.empty() && !platform::SameText(platform::TrimRight(obj->Name), FNameFilter))
        return false;
    return FCommandFilter.empty() || platform::SameText(obj->GetSource(), FCommandFilter);
}

bool TMailMerge::Run(TParagraph* fromPar, TParagraph* toPar) {
    FCursor->HideSelection();
    TParagraph* par = fromPar ? fromPar : FBlock->FirstPar;
    int32_t pos = 0;
    while (par) {
        if (pos < par->Count()) {
            if (IsField(par->ObjectAt(pos))) {
                // Fill moves the place itself, normally behind the closing object, so fields
                // inside a value just inserted are not filled in turn. It may also leave Par nil,
                // which ends the scan.
                if (!Fill(par, pos)) break;
            } else {
                ++pos;
            }
            continue;
        }
        // ToPar is tested after its characters were scanned, so it belongs to the range. A nil
        // ToPar lets the scan run to the last paragraph.
        if (par == toPar) break;
        par = par->NextPar();
        pos = 0;
    }
    return FInserted;
}

void TMailMerge::Ask(const std::string& name) {
    // The environment's event is asked first and the caller's callback second, on the same
    // contents, so the callback sees the first answer and may replace it.
    if (FEvent && *FEvent) (*FEvent)(FSender, name, FContents.get());
    if (FCallback) FCallback(FSender, name, FContents.get());
}

bool TMailMerge::Fill(TParagraph*& par, int32_t& pos) {
    TLXOMMInsertTextContents& c = *FContents;
    TLXOTextObj* opening = par->ObjectAt(pos);
    c.Clear();
    TLXORTFProps* props = par->Props();
    TLXOCharAttrEntry first;
    // Only the index part of the word is compared below, so characters that differ just in the
    // other bits still count as having the same attributes.
    const uint32_t firstIndex = par->WordAt(pos) & kAttrWordIndexMask;
    if (props) props->AttrCache().GetEntry(firstIndex, first);
    c.FirstAttr = first;
    c.Attributes()->SetEntry(first);
    c.SameAttr = true;
    c.MergePar = par;
    c.MergePos = pos;
    TParagraph* cpar = nullptr;
    int32_t cpos = 0;
    TLXOTextObj* closing = ClosingOf(opening, cpar, cpos);
    if (!closing) {
        // Not filled without its closing object.
        ++pos;
        return true;
    }
    // The field text: its attributes and the first object in it.
    for (TParagraph* p = par; p; p = p->NextPar()) {
        // Only characters strictly between the two objects are visited. With the opening object at
        // 3 and the closing one at 8 in the same paragraph, the places are 4 to 7.
        const int32_t from = p == par ? pos + 1 : 0;
        const int32_t to = p == cpar ? cpos : p->Count();
        for (int32_t i = from; i < to; ++i) {
            if ((p->WordAt(i) & kAttrWordIndexMask) != firstIndex) c.SameAttr = false;
            TLXOTextObj* obj = p->ObjectAt(i);
            // Just the first object in the field is kept. LoadImage loads into its picture, and
            // the check for the field's own picture compares against it.
            if (obj && !c.CurrentObject) {
                c.CurrentObject = obj;
                c.CurrentTextObject = obj->GetObject();
            }
        }
        if (p == cpar) break;
    }
    FCursor->HideSelection();
    PlaceCaret(FCursor, par, pos + 1);
    // The field text becomes the selection. Whichever step first has something to insert, a
    // command or the value, removes it through DeleteSelected; if none does, it stays.
    FCursor->BeginSelectionAt(par, pos + 1);
    FCursor->SelectTo(cpar, cpos, false);
    c.OpeningObject = opening;
    c.ClosingObject = closing;
    c.Name = platform::TrimRight(opening->Name);
    c.Command = opening->GetSource();
    c.IParam = opening->IParam;
    c.InsertPointChar = opening->Class.size() == 1 ? Widen(opening->Class)[0] : char16_t{171};
    // The defaults mean a given value without content. An application that does not answer
    // therefore leaves the field text in place.
    c.ReplaceMode = kReplaceNone;
    c.ValueState = kValueGiven;
    c.MergePar = par;
    bool skipped = false;
    {
        // The field text is locked while the application is asked.
        struct Lock {
            // A guard object, so the lock is lifted even when the application's event throws.
            TLXOTextObj* obj;
            ~Lock() { obj->Mode.Exclude(TLXOTextObjMode::lxomTextLocked); }
        } lock{opening};
        opening->Mode.Include(TLXOTextObjMode::lxomTextLocked);
        if (platform::TStringList* extra = opening->Extra()) {
            for (int32_t i = 0; i < extra->Count() && !skipped; ++i) {
                const std::string line = extra->Strings(i);
                if (line.empty() || line[0] != '?') continue;
                // The first "=" or "#" after the question mark splits the line: "?Country = null"
                // gives the name "Country" and the value "null". Lines without an operator or a
                // value are ignored.
                const size_t op = line.find_first_of("=#", 1);
                if (op == std::string::npos) continue;
                const std::string name = platform::Trim(line.substr(1, op - 1));
                const std::string value = platform::Trim(line.substr(op + 1));
                if (value.empty()) continue;
                // Each condition asks for its own name with an undefined value to start from. All
                // conditions must hold; the first that fails ends the loop.
                c.ReplaceMode = kReplaceNone;
                c.ValueState = kValueUndefined;
                Ask(name);
                if (!TestCondition(c, line[op] == '=', value)) skipped = true;
            }
        }
        // Answers to the conditions must not pass for the field's value, so mode and state are
        // reset before the real question. The field itself is asked for even when a condition
        // failed, though its answer is then not inserted.
        c.ReplaceMode = kReplaceNone;
        c.ValueState = kValueGiven;
        Ask(c.Name);
    }
    // The application can stop the merge from its event. This is tested before any edit, so the
    // current field keeps its text, while fields filled earlier stay filled.
    if (FDoc->AbortMailMerge) return false;
    // Edits move characters between paragraphs and make their objects anew:
    // the closing object is looked up again after each.
    const auto after = [&] {
        closing = ClosingOf(opening, par, pos);
        c.ClosingObject = closing;
        // The scan goes on behind the closing object. If an edit removed that object, it goes on
        // right behind the opening one.
        if (closing) {
            ++pos;
        } else {
            par = opening->Paragraph();
            pos = opening->GetCharPos() + 1;
        }
    };
    // The application has been asked by now, but neither hook phase runs and the text stays
    // unchanged.
    if (FDontInsert || skipped) {
        after();
        return true;
    }
    // Phase 0 comes before the value and may alter it, for example by loading the file it names.
    // The test for the field's own picture must therefore follow this call.
    if (RunHook(0)) FInserted = true;
    // The field's own picture given back: the field stays as it is.
    const bool ownObject =
        c.ReplaceMode == kReplaceObject && c.FObject && c.FObject == c.CurrentTextObject;
    if (c.ReplaceMode != kReplaceNone && !ValueIsNull(c) && !ownObject) {
        DeleteSelected(FCursor);
        // Tag 0 stands for no link. Otherwise the value is enclosed by two link objects with a
        // fresh tag, inserted at the caret before and after it.
        const int32_t tag = c.Hyperlink.empty() ? 0 : NewPairTag();
        if (tag) InsertLinkEnd(FCursor, c, false, tag);
        InsertValue();
        if (tag) InsertLinkEnd(FCursor, c, true, tag);
        FInserted = true;
    }
    after();
    // After an insertion the caret stands behind the value, so phase 1 text is appended to it.
    // Without one the field text is still selected, and phase 1 text takes its place.
    if (RunHook(1)) FInserted = true;
    after();
    FCursor->HideSelection();
    if (!(c.Options & kMergeRemoveObjects)) return true;
    TParagraph* p = nullptr;
    int32_t i = 0;
    // The place left by the opening object is not needed. Removing the closing object reads its
    // position again and sets the place to go on from: with objects at 3 and 8 in one paragraph,
    // the closing one has moved to 7 and the scan resumes there.
    RemoveObject(opening, false, p, i);
    if (closing) RemoveObject(closing, true, par, pos);
    return true;
}

void TMailMerge::InsertValue() {
    TLXOMMInsertTextContents& c = *FContents;
    switch (c.ReplaceMode) {
        case kReplaceObject: {
            TLXOObject* obj = c.FObject;
            if (!obj || obj == c.CurrentTextObject) return;
            // The contents give up ownership before the insert, so the next Clear cannot free an
            // object that now belongs to the document.
            c.FOwnedObject.release();
            c.FObject = nullptr;
            FDoc->ObjectEnv()->InsertGraphic(obj, 0, 0, obj->StreamName, obj->ObjName);
            return;
        }
        case kReplaceStream:
            if (c.FStream) LoadFormatted(*c.FStream, "AUTO");
            return;
        case kReplaceText: {
            const uint32_t typed = kMergeTextIsRTF | kMergeTextIsHTML | kMergeTextIsNative;
            // Text is loaded as a document when an option names its format or when it begins with
            // one of three known marks; in the second case the format is "AUTO". Anything else
            // goes in as plain characters.
            if (!(c.Options & typed) && !StartsWithNoCase(c.Text, "{\\rtf") &&
                !StartsWithNoCase(c.Text, "<html>") &&
                !StartsWithNoCase(c.Text, "<!Lettrix_Format")) {
                // The code page given with the value decides the conversion; 0 means the system's
                // ANSI code page.
                InsertPlain(c.CodePage ? AnsiToWide(static_cast<int32_t>(c.CodePage), c.Text)
                                       : Widen(c.Text));
                return;
            }
            // When several format options are set, HTML wins over RTF and RTF over the native
            // format.
            const char* format = (c.Options & kMergeTextIsHTML)     ? "HTML"
                                 : (c.Options & kMergeTextIsRTF)    ? "RTF"
                                 : (c.Options & kMergeTextIsNative) ? "LETTRIX"
                                                                    : "AUTO";
            platform::TMemoryStream stream;
            if (!c.Text.empty())
                stream.WriteBuffer(c.Text.data(), static_cast<int32_t>(c.Text.size()));
            LoadFormatted(stream, format);
            return;
        }
        case kReplaceWideText:
            InsertPlain(c.WideText);
            return;
        default:
            return;
    }
}

void TMailMerge::InsertPlain(const std::u16string& text) {
    // The attributes start out as those of the field's opening object, set in Fill, and the
    // application may change them while it is asked.
    InsertAtCaret(FCursor, Normalise(text, FContents->Options), FContents->Attributes()->Entry());
}

void TMailMerge::LoadFormatted(platform::TStream& stream, const std::string& format) {
    TLXOMMInsertTextContents* c = FContents.get();
    std::string options = format;
    // The switches are appended to the format name, so HTML without fonts and font sizes becomes
    // "HTML-ignorefonts,-ignorefontsize,".
    if (c->Options & kMergeIgnoreFonts) options += "-ignorefonts,";
    if (c->Options & kMergeIgnoreFontSize) options += "-ignorefontsize,";
    if (c->Options & kMergeIgnoreFontStyle) options += "-ignorefontstyle,";
    // InsertValue has just written the text into the stream, which leaves the position at its end;
    // without the rewind nothing would be read.
    stream.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &stream;
    params.InsertMode = true;
    params.MergeContents = c;
    params.Format = options;
    // The paragraph options are applied from this call-back, since only there are the loaded block
    // and the contents both at hand.
    params.AfterLoad = [c](intptr_t, TLXORTFDataCollection*, platform::TStream*,
                           TLXORTFDataBlock*& block, bool,
                           TLXOCustomTextReader*) { ApplyParagraphOptions(c, block); };
    // The document's writing attributes are copied and put back when the guard goes, on an
    // exception too, so loading a value does not change how later text is written.
    const TLXOCharAttrEntry writing = FDoc->WritingAttributes()->Entry();
    struct Restore {
        TLXORTFDataCollection* doc;
        const TLXOCharAttrEntry& entry;
        ~Restore() { doc->WritingAttributes()->SetEntry(entry); }
    } restore{FDoc, writing};
    FDoc->LoadFromStream(params);
}

void TMailMerge::RemoveObject(TLXOTextObj* obj, bool needsPrev, TParagraph*& par, int32_t& pos) {
    TParagraph* p = obj->Paragraph();
    if (!p) return;
    // The position is read first, because the object cannot be asked for it once its character is
    // deleted.
    const int32_t at = obj->GetCharPos();
    p->DeleteChar(at);
    par = p;
    pos = at;
    // An emptied cell has to stay, or its row would lose a column. It is known by its own state or
    // by a parent that is a row.
    const bool isCell =
        p->HasState(kParCell) || (p->Parent() && p->Parent()->ParType() == kParTypeRow);
    if (p->Count() != 0 || p->HasChildren() || isCell || (needsPrev && !p->PrevPar())) return;
    TParagraph* next = p->NextPar();
    // The page break of the deleted paragraph passes to the next one, so the following text still
    // starts on a new page.
    if (next && p->HasState(kParPageBreak)) next->State().Include(kParPageBreak);
    // The caret leaves the paragraph before it is deleted, or the cursor would keep a pointer to a
    // paragraph that is gone.
    if (FCursor->CaretPar == p) PlaceCaret(FCursor, next ? next : p->PrevPar(), 0);
    p->DeletePar();
    // Without a next paragraph Par becomes nil, and the loop in Run ends.
    par = next;
    pos = 0;
}

bool MergeText(TLXORTFDataBlock* block, platform::TObject* sender, bool dontInsert, uint32_t flags,
               TLXOTextObjType typeFilter, const TLXOMMContentsClass& contentsClass,
               TParagraph* fromPar, TParagraph* toPar, const std::string& nameFilter,
               const std::string& commandFilter, const TLXOMailMergeGetTextEvent& callback) {
    TLXORTFDataCollection* doc = block ? block->Document() : nullptr;
    if (!doc || !doc->Cursor() || block->IsEmpty()) return false;
    TLXORTFProps* props = doc->DocumentProps();
    TLettrixBasicEnviroment* env = props ? props->GetEnviroment() : GlobalEnviroment();
    const TLXOMailMergeGetTextEvent* event =
        env && env->OnMailMergeGetText ? &env->OnMailMergeGetText : nullptr;
    // With neither an event nor a callback there is nobody to ask for values, so the block is left
    // untouched.
    if (!event && !callback) return false;
    std::unique_ptr<TLXOMMInsertTextContents> contents =
        contentsClass ? contentsClass(doc, block) : nullptr;
    // The class given by the caller may be empty or may make nothing; the standard contents then
    // serve.
    if (!contents) contents = std::make_unique<TLXOMMInsertTextContents>(doc, block);
    // Cleared at the start, so that an abort of an earlier merge does not stop this one at its
    // first field.
    doc->AbortMailMerge = false;
    TMailMerge merge(block, sender, dontInsert, flags, typeFilter, std::move(contents), nameFilter,
                     commandFilter, event, callback);
    return merge.Run(fromPar, toPar);
}

// ---- Field commands ----

bool ApplyFieldCommands(TLXORTFDataBlock* block, int32_t phase, TLXOMMInsertTextContents* contents,
                        TLXORTFDataCursor* cursor) {
    (void)block;
    if (!contents || !cursor || !contents->OpeningObject) return false;
    platform::TStringList* extra = contents->OpeningObject->Extra();
    if (!extra) return false;
    TLXOMMInsertTextContents& c = *contents;
    // Decided once, before any line runs, so a command that changes the value does not alter which
    // of the later lines apply in this call. A zero value without text counts as not empty.
    const bool empty = ValueIsNull(c) ||
                       (c.ValueState == kValueGiven && c.ReplaceMode == kReplaceNone) ||
                       (c.ReplaceMode == kReplaceText && c.Text.empty()) ||
                       (c.ReplaceMode == kReplaceWideText && c.WideText.empty());
    bool inserted = false;
    // Copied: a command may change the list's object through the contents.
    std::vector<std::string> lines;
    for (int32_t i = 0; i < extra->Count(); ++i) lines.push_back(extra->Strings(i));
    for (std::string line : lines) {
        if (line.empty() || line[0] == '?') continue;
        // A line belongs to phase 1, behind the value, unless it ends with "/". So "+spc" puts a
        // blank after the value and "+spc/" one before it.
        int32_t linePhase = 1;
        if (line.back() == '/') {
            linePhase = 0;
            line.pop_back();
        }
        const char lead = line[0];
        bool wanted;
        // Lines with "-" apply to an empty value, those with "+" or a backslash to one that has
        // content. Lines with another first character are not commands.
        if (lead == '-')
            wanted = empty;
        else if (lead == '+' || lead == '\\')
            wanted = !empty;
        else
            continue;
        const std::string rest = line.substr(1);
        // The command word is the run of ASCII letters behind the lead character, so a space, a
        // digit or a quote ends it.
        size_t n = 0;
        while (n < rest.size() &&
               ((rest[n] >= 'a' && rest[n] <= 'z') || (rest[n] >= 'A' && rest[n] <= 'Z')))
            ++n;
        const std::string word = platform::LowerCase(rest.substr(0, n));
        const bool quoted = rest.find('"', n) != std::string::npos;
        std::u16string text;
        bool yields = false;
        int32_t yieldPhase = linePhase;
        if (lead == '\\' && quoted && (word == "f" || word == "b" || word == "r")) {
            text = Widen(Dequote(rest.substr(n)));
            yields = true;
            // For "f" and "b" the phase is fixed, after or before the value, whatever the line's
            // ending says; "r" follows the line's own phase. In phase 0 "r" also drops the value,
            // so its text stands in the value's place.
            if (word == "f") yieldPhase = 1;
            if (word == "b") yieldPhase = 0;
            if (word == "r" && wanted && linePhase == phase) c.ReplaceMode = kReplaceNone;
        } else if (lead == '-' && word.empty() && quoted) {
            text = Widen(Dequote(rest));
            yields = true;
            // The quoted text for an empty value comes in phase 1, when the field text is still
            // selected unless a command has replaced it. A line -"none" thus turns the field text
            // into none.
            yieldPhase = 1;
        } else if (word == "spc" || word == "ff" || word == "tab" || word == "nl" || word == "cr") {
            const char16_t ch = word == "spc"   ? u' '
                                : word == "ff"  ? u'\f'
                                : word == "tab" ? u'\t'
                                : word == "nl"  ? u'\n'
                                                : u'\r';
            text = std::u16string(1, ch);
            yields = true;
        } else if (lead == '\\' && wanted && linePhase == phase) {
            // "remove" works in either phase, as Fill reads the option after both. The paragraph
            // options are used while the value is loaded, between the phases, so they affect a
            // field's value only when set in phase 0.
            if (word == "remove") c.Options |= kMergeRemoveObjects;
            if (word == "setattr") c.Options |= kMergeSetParAttr;
            if (word == "keepattr") c.Options |= kMergeKeepParAttr;
            if (word == "autosetattr") c.Options |= kMergeSetParAttr | kMergeSetParAttrAfterBlanks;
            if (phase == 0 && (word == "loadimage" || word == "loadtext")) {
                // The value is read as a file name and replaced by the file's content. If the file
                // is missing or the picture cannot be loaded, the value stays as it was and the
                // name itself is inserted.
                const std::string file = c.GetText();
                if (!file.empty() && platform::FileExists(file)) {
                    if (word == "loadimage")
                        c.LoadImage(file, -1, -1);
                    else
                        c.LoadTextFile(file);
                }
            }
        }
        if (!yields || !wanted || yieldPhase != phase) continue;
        // The first line that yields text removes the selected field text; the following ones then
        // add theirs at the caret, in the order of the list.
        DeleteSelected(cursor);
        InsertAtCaret(cursor, text, c.Attributes()->Entry());
        inserted = true;
    }
    return inserted;
}

TLXOFieldCommandHook FieldCommandHook() {
    return HookSlot();
}
void SetFieldCommandHook(TLXOFieldCommandHook hook) {
    // Passing nil removes the hook; field commands are then not run, as RunHook tests for it at
    // each call.
    HookSlot() = hook;
}

}  // namespace richtext
