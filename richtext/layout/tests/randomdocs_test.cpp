// Random documents built through the model: paragraphs of words, tables with
// header rows, large cells and long words in narrow cells. Every document
// the model accepts lays out into pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "tests/support/richtext_random_document.h"

namespace richtext {
namespace randomdocs_test {
namespace {

using testing::TPagePaintFixture;

// Keys of the random-document run that join and split paragraphs among
// the letters they type.
constexpr const char* kJoiningKeys = "\b\b\b\b\b\b\rabcdefghij   W";

// Builds one random document of Paragraphs top-level paragraphs into F.
class TRandomDocument {
  public:
    TRandomDocument(TPagePaintFixture& f, uint32_t seed) : F(f), Random(seed) {
        Large = F.Word(testing::Entry({{AttrCode::CharFontSize, 2700}}));
    }

    void Build(int32_t paragraphs) {
        for (int32_t i = 0; i < paragraphs; ++i) {
            if (Pick(6) == 0)
                Table();
            else
                F.Add(Words(1 + Pick(40)));
        }
    }

  private:
    int32_t Pick(int32_t n) { return static_cast<int32_t>(Random() % static_cast<uint32_t>(n)); }
    // A word of Length letters.
    std::u16string Word(int32_t length) {
        std::u16string w;
        for (int32_t i = 0; i < length; ++i) w += static_cast<char16_t>(u'a' + Pick(26));
        return w;
    }
    // N words; now and then one of 28 letters.
    std::u16string Words(int32_t n) {
        std::u16string text;
        for (int32_t i = 0; i < n; ++i) {
            if (i) text += u' ';
            text += Word(Pick(10) == 0 ? 28 : 1 + Pick(9));
        }
        return text;
    }
    void Table() {
        F.Add(Words(3));
        TParagraph* table = TParagraph::CreateTable(F.body->GetFirstPar()->LastSibling());
        const int32_t rows = 1 + Pick(6);
        const int32_t largeRow = Pick(rows);
        for (int32_t r = 0; r < rows; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            const int32_t cells = 1 + Pick(9);
            const int32_t largeCell = Pick(cells);
            for (int32_t c = 0; c < cells; ++c) {
                TParagraph* cell = builder->AddCell();
                const uint32_t word = r == largeRow && c == largeCell ? Large : F.word;
                cell->SetText(Words(1 + Pick(6)), word);
                cell->SetParEndWord(word);
                cell->State().Include(kParChanged);
            }
            TParagraph::EndRow(builder);
            if (r == 0 && Pick(2) == 0) table->RowAt(0)->State().Include(kParHeaderRow);
        }
        table->State().Include(kParChanged);
    }

    TPagePaintFixture& F;
    std::mt19937 Random;
    uint32_t Large = 0;
};

TEST(RandomDocuments, EveryDocumentLaysOutIntoPages) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        TPagePaintFixture f;
        TRandomDocument(f, seed).Build(40);
        try {
            f.Layout();
        } catch (const platform::Exception& e) {
            ADD_FAILURE() << e.Message();
            continue;
        }
        ASSERT_TRUE(f.body->Pages);
        EXPECT_GT(f.body->Pages->Count(), 0);
        EXPECT_FALSE(f.doc->PageTooSmall);
    }
}

// Random documents of lists, pictures, nested paragraphs and tables
// (header rows, framed cells, 27-point cells, long words) lay out with row
// frames only beside their rows' text, save and load to the same tree and
// lines, and after every character typed into them the partial layout
// equals a full one.
TEST(RandomDocuments, LaidOutSavedLoadedAndTypedInto) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        testing::TRandomDocumentRun run([&random](uint32_t n) { return random() % n; });
        const std::vector<std::string> faults = run.Run(30, 12);
        for (const std::string& f : faults) ADD_FAILURE() << f;
    }
}

// Random documents of every shape (tables with header and footer rows,
// merged cells and nested tables, paragraphs kept with the next one, a
// header and a footer): a layout is a function of the document, so a
// second full pass gives the line records and pages of the first, and so
// do partial passes over a few pages without an edit (rows measured for
// the header and footer rows they repeat, rows and tables moved to the
// next page whole past the last page asked for) and typed keys. By hand,
// HM_RANDOM_LAYOUT_SEEDS=N runs N documents (from the seed
// HM_RANDOM_LAYOUT_FIRST_SEED, else 1) and HM_RANDOM_LAYOUT_PARTIALS=K makes
// K partial passes and K keys; HM_RANDOM_LAYOUT_JOINS=1 types Backspace and
// Enter among the letters, HM_RANDOM_LAYOUT_NESTED=1 nests a table in every
// fourth cell.
TEST(RandomDocuments, PassesEqualAFullOne) {
    const auto number = [](const char* name, int32_t otherwise) {
        const char* n = std::getenv(name);
        return n ? std::atoi(n) : otherwise;
    };
    const int32_t from = number("HM_RANDOM_LAYOUT_FIRST_SEED", 1);
    const int32_t seeds = number("HM_RANDOM_LAYOUT_SEEDS", 3);
    const int32_t partials = number("HM_RANDOM_LAYOUT_PARTIALS", 4);
    const bool joins = number("HM_RANDOM_LAYOUT_JOINS", 0) != 0;
    const bool nested = number("HM_RANDOM_LAYOUT_NESTED", 0) != 0;
    for (int32_t seed = from; seed < from + seeds; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        testing::TRandomDocumentRun run([&random](uint32_t n) { return random() % n; });
        if (joins) run.Keys = kJoiningKeys;
        run.ManyNestedTables = nested;
        for (const std::string& f : run.Passes(60, partials, partials)) ADD_FAILURE() << f;
    }
}

// Seeds of PassesEqualAFullOne that found faults, with the number of
// partial passes and keys and the shapes they found them with.
TEST(RandomDocuments, SeedsThatFoundFaults) {
    struct Case {
        const char* what;
        uint32_t seed;
        int32_t partials;
        bool nested = false;  // a table nested in every fourth cell
    };
    const Case cases[] = {
        {"a key typed into a paragraph nested in a cell: its column is sized by the whole "
         "paragraph, not by the letters around the caret",
         39, 10},
        {"a paragraph kept with the next one right after a table whose keep chain began the "
         "page: a pass that begins at that chain leaves it on the page",
         2, 20},
        {"a row whose only text is a vertical merge's owner cell beginning on the next page "
         "goes there whole, leaving no empty cell box at the bottom of the page",
         85, 0},
        {"a key typed into a cell of a nested table: a partial pass whose keep-with-next chain "
         "summed a table with cells changed since their lines were made runs once more with "
         "their new lines",
         98, 10, true},
        {"a repeated footer row whose last cell continues the horizontal merge of a cell "
         "continuing a vertical merge: that cell has no box of its own at the bottom of a page",
         167, 0, true},
        {"a partial pass over a last page that begins with a paragraph nested in another: "
         "the pass starts at a top-level paragraph, so the paragraphs after the outer one "
         "keep their lines on that page",
         462, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(c.seed);
        testing::TRandomDocumentRun run([&random](uint32_t n) { return random() % n; });
        run.ManyNestedTables = c.nested;
        for (const std::string& f : run.Passes(60, c.partials, c.partials)) ADD_FAILURE() << f;
    }
}

// Written, read and written again, a document of every shape (lists,
// tables, a header and a footer) gives the same bytes: the numbering
// styles keep the ids they were written with (a list numbered by a style
// of a high id among them).
TEST(RandomDocuments, ReadAndWrittenAgainGivesTheSameBytes) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        testing::TRandomDocumentRun run([&random](uint32_t n) { return random() % n; });
        testing::TRandomDocumentBuilder builder(run.E,
                                                [&random](uint32_t n) { return random() % n; });
        builder.MoreShapes = true;
        builder.Build(30);
        // A list numbered by a style of a high id, as an editor that made
        // and dropped many styles gives it.
        TLXORTFNumberingStyle* high =
            run.E.Document()->DocumentProps()->NumberStyles()->FindOrCreateByID(130);
        high->TextStyle()->SetAttr(AttrCode::NumberMode, 3);
        for (TParagraph* p = run.E.Body()->GetFirstPar(); p; p = p->NextPar())
            if (p->ParType() == kParTypeDiv && !p->Parent()) {
                p->SetAttr(AttrCode::NumberStyle, high->ID());
                break;
            }
        run.E.Layout();
        std::vector<std::string> writes{testing::SavePage(run.E)};
        for (int32_t i = 0; i < 3; ++i) {
            testing::TTestEditor next;
            ASSERT_TRUE(testing::LoadPage(next, writes.back()));
            next.Layout();
            writes.push_back(testing::SavePage(next));
        }
        for (size_t i = 1; i < writes.size(); ++i) EXPECT_EQ(writes[i], writes[i - 1]) << i;
    }
}

// Inputs of the fuzz target that found faults, as hex bytes.
TEST(RandomDocuments, InputsThatFoundFaults) {
    struct Case {
        const char* what;
        const char* hex;
    };
    const Case cases[] = {
        {"letters typed before a picture are wrapped with the picture's width",
         "8829c23fcd3085b5174a4595453238fd2e923175434b6e5d4d67064808b1d5d2f5fbb0db"
         "2af12f0678d3c82cf4f6cc3ba585545fb39c166ad1109023d3c8ebd8068d20c6a7bc985f"
         "58ba53f285285ab4a17889eaf9d95fca72969e3ad7427ef941f44d933371b0b11640a499"
         "fa3f3ea23fc282643d33c1db15e747cbf6cc5a970379e414f2fdf09f9c472bab"},
        {"a row after a repeated header row that fills the page keeps its frame with its text",
         "c4e70b8dfa0144f97b3cd497399915b9fffea7989d19baebc0d53d842cfe5baa5323e61da263e926"
         "613630574a3db9dcb45f99d46117a94f34fe67d349af394db9a3d4c2b22c0638fe44b6485075ed0b"
         "0413ff679a36802150b6485075ed0b0413ff679a3680215071cf25d44d4ca6a67b353eca0a24862f"
         "1724d827f42189193c04ab02c6edf46d1b2406826807b55c6922336d7678416f62f386fb57f3f22b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        for (const char* h = c.hex; h[0] && h[1]; h += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(h, 2), nullptr, 16)));
        for (const std::string& f : testing::RunOfBytes(bytes.data(), bytes.size()))
            ADD_FAILURE() << f;
    }
}

// A page setup that describes no paper is laid out on the document's
// default paper: never on pages of a pixel or with text off the paper.
TEST(PageSizes, NonsenseSizesLayOutOnTheDefaultPaper) {
    struct Case {
        const char* name;
        int32_t width, height, left, right, top, bottom;
    };
    const Case cases[] = {
        {"no width", 0, 16838, 1440, 1440, 1440, 1440},
        {"a negative width", -5000, 16838, 1440, 1440, 1440, 1440},
        {"no height", 11906, 0, 1440, 1440, 1440, 1440},
        {"a negative height", 11906, -1, 1440, 1440, 1440, 1440},
        {"a left margin beyond the paper", 11906, 16838, 20000, 1440, 1440, 1440},
        {"side margins wider than the paper", 11906, 16838, 6000, 6000, 1440, 1440},
        {"a negative margin", 11906, 16838, -3000, 1440, 1440, 1440},
        {"a top margin beyond the paper", 11906, 16838, 1440, 1440, 17000, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPagePaintFixture f;
        TTextHeader* h = f.doc->Header();
        h->SetPageWidth(c.width);
        h->SetPageHeight(c.height);
        h->SetLeftMargin(c.left);
        h->SetRightMargin(c.right);
        h->SetTopMargin(c.top);
        h->SetBottomMargin(c.bottom);
        f.AddLines(80);
        f.Layout();
        ASSERT_TRUE(f.body->Pages);
        ASSERT_GT(f.body->Pages->Count(), 0);
        TLXOVirtPage* page = f.Page(0);
        // The default paper, at 600 dots per inch.
        EXPECT_EQ(page->DevWidth, h->DefaultPageWidth * 600 / 1440);
        EXPECT_EQ(page->DevHeight, h->DefaultPageHeight * 600 / 1440);
        const TLXOPageArea* area = page->Area(0);
        ASSERT_NE(area, nullptr);
        EXPECT_GE(area->Left, 0);
        EXPECT_GT(area->Width, 0);
        EXPECT_LE(area->Left + area->Width, page->DevWidth);
        EXPECT_GE(area->Top, 0);
        EXPECT_GT(area->UsableHeight, 0);
        EXPECT_LE(area->Top + area->UsableHeight, page->DevHeight);
    }
}

}  // namespace
}  // namespace randomdocs_test
}  // namespace richtext
