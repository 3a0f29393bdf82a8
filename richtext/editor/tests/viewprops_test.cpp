// The editor's view properties: what each change queues and tells, the
// layout mode and word wrap ending each other, the automatic zoom and the
// page columns, colours that change only when they differ, format options
// that measure every paragraph again, and the looks of special text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace viewprops_test {
namespace {

using platform::TUiDriver;
using testing::TEditorForm;

// An editor whose loading finishes as a form reader finishes it.
class TLoadedEditor : public TLXOCustomRtfEdit {
  public:
    using TLXOCustomRtfEdit::TLXOCustomRtfEdit;
    // Runs the step that ends loading. Until then a format option set on the editor is not handed
    // to its document, so tests of that hand-over call this after the text is in.
    void Finish() { Loaded(); }
};

// Works through a table of changes on one editor. The cases share it and keep their values, so a
// case starts from whatever the earlier ones left behind, for example the zoom of 150 set by the
// first.
TEST(EditorView, EachChangeQueuesItsUpdatesAndLayoutChangesTellTheViewMode) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    int32_t viewModes = 0;
    // Counts the calls, so a change that told the view mode twice would fail just as one that
    // never told it.
    e.OnChangeViewMode = [&](platform::TObject*) { ++viewModes; };
    // One row holds the change, a test that its value has arrived, the update codes that must be
    // pending afterwards, and whether the view mode event fires. Codes pending beyond the listed
    // ones are not looked at.
    struct TCase {
        const char* name;
        std::function<void()> change;
        std::function<bool()> holds;
        std::vector<int32_t> updates;
        bool tellsViewMode;
    };
    const std::vector<TCase> cases = {
        {"Zooming",
         [&] { e.SetZooming(150); },
         [&] { return e.Zooming() == 150; },
         {UpdateCode::Arrange, UpdateCode::AttrChanged},
         true},
        {"Resizing",
         [&] { e.SetResizing(120); },
         [&] { return e.Resizing() == 120; },
         {UpdateCode::Reformat},
         false},
        {"XOffset",
         [&] { e.SetXOffset(300); },
         [&] { return e.XOffset() == 300; },
         {UpdateCode::Arrange},
         false},
        {"YBetween",
         [&] { e.SetYBetween(200); },
         [&] { return e.YBetween() == 200; },
         {UpdateCode::Arrange},
         false},
        {"PageColumns",
         [&] { e.SetPageColumns(2); },
         [&] { return e.PageColumns() == 2; },
         {UpdateCode::Arrange, UpdateCode::Repaint},
         false},
        {"AutoZoom",
         [&] { e.SetAutoZoom(TLXOAutoZoom::lxoAutoZoomWidth); },
         [&] { return e.AutoZoom() == TLXOAutoZoom::lxoAutoZoomWidth; },
         {UpdateCode::Arrange, UpdateCode::Repaint},
         true},
        {"LayoutMode",
         [&] { e.SetLayoutMode(TLXOLayoutMode::lxolayPageGap); },
         [&] { return e.LayoutMode() == TLXOLayoutMode::lxolayPageGap; },
         {UpdateCode::Arrange, UpdateCode::Repaint},
         true},
        {"ViewOptions",
         [&] {
             // The set is read, extended and written back, so the other options keep their state
             // and only the added one makes the difference.
             TLXOViewOptions v = e.ViewOptions();
             v.Include(TLXOViewOption::lxoShowCR);
             e.SetViewOptions(v);
         },
         [&] { return e.ViewOptions().Contains(TLXOViewOption::lxoShowCR); },
         {UpdateCode::Repaint},
         false},
        {"ViewOptionsEx",
         [&] {
             TLXOViewOptionsEx v = e.ViewOptionsEx();
             v.Include(TLXOViewOptionEx::lxoUnderlineWebLinks);
             e.SetViewOptionsEx(v);
         },
         [&] { return e.ViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks); },
         {UpdateCode::Repaint},
         false},
        {"YOffset",
         [&] { e.SetYOffset(250); },
         [&] { return f.Engine().YOffset == 250; },
         {UpdateCode::Arrange},
         false},
        {"YOffsetNormal",
         [&] { e.SetYOffsetNormal(90); },
         [&] { return f.Engine().YOffsetNormal == 90; },
         {UpdateCode::Arrange},
         false},
        {"XBetween",
         [&] { e.SetXBetween(180); },
         [&] { return f.Engine().XBetween == 180; },
         {UpdateCode::Arrange},
         false},
        {"EditBoxModes",
         [&] { e.SetEditBoxModes({TLXOEditBoxMode::lxoemAutoSizeHeight}); },
         [&] {
             // Two things are checked here: the mode reached the engine, and the document itself
             // was marked for a reformat, apart from the queued update code.
             return f.Engine().EditBoxModes.Contains(TLXOEditBoxMode::lxoemAutoSizeHeight) &&
                    f.Document()->ReformatNeeded();
         },
         {UpdateCode::Reformat},
         false},
        {"HideTableBorders (stored only)",
         [&] { e.SetHideTableBorders(TLXOHideTableBordersMode::lxoHideOnScreen); },
         [&] { return f.Engine().HideTableBorders == TLXOHideTableBordersMode::lxoHideOnScreen; },
         {},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Settling lets the updates of the previous case run before the rest are cleared. Without
        // both steps a code left over from that case could pass for one queued by this change.
        TEditorForm::Settle();
        e.ClearPendingUpdates();
        // Set back only after settling, so that an event raised while the earlier updates run is
        // not counted for this case.
        viewModes = 0;
        c.change();
        EXPECT_TRUE(c.holds());
        // Looked at before anything settles, since the codes count as pending only until the queue
        // has been worked off. The code is printed because one row can hold several.
        for (int32_t code : c.updates) EXPECT_TRUE(e.IsUpdatePending(code)) << code;
        EXPECT_EQ(viewModes, c.tellsViewMode ? 1 : 0);
    }
    TEditorForm::Settle();
    // The percentage is the engine's factor rounded to the nearest whole number: 1.234 gives
    // 123.4, then 123.9 with the half added, and the cast cuts it to 123; 1.236 gives 124.1 and so
    // 124.
    EXPECT_EQ(e.GetZoomPercent(), static_cast<int32_t>(f.Engine().ZoomFactor * 100 + 0.5L));
}

// Goes through the couplings one after the other on a single shown form. The steps build on each
// other: the word wrap switched on first is what the later page layout has to end.
TEST(EditorView, LayoutModeWordWrapAutoZoomAndColumnsFollowEachOther) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    f.AddPages(2);
    f.Show();
    // Word wrap in a page layout switches to the normal layout.
    e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
    e.SetWordWrap(true);
    EXPECT_TRUE(e.WordWrap());
    // Word wrap shows up as a member of the edit box modes too, so both ways of asking must agree.
    EXPECT_TRUE(e.EditBoxModes().Contains(TLXOEditBoxMode::lxoemLimitTextWidth));
    EXPECT_EQ(e.LayoutMode(), TLXOLayoutMode::lxolayNormal);
    TEditorForm::Settle();
    testing::SavePng(*f.Grab(), "/tmp/editload-wordwrap.png");
    // A page layout ends word wrapping and lays the text out again.
    f.Document()->SetReformatNeeded(true);
    e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
    EXPECT_FALSE(e.WordWrap());
    // The flag was set by hand just before the layout change, and nothing settles in between. It
    // can only be clear here if SetLayoutMode laid the text out within the call.
    EXPECT_FALSE(f.Document()->ReformatNeeded());
    // Leaving the column-adjusting zoom takes the columns back to one.
    e.SetAutoZoom(TLXOAutoZoom::lxoAutoZoomAdjustColumnCount);
    // A count other than one is needed before the zoom is left, or the reset to one could not be
    // told from no reset at all.
    e.SetPageColumnsRaw(3);
    e.SetAutoZoom(TLXOAutoZoom::lxoAutoZoomOff);
    EXPECT_EQ(e.PageColumns(), 1);
    e.SetPageColumnsRaw(2);
    // This goes from no automatic zoom to the width zoom. The column-adjusting zoom is not the one
    // being left, so the two columns must survive.
    e.SetAutoZoom(TLXOAutoZoom::lxoAutoZoomWidth);
    EXPECT_EQ(e.PageColumns(), 2);
    // Scrolling and the current page, one page a row.
    e.SetPageColumns(1);
    TEditorForm::Settle();
    e.SetScrollY(120);
    EXPECT_EQ(e.GetScrollY(), 120);
    // A page number below the first ends at page 0 and is not stored as given.
    e.SetCurrentPage(-4);
    EXPECT_EQ(f.Engine().CurrentPage, 0);
    EXPECT_EQ(e.GetPageCount(), f.Engine().GetPageCount());
}

// The valid flag of the desktop buffer serves as the probe: setting the same colour must leave it
// alone, and setting another must clear it. The pixels of a grabbed picture then prove that the
// new colours are really painted.
TEST(EditorView, ColoursChangeOnlyWhenTheyDifferAndShowAtOnce) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    f.AddPages(1);
    f.Show();
    e.SetLayoutMode(TLXOLayoutMode::lxolayFullLayout);
    TEditorForm::Settle();
    // Set by hand so that the next check starts from a known state, whatever the painting before
    // has left.
    f.Engine().SetDesktopBufferValid(true);
    e.SetPaperColor(e.PaperColor());
    EXPECT_TRUE(f.Engine().DesktopBufferValid());
    e.SetColorDesktop(0x00804020);
    // Checked without settling, so the buffer must be dropped by the setter itself and not by a
    // later update.
    EXPECT_FALSE(f.Engine().DesktopBufferValid());
    e.SetPaperColor(0x00E0FFFF);
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> grab = f.Grab();
    testing::SavePng(*grab, "/tmp/editload-colours.png");
    const TLXODesktopPage& page = f.Engine().DesktopPages[0];
    // The page's place is given on the scrolled desktop, so the scroll position is taken off to
    // get a window coordinate. Three pixels more lead inside the page, clear of its very edge.
    const int32_t px = page.Left - f.Engine().HorzScrollPos() + 3;
    const int32_t py = page.Top - f.Engine().VertScrollPos() + 3;
    // The paper (0x00BBGGRR) and the desktop beside it.
    EXPECT_EQ(grab->Pixel(px, py) & 0xFFFFFF, 0xE0FFFFu);
    // Eight pixels back from a point three inside the page is five pixels left of its edge, which
    // is desktop. The mask drops the top byte, so only the three colour parts are compared.
    EXPECT_EQ(grab->Pixel(px - 8, py) & 0xFFFFFF, 0x804020u);
}

// Uses two editors: the fixture's, where the option must not reach the document, and a second one
// that has finished loading, where it must. The looks are checked in between on the first.
TEST(EditorView, FormatOptionsMeasureEveryParagraphAgainAndLooksAreAssigned) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    f.Add(u"One", f.Look());
    f.Add(u"Two", f.Look());
    f.Show();
    // Before loading the option stays with the editor.
    TLXOFormatOptionsEx ex = e.FormatOptionsEx();
    ex.Include(TLXOFormatOptionEx::lxoTableRowIndicator);
    e.SetFormatOptionsEx(ex);
    EXPECT_FALSE(f.Document()->FormatOptionsEx.Contains(TLXOFormatOptionEx::lxoTableRowIndicator));
    // Looks: a set value is copied into the document's entry.
    TCharacterAttr look(3);
    look.SetTextColor(0x000080);
    // The address of a local object is passed, so the setter has to take over the values. The
    // checks below find them in the document's own entry, not in this object.
    e.SetHyperlinkTextAttr(&look);
    EXPECT_EQ(e.HyperlinkTextAttr()->TextColor(), 0x000080u);
    EXPECT_EQ(e.HyperlinkTextAttr(), f.Document()->SpecialTextAttr(3));
    EXPECT_EQ(e.HiddenTextAttr(), f.Document()->SpecialTextAttr(0));
    EXPECT_EQ(e.FieldObjectTextAttr(), f.Document()->SpecialTextAttr(11));
    // Two looks must not share one entry, or changing the one would change the other.
    EXPECT_NE(e.InsertPointAttr(), e.BookmarkTextAttr());

    // Once loaded, the document's option changes and every paragraph of
    // every block is measured again.
    TLoadedEditor loaded(nullptr);
    loaded.SetAsString("First\rSecond");
    loaded.Finish();
    // Loading leaves paragraphs marked as changed or not, as it may. The mark is taken off each
    // one, so that finding it afterwards shows the option's work.
    for (TParagraph* p = loaded.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        p->State().Exclude(kParChanged);
    loaded.SetFormatOptionsEx(ex);
    EXPECT_TRUE(loaded.GetDataCollection()->FormatOptionsEx.Contains(
        TLXOFormatOptionEx::lxoTableRowIndicator));
    for (TParagraph* p = loaded.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        EXPECT_TRUE(p->HasState(kParChanged));
}

// An engine that notes the codes its document tells it.
class TNotedEngine : public TLXORTFEngineBasis {
  public:
    TNotedEngine() : TLXORTFEngineBasis(nullptr) {}
    // Notes the code first and then passes the call on, so the engine still acts as it would
    // without the listening.
    void Notify(int32_t code, platform::TObject* obj) override {
        Heard.push_back(code);
        TLXORTFEngineBasis::Notify(code, obj);
    }
    // The codes in the order they arrived. The test empties the list before each step, so a code
    // found in it belongs to that step.
    std::vector<int32_t> Heard;
};

// Switching layout at the screen's resolution on and off takes the layout
// resolution again each time (the page setup's pixel layout follows) and
// asks for a reformat; another format option only marks the change.
TEST(EditorView, ScreenResolutionLayoutResetsTheLayoutResolution) {
    // The steps run in order on one document and keep their effects: the unrelated option is added
    // while the screen's resolution is still in force, and switching off has to bring back the
    // resolution noted at the start.
    TLoadedEditor loaded(nullptr);
    loaded.SetAsString("First\rSecond");
    loaded.Finish();
    TLXORTFDataCollection* doc = loaded.GetDataCollection();
    TLXORTFProps* props = doc->DocumentProps();
    ASSERT_NE(props, nullptr);
    const int32_t layoutRes = props->ResolutionX();
    // If both resolutions were equal, the steps could not show that anything was switched, so the
    // test stops here.
    ASSERT_NE(layoutRes, ScreenResolution());
    const int32_t paperw = doc->Header()->Layout().paperw;
    struct TStep {
        const char* name;
        TLXOFormatOption option;
        bool include;
        int32_t resolution;
        // True when the step must make the document tell its engines to measure again; false when
        // it must not.
        bool reformat;
    };
    const TStep kSteps[] = {
        {"on", TLXOFormatOption::lxofAlwaysFormatWithScreenRes, true, ScreenResolution(), true},
        {"another option", TLXOFormatOption::lxoJustifySoftLinebreaks, true, ScreenResolution(),
         false},
        {"off", TLXOFormatOption::lxofAlwaysFormatWithScreenRes, false, layoutRes, true},
        {"on again", TLXOFormatOption::lxofAlwaysFormatWithScreenRes, true, ScreenResolution(),
         true},
    };
    // Declared after the editor and therefore destroyed before it, which is why it has to be
    // detached from the document at the end of the test.
    TNotedEngine listener;
    doc->AttachEngine(&listener, true);
    for (const TStep& s : kSteps) {
        SCOPED_TRACE(s.name);
        for (TParagraph* p = loaded.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            p->State().Exclude(kParChanged);
        listener.Heard.clear();
        // Starts from the options in force, so each step changes one option and leaves those of
        // earlier steps alone.
        TLXOFormatOptions options = loaded.FormatOptions();
        if (s.include)
            options.Include(s.option);
        else
            options.Exclude(s.option);
        loaded.SetFormatOptions(options);
        EXPECT_EQ(props->ResolutionX(), s.resolution);
        // Page sizes are kept in twips, 1440 to the inch, so pixels are twips times resolution
        // over 1440. A width of 12240 at 96 per inch gives 816. The product is formed in 64 bits
        // so that it cannot overflow before the division.
        EXPECT_EQ(doc->Header()->PixelLayout().paperw,
                  static_cast<int32_t>(static_cast<int64_t>(paperw) * s.resolution / 1440));
        const bool remeasured = std::find(listener.Heard.begin(), listener.Heard.end(),
                                          kNotifyReMeasure) != listener.Heard.end();
        // Compared both ways: a missing notice fails for the resolution steps, and a needless one
        // fails for the other option.
        EXPECT_EQ(remeasured, s.reformat);
        // Without a reset every paragraph waits to be measured again.
        if (!s.reformat) {
            for (TParagraph* p = loaded.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
                EXPECT_TRUE(p->HasState(kParChanged));
        }
    }
    // Detached while the listener still exists, since the document would otherwise keep an engine
    // that is about to be destroyed.
    doc->AttachEngine(&listener, false);
}

// Each row brings a fresh editor into a starting state, applies one preset code and compares the
// whole resulting view. Positive codes in the table are zoom percentages; the negative ones name
// whole views.
TEST(EditorView, ViewPresetsSetWrapLayoutColumnsAndZoomTogether) {
    using L = TLXOLayoutMode;
    using Z = TLXOAutoZoom;
    struct TCase {
        const char* name;
        int32_t code;
        // Prepares the editor. Some rows apply another preset here first, because the result of
        // the tested code depends on what that one left.
        std::function<void(TLXOCustomRtfEdit&)> before;
        bool wordWrap;
        L layout;
        Z autoZoom;
        int32_t zooming;  // -1: not looked at
    };
    // Builds the preparing function. The inner lambda copies its values, since the parameters are
    // gone by the time it is called.
    const auto start = [](L layout, Z zoom, bool wrap) {
        return [=](TLXOCustomRtfEdit& e) {
            // Wrapping is set before the layout, so a page layout that follows ends it again. A
            // row that asks for both starts with the layout it names.
            e.SetWordWrap(wrap);
            e.SetLayoutMode(layout);
            e.SetAutoZoom(zoom);
            // A zoom of 120 is neither the 100 that several presets set nor one of the percentages
            // in the table, so an untouched zoom can be told from a set one.
            e.SetZooming(120);
        };
    };
    const std::vector<TCase> cases = {
        {"zoom 80 in dual page view", 80, start(L::lxoDualPageView, Z::lxoAutoZoomOff, false),
         false, L::lxolayFullLayout, Z::lxoAutoZoomOff, 80},
        {"zoom 40 in full layout", 40, start(L::lxolayFullLayout, Z::lxoAutoZoomOff, false), false,
         L::lxolayFullLayout, Z::lxoAutoZoomAdjustColumnCount, 40},
        {"zoom 40 remembering no auto zoom", 40,
         [&](TLXOCustomRtfEdit& e) {
             start(L::lxolayFullLayout, Z::lxoAutoZoomOff, false)(e);
             // The same start as the row before, but with preset -2 applied first. A zoom of 40
             // then leaves the automatic zoom off instead of turning to the column-adjusting one.
             e.SetViewPreset(-2);
         },
         false, L::lxolayFullLayout, Z::lxoAutoZoomOff, 40},
        {"zoom 60 in full layout", 60, start(L::lxolayFullLayout, Z::lxoAutoZoomWidth, false),
         false, L::lxolayFullLayout, Z::lxoAutoZoomOff, 60},
        {"zoom 40 in the normal layout", 40, start(L::lxolayNormal, Z::lxoAutoZoomOff, false),
         false, L::lxolayNormal, Z::lxoAutoZoomOff, 40},
        {"-10", -10, start(L::lxolayFullLayout, Z::lxoAutoZoomWidth, true), false,
         L::lxolayShowManualPageBreaks, Z::lxoAutoZoomOff, 100},
        {"-11", -11, start(L::lxolayFullLayout, Z::lxoAutoZoomWidth, false), false,
         L::lxolayExtendedPageGap, Z::lxoAutoZoomOff, 100},
        {"-12 after -4", -12,
         [&](TLXOCustomRtfEdit& e) {
             start(L::lxolayNormal, Z::lxoAutoZoomWidth, false)(e);
             // With preset -4 applied beforehand, -12 is expected to choose the shrunken layout.
             e.SetViewPreset(-4);
         },
         false, L::lxolayShrunkenLayout, Z::lxoAutoZoomOff, 100},
        {"-13", -13, start(L::lxolayNormal, Z::lxoAutoZoomOff, true), false, L::lxolayFullLayout,
         Z::lxoAutoZoomWidth, -1},
        {"-13 in dual page view", -13, start(L::lxoDualPageView, Z::lxoAutoZoomOff, false), false,
         L::lxoDualPageView, Z::lxoAutoZoomWidth, -1},
        {"-14", -14, start(L::lxolayNormal, Z::lxoAutoZoomOff, false), false, L::lxolayFullLayout,
         Z::lxoAutoZoomFullPage, -1},
        {"-15", -15, start(L::lxolayNormal, Z::lxoAutoZoomOff, false), false, L::lxoDualPageView,
         Z::lxoAutoZoomFullPage, -1},
        {"-15 keeping the width zoom", -15, start(L::lxolayNormal, Z::lxoAutoZoomWidth, false),
         false, L::lxoDualPageView, Z::lxoAutoZoomWidth, -1},
        {"-16", -16, start(L::lxolayNormal, Z::lxoAutoZoomOff, false), false, L::lxoDualPageView,
         Z::lxoAutoZoomWidth, -1},
        {"-16 keeping the page zoom", -16, start(L::lxolayNormal, Z::lxoAutoZoomFullPage, false),
         false, L::lxoDualPageView, Z::lxoAutoZoomFullPage, -1},
        {"-17", -17, start(L::lxoDualPageView, Z::lxoAutoZoomWidth, false), true, L::lxolayNormal,
         Z::lxoAutoZoomOff, 100},
        {"-18", -18, start(L::lxolayFullLayout, Z::lxoAutoZoomWidth, false), true,
         L::lxolayShowManualPageBreaks, Z::lxoAutoZoomOff, 100},
        {"-19", -19, start(L::lxolayNormal, Z::lxoAutoZoomWidth, true), false, L::lxoThumbNailView,
         Z::lxoAutoZoomOff, -1},
        {"-20", -20, start(L::lxolayNormal, Z::lxoAutoZoomOff, false), false, L::lxoDualPageView,
         Z::lxoAutoZoomWidth, -1},
        {"-1 and 0 change no view", -1, start(L::lxolayNormal, Z::lxoAutoZoomOff, false), false,
         L::lxolayNormal, Z::lxoAutoZoomOff, 120},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        f.AddPages(1);
        f.Show();
        c.before(e);
        // Three columns are in place before every preset, so that a reset to one can be seen.
        e.SetPageColumnsRaw(3);
        e.SetViewPreset(c.code);
        EXPECT_EQ(e.WordWrap(), c.wordWrap);
        EXPECT_EQ(e.LayoutMode(), c.layout);
        EXPECT_EQ(e.AutoZoom(), c.autoZoom);
        // Rows with an automatic zoom carry -1, because the percentage then follows from the
        // window and is no fixed number.
        if (c.zooming >= 0) {
            EXPECT_EQ(e.Zooming(), c.zooming);
        }
        // Only the codes from -10 downwards promise a single column. For the percentages and -1
        // the count is left unchecked.
        if (c.code <= -10) {
            EXPECT_EQ(e.PageColumns(), 1);
        }
        // Lets the updates queued by the preset run while the form and its editor still exist.
        TEditorForm::Settle();
    }
}

// A second editor on the same form that shows the first one's document.
struct TLinkedViews {
    TLinkedViews() {
        f.AddPages(1);
        f.Show();
        view = new testing::TRecordingEditor(f.Form.get());
        view->SetParent(f.Form.get());
        view->SetBounds(0, 0, 300, 300);
        // The source moves to the right half and gives up its alignment, so that it keeps these
        // bounds and both editors stay visible side by side.
        f.Editor->SetBounds(300, 0, 300, 300);
        f.Editor->SetAlign(platform::TAlign::alNone);
        TEditorForm::Settle();
        // Linked only once both editors have settled in their places; the second settling then
        // lets the view take up the source's document.
        view->SetSourceEditor(f.Editor);
        TEditorForm::Settle();
    }
    TEditorForm f{640, 400};
    testing::TRecordingEditor* view = nullptr;
};

// Follows one link through its life: made, used for selection changes and new text, let go by the
// view, made again, and ended by the source's destruction.
TEST(EditorView, ALinkedViewShowsTheSourcesDocumentAndFollowsIt) {
    TLinkedViews v;
    TLXOCustomRtfEdit& source = *v.f.Editor;
    // The link is kept at both ends, and each end has to name the other. The test stops here if
    // one is missing.
    ASSERT_EQ(v.view->SourceEditor, &source);
    ASSERT_EQ(source.LinkedView, v.view);
    EXPECT_EQ(v.view->GetDataCollection(), source.GetDataCollection());
    EXPECT_GT(v.view->GetPageCount(), 0);
    // A selection change in the source: the unfocused view refreshes through
    // its delay timer.
    source.SetFocus();
    TEditorForm::Settle();
    source.SetSelPosLen(0, 4, false);
    // Asked before anything settles, because running the event loop could let the timer finish
    // first.
    EXPECT_TRUE(v.view->DelayTimerRunning());
    v.f.Engine().SetDesktopBufferValid(true);
    // Waits for the timer for three seconds at most, so a timer that never stops makes the test
    // fail rather than hang.
    TUiDriver::WaitFor([&] { return !v.view->DelayTimerRunning(); }, 3000);
    EXPECT_FALSE(v.view->DelayTimerRunning());
    // A focused view is invalidated at once, without the timer.
    v.view->SetFocus();
    TEditorForm::Settle();
    source.SetSelPosLen(2, 3, false);
    EXPECT_FALSE(v.view->DelayTimerRunning());

    // A text loaded into the source shows in the view.
    ASSERT_TRUE(source.InsertText("Loaded into the source", "AUTO", true));
    TEditorForm::Settle();
    TLXORTFDataBlock* shown = v.view->GetDisplayedBlock();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetFirstPar()->GetPlainText(), u"Loaded into the source");
    EXPECT_EQ(v.view->GetPageCount(), 1);
    testing::SavePng(*v.f.Grab(), "/tmp/editview-linked.png");

    // The view lets go of the link; so does a source that goes.
    v.view->SetSourceEditor(nullptr);
    EXPECT_EQ(source.LinkedView, nullptr);
    // After letting go, the view must have a document other than the source's.
    EXPECT_NE(v.view->GetDataCollection(), source.GetDataCollection());
    // Linked once more, so that destroying the source has a link to undo.
    v.view->SetSourceEditor(&source);
    delete v.f.Editor;
    // The fixture still holds this pointer to the destroyed editor, so it is cleared by hand.
    v.f.Editor = nullptr;
    EXPECT_EQ(v.view->SourceEditor, nullptr);
    // Loading a text now proves that the view works on a document of its own and no longer reaches
    // for the one that went with the source.
    v.view->SetAsString("Its own text again");
    TEditorForm::Settle();
    EXPECT_EQ(v.view->GetBodyBlock()->GetFirstPar()->GetPlainText(), u"Its own text again");
}

// The editor keeps no handler of its own: setting one creates the document if need be and stores
// it there, and the editor's getter must report it as well.
TEST(EditorView, TheSpecialTextHandlerIsTheDocuments) {
    TLoadedEditor e(nullptr);
    // Clearing it without a document makes none.
    e.SetOnGetSpecialText(nullptr);
    EXPECT_FALSE(e.GetPaintEngine()->HasRTFData());
    int32_t asked = 0;
    e.SetOnGetSpecialText([&](platform::TObject*, TParagraph*, int32_t, int32_t,
                              TLXOPagePropertyKind, bool&, bool&, TLXORTFDataBlock*&) { ++asked; });
    // Setting the handler alone must not call it.
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(e.GetPaintEngine()->HasRTFData());
    EXPECT_TRUE(static_cast<bool>(e.GetDataCollection()->OnGetSpecialText));
    EXPECT_TRUE(static_cast<bool>(e.OnGetSpecialText()));
    e.SetOnGetSpecialText(nullptr);
    EXPECT_FALSE(static_cast<bool>(e.GetDataCollection()->OnGetSpecialText));
}

}  // namespace
}  // namespace viewprops_test
}  // namespace richtext
