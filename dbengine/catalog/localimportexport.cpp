// IMPORT TABLE and EXPORT TABLE of the local database manager: a text file
// of a local store read into a table, or a table written to one, through an
// internal cursor.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// The table the cursor shows.
TBVXVirtualTable& CursorTable(TBVXLocalCursor& Cursor) {
    // The cast has no runtime check, so callers must pass a cursor whose manager is a virtual
    // table manager. Both callers here get theirs from OpenInternalCursor.
    return *static_cast<TBVXVirtualTableManager*>(Cursor.Manager)->Table;
}

}  // namespace

// Returns what ImportRows returns, so false means the import stopped early without an error. The
// checks on the file name, the store, the file and the table all run before STARTED is reported,
// so an import refused by one of them is logged but reports no status. On leaving, the cursor goes
// first, then the read ends, then the store closes.
bool TBVXLocalDatabaseManager::ImportTable(const std::string& SchemaName,
                                           const std::string& TableName,
                                           const std::string& FileName,
                                           const std::string& StoreName,
                                           const TBVXTextTransferOptions& Options) {
    try {
        const std::string Operation = FormatText("IMPORT TABLE %s", {TableName});
        CheckStoreFileName(SessionManager->GetEngineSession(), StoreName, FileName);
        TBVXOpenedLocalStore Store(*SessionManager, StoreName);
        // The file is opened before the table, so a file that cannot be opened fails the import
        // before any cursor exists.
        Store.Local->BeginReadFile(FileName);
        // Ending and cancelling a read are the same; it ends in every case.
        struct TEndRead {
            TBVXLocalStoreManager* Local;
            // EndRead is declared after Store and so destroyed before it, while the store manager
            // that Local points to is still open.
            ~TEndRead() { Local->EndReadFile(); }
        } EndRead{Store.Local};
        std::unique_ptr<TBVXCursor> Opened = OpenInternalCursor(SchemaName, TableName, false);
        // Opened owns the cursor; Cursor and Table are only references into it and must not be
        // used after it is gone.
        auto& Cursor = static_cast<TBVXLocalCursor&>(*Opened);
        Cursor.Manager->CheckReadOnly(Operation);
        TBVXVirtualTable& Table = CursorTable(Cursor);
        CheckNotSystemFor(*this, Table);
        SessionManager->ReportImportStatus(BVX_STATUS_STARTED, Table);
        bool Completed = false;
        try {
            Completed = Cursor.ImportRows(Store.File(), Options.Columns, Options.MaxRows,
                                          Options.Headers, Options.FalseText, Options.TrueText,
                                          Options.DecimalChar, Options.PMText, Options.AMText,
                                          Options.TimeFormat, Options.DateFormat, Options.QuoteChar,
                                          Options.DelimiterChar, Options.Format, Options.Encoding);
        } catch (...) {
            SessionManager->ReportImportStatus(BVX_STATUS_INCOMPLETE, Table);
            throw;
        }
        // This report stands outside the inner try. If it throws, the handler above does not add a
        // second closing status.
        SessionManager->ReportImportStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                           Table);
        return Completed;
    } catch (const std::exception& Error) {
        // Only failures derived from std::exception are logged. The plain throw passes on the same
        // exception object with its type intact.
        SessionManager->LogError(Error, fcImportTableFromFile);
        throw;
    }
}

// Follows the same path as ImportTable, but makes the file last: the name is checked, the store
// opened and the cursor opened before BeginWriteFile runs. A table that cannot be opened therefore
// leaves no new file behind. The result is false when ExportRows stopped early, and the file is
// then deleted.
bool TBVXLocalDatabaseManager::ExportTable(const std::string& SchemaName,
                                           const std::string& TableName,
                                           const std::string& FileName,
                                           const std::string& StoreName,
                                           const TBVXTextTransferOptions& Options) {
    try {
        CheckStoreFileName(SessionManager->GetEngineSession(), StoreName, FileName);
        TBVXOpenedLocalStore Store(*SessionManager, StoreName);
        std::unique_ptr<TBVXCursor> Opened = OpenInternalCursor(SchemaName, TableName, true);
        auto& Cursor = static_cast<TBVXLocalCursor&>(*Opened);
        TBVXVirtualTable& Table = CursorTable(Cursor);
        SessionManager->ReportExportStatus(BVX_STATUS_STARTED, Table);
        bool Completed = false;
        try {
            // Creating the file belongs inside the inner try, so that a failure here is also
            // followed by INCOMPLETE. CancelWriteFile in the handler then does nothing, because
            // the store manager marks a write as running only once the file has been created.
            Store.Local->BeginWriteFile(FileName);
            Completed = Cursor.ExportRows(Store.File(), Options.Columns, Options.MaxRows,
                                          Options.Headers, Options.FalseText, Options.TrueText,
                                          Options.DecimalChar, Options.PMText, Options.AMText,
                                          Options.TimeFormat, Options.DateFormat, Options.QuoteChar,
                                          Options.DelimiterChar, Options.Format, Options.Encoding);
            // A stopped export keeps no file.
            if (Completed)
                Store.Local->EndWriteFile();
            else
                Store.Local->CancelWriteFile();
        } catch (...) {
            try {
                // Closes and deletes the partly written file. It has its own try because an
                // exception from the clean-up would otherwise replace the export's failure and
                // skip the status report below.
                Store.Local->CancelWriteFile();
            } catch (...) {  // the export's own failure is the one reported
            }
            SessionManager->ReportExportStatus(BVX_STATUS_INCOMPLETE, Table);
            throw;
        }
        // By now the file is closed and kept, or deleted, so DONE is reported for a finished file.
        // A failure of this report no longer reaches the handler that would cancel the write.
        SessionManager->ReportExportStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                           Table);
        return Completed;
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcExportTableToFile);
        throw;
    }
}

}  // namespace dbengine
