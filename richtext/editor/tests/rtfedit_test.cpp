// The editor control: what it makes and hands to its document, what it does
// on each document notification, its delayed updates over its own window's
// message queue, scroll bars, page hint, resizing, font names, page
// painting and objects from files.
#include "richtext/editor/rtfedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/ui/clipboard.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"

namespace richtext {
namespace rtfedit_test {
namespace {

using testing::TEditorForm;
using testing::TRecordingEditor;

// Looks at an editor without parent or document. None of the checks may ask for the document,
// because that would make it and spoil the last ones.
TEST(EditorConstruction, DefaultsClipboardFormatsAndEngineHooks) {
    TLXOCustomRtfEdit e(nullptr);
    TLXORTFEnginePaint& engine = *e.GetPaintEngine();
    EXPECT_EQ(engine.GetEditor(), &e);
    EXPECT_EQ(engine.XOffset, 144);
    EXPECT_EQ(engine.YOffset, 144);
    EXPECT_EQ(engine.XBetween, 144);
    EXPECT_EQ(engine.YBetween, 144);
    EXPECT_EQ(e.ScrollBars(), platform::TScrollStyle::ssBoth);
    EXPECT_TRUE(e.WantTabs());
    EXPECT_TRUE(e.WantReturns);
    EXPECT_TRUE(e.ParentFont);
    EXPECT_EQ(e.ClickableCodes, TLXOTextObjTypes{TLXOTextObjType::lxoobjHyperlink});
    EXPECT_EQ(e.HyperLinkCursor, platform::crArrow);
    EXPECT_EQ(e.TextObjectCursor, platform::crHandPoint);
    EXPECT_EQ(e.FormatOptionsEx(),
              TLXOFormatOptionsEx{TLXOFormatOptionEx::lxoDisableAutosizeTables});
    EXPECT_EQ(e.WriteObjectMode(), TLXOObjectWriteRTFModeGlobal::lxoWriteRTF);
    EXPECT_FLOAT_EQ(e.VertScrollScale(), 1.0f);
    EXPECT_NE(e.Font(), nullptr);
    EXPECT_NE(e.RTFText(), nullptr);
    EXPECT_EQ(e.PaperDefinitions()->GetOwner(), &e);
    EXPECT_EQ(e.RTFVariables()->GetOwner(), &e);
    const char* names[] = {"LETTRIX Format", "HTML Format", "Rich Text Format", "LETTRIX_X_Format"};
    // A set keeps equal ids once, so a size of 4 proves that no two formats share an id.
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(platform::ClipboardFormatName(e.ClipboardFormats()[i]), names[i]);
        distinct.insert(e.ClipboardFormats()[i]);
    }
    EXPECT_EQ(distinct.size(), 4u);
    // One expression for the engine's hooks: a single one left unset makes it false.
    EXPECT_TRUE(
        engine.OnDataNotification && engine.BeforeCreateRTFData && engine.AfterCreateRTFProps &&
        engine.AfterCreateRTFData && engine.OnBeforeEnginePaint && engine.OnAfterEnginePaint &&
        engine.OnAfterBufferPaint && engine.OnUpdateScrollBars && engine.OnChangeZooming &&
        engine.OnEditFieldFocus && engine.EditorInitializePar && engine.OnLeaveRTFDataBlock);
    // The document is made on first use.
    EXPECT_FALSE(engine.HasRTFData());
    EXPECT_FALSE(e.DocumentBound());
    EXPECT_FALSE(e.GetModified());
}

TEST(EditorConstruction, HandsItsSettingsToItsDocumentOnce) {
    TLXOCustomRtfEdit e(nullptr);
    // Set while no document exists yet, so the editor has to keep these values itself until there
    // is one to give them to.
    e.Header()->SetPageWidth(9000);
    TLXOFormatOptionsEx ex = e.FormatOptionsEx();
    ex.Include(TLXOFormatOptionEx::lxoTableRowIndicator);
    e.SetFormatOptionsEx(ex);
    e.SetWriteObjectMode(TLXOObjectWriteRTFModeGlobal::lxoWriteNoImages);
    e.PrintParameter()->PrintTitle = "Title";
    int32_t initialized = 0;
    e.OnInitializedRTFData = [&](platform::TObject* sender, TLXORTFDataCollection*& doc,
                                 TLXORTFProps*& props) {
        ++initialized;
        EXPECT_EQ(sender, &e);
        EXPECT_NE(doc, nullptr);
        EXPECT_EQ(props, doc->DocumentProps());
    };
    // The first request makes the document, hands the settings over and fires the event, so the
    // count goes from 0 to 1 within this call.
    TLXORTFDataCollection* doc = e.GetDataCollection();
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(e.DocumentBound());
    EXPECT_EQ(doc->Header()->PageWidth(), 9000);
    EXPECT_EQ(doc->FormatOptionsEx, e.FormatOptionsEx());
    EXPECT_EQ(doc->WriteObjectMode, TLXOObjectWriteRTFModeGlobal::lxoWriteNoImages);
    EXPECT_EQ(doc->PrintParameter()->PrintTitle, "Title");
    // The variables reached through the document still have the editor as their owner.
    EXPECT_EQ(doc->RTFVariables()->GetOwner(), &e);
    EXPECT_TRUE(doc->OnRequestHTTPString && doc->OnRequestHTTPImage &&
                doc->OnPrepareImageforSaving && doc->OnAfterImageSaving);
    // The fourth hook reaches the editor's event.
    int32_t afterImage = 0;
    e.AfterImageSaving = [&](TLXORTFDataCollection* rtfData, TLXOCustomTextWriter*, TLXOTextObj*) {
        EXPECT_EQ(rtfData, doc);
        ++afterImage;
    };
    doc->AfterImageSaving(nullptr, nullptr);
    EXPECT_EQ(afterImage, 1);

    // Modified: the document's flag, a change posts nothing without a window.
    e.SetModified(true);
    EXPECT_TRUE(doc->Modified);
    EXPECT_TRUE(e.GetModified());

    // A new document of the engine hears the hook again but gets nothing.
    e.GetPaintEngine()->ReleaseRTFData();
    // Changed after the first document has gone: the second one comes up without 7000, which shows
    // that the hand-over is done once and not for each document.
    e.Header()->SetPageWidth(7000);
    TLXORTFDataCollection* second = e.GetDataCollection();
    EXPECT_EQ(initialized, 2);
    EXPECT_NE(second->Header()->PageWidth(), 7000);
}

TEST(EditorConstruction, InitializeRTFDataObjectMaySupplyTheDocument) {
    // Owns the supplied document and is declared outside the block, so the document outlives the
    // editor that borrows it.
    TLXORTFEnginePaint other(nullptr);
    TLXORTFDataCollection* supplied = other.GetRTFData();
    {
        TLXOCustomRtfEdit e(nullptr);
        int32_t initialized = 0;
        // At this point there is no document or properties yet; setting doc makes the editor use
        // that one instead of making its own.
        e.OnInitializeRTFDataObject = [&](platform::TObject*, TLXORTFDataCollection*& doc,
                                          TLXORTFProps*& props) {
            EXPECT_EQ(doc, nullptr);
            EXPECT_EQ(props, nullptr);
            doc = supplied;
        };
        e.OnInitializedRTFData = [&](platform::TObject*, TLXORTFDataCollection*&, TLXORTFProps*&) {
            ++initialized;
        };
        EXPECT_EQ(e.GetDataCollection(), supplied);
        // A borrowed document is not set up by the editor: the event for a new document stays
        // silent and the document does not count as bound.
        EXPECT_EQ(initialized, 0);
        EXPECT_FALSE(e.DocumentBound());
        // Two engines show the document now, its owner's and the editor's.
        EXPECT_EQ(supplied->EngineCount(), 2);
    }
    // The editor's engine left the document it did not own.
    EXPECT_EQ(supplied->EngineCount(), 1);
}

TEST(EditorConstruction, DestroyingTheCurrentEditorClearsIt) {
    // Held by a pointer so that the form can be destroyed before the last check.
    auto f = std::make_unique<TEditorForm>();
    EXPECT_EQ(TLXOCustomRtfEdit::CurrentEditor(), f->Editor);
    EXPECT_EQ(f->Engine().GetDisplayedBlock(), f->Engine().GetBodyBlock());
    f.reset();
    EXPECT_EQ(TLXOCustomRtfEdit::CurrentEditor(), nullptr);
}

// The delayed updates pending among 1..60.
std::vector<int32_t> Pending(const TLXOCustomRtfEdit& e) {
    // Filled in ascending order, so the expected lists in the tests have to be sorted too, as in
    // {15, 54}.
    std::vector<int32_t> codes;
    for (int32_t c = 1; c <= 60; ++c)
        if (e.IsUpdatePending(c)) codes.push_back(c);
    return codes;
}

TEST(EditorNotifications, EachCodeQueuesItsUpdatesAndFiresItsEvents) {
    TEditorForm f;
    TRecordingEditor& e = *f.Editor;
    std::vector<std::string> events;
    e.OnClear = [&](platform::TObject*) { events.push_back("clear"); };
    e.AfterLoadText = [&](platform::TObject*) { events.push_back("loaded"); };
    e.OnWorkOnTextChanged = [&](platform::TObject*) { events.push_back("work"); };
    e.OnNewRTFDataBlock = [&](platform::TObject*, TLXORTFDataBlock* block) {
        events.push_back(block ? "block" : "no block");
    };
    e.OnChange = [&](platform::TObject*) { events.push_back("change"); };
    // One notification and its outcome: the delayed updates it leaves pending, the event it fires
    // ("" for none) and whether the handler sets the code to 0.
    struct Case {
        int32_t code;
        std::vector<int32_t> pending;
        const char* event;
        bool cleared;
    };
    const Case cases[] = {
        {1000, {3}, "", true},      {1004, {}, "", false},      {1006, {1}, "", true},
        {1007, {4, 6}, "", false},  {1008, {5}, "", false},     {1014, {}, "clear", false},
        {1017, {8}, "", false},     {1020, {}, "work", false},  {1022, {1}, "", true},
        {1023, {9}, "", false},     {1025, {4, 10}, "", false}, {1026, {11}, "", false},
        {1027, {13}, "", false},    {1028, {14}, "", false},    {1030, {15, 54}, "loaded", false},
        {1031, {}, "block", false}, {1032, {16}, "", true},     {1033, {18}, "", false},
        {1034, {7}, "", false},     {1039, {21}, "", false},    {1041, {}, "change", false},
        {1001, {}, "", false},      {1040, {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Works off what the previous case queued, so that the updates found afterwards belong to
        // this code alone.
        TEditorForm::Settle();
        ASSERT_TRUE(Pending(e).empty());
        events.clear();
        // Cleared so that a set flag after 1006 or 1022 can only come from the notification
        // itself.
        f.Document()->SetReformatNeeded(false);
        // A copy, because DataNotification takes the code by reference and may set it to 0; the
        // table keeps its value.
        int32_t code = c.code;
        // Only 1031 gets a block, which its event passes on: the handler above would write "no
        // block" for null.
        e.DataNotification(code, c.code == 1031 ? f.Engine().GetBodyBlock() : nullptr);
        EXPECT_EQ(Pending(e), c.pending);
        EXPECT_EQ(events,
                  c.event[0] ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        EXPECT_EQ(code, c.cleared ? 0 : c.code);
        if (c.code == 1006 || c.code == 1022) {
            EXPECT_TRUE(f.Document()->ReformatNeeded());
        }
    }
    // Unfocused, caret moves and scrolling queue nothing.
    auto* other = new TLXOCustomRtfEdit(f.Form.get());
    other->SetParent(f.Form.get());
    other->SetAlign(platform::TAlign::alNone);
    other->SetBounds(0, 0, 50, 50);
    // Takes the focus from e, and the new editor becomes the current one.
    other->SetFocus();
    TEditorForm::Settle();
    ASSERT_FALSE(e.Focused());
    EXPECT_EQ(TLXOCustomRtfEdit::CurrentEditor(), other);
    // The same codes queued {4, 6}, {4, 10} and {11} above, while the editor had the focus.
    for (int32_t c : {1007, 1025, 1026}) {
        SCOPED_TRACE(c);
        int32_t code = c;
        e.DataNotification(code, nullptr);
        EXPECT_TRUE(Pending(e).empty());
    }
}

TEST(EditorNotifications, AnEditOfLockedTextRaisesOutsideTheThumbnailView) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    int32_t code = 1040;
    // On editable text the code passes without an exception, so the error below comes from the
    // lock alone.
    e.DataNotification(code, nullptr);
    e.SetReadonly(true);
    try {
        e.DataNotification(code, nullptr);
        FAIL() << "no error";
    } catch (const platform::Exception& ex) {
        EXPECT_STREQ(ex.what(), "The text is locked");
    }
    // The document asks through its engines, as an edit does.
    EXPECT_THROW(f.Document()->NotifyEngines(1040, nullptr, nullptr), platform::Exception);
    e.ReadOnlyOverride = true;
    EXPECT_NO_THROW(e.DataNotification(code, nullptr));
    // Switched off again, so that in the last call it is the thumbnail layout alone that lets the
    // edit through.
    e.ReadOnlyOverride = false;
    f.Engine().LayoutMode = TLXOLayoutMode::lxoThumbNailView;
    EXPECT_NO_THROW(e.DataNotification(code, nullptr));
}

TEST(DelayedUpdates, NothingBeforeTheWindowThenCodesOneAndThree) {
    // Made without an owner; InsertComponent below gives it to the form, so the test has no
    // delete.
    TRecordingEditor* e = new TRecordingEditor(nullptr);
    e->PostUpdate(1);
    EXPECT_FALSE(e->HandleAllocated());
    EXPECT_TRUE(Pending(*e).empty());
    TEditorForm f;
    f.Form->InsertComponent(e);
    e->SetParent(f.Form.get());
    ASSERT_TRUE(e->HandleAllocated());
    // The early PostUpdate left nothing behind; setting the parent creates the window, and that
    // queues codes 1 and 3.
    EXPECT_EQ(Pending(*e), (std::vector<int32_t>{1, 3}));
    TEditorForm::Settle();
    EXPECT_TRUE(Pending(*e).empty());
    EXPECT_EQ(e->Performed, (std::vector<int32_t>{1, 3}));
}

TEST(DelayedUpdates, ACodeIsQueuedOnceAndPerformedOnce) {
    TEditorForm f;
    f.AddPages(1);
    f.Show();
    TRecordingEditor& e = *f.Editor;
    e.Forget();
    f.Document()->SetReformatNeeded(true);
    // The first call queues code 1 and marks it as pending; the other four find the mark and post
    // nothing, so one message is removed below.
    for (int i = 0; i < 5; ++i) e.PostUpdate(1);
    platform::TMsg msg;
    ASSERT_TRUE(platform::PeekMessage(msg, &e, WM_LXO_UPDATE, WM_LXO_UPDATE, false));
    EXPECT_EQ(msg.WParam, 1u);
    EXPECT_EQ(platform::RemoveMessages(&e, WM_LXO_UPDATE, WM_LXO_UPDATE), 1);
    // The removed message is posted again by hand: one message, one
    // reformat (the engine tells 1002 once per reformat).
    platform::PostMessage(&e, WM_LXO_UPDATE, 1, 0);
    TEditorForm::Settle();
    EXPECT_EQ(e.Count(e.Performed, 1), 1);
    EXPECT_EQ(e.Count(e.Heard, 1002), 1);
    EXPECT_FALSE(f.Document()->ReformatNeeded());

    // Posted while code 1 reformats, code 1 is dropped.
    e.Forget();
    bool pendingInside = true;
    bool asked = false;
    e.DuringNotification = [&](int32_t code) {
        // 1002 is heard while code 1 is being performed. Only the first one acts, so a further
        // reformat could not overwrite the result.
        if (code != 1002 || asked) return;
        asked = true;
        e.PostUpdate(1);
        // Starts as true and has to become false here: a request for the update that is just
        // running leaves no mark.
        pendingInside = e.IsUpdatePending(1);
    };
    f.Document()->SetReformatNeeded(true);
    e.PostUpdate(1);
    TEditorForm::Settle();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(pendingInside);
    EXPECT_EQ(e.Count(e.Performed, 1), 1);
    // The handler refers to locals declared after the form, which are gone before the form is
    // destroyed. Unset, it cannot be called with them any more.
    e.DuringNotification = nullptr;
}

TEST(DelayedUpdates, ACaretUpdateWhileCodeOneWaitsFollowsTheReformat) {
    TEditorForm f;
    f.AddPages(1);
    f.Show();
    TRecordingEditor& e = *f.Editor;
    std::vector<std::string> order;
    e.OnChangeCursorPos = [&](platform::TObject*) { order.push_back("cursor"); };
    e.AfterDelayedUpdate = [&](platform::TObject*, int32_t& code, intptr_t) {
        order.push_back(std::to_string(code));
    };
    f.Document()->SetReformatNeeded(true);
    // Code 6 arrives first while code 1 is still queued behind it.
    e.PostUpdate(1);
    // Takes the message away but leaves the mark that code 1 is pending. The two messages posted
    // by hand then arrive as 6 before 1, an order that PostUpdate alone would not give here.
    platform::RemoveMessages(&e, WM_LXO_UPDATE, WM_LXO_UPDATE);
    platform::PostMessage(&e, WM_LXO_UPDATE, 6, 0);
    platform::PostMessage(&e, WM_LXO_UPDATE, 1, 0);
    TEditorForm::Settle();
    // (The reformat's page arrangement queues codes 9 and 13 behind.)
    ASSERT_GE(order.size(), 3u);
    // "6" comes before "cursor" because the caret's work is put off while code 1 is pending. It is
    // done after the reformat, but still before code 1 reports its own end.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"6", "cursor", "1"}));
}

TEST(DelayedUpdates, AnOffscreenEditorPerformsAtOnceAndOnlyFiresTheEvents) {
    std::unique_ptr<TLXOCustomRtfEdit> e = TLXOCustomRtfEdit::CreateOffscreen();
    EXPECT_TRUE(e->Offscreen());
    EXPECT_TRUE(e->DocumentBound());
    std::vector<std::string> fired;
    e->OnDelayedUpdate = [&](platform::TObject*, int32_t& code, intptr_t param) {
        fired.push_back("on " + std::to_string(code) + " " + std::to_string(param));
    };
    e->AfterDelayedUpdate = [&](platform::TObject*, int32_t& code, intptr_t) {
        fired.push_back("after " + std::to_string(code));
    };
    e->GetDataCollection()->SetReformatNeeded(true);
    // Without a window there is no queue to wait in, so each call fires both events before it
    // returns. The second call is not held back as a duplicate, and its parameter falls back to 0.
    e->PostUpdate(1, 7);
    e->PostUpdate(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"on 1 7", "after 1", "on 1 0", "after 1"}));
    // Still set: off screen, code 1 runs no reformat of its own.
    EXPECT_TRUE(e->GetDataCollection()->ReformatNeeded());
    EXPECT_FALSE(e->IsUpdatePending(1));
    // An off-screen editor keeps its own settings away from the document.
    EXPECT_NE(e->GetDataCollection()->FormatOptionsEx, e->FormatOptionsEx());
}

TEST(DelayedUpdates, TheUpdateLockSkipsTheWork) {
    TEditorForm f;
    TRecordingEditor& e = *f.Editor;
    e.Forget();
    // While this is above 0 a queued update is still taken from the queue and recorded as
    // performed, but its work is left out, so the document still needs its reformat.
    e.UpdateLock = 1;
    f.Document()->SetReformatNeeded(true);
    e.PostUpdate(1);
    TEditorForm::Settle();
    EXPECT_EQ(e.Performed, (std::vector<int32_t>{1}));
    EXPECT_TRUE(f.Document()->ReformatNeeded());
    e.UpdateLock = 0;
    // The flag is still set, so a fresh request does the reformat now that the lock is 0.
    e.PostUpdate(1);
    TEditorForm::Settle();
    EXPECT_FALSE(f.Document()->ReformatNeeded());
}

TEST(DelayedUpdates, ABurstOfDelayedRepaintsEndsInOneRefreshAfterTheLast) {
    TEditorForm f;
    f.AddPages(1);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    int32_t paints = 0;
    e.OnPaint = [&](platform::TObject*) { ++paints; };
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    for (int i = 0; i < 3; ++i) {
        e.StartDelayTimer(0);
        last = Clock::now();
        // A condition that is never true makes this a plain wait of 300 ms. Three rounds take
        // about 900 ms, longer than the 800 ms checked below, so a timer still counting from the
        // first request could have run out within the loop.
        platform::TUiDriver::WaitFor([] { return false; }, 300);
        // Each request starts the timer anew: 300 ms later it still runs
        // and nothing was repainted.
        EXPECT_TRUE(e.DelayTimerRunning());
        EXPECT_EQ(paints, 0);
    }
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return !e.DelayTimerRunning(); }, 5000));
    // Measured from the last request, not the first.
    EXPECT_GE(Clock::now() - last, std::chrono::milliseconds(800));
    // The refresh repaints the window.
    EXPECT_TRUE(platform::TUiDriver::WaitFor([&] { return paints > 0; }, 2000));
}

TEST(DelayedUpdates, AViewOfTheSameDocumentFollowsLoadsAndRepaints) {
    TEditorForm f;
    TLXOCustomRtfEdit& source = *f.Editor;
    auto* view = new TLXOCustomRtfEdit(f.Form.get());
    view->SetParent(f.Form.get());
    view->SetBounds(0, 0, 300, 200);
    // The link has three parts: the view's engine takes the source's document, SourceEditor tells
    // the view where it comes from, and LinkedView lets the source reach the view.
    view->GetPaintEngine()->SetSourceControl(&source);
    view->SourceEditor = &source;
    source.LinkedView = view;
    ASSERT_EQ(view->GetDataCollection(), f.Document());
    f.AddPages(2);
    f.Show();
    // Sharing the document is not enough: the view shows no block until it hears that a text was
    // loaded.
    EXPECT_EQ(view->GetPaintEngine()->GetDisplayedBlock(), nullptr);
    // A text loaded into the source: the view shows its body and pages.
    f.Document()->NotifyEngines(kNotifyTextLoaded, nullptr, nullptr);
    TEditorForm::Settle();
    EXPECT_EQ(view->GetPaintEngine()->GetDisplayedBlock(), f.Engine().GetBodyBlock());
    EXPECT_EQ(view->GetPaintEngine()->GetPageCount(), f.Engine().GetPageCount());
    // A repaint of the source reaches the unfocused view through its timer.
    EXPECT_FALSE(view->DelayTimerRunning());
    // A variable, since DataNotification takes the code by reference.
    int32_t code = kNotifyRepaint;
    source.DataNotification(code, nullptr);
    EXPECT_TRUE(view->DelayTimerRunning());
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return !view->DelayTimerRunning(); }, 5000));
    // The view goes first: it shows the document the source owns.
    delete view;
    // The view's destructor has taken it out of the source, which would otherwise keep a pointer
    // to a deleted editor.
    EXPECT_EQ(source.LinkedView, nullptr);
}

TEST(ScrollBars, LongDocumentsAreScaledToTwentyThousandUnits) {
    TEditorForm f;
    f.AddPages(3);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    std::vector<int32_t> extern_;
    e.OnUpdateExternScrollbar = [&](platform::TObject*, platform::TScrollStyle bar, int32_t range,
                                    int32_t page, int32_t pos) {
        if (bar == platform::TScrollStyle::ssVertical) extern_ = {range, page, pos};
    };
    // Set by hand instead of building a huge text. The scale is 20000 / 100000 = 0.2 bar units for
    // each pixel.
    f.Engine().DesktopHeight = 100000;
    e.UpdateScrollBar(false);
    EXPECT_FLOAT_EQ(e.VertScrollScale(), 0.2f);
    const platform::TScrollInfo info =
        platform::GetScrollInfo(e, platform::TScrollBarKind::sbVertical);
    EXPECT_EQ(info.Max, 20000);
    // The window's height in bar units, rounded down: a client height of 433 gives 86.6 and so 86.
    EXPECT_EQ(info.Page, static_cast<int32_t>(e.ClientHeight() * 0.2f));
    EXPECT_EQ(extern_, (std::vector<int32_t>{20000, info.Page, 0}));
    // The message carries the request in the low 16 bits and the position in the high 16, which
    // hold 65535 at most; the scaled range fits. Position 1000 goes back to pixels as 1000 / 0.2 =
    // 5000.
    e.Perform(platform::WM_VSCROLL, platform::SB_THUMBPOSITION | (1000u << 16), 0);
    EXPECT_EQ(f.Engine().VertScrollPos(), 5000);
    e.Perform(platform::WM_VSCROLL, platform::SB_TOP, 0);
    EXPECT_EQ(f.Engine().VertScrollPos(), 0);
}

TEST(ScrollBars, ThePagingOfTheBarScrollsByTheWindow) {
    TEditorForm f;
    f.AddPages(3);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    ASSERT_TRUE(platform::TUiDriver::ScrollBarShown(e, platform::TScrollBarKind::sbVertical));
    platform::TUiDriver::ClickScrollPage(e, platform::TScrollBarKind::sbVertical, true);
    TEditorForm::Settle();
    // A click on the bar's track moves by one client height; the arrow below adds 18 pixels to
    // that.
    EXPECT_EQ(f.Engine().VertScrollPos(), e.ClientHeight());
    platform::TUiDriver::ClickScrollArrow(e, platform::TScrollBarKind::sbVertical, true);
    TEditorForm::Settle();
    EXPECT_EQ(f.Engine().VertScrollPos(), e.ClientHeight() + 18);
    // The bar's position equals the engine's in pixels, as this short document is not scaled down.
    EXPECT_EQ(platform::GetScrollInfo(e, platform::TScrollBarKind::sbVertical).Pos,
              e.ClientHeight() + 18);
}

TEST(ScrollBars, APageTallerThanTheDesktopNeedsNoBar) {
    TEditorForm f(900, 1400);
    f.AddPages(1);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    // The case under test: the whole desktop fits into the window, so there is nothing to scroll
    // and range and page are both 0.
    ASSERT_LT(f.Engine().DesktopHeight, e.ClientHeight());
    const platform::TScrollInfo info =
        platform::GetScrollInfo(e, platform::TScrollBarKind::sbVertical);
    EXPECT_EQ(info.Max, 0);
    EXPECT_EQ(info.Page, 0);
    EXPECT_FALSE(platform::TUiDriver::ScrollBarShown(e, platform::TScrollBarKind::sbVertical));
}

// A copy of what one call of the page hint's event received, kept for checks after the scrolling.
struct THint {
    int32_t PageNr = 0;
    int32_t PageCount = 0;
    std::string Text;
    bool Ignore = false;
};

TEST(PageHint, ShownWhileTheThumbIsDraggedOverSeveralPages) {
    TEditorForm f;
    f.AddPages(9);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    // Asked from the engine, since the text may take more pages than the nine requested; the hint
    // has to show the real number.
    const int32_t pages = f.Engine().GetPageCount();
    ASSERT_GE(pages, 9);
    std::vector<THint> hints;
    e.OnPaintPageHint = [&](platform::TObject*, platform::TCanvas*, platform::TPoint topRight,
                            int32_t pageNr, int32_t pageCount, std::string& text, bool& ignore) {
        EXPECT_EQ(topRight.X, e.ClientWidth());
        hints.push_back({pageNr, pageCount, text, ignore});
    };
    // Page indexes begin at 0, so this is the top of the third page, and the hint says 3.
    const int32_t top = f.Engine().GetPageTop(2);
    // From pixels to bar units, because the thumb's position is read in the bar's scale; it then
    // goes into the high 16 bits of the message.
    const auto pos = static_cast<uint32_t>(top * e.VertScrollScale());
    e.Perform(platform::WM_VSCROLL, platform::SB_THUMBTRACK | (pos << 16), 0);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back().Text, " 3 / " + std::to_string(pages) + " ");
    EXPECT_EQ(hints.back().PageCount, pages);
    EXPECT_EQ(hints.back().PageNr, 3);
    EXPECT_FALSE(hints.back().Ignore);
    // The yellow box right of the text.
    std::unique_ptr<platform::TBitmap> grab = f.Grab();
    // The mask drops the top byte. Colours keep red in the lowest byte, so 0x00FFFF is full red
    // and green without blue, which is yellow.
    EXPECT_EQ(grab->Pixel(e.Width() - 55, 13) & 0xFFFFFF, 0x00FFFFu);
    testing::SavePng(*grab, "/tmp/edit107-pagehint.png");

    // Letting go of the thumb removes the hint; the same pixel is no longer yellow afterwards.
    e.Perform(platform::WM_VSCROLL, platform::SB_ENDSCROLL, 0);
    TEditorForm::Settle();
    grab = f.Grab();
    EXPECT_NE(grab->Pixel(e.Width() - 55, 13) & 0xFFFFFF, 0x00FFFFu);
}

TEST(PageHint, OnePageShowsNone) {
    TEditorForm f;
    f.AddPages(1);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    std::vector<THint> hints;
    e.OnPaintPageHint = [&](platform::TObject*, platform::TCanvas*, platform::TPoint,
                            int32_t pageNr, int32_t pageCount, std::string& text, bool& ignore) {
        // The event is fired even for one page, but Ignore is already true when it arrives, and
        // the box is not painted unless the handler changes that.
        hints.push_back({pageNr, pageCount, text, ignore});
    };
    e.Perform(platform::WM_VSCROLL, platform::SB_THUMBTRACK | (5u << 16), 0);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back().PageCount, 1);
    EXPECT_TRUE(hints.back().Ignore);
    std::unique_ptr<platform::TBitmap> grab = f.Grab();
    EXPECT_NE(grab->Pixel(e.Width() - 55, 13) & 0xFFFFFF, 0x00FFFFu);
}

TEST(Resizing, OnlyAChangedClientSizeArrangesThePages) {
    TEditorForm f;
    f.AddPages(3);
    f.Show();
    TRecordingEditor& e = *f.Editor;
    e.Forget();
    // The size has not changed since the form was shown, so no 1023 may be heard; the taller form
    // below has to cause at least one.
    e.CallResize();
    EXPECT_EQ(e.Count(e.Heard, 1023), 0);
    // The client area without the shown vertical bar.
    EXPECT_EQ(f.Engine().ClientWidth, e.ClientWidth());
    f.Form->SetBounds(f.Form->Left(), f.Form->Top(), f.Form->Width(), f.Form->Height() + 60);
    TEditorForm::Settle();
    EXPECT_EQ(f.Engine().ClientHeight, e.ClientHeight());
    EXPECT_GE(e.Count(e.Heard, 1023), 1);
}

TEST(Resizing, KeepScrollPutsTheViewBack) {
    TEditorForm f;
    f.AddPages(3);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    f.Engine().SetVertScrollPos(300);
    e.BeginKeepScroll();
    // Nested on purpose: the position 300 is restored only when the last of the two locks is
    // released. The first EndKeepScroll leaves the view at 0 and the count at 1.
    e.BeginKeepScroll();
    EXPECT_TRUE(f.Engine().KeepScroll);
    f.Engine().SetVertScrollPos(0);
    e.EndKeepScroll(true);
    EXPECT_EQ(f.Engine().VertScrollPos(), 0);
    EXPECT_EQ(e.KeepScrollLock(), 1);
    e.EndKeepScroll(true);
    EXPECT_EQ(f.Engine().VertScrollPos(), 300);
    EXPECT_FALSE(f.Engine().KeepScroll);
}

TEST(FontNames, DocumentFontsSortedWithTheSeparatorAndScreenFonts) {
    TEditorForm f;
    f.Add(u"Tahoma text", f.Look("Tahoma"));
    f.Add(u"Arial text", f.Look("Arial"));
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    platform::TStringList list;
    list.Add("kept");
    // Bit 4 adds the document's fonts and bit 16 the separator behind them. Bit 1 is not given, so
    // the list is not cleared and "kept" stays in front. Tahoma was used first in the text, yet
    // Arial comes first.
    EXPECT_EQ(e.GetFontNames(list, 4 + 16), 3);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(0), "kept");
    EXPECT_EQ(list.Strings(1), "Arial");
    EXPECT_EQ(list.Strings(2), "Tahoma");
    EXPECT_EQ(list.Strings(3), std::string(6, '\xA0'));

    // Cleared, the document's fonts at the top, then the screen fonts.
    EXPECT_EQ(e.GetFontNames(list, 1 + 2 + 4 + 8), 2);
    const std::vector<std::string> table = platform::FontTableNames();
    // The screen fonts follow in full behind the two document fonts, so entry i of the table
    // stands at i + 2.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(table.size()) + 2);
    EXPECT_EQ(list.Strings(0), "Arial");
    EXPECT_EQ(list.Strings(1), "Tahoma");
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(list.Strings(static_cast<int32_t>(i) + 2), table[i]);

    // Without bit 2, bit 32 drops appended names starting with "@".
    list.Clear();
    list.Add("@Kept before");
    list.Add("Plain");
    list.Add("@Vertical");
    // Names already in the list are filtered as well: both that start with "@" go, one before and
    // one after "Plain".
    EXPECT_EQ(e.GetFontNames(list, 32), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "Plain");
}

TEST(PagePainting, PaintPageToChecksItsCanvasAndPage) {
    TEditorForm f;
    f.AddPages(2);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    try {
        // The page index is valid here, so the missing canvas is what raises; a wrong index,
        // below, only answers false.
        e.PaintPageTo(0, 0, 0, 0, 0, nullptr, {}, 96, 96);
        FAIL() << "no error";
    } catch (const platform::Exception& ex) {
        EXPECT_STREQ(ex.what(), "Canvas may not be nil!");
    }
    std::unique_ptr<platform::TBitmap> page = platform::GraphicsBackend().CreateBitmap();
    page->SetSize(200, 200);
    EXPECT_FALSE(e.PaintPageTo(-1, 0, 0, 0, 0, &page->Canvas(), {}, 96, 96));
    // Page indexes begin at 0: with two pages, 0 and 1 exist and 2 is the first beyond the end.
    EXPECT_FALSE(e.PaintPageTo(2, 0, 0, 0, 0, &page->Canvas(), {}, 96, 96));
    // Painted white first, so that a pixel of another colour in the scan below must come from the
    // page's text.
    page->Canvas().Brush().Color = platform::clWhite;
    page->Canvas().FillRect(platform::TRect{0, 0, 200, 200});
    EXPECT_TRUE(e.PaintPageTo(1, 0, 0, 0, 0, &page->Canvas(), {}, 96, 96));
    // The first line of the second page shows in its top margin's corner.
    bool ink = false;
    // At 96 pixels to the inch the scan starts one inch in from the left and the top. It covers 24
    // rows of 64 pixels and stops at the first one that is not white.
    for (int32_t y = 96; y < 120 && !ink; ++y)
        for (int32_t x = 96; x < 160 && !ink; ++x) ink = (page->Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(ink);
}

// An object class whose files never load.
class TFailingObject : public TLXOObject {
  public:
    explicit TFailingObject(TLXORTFDataCollection* doc) : TLXOObject(doc) {}
    // A function's static gives one class object with one address, which registering and
    // unregistering both need. "zzq" is the file extension it answers for.
    static const TLXOObjectClass& FailingClass() {
        static const TLXOObjectClass c(
            "TFailingObject", &TLXOObject::Class(),
            platform::MakeFactory<TFailingObject, TLXOObject, TLXORTFDataCollection*>(), {"zzq"});
        return c;
    }
    int32_t LoadFromStream(platform::TStream*) override {
        throw platform::Exception("damaged picture");
    }
};

TEST(ObjectsFromFiles, UnknownKindsGiveNoneAndFailingLoadsPassTheirError) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    // A file extension that no class answers for gives null and not an exception.
    EXPECT_EQ(e.CreateObjectFromFile("/tmp/picture.nosuchkind", false), nullptr);
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    // The environment is shared by the whole process, so the class is unregistered below, before
    // later tests could meet it.
    env->RegisterObjectClasses({&TFailingObject::FailingClass()});
    const std::string path = "/tmp/edit107-damaged.zzq";
    {
        std::ofstream out(path, std::ios::binary);
        // The content does not matter: LoadFromStream raises without reading. The file only has to
        // exist.
        out << "not a picture";
    }
    try {
        (void)e.CreateObjectFromFile(path, false);
        // Not FAIL, which would leave the test before the class is unregistered and the file
        // removed.
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& ex) {
        EXPECT_STREQ(ex.what(), "damaged picture");
    }
    // A linked file that exists is loaded too, so its error comes through in the same way.
    EXPECT_THROW((void)e.CreateObjectFromFile(path, true), platform::Exception);
    // A linked file that does not exist only keeps its name.
    std::unique_ptr<TLXOObject> linked = e.CreateObjectFromFile("/tmp/edit107-missing.zzq", true);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->StreamName, "/tmp/edit107-missing.zzq");
    // Nothing was read, so there is no picture to take a size from.
    EXPECT_EQ(linked->WidthTW, 0);
    env->UnregisterObjectClasses({&TFailingObject::FailingClass()});
    std::remove(path.c_str());
    // The editor goes on working.
    f.AddPages(1);
    f.Show();
    EXPECT_EQ(f.Engine().GetPageCount(), 1);
}

// Found from this source file's own path: "/src/richtext/editor/tests/rtfedit_test.cpp" is cut to
// "/src" and the fixture's path is appended. The compiler has to be given a path with a directory
// before "richtext".
std::string FixturePath() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/richtext/editor/tests/")) +
           "/richtext/formats/tests/golden/fixture.lrx";
}

// How many pixels of two grabs of one size differ.
int32_t Differing(platform::TBitmap& a, platform::TBitmap& b) {
    int32_t n = 0;
    // Only the area both pictures have is compared, so grabs of different sizes need a size check
    // of their own.
    for (int32_t y = 0; y < std::min(a.Height(), b.Height()); ++y)
        for (int32_t x = 0; x < std::min(a.Width(), b.Width()); ++x)
            n += (a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
}

TEST(EditorWindow, ShowsAPageScrollsResizesAndRepaintsWhatTheDocumentChanges) {
    TEditorForm f(700, 520);
    TLXOCustomRtfEdit& e = *f.Editor;
    std::ifstream in(FixturePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    platform::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end; without going back the load would find nothing to
    // read.
    stream.SetPosition(0);
    ASSERT_TRUE(f.Engine().LoadFromStream(stream, false, "", false, nullptr, 0, nullptr));
    TEditorForm::Settle();
    ASSERT_GE(f.Engine().GetPageCount(), 1);
    std::unique_ptr<platform::TBitmap> top = f.Grab();
    testing::SavePng(*top, "/tmp/edit107-editor.png");
    // The desktop around the page and the white paper both show.
    const TLXODesktopPage& page = f.Engine().DesktopPages[0];
    // Five pixels inside the page's corner lies on the paper, five to the left of its edge on the
    // desktop.
    EXPECT_EQ(top->Pixel(page.Left + 5, page.Top + 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(top->Pixel(page.Left - 5, page.Top + 5) & 0xFFFFFF, 0xFFFFFFu);

    // Paging down with the scroll bar moves the view by the window.
    ASSERT_TRUE(platform::TUiDriver::ScrollBarShown(e, platform::TScrollBarKind::sbVertical));
    platform::TUiDriver::ClickScrollPage(e, platform::TScrollBarKind::sbVertical, true);
    TEditorForm::Settle();
    EXPECT_EQ(f.Engine().VertScrollPos(), e.ClientHeight());
    std::unique_ptr<platform::TBitmap> down = f.Grab();
    testing::SavePng(*down, "/tmp/edit107-editor-scrolled.png");
    EXPECT_GT(Differing(*top, *down), 1000);
    platform::TUiDriver::ClickScrollPage(e, platform::TScrollBarKind::sbVertical, false);
    TEditorForm::Settle();
    EXPECT_EQ(f.Engine().VertScrollPos(), 0);
    // Back at the top, the picture has to be the same pixel for pixel, so nothing of the scrolled
    // view may remain.
    EXPECT_EQ(Differing(*top, *f.Grab()), 0);

    // A narrower window arranges the pages for its width.
    f.Form->SetBounds(f.Form->Left(), f.Form->Top(), 420, 520);
    TEditorForm::Settle();
    EXPECT_EQ(f.Engine().ClientWidth, e.ClientWidth());
    std::unique_ptr<platform::TBitmap> narrow = f.Grab();
    testing::SavePng(*narrow, "/tmp/edit107-editor-narrow.png");
    // The editor's width cancels out: the grab is as wide as the form's client area, with the
    // scroll bar included.
    EXPECT_EQ(narrow->Width(), e.ClientWidth() + (f.Form->ClientWidth() - e.ClientWidth()));

    // The document changes its text by itself: the window follows unasked.
    f.Form->SetBounds(f.Form->Left(), f.Form->Top(), 700, 520);
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> before = f.Grab();
    TParagraph* first = f.Engine().GetBodyBlock()->GetFirstPar();
    ASSERT_NE(first, nullptr);
    first->SetText(u"WWWWWWWWWWWWWWWWWWWWWWWW WWWWWWWWWWWWWWW", f.Look());
    // The only request made, and it goes to the document. The editor is not told to repaint, so a
    // changed picture proves that the notification reached it.
    f.Document()->RequestReformat(true);
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> after = f.Grab();
    testing::SavePng(*after, "/tmp/edit107-editor-changed.png");
    EXPECT_GT(Differing(*before, *after), 100);
}

}  // namespace
}  // namespace rtfedit_test
}  // namespace richtext
