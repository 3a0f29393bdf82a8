// The local evaluator: contexts nest and come back after every evaluation,
// the statement call-back and the stop request, statement dispatch, the value
// stack, arguments, and the session functions.
#include "dbengine/exec/localevaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/vocabulary.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine {
namespace localevaluator_test {
namespace {

using testing::TTestEvaluator;
using testing::TTestLocalSession;

class LocalEvaluatorTest : public ::testing::Test {
  protected:
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TTestEvaluator Evaluator{Session.get()};

    void TearDown() override { Session.reset(); }
};

TEST_F(LocalEvaluatorTest, ContextsNestAndTheOuterOneComesBackAfterAnException) {
    TBVXEvaluatorContext outer;
    TBVXEvaluatorContext inner;
    EXPECT_EQ(Evaluator.SwapContext(&outer), nullptr);
    {
        TBVXContextSwap swap(Evaluator, &inner);
        EXPECT_EQ(&Evaluator.GetContext(), &inner);
    }
    EXPECT_EQ(&Evaluator.GetContext(), &outer);
    try {
        TBVXContextSwap swap(Evaluator, &inner);
        Evaluator.Body = [](const TTestEvaluator::TRun&, TBVXEvaluatorContext&) {
            RaiseError(TBVXErrorMessage::ValueError, {"value", "x", "y"});
        };
        Evaluator.ExecuteRoutine(nullptr);
        FAIL() << "the body's error was lost";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
    }
    EXPECT_EQ(&Evaluator.GetContext(), &outer);
    EXPECT_EQ(Evaluator.SwapContext(nullptr), &outer);
    EXPECT_THROW(Evaluator.GetContext(), platform::Exception);
}

TEST_F(LocalEvaluatorTest, TheTestEvaluatorRecordsRunsAndPassesOnAbortAndRetry) {
    TBVXEvaluatorContext context;
    context.Aborted = true;
    context.Retry = true;
    context.ExitState = BVX_EXIT_STOP;
    context.Operation = BVX_OPERATION_DELETE;
    TBVXContextSwap swap(Evaluator, &context);
    TBVXExprToken routine;
    routine.Name = "AuditOrders";
    std::vector<bool> seen;
    Evaluator.Body = [&](const TTestEvaluator::TRun&, TBVXEvaluatorContext& c) {
        // Cleared before the body runs.
        seen = {c.Aborted, c.Retry, c.ExitState != BVX_EXIT_RUNNING};
        c.Retry = true;
    };
    Evaluator.ExecuteRoutine(&routine);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(context.Retry);
    EXPECT_FALSE(context.Aborted);
    ASSERT_EQ(Evaluator.Runs.size(), 1u);
    EXPECT_EQ(Evaluator.Runs[0].Name, "AuditOrders");
    EXPECT_EQ(Evaluator.Runs[0].Operation, BVX_OPERATION_DELETE);
    EXPECT_FALSE(Evaluator.Runs[0].HasOldRow);
    EXPECT_FALSE(Evaluator.Runs[0].HasNewRow);
}

// An evaluator whose statement handlers record the statements they run and
// fail or ask to stop where a test says.
class TDispatchEvaluator : public TTestEvaluator {
  public:
    using TTestEvaluator::TTestEvaluator;

    TBVXExprToken* Run(TBVXExprToken* Statement) {
        Events.push_back("run " + Statement->Name);
        if (Statement->Name == FailOn && PlainFailure) throw std::runtime_error("disk gone");
        if (Statement->Name == FailOn)
            RaiseError(TBVXErrorMessage::ValueError, {"value", Statement->Name, "failed"});
        if (Statement->Name == StopOn) GetContext().ExitState = BVX_EXIT_STOP;
        return Statement->Name == "leave" ? Statement : nullptr;
    }
    // CASE, IF and WHILE announce their own conditions.
    TBVXExprToken* RunBranch(TBVXExprToken* Statement) {
        Events.push_back("branch " + Statement->Name);
        if (TBVXExprToken* condition = ItemAt(Statement, 0)) EvaluateStep(condition);
        return nullptr;
    }

    std::vector<std::string> Events;
    std::string FailOn;
    std::string StopOn;
    bool PlainFailure = false;  // FailOn raises a plain exception
};

class DispatchTest : public ::testing::Test {
  protected:
    DispatchTest() {
        Evaluator.SetContext(&Context);
        Context.OnStatement = [this](TBVXExprToken* Statement, const std::exception* Error) {
            Evaluator.Events.push_back((Error ? "failed " : "before ") + Statement->Name);
        };
    }
    ~DispatchTest() override {
        for (auto& token : Tokens) token->Value.reset();
        Session.reset();
    }

    TBVXExprToken* Statement(TokenKind Kind, uint8_t Code, const std::string& Name) {
        Tokens.push_back(std::make_unique<TBVXExprToken>());
        TBVXExprToken* token = Tokens.back().get();
        token->Kind = Kind;
        token->Code = Code;
        token->Name = Name;
        return token;
    }
    // An INTEGER constant of the given text.
    TBVXExprToken* Constant(const std::string& Name, const char* Text) {
        TBVXExprToken* token = Statement(TokenKind::tkConstant, 0, Name);
        token->Text = Text;
        token->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
        return token;
    }
    TBVXExprToken* Procedural(ProceduralStatementCode Code, const std::string& Name) {
        return Statement(TokenKind::tkProceduralStatement, CodeByte(Code), Name);
    }
    void Handle(ProceduralStatementCode Code, TBVXLocalExprEvaluator::TStatementHandler Handler) {
        Evaluator.ProceduralHandlers[CodeByte(Code) - FirstProceduralCode] = Handler;
    }
    static TBVXLocalExprEvaluator::TStatementHandler RunHandler() {
        return static_cast<TBVXLocalExprEvaluator::TStatementHandler>(&TDispatchEvaluator::Run);
    }
    static TBVXLocalExprEvaluator::TStatementHandler BranchHandler() {
        return static_cast<TBVXLocalExprEvaluator::TStatementHandler>(
            &TDispatchEvaluator::RunBranch);
    }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TDispatchEvaluator Evaluator{Session.get()};
    TBVXEvaluatorContext Context;
    std::vector<std::unique_ptr<TBVXExprToken>> Tokens;
};

using PS = ProceduralStatementCode;
using O = StatementObjectType;

// The object type number a CREATE, ALTER, DROP, ... statement carries.
constexpr int32_t Type(O Object) {
    return static_cast<int32_t>(Object);
}

TEST_F(DispatchTest, ProceduralStatementsAreAnnouncedAndFailuresReported) {
    Handle(PS::psSet, RunHandler());
    Handle(PS::psLeave, RunHandler());
    Handle(PS::psIf, BranchHandler());
    TBVXExprToken* set = Procedural(PS::psSet, "set");
    TBVXExprToken* leave = Procedural(PS::psLeave, "leave");
    TBVXExprToken* branch = Procedural(PS::psIf, "if");
    TBVXExprToken* condition = Constant("condition", "1");
    branch->AddItem(condition);
    TBVXExprToken* declare = Procedural(PS::psDeclare, "declare");

    EXPECT_EQ(Evaluator.ExecuteProceduralStatement(set), nullptr);
    EXPECT_EQ(Evaluator.ExecuteProceduralStatement(leave), leave) << "its control token";
    EXPECT_EQ(Evaluator.ExecuteProceduralStatement(branch), nullptr);
    EXPECT_EQ(Evaluator.ExecuteProceduralStatement(declare), nullptr) << "no handler";
    Evaluator.FailOn = "set";
    EXPECT_THROW(Evaluator.ExecuteProceduralStatement(set), EBVXException);
    EXPECT_EQ(Evaluator.Events,
              (std::vector<std::string>{"before set", "run set", "before leave", "run leave",
                                        "branch if", "before condition", "before declare",
                                        "before set", "run set", "failed set"}));
    EXPECT_EQ(condition->Value->GetAsInteger(), 1);
}

TEST_F(DispatchTest, AStopRequestSkipsEveryStatementAndStep) {
    Handle(PS::psSet, RunHandler());
    Handle(PS::psWhile, BranchHandler());
    TBVXExprToken* first = Procedural(PS::psSet, "first");
    TBVXExprToken* second = Procedural(PS::psSet, "second");
    TBVXExprToken* loop = Procedural(PS::psWhile, "while");
    TBVXExprToken* condition = Constant("condition", "1");
    loop->AddItem(condition);
    Evaluator.StopOn = "first";
    Evaluator.ExecuteProceduralStatement(first);
    EXPECT_EQ(Context.ExitState, BVX_EXIT_STOP);
    EXPECT_EQ(Evaluator.ExecuteProceduralStatement(second), nullptr);
    Evaluator.ExecuteProceduralStatement(loop);
    EXPECT_EQ(Evaluator.Events,
              (std::vector<std::string>{"before first", "run first", "before second",
                                        "branch while", "before condition"}));
    EXPECT_EQ(condition->Value, nullptr) << "the condition was not evaluated";
}

TEST_F(DispatchTest, EvaluateStepReportsAFailingConditionAndPassesItOn) {
    // A constant that is no number of its type fails when evaluated.
    TBVXExprToken* bad = Constant("bad", "x");
    EXPECT_THROW(Evaluator.EvaluateStep(bad), EBVXException);
    EXPECT_EQ(Evaluator.Events, (std::vector<std::string>{"before bad", "failed bad"}));
}

TEST_F(DispatchTest, SQLStatementsDispatchByCodeAndObjectStatementsByType) {
    using S = StatementCode;
    const auto handler = RunHandler();
    auto sql = [&](S Code) { return &Evaluator.SQLHandlers[CodeByte(Code) - FirstStatementCode]; };
    *sql(S::scVerifyTable) = handler;
    Evaluator.ObjectHandlers[TBVXLocalExprEvaluator::otDrop][Type(O::otTable) - 1] = handler;
    Evaluator.ObjectHandlers[TBVXLocalExprEvaluator::otEnable][Type(O::otTrigger) - 1] = handler;
    // The entries of SELECT, INSERT, UPDATE, DELETE and the forms the parser
    // never gives stay empty.
    for (S code :
         {S::scSelect, S::scInsert, S::scUpdate, S::scDelete, S::scGrant, S::scRevoke, S::scSet})
        EXPECT_EQ(*sql(code), nullptr) << CodeByte(code);

    // A statement without a handler is refused at its place (900), naming
    // the operation when it has a function code; nothing runs for it.
    struct Case {
        S Code;
        int32_t ObjectType;
        const char* Name;
        const char* refusal;  // nullptr: the statement runs
    };
    const Case kCases[] = {
        {S::scVerifyTable, 0, "verify", nullptr},
        {S::scDrop, Type(O::otTable), "drop table", nullptr},
        {S::scDrop, Type(O::otTextIndex), "drop text index", "The statement is not supported"},
        {S::scEnableTrigger, Type(O::otTrigger), "enable trigger", nullptr},
        {S::scDisableTrigger, Type(O::otTable), "disable table", "The statement is not supported"},
        {S::scSelect, 0, "select", "The statement is not supported"},
        {S::scBackupDatabase, 0, "backup", "The operation Backup Database is not supported"},
        {S::scDrop, 0, "drop nothing", "The statement is not supported"},
        {S::scDrop, 17, "drop beyond", "The statement is not supported"},
        {S::scAlter, Type(O::otTextIndex), "alter text index", nullptr},
    };
    Evaluator.ObjectHandlers[TBVXLocalExprEvaluator::otAlter][Type(O::otTextIndex) - 1] = handler;
    // Every statement with a function code has a handler: BACKUP's is taken
    // away to see the refusal that names the operation.
    *sql(S::scBackupDatabase) = nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXExprToken* statement = Statement(TokenKind::tkStatement, CodeByte(c.Code), c.Name);
        statement->SubCode = c.ObjectType;
        statement->Line = 3;
        statement->Column = 7;
        if (!c.refusal) {
            Evaluator.ExecuteStatement(statement);
            continue;
        }
        try {
            Evaluator.ExecuteStatement(statement);
            ADD_FAILURE() << "the statement passed for done";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 900);
            EXPECT_EQ(e.ErrorMsg, std::string("An error occurred with the statement at line 3 and "
                                              "column 7 (") +
                                      c.refusal + ")");
            EXPECT_EQ(e.ErrorLine, 3);
            EXPECT_EQ(e.ErrorColumn, 7);
        }
    }
    EXPECT_EQ(Evaluator.Events,
              (std::vector<std::string>{"run verify", "run drop table", "run enable trigger",
                                        "run alter text index"}))
        << "SQL statements are not announced";
    EXPECT_TRUE(Session->LogEntries.empty()) << "a refused statement ran no handler that logs";
}

TEST_F(DispatchTest, FailingSQLHandlersAreLoggedWithTheirFunctionCode) {
    using S = StatementCode;
    const auto handler = RunHandler();
    // Every entry but the six that dispatch by object type fails.
    for (uint8_t code = FirstStatementCode; code <= LastStatementCode; ++code) {
        bool dispatches = false;
        for (S object : {S::scCreate, S::scAlter, S::scDrop, S::scRename, S::scEnableTrigger,
                         S::scDisableTrigger})
            dispatches |= code == CodeByte(object);
        if (!dispatches) Evaluator.SQLHandlers[code - FirstStatementCode] = handler;
    }
    for (auto& table : Evaluator.ObjectHandlers) table.fill(handler);
    struct Case {
        S Code;
        int32_t ObjectType;
        int32_t FunctionCode;  // 0: not logged
    };
    const Case kCases[] = {
        {S::scBackupDatabase, 0, 51},
        {S::scCopyFile, 0, 410},
        {S::scGrantRole, 0, 82},
        {S::scVerifyTable, 0, 119},
        {S::scSetUpdatesStore, 0, 58},
        {S::scDisconnectServerSession, 0, 0},
        {S::scServerSessionStatistics, 0, 0},
        {S::scCreate, Type(O::otDatabase), 30},
        {S::scAlter, Type(O::otTable), 121},
        {S::scDrop, Type(O::otView), 132},
        {S::scRename, Type(O::otTable), 128},
        {S::scCreate, Type(O::otTextIndex), 140},
        {S::scDrop, Type(O::otTextIndex), 0},
        {S::scRename, Type(O::otModule), 23},
        {S::scCreate, Type(O::otModule), 20},
        {S::scEnableTrigger, Type(O::otTrigger), 155},
        {S::scDisableTrigger, Type(O::otTrigger), 156},
        {S::scEnableTrigger, Type(O::otTable), 0},
        {S::scAlter, Type(O::otWordGenerator), 111},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(CodeByte(c.Code)) + " " + std::to_string(c.ObjectType));
        Session->LogEntries.clear();
        TBVXExprToken* statement = Statement(TokenKind::tkStatement, CodeByte(c.Code), "bad");
        statement->SubCode = c.ObjectType;
        Evaluator.FailOn = "bad";
        EXPECT_THROW(Evaluator.ExecuteStatement(statement), EBVXException);
        if (c.FunctionCode == 0) {
            EXPECT_TRUE(Session->LogEntries.empty());
            continue;
        }
        ASSERT_EQ(Session->LogEntries.size(), 1u);
        EXPECT_EQ(Session->LogEntries[0].Category, 2);
        EXPECT_EQ(Session->LogEntries[0].FunctionCode, c.FunctionCode);
        EXPECT_EQ(Session->LogEntries[0].Text, "An error occurred with the value bad (failed)");
    }
}

TEST_F(DispatchTest, FailuresThatAreNoEngineErrorsAreLoggedToo) {
    Evaluator.ObjectHandlers[TBVXLocalExprEvaluator::otCreate][Type(O::otTable) - 1] = RunHandler();
    TBVXExprToken* statement =
        Statement(TokenKind::tkStatement, CodeByte(StatementCode::scCreate), "bad");
    statement->SubCode = Type(O::otTable);
    Evaluator.FailOn = "bad";
    Evaluator.PlainFailure = true;
    EXPECT_THROW(Evaluator.ExecuteStatement(statement), std::runtime_error);
    ASSERT_EQ(Session->LogEntries.size(), 1u);
    EXPECT_EQ(Session->LogEntries[0].FunctionCode, 120);
    EXPECT_EQ(Session->LogEntries[0].Text, "disk gone");
}

TEST_F(DispatchTest, AFailingLogLeavesTheStatementsErrorToTheCaller) {
    Evaluator.SQLHandlers[CodeByte(StatementCode::scVerifyTable) - FirstStatementCode] =
        RunHandler();
    TBVXExprToken* statement =
        Statement(TokenKind::tkStatement, CodeByte(StatementCode::scVerifyTable), "bad");
    Evaluator.FailOn = "bad";
    Session->FailLogError = true;
    try {
        Evaluator.ExecuteStatement(statement);
        FAIL() << "the handler's error was lost";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
    }
}

TEST_F(DispatchTest, TheValueStackGivesValuesBackLastFirst) {
    TBVXExprToken* token = Statement(TokenKind::tkConstant, 0, "x");
    token->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
    auto valueOf = [&](int32_t N) {
        auto value = std::make_unique<TBVXContainedValue>();
        value->SetDataType(DATATYPE_INTEGER);
        value->SetAsInteger(N);
        return value;
    };
    token->Value = valueOf(1);
    Evaluator.PushTokenValue(token);
    EXPECT_EQ(token->Value, nullptr);
    token->Value = valueOf(2);
    Evaluator.PushTokenValue(token);
    token->Value = valueOf(3);
    Evaluator.PopTokenValue(token);
    EXPECT_EQ(token->Value->GetAsInteger(), 2);
    Evaluator.PopTokenValue(token);
    EXPECT_EQ(token->Value->GetAsInteger(), 1);
    Evaluator.PopTokenValue(token);
    EXPECT_EQ(token->Value->GetAsInteger(), 1) << "an empty stack gives nothing back";
    EXPECT_EQ(Evaluator.ValueStack->Count(), 0);
}

TEST_F(DispatchTest, ArgumentsGoInByDirectionAndComeBackOut) {
    TBVXExprToken* call = Statement(TokenKind::tkProcedureCall, 0, "p");
    auto argument = [&](const char* Text, uint32_t DataType) {
        TBVXExprToken* token = Statement(TokenKind::tkVariable, 0, Text);
        token->DataType = static_cast<int32_t>(DataType);
        token->Length = DataType == DATATYPE_CHAR ? 10 : 0;
        Evaluator.PrepareTokenValue(token);
        token->Value->SetAsString(Text);
        call->AddItem(token);
        return token;
    };
    TBVXExprToken* in = argument("12", DATATYPE_INTEGER);
    TBVXExprToken* out = argument("old", DATATYPE_CHAR);
    TBVXExprToken* inout = argument("ab", DATATYPE_CHAR);
    TBVXParamValues params;
    auto param = [&](int32_t Direction) {
        auto* p = new TBVXParamValue();
        p->Direction = Direction;
        params.Add(p);
        return p;
    };
    TBVXParamValue* pIn = param(PARAM_DIRECTION_INPUT);
    TBVXParamValue* pOut = param(PARAM_DIRECTION_OUTPUT);
    TBVXParamValue* pInOut = param(PARAM_DIRECTION_INPUT_OUTPUT);
    pInOut->SetDataType(DATATYPE_CHAR);
    pInOut->SetLength(4);
    TBVXParamValue* missing = param(PARAM_DIRECTION_INPUT);
    missing->SetDataType(DATATYPE_INTEGER);
    missing->SetAsInteger(5);

    Evaluator.CopyArgumentsIn(call, params);
    EXPECT_EQ(pIn->DataType, DATATYPE_INTEGER) << "an untyped parameter takes the argument's type";
    EXPECT_EQ(pIn->GetAsInteger(), 12);
    EXPECT_TRUE(pOut->IsNull()) << "an OUT parameter receives nothing";
    EXPECT_EQ(pOut->DataType, DATATYPE_NONE);
    EXPECT_EQ(pInOut->FLength, 4) << "a typed parameter keeps its type";
    EXPECT_EQ(pInOut->GetAsString(), "ab");
    EXPECT_TRUE(missing->IsNull()) << "no argument: NULL";

    pIn->SetAsInteger(99);
    pOut->SetDataType(DATATYPE_CHAR);
    pOut->SetLength(10);
    pOut->SetAsString("new");
    pInOut->SetAsString("cd");
    Evaluator.CopyArgumentsOut(call, params);
    EXPECT_EQ(in->Value->GetAsInteger(), 12) << "an IN parameter goes nowhere";
    EXPECT_EQ(out->Value->GetAsString(), "new");
    EXPECT_EQ(inout->Value->GetAsString(), "cd");
}

// The session functions over a database manager of the test's database.
class SessionFunctionsTest : public ::testing::Test {
  protected:
    SessionFunctionsTest() {
        Database.Name = "Books";
        Database.Path = "Books";
        Owner.Open();
        Manager = std::make_unique<testing::TTestDatabaseManager>(&Database, false, &Owner.Session,
                                                                  &Files);
        TBVXSchema& schema = *Manager->Catalog->DefaultSchema;
        for (const char* name : {"a", "b"}) {
            std::unique_ptr<TBVXPrivilegedConfigObject> made =
                schema.BaseTables->NewItemFor(nullptr);
            made->Name = name;
            Tables.push_back(static_cast<TBVXBaseTable*>(made.get()));
            schema.BaseTables->Add(made.release());
        }
        Context.SetDatabaseManager(Manager.get());
        Evaluator.SetContext(&Context);
    }
    ~SessionFunctionsTest() override {
        for (auto& token : Tokens) token->Value.reset();
    }

    // The function's result as text: "NULL" or the value.
    std::string Call(SQLFunctionCode Code, uint32_t DataType, const char* Argument = nullptr) {
        Tokens.push_back(std::make_unique<TBVXExprToken>());
        TBVXExprToken* call = Tokens.back().get();
        call->Kind = TokenKind::tkFunctionCall;
        call->Code = CodeByte(Code);
        call->DataType = static_cast<int32_t>(DataType);
        if (DataType == DATATYPE_DECIMAL) call->Scale = 2;
        if (Argument) {
            Tokens.push_back(std::make_unique<TBVXExprToken>());
            TBVXExprToken* text = Tokens.back().get();
            text->Kind = TokenKind::tkConstant;
            text->DataType = static_cast<int32_t>(DATATYPE_CHAR);
            text->Length = 20;
            text->Text = Argument;
            call->AddItem(text);
        }
        Evaluator.Evaluate(call);
        return call->Value->IsNull() ? "NULL" : call->Value->GetAsString();
    }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    testing::TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    testing::TDatabaseSession Owner{Engine.get(), Config, &Files};
    std::unique_ptr<testing::TTestDatabaseManager> Manager;
    std::vector<TBVXBaseTable*> Tables;
    TTestEvaluator Evaluator{&Owner.Session};
    TBVXEvaluatorContext Context;
    std::vector<std::unique_ptr<TBVXExprToken>> Tokens;
};

using F = SQLFunctionCode;

TEST_F(SessionFunctionsTest, ErrorFunctionsReadTheContextsCurrentException) {
    EXPECT_EQ(Call(F::fcErrorCode, DATATYPE_INTEGER), "0");
    EXPECT_EQ(Call(F::fcErrorMsg, DATATYPE_CHAR), "");
    const EBVXException error(1011, "An error occurred with the value x (y)");
    Context.CurrentException = &error;
    EXPECT_EQ(Call(F::fcErrorCode, DATATYPE_INTEGER), "1011");
    EXPECT_EQ(Call(F::fcErrorMsg, DATATYPE_CHAR), "An error occurred with the value x (y)")
        << "without the \"Brevantix Error #\" prefix";
}

TEST_F(SessionFunctionsTest, FlagsAndOperationComeFromTheContext) {
    struct Case {
        uint8_t Operation;
        bool Aborted;
        bool Loading;
        const char* Expected;  // OPERATION() ABORTED() LOADINGUPDATES()
    };
    const Case kCases[] = {
        {BVX_OPERATION_INSERT, false, false, "Insert FALSE FALSE"},
        {BVX_OPERATION_UPDATE, true, false, "Update TRUE FALSE"},
        {BVX_OPERATION_DELETE, false, true, "Delete FALSE TRUE"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Expected);
        Context.Operation = c.Operation;
        Context.Aborted = c.Aborted;
        Context.LoadingUpdates = c.Loading;
        EXPECT_EQ(Call(F::fcOperation, DATATYPE_CHAR) + " " + Call(F::fcAborted, DATATYPE_BOOLEAN) +
                      " " + Call(F::fcLoadingUpdates, DATATYPE_BOOLEAN),
                  c.Expected);
    }
}

TEST_F(SessionFunctionsTest, ComputerDatabaseUserAndVersion) {
    EXPECT_EQ(Call(F::fcCurrentComputer, DATATYPE_CHAR), Engine->Environment->GetComputerName());
    EXPECT_EQ(Call(F::fcCurrentDatabase, DATATYPE_CHAR), "Books");
    EXPECT_EQ(Call(F::fcCurrentUser, DATATYPE_CHAR), "Administrator");
    Owner.Session.PushCurrentUser();
    Owner.Session.SetCurrentUser(Config.SystemUser);
    EXPECT_EQ(Call(F::fcCurrentUser, DATATYPE_CHAR), "System");
    Owner.Session.PopCurrentUser();
    EXPECT_EQ(Call(F::fcCurrentUser, DATATYPE_CHAR), "Administrator");
    EXPECT_EQ(Call(F::fcCurrentVersion, DATATYPE_DECIMAL), "2.05");
    Context.SetCurrentDatabase(nullptr);
    EXPECT_EQ(Call(F::fcCurrentDatabase, DATATYPE_CHAR), "");
}

TEST_F(SessionFunctionsTest, InTransactionOfTheDatabaseAndOfOneTable) {
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN), "FALSE");
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN, "a"), "FALSE");
    // START TRANSACTION ON TABLES a marks the database and table a.
    Database.ObjectState |= BVX_STATE_IN_TRANSACTION;
    Tables[0]->ObjectState |= BVX_STATE_IN_TRANSACTION;
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN), "TRUE");
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN, "a"), "TRUE");
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN, "A"), "TRUE");
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN, "b"), "FALSE");
    EXPECT_EQ(Call(F::fcInTransaction, DATATYPE_BOOLEAN, "nosuchtable"), "FALSE");
}

TEST_F(SessionFunctionsTest, ColumnTablesComeFromTheCurrentTableOrTheTableReference) {
    auto column = [&](const char* Table, const char* Schema) {
        Tokens.push_back(std::make_unique<TBVXExprToken>());
        TBVXExprToken* token = Tokens.back().get();
        token->Kind = TokenKind::tkColumnReference;
        token->Name = "x";
        if (Table) {
            Tokens.push_back(std::make_unique<TBVXExprToken>());
            TBVXExprToken* reference = Tokens.back().get();
            reference->Kind = TokenKind::tkTableReference;
            reference->Name = Table;
            reference->QualifierName = Schema;
            token->Reference = reference;
        }
        return token;
    };
    auto outcome = [&](TBVXExprToken* Column) -> std::string {
        try {
            return Evaluator.FindColumnTable(Column)->Name;
        } catch (const EBVXException& e) {
            return std::to_string(e.ErrorCode) + " " + e.ErrorMsg;
        }
    };
    EXPECT_EQ(outcome(column("b", "")), "b");
    EXPECT_EQ(outcome(column("a", "Default")), "a");
    EXPECT_EQ(outcome(column(nullptr, "")), "401 The table  does not exist");
    Context.CurrentTable = Tables[1];
    EXPECT_EQ(outcome(column(nullptr, "")), "b");
    EXPECT_EQ(outcome(column("a", "")), "a") << "a named table wins";
    EXPECT_EQ(outcome(column("c", "")),
              "401 The table or view c does not exist in the schema Default");
    EXPECT_EQ(outcome(column("a", "Sales")),
              "401 The schema Sales does not exist in the catalog Books");
    Context.SetDatabaseManager(nullptr);
    EXPECT_EQ(outcome(column("a", "")), "401 The table a does not exist");
}

TEST_F(SessionFunctionsTest, DynamicParameterReferencesGetTheirValueWhenTheTreeIsPrepared) {
    Tokens.push_back(std::make_unique<TBVXExprToken>());
    TBVXExprToken* declaration = Tokens.back().get();
    declaration->Kind = TokenKind::tkDynamicParameter;
    declaration->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
    Tokens.push_back(std::make_unique<TBVXExprToken>());
    TBVXExprToken* reference = Tokens.back().get();
    reference->Kind = TokenKind::tkDynamicParameterReference;
    reference->Reference = declaration;
    reference->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
    Tokens.push_back(std::make_unique<TBVXExprToken>());
    TBVXExprToken* sum = Tokens.back().get();
    sum->Kind = TokenKind::tkBinaryOperator;
    sum->Code = CodeByte(OperatorCode::opAdd);
    sum->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
    sum->Left = reference;
    Evaluator.PrepareTree(sum);
    sum->Left = nullptr;
    ASSERT_NE(reference->Value, nullptr);
    EXPECT_EQ(sum->Value, nullptr) << "nothing else is made";
    reference->Value->SetAsInteger(4);
    EXPECT_EQ(declaration->Value->GetAsInteger(), 4);
}

TEST_F(SessionFunctionsTest, ResetCurrentDatabaseClosesTheOtherDatabaseOnly) {
    TBVXDatabaseContainer other(&Config);
    other.Name = "Other";
    other.Path = "Other";
    testing::TTestDatabaseManager otherManager(&other, false, &Owner.Session, &Files);
    otherManager.Active = true;
    otherManager.UseCount = 1;
    Manager->Active = true;
    Context.SetCurrentDatabase(&otherManager);
    EXPECT_EQ(Call(F::fcCurrentDatabase, DATATYPE_CHAR), "Other");
    Context.ResetCurrentDatabase();
    EXPECT_EQ(Context.CurrentDatabase, Manager.get());
    EXPECT_EQ(Context.HomeDatabase, Manager.get());
    EXPECT_FALSE(otherManager.Active);
    Context.ResetCurrentDatabase();
    EXPECT_TRUE(Manager->Active) << "the home database stays open";
    EXPECT_EQ(Call(F::fcCurrentDatabase, DATATYPE_CHAR), "Books");
}

}  // namespace
}  // namespace localevaluator_test
}  // namespace dbengine
