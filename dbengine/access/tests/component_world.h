// The world of the database component and dataset tests: the engine on a
// fresh configuration folder, a session component logged in as the
// administrator on a form, the database "Manual" made in it, a database
// component "yor" over it, SQL run through that component's database
// manager, and a dataset that opens a table of it by name. The same world
// runs over a remote session too: a server engine on 127.0.0.1 in this
// process serves "Manual" from a folder of its own, the session component is
// of type remote, and the datasets read blocks of a chosen fetch size.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_loopback_server.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_table_dataset.h"

namespace dbengine::component_world {

using TSqlRows = std::vector<std::vector<std::string>>;

// The message of the platform error Body raises; empty when none.
inline std::string ErrorOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const platform::EDatabaseError& E) {
        return E.Message();
    }
    return std::string();
}

using testing::TTableDataSet;

// Every row of Cursor, each visible column as text, NULL as "NULL".
inline TSqlRows RowsOf(TBVXCursor& Cursor) {
    TSqlRows Rows;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(*Row, false);
        std::vector<std::string> Texts;
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c) {
            TBVXValue& V = *Row->RowValues->RowValue(
                Cursor.CursorColumns->GetItem(c)->GetSourceColumn()->Position);
            Texts.push_back(V.IsNull() ? std::string("NULL") : V.GetAsString());
        }
        Rows.push_back(std::move(Texts));
        Cursor.Next();
    }
    return Rows;
}

// The session a world's components run over: local, or remote with the
// datasets' fetch size (rows per block).
struct TSessionKind {
    const char* Name;
    bool Remote;
    int32_t FetchSize;  // 0: the datasets' own
};
inline constexpr TSessionKind kLocalSession{"Local", false, 0};
inline constexpr TSessionKind kSessionKinds[] = {
    kLocalSession, {"RemoteFetch1", true, 1}, {"RemoteFetch10", true, 10}};
inline std::string SessionKindName(const ::testing::TestParamInfo<TSessionKind>& Info) {
    return Info.param.Name;
}

// A server on the configuration folder Path in which the database "Manual"
// is made first.
class TWorldServer : public testing::TLoopbackServer {
  public:
    explicit TWorldServer(const std::string& Path) : TLoopbackServer(MadeManual(Path)) {}

  private:
    static const std::string& MadeManual(const std::string& Path) {
        testing::TSqlSession Admin(Path);
        Admin.CreateDatabase("Manual", Path + "Manual");
        return Path;
    }
};

class ComponentWorld : public ::testing::Test {
  protected:
    explicit ComponentWorld(const TSessionKind& AKind = kLocalSession) : Kind(AKind) {
        Engine()->SetActive(false);
        Engine()->SetConfigPath(Folder.Path);
        Form = std::make_unique<platform::TComponent>(nullptr);
        Session = new TBVXSession(Form.get());
        Session->SetSessionName("Pages");
        Session->SetLoginUser("Administrator");
        Session->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        if (Kind.Remote) {
            Server = std::make_unique<TWorldServer>(ServerFolder.Path);
            OverTheWorldsSession(*Session);
        } else {
            testing::MakeDatabase(*Session, "Manual", Folder.Path + "Manual");
        }
        Database = new TBVXDatabase(Session);
        Database->SetDatabaseName("yor");
        Database->SetDatabase("Manual");
    }
    ~ComponentWorld() override {
        Form.reset();
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
        Server.reset();
    }

    // A session component of the world's kind: over a remote world, a remote
    // session on the world's server.
    void OverTheWorldsSession(TBVXSession& S) {
        if (!Kind.Remote) return;
        S.SetSessionType(TBVXSessionType::stRemote);
        S.SetRemotePort(Server->Port);
        S.SetRemotePing(false);
    }
    // Set, reading blocks of the world's fetch size once open: the block
    // read size sets it, and the dataset goes back to browsing at once.
    template <class D>
    D* Fetching(D* Set) {
        if (Kind.FetchSize <= 0) return Set;
        Set->AfterOpen = [Size = Kind.FetchSize,
                          Then = Set->AfterOpen](platform::TDataSet* Opened) {
            Opened->SetBlockReadSize(Size);
            Opened->SetBlockReadSize(0);
            if (Then) Then(Opened);
        };
        return Set;
    }

    // Runs Text in the database component's database; the rows affected.
    int32_t Run(const std::string& Text) {
        Database->Open();
        std::unique_ptr<TBVXStatementManager> S(
            Database->DatabaseManager()->PrepareStatement(Text));
        std::unique_ptr<TBVXCursor> C = S->Execute();
        return S->GetRowsAffected();
    }
    // The rows of a query in the same session.
    TSqlRows Query(const std::string& Text) {
        Database->Open();
        std::unique_ptr<TBVXStatementManager> S(
            Database->DatabaseManager()->PrepareStatement(Text));
        std::unique_ptr<TBVXCursor> C = S->Execute();
        if (!C) throw std::runtime_error("no result: " + Text);
        return RowsOf(*C);
    }
    // A table dataset on the form over Table of "yor".
    TTableDataSet* NewTable(const std::string& Table, const std::string& Index = "") {
        auto* T = new TTableDataSet(Form.get());
        T->SetSessionName("Pages");
        T->SetDatabaseName("yor");
        T->TableName = Table;
        T->IndexName = Index;
        return Fetching(T);
    }

    const TSessionKind Kind;
    testing::TNamedTempFolder Folder{"bvxcomponents"};
    testing::TNamedTempFolder ServerFolder{"bvxcomponentserver"};
    std::unique_ptr<TWorldServer> Server;
    std::unique_ptr<platform::TComponent> Form;
    TBVXSession* Session = nullptr;
    TBVXDatabase* Database = nullptr;
};

// A fixture of the world run once over each kind of session (TEST_P with
// INSTANTIATE_TEST_SUITE_P over kSessionKinds).
template <class Fixture>
class OverEachSession : public Fixture, public ::testing::WithParamInterface<TSessionKind> {
  protected:
    OverEachSession() : Fixture(this->GetParam()) {}
};

}  // namespace dbengine::component_world
