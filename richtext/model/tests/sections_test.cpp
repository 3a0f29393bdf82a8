// The document's section page setups: look-up by id and position, new ids,
// removal, the landscape query, the active section and what Clear does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace sections_test {
namespace {

using testing::TTestDocument;
using testing::TTestProps;

// The ids come in list order, which is the order of creation and not that of the ids.
std::vector<int32_t> SectionIDs(const TLXORTFDataCollection& doc) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < doc.SectionCount(); ++i)
        ids.push_back(doc.GetSectionProperty(i)->SectionID());
    return ids;
}

TEST(DocumentSections, IdsOfZeroOrLessNameTheDocumentsPageSetup) {
    TTestDocument doc;
    // These calls return the document's own page setup and create nothing, so the section count
    // stays 0.
    EXPECT_EQ(doc.GetSectionProps(0), doc.Header());
    EXPECT_EQ(doc.GetSectionProps(-5), doc.Header());
    EXPECT_EQ(doc.SectionCount(), 0);
    // An unknown positive id creates its section on the first call, and the second call returns
    // the same object. The new section shares the document's header, starts with the document's
    // paper width and has no selected settings of its own yet.
    TLXORTFSectionProps* seven = doc.GetSectionProps(7);
    EXPECT_NE(seven, doc.Header());
    EXPECT_EQ(doc.GetSectionProps(7), seven);
    EXPECT_EQ(SectionIDs(doc), std::vector<int32_t>{7});
    EXPECT_EQ(seven->Header(), doc.Header());
    EXPECT_EQ(seven->Document(), &doc);
    EXPECT_FALSE(seven->ForwardAll());
    EXPECT_EQ(seven->Select(), 0);
    EXPECT_EQ(seven->Layout().paperw, doc.Header()->Layout().paperw);
    EXPECT_EQ(doc.GetSectionByID(7), seven);
    // GetSectionByID only looks: an unknown id gives null instead of a new section. The id 0 gives
    // null too, although GetSectionProps(0) answers the header.
    EXPECT_EQ(doc.GetSectionByID(8), nullptr);
    EXPECT_EQ(doc.GetSectionByID(0), nullptr);
    // As a signed 32-bit number this id is -7. It must not be taken for section 7.
    EXPECT_EQ(doc.GetSectionByID(0xFFFFFFF9u), nullptr);
}

TEST(DocumentSections, NewSectionsTakeTheNextUnusedId) {
    TTestDocument doc;
    EXPECT_EQ(doc.AddSectionProps()->SectionID(), 1);
    // Asking for 3 and then for 2 must not set the counter back. The next new id comes after the
    // largest one used, so NewSection reports 4 through its reference argument.
    doc.GetSectionProps(3);
    doc.GetSectionProps(2);
    uint32_t id = 0;
    TLXORTFSectionProps* made = doc.NewSection(id);
    EXPECT_EQ(id, 4u);
    EXPECT_EQ(made->SectionID(), 4);
    EXPECT_EQ(doc.GetSectionByID(4), made);
    EXPECT_EQ(SectionIDs(doc), (std::vector<int32_t>{1, 3, 2, 4}));
    // A new section is a copy of the document's page as it is now.
    doc.Header()->SetLeftMargin(999);
    EXPECT_EQ(doc.AddSectionProps()->Layout().margl, 999);
}

TEST(DocumentSections, PositionsOutsideTheListRaise) {
    TTestDocument doc;
    doc.GetSectionProps(5);
    EXPECT_EQ(doc.GetSectionProperty(0)->SectionID(), 5);
    // The only section has id 5 but position 0. Position 1 is the first one past the end, and ids
    // are of no use here, which is what the hint in the message is about.
    for (int32_t index : {-1, 1, 100}) {
        SCOPED_TRACE(index);
        try {
            doc.GetSectionProperty(index);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(),
                      "Wrong index in GetSectionProperty!\r(Hint: Use GetSectionProps() with "
                      "par.SectionID)");
        }
    }
}

TEST(DocumentSections, RemovalHandsTheSectionsToTheCaller) {
    TTestDocument doc;
    TLXORTFSectionProps* one = doc.GetSectionProps(1);
    doc.GetSectionProps(2);
    // An id without a section gives an empty result instead of raising, and so does 0, which means
    // the document's own page.
    EXPECT_TRUE(doc.RemoveSectionProps(0).empty());
    EXPECT_TRUE(doc.RemoveSectionProps(9).empty());
    // The result owns the removed section, so the pointer one stays valid as long as removed does.
    // Dropping the result would free the section at once.
    auto removed = doc.RemoveSectionProps(1);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].get(), one);
    EXPECT_EQ(SectionIDs(doc), std::vector<int32_t>{2});
    EXPECT_EQ(doc.GetSectionByID(1), nullptr);
}

TEST(DocumentSections, LandscapeSectionsCountOnlyWithTheirOwnPageSize) {
    TTestDocument doc;
    EXPECT_FALSE(doc.HasLandscapeSection());
    TLXORTFSectionProps* section = doc.GetSectionProps(2);
    // The landscape flag of a section counts only while its selection holds kSelectPageSize.
    // Changing the selection to the margins leaves the flag set, but the query ignores it.
    section->SetSelect(kSelectPageSize);
    section->SetLandscape(true);
    EXPECT_TRUE(doc.HasLandscapeSection());
    // The section has its own layout: turning it does not turn the document's page.
    EXPECT_FALSE(doc.Header()->Landscape());
    section->SetSelect(kSelectMargins);
    EXPECT_FALSE(doc.HasLandscapeSection());
    // The document's own landscape page is no section.
    doc.Header()->SetLandscape(true);
    EXPECT_FALSE(doc.HasLandscapeSection());
}

TEST(DocumentSections, TheActiveSectionIsZeroWhileTheLabelSheetIsActive) {
    TTestDocument doc;
    EXPECT_EQ(doc.ActiveSectionID(), 0);
    doc.SetActiveSectionID(5);
    EXPECT_EQ(doc.ActiveSectionID(), 5);
    doc.LabelDef()->SetActive(true);
    // While the label sheet is active the section id reads as 0, even after a new one is set.
    doc.SetActiveSectionID(6);
    EXPECT_EQ(doc.ActiveSectionID(), 0);
    doc.LabelDef()->SetActive(false);
    // The id is set again once the sheet is off. The test therefore leaves open which id would
    // show without this call.
    doc.SetActiveSectionID(6);
    EXPECT_EQ(doc.ActiveSectionID(), 6);
    EXPECT_EQ(doc.LabelDef()->Document(), &doc);
}

TEST(DocumentSections, ClearFreesTheSectionsAndResetsTheHeaderOnRequest) {
    TTestDocument doc;
    doc.AddSectionProps();
    doc.AddSectionProps();
    doc.Header()->SetLeftMargin(1);
    // With all three arguments false the sections still go, while the header keeps its margin of
    // 1. The second argument is the one that resets the header, to a left margin of 1880.
    doc.Clear(false, false, false);
    EXPECT_EQ(doc.SectionCount(), 0);
    EXPECT_EQ(doc.Header()->LeftMargin(), 1);
    EXPECT_EQ(doc.AddSectionProps()->SectionID(), 1);  // the counter starts again
    doc.Clear(false, true, false);
    EXPECT_EQ(doc.Header()->LeftMargin(), 1880);
    EXPECT_EQ(doc.SectionCount(), 0);
}

TEST(DocumentSections, ClearingStylesClearsTheVariablesByTheirOptions) {
    using O = TLXORTFExtraDataOption;
    struct Case {
        const char* title;
        bool clearStyles;
        bool variablesLocked;
        bool propsLocked;
        std::vector<std::string> left;
    };
    // A cleared variable takes one of three ways: plain is removed, kept stays as it is through
    // lxoxDoNotClear, and emptied stays in the list but loses its text through
    // lxoxDoNotRemoveOnClear. A lock on either the variables or the properties stops all three.
    const Case kCases[] = {
        {"styles kept", false, false, false, {"plain=a", "kept=b", "emptied=c"}},
        {"styles cleared", true, false, false, {"kept=b", "emptied="}},
        {"variables locked", true, true, false, {"plain=a", "kept=b", "emptied=c"}},
        {"properties locked", true, false, true, {"plain=a", "kept=b", "emptied=c"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // The document is given a pointer to these properties, so they are declared first and
        // destroyed after it.
        TTestProps props;
        TTestDocument doc;
        doc.SetProps(&props);
        TLXORTFExtraDataCollection& vars = *doc.RTFVariables();
        vars.SetText("plain", "a");
        vars.SetText("kept", "b");
        vars.SetText("emptied", "c");
        // The options belong to a single variable and are set through Find, so SetText has to
        // create the variable first.
        vars.Find("kept", TLXORTFExtraDataKind::lxoxkText)->Options.Include(O::lxoxDoNotClear);
        vars.Find("emptied", TLXORTFExtraDataKind::lxoxkText)
            ->Options.Include(O::lxoxDoNotRemoveOnClear);
        // The locks go on after the filling, so the variables are in place whatever a lock does to
        // SetText.
        vars.Locked = c.variablesLocked;
        props.Locked = c.propsLocked;
        doc.Clear(c.clearStyles, false, false);
        std::vector<std::string> left;
        for (int32_t i = 0; i < vars.Count(); ++i)
            left.push_back(vars.GetItem(i)->Name + "=" + vars.GetItem(i)->Text);
        EXPECT_EQ(left, c.left);
    }
}

}  // namespace
}  // namespace sections_test
}  // namespace richtext
