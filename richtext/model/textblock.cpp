// Text blocks: kind and range, paragraphs made on demand, positions across
// the block, Clear, and the contents objects that stream a block's text.
#include "richtext/model/textblock.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/system/filer.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/rtfstrings.h"
#include "richtext/model/stylesheet.h"

namespace richtext {

namespace {

// State flag that AppendParagraph looks for: a blank paragraph carrying it is replaced by the
// incoming paragraph instead of being followed by it.
constexpr int32_t kParPlaceholder = 26;

// The counter is shared by the blocks of all documents in the process. It is incremented before
// use, so the first ID is 1, and the atomic keeps blocks made on different threads from getting
// the same number.
uint32_t NextBlockID() {
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

// Copies the whole stream whatever its current position. The length is passed explicitly, so zero
// bytes inside the data survive, and an empty stream returns early because its memory pointer may
// be null.
std::string StreamBytes(platform::TMemoryStream& stream) {
    if (stream.Size() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

}  // namespace

// ---- Block ----

const platform::TCollectionItemClass& TLXORTFDataBlock::BlockClass() {
    // Built once, on the first call. The factory casts the collection without a check, so this
    // class may be registered only with a TLXORTFDataCollection.
    static const platform::TCollectionItemClass kClass(
        "TLXORTFDataBlock", nullptr,
        [](platform::TCollection* c) -> std::unique_ptr<platform::TCollectionItem> {
            return std::make_unique<TLXORTFDataBlock>(static_cast<TLXORTFDataCollection*>(c));
        });
    return kClass;
}

// The contents object is created with a pointer back to this block and is owned by it. A block may
// be built without a document; it then takes over neither properties nor a generation stamp.
TLXORTFDataBlock::TLXORTFDataBlock(TLXORTFDataCollection* document)
    : TCollectionItem(document), FRtfText(std::make_unique<TLXORTFDataContents>(this)) {
    FBlockID = NextBlockID();
    if (document) {
        FProps = document->DocumentProps();
        if (document->MarkingGeneration()) GenerationStamp = document->Generation();
    }
}

// Created on first request and owned by the block, so a block whose strings are not asked for does
// not carry the object.
TLXORtfStrings& TLXORTFDataBlock::Strings() {
    if (!FStrings) FStrings = std::make_unique<TLXORtfStrings>(this);
    return *FStrings;
}

// Blocks that are not a body count as one page, and so does a body that has no page list yet.
int32_t TLXORTFDataBlock::GetPageCount() const {
    if (FKind != TLXOPagePropertyKind::lxoIsBody) return 1;
    return Pages ? Pages->Count() : 1;
}

// Views are told first, while the paragraphs still exist. Then the document and the cursor lose
// their pointers to this block, and the paragraphs go last. Each stage has its own try, so an
// exception neither leaves the destructor nor keeps the later stages from running.
TLXORTFDataBlock::~TLXORTFDataBlock() {
    try {
        TLXORTFDataCollection* doc = Document();
        if (doc) {
            doc->NotifyEngines(kNotifyBlockGone, this, nullptr);
            if (doc->FCurrentBody == this) doc->FCurrentBody = nullptr;
            // The cursor is not asked for while the document itself is being destroyed. Setting
            // its Block to null here also means the Clear below no longer treats the caret as
            // standing in this block.
            if (TLXORTFDataCursor* cursor = doc->Destroying() ? nullptr : doc->Cursor();
                cursor && cursor->Block == this) {
                cursor->CaretPar = nullptr;
                cursor->AnchorPar = nullptr;
                cursor->EndPar = nullptr;
                cursor->Block = nullptr;
            }
        }
    } catch (...) {
    }
    // The paragraphs go as Clear lets them go: the cursor's markers in them
    // are dropped and the views hear 1031.
    try {
        Clear(true);
    } catch (...) {
    }
    // After a completed Clear(true) there is no chain left and this returns at once. It matters
    // when Clear threw before it reached the paragraphs.
    try {
        FreeParagraphs();
    } catch (...) {
    }
}

// Turning a block into the body removes another plain body first: one that is shown on all pages,
// is tied to no section and has no name. The loop stops after one deletion, since the deletion
// changes the list it walks. Setting the kind the block already has does nothing, so Range is then
// kept.
void TLXORTFDataBlock::SetKind(TLXOPagePropertyKind kind) {
    if (kind == FKind) return;
    if (kind == TLXOPagePropertyKind::lxoIsBody) {
        if (TLXORTFDataCollection* doc = Document()) {
            for (int32_t i = 0; i < doc->Count(); ++i) {
                TLXORTFDataBlock* b = doc->Blocks(i);
                if (b != this && b->FKind == TLXOPagePropertyKind::lxoIsBody &&
                    b->Range == TLXOPagePropertyRange::lxoraOnAllPages &&
                    b->UsedForSectionID == 0 && b->Name.empty()) {
                    doc->DeleteBlock(b);
                    break;
                }
            }
        }
        Range = TLXOPagePropertyRange::lxoraOnAllPages;
    }
    FKind = kind;
}

// Null empties the block. Passing the block's own contents leaves the text alone; other contents
// are written to a string in their own format and read back here. Layout is requested in each
// case.
void TLXORTFDataBlock::SetRtfText(TLXORTFDataContents* contents) {
    if (!contents)
        Clear(true);
    else if (contents != FRtfText.get())
        FRtfText->SetAsString(contents->GetAsString(contents->FormatName));
    NeedsLayout = true;
}

// Frees the chain and resets the block's pointers into it. The pointers are cleared before the
// first delete, so code reached during deletion does not find freed paragraphs through the block.
void TLXORTFDataBlock::FreeParagraphs() {
    TParagraph* chain = FirstPar;
    if (!chain) return;
    chain->DetachChain();
    FirstPar = nullptr;
    FLastPar = nullptr;
    LastFormattedPar = nullptr;
    // Without their block link the paragraphs free themselves without
    // undo records or cursor upkeep; the caller has dealt with the cursor.
    while (chain) {
        // The successor must be read before the delete, as the link is gone with the paragraph.
        TParagraph* next = chain->Next();
        chain->SetBlockDeep(nullptr, chain->Props());
        delete chain;
        chain = next;
    }
}

// With dontKeep the block ends up without paragraphs; otherwise one new paragraph remains that
// takes over paragraph attributes of the old first one. Pages, cursor and markers let go of the
// old paragraphs before these are freed, and the views are told at the end, when the block is
// consistent again.
void TLXORTFDataBlock::Clear(bool dontKeep) {
    TLXORTFDataCollection* doc = Document();
    TLXORTFDataCursor* cursor = doc && !doc->Destroying() ? doc->Cursor() : nullptr;
    const bool caretHere = cursor && cursor->Block == this;
    const bool wasBlocked = cursor && cursor->MovesBlocked;
    if (cursor) cursor->MovesBlocked = true;
    // Puts the earlier MovesBlocked value back on every way out, including an exception. Restoring
    // the old value rather than false keeps a block set by a caller in force.
    struct Unblock {
        TLXORTFDataCursor* cursor;
        bool was;
        ~Unblock() {
            if (cursor) cursor->MovesBlocked = was;
        }
    } unblock{cursor, wasBlocked};
    LayoutTop = LayoutHeight = LayoutWidth = 0;
    // The pages name the paragraphs that go now.
    if (Pages) Pages->Clear();
    SpecialPage.reset();
    if (caretHere) {
        cursor->CaretPar = nullptr;
        cursor->AnchorPar = nullptr;
        cursor->EndPar = nullptr;
    }
    // Must run before FreeParagraphs, because the test reads the block of each marker's paragraph.
    // The markers stay on the stack so that its depth does not change; just their paragraph is
    // dropped.
    if (cursor)
        for (int32_t i = 0;
             i < cursor->MarkerTop && i < static_cast<int32_t>(cursor->Markers.size()); ++i) {
            TLXOTextMarker& m = cursor->Markers[static_cast<size_t>(i)];
            if (m.Block == this || (m.Par && m.Par->Block() == this)) m.Par = nullptr;
        }
    TParagraph* kept = nullptr;
    // The attributes are copied while the old first paragraph still exists. Codes 1 to
    // kAttrLastParCode are taken over; the text and the style ID are not copied here.
    if (!dontKeep) {
        kept = new TParagraph(FProps, this);
        if (FirstPar) kept->AssignAttrRange(FirstPar, 1, kAttrLastParCode);
    }
    FreeParagraphs();
    FirstPar = kept;
    // The caret moves to the start of the kept paragraph, or to null when none is kept. AnchorPar
    // and EndPar stay null.
    if (caretHere) {
        cursor->CaretPar = kept;
        cursor->CaretPos = 0;
    }
    NeedsLayout = true;
    Changed = true;
    if (doc) doc->NotifyEngines(kNotifyNewBlock, this, nullptr);
}

// A single blank paragraph counts as empty, which is the state Clear(false) leaves. Two top-level
// paragraphs do not, even if both are blank.
bool TLXORTFDataBlock::IsEmpty() const {
    return !FirstPar || (!FirstPar->Next() && FirstPar->IsBlank());
}

// Creates the paragraph if the block has none, so merely asking changes an empty block. Code that
// only wants to look should read FirstPar or call IsEmpty.
TParagraph* TLXORTFDataBlock::GetFirstPar() {
    if (FirstPar) return FirstPar;
    FirstPar = new TParagraph(FProps, this);
    // A new body starts in the style sheet's default style.
    TLXORTFDataCollection* doc = Document();
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    if (FKind == TLXOPagePropertyKind::lxoIsBody && sheet &&
        !(doc && doc->HasFormatOption(TLXOFormatOption::lxoNoDefaultParStyle))) {
        // The default style is set only if its ID is positive and the sheet really holds it, so
        // the paragraph does not start with a dangling style ID.
        const int32_t def = sheet->DefaultStyleID();
        if (def > 0 && sheet->FindByID(def)) FirstPar->SetStyleID(def);
    }
    return FirstPar;
}

// Returns the last top-level paragraph, or null for an empty block; unlike GetFirstPar it creates
// nothing.
TParagraph* TLXORTFDataBlock::GetLastPar() {
    // The remembered paragraph is exact (the tree operations keep it); the
    // test guards against FirstPar being replaced by hand.
    if (FLastPar && FLastPar->Block() == this && !FLastPar->Next() && !FLastPar->Parent() &&
        (FLastPar->Prev() || FLastPar == FirstPar))
        return FLastPar;
    // Walks the top level and remembers the result, so later calls can skip the walk.
    TParagraph* p = FirstPar;
    while (p && p->Next()) p = p->Next();
    FLastPar = p;
    return p;
}

// Compares pointers and does not look into par, so it can also be asked about a pointer whose
// paragraph may be gone. The cost grows with the number of paragraphs.
bool TLXORTFDataBlock::Contains(const TParagraph* par) const {
    if (!par) return false;
    for (const TParagraph* p = FirstPar; p; p = p->NextPar())
        if (p == par) return true;
    return false;
}

// Each paragraph takes its character count plus one for its end. With paragraphs of 5 and 3
// characters, position 2 in the second gives 5 + 1 + 2 = 8. The sum runs in 64 bits and is capped
// at INT32_MAX; a paragraph outside the block gives -1.
int32_t TLXORTFDataBlock::CharIndexOf(const TParagraph* par, int32_t pos) const {
    int64_t index = 0;
    for (const TParagraph* p = FirstPar; p; p = p->NextPar()) {
        if (p == par) return static_cast<int32_t>(std::min<int64_t>(index + pos, INT32_MAX));
        index += static_cast<int64_t>(p->Count()) + 1;
    }
    return -1;
}

// Reverse of CharIndexOf. With paragraphs of 5 and 3 characters, index 8 exceeds 5, leaves 8 - 6 =
// 2 and so lands at position 2 of the second; index 5 is still the end of the first. Zero or less
// gives the start, and an index past the text gives the end of the last paragraph.
TParagraph* TLXORTFDataBlock::ParAtCharIndex(int32_t index, int32_t& pos) const {
    pos = 0;
    if (!FirstPar || index <= 0) return FirstPar;
    // INT32_MAX asks for the end of the text, found here without adding up counts. If the last
    // top-level paragraph has children, the text ends inside them, so the general walk below
    // decides.
    if (index == INT32_MAX) {
        TParagraph* last = FirstPar;
        while (last->Next()) last = last->Next();
        if (!last->HasChildren()) {
            pos = last->Count();
            return last;
        }
    }
    int64_t rest = index;
    for (TParagraph* p = FirstPar; p; p = p->NextPar()) {
        if (rest <= p->Count() || !p->NextPar()) {
            pos = static_cast<int32_t>(std::min<int64_t>(rest, p->Count()));
            return p;
        }
        rest -= static_cast<int64_t>(p->Count()) + 1;
    }
    return nullptr;
}

// Numbers start at 1, and 0 means the level does not apply. A top-level paragraph fills
// firstLevelNr alone, its direct child also secondLevelNr, and anything deeper childNr too. Mind
// the parameter order: childNr comes before secondLevelNr here, while ParAtTreePos takes it last.
void TLXORTFDataBlock::TreePosOf(const TParagraph* par, int32_t& firstLevelNr, int32_t& childNr,
                                 int32_t& secondLevelNr) const {
    firstLevelNr = childNr = secondLevelNr = 0;
    if (!par) return;
    const TParagraph* top = par;
    const TParagraph* second = nullptr;
    // Climbs to the top level. Because second is set before top moves up, it ends as the ancestor
    // directly below top, or par itself if that is the direct child.
    while (top->Parent()) {
        second = top;
        top = top->Parent();
    }
    // The number found last is reused as long as the first paragraph and the order epoch are
    // unchanged. Going through a block in order then avoids counting from the start each time:
    // after paragraph 7, its successor is 8 at once.
    const uint64_t epoch = ParagraphOrderEpoch();
    const bool known = FNumberedPar && FNumberedFirst == FirstPar && FNumberedEpoch == epoch;
    bool inBlock = true;
    if (known && top == FNumberedPar) {
        firstLevelNr = FNumberedNr;
    } else if (known && top == FNumberedPar->Next()) {
        firstLevelNr = FNumberedNr + 1;
    } else {
        // For a paragraph outside this block the count runs off the end, so three top-level
        // paragraphs give 4. Such a result is not remembered.
        firstLevelNr = 1;
        const TParagraph* p = FirstPar;
        for (; p && p != top; p = p->Next()) ++firstLevelNr;
        inBlock = p != nullptr;
    }
    FNumberedPar = inBlock ? top : nullptr;
    FNumberedNr = firstLevelNr;
    FNumberedFirst = FirstPar;
    FNumberedEpoch = epoch;
    if (!second) return;
    secondLevelNr = second->SiblingIndex() + 1;
    if (second == par) return;
    // Counts the paragraphs below second at every depth, not just its direct children; ContainsPar
    // ends the walk where it leaves that subtree.
    int32_t n = 0;
    for (const TParagraph* p = second->FirstChild(); p && second->ContainsPar(p);
         p = p->NextPar()) {
        ++n;
        if (p == par) {
            childNr = n;
            return;
        }
    }
}

// Reverse of TreePosOf. A zero or negative secondLevelNr or childNr stops at the level above it,
// and a number beyond the existing paragraphs gives null.
TParagraph* TLXORTFDataBlock::ParAtTreePos(int32_t firstLevelNr, int32_t secondLevelNr,
                                           int32_t childNr) const {
    if (firstLevelNr < 1) return nullptr;
    TParagraph* p = FirstPar;
    for (int32_t i = 1; p && i < firstLevelNr; ++i) p = p->Next();
    if (!p || secondLevelNr <= 0) return p;
    TParagraph* second = p->ChildAt(secondLevelNr - 1);
    if (!second || childNr <= 0) return second;
    int32_t n = 0;
    for (TParagraph* q = second->FirstChild(); q && second->ContainsPar(q); q = q->NextPar())
        if (++n == childNr) return q;
    return nullptr;
}

// In an empty block this is the same as GetFirstPar, default style included, and noAttrCopy has no
// effect. Otherwise the new paragraph continues with the attributes, tabs and style of the last
// one.
TParagraph* TLXORTFDataBlock::AppendPar(bool noAttrCopy) {
    TParagraph* last = GetLastPar();
    if (!last) return GetFirstPar();
    auto* p = new TParagraph(FProps, this);
    if (!noAttrCopy) {
        p->AssignAttrs(last);
        p->AssignTabs(last);
        p->SetStyleID(last->StyleID());
    }
    last->LinkNext(p);
    FLastPar = p;
    return p;
}

// Without before, the paragraph goes to the end. Nothing is copied from a neighbour, and in an
// empty block the default style is not applied as GetFirstPar would do.
TParagraph* TLXORTFDataBlock::InsertNewPar(TParagraph* before, uint8_t parType) {
    auto* p = new TParagraph(FProps, this);
    p->SetParType(parType);
    if (before) {
        before->LinkPrev(p);
    } else if (TParagraph* last = GetLastPar()) {
        last->LinkNext(p);
    } else {
        FirstPar = p;
    }
    return p;
}

// Takes over par, or makes a new paragraph if it is null, and links it behind after or at the end
// of the block. A blank placeholder in that place is deleted and passes on its page break, section
// start and number start.
TParagraph* TLXORTFDataBlock::AppendParagraph(TParagraph* par, TParagraph* after) {
    TParagraph* p = par ? par : new TParagraph(FProps, this);
    if (par) par->SetBlockDeep(this, FProps);
    if (!after) after = GetLastPar();
    if (after && after->HasState(kParPlaceholder) && after->IsBlank()) {
        if (after->HasState(kParPageBreak)) p->State().Include(kParPageBreak);
        if (after->HasState(kParSectionStart)) {
            p->State().Include(kParSectionStart);
            p->SectionID = after->SectionID;
        }
        int32_t start = 0;
        if (after->FindAttr(AttrCode::NumberStart, start)) p->SetAttr(AttrCode::NumberStart, start);
        // The neighbours are read before Unlink takes the placeholder out of the tree. The new
        // paragraph goes behind the previous sibling, else in as the parent's first child, else
        // before what is now the first paragraph.
        TParagraph* prev = after->Prev();
        TParagraph* parent = after->Parent();
        delete after->Unlink();
        if (prev) {
            prev->LinkNext(p);
        } else if (parent) {
            parent->LinkFirstChild(p);
        } else if (FirstPar) {
            FirstPar->LinkPrev(p);
        } else {
            // The placeholder was the only paragraph. A page break taken over above is removed
            // again, as nothing stands before the new paragraph.
            FirstPar = p;
            FLastPar = p;
            p->State().Exclude(kParPageBreak);
        }
    } else if (after) {
        after->LinkNext(p);
    } else {
        FirstPar = p;
        FLastPar = p;
    }
    return p;
}

// Selector 0 searches the first list, any other value the second. Names match without regard to
// case, the first hit counts, and -1 means not found.
int32_t TLXORTFDataBlock::FindFieldValue(const std::string& name) const {
    const auto& list = FieldValues[FieldValueSelector == 0 ? 0 : 1];
    auto find = [&](const std::string& n) -> int32_t {
        for (const auto& entry : list)
            if (platform::SameText(entry.first, n)) return entry.second;
        return -1;
    };
    int32_t value = find(name);
    // A name with switches is tried whole first, then cut at the first backslash: "PAGE \* ROMAN"
    // falls back to "PAGE", with the blank before the backslash trimmed.
    const size_t slash = name.find('\\');
    if (value < 0 && slash != std::string::npos)
        value = find(platform::TrimRight(name.substr(0, slash)));
    return value;
}

void TLXORTFDataBlock::Assign(const platform::TPersistent* source) {
    // A blob that belongs to a view stands for that view.
    if (const auto* blob = dynamic_cast<const TLXORTFBlobContents*>(source); blob && blob->View)
        source = blob->View;
    // Null leaves the block without paragraphs, whereas Assign(nullptr) on the contents object
    // keeps a blank one.
    if (!source) {
        Clear(true);
    } else if (const auto* block = dynamic_cast<const TLXORTFDataBlock*>(source)) {
        FRtfText->Assign(block);
    } else if (const auto* view = dynamic_cast<const TLXORTFEngineBasis*>(source)) {
        // A view hands over the block it is displaying, or its body if it displays none.
        auto* from = const_cast<TLXORTFEngineBasis*>(view);
        TLXORTFDataBlock* shown = from->GetDisplayedBlock();
        FRtfText->Assign(shown ? shown : from->GetBodyBlock());
    } else {
        FRtfText->Assign(source);
    }
    if (TLXORTFDataCollection* doc = Document()) {
        doc->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        doc->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
    }
    NeedsLayout = true;
    Changed = true;
}

// ---- Block contents ----

bool TLXORTFDataContents::LoadFromStream(platform::TStream& stream) {
    // The text is read into a new block of the document, and its paragraphs are then moved into
    // this one. When no reader fits or nothing is loaded, the result is false and the old text
    // stays.
    TLXORTFDataCollection* doc = FBlock->Document();
    if (!doc) return false;
    // Asks for a reformat on each exit from here on, failed reads included. Exceptions are
    // swallowed because the destructor may run while another one is already unwinding.
    struct Reformat {
        TLXORTFDataCollection* doc;
        ~Reformat() {
            try {
                doc->RequestReformat(false);
            } catch (...) {
            }
        }
    } reformat{doc};
    const TLettrixReaderWriterClass* cls = doc->SelectReader(&stream, "AUTO", std::string());
    if (!cls) return false;
    std::unique_ptr<TLettrixReaderWriter> made = cls->Create(doc);
    auto* reader = dynamic_cast<TLXOCustomTextReader*>(made.get());
    if (!reader) return false;
    reader->SetOptions(std::string());
    reader->StreamStart = stream.Position();
    reader->CreateNewBlock = true;
    // Blocks from this index on count as products of the read. The cleanup runs backwards so that
    // a deletion does not shift the indexes still to be visited.
    const int32_t blocksBefore = doc->Count();
    TLXORTFDataBlock* loaded = nullptr;
    try {
        loaded = doc->ReadBlock(stream, *reader, true);
    } catch (...) {
        // Blocks the failed read left behind go; this block keeps its text.
        for (int32_t i = doc->Count() - 1; i >= blocksBefore; --i)
            if (doc->Blocks(i) != FBlock) doc->DeleteBlock(doc->Blocks(i));
        throw;
    }
    if (!loaded || loaded == FBlock) return false;
    // Only now, with the new text in hand, does the old text go.
    FBlock->Clear(true);
    if (!FBlock->FirstPar) {
        // The chain changes owner: FirstPar of the loaded block is set to null, so deleting that
        // block below does not free the paragraphs now held here.
        TParagraph* chain = loaded->FirstPar;
        if (chain) {
            chain->DetachChain();
            loaded->FirstPar = nullptr;
            for (TParagraph* p = chain; p; p = p->Next()) p->SetBlockDeep(FBlock, FBlock->Props());
            FBlock->FirstPar = chain;
        }
    }
    doc->DeleteBlock(loaded);
    doc->NotifyEngines(kNotifyTextLoaded, nullptr, nullptr);
    return true;
}

// A writer is looked up by the requested format first and by FormatName second. The requested
// format is passed on as options in both cases.
bool TLXORTFDataContents::SaveToStream(platform::TStream& stream, const std::string& format) {
    TLXORTFDataCollection* doc = FBlock->Document();
    if (!doc) return false;
    const TLettrixReaderWriterClass* cls = doc->SelectWriter("AUTO", format);
    if (!cls) cls = doc->SelectWriter(FormatName, std::string());
    if (!cls) return false;
    std::unique_ptr<TLettrixReaderWriter> made = cls->Create(doc);
    auto* writer = dynamic_cast<TLXOCustomTextWriter*>(made.get());
    if (!writer) return false;
    writer->SetOptions(format);
    writer->Block = FBlock;
    return writer->Write(stream, FBlock);
}

// A failed save also gives an empty string, so the caller cannot tell it from empty output.
std::string TLXORTFDataContents::GetAsString(const std::string& format) {
    platform::TMemoryStream stream;
    if (!SaveToStream(stream, format)) return std::string();
    return StreamBytes(stream);
}

bool TLXORTFDataContents::SetAsString(const std::string& text) {
    platform::TStringStream stream(text);
    return LoadFromStream(stream);
}

// Copies by writing the source to a string and reading it back, so what arrives is what the format
// can carry. FormatName is taken from the source first, and later saves can fall back on it.
void TLXORTFDataContents::Assign(const platform::TPersistent* source) {
    if (!source) {
        FBlock->Clear(false);
        return;
    }
    if (const auto* block = dynamic_cast<const TLXORTFDataBlock*>(source)) {
        auto* from = const_cast<TLXORTFDataBlock*>(block);
        FormatName = from->RtfText().FormatName;
        SetAsString(from->RtfText().GetAsString(FormatName));
    } else if (const auto* contents = dynamic_cast<const TLXORTFDataContents*>(source)) {
        auto* from = const_cast<TLXORTFDataContents*>(contents);
        FormatName = from->FormatName;
        SetAsString(from->GetAsString(FormatName));
    } else if (const auto* blob = dynamic_cast<const TLXORTFBlobContents*>(source)) {
        FormatName = blob->FormatName;
        SetAsString(blob->AsString());
    } else {
        TPersistent::Assign(source);
    }
}

// The data is written only when the block has content. The results of loading and saving are
// dropped here, so a failed read goes unreported unless it throws.
void TLXORTFDataContents::DefineProperties(platform::TFiler& filer) {
    filer.DefineBinaryProperty(
        "Data", [this](platform::TStream& stream) { LoadFromStream(stream); },
        [this](platform::TStream& stream) { SaveToStream(stream, std::string()); },
        FBlock && !FBlock->IsEmpty());
}

// ---- Blob contents ----

void TLXORTFBlobContents::DefineProperties(platform::TFiler& filer) {
    // Stores the raw bytes as they are, with no reader or writer involved.
    filer.DefineBinaryProperty(
        "Data", [this](platform::TStream& stream) { LoadFromStream(&stream); },
        [this](platform::TStream& stream) { SaveToStream(stream); }, !IsEmpty());
}

// The old data goes even if stream is null. The source is rewound first, so the copy starts at its
// beginning wherever the caller had left it.
void TLXORTFBlobContents::LoadFromStream(platform::TStream* stream) {
    FData.Clear();
    if (!stream) return;
    stream->SetPosition(0);
    FData.CopyFrom(*stream, 0);
}

void TLXORTFBlobContents::SaveToStream(platform::TStream& stream) {
    FData.SaveToStream(stream);
}

void TLXORTFBlobContents::LoadFromFile(const std::string& fileName) {
    FData.LoadFromFile(fileName);
}

void TLXORTFBlobContents::SaveToFile(const std::string& fileName) {
    FData.SaveToFile(fileName);
}

// Does nothing unless really is true.
void TLXORTFBlobContents::Clear(bool really) {
    if (really) FData.Clear();
}

// The cast is needed because StreamBytes takes a non-const stream; it only reads, so the data and
// its position stay as they were.
std::string TLXORTFBlobContents::AsString() const {
    auto& data = const_cast<platform::TMemoryStream&>(FData);
    return StreamBytes(data);
}

void TLXORTFBlobContents::SetAsString(const std::string& text) {
    FData.Clear();
    if (!text.empty()) FData.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// Replaces the content of the view's document with the stored bytes. An empty blob returns before
// the view is checked, so the exception comes only when there is data but no view.
void TLXORTFBlobContents::Apply() {
    if (IsEmpty()) return;
    if (!View) throw platform::Exception("Apply cannot be used for this RTFText object!");
    // Writing leaves the position at the end of the data, so it must go back to the start before
    // the view reads.
    FData.SetPosition(0);
    TLXORTFDataCollection* doc = View->GetRTFData();
    TLXORTFExtraDataCollection* variables = doc->RTFVariables();
    // The variables are locked before the document is cleared and stay locked through the load.
    // The guard restores the earlier state even if either step throws.
    const bool wasLocked = variables->Locked;
    variables->Locked = true;
    struct Unlock {
        TLXORTFExtraDataCollection* variables;
        bool wasLocked;
        ~Unlock() { variables->Locked = wasLocked; }
    } unlock{variables, wasLocked};
    doc->Clear(true, true, false);
    View->LoadFromStream(FData, false, "AUTO-novariables,", false, nullptr, 0, nullptr);
}

// A view is saved in its own SaveFormat, contents objects in their FormatName, and another blob is
// copied byte for byte. The format name is taken over with the data so that the two keep matching.
void TLXORTFBlobContents::Assign(const platform::TPersistent* source) {
    if (const auto* view = dynamic_cast<const TLXORTFEngineBasis*>(source)) {
        auto* from = const_cast<TLXORTFEngineBasis*>(view);
        FormatName = from->SaveFormat;
        FData.Clear();
        from->SaveToStream(FData, FormatName);
        FData.SetPosition(0);
    } else if (const auto* contents = dynamic_cast<const TLXORTFDataContents*>(source)) {
        auto* from = const_cast<TLXORTFDataContents*>(contents);
        FormatName = from->FormatName;
        SetAsString(from->GetAsString(FormatName));
    } else if (const auto* blob = dynamic_cast<const TLXORTFBlobContents*>(source)) {
        if (blob == this) return;
        FormatName = blob->FormatName;
        SetAsString(blob->AsString());
    } else {
        TPersistent::Assign(source);
    }
}

}  // namespace richtext
