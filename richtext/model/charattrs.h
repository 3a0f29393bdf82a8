// Character-attribute table: one record per distinct set of character
// attributes, shared by every paragraph of a document, and the attribute word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "richtext/model/attrcodes.h"

namespace platform {
class TStrings;
}

namespace richtext {

class TLXORTFProps;
class TLXORTFDataCollection;

// A font of the font list in use, with the number of characters showing it.
struct TLXOUsedFont {
    std::string Name;
    int64_t Count = 0;
};

// A font with a character set, as writers declare their fonts.
struct TLXOFontCharset {
    std::string FontName;
    int32_t Charset = 1;
};

// GetFontCharsetList flags: bit 0 lists each font once with one charset and
// fills no indices; bit 1 leaves the style sheets out.
constexpr uint32_t kFontCharsetEachFontOnce = 0x1;
constexpr uint32_t kFontCharsetWithoutStyles = 0x2;

// The 32-bit word every character carries: bits 0-23 index the document's
// character-attribute table (0 = no character attributes), bits 24-31 are
// per-character flags. Operations that make a new word from an old one keep
// the old word's flags.
constexpr uint32_t kAttrWordIndexMask = 0x00FFFFFFu;
constexpr uint32_t kAttrWordFlagMask = 0xFF000000u;
constexpr uint32_t kAttrWordOptionalHyphen = 1u << 24;  // optional hyphen before the character
constexpr uint32_t kAttrWordSpellChecked = 1u << 25;    // word checked by spell-as-you-go
constexpr uint32_t kAttrWordMisspelled = 1u << 26;      // first kind of error mark
constexpr uint32_t kAttrWordSecondMark = 1u << 27;      // second kind of error mark
constexpr uint32_t kAttrWordCopyCleared = 1u << 28;     // cleared when copied to another paragraph
constexpr uint32_t kAttrWordWebAddress = 1u << 30;      // part of a detected web address
constexpr uint32_t kAttrWordRemove = 1u << 31;          // marked for removal
// The highest index an attribute word can carry.
constexpr int32_t kMaxAttrIndex = 0x00FFFFFF;

// One set of character attributes: the values of codes 1 (CharFont) to 16
// (CharStyleSheet), unsigned 16-bit. Mask bit n-1 is set when code n has a
// value; a slot whose bit is clear holds 0. Slot 6 holds the decided style
// bits, slot 7 the on bits among them. Key is the table's search hash; only
// the table fills and reads it.
struct TLXOCharAttrEntry {
    uint16_t Mask = 0;
    uint16_t Key = 0;
    uint16_t Values[16] = {};

    static constexpr uint16_t Bit(int32_t code) { return static_cast<uint16_t>(1u << (code - 1)); }
    bool Has(int32_t code) const { return (Mask & Bit(code)) != 0; }
    // The slot of a code 1..16.
    uint16_t Slot(int32_t code) const { return Values[code - 1]; }
    // The value of a code that is present; false for an absent code and
    // for codes outside 1..16.
    bool Find(int32_t code, int32_t& value) const {
        if (code < 1 || code > kAttrLastCharCode || !Has(code)) return false;
        value = Values[code - 1];
        return true;
    }
    // Sets a code's slot and its mask bit.
    void SetSlot(int32_t code, uint16_t value) {
        Values[code - 1] = value;
        Mask = static_cast<uint16_t>(Mask | Bit(code));
    }
    // Removes a code: slot 0, mask bit cleared.
    void ClearSlot(int32_t code) {
        Values[code - 1] = 0;
        Mask = static_cast<uint16_t>(Mask & ~Bit(code));
    }
    // Same mask and values (the key is not compared).
    bool SameAttrs(const TLXOCharAttrEntry& other) const;
};

// The document's table of character-attribute records. Entry 0 is the empty
// entry and is never matched; stored entries (1..Count-1) have a non-empty
// mask, are never equal to each other and never change until Clear, so an
// index stays valid until then. Equal attributes always share one index.
//
// Ownership: owned by the document properties, to which it refers back;
// owns its entries, its side index and the used-font list.
// Threading: used on one thread; no lock of its own. AddEntry keeps the last
// answer for runs of equal formatting and is not reentrant.
// Failures: platform::Exception "The character attribute table is full" from
// AddEntry, "Wrong parameters for GetFontCharsetList!" from GetFontCharsetList.
class TLXOAttrCache : public platform::TObject {
  public:
    // Capacity 1000, count 1, no last-found entry.
    explicit TLXOAttrCache(TLXORTFProps* props);

    // Back to the state after construction; invalidates every attribute word.
    void Clear();

    // The index of the stored entry equal to Entry (mask and values), storing
    // it when missing; 0 for an entry with an empty mask. The table grows by
    // 1000 entries when full. Raises platform::Exception when the index would
    // no longer fit into the 24 bits of an attribute word.
    int32_t AddEntry(const TLXOCharAttrEntry& entry);
    // The entry of a word's low 24 bits: a stored index copies the entry and
    // answers true; index 0 gives the empty entry and true; any other index
    // the empty entry and false.
    bool GetEntry(uint32_t word, TLXOCharAttrEntry& entry) const;
    // Result := Base overlaid by Overlay: Overlay's codes replace Base's;
    // its style bits are merged (an overlay with on bits but no decided bits
    // decides and switches on those bits). False, and Result = Base, when
    // Overlay's mask is empty.
    bool MergeEntries(const TLXOCharAttrEntry& base, const TLXOCharAttrEntry& overlay,
                      TLXOCharAttrEntry& result) const;
    // MergeEntries with the stored entry of Word as overlay; for index 0 or
    // an index not stored, Result = Base and false.
    bool MergeEntryIndex(const TLXOCharAttrEntry& base, uint32_t word,
                         TLXOCharAttrEntry& result) const;
    // Keeps in Entry only what it shares with the stored entry of Word: style
    // bits stay decided where both agree, other codes where both hold the same
    // value. Nothing for index 0 or an index not stored.
    void IntersectEntry(TLXOCharAttrEntry& entry, uint32_t word) const;
    // The word whose entry is Word's entry with Code's slot set to the low 16
    // bits of Value (Value >= 0) or removed (Value < 0); Word's flags are
    // kept. Codes outside 1..16 leave the word as it is.
    uint32_t SetEntrySlot(uint32_t word, int32_t code, int32_t value);

    // Fills List with the names of the fonts in use, most used first, at most
    // Maximum: the fonts of the characters of body, header and footer blocks,
    // and above all the fonts of the document's writing and default
    // attributes. Fonts used equally often keep their font-list order.
    void CollectUsedFonts(TLXORTFDataCollection* document, platform::TStrings& list,
                          int32_t maximum);
    // The fonts in use as the last CollectUsedFonts counted them.
    const std::vector<TLXOUsedFont>& UsedFonts() const { return FUsedFonts; }
    // Fills List with the (font, charset) pairs writers must declare, the
    // document's default pair first, and (unless flags bit 0) sets element i
    // of Indices to the list position of stored entry i's pair (-1 without
    // a font). Raises platform::Exception "Wrong parameters for
    // GetFontCharsetList!" when Count is above the highest index of Indices
    // or List is absent.
    void GetFontCharsetList(TLXORTFDataCollection* document, std::vector<TLXOFontCharset>* list,
                            uint32_t flags, std::span<int32_t> indices);

    TLXORTFProps* Props() const { return FProps; }
    // The highest index AddEntry hands out before it raises "The character
    // attribute table is full": kMaxAttrIndex, the most an attribute word
    // holds, unless set lower (tests reach the full table that way).
    int32_t IndexLimit() const { return FIndexLimit; }
    void SetIndexLimit(int32_t limit) { FIndexLimit = std::clamp(limit, 0, kMaxAttrIndex); }
    // Used entries including entry 0.
    int32_t Count() const { return FCount; }
    // The highest index the table holds without growing.
    int32_t Capacity() const { return FCapacity; }

  private:
    void ResetIndex(size_t slots);
    size_t FindSlot(const TLXOCharAttrEntry& entry, uint64_t hash) const;

    TLXORTFProps* FProps;
    std::vector<TLXOCharAttrEntry> FEntries;  // Capacity + 1 entries
    int32_t FCount = 1;
    int32_t FCapacity = 1000;
    int32_t FIndexLimit = kMaxAttrIndex;
    TLXOCharAttrEntry FLastFound;
    bool FLastFoundValid = false;
    int32_t FLastFoundIndex = 0;
    // Open-addressed hash of the stored entries (index, 0 = free) beside the
    // scan of the entries: it answers exactly what the scan in index order
    // would, because stored entries are distinct.
    std::vector<int32_t> FIndex;
    std::vector<TLXOUsedFont> FUsedFonts;
};

// A small interface over document properties: forwards AddEntry and
// GetEntry to the properties' table. Without properties AddEntry answers 0
// and GetEntry the empty entry and false.
//
// Ownership: refers to the properties without owning them.
// Threading: as the properties' table: one thread.
// Failures: AddEntry passes on "The character attribute table is full".
class TLXOCharAttrInterface : public platform::TObject {
  public:
    explicit TLXOCharAttrInterface(TLXORTFProps* props) : FProps(props) {}

    int32_t AddEntry(const TLXOCharAttrEntry& entry);
    bool GetEntry(uint32_t word, TLXOCharAttrEntry& entry) const;
    TLXORTFProps* Props() const { return FProps; }

    // Slot 6 gains Bits; in slot 7 the Bits take their value from OnBits.
    // The mask bits of codes 6 and 7 are set when Bits or the previous slot 6
    // is non-zero, else both are cleared.
    static void SetStyleBits(TLXOCharAttrEntry& entry, uint16_t bits, uint16_t onBits);

  protected:
    TLXORTFProps* FProps;
};

}  // namespace richtext
