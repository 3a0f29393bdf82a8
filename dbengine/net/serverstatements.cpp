// The connection thread's statement, procedure and script requests: prepare,
// run and free, the run's call-backs to the client, the result cursor, and
// the script debugger's requests, which wait until the script stops again.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/serverthread.h"

namespace dbengine {

// ---- the run's call-backs ----

void TBVXServerThread::Terminate() {
    // A request may be blocked in WaitForDebugger, which waits without a time limit, so the event
    // is signalled before the base class ends the thread. Without the signal the thread could stay
    // in that wait.
    ReleaseDebugWait();
    TBVXServerClientThread::Terminate();
}

void TBVXServerThread::WaitForDebugger() {
    // The flag is up for as long as this thread is blocked. HandleStatementRequest reads it to
    // tell whether a script control request may start a wait of its own.
    FDebugWaiting = true;
    DebugEvent->WaitFor(-1);
    FDebugWaiting = false;
}

void TBVXServerThread::ReleaseDebugWait() {
    // Does nothing when there is no event. The callers are Terminate, a script break with Release
    // set, and the end of the script.
    if (DebugEvent) DebugEvent->Signal();
}

void TBVXServerThread::ProgressCallback(int32_t Percent, bool& Continue) {
    try {
        // The same call record serves both directions: PercentDone goes out, then the client's
        // reply is read back into it and Continue is taken from there.
        TBVXProgressCallback Call;
        Call.PercentDone = Percent;
        Comms->BeginMessage(TBVXProgressCallback::Code);
        WriteRequest(*Comms->SendMsg, Call, ClientVersion);
        Comms->FinishMessage();
        Comms->SendMessage();
        // No answer counts as a request to stop, so a run does not go on for a client that has
        // fallen silent.
        if (!WaitForCallbackAnswer()) {
            Continue = false;
        } else {
            ReadReply(*Comms->ReceiveMsg, Call, ClientVersion);
            Continue = Call.Continue;
        }
    } catch (...) {
        // A failed send or an unreadable reply also stops the run. The exception ends here and
        // does not pass into the engine code that reported the progress.
        Continue = false;
    }
    // Continue only tells the engine to stop. FRunStopped keeps the fact for RunWithHandlers,
    // which turns it into a failure even when the run returns normally.
    if (!Continue) FRunStopped = true;
}

void TBVXServerThread::ConnectionCheck(bool& Continue) {
    // A client that went away has closed its end: the run stops here.
    Continue = ConnectionOpen() && !Client->PeerClosed();
    // Recorded as in ProgressCallback, so a run given up for a lost connection does not end as a
    // success.
    if (!Continue) FRunStopped = true;
}

namespace {

// Sends one call-back and waits for its answer, whose content is not used.
template <class C>
void Notify(TBVXServerThread& Thread, C& Call) {
    // The answer is awaited although nothing in it is used, so it is not left on the connection
    // for whatever is read next. The run stands still meanwhile, and whether an answer came makes
    // no difference here.
    Thread.Comms->BeginMessage(C::Code);
    WriteRequest(*Thread.Comms->SendMsg, Call, Thread.ClientVersion);
    Thread.Comms->FinishMessage();
    Thread.Comms->SendMessage();
    Thread.WaitForCallbackAnswer();
}

}  // namespace

void TBVXServerThread::StatusCallback(const std::string& Text) {
    try {
        TBVXStatusMessageCallback Call;
        Call.Text = Text;
        Notify(*this, Call);
    } catch (...) {
        // A status message that does not arrive does not stop the run.
    }
}

void TBVXServerThread::LogCallback(const std::string& Text) {
    try {
        TBVXLogMessageCallback Call;
        Call.Text = Text;
        Notify(*this, Call);
    } catch (...) {
        // As a status message.
    }
}

void TBVXServerThread::ScriptBreakCallback(int32_t Line, const std::exception* Error,
                                           bool Release) {
    // FDebugNotices decides only whether the client is told about the break. The release at the
    // end does not depend on it.
    if (FDebugNotices) {
        try {
            TBVXScriptBreakCallback Call;
            Call.Line = Line;
            if (Error) {
                // An engine exception brings its own code, message, line and column. Any other
                // exception gets the general code and its what() text, and the error position
                // keeps its default. With no Error, a plain break, only Line is filled in.
                if (const auto* Engine = dynamic_cast<const EBVXException*>(Error)) {
                    Call.ErrorCode = Engine->ErrorCode;
                    Call.ErrorMessage = Engine->ErrorMsg;
                    Call.ErrorLine = Engine->ErrorLine;
                    Call.ErrorColumn = Engine->ErrorColumn;
                } else {
                    Call.ErrorCode = BVX_MESSAGE_OTHER_ERROR;
                    Call.ErrorMessage = Error->what();
                }
            }
            Notify(*this, Call);
        } catch (...) {
            // The waiting request is released all the same.
        }
    }
    // The release comes after the notice, so the client has been told of the break before the
    // waiting request gets its reply. With Release false the request goes on waiting.
    if (Release) ReleaseDebugWait();
}

void TBVXServerThread::ScriptEndCallback(bool Flag) {
    if (FDebugNotices) {
        try {
            TBVXScriptEndCallback Call;
            Call.Flag = Flag;
            Notify(*this, Call);
        } catch (...) {
            // As the break notice.
        }
    }
    // The end of the script releases the wait unconditionally, because no later break will come to
    // do it.
    ReleaseDebugWait();
}

// The handlers reach the connection through the session: a session that
// moves to another connection (a reconnect) takes its handlers along, and
// they then serve the connection it has.
void TBVXServerThread::InstallRunHandlers(TBVXServerSessionManager& Session,
                                          const TBVXWantFlags& Want, bool Script) {
    // The lambdas capture this pointer by value and not the thread, so the session must outlive
    // its handlers. Each call looks the thread up afresh.
    TBVXServerSessionManager* S = &Session;
    // The flag describes one run. Left over from an earlier stopped run, it would make
    // RunWithHandlers fail this one too.
    FRunStopped = false;
    // A progress handler is installed in both cases. A client that asked for progress gets
    // messages and can answer with a stop; for the others the same call-back only checks that the
    // connection still stands.
    if (Want.Progress)
        Session.OnProgress = [S](int32_t Percent, bool& Continue) {
            // A session without a connection has nobody to ask, so the run is told to stop.
            if (TBVXServerThread* T = S->AttachedThread())
                T->ProgressCallback(Percent, Continue);
            else
                Continue = false;
        };
    else
        Session.OnProgress = [S](int32_t, bool& Continue) {
            if (TBVXServerThread* T = S->AttachedThread())
                T->ConnectionCheck(Continue);
            else
                Continue = false;
        };
    // Cleared first, so that a handler left on the session by an earlier run does not send
    // messages this client did not ask for. The log handler is treated the same way.
    Session.OnStatusMessage = nullptr;
    if (Want.StatusMessages)
        Session.OnStatusMessage = [S](const std::string& Text) {
            if (TBVXServerThread* T = S->AttachedThread()) T->StatusCallback(Text);
        };
    Session.OnLogMessage = nullptr;
    if (Want.LogMessages)
        Session.OnLogMessage = [S](const std::string& Text) {
            if (TBVXServerThread* T = S->AttachedThread()) T->LogCallback(Text);
        };
    // A plain run ends here; only a debug run gets the break and end handlers.
    if (!Script) return;
    Session.OnScriptDebug = [S](int32_t Line, const std::exception* Error, bool Release) {
        if (TBVXServerThread* T = S->AttachedThread()) T->ScriptBreakCallback(Line, Error, Release);
    };
    Session.OnScriptDebugEnd = [S](bool Flag) {
        if (TBVXServerThread* T = S->AttachedThread()) T->ScriptEndCallback(Flag);
    };
}

// Clears the script handlers as well, so one routine ends plain and debug runs alike. Calling it
// twice is harmless.
void TBVXServerThread::ClearRunHandlers(TBVXServerSessionManager& Session) {
    Session.OnProgress = nullptr;
    Session.OnStatusMessage = nullptr;
    Session.OnLogMessage = nullptr;
    Session.OnScriptDebug = nullptr;
    Session.OnScriptDebugEnd = nullptr;
}

// ---- the requests ----

namespace {

// A run's end: the handlers cleared in every case, and a run whose
// progress answer said stop replies a failure.
template <class Run>
auto RunWithHandlers(TBVXServerSessionManager& Session, std::atomic<bool>& Stopped, Run&& Body)
    -> decltype(Body()) {
    try {
        // The result is held while the handlers are cleared and the flag is checked. If the run
        // was stopped, the exception destroys it on the way out, so a cursor from a stopped run is
        // freed and does not reach the client.
        auto Result = Body();
        TBVXServerThread::ClearRunHandlers(Session);
        if (Stopped) RaiseAbort("The operation was stopped by the client");
        return Result;
    } catch (...) {
        TBVXServerThread::ClearRunHandlers(Session);
        throw;
    }
}

}  // namespace

// Returns false, with no reply begun, for a code that is not one of its own. Otherwise it reads
// the fields in the order they stand in the message, does the work and writes one reply; failures
// leave as exceptions.
bool TBVXServerThread::HandleStatementRequest(int32_t Code, TBVXServerSessionManager& Session) {
    TBVXMemoryStream& In = *Comms->ReceiveMsg;
    TBVXFieldReader f(In, ClientVersion, Code);
    // Called after the main work of a request, so a prepare or run that fails raises before a
    // success reply is begun.
    const auto Reply = [&] { Comms->BeginMessage(BVX_MESSAGE_REPLY_OK); };
    TBVXMemoryStream& Out = *Comms->SendMsg;

    // Prepare: a database handle and a text; the new object's handle and
    // its parameter list with definitions back.
    if (Code == fcPrepareStatement || Code == fcPrepareProcedure || Code == fcPrepareScript) {
        int32_t Database = 0;
        std::string Text;
        f.I32(Database);
        f.Str(Text);
        TBVXDatabaseManager* Manager = DatabaseOf(Session, Database);
        TBVXPreparedManager* Prepared = nullptr;
        TBVXHandleObjects* Table = nullptr;
        if (Code == fcPrepareStatement) {
            Prepared = Manager->PrepareStatement(Text);
            Table = Session.Statements.get();
        } else if (Code == fcPrepareProcedure) {
            Prepared = Manager->PrepareProcedure(Text);
            Table = Session.Procedures.get();
        } else {
            Prepared = Manager->PrepareScript(Text);
            Table = Session.Scripts.get();
        }
        // Only registered objects are found by ClientObject, so without this step the handle sent
        // back below would be refused in the next request.
        Session.AddClientObject(*Table, Prepared);
        Reply();
        TBVXFieldWriter w(Out, ClientVersion);
        int32_t Handle = Prepared->Handle;
        w.I32(Handle);
        w.Params(Prepared->Params.get());
        Comms->FinishMessage();
        return true;
    }

    // The request code alone picks the table. Handle 3 sent with fcFreeProcedure is looked up
    // among the procedures, even if a statement also has handle 3.
    TBVXHandleObjects* Table = nullptr;
    switch (Code) {
        case fcExecuteStatement:
        case fcFreeStatement:
            Table = Session.Statements.get();
            break;
        case fcExecuteProcedure:
        case fcFreeProcedure:
            Table = Session.Procedures.get();
            break;
        case fcExecuteScript:
        case fcFreeScript:
        case fcDebugScript:
        case fcGetScriptCursor:
        case fcSetScriptBreakpoint:
        case fcScriptBreakpoint:
        case fcRemoveScriptBreakpoint:
        case fcPauseScript:
        case fcStepOverScript:
        case fcStepIntoScript:
        case fcResumeScript:
        case fcStopScript:
        case fcGetScriptVariableNames:
        case fcGetScriptVariableData:
            Table = Session.Scripts.get();
            break;
        default:
            return false;
    }
    int32_t Handle = 0;
    f.I32(Handle);
    TBVXHandleObject* Object = Session.ClientObject(*Table, Handle);
    // An unknown handle, or one whose object has since left its table, ends the request before
    // anything is touched.
    if (!Object) throw TInvalidRequest();

    switch (Code) {
        case fcFreeStatement:
        case fcFreeProcedure:
        case fcFreeScript:
            // The entry is removed while Object still exists; after the delete the call would be
            // handed a dangling pointer.
            Session.RemoveClientObject(*Table, Object);
            delete Object;
            Reply();
            Comms->FinishMessage();
            return true;
        default:
            break;
    }

    if (Code == fcExecuteStatement) {
        auto* Statement = dynamic_cast<TBVXStatementManager*>(Object);
        if (!Statement) throw TInvalidRequest();
        bool Sensitive = false;
        bool Constrained = false;
        bool Plan = false;
        // The value is not used, but it has to be read, or the want flags and parameters after it
        // would be read from the wrong place.
        int32_t Unused = 0;
        TBVXWantFlags Want;
        f.Bool(Sensitive);
        f.Bool(Constrained);
        f.Bool(Plan);
        f.I32(Unused);
        Want.Fields(f);
        // The values go straight into the statement's own parameters, the same set that is written
        // back after the run.
        f.Params(Statement->Params.get());
        Statement->RequestSensitive = Sensitive;
        Statement->Constrained = Constrained;
        Statement->RequestPlan = Plan;
        Statement->ReportProgress = Want.Progress;
        Statement->ReportStatusMessages = Want.StatusMessages;
        Statement->ReportLogMessages = Want.LogMessages;
        // Installed once all fields are read, so a malformed request raises before any handler is
        // on the session.
        InstallRunHandlers(Session, Want, false);
        std::unique_ptr<TBVXCursor> Result =
            RunWithHandlers(Session, FRunStopped, [&] { return Statement->Execute(); });
        Reply();
        TBVXFieldWriter w(Out, ClientVersion);
        // The reply layout depends on the client's version: below 1.06 it begins with the
        // sensitive flag, from 1.06 on the output parameters come first.
        if (w.Reaches(BVX_PROTOCOL_1_06)) w.OutParams(Statement->Params.get());
        bool IsSensitive = Statement->GetSensitive();
        std::string PlanText;
        Statement->GetPlan(PlanText);
        int32_t Rows = Statement->GetRowsAffected();
        int32_t Time = Statement->GetExecutionTime();
        w.Bool(IsSensitive);
        w.Str(PlanText);
        w.I32(Rows);
        w.I32(Time);
        // Ownership of the cursor passes on here; until then the local pointer frees it if
        // something raises.
        WriteCursorOpen(Session, std::move(Result));
        Comms->FinishMessage();
        return true;
    }

    if (Code == fcExecuteProcedure) {
        auto* Procedure = dynamic_cast<TBVXProcedureManager*>(Object);
        if (!Procedure) throw TInvalidRequest();
        TBVXWantFlags Want;
        // A client below 1.02 sends no want flags, so they keep their defaults. Reading them
        // anyway would consume bytes that belong to the parameters.
        if (f.Reaches(BVX_PROTOCOL_1_02)) Want.Fields(f);
        f.Params(Procedure->Params.get());
        InstallRunHandlers(Session, Want, false);
        std::unique_ptr<TBVXCursor> Result =
            RunWithHandlers(Session, FRunStopped, [&] { return Procedure->Execute(); });
        Reply();
        TBVXFieldWriter w(Out, ClientVersion);
        w.OutParams(Procedure->Params.get());
        int32_t Time = Procedure->GetExecutionTime();
        // Only clients from 1.06 on expect the time at this place; an older one would take it for
        // the start of the cursor data.
        if (w.Reaches(BVX_PROTOCOL_1_06)) w.I32(Time);
        WriteCursorOpen(Session, std::move(Result));
        Comms->FinishMessage();
        return true;
    }

    auto* Script = dynamic_cast<TBVXScriptManager*>(Object);
    if (!Script) throw TInvalidRequest();
    // The script's outputs, time and result cursor (Execute Script and Get
    // Script Cursor).
    const auto WriteScriptResult = [&](bool Timed) {
        // The cursor is fetched before the reply begins, so a failure here can still be answered
        // as an error.
        std::unique_ptr<TBVXCursor> Result = Script->GetCursor();
        Reply();
        TBVXFieldWriter w(Out, ClientVersion);
        w.OutParams(Script->Params.get());
        int32_t Time = Script->GetExecutionTime();
        if (Timed) w.I32(Time);
        WriteCursorOpen(Session, std::move(Result));
        Comms->FinishMessage();
    };
    // A new script request needs an entry in the switch that picks the table as well as a case
    // here.
    switch (Code) {
        case fcExecuteScript: {
            TBVXWantFlags Want;
            Want.Fields(f);
            f.Params(Script->Params.get());
            InstallRunHandlers(Session, Want, false);
            RunWithHandlers(Session, FRunStopped, [&] {
                Script->Execute();
                // RunWithHandlers stores what the body returns, so the body must return something;
                // the value itself is not used.
                return true;
            });
            WriteScriptResult(ClientVersion >= BVX_PROTOCOL_1_06);
            return true;
        }
        case fcDebugScript: {
            TBVXWantFlags Want;
            bool Notices = false;
            bool BreakOnError = false;
            Want.Fields(f);
            f.Bool(Notices);
            // For a client below 2.02 the field is absent and the script does not break on errors.
            if (f.Reaches(BVX_PROTOCOL_2_02)) f.Bool(BreakOnError);
            f.Params(Script->Params.get());
            // The script handlers are installed also without notices: they
            // then send nothing, but the request is answered when the run
            // next stops or ends instead of waiting for ever.
            FDebugNotices = Notices;
            InstallRunHandlers(Session, Want, true);
            // RunWithHandlers is not used because it would clear the handlers as soon as Debug
            // returns, while the script still needs them to report its breaks and its end. They
            // are cleared here only when the start fails, and otherwise by fcGetScriptCursor.
            try {
                Script->ReportDebugEvents = Notices;
                Script->BreakOnError = BreakOnError;
                Script->Debug();
            } catch (...) {
                ClearRunHandlers(Session);
                throw;
            }
            // The reply is held back until a releasing break, the end of the script or Terminate
            // signals the event.
            WaitForDebugger();
            Reply();
            Comms->FinishMessage();
            return true;
        }
        case fcGetScriptCursor:
            // Fetching the result closes a debug run, so the handlers that fcDebugScript left on
            // the session are cleared whether or not this succeeds.
            try {
                WriteScriptResult(true);
            } catch (...) {
                ClearRunHandlers(Session);
                throw;
            }
            ClearRunHandlers(Session);
            return true;
        case fcSetScriptBreakpoint:
        case fcScriptBreakpoint:
        case fcRemoveScriptBreakpoint: {
            // The three breakpoint requests share one layout, a line number in and a boolean out,
            // and do not wait for the debugger.
            int32_t Line = 0;
            f.I32(Line);
            bool Result = false;
            if (Code == fcSetScriptBreakpoint)
                Result = Script->SetBreakpoint(Line);
            else if (Code == fcScriptBreakpoint)
                Result = Script->IsBreakpoint(Line);
            else
                Result = Script->RemoveBreakpoint(Line);
            Reply();
            Out.WriteBoolean(Result);
            Comms->FinishMessage();
            return true;
        }
        case fcPauseScript:
        case fcStepOverScript:
        case fcStepIntoScript:
        case fcResumeScript:
        case fcStopScript: {
            // A control request that arrives while another request waits
            // for the debugger runs inside a debugger notice, on the
            // debugger's thread: it cannot wait for itself.
            const bool Wait = !FDebugWaiting;
            if (Code == fcPauseScript)
                Script->Pause();
            else if (Code == fcStepOverScript)
                Script->StepOver();
            else if (Code == fcStepIntoScript)
                Script->StepInto();
            else if (Code == fcResumeScript)
                Script->Resume();
            else
                Script->Stop();
            // Outside a notice the reply means that the script has stopped again or ended, not
            // merely that the command was accepted.
            if (Wait) WaitForDebugger();
            Reply();
            Comms->FinishMessage();
            return true;
        }
        case fcGetScriptVariableNames: {
            std::vector<std::string> Names;
            Script->GetVariableNames(Names);
            Reply();
            TBVXFieldWriter w(Out, ClientVersion);
            w.StrList(Names);
            Comms->FinishMessage();
            return true;
        }
        case fcGetScriptVariableData: {
            std::string Name;
            f.Str(Name);
            TBVXVariableData Data;
            Script->GetVariableData(Name, Data);
            TBVXGetScriptVariableDataCall Call;
            // The name in the reply is the one the script returned, not the text the client sent.
            Call.Name = Data.Name;
            Call.Kind = Data.VariableType;
            Call.Line = Data.Line;
            Call.Column = Data.Column;
            Call.TypeText = Data.DataType;
            Call.Count = Data.Count;
            Call.ValueText = Data.Value;
            Reply();
            WriteReply(Out, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace dbengine
