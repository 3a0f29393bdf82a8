// The remote database and store managers: each operation one request of the
// remote session's request cycle.
#include "dbengine/net/remotedatabase.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/remotestatements.h"

namespace dbengine {

namespace {

// Prepares Text on the server into a new Manager (made with handle 0, so
// that it frees nothing until the reply gave it one) whose parameter list
// loads from the reply.
template <class C, class M>
M* Prepare(TBVXRemoteDatabaseManager& Database, const std::string& Text) {
    // Until release at the end, the unique_ptr owns the new manager, so a failed preparation
    // destroys it and the caller never sees a half-made one.
    auto Manager = std::make_unique<M>(&Database, 0);
    Manager->AfterConstruction();
    C Call;
    Call.Database = Database.ServerHandle;
    Call.Text = Text;
    // Params is lent to the call as a plain pointer and the reply fills it in place, so Manager
    // has to stay alive until Perform has returned.
    Call.Params = Manager->Params.get();
    try {
        Database.Session->Perform(Call, Text);
    } catch (...) {
        // Perform can fail after the handle was read, for example while the parameter list loads.
        // Handing the handle over before the rethrow lets Manager, destroyed as the exception
        // leaves, free the server's object too. If no handle arrived, nothing is freed.
        Manager->ServerHandle = Call.Handle;
        throw;
    }
    Manager->ServerHandle = Call.Handle;
    // From here the caller holds the plain pointer and is the one to free it; a manager still in
    // the database's table at Close is freed there.
    return Manager.release();
}

// A request that carries only the server's handle of a database or store.
template <class C>
void HandleRequest(TBVXRemoteSessionManager& Session, int32_t Handle) {
    // C needs no more than a Handle field. Nothing is returned from the reply, so success is
    // simply that Perform did not throw.
    C Call;
    Call.Handle = Handle;
    Session.Perform(Call);
}

}  // namespace

// ---- TBVXRemoteDatabaseManager ---------------------------------------------------

TBVXRemoteDatabaseManager::TBVXRemoteDatabaseManager(TBVXRemoteSessionManager* ASession,
                                                     int32_t AServerHandle)
    : Session(ASession), ServerHandle(AServerHandle) {}

// Close is called here because Session and ServerHandle still exist at this point; by the time the
// base destructor runs, these members are gone.
TBVXRemoteDatabaseManager::~TBVXRemoteDatabaseManager() {
    try {
        Close(false);
    } catch (...) {
        // A destructor passes nothing on.
    }
}

std::unique_ptr<TBVXCursor> TBVXRemoteDatabaseManager::OpenTable(const std::string& SchemaName,
                                                                 const std::string& TableName,
                                                                 bool Exclusive, bool ReadOnly) {
    TBVXOpenTableCall Call;
    Call.Database = ServerHandle;
    Call.SchemaName = SchemaName;
    Call.TableName = TableName;
    Call.ReadOnly = ReadOnly;
    Call.Exclusive = Exclusive;
    // The cursor's lists are read straight into it. Until the reply is read
    // it has no server handle and frees nothing there; once it has one, a
    // failure afterwards frees the server's cursor with it.
    auto Cursor = std::make_unique<TBVXRemoteCursor>(this, 0, TableName, ReadOnly, Exclusive);
    // The call keeps hold of the cursor's lists, so the cursor is created before the request and
    // must outlive Perform.
    Call.AttachCursorLists(*Cursor);
    try {
        Session->Perform(Call, TableName);
    } catch (...) {
        Cursor->ServerHandle = Call.Cursor;
        throw;
    }
    Cursor->ServerHandle = Call.Cursor;
    // Either side can make the cursor read-only: a table asked for with ReadOnly false still
    // becomes read-only when the server answers true. The server can never lift a restriction the
    // caller asked for.
    Cursor->ReadOnly = ReadOnly || Call.CursorReadOnly;
    // Ready needs the lists and the server handle in place, so it comes last. Its second argument
    // is false for servers before 2.03, and the cursor then builds its cursor columns itself.
    Cursor->Ready(Call.State, Session->ServerVersion >= BVX_PROTOCOL_2_03);
    return Cursor;
}

TBVXStatementManager* TBVXRemoteDatabaseManager::PrepareStatement(const std::string& Text) {
    return Prepare<TBVXPrepareStatementCall, TBVXRemoteStatementManager>(*this, Text);
}

TBVXProcedureManager* TBVXRemoteDatabaseManager::PrepareProcedure(const std::string& Name) {
    return Prepare<TBVXPrepareProcedureCall, TBVXRemoteProcedureManager>(*this, Name);
}

TBVXScriptManager* TBVXRemoteDatabaseManager::PrepareScript(const std::string& Text) {
    return Prepare<TBVXPrepareScriptCall, TBVXRemoteScriptManager>(*this, Text);
}

void TBVXRemoteDatabaseManager::StartTransaction(const std::vector<std::string>& Tables,
                                                 int32_t Timeout) {
    TBVXStartTransactionCall Call;
    Call.Database = ServerHandle;
    Call.Tables = Tables;
    Call.Option = Timeout;
    Session->Perform(Call);
}

void TBVXRemoteDatabaseManager::Commit(bool ForceFlush, bool KeepTransaction) {
    TBVXCommitTransactionCall Call;
    Call.Database = ServerHandle;
    // The two flags are told apart only by position: Flag1 is ForceFlush and Flag2 is
    // KeepTransaction. Swapping them would still compile.
    Call.Flag1 = ForceFlush;
    Call.Flag2 = KeepTransaction;
    Session->Perform(Call);
}

void TBVXRemoteDatabaseManager::Rollback() {
    HandleRequest<TBVXRollbackTransactionCall>(*Session, ServerHandle);
}

// ---- TBVXRemoteStoreManager -------------------------------------------------------

TBVXRemoteStoreManager::TBVXRemoteStoreManager(TBVXRemoteSessionManager* ASession,
                                               int32_t AServerHandle)
    : Session(ASession), ServerHandle(AServerHandle) {}

TBVXRemoteStoreManager::~TBVXRemoteStoreManager() {
    try {
        Close(false);
    } catch (...) {
        // A destructor passes nothing on.
    }
}

void TBVXRemoteStoreManager::ListFiles(const std::string& Pattern) {
    // Emptied before the request, so names from an earlier listing cannot mix with the new ones,
    // and a request that fails leaves an empty list.
    FilesList->Clear();
    TBVXListStoreFilesCall Call;
    Call.Store = ServerHandle;
    Call.Pattern = Pattern;
    Call.Files = FilesList.get();
    try {
        Session->Perform(Call);
    } catch (...) {
        // A list that did not read whole is no list.
        FilesList->Clear();
        throw;
    }
}

// Comes before ReadFile, whose request carries only the store handle and a count, so the server
// must already know the file. The size returned lets the caller size its buffer, which ReadFile
// does not grow.
int64_t TBVXRemoteStoreManager::BeginReadFile(const std::string& FileName) {
    TBVXBeginReadingFileCall Call;
    Call.Store = ServerHandle;
    Call.FileName = FileName;
    Session->Perform(Call, FileName);
    return Call.FileSize;
}

int32_t TBVXRemoteStoreManager::ReadFile(TBVXMemoryStream& Stream, int32_t Count) {
    TBVXReadFileCall Call;
    Call.Store = ServerHandle;
    Call.Wanted = Count;
    Session->Perform(Call);
    // Bytes left between the position and the end: size 100 at position 90 gives 10. A position
    // beyond the end gives 0, not a negative room.
    const int64_t Room = std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition());
    const auto Got = static_cast<int64_t>(Call.Data.size());
    // This test must stay ahead of the memcpy, which writes through a plain pointer with no bounds
    // of its own. With Count 16 and Room 10, a reply of 12 bytes passes the first comparison and
    // is refused by the second. A negative Count is taken as 0, so any byte at all is refused.
    if (Got > std::max(Count, 0) || Got > Room)
        RaiseError(TBVXErrorMessage::ObjectCorrupt, {"message", std::to_string(fcReadFileFromStore),
                                                     "the file's bytes exceed what was asked for"});
    if (Got > 0) {
        std::memcpy(Stream.Memory + Stream.GetPosition(), Call.Data.data(), Call.Data.size());
        Stream.SetPosition(Stream.GetPosition() + Got);
    }
    // The cast loses nothing, since Got was checked to be no larger than Count, itself an int32_t.
    return static_cast<int32_t>(Got);
}

void TBVXRemoteStoreManager::CancelReadFile() {
    HandleRequest<TBVXCancelReadingFileCall>(*Session, ServerHandle);
}

void TBVXRemoteStoreManager::EndReadFile() {
    HandleRequest<TBVXEndReadingFileCall>(*Session, ServerHandle);
}

// Names the file for the whole transfer; the WriteFile requests that follow carry only the store
// handle and their bytes.
void TBVXRemoteStoreManager::BeginWriteFile(const std::string& FileName) {
    TBVXBeginWritingFileCall Call;
    Call.Handle = ServerHandle;
    Call.Text = FileName;
    Session->Perform(Call, FileName);
}

int32_t TBVXRemoteStoreManager::WriteFile(TBVXMemoryStream& Stream, int32_t Count) {
    const int64_t Held = std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition());
    // Size 100, position 90 and Count 25 give 10. A negative Count, or a position beyond the end,
    // gives 0, and the request is then still sent, with no bytes.
    const auto Taken = static_cast<int32_t>(std::min<int64_t>(std::max(Count, 0), Held));
    TBVXWriteFileCall Call;
    Call.Store = ServerHandle;
    // The bytes are copied into the call, so the stream's position can move on before the request
    // is sent.
    Call.Data.assign(reinterpret_cast<const char*>(Stream.Memory + Stream.GetPosition()),
                     static_cast<size_t>(Taken));
    Stream.SetPosition(Stream.GetPosition() + Taken);
    Session->Perform(Call);
    // This is the server's count, while the stream moved by Taken; a caller that must know whether
    // everything was written compares the two.
    return Call.Written;
}

void TBVXRemoteStoreManager::CancelWriteFile() {
    HandleRequest<TBVXCancelWritingFileCall>(*Session, ServerHandle);
}

void TBVXRemoteStoreManager::EndWriteFile() {
    HandleRequest<TBVXEndWritingFileCall>(*Session, ServerHandle);
}

// Text1 is the existing name and Text2 the new one. A single store handle is sent, so both names
// belong to the same store.
void TBVXRemoteStoreManager::CopyFile(const std::string& FromName, const std::string& ToName) {
    TBVXCopyFileCall Call;
    Call.Handle = ServerHandle;
    Call.Text1 = FromName;
    Call.Text2 = ToName;
    Session->Perform(Call, FromName);
}

void TBVXRemoteStoreManager::RenameFile(const std::string& FromName, const std::string& ToName) {
    TBVXRenameFileCall Call;
    Call.Handle = ServerHandle;
    Call.Text1 = FromName;
    Call.Text2 = ToName;
    Session->Perform(Call, FromName);
}

void TBVXRemoteStoreManager::DeleteFile(const std::string& FileName) {
    TBVXDeleteFileCall Call;
    Call.Handle = ServerHandle;
    Call.Text = FileName;
    Session->Perform(Call, FileName);
}

}  // namespace dbengine
