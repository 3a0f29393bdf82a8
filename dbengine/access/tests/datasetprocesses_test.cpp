// A dataset and another process on one database: a row the other process
// holds in edit cannot be edited here until it lets go; what it commits
// shows after a refresh; a row it deleted can be neither edited nor deleted
// here, and no other row changes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dbengine/access/tests/component_world.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine {
namespace datasetprocesses_test {
namespace {

using component_world::ComponentWorld;
using component_world::TSqlRows;
using component_world::TTableDataSet;

class DataSetAndProcess : public ComponentWorld {};

// The engine error code Body raises as EBVXError; 0 when none.
int32_t CodeOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const EBVXError& E) {
        return E.ErrorCode;
    }
    return 0;
}

TEST_F(DataSetAndProcess, LocksCommitsAndDeletesOfTheOtherProcess) {
    Run("CREATE TABLE Pages (ID INTEGER PRIMARY KEY, Title VARCHAR(20))");
    Run("INSERT INTO Pages VALUES (1, 'one')");
    Run("INSERT INTO Pages VALUES (2, 'two')");
    Run("INSERT INTO Pages VALUES (3, 'three')");
    // Lock waits stay short.
    Session->SetConnected(false);
    Session->SetRecordLockRetryCount(2);
    Session->SetRecordLockWaitTime(10);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->Open();

    testing::TProcessLink Link;
    const std::string Path = Folder.Path;
    Link.Fork([&] {
        try {
            testing::TSqlSession Other(Path);
            Other.Use("Manual");
            std::unique_ptr<TBVXCursor> Cursor =
                Other.Database->OpenTable("", "Pages", false, false);
            std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
            Cursor->First();
            Cursor->GetCurrentRow(*Row, false);
            Cursor->GetCurrentRow(*Row, true);  // row 1 held in edit
            Link.Send(1);
            if (Link.Next() != 1) return 3;
            Cursor->CancelRow(*Row);
            Link.Send(2);
            if (Link.Next() != 2) return 4;
            Other.Run("UPDATE Pages SET Title = 'ONE' WHERE ID = 1");
            Link.Send(3);
            if (Link.Next() != 3) return 5;
            Other.Run("DELETE FROM Pages WHERE ID = 2");
            Link.Send(4);
            return 0;
        } catch (const std::exception& E) {
            std::fprintf(stderr, "child: %s\n", E.what());
            return 9;
        }
    });

    ASSERT_EQ(Link.Next(), 1);
    Pages->First();
    EXPECT_EQ(CodeOf([&] { Pages->Edit(); }), 1005);  // "Cannot lock the row ..."
    EXPECT_EQ(Pages->State(), platform::TDataSetState::dsBrowse);

    Link.Send(1);
    ASSERT_EQ(Link.Next(), 2);
    Pages->Edit();  // the other process let go
    EXPECT_EQ(Pages->State(), platform::TDataSetState::dsEdit);
    Pages->Cancel();

    Link.Send(2);
    ASSERT_EQ(Link.Next(), 3);
    EXPECT_EQ(Pages->FieldByName("Title")->AsString(), "one");
    Pages->Refresh();
    EXPECT_EQ(Pages->FieldByName("Title")->AsString(), "ONE");

    // Row 2 is still in this dataset's buffers when the other deletes it.
    Pages->Next();
    ASSERT_EQ(Pages->FieldByName("ID")->AsInteger(), 2);
    Link.Send(3);
    ASSERT_EQ(Link.Next(), 4);
    // "The row has been deleted since last cached ..."
    EXPECT_EQ(CodeOf([&] {
                  Pages->Edit();
                  Pages->FieldByName("Title")->SetAsString("TWO");
                  Pages->Post();
              }),
              1007);
    if (Pages->State() != platform::TDataSetState::dsBrowse) Pages->Cancel();
    EXPECT_EQ(CodeOf([&] { Pages->Delete(); }), 1007);
    EXPECT_EQ(Query("SELECT ID, Title FROM Pages ORDER BY ID"),
              (TSqlRows{{"1", "ONE"}, {"3", "three"}}));
    const int Status = Link.Wait();
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
}  // namespace datasetprocesses_test
}  // namespace dbengine
