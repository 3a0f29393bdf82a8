// The compiled client script and the local script manager: preparing under the
// catalog's read bracket, running with status messages and progress, the
// result set, breakpoints and what the debugger shows of declared names.
#include "dbengine/exec/scriptmanager.h"

#include <exception>
#include <string>
#include <vector>

#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

namespace {

// Kinds of TBVXVariableData.
constexpr int32_t kVariableKind = 0;
// FillDeclared copies one of these numbers into VariableType, by which the caller tells what the
// other fields of the data mean.
constexpr int32_t kArrayKind = 1;
constexpr int32_t kRowVariableKind = 2;
constexpr int32_t kCursorKind = 3;
constexpr int32_t kStatementKind = 4;

using PS = ProceduralStatementCode;

// The token's kind and its code must both match; a null token counts as no match, so callers need
// not test for it first.
bool IsProcedural(const TBVXExprToken* Token, PS Code) {
    return Token && Token->Kind == TokenKind::tkProceduralStatement &&
           Token->Code == CodeByte(Code);
}

// ---- breakpoints: the statements and conditions in the order they run ----

TBVXExprToken* FindInBlock(TBVXExprToken* Block, int32_t Line);

TBVXExprToken* AtLine(TBVXExprToken* Token, int32_t Line) {
    return Token && Token->Line == Line ? Token : nullptr;
}

// Declared ahead because the search is mutually recursive: a block searches its lists, a list its
// statements, and a statement the blocks inside it. The recursion goes as deep as the script
// nests.
TBVXExprToken* FindInList(TBVXExprToken* List, int32_t Line);

// A statement of a list: a nested block is searched; IF and CASE look at
// each condition and then its branch, LOOP into its block, REPEAT into its
// block and then its UNTIL condition, WHILE at its condition and then its
// block; any other statement is itself the candidate.
TBVXExprToken* FindInStatement(TBVXExprToken* Statement, int32_t Line) {
    if (!Statement) return nullptr;
    // The line of the nested block itself is no candidate; what counts is the statements and
    // conditions inside it.
    if (Statement->Kind == TokenKind::tkBlock) return FindInBlock(Statement, Line);
    if (IsProcedural(Statement, PS::psIf) || IsProcedural(Statement, PS::psCase)) {
        TBVXExprToken* conditions = ItemAt(Statement, kBranchConditions);
        TBVXExprToken* branches = ItemAt(Statement, kBranchBlocks);
        // The branches set the number of rounds, and condition i belongs to branch i. Where there
        // is no condition token for a branch, AtLine passes over it and the branch is still
        // searched.
        const int32_t count = branches ? branches->Count : 0;
        for (int32_t i = 0; i < count; ++i) {
            if (TBVXExprToken* found = AtLine(ItemAt(conditions, i), Line)) return found;
            if (TBVXExprToken* found = FindInBlock(ItemAt(branches, i), Line)) return found;
        }
        return nullptr;
    }
    if (IsProcedural(Statement, PS::psLoop))
        return FindInBlock(ItemAt(Statement, kLoopBlock), Line);
    // The block comes before the condition because the first hit wins: when the last statement and
    // the UNTIL condition share a line, the breakpoint goes to the statement.
    if (IsProcedural(Statement, PS::psRepeat)) {
        if (TBVXExprToken* found = FindInBlock(ItemAt(Statement, kLoopBlock), Line)) return found;
        return AtLine(ItemAt(Statement, kRepeatCondition), Line);
    }
    // Here the condition comes first, so in a WHILE written on one line the condition is found
    // rather than a statement of its block.
    if (IsProcedural(Statement, PS::psWhile)) {
        if (TBVXExprToken* found = AtLine(ItemAt(Statement, kWhileCondition), Line)) return found;
        return FindInBlock(ItemAt(Statement, kWhileBlock), Line);
    }
    return AtLine(Statement, Line);
}

// The first match ends the search, so of two statements on one line only the earlier can be
// reached by line number. A missing list is treated as an empty one.
TBVXExprToken* FindInList(TBVXExprToken* List, int32_t Line) {
    for (int32_t i = 0; List && i < List->Count; ++i)
        if (TBVXExprToken* found = FindInStatement(ItemAt(List, i), Line)) return found;
    return nullptr;
}

// A block: its statements, then those of its FINALLY or EXCEPTION section.
TBVXExprToken* FindInBlock(TBVXExprToken* Block, int32_t Line) {
    if (!Block) return nullptr;
    // The handler section is reached only when the block's own statements have no match.
    if (TBVXExprToken* found = FindInList(ItemAt(Block, kBlockStatements), Line)) return found;
    return FindInList(ItemAt(Block, kBlockHandler), Line);
}

// ---- variable texts ----

std::string ValueText(TBVXValue* Value) {
    // A value that was not made and a value that is null give the same text, so the debugger shows
    // no difference between them.
    return !Value || Value->IsNull() ? std::string("NULL") : Value->GetAsString();
}

std::string TypeText(const TBVXExprToken& Declaration) {
    return GetDataTypeDefinition(Declaration.DataType, Declaration.SubType, Declaration.Length,
                                 Declaration.Scale);
}

// "[1, NULL, 3]": every element up to the highest one made; one never made
// shows as NULL.
std::string ArrayText(TBVXArrayValuesValue& Array, int32_t& Count) {
    // Count is set on each call. An array with no element store gives 0, the loop does not run and
    // the text is "[]".
    Count = Array.Elements ? Array.Elements->Count() : 0;
    std::string text = "[";
    for (int32_t i = 0; i < Count; ++i) {
        if (i > 0) text += ", ";
        text += ValueText(Array.Elements->Values[static_cast<size_t>(i)]);
    }
    return text + "]";
}

// Data is replaced as a whole, so nothing stays from an earlier match. For the same reason this
// call has to come before Value, Count or DataType are filled in.
void FillDeclared(TBVXVariableData& Data, const TBVXExprToken& Name, int32_t Kind) {
    Data = TBVXVariableData();
    Data.Name = Name.Name;
    Data.VariableType = Kind;
    Data.Line = Name.Line;
    Data.Column = Name.Column;
}

// Gives nullptr for a missing token, for one without a value and for a value of another class; the
// callers show each of these as "Not Prepared". The value still belongs to the token.
TBVXStatementValue* StatementValueOf(TBVXExprToken* Statement) {
    return Statement ? dynamic_cast<TBVXStatementValue*>(Statement->Value.get()) : nullptr;
}

// A cursor: its rows and flags while open, else whether its statement is
// prepared.
void FillCursor(TBVXVariableData& Data, TBVXExprToken& Cursor) {
    FillDeclared(Data, Cursor, kCursorKind);
    TBVXStatementValue* statement = StatementValueOf(ItemAt(&Cursor, kCursorStatement));
    // The open cursor is tested first, since a statement can be prepared without being open; the
    // later branches only tell those two remaining states apart.
    if (statement && statement->Cursor) {
        TBVXCursor& open = *statement->Cursor;
        Data.Count = open.GetRowCount();
        // The sensitivity is asked of the statement's manager and not of the cursor; without a
        // manager it is shown as false.
        const bool sensitive =
            statement->StatementManager && statement->StatementManager->GetSensitive();
        Data.Value = "Sensitive=" + BooleanToSQLText(sensitive) +
                     ", BOF=" + BooleanToSQLText(open.GetBOF()) +
                     ", EOF=" + BooleanToSQLText(open.GetEOF());
    } else if (statement && statement->StatementManager) {
        Data.Value = "Not Open";
    } else {
        Data.Value = "Not Prepared";
    }
}

// A statement: the rows its last run affected and its text (line ends as
// blanks unless it is a cursor's), or "Not Prepared".
void FillStatement(TBVXVariableData& Data, TBVXExprToken& Statement, bool OfCursor) {
    FillDeclared(Data, Statement, kStatementKind);
    TBVXStatementValue* statement = StatementValueOf(&Statement);
    if (!statement || !statement->StatementManager) {
        Data.Value = "Not Prepared";
        return;
    }
    TBVXLocalStatementManager& manager = *statement->StatementManager;
    // These two are read only past the check above, so a statement that is not prepared keeps the
    // Count of a fresh TBVXVariableData.
    Data.Count = manager.GetRowsAffected();
    Data.Value = manager.Statement ? manager.Statement->Text : std::string();
    // Only the pair CR LF is looked for; a lone LF stays in the text.
    if (!OfCursor) Data.Value = ReplaceText(Data.Value, "\r\n", " ", false);
}

// Calls Visit with every name the script declares (the declarations of its
// body block), in order.
template <typename Visit>
void ForEachDeclaredName(TBVXDatabaseScript& Script, Visit visit) {
    // Only the declarations of the outermost body block are walked. A variable declared in a
    // nested BEGIN block is not visited, nor are the script's parameters.
    TBVXExprToken* declarations = ItemAt(ItemAt(Script.Tree, kRoutineBody), kBlockDeclarations);
    for (int32_t d = 0; declarations && d < declarations->Count; ++d) {
        TBVXExprToken* names = ItemAt(ItemAt(declarations, d), kDeclareNames);
        for (int32_t n = 0; names && n < names->Count; ++n)
            if (TBVXExprToken* name = ItemAt(names, n)) visit(*name);
    }
}

}  // namespace

// The search starts at the body, so a line that holds only parameters or declarations has no
// statement to give.
TBVXExprToken* FindScriptStatement(TBVXExprToken* Script, int32_t Line) {
    return FindInBlock(ItemAt(Script, kRoutineBody), Line);
}

// ---------------------------------------------------------------------------
// TBVXDatabaseScript

const TBVXCatalogExpr::ClassRef& TBVXDatabaseScript::ClassType() {
    // The static is built on the first call, and the parent's reference is fetched while building
    // it, so the order in which source files initialise their globals does not matter.
    static const ClassRef ref(
        "TBVXDatabaseScript", &TBVXScriptRoutine::ClassType(),
        platform::MakeFactory<TBVXDatabaseScript, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXDatabaseScript::TBVXDatabaseScript(TBVXConfigObject* AOwner) : TBVXScriptRoutine(AOwner) {}

TBVXExprToken* TBVXDatabaseScript::Parse() {
    return ParseWith(&TBVXExprParser::ParseScriptDefinition, BVX_CLIENT_SCRIPT_FLAGS);
}

void TBVXDatabaseScript::Invalidate() {
    SetCompiled(false);
}

// ---------------------------------------------------------------------------
// TBVXLocalScriptManager

TBVXLocalScriptManager::TBVXLocalScriptManager(TBVXLocalDatabaseManager* ADatabaseManager)
    : DatabaseManager(ADatabaseManager) {
    TBVXLocalSession& session = SessionOf(DatabaseManager);
    // Registering stands before the try: if it fails there is nothing to undo, while any later
    // failure has to take the manager out of both tables again.
    RegisterManager(this, *session.GetEngineSession().Scripts, *DatabaseManager->Scripts);
    try {
        Script = std::make_unique<TBVXDatabaseScript>(nullptr);
        Script->SetCatalog(DatabaseManager->Catalog.get());
        Script->User = session.GetCurrentUser();
        Context = std::make_unique<TBVXEvaluatorContext>();
        Context->SetDatabaseManager(DatabaseManager);
        // The call-backs hold a plain pointer to this manager. That works because the manager owns
        // Context, and it is also why the manager can be neither copied nor assigned.
        Context->OnProgress = [this](int32_t Percent, bool& Continue) {
            DoProgress(Percent, Continue);
        };
        Context->OnStatusMessage = [this](const std::string& Text) { DoStatusMessage(Text); };
        Context->OnLogMessage = [this](const std::string& Text) { DoLogMessage(Text); };
        AfterConstruction();
    } catch (...) {
        // The destructor does not run for an object whose constructor raised, so the entries are
        // removed here; otherwise both tables would keep a pointer to freed memory.
        UnregisterManager(this, session.GetEngineSession().Scripts.get(),
                          DatabaseManager->Scripts.get());
        throw;
    }
}

TBVXLocalScriptManager::~TBVXLocalScriptManager() {
    TBVXLocalSession* session = DatabaseManager ? DatabaseManager->SessionManager : nullptr;
    UnregisterManager(this, session ? session->GetEngineSession().Scripts.get() : nullptr,
                      DatabaseManager ? DatabaseManager->Scripts.get() : nullptr);
    try {
        // Release ends a debug run before anything is freed, because that run works on Script and
        // Context on its own thread.
        Release();
        Script.reset();
    } catch (const std::exception& e) {
        // A destructor cannot pass the failure on: the log keeps it.
        if (session) LogFailure(*session, e, fcFreeScript);
    }
    // If Release raised, Script is still alive here and is freed only with the members, after this
    // body. Params can refer to values of its tree and therefore goes first.
    Params.reset();
    Context.reset();
}

std::unique_ptr<TBVXParamValues> TBVXLocalScriptManager::CreateParams() {
    return std::make_unique<TBVXReferencedParamValues>();
}

// Reads 0 before the first run and again from the start of a run until that run has ended.
int32_t TBVXLocalScriptManager::GetExecutionTime() {
    return ExecutionTime;
}

void TBVXLocalScriptManager::Prepare(const std::string& SQLText) {
    Script->SetText(SQLText);
    TBVXCatalogManager& catalog = *DatabaseManager->CatalogManager;
    // Taken outside the try, so that the EndRead in the handler runs only for a bracket that was
    // really opened.
    catalog.BeginRead();
    try {
        Script->Compile();
        TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
        // The evaluator is the session's and is shared, so the work on this script is done under
        // the script's own context. Leaving the try block ends the swap, on success and on failure
        // alike.
        TBVXContextSwap swap(evaluator, Context.get());
        BuildParams(evaluator, *Params, ItemAt(Script->Tree, kRoutineParameters));
        evaluator.PrepareRoutineTree(Script->Tree);
    } catch (...) {
        // Success and failure end alike: the bindings are released while the read bracket is still
        // held, and only then is the bracket closed.
        Script->ReleaseBindings();
        catalog.EndRead();
        throw;
    }
    Script->ReleaseBindings();
    catalog.EndRead();
}

// Both kinds of run come through here, Execute with nullptr and the debug thread with itself. The
// steps are: drop the old result, report the start, run the routine under Context, detach the
// result set, then report how it ended.
bool TBVXLocalScriptManager::RunScript(TBVXScriptDebugThread* Debugger) {
    TBVXLocalSession& session = SessionOf(DatabaseManager);
    ExecutionTime = 0;
    ResultCursor.reset();
    // True while a ProgressStart still waits for its ProgressFinish, so that the failure path
    // closes the progress only if it was opened.
    bool progress = false;
    try {
        TBVXExprToken* tree = Script->Tree;
        // A released script has lost its compiled form: it cannot run.
        if (!tree) throw platform::Exception("The script is not prepared");
        session.ReportExecutionStatus(BVX_STATUS_STARTED, *Script, 0, false, 0, false);
        session.GetEngineSession().ProgressStart();
        progress = true;
        TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
        TBVXExprToken* resultSet = ItemAt(tree, kRoutineResultCursor);
        bool aborted = false;
        {
            // The inner block limits the swap to the run itself; the progress and status calls
            // after it no longer work under the script's context.
            TBVXContextSwap swap(evaluator, Context.get());
            if (Debugger)
                Context->OnStatement = [Debugger](TBVXExprToken* Statement,
                                                  const std::exception* Error) {
                    Debugger->StatementHook(Statement, Error);
                };
            try {
                evaluator.ExecuteRoutine(tree);
            } catch (...) {
                // The hook is taken out on both ways out. It holds a plain pointer to the debug
                // thread, which can be freed while Context lives on for the next run.
                Context->OnStatement = nullptr;
                // The result set of a failed run goes with its statement.
                evaluator.DetachResultCursor(resultSet, false);
                throw;
            }
            Context->OnStatement = nullptr;
            // StatementHook ends a stopped run by setting this exit state and not by raising, so a
            // stop arrives here as a normal return and has to be told apart from a completed run.
            aborted = Context->ExitState == BVX_EXIT_STOP;
            // A stopped run passes false, as a failed one does, and hands over no result set; only
            // a run that reached its end does.
            ResultCursor = evaluator.DetachResultCursor(resultSet, !aborted);
        }
        // Cleared before the call, so that if ProgressFinish itself raises, the handler below does
        // not call it a second time.
        progress = false;
        session.GetEngineSession().ProgressFinish();
        ExecutionTime = session.GetEngineSession().GetLastExecutionTime();
        session.ReportExecutionStatus(aborted ? BVX_STATUS_INCOMPLETE : BVX_STATUS_DONE, *Script, 0,
                                      false, static_cast<uint32_t>(ExecutionTime), true);
        return !aborted;
    } catch (const std::exception& e) {
        // The failure may come after the result set was detached, for example from the closing
        // status report; the caller must not then find a cursor of a failed run.
        ResultCursor.reset();
        // An error while reporting is swallowed here, so that it cannot take the place of the
        // failure that ended the run.
        try {
            if (progress) session.GetEngineSession().ProgressFinish();
            ExecutionTime = session.GetEngineSession().GetLastExecutionTime();
            session.ReportExecutionStatus(BVX_STATUS_INCOMPLETE, *Script, 0, false,
                                          static_cast<uint32_t>(ExecutionTime), true);
        } catch (...) {
        }
        LogFailure(session, e, fcExecuteScript);
        // Raises the original exception with its own type, which the debug thread needs: it
        // catches EBVXException to read the error line.
        throw;
    }
}

// No statement hook is installed, so StatementHook, where the Breakpoint flags are tested, does
// not see this run.
void TBVXLocalScriptManager::Execute() {
    RunScript(nullptr);
}

// The move leaves ResultCursor empty: a second call gives nullptr, and the next run's reset cannot
// free a cursor the caller already holds.
std::unique_ptr<TBVXCursor> TBVXLocalScriptManager::GetCursor() {
    return std::move(ResultCursor);
}

bool TBVXLocalScriptManager::SetBreakpoint(int32_t Line) {
    TBVXExprToken* found = FindScriptStatement(Script->Tree, Line);
    // The mark is kept on the token of the compiled tree, where StatementHook reads it, so it
    // lasts no longer than that tree. Setting it twice is harmless and again gives true.
    if (found) found->Breakpoint = true;
    return found != nullptr;
}

bool TBVXLocalScriptManager::IsBreakpoint(int32_t Line) {
    TBVXExprToken* found = FindScriptStatement(Script->Tree, Line);
    return found && found->Breakpoint;
}

bool TBVXLocalScriptManager::RemoveBreakpoint(int32_t Line) {
    TBVXExprToken* found = FindScriptStatement(Script->Tree, Line);
    if (found) found->Breakpoint = false;
    // True says that the line has a statement or condition, not that a breakpoint was set there.
    return found != nullptr;
}

void TBVXLocalScriptManager::GetVariableNames(std::vector<std::string>& List) {
    CheckDebugging();
    // Cleared only after the check, so a call without an active debug run raises and leaves the
    // caller's list as it was.
    List.clear();
    ForEachDeclaredName(*Script, [&](TBVXExprToken& Declared) {
        List.push_back(Declared.Name);
        // A cursor adds two names: cursor C with statement S gives C, S. A name declared twice is
        // listed twice.
        if (Declared.Kind != TokenKind::tkCursorDeclaration) return;
        if (TBVXExprToken* statement = ItemAt(&Declared, kCursorStatement))
            List.push_back(statement->Name);
    });
}

void TBVXLocalScriptManager::GetVariableData(const std::string& Name, TBVXVariableData& Data) {
    Data = TBVXVariableData();
    // Unlike GetVariableNames this does not raise; the caller gets the fresh, unfilled data.
    if (!Debugging) return;
    // Every match fills Data anew: the last declaration of the name wins.
    ForEachDeclaredName(*Script, [&](TBVXExprToken& Declared) {
        if (Declared.Kind == TokenKind::tkCursorDeclaration) {
            if (SameTextCI(Declared.Name, Name)) FillCursor(Data, Declared);
            // The cursor and its statement are matched separately, and the statement comes second:
            // if both bear the name asked for, the statement's data is what remains.
            TBVXExprToken* statement = ItemAt(&Declared, kCursorStatement);
            if (statement && SameTextCI(statement->Name, Name))
                FillStatement(Data, *statement, true);
            return;
        }
        if (!SameTextCI(Declared.Name, Name)) return;
        switch (Declared.Kind) {
            case TokenKind::tkVariable:
                FillDeclared(Data, Declared, kVariableKind);
                Data.DataType = TypeText(Declared);
                Data.Value = ValueText(Declared.Value.get());
                break;
            case TokenKind::tkArray: {
                FillDeclared(Data, Declared, kArrayKind);
                Data.DataType = TypeText(Declared);
                auto* array = dynamic_cast<TBVXArrayValuesValue*>(Declared.Value.get());
                // Without an array value the text is "[]" and Count keeps its fresh value, as
                // ArrayText is not called.
                Data.Value = array ? ArrayText(*array, Data.Count) : std::string("[]");
                break;
            }
            case TokenKind::tkRowVariable:
                // For a row variable only the name, kind and position are given; DataType and
                // Value are left as FillDeclared made them.
                FillDeclared(Data, Declared, kRowVariableKind);
                break;
            case TokenKind::tkStatementDeclaration:
                FillStatement(Data, Declared, false);
                break;
            default:
                break;
        }
    });
}

void TBVXLocalScriptManager::RaiseDebuggerError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::DebuggerError, {Detail});
}

void TBVXLocalScriptManager::DoProgress(int32_t Percent, bool& Continue) {
    // Continue is overwritten with the session's answer, whatever it held before.
    Continue = SessionOf(DatabaseManager).GetEngineSession().DoProgress(Percent);
}

void TBVXLocalScriptManager::DoStatusMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoStatusMessage(Text);
}

void TBVXLocalScriptManager::DoLogMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoLogMessage(Text);
}

void TBVXLocalScriptManager::Release() {
    // This has to come first: the run uses the tree, the context and the evaluator, and everything
    // below takes these away from it.
    EndDebugThread();
    ResultCursor.reset();
    // Makes a second call harmless, such as the destructor's after the database has already
    // released the script.
    if (!Script || !Script->Tree) return;
    // The parameter list refers to values of the tree.
    if (Params) Params->Clear();
    TBVXLocalSession* session = DatabaseManager ? DatabaseManager->SessionManager : nullptr;
    // Without a session or an evaluator the values cannot be released through it; the compiled
    // form is dropped all the same.
    if (TBVXLocalExprEvaluator* evaluator = session ? session->GetEvaluator() : nullptr) {
        TBVXContextSwap swap(*evaluator, Context.get());
        evaluator->ReleaseTree(Script->Tree);
    }
    // Comes after ReleaseTree, which still needs the tree. From here on RunScript refuses to run
    // until Prepare has compiled a text again.
    Script->Uncompile();
}

}  // namespace dbengine
