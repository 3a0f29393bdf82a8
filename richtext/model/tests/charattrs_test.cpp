// Character-attribute table: sharing records, growth, attribute words and
// merging and intersecting entries.
#include "richtext/model/charattrs.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "richtext/model/helpers.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace charattrs_test {
namespace {

// Checks the character attribute table through what it returns: entries are built slot by slot,
// added to a TLXOAttrCache for an index, and read back through attribute words that carry the
// index in their low bits and flags in the others. Tests share no table, so the literal indices
// follow from the order of the AddEntry calls within one test, and moving a call changes them.
// Merging and intersecting are compared slot by slot and by mask. The last tests reach a table
// through TLXOCharAttrInterface, with and without a properties object behind it.
constexpr uint16_t kBold = 1;
constexpr uint16_t kItalic = 2;

// Slots are applied in list order through SetSlot, which marks the code in the mask as well as
// storing the value. Listing a code with value 0 therefore gives a different entry from leaving
// the code out.
TLXOCharAttrEntry Entry(std::initializer_list<std::pair<int32_t, uint16_t>> slots) {
    TLXOCharAttrEntry e;
    for (const auto& [code, value] : slots) e.SetSlot(code, value);
    return e;
}

TEST(AttrCache, StartsEmptyAndNumbersNewEntriesFromOne) {
    TLXOAttrCache cache(nullptr);
    // The empty entry at index 0 is counted, so a new table has a count of 1 and not 0.
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Capacity(), 1000);
    EXPECT_EQ(cache.AddEntry(TLXOCharAttrEntry{}), 0);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1200}})), 1);
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1000}})), 2);
    EXPECT_EQ(cache.Count(), 3);
}

TEST(AttrCache, AFullTableRefusesNewEntriesAndKeepsItsOwn) {
    TLXOAttrCache cache(nullptr);
    // The limit is the highest index that may be given out, not the count: with 2, indices 1 and 2
    // are used and the count, with the empty entry, reaches 3.
    cache.SetIndexLimit(2);
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1200}})), 1);
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1400}})), 2);
    // The start text makes a missing exception show up as a failed comparison, and catching it
    // lets the checks on the table's state after the refusal still run.
    std::string message = "(none)";
    try {
        cache.AddEntry(Entry({{AttrCode::CharFontSize, 1600}}));
    } catch (const platform::Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "The character attribute table is full");
    EXPECT_EQ(cache.Count(), 3);
    // Entries already stored are still found; the empty entry needs no slot.
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1200}})), 1);
    EXPECT_EQ(cache.AddEntry(TLXOCharAttrEntry{}), 0);
    TLXOCharAttrEntry read;
    // Index 3 is the one the refused entry would have had, so nothing may be readable there.
    EXPECT_FALSE(cache.GetEntry(3, read));
    // The limit never goes beyond what an attribute word holds.
    cache.SetIndexLimit(INT32_MAX);
    EXPECT_EQ(cache.IndexLimit(), kMaxAttrIndex);
    // Raising the limit makes the same entry acceptable, and it gets index 3: the refused attempt
    // used up no index.
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 1600}})), 3);
}

TEST(AttrCache, EqualEntriesShareOneIndex) {
    TLXOAttrCache cache(nullptr);
    // The two entries differ in the size alone, so a match on the font or on the mask is not
    // enough to tell them apart.
    const TLXOCharAttrEntry a = Entry({{AttrCode::CharFont, 2}, {AttrCode::CharFontSize, 1200}});
    const TLXOCharAttrEntry b = Entry({{AttrCode::CharFont, 2}, {AttrCode::CharFontSize, 1400}});
    const int32_t first = cache.AddEntry(a);
    EXPECT_EQ(cache.AddEntry(b), first + 1);
    // Found by the table search, not by the last-found copy.
    EXPECT_EQ(cache.AddEntry(a), first);
    // The same entry twice in a row, so here the last-found copy can answer; the index must not
    // depend on which way it was found.
    EXPECT_EQ(cache.AddEntry(a), first);
    // The key a caller passes is not part of the comparison.
    TLXOCharAttrEntry keyed = b;
    keyed.Key = 0x1234;
    EXPECT_EQ(cache.AddEntry(keyed), first + 1);
    // Same values under another mask is another record.
    TLXOCharAttrEntry zeroColor = a;
    zeroColor.SetSlot(AttrCode::CharColor, 0);
    EXPECT_EQ(cache.AddEntry(zeroColor), first + 2);
    // Four is the empty entry plus a, b and zeroColor; the repeated and keyed additions stored
    // nothing.
    EXPECT_EQ(cache.Count(), 4);
}

TEST(AttrCache, StoresTheHashKeyOfTheValueBytes) {
    TLXOAttrCache cache(nullptr);
    const TLXOCharAttrEntry e =
        Entry({{AttrCode::CharFont, 0x0102}, {AttrCode::CharColor, 0xFF03}});
    const int32_t index = cache.AddEntry(e);
    TLXOCharAttrEntry stored;
    ASSERT_TRUE(cache.GetEntry(static_cast<uint32_t>(index), stored));
    uint8_t bytes[32];
    // The key is taken over all 16 values, low byte first, whether or not their codes are set.
    // Font 0x0102 in Values[0] gives the bytes 0x02, 0x01. Splitting by mask and shift keeps the
    // expected key the same on machines of either byte order.
    for (int32_t i = 0; i < 16; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(e.Values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(e.Values[i] >> 8);
    }
    EXPECT_EQ(stored.Key, RotateXorHash16(bytes, 32));
    EXPECT_TRUE(stored.SameAttrs(e));
}

TEST(AttrCache, GrowsInStepsOfAThousandAndKeepsIndices) {
    TLXOAttrCache cache(nullptr);
    std::vector<int32_t> indices;
    // With the empty entry, 1001 additions make 1002, more than the first 1000 places, so the
    // table has to grow once. The entry for i = 0 has size 0 but has the size code set, so it gets
    // index 1 and not the empty entry's 0.
    for (int32_t i = 0; i < 1001; ++i)
        indices.push_back(
            cache.AddEntry(Entry({{AttrCode::CharFontSize, static_cast<uint16_t>(i)}})));
    EXPECT_EQ(cache.Capacity(), 2000);
    EXPECT_EQ(cache.Count(), 1002);
    // Read back after the growth, so this also shows that entries stored before it kept both their
    // index and their values.
    for (int32_t i = 0; i < 1001; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(indices[static_cast<size_t>(i)], i + 1);
        TLXOCharAttrEntry e;
        ASSERT_TRUE(cache.GetEntry(static_cast<uint32_t>(indices[static_cast<size_t>(i)]), e));
        EXPECT_EQ(e.Slot(AttrCode::CharFontSize), i);
    }
    cache.Clear();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Capacity(), 1000);
    TLXOCharAttrEntry e;
    // Index 5 was filled before Clear; a stale record must not be found there, and numbering
    // starts again at 1.
    EXPECT_FALSE(cache.GetEntry(5, e));
    EXPECT_EQ(cache.AddEntry(Entry({{AttrCode::CharFontSize, 7}})), 1);
}

// The side index answers what the scan in index order answers: with many
// random entries, re-adding any of them gives its first index.
TEST(AttrCache, ManyEntriesAreFoundAgain) {
    TLXOAttrCache cache(nullptr);
    // The fixed seed gives the same sequence on each run, so a failing position can be reproduced.
    // The braced lists below evaluate their rng() calls from left to right, which keeps the
    // entries the same too.
    std::mt19937 rng(7);
    std::vector<TLXOCharAttrEntry> entries;
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < 5000; ++i) {
        // Codes run from 1 to 16, hence the + 1, and values from 0 to 7. That leaves 16384
        // possible draws, so 5000 of them bring repeats as well as new entries; both slots may
        // also name the same code.
        TLXOCharAttrEntry e =
            Entry({{static_cast<int32_t>(rng() % 16) + 1, static_cast<uint16_t>(rng() % 8)},
                   {static_cast<int32_t>(rng() % 16) + 1, static_cast<uint16_t>(rng() % 8)}});
        entries.push_back(e);
        indices.push_back(cache.AddEntry(e));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // A plain scan for the first equal entry serves as the reference answer. It needs no
        // bound, because it stops at i at the latest, where the entry meets itself.
        size_t first = 0;
        while (!entries[first].SameAttrs(entries[i])) ++first;
        ASSERT_EQ(indices[i], indices[first]) << i;
        ASSERT_EQ(cache.AddEntry(entries[i]), indices[i]) << i;
    }
    // Starts at 1 because index 0 is the empty entry, the one place where a zero mask is right.
    // Only neighbours are compared here; sharing among the other entries is covered by the loop
    // above.
    for (int32_t index = 1; index < cache.Count(); ++index) {
        TLXOCharAttrEntry a;
        TLXOCharAttrEntry b;
        cache.GetEntry(static_cast<uint32_t>(index), a);
        ASSERT_NE(a.Mask, 0);
        if (index > 1) {
            cache.GetEntry(static_cast<uint32_t>(index - 1), b);
            ASSERT_FALSE(a.SameAttrs(b));
        }
    }
}

TEST(AttrWord, GetEntryUsesTheLowBitsOnly) {
    TLXOAttrCache cache(nullptr);
    // Entry i gets size 100 * i, so a read through index 5 can be recognised by size 500.
    for (uint16_t i = 1; i <= 5; ++i)
        cache.AddEntry(Entry({{AttrCode::CharFontSize, static_cast<uint16_t>(100 * i)}}));
    TLXOCharAttrEntry e;
    EXPECT_TRUE(cache.GetEntry(5u | kAttrWordMisspelled, e));
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 500);
    // A word with a flag alone has index 0, which is a successful read of the empty entry. Index 6
    // below also leaves an empty entry, so the return value is what tells the two apart.
    EXPECT_TRUE(cache.GetEntry(kAttrWordOptionalHyphen, e));
    EXPECT_EQ(e.Mask, 0);
    EXPECT_FALSE(cache.GetEntry(6, e));
    EXPECT_EQ(e.Mask, 0);
    // All index bits set is the largest index a word can carry, far past the five entries stored.
    EXPECT_FALSE(cache.GetEntry(kAttrWordIndexMask, e));
}

TEST(AttrWord, SetEntrySlotKeepsTheFlags) {
    TLXOAttrCache cache(nullptr);
    for (uint16_t i = 1; i <= 5; ++i) cache.AddEntry(Entry({{AttrCode::CharFont, i}}));
    const uint32_t word = 5u | kAttrWordMisspelled;
    // The returned word points at an entry with the old font and the new size, so callers must
    // keep the result in place of the word they passed.
    const uint32_t sized = cache.SetEntrySlot(word, AttrCode::CharFontSize, 1200);
    EXPECT_EQ(sized & kAttrWordFlagMask, kAttrWordMisspelled);
    TLXOCharAttrEntry e;
    ASSERT_TRUE(cache.GetEntry(sized, e));
    EXPECT_EQ(e.Slot(AttrCode::CharFont), 5);
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 1200);
    // Values keep their low 16 bits.
    cache.GetEntry(cache.SetEntrySlot(0, AttrCode::CharFontSize, 0x12345), e);
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 0x2345);
    // Removing the only slot gives index 0 with the same flags.
    const uint32_t single = cache.SetEntrySlot(kAttrWordRemove, AttrCode::CharColor, 3);
    // A value of -1 means removal and is not cut to its low 16 bits, which would store 0xFFFF.
    EXPECT_EQ(cache.SetEntrySlot(single, AttrCode::CharColor, -1), kAttrWordRemove);
    // A code outside 1..16 changes nothing.
    EXPECT_EQ(cache.SetEntrySlot(word, 17, 5), word);
    // Setting a style slot carries both style mask bits.
    cache.GetEntry(cache.SetEntrySlot(0, AttrCode::CharStyleON, kBold), e);
    EXPECT_TRUE(e.Has(AttrCode::CharStyleMask) && e.Has(AttrCode::CharStyleON));
}

// The result field is what MergeEntries returns; the last three are slot values expected in the
// merged entry. A size of 0 there means that neither side has one, since Slot gives 0 for a code
// that is not set.
struct MergeCase {
    const char* name;
    TLXOCharAttrEntry base;
    TLXOCharAttrEntry overlay;
    bool result;
    uint16_t decided;
    uint16_t on;
    uint16_t size;
};

TEST(AttrCache, MergeEntriesOverlaysCodesAndStyleBits) {
    // Style bits merge one by one: decided bits add up, and each bit the overlay decides takes the
    // overlay's state. With base 3/3 (decided/on) and overlay 1/0, decided is 3 | 1 = 3 and on is
    // (3 & ~1) | 0 = 2, so italic stays. On bits count as decided even when the overlay has no
    // decided bits, as in the second case.
    const MergeCase kCases[] = {
        {"empty overlay keeps base",
         Entry({{AttrCode::CharFontSize, 1000}}),
         {},
         false,
         0,
         0,
         1000},
        {"on bits without decided bits switch on", Entry({{AttrCode::CharFontSize, 1000}}),
         Entry({{AttrCode::CharStyleON, kBold}}), true, kBold, kBold, 1000},
        {"decided off", Entry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, kBold}}),
         Entry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, 0}}), true, kBold, 0, 0},
        {"decided without on bits switches off", Entry({{AttrCode::CharFontSize, 900}}),
         Entry({{AttrCode::CharStyleMask, kItalic}}), true, kItalic, 0, 900},
        {"decided without on bits switches the base's bit off",
         Entry({{AttrCode::CharStyleMask, kBold | kItalic},
                {AttrCode::CharStyleON, kBold | kItalic}}),
         Entry({{AttrCode::CharStyleMask, kBold}}), true, kBold | kItalic, kItalic, 0},
        {"other bits of base stay",
         Entry({{AttrCode::CharStyleMask, kItalic}, {AttrCode::CharStyleON, kItalic}}),
         Entry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, kBold}}), true,
         kBold | kItalic, kBold | kItalic, 0},
        {"size replaced", Entry({{AttrCode::CharFontSize, 1000}}),
         Entry({{AttrCode::CharFontSize, 1200}}), true, 0, 0, 1200},
    };
    TLXOAttrCache cache(nullptr);
    for (const MergeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOCharAttrEntry r;
        EXPECT_EQ(cache.MergeEntries(c.base, c.overlay, r), c.result);
        EXPECT_EQ(r.Slot(AttrCode::CharStyleMask), c.decided);
        EXPECT_EQ(r.Slot(AttrCode::CharStyleON), c.on);
        EXPECT_EQ(r.Slot(AttrCode::CharFontSize), c.size);
        // Once a style bit is decided both style codes must be set, even when the on value is 0;
        // "switched off" is then a stored value and not an absent one.
        if (c.decided != 0) {
            EXPECT_TRUE(r.Has(AttrCode::CharStyleMask) && r.Has(AttrCode::CharStyleON));
        }
    }
}

TEST(AttrCache, MergeEntryIndexUsesTheStoredOverlay) {
    TLXOAttrCache cache(nullptr);
    const int32_t bold = cache.AddEntry(Entry({{AttrCode::CharStyleON, kBold}}));
    const TLXOCharAttrEntry base = Entry({{AttrCode::CharFontSize, 1000}});
    TLXOCharAttrEntry r;
    // The index is passed with a flag in the word, which must be left out when the overlay is
    // looked up.
    EXPECT_TRUE(
        cache.MergeEntryIndex(base, static_cast<uint32_t>(bold) | kAttrWordSpellChecked, r));
    EXPECT_EQ(r.Slot(AttrCode::CharFontSize), 1000);
    EXPECT_EQ(r.Slot(AttrCode::CharStyleON), kBold);
    // With nothing to overlay the return value is false, yet r is still written: it held the
    // merged entry and must now equal base.
    EXPECT_FALSE(cache.MergeEntryIndex(base, 0, r));
    EXPECT_TRUE(r.SameAttrs(base));
    EXPECT_FALSE(cache.MergeEntryIndex(base, 99, r));
    EXPECT_TRUE(r.SameAttrs(base));
}

TEST(AttrCache, IntersectEntryKeepsWhatARangeShares) {
    TLXOAttrCache cache(nullptr);
    const int32_t boldOff = cache.AddEntry(Entry({{AttrCode::CharStyleMask, kBold | kItalic},
                                                  {AttrCode::CharStyleON, kItalic},
                                                  {AttrCode::CharFontSize, 1000},
                                                  {AttrCode::CharFont, 2}}));
    TLXOCharAttrEntry e = Entry({{AttrCode::CharStyleMask, kBold | kItalic},
                                 {AttrCode::CharStyleON, kBold | kItalic},
                                 {AttrCode::CharFontSize, 1200},
                                 {AttrCode::CharFont, 2}});
    // Style bits survive where both sides decide them and agree. Both decide 3, but the on bits
    // are 3 and 2 and differ in bit 1, so decided becomes 3 & ~1 = 2 and on becomes 3 & 2 = 2.
    cache.IntersectEntry(e, static_cast<uint32_t>(boldOff));
    EXPECT_EQ(e.Slot(AttrCode::CharStyleMask), kItalic);  // bold undecided, italic agreed
    EXPECT_EQ(e.Slot(AttrCode::CharStyleON), kItalic);
    EXPECT_FALSE(e.Has(AttrCode::CharFontSize));
    // The value is cleared together with the mask bit. The stored key covers all 16 values, so a
    // left-over size would give an otherwise equal entry another key.
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 0);
    EXPECT_EQ(e.Slot(AttrCode::CharFont), 2);

    // Bold on against bold off leaves nothing decided.
    const int32_t off =
        cache.AddEntry(Entry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, 0}}));
    TLXOCharAttrEntry on =
        Entry({{AttrCode::CharStyleMask, kBold}, {AttrCode::CharStyleON, kBold}});
    cache.IntersectEntry(on, static_cast<uint32_t>(off));
    EXPECT_EQ(on.Slot(AttrCode::CharStyleMask), 0);
    EXPECT_EQ(on.Slot(AttrCode::CharStyleON), 0);
    // When no style bit is left, both style codes leave the mask as well, so the entry is empty
    // and not a pair of zeros.
    EXPECT_EQ(on.Mask, 0);

    // A code only the stored entry lacks is not shared, even with value 0.
    const int32_t plain = cache.AddEntry(Entry({{AttrCode::CharFont, 2}}));
    TLXOCharAttrEntry withColor = Entry({{AttrCode::CharFont, 2}, {AttrCode::CharColor, 0}});
    cache.IntersectEntry(withColor, static_cast<uint32_t>(plain));
    EXPECT_FALSE(withColor.Has(AttrCode::CharColor));

    // Index 0 and indices not stored change nothing.
    TLXOCharAttrEntry keep = Entry({{AttrCode::CharFontSize, 800}});
    // Index 0 does not clear the entry, although the empty entry it stands for has no code in
    // common with it.
    cache.IntersectEntry(keep, 0);
    cache.IntersectEntry(keep, 77);
    EXPECT_EQ(keep.Slot(AttrCode::CharFontSize), 800);
}

TEST(CharAttrInterface, SetStyleBits) {
    // The bits field says which style bits to decide and onBits which of those are on. In the
    // second case decided is 2 | 1 = 3 and on is (2 & ~1) | 0 = 2.
    struct Case {
        const char* name;
        uint16_t decided, on, bits, onBits;
        uint16_t wantDecided, wantOn;
        bool wantMask;
    };
    const Case kCases[] = {
        {"switch bold on", 0, 0, kBold, kBold, kBold, kBold, true},
        {"switch bold off keeps italic", kItalic, kItalic, kBold, 0, kBold | kItalic, kItalic,
         true},
        {"nothing decided, nothing given", 0, 0, 0, 0, 0, 0, false},
        {"no bits keep the decided ones", kBold, kBold, 0, 0, kBold, kBold, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOCharAttrEntry e;
        // Values are written directly, leaving the mask empty, to show that SetStyleBits derives
        // the mask from the resulting decided bits. In the last case no bits are given, yet both
        // codes become set because bold was decided. Codes start at 1, hence the - 1.
        e.Values[AttrCode::CharStyleMask - 1] = c.decided;
        e.Values[AttrCode::CharStyleON - 1] = c.on;
        TLXOCharAttrInterface::SetStyleBits(e, c.bits, c.onBits);
        EXPECT_EQ(e.Slot(AttrCode::CharStyleMask), c.wantDecided);
        EXPECT_EQ(e.Slot(AttrCode::CharStyleON), c.wantOn);
        EXPECT_EQ(e.Has(AttrCode::CharStyleMask), c.wantMask);
        EXPECT_EQ(e.Has(AttrCode::CharStyleON), c.wantMask);
    }
}

TEST(CharAttrInterface, ForwardsToThePropertiesTable) {
    testing::TTestProps props;
    EXPECT_EQ(props.AttrCache().Props(), &props);
    TLXOCharAttrInterface attrs(&props);
    const int32_t index = attrs.AddEntry(Entry({{AttrCode::CharFontSize, 1100}}));
    // Adding an equal entry straight to the table returns the same index, so the interface stores
    // into this table and keeps none of its own.
    EXPECT_EQ(props.AttrCache().AddEntry(Entry({{AttrCode::CharFontSize, 1100}})), index);
    TLXOCharAttrEntry e;
    EXPECT_TRUE(attrs.GetEntry(static_cast<uint32_t>(index), e));
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 1100);

    // Without properties there is no table: adding gives index 0, and a read fails and empties e,
    // which still held size 1100.
    TLXOCharAttrInterface none(nullptr);
    EXPECT_EQ(none.AddEntry(Entry({{AttrCode::CharFontSize, 1100}})), 0);
    EXPECT_FALSE(none.GetEntry(static_cast<uint32_t>(index), e));
    EXPECT_EQ(e.Mask, 0);
}

}  // namespace
}  // namespace charattrs_test
}  // namespace richtext
