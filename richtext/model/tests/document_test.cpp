// The document: notifications to views, updates, tag names, properties,
// Clear, status times, and the choice of header and footer blocks.
#include "richtext/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace document_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;
using Codes = std::vector<int32_t>;

// gtest builds a new fixture for each test, so codes, blocks and properties never carry over from
// one test to the next. The three views start unattached; a test attaches those it needs.
class DocumentTest : public ::testing::Test {
  protected:
    DocumentTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
    }
    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The cursor can therefore take the address of a finished document, and props outlives the
    // document that points at it.
    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TTestEngine first, second, third;
};

TEST_F(DocumentTest, NotificationsReachEveryViewButTheExcepted) {
    // With a null third argument no view is left out, and the second argument is the object handed
    // to the views.
    doc.NotifyEngines(1000, nullptr, nullptr);  // no views: nothing happens
    doc.AttachEngine(&first, true);
    doc.AttachEngine(&second, true);
    // Attaching a view that is already in the list adds no second entry. The count stays at 3, and
    // first hears 1007 once rather than twice.
    doc.AttachEngine(&first, true);
    doc.AttachEngine(&third, true);
    EXPECT_EQ(doc.EngineCount(), 3);
    doc.NotifyEngines(1007, &doc, &second);
    EXPECT_EQ(first.Codes, Codes{1007});
    EXPECT_EQ(first.Objects, std::vector<platform::TObject*>{&doc});
    EXPECT_TRUE(second.Codes.empty());
    EXPECT_EQ(third.Codes, Codes{1007});
    doc.AttachEngine(&first, false);
    // The recorded codes add up over the test. first was detached and keeps just 1007, while
    // second was left out of that call and so holds 1008 alone.
    doc.NotifyEngines(1008, nullptr, nullptr);
    EXPECT_EQ(first.Codes, Codes{1007});
    EXPECT_EQ(second.Codes, Codes{1008});
}

// A view that changes the list of views when it hears a code.
class TListChangingEngine : public TTestEngine {
  public:
    // The code is recorded before the callback runs, so it is kept even when the callback detaches
    // this view. The test for an empty OnNotify is needed because calling an empty std::function
    // throws.
    void Notify(int32_t code, platform::TObject* obj) override {
        TTestEngine::Notify(code, obj);
        if (OnNotify) OnNotify();
    }
    std::function<void()> OnNotify;
};

// The views are attached in the order first, changer, second, third, so changer alters the list
// while second and third are still waiting. A view detached before its turn hears nothing, and one
// attached during the round must wait for the next code.
TEST_F(DocumentTest, EveryViewHearsEachCodeOnceWhateverTheViewsDoMeanwhile) {
    TListChangingEngine changer;
    TTestEngine late;
    // The vectors hold what each view must have heard after one 1006. There is no column for
    // changer, because it must hear the code exactly once in every case, even when it detaches and
    // attaches itself again.
    struct Case {
        const char* what;
        std::function<void()> onNotify;
        Codes first, second, third, late;
    };
    // The lambdas capture by reference and run later, inside NotifyEngines, so they act on the
    // live document and views.
    const Case kCases[] = {
        {"the view detaches itself",
         [&] { doc.AttachEngine(&changer, false); },
         {1006},
         {1006},
         {1006},
         {}},
        {"the view detaches the next view",
         [&] { doc.AttachEngine(&second, false); },
         {1006},
         {},
         {1006},
         {}},
        {"the view detaches and attaches itself again",
         [&] {
             doc.AttachEngine(&changer, false);
             doc.AttachEngine(&changer, true);
         },
         {1006},
         {1006},
         {1006},
         {}},
        {"the view attaches another view",
         [&] { doc.AttachEngine(&late, true); },
         {1006},
         {1006},
         {1006},
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left late attached, second detached or changer at the end of
        // the list. Detaching all of them and attaching four again restores the same order for
        // each case. Detaching a view that is not in the list must therefore be harmless, as
        // happens in the first round.
        for (TTestEngine* e : {&first, &second, &third, &late}) {
            doc.AttachEngine(e, false);
            e->Codes.clear();
        }
        doc.AttachEngine(&changer, false);
        changer.Codes.clear();
        // The callback stays off while the list is rebuilt and is set just before the
        // notification, so the list changes under test can come from that one call alone.
        changer.OnNotify = nullptr;
        doc.AttachEngine(&first, true);
        doc.AttachEngine(&changer, true);
        doc.AttachEngine(&second, true);
        doc.AttachEngine(&third, true);
        changer.OnNotify = c.onNotify;
        doc.NotifyEngines(1006, nullptr, nullptr);
        changer.OnNotify = nullptr;
        EXPECT_EQ(first.Codes, c.first);
        EXPECT_EQ(changer.Codes, Codes{1006});
        EXPECT_EQ(second.Codes, c.second);
        EXPECT_EQ(third.Codes, c.third);
        EXPECT_EQ(late.Codes, c.late);
    }
}

// Checks which view supplies the formatting: without a cursor engine it is the first one attached,
// and with no views at all it is null.
TEST_F(DocumentTest, FormatEngineAndCursorEngine) {
    EXPECT_EQ(doc.GetFormatEngine(), nullptr);
    doc.AttachEngine(&first, true);
    doc.AttachEngine(&second, true);
    EXPECT_EQ(doc.GetFormatEngine(), &first);
    // The cursor's engine takes precedence over the order of attachment, so second now wins
    // although first was attached earlier.
    cursor.Engine = &second;
    EXPECT_EQ(doc.GetFormatEngine(), &second);
    // The reference engine beats the cursor's engine here. third was never attached, so a
    // reference engine need not be in the list of views.
    doc.ReferenceEngine = &third;
    EXPECT_EQ(doc.FormatEngine(), &third);
    // Cleared so that the checks below depend on the cursor and the list alone.
    doc.ReferenceEngine = nullptr;
    // Detaching the cursor's engine leaves the cursor without one.
    doc.AttachEngine(&second, false);
    EXPECT_EQ(cursor.Engine, nullptr);
    EXPECT_EQ(doc.GetFormatEngine(), &first);
}

// Updates nest by counting. The two BeginUpdate calls give 2, the first EndUpdate lowers it to 1
// without a sound, and the second reaches 0, which sends 1006 and sets the reformat flag.
TEST_F(DocumentTest, UpdatesNotifyOnceAtTheOutermostEnd) {
    doc.AttachEngine(&first, true);
    doc.BeginUpdate();
    doc.BeginUpdate();
    EXPECT_EQ(doc.UpdateCount(), 2);
    doc.EndUpdate();
    EXPECT_TRUE(first.Codes.empty());
    EXPECT_FALSE(doc.ReformatNeeded());
    doc.EndUpdate();
    EXPECT_EQ(first.Codes, Codes{1006});
    EXPECT_TRUE(doc.ReformatNeeded());
    // An EndUpdate without a matching BeginUpdate must not take the count to -1, since the next
    // BeginUpdate would then only bring it back to 0. It sends no second 1006 either.
    doc.EndUpdate();
    EXPECT_EQ(first.Codes, Codes{1006});
    EXPECT_EQ(doc.UpdateCount(), 0);
}

TEST_F(DocumentTest, ReformatRequests) {
    doc.AttachEngine(&first, true);
    doc.RequestReformat(false);
    doc.RequestReformat(true);
    // Nothing is cleared between the two requests, so this list holds the codes of both in the
    // order sent.
    EXPECT_EQ(first.Codes, (Codes{1006, 1000, 1024, 1000}));
    EXPECT_TRUE(doc.ReformatNeeded());
    // Lowers the flag again by hand; the requests above had raised it.
    doc.SetReformatNeeded(false);
    // Every document of the same properties re-measures.
    TTestDocument other;
    other.SetProps(&props);
    other.AttachEngine(&second, true);
    first.Codes.clear();
    // The call is made on doc, yet second hears it through other. The shared properties object is
    // the link between the two documents, and other's reformat flag goes up as well.
    doc.ReformatAllDocuments();
    EXPECT_EQ(first.Codes, (Codes{1024, 1000}));
    EXPECT_EQ(second.Codes, (Codes{1024, 1000}));
    EXPECT_TRUE(other.ReformatNeeded());
}

// Tag names are numbered from 1, and 0 means no name. Adding a known name in different case
// returns its old number, so INTRO gives 1 again and next becomes 2.
TEST_F(DocumentTest, TagNamesAreStoredInLowerCase) {
    EXPECT_EQ(doc.AddTagName("Intro"), 1);
    EXPECT_EQ(doc.AddTagName("INTRO"), 1);
    EXPECT_EQ(doc.AddTagName("next"), 2);
    EXPECT_EQ(doc.AddTagName(""), 0);
    EXPECT_EQ(doc.GetTagName(1), "intro");
    EXPECT_EQ(doc.GetTagName(0), "");
    // Two names are stored at this point, so 3 is out of range and gives an empty string instead
    // of failing.
    EXPECT_EQ(doc.GetTagName(3), "");
    // The second argument decides what happens to an unknown name: false returns 0 and stores
    // nothing, true adds it. That is why other gets 3 only in the last call.
    EXPECT_EQ(doc.TagNameIndex("Next", false), 2);
    EXPECT_EQ(doc.TagNameIndex("other", false), 0);
    EXPECT_EQ(doc.TagNameIndex("other", true), 3);
}

// Documents that share a properties object each have a bit of their own in it: 1 for the first, 2
// for the second. The bit belongs to the pairing, so it changes when a document moves to other
// properties.
TEST_F(DocumentTest, PropertiesAreSwitchedAndOwned) {
    EXPECT_EQ(doc.DocumentProps(), &props);
    EXPECT_EQ(doc.PropsBit(), 1u);
    TTestDocument other;
    other.SetProps(&props);
    EXPECT_EQ(other.PropsBit(), 2u);
    TTestProps next;
    doc.SetProps(&next);
    // props had two documents and keeps just other. doc is the first one in next, so its bit there
    // is 1 again.
    EXPECT_EQ(props.DocumentCount(), 1);
    EXPECT_EQ(next.Documents(0), &doc);
    EXPECT_EQ(doc.PropsBit(), 1u);
    doc.SetProps(nullptr);
    EXPECT_EQ(next.DocumentCount(), 0);
    // Without properties a document has no bit, which 0 expresses.
    EXPECT_EQ(doc.PropsBit(), 0u);
    // Owned properties go with the document.
    auto owned = std::make_unique<TTestDocument>();
    owned->SetOwnedProps(std::make_unique<TTestProps>());
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(owned->DocumentProps(), nullptr);
    EXPECT_EQ(owned->DocumentProps()->Documents(0), owned.get());
    // No check follows: the test passes this step if the document and the properties it owns can
    // be destroyed together without a crash.
    owned.reset();
}

TEST_F(DocumentTest, OwnedPropertiesOutliveASwitchWhileParagraphsUseThem) {
    TTestDocument owner;
    owner.SetOwnedProps(std::make_unique<TTestProps>());
    // A plain pointer, valid as long as the document keeps the object. The checks after the switch
    // rely on that.
    TLXORTFProps* owned = owner.DocumentProps();
    TLXORTFDataBlock* body = owner.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    TLXOCharAttrEntry bold;
    bold.SetSlot(AttrCode::CharStyleON, 1);
    // The inserted x stands at position 0, which is where both reads below look for the
    // attributes.
    body->GetFirstPar()->InsertTextWithEntry(0, u"x", bold);
    // Switching to other properties keeps the owned ones: the paragraph
    // still reads its attributes from them.
    TTestProps next;
    owner.SetProps(&next);
    // The kept object no longer lists the document, but it has not been freed. Reading its count
    // is valid for that reason alone.
    EXPECT_EQ(owned->DocumentCount(), 0);
    TLXOCharAttrEntry read;
    body->GetFirstPar()->GetCharAttrEntryAt(0, read, TLXOSkipCharTest(), nullptr);
    EXPECT_TRUE(read.SameAttrs(bold));
    // Owning a second object keeps the first as well.
    owner.SetOwnedProps(std::make_unique<TTestProps>());
    body->GetFirstPar()->GetCharAttrEntryAt(0, read, TLXOSkipCharTest(), nullptr);
    EXPECT_TRUE(read.SameAttrs(bold));
}

TEST_F(DocumentTest, ClearFreesBlocksBetweenItsNotifications) {
    doc.AttachEngine(&first, true);
    TLXORTFDataBlock* body = doc.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    body->GetFirstPar()->SetText(u"text", 0);
    doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    // Taken before Courier is added, so fonts + 1 later means that Courier was kept and fonts
    // means that it was dropped.
    const int32_t fonts = props.FontCount();
    props.GetFontNr("Courier");
    props.NextStringID();
    // Adding blocks notifies too, so those codes are removed before Clear is checked.
    first.Codes.clear();
    // A new properties object needs both styles and header cleared.
    EXPECT_THROW(doc.Clear(false, true, true), platform::Exception);
    EXPECT_THROW(doc.Clear(true, false, true), platform::Exception);
    EXPECT_TRUE(first.Codes.empty());
    EXPECT_EQ(doc.Count(), 2);
    doc.Clear(false, false, false);
    // front() and back() on an empty vector are undefined, so the test stops here if too few codes
    // came.
    ASSERT_GE(first.Codes.size(), 2u);
    // 1013 opens the clearing and 1014 closes it. Between them comes one 1012 for each freed
    // block, here two, for body and header. With all flags false the fonts stay.
    EXPECT_EQ(first.Codes.front(), 1013);
    EXPECT_EQ(first.Codes.back(), 1014);
    EXPECT_EQ(std::count(first.Codes.begin(), first.Codes.end(), 1012), 2);
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_EQ(props.FontCount(), fonts + 1);
    // The document has no blocks left, so this call shows what the first two flags do to the
    // properties: Courier is gone, and the string numbers start at 1 again although one had been
    // handed out.
    doc.Clear(true, true, false);
    EXPECT_EQ(props.FontCount(), fonts);
    EXPECT_EQ(props.NextStringID(), 1);
}

TEST_F(DocumentTest, StatusReportsTimeSinceThePreviousCall) {
    doc.ShowStatus(1, "nothing without a handler");
    std::vector<std::pair<int32_t, std::string>> calls;
    std::vector<uint32_t> times;
    // Set after the first ShowStatus, which had no handler to call and must simply return.
    doc.OnStatus = [&](platform::TObject*, int32_t code, uint32_t elapsed,
                       const std::string& text) {
        calls.push_back({code, text});
        times.push_back(elapsed);
    };
    doc.ShowStatus(1, "Loaded");
    // A call with code 0 and empty text does not reach the handler, so three calls give two
    // entries.
    doc.ShowStatus(0, "");
    doc.ShowStatus(1, "inserting...");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<int32_t, std::string>{1, "Loaded"}));
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(calls[1].second, "inserting...");
    // Just a loose upper bound, as the real value depends on how fast the test runs.
    EXPECT_LT(times[1], 60000u);
}

// With no handler every action asked about is allowed. A handler answers through the allowed
// reference, and here it refuses kind 3 and nothing else.
TEST_F(DocumentTest, AllowActionAsksTheHandler) {
    EXPECT_TRUE(doc.AllowAction(nullptr, 3));
    doc.OnAllow = [](platform::TObject*, platform::TObject*, bool& allowed, int32_t kind) {
        allowed = kind != 3;
    };
    EXPECT_FALSE(doc.AllowAction(nullptr, 3));
    EXPECT_TRUE(doc.AllowAction(nullptr, 4));
}

// Header choice for a page: the blocks present, the page and whether it is
// the last, and the range of the block chosen (lxoraIgnored for none).
TEST_F(DocumentTest, HeadersArePickedByPageRange) {
    // pageIndex counts from 0, so page 2 in a title is index 1. The ranges are added in the order
    // listed.
    struct Case {
        const char* title;
        std::vector<R> ranges;
        int32_t pageIndex;
        bool last;
        R chosen;
    };
    // The choice follows how specific a range is, not the order of the blocks. With all pages
    // listed before last page, a single page still takes the last-page header. With odd, even and
    // first at index 0, the first-page header wins although page 1 is odd as well, and it does so
    // even when that page is also the last.
    const Case kCases[] = {
        {"first-page header on page 1", {R::lxoraOnFirstPage}, 0, false, R::lxoraOnFirstPage},
        {"first-page header not on page 2", {R::lxoraOnFirstPage}, 1, false, R::lxoraIgnored},
        {"page 1 of odd, even and first",
         {R::lxoraOnOddPages, R::lxoraOnEvenPages, R::lxoraOnFirstPage},
         0,
         false,
         R::lxoraOnFirstPage},
        {"page 2 of odd, even and first",
         {R::lxoraOnOddPages, R::lxoraOnEvenPages, R::lxoraOnFirstPage},
         1,
         false,
         R::lxoraOnEvenPages},
        {"page 3 of odd, even and first",
         {R::lxoraOnOddPages, R::lxoraOnEvenPages, R::lxoraOnFirstPage},
         2,
         false,
         R::lxoraOnOddPages},
        {"one-page document",
         {R::lxoraOnOddPages, R::lxoraOnEvenPages, R::lxoraOnFirstPage},
         0,
         true,
         R::lxoraOnFirstPage},
        {"single page takes the last-page one",
         {R::lxoraOnAllPages, R::lxoraOnLastPage},
         0,
         true,
         R::lxoraOnLastPage},
        {"middle page",
         {R::lxoraOnLastPage, R::lxoraNotOnFirstAndLastPages},
         1,
         false,
         R::lxoraNotOnFirstAndLastPages},
        {"all pages as the fallback",
         {R::lxoraOnLastPage, R::lxoraOnAllPages},
         3,
         false,
         R::lxoraOnAllPages},
        {"not on the first page", {R::lxoraNotOnFirstPage}, 0, false, R::lxoraIgnored},
        {"not on the first page, page 2",
         {R::lxoraNotOnFirstPage},
         1,
         false,
         R::lxoraNotOnFirstPage},
        {"not on the last page, last page", {R::lxoraNotOnLastPage}, 4, true, R::lxoraIgnored},
        {"named ranges are never chosen",
         {R::lxoraNamed, R::lxoraIgnored},
         0,
         false,
         R::lxoraIgnored},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // Headers of the previous case would compete with those of this one.
        doc.Clear(false, false, false);
        for (R r : c.ranges) doc.AddBlock(K::lxoIsHeader, r, "");
        // The footer fits every page but has the wrong kind. In the cases that expect no header it
        // shows that the search does not fall back to another kind.
        doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
        // c is const, so the flag goes into a local variable that the call is free to change.
        bool last = c.last;
        TLXORTFDataBlock* got =
            doc.GetSpecialText(nullptr, 0, 0, last, K::lxoIsHeader, c.pageIndex);
        if (c.chosen == R::lxoraIgnored) {
            EXPECT_EQ(got, nullptr);
        } else {
            // A failed ASSERT leaves the whole test, so the cases after it do not run.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->Kind(), K::lxoIsHeader);
            EXPECT_EQ(got->Range, c.chosen);
        }
    }
}

TEST_F(DocumentTest, TheApplicationMayChooseTheHeader) {
    TLXORTFDataBlock* own = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    // The page rules never choose a named range, so this block can be returned only because the
    // event supplied it.
    TLXORTFDataBlock* special = doc.AddBlock(K::lxoIsHeader, R::lxoraNamed, "special");
    int32_t pageSeen = 0;
    bool use = true;
    // use and special are captured by reference. Changing them further down changes the handler's
    // answer without setting it again.
    doc.OnGetSpecialText = [&](platform::TObject*, TParagraph*, int32_t, int32_t pageNr,
                               TLXOPagePropertyKind, bool&, bool& useThis,
                               TLXORTFDataBlock*& block) {
        pageSeen = pageNr;
        useThis = use;
        block = special;
    };
    bool last = false;
    // The all-pages header would fit, but useThis is true and the event's block wins. The call
    // passes page index 2 and the handler sees page number 3, since it counts from 1.
    EXPECT_EQ(doc.GetSpecialText(nullptr, 0, 0, last, K::lxoIsHeader, 2), special);
    EXPECT_EQ(pageSeen, 3);
    EXPECT_TRUE(doc.SpecialTextFromEvent);
    // Without UseThis the page rules come first, then the event's block,
    // then a block whose range accepts the page.
    use = false;
    TLXORTFDataBlock* odd = doc.AddBlock(K::lxoIsHeader, R::lxoraOnOddPages, "");
    // Index 2 is page 3, an odd page, so the odd header now comes before the event's block.
    EXPECT_EQ(doc.GetSpecialText(nullptr, 0, 0, last, K::lxoIsHeader, 2), odd);
    // Index 1 is page 2, which the odd header does not fit. The event's block comes next, still
    // ahead of the all-pages header.
    EXPECT_EQ(doc.GetSpecialText(nullptr, 0, 0, last, K::lxoIsHeader, 1), special);
    special = nullptr;
    // The event now gives no block, which leaves the all-pages header as the last resort.
    EXPECT_EQ(doc.GetSpecialText(nullptr, 0, 0, last, K::lxoIsHeader, 1), own);
}

TEST_F(DocumentTest, BlocksAreFoundByKindRangeSectionAndName) {
    TLXORTFDataBlock* unnamed = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    TLXORTFDataBlock* named = doc.AddBlock(K::lxoIsFooter, R::lxoraOnEvenPages, "Notes");
    TLXORTFDataBlock* section = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    // This footer matches the unnamed one in kind, range and name. The section number alone tells
    // them apart, so a search for section 0 finds one and a search for section 4 the other.
    section->UsedForSectionID = 4;
    // An asterisk accepts any name, a given name is compared without regard to case, and an empty
    // string matches unnamed blocks only.
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnEvenPages, 0, "*"), named);
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnEvenPages, 0, "notes"), named);
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnEvenPages, 0, ""), nullptr);
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnAllPages, 0, "*"), unnamed);
    EXPECT_EQ(doc.FindBlock(K::lxoIsFooter, R::lxoraOnAllPages, 4, ""), section);
    EXPECT_EQ(doc.FindBlock(K::lxoIsHeader, R::lxoraOnAllPages, 0, "*"), nullptr);
    // A block matches if its kind is in the first set and its range in the second. There is no
    // header yet, so the even-pages footer is found.
    EXPECT_EQ(doc.FindBlockInSets({K::lxoIsHeader, K::lxoIsFooter}, {R::lxoraOnEvenPages}), named);
    // Footers for all pages or even pages can be chosen without knowing which page is the last.
    // The header added next cannot, and so the answer changes.
    EXPECT_FALSE(doc.NeedsLastPageInfo());
    doc.AddBlock(K::lxoIsHeader, R::lxoraNotOnLastPage, "");
    EXPECT_TRUE(doc.NeedsLastPageInfo());
    // The body's range is not compared.
    TLXORTFDataBlock* body = doc.GetOrAddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    EXPECT_EQ(doc.CurrentBodyBlock(), body);
    EXPECT_EQ(doc.FindBlock(K::lxoIsBody, R::lxoraOnLastPage, 0, ""), body);
    EXPECT_EQ(doc.GetOrAddBlock(K::lxoIsBody, R::lxoraOnAllPages, ""), body);
}

TEST_F(DocumentTest, AddingAndDeletingBlocksNotifies) {
    doc.AttachEngine(&first, true);
    TLXORTFDataBlock* header = doc.AddBlock(K::lxoIsHeader, R::lxoraOnFirstPage, "h");
    EXPECT_EQ(first.Codes, Codes{1031});
    EXPECT_EQ(first.Objects.back(), header);
    EXPECT_EQ(header->Kind(), K::lxoIsHeader);
    EXPECT_EQ(header->Range, R::lxoraOnFirstPage);
    EXPECT_EQ(header->Name, "h");
    TParagraph* p = header->GetFirstPar();
    TParagraph* second = header->AppendPar(true);
    cursor.Block = header;
    cursor.CaretPar = p;
    // Markers in the block's paragraphs, one naming the block, one only the
    // paragraph.
    cursor.Markers = {{header, p, 0}, {nullptr, second, 0}};
    cursor.MarkerTop = 2;
    // The markers are written straight into the cursor, so the paragraphs' flags are set by hand
    // to agree with them.
    p->State().Include(kParHasMarkers);
    second->State().Include(kParHasMarkers);
    first.Codes.clear();
    first.Objects.clear();
    EXPECT_TRUE(doc.HasParagraph(p));
    doc.DeleteBlock(header);
    // The block goes (1012) and its paragraphs go as Clear lets them go
    // (1031), markers included.
    EXPECT_EQ(first.Codes, (Codes{1012, 1031}));
    // The block has been deleted by now. Its pointer is compared as an address here and in
    // HasBlock below, and must not be dereferenced.
    EXPECT_EQ(first.Objects, (std::vector<platform::TObject*>{header, header}));
    // The marker entries stay in the list with their paragraph set to null, so the indexes of
    // other markers do not shift.
    EXPECT_EQ(cursor.Markers[0].Par, nullptr);
    EXPECT_EQ(cursor.Markers[1].Par, nullptr);
    EXPECT_EQ(cursor.Block, nullptr);
    EXPECT_EQ(cursor.CaretPar, nullptr);
    EXPECT_FALSE(doc.HasBlock(header));
    EXPECT_EQ(doc.Count(), 0);
    TTestDocument other;
    TLXORTFDataBlock* foreign = other.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    doc.DeleteBlock(foreign);  // not ours: nothing happens
    EXPECT_TRUE(other.HasBlock(foreign));
}

// Blocks added after MarkLoadGeneration carry the current generation and older ones carry 0.
// FinishLoadGeneration uses this to tell new from old: its first flag is about removing old
// blocks, its second about removing new ones.
TEST_F(DocumentTest, LoadGenerationsDecideWhichBlocksStay) {
    TLXORTFDataBlock* oldHeader = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    TLXORTFDataBlock* oldNamed = doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "keep");
    doc.MarkLoadGeneration();
    TLXORTFDataBlock* newFooter = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    TLXORTFDataBlock* newBody = doc.AddBlock(K::lxoIsLoadedBody, R::lxoraIgnored, "");
    EXPECT_EQ(newFooter->GenerationStamp, doc.Generation());
    EXPECT_EQ(oldHeader->GenerationStamp, 0u);
    // The old unnamed header goes although the load brought no other header. The old header with a
    // name stays.
    doc.FinishLoadGeneration(true, false);
    EXPECT_FALSE(doc.MarkingGeneration());
    EXPECT_FALSE(doc.HasBlock(oldHeader));
    EXPECT_TRUE(doc.HasBlock(oldNamed));
    EXPECT_TRUE(doc.HasBlock(newFooter));
    // The stamps return to 0, so the next load counts these blocks as old.
    EXPECT_EQ(newFooter->GenerationStamp, 0u);
    EXPECT_EQ(newBody->GenerationStamp, 0u);

    doc.MarkLoadGeneration();
    TLXORTFDataBlock* newer = doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "");
    // Now the newly added unnamed footer goes, and the earlier footer of the same kind and range
    // stays.
    doc.FinishLoadGeneration(false, true);
    EXPECT_FALSE(doc.HasBlock(newer));
    EXPECT_TRUE(doc.HasBlock(newFooter));

    doc.MarkLoadGeneration();
    doc.AddBlock(K::lxoIsLoadedBody, R::lxoraIgnored, "");
    doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "named");
    doc.DiscardNewBlocks();
    // The three left are the named header, the first footer and the first loaded body. Both blocks
    // of this load are dropped, and having a name does not save the new header.
    EXPECT_EQ(doc.Count(), 3);
    EXPECT_FALSE(doc.MarkingGeneration());
}

TEST_F(DocumentTest, DiscardingNewBlocksOutsideALoadKeepsEveryBlock) {
    // Ordinary blocks carry generation 0, the generation before any load.
    doc.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    // This is the case to guard: the current generation equals the stamp of ordinary blocks, so
    // comparing the two numbers alone would take both blocks for new and delete them.
    ASSERT_EQ(doc.Generation(), 0u);
    doc.DiscardNewBlocks();
    EXPECT_EQ(doc.Count(), 2);
    // After a finished load its blocks are ordinary ones as well.
    doc.MarkLoadGeneration();
    doc.AddBlock(K::lxoIsFooter, R::lxoraOnAllPages, "f");
    // With both flags false the load keeps old and new blocks alike.
    doc.FinishLoadGeneration(false, false);
    doc.DiscardNewBlocks();
    EXPECT_EQ(doc.Count(), 3);
}

// A document that reports its status calls somewhere else, as a view's
// document class may.
class TStatusDocument : public TTestDocument {
  public:
    using TTestDocument::TTestDocument;
    // Replaces the handler mechanism: the code and text are joined into one entry, so code 1 with
    // Loaded becomes "1 Loaded".
    void ShowStatus(int32_t code, const std::string& text) override {
        Shown.push_back(std::to_string(code) + " " + text);
    }
    std::vector<std::string> Shown;
};

TEST_F(DocumentTest, OwnerDrawingHookAndStatusSlot) {
    TTestEngine owner;
    TStatusDocument owned(&owner);
    EXPECT_EQ(owned.GetOwner(), &owner);
    EXPECT_EQ(doc.GetOwner(), nullptr);
    // The drawing hook passes its six values on.
    EXPECT_FALSE(owned.HasDrawHook());
    owned.CallDrawHook(1, 2, 3, 4, 5, 6);  // nothing without a hook
    std::vector<int32_t> seen;
    owned.OnDrawHook = [&](platform::TObject* sender, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t e, int32_t f) {
        EXPECT_EQ(sender, &owned);
        seen = {a, b, c, d, e, f};
    };
    EXPECT_TRUE(owned.HasDrawHook());
    TLXORTFDataCollection& base = owned;
    // Six different values, so that a swapped or lost argument shows up in seen.
    base.CallDrawHook(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // ShowStatus is virtual: callers through the document reach the
    // override.
    base.ShowStatus(1, "Loaded");
    EXPECT_EQ(owned.Shown, std::vector<std::string>{"1 Loaded"});
}

TEST_F(DocumentTest, FirstParagraphOfTheFirstBlockThatHasOne) {
    EXPECT_EQ(doc.GetFirstPar(), nullptr);
    // A new block has no paragraph until its GetFirstPar is called. The document's own GetFirstPar
    // creates none, so it passes over this header and goes on to the body.
    doc.AddBlock(K::lxoIsHeader, R::lxoraOnAllPages, "");
    TLXORTFDataBlock* second = doc.AddBlock(K::lxoIsBody, R::lxoraOnAllPages, "");
    TParagraph* p = second->GetFirstPar();
    EXPECT_EQ(doc.GetFirstPar(), p);
    // The paragraph made by the block uses the document's properties.
    EXPECT_EQ(p->Props(), &props);
}

TEST_F(DocumentTest, OptionsAndOutlineMode) {
    // Four sets, each with its own bits, all empty at creation.
    EXPECT_TRUE(doc.FormatOptions.Empty());
    EXPECT_TRUE(doc.FormatOptionsEx.Empty());
    EXPECT_TRUE(doc.FormatOptionsEx2.Empty());
    EXPECT_TRUE(doc.AsWebpage.Empty());
    EXPECT_FALSE(doc.FormatsAsWebpage());
    doc.AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    doc.AsWebpage.Include(TLXOWebPageFormatOption::lxoNoMinimumHeight);
    EXPECT_TRUE(doc.FormatsAsWebpage());
    // The two options are bits 0 and 2, so the mask is 1 + 4 = 5 and the option between them stays
    // off.
    EXPECT_EQ(doc.AsWebpage.ToMask(), 5u);
    doc.FormatOptionsEx.Include(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
    doc.FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofCodeObjectCheckParStyles);
    // The type of the argument selects the set to look in, so options of different enums cannot be
    // confused even where their bit numbers are equal.
    EXPECT_TRUE(doc.HasFormatOption(TLXOFormatOptionEx::lxofNumberingControlledByStyles));
    EXPECT_TRUE(doc.HasFormatOption(TLXOFormatOptionEx2::lxofCodeObjectCheckParStyles));
    EXPECT_TRUE(doc.FormatOptions.Empty());
    EXPECT_FALSE(doc.OutlineMode());
    doc.SetOutlineMode(true);
    EXPECT_TRUE(doc.OutlineMode());
    EXPECT_EQ(doc.WriteObjectMode, TLXOObjectWriteRTFModeGlobal::lxoWriteRTF);
}

}  // namespace
}  // namespace document_test
}  // namespace richtext
