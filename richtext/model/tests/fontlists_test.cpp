// Fonts in use and the font and charset pairs writers declare, counted over
// the character-attribute table, the text blocks, paragraphs and styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/strings.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"

namespace richtext {
namespace fontlists_test {
namespace {

using testing::TEditFixture;

// Each test gets a fresh document with five font names asked for in a fixed order. The results are
// dropped: the calls are there so that the names are in the font list before a test runs, which
// settles the order of fonts with equal counts.
struct FontListTest : ::testing::Test {
    FontListTest() {
        for (const char* name : {"Georgia", "Verdana", "Tahoma", "Courier New", "Times New Roman"})
            f.props.GetFontNr(name);
    }
    int32_t Font(const char* name) { return f.props.GetFontNr(name); }
    // Puts one set of attributes into the table and returns its entry number. That number serves
    // both as the attribute word of a character and as the index into the result of
    // GetFontCharsetList.
    uint32_t Word(std::initializer_list<std::pair<int32_t, uint16_t>> slots) {
        TLXOCharAttrEntry e;
        for (const auto& [code, value] : slots) e.SetSlot(code, value);
        return static_cast<uint32_t>(f.props.AttrCache().AddEntry(e));
    }
    // Appends a paragraph in which every character carries word. Paragraph undo is suspended only
    // around SetText; the two calls belong together, so nothing may return between them.
    TParagraph* AddTo(TLXORTFDataBlock* block, const std::u16string& text, uint32_t word) {
        TParagraph* p = block->AppendParagraph(nullptr);
        f.doc.SuspendParUndo();
        p->SetText(text, word);
        f.doc.ResumeParUndo();
        return p;
    }
    std::vector<std::string> Names(const platform::TStrings& list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
        return names;
    }
    TEditFixture f;
};

TEST_F(FontListTest, UsedFontsAreCountedOverTheShownTextMostUsedFirst) {
    const uint16_t georgia = static_cast<uint16_t>(Font("Georgia"));
    const uint16_t verdana = static_cast<uint16_t>(Font("Verdana"));
    const uint16_t tahoma = static_cast<uint16_t>(Font("Tahoma"));
    const uint16_t courier = static_cast<uint16_t>(Font("Courier New"));
    AddTo(f.body, u"aaaaa", Word({{AttrCode::CharFont, georgia}}));
    TParagraph* mixed = AddTo(
        f.body, u"bbbcc", Word({{AttrCode::CharFont, verdana}, {AttrCode::CharFontSize, 1200}}));
    // The last two of the five characters lose their Verdana entry, so Verdana counts 3 and not 5.
    mixed->SetWordAt(3, Word({{AttrCode::CharFontSize, 900}}));  // no font
    mixed->SetWordAt(4, Word({{AttrCode::CharFontSize, 900}}));
    TParagraph* code = AddTo(f.body, u"ttttttttt", Word({{AttrCode::CharFont, tahoma}}));
    code->SetParType(3);  // only ordinary paragraphs count
    TLXORTFDataBlock* header = f.doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                              TLXOPagePropertyRange::lxoraOnAllPages, "");
    AddTo(header, u"xxxxxxx", Word({{AttrCode::CharFont, courier}}));
    TLXORTFDataBlock* note = f.doc.AddBlock(TLXOPagePropertyKind::lxoIsFootnote,
                                            TLXOPagePropertyRange::lxoraOnAllPages, "");
    AddTo(note, u"tttttttttttt", Word({{AttrCode::CharFont, tahoma}}));

    platform::TStringList list;
    f.props.AttrCache().CollectUsedFonts(&f.doc, list, 10);
    // The header's 7 characters count along with the body's 5 and 3. Tahoma would lead with 9 + 12
    // characters, but the paragraph type rules out the 9 and the footnote block the 12.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Courier New", "Georgia", "Verdana"}));
    const std::vector<TLXOUsedFont>& used = f.props.AttrCache().UsedFonts();
    ASSERT_EQ(used.size(), 3u);
    EXPECT_EQ(used[0].Count, 7);
    EXPECT_EQ(used[1].Count, 5);
    EXPECT_EQ(used[2].Count, 3);

    // The writing and default attributes' fonts come before all others; equal
    // counts keep the font-list order.
    f.doc.DefaultAttributes()->SetFontName("Times New Roman");
    f.doc.WritingAttributes()->SetFontName("Tahoma");
    platform::TStringList top;
    f.props.AttrCache().CollectUsedFonts(&f.doc, top, 3);
    // Neither of the first two is counted in the text, yet they displace the counted fonts: the
    // limit of 3 leaves room only for Courier New with its 7. Tahoma stands before Times New Roman
    // because it was entered first.
    EXPECT_EQ(Names(top), (std::vector<std::string>{"Tahoma", "Times New Roman", "Courier New"}));
    platform::TStringList none;
    f.props.AttrCache().CollectUsedFonts(&f.doc, none, -1);
    EXPECT_EQ(none.Count(), 0);
    // The limit cuts only the list handed out. UsedFonts still has all five: the three counted
    // ones plus the two from the writing and default attributes.
    EXPECT_EQ(f.props.AttrCache().UsedFonts().size(), 5u);
    f.props.AttrCache().Clear();
    EXPECT_TRUE(f.props.AttrCache().UsedFonts().empty());
}

TEST_F(FontListTest, CharsetPairsOfEntriesParagraphsAndStyles) {
    const uint16_t georgia = static_cast<uint16_t>(Font("Georgia"));
    const uint16_t verdana = static_cast<uint16_t>(Font("Verdana"));
    const uint16_t times = static_cast<uint16_t>(Font("Times New Roman"));
    f.doc.DefaultAttributes()->SetFontName("Times New Roman");
    f.doc.DefaultAttributes()->SetAttr(AttrCode::CharCharset, 0);
    TLXOAttrCache& table = f.props.AttrCache();
    const uint32_t w1 = Word({{AttrCode::CharFont, georgia}, {AttrCode::CharCharset, 0}});
    const uint32_t w2 = Word({{AttrCode::CharFont, georgia}});
    const uint32_t w3 = Word({{AttrCode::CharFont, times}, {AttrCode::CharCharset, 1}});
    const uint32_t w4 = Word({{AttrCode::CharFontSize, 1200}});
    const uint32_t w5 = Word({{AttrCode::CharFont, verdana}, {AttrCode::CharCharset, 238}});
    const uint32_t w6 = Word({{AttrCode::CharFont, times}, {AttrCode::CharCharset, 77}});

    TParagraph* greek = AddTo(f.body, u"a", 0);
    greek->SetFontName("Tahoma");
    greek->SetAttr(AttrCode::CharCharset, 161);
    AddTo(f.body, u"b", 0)->SetFontName("Tahoma");
    TParagraph* negative = AddTo(f.body, u"c", 0);
    negative->SetFontName("Tahoma");
    negative->SetAttr(AttrCode::CharCharset, -5);
    TLXORTFStyleElement& style = f.sheet.Add(101, &f.props, "Code");
    style.TextStyle()->SetFontName("Courier New");

    std::vector<TLXOFontCharset> list;
    // Entry numbers start at 1, so slot 0 is spare and the vector needs one more than Count. 99
    // marks slots that were not written. The size is taken after the last Word call, since each
    // new entry would need its own slot.
    std::vector<int32_t> indices(static_cast<size_t>(table.Count()) + 1, 99);
    table.GetFontCharsetList(&f.doc, &list, 0, indices);
    std::vector<std::string> pairs;
    // The default font comes first, then the pairs of the entries, then those of styles and
    // paragraphs. An entry or paragraph without a charset gives 1, hence Georgia/1 from w2 and
    // Tahoma/1; the paragraph's -5 becomes 0. Times New Roman with charset 1 adds no pair.
    for (const TLXOFontCharset& p : list)
        pairs.push_back(p.FontName + "/" + std::to_string(p.Charset));
    // Wingdings and Symbol come from the default numbering styles.
    EXPECT_EQ(pairs, (std::vector<std::string>{"Times New Roman/0", "Georgia/0", "Georgia/1",
                                               "Verdana/238", "Times New Roman/77", "Wingdings/1",
                                               "Symbol/1", "Tahoma/161", "Tahoma/1", "Tahoma/0",
                                               "Courier New/1"}));
    EXPECT_EQ(indices[0], 99);  // not written
    EXPECT_EQ(indices[w1], 1);
    EXPECT_EQ(indices[w2], 2);
    EXPECT_EQ(indices[w3], 0);  // the default font with charset 1
    EXPECT_EQ(indices[w4], -1);
    EXPECT_EQ(indices[w5], 3);
    EXPECT_EQ(indices[w6], 4);

    // Without the styles; each font once with one charset.
    table.GetFontCharsetList(&f.doc, &list, kFontCharsetWithoutStyles, indices);
    pairs.clear();
    for (const TLXOFontCharset& p : list)
        pairs.push_back(p.FontName + "/" + std::to_string(p.Charset));
    // Wingdings, Symbol and Courier New came from styles alone and are gone; the paragraphs' own
    // Tahoma pairs stay. The list is reused without clearing, so the call itself has to empty it.
    EXPECT_EQ(pairs, (std::vector<std::string>{"Times New Roman/0", "Georgia/0", "Georgia/1",
                                               "Verdana/238", "Times New Roman/77", "Tahoma/161",
                                               "Tahoma/1", "Tahoma/0"}));
    std::fill(indices.begin(), indices.end(), 99);
    table.GetFontCharsetList(&f.doc, &list, kFontCharsetEachFontOnce, indices);
    EXPECT_EQ(indices[w1], 99);
    std::vector<std::string> names;
    // The expected list is built from the font list itself: each named font once with charset 0,
    // in list order, except that the default font is moved to the front.
    for (int32_t i = 0; i < f.props.FontCount(); ++i)
        if (!f.props.GetFontName(i).empty() && f.props.GetFontName(i) != "Times New Roman")
            names.push_back(f.props.GetFontName(i) + "/0");
    names.insert(names.begin(), "Times New Roman/0");
    pairs.clear();
    for (const TLXOFontCharset& p : list)
        pairs.push_back(p.FontName + "/" + std::to_string(p.Charset));
    EXPECT_EQ(pairs, names);
}

TEST_F(FontListTest, CharsetListsDefaultToArialAndRefuseBadParameters) {
    TLXOAttrCache& table = f.props.AttrCache();
    Word({{AttrCode::CharFontSize, 1000}});
    // The stale pair has to vanish: the first pair afterwards is Arial with charset 1, which
    // stands in when there is no document to give a default font.
    std::vector<TLXOFontCharset> list{{"stale", 3}};
    std::vector<int32_t> indices(static_cast<size_t>(table.Count()) + 1);
    table.GetFontCharsetList(nullptr, &list, kFontCharsetWithoutStyles, indices);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].FontName, "Arial");
    EXPECT_EQ(list[0].Charset, 1);
    EXPECT_EQ(indices[1], -1);
    // Count alone is one slot too few, because entry numbers run from 1 to Count; an empty vector
    // is refused too.
    for (size_t size : {static_cast<size_t>(table.Count()), size_t{0}}) {
        SCOPED_TRACE(size);
        std::vector<int32_t> small(size);
        try {
            table.GetFontCharsetList(&f.doc, &list, 0, small);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), "Wrong parameters for GetFontCharsetList!");
        }
    }
    try {
        table.GetFontCharsetList(&f.doc, nullptr, 0, indices);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong parameters for GetFontCharsetList!");
    }
}

}  // namespace
}  // namespace fontlists_test
}  // namespace richtext
