// The dataset over records a descendant supplies: opening with default or
// persistent fields, the buffered window in step with the active record, a
// failing fetch, data links and held-back notices, the edit states with their
// events, bookmarks, filters and searches, master links and the framework's
// errors.
#include "platform/data/dataset.h"

#include <gtest/gtest.h>

#include "platform/data/datalinks.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/data/tests/database_error_of.h"
#include "platform/data/tests/rows_dataset.h"
#include "platform/system/filer.h"

namespace platform {
namespace dataset_test {
namespace {

using rows_dataset::IntValue;
using rows_dataset::StrValue;
using rows_dataset::TColumn;
using rows_dataset::TRowsDataSet;

// Builds small in-memory page tables and drives them through the dataset's public calls, checking
// the active row, the buffered window, the states and the error texts. Pages fills the rows;
// TLinkedPages adds a source and a recording link whose Log shows what the dataset reported and in
// which order. Event order is recorded apart from that, in the shared Trace, which has to be
// cleared before each step under check. Many tests are chains in which each step starts from the
// row and state the step before it left, so adding or reordering steps changes the expected values
// after them.
std::vector<TColumn> PageColumns() {
    return {{"ID", TFieldType::ftInteger, 0, true},
            {"Title", TFieldType::ftString, 30, false, true},
            {"Layer", TFieldType::ftSmallint}};
}

// A dataset of Count pages with ids 1..Count, titles "Page n", layer n % 3.
std::unique_ptr<TRowsDataSet> Pages(int32_t count, TComponent* owner = nullptr) {
    auto ds = std::make_unique<TRowsDataSet>(owner, PageColumns());
    for (int32_t i = 1; i <= count; ++i) {
        // The layer is stored as two raw bytes, the record form of a smallint. Ids 1, 2, 3, 4 get
        // layers 1, 2, 0, 1, so layer 0 means ids divisible by three, which the filter test counts
        // on.
        std::vector<uint8_t> layer(2);
        PutFieldInt16(layer.data(), static_cast<int16_t>(i % 3));
        ds->AddRow({IntValue(i), StrValue("Page " + std::to_string(i), 30), layer});
    }
    return ds;
}

using database_error_of::ErrorOf;

// A data link that records what it is told.
class TRecordingLink : public TDataLink {
  public:
    // Entries stand in the order the notices came. Tests clear it just before the part they check,
    // since the comparisons are against the whole list.
    std::vector<std::string> Log;

  protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    // The distance is how far the window moved over the rows, not how far the active record moved:
    // it is 0 while the new active record was already inside the window.
    void DataSetScrolled(int32_t distance) override {
        Log.push_back("scrolled " + std::to_string(distance));
    }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    // A null field means the record as a whole changed; otherwise the entry names the one field
    // that did.
    void RecordChanged(TField* field) override {
        Log.push_back(field ? "record " + field->FieldName() : "record");
    }
};

// A dataset of pages with a data source and a recording link of BufferCount
// records on it.
struct TLinkedPages {
    // The dataset is attached last and is still closed, so wiring up logs nothing. The notice test
    // depends on this: it compares the log straight after Open without clearing it.
    TLinkedPages(int32_t count, int32_t bufferCount) : DS(Pages(count)) {
        Link.SetBufferCount(bufferCount);
        Link.SetDataSource(&Source);
        Source.SetDataSet(DS.get());
    }
    // Detaches the link while all three members still exist. They are then destroyed in reverse
    // order of declaration, Link, Source and DS, so the dataset outlives the objects that refer to
    // it; keep that order when adding members.
    ~TLinkedPages() { Link.SetDataSource(nullptr); }
    std::unique_ptr<TRowsDataSet> DS;
    TDataSource Source{nullptr};
    TRecordingLink Link;
};

// Checks that the window holds consecutive rows around the active one and
// that the link's window lies inside it.
void ExpectWindowInStep(const TRowsDataSet& ds, const TDataLink& link, int32_t activeId) {
    // A failed ASSERT leaves only this helper, and the calling test carries on with its next line.
    ASSERT_EQ(ds.ActiveId(), activeId);
    const std::vector<int32_t> ids = ds.WindowIds();
    // Neighbouring ids differ by one only because Pages numbers its rows 1 to Count. The helper
    // therefore fits datasets without inserted, deleted or filtered rows; the bookmark test calls
    // it before its Delete for that reason.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1) << "window not consecutive";
    EXPECT_LE(static_cast<int32_t>(ids.size()), ds.BufferCount());
    EXPECT_GE(link.ActiveRecord(), 0);
    EXPECT_LT(link.ActiveRecord(), link.BufferCount());
    EXPECT_LE(link.RecordCount(), link.BufferCount());
}

// With no fields made beforehand, Open creates one per column, of the class that suits the
// column's type, and Close removes them again. Every field check therefore has to stand between
// the two calls. The lookups use "id" and "TITLE" to show that case does not matter.
TEST(DataSet, OpensWithDefaultFieldsAndFreesThemOnClose) {
    auto ds = Pages(3);
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 3);
    EXPECT_TRUE(ds->DefaultFields());
    EXPECT_NE(dynamic_cast<TIntegerField*>(ds->FieldByName("id")), nullptr);
    EXPECT_NE(dynamic_cast<TStringField*>(ds->FieldByName("TITLE")), nullptr);
    EXPECT_NE(dynamic_cast<TSmallintField*>(ds->FieldByName("Layer")), nullptr);
    EXPECT_EQ(ds->FieldByName("Title")->Size(), 30);
    EXPECT_TRUE(ds->FieldByName("ID")->ReadOnly());
    EXPECT_TRUE(ds->FieldByName("Title")->Required());
    EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Page 1");
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName("Missing"); }), "Field 'Missing' not found");
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0);
    EXPECT_EQ(ds->LiveBuffers, 0);
}

// Without rows both ends are reported at once, a move covers 0 records, and fields can still be
// read but are null. The bookmark is the empty one, so there is nothing to return to.
TEST(DataSet, AnEmptyDataSetIsBofAndEof) {
    auto ds = Pages(0);
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(3), 0);
    EXPECT_TRUE(ds->FieldByName("Title")->IsNull());
    EXPECT_EQ(ds->GetBookmark(), TBookmark());
}

TEST(DataSet, TheWindowFollowsTheActiveRecordThrough100Rows) {
    TLinkedPages pages(100, 10);
    TRowsDataSet* ds = pages.DS.get();
    TDataSource& source = pages.Source;
    TRecordingLink& link = pages.Link;
    ds->Open();
    EXPECT_EQ(ds->BufferCount(), 10);
    ExpectWindowInStep(*ds, link, 1);

    for (int32_t id = 2; id <= 100; ++id) {
        ds->Next();
        ExpectWindowInStep(*ds, link, id);
        EXPECT_EQ(ds->RecNo(), id);
    }
    // Reaching row 100 does not set Eof. Only the further Next, which finds no row to fetch, sets
    // it, and the active record stays at 100.
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->ActiveId(), 100);

    struct Step {
        std::function<void(TDataSet&)> Move;
        int32_t ActiveId;
        bool Bof;
        bool Eof;
    };
    // Each step starts where the previous one ended: 100, 99, 79, then 1 because the move by -200
    // stops at the first row and sets Bof. From there it goes to 16, 100, 97, 1, and by 50 to 51.
    // A Resync clears Bof even when the active record is still row 1, hence the two false flags
    // there.
    const Step steps[] = {
        {[](TDataSet& d) { d.Prior(); }, 99, false, false},
        {[](TDataSet& d) { d.MoveBy(-20); }, 79, false, false},
        {[](TDataSet& d) { d.MoveBy(-200); }, 1, true, false},
        {[](TDataSet& d) { d.MoveBy(15); }, 16, false, false},
        {[](TDataSet& d) { d.Last(); }, 100, false, true},
        {[](TDataSet& d) { d.MoveBy(-3); }, 97, false, false},
        {[](TDataSet& d) { d.First(); }, 1, true, false},
        {[](TDataSet& d) {
             // Resync rebuilds the window from where the underlying cursor stands, which can be
             // another row of the window, so the cursor is first put on the active record.
             d.UpdateCursorPos();
             d.Resync(TResyncMode{TResyncModeItem::rmCenter});
         },
         1, false, false},
        {[](TDataSet& d) { d.MoveBy(50); }, 51, false, false},
        {[](TDataSet& d) {
             d.Resync(TResyncMode{TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
         },
         51, false, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].Move(*ds);
        ExpectWindowInStep(*ds, link, steps[i].ActiveId);
        EXPECT_EQ(ds->Bof(), steps[i].Bof);
        EXPECT_EQ(ds->Eof(), steps[i].Eof);
    }
    // After centring, the active record has records before and after it.
    EXPECT_EQ(ds->WindowIds().front(), 47);
    // Ten slots centred on row 51 hold four rows before it, 47 to 50, and five after it, 52 to 56.
    EXPECT_EQ(ds->WindowIds().back(), 56);

    // A smaller link window leaves the dataset's window as wide as before.
    TRecordingLink narrow;
    narrow.SetBufferCount(3);
    narrow.SetDataSource(&source);
    EXPECT_EQ(ds->BufferCount(), 10);
    ds->MoveBy(2);
    ExpectWindowInStep(*ds, narrow, 53);
    link.SetDataSource(nullptr);
    // The dataset keeps as many buffers as its widest link needs. Once the link of ten is gone the
    // window shrinks to three, and it has to shrink around row 53 without losing it.
    EXPECT_EQ(ds->BufferCount(), 3);
    ExpectWindowInStep(*ds, narrow, 53);
    // The narrow link is a local declared after pages, so it is destroyed first; detaching it here
    // keeps the source from being left with a link that no longer exists.
    narrow.SetDataSource(nullptr);
}

TEST(DataSet, AFetchThatFailsLeavesTheWindowAndTheActiveRecordAsTheyWere) {
    TLinkedPages pages(40, 5);
    TRowsDataSet* ds = pages.DS.get();
    ds->Open();
    // Four steps from row 1 put row 5 in the last of the five slots, so the move by three below
    // has to fetch new rows and cannot be served from the window.
    ds->MoveBy(4);
    const std::vector<int32_t> window = ds->WindowIds();
    const int32_t active = ds->ActiveRecord();

    struct Case {
        const char* name;
        std::function<void(TDataSet&)> move;
    };
    const Case cases[] = {
        {"next past the window", [](TDataSet& d) { d.MoveBy(3); }},
        {"last", [](TDataSet& d) { d.Last(); }},
        {"first", [](TDataSet& d) { d.First(); }},
        {"resync", [](TDataSet& d) { d.Resync(TResyncMode()); }},
    };
    // The cases share one dataset and one snapshot, with FailFetch set anew for each. A case that
    // left the window or the active slot shifted would therefore also upset the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds->FailFetch = c.name == std::string("next past the window") ? 2 : 1;
        EXPECT_EQ(ErrorOf([&] { c.move(*ds); }), "Read failed");
        EXPECT_EQ(ds->WindowIds(), window);
        EXPECT_EQ(ds->ActiveRecord(), active);
        EXPECT_EQ(ds->ActiveId(), 5);
    }
    // The dataset goes on from where it stood.
    ds->Next();
    // The window can look right while the underlying cursor is still where the failed read left
    // it. Row 5 is in the last slot, so this Next has to fetch, and it gives row 6 only if the
    // cursor was brought back too.
    EXPECT_EQ(ds->ActiveId(), 6);
    ds->Prior();
    ds->Prior();
    EXPECT_EQ(ds->ActiveId(), 4);
}

TEST(DataSet, LinksSeeStateRecordAndScrollAndHeldNoticesComeAsOneChange) {
    TLinkedPages pages(10, 3);
    TRowsDataSet* ds = pages.DS.get();
    TRecordingLink& link = pages.Link;
    ds->Open();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"active", "changed"}));

    link.Log.clear();
    ds->Next();
    ds->Next();
    ds->Next();  // the window of three scrolls by one
    EXPECT_EQ(link.Log, (std::vector<std::string>{"scrolled 0", "scrolled 0", "scrolled 1"}));

    link.Log.clear();
    // Edit logs "editing" and then "record" without a field, the assignment logs "record Title",
    // and Post logs "not editing" followed by "changed".
    ds->Edit();
    ds->FieldByName("Title")->SetAsString("Changed");
    ds->Post();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"editing", "record", "record Title",
                                                  "not editing", "changed"}));

    link.Log.clear();
    // DisableControls calls nest. Two are made here, so the first EnableControls below releases
    // nothing, and the second sends a single "changed" in place of all the moves and the cancelled
    // edit.
    ds->DisableControls();
    ds->First();
    ds->Next();
    ds->Edit();
    ds->Cancel();
    ds->DisableControls();
    ds->Last();
    ds->EnableControls();
    EXPECT_TRUE(link.Log.empty());
    ds->EnableControls();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"changed"}));
    // Slots count from 0: after Last the window of three holds rows 8, 9 and 10, and the active
    // one is in slot 2.
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(ds->ActiveId(), 10);

    link.Log.clear();
    ds->Close();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"inactive"}));
}

// The dataset's events, recorded in order.
std::vector<std::string> Trace;

void RecordEvents(TDataSet& ds) {
    // Makes a handler that appends its own event's name. The name is captured by value as a
    // pointer to a string literal, so the handler stays valid after this function returns.
    auto on = [](const char* name) { return [name](TDataSet*) { Trace.push_back(name); }; };
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    // Assigning a field here works only because the dataset is already in insert state when the
    // event fires; in browse state the assignment would raise an error.
    ds.OnNewRecord = [](TDataSet* d) {
        Trace.push_back("OnNewRecord");
        d->FieldByName("Layer")->SetAsInteger(7);
    };
}

TEST(DataSet, EditStepsFireTheirEventsAroundTheWork) {
    struct Step {
        const char* name;
        std::function<void(TDataSet&)> action;
        std::vector<std::string> trace;
        TDataSetState state;
    };
    // The steps form one story that starts on row 2. That row becomes "Edited", an insert before
    // it is cancelled, and a row 4 is appended and deleted, which leaves row 3 active. Its edit is
    // then posted by Next before the scroll events fire, although no row follows. Cancelling an
    // insert fires no scroll events.
    const Step steps[] = {
        {"edit", [](TDataSet& d) { d.Edit(); }, {"BeforeEdit", "AfterEdit"}, TDataSetState::dsEdit},
        {"post",
         [](TDataSet& d) {
             d.FieldByName("Title")->SetAsString("Edited");
             d.Post();
         },
         {"BeforePost", "AfterPost"},
         TDataSetState::dsBrowse},
        {"insert",
         [](TDataSet& d) { d.Insert(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
         TDataSetState::dsInsert},
        {"cancel insert",
         [](TDataSet& d) { d.Cancel(); },
         {"BeforeCancel", "AfterCancel"},
         TDataSetState::dsBrowse},
        {"append",
         [](TDataSet& d) { d.Append(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
         TDataSetState::dsInsert},
        {"post new",
         [](TDataSet& d) {
             d.FieldByName("Title")->SetAsString("Appended");
             d.Post();
         },
         {"BeforePost", "AfterPost"},
         TDataSetState::dsBrowse},
        {"delete",
         [](TDataSet& d) { d.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"},
         TDataSetState::dsBrowse},
        {"edit moves on",
         [](TDataSet& d) {
             d.Edit();
             d.FieldByName("Title")->SetAsString("Posted by Next");
             d.Next();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"},
         TDataSetState::dsBrowse},
    };
    auto ds = Pages(3);
    ds->Open();
    ds->Next();
    RecordEvents(*ds);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Trace.clear();
        s.action(*ds);
        EXPECT_EQ(Trace, s.trace);
        EXPECT_EQ(ds->State(), s.state);
    }
    std::vector<std::string> titles;
    // Reads the stored rows and not the fields, so only text that was really posted counts.
    // Values[1] is the Title column.
    for (const rows_dataset::TRow& row : ds->Rows)
        titles.push_back(GetFieldString(row.Values[1]->data()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Page 1", "Edited", "Posted by Next"}));
    EXPECT_EQ(ds->Rows.size(), 3u);  // appended one, deleted one
}

TEST(DataSet, CancelBringsTheRecordBackAndAnInsertGoesBeforeTheActiveRecord) {
    auto ds = Pages(5);
    ds->Open();
    ds->MoveBy(2);
    ds->Edit();
    ds->FieldByName("Title")->SetAsString("Scratch");
    // During an edit OldValue still gives the title as it was before the edit, while the field
    // itself already holds "Scratch".
    EXPECT_EQ(ds->FieldByName("Title")->OldValue().AsString(), "Page 3");
    EXPECT_TRUE(ds->Modified());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Page 3");
    EXPECT_FALSE(ds->Modified());

    ds->Insert();
    EXPECT_TRUE(ds->FieldByName("Title")->IsNull());
    ds->Cancel();
    EXPECT_EQ(ds->ActiveId(), 3);

    ds->Insert();
    ds->FieldByName("Title")->SetAsString("New third");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Title")->AsString(), "New third");
    // The new row takes position 3 and pushes "Page 3" to position 4. The checks go by position
    // and title because the inserted row was never given an ID.
    EXPECT_EQ(ds->RecNo(), 3);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Page 3");
}

TEST(DataSet, PostChecksRequiredFieldsAndTheErrorEventsChoose) {
    auto ds = Pages(2);
    ds->Open();
    ds->Append();
    // The check for required fields stops the post before anything is written, and the dataset
    // stays in insert state, so the title can be filled in and the same record posted below.
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Field 'Title' must have a value");
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName("Title")->SetAsString("Third");

    int calls = 0;
    TDataAction answer = TDataAction::daRetry;
    // The handler captures answer by reference, so changing that variable later changes what the
    // handler chooses without setting the event again.
    ds->OnPostError = [&](TDataSet*, const std::exception& e, TDataAction& action) {
        EXPECT_STREQ(e.what(), "Post failed");
        ++calls;
        action = answer;
    };
    // Two failures call the handler twice, each time answered with a retry, and the third attempt
    // writes the row.
    ds->FailPosts = 2;
    ds->Post();  // retried twice, then written
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ds->Rows.size(), 3u);

    ds->Edit();
    ds->FieldByName("Title")->SetAsString("Again");
    answer = TDataAction::daAbort;
    ds->FailPosts = 1;
    // An abort ends the post with EAbort in place of the original error, while daFail below lets
    // "Post failed" through. In both cases the edit stays open, which is why the test ends with
    // Cancel.
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    answer = TDataAction::daFail;
    ds->FailPosts = 1;
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Post failed");
    ds->Cancel();
}

TEST(DataSet, TheFrameworksErrorsHaveFixedTexts) {
    auto ds = Pages(2);
    EXPECT_EQ(ErrorOf([&] { ds->First(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "Cannot perform this operation on a closed dataset");
    ds->Open();
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName("Title")->SetAsString("x"); }),
              "Dataset not in edit or insert mode");
    // The dataset is put into edit state first, so the refusal below can only come from the field
    // being read-only and not from the state.
    ds->Edit();
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName("ID")->SetAsInteger(9); }),
              "Field 'ID' cannot be modified");
    ds->Cancel();
    EXPECT_EQ(ErrorOf([&] {
                  ds->FieldDefs().Items(0)->Name();
                  ds->CheckInactive();
              }),
              "Cannot perform this operation on an open dataset");
    TStringField stray(nullptr);
    stray.SetFieldName("Stray");
    EXPECT_EQ(ErrorOf([&] { stray.SetDataSet(ds.get()); }),
              "Cannot perform this operation on an open dataset");
    ds->Close();
    // The rows are emptied while the dataset is closed, so the next Open finds none and Delete
    // meets an open but empty dataset.
    ds->Rows.clear();
    ds->Open();
    EXPECT_EQ(ErrorOf([&] { ds->Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST(DataSet, BlockReadsMoveWithoutTellingTheLinks) {
    TLinkedPages pages(12, 4);
    TRowsDataSet* ds = pages.DS.get();
    TRecordingLink& link = pages.Link;
    ds->Open();
    link.Log.clear();
    ds->SetBlockReadSize(5);
    EXPECT_EQ(ds->State(), TDataSetState::dsBlockRead);
    // Cleared again so that whatever entering block read logged does not count; the check below is
    // about the moves alone.
    link.Log.clear();
    std::vector<int32_t> ids;
    // Twelve rows do not divide evenly into blocks of five, so this also shows that the last,
    // shorter block of two is delivered before Eof.
    for (; !ds->Eof(); ds->Next()) ids.push_back(ds->FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids.back(), 12);
    EXPECT_TRUE(link.Log.empty());
    ds->SetBlockReadSize(0);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(link.Log, (std::vector<std::string>{"changed"}));
}

TEST(DataSet, BookmarksReturnToTheirRecords) {
    TLinkedPages pages(30, 4);
    TRowsDataSet* ds = pages.DS.get();
    TRecordingLink& link = pages.Link;
    ds->Open();
    ds->MoveBy(6);
    const TBookmark seventh = ds->GetBookmark();
    ASSERT_EQ(static_cast<int32_t>(seventh.size()), ds->BookmarkSize());
    ds->MoveBy(15);
    const TBookmark later = ds->GetBookmark();
    // The bookmarks are on rows 7 and 22, and the earlier row compares as -1. An empty bookmark
    // comes after any real one here, and two empty ones are equal.
    EXPECT_EQ(ds->CompareBookmarks(seventh, later), -1);
    EXPECT_EQ(ds->CompareBookmarks(later, seventh), 1);
    EXPECT_EQ(ds->CompareBookmarks(seventh, seventh), 0);
    EXPECT_EQ(ds->CompareBookmarks(seventh, {}), -1);
    EXPECT_EQ(ds->CompareBookmarks({}, seventh), 1);
    EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);

    ds->GotoBookmark(seventh);
    ExpectWindowInStep(*ds, link, 7);
    EXPECT_TRUE(ds->BookmarkValid(later));
    ds->GotoBookmark(later);
    // Deletes row 22. Row 23 moves into its place and becomes active, and the bookmark of the
    // deleted row is neither valid nor usable from then on.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(later));
    EXPECT_EQ(ds->ActiveId(), 23);
    EXPECT_EQ(ErrorOf([&] { ds->GotoBookmark(later); }), "Record not found");
}

TEST(DataSet, AFilterHidesRowsAndFindsMoveToMatchingOnes) {
    auto ds = Pages(20);
    ds->Open();
    // Setting the handler filters nothing until the filter is switched on, so the count stays 20.
    // The handler reads Layer through the dataset's own fields, which during the call have to show
    // the row being tested and not the active one.
    ds->SetOnFilterRecordValue(
        [](TDataSet* d, bool& accept) { accept = d->FieldByName("Layer")->AsInteger() == 0; });
    EXPECT_EQ(ds->RecordCount(), 20);
    ds->SetFilteredValue(true);
    EXPECT_EQ(ds->RecordCount(), 6);
    std::vector<int32_t> ids;
    for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(ds->FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 6, 9, 12, 15, 18}));
    ds->SetFilteredValue(false);
    EXPECT_EQ(ds->RecordCount(), 20);

    // Finds use the filter without switching it on.
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(ds->ActiveId(), 3);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(ds->ActiveId(), 6);
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(ds->ActiveId(), 18);
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(ds->ActiveId(), 15);
    EXPECT_TRUE(ds->Found());
    // Row 20 lies after 18, the last match, so the search forward finds nothing and Found turns
    // false.
    ds->Last();
    EXPECT_FALSE(ds->FindNext());
    EXPECT_FALSE(ds->Found());
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 20);
}

TEST(DataSet, AMasterLinkFollowsTheMastersRecordAndFields) {
    auto master = Pages(3);
    auto detail = Pages(1);
    TDataSource masterSource(nullptr);
    masterSource.SetDataSet(master.get());
    TMasterDataLink link(detail.get());
    std::vector<std::string> log;
    link.OnMasterChange = [&](TObject*) {
        log.push_back("change " + master->FieldByName("ID")->AsString());
    };
    link.OnMasterDisable = [&](TObject*) { log.push_back("disable"); };
    // The name is given while the master is closed, so there is no field yet to match it with; the
    // link looks it up when the master opens.
    link.SetFieldNames("ID");
    link.SetDataSource(&masterSource);
    detail->Open();
    master->Open();
    ASSERT_EQ(link.Fields().size(), 1u);
    EXPECT_EQ(link.Fields()[0], master->FieldByName("ID"));
    master->Next();
    master->Edit();
    // Title is not among the link's fields, so this assignment adds nothing to the log, unlike the
    // Edit before it and the Cancel after it.
    master->FieldByName("Title")->SetAsString("not a link field");
    master->Cancel();
    master->Close();
    // Opening tells the link twice (active, then the whole dataset changed);
    // the edit and the cancel of the second record each tell it again.
    EXPECT_EQ(log, (std::vector<std::string>{"change 1", "change 1", "change 2", "change 2",
                                             "change 2", "disable"}));

    // The detail posts its pending edit before the master moves.
    master->Open();
    detail->Edit();
    detail->FieldByName("Title")->SetAsString("kept");
    master->Next();
    EXPECT_EQ(detail->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(detail->FieldByName("Title")->AsString(), "kept");

    master->Close();
    // An unknown name is accepted here because the master is closed; the error comes from opening
    // it, when the names are looked up.
    link.SetFieldNames("Nope");
    EXPECT_EQ(ErrorOf([&] { master->Open(); }), "Field 'Nope' not found");
}

TEST(DataSet, PersistentFieldsComeFromAComponentStream) {
    RegisterFieldClasses();
    TMemoryStream stream;
    {
        // The form owns the dataset and the fields made with plain new below and frees them at the
        // end of this block. What is read back later can therefore only come from the stream.
        TComponent form(nullptr);
        form.SetName("Form");
        auto* ds = new TRowsDataSet(&form, PageColumns());
        ds->SetName("Pages");
        auto* id = new TIntegerField(&form);
        id->SetName("PagesID");
        id->SetFieldName("ID");
        id->SetDataSet(ds);
        auto* title = new TStringField(&form);
        title->SetName("PagesTitle");
        title->SetFieldName("Title");
        title->SetSize(30);
        title->SetDisplayLabel("Page title");
        title->SetDataSet(ds);
        TWriter writer(stream);
        writer.WriteRootComponent(form);
    }
    // The dataset's class is the test's own: the reader makes it through a
    // registered descriptor.
    static const TComponentClass kRows("TRowsDataSet", nullptr, [](TComponent* owner) {
        return std::unique_ptr<TComponent>(new TRowsDataSet(owner, PageColumns()));
    });
    RegisterClass(kRows);
    // Writing left the position at the end of the stream, so it has to go back to the start before
    // reading.
    stream.SetPosition(0);
    TComponent form(nullptr);
    TReader reader(stream);
    reader.ReadRootComponent(&form);
    UnRegisterClass(kRows);

    auto* ds = dynamic_cast<TRowsDataSet*>(form.FindComponent("Pages"));
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(ds->FieldCount(), 2);
    ds->AddRow({IntValue(1), StrValue("Read back", 30), std::nullopt});
    ds->Open();
    // The fields existed before Open, so no default ones are made. Layer is still a column of the
    // dataset but has no field, and Close keeps both persistent fields where it would drop default
    // ones.
    EXPECT_FALSE(ds->DefaultFields());
    EXPECT_EQ(ds->FieldByName("Title")->DisplayLabel(), "Page title");
    EXPECT_EQ(ds->FieldByName("Title")->AsString(), "Read back");
    EXPECT_EQ(ds->FindField("Layer"), nullptr);
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 2);
}

}  // namespace
}  // namespace dataset_test
}  // namespace platform
