// The print options: their defaults, their published list and their copy.
#include "richtext/layout/printparam.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system/filer.h"
#include "platform/system/object.h"
#include "richtext/model/document.h"

using namespace richtext;

namespace printparam_test {
namespace {

using Part = TLXOPrintHeaderFooterPageOptItem;

// The default of all six header and footer sets.
const TLXOPrintHeaderFooterPageOpt kBoth{Part::lxorHeader, Part::lxorFooter};

// Every published value away from its default.
void SetAllAwayFromDefaults(TLXOPrintParameter& p) {
    // Each published property needs a line here. The publish test expects IsStored to be true for
    // every one after this call, so a property left at its default fails there.
    p.PrintTitle = "Manual";
    p.PageList = "1-3,@@ODD@@";
    p.PageRange = TLXOPageRange::lxorPageList;
    p.PageSides = TLXOPageSides::lxosOdd;
    p.PrintHeaderFooter = TLXOPrintHeaderFooter::lxorNotOnLastPage;
    p.PrintHeaderLastPage = {Part::lxorHeader};
    p.PrintHeaderFirstPage = {Part::lxorFooter};
    // An empty set counts as a change too, since the default names both parts.
    p.PrintHeaderAllPages = {};
    p.PrintFooterLastPage = {Part::lxorFooter};
    p.PrintFooterFirstPage = {};
    p.PrintFooterAllPages = {Part::lxorHeader};
    p.RespectPhysicalMargins = false;
    p.PrintOptions = {TLXOPrintOption::lxoIgnoreShading, TLXOPrintOption::lxoAllColorsAreBlack};
    p.DuplexMode = TLXODuplexMode::lxodVertical;
    p.FirstPagePaperSource = 4;
    p.AllPagePaperSource = 7;
}

}  // namespace

TEST(PrintParameter, StartsWithTheDefaultsOfTheTable) {
    TLXOPrintParameter p;
    EXPECT_EQ(p.PrintTitle, "");
    EXPECT_EQ(p.PageList, "");
    EXPECT_EQ(p.PageRange, TLXOPageRange::lxorAllPages);
    EXPECT_EQ(p.PageSides, TLXOPageSides::lxosAll);
    EXPECT_EQ(p.PrintHeaderFooter, TLXOPrintHeaderFooter::lxorOnAllPages);
    for (const TLXOPrintHeaderFooterPageOpt* opt :
         {&p.PrintHeaderLastPage, &p.PrintHeaderFirstPage, &p.PrintHeaderAllPages,
          &p.PrintFooterLastPage, &p.PrintFooterFirstPage, &p.PrintFooterAllPages})
        EXPECT_EQ(*opt, kBoth);
    EXPECT_TRUE(p.RespectPhysicalMargins);
    EXPECT_TRUE(p.PrintOptions.Empty());
    EXPECT_EQ(p.DuplexMode, TLXODuplexMode::lxodDontChangeDuplex);
    EXPECT_EQ(p.FirstPagePaperSource, 0);
    EXPECT_EQ(p.AllPagePaperSource, 0);
}

TEST(PrintParameter, PublishesItsValuesInDeclarationOrderAllAtTheirDefaults) {
    TLXOPrintParameter p;
    std::vector<std::string> names;
    // IsStored is asked twice in this test: it is false while the value equals its default and
    // true once it differs.
    for (const platform::TPropInfo& prop : p.PublishedProperties()) {
        names.push_back(prop.Name);
        SCOPED_TRACE(prop.Name);
        EXPECT_FALSE(prop.IsStored(p));
    }
    // The order is part of the check, so a new property has to be entered at its declared place
    // and not just at the end.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "PrintTitle", "PageList", "PageRange", "PageSides", "PrintHeaderFooter",
                         "PrintHeaderLastPage", "PrintHeaderFirstPage", "PrintHeaderAllPages",
                         "PrintFooterLastPage", "PrintFooterFirstPage", "PrintFooterAllPages",
                         "RespectPhysicalMargins", "PrintOptions", "DuplexMode",
                         "FirstPagePaperSource", "AllPagePaperSource"}));
    SetAllAwayFromDefaults(p);
    for (const platform::TPropInfo& prop : p.PublishedProperties()) {
        SCOPED_TRACE(prop.Name);
        EXPECT_TRUE(prop.IsStored(p));
    }
}

TEST(PrintParameter, AssignCopiesEveryPublishedValue) {
    TLXOPrintParameter source, target;
    SetAllAwayFromDefaults(source);
    target.Assign(&source);
    // Going through the published list covers a new property without a change here, provided
    // SetAllAwayFromDefaults moves it; at its default in both objects it would compare equal even
    // if Assign forgot it.
    for (const platform::TPropInfo& prop : source.PublishedProperties()) {
        SCOPED_TRACE(prop.Name);
        EXPECT_EQ(prop.Get(target), prop.Get(source));
    }
    // Two sets are compared directly as well, so the result does not rest on Get alone.
    EXPECT_EQ(target.PrintOptions, source.PrintOptions);
    EXPECT_EQ(target.PrintFooterAllPages, TLXOPrintHeaderFooterPageOpt{Part::lxorHeader});
    // Back to the defaults from fresh parameters.
    target.Assign(std::make_unique<TLXOPrintParameter>().get());
    // The source was a temporary that is gone by now, so target has to hold values of its own.
    // Assign also has to copy defaults: an empty title replaces "Manual", and an empty set becomes
    // header and footer again.
    EXPECT_EQ(target.PrintTitle, "");
    EXPECT_TRUE(target.RespectPhysicalMargins);
    EXPECT_EQ(target.PrintHeaderAllPages, kBoth);
}

TEST(PrintParameter, AssignFromAnythingElseIsThePlatformsAssign) {
    TLXOPrintParameter p;
    platform::TPersistent other;
    try {
        p.Assign(&other);
        // Reached only when Assign returns normally; an exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "no exception";
    } catch (const platform::EConvertError& e) {
        // The source's class is named first, then the target's.
        EXPECT_STREQ(e.what(), "Cannot assign a TPersistent to a TLXOPrintParameter");
    }
}

TEST(PrintParameter, TheDocumentOwnsOne) {
    TLXORTFDataCollection doc;
    ASSERT_NE(doc.PrintParameter(), nullptr);
    EXPECT_EQ(doc.PrintParameter()->PrintHeaderFooter, TLXOPrintHeaderFooter::lxorOnAllPages);
    EXPECT_TRUE(doc.PrintParameter()->RespectPhysicalMargins);
}

}  // namespace printparam_test
