// The editor's clicks as a person makes them: real mouse events sent to the
// editor in its form, the second press of a double click arriving while the
// editor waits after the first release. Double clicks select a word and
// widen it, select lines and paragraphs in the margin, create headers,
// fold report groups; single clicks follow links; the right button and the
// menu key open the context menu, and a word handler may change the word
// under the mouse.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/layout/pages.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {
namespace clicks_test {
namespace {

using platform::TMouseButton;
using platform::TPoint;
using platform::TUiDriver;
using testing::TEditorForm;
using TAction = TUiDriver::TMouseAction;

// Qt's own code for the menu key, which KeyClick takes in place of a virtual key code.
constexpr int32_t kQtKeyMenu = 0x01000055;
// Qt's shape of the pointing hand cursor.
constexpr int32_t kPointingHand = 13;
// The flag the spell pass sets on the characters of a misspelled word.
constexpr uint32_t kMisspelled = 0x04000000u;

// A form with one editor, its paragraphs and two event counters. The counting handlers capture
// this, so an instance has to stay where it was built; the tests keep it as a local and pass no
// copies around. The counters are never reset, so every expected count is the total since the form
// was made.
struct TClickForm {
    explicit TClickForm(const std::vector<std::u16string>& texts) {
        // All paragraphs share one look and are added before the form is shown, so the first
        // layout already holds them. pars keeps the order of texts, which lets a test name a
        // paragraph by its index.
        const uint32_t word = f.Look();
        for (const std::u16string& t : texts) pars.push_back(f.Add(t, word));
        f.Show();
        f.Editor->SetFocus();
        TEditorForm::Settle();
        // Installed only after the focus has settled, so nothing that happens while the form opens
        // is counted. The bool& is left untouched, so the counter changes nothing about the click.
        f.Editor->OnClick = [this](TLXOCustomRtfEdit*, int32_t, int32_t, int32_t, bool&) {
            ++clicks;
        };
        f.Editor->OnDblClick = [this](TLXOCustomRtfEdit*, int32_t, int32_t, int32_t, bool&) {
            ++doubleClicks;
        };
    }
    // The point holds for the layout and scroll position of the moment. After a reformat, an
    // insertion or a change of layout mode it has to be asked for again.
    TPoint At(TParagraph* par, int32_t pos) { return testing::PointAt(f, par, pos); }
    void Press(TPoint p, TMouseButton button = TMouseButton::mbLeft) {
        TUiDriver::Mouse(*f.Editor, TAction::maPress, button, p.X, p.Y);
    }
    void Release(TPoint p, TMouseButton button = TMouseButton::mbLeft) {
        TUiDriver::Mouse(*f.Editor, TAction::maRelease, button, p.X, p.Y);
    }
    // A click whose release is followed, AfterMs later while the editor
    // waits, by the press at Second (released afterwards).
    void ClickThenPress(TPoint first, TPoint second, int32_t afterMs) {
        Press(first);
        Release(first);
        bool pressed = false;
        // The second press is queued before Settle runs, because the editor's wait for it runs out
        // in there; sent after Settle it would come too late to make a pair.
        TUiDriver::Later(
            [this, second, &pressed] {
                Press(second);
                pressed = true;
            },
            afterMs);
        TEditorForm::Settle();
        // Returns at once if Settle has already run the queued press. Otherwise it waits up to 3
        // seconds, which also keeps the local flag alive for the lambda that holds a reference to
        // it.
        TUiDriver::WaitFor([&pressed] { return pressed; }, 3000);
        TEditorForm::Settle();
        Release(second);
        TEditorForm::Settle();
    }
    // Same point and 40 ms: no distance at all, and far inside the 300 ms that the detector waits
    // at most.
    void DoubleClick(TPoint p) { ClickThenPress(p, p, 40); }
    // A single click, its wait over.
    void Click(TPoint p) {
        // No second press is queued here, so the wait in Settle runs out and the gesture ends as a
        // single click.
        Press(p);
        Release(p);
        TEditorForm::Settle();
    }
    std::string Selected() { return f.Editor->GetSelText(); }
    TLXORTFDataCursor* Cursor() { return f.Engine().GetCursor(); }

    TEditorForm f{640, 480};
    std::vector<TParagraph*> pars;
    int32_t clicks = 0;
    int32_t doubleClicks = 0;
};

// An embedded object of no particular kind.
class TPlainObject : public TLXOObject {
  public:
    explicit TPlainObject(TLXORTFDataCollection* doc) : TLXOObject(doc) {}
};

// Each double click on the same point starts from the selection the one before it left, so the
// order of the steps is part of the test: word, sentence, paragraph, and in a table the cell. A
// click or a HideSelection in between would break the chain.
TEST(EditorClicks, RepeatedDoubleClicksWidenWordSentenceParagraphAndCell) {
    TClickForm c({u"One two three. Four five six. Seven eight.", u"call (a b) now"});
    TParagraph* par = c.pars[0];
    // Position 21 is the i of "five": the first sentence and its space fill 0 to 14, "Four " 15 to
    // 19, and "five" starts at 20.
    const TPoint five = c.At(par, 21);
    c.DoubleClick(five);
    EXPECT_EQ(c.doubleClicks, 1);
    EXPECT_EQ(c.clicks, 0);
    EXPECT_EQ(c.Selected(), "five");
    c.DoubleClick(five);
    // The space after the full stop belongs to the sentence. The last sentence of a text has none,
    // as the cell shows below with "Green blue.".
    EXPECT_EQ(c.Selected(), "Four five six. ");
    c.DoubleClick(five);
    EXPECT_EQ(c.Selected(), "One two three. Four five six. Seven eight.");
    // A bracket selects up to its partner.
    c.DoubleClick(c.At(c.pars[1], 5));
    // Position 5 is the opening bracket, since "call " fills 0 to 4. The selection takes in both
    // brackets.
    EXPECT_EQ(c.Selected(), "(a b)");
    EXPECT_EQ(c.clicks, 0);

    // In a table cell the fourth double click selects the cell.
    TLXOCustomRtfEdit& e = *c.f.Editor;
    // The selection goes first and the caret moves to the end of the second paragraph, so the
    // table is inserted behind the text and not over "(a b)".
    e.HideSelection();
    e.GetCursor()->CaretPar = c.pars[1];
    e.GetCursor()->CaretPos = c.pars[1]->Count();
    TParagraph* cell = e.InsertTable(2, 1, true);
    ASSERT_NE(cell, nullptr);
    e.GetCursor()->CaretPar = cell;
    e.GetCursor()->CaretPos = 0;
    e.InputString("Red. Green blue.");
    // The typed text has to be laid out before At can give a point in the cell.
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    // "Red. " fills 0 to 4, so position 6 is the r of "Green".
    const TPoint green = c.At(cell, 6);
    c.DoubleClick(green);
    EXPECT_EQ(c.Selected(), "Green");
    c.DoubleClick(green);
    EXPECT_EQ(c.Selected(), "Green blue.");
    c.DoubleClick(green);
    EXPECT_EQ(c.Selected(), "Red. Green blue.");
    c.DoubleClick(green);
    EXPECT_EQ(e.GetCursor()->CellSelCount, 1);
    // Tested as a bit, since the result is a mask that may carry other bits as well.
    EXPECT_TRUE(e.GetCursor()->GetSelectionContents() & 4);
}

TEST(EditorClicks, ASecondPressTooFarAwayIsNeitherClickNorDoubleClick) {
    TClickForm c({u"alpha beta gamma"});
    TLXOCustomRtfEdit& e = *c.f.Editor;
    TParagraph* par = c.pars[0];
    // An in-line picture after "alpha ".
    TLXOTextObj* picture =
        par->InsertNewObject(6, TLXOTextObjType::lxoobjImage, par->WordAt(0), false, false);
    // The picture stands at position 6, right behind "alpha ". It gets a size and the text is laid
    // out again before its screen rectangle is read, because the clicks go to the middle of that
    // rectangle.
    picture->SetWidth(600);
    picture->SetHeight(300);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    std::vector<TLXOTextObj*> objectClicks;
    int32_t objectDoubleClicks = 0;
    e.OnTextObjectClick = [&](platform::TObject*, TLXOTextObj* obj, TLXOObject*, bool&) {
        objectClicks.push_back(obj);
    };
    e.OnTextObjectDblClick = [&](platform::TObject*, TLXOTextObj*, TLXOObject*, bool&) {
        ++objectDoubleClicks;
    };
    int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
    ASSERT_TRUE(c.f.Engine().GetObjectScreenRect(picture, ox, oy, ow, oh, entry));
    const TPoint on{ox + ow / 2, oy + oh / 2};
    int32_t presses = 0;
    // Counts the mouse-downs the editor reports, which shows whether the second press was passed
    // on as a new gesture or swallowed.
    e.OnMouseDown = [&](platform::TObject*, TMouseButton, platform::TShiftState, int32_t, int32_t) {
        ++presses;
    };
    // Three pixels to the side is too far for a double click, while the pair below, one pixel off
    // in both directions, still counts as one.
    c.ClickThenPress(on, {on.X + 3, on.Y}, 40);
    EXPECT_EQ(c.doubleClicks, 0);
    // The first press still reaches the picture as an object click, but the editor's own click
    // event does not fire: a pair that is too far apart ends in neither of the two editor events.
    EXPECT_EQ(c.clicks, 0);
    EXPECT_EQ(objectDoubleClicks, 0);
    ASSERT_EQ(objectClicks.size(), 1u);
    EXPECT_EQ(objectClicks[0], picture);
    // The second press was used up by the detector: no mouse-down of its own.
    EXPECT_EQ(presses, 1);

    // Close enough, it is a double click on the picture.
    objectClicks.clear();
    c.ClickThenPress(on, {on.X + 1, on.Y + 1}, 40);
    EXPECT_EQ(objectDoubleClicks, 1);
    // A double click on the picture fires both events, the one for the object and the one for the
    // editor, and no single object click beside them.
    EXPECT_EQ(c.doubleClicks, 1);
    EXPECT_TRUE(objectClicks.empty());

    // A text-object handler that ignores the click ends the click work.
    e.OnTextObjectClick = [&](platform::TObject*, TLXOTextObj*, TLXOObject*, bool& ignore) {
        ignore = true;
    };
    c.Click(on);
    // The total is still 0 because no earlier step of this test fired a click either, so the check
    // really speaks for this last one.
    EXPECT_EQ(c.clicks, 0);
}

TEST(EditorClicks, TheDetectorWaitsAtMostThreeHundredMilliseconds) {
    TClickForm c({u"alpha beta gamma"});
    // The double-click time is set outside the form and would outlive this test, so the old value
    // is kept and put back at the end. The checks in between are all EXPECTs, which do not return
    // early, so a failing one cannot skip the restoring.
    const int32_t system = platform::Application().DoubleClickTime();
    TUiDriver::SetDoubleClickTime(500);
    // The wait is the smaller of the system's time and 300 ms: 500 gives 300 here, and 200 gives
    // 200 below.
    EXPECT_EQ(TLXOCustomRtfEdit::DoubleClickWait(), 300);
    // A second press 400 ms after the release, still within the system's
    // double-click time, comes too late: two single clicks.
    const TPoint beta = c.At(c.pars[0], 7);
    // 400 ms lies between the detector's 300 and the system's 500, so only the cap can turn this
    // pair into two single clicks.
    c.ClickThenPress(beta, beta, 400);
    EXPECT_EQ(c.doubleClicks, 0);
    EXPECT_EQ(c.clicks, 2);
    EXPECT_FALSE(c.f.Editor->HasSelection());
    TUiDriver::SetDoubleClickTime(200);
    EXPECT_EQ(TLXOCustomRtfEdit::DoubleClickWait(), 200);
    TUiDriver::SetDoubleClickTime(system);
}

TEST(EditorClicks, DoubleClicksInTheMarginSelectTheLineThenTheParagraph) {
    TClickForm c({u"Short first line.",
                  u"This paragraph runs over several lines of the page because it keeps on "
                  u"going with more and more words until the line is full and it has to wrap "
                  u"around to the next line and then once more to a third line of text."});
    TParagraph* par = c.pars[1];
    // With a single line the two selections would have the same length, and the test could not
    // tell the line from the paragraph.
    ASSERT_GT(par->LineCount(), 1);
    const TPoint start = c.At(par, 0);
    const TPoint margin{start.X - 12, start.Y};
    c.DoubleClick(margin);
    const int32_t lineLength = par->LineLength(0);
    ASSERT_GT(lineLength, 0);
    EXPECT_EQ(c.f.Editor->GetSelLength(), lineLength);
    c.DoubleClick(margin);
    EXPECT_EQ(c.f.Editor->GetSelLength(), par->Count());
}

// Body-only editing: with the option a click into the header leaves the
// caret in the body and a drag from the body over the header selects body
// text only; without it the click enters the header. In the layout view
// the drag keeps to the body without the option.
TEST(EditorClicks, BodyOnlyEditingKeepsTheCaretInTheBody) {
    struct TCase {
        const char* name;
        bool option;
        TLXOLayoutMode mode;
        bool clickEntersHeader;
    };
    const TCase kCases[] = {
        {"option, page view", true, TLXOLayoutMode::lxolayFullLayout, false},
        {"no option, page view", false, TLXOLayoutMode::lxolayFullLayout, true},
        {"no option, layout view", false, TLXOLayoutMode::lxolayLayout, true},
    };
    for (const TCase& k : kCases) {
        SCOPED_TRACE(k.name);
        TClickForm c({u"Body text one.", u"Body text two."});
        TLXOCustomRtfEdit& e = *c.f.Editor;
        TLXORTFDataBlock* body = c.f.Engine().GetBodyBlock();
        TLXORTFDataBlock* header = c.f.Document()->AddBlock(
            TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyRange::lxoraOnAllPages, "");
        header->GetFirstPar()->SetText(u"Header words here", c.f.Look());
        // Every case clicks the header in the page view; k.mode comes in only before the drag.
        // That is why the layout view case also expects the click to enter the header.
        e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
        c.f.Show();
        // Set before the first click, since both the click into the header and the drag are judged
        // by it.
        if (k.option) e.GetEngine()->EditOptionsEx.Include(lxoDisableEditOfNonBodyDataBlocks);
        TLXORTFDataCursor* cursor = c.f.Document()->Cursor();
        const TPoint inHeader = c.At(header->GetFirstPar(), 3);

        c.Click(c.At(c.pars[1], 2));
        ASSERT_EQ(cursor->Block, body);
        // The page view is still on here, so only the option can make the editing body-only. After
        // the switch below the layout view does so by itself.
        EXPECT_EQ(e.IsBodyOnlyEditing(), k.option);
        c.Click(inHeader);
        EXPECT_EQ(cursor->Block == header, k.clickEntersHeader);

        // A drag from the body's second paragraph up over the header.
        c.Click(c.At(c.pars[1], 4));
        // The caret is back in the body before the mode changes, because the header click may have
        // left it in the header and the drag has to start from the body.
        e.SetLayoutMode(k.mode);
        c.f.Show();
        ASSERT_EQ(cursor->Block, body);
        EXPECT_EQ(e.IsBodyOnlyEditing(), k.option || k.mode == TLXOLayoutMode::lxolayLayout);
        // Measured again, as the switch of mode and the new Show may have moved the text.
        const TPoint from = c.At(c.pars[1], 4);
        const TPoint over =
            k.mode == TLXOLayoutMode::lxolayLayout ? inHeader : c.At(header->GetFirstPar(), 3);
        c.Press(from);
        // A move halfway comes before the one over the header, so the editor sees a drag passing
        // through and not a single jump.
        TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, (from.X + over.X) / 2,
                         (from.Y + over.Y) / 2);
        TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, over.X, over.Y);
        c.Release(over);
        TEditorForm::Settle();
        // Only the body-only cases are checked after the drag. In the page view without the option
        // the test makes no demand on where the selection ends.
        if (k.option || k.mode == TLXOLayoutMode::lxolayLayout) {
            EXPECT_EQ(cursor->Block, body);
            EXPECT_EQ(e.GetSelText().find("Header"), std::string::npos) << e.GetSelText();
        }
    }
}

TEST(EditorClicks, ADoubleClickAboveTheBodyMakesAHeaderWhenAskedTo) {
    struct TCase {
        const char* name;
        bool option;
        bool handler;
        TLXOPagePropertyRange chosen;
        bool created;
        TLXOPagePropertyRange range;
    };
    // The last two rows show that the handler outranks the option: its choice creates a header
    // although the option is off, and lxoraIgnored prevents one although it is on.
    const TCase kCases[] = {
        {"option, no handler", true, false, {}, true, TLXOPagePropertyRange::lxoraOnAllPages},
        {"no option, no handler", false, false, {}, false, {}},
        {"no option, a handler chooses", false, true, TLXOPagePropertyRange::lxoraOnFirstPage, true,
         TLXOPagePropertyRange::lxoraOnFirstPage},
        {"option, a handler refuses", true, true, TLXOPagePropertyRange::lxoraIgnored, false, {}},
    };
    for (const TCase& k : kCases) {
        SCOPED_TRACE(k.name);
        TClickForm c({u"Body text."});
        TLXOCustomRtfEdit& e = *c.f.Editor;
        e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
        TEditorForm::Settle();
        if (k.option) e.GetEngine()->EditOptionsEx.Include(lxoDblClickCreateHeaderFooter);
        int32_t asked = 0;
        if (k.handler)
            e.OnClickCreateHeaderFooter = [&](platform::TObject*, TLXOPagePropertyKind kind,
                                              TLXOPagePropertyRange& range) {
                ++asked;
                EXPECT_EQ(kind, TLXOPagePropertyKind::lxoIsHeader);
                range = k.chosen;
            };
        const TLXODesktopPage& page = c.f.Engine().DesktopPages[0];
        // Page bounds count from the start of the scrolled area, so the scroll offsets are taken
        // off to get a window point. It lies in the middle of the page's width, 20 pixels below
        // its top edge and above the body text.
        const TPoint above{(page.Left + page.Right) / 2 - e.GetScrollX(),
                           page.Top + 20 - e.GetScrollY()};
        c.DoubleClick(above);
        // One question for the whole double click, although it consists of two presses.
        EXPECT_EQ(asked, k.handler ? 1 : 0);
        TLXORTFDataBlock* header = nullptr;
        for (int32_t i = 0; i < c.f.Document()->Count(); ++i)
            if (c.f.Document()->Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsHeader)
                header = c.f.Document()->Blocks(i);
        EXPECT_EQ(header != nullptr, k.created);
        if (header) {
            EXPECT_EQ(header->Range, k.range);
            // The new header is also entered: the caret's block is now the header, whereas a
            // refusal leaves it in the body.
            EXPECT_EQ(e.GetActiveBlock(), header);
        } else {
            EXPECT_EQ(e.GetActiveBlock()->Kind(), TLXOPagePropertyKind::lxoIsBody);
        }
    }
}

TEST(EditorClicks, SingleClicksOnLinksFireTheLinkEvent) {
    TClickForm c({u"see beta here and www.example.com too"});
    TLXOCustomRtfEdit& e = *c.f.Editor;
    TParagraph* par = c.pars[0];
    // "see " fills 0 to 3, so four characters from position 4 are "beta".
    e.SetSelPosLen(4, 4, false);
    ASSERT_NE(e.SetHyperlink("beta.htm"), nullptr);
    e.HideSelection();
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    std::vector<std::string> fired;
    e.HyperLinkEvent = [&](platform::TObject*, const std::string& text, const std::string& url,
                           int32_t) { fired.push_back(text + "|" + url); };
    // Without OneClickHyperlink a single click only places the caret.
    // (Positions count the link's objects.)
    const std::u16string text(par->Text(), static_cast<size_t>(par->Count()));
    // The text is read after the link was made, so the search counts the link's objects too. The 1
    // added aims inside the word and not at its edge.
    const int32_t link = static_cast<int32_t>(text.find(u"beta")) + 1;
    c.Click(c.At(par, link));
    EXPECT_TRUE(fired.empty());
    e.OneClickHyperlink = true;
    c.Click(c.At(par, link));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], "beta|beta.htm");
    // A detected web address (character bit 30) with underlined web links.
    const int32_t web = static_cast<int32_t>(text.find(u"www"));
    for (int32_t i = web; i < web + 15; ++i) par->SetWordAt(i, par->WordAt(i) | (1u << 30));
    TLXOViewOptionsEx view = e.ViewOptionsEx();
    view.Include(TLXOViewOptionEx::lxoUnderlineWebLinks);
    e.SetViewOptionsEx(view);
    TEditorForm::Settle();
    // The mouse over it shows the link cursor.
    e.HyperLinkCursor = platform::crHandPoint;
    const TPoint over = c.At(par, web + 4);
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, over.X, over.Y);
    TEditorForm::Settle();
    EXPECT_EQ(TUiDriver::CursorShape(e), kPointingHand);
    c.Click(over);
    ASSERT_EQ(fired.size(), 2u);
    // A detected address has no stored target, so the event gets the same string as text and as
    // url.
    EXPECT_EQ(fired[1], "www.example.com|www.example.com");
    // A link handler of the application decides on other runs.
    view.Exclude(TLXOViewOptionEx::lxoUnderlineWebLinks);
    // With underlined web links off again, the run clicked next can only become a link through the
    // handler.
    e.SetViewOptionsEx(view);
    e.OnTestForLinkEvent = [](platform::TObject*, TParagraph*, int32_t& pos, int32_t& len,
                              bool& isLink) {
        // Accepts only runs of four characters and narrows them by one at each end: "here" becomes
        // position + 1 and length 2, which is "er". The event below must carry the narrowed text,
        // so the changes made through the references count.
        isLink = len == 4;
        ++pos;
        len -= 2;
    };
    c.Click(c.At(par, static_cast<int32_t>(text.find(u"here")) + 1));
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], "er|er");
}

TEST(EditorClicks, ReportGroupsFoldByADoubleClickOnlyWithAPaintHandler) {
    for (const bool handler : {false, true}) {
        SCOPED_TRACE(handler ? "paint handler" : "no paint handler");
        TClickForm c({u"Intro", u"Group band", u"After"});
        TLXOCustomRtfEdit& e = *c.f.Editor;
        TParagraph* group = c.pars[1];
        group->SetParType(kParTypeReportGroup);
        // The handler paints nothing; its being assigned is what allows the folding.
        if (handler)
            c.f.Document()->OnPaintReportBand = [](TLXORTFEngineBasis*, platform::TCanvas*,
                                                   uint32_t, int32_t, const platform::TRect&,
                                                   TParagraph*) {};
        e.ReformatAll(true, true);
        TEditorForm::Settle();
        e.GetCursor()->MoveTo(group, 0, false, true);
        const TLXODesktopPage& page = c.f.Engine().DesktopPages[0];
        // Four pixels inside the page's left edge at the height of the band, so the double click
        // meets the group's margin and not its text.
        const TPoint edge{page.Left + 4 - e.GetScrollX(), c.At(group, 0).Y};
        c.DoubleClick(edge);
        EXPECT_EQ(group->State().Has(kParHiddenRow), handler);
        if (handler) {
            // The same double click opens the group again, so the hidden flag is toggled and not
            // just set.
            c.DoubleClick(edge);
            EXPECT_FALSE(group->State().Has(kParHiddenRow));
        }
    }
}

TEST(EditorClicks, TheContextMenuOpensAtTheMouseOrTheCaretWithTheEditorAsItsComponent) {
    TClickForm c({u"alpha beta gamma"});
    TLXOCustomRtfEdit& e = *c.f.Editor;
    platform::TPopupMenu menu(c.f.Form.get());
    auto* item = new platform::TMenuItem(&menu);
    item->SetCaption(u"Cut");
    menu.Items().Add(item);
    e.SetPopupMenu(&menu);
    int32_t shown = 0;
    menu.OnPopup = [&](platform::TObject*) { ++shown; };
    const TPoint beta = c.At(c.pars[0], 7);
    c.Press(beta, TMouseButton::mbRight);
    c.Release(beta, TMouseButton::mbRight);
    TEditorForm::Settle();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(menu.Showing());
    EXPECT_EQ(menu.PopupComponent(), &e);
    // The menu's window is compared in screen coordinates, so the press point is converted from
    // the editor's first.
    const TPoint screen = e.ClientToScreen(beta);
    EXPECT_EQ(TUiDriver::ScreenGeometry(*menu.MenuWindow()).Left, screen.X);
    EXPECT_EQ(TUiDriver::ScreenGeometry(*menu.MenuWindow()).Top, screen.Y);
    menu.CloseMenu();
    TEditorForm::Settle();

    // The menu key: at the caret.
    e.SetSelPosLen(11, 0, false);
    e.SetFocus();
    TEditorForm::Settle();
    // The caret's X and Y are read below as the place of the menu, so they have to be up to date.
    // Position 11 is away from the "beta" clicked before, which keeps a menu at the caret apart
    // from one at the old mouse point.
    ASSERT_TRUE(e.Caret()->Updated());
    TUiDriver::KeyClick(kQtKeyMenu, 0, u"");
    TEditorForm::Settle();
    EXPECT_EQ(shown, 2);
    const TPoint caret = e.ClientToScreen({e.Caret()->X, e.Caret()->Y});
    EXPECT_EQ(TUiDriver::ScreenGeometry(*menu.MenuWindow()).Left, caret.X);
    EXPECT_EQ(TUiDriver::ScreenGeometry(*menu.MenuWindow()).Top, caret.Y);
    menu.CloseMenu();
    TEditorForm::Settle();

    // Over a picture with an embedded object the picture's menu opens.
    platform::TPopupMenu pictureMenu(c.f.Form.get());
    auto* pictureItem = new platform::TMenuItem(&pictureMenu);
    pictureItem->SetCaption(u"Picture");
    pictureMenu.Items().Add(pictureItem);
    e.SetGraphicPopupMenu(&pictureMenu);
    TParagraph* par = c.pars[0];
    TLXOTextObj* picture =
        par->InsertNewObject(6, TLXOTextObjType::lxoobjImage, par->WordAt(0), false, false);
    picture->SetWidth(600);
    picture->SetHeight(300);
    picture->SetObject(new TPlainObject(c.f.Document()));
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
    ASSERT_TRUE(c.f.Engine().GetObjectScreenRect(picture, ox, oy, ow, oh, entry));
    const TPoint on{ox + ow / 2, oy + oh / 2};
    c.Press(on, TMouseButton::mbRight);
    c.Release(on, TMouseButton::mbRight);
    TEditorForm::Settle();
    EXPECT_TRUE(pictureMenu.Showing());
    EXPECT_EQ(pictureMenu.PopupComponent(), &e);
    EXPECT_FALSE(menu.Showing());
    // Still 2: the picture's menu replaces the text menu and does not open on top of it.
    EXPECT_EQ(shown, 2);
    pictureMenu.CloseMenu();
    TEditorForm::Settle();
    // The reference goes with the menu.
    e.SetGraphicPopupMenu(nullptr);
}

TEST(EditorClicks, AWordHandlerChangesTheWordUnderTheMouseAndARefusalKeepsTheEdit) {
    struct TCase {
        const char* name;
        bool readOnly;
        const char* newText;  // nullptr: unchanged
        uint32_t flagXor;     // applied to the flag byte
        bool newIndex;
        const char16_t* text;
        bool flagsApplied;
        bool indexApplied;
        bool reformat;
    };
    // A change of flags alone is applied without a reformat or an undo step, and even in a
    // read-only editor. New text or a new index needs both and is refused when read-only; the last
    // row shows that such a refusal still lets the flags through.
    const TCase kCases[] = {
        {"flag byte only", false, nullptr, kMisspelled, false, u"alpha beta gamma", true, false,
         false},
        {"new text", false, "BETA2", 0, false, u"alpha BETA2 gamma", false, false, true},
        {"new index", false, nullptr, 0, true, u"alpha beta gamma", false, true, true},
        {"read-only: new text", true, "BETA2", 0, false, u"alpha beta gamma", false, false, false},
        {"read-only: new index and flags", true, nullptr, kMisspelled, true, u"alpha beta gamma",
         true, false, false},
    };
    for (const TCase& k : kCases) {
        SCOPED_TRACE(k.name);
        TClickForm c({u"alpha beta gamma"});
        TLXOCustomRtfEdit& e = *c.f.Editor;
        e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        TParagraph* par = c.pars[0];
        // A character's word holds its attribute index in the low 24 bits and its flags in the
        // high byte. This is the state of "beta" before the click, against which both parts are
        // compared separately.
        const uint32_t before = par->WordAt(6);
        const uint32_t newIndex = k.newIndex ? c.f.Look("Courier New") : 0;
        e.SetReadonly(k.readOnly);
        int32_t offered = 0;
        std::string seen;
        e.OnMouseDownWord = [&](platform::TObject*, TMouseButton button, platform::TShiftState,
                                int32_t, int32_t, TParagraph* p, int32_t pos, int32_t cpPos,
                                int32_t len, std::string& text, uint32_t& attr, bool&) {
            ++offered;
            EXPECT_EQ(button, TMouseButton::mbRight);
            EXPECT_EQ(p, par);
            EXPECT_EQ(pos, 6);
            EXPECT_EQ(cpPos, 6);
            EXPECT_EQ(len, 4);
            seen = text;
            if (k.newText) text = k.newText;
            attr ^= k.flagXor;
            // Only the index is replaced; the high byte keeps whatever the line before made of the
            // flags.
            if (k.newIndex) attr = (attr & 0xFF000000u) | newIndex;
        };
        const int32_t undoBefore = c.f.Document()->GetUndoStack()->UndoCount();
        // Clears what the setup recorded, so the count of reformats below belongs to this click
        // alone.
        c.f.Editor->Forget();
        // Position 8 is the t of "beta". The handler still gets the start of the word, 6, and its
        // length, 4, not the place of the mouse.
        const TPoint beta = c.At(par, 8);
        c.Press(beta, TMouseButton::mbRight);
        c.Release(beta, TMouseButton::mbRight);
        TEditorForm::Settle();
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(seen, "beta");
        EXPECT_EQ(par->GetPlainText(), k.text);
        // "beta" ends before 10; the five characters of "BETA2" end before 11, but only where the
        // editor accepted them.
        const int32_t wordEnd = k.newText && !k.readOnly ? 11 : 10;
        for (int32_t i = 6; i < wordEnd; ++i) {
            const uint32_t w = par->WordAt(i);
            EXPECT_EQ((w >> 24) & 0xFF, ((before ^ (k.flagsApplied ? k.flagXor : 0)) >> 24) & 0xFF)
                << i;
            if (k.indexApplied) {
                EXPECT_EQ(w & 0xFFFFFF, newIndex) << i;
            } else if (!k.newText || k.readOnly) {
                // Checked only where the old characters are still there; for newly inserted text
                // the index is left open.
                EXPECT_EQ(w & 0xFFFFFF, before & 0xFFFFFF) << i;
            }
        }
        // The neighbours keep theirs.
        EXPECT_EQ(par->WordAt(5), before);
        EXPECT_EQ(c.f.Editor->Count(c.f.Editor->Performed, UpdateCode::Reformat) > 0, k.reformat);
        EXPECT_EQ(c.f.Document()->GetUndoStack()->UndoCount() > undoBefore, k.reformat);
    }
}

TEST(EditorClicks, WithTheContextOptionTheRightPressOffersTheWordAndMayStopTheGesture) {
    TClickForm c({u"alpha beta gamma"});
    TLXOCustomRtfEdit& e = *c.f.Editor;
    e.GetEngine()->EditOptionsEx.Include(lxoDontTriggerPopupInContextEvent);
    platform::TPopupMenu menu(c.f.Form.get());
    auto* item = new platform::TMenuItem(&menu);
    item->SetCaption(u"Cut");
    menu.Items().Add(item);
    e.SetPopupMenu(&menu);
    std::vector<std::string> offered;
    bool abort = false;
    e.OnMouseDownWord = [&](platform::TObject*, TMouseButton, platform::TShiftState, int32_t,
                            int32_t, TParagraph*, int32_t, int32_t, int32_t, std::string& text,
                            uint32_t&, bool& stop) {
        offered.push_back(text);
        stop = abort;
    };
    int32_t presses = 0;
    e.OnMouseDown = [&](platform::TObject*, TMouseButton, platform::TShiftState, int32_t, int32_t) {
        ++presses;
    };
    // The press offers the word; the menu that follows does not again.
    const TPoint gamma = c.At(c.pars[0], 13);
    // Position 13 lies inside "gamma", which fills 11 to 15.
    c.Press(gamma, TMouseButton::mbRight);
    c.Release(gamma, TMouseButton::mbRight);
    TEditorForm::Settle();
    EXPECT_EQ(offered, (std::vector<std::string>{"gamma"}));
    EXPECT_TRUE(menu.Showing());
    menu.CloseMenu();
    TEditorForm::Settle();
    // A handler that aborts ends the mouse-down there: the undo step and
    // the focus work after it do not run, and the left press places no
    // caret.
    abort = true;
    // The caret's place is noted before the press on "alpha", so a caret that followed the mouse
    // would show up as a difference.
    const int32_t caret = c.Cursor()->CaretPos;
    const TPoint alpha = c.At(c.pars[0], 2);
    c.Press(alpha);
    c.Release(alpha);
    TEditorForm::Settle();
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered.back(), "alpha");
    EXPECT_EQ(c.Cursor()->CaretPos, caret);
    // One mouse-down for each of the two gestures: the handler that aborts does not keep
    // OnMouseDown from being called.
    EXPECT_EQ(presses, 2);
}

TEST(EditorClicks, APressOnAnotherWindowDuringTheWaitIsNoDoubleClick) {
    TClickForm c({u"alpha beta gamma"});
    TLXOCustomRtfEdit& e = *c.f.Editor;
    // Without the alignment the bounds hold, and the editor's 400 pixels leave room for the second
    // control, which starts at 420.
    e.SetAlign(platform::TAlign::alNone);
    e.SetBounds(0, 0, 400, 300);
    auto* other = new platform::TCustomControl(c.f.Form.get());
    other->SetParent(c.f.Form.get());
    other->SetBounds(420, 10, 100, 80);
    int32_t otherPresses = 0;
    other->OnMouseDown = [&](platform::TObject*, TMouseButton, platform::TShiftState, int32_t,
                             int32_t) { ++otherPresses; };
    TEditorForm::Settle();
    const TPoint beta = c.At(c.pars[0], 7);
    c.Press(beta);
    c.Release(beta);
    bool pressed = false;
    // Timed as in ClickThenPress, but that helper sends both presses to the editor, so the
    // sequence is written out here.
    TUiDriver::Later(
        [&] {
            TUiDriver::Mouse(*other, TAction::maPress, TMouseButton::mbLeft, 10, 10);
            pressed = true;
        },
        40);
    TEditorForm::Settle();
    TUiDriver::WaitFor([&pressed] { return pressed; }, 3000);
    TEditorForm::Settle();
    TUiDriver::Mouse(*other, TAction::maRelease, TMouseButton::mbLeft, 10, 10);
    TEditorForm::Settle();
    EXPECT_EQ(c.doubleClicks, 0);
    // The first click is completed as a single one, and the other control gets its press. A second
    // press on the editor itself would have been used up by the detector.
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(otherPresses, 1);
}

}  // namespace
}  // namespace clicks_test
}  // namespace richtext
