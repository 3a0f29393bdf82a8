// Character-attribute table: finding, adding, merging and intersecting the
// records that character attribute words index.
#include "richtext/model/charattrs.h"

#include <climits>
#include <cstring>

#include "platform/system/strings.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Keeps each distinct set of character attributes once and hands out its index, which text stores
// in the low bits of its attribute words. AddEntry is the way in: it looks a record up through a
// hash index and appends it if it is new, so stored records are shared and are not changed in
// place. Editing therefore means copying a record with GetEntry, changing the copy and adding it
// again, as SetEntrySlot does. Index 0 stands for no attributes. The remaining code walks
// paragraphs and the table to report which fonts and charsets a document uses.
constexpr int32_t kCapacityStep = 1000;

// The 32 value bytes, low byte of each value first.
void ValueBytes(const TLXOCharAttrEntry& e, uint8_t* bytes) {
    // The byte order is fixed by shifting, so the key computed from these bytes does not depend on
    // the machine.
    for (int32_t i = 0; i < 16; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(e.Values[i] & 0xFFu);
        bytes[2 * i + 1] = static_cast<uint8_t>(e.Values[i] >> 8);
    }
}

// Hash of mask and values for the side index (wide, so that 100,000 entries
// spread well; the 16-bit key alone would crowd).
uint64_t EntryHash(const TLXOCharAttrEntry& e) {
    // The mask seeds the hash, and the sixteen values are mixed in as four 64-bit words. Key is
    // left out, because a record being looked up need not have one yet.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ e.Mask;
    for (int32_t i = 0; i < 16; i += 4) {
        const uint64_t w = static_cast<uint64_t>(e.Values[i]) |
                           (static_cast<uint64_t>(e.Values[i + 1]) << 16) |
                           (static_cast<uint64_t>(e.Values[i + 2]) << 32) |
                           (static_cast<uint64_t>(e.Values[i + 3]) << 48);
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}

}  // namespace

bool TLXOCharAttrEntry::SameAttrs(const TLXOCharAttrEntry& other) const {
    // All sixteen values are compared, also those whose mask bit is clear. Unused slots must
    // therefore hold 0, or equal attributes would be stored twice.
    return Mask == other.Mask && std::memcmp(Values, other.Values, sizeof(Values)) == 0;
}

TLXOAttrCache::TLXOAttrCache(TLXORTFProps* props) : FProps(props) {
    Clear();
}

void TLXOAttrCache::Clear() {
    FCapacity = kCapacityStep;
    // The extra element is entry 0, the empty record, so indexes 1 to FCapacity are usable.
    FEntries.assign(static_cast<size_t>(FCapacity) + 1, TLXOCharAttrEntry{});
    FEntries.shrink_to_fit();
    // The count includes entry 0. It must be set before ResetIndex, which puts the entries below
    // FCount back into the index.
    FCount = 1;
    FLastFound = TLXOCharAttrEntry{};
    // The remembered result must go as well, or AddEntry could return an index that no longer
    // exists.
    FLastFoundValid = false;
    FLastFoundIndex = 0;
    ResetIndex(2048);
    FUsedFonts.clear();
}

// The number of slots must be a power of two, because slots - 1 serves as a bit mask: 2048 slots
// give the mask 2047. A slot value of 0 means free, which works because entry 0 is not put into
// the index.
void TLXOAttrCache::ResetIndex(size_t slots) {
    FIndex.assign(slots, 0);
    const size_t mask = slots - 1;
    for (int32_t i = 1; i < FCount; ++i) {
        size_t s = static_cast<size_t>(EntryHash(FEntries[static_cast<size_t>(i)])) & mask;
        while (FIndex[s] != 0) s = (s + 1) & mask;
        FIndex[s] = i;
    }
}

// The slot holding the stored entry equal to Entry, or the free slot where it
// would go.
size_t TLXOAttrCache::FindSlot(const TLXOCharAttrEntry& entry, uint64_t hash) const {
    const size_t mask = FIndex.size() - 1;
    size_t s = static_cast<size_t>(hash) & mask;
    // The search steps to the next slot on a collision and ends at a free one, which exists
    // because the index is kept at most half full.
    while (FIndex[s] != 0) {
        if (FEntries[static_cast<size_t>(FIndex[s])].SameAttrs(entry)) return s;
        s = (s + 1) & mask;
    }
    return s;
}

int32_t TLXOAttrCache::AddEntry(const TLXOCharAttrEntry& entry) {
    // A record without attributes is not stored; index 0 already stands for it.
    if (entry.Mask == 0) return 0;
    // Neighbouring characters often share their formatting, so the previous result is tried before
    // any hashing.
    if (FLastFoundValid && FLastFound.SameAttrs(entry)) return FLastFoundIndex;

    uint8_t bytes[32];
    ValueBytes(entry, bytes);
    const uint16_t key = RotateXorHash16(bytes, 32);
    const uint64_t hash = EntryHash(entry);
    size_t slot = FindSlot(entry, hash);
    if (FIndex[slot] != 0) {
        FLastFoundIndex = FIndex[slot];
        FLastFound = FEntries[static_cast<size_t>(FLastFoundIndex)];
        FLastFoundValid = true;
        return FLastFoundIndex;
    }

    if (FCount > FIndexLimit) throw platform::Exception("The character attribute table is full");
    // With a capacity of 1000 the indexes up to 1000 fit, and the vector grows when FCount has
    // reached 1001.
    if (FCount > FCapacity) {
        FCapacity += kCapacityStep;
        FEntries.resize(static_cast<size_t>(FCapacity) + 1);
    }
    const int32_t index = FCount;
    // The reference is taken after the resize, which may move the entries to other memory.
    TLXOCharAttrEntry& stored = FEntries[static_cast<size_t>(index)];
    stored = entry;
    stored.Key = key;
    ++FCount;
    // Keep the side index at most half full.
    if (static_cast<size_t>(FCount) * 2 > FIndex.size()) {
        ResetIndex(FIndex.size() * 2);
    } else {
        FIndex[slot] = index;
    }
    FLastFound = stored;
    FLastFoundValid = true;
    FLastFoundIndex = index;
    return index;
}

bool TLXOAttrCache::GetEntry(uint32_t word, TLXOCharAttrEntry& entry) const {
    // The flag bits of the word are ignored, so a complete attribute word or a bare index can be
    // passed.
    const int32_t index = static_cast<int32_t>(word & kAttrWordIndexMask);
    if (index >= 1 && index < FCount) {
        entry = FEntries[static_cast<size_t>(index)];
        return true;
    }
    entry = TLXOCharAttrEntry{};
    // Index 0 is a valid word without attributes and gives true. An index outside the table also
    // gives an empty record, but false.
    return index == 0;
}

bool TLXOAttrCache::MergeEntries(const TLXOCharAttrEntry& base, const TLXOCharAttrEntry& overlay,
                                 TLXOCharAttrEntry& result) const {
    // The result may be the same object as the base but not as the overlay, which would be
    // overwritten here before it is read.
    result = base;
    if (overlay.Mask == 0) return false;
    uint32_t decided = 0;
    // -1 means that the overlay has no on slot, which differs from an on slot of 0.
    int32_t on = -1;
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        if (!overlay.Has(code)) continue;
        if (code == AttrCode::CharStyleMask) {
            decided = overlay.Slot(code);
        } else if (code == AttrCode::CharStyleON) {
            on = overlay.Slot(code);
        } else {
            result.SetSlot(code, overlay.Slot(code));
        }
    }
    // If the overlay names on bits without deciding any, those on bits count as the decided ones.
    const uint32_t b = (decided != 0 || on <= 0) ? decided : static_cast<uint32_t>(on);
    if (b != 0) {
        // Bits the overlay decides without an on slot are off: such an entry
        // (as "not bold" is stored) must not switch them on.
        const uint32_t onBits = on < 0 ? 0u : static_cast<uint32_t>(on);
        // Take a bold base with mask 1 and on 1, and an overlay with mask 3 and on 2. The mask
        // becomes 3, the bold bit is cleared and the italic bit set, so on becomes 2. Bits the
        // overlay does not decide keep the state of the base.
        const uint32_t s6 = result.Slot(AttrCode::CharStyleMask) | b;
        const uint32_t s7 = (result.Slot(AttrCode::CharStyleON) & ~(b & ~onBits)) | (b & onBits);
        result.SetSlot(AttrCode::CharStyleMask, static_cast<uint16_t>(s6));
        result.SetSlot(AttrCode::CharStyleON, static_cast<uint16_t>(s7));
    }
    return true;
}

bool TLXOAttrCache::MergeEntryIndex(const TLXOCharAttrEntry& base, uint32_t word,
                                    TLXOCharAttrEntry& result) const {
    const int32_t index = static_cast<int32_t>(word & kAttrWordIndexMask);
    // Index 0 and indexes outside the table add nothing: the base is copied and false is returned.
    if (index < 1 || index >= FCount) {
        result = base;
        return false;
    }
    return MergeEntries(base, FEntries[static_cast<size_t>(index)], result);
}

void TLXOAttrCache::IntersectEntry(TLXOCharAttrEntry& entry, uint32_t word) const {
    const int32_t index = static_cast<int32_t>(word & kAttrWordIndexMask);
    if (index < 1 || index >= FCount) return;
    const TLXOCharAttrEntry& s = FEntries[static_cast<size_t>(index)];
    // A style bit is shared if both sides decide it and agree on its state. Masks of 3 with on
    // bits 3 and 1 agree on bit 0 alone, so mask 1 and on 1 remain.
    uint32_t s6 = static_cast<uint32_t>(entry.Slot(AttrCode::CharStyleMask)) &
                  s.Slot(AttrCode::CharStyleMask);
    s6 &=
        ~(static_cast<uint32_t>(entry.Slot(AttrCode::CharStyleON)) ^ s.Slot(AttrCode::CharStyleON));
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        // The two style slots are compared bit by bit, not as whole values, so this loop leaves
        // them out.
        if (code == AttrCode::CharStyleMask || code == AttrCode::CharStyleON) continue;
        // A code only one side has is not shared either.
        if (entry.Has(code) != s.Has(code) || entry.Slot(code) != s.Slot(code))
            entry.ClearSlot(code);
    }
    // The on slot still has its old value here; cutting it to the shared mask keeps on bits from
    // standing outside the mask.
    const uint32_t s7 = entry.Slot(AttrCode::CharStyleON) & s6;
    if (s6 != 0) {
        entry.SetSlot(AttrCode::CharStyleMask, static_cast<uint16_t>(s6));
        entry.SetSlot(AttrCode::CharStyleON, static_cast<uint16_t>(s7));
    } else {
        entry.ClearSlot(AttrCode::CharStyleMask);
        entry.ClearSlot(AttrCode::CharStyleON);
    }
}

uint32_t TLXOAttrCache::SetEntrySlot(uint32_t word, int32_t code, int32_t value) {
    // A code outside the character range leaves the word as it is.
    if (code < 1 || code > kAttrLastCharCode) return word;
    TLXOCharAttrEntry e;
    // The record is copied, because other words may share the stored one. For an index outside the
    // table the change starts from an empty record.
    GetEntry(word, e);
    if (value >= 0) {
        // Slots are 16 bits wide, so 65536 is stored as 0. A negative value means removal and
        // takes the other branch.
        e.SetSlot(code, static_cast<uint16_t>(value & 0xFFFF));
        // Style bits always carry both mask bits.
        if (code == AttrCode::CharStyleMask || code == AttrCode::CharStyleON) {
            e.Mask =
                static_cast<uint16_t>(e.Mask | TLXOCharAttrEntry::Bit(AttrCode::CharStyleMask) |
                                      TLXOCharAttrEntry::Bit(AttrCode::CharStyleON));
        }
    } else {
        e.ClearSlot(code);
    }
    // The flag bits of the old word stay and only the index changes. When the last attribute has
    // been removed, AddEntry gives 0 and the word has no attributes.
    return (word & kAttrWordFlagMask) | static_cast<uint32_t>(AddEntry(e));
}

int32_t TLXOCharAttrInterface::AddEntry(const TLXOCharAttrEntry& entry) {
    // Without a property object there is no table, and index 0 means no attributes.
    return FProps ? FProps->AttrCache().AddEntry(entry) : 0;
}

bool TLXOCharAttrInterface::GetEntry(uint32_t word, TLXOCharAttrEntry& entry) const {
    if (!FProps) {
        entry = TLXOCharAttrEntry{};
        return false;
    }
    return FProps->AttrCache().GetEntry(word, entry);
}

void TLXOCharAttrInterface::SetStyleBits(TLXOCharAttrEntry& entry, uint16_t bits, uint16_t onBits) {
    const uint32_t previous = entry.Slot(AttrCode::CharStyleMask);
    // With mask 1 and on 1, a call with bits 2 and onBits 0 gives mask 3 and on 1: italic becomes
    // decided and off, and bold is untouched. The values are written first and the mask bits for
    // both slots follow below.
    entry.Values[AttrCode::CharStyleMask - 1] = static_cast<uint16_t>(previous | bits);
    entry.Values[AttrCode::CharStyleON - 1] = static_cast<uint16_t>(
        (static_cast<uint32_t>(entry.Slot(AttrCode::CharStyleON)) & ~static_cast<uint32_t>(bits)) |
        (static_cast<uint32_t>(bits) & onBits));
    const uint16_t both = static_cast<uint16_t>(TLXOCharAttrEntry::Bit(AttrCode::CharStyleMask) |
                                                TLXOCharAttrEntry::Bit(AttrCode::CharStyleON));
    // If no style bit was or is decided, both slots are dropped, so the record equals one that has
    // never had style bits.
    if ((bits | previous) != 0) {
        entry.Mask = static_cast<uint16_t>(entry.Mask | both);
    } else {
        entry.Mask = static_cast<uint16_t>(entry.Mask & ~both);
        entry.Values[AttrCode::CharStyleON - 1] = 0;  // a slot without its mask bit holds 0
    }
}

// ---------------------------------------------------------------------------
// Fonts in use

namespace {

constexpr int32_t kDefaultCharset = 1;
// A font's charset list takes a further charset while it holds at most 10.
constexpr int32_t kMaxFontCharsets = 11;

// Calls Visit for every ordinary paragraph (type 0) of the blocks Take
// accepts, block by block in document order.
template <class Take, class Visit>
void ForEachPlainParagraph(TLXORTFDataCollection* document, Take take, Visit visit) {
    if (!document) return;
    for (int32_t b = 0; b < document->Count(); ++b) {
        TLXORTFDataBlock* block = document->Blocks(b);
        if (!block || !take(*block)) continue;
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar())
            if (p->ParType() == 0) visit(*p);
    }
}

bool ShowsText(const TLXORTFDataBlock& block) {
    // Fonts are counted in body, header and footer blocks; blocks of any other kind are passed
    // over.
    const TLXOPagePropertyKind kind = block.Kind();
    return kind == TLXOPagePropertyKind::lxoIsBody || kind == TLXOPagePropertyKind::lxoIsHeader ||
           kind == TLXOPagePropertyKind::lxoIsFooter;
}

}  // namespace

void TLXOAttrCache::CollectUsedFonts(TLXORTFDataCollection* document, platform::TStrings& list,
                                     int32_t maximum) {
    const int32_t fonts = FProps ? FProps->FontCount() : 0;
    std::vector<int64_t> counts(static_cast<size_t>(std::max(fonts, 0)), 0);
    auto count = [&](int32_t font, int64_t n, bool set) {
        // Text without a font arrives as -1 and is ignored, as is an index beyond the font table.
        if (font < 0 || font >= fonts) return;
        int64_t& c = counts[static_cast<size_t>(font)];
        c = set ? n : c + n;
    };
    ForEachPlainParagraph(document, ShowsText, [&](const TParagraph& p) {
        // Remembering the last index avoids copying a record for each character of a run. The test
        // for i == 0 covers a first index of 0, which equals the start value.
        uint32_t last = 0;
        int32_t font = -1;
        for (int32_t i = 0; i < p.Count(); ++i) {
            const uint32_t index = p.WordAt(i) & kAttrWordIndexMask;
            // Runs of equal formatting look their entry up once.
            if (i == 0 || index != last) {
                TLXOCharAttrEntry entry;
                GetEntry(index, entry);
                font = entry.Has(AttrCode::CharFont) ? entry.Slot(AttrCode::CharFont) : -1;
                last = index;
            }
            count(font, 1, false);
        }
    });
    if (document)
        for (TLXOOwnedCharAttrInterface* attrs :
             {document->WritingAttributes(), document->DefaultAttributes()}) {
            int32_t font = 0;
            // The fonts of the writing and default attributes get a fixed, very high count instead
            // of an added one. They come to the front of the list even if no text uses them.
            if (attrs && attrs->GetAttr(AttrCode::CharFont, font)) count(font, INT32_MAX, true);
        }
    FUsedFonts.clear();
    for (int32_t f = 0; f < fonts; ++f)
        if (counts[static_cast<size_t>(f)] > 0)
            FUsedFonts.push_back({FProps->GetFontName(f), counts[static_cast<size_t>(f)]});
    // The sort is stable, so fonts with equal counts stay in the order of the font table.
    std::stable_sort(
        FUsedFonts.begin(), FUsedFonts.end(),
        [](const TLXOUsedFont& a, const TLXOUsedFont& b) { return a.Count > b.Count; });
    // The limit applies to the caller's list only; FUsedFonts keeps each font that was counted. A
    // negative maximum adds no names.
    const int32_t take = std::clamp(maximum, 0, static_cast<int32_t>(FUsedFonts.size()));
    for (int32_t i = 0; i < take; ++i) list.Add(FUsedFonts[static_cast<size_t>(i)].Name);
}

void TLXOAttrCache::GetFontCharsetList(TLXORTFDataCollection* document,
                                       std::vector<TLXOFontCharset>* list, uint32_t flags,
                                       std::span<int32_t> indices) {
    // The array needs at least one element more than FCount: three entries require four elements.
    // The signed cast keeps an empty array from wrapping around to a huge size.
    if (!list || static_cast<int64_t>(FCount) > static_cast<int64_t>(indices.size()) - 1)
        throw platform::Exception("Wrong parameters for GetFontCharsetList!");
    list->clear();
    // The position of a pair in the list, added when missing; the last pair
    // looked up is remembered.
    TLXOFontCharset lastPair{std::string(), -1};
    int32_t lastIndex = -1;
    auto pairIndex = [&](const std::string& name, int32_t charset) {
        // Successive entries often have the same pair, so this saves the linear search.
        if (lastIndex >= 0 && lastPair.Charset == charset && lastPair.FontName == name)
            return lastIndex;
        int32_t at = -1;
        for (size_t i = 0; i < list->size() && at < 0; ++i)
            if ((*list)[i].Charset == charset && (*list)[i].FontName == name)
                at = static_cast<int32_t>(i);
        if (at < 0) {
            list->push_back({name, charset});
            at = static_cast<int32_t>(list->size()) - 1;
        }
        lastPair = {name, charset};
        lastIndex = at;
        return at;
    };
    const int32_t fonts = FProps ? FProps->FontCount() : 0;
    // A font index that names a font (free slots have no name).
    auto validFont = [&](int32_t font) {
        return font >= 0 && font < fonts && !FProps->GetFontName(font).empty();
    };

    // The default pair: the document's default attributes, else Arial.
    std::string defaultName = "Arial";
    int32_t defaultCharset = kDefaultCharset;
    TLXOOwnedCharAttrInterface* defaults = document ? document->DefaultAttributes() : nullptr;
    int32_t value = 0;
    if (defaults && FProps && defaults->GetAttr(AttrCode::CharFont, value) && validFont(value)) {
        defaultName = FProps->GetFontName(value);
        // The variable is reused for the charset, so the font name has to be fetched before this
        // line.
        defaultCharset = defaults->GetAttr(AttrCode::CharCharset, value) ? value : kDefaultCharset;
    }
    const int32_t defaultFont = FProps ? FProps->GetFontNr(defaultName) : -1;
    // The list has just been emptied, so the default pair gets position 0.
    const int32_t defaultIndex = pairIndex(defaultName, defaultCharset);

    // When each font is wanted once, the array of indices is not filled. Element 0 is left alone
    // in either case, as the loop starts at entry 1.
    if ((flags & kFontCharsetEachFontOnce) == 0)
        for (int32_t i = 1; i < FCount; ++i) {
            const TLXOCharAttrEntry& entry = FEntries[static_cast<size_t>(i)];
            int32_t& slot = indices[static_cast<size_t>(i)];
            const int32_t font =
                entry.Has(AttrCode::CharFont) ? entry.Slot(AttrCode::CharFont) : -1;
            const int32_t charset = entry.Has(AttrCode::CharCharset)
                                        ? entry.Slot(AttrCode::CharCharset)
                                        : kDefaultCharset;
            // An entry without a usable font gets -1. The default font shares the default pair for
            // charset 1 and for the default charset: if that is 2, charsets 1 and 2 both give
            // position 0, while 5 gets a pair of its own.
            if (!validFont(font))
                slot = -1;
            else if (font == defaultFont &&
                     (charset == kDefaultCharset || charset == defaultCharset))
                slot = defaultIndex;
            else
                slot = pairIndex(FProps->GetFontName(font), charset);
        }

    // The charsets each font is given by paragraphs and styles.
    std::vector<std::vector<int32_t>> charsets(static_cast<size_t>(std::max(fonts, 0)));
    auto collect = [&](const TLXOTextStyle& holder) {
        int32_t font = 0;
        if (!holder.FindAttr(AttrCode::CharFont, font) || !validFont(font)) return;
        std::vector<int32_t>& list = charsets[static_cast<size_t>(font)];
        // A font that already has 11 charsets takes no more, which bounds the number of pairs it
        // can add.
        if (static_cast<int32_t>(list.size()) >= kMaxFontCharsets) return;
        int32_t charset = kDefaultCharset;
        // The charset is set again on failure, so the result does not depend on what FindAttr
        // leaves in it.
        if (!holder.FindAttr(AttrCode::CharCharset, charset)) charset = kDefaultCharset;
        charset = std::max(charset, 0);
        if (std::find(list.begin(), list.end(), charset) == list.end()) list.push_back(charset);
    };
    ForEachPlainParagraph(
        document, [](const TLXORTFDataBlock&) { return true; },
        [&](const TParagraph& p) { collect(p); });
    // Paragraph and numbering styles can name fonts that no paragraph uses directly, so they are
    // searched unless the caller opts out.
    if ((flags & kFontCharsetWithoutStyles) == 0 && FProps)
        for (TLXORTFStyleCollection* sheet :
             {FProps->StyleSheet(), static_cast<TLXORTFStyleCollection*>(FProps->NumberStyles())})
            for (int32_t i = 0; sheet && i < sheet->Count(); ++i)
                if (TLXORTFStyleElement* style = sheet->ElementAt(i))
                    if (style->TextStyle()) collect(*style->TextStyle());

    for (int32_t f = 0; f < fonts; ++f) {
        const std::string name = FProps->GetFontName(f);
        if (name.empty()) continue;
        if ((flags & kFontCharsetEachFontOnce) != 0) {
            bool listed = false;
            for (const TLXOFontCharset& pair : *list) listed = listed || pair.FontName == name;
            // In this mode the default pair was the first one looked up, and each added font
            // passes its charset on, so the fonts added here all get the default charset.
            if (!listed) pairIndex(name, lastPair.Charset);
            continue;
        }
        // New pairs are appended at the end, so the positions already written to indices remain
        // correct.
        for (int32_t charset : charsets[static_cast<size_t>(f)]) pairIndex(name, charset);
    }
}

}  // namespace richtext
