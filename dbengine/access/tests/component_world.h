// The world of the database component and dataset tests: the engine on a
// fresh configuration folder, a session component logged in as the
// administrator on a form, the database "Manual" made in it, a database
// component "yor" over it, SQL run through that component's database
// manager, and a dataset that opens a table of it by name.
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

class ComponentWorld : public ::testing::Test {
  protected:
    ComponentWorld() {
        Engine()->SetActive(false);
        Engine()->SetConfigPath(Folder.Path);
        Form = std::make_unique<platform::TComponent>(nullptr);
        Session = new TBVXSession(Form.get());
        Session->SetSessionName("Pages");
        Session->SetLoginUser("Administrator");
        Session->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        testing::MakeDatabase(*Session, "Manual", Folder.Path + "Manual");
        Database = new TBVXDatabase(Session);
        Database->SetDatabaseName("yor");
        Database->SetDatabase("Manual");
    }
    ~ComponentWorld() override {
        Form.reset();
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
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
        return T;
    }

    testing::TNamedTempFolder Folder{"bvxcomponents"};
    std::unique_ptr<platform::TComponent> Form;
    TBVXSession* Session = nullptr;
    TBVXDatabase* Database = nullptr;
};

}  // namespace dbengine::component_world
