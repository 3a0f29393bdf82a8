// The world of the help database tests: a help folder in a temporary folder,
// the viewer's data components on a form with their session pointed at it,
// the database made there by the repository's script through that session,
// the fixture manual's rows, and a second session that reads back what the
// first one wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/catalog.h"
#include "help/viewerdata.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/help_manual.h"

namespace help::manual_world {

using TRows = std::vector<std::string>;  // one text per row, values joined by "|"

// Every row of an open dataset from its current position, NULL as "NULL".
inline TRows RowsOf(platform::TDataSet& D) {
    TRows All;
    for (D.First(); !D.Eof(); D.Next()) {
        std::string Row;
        for (int32_t i = 0; i < D.FieldCount(); ++i) {
            if (i > 0) Row += "|";
            const platform::TField* F = D.Fields()[i];
            Row += F->IsNull() ? "NULL" : F->AsString();
        }
        All.push_back(Row);
    }
    return All;
}

// The fixture manual: book APP (a developer book) with two chapters, one of
// them with two pages; book CO (the company's) whose chapter code frmMain
// also occurs in APP; book HID (a developer book no filter shows) with a
// chapter that is not a developer entry.
inline const std::vector<testing::TEntryRow>& FixtureEntries() {
    static const std::vector<testing::TEntryRow> kRows = {
        {1, "APP", "", "", 0, "Application", "1", true},
        {2, "APP", "frmMain", "", 1, "Main window", "1", true},
        {3, "APP", "frmMain", "btnOK", 2, "OK button", "2", true},
        {4, "APP", "frmMain", "edName", 2, "Name field", "1", true},
        {5, "APP", "frmOther", "", 1, "Other window", "2", false},
        {6, "CO", "", "", 0, "Company notes", "2", false},
        {7, "CO", "frmMain", "", 6, "Company main", "NULL", false},
        {8, "CO", "frmMain", "btnOK", 7, "Company OK", "1", false},
        {9, "HID", "", "", 0, "Hidden book", "3", true},
        {10, "HID", "c", "", 9, "Orphan chapter", "1", false},
    };
    return kRows;
}

// The rows of Text as a second session reads them from the help folder
// Folder: the session, its database and Reader are made on Owner at the
// first call.
inline TRows ReadBackRows(platform::TComponent& Owner, const std::string& Folder,
                          dbengine::TBVXQuery*& Reader, const std::string& Text) {
    if (!Reader) {
        auto* Session = new dbengine::TBVXSession(&Owner);
        Session->SetSessionName("reader");
        SetViewerSessionSettings(*Session);
        Session->SetLocalConfigPath(Folder);
        auto* Database = new dbengine::TBVXDatabase(Session);
        Database->SetDatabaseName("seen");
        Database->SetDatabase("Manual");
        Reader = new dbengine::TBVXQuery(&Owner);
        Reader->SetSessionName("reader");
        Reader->SetDatabaseName("seen");
    }
    Reader->Close();
    Reader->SetSQLText(Text);
    Reader->Open();
    TRows Rows = RowsOf(*Reader);
    Reader->Close();
    return Rows;
}

// Raises the version of the catalog file Catalog past the engine's own: its
// image (not enciphered, the database is made without EncryptedCatalog)
// follows the file's 56 header bytes and starts with the version.
inline void StampNewerCatalog(const std::filesystem::path& Catalog) {
    std::fstream File(Catalog, std::ios::binary | std::ios::in | std::ios::out);
    int64_t Version = 0;
    File.seekg(56);
    File.read(reinterpret_cast<char*>(&Version), sizeof Version);
    ASSERT_EQ(Version, dbengine::BVX_CATALOG_VERSION);
    ++Version;
    File.seekp(56);
    File.write(reinterpret_cast<const char*>(&Version), sizeof Version);
}

class ManualWorld : public ::testing::Test {
  protected:
    ManualWorld() {
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
        Form = std::make_unique<platform::TComponent>(nullptr);
        Data = std::make_unique<TViewerData>(Form.get());
        Data->SetFolder(Folder.Path);
        testing::RunManualScript(*Data->yorSession, HM_MANUAL_SQL);
        for (const testing::TEntryRow& Row : FixtureEntries())
            Data->yorDB->Execute(testing::InsertEntrySQL(Row));
        const char* kDocuments[][3] = {
            {"3", "!", "developer text of the OK button"},
            {"3", "&", "company text of the OK button"},
            {"3", "alice", "personal text of alice"},
            {"3", "bob", "personal text of bob"},
            {"4", "!", "developer text of the name field"},
            {"8", "bob", "bob on the company button"},
        };
        for (const auto& D : kDocuments)
            Data->yorDB->Execute(testing::InsertDocumentSQL(std::stoi(D[0]), D[1], D[2]));
    }
    ~ManualWorld() override {
        Form.reset();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(false);
    }

    // The rows of Text as a second session reads them.
    TRows ReadBack(const std::string& Text) {
        return ReadBackRows(*Form, Folder.Path, Reader, Text);
    }
    // The rows of Text through the viewer's general-purpose query.
    TRows Query(const std::string& Text) {
        Data->RunGeneralQuery(Text);
        TRows Rows = RowsOf(*Data->gpQry);
        Data->gpQry->Close();
        return Rows;
    }

    dbengine::testing::TNamedTempFolder Folder{"helpmanual"};
    std::unique_ptr<platform::TComponent> Form;
    std::unique_ptr<TViewerData> Data;
    dbengine::TBVXQuery* Reader = nullptr;
};

}  // namespace help::manual_world
