// Character attribute interfaces: the operations built on the slots, the
// detached entry, the entry a document owns with its change reports, and
// attributes moving between documents by font name and RGB colour.
#include "richtext/model/attrinterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/entry_builder.h"

namespace richtext {
namespace attrinterfaces_test {
namespace {

using testing::TEditFixture;
using testing::TTestProps;

using namespace testing::charcodes;

using testing::MakeEntry;

using testing::CodeList;
using testing::Codes;

// Tests that check character attribute interfaces by comparing the complete list of filled slots
// after each call, so a stray or leftover slot fails as surely as a missing one. The fixture pairs
// a bare property table with a detached entry, and its tests cover value encoding, index lookup,
// font and colour tables, and text styles. Later tests use whole documents, whose owned entries
// report changes to a callback or to the recording engine. The last ones follow attributes through
// clearing, reading and assignment between documents, where font and colour numbers can differ
// although name and RGB must match.
struct StoredTest : ::testing::Test {
    StoredTest() { props.Clear("Arial", false); }
    TTestProps props;
    TLXOStoredCharAttrInterface stored{&props};
};

TEST_F(StoredTest, SizesSpacingAndStylesAreStoredInTheirSlots) {
    // Sizes are kept in hundredths, so 12.0 becomes 1200. 700.0 would need 70000, which no 16-bit
    // slot holds, and is capped at 65534, one below the slot maximum. Zero empties the slot
    // instead of storing 0.
    stored.SetFontSize(12.0f);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 1200}}));
    EXPECT_FLOAT_EQ(stored.GetFontSize(), 12.0f);
    stored.SetFontSize(700.0f);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 65534}}));
    stored.SetFontSize(0.0f);
    EXPECT_EQ(Codes(stored), CodeList{});

    struct Case {
        int32_t twips;
        int32_t stored;  // -1: removed
    };
    // The slot holds a magnitude of up to 32767, with 32768 added for negative spacing: -20 gives
    // 32768 + 20 = 32788, and 40000 is capped at 32767. The extreme negative is capped the same
    // way and gives 32768 + 32767 = 65535.
    const Case cases[] = {{-20, 32788}, {20, 20}, {40000, 32767}, {0, -1}, {-2147483647, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twips);
        stored.SetCharSpacing(c.twips);
        int32_t value = -1;
        // -1 lies outside the slot range, so it can mark an absent slot without being confused
        // with a stored value.
        if (!stored.GetAttr(AttrCode::CharSpacing, value)) value = -1;
        EXPECT_EQ(value, c.stored);
    }
    // The last case left 65535 in the slot; it has to go, because the checks below compare the
    // whole code list.
    stored.SetCharSpacing(0);

    uint16_t styles = 0;
    EXPECT_FALSE(stored.GetStyles(styles));
    // IncludeStyle, ExcludeStyle, HasStyle and RemoveStyle take a bit number, while SetStyles
    // takes a bit mask: 0 means kBold and 1 means kItalic. Excluding a style keeps its mask bit
    // and clears only its ON bit, which records "explicitly off" as distinct from "not set".
    stored.IncludeStyle(0);
    stored.IncludeStyle(1);
    stored.ExcludeStyle(1);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, kBold | kItalic},
                                       {AttrCode::CharStyleON, kBold}}));
    ASSERT_TRUE(stored.GetStyles(styles));
    EXPECT_EQ(styles, kBold);
    bool on = true;
    ASSERT_TRUE(stored.HasStyle(1, on));
    EXPECT_FALSE(on);
    // Removing a style drops its mask bit as well. No ON bit is left after that, so the
    // CharStyleON slot disappears instead of staying at 0.
    stored.RemoveStyle(0);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, kItalic}}));
    // SetStyles replaces the earlier state: the italic mask bit is gone and both slots hold 1 + 4
    // = 5. With 0, both slots are emptied.
    stored.SetStyles(kBold | kUnderline);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, 5}, {AttrCode::CharStyleON, 5}}));
    stored.SetStyles(0);
    EXPECT_EQ(Codes(stored), CodeList{});
}

TEST_F(StoredTest, UnderlineThroughAStyleSetDropsModeTwoHundred) {
    stored.SetUnderlineMode(200);
    stored.IncludeStyles(kBold);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, kBold},
                                       {AttrCode::CharStyleON, kBold},
                                       {AttrCode::UnderlineMode, 200}}));
    // Only including the underline bit drops mode 200; including bold above left it alone. Another
    // mode, such as 3 below, survives the same call.
    stored.IncludeStyles(kUnderline);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, 5}, {AttrCode::CharStyleON, 5}}));
    stored.SetUnderlineMode(3);
    stored.IncludeStyles(kUnderline);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, 5},
                                       {AttrCode::CharStyleON, 5},
                                       {AttrCode::UnderlineMode, 3}}));
    // Removing the underline style leaves UnderlineMode in place, so the two have to be removed
    // separately.
    stored.RemoveStyles(kBold | kUnderline);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::UnderlineMode, 3}}));
}

TEST_F(StoredTest, IgnoredCodesStayOutAndSurviveClear) {
    stored.SetAttr(AttrCode::CharColor, 4);
    // The mask blocks writes but keeps what is already there: colour 4 was set before the code was
    // ignored, so the later 5 has no effect and Clear leaves the 4 standing.
    stored.IgnoredCodes = TLXOCharAttrEntry::Bit(AttrCode::CharColor);
    stored.SetAttr(AttrCode::CharColor, 5);
    stored.SetAttr(AttrCode::CharFontSize, 1000);
    stored.SetAttr(AttrCode::CharFontSize, 65536);  // too large for a slot: ignored
    stored.SetAttr(AttrCode::IndentLeft, 3);        // no character code
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 1000}, {AttrCode::CharColor, 4}}));
    stored.Clear();
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharColor, 4}}));
    // The index is 0 even though the ignored colour slot is still filled.
    EXPECT_EQ(stored.GetCharAttrIndex(), 0u);
    // Without this reset, colour 4 would survive the next Clear and appear beside the default
    // size. With a default entry set, Clear loads that entry instead of leaving the slots empty.
    stored.IgnoredCodes = 0;
    stored.SetDefaultEntry(MakeEntry({{AttrCode::CharFontSize, 900}}));
    stored.Clear();
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 900}}));
}

TEST_F(StoredTest, IndexIsLookedUpOnceAndWordsLoadTheEntry) {
    stored.SetAttr(AttrCode::CharFontSize, 1200);
    const uint32_t index = stored.GetCharAttrIndex();
    // Adding an equal entry yields the same index, so the cache shares entries by content. The
    // count of 2 below is this entry plus one that was already there.
    EXPECT_EQ(index, static_cast<uint32_t>(
                         props.AttrCache().AddEntry(MakeEntry({{AttrCode::CharFontSize, 1200}}))));
    EXPECT_EQ(props.AttrCache().Count(), 2);
    // A changed code must invalidate the remembered index, or text would keep pointing at the old
    // entry. SetStyleBits further down has to do the same.
    stored.SetAttr(AttrCode::CharColor, 3);
    EXPECT_NE(stored.GetCharAttrIndex(), index);
    // An attribute word can carry flag bits besides the index. The misspelled flag is stripped on
    // loading, so the index read back is the plain one, and the loaded entry replaces colour 3.
    stored.SetCharAttrIndex(index | kAttrWordMisspelled);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 1200}}));
    EXPECT_EQ(stored.GetCharAttrIndex(), index);
    stored.SetStyleBits(kBold, kBold);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 1200},
                                       {AttrCode::CharStyleMask, kBold},
                                       {AttrCode::CharStyleON, kBold}}));
    EXPECT_NE(stored.GetCharAttrIndex(), index);
}

TEST_F(StoredTest, FontNamesAndColoursGoThroughTheDocumentTables) {
    stored.SetCharset(2);
    stored.SetFontName("Courier New");
    const int32_t courier = props.GetFontNr("Courier New");
    // Once the font name is set, the charset slot reads 1, not the 2 given just before it.
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFont, courier}, {AttrCode::CharCharset, 1}}));
    EXPECT_EQ(stored.GetFontName(), "Courier New");
    // The charset last set through the interface is not set again.
    stored.SetCharset(2);
    // A caller who wants the earlier charset back after naming a font cannot get it by repeating
    // the same value.
    EXPECT_EQ(stored.GetCharset(), 1);
    // An empty name empties the font slot but leaves the charset alone.
    stored.SetFontName("");
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharCharset, 1}}));

    // The slot holds a palette number, not the RGB value; GetColor translates it back through the
    // document's table.
    stored.SetColor(0x00123456);
    const int32_t index = props.GetColorNr(0x00123456);
    EXPECT_EQ(stored.GetColorNr(), index);
    EXPECT_EQ(stored.GetColor(), 0x00123456u);
    stored.SetBGColorName("#FF0000");
    // Red sits in the low byte of a colour value, so "#FF0000" becomes 0x000000FF.
    EXPECT_EQ(stored.GetBGColor(), props.GetColor(props.GetColorNr(0x000000FF)));
    stored.SetBGColorName("");
    EXPECT_EQ(stored.GetBGColor(), TLXOAbstractCharAttrInterface::kNoColor);
    stored.SetColor(TLXOAbstractCharAttrInterface::kNoColor);
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharCharset, 1}}));
}

TEST_F(StoredTest, ContainmentAndCopyingMissingCodes) {
    stored.SetAttr(AttrCode::CharFontSize, 1200);
    stored.SetStyleBits(kBold, kBold);
    // Extra codes in the other entry do no harm, and styles are compared bit by bit: bold alone is
    // contained in bold plus italic. The three refusals below are a different size, a mask without
    // the bold bit, and no style slots.
    EXPECT_TRUE(stored.IsContainedIn(MakeEntry({{AttrCode::CharFontSize, 1200},
                                                {AttrCode::CharStyleMask, 3},
                                                {AttrCode::CharStyleON, 3},
                                                {AttrCode::CharColor, 2}})));
    EXPECT_FALSE(stored.IsContainedIn(MakeEntry({{AttrCode::CharFontSize, 1000},
                                                 {AttrCode::CharStyleMask, 3},
                                                 {AttrCode::CharStyleON, 3}})));
    EXPECT_FALSE(stored.IsContainedIn(MakeEntry({{AttrCode::CharFontSize, 1200},
                                                 {AttrCode::CharStyleMask, 2},
                                                 {AttrCode::CharStyleON, 2}})));
    EXPECT_FALSE(stored.IsContainedIn(MakeEntry({{AttrCode::CharFontSize, 1200}})));

    TLXOStoredCharAttrInterface other(&props);
    other.SetAttr(AttrCode::CharFontSize, 900);
    other.SetAttr(AttrCode::CharColor, 5);
    // Only slots empty in the target are filled: its size 900 wins over 1200, while the bold bits
    // are copied.
    stored.CopyMissingTo(other);
    EXPECT_EQ(Codes(other), (CodeList{{AttrCode::CharFontSize, 900},
                                      {AttrCode::CharStyleMask, kBold},
                                      {AttrCode::CharStyleON, kBold},
                                      {AttrCode::CharColor, 5}}));
}

TEST_F(StoredTest, TextStylesGiveAndTakeTheirCodes) {
    TLXOTextStyle holder(&props);
    holder.SetAttr(AttrCode::CharFontSize, 1400);
    holder.SetAttr(AttrCode::CharColor, 3);
    holder.SetAttr(AttrCode::CharStyleMask, kBold);
    holder.SetAttr(AttrCode::CharStyleON, kBold);
    holder.SetAttr(AttrCode::NumberFONT, 7);  // a paragraph code stays behind
    // The style has no font, so this slot must be gone after AssignStyle, which replaces the entry
    // instead of merging into it.
    stored.SetAttr(AttrCode::CharFont, 0);
    EXPECT_TRUE(stored.AssignStyle(&holder));
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharFontSize, 1400},
                                       {AttrCode::CharStyleMask, kBold},
                                       {AttrCode::CharStyleON, kBold},
                                       {AttrCode::CharColor, 3}}));
    stored.SetAttr(AttrCode::CharSpacing, 30);
    stored.SetStyleBits(kItalic, kItalic);
    // Style slots are reduced by bits, not dropped whole: the holder's bold goes and italic stays.
    // Spacing stays because the holder does not carry it.
    EXPECT_TRUE(stored.RemoveAttrsOfTextStyle(&holder));
    EXPECT_EQ(Codes(stored), (CodeList{{AttrCode::CharStyleMask, kItalic},
                                       {AttrCode::CharStyleON, kItalic},
                                       {AttrCode::CharSpacing, 30}}));
    EXPECT_FALSE(stored.RemoveAttrsOfTextStyle(nullptr));
}

TEST(OwnedAttrs, ReportsOneChangeRecordPerUpdate) {
    TEditFixture f;
    std::vector<TLXOCharAttrEntry> reports;
    TLXOOwnedCharAttrInterface owned(
        &f.doc, [&](TLXOOwnedCharAttrInterface* sender, const TLXOCharAttrEntry& change) {
            EXPECT_EQ(sender->Document(), &f.doc);
            reports.push_back(change);
        });
    owned.SetAttr(AttrCode::CharColor, 3);
    ASSERT_EQ(reports.size(), 1u);
    // Outside an update a change is reported at once, and the record holds just the code that was
    // set.
    EXPECT_TRUE(reports[0].SameAttrs(MakeEntry({{AttrCode::CharColor, 3}})));

    reports.clear();
    owned.BeginUpdate();
    owned.SetAttr(AttrCode::CharFontSize, 1200);
    // This differs from the detached entry, which ignores a value too large for its slot.
    owned.SetAttr(AttrCode::CharFont, 70000);  // above 65535: stored as 65535
    owned.DeleteAttr(AttrCode::CharColor);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(owned.EndUpdate());
    ASSERT_EQ(reports.size(), 1u);
    // The deleted colour leaves no trace in the record, so a listener cannot learn of a deletion
    // from it.
    EXPECT_TRUE(reports[0].SameAttrs(
        MakeEntry({{AttrCode::CharFont, 65535}, {AttrCode::CharFontSize, 1200}})));
    EXPECT_TRUE(owned.Entry().SameAttrs(
        MakeEntry({{AttrCode::CharFont, 65535}, {AttrCode::CharFontSize, 1200}})));

    // Unbalanced, nested and empty updates.
    reports.clear();
    // An EndUpdate without a matching BeginUpdate returns false and reports nothing. In a nested
    // update only the outermost end returns true and sends the record; an update without changes
    // also returns true, but sends none.
    EXPECT_FALSE(owned.EndUpdate());
    owned.BeginUpdate();
    owned.BeginUpdate();
    owned.SetAttr(AttrCode::CharFontSize, 1000);
    EXPECT_FALSE(owned.EndUpdate());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(owned.EndUpdate());
    EXPECT_EQ(reports.size(), 1u);
    owned.BeginUpdate();
    EXPECT_TRUE(owned.EndUpdate());
    EXPECT_EQ(reports.size(), 1u);

    // Locked: nothing changes.
    owned.LockChanges();
    owned.SetAttr(AttrCode::CharFontSize, 800);
    owned.Clear();
    owned.SetCharAttrIndex(0);
    owned.UnlockChanges();
    EXPECT_EQ(Codes(owned),
              (CodeList{{AttrCode::CharFont, 65535}, {AttrCode::CharFontSize, 1000}}));
    // Clear takes effect once the lock is lifted, yet adds no report: the count remains 1 from the
    // nested update above.
    owned.Clear();
    EXPECT_TRUE(owned.First());
    EXPECT_EQ(Codes(owned), CodeList{});
    EXPECT_EQ(reports.size(), 1u);
}

TEST(OwnedAttrs, DocumentOwnsWritingAndDefaultAttributes) {
    TEditFixture f;
    TLXOOwnedCharAttrInterface* writing = f.doc.WritingAttributes();
    TLXOOwnedCharAttrInterface* defaults = f.doc.DefaultAttributes();
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(defaults, nullptr);
    EXPECT_NE(writing, defaults);

    f.engine.Codes.clear();
    defaults->SetFontSize(11.0f);
    EXPECT_EQ(f.engine.Codes, (std::vector<int32_t>{1006}));
    TLXOCharAttrEntry entry;
    f.doc.GetDefaultCharEntry(entry);
    EXPECT_TRUE(entry.SameAttrs(MakeEntry({{AttrCode::CharFontSize, 1100}})));

    // An empty caret paragraph takes the writing attributes at its end.
    TParagraph* empty = f.Add(u"");
    TParagraph* full = f.Add(u"abc");
    f.Caret(full, 1);
    writing->SetAttr(AttrCode::CharColor, 4);
    // The caret paragraph has text, so changing the writing attributes leaves its end word
    // untouched.
    EXPECT_EQ(full->ParEndWord(), 0u);
    f.Caret(empty, 0);
    // The flag is cleared first so that finding it set below proves that the attribute change
    // marked the paragraph.
    empty->State().Exclude(kParChanged);
    f.engine.Codes.clear();
    writing->IncludeStyle(0);
    EXPECT_EQ(f.engine.Codes, (std::vector<int32_t>{1006}));
    EXPECT_EQ(empty->ParEndWord(), writing->GetCharAttrIndex());
    EXPECT_TRUE(empty->State().Has(kParChanged));
    EXPECT_EQ(f.doc.WritingAttrLink(writing), empty);
}

TEST(OwnedAttrs, ClearingTheDocumentKeepsBothSetsByName) {
    TEditFixture f;
    f.props.Clear("Arial", false);
    TLXOOwnedCharAttrInterface* writing = f.doc.WritingAttributes();
    writing->SetFontName("Times New Roman");
    writing->SetColor(0x00345678);
    writing->SetFontSize(9.0f);
    f.doc.DefaultAttributes()->SetFontName("Courier New");
    // The setters above have already reported changes, which would spoil the count after Clear.
    f.engine.Codes.clear();
    f.doc.Clear(true, false, false);
    // The sets come back without a change report.
    EXPECT_EQ(std::count(f.engine.Codes.begin(), f.engine.Codes.end(), 1006), 0);
    // Names and RGB values are compared instead of slot numbers, since those numbers only have
    // meaning within the current font list and palette.
    EXPECT_EQ(writing->GetFontName(), "Times New Roman");
    EXPECT_EQ(writing->GetColor(), 0x00345678u);
    EXPECT_FLOAT_EQ(writing->GetFontSize(), 9.0f);
    EXPECT_EQ(f.doc.DefaultAttributes()->GetFontName(), "Courier New");
}

// A reader that keeps the attributes it was told to start from and reads
// one paragraph "x".
class TStartAttrsReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    void SetOptions(const std::string&) override {}
    TLXORTFDataBlock* Parse(platform::TStream&) override {
        // The start attributes are copied here so that the test can inspect them after the load
        // has finished.
        Seen = StartAttrs;
        SawContinuePar = ContinuePar != nullptr;
        TLXORTFDataBlock* block = Document->AddBlock(TLXOPagePropertyKind::lxoIsLoadedBody,
                                                     TLXOPagePropertyRange::lxoraIgnored, "");
        block->AppendParagraph(nullptr)->SetText(u"x", 0);
        return block;
    }
    TLXOCharAttrEntry Seen;
    bool SawContinuePar = false;
};

TEST(OwnedAttrs, ReadersStartFromTheWritingOrTheDefaultAttributes) {
    TEditFixture f;
    TParagraph* p = f.Add(u"abc");
    f.Caret(p, 2);
    // The two sets use different codes, so the entry the reader saw shows which set it came from.
    f.doc.WritingAttributes()->SetAttr(AttrCode::CharColor, 4);
    f.doc.DefaultAttributes()->SetAttr(AttrCode::CharFontSize, 1000);
    // Inserting runs first, while the caret still stands in the paragraph added above.
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "inserting" : "loading");
        TStartAttrsReader reader(&f.doc);
        platform::TMemoryStream stream;
        TLXOLoadParams params;
        params.Stream = &stream;
        params.InsertMode = insert;
        params.Reader = &reader;
        EXPECT_TRUE(f.doc.LoadFromStream(params));
        EXPECT_TRUE(reader.Seen.SameAttrs(insert ? MakeEntry({{AttrCode::CharColor, 4}})
                                                 : MakeEntry({{AttrCode::CharFontSize, 1000}})));
        // Only an insertion hands the reader a paragraph to continue.
        EXPECT_EQ(reader.SawContinuePar, insert);
    }
}

// Two documents with their own font lists and palettes.
TEST(AttrAssign, FontsTravelByNameAndColoursByRGB) {
    TEditFixture a, b;
    a.props.Clear("Arial", false);
    b.props.Clear("Arial", false);
    b.props.GetFontNr("Tahoma");  // shifts b's font numbers
    // This shifts the palette as Tahoma shifts the fonts, so copying raw numbers from one document
    // to the other would select the wrong colours.
    b.props.GetColorNr(0x00010203);
    TLXOOwnedCharAttrInterface* from = a.doc.WritingAttributes();
    from->SetFontName("Verdana");
    from->SetColor(0x00ABCDEF);
    from->SetBGColor(0x00102030);
    from->SetFontSize(13.5f);
    from->SetStyleBits(kBold, kBold);

    TLXOStoredCharAttrInterface to(&b.doc);
    to.SetAttr(AttrCode::CharSpacing, 10);  // cleared by the assignment
    to.Assign(from);
    EXPECT_EQ(to.GetFontName(), "Verdana");
    // Equal names with unequal numbers prove that the font was looked up again in the target
    // document.
    EXPECT_NE(to.GetFontNr(), from->GetFontNr());
    EXPECT_EQ(to.GetColor(), 0x00ABCDEFu);
    EXPECT_EQ(to.GetBGColor(), 0x00102030u);
    // Size and style bits carry over unchanged, 13.5 as 1350. GetFontNr also adds missing names,
    // so this comparison alone would not show that Assign registered Verdana; the name check above
    // does.
    EXPECT_EQ(Codes(to), (CodeList{{AttrCode::CharFont, b.props.GetFontNr("Verdana")},
                                   {AttrCode::CharFontSize, 1350},
                                   {AttrCode::CharStyleMask, kBold},
                                   {AttrCode::CharStyleON, kBold},
                                   {AttrCode::CharColor, b.props.GetColorNr(0x00ABCDEF)},
                                   {AttrCode::CharBGColor, b.props.GetColorNr(0x00102030)}}));
    // Assigning null empties the entry.
    to.Assign(nullptr);
    EXPECT_EQ(Codes(to), CodeList{});

    // SetFontSizeColor starts from nothing.
    to.SetAttr(AttrCode::CharSpacing, 10);
    // The colour comes before the size in the argument list, unlike in the method's name.
    to.SetFontSizeColor("Arial", 0x000000FF, 10.0f);
    EXPECT_EQ(Codes(to), (CodeList{{AttrCode::CharFont, b.props.GetFontNr("Arial")},
                                   {AttrCode::CharFontSize, 1000},
                                   {AttrCode::CharColor, b.props.GetColorNr(0x000000FF)}}));
}

}  // namespace
}  // namespace attrinterfaces_test
}  // namespace richtext
