// Blocks, control flow, assignments and messages of the procedural language:
// routine bodies, blocks with their declarations and FINALLY or EXCEPTION
// sections, statement lists and the control tokens that leave them, loops,
// IF and CASE, SET, the three message statements, ABORT and RAISE.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

namespace {

using PS = ProceduralStatementCode;

bool IsCode(const TBVXExprToken* Token, PS Code) {
    return Token && Token->Code == CodeByte(Code);
}

// A condition passes only when its value is TRUE; FALSE and NULL do not.
bool IsTrue(const TBVXExprToken* Condition) {
    TBVXValue* value = Condition->Value.get();
    return value && !value->IsNull() && value->GetAsBoolean();
}

// The text of a message statement's value; NULL gives an empty text.
std::string TextOf(const TBVXExprToken* Expression) {
    TBVXValue* value = Expression->Value.get();
    return !value || value->IsNull() ? std::string() : value->GetAsString();
}

// A bare RAISE with no error being handled: there is nothing to raise again,
// so the statement fails at its own position.
[[noreturn]] void RaiseNothingToRaise(const TBVXExprToken* Statement) {
    const std::string line = std::to_string(Statement->Line);
    const std::string column = std::to_string(Statement->Column);
    RaiseErrorWithPosition(TBVXErrorMessage::StatementError, Statement->Line, Statement->Column,
                           {line, column, "There is no error to raise again"});
}

// SET LOG MESSAGE and SET STATUS MESSAGE: the text goes to the context's
// call-back when one is assigned.
using TMessageCallback = std::function<void(const std::string& Text)>;
void PassMessage(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Statement,
                 TMessageCallback TBVXEvaluatorContext::*Callback) {
    TBVXExprToken* expression = ItemAt(Statement, kStatementValue);
    if (!expression) return;
    Evaluator.Evaluate(expression);
    const TMessageCallback& callback = Evaluator.GetContext().*Callback;
    if (callback) callback(TextOf(expression));
}

// The names of one DECLARE statement (a clause holding the declared tokens).
TBVXExprToken* DeclaredNames(TBVXExprToken* Declaration) {
    return ItemAt(Declaration, kDeclareNames);
}

// Puts back the context's current exception when a handler section ends,
// whichever way it ends.
class TCurrentExceptionScope {
  public:
    TCurrentExceptionScope(TBVXEvaluatorContext& AContext, const EBVXException* Handled)
        : Context(AContext), Former(AContext.CurrentException) {
        Context.CurrentException = Handled;
    }
    ~TCurrentExceptionScope() { Context.CurrentException = Former; }
    TCurrentExceptionScope(const TCurrentExceptionScope&) = delete;
    TCurrentExceptionScope& operator=(const TCurrentExceptionScope&) = delete;

  private:
    TBVXEvaluatorContext& Context;
    const EBVXException* Former;
};

}  // namespace

void TBVXLocalExprEvaluator::RegisterBlockHandlers() {
    struct Entry {
        PS Code;
        TStatementHandler Handler;
    };
    // DECLARE and RETURN have no entry: declarations take effect when their
    // block is entered, and RETURN is run by its block's end.
    static constexpr Entry kEntries[] = {
        {PS::psAbort, &TBVXLocalExprEvaluator::ExecuteAbort},
        {PS::psCase, &TBVXLocalExprEvaluator::ExecuteCase},
        {PS::psIf, &TBVXLocalExprEvaluator::ExecuteIf},
        {PS::psIterate, &TBVXLocalExprEvaluator::ExecuteIterate},
        {PS::psLeave, &TBVXLocalExprEvaluator::ExecuteLeave},
        {PS::psLoop, &TBVXLocalExprEvaluator::ExecuteLoop},
        {PS::psRaise, &TBVXLocalExprEvaluator::ExecuteRaise},
        {PS::psRepeat, &TBVXLocalExprEvaluator::ExecuteRepeat},
        {PS::psRetry, &TBVXLocalExprEvaluator::ExecuteRetry},
        {PS::psSet, &TBVXLocalExprEvaluator::ExecuteSet},
        {PS::psSetLogMessage, &TBVXLocalExprEvaluator::ExecuteSetLogMessage},
        {PS::psSetProgress, &TBVXLocalExprEvaluator::ExecuteSetProgress},
        {PS::psSetStatusMessage, &TBVXLocalExprEvaluator::ExecuteSetStatusMessage},
        {PS::psWhile, &TBVXLocalExprEvaluator::ExecuteWhile},
    };
    for (const Entry& e : kEntries)
        ProceduralHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstProceduralCode)] = e.Handler;
}

// ---------------------------------------------------------------------------
// Routines and blocks

void TBVXLocalExprEvaluator::ExecuteRoutine(TBVXExprToken* Routine) {
    TBVXEvaluatorContext& context = GetContext();
    context.Aborted = false;
    context.ExitState = BVX_EXIT_RUNNING;
    context.Retry = false;
    try {
        TBVXExprToken* body = ItemAt(Routine, kRoutineBody);
        TBVXExprToken* result = body ? ExecuteBlock(body) : nullptr;
        // A bare RAISE outside any EXCEPTION section (an ERROR trigger's
        // body re-raising the error it was handed) raises that error: the
        // failure must not end as a success.
        if (IsCode(result, PS::psRaise) && context.ExitState != BVX_EXIT_STOP) {
            if (!context.CurrentException) RaiseNothingToRaise(result);
            throw EBVXException(*context.CurrentException);
        }
    } catch (...) {
        // The body's failure is what the caller gets, even when the database
        // switched to with USE cannot be released.
        try {
            context.ResetCurrentDatabase();
        } catch (...) {
        }
        throw;
    }
    context.ResetCurrentDatabase();
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteBlock(TBVXExprToken* Block) {
    TBVXExprToken* declarations = ItemAt(Block, kBlockDeclarations);
    TBVXExprToken* statements = ItemAt(Block, kBlockStatements);
    TBVXExprToken* returned = ItemAt(Block, kBlockReturn);
    TBVXExprToken* section = ItemAt(Block, kBlockHandler);
    const bool finallySection =
        section && section->SubCode == static_cast<int32_t>(BlockSectionKind::bsFinally);
    const bool exceptionSection =
        section && section->SubCode == static_cast<int32_t>(BlockSectionKind::bsException);

    DeclareBlockItems(declarations);
    TBVXExprToken* result = nullptr;
    try {
        std::exception_ptr failure;
        std::unique_ptr<EBVXException> handled;
        try {
            bool reraise = false;
            try {
                result = statements ? ExecuteStatementList(statements, reraise) : nullptr;
                if (!result && returned && GetContext().ExitState != BVX_EXIT_STOP)
                    ExecuteReturn(returned);
            } catch (...) {
                if (finallySection) ExecuteStatementList(section, reraise);
                throw;
            }
            // The FINALLY section's result is the block's: a control token of
            // the statement list does not pass through it.
            if (finallySection) result = ExecuteStatementList(section, reraise);
        } catch (const EBVXException& e) {
            if (!exceptionSection) throw;
            failure = std::current_exception();
            // The handler reads its own copy, which lives exactly as long
            // as the section runs.
            handled = std::make_unique<EBVXException>(e);
        }
        if (failure) {
            bool reraise = false;
            {
                TCurrentExceptionScope current(GetContext(), handled.get());
                result = ExecuteStatementList(section, reraise);
            }
            if (reraise) std::rethrow_exception(failure);
        }
    } catch (...) {
        ReleaseBlockItems(declarations);
        throw;
    }
    ReleaseBlockItems(declarations);
    return result;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteStatementList(TBVXExprToken* List, bool& Reraise) {
    Reraise = false;
    TBVXExprToken* result = nullptr;
    for (int32_t i = 0; i < List->Count; ++i) {
        TBVXExprToken* item = List->Items[static_cast<size_t>(i)];
        if (!item) continue;
        TBVXExprToken* control = item->Kind == TokenKind::tkBlock
                                     ? ExecuteBlock(item)
                                     : ExecuteProceduralStatement(item);
        if (GetContext().ExitState == BVX_EXIT_STOP) return control;
        if (!control) continue;
        if (control->Reference == List->Parent) {
            // The list's own block is the target: the list ends here.
            if (IsCode(control, PS::psRetry)) GetContext().Retry = true;
            result = nullptr;
        } else {
            result = control;
        }
        break;
    }
    if (!IsCode(result, PS::psRaise)) return result;
    TBVXExprToken* code = ItemAt(result, kRaiseCode);
    TBVXExprToken* message = ItemAt(result, kRaiseMessage);
    if (code && message) {
        Evaluate(code);
        Evaluate(message);
        const int32_t number = code->Value->IsNull() ? 0 : code->Value->GetAsInteger();
        throw EBVXException(number, TextOf(message));
    }
    if (!GetContext().CurrentException) RaiseNothingToRaise(result);
    Reraise = true;
    return result;
}

// ---------------------------------------------------------------------------
// Declarations

void TBVXLocalExprEvaluator::DeclareBlockItems(TBVXExprToken* Declarations) {
    if (!Declarations) return;
    // The names declared so far: a declaration that fails gives their former
    // values back, so that the value stack stays balanced.
    std::vector<TBVXExprToken*> pushed;
    auto declare = [&](TBVXExprToken* Name) {
        PushTokenValue(Name);
        pushed.push_back(Name);
        PrepareTokenValue(Name);
    };
    try {
        for (int32_t d = 0; d < Declarations->Count; ++d) {
            TBVXExprToken* declaration = Declarations->Items[static_cast<size_t>(d)];
            TBVXExprToken* names = DeclaredNames(declaration);
            TBVXExprToken* first = ItemAt(names, kFirstItem);
            if (!first) continue;
            if (first->Kind == TokenKind::tkCursorDeclaration) {
                // A result cursor left by the former run is given up; the
                // cursor's source statement gets a value of its own.
                if (TBVXExprToken* holder = ItemAt(first, kCursorResultMarker))
                    holder->Value.reset();
                if (TBVXExprToken* source = ItemAt(first, kCursorStatement)) {
                    declare(source);
                    if (auto* statement = dynamic_cast<TBVXStatementValue*>(source->Value.get()))
                        statement->RequestSensitive =
                            first->SubCode !=
                            static_cast<int32_t>(CursorSensitivity::csInsensitive);
                }
                continue;
            }
            if (first->Kind == TokenKind::tkStatementDeclaration) {
                for (int32_t n = 0; n < names->Count; ++n)
                    if (TBVXExprToken* name = ItemAt(names, n)) declare(name);
                continue;
            }
            // Variables and arrays: the default is evaluated once for all
            // the names; an array's size when its value is made.
            TBVXExprToken* initial = ItemAt(declaration, kDeclareDefault);
            if (initial) Evaluate(initial);
            for (int32_t n = 0; n < names->Count; ++n) {
                TBVXExprToken* name = ItemAt(names, n);
                if (!name) continue;
                declare(name);
                if (initial)
                    name->Value->Assign(*initial->Value);
                else
                    name->Value->SetNull(true);
            }
        }
    } catch (...) {
        for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) PopTokenValue(*it);
        throw;
    }
}

void TBVXLocalExprEvaluator::ReleaseBlockItems(TBVXExprToken* Declarations) {
    if (!Declarations) return;
    for (int32_t d = Declarations->Count - 1; d >= 0; --d) {
        TBVXExprToken* names = DeclaredNames(Declarations->Items[static_cast<size_t>(d)]);
        TBVXExprToken* first = ItemAt(names, kFirstItem);
        if (!first) continue;
        if (first->Kind == TokenKind::tkCursorDeclaration) {
            TBVXExprToken* source = ItemAt(first, kCursorStatement);
            if (!source) continue;
            // A cursor declared WITH RETURN outlives its block: its live
            // statement value with the open result cursor moves to the
            // holder, where the routine's caller takes it.
            if (TBVXExprToken* holder = ItemAt(first, kCursorResultMarker))
                holder->Value = std::move(source->Value);
            PopTokenValue(source);
            continue;
        }
        for (int32_t n = names->Count - 1; n >= 0; --n)
            if (TBVXExprToken* name = ItemAt(names, n)) PopTokenValue(name);
    }
}

void TBVXLocalExprEvaluator::PrepareRoutineTree(TBVXExprToken* Tree) {
    TBVXEvaluatorContext& context = GetContext();
    try {
        PrepareTree(Tree);
    } catch (...) {
        // The preparation's failure is what the caller gets.
        try {
            context.ResetCurrentDatabase();
        } catch (...) {
        }
        throw;
    }
    context.ResetCurrentDatabase();
}

std::unique_ptr<TBVXCursor> TBVXLocalExprEvaluator::DetachResultCursor(TBVXExprToken* CursorToken,
                                                                       bool Keep) {
    // The holder is the cursor declaration's WITH RETURN marker, named by
    // the declaration itself, by the routine's link to it, or directly.
    TBVXExprToken* holder = CursorToken;
    if (holder && holder->Kind == TokenKind::tkCursorDeclaration)
        holder = ItemAt(holder, kCursorResultMarker);
    else if (holder && holder->Kind == TokenKind::tkStatementReference)
        holder = holder->Reference;
    if (!holder || !holder->Value) return nullptr;
    if (!Keep) {
        holder->Value.reset();
        return nullptr;
    }
    auto* statement = dynamic_cast<TBVXStatementValue*>(holder->Value.get());
    if (!statement) return nullptr;
    std::unique_ptr<TBVXCursor> cursor = std::move(statement->Cursor);
    statement->CloseCursor(false);
    return cursor;
}

// ---------------------------------------------------------------------------
// Statements

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteAbort(TBVXExprToken*) {
    GetContext().Aborted = true;
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCase(TBVXExprToken* Statement) {
    // The simple form reaches here as the comparisons the compiler built.
    return ExecuteIf(Statement);
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDeclare(TBVXExprToken*) {
    // Declarations take effect when their block is entered.
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteIf(TBVXExprToken* Statement) {
    TBVXExprToken* conditions = ItemAt(Statement, kBranchConditions);
    TBVXExprToken* branches = ItemAt(Statement, kBranchBlocks);
    const int32_t count = branches ? branches->Count : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The ELSE branch has no condition.
        if (TBVXExprToken* condition = ItemAt(conditions, i)) {
            EvaluateStep(condition);
            if (GetContext().ExitState == BVX_EXIT_STOP) return nullptr;
            if (!IsTrue(condition)) continue;
        }
        TBVXExprToken* branch = ItemAt(branches, i);
        return branch ? ExecuteBlock(branch) : nullptr;
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteIterate(TBVXExprToken* Statement) {
    return Statement;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteLeave(TBVXExprToken* Statement) {
    return Statement;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRaise(TBVXExprToken* Statement) {
    return Statement;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRetry(TBVXExprToken* Statement) {
    return Statement;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteLoop(TBVXExprToken* Statement) {
    TBVXExprToken* body = ItemAt(Statement, kLoopBlock);
    if (!body) return nullptr;
    for (;;) {
        TBVXExprToken* result = ExecuteBlock(body);
        if (GetContext().ExitState == BVX_EXIT_STOP) return result;
        if (!result) continue;
        if (result->Reference != Statement) return result;
        if (!IsCode(result, PS::psIterate)) return nullptr;
    }
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteWhile(TBVXExprToken* Statement) {
    TBVXExprToken* condition = ItemAt(Statement, kWhileCondition);
    TBVXExprToken* body = ItemAt(Statement, kWhileBlock);
    bool iterate = false;
    TBVXExprToken* result = nullptr;
    for (;;) {
        // ITERATE starts the next pass without asking the condition.
        if (!iterate) {
            EvaluateStep(condition);
            if (GetContext().ExitState == BVX_EXIT_STOP) return result;
            if (!IsTrue(condition)) return nullptr;
        }
        iterate = false;
        result = body ? ExecuteBlock(body) : nullptr;
        if (GetContext().ExitState == BVX_EXIT_STOP) return result;
        if (!result) continue;
        if (result->Reference != Statement) return result;
        if (!IsCode(result, PS::psIterate)) return nullptr;
        iterate = true;
    }
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRepeat(TBVXExprToken* Statement) {
    TBVXExprToken* body = ItemAt(Statement, kLoopBlock);
    TBVXExprToken* condition = ItemAt(Statement, kRepeatCondition);
    for (;;) {
        TBVXExprToken* result = body ? ExecuteBlock(body) : nullptr;
        if (GetContext().ExitState == BVX_EXIT_STOP) return result;
        if (result) {
            if (result->Reference != Statement) return result;
            if (!IsCode(result, PS::psIterate)) return nullptr;
            continue;  // ITERATE: the next pass, UNTIL not asked
        }
        EvaluateStep(condition);
        if (GetContext().ExitState == BVX_EXIT_STOP) return nullptr;
        if (IsTrue(condition)) return nullptr;
    }
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteReturn(TBVXExprToken* Statement) {
    TBVXExprToken* expression = ItemAt(Statement, kStatementValue);
    TBVXExprToken* routine = Statement->FindEnclosingRoutine();
    TBVXExprToken* result = ItemAt(ItemAt(routine, kRoutineResult), kFirstItem);
    if (!expression || !result) return nullptr;
    Evaluate(expression);
    if (!result->Value) PrepareTokenValue(result);
    result->Value->Assign(*expression->Value);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSet(TBVXExprToken* Statement) {
    for (int32_t i = 0; i < Statement->Count; ++i) {
        TBVXExprToken* pair = Statement->Items[static_cast<size_t>(i)];
        if (!pair || !pair->Left || !pair->Right) continue;
        Evaluate(pair->Left);
        Evaluate(pair->Right);
        pair->Left->Value->Assign(*pair->Right->Value);
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetLogMessage(TBVXExprToken* Statement) {
    PassMessage(*this, Statement, &TBVXEvaluatorContext::OnLogMessage);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetProgress(TBVXExprToken* Statement) {
    TBVXExprToken* expression = ItemAt(Statement, kStatementValue);
    if (!expression) return nullptr;
    Evaluate(expression);
    TBVXEvaluatorContext& context = GetContext();
    if (!context.OnProgress) return nullptr;
    TBVXValue& value = *expression->Value;
    const int32_t percent = value.IsNull() ? 0 : value.GetAsInteger();
    bool proceed = true;
    context.OnProgress(percent, proceed);
    context.Aborted = !proceed;
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteSetStatusMessage(TBVXExprToken* Statement) {
    PassMessage(*this, Statement, &TBVXEvaluatorContext::OnStatusMessage);
    return nullptr;
}

}  // namespace dbengine
