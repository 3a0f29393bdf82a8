// Validator rules for SQL statements, routine bodies and the procedural
// statements inside them: data manipulation binding, constant clauses of
// definition and administration statements, declarations and assignments.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

using K = TokenKind;

constexpr int32_t kChar = 1;
constexpr int32_t kLob = 3;
constexpr int32_t kBoolean = 4;
constexpr int32_t kSmallInt = 5;
constexpr int32_t kInteger = 6;
constexpr int32_t kBigInt = 7;
constexpr int32_t kFloat = 8;
constexpr int32_t kDecimal = 9;
constexpr int32_t kDate = 10;
constexpr int32_t kTime = 11;

constexpr int32_t kMinErrorCode = 10000;

constexpr uint8_t kModeInOut = 165 + 1;  // INOUT
constexpr uint8_t kModeOut = 169;

TBVXExprToken* ItemAt(TBVXExprToken* Token, int32_t Index) {
    if (!Token || Index < 0 || Index >= Token->Count) return nullptr;
    return Token->Items[static_cast<size_t>(Index)];
}

uint8_t CodeOf(ProceduralStatementCode C) {
    return static_cast<uint8_t>(C);
}

TBVXTypeSets IntegerSets() {
    return {{kSmallInt, kInteger, kBigInt}, {0}};
}
TBVXTypeSets NumericSets() {
    return {{kSmallInt, kInteger, kBigInt, kFloat, kDecimal}, {0}};
}
TBVXTypeSets BooleanLikeSets() {
    return {{kBoolean, kSmallInt, kInteger, kBigInt}, {0}};
}
// Text: a large object passes only as a CLOB, anything else only as a Char
// of any subtype.
TBVXTypeSets TextSetsOf(const TBVXExprToken* Token) {
    if (Token->DataType == kLob) return {{kLob}, {150}};
    return {{kChar}, {0, 130, 140}};
}
// Char of any subtype, CLOB or BLOB.
TBVXTypeSets CharOrLobSets() {
    return {{kChar, kLob}, {0, 130, 140, 150}};
}

bool IsRoutineKind(K Kind) {
    return Kind == K::tkFunction || Kind == K::tkJob || Kind == K::tkProcedure ||
           Kind == K::tkScript || Kind == K::tkTrigger;
}

bool IsVariableName(const TBVXExprToken* Name) {
    return Name && (Name->Kind == K::tkVariable || Name->Kind == K::tkArray);
}

// The nearest routine of any kind around Token (functions, procedures,
// scripts, jobs, triggers); nil outside every routine.
TBVXExprToken* EnclosingRoutineOfAnyKind(TBVXExprToken* Token) {
    for (TBVXExprToken* p = Token ? Token->Parent : nullptr; p; p = p->Parent)
        if (IsRoutineKind(p->Kind)) return p;
    return nullptr;
}

// The visible select items of a query, in order.
std::vector<TBVXExprToken*> VisibleSelectItems(TBVXExprToken* Query) {
    std::vector<TBVXExprToken*> items;
    TBVXExprToken* list = ItemAt(Query, 2);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        TBVXExprToken* item = ItemAt(list, i);
        if (item && !item->Hidden) items.push_back(item);
    }
    return items;
}

// The expression a select item carries (the item itself when it has none).
TBVXExprToken* SelectExpression(TBVXExprToken* Item) {
    TBVXExprToken* e = ItemAt(Item, 0);
    return e ? e : Item;
}

// The declared array size of an array variable declaration name (kind 1);
// -1 when it cannot be read.
int64_t DeclaredArraySize(TBVXExprToken* Name) {
    // name -> names list -> DECLARE statement, whose item 2 is the size.
    TBVXExprToken* declaration = Name && Name->Parent ? Name->Parent->Parent : nullptr;
    TBVXExprToken* size = ItemAt(declaration, 2);
    int64_t v = -1;
    if (!size || size->Kind != K::tkConstant || !TryTextToInt64(size->Text, v)) return -1;
    return v;
}

// Restores a saved value when the scope ends, also on error.
template <typename T>
class TScopedValue {
  public:
    TScopedValue(T& Target, T NewValue) : FTarget(Target), FSaved(Target) { Target = NewValue; }
    ~TScopedValue() { FTarget = FSaved; }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

  private:
    T& FTarget;
    T FSaved;
};

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void TBVXExprValidater::InitStatementRuleHandlers() {
    SetStatementHandler(211, &TBVXExprValidater::ValidateDefinitionStatement);
    SetStatementHandler(215, &TBVXExprValidater::ValidateDefinitionStatement);
    SetStatementHandler(212, &TBVXExprValidater::ValidateBackupStatement);
    SetStatementHandler(243, &TBVXExprValidater::ValidateBackupStatement);
    SetStatementHandler(216, &TBVXExprValidater::ValidateDeleteStatement);
    SetStatementHandler(219, &TBVXExprValidater::ValidateSessionStatement);
    SetStatementHandler(234, &TBVXExprValidater::ValidateSessionStatement);
    SetStatementHandler(238, &TBVXExprValidater::ValidateSessionStatement);
    SetStatementHandler(223, &TBVXExprValidater::ValidateImportExportStatement);
    SetStatementHandler(228, &TBVXExprValidater::ValidateImportExportStatement);
    SetStatementHandler(229, &TBVXExprValidater::ValidateInsertStatement);
    SetStatementHandler(231, &TBVXExprValidater::ValidateMigrateStatement);
    SetStatementHandler(248, &TBVXExprValidater::ValidateUpdateStatement);

    using P = ProceduralStatementCode;
    auto set = [this](P Code, TBVXValidateHandler Handler) {
        SetProceduralHandler(CodeOf(Code), Handler);
    };
    set(P::psCall, &TBVXExprValidater::ValidateCallStatement);
    set(P::psCase, &TBVXExprValidater::ValidateBranchStatement);
    set(P::psIf, &TBVXExprValidater::ValidateBranchStatement);
    set(P::psClose, &TBVXExprValidater::ValidateNameStatement);
    set(P::psDelete, &TBVXExprValidater::ValidateNameStatement);
    set(P::psRefresh, &TBVXExprValidater::ValidateNameStatement);
    set(P::psUnprepare, &TBVXExprValidater::ValidateNameStatement);
    set(P::psExecute, &TBVXExprValidater::ValidateOpenStatement);
    set(P::psOpen, &TBVXExprValidater::ValidateOpenStatement);
    set(P::psExecuteImmediate, &TBVXExprValidater::ValidateExecuteImmediateStatement);
    set(P::psFetch, &TBVXExprValidater::ValidateFetchStatement);
    set(P::psInsert, &TBVXExprValidater::ValidateCursorInsertStatement);
    set(P::psIterate, &TBVXExprValidater::BindLabel);
    set(P::psLeave, &TBVXExprValidater::BindLabel);
    set(P::psRetry, &TBVXExprValidater::BindLabel);
    set(P::psLoop, &TBVXExprValidater::ValidateLoopStatement);
    set(P::psPrepare, &TBVXExprValidater::ValidatePrepareStatement);
    set(P::psRaise, &TBVXExprValidater::ValidateRaiseStatement);
    set(P::psRepeat, &TBVXExprValidater::ValidateRepeatStatement);
    set(P::psReturn, &TBVXExprValidater::ValidateReturnStatement);
    set(P::psSet, &TBVXExprValidater::ValidateSetStatement);
    set(P::psSetLogMessage, &TBVXExprValidater::ValidateMessageStatement);
    set(P::psSetStatusMessage, &TBVXExprValidater::ValidateMessageStatement);
    set(P::psSetProgress, &TBVXExprValidater::ValidateProgressStatement);
    set(P::psStart, &TBVXExprValidater::ValidateStartTransactionStatement);
    set(P::psUpdate, &TBVXExprValidater::ValidateCursorUpdateStatement);
    set(P::psUse, &TBVXExprValidater::ValidateUseStatement);
    set(P::psWhile, &TBVXExprValidater::ValidateWhileStatement);
}

// ---------------------------------------------------------------------------
// Constant clauses
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckConstant(TBVXExprToken* Token) {
    RequireKinds(Token, {K::tkConstant});
    ValidateToken(Token);
}

void TBVXExprValidater::CheckConstantText(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    CheckType(Token, TextSetsOf(Token));
}

void TBVXExprValidater::CheckConstantInteger(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    CheckType(Token, IntegerSets());
}

void TBVXExprValidater::CheckConstantNumeric(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    CheckType(Token, NumericSets());
}

void TBVXExprValidater::CheckConstantDate(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    CheckType(Token, {{kDate}, {0}});
}

void TBVXExprValidater::CheckConstantTime(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    CheckType(Token, {{kTime}, {0}});
}

void TBVXExprValidater::CheckNonEmptyText(TBVXExprToken* Token, const char* Reason) {
    if (!Token) return;
    CheckConstantText(Token);
    if (Token->Text.empty()) RaiseInvalid(Token, Reason);
}

void TBVXExprValidater::CheckErrorClause(TBVXExprToken* Clause) {
    if (!Clause) return;
    if (TBVXExprToken* code = ItemAt(Clause, 0)) {
        CheckConstantInteger(code);
        int64_t v = 0;
        if (!TryTextToInt64(code->Text, v) || v < kMinErrorCode)
            RaiseInvalid(code, FormatText("an invalid error code was specified, the error code "
                                          "must be greater than or equal to %s",
                                          {std::to_string(kMinErrorCode)}));
    }
    CheckConstantText(ItemAt(Clause, 1));
}

// ---------------------------------------------------------------------------
// Data manipulation
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateInsertStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, 0);
    TBVXExprToken* table = ItemAt(ItemAt(query, 6), 0);
    if (!table) return;
    BindTargetTable(table);

    TBVXExprToken* columns = ItemAt(query, 2);
    if (columns) {
        if (columns->Count == 0)
            Expression->ExpandColumnNames(table, columns);
        else
            for (int32_t i = 0; i < columns->Count; ++i) ValidateToken(ItemAt(columns, i));
    }
    const int32_t columnCount = columns ? columns->Count : 0;

    if (TBVXExprToken* source = ItemAt(query, 4)) {
        ValidateToken(source);
        const std::vector<TBVXExprToken*> items = VisibleSelectItems(source);
        if (static_cast<int32_t>(items.size()) != columnCount)
            RaiseInvalid(ItemAt(source, 2),
                         "the number of INSERT values does not match the number of columns");
        for (int32_t i = 0; i < columnCount; ++i)
            CheckAssignable(SelectExpression(items[static_cast<size_t>(i)]), ItemAt(columns, i));
        return;
    }

    TBVXExprToken* rows = ItemAt(query, 3);
    if (!rows) return;
    TScopedValue<uint8_t> direction(ParameterDirection, kModeInOut);
    for (int32_t r = 0; r < rows->Count; ++r) {
        TBVXExprToken* row = ItemAt(rows, r);
        if (!row) continue;
        RequireKinds(row, {K::tkRowValue});
        ValidateToken(row);
        if (row->Count != columnCount)
            RaiseInvalid(row, "the number of INSERT values does not match the number of columns");
        for (int32_t i = 0; i < columnCount; ++i) {
            TBVXExprToken* member = ItemAt(row, i);
            TBVXExprToken* column = ItemAt(columns, i);
            if (member && column) CheckAssignable(member, column);
        }
    }
}

void TBVXExprValidater::ValidateUpdateStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, 0);
    TBVXExprToken* table = ItemAt(ItemAt(query, 6), 0);
    if (!table) return;
    BindTargetTable(table);

    TBVXExprToken* targets = ItemAt(query, 2);
    TBVXExprToken* values = ItemAt(query, 3);
    for (int32_t i = 0; targets && i < targets->Count; ++i) {
        TBVXExprToken* target = ItemAt(targets, i);
        if (!target) continue;
        ValidateToken(target);
        if (target->Kind == K::tkRowValue) {
            for (int32_t m = 0; m < target->Count; ++m)
                if (TBVXExprToken* member = ItemAt(target, m))
                    RequireKinds(member, {K::tkColumnReference});
        } else {
            RequireKinds(target, {K::tkColumnReference});
        }
    }
    for (int32_t i = 0; values && i < values->Count; ++i) {
        TBVXExprToken* value = ItemAt(values, i);
        if (!value) continue;
        ValidateToken(value);
        if (TBVXExprToken* target = ItemAt(targets, i)) CheckAssignable(value, target);
    }
    ValidateDmlCondition(query);
}

void TBVXExprValidater::ValidateDeleteStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, 0);
    TBVXExprToken* table = ItemAt(ItemAt(query, 6), 0);
    if (!table) return;
    BindTargetTable(table);
    ValidateDmlCondition(query);
}

void TBVXExprValidater::ValidateDmlCondition(TBVXExprToken* Query) {
    TBVXExprToken* where = ItemAt(Query, 7);
    if (!where) return;
    ValidateWhereConditions(where);
    DistributeWhere(Query);
}

// ---------------------------------------------------------------------------
// Definition statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateDefinitionStatement(TBVXExprToken* Token) {
    const bool create = Token->Code == 215;
    auto at = [Token](int32_t i) { return ItemAt(Token, i); };
    switch (Token->SubCode) {
        case 1:  // DATABASE
            CheckConstantText(at(1));
            CheckConstantText(at(3));
            CheckConstantText(at(4));
            break;
        case 2:  // FUNCTION
        case 7:  // PROCEDURE
            if (at(0)) ValidateRoutine(at(0));
            CheckConstantText(at(1));
            CheckConstantNumeric(at(2));
            CheckConstantText(at(3));
            break;
        case 3:  // INDEX
            CheckConstantText(at(3));
            break;
        case 4:  // JOB
            if (at(0)) ValidateRoutine(at(0));
            CheckConstantDate(at(2));
            CheckConstantDate(at(3));
            CheckConstantInteger(at(5));
            CheckConstantInteger(at(7));
            CheckConstantTime(at(10));
            CheckConstantTime(at(11));
            CheckConstantText(at(12));
            CheckConstantText(at(13));
            CheckConstantNumeric(at(14));
            CheckConstantText(at(15));
            break;
        case 5:  // STORE
            for (int32_t i : {1, 2, 3, 5, 7, 9, 10, 14, 15}) CheckConstantText(at(i));
            break;
        case 6:   // MIGRATOR
        case 15:  // WORD GENERATOR
            CheckConstantText(at(2));
            break;
        case 8:  // ROLE
            CheckConstantText(at(1));
            CheckConstantText(at(2));
            break;
        case 9:  // TABLE
            ValidateTableDefinition(Token);
            break;
        case 10:  // TEXT FILTER
            if (create) CheckConstantText(at(1));
            CheckConstantText(at(3));
            break;
        case 11:  // TEXT INDEX
            CheckConstantText(at(3));
            CheckConstantInteger(at(4));
            break;
        case 12:  // TRIGGER
            if (TBVXExprToken* condition = ItemAt(at(4), 0)) {
                ValidateToken(condition);
                CheckType(condition, BooleanLikeSets());
            }
            if (at(0)) ValidateRoutine(at(0));
            CheckConstantText(at(5));
            break;
        case 13:  // USER
            CheckConstantText(at(1));
            CheckConstantText(at(2));
            CheckConstantText(at(3));
            break;
        case 14:  // VIEW
            if (at(1)) ValidateToken(at(1));
            CheckConstantText(at(3));
            CheckConstantNumeric(at(4));
            CheckConstantText(at(5));
            break;
        case 16:  // MODULE
            CheckConstantText(at(1));
            CheckConstantText(at(2));
            break;
        default:
            break;
    }
}

void TBVXExprValidater::ValidateTableDefinition(TBVXExprToken* Token) {
    if (TBVXExprToken* holder = ItemAt(Token, 1)) {
        // CREATE TABLE ... AS query: the listed names must match the query.
        TBVXExprToken* query = ItemAt(holder, 0);
        if (!query) return;
        ValidateToken(query);
        TBVXExprToken* names = ItemAt(Token, 2);
        const std::vector<TBVXExprToken*> items = VisibleSelectItems(query);
        if (names && names->Count > 0 && names->Count != static_cast<int32_t>(items.size()))
            RaiseInvalid(items.empty() ? query : SelectExpression(items.front()),
                         "the number of query columns does not match the number of defined "
                         "columns for the table");
        return;
    }

    const bool create = Token->Code == 215;
    TBVXExprToken* list = ItemAt(Token, 2);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        TBVXExprToken* entry = ItemAt(list, i);
        TBVXExprToken* element = ItemAt(entry, 0);
        if (!element) continue;
        if (create) {
            if (element->Kind == K::tkColumn)
                ValidateColumnDefinition(element);
            else if (element->Kind == K::tkConstraint)
                ValidateConstraintDefinition(element);
            continue;
        }
        switch (entry->Code) {
            case 1:  // ADD
                if (element->Kind == K::tkColumn)
                    ValidateColumnDefinition(element);
                else if (element->Kind == K::tkConstraint)
                    ValidateConstraintDefinition(element);
                break;
            case 211:  // ALTER
                if (element->Kind == K::tkColumn) {
                    switch (element->Code) {
                        case 0:
                            ValidateColumnDefinition(element);
                            break;
                        case 167:
                            CheckConstantInteger(ItemAt(element, 6));
                            break;
                        case 171:
                            CheckConstantInteger(ItemAt(element, 7));
                            break;
                        case 174:
                            CheckConstantText(ItemAt(element, 5));
                            break;
                        default:
                            break;
                    }
                } else if (element->Kind == K::tkConstraint) {
                    if (element->Code == 174)
                        CheckConstantText(ItemAt(element, 6));
                    else
                        ValidateConstraintDefinition(element);
                }
                break;
            default:
                break;
        }
    }

    CheckConstantText(ItemAt(Token, 3));
    CheckConstantNumeric(ItemAt(Token, 4));
    for (int32_t i = 7; i <= 14; ++i) CheckConstantInteger(ItemAt(Token, i));
    CheckConstantText(ItemAt(Token, 15));
}

void TBVXExprValidater::ValidateColumnDefinition(TBVXExprToken* Column) {
    TBVXExprToken* type = ItemAt(Column, 0);
    if (type) {
        ValidateTypeSpec(type);
        Column->CopyDataType(*type);
    }
    if (TBVXExprToken* compression = ItemAt(Column, 1))
        CheckConstantInteger(ItemAt(compression, 0));
    if (TBVXExprToken* value = ItemAt(Column, 2)) {
        if (value->Code == 162 || value->Code == 153) {
            if (type) CheckType(type, IntegerSets());
            CheckConstantInteger(ItemAt(value, 0));
            CheckConstantInteger(ItemAt(value, 1));
        }
    }
    CheckErrorClause(ItemAt(Column, 3));
    if (TBVXExprToken* constraints = ItemAt(Column, 4))
        for (int32_t i = 0; i < constraints->Count; ++i)
            if (TBVXExprToken* c = ItemAt(constraints, i)) ValidateConstraintDefinition(c);
    CheckConstantText(ItemAt(Column, 5));
    CheckConstantInteger(ItemAt(Column, 6));
}

void TBVXExprValidater::ValidateConstraintDefinition(TBVXExprToken* Constraint) {
    CheckErrorClause(ItemAt(Constraint, 5));
    CheckConstantText(ItemAt(Constraint, 6));
}

// ---------------------------------------------------------------------------
// Administration statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateBackupStatement(TBVXExprToken* Token) {
    CheckConstantText(ItemAt(Token, 4));
    CheckConstantInteger(ItemAt(Token, 5));
}

void TBVXExprValidater::ValidateMigrateStatement(TBVXExprToken* Token) {
    TBVXExprToken* parameters = ItemAt(Token, 1);
    for (int32_t i = 0; parameters && i < parameters->Count; ++i) {
        TBVXExprToken* pair = ItemAt(parameters, i);
        if (pair && pair->Right) CheckConstant(pair->Right);
    }
}

void TBVXExprValidater::ValidateImportExportStatement(TBVXExprToken* Token) {
    CheckNonEmptyText(ItemAt(Token, 5), "the delimiter character cannot be empty");
    CheckNonEmptyText(ItemAt(Token, 6), "the quote character cannot be empty");
    CheckConstantText(ItemAt(Token, 7));
    if (TBVXExprToken* timeFormat = ItemAt(Token, 8)) {
        CheckConstantText(timeFormat);
        CheckConstantText(ItemAt(timeFormat, 0));
        CheckConstantText(ItemAt(timeFormat, 1));
    }
    CheckNonEmptyText(ItemAt(Token, 9), "the decimal character cannot be empty");
    if (TBVXExprToken* booleans = ItemAt(Token, 10)) {
        CheckConstantText(ItemAt(booleans, 0));
        CheckConstantText(ItemAt(booleans, 1));
    }
    if (TBVXExprToken* maxRows = ItemAt(Token, 12)) {
        RequireKinds(maxRows, {K::tkConstant, K::tkUnaryOperator});
        ValidateToken(maxRows);
        CheckType(maxRows, IntegerSets());
    }
}

void TBVXExprValidater::ValidateSessionStatement(TBVXExprToken* Token) {
    CheckConstantInteger(ItemAt(Token, 0));
}

// ---------------------------------------------------------------------------
// Routines, blocks and declarations
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateRoutine(TBVXExprToken* Routine) {
    TBVXExprToken* parameters = ItemAt(Routine, 0);
    for (int32_t i = 0; parameters && i < parameters->Count; ++i) {
        TBVXExprToken* p = ItemAt(parameters, i);
        if (!p) continue;
        if (TBVXExprToken* type = ItemAt(p, 0)) {
            ValidateTypeSpec(type);
            p->CopyDataType(*type);
        }
        for (int32_t j = 0; j < i; ++j) {
            TBVXExprToken* earlier = ItemAt(parameters, j);
            if (earlier && SameTextCI(earlier->Name, p->Name))
                RaiseInvalid(p, FormatText("duplicate variable declaration %s found", {p->Name}));
        }
    }

    TBVXExprToken* result = ItemAt(ItemAt(Routine, 2), 0);
    if (result) {
        if (TBVXExprToken* type = ItemAt(result, 0)) {
            ValidateTypeSpec(type);
            result->CopyDataType(*type);
        }
    }

    if (ItemAt(Routine, 4)) return;  // external routine
    TBVXExprToken* body = ItemAt(Routine, 5);
    if (!body) return;
    ValidateBlock(body);

    if (Routine->Kind == K::tkFunction && result) {
        TBVXExprToken* returned = ItemAt(ItemAt(body, 2), 0);
        if (returned) CheckAssignable(returned, result);
    }
}

void TBVXExprValidater::ValidateBlock(TBVXExprToken* Block) {
    ValidateDeclarations(Block);
    auto run = [this](TBVXExprToken* List) {
        for (int32_t i = 0; List && i < List->Count; ++i) {
            TBVXExprToken* s = ItemAt(List, i);
            if (!s) continue;
            if (s->Kind == K::tkBlock)
                ValidateBlock(s);
            else
                ValidateProceduralStatement(s);
        }
    };
    run(ItemAt(Block, 1));
    if (TBVXExprToken* ret = ItemAt(Block, 2)) ValidateProceduralStatement(ret);
    run(ItemAt(Block, 3));
}

void TBVXExprValidater::ValidateDeclarations(TBVXExprToken* Block) {
    TBVXExprToken* declarations = ItemAt(Block, 0);
    if (!declarations) return;

    // First pass: types, array sizes and defaults of variables.
    for (int32_t d = 0; d < declarations->Count; ++d) {
        TBVXExprToken* declaration = ItemAt(declarations, d);
        TBVXExprToken* names = ItemAt(declaration, 0);
        if (!names || !IsVariableName(ItemAt(names, 0))) continue;
        TBVXExprToken* type = ItemAt(declaration, 1);
        if (type) ValidateTypeSpec(type);
        CheckConstantInteger(ItemAt(declaration, 2));
        if (TBVXExprToken* def = ItemAt(declaration, 3)) ValidateToken(def);
        if (type)
            for (int32_t n = 0; n < names->Count; ++n)
                if (TBVXExprToken* name = ItemAt(names, n)) name->CopyDataType(*type);
    }

    // Second pass: duplicates, in declaration order.
    TBVXExprToken* routine = EnclosingRoutineOfAnyKind(Block);
    TBVXExprToken* parameters = routine ? ItemAt(routine, 0) : nullptr;
    std::vector<TBVXExprToken*> variables, cursors, statements;
    bool resultCursor = false;
    auto duplicateStatement = [&](TBVXExprToken* Name) {
        for (TBVXExprToken* s : statements)
            if (SameTextCI(s->Name, Name->Name))
                RaiseInvalid(Name,
                             FormatText("duplicate statement declaration %s found", {Name->Name}));
    };
    for (int32_t d = 0; d < declarations->Count; ++d) {
        TBVXExprToken* names = ItemAt(ItemAt(declarations, d), 0);
        for (int32_t n = 0; names && n < names->Count; ++n) {
            TBVXExprToken* name = ItemAt(names, n);
            if (!name) continue;
            if (IsVariableName(name)) {
                bool duplicate = false;
                for (TBVXExprToken* v : variables) duplicate |= SameTextCI(v->Name, name->Name);
                for (int32_t p = 0; parameters && p < parameters->Count; ++p)
                    if (TBVXExprToken* param = ItemAt(parameters, p))
                        duplicate |= SameTextCI(param->Name, name->Name);
                if (duplicate)
                    RaiseInvalid(
                        name, FormatText("duplicate variable declaration %s found", {name->Name}));
                variables.push_back(name);
            } else if (name->Kind == K::tkCursorDeclaration) {
                for (TBVXExprToken* c : cursors)
                    if (SameTextCI(c->Name, name->Name))
                        RaiseInvalid(name, FormatText("duplicate cursor declaration %s found",
                                                      {name->Name}));
                TBVXExprToken* marker = ItemAt(name, 0);
                if (marker) {
                    const std::string message =
                        FormatText("duplicate result cursor declaration %s found", {name->Name});
                    if (resultCursor) RaiseInvalid(name, message);
                    resultCursor = true;
                    if (routine) {
                        if (ItemAt(routine, 3)) RaiseInvalid(name, message);
                        if (routine->Count < 4) routine->SetItemCount(4);
                        auto* link = new TBVXExprToken();
                        link->Kind = K::tkStatementReference;
                        link->Name = name->Name;
                        link->CopyPosition(*name);
                        link->Reference = marker;
                        routine->SetItem(3, link);
                        link->Parent = routine;
                    }
                }
                if (TBVXExprToken* statement = ItemAt(name, 1)) {
                    duplicateStatement(statement);
                    statements.push_back(statement);
                }
                cursors.push_back(name);
            } else if (name->Kind == K::tkStatementDeclaration) {
                duplicateStatement(name);
                statements.push_back(name);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Assignment targets
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckAssignTarget(TBVXExprToken* Target, TBVXExprToken* Value) {
    RequireKinds(Target, {K::tkParameterReference, K::tkArrayReference, K::tkArrayElementReference,
                          K::tkVariableReference, K::tkRowColumnReference});
    if (Target->Kind == K::tkParameterReference) {
        TBVXExprToken* p = Target->Reference;
        if (p && p->Code != kModeOut && p->Code != kModeInOut)
            RaiseInvalid(Target, "a value cannot be assigned to an INPUT parameter");
    }
    if (Target->Kind == K::tkRowColumnReference) {
        TBVXExprToken* row = Target->Reference;
        while (row && row->Kind != K::tkRowVariable) row = row->Parent;
        TBVXExprToken* trigger = Target->Parent;
        while (trigger && trigger->Kind != K::tkTrigger) trigger = trigger->Parent;
        bool allowed = false;
        if (row && trigger) {
            const uint8_t c = trigger->Code;
            if (row->SubCode == 0)
                allowed = c == 147 || c == 158;
            else
                allowed = c == 144 || c == 146 || c == 147 || c == 148 || c == 155 || c == 157 ||
                          c == 158 || c == 159;
        }
        if (!allowed) RaiseInvalid(Target, "a value cannot be assigned to this column reference");
    }
    if (!Value) return;
    const bool targetArray = Target->Kind == K::tkArrayReference;
    const bool valueArray = Value->Kind == K::tkArrayReference;
    if (targetArray && !valueArray) RaiseInvalid(Target, "invalid array assignment");
    if (valueArray && !targetArray) RaiseInvalid(Value, "invalid array assignment");
    if (targetArray && valueArray) {
        const int64_t targetSize = DeclaredArraySize(Target->Reference);
        const int64_t valueSize = DeclaredArraySize(Value->Reference);
        if (targetSize >= 0 && valueSize >= 0 && targetSize < valueSize)
            RaiseInvalid(Value, "maximum array cardinality exceeded");
    }
}

// ---------------------------------------------------------------------------
// Procedural statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateCallStatement(TBVXExprToken* Token) {
    if (TBVXExprToken* call = ItemAt(Token, 0)) ValidateProcedureCall(call);
}

void TBVXExprValidater::ValidateBranchStatement(TBVXExprToken* Token) {
    TBVXExprToken* conditions = ItemAt(Token, 0);
    TBVXExprToken* branches = ItemAt(Token, 1);
    const int32_t n = std::max(conditions ? conditions->Count : 0, branches ? branches->Count : 0);
    for (int32_t i = 0; i < n; ++i) {
        if (TBVXExprToken* condition = ItemAt(conditions, i)) {
            ValidateToken(condition);
            CheckType(condition, BooleanLikeSets());
        }
        if (TBVXExprToken* branch = ItemAt(branches, i)) ValidateBlock(branch);
    }
}

void TBVXExprValidater::ValidateNameStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
}

void TBVXExprValidater::ValidateOpenStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
    TBVXExprToken* arguments = ItemAt(Token, 1);
    for (int32_t i = 0; arguments && i < arguments->Count; ++i) ValidateToken(ItemAt(arguments, i));
}

void TBVXExprValidater::ValidateTextExpression(TBVXExprToken* Token) {
    if (!Token) return;
    ValidateToken(Token);
    CheckType(Token, TextSetsOf(Token));
}

void TBVXExprValidater::ValidateExecuteImmediateStatement(TBVXExprToken* Token) {
    ValidateTextExpression(ItemAt(Token, 0));
    TBVXExprToken* arguments = ItemAt(Token, 1);
    for (int32_t i = 0; arguments && i < arguments->Count; ++i) ValidateToken(ItemAt(arguments, i));
}

void TBVXExprValidater::ValidateFetchStatement(TBVXExprToken* Token) {
    TBVXExprToken* orientation = ItemAt(Token, 0);
    if (orientation && (orientation->SubCode == 5 || orientation->SubCode == 6))
        CheckConstantInteger(ItemAt(orientation, 0));
    ValidateToken(ItemAt(Token, 1));
    TBVXExprToken* pairs = ItemAt(Token, 2);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        if (pair->Left) ValidateTextExpression(pair->Left);
        if (!pair->Right)
            RaiseInvalid(pair->Left ? pair->Left : pair,
                         "the number of FETCH target variables does not match the number of "
                         "columns");
        ValidateToken(pair->Right);
        CheckAssignTarget(pair->Right, pair->Left);
    }
}

void TBVXExprValidater::ValidateCursorInsertStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
    TBVXExprToken* pairs = ItemAt(Token, 1);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        if (pair->Left) ValidateTextExpression(pair->Left);
        if (!pair->Right)
            RaiseInvalid(pair->Left ? pair->Left : pair,
                         "the number of INSERT values does not match the number of columns");
        ValidateToken(pair->Right);
    }
}

void TBVXExprValidater::ValidateCursorUpdateStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
    TBVXExprToken* pairs = ItemAt(Token, 1);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        if (pair->Left) ValidateTextExpression(pair->Left);
        if (pair->Right) ValidateToken(pair->Right);
    }
}

void TBVXExprValidater::ValidateLoopStatement(TBVXExprToken* Token) {
    if (TBVXExprToken* block = ItemAt(Token, 0)) ValidateBlock(block);
}

void TBVXExprValidater::ValidatePrepareStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
    ValidateTextExpression(ItemAt(Token, 1));
}

void TBVXExprValidater::ValidateRaiseStatement(TBVXExprToken* Token) {
    TBVXExprToken* code = ItemAt(Token, 0);
    if (!code) return;
    ValidateToken(code);
    CheckType(code, IntegerSets());
    ValidateTextExpression(ItemAt(Token, 1));
}

void TBVXExprValidater::ValidateRepeatStatement(TBVXExprToken* Token) {
    if (TBVXExprToken* block = ItemAt(Token, 0)) ValidateBlock(block);
    if (TBVXExprToken* condition = ItemAt(Token, 1)) {
        ValidateToken(condition);
        CheckType(condition, BooleanLikeSets());
    }
}

void TBVXExprValidater::ValidateReturnStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, 0));
}

void TBVXExprValidater::ValidateSetStatement(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* pair = ItemAt(Token, i);
        if (!pair || !pair->Left || !pair->Right) continue;
        ValidateToken(pair->Left);
        ValidateToken(pair->Right);
        CheckAssignable(pair->Right, pair->Left);
        CheckAssignTarget(pair->Left, pair->Right);
    }
}

void TBVXExprValidater::ValidateMessageStatement(TBVXExprToken* Token) {
    TBVXExprToken* e = ItemAt(Token, 0);
    if (!e) return;
    ValidateToken(e);
    CheckType(e, CharOrLobSets());
}

void TBVXExprValidater::ValidateProgressStatement(TBVXExprToken* Token) {
    TBVXExprToken* e = ItemAt(Token, 0);
    if (!e) return;
    ValidateToken(e);
    CheckType(e, NumericSets());
}

void TBVXExprValidater::ValidateStartTransactionStatement(TBVXExprToken* Token) {
    TBVXExprToken* tables = ItemAt(Token, 0);
    for (int32_t i = 0; tables && i < tables->Count; ++i) ValidateTextExpression(ItemAt(tables, i));
}

void TBVXExprValidater::ValidateUseStatement(TBVXExprToken* Token) {
    Expression->EnterDatabase(ItemAt(Token, 0));
}

void TBVXExprValidater::ValidateWhileStatement(TBVXExprToken* Token) {
    if (TBVXExprToken* condition = ItemAt(Token, 0)) {
        ValidateToken(condition);
        CheckType(condition, BooleanLikeSets());
    }
    if (TBVXExprToken* block = ItemAt(Token, 1)) ValidateBlock(block);
}

}  // namespace dbengine
