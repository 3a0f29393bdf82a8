// The viewer's session, database, tables and queries.
#include "help/viewerdata.h"

#include "controls/routines.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/logfile.h"
#include "help/statements.h"
#include "platform/data/params.h"
#include "platform/system/sysutils.h"

namespace help {

namespace {

// The statement is gathered in a list of its own and handed over in one SetSQL call, so the query
// is never given half a text.
void SetLines(dbengine::TBVXQuery& Query, const TStatementLines& Lines) {
    platform::TStringList List;
    for (const std::string& Line : Lines) List.Add(Line);
    Query.SetSQL(List);
}

// Datasets find their session and database by these names and not by pointer, so the constants
// must be the same ones the constructor gives yorSession and yorDB. Returning T* keeps the
// concrete type for the caller's further settings.
template <class T>
T* Bound(T* DataSet, const char* Name) {
    DataSet->SetName(Name);
    DataSet->SetSessionName(VIEWER_SESSION_NAME);
    DataSet->SetDatabaseName(VIEWER_DATABASE_NAME);
    return DataSet;
}

// Name serves twice, as the component's name and as the table's name in the database; changing it
// changes which table is opened.
controls::TzuvTable* NewTable(platform::TComponent* Owner, const char* Name) {
    auto* Table = Bound(new controls::TzuvTable(Owner), Name);
    Table->SetTableName(Name);
    Table->SetAllowAutoOpen(true);
    Table->SetNullEmptyStrings(false);
    return Table;
}

dbengine::TBVXQuery* NewQuery(platform::TComponent* Owner, const char* Name) {
    auto* Query = Bound(new dbengine::TBVXQuery(Owner), Name);
    Query->SetRequestSensitive(true);
    return Query;
}

}  // namespace

void SetParamValues(dbengine::TBVXQuery& Query, const std::string& Name,
                    const platform::Variant& Value) {
    platform::TParams& Params = Query.Params();
    // The loop does not stop at the first match, so repeated names are all filled. The comparison
    // ignores case, and a name that matches nothing changes nothing and raises no error.
    for (int32_t i = 0; i < Params.Count(); ++i)
        if (platform::SameText(Params.Items(i)->Name(), Name)) Params.Items(i)->SetValue(Value);
}

void SetViewerSessionSettings(dbengine::TBVXSession& Session) {
    Session.SetSessionType(dbengine::TBVXSessionType::stLocal);
    Session.SetLoginUser(VIEWER_LOGIN_USER);
    Session.SetLoginPassword(VIEWER_LOGIN_PASSWORD);
    Session.SetLocalSignature(dbengine::BVX_DEFAULT_SIGNATURE);
    Session.SetLocalEncryptionPassword(dbengine::BVX_DEFAULT_ENCRYPTION_PASSWORD);
    Session.SetLocalLargeFileSupport(true);
    Session.SetLocalConfigName("BVXConfig");
    Session.SetLocalConfigExtension(".BVXCfg");
    Session.SetLocalLockExtension(".BVXLck");
    Session.SetLocalLogExtension(".BVXLog");
    Session.SetLocalMaxLogFileSize(1048576);
    // The set starts empty, so exactly the three categories of the loop are logged.
    dbengine::TBVXLogCategories Categories;
    for (auto Category : {dbengine::TBVXLogCategory::lcInformation,
                          dbengine::TBVXLogCategory::lcWarning, dbengine::TBVXLogCategory::lcError})
        dbengine::IncludeInSet(Categories, Category);
    Session.SetLocalLogCategories(Categories);
    Session.SetLocalCatalogName("BVXDatabase");
    Session.SetLocalCatalogExtension(".BVXCat");
    Session.SetLocalBackupExtension(".BVXBkp");
    Session.SetLocalUpdateExtension(".BVXUpd");
    Session.SetLocalTableExtension(".BVXTbl");
    Session.SetLocalTableIndexExtension(".BVXIdx");
    Session.SetLocalTableBlobExtension(".BVXBlb");
    Session.SetLocalTablePublishExtension(".BVXPbl");
}

// The session is made first because it becomes the owner of the database component. The datasets
// follow and are tied to both by name.
TViewerData::TViewerData(platform::TComponent* Owner) {
    yorSession = new dbengine::TBVXSession(Owner);
    yorSession->SetName("yorSession");
    yorSession->SetSessionName(VIEWER_SESSION_NAME);
    SetViewerSessionSettings(*yorSession);

    yorDB = new dbengine::TBVXDatabase(yorSession);
    yorDB->SetName("yorDB");
    yorDB->SetSessionName(VIEWER_SESSION_NAME);
    // Two different names: this one is what the datasets refer to, while SetDatabase names the
    // database inside the engine.
    yorDB->SetDatabaseName(VIEWER_DATABASE_NAME);
    yorDB->SetDatabase(MANUAL_DATABASE);

    Contents = NewTable(Owner, "Contents");
    Documents = NewTable(Owner, "Documents");
    Wanted = NewQuery(Owner, "Wanted");
    SetLines(*Wanted, ContextQueryLines());
    DocQry = NewQuery(Owner, "DocQry");
    SetLines(*DocQry, DocumentQueryLines());
    // Gets no text here; RunGeneralQuery supplies one for each run.
    gpQry = NewQuery(Owner, "gpQry");
    wsSQL = new controls::TzuvStringBank(Owner);
    wsSQL->SetName("wsSQL");
    for (const std::string& Line : WordSearchTemplateLines()) wsSQL->Items().Add(Line);
}

// Call this before the first statement runs, because that statement opens the session, which needs
// its folders by then.
void TViewerData::SetFolder(const std::string& Folder) {
    yorSession->SetLocalConfigPath(Folder);
    yorSession->SetLocalTempTablesPath(controls::GetTempDir());
}

void TViewerData::RunContextQuery(const std::string& Book, const std::string& Chapter,
                                  const std::string& Page) {
    Wanted->Close();
    // The preparation is kept between runs, so later calls only assign values and open again.
    if (!Wanted->Prepared()) Wanted->Prepare();
    SetParamValues(*Wanted, "_Book", platform::Variant(Book));
    SetParamValues(*Wanted, "_Chapter", platform::Variant(Chapter));
    SetParamValues(*Wanted, "_Page", platform::Variant(Page));
    Wanted->Open();
}

void TViewerData::RunDocumentQuery(int32_t DocID, const std::string& UserID) {
    DocQry->Close();
    // UserID is bound to the preparation. After a run for document 5 and user "ann", a call for
    // document 6 and user "bob" still reads with "ann" while the query stays prepared; only DocID
    // changes with each call.
    if (!DocQry->Prepared()) {
        DocQry->Prepare();
        SetParamValues(*DocQry, "UserID", platform::Variant(UserID));
    }
    SetParamValues(*DocQry, "DocID", platform::Variant(DocID));
    DocQry->Open();
}

// Each run replaces the previous text and rows, so a caller must finish reading gpQry before
// anything starts another run.
void TViewerData::RunGeneralQuery(const std::string& SQL) {
    gpQry->Close();
    gpQry->SetSQLText(SQL);
    gpQry->Open();
}

}  // namespace help
