// The dataset bound to its session and database by name: the database held
// exactly while a usage flag is set, the default and unknown sessions, the
// temporary database component, provider transactions and update objects.
#include "dbengine/access/dbdataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"

namespace dbengine {
namespace dbdataset_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::TSqlRows;
using component_world::TTableDataSet;

class BoundDataSet : public ComponentWorld {
  protected:
    BoundDataSet() {
        Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
        Run("INSERT INTO Notes VALUES (1, 'one')");
        Database->Close();
    }
};

TEST_F(BoundDataSet, TheDatabaseIsHeldExactlyWhileAUsageFlagIsSet) {
    TTableDataSet* Notes = NewTable("Notes");
    EXPECT_FALSE(Notes->SetDBFlag(BVX_DBFLAG_FIELDDEFS, true));
    EXPECT_EQ(Notes->Database(), Database);
    EXPECT_TRUE(Database->Connected());
    EXPECT_EQ(Database->UserCount(), 1);
    EXPECT_EQ(Database->ClientCount(), 1);
    // A second flag finds the database held and takes no second user.
    Notes->Open();
    EXPECT_TRUE(Notes->DBFlag(BVX_DBFLAG_OPEN));
    EXPECT_EQ(Database->UserCount(), 1);
    EXPECT_TRUE(Notes->SetDBFlag(BVX_DBFLAG_FIELDDEFS, true));  // set already
    EXPECT_TRUE(Notes->SetDBFlag(BVX_DBFLAG_FIELDDEFS, false));
    EXPECT_EQ(Database->UserCount(), 1);
    // A flag outside 0..7 is never stored.
    EXPECT_FALSE(Notes->SetDBFlag(9, true));
    EXPECT_FALSE(Notes->DBFlag(9));
    // Clearing the last flag lets go; KeepConnection keeps the component open.
    Notes->Close();
    EXPECT_EQ(Notes->Database(), nullptr);
    EXPECT_EQ(Database->UserCount(), 0);
    EXPECT_EQ(Database->ClientCount(), 0);
    EXPECT_TRUE(Database->Connected());
    Database->SetKeepConnection(false);
    EXPECT_FALSE(Database->Connected());
    Notes->Open();
    EXPECT_TRUE(Database->Connected());
    Notes->Close();
    EXPECT_FALSE(Database->Connected());
}

TEST_F(BoundDataSet, NamesChooseTheSessionAndTheDatabase) {
    // An empty SessionName is the default session; an unknown DatabaseName
    // makes a temporary database component there.
    TBVXSession* Default = dbengine::Session();
    Default->SetLoginUser("Administrator");
    Default->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
    auto* Plain = new TTableDataSet(Form.get());
    Plain->SetDatabaseName("Manual");
    Plain->TableName = "Notes";
    Plain->Open();
    TBVXDatabase* Temp = Plain->Database();
    ASSERT_NE(Temp, nullptr);
    EXPECT_TRUE(Temp->Temporary());
    EXPECT_EQ(Temp->Session(), dbengine::Session());
    EXPECT_EQ(Temp->Database(), "Manual");
    EXPECT_EQ(Plain->FieldByName("Body")->AsString(), "one");
    Plain->Close();
    Default->SetConnected(false);
    EXPECT_EQ(Default->FindDatabase("Manual"), nullptr);  // the temporary one went
    Default->SetLoginUser("");
    Default->SetLoginPassword("");

    auto* Lost = NewTable("Notes");
    Lost->SetSessionName("Nowhere");
    EXPECT_EQ(ErrorOf([&] { Lost->Open(); }), "Session name 'Nowhere' is not valid");
    EXPECT_FALSE(Lost->Active());
    EXPECT_EQ(Lost->Database(), nullptr);
    // SessionName compares with case, DatabaseName without.
    Lost->SetSessionName("pages");
    EXPECT_EQ(Lost->SessionName(), "pages");
    Lost->SetDatabaseName("YOR");
    EXPECT_EQ(Lost->DatabaseName(), "yor");
    Lost->Open();
    EXPECT_EQ(Lost->Database(), Database);
    EXPECT_EQ(ErrorOf([&] { Lost->SetDatabaseName("other"); }),
              "Cannot perform this operation on an open dataset");
    Lost->Close();
    // Held through another flag, the database cannot change.
    Lost->SetDBFlag(BVX_DBFLAG_INDEXDEFS, true);
    EXPECT_EQ(ErrorOf([&] { Lost->SetDatabaseName("other"); }),
              "Cannot perform this operation on an open database");
    Lost->SetDBFlag(BVX_DBFLAG_INDEXDEFS, false);
    Lost->SetDatabaseName("other");
    EXPECT_EQ(Lost->DatabaseName(), "other");
}

TEST_F(BoundDataSet, ADatasetThatFailsToOpenLetsGoOfTheDatabase) {
    TTableDataSet* Missing = NewTable("NoSuchTable");
    EXPECT_THROW(Missing->Open(), EBVXError);
    EXPECT_FALSE(Missing->Active());
    EXPECT_EQ(Missing->Database(), nullptr);
    EXPECT_EQ(Database->UserCount(), 0);
    EXPECT_EQ(Database->ClientCount(), 0);
}

TEST_F(BoundDataSet, ProviderTransactionsGoThroughTheDatabase) {
    TTableDataSet* Notes = NewTable("Notes");
    EXPECT_FALSE(Notes->PSInTransaction());
    Notes->PSStartTransaction();
    EXPECT_TRUE(Notes->DBFlag(BVX_DBFLAG_PROVIDER));
    EXPECT_TRUE(Notes->PSInTransaction());
    EXPECT_EQ(Database->UserCount(), 1);
    Run("INSERT INTO Notes VALUES (2, 'two')");
    Notes->PSEndTransaction(false);
    EXPECT_FALSE(Notes->DBFlag(BVX_DBFLAG_PROVIDER));
    EXPECT_FALSE(Notes->PSInTransaction());
    EXPECT_EQ(Database->UserCount(), 0);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Notes"), (TSqlRows{{"1"}}));

    Notes->PSStartTransaction();
    Run("INSERT INTO Notes VALUES (3, 'three')");
    Notes->PSEndTransaction(true);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Notes"), (TSqlRows{{"2"}}));
    // A failed start lets go of the flag again.
    Database->StartTransaction(std::vector<std::string>(), -1);
    EXPECT_EQ(ErrorOf([&] { Notes->PSStartTransaction(); }),
              "Database 'yor' already has an active transaction");
    EXPECT_FALSE(Notes->DBFlag(BVX_DBFLAG_PROVIDER));
    Database->Rollback();
    EXPECT_FALSE(Notes->PSIsSQLBased());
    EXPECT_EQ(Notes->PSGetQuoteChar(), '"');
    EXPECT_TRUE(Notes->PSIsSQLSupported());
}

TEST_F(BoundDataSet, ADatabaseComponentThatGoesReleasesTheDatasetsHoldingIt) {
    TTableDataSet* Notes = NewTable("Notes");
    Notes->SetDatabaseName("Manual");  // a temporary component of the session
    Notes->PSStartTransaction();
    TBVXDatabase* Temp = Notes->Database();
    ASSERT_NE(Temp, nullptr);
    EXPECT_TRUE(Temp->Temporary());
    // Disconnecting the session frees the temporary component.
    Session->SetConnected(false);
    EXPECT_EQ(Session->FindDatabase("Manual"), nullptr);
    EXPECT_EQ(Notes->Database(), nullptr);
    EXPECT_FALSE(Notes->DBFlag(BVX_DBFLAG_PROVIDER));
    Notes->PSEndTransaction(true);  // nothing is held any more
    EXPECT_FALSE(Notes->PSInTransaction());
}

// An update object that only remembers its dataset.
class TRememberingUpdate : public TBVXDataSetUpdateObject {
  public:
    using TBVXDataSetUpdateObject::TBVXDataSetUpdateObject;
    TBVXDataSet* GetDataSet() override { return FDataSet; }
    void SetDataSet(TBVXDataSet* ADataSet) override { FDataSet = ADataSet; }
    void Apply(TUpdateKind) override {}

  private:
    TBVXDataSet* FDataSet = nullptr;
};

TEST_F(BoundDataSet, AnUpdateObjectAssignedToASecondDatasetLeavesTheFirst) {
    auto* Update = new TRememberingUpdate(Form.get());
    TTableDataSet* First = NewTable("Notes");
    TTableDataSet* Second = NewTable("Notes");
    First->SetUpdateObject(Update);
    EXPECT_EQ(Update->GetDataSet(), First);
    Second->SetUpdateObject(Update);
    EXPECT_EQ(Update->GetDataSet(), Second);
    EXPECT_EQ(First->UpdateObject(), nullptr);
    EXPECT_EQ(Second->UpdateObject(), Update);
    // A freed dataset lets go of it; a freed update object is forgotten.
    delete Second;
    EXPECT_EQ(Update->GetDataSet(), nullptr);
    First->SetUpdateObject(Update);
    delete Update;
    EXPECT_EQ(First->UpdateObject(), nullptr);
}

TEST_F(BoundDataSet, ProviderUpdatesGoToOnUpdateRecord) {
    TTableDataSet* Notes = NewTable("Notes");
    EXPECT_FALSE(Notes->PSUpdateRecord(TUpdateKind::ukModify, nullptr));
    std::vector<TUpdateKind> Kinds;
    Notes->OnUpdateRecord = [&](platform::TDataSet*, TUpdateKind Kind, TUpdateAction& Action) {
        EXPECT_EQ(Action, TUpdateAction::uaFail);
        Kinds.push_back(Kind);
        if (Kind == TUpdateKind::ukInsert) Action = TUpdateAction::uaApplied;
    };
    EXPECT_TRUE(Notes->PSUpdateRecord(TUpdateKind::ukInsert, nullptr));
    EXPECT_FALSE(Notes->PSUpdateRecord(TUpdateKind::ukDelete, nullptr));
    EXPECT_EQ(Kinds, (std::vector<TUpdateKind>{TUpdateKind::ukInsert, TUpdateKind::ukDelete}));
}

TEST_F(BoundDataSet, OpeningOnASuppliedCursor) {
    TTableDataSet* Notes = NewTable("Notes");
    // Without a cursor the caller's flag is released and nothing opens.
    Notes->SetDBFlag(BVX_DBFLAG_OPEN, true);
    Notes->OpenOnCursor(nullptr);
    EXPECT_FALSE(Notes->Active());
    EXPECT_EQ(Database->UserCount(), 0);
    Notes->SetDBFlag(BVX_DBFLAG_OPEN, true);
    Notes->OpenOnCursor(Database->DatabaseManager()->OpenTable("", "Notes", false, true));
    EXPECT_TRUE(Notes->Active());
    EXPECT_EQ(Notes->Handles, 0);  // the supplied cursor, not one of its own
    EXPECT_FALSE(Notes->CanModify());
    EXPECT_EQ(Notes->FieldByName("Body")->AsString(), "one");
    Notes->Close();
    EXPECT_EQ(Database->UserCount(), 0);
}

}  // namespace
}  // namespace dbdataset_test
}  // namespace dbengine
