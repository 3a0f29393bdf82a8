// Page setups: forwarding by group, setters, landscape, the paper table,
// Reset, the pixel layout, Assign and the key:value text form.
#include "richtext/model/pagesetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/environment.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace pagesetup_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;
using Codes = std::vector<int32_t>;

// An environment whose printer has different horizontal and vertical
// resolutions, so that the two can be told apart.
class TResolutionEnviroment : public TLettrixBasicEnviroment {
  public:
    // The base class is given a null argument; the two overridden resolutions are all these tests
    // take from it.
    TResolutionEnviroment() : TLettrixBasicEnviroment(nullptr) {}
    int32_t GetPrinterResX() override { return X; }
    int32_t GetPrinterResY() override { return Y; }
    int32_t X = 600;
    int32_t Y = 300;
};

// Every value of a layout record, in record order.
std::string Dump(const TLXOPageLayout& l) {
    std::string s;
    // The order is width, height, left, right, top, bottom, tab stop, header and footer distance.
    // The text form further down writes the right margin before the left, so the two must not be
    // compared position by position.
    for (int32_t v : {l.paperw, l.paperh, l.margl, l.margr, l.margt, l.margb, l.deftabstop,
                      l.marg_header, l.marg_footer})
        s += platform::IntToStr(v) + " ";
    s += "/";
    // Order after the slash: landscape, title page, facing pages, mirrored margins, page numbering
    // mode. IntToStr prints the bytes as numbers; appended directly they would become characters.
    for (uint8_t b : {l.landscape, l.titlepage, l.facingpages, l.marginmirror, l.pagenumberingmode})
        s += " " + platform::IntToStr(b);
    return s;
}

// In inches this is a page of 8.5 x 11 with 1 above and below and 0.5 for the tab stop and for
// both header and footer distances, at 1440 twips to the inch.
const char* const kDefaultLayout = "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0";

class PageSetupTest : public ::testing::Test {
  protected:
    // Order matters: the environment and the wish for printer resolution have to be in place
    // before SetResolutionMode, which takes the resolutions over. The engine is attached last and
    // collects in Codes what the document reports from then on.
    PageSetupTest() {
        props.SetEnviroment(&env);
        props.UsePrinterResolution = true;
        props.SetResolutionMode(false);
        doc.SetProps(&props);
        doc.AttachEngine(&view, true);
    }
    TTextHeader& Header() { return *doc.Header(); }

    TResolutionEnviroment env;
    TTestProps props;
    TTestDocument doc;
    TTestEngine view;
};

TEST_F(PageSetupTest, TheDocumentsPageSetupStartsWithTheDefaults) {
    EXPECT_EQ(Dump(Header().Layout()), kDefaultLayout);
    EXPECT_TRUE(Header().IsOwnHeader());
    EXPECT_EQ(Header().Header(), &Header());
    EXPECT_EQ(Header().Document(), &doc);
    // 15 is the sum of the four groups page size, margins, tab stop and mirrored margins. The
    // document's page setup answers these itself, having no other page setup to pass them to.
    EXPECT_EQ(Header().Select(), 15);
    EXPECT_EQ(Header().PageSize(), TLXOPageSettings::lxo_Custom);
    EXPECT_EQ(Header().DefaultPageSize(), TLXOPageSettings::lxo_Custom);
    EXPECT_EQ(Header().UsedUnit, TLXOUnit::UnitCm);
    EXPECT_EQ(Header().DecimalTabChar, 0);
    EXPECT_TRUE(Header().PrintHeaderFooterInPageMargins);
    // Only the document's default section page setup passes every setter on; this one is where
    // they end up.
    EXPECT_FALSE(Header().ForwardAll());
    // A section page setup made on its own has every field zero.
    TLXORTFSectionProps bare(nullptr, nullptr);
    EXPECT_EQ(Dump(bare.Layout()), "0 0 0 0 0 0 0 0 0 / 0 0 0 0 0");
    EXPECT_EQ(bare.Select(), 0);
    EXPECT_EQ(bare.SectionID(), 0);
}

// Each value belongs to one group: a section whose select set holds the
// group keeps the value itself; otherwise the document's page setup gets it.
TEST_F(PageSetupTest, SectionsAnswerTheirGroupsAndForwardTheRest) {
    // One row per property: the group it belongs to, how to set and read it, the value written and
    // the value the document's page setup holds when nothing reaches it. The written value differs
    // from that default in each row, or forwarding could not be noticed.
    struct Value {
        const char* name;
        uint8_t group;
        std::function<void(TLXORTFSectionProps&)> set;
        std::function<int32_t(const TLXORTFSectionProps&)> get;
        int32_t set_value;
        int32_t header_default;
    };
    using S = TLXORTFSectionProps;
    const std::vector<Value> kValues = {
        {"PageWidth", kSelectPageSize, [](S& s) { s.SetPageWidth(9000); },
         [](const S& s) { return s.PageWidth(); }, 9000, 12240},
        {"PageHeight", kSelectPageSize, [](S& s) { s.SetPageHeight(9000); },
         [](const S& s) { return s.PageHeight(); }, 9000, 15840},
        {"Landscape", kSelectPageSize, [](S& s) { s.SetLandscape(true); },
         [](const S& s) { return s.Landscape() ? 1 : 0; }, 1, 0},
        {"PageSize", kSelectPageSize, [](S& s) { s.SetPageSize(TLXOPageSettings::lxo_Legal); },
         [](const S& s) { return static_cast<int32_t>(s.PageSize()); }, 2, 0},
        {"LeftMargin", kSelectMargins, [](S& s) { s.SetLeftMargin(500); },
         [](const S& s) { return s.LeftMargin(); }, 500, 1880},
        {"RightMargin", kSelectMargins, [](S& s) { s.SetRightMargin(500); },
         [](const S& s) { return s.RightMargin(); }, 500, 1880},
        {"TopMargin", kSelectMargins, [](S& s) { s.SetTopMargin(500); },
         [](const S& s) { return s.TopMargin(); }, 500, 1440},
        {"BottomMargin", kSelectMargins, [](S& s) { s.SetBottomMargin(500); },
         [](const S& s) { return s.BottomMargin(); }, 500, 1440},
        {"MarginHeader", kSelectMargins, [](S& s) { s.SetMarginHeader(500); },
         [](const S& s) { return s.MarginHeader(); }, 500, 720},
        {"MarginFooter", kSelectMargins, [](S& s) { s.SetMarginFooter(500); },
         [](const S& s) { return s.MarginFooter(); }, 500, 720},
        {"DefaultTabstop", kSelectDefaultTab, [](S& s) { s.SetDefaultTabstop(360); },
         [](const S& s) { return s.DefaultTabstop(); }, 360, 720},
        {"MarginMirror", kSelectMarginMirror, [](S& s) { s.SetMarginMirror(true); },
         [](const S& s) { return s.MarginMirror() ? 1 : 0; }, 1, 0},
        {"PageNumberingMode", kSelectPageNumbering, [](S& s) { s.SetPageNumberingMode(3); },
         [](const S& s) { return static_cast<int32_t>(s.PageNumberingMode()); }, 3, 0},
    };
    for (const Value& v : kValues) {
        for (bool selected : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (selected ? " selected" : " forwarded"));
            // A fresh document for every run, because a forwarded value changes the document's
            // page setup and would spoil the default expected by the next row.
            TTestDocument d;
            TLXORTFSectionProps* section = d.GetSectionProps(1);
            // In the forwarded run every group except the tested one is selected, so a property
            // tied to a wrong group would stay in the section and fail. The complement is computed
            // as int and has to be cut back to a byte.
            section->SetSelect(selected ? v.group : static_cast<uint8_t>(~v.group));
            v.set(*section);
            // The same in both runs: reading follows the same rule as writing, so a section gives
            // back what was set on it no matter where the value is stored.
            EXPECT_EQ(v.get(*section), v.set_value);
            // This tells the runs apart. Selected, the document's page setup still has its
            // default; forwarded, it has the new value.
            EXPECT_EQ(v.get(*d.Header()), selected ? v.header_default : v.set_value);
        }
    }
}

TEST_F(PageSetupTest, SelectSetTwoKeepsMarginsAndForwardsThePageWidth) {
    TLXORTFSectionProps* section = doc.GetSectionProps(1);
    section->SetSelect(kSelectMargins);
    section->SetLeftMargin(500);
    section->SetPageWidth(10000);
    EXPECT_EQ(section->LeftMargin(), 500);
    EXPECT_EQ(Header().LeftMargin(), 1880);
    EXPECT_EQ(Header().PageWidth(), 10000);
    EXPECT_EQ(section->PageWidth(), 10000);
    // The section's own record keeps the width it copied.
    EXPECT_EQ(section->Layout().paperw, 12240);
}

TEST_F(PageSetupTest, TheDefaultSectionPageSetupSendsEverySetterToTheHeader) {
    TLXORTFSectionProps* forwarding = doc.DefaultSectionProps();
    EXPECT_TRUE(forwarding->ForwardAll());
    EXPECT_EQ(forwarding->Header(), &Header());
    // Selecting margins would make an ordinary section keep the left margin. Here the setter goes
    // to the header regardless, while the getter still obeys the select set, so the two lines on
    // margins below read different records.
    forwarding->SetSelect(kSelectMargins);
    forwarding->SetLeftMargin(900);
    EXPECT_EQ(Header().LeftMargin(), 900);
    EXPECT_EQ(forwarding->LeftMargin(), 0);  // answered from its own (empty) record
    EXPECT_EQ(forwarding->PageWidth(), 12240);
}

TEST_F(PageSetupTest, TheDocumentsPageSetupKeepsItsSelectSet) {
    Header().SetSelect(1);
    // The call is ignored, for the document's page setup must go on answering its four groups:
    // sections depend on it for whatever they do not select.
    EXPECT_EQ(Header().Select(), 15);
    TLXORTFSectionProps* section = doc.GetSectionProps(1);
    section->SetSelect(1);
    EXPECT_EQ(section->Select(), 1);
}

TEST_F(PageSetupTest, LandscapeExchangesWidthAndHeightOfTheRecord) {
    Header().SetLandscape(true);
    // SetLandscape leaves the stored numbers alone and sets the flag. The getters then exchange
    // them, so the width reported is the stored height.
    EXPECT_EQ(Header().PageWidth(), 15840);
    EXPECT_EQ(Header().PageHeight(), 12240);
    Header().SetPageWidth(16000);
    // Setters exchange in the same way: a new width lands in paperh as long as the flag is on.
    // Code that reads the record directly has to take the flag into account.
    EXPECT_EQ(Header().Layout().paperh, 16000);
    EXPECT_EQ(Header().Layout().paperw, 12240);
    Header().SetPageHeight(11000);
    EXPECT_EQ(Header().Layout().paperw, 11000);
    EXPECT_EQ(Dump(Header().Layout()), "11000 16000 1880 1880 1440 1440 720 720 720 / 1 0 0 0 0");
}

TEST_F(PageSetupTest, SwapOrientationExchangesTheRecordAndTogglesLandscape) {
    Header().SwapOrientation();
    EXPECT_EQ(Dump(Header().Layout()), "15840 12240 1880 1880 1440 1440 720 720 720 / 1 0 0 0 0");
    // Record and flag change together and cancel out: paperw is now 15840, but with landscape on
    // PageWidth returns paperh, which is 12240 as before. SetLandscape, which changes the flag
    // alone, does alter the reported width.
    EXPECT_EQ(Header().PageWidth(), 12240);
    Header().SwapOrientation();
    EXPECT_EQ(Dump(Header().Layout()), kDefaultLayout);
}

TEST_F(PageSetupTest, SettersNotifyAsTheirValueDemands) {
    // The layout column also shows that each setter touches its own field and no other. An empty
    // list of codes means that the value is stored without a message to the engine.
    struct Case {
        const char* title;
        std::function<void(TTextHeader&)> change;
        Codes codes;
        const char* layout;
    };
    // Both codes are expected, in this order, whenever a change makes the text flow differently.
    // Header and footer distances, numbering, title page and facing pages do not, and neither does
    // setting a value that is already there.
    const Codes kReformat = {1006, 1000};
    // Page width and height stop at 14400000 twips, which is 10000 inches: 20000000 and the
    // largest int32_t are both stored as that limit.
    const std::vector<Case> kCases = {
        {"page width", [](TTextHeader& h) { h.SetPageWidth(10000); }, kReformat,
         "10000 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"page width above the limit", [](TTextHeader& h) { h.SetPageWidth(20000000); }, kReformat,
         "14400000 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"page height above the limit", [](TTextHeader& h) { h.SetPageHeight(INT32_MAX); },
         kReformat, "12240 14400000 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"margins", [](TTextHeader& h) { h.SetTopMargin(100); }, kReformat,
         "12240 15840 1880 1880 100 1440 720 720 720 / 0 0 0 0 0"},
        {"mirrored margins", [](TTextHeader& h) { h.SetMarginMirror(true); }, kReformat,
         "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 1 0"},
        {"header distance",
         [](TTextHeader& h) { h.SetMarginHeader(400); },
         {},
         "12240 15840 1880 1880 1440 1440 720 400 720 / 0 0 0 0 0"},
        {"footer distance",
         [](TTextHeader& h) { h.SetMarginFooter(400); },
         {},
         "12240 15840 1880 1880 1440 1440 720 720 400 / 0 0 0 0 0"},
        {"same tab stop", [](TTextHeader& h) { h.SetDefaultTabstop(720); }, {}, kDefaultLayout},
        {"other tab stop", [](TTextHeader& h) { h.SetDefaultTabstop(360); }, kReformat,
         "12240 15840 1880 1880 1440 1440 360 720 720 / 0 0 0 0 0"},
        {"same orientation", [](TTextHeader& h) { h.SetLandscape(false); }, {}, kDefaultLayout},
        {"landscape", [](TTextHeader& h) { h.SetLandscape(true); }, kReformat,
         "12240 15840 1880 1880 1440 1440 720 720 720 / 1 0 0 0 0"},
        {"page numbering",
         [](TTextHeader& h) { h.SetPageNumberingMode(2); },
         {},
         "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 2"},
        {"title page",
         [](TTextHeader& h) { h.SetTitlePage(true); },
         {},
         "12240 15840 1880 1880 1440 1440 720 720 720 / 0 1 0 0 0"},
        {"facing pages",
         [](TTextHeader& h) { h.SetFacingPages(true); },
         {},
         "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 1 0 0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestDocument d;
        d.SetProps(&props);
        TTestEngine v;
        d.AttachEngine(&v, true);
        c.change(*d.Header());
        EXPECT_EQ(v.Codes, c.codes);
        // The changed mark goes hand in hand with the messages: where no code was sent, it stays
        // off, even if a number in the record has changed.
        EXPECT_EQ(d.Header()->HasChanged(), !c.codes.empty());
        EXPECT_EQ(Dump(d.Header()->Layout()), c.layout);
        // The engine was declared after the document and is destroyed first, so it is detached
        // before the scope ends.
        d.AttachEngine(&v, false);
    }
    // Without a document a tab stop is only stored.
    TTextHeader lone(nullptr);
    lone.SetDefaultTabstop(100);
    EXPECT_EQ(lone.DefaultTabstop(), 100);
    EXPECT_FALSE(lone.HasChanged());
}

TEST_F(PageSetupTest, ChangesInsideAnUpdateAreCollectedIntoOne) {
    Header().BeginUpdate();
    Header().SetLeftMargin(1);
    Header().SetRightMargin(2);
    // Both margins are stored at once, but the messages wait for the end of the update.
    EXPECT_TRUE(view.Codes.empty());
    // The result tells whether anything changed since the update began. Two setters still give one
    // pair of codes.
    EXPECT_TRUE(Header().EndUpdate());
    EXPECT_EQ(view.Codes, (Codes{1006, 1000}));
    EXPECT_TRUE(Header().HasChanged());
    Header().ClearChanged();
    EXPECT_FALSE(Header().HasChanged());

    view.Codes.clear();
    Header().BeginUpdate();
    // Nothing was set in between, so there is nothing to report and no reformatting is caused.
    EXPECT_FALSE(Header().EndUpdate());
    EXPECT_TRUE(view.Codes.empty());

    Header().BeginUpdate();
    Header().BeginUpdate();
    Header().SetTopMargin(3);
    // The inner end already answers true but sends nothing. The messages go out with the outermost
    // end, so a true result does not mean that the engine has been told.
    EXPECT_TRUE(Header().EndUpdate());
    EXPECT_TRUE(view.Codes.empty());
    EXPECT_TRUE(Header().EndUpdate());
    EXPECT_EQ(view.Codes, (Codes{1006, 1000}));
}

TEST_F(PageSetupTest, PaperTableGivesTwipsCodesAndNames) {
    // Inch sizes are multiplied by 1440, for instance 8.5 x 1440 = 12240. Millimetres are divided
    // by 25.4 first and rounded: 210 mm gives 11905.5, stored as 11906, and 297 mm gives 16838. A
    // code of -1 stands at Custom, A1 and A2, which have no number of their own in this table.
    struct Case {
        TLXOPageSettings size;
        int32_t code;
        int32_t width;
        int32_t height;
        const char* name;
    };
    using P = TLXOPageSettings;
    const Case kCases[] = {
        {P::lxo_Custom, -1, 11906, 16441, "Custom"},
        {P::lxo_Letter, 1, 12240, 15840, "Letter 8 1/2 x 11 in"},
        {P::lxo_Legal, 5, 12240, 20160, "Legal 8 1/2 x 14 in"},
        {P::lxo_Executive, 7, 10440, 15120, "Executive 7.25 x 10.5 in"},
        {P::lxo_DinA1, -1, 33676, 47622, "DIN A1 594 x 840 mm"},
        {P::lxo_DinA2, -1, 23811, 33676, "DIN A2 420 x 594 mm"},
        {P::lxo_DinA3, 8, 16838, 23811, "DIN A3 297 x 420 mm"},
        {P::lxo_DinA4, 9, 11906, 16838, "DIN A4 210 x 297 mm"},
        {P::lxo_DinA5, 11, 8391, 11906, "DIN A5 148 x 210 mm"},
        {P::lxo_DinA6, 70, 5953, 8391, "DIN A6 105 x 148 mm"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TLXOPaperInfo& paper = PaperInfo(c.size);
        EXPECT_EQ(paper.PaperCode, c.code);
        EXPECT_EQ(paper.WidthTwips(), c.width);
        EXPECT_EQ(paper.HeightTwips(), c.height);
        EXPECT_STREQ(paper.Name, c.name);
    }
    // 10 is none of the ten papers above. Such a value gets the Custom entry, so the table is not
    // read beyond its end.
    EXPECT_STREQ(PaperInfo(static_cast<TLXOPageSettings>(10)).Name, "Custom");
}

TEST_F(PageSetupTest, PageSizeSetsThePaperAndCustomLeavesIt) {
    Header().SetPageSize(TLXOPageSettings::lxo_DinA4);
    EXPECT_EQ(Header().PageWidth(), 11906);
    EXPECT_EQ(Header().PageHeight(), 16838);
    EXPECT_EQ(Header().PageSize(), TLXOPageSettings::lxo_DinA4);
    // Custom has measures in the paper table, 11906 x 16441, but choosing it must not apply them.
    // The page keeps its A4 height of 16838 and only the recorded choice changes.
    Header().SetPageSize(TLXOPageSettings::lxo_Custom);
    EXPECT_EQ(Header().PageWidth(), 11906);
    EXPECT_EQ(Header().PageHeight(), 16838);
    EXPECT_EQ(Header().PageSize(), TLXOPageSettings::lxo_Custom);

    Header().SetDefaultPageSize(TLXOPageSettings::lxo_Legal);
    // Choosing a default paper fills in the two default measures; the current page is left for
    // Reset to change.
    EXPECT_EQ(Header().DefaultPageWidth, 12240);
    EXPECT_EQ(Header().DefaultPageHeight, 20160);
    Header().SetDefaultPageSize(TLXOPageSettings::lxo_Custom);
    // As with the page itself, Custom leaves the measures as they were, here those of Legal.
    EXPECT_EQ(Header().DefaultPageHeight, 20160);
    EXPECT_EQ(Header().DefaultPageSize(), TLXOPageSettings::lxo_Custom);
}

TEST_F(PageSetupTest, ResetOfTheDocumentsPageSetup) {
    struct Case {
        const char* title;
        std::function<void(TTextHeader&)> defaults;
        const char* layout;
        int32_t page_width;
        int32_t default_width;
        int32_t default_height;
    };
    // Landscape defaults are written into the record already exchanged, with the flag off, so
    // PageWidth is 15840 straight away. A page must exceed its margins by 100 twips: 1880 + 1880 +
    // 100 = 3860 and 1440 + 1440 + 100 = 2980, and the default fields are raised along with it.
    // With margins at the largest int32_t that sum stops at the same limit instead of turning
    // negative.
    const std::vector<Case> kCases = {
        {"defaults", [](TTextHeader&) {}, kDefaultLayout, 12240, 12240, 15840},
        {"landscape defaults", [](TTextHeader& h) { h.DefaultLandscape = true; },
         "15840 12240 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0", 15840, 12240, 15840},
        {"page narrower than its margins",
         [](TTextHeader& h) {
             h.DefaultPageWidth = 3000;
             h.DefaultPageHeight = 1000;
         },
         "3860 2980 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0", 3860, 3860, 2980},
        {"margins that overflow",
         [](TTextHeader& h) {
             h.DefaultLeftMargin = INT32_MAX;
             h.DefaultRightMargin = INT32_MAX;
         },
         "2147483647 15840 2147483647 2147483647 1440 1440 720 720 720 / 0 0 0 0 0", INT32_MAX,
         INT32_MAX, 15840},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTextHeader h(nullptr);
        // These values differ from the defaults, so Reset has something to put right; an untouched
        // page setup would pass without it doing anything.
        h.SetLeftMargin(5);
        h.PageFrame = 3;
        h.SetSelect(0);
        c.defaults(h);
        h.Reset();
        EXPECT_EQ(Dump(h.Layout()), c.layout);
        EXPECT_EQ(h.PageWidth(), c.page_width);
        // Off even when DefaultLandscape is on, because the record has the landscape shape by
        // then. With the flag on as well, the getters would exchange the measures back to
        // portrait.
        EXPECT_FALSE(h.Landscape());
        EXPECT_EQ(h.DefaultPageWidth, c.default_width);
        EXPECT_EQ(h.DefaultPageHeight, c.default_height);
        EXPECT_EQ(h.PageFrame, 0);
        EXPECT_EQ(h.Select(), 15);
    }
    // The tab stop survives Reset.
    Header().SetDefaultTabstop(360);
    Header().Reset();
    EXPECT_EQ(Header().DefaultTabstop(), 360);
}

TEST_F(PageSetupTest, ResetOfASectionCopiesItsHeader) {
    Header().SetLeftMargin(1000);
    Header().SetMarginMirror(true);
    Header().SetLandscape(true);
    Header().SetTitlePage(true);
    // Asking for a section that does not exist yet creates it as a copy of the header's layout at
    // that moment. Margins and mirroring come along, the title page flag does not.
    TLXORTFSectionProps* section = doc.GetSectionProps(3);
    // Landscape is kept as the page's shape with the flag off.
    EXPECT_EQ(Dump(section->Layout()), "15840 12240 1000 1880 1440 1440 720 720 720 / 0 0 0 1 0");
    section->SetSelect(kSelectPageSize);
    // Both report 15840 by different ways: the header stores 12240 x 15840 and exchanges on
    // reading, the section stores the exchanged pair and reads it as it is.
    EXPECT_EQ(section->PageWidth(), Header().PageWidth());
    EXPECT_FALSE(section->Landscape());

    section->SetSelect(kSelectMargins);
    section->PageFrame = 7;
    // The title page flag belongs to the section. It was set here after the copy and has to
    // outlast the Reset below, which is why the second flag in the final layout is 1.
    section->SetTitlePage(true);
    Header().SetLandscape(false);
    section->Reset();
    // Nothing stays selected, so the section follows the document again; the copied record counts
    // only once groups are selected.
    EXPECT_EQ(section->Select(), 0);
    EXPECT_EQ(section->PageFrame, 0);
    EXPECT_EQ(Dump(section->Layout()), "12240 15840 1000 1880 1440 1440 720 720 720 / 0 1 0 1 0");
}

TEST_F(PageSetupTest, PixelLayoutUsesTheReferenceResolutions) {
    // The numbers below follow from these two resolutions, so a wrong one ends the test here.
    ASSERT_EQ(props.ResolutionX(), 600);
    ASSERT_EQ(props.ResolutionY(), 300);
    Header().UpdatePixelLayout();
    // Lengths across use 600 per inch, lengths down 300. The page is 12240 x 600 / 1440 = 5100 by
    // 15840 x 300 / 1440 = 3300, and side margins of 783.3 are rounded to 783. The tab stop is a
    // length across and becomes 300, the header distance runs down and becomes 150.
    EXPECT_EQ(Dump(Header().PixelLayout()), "5100 3300 783 783 300 300 300 150 150 / 0 0 0 0 0");
    EXPECT_EQ(Header().UsableWidth(), 5100 - 783 - 783);
    EXPECT_EQ(Header().UsableHeight(), 3300 - 300 - 300);
    // In landscape the resolutions change places.
    view.Codes.clear();
    Header().SetLandscape(true);
    EXPECT_EQ(view.Codes, (Codes{1006, 1000}));
    // No call to UpdatePixelLayout is needed after the setter. The record is not exchanged, so
    // paperw, now the side running down, uses 300 per inch and becomes 2550, while paperh becomes
    // 15840 x 600 / 1440 = 6600. Margins of 391.7 round up to 392.
    EXPECT_EQ(Dump(Header().PixelLayout()), "2550 6600 392 392 600 600 150 300 300 / 1 0 0 0 0");
    EXPECT_EQ(Header().UsableWidth(), 2550 - 392 - 392);
    EXPECT_EQ(Header().UsableHeight(), 6600 - 600 - 600);
}

TEST_F(PageSetupTest, PixelLengthsSaturateInsteadOfOverflowing) {
    env.X = 4800;
    env.Y = 4800;
    // Called again because the properties took their resolutions over in the constructor; changing
    // the environment alone does not reach them.
    props.SetResolutionMode(false);
    Header().SetLeftMargin(INT32_MIN);
    Header().SetRightMargin(INT32_MIN);
    Header().SetTopMargin(INT32_MAX);
    // The factor is 4800 / 1440, a little over 3.3, so the extreme margins leave the int32_t range
    // and stop at its ends. The ordinary lengths are still exact: 12240 becomes 40800.
    EXPECT_EQ(Dump(Header().PixelLayout()),
              "40800 52800 -2147483648 -2147483648 2147483647 4800 2400 2400 2400 / 0 0 0 0 0");
    // Subtracting two hugely negative margins adds more than 4 thousand million to the width, so
    // the result stops at the upper end.
    EXPECT_EQ(Header().UsableWidth(), INT32_MAX);
    // This one does not reach a limit: -2147435647 still fits, and the expected expression stays
    // in range at each step.
    EXPECT_EQ(Header().UsableHeight(), 52800 - INT32_MAX - 4800);
}

TEST_F(PageSetupTest, ShortHeaderDistancesAreRaisedWithThePixelLayout) {
    Header().SetMarginHeader(100);
    Header().SetMarginFooter(253);
    // The setter stores the short distance as given and starts no new layout. The raise to 254
    // comes with the pixel layout and changes the stored twips too, so a value read before and
    // after may differ.
    EXPECT_EQ(Header().MarginHeader(), 100);
    Header().UpdatePixelLayout();
    EXPECT_EQ(Header().MarginHeader(), 254);
    EXPECT_EQ(Header().MarginFooter(), 254);
    EXPECT_EQ(Header().PixelLayout().marg_header, 53);  // 254 × 300 ÷ 1440
    // Without document properties there is no pixel layout to work out.
    TTextHeader lone(nullptr);
    lone.SetMarginHeader(100);
    lone.UpdatePixelLayout();
    EXPECT_EQ(lone.MarginHeader(), 100);
    EXPECT_EQ(Dump(lone.PixelLayout()), "0 0 0 0 0 0 0 0 0 / 0 0 0 0 0");
}

TEST_F(PageSetupTest, AssignCopiesTheLayout) {
    TLXORTFSectionProps* from = doc.GetSectionProps(1);
    from->SetSelect(kSelectPageSize | kSelectMargins);
    from->SetLeftMargin(111);
    from->SetFacingPages(true);
    TLXORTFSectionProps* to = doc.GetSectionProps(2);
    // Cleared first, so that the mark found below is the work of Assign and not left from making
    // the section.
    to->ClearChanged();
    to->Assign(from);
    EXPECT_EQ(to->Select(), 3);
    EXPECT_EQ(Dump(to->Layout()), Dump(from->Layout()));
    EXPECT_TRUE(to->HasChanged());
    // The number identifies the section within its document and is not part of what is copied.
    EXPECT_EQ(to->SectionID(), 2);
    // The document's page setup takes a section's layout but not its groups.
    Header().Assign(from);
    // Were the select set copied, the document's page setup would stop at the groups page size and
    // margins, and sections would lose the source of the other two.
    EXPECT_EQ(Header().Select(), 15);
    EXPECT_EQ(Header().LeftMargin(), 111);
    // Document variables are no page setup. Assigning them is refused with an exception instead of
    // being passed over silently.
    EXPECT_THROW(Header().Assign(doc.RTFVariables()), platform::EConvertError);
}

TEST_F(PageSetupTest, AssignBetweenDocumentPageSetupsCopiesTheDefaults) {
    TTextHeader other(nullptr);
    other.SetLeftMargin(222);
    // Each default gets a different number, so two fields mixed up in copying would be noticed.
    // Width and height do not last: choosing DIN A6 as the default paper replaces 1 and 2 by 5953
    // and 8391.
    other.DefaultPageWidth = 1;
    other.DefaultPageHeight = 2;
    other.DefaultTopMargin = 3;
    other.DefaultBottomMargin = 4;
    other.DefaultLeftMargin = 5;
    other.DefaultRightMargin = 6;
    other.DefaultMarginHeader = 7;
    other.DefaultMarginFooter = 8;
    other.DefaultLandscape = true;
    other.SetDefaultPageSize(TLXOPageSettings::lxo_DinA6);
    other.PrintHeaderFooterInPageMargins = false;
    other.UsedUnit = TLXOUnit::UnitIn;
    other.DecimalTabChar = ',';
    // Puts the measures of DIN A5 into the layout. They reach the target with the record, while
    // the choice of paper itself does not, as the end of the test shows.
    other.SetPageSize(TLXOPageSettings::lxo_DinA5);
    Header().Assign(&other);
    EXPECT_TRUE(view.Codes.empty());  // the layout arrives without Changed
    EXPECT_EQ(Dump(Header().Layout()), Dump(other.Layout()));
    EXPECT_EQ(Header().DefaultPageWidth, 5953);
    EXPECT_EQ(Header().DefaultPageHeight, 8391);
    EXPECT_EQ(Header().DefaultTopMargin, 3);
    EXPECT_EQ(Header().DefaultBottomMargin, 4);
    EXPECT_EQ(Header().DefaultLeftMargin, 5);
    EXPECT_EQ(Header().DefaultRightMargin, 6);
    EXPECT_EQ(Header().DefaultMarginHeader, 7);
    EXPECT_EQ(Header().DefaultMarginFooter, 8);
    EXPECT_TRUE(Header().DefaultLandscape);
    EXPECT_EQ(Header().DefaultPageSize(), TLXOPageSettings::lxo_DinA6);
    EXPECT_FALSE(Header().PrintHeaderFooterInPageMargins);
    // From here on come the things that stay as they were: unit, decimal character, chosen paper
    // and select set belong to the target and keep their earlier values.
    EXPECT_EQ(Header().UsedUnit, TLXOUnit::UnitCm);
    EXPECT_EQ(Header().DecimalTabChar, 0);
    EXPECT_EQ(Header().PageSize(), TLXOPageSettings::lxo_Custom);
    EXPECT_EQ(Header().Select(), 15);
}

// ---- Text form ----

TEST_F(PageSetupTest, TextFormWritesTheSelectedGroups) {
    // Keys follow a fixed order, whatever order the values were set in. Groups 1 and 2 bring
    // several entries each, 4, 8 and 16 one each. 32, 64 and 128 have no value behind them; being
    // selected is itself the information, written as 1.
    struct Case {
        const char* title;
        uint8_t select;
        const char* text;
    };
    const Case kCases[] = {
        {"nothing selected", 0, ""},
        {"page and margins", 3,
         "landscape:0;paperw:12240;paperh:15840;margr:1880;margl:1880;margt:1440;margb:1440;"
         "marg_header:720;marg_footer:720;"},
        {"tab stop and mirror", 4 | 8, "deftabstop:720;marginmirror:1;"},
        {"numbering and new headers", 16 | 32 | 128,
         "pagenumberingmode:3;selectnewhdr:1;resetpagnum:1;"},
        {"outline numbering", 64, "resetoutlnum:1;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestDocument d;
        TLXORTFSectionProps* section = d.GetSectionProps(1);
        // With every group selected the two setters below store into the section. Under a smaller
        // set the values would go to the document's page setup. The set under test is applied
        // afterwards and decides only what gets written.
        section->SetSelect(0xFF);
        section->SetMarginMirror(true);
        section->SetPageNumberingMode(3);
        section->SetSelect(c.select);
        EXPECT_EQ(section->GetPropsText(), c.text);
        // Read back: the same values and select set.
        TLXORTFSectionProps* copy = d.GetSectionProps(2);
        // The reader must rebuild the select set from the keys it finds, since the text has no
        // entry for the set as such. Writing the copy out again checks values and set together.
        copy->SetPropsText(section->GetPropsText());
        EXPECT_EQ(copy->Select(), c.select);
        EXPECT_EQ(copy->GetPropsText(), c.text);
    }
    // With its fixed set of 15 the document's page setup writes four groups and leaves out the
    // numbering.
    EXPECT_EQ(Header().GetPropsText(),
              "landscape:0;paperw:12240;paperh:15840;margr:1880;margl:1880;margt:1440;margb:1440;"
              "marg_header:720;marg_footer:720;deftabstop:720;marginmirror:0;");
    // Without a header every entry is written, the last three as 1.
    TLXORTFSectionProps bare(nullptr, nullptr);
    bare.SetLandscape(true);
    bare.SetPageNumberingMode(255);
    // The select set of this section is 0, so by the rule above its text would be empty; having no
    // header to take missing values from, it writes everything. The numbering mode is an unsigned
    // byte and appears as 255, not as -1.
    EXPECT_EQ(bare.GetPropsText(),
              "landscape:1;paperw:0;paperh:0;margr:0;margl:0;margt:0;margb:0;marg_header:0;"
              "marg_footer:0;deftabstop:0;marginmirror:0;pagenumberingmode:255;selectnewhdr:1;"
              "resetoutlnum:1;resetpagnum:1;");
}

TEST_F(PageSetupTest, TextFormReaderStoresKnownNumbersOnly) {
    // The text is a std::string and not a character pointer because one row contains a zero byte,
    // which would cut a plain C string short.
    struct Case {
        std::string text;
        uint8_t select;
        const char* layout;
    };
    // Keys match in any letter case, and each one accepted adds its group to the set. For flags
    // anything but 0 means on, and a later 0 takes resetoutlnum out again. The numbering mode
    // keeps its lowest byte: 258 - 256 = 2, and -1 gives 255. A value that begins like a number
    // but cannot be read as one, such as 100 followed by more text, or one with too many digits,
    // stores 0 and still selects its group. Measures stop at 14400000 either way.
    const Case kCases[] = {
        {"", 0, kDefaultLayout},
        {"PAPERW:9000;Margl:100;", 3, "9000 15840 100 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"landscape:5;marginmirror:-1;", 1 | 8,
         "12240 15840 1880 1880 1440 1440 720 720 720 / 1 0 0 1 0"},
        {"landscape:0;", 1, kDefaultLayout},
        {"pagenumberingmode:258;", 16, "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 2"},
        {"pagenumberingmode:-1;", 16, "12240 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 255"},
        {"selectnewhdr:1;resetoutlnum:1;resetoutlnum:0;resetpagnum:7;", 32 | 128, kDefaultLayout},
        {"deftabstop:360;marg_header:1;marg_footer:2", 2 | 4,
         "12240 15840 1880 1880 1440 1440 360 1 2 / 0 0 0 0 0"},
        // Values that are not numbers and keys nobody knows are passed over.
        {"paperw:\"9000\";paperh:[[700]];margl:$10;margr:red;", 0, kDefaultLayout},
        {"unknown:5;paperh:700;titlepage:1;", 1,
         "12240 700 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"margl:12;;;margr:34;", 2, "12240 15840 12 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        // Numbers outside a page's range.
        {"paperw:20000000;paperh:-99999999;", 1,
         "14400000 -14400000 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"paperw:99999999999;", 1, "0 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        // Missing separators.
        {"paperw:100 paperh:200;", 1, "0 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {"paperw", 0, kDefaultLayout},
        {"paperw:", 0, kDefaultLayout},
        {"paperw:-", 1, "0 15840 1880 1880 1440 1440 720 720 720 / 0 0 0 0 0"},
        {std::string("margl:7;\0margr:8;", 17), 2,
         "12240 15840 7 8 1440 1440 720 720 720 / 0 0 0 0 0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TTestDocument d;
        d.SetProps(&props);
        TTestEngine v;
        d.AttachEngine(&v, true);
        TLXORTFSectionProps* section = d.GetSectionProps(1);
        // Begun with everything selected, so the expected sets show that the text replaces the
        // earlier set and does not add to it. Even an empty text leaves nothing selected.
        section->SetSelect(0xFF);
        section->ClearChanged();
        // Making the section and selecting its groups may have left codes or a changed mark. Both
        // are cleared, so the checks below concern the reading alone.
        v.Codes.clear();
        section->SetPropsText(c.text);
        EXPECT_EQ(section->Select(), c.select);
        // Fields the text does not mention keep what the section copied from the document at its
        // creation, which is why most numbers are still the defaults.
        EXPECT_EQ(Dump(section->Layout()), c.layout);
        // Reading the text form is silent: the engine is not told and no change is marked,
        // although measures may be different. A caller who needs the text laid out again has to
        // see to that separately.
        EXPECT_TRUE(v.Codes.empty());
        EXPECT_FALSE(section->HasChanged());
        d.AttachEngine(&v, false);
    }
}

}  // namespace
}  // namespace pagesetup_test
}  // namespace richtext
