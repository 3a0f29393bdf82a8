// Section page counts and the page setup that governs the caret, on pages
// read from RTF: a page counts for the section laid out on it, whatever
// section its first paragraph began in, and the count a section keeps
// stands while the body has no laid-out pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"

using namespace richtext;
using namespace richtext::testing;

namespace sectionpages_test {
namespace {

struct TSectionPages : TPagePaintFixture {
    TSectionPages() {
        StartupRichTextFormats();
        engine.RealObjectTexts = true;
    }
    ~TSectionPages() { ShutdownRichTextFormats(); }
    void Read(const std::string& rtf) {
        platform::TMemoryStream s;
        s.WriteBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
        s.SetPosition(0);
        ASSERT_TRUE(engine.LoadFromStream(s, false, "RTF", false, nullptr, 0, nullptr));
        body = engine.GetBodyBlock();
        Layout();
    }
    // The text painted on each page, runs joined.
    std::vector<std::u16string> PageTexts() {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
            canvas.ClearRecords();
            PaintAt600(i);
            std::u16string text;
            for (const std::u16string& t : Texts()) text += t;
            out.push_back(text);
        }
        return out;
    }
    // The body paragraph whose text begins with Start.
    TParagraph* ParStarting(const std::u16string& start) {
        for (TParagraph* p = body->GetFirstPar(); p; p = p->NextPar())
            if (p->GetPlainText().rfind(start, 0) == 0) return p;
        return nullptr;
    }
};

std::string Field() {
    return "{\\field{\\*\\fldinst SECTIONPAGES}{\\fldrslt 9}}";
}

TEST(SectionPages, EachPageCountsForItsOwnSection) {
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::u16string> expected;  // in page order
    };
    const std::vector<Case> cases = {
        {"three pages, then two",
         "{\\rtf1\\ansi One has " + Field() +
             " pages.\\par\\page A\\par\\page B\\par\\sect\\sectd Two has " + Field() +
             " pages.\\par\\page C\\par}",
         {u"One has 3 pages.", u"Two has 2 pages."}},
        {"one page, then three",
         "{\\rtf1\\ansi One has " + Field() + " pages.\\par\\sect\\sectd Two has " + Field() +
             " pages.\\par\\page A\\par\\page B\\par}",
         {u"One has 1 pages.", u"Two has 3 pages."}},
        {"three sections of one, two and one pages",
         "{\\rtf1\\ansi One has " + Field() + " pages.\\par\\sect\\sectd Two has " + Field() +
             " pages.\\par\\page A\\par\\sect\\sectd Three has " + Field() + " pages.\\par}",
         {u"One has 1 pages.", u"Two has 2 pages.", u"Three has 1 pages."}},
        {"a single section",
         "{\\rtf1\\ansi All has " + Field() + " pages.\\par\\page A\\par}",
         {u"All has 2 pages."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSectionPages f;
        f.Read(c.rtf);
        std::u16string all;
        for (const std::u16string& t : f.PageTexts()) all += t + u"|";
        for (const std::u16string& e : c.expected)
            EXPECT_NE(all.find(e), std::u16string::npos) << std::string(all.begin(), all.end());
    }
}

TEST(SectionPages, TheKeptCountStandsWhileTheBodyHasNoPages) {
    TSectionPages f;
    f.Read("{\\rtf1\\ansi One\\par\\page A\\par\\page B\\par\\sect\\sectd Two\\par\\page C\\par}");
    TParagraph* two = f.ParStarting(u"Two");
    ASSERT_NE(two, nullptr);
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(two->SectionID));
    TLXORTFSectionProps* first = f.doc->GetSectionProps(
        static_cast<int32_t>(static_cast<uint32_t>(f.body->GetFirstPar()->SectionID)));
    TLXORTFSectionProps* second = f.doc->GetSectionProps(id);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->CountPages(), 3);
    EXPECT_EQ(second->CountPages(), 2);
    // A layout not yet done: the body's pages are gone.
    f.body->Pages->Clear();
    EXPECT_EQ(first->CountPages(), 3);
    EXPECT_EQ(second->PageCount(), 2);
    EXPECT_EQ(second->CountPages(), 2);
}

TEST(SectionPages, TheCaretsPageSetup) {
    TSectionPages f;
    // Portrait Letter, then a landscape A4 section with wider margins.
    f.Read(
        "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440"
        "{\\header Head\\par}One\\par\\page "
        "A\\par\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906"
        "\\marglsxn2880\\margrsxn720\\margtsxn1000\\margbsxn800 Two\\par\\page C\\par}");
    TLXORTFDataCursor* cursor = f.doc->Cursor();
    ASSERT_NE(cursor, nullptr);
    struct Place {
        const char* name;
        const char16_t* par;
        int32_t width, height, left, right, top, bottom;
    };
    const std::vector<Place> places = {
        {"first section, first page", u"One", 12240, 15840, 1440, 1440, 1440, 1440},
        {"first section, second page", u"A", 12240, 15840, 1440, 1440, 1440, 1440},
        {"second section", u"Two", 16838, 11906, 2880, 720, 1000, 800},
        {"second section, later page", u"C", 16838, 11906, 2880, 720, 1000, 800},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        TParagraph* par = f.ParStarting(p.par);
        ASSERT_NE(par, nullptr);
        cursor->Block = f.body;
        cursor->CaretPar = par;
        cursor->CaretPos = 0;
        TLXORTFSectionProps* s = f.doc->CurrentSectionProps();
        ASSERT_EQ(s, f.doc->DefaultSectionProps());
        // Pixels back to twips: within a pixel at the reference resolution.
        EXPECT_NEAR(s->PageWidth(), p.width, 20);
        EXPECT_NEAR(s->PageHeight(), p.height, 20);
        EXPECT_NEAR(s->LeftMargin(), p.left, 20);
        EXPECT_NEAR(s->RightMargin(), p.right, 20);
        EXPECT_NEAR(s->TopMargin(), p.top, 20);
        EXPECT_NEAR(s->BottomMargin(), p.bottom, 20);
    }
    // The document's own page setup is not touched.
    EXPECT_EQ(f.doc->Header()->PageWidth(), 12240);

    // In a header: the section the block is used for.
    TLXORTFDataBlock* header = f.doc->FindBlockInSets({TLXOPagePropertyKind::lxoIsHeader},
                                                      {TLXOPagePropertyRange::lxoraOnAllPages});
    ASSERT_NE(header, nullptr);
    cursor->Block = header;
    cursor->CaretPar = header->GetFirstPar();
    EXPECT_EQ(f.doc->CurrentSectionProps(), f.doc->GetSectionProps(header->UsedForSectionID));

    // Without a laid-out page: the document's page setup.
    cursor->Block = f.body;
    cursor->CaretPar = f.ParStarting(u"C");
    f.body->Pages->Clear();
    EXPECT_EQ(f.doc->CurrentSectionProps(), f.doc->Header());
}

}  // namespace
}  // namespace sectionpages_test
