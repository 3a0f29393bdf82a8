// What the access components' tests and benchmarks share until the table
// component exists: a bound dataset that opens a table of its database by
// name, and a database made through a connected session component.
#pragma once

#include <memory>
#include <string>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/managers.h"

namespace dbengine::testing {

// A dataset over the table TableName of its database, under IndexName
// (empty: the primary key), as the table component will open it; a cursor
// supplied from outside takes precedence.
class TTableDataSet : public TBVXDBDataSet {
  public:
    using TBVXDBDataSet::TBVXDBDataSet;
    ~TTableDataSet() override {
        try {
            Close();
        } catch (...) {
        }
    }
    std::string ClassName() const override { return "TTableDataSet"; }

    std::string TableName;
    std::string IndexName;
    // Cursors this dataset opened itself.
    int32_t Handles = 0;

  protected:
    std::unique_ptr<TBVXCursor> CreateHandle() override {
        if (std::unique_ptr<TBVXCursor> Supplied = TBVXDBDataSet::CreateHandle()) return Supplied;
        ++Handles;
        std::unique_ptr<TBVXCursor> C =
            Database()->DatabaseManager()->OpenTable("", TableName, false, false);
        if (!IndexName.empty()) C->SetActiveIndexName(IndexName);
        return C;
    }
};

// CREATE DATABASE Name with its files in Path, through the session
// component's local session manager (the session connects first).
inline void MakeDatabase(TBVXSession& Session, const std::string& Name, const std::string& Path) {
    Session.SetConnected(true);
    auto& Local = dynamic_cast<TBVXLocalSessionManager&>(*Session.SessionManager);
    std::unique_ptr<TBVXDatabaseContainer> Entry = Local.BeginCreateDatabase(Name);
    try {
        Entry->SetPath(Path);
        Local.EndCreateDatabase(Entry);
    } catch (...) {
        Local.CancelCreateDatabase(Entry);
        throw;
    }
}

// A session component of the built-in administrator named Name, owned by
// Owner, with the database Name made in Path and opened through a database
// component (DatabaseName Alias) that the session owns.
inline TBVXDatabase* OpenNewDatabase(platform::TComponent& Owner, const std::string& Name,
                                     const std::string& Path, const std::string& Alias) {
    auto* Session = new TBVXSession(&Owner);
    Session->SetSessionName(Name);
    Session->SetLoginUser("Administrator");
    Session->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
    MakeDatabase(*Session, Name, Path);
    auto* Database = new TBVXDatabase(Session);
    Database->SetDatabaseName(Alias);
    Database->SetDatabase(Name);
    Database->Open();
    return Database;
}

}  // namespace dbengine::testing
