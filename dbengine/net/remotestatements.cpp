// The remote statement, procedure and script managers: each operation one
// request of the remote session's request cycle.
#include "dbengine/net/remotestatements.h"

#include <utility>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/params.h"
#include "dbengine/net/commsstream.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/requests.h"

namespace dbengine {

namespace {

// The run's Want flags from a prepared object's options.
TBVXWantFlags WantOf(const TBVXPreparedManager& Prepared) {
    TBVXWantFlags Want;
    Want.Progress = Prepared.ReportProgress;
    Want.StatusMessages = Prepared.ReportStatusMessages;
    Want.LogMessages = Prepared.ReportLogMessages;
    return Want;
}

// Sends a run and reads its reply; the session's progress run is open
// around the wait when Progress, and ended also when the run fails. The
// server answers a run that this client stopped from a progress call-back
// with the failure of that stop: the run then ends quietly, with nothing
// more to take, as a local run that is told to stop does.
template <class C>
void PerformRun(TBVXRemoteSessionManager& Session, C& Call, bool Progress) {
    if (!Progress) {
        Session.Perform(Call);
        return;
    }
    Session.RunStopped = false;
    Session.ProgressStart();
    try {
        Session.Perform(Call);
    } catch (const EBVXException& E) {
        Session.ProgressFinish();
        if (Session.RunStopped && E.ErrorCode == BVX_MESSAGE_OTHER_ERROR) return;
        throw;
    } catch (...) {
        Session.ProgressFinish();
        throw;
    }
    Session.ProgressFinish();
}

// A run whose reply may carry a result cursor. The cursor is made before
// the reply is read so that its lists load straight into it; until the
// reply gave it a handle it frees nothing on the server, and once it has
// one a failure afterwards frees the server's cursor with it.
template <class C, class Run>
std::unique_ptr<TBVXCursor> RunForCursor(TBVXRemoteDatabaseManager& Database, C& Call, Run&& Send) {
    auto Cursor = std::make_unique<TBVXRemoteCursor>(&Database, 0, std::string(), false, false);
    Call.Result.AttachCursor(*Cursor);
    try {
        Send();
    } catch (...) {
        Cursor->ServerHandle = Call.Result.Handle;
        throw;
    }
    if (Call.Result.Handle == 0) return nullptr;
    Cursor->ServerHandle = Call.Result.Handle;
    Cursor->Name = Call.Result.Name;
    Cursor->ReadOnly = Call.Result.ReadOnly;
    Cursor->Exclusive = Call.Result.SecondCursor;
    Cursor->Ready(Call.Result.State, true);
    return Cursor;
}

// The free request of a statement, procedure or script: nothing is sent to
// a session that is gone or disconnected, or whose lock cannot be had, and
// no failure passes on.
template <class C>
void FreeOnServer(TBVXRemoteDatabaseManager* Database, int32_t Handle) {
    try {
        if (!Database || !Database->Session || Handle == 0) return;
        TBVXRemoteSessionManager& S = *Database->Session;
        if (!S.ResourcesCreated || !S.Connected || !S.LoggedIn) return;
        C Call;
        Call.Handle = Handle;
        S.Perform(Call);
    } catch (...) {
        // Freeing never raises.
    }
}

// Takes a prepared object out of its database's table.
void Unregister(TBVXHandleObjects* Table, TBVXHandleObject* Object) {
    try {
        if (Table && Table->GetObject(Object->Handle) == Object) Table->Remove(Object, false);
    } catch (...) {
        // A destructor passes nothing on.
    }
}

}  // namespace

// ---- TBVXRemoteStatementManager --------------------------------------------------

TBVXRemoteStatementManager::TBVXRemoteStatementManager(TBVXRemoteDatabaseManager* ADatabase,
                                                       int32_t AServerHandle)
    : Database(ADatabase), ServerHandle(AServerHandle) {
    Database->Statements->Add(this, false);
}

TBVXRemoteStatementManager::~TBVXRemoteStatementManager() {
    Unregister(Database->Statements.get(), this);
    FreeOnServer<TBVXFreeStatementCall>(Database, ServerHandle);
}

std::unique_ptr<TBVXParamValues> TBVXRemoteStatementManager::CreateParams() {
    return std::make_unique<TBVXParamValues>();
}

int32_t TBVXRemoteStatementManager::GetExecutionTime() {
    return ExecutionTime;
}

bool TBVXRemoteStatementManager::GetSensitive() {
    return Sensitive;
}

void TBVXRemoteStatementManager::GetPlan(std::string& Text) {
    Text = Plan;
}

int32_t TBVXRemoteStatementManager::GetRowsAffected() {
    return RowsAffected;
}

std::unique_ptr<TBVXCursor> TBVXRemoteStatementManager::Execute() {
    TBVXExecuteStatementCall Call;
    Call.Statement = ServerHandle;
    Call.RequestSensitive = RequestSensitive;
    Call.Constrained = Constrained;
    Call.RequestFlag3 = RequestPlan;
    Call.Want = WantOf(*this);
    Call.Params = Params.get();
    Call.OutParams = Params.get();
    std::unique_ptr<TBVXCursor> Result = RunForCursor(
        *Database, Call, [&] { PerformRun(*Database->Session, Call, Call.Want.Progress); });
    Sensitive = Call.Sensitive;
    Plan = Call.Plan;
    RowsAffected = Call.RowsAffected;
    ExecutionTime = Call.ExecutionTime;
    return Result;
}

// ---- TBVXRemoteProcedureManager --------------------------------------------------

TBVXRemoteProcedureManager::TBVXRemoteProcedureManager(TBVXRemoteDatabaseManager* ADatabase,
                                                       int32_t AServerHandle)
    : Database(ADatabase), ServerHandle(AServerHandle) {
    Database->Procedures->Add(this, false);
}

TBVXRemoteProcedureManager::~TBVXRemoteProcedureManager() {
    Unregister(Database->Procedures.get(), this);
    FreeOnServer<TBVXFreeProcedureCall>(Database, ServerHandle);
}

std::unique_ptr<TBVXParamValues> TBVXRemoteProcedureManager::CreateParams() {
    return std::make_unique<TBVXParamValues>();
}

int32_t TBVXRemoteProcedureManager::GetExecutionTime() {
    return ExecutionTime;
}

std::unique_ptr<TBVXCursor> TBVXRemoteProcedureManager::Execute() {
    TBVXExecuteProcedureCall Call;
    Call.Procedure = ServerHandle;
    Call.Want = WantOf(*this);
    Call.Params = Params.get();
    Call.OutParams = Params.get();
    // A server older than 1.06 sends no time: the last one stays.
    Call.ExecutionTime = ExecutionTime;
    TBVXRemoteSessionManager& Session = *Database->Session;
    // The Want flags reach only servers of 1.02 on; so does the progress.
    const bool Progress = Call.Want.Progress && Session.ServerVersion >= BVX_PROTOCOL_1_02;
    std::unique_ptr<TBVXCursor> Result =
        RunForCursor(*Database, Call, [&] { PerformRun(Session, Call, Progress); });
    ExecutionTime = Call.ExecutionTime;
    return Result;
}

// ---- TBVXRemoteScriptManager -----------------------------------------------------

TBVXRemoteScriptManager::TBVXRemoteScriptManager(TBVXRemoteDatabaseManager* ADatabase,
                                                 int32_t AServerHandle)
    : Database(ADatabase), ServerHandle(AServerHandle) {
    Database->Scripts->Add(this, false);
}

TBVXRemoteScriptManager::~TBVXRemoteScriptManager() {
    // A result cursor not handed over goes first (it frees its own server
    // cursor).
    ResultCursor.reset();
    if (DebugProgress) {
        DebugProgress = false;
        try {
            Database->Session->ProgressFinish();
        } catch (...) {
            // A destructor passes nothing on.
        }
    }
    Unregister(Database->Scripts.get(), this);
    FreeOnServer<TBVXFreeScriptCall>(Database, ServerHandle);
}

std::unique_ptr<TBVXParamValues> TBVXRemoteScriptManager::CreateParams() {
    return std::make_unique<TBVXParamValues>();
}

int32_t TBVXRemoteScriptManager::GetExecutionTime() {
    return ExecutionTime;
}

void TBVXRemoteScriptManager::Execute() {
    ResultCursor.reset();
    TBVXExecuteScriptCall Call;
    Call.Script = ServerHandle;
    Call.Want = WantOf(*this);
    Call.Params = Params.get();
    Call.OutParams = Params.get();
    Call.ExecutionTime = ExecutionTime;
    ResultCursor = RunForCursor(*Database, Call,
                                [&] { PerformRun(*Database->Session, Call, Call.Want.Progress); });
    ExecutionTime = Call.ExecutionTime;
}

bool TBVXRemoteScriptManager::SetBreakpoint(int32_t Line) {
    TBVXSetScriptBreakpointCall Call;
    Call.Script = ServerHandle;
    Call.Line = Line;
    Database->Session->Perform(Call);
    return Call.Result;
}

bool TBVXRemoteScriptManager::IsBreakpoint(int32_t Line) {
    TBVXScriptBreakpointCall Call;
    Call.Script = ServerHandle;
    Call.Line = Line;
    Database->Session->Perform(Call);
    return Call.Result;
}

bool TBVXRemoteScriptManager::RemoveBreakpoint(int32_t Line) {
    TBVXRemoveScriptBreakpointCall Call;
    Call.Script = ServerHandle;
    Call.Line = Line;
    Database->Session->Perform(Call);
    return Call.Result;
}

void TBVXRemoteScriptManager::Debug() {
    ResultCursor.reset();
    TBVXRemoteSessionManager& Session = *Database->Session;
    TBVXDebugScriptCall Call;
    Call.Script = ServerHandle;
    Call.Want = WantOf(*this);
    Call.WantDebuggerEvents = ReportDebugEvents;
    Call.DebugOption = BreakOnError;
    Call.Params = Params.get();
    // The progress run of a debug run stays open through the stepping
    // requests until its result is fetched; one left by an earlier run that
    // was never fetched is ended first.
    if (DebugProgress) {
        DebugProgress = false;
        Session.ProgressFinish();
    }
    if (Call.Want.Progress) {
        Session.ProgressStart();
        DebugProgress = true;
    }
    try {
        Session.Perform(Call);
    } catch (...) {
        if (DebugProgress) {
            DebugProgress = false;
            Session.ProgressFinish();
        }
        throw;
    }
    DebugRun = true;
}

std::unique_ptr<TBVXCursor> TBVXRemoteScriptManager::GetCursor() {
    if (!DebugRun) return std::move(ResultCursor);
    TBVXRemoteSessionManager& Session = *Database->Session;
    TBVXGetScriptCursorCall Call;
    Call.Script = ServerHandle;
    Call.OutParams = Params.get();
    Call.ExecutionTime = ExecutionTime;
    std::unique_ptr<TBVXCursor> Result = RunForCursor(*Database, Call, [&] {
        try {
            Session.Perform(Call);
        } catch (...) {
            if (DebugProgress) {
                DebugProgress = false;
                Session.ProgressFinish();
            }
            throw;
        }
        if (DebugProgress) {
            DebugProgress = false;
            Session.ProgressFinish();
        }
    });
    DebugRun = false;
    ExecutionTime = Call.ExecutionTime;
    return Result;
}

namespace {

template <class C>
void ScriptControl(TBVXRemoteSessionManager& Session, int32_t Handle) {
    C Call;
    Call.Handle = Handle;
    Session.Perform(Call);
}

}  // namespace

void TBVXRemoteScriptManager::Pause() {
    ScriptControl<TBVXPauseScriptCall>(*Database->Session, ServerHandle);
}

void TBVXRemoteScriptManager::StepOver() {
    ScriptControl<TBVXStepOverScriptCall>(*Database->Session, ServerHandle);
}

void TBVXRemoteScriptManager::StepInto() {
    ScriptControl<TBVXStepIntoScriptCall>(*Database->Session, ServerHandle);
}

void TBVXRemoteScriptManager::Resume() {
    ScriptControl<TBVXResumeScriptCall>(*Database->Session, ServerHandle);
}

void TBVXRemoteScriptManager::Stop() {
    ScriptControl<TBVXStopScriptCall>(*Database->Session, ServerHandle);
}

void TBVXRemoteScriptManager::GetVariableNames(std::vector<std::string>& List) {
    TBVXGetScriptVariableNamesCall Call;
    Call.Script = ServerHandle;
    Database->Session->Perform(Call);
    List = std::move(Call.Names);
}

void TBVXRemoteScriptManager::GetVariableData(const std::string& Name, TBVXVariableData& Data) {
    TBVXGetScriptVariableDataCall Call;
    Call.Script = ServerHandle;
    Call.VariableName = Name;
    Database->Session->Perform(Call);
    Data.Name = Call.Name;
    Data.VariableType = Call.Kind;
    Data.Line = Call.Line;
    Data.Column = Call.Column;
    Data.DataType = Call.TypeText;
    Data.Count = Call.Count;
    Data.Value = Call.ValueText;
}

}  // namespace dbengine
