// Paragraph construction, text, attribute-word and object primitives, and
// the upkeep of cursor markers when characters move.
#include "richtext/model/paragraph.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/system/casemap.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Spell-check marks cleared next to every insertion and deletion.
constexpr uint32_t kCheckMarks = kAttrWordSpellChecked | kAttrWordMisspelled | kAttrWordSecondMark;

// Number given to the newest paragraph. InitParagraph raises it before storing it, so the first
// paragraph gets 1. Deleting paragraphs never lowers it, so it does not count living ones.
uint32_t gLastParagraphID = 0;

// Opens a gap: the count entries at from move up by by. The caller must already have grown v to
// from + by + count entries. The ranges may overlap, hence memmove, which needs a trivially
// copyable T. With from 2, count 3 and by 2, entries 2-4 land on 4-6, and 2-3 keep their old
// values until the caller overwrites them.
template <typename T>
void ShiftUp(std::vector<T>& v, int32_t from, int32_t count, int32_t by) {
    // With nothing to move, from + by can equal the size of the vector, and indexing it there
    // would be out of range.
    if (count > 0)
        std::memmove(&v[static_cast<size_t>(from + by)], &v[static_cast<size_t>(from)],
                     sizeof(T) * static_cast<size_t>(count));
}

// Closes a gap: count entries starting at to + by move down to to. The last by entries keep stale
// values, so the caller has to clear them.
template <typename T>
void ShiftDown(std::vector<T>& v, int32_t to, int32_t count, int32_t by) {
    if (count > 0)
        std::memmove(&v[static_cast<size_t>(to)], &v[static_cast<size_t>(to + by)],
                     sizeof(T) * static_cast<size_t>(count));
}

}  // namespace

// Indexed by the numeric paragraph type, so the order of the names must follow the type values: 1
// gives "p", 15 gives "ol". A type outside 0-15 gives nullptr, which callers have to expect.
const char* ParTypeElementName(int32_t type) {
    static const char* const kNames[16] = {"div",    "p",    "li",     "code",   "tag",    "com",
                                           "table",  "tr",   "alevel", "blevel", "clevel", "group",
                                           "header", "data", "footer", "ol"};
    return type >= 0 && type < 16 ? kNames[type] : nullptr;
}

namespace {

// A function-local static, so the counter exists from its first use whatever order the files
// initialise in. It starts at 1.
std::atomic<uint64_t>& OrderEpoch() {
    static std::atomic<uint64_t> epoch{1};
    return epoch;
}

}  // namespace

// A cached answer that depends on paragraph order can keep the epoch it was made under and compare
// it later; raising the epoch voids it. The relaxed order makes the count itself atomic but
// publishes no other writes to other threads.
void NoteParagraphOrderChange() {
    OrderEpoch().fetch_add(1, std::memory_order_relaxed);
}

uint64_t ParagraphOrderEpoch() {
    return OrderEpoch().load(std::memory_order_relaxed);
}

uint32_t TParagraph::LastID() {
    return gLastParagraphID;
}

TParagraph::TParagraph(TLXORTFProps* props, TLXORTFDataBlock* block) : TLXOTextStyle(props) {
    FOwner = block;
    InitParagraph();
}

// Takes the properties from the block's document. Without a block or a document they are null,
// which is why the methods below test FProps before using it.
TParagraph::TParagraph(TLXORTFDataBlock* block)
    : TLXOTextStyle(block && block->Document() ? block->Document()->DocumentProps() : nullptr) {
    FOwner = block;
    InitParagraph();
}

// Shared tail of both constructors. A new paragraph counts as changed and without valid lines, so
// it gets laid out even while empty.
void TParagraph::InitParagraph() {
    FID = ++gLastParagraphID;
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
}

// Cursor links and markers are dealt with first, while the children are still attached, because
// finding the descendants' markers needs the intact subtree. The catch keeps an exception from
// leaving the destructor, which would end the program.
TParagraph::~TParagraph() {
    try {
        TLXORTFDataCursor* cursor = FOwner ? Cursor() : nullptr;
        if (cursor) cursor->ParagraphGone(this);
        if (cursor && !cursor->MovesBlocked) {
            // Markers of this paragraph and of its descendants go past the
            // whole subtree: the children die with this paragraph.
            MoveMarkersAway(NextSiblingOrUp(), true);
            // The cursor holds plain pointers, so each one naming this paragraph is cleared here
            // or it would dangle.
            if (cursor->CaretPar == this) cursor->CaretPar = nullptr;
            if (cursor->AnchorPar == this) cursor->AnchorPar = nullptr;
            if (cursor->EndPar == this) cursor->EndPar = nullptr;
            // Must come before the next line: once WordLockPar is null this test fails and the
            // lock would stay active.
            if (cursor->WordLockPar == this) cursor->WordLockActive = false;
            if (cursor->WordLockPar == this) cursor->WordLockPar = nullptr;
            if (cursor->EndWordPar == this) cursor->EndWordPar = nullptr;
            if (cursor->FrozenAttrPar == this) cursor->FrozenAttrPar = nullptr;
            if (cursor->ClickedParEnd == this) cursor->ClickedParEnd = nullptr;
        }
    } catch (...) {
    }
    // The block keeps a plain pointer to one of its paragraphs; it must not outlive that
    // paragraph.
    if (FOwner && FOwner->FLastPar == this) FOwner->FLastPar = nullptr;
    // Cached section answers may name this paragraph.
    if (FState.Has(kParSectionStart)) NoteParagraphOrderChange();
    FAttached.reset();
    for (size_t i = 0; i < FTextObjects.size(); ++i) FreeTextObject(i);
    FTextObjects.clear();
    FRTLPos.clear();
    FLines.clear();
    // The descendants are taken off one level at a time and freed without
    // children of their own, so that a deep nesting needs no deep stack.
    std::vector<TParagraph*> doomed;
    // Unhooks the children of p and queues them. Their parent and sibling links are cut so that a
    // child's own destructor cannot reach relatives that are being freed.
    auto takeChildren = [&doomed](TParagraph* p) {
        while (TParagraph* child = p->FFirstChild) {
            p->FFirstChild = child->FNext;
            child->FParent = nullptr;
            child->FNext = nullptr;
            child->FPrev = nullptr;
            doomed.push_back(child);
        }
        p->FLastChild = nullptr;
    };
    takeChildren(this);
    while (!doomed.empty()) {
        TParagraph* p = doomed.back();
        doomed.pop_back();
        // The children of p join the queue before p is deleted, so the destructor started by
        // delete finds none and goes no deeper.
        takeChildren(p);
        delete p;
    }
    FExtraStrings.reset();
}

// The slot is emptied but stays in the table: object numbers are slot + 1, so erasing it would
// renumber the objects after it. It is emptied, and the object's link to the paragraph cut, before
// the delete, so nothing that runs during destruction finds the object here. An exception from the
// destructor is dropped.
void TParagraph::FreeTextObject(size_t slot) {
    TLXOTextObj* obj = FTextObjects[slot];
    FTextObjects[slot] = nullptr;
    if (!obj) return;
    obj->SetParagraph(nullptr);
    try {
        delete obj;
    } catch (...) {
    }
}

// Null for a paragraph without an owner block; Cursor() passes that null on, so users of either
// have to test the result.
TLXORTFDataCollection* TParagraph::Doc() const {
    return FOwner ? FOwner->Document() : nullptr;
}

TLXORTFDataCursor* TParagraph::Cursor() const {
    TLXORTFDataCollection* doc = Doc();
    return doc ? doc->Cursor() : nullptr;
}

// Callers in this file run it before they touch the text, so that the record is taken of the old
// state. SetText, SetTextKeepAttr, ClearText, TakeLastChar and SwapChars record nothing
// themselves; their callers must do it if the step is to be undoable.
void TParagraph::RecordParUndo(int32_t captionKind) {
    TLXORTFDataCollection* doc = Doc();
    if (doc && doc->RecordsUndo()) doc->AddUndo(this, 2, captionKind, nullptr, false);
}

// Covers the character at position and both neighbours, since an edit can join or split the words
// on either side. Positions outside the text are skipped: at position 0 only characters 0 and 1
// are touched.
void TParagraph::ClearCheckMarks(int32_t position) {
    if (FWords.empty()) return;
    for (int32_t p = position - 1; p <= position + 1; ++p)
        if (p >= 0 && p < FCount) FWords[static_cast<size_t>(p)] &= ~kCheckMarks;
}

// kParHasMarkers is a shortcut past the marker scan and may be set needlessly, but it must never
// be missing: whoever gives this paragraph a marker has to set it, or later edits leave that
// marker behind. A scan that finds no marker drops the flag.
void TParagraph::AdjustMarkers(const std::function<void(TLXOTextMarker&)>& adjust) {
    if (!FState.Has(kParHasMarkers)) return;
    TLXORTFDataCursor* cursor = Cursor();
    bool any = false;
    if (cursor)
        for (int32_t i = 0;
             i < cursor->MarkerTop && i < static_cast<int32_t>(cursor->Markers.size()); ++i) {
            TLXOTextMarker& m = cursor->Markers[static_cast<size_t>(i)];
            if (m.Par != this) continue;
            any = true;
            adjust(m);
        }
    if (!any) FState.Exclude(kParHasMarkers);
}

// Moves this paragraph's markers at or after From by Delta; a negative
// Delta pulls markers inside the removed run back to From.
void TParagraph::ShiftMarkers(int32_t from, int32_t delta) {
    AdjustMarkers([&](TLXOTextMarker& m) {
        if (delta > 0) {
            // A marker exactly at the insertion point moves behind the new text.
            if (m.Pos >= from) m.Pos += delta;
        } else if (delta < 0) {
            // from - delta is the first position after the removed run. With from 5 and delta -3
            // characters 5-7 go: a marker at 9 comes to 6, one at 8 or 6 comes to 5, and one at 5
            // or before stays.
            if (m.Pos >= from - delta)
                m.Pos += delta;
            else if (m.Pos > from)
                m.Pos = from;
        }
    });
}

// Sends the markers to the start of the given paragraph, or leaves them without a paragraph when
// it is null. The target gets kParHasMarkers so its own edits find them; this paragraph's flag is
// left for AdjustMarkers to drop.
void TParagraph::MoveMarkersAway(TParagraph* to, bool withDescendants) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return;
    for (int32_t i = 0; i < cursor->MarkerTop && i < static_cast<int32_t>(cursor->Markers.size());
         ++i) {
        TLXOTextMarker& m = cursor->Markers[static_cast<size_t>(i)];
        if (m.Par != this && !(withDescendants && ContainsPar(m.Par))) continue;
        m.Par = to;
        m.Pos = 0;
        if (to) to->FState.Include(kParHasMarkers);
    }
}

// Used after edits that replace or cut text without tracking positions. FCount itself is a valid
// position, the paragraph end.
void TParagraph::ClampMarkers() {
    AdjustMarkers([&](TLXOTextMarker& m) { m.Pos = std::clamp(m.Pos, 0, FCount); });
}

// Answers 0 both outside the text and when the paragraph holds no attribute words, so 0 does not
// prove that a character is there.
uint32_t TParagraph::WordAt(int32_t position) const {
    return position >= 0 && position < FCount && position < static_cast<int32_t>(FWords.size())
               ? FWords[static_cast<size_t>(position)]
               : 0;
}

// A position without a stored word is ignored silently; call EnsureCharAttrs first if the word
// must be kept.
void TParagraph::SetWordAt(int32_t position, uint32_t word) {
    if (position >= 0 && position < FCount && position < static_cast<int32_t>(FWords.size())) {
        FWords[static_cast<size_t>(position)] = word;
        FState.Include(kParChanged);
    }
}

platform::TStrings& TParagraph::EnsureExtraStrings() {
    if (!FExtraStrings) FExtraStrings = std::make_unique<platform::TStringList>();
    return *FExtraStrings;
}

// ---- Capacity ----

void TParagraph::GrowCapacity(int32_t n) {
    // FCapacity counts the n characters plus one entry for the closing zero. This method never
    // shrinks, and it leaves FObjNumbers alone, so users of that array size it themselves.
    if (FCapacity >= n + 1) return;
    FCapacity = n + 1;
    const size_t cap = static_cast<size_t>(FCapacity);
    FText.resize(cap, 0);
    if (!(FProps && FProps->RunsWithoutCharAttrs())) {
        const size_t old = FWords.size();
        FWords.resize(cap, 0);
        // New entries repeat the word of the last character. With 3 characters, 4 old entries and
        // n 6 the capacity becomes 7, and entries 4-6 get the word of character 2. Without stored
        // words to copy from they get 0.
        const uint32_t last = FCount > 0 && old >= static_cast<size_t>(FCount)
                                  ? FWords[static_cast<size_t>(FCount) - 1]
                                  : 0;
        for (size_t i = std::max(old, static_cast<size_t>(FCount) + 1); i < cap; ++i)
            FWords[i] = last;
    }
    // Only an existing array grows; an empty one means there are no metrics and stays empty.
    if (!FMetrics.empty()) FMetrics.resize(cap);
}

namespace {

// Cuts an array to Count entries. Its storage is given back only when more
// than half of it would lie unused: a paragraph split and joined again
// keeps its room, so the join copies only what it appends.
template <class Array>
void TrimTo(Array& array, size_t count) {
    // For a count of 100, storage for up to 264 entries is kept and anything larger is offered
    // back. shrink_to_fit is only a request, so the capacity afterwards is not guaranteed.
    array.resize(count);
    if (array.capacity() > 2 * count + 64) array.shrink_to_fit();
}

}  // namespace

// Leaves room for the text and its closing zero only. Empty arrays stay empty because the other
// methods read empty as "not kept".
void TParagraph::TrimCapacity() {
    FCapacity = FCount + 1;
    const size_t cap = static_cast<size_t>(FCapacity);
    TrimTo(FText, cap);
    if (!FWords.empty()) TrimTo(FWords, cap);
    if (!FMetrics.empty()) TrimTo(FMetrics, cap);
    if (!FObjNumbers.empty()) TrimTo(FObjNumbers, cap);
}

// False means the document properties run without character attributes, and the caller must not
// expect words to exist. Otherwise missing entries are added as 0 up to the capacity.
bool TParagraph::EnsureCharAttrs() {
    if (FProps && FProps->RunsWithoutCharAttrs()) return false;
    if (FWords.size() < static_cast<size_t>(FCapacity))
        FWords.resize(static_cast<size_t>(FCapacity), 0);
    return true;
}

// Brings the metrics to exactly the capacity, longer or shorter. The RTL positions are dropped on
// every call, so they have to be filled after it, not before.
void TParagraph::EnsureMetrics() {
    if (FMetrics.size() != static_cast<size_t>(FCapacity))
        FMetrics.resize(static_cast<size_t>(FCapacity));
    FRTLPos.clear();
}

// ---- Text primitives ----

int32_t TParagraph::InsertText(int32_t position, const std::u16string& text, uint32_t word) {
    // Every per-character array moves in step: undo record, capacity, markers, then the shift of
    // each array that is kept, then the new characters. Growing has to precede the shifts because
    // they write past the old end. The result is the position after the inserted text.
    RecordParUndo(2);
    const int32_t len = static_cast<int32_t>(text.size());
    GrowCapacity(FCount + len);
    position = std::clamp(position, 0, FCount);
    ClearCheckMarks(position);
    // Empty text still leaves an undo record and clears the check marks around the position, but
    // changes neither characters nor markers.
    if (len == 0) return position;
    ShiftMarkers(position, len);
    const int32_t tail = FCount - position;
    ShiftUp(FText, position, tail, len);
    if (!FWords.empty()) ShiftUp(FWords, position, tail, len);
    const bool metrics = FMetrics.size() >= static_cast<size_t>(FCount + len);
    if (metrics) ShiftUp(FMetrics, position, tail, len);
    if (!FObjNumbers.empty()) {
        // GrowCapacity does not cover this array, so it needs its own room before the shift.
        if (FObjNumbers.size() < static_cast<size_t>(FCount + len + 1))
            FObjNumbers.resize(static_cast<size_t>(FCount + len + 1), 0);
        ShiftUp(FObjNumbers, position, tail, len);
    }
    for (int32_t i = 0; i < len; ++i) {
        const size_t p = static_cast<size_t>(position + i);
        FText[p] = text[static_cast<size_t>(i)];
        if (!FWords.empty()) FWords[p] = word;
        if (metrics) FMetrics[p] = TLXOCharMetric{};
        // New characters refer to no object; InsertObject sets the reference after this method
        // returns.
        if (!FObjNumbers.empty()) FObjNumbers[p] = 0;
    }
    FCount += len;
    // FText keeps a zero after the last character; GrowCapacity's extra entry is the room for it.
    FText[static_cast<size_t>(FCount)] = 0;
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    TextChanged();
    return position + len;
}

int32_t TParagraph::InsertTextWithEntry(int32_t position, const std::u16string& text,
                                        const TLXOCharAttrEntry& entry) {
    // The attribute word is the entry's index in the cache. Without properties there is no cache
    // and the text gets word 0.
    const uint32_t index = FProps ? static_cast<uint32_t>(FProps->AttrCache().AddEntry(entry)) : 0;
    return InsertText(position, text, index);
}

void TParagraph::AppendChar(char16_t c, uint32_t word) {
    RecordParUndo(2);
    // Grows a little ahead: with 10 characters and capacity 11 it goes to 17, which also serves
    // the next append. Markers are not shifted, so one at the paragraph end stays in front of the
    // new character, where InsertText would push it behind.
    if (FCapacity < FCount + 6) GrowCapacity(FCount + 6);
    const size_t p = static_cast<size_t>(FCount);
    FText[p] = c;
    if (!FWords.empty()) FWords[p] = word;
    if (p < FMetrics.size()) FMetrics[p] = TLXOCharMetric{};
    if (p < FObjNumbers.size()) FObjNumbers[p] = 0;
    ++FCount;
    FText[static_cast<size_t>(FCount)] = 0;
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    TextChanged();
}

int32_t TParagraph::OverwriteText(int32_t position, const std::u16string& text, uint32_t word) {
    RecordParUndo(2);
    position = std::clamp(position, 0, FCount);
    const int32_t len = static_cast<int32_t>(text.size());
    // The part of the text that replaces existing characters; the rest is appended through
    // InsertText. With 5 characters, position 3 and four new ones, inside is 2: characters 3 and 4
    // are replaced, two are inserted at 5, and the result is 7.
    const int32_t inside = std::min(len, FCount - position);
    for (int32_t i = 0; i < inside; ++i) {
        const size_t p = static_cast<size_t>(position + i);
        FText[p] = text[static_cast<size_t>(i)];
        if (!FWords.empty()) FWords[p] = word;
    }
    ReleaseObjects(position, inside);
    if (len > inside) InsertText(position + inside, text.substr(static_cast<size_t>(inside)), word);
    TextChanged();
    return position + len;
}

void TParagraph::SetText(const std::u16string& text, uint32_t word) {
    // The variant that keeps markers is needed here: ClearText would clamp them all to 0, while
    // the clamp at the end uses the new length and leaves those that still fit in place.
    ClearTextKeepMarkers(false);
    FCount = 0;
    FCapacity = static_cast<int32_t>(text.size()) + 1;
    const size_t cap = static_cast<size_t>(FCapacity);
    FText.assign(cap, 0);
    if (!(FProps && FProps->RunsWithoutCharAttrs())) FWords.assign(cap, 0);
    FMetrics.clear();
    FRTLPos.clear();
    for (char16_t c : text) {
        // Character 13 stands for the paragraph end, which is implied by FCount (see CharAt), so
        // it is never stored. For "ab", 13, "c" the capacity is 5 but FCount ends as 3.
        if (c == 13) continue;
        FText[static_cast<size_t>(FCount)] = c;
        if (!FWords.empty()) FWords[static_cast<size_t>(FCount)] = word;
        ++FCount;
    }
    FState.Include(kParChanged);
    ClampMarkers();
}

void TParagraph::SetTextKeepAttr(const std::u16string& text) {
    // All the new text gets the first character's word. Codes below 9 stand for objects and the
    // like rather than text, so if one comes first, or the paragraph is empty, the word of the
    // paragraph end is used.
    const uint32_t word = FCount > 0 && FText[0] >= 9 ? WordAt(0) : FParEndWord;
    FCount = 0;
    FCapacity = static_cast<int32_t>(text.size()) + 1;
    const size_t cap = static_cast<size_t>(FCapacity);
    FText.assign(cap, 0);
    if (!(FProps && FProps->RunsWithoutCharAttrs())) FWords.assign(cap, 0);
    FMetrics.clear();
    FRTLPos.clear();
    for (char16_t c : text) {
        if (c == 13) continue;
        FText[static_cast<size_t>(FCount)] = c;
        if (!FWords.empty()) FWords[static_cast<size_t>(FCount)] = word;
        ++FCount;
    }
    // Unlike SetText this releases no objects; the references stay at their positions and the
    // array is only lengthened to match the text.
    if (!FObjNumbers.empty() && FObjNumbers.size() < cap) FObjNumbers.resize(cap, 0);
    FState.Include(kParChanged);
    ClampMarkers();
}

void TParagraph::ReplaceAnsiText(int32_t position, int32_t n, const std::string& text) {
    // Each byte becomes one character of the same value, without a code page. A replacement of
    // equal length is done in place, so every character keeps its own word and the markers stay;
    // any other length is a deletion plus an insertion.
    RecordParUndo(20);
    position = std::clamp(position, 0, FCount);
    n = std::clamp(n, 0, FCount - position);
    if (static_cast<int32_t>(text.size()) == n) {
        for (int32_t i = 0; i < n; ++i) {
            const size_t p = static_cast<size_t>(position + i);
            FText[p] = static_cast<char16_t>(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
            if (!FWords.empty()) FWords[p] &= ~kCheckMarks;
        }
        ReleaseObjects(position, n);
    } else {
        // Read before the deletion, since afterwards another character sits at this position. All
        // the new text takes this one word; at the paragraph end it is 0.
        const uint32_t word = WordAt(position) & ~kCheckMarks;
        DeleteChars(position, n);
        std::u16string wide;
        wide.reserve(text.size());
        for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
        InsertText(position, wide, word);
        FState.Include(kParLinesOutdated);
    }
    FState.Include(kParChanged);
    TextChanged();
}

bool TParagraph::DeleteChar(int32_t position) {
    if (position < 0 || position >= FCount) return false;
    try {
        TLXORTFDataCollection* doc = Doc();
        if (doc && doc->RecordsUndo()) doc->AddUndo(this, 2, 3, nullptr, false);
    } catch (...) {
        // A failed undo record does not stop the deletion.
    }
    ClearCheckMarks(position);
    AdjustMarkers([&](TLXOTextMarker& m) {
        // A marker right before the deleted character stays; only those behind it move left.
        if (m.Pos > position) --m.Pos;
    });
    // Fetched before the shift overwrites it, but given up only after FCount has dropped, so that
    // DropObjectRef searches the remaining characters alone.
    const uint16_t number = ObjRefAt(position);
    const int32_t tail = FCount - position - 1;
    ShiftDown(FText, position, tail, 1);
    if (!FWords.empty()) ShiftDown(FWords, position, tail, 1);
    if (FMetrics.size() >= static_cast<size_t>(FCount)) ShiftDown(FMetrics, position, tail, 1);
    if (FObjNumbers.size() >= static_cast<size_t>(FCount))
        ShiftDown(FObjNumbers, position, tail, 1);
    --FCount;
    const size_t last = static_cast<size_t>(FCount);
    FText[last] = 0;
    if (last < FWords.size()) FWords[last] = 0;
    if (last < FMetrics.size()) FMetrics[last] = TLXOCharMetric{};
    if (last < FObjNumbers.size()) FObjNumbers[last] = 0;
    DropObjectRef(number);
    for (TLXOParLine& line : FLines) {
        if (line.StartPos > position)
            --line.StartPos;
        else if (position < line.StartPos + line.CharCount)
            --line.CharCount;
    }
    return true;
}

// Several characters may share one object number, so the object is deleted only when no remaining
// character refers to it. The caller must have removed its own reference first.
void TParagraph::DropObjectRef(uint16_t number) {
    if (number == 0) return;
    for (int32_t i = 0; i < FCount && i < static_cast<int32_t>(FObjNumbers.size()); ++i)
        if (FObjNumbers[static_cast<size_t>(i)] == number) return;
    DeleteObject(number);
}

void TParagraph::ReleaseObjects(int32_t position, int32_t n) {
    // Done in two passes because DropObjectRef can end in ClearObjects, which empties FObjNumbers;
    // dropping inside the first loop would invalidate the reference it works on. A number
    // collected twice finds its object already gone the second time.
    std::vector<uint16_t> released;
    for (int32_t i = position; i < position + n && i < static_cast<int32_t>(FObjNumbers.size());
         ++i) {
        uint16_t& number = FObjNumbers[static_cast<size_t>(i)];
        if (number == 0) continue;
        released.push_back(number);
        number = 0;
    }
    for (uint16_t number : released) DropObjectRef(number);
}

bool TParagraph::DeleteChars(int32_t start, int32_t n) {
    if (start >= FCount || n < 1) return false;
    RecordParUndo(3);
    // A negative start becomes 0 while n keeps its value, then n is cut to what is left. With 10
    // characters, start 2 and n 3, the tail is 5: characters 5-9 move to 2-6, and 7-9 are cleared
    // below.
    start = std::max(start, 0);
    n = std::min(n, FCount - start);
    const int32_t tail = FCount - start - n;
    ShiftDown(FText, start, tail, n);
    if (!FWords.empty()) ShiftDown(FWords, start, tail, n);
    if (FMetrics.size() >= static_cast<size_t>(FCount)) ShiftDown(FMetrics, start, tail, n);
    if (FObjNumbers.size() >= static_cast<size_t>(FCount)) ShiftDown(FObjNumbers, start, tail, n);
    for (int32_t i = FCount - n; i < FCount; ++i) {
        const size_t p = static_cast<size_t>(i);
        FText[p] = 0;
        if (p < FWords.size()) FWords[p] = 0;
        if (p < FMetrics.size()) FMetrics[p] = TLXOCharMetric{};
        if (p < FObjNumbers.size()) FObjNumbers[p] = 0;
    }
    FCount -= n;
    // The characters that now meet at the cut lose their spell marks.
    for (int32_t p = start - 1; p <= start && !FWords.empty(); ++p)
        if (p >= 0 && p < FCount) FWords[static_cast<size_t>(p)] &= ~kCheckMarks;
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    ShiftMarkers(start, -n);
    // The cut may have taken many references at once, so one sweep over the paragraph frees the
    // objects that no longer have any.
    PurgeObjects();
    return true;
}

void TParagraph::FreeChildren() {
    // The cursor has to leave the children before they are deleted, or their destructors would
    // clear its links. The caret keeps its offset as far as this text reaches; anchor and end go
    // to the end of this text.
    TLXORTFDataCursor* cursor = Cursor();
    if (cursor) {
        if (cursor->CaretPar && cursor->CaretPar != this && ContainsPar(cursor->CaretPar)) {
            cursor->CaretPar = this;
            cursor->CaretPos = std::min(cursor->CaretPos, FCount);
        }
        if (cursor->AnchorPar && cursor->AnchorPar != this && ContainsPar(cursor->AnchorPar)) {
            cursor->AnchorPar = this;
            cursor->AnchorPos = FCount;
        }
        if (cursor->EndPar && cursor->EndPar != this && ContainsPar(cursor->EndPar)) {
            cursor->EndPar = this;
            cursor->EndPos = FCount;
        }
        // Markers inside the children come to this paragraph's end.
        for (int32_t i = 0;
             i < cursor->MarkerTop && i < static_cast<int32_t>(cursor->Markers.size()); ++i) {
            TLXOTextMarker& m = cursor->Markers[static_cast<size_t>(i)];
            if (!ContainsPar(m.Par)) continue;
            m.Par = this;
            m.Pos = FCount;
            FState.Include(kParHasMarkers);
        }
    }
    while (FFirstChild) {
        TParagraph* child = FFirstChild;
        FFirstChild = child->FNext;
        if (FFirstChild) FFirstChild->FPrev = nullptr;
        // Cut loose before the delete, so the child's destructor does not see a parent whose child
        // list is being taken apart.
        child->FParent = nullptr;
        child->FNext = nullptr;
        delete child;
    }
    FLastChild = nullptr;
    NoteParagraphOrderChange();
    FState.Include(kParChanged);
}

// FCount is 0 by the time the markers are clamped, so all of them come to position 0.
void TParagraph::ClearText(bool withChildren) {
    ClearTextKeepMarkers(withChildren);
    ClampMarkers();
}

// Zeroes the arrays at their present size, so the capacity stays usable. Markers may point past
// the text until the caller clamps them.
void TParagraph::ClearTextKeepMarkers(bool withChildren) {
    FCount = 0;
    std::fill(FText.begin(), FText.end(), 0);
    std::fill(FWords.begin(), FWords.end(), 0);
    ClearObjects();
    FMetrics.clear();
    FRTLPos.clear();
    FState.Include(kParLinesOutdated);
    FState.Include(kParChanged);
    if (withChildren && FFirstChild) {
        int32_t value = 0;
        // A cell that has its own SpaceBetween takes over the first child's value, or loses the
        // attribute if that child has none. This has to be read before FreeChildren deletes the
        // child.
        if (FState.Has(kParCell) && FindAttr(AttrCode::SpaceBetween, value)) {
            if (FFirstChild->FindAttr(AttrCode::SpaceBetween, value))
                SetAttr(AttrCode::SpaceBetween, value);
            else
                DeleteAttr(AttrCode::SpaceBetween);
        }
        FreeChildren();
    }
}

std::u16string TParagraph::GetSubText(int32_t position, int32_t n) const {
    // A negative position is raised to 0 without shortening n; a run that reaches past the end is
    // cut, and an empty one gives an empty string.
    position = std::max(position, 0);
    if (position >= FCount) return std::u16string();
    n = std::min(n, FCount - position);
    if (n <= 0) return std::u16string();
    return std::u16string(&FText[static_cast<size_t>(position)], static_cast<size_t>(n));
}

std::u16string TParagraph::GetPlainText() const {
    std::u16string out;
    out.reserve(static_cast<size_t>(FCount));
    // Codes up to 8 are placeholders, such as the 1 that stands for an object. Because they are
    // left out, indexes into the result need not match paragraph positions.
    for (int32_t i = 0; i < FCount; ++i)
        if (FText[static_cast<size_t>(i)] > 8) out.push_back(FText[static_cast<size_t>(i)]);
    return out;
}

std::string TParagraph::GetAnsiText(int32_t codePage) const {
    if (FCount == 0) return std::string();
    return WideToAnsi(codePage, std::u16string_view(FText.data(), static_cast<size_t>(FCount)));
}

uint8_t TParagraph::CharAt(int32_t position) const {
    // The paragraph end reads as 13 although no such character is stored. Elsewhere only the low
    // byte is returned, so U+0141 reads as 0x41; use the text itself when the whole character
    // matters.
    if (position == FCount) return 13;
    if (position < 0 || position > FCount) return 0;
    return static_cast<uint8_t>(FText[static_cast<size_t>(position)] & 0xFF);
}

char16_t TParagraph::TakeLastChar(bool remove, char16_t defaultChar) {
    // A character that carries an object is not taken, and the default is returned as for an empty
    // paragraph. The caller cannot tell that default from a real character of the same value.
    if (FCount == 0 || HasObjectAt(FCount - 1)) return defaultChar;
    const char16_t c = FText[static_cast<size_t>(FCount) - 1];
    if (remove) {
        --FCount;
        const size_t p = static_cast<size_t>(FCount);
        FText[p] = 0;
        if (p < FWords.size()) FWords[p] = 0;
        if (p < FMetrics.size()) FMetrics[p] = TLXOCharMetric{};
        if (p < FObjNumbers.size()) FObjNumbers[p] = 0;
        FState.Include(kParChanged);
        FState.Include(kParLinesOutdated);
        ClampMarkers();
    }
    return c;
}

void TParagraph::SwapChars(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= FCount || j >= FCount) return;
    const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
    std::swap(FText[a], FText[b]);
    if (!FWords.empty()) std::swap(FWords[a], FWords[b]);
    if (!FObjNumbers.empty()) {
        // The reference array may be shorter than the text; it is lengthened with zeros so that
        // both positions exist.
        if (FObjNumbers.size() < static_cast<size_t>(FCount))
            FObjNumbers.resize(static_cast<size_t>(FCount), 0);
        std::swap(FObjNumbers[a], FObjNumbers[b]);
    }
    if (FMetrics.size() > std::max(a, b)) {
        // Only Height and Width change places; whatever else a metric holds stays with its
        // position.
        std::swap(FMetrics[a].Height, FMetrics[b].Height);
        std::swap(FMetrics[a].Width, FMetrics[b].Width);
    }
    FState.Include(kParChanged);
}

// The exact comparison takes each byte as one character, while the other one goes through the code
// page, so the two can read bytes above 127 differently. Empty text never matches.
bool TParagraph::TextMatchesAt(int32_t position, const std::string& text,
                               bool caseSensitive) const {
    const int32_t len = static_cast<int32_t>(text.size());
    if (len == 0 || position < 0 || position + len > FCount) return false;
    if (caseSensitive) {
        for (int32_t k = 0; k < len; ++k)
            if (FText[static_cast<size_t>(position + k)] !=
                static_cast<char16_t>(static_cast<uint8_t>(text[static_cast<size_t>(k)])))
                return false;
        return true;
    }
    // Whole 16-bit characters are compared, upper-cased; the 8-bit text is
    // widened through the process code page first.
    const std::u16string wide = AnsiToWide(0, text);
    // In a multi-byte code page several bytes can form one character; such text is treated as no
    // match.
    if (static_cast<int32_t>(wide.size()) != len) return false;
    for (int32_t k = 0; k < len; ++k)
        if (platform::WideCharUpper(FText[static_cast<size_t>(position + k)]) !=
            platform::WideCharUpper(wide[static_cast<size_t>(k)]))
            return false;
    return true;
}

// ---- Objects ----

TLXOTextObj* TParagraph::InsertNewObject(int32_t position, TLXOTextObjType kind, uint32_t word,
                                         bool closing, bool paired) {
    auto* obj = new TLXOTextObj();
    obj->Type = kind;
    if (paired) {
        obj->Mode.Include(TLXOTextObjMode::lxomPaired);
        obj->Mode.Include(closing ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening);
    }
    // A negative result means the paragraph did not take the object, so it still belongs to this
    // method and is freed here.
    if (InsertObject(position, obj, 1, word) < 0) {
        delete obj;
        return nullptr;
    }
    TextChanged();
    return obj;
}

int32_t TParagraph::InsertObject(int32_t position, TLXOTextObj* obj, char16_t c, uint32_t word) {
    position = std::clamp(position, 0, FCount);
    // The object enters the table first and gets its 1-based number. A null object or a number
    // below 1 gives -1 with the text untouched, and the object stays with the caller.
    const int32_t number = obj ? obj->Attach(this) : 0;
    if (number < 1) return -1;
    const int32_t result = InsertText(position, std::u16string(1, c), word);
    // Only possible after InsertText, which shifts the references and sets the new one to 0.
    SetObjRefAt(position, static_cast<uint16_t>(number));
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    // InsertText has already notified the attached objects, but before the reference was in place;
    // this second call lets them see the object.
    TextChanged();
    return result;
}

int32_t TParagraph::AppendObject(TLXOTextObj* obj, uint32_t word) {
    return InsertObject(FCount, obj, 1, word);
}

int32_t TParagraph::InsertObjectWithEntry(int32_t position, TLXOTextObj* obj, char16_t c,
                                          const TLXOCharAttrEntry& entry) {
    const uint32_t index = FProps ? static_cast<uint32_t>(FProps->AttrCache().AddEntry(entry)) : 0;
    return InsertObject(position, obj, c, index);
}

uint16_t TParagraph::ObjRefAt(int32_t position) const {
    return position >= 0 && position < static_cast<int32_t>(FObjNumbers.size())
               ? FObjNumbers[static_cast<size_t>(position)]
               : 0;
}

void TParagraph::SetObjRefAt(int32_t position, uint16_t number) {
    // Clearing a reference in a paragraph that has none must not create the array.
    if (position < 0 || (number == 0 && FObjNumbers.empty())) return;
    if (FObjNumbers.size() <= static_cast<size_t>(FCapacity))
        FObjNumbers.resize(static_cast<size_t>(FCapacity) + 1, 0);
    if (position < FCapacity) FObjNumbers[static_cast<size_t>(position)] = number;
    FState.Include(kParChanged);
    // An object placed here may carry a look: the remembered answer is void.
    if (number != 0) FState.Exclude(kParNoObjectStyles);
}

// Numbers start at 1 because 0 means no object: number k lives in slot k - 1. A freed slot answers
// nullptr like a number out of range.
TLXOTextObj* TParagraph::GetObjectByNumber(int32_t k) const {
    return k >= 1 && k <= static_cast<int32_t>(FTextObjects.size())
               ? FTextObjects[static_cast<size_t>(k) - 1]
               : nullptr;
}

TLXOTextObj* TParagraph::ObjectAt(int32_t position) const {
    return GetObjectByNumber(ObjRefAt(position));
}

// Tests for a living object, not just a number, and only within the text; ObjectAt does not check
// against FCount.
bool TParagraph::HasObjectAt(int32_t position) const {
    if (position < 0 || position >= FCount) return false;
    return GetObjectByNumber(ObjRefAt(position)) != nullptr;
}

int32_t TParagraph::IndexOfObject(const TLXOTextObj* obj) const {
    if (!obj) return -1;
    for (int32_t i = 0; i < FCount; ++i)
        if (ObjectAt(i) == obj) return i;
    return -1;
}

// Removes the object and every reference to it; the placeholder characters stay in the text.
// Numbers below 1 are ignored.
void TParagraph::DeleteObject(int32_t k) {
    if (k < 1) return;
    {
        TLXORTFDataCollection* doc = Doc();
        if (doc && doc->RecordsUndo()) doc->AddUndo(this, 2, 3, nullptr, false);
    }
    TLXOTextObj* obj = GetObjectByNumber(k);
    for (uint16_t& number : FObjNumbers)
        if (number == k) number = 0;
    if (obj) {
        // The document is told while the object still exists; FreeTextObject deletes it a few
        // lines below.
        if (TLXORTFDataCollection* doc = Doc()) doc->AddDeletedObject(obj);
        if ((obj->Type == TLXOTextObjType::lxoobjHyperlink ||
             obj->Type == TLXOTextObjType::lxoobjSPANStyle) &&
            obj->Style())
            FState.Include(kParChanged);
        FreeTextObject(static_cast<size_t>(k) - 1);
    }
    bool live = false;
    // Once no character has a living object, the table and the references are given up together,
    // and numbering can start afresh.
    for (int32_t i = 0; i < FCount && !live; ++i) live = HasObjectAt(i);
    if (!live) ClearObjects();
}

void TParagraph::ClearObjects() {
    for (size_t i = 0; i < FTextObjects.size(); ++i) FreeTextObject(i);
    FTextObjects.clear();
    FTextObjects.shrink_to_fit();
    FObjNumbers.clear();
    FObjNumbers.shrink_to_fit();
}

// Marks every object some character refers to with lxomScratch, then frees the unmarked ones. The
// flag is cleared before and after, so it means nothing between calls. References past the text
// are zeroed first.
void TParagraph::PurgeObjects() {
    if (FTextObjects.empty()) return;
    for (TLXOTextObj* obj : FTextObjects)
        if (obj) obj->Mode.Exclude(TLXOTextObjMode::lxomScratch);
    for (size_t i = static_cast<size_t>(FCount); i < FObjNumbers.size(); ++i) FObjNumbers[i] = 0;
    bool anyMarked = false;
    for (int32_t i = 0; i < FCount; ++i)
        if (TLXOTextObj* obj = ObjectAt(i)) {
            obj->Mode.Include(TLXOTextObjMode::lxomScratch);
            anyMarked = true;
        }
    if (!anyMarked) {
        ClearObjects();
        return;
    }
    // Freed slots stay as null. With objects 1-3 and only 2 still in use, slots 0 and 2 are
    // emptied and number 2 remains valid.
    for (size_t i = 0; i < FTextObjects.size(); ++i) {
        TLXOTextObj* obj = FTextObjects[i];
        if (obj && !obj->Mode.Contains(TLXOTextObjMode::lxomScratch))
            FreeTextObject(i);
        else if (obj)
            obj->Mode.Exclude(TLXOTextObjMode::lxomScratch);
    }
}

bool TParagraph::HasTextObjects(bool any, TLXOTextObjTypes kinds) const {
    // With any set only the table size counts, whatever the kinds are; otherwise a living object
    // of one of the kinds is needed.
    if (any) return !FTextObjects.empty();
    for (const TLXOTextObj* obj : FTextObjects)
        if (obj && kinds.Contains(obj->Type)) return true;
    return false;
}

bool TParagraph::IsEmptyExcept(TLXOTextObjTypes kinds, bool allowBlanks, bool closingOnly) const {
    // A table-like paragraph with children is never empty, even without text of its own.
    if (FType >= kParTypeTable && FType <= kParTypeLevelC && FFirstChild) return false;
    if (FTextObjects.empty()) {
        if (FCount == 0) return true;
        if (!allowBlanks) return false;
        for (int32_t i = 0; i < FCount; ++i) {
            const char16_t c = FText[static_cast<size_t>(i)];
            if (c != 9 && c != 10 && c != 32) return false;
        }
        return true;
    }
    // Every character must be excused: by an object of the given kinds (a closing one if
    // closingOnly is set) or, with allowBlanks, by a code up to 32. The first that is not ends the
    // search.
    for (int32_t i = 0; i < FCount; ++i) {
        const TLXOTextObj* obj = ObjectAt(i);
        if (obj && kinds.Contains(obj->Type) &&
            (!closingOnly || obj->HasMode(TLXOTextObjMode::lxomClosing)))
            continue;
        if (allowBlanks && FText[static_cast<size_t>(i)] <= 32) continue;
        return false;
    }
    return true;
}

bool TParagraph::HasContent(TLXOTextObjTypes kinds, bool ignoreChildren) const {
    if (FFirstChild && !ignoreChildren) return true;
    for (int32_t i = 0; i < FCount; ++i) {
        // An object of the given kinds is passed over whatever character stands for it; any other
        // object is content. Plain characters count from code 33 on.
        if (const TLXOTextObj* obj = ObjectAt(i)) {
            if (!kinds.Contains(obj->Type)) return true;
        } else if (FText[static_cast<size_t>(i)] > 32) {
            return true;
        }
    }
    return false;
}

// ---- Attached objects ----

void TParagraph::AddAttachedObject(std::unique_ptr<TLXOParAttachedObject> obj) {
    if (!obj) return;
    obj->Paragraph = this;
    // The list owns its objects through Next and grows at the front, so FindAttachedObject returns
    // the newest of several with the same KindID.
    obj->Next = std::move(FAttached);
    FAttached = std::move(obj);
}

TLXOParAttachedObject* TParagraph::FindAttachedObject(uint32_t kindID) const {
    for (TLXOParAttachedObject* o = FAttached.get(); o; o = o->Next.get())
        if (o->KindID == kindID) return o;
    return nullptr;
}

void TParagraph::TextChanged() {
    // Next is read after the call returns, so an object must not remove itself from the list
    // inside its TextChanged.
    for (TLXOParAttachedObject* o = FAttached.get(); o; o = o->Next.get()) o->TextChanged();
}

// ---- Number text ----

namespace {

constexpr int32_t kLevelSlots = 10;

// The styles of levels 0-9 that a number text draws on, with the number
// texts the paragraphs before gave them.
struct TLevelTable {
    const TLXOTextStyle* Style[kLevelSlots] = {};
    TLXORTFNumberingStyle* Numbering[kLevelSlots] = {};
    std::u16string Text[kLevelSlots];
    // Covers both range and presence, so callers can pass a level straight from an attribute or a
    // pattern code.
    bool Has(int32_t level) const { return level >= 0 && level < kLevelSlots && Style[level]; }
};

std::u16string WideNumber(int32_t number, int32_t mode) {
    return AnsiToWide(0, NumberToText(number, mode));
}

std::u16string StringOf(const TLXOTextStyle* holder, uint8_t code) {
    std::u16string text;
    holder->GetAttrString(code, text);
    return text;
}

}  // namespace

void TParagraph::GetNumberText(TLXOTextStyle*& holder, bool nested, std::u16string& text) {
    // Finds the style that holds the numbering, builds this paragraph's number from its pattern or
    // its before and after texts, then puts the outer levels in front. A null holder means no
    // numbering.
    holder = nullptr;
    text.clear();
    TLXORTFDataCollection* doc = FOwner ? FOwner->Document() : nullptr;
    const bool byStyles =
        doc && doc->HasFormatOption(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
    TLXORTFNumberStyleCollection* numbering = FProps ? FProps->NumberStyles() : nullptr;
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    TLXORTFNumberingStyle* numberStyle = nullptr;
    int32_t level = 0;
    bool noNumber = false;
    if (byStyles) {
        std::vector<const TLXOTextStyle*> visited;
        for (TLXOTextStyle* h = this; h; h = h->GetNamedStyle()) {
            // Named styles could refer back to one another; the list of visited ones ends such a
            // circle.
            if (std::find(visited.begin(), visited.end(), h) != visited.end()) break;
            visited.push_back(h);
            int32_t mode = 0;
            if (h->FindAttr(AttrCode::NumberMode, mode) && mode >= 1) {
                holder = h;
                level = h->GetAttr(AttrCode::NumberLevel, -1);
                break;
            }
        }
    } else if (numbering) {
        numberStyle = numbering->NumberStyleOf(this, level, noNumber);
        holder = numberStyle ? numberStyle->TextStyle() : nullptr;
    }
    // noNumber suppresses the text although a holder has been found, so a caller can get a holder
    // with empty text.
    if (!holder || noNumber) return;

    // The level styles: the style sheet's by outline level under
    // style-controlled numbering, else the numbering styles of the
    // definition's group (a simple style standing in as level 1).
    TLevelTable levels;
    if (byStyles) {
        std::vector<TLXORTFStyleElement*> slots;
        if (sheet) sheet->CollectLevelStyles(0, slots, kLevelSlots - 1);
        for (size_t l = 0; l < slots.size() && l < kLevelSlots; ++l)
            levels.Style[l] = slots[l] ? slots[l]->TextStyle() : nullptr;
    } else if (numbering && numberStyle) {
        numbering->CollectOutlineGroup(numberStyle->Group);
        for (int32_t l = 1; l < kLevelSlots; ++l) {
            levels.Numbering[l] = numbering->GetLevelStyle(l);
            levels.Style[l] = levels.Numbering[l] ? levels.Numbering[l]->TextStyle() : nullptr;
        }
        if (numberStyle->Group == 0 && !levels.Style[1]) {
            levels.Numbering[1] = numberStyle;
            levels.Style[1] = holder;
        }
    }

    const int32_t mode = holder->GetAttr(AttrCode::NumberMode, GetAttr(AttrCode::NumberMode, 0));
    const std::u16string pattern = StringOf(holder, AttrCode::NumberTEXT);
    if (!pattern.empty()) {
        // Walking back, each paragraph of a level up to the counter gives
        // that level its number.
        int32_t counter = std::min(level, kLevelSlots - 1);
        TParagraph* p = this;
        // With this paragraph at level 3 number 2, after level 2 number 4 and level 1 number 1,
        // the counter goes from 3 down to 0 and the texts of levels 1-3 become 1, 4 and 2.
        // Paragraphs deeper than the counter or without a number are skipped.
        while (p && counter >= 0) {
            const int32_t l = p->GetAttrInherited(AttrCode::NumberLevel, 0);
            if (p->ListNumber <= 0 || l > counter) {
                p = p->PrevPar();
                continue;
            }
            --counter;
            if (!levels.Has(l)) continue;  // examined again with the lower counter
            levels.Text[l] =
                WideNumber(p->ListNumber, levels.Style[l]->GetAttr(AttrCode::NumberMode, 1));
            // This outlasts the call: the numbering style keeps the latest text of its level.
            if (levels.Numbering[l]) levels.Numbering[l]->LevelText = levels.Text[l];
            p = p->PrevPar();
        }
        std::u16string expanded;
        bool inserted = false;
        for (char16_t c : pattern) {
            // Codes 0-8 in the pattern stand for levels 1-9, so codes 0, 1 and 2 with dots between
            // give "1.4.2" in the example above, with decimal modes. A code whose level has no
            // style adds nothing.
            if (c > 8) {
                expanded += c;
            } else if (levels.Has(c + 1)) {
                inserted = inserted || !levels.Text[c + 1].empty();
                expanded += levels.Text[c + 1];
            }
        }
        // If no level text went in, the paragraph's own number is put in front: pattern ")" with
        // number 3 in decimal gives "3)".
        text = inserted ? expanded : WideNumber(ListNumber, mode) + expanded;
    } else {
        text = StringOf(holder, AttrCode::NumberTEXTB) + WideNumber(ListNumber, mode) +
               StringOf(holder, AttrCode::NumberTEXTA);
    }
    // The nested call below wants this level alone; without this exit each outer paragraph would
    // add its own outer levels again and they would appear twice.
    if (nested) return;

    // Levels that continue the previous ones: the nearest paragraph of each
    // higher level puts its own number text in front.
    const bool continues =
        byStyles ? level > 0
                 : numberStyle && numberStyle->UsePrev() && numberStyle->Group > 0 && level > 0;
    if (!continues) return;
    level = std::min(level, kLevelSlots - 1);
    std::u16string prefix;
    for (TParagraph* p = PrevPar(); p && level > 0; p = p->PrevPar()) {
        while (level > 0 && !levels.Has(level)) --level;
        if (level <= 0) break;
        int32_t l = 0;
        if (byStyles) {
            const TLXOTextStyle* named = p->GetNamedStyle();
            if (!named || !named->FindAttr(AttrCode::NumberLevel, l)) continue;
        } else {
            l = p->GetAttrInherited(AttrCode::NumberLevel, 0);
        }
        // Only a numbered paragraph of a strictly higher level, meaning a smaller number,
        // qualifies. Since level then drops to l, each level contributes once, from its nearest
        // paragraph.
        if (l <= 0 || l >= level || p->ListNumber <= 0 || !levels.Has(l)) continue;
        TLXOTextStyle* outer = nullptr;
        std::u16string part;
        p->GetNumberText(outer, true, part);
        // The walk goes from inner to outer levels, so each part goes before the earlier ones: for
        // "i" at level 3, "a)" and then "1." give "1.a)i".
        prefix = part + prefix;
        level = l;
    }
    text = prefix + text;
}

}  // namespace richtext
