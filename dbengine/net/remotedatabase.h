// The remote database and store managers: thin proxies of a database or a
// store a remote session opened on the server, holding the server's handle
// and turning each operation into one request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/storefiles.h"

namespace dbengine {

class TBVXRemoteSessionManager;

// TBVXRemoteDatabaseManager: one database open on the server.
//
// Ownership: Session is borrowed (it owns this manager through its Databases
// table).
// Threading and failures: those of the session's request cycle.
class TBVXRemoteDatabaseManager : public TBVXDatabaseManager {
  public:
    TBVXRemoteDatabaseManager(TBVXRemoteSessionManager* ASession, int32_t AServerHandle);
    // Close, then the base.
    ~TBVXRemoteDatabaseManager() override;

    TBVXRemoteSessionManager* Session = nullptr;
    int32_t ServerHandle = 0;

    // 123: a TBVXRemoteCursor with the server's lists and first state, in
    // this database's cursor table.
    std::unique_ptr<TBVXCursor> OpenTable(const std::string& SchemaName,
                                          const std::string& TableName, bool Exclusive,
                                          bool ReadOnly) override;
    // 250, 260, 360: a remote statement, procedure or script with the
    // server's handle and parameter list, in this database's table for its
    // kind (the caller frees it; Close frees those still there).
    TBVXStatementManager* PrepareStatement(const std::string& Text) override;
    TBVXProcedureManager* PrepareProcedure(const std::string& Name) override;
    TBVXScriptManager* PrepareScript(const std::string& Text) override;
    // 40: the table names, and the time-out for servers of 2.03 on.
    void StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout) override;
    void Commit(bool ForceFlush, bool KeepTransaction) override;  // 41
    void Rollback() override;                                     // 42
};

// TBVXRemoteStoreManager: one store open on the server. The server keeps
// the open file between the requests of a transfer; the client keeps none.
class TBVXRemoteStoreManager : public TBVXStoreManager {
  public:
    TBVXRemoteStoreManager(TBVXRemoteSessionManager* ASession, int32_t AServerHandle);
    ~TBVXRemoteStoreManager() override;

    TBVXRemoteSessionManager* Session = nullptr;
    int32_t ServerHandle = 0;

    // 401: FilesList emptied, then loaded from the reply.
    void ListFiles(const std::string& Pattern) override;
    int64_t BeginReadFile(const std::string& FileName) override;  // 402: the size
    // 403: the bytes the server read go into Stream's buffer at its position
    // (the caller sizes it; the stream is not grown); their count. A reply
    // with more bytes than were asked for, or than the buffer holds, is
    // refused as corrupt.
    int32_t ReadFile(TBVXMemoryStream& Stream, int32_t Count) override;
    void CancelReadFile() override;                             // 404
    void EndReadFile() override;                                // 405
    void BeginWriteFile(const std::string& FileName) override;  // 406
    // 407: Count bytes from Stream's position (as far as it holds them);
    // the server's count written.
    int32_t WriteFile(TBVXMemoryStream& Stream, int32_t Count) override;
    void CancelWriteFile() override;                                                   // 408
    void EndWriteFile() override;                                                      // 409
    void CopyFile(const std::string& FromName, const std::string& ToName) override;    // 410
    void RenameFile(const std::string& FromName, const std::string& ToName) override;  // 411
    void DeleteFile(const std::string& FileName) override;                             // 412
};

}  // namespace dbengine
