// The viewer's data components: the values its form gives them, the first
// statement opening the session, parameters that occur twice, and entries
// made through the tables as the viewer makes its automatic ones, read back
// through a second session.
#include "help/viewerdata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/routines.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/tests/manual_world.h"
#include "platform/data/params.h"

namespace help {
namespace viewerdata_test {
namespace {

using manual_world::ManualWorld;
using manual_world::TRows;

// Builds the components on a bare owner with no folder set and no statement run, so what is
// checked up to SetFolder is what the constructor alone assigned.
TEST(ViewerData, TheComponentsAsTheFormSetsThem) {
    platform::TComponent Form(nullptr);
    TViewerData Data(&Form);
    dbengine::TBVXSession& S = *Data.yorSession;
    EXPECT_EQ(S.SessionName, "yor");
    EXPECT_EQ(S.LoginUser, "Administrator");
    EXPECT_EQ(S.LoginPassword, "Kwplantern");
    EXPECT_EQ(S.LocalSignature, "BrevantixCore");
    EXPECT_EQ(S.LocalEncryptionPassword, "mossyharbor");
    EXPECT_TRUE(S.LocalLargeFileSupport);
    // Name and extension are compared as one joined string, here and for the catalog.
    EXPECT_EQ(S.LocalConfigName + S.LocalConfigExtension, "BVXConfig.BVXCfg");
    EXPECT_EQ(S.LocalCatalogName + S.LocalCatalogExtension, "BVXDatabase.BVXCat");
    // Eight extensions joined in the order lock, log, backup, update, table, index, blob, publish.
    // The operands and the expected text must keep the same order, and a failure shows the whole
    // string rather than the one that differs.
    EXPECT_EQ(S.LocalLockExtension + S.LocalLogExtension + S.LocalBackupExtension +
                  S.LocalUpdateExtension + S.LocalTableExtension + S.LocalTableIndexExtension +
                  S.LocalTableBlobExtension + S.LocalTablePublishExtension,
              ".BVXLck.BVXLog.BVXBkp.BVXUpd.BVXTbl.BVXIdx.BVXBlb.BVXPbl");
    // 1048576 is 1024 * 1024.
    EXPECT_EQ(S.LocalMaxLogFileSize, 1048576);
    // This has to stay ahead of anything that runs a statement or opens a table, since either
    // would connect the session.
    EXPECT_FALSE(S.Connected()) << "nothing opens the session before the first statement";
    EXPECT_EQ(Data.yorDB->DatabaseName(), "yor");
    EXPECT_EQ(Data.yorDB->Database(), "Manual");
    for (controls::TzuvTable* T : {Data.Contents, Data.Documents}) {
        SCOPED_TRACE(T->TableName());
        EXPECT_EQ(T->Name(), T->TableName());
        EXPECT_TRUE(T->AllowAutoOpen());
        EXPECT_TRUE(T->RTrimStrings());
        // The last test of the file shows the cost of the other setting: an empty _Page is stored
        // as NULL and the entry drops out of the context query.
        EXPECT_FALSE(T->NullEmptyStrings()) << "empty codes stay empty text";
        EXPECT_EQ(T->SessionName(), "yor");
        EXPECT_EQ(T->DatabaseName(), "yor");
    }
    for (dbengine::TBVXQuery* Q : {Data.Wanted, Data.DocQry, Data.gpQry}) {
        SCOPED_TRACE(Q->Name());
        EXPECT_TRUE(Q->RequestSensitive());
        EXPECT_EQ(Q->SessionName(), "yor");
    }
    // Both sides come from the same line functions, so this checks that each query holds its own
    // statement, not that the SQL is right.
    EXPECT_EQ(Data.Wanted->SQL().Text(), LinesText(ContextQueryLines()));
    EXPECT_EQ(Data.DocQry->SQL().Text(), LinesText(DocumentQueryLines()));
    EXPECT_EQ(Data.wsSQL->GetText(), LinesText(WordSearchTemplateLines()));
    Data.SetFolder("/srv/help/");
    EXPECT_EQ(S.LocalConfigPath, "/srv/help/");
    // Temporary tables go to the temp directory and do not follow the help folder.
    EXPECT_EQ(S.LocalTempTablesPath, controls::GetTempDir());
}

// Adds to the manual fixture a writer that goes through the viewer's tables and a reader that goes
// through its context query. ReadBack gives the third view, of what was really stored.
class Viewer : public ManualWorld {
  protected:
    // Inserts an entry through Table as the viewer's automatic creation does,
    // with its page text through Documents; the new `_ID`.
    int32_t CreateEntry(controls::TzuvTable& Table, const std::string& Book,
                        const std::string& Chapter, const std::string& Page, int32_t Link,
                        const std::string& Path) {
        Table.Insert();
        Table.FieldByName("_Book")->SetAsString(Book);
        Table.FieldByName("_Chapter")->SetAsString(Chapter);
        Table.FieldByName("_Page")->SetAsString(Page);
        Table.FieldByName("_Link")->SetAsInteger(Link);
        Table.FieldByName("_Title")->SetAsString(Path);
        Table.FieldByName("_Sort")->SetAsInteger(0);
        Table.FieldByName("_Developer")->SetAsBoolean(true);
        Table.Post();
        // The caller never sets _ID, so it is read only after Post, from the row just stored.
        const int32_t ID = Table.FieldByName("_ID")->AsInteger();
        // The entry must be posted before its page text, because the document row refers to it by
        // that _ID.
        Data->Documents->Insert();
        Data->Documents->FieldByName("_fkContents")->SetAsInteger(ID);
        Data->Documents->FieldByName("_Document")
            ->SetAsString(std::string(PAGE_FORMAT_HEADER) + "<div>Auto created " + Path + "</div>");
        Data->Documents->FieldByName("_fkUser")->SetAsString(DEVELOPER_LAYER_CODE);
        Data->Documents->Post();
        return ID;
    }
    // Returns the titles of the rows found, not their _ID values, in the order the query delivers
    // them.
    TRows ContextIDs(const std::string& Book, const std::string& Chapter, const std::string& Page) {
        Data->RunContextQuery(Book, Chapter, Page);
        TRows IDs;
        for (Data->Wanted->First(); !Data->Wanted->Eof(); Data->Wanted->Next())
            IDs.push_back(Data->Wanted->FieldByName("_Title")->AsString());
        return IDs;
    }
};

TEST_F(Viewer, EveryParameterOfANameGetsTheValue) {
    Data->RunContextQuery("APP", "frmMain", "btnOK");
    std::vector<std::string> Chapters;
    platform::TParams& P = Data->Wanted->Params();
    // Goes by index because each occurrence of a name is an item of its own. A value that reached
    // only one of the two _Chapter items would leave the other without "frmMain".
    for (int32_t i = 0; i < P.Count(); ++i)
        if (P.Items(i)->Name() == "_Chapter") Chapters.push_back(P.Items(i)->AsString());
    EXPECT_EQ(Chapters, (std::vector<std::string>{"frmMain", "frmMain"}));
    EXPECT_TRUE(Data->Wanted->Prepared());
}

TEST_F(Viewer, CreatedEntriesKeepEmptyCodesAndAreFoundAgain) {
    // Book, chapter and page are made in that order, since each _ID returned becomes the _Link of
    // the next level.
    const int32_t Book = CreateEntry(*Data->Contents, "NEW", "", "", 0, "NEW");
    const int32_t Chapter = CreateEntry(*Data->Contents, "NEW", "frmA", "", Book, "NEW*frmA");
    // The blank after "pnl" is deliberate: code and title must both come back without it.
    CreateEntry(*Data->Contents, "NEW", "frmA", "pnl ", Chapter, "NEW*frmA*pnl ");
    EXPECT_EQ(
        ReadBack("SELECT _Book, _Chapter, _Page, _Title, _Developer FROM Contents WHERE "
                 "_Book = 'NEW' ORDER BY _ID"),
        (TRows{"NEW|||NEW|True", "NEW|frmA||NEW*frmA|True", "NEW|frmA|pnl|NEW*frmA*pnl|True"}))
        << "changed codes are trimmed, empty ones stay empty text";
    // Asks the engine about NULL directly instead of relying on how a NULL would look in the
    // joined rows above. The count covers the whole table, fixture entries included.
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents WHERE _Chapter IS NULL OR _Page IS NULL"),
              TRows{"0"});
    EXPECT_EQ(ReadBack("SELECT _fkUser, _Document FROM Documents WHERE _fkContents = " +
                       std::to_string(Chapter)),
              TRows{"!|<!Lettrix_Format V=610/><div>Auto created NEW*frmA</div>"});
    // The trimmed code finds the page, and the result also holds the levels above it: book,
    // chapter, page.
    EXPECT_EQ(ContextIDs("NEW", "frmA", "pnl"), (TRows{"NEW", "NEW*frmA", "NEW*frmA*pnl"}));

    // An edit that writes an empty code: a table that stores NULL for it
    // makes the entry one the context query cannot find any more (an
    // insert gets the columns' default, empty text).
    auto* Nulling = new controls::TzuvTable(Form.get());
    // Same session, database and table as the viewer's Contents. NullEmptyStrings is not set here,
    // so the second case rests on the table class having it on by default.
    Nulling->SetSessionName(VIEWER_SESSION_NAME);
    Nulling->SetDatabaseName(VIEWER_DATABASE_NAME);
    Nulling->SetTableName("Contents");
    // Both passes edit entry 5, the second starting from the row the first one left.
    for (controls::TzuvTable* T : {Data->Contents, Nulling}) {
        const bool Kept = T == Data->Contents;
        SCOPED_TRACE(Kept ? "the viewer's Contents" : "NullEmptyStrings on");
        T->Open();
        // Must be an ASSERT: without the key found, the edit below would change whichever row is
        // current.
        ASSERT_TRUE(T->FindKey({platform::Variant(5)}));
        T->Edit();
        T->FieldByName("_Page")->SetAsString("");
        T->FieldByName("_Title")->SetAsString("Other window ");
        T->Post();
        // The first column is the IS NULL test itself, so "True" means NULL was stored. The title
        // loses its trailing blank in both cases.
        EXPECT_EQ(ReadBack("SELECT _Page IS NULL, _Title FROM Contents WHERE _ID = 5"),
                  TRows{Kept ? "False|Other window" : "True|Other window"});
        // In SQL a comparison of NULL with '' is not true, so after the second pass only
        // "Application" is left.
        EXPECT_EQ(ContextIDs("APP", "frmOther", ""),
                  Kept ? (TRows{"Application", "Other window"}) : TRows{"Application"});
    }
}

}  // namespace
}  // namespace viewerdata_test
}  // namespace help
