// Validator rules for SQL statements, routine bodies and the procedural
// statements inside them: data manipulation binding, constant clauses of
// definition and administration statements, declarations and assignments.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

using K = TokenKind;
using namespace sqltypes;

// Lowest code that CheckErrorClause accepts for a user-defined error: 9999 is refused and 10000
// passes.
constexpr int32_t kMinErrorCode = 10000;

// The parameter modes are kept as bytes so that they can be stored in ParameterDirection and
// compared directly with the Code of a parameter token.
constexpr uint8_t kModeInOut = CodeByte(ClauseCode::ccInOut);
constexpr uint8_t kModeOut = CodeByte(ClauseCode::ccOut);

// Whole-number types, for clauses such as positions, identity seeds and buffer sizes. Float and
// Decimal are left out, so a constant typed as 1.5 does not fit.
TBVXTypeSets IntegerSets() {
    return {{kSmallInt, kInteger, kBigInt}, {0}};
}
// Adds Float and Decimal to the integer types, because version numbers and progress values may
// carry a fraction.
TBVXTypeSets NumericSets() {
    return {{kSmallInt, kInteger, kBigInt, kFloat, kDecimal}, {0}};
}
// Types accepted as a condition by IF, CASE, WHILE, REPEAT and a trigger's WHEN. Integer
// expressions count as conditions, while Float and Decimal do not.
TBVXTypeSets BooleanLikeSets() {
    return {{kBoolean, kSmallInt, kInteger, kBigInt}, {0}};
}
// Text: a large object passes only as a CLOB, anything else only as a Char
// of any subtype.
TBVXTypeSets TextSetsOf(const TBVXExprToken* Token) {
    // The set is chosen from the token's own DataType, so the token must have been validated
    // before this is called. An Integer token falls through to the Char set and is refused there;
    // a BLOB token gets the CLOB-only set and is refused too.
    if (Token->DataType == kLob) return {{kLob}, {SUBTYPE_CLOB}};
    return {{kChar}, {SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID}};
}
// Char of any subtype, CLOB or BLOB.
TBVXTypeSets CharOrLobSets() {
    // Wider than TextSetsOf: the result does not depend on the token, and binary large objects
    // pass as well as text. The message statements use it.
    return {{kChar, kLob}, {SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID, SUBTYPE_CLOB}};
}

bool IsRoutineKind(K Kind) {
    return Kind == K::tkFunction || Kind == K::tkJob || Kind == K::tkProcedure ||
           Kind == K::tkScript || Kind == K::tkTrigger;
}

// A null name counts as not a variable. ValidateDeclarations uses this to separate variable
// declarations from cursor and statement declarations.
bool IsVariableName(const TBVXExprToken* Name) {
    return Name && (Name->Kind == K::tkVariable || Name->Kind == K::tkArray);
}

// The nearest routine of any kind around Token (functions, procedures,
// scripts, jobs, triggers); nil outside every routine.
TBVXExprToken* EnclosingRoutineOfAnyKind(const TBVXExprToken* Token) {
    // The walk starts at the parent, so a routine token passed in does not find itself but a
    // routine around it, if there is one.
    for (TBVXExprToken* p = Token ? Token->Parent : nullptr; p; p = p->Parent)
        if (IsRoutineKind(p->Kind)) return p;
    return nullptr;
}

// The visible select items of a query, in order.
std::vector<TBVXExprToken*> VisibleSelectItems(TBVXExprToken* Query) {
    std::vector<TBVXExprToken*> items;
    TBVXExprToken* list = SelectList(Query);
    // Hidden items are dropped so that the size of the result can be compared with a column list
    // the user wrote. A query without a select list gives an empty vector, which callers then
    // treat as zero columns.
    for (int32_t i = 0; list && i < list->Count; ++i) {
        TBVXExprToken* item = ItemAt(list, i);
        if (item && !item->Hidden) items.push_back(item);
    }
    return items;
}

// The expression a select item carries (the item itself when it has none).
TBVXExprToken* SelectExpression(TBVXExprToken* Item) {
    // Callers hand the result to CheckAssignable or use it as an error position, so falling back
    // to the item keeps the pointer usable in both cases.
    TBVXExprToken* e = ItemAt(Item, kSelectExpression);
    return e ? e : Item;
}

// The declared array size of an array variable declaration name (tkArray);
// -1 when it cannot be read.
int64_t DeclaredArraySize(TBVXExprToken* Name) {
    // name -> names list -> DECLARE statement, which holds the size.
    TBVXExprToken* declaration = Name && Name->Parent ? Name->Parent->Parent : nullptr;
    // The declaration may be null here when the name has no parent or grandparent, so this depends
    // on ItemAt accepting a null parent, as many calls in these rules do.
    TBVXExprToken* size = ItemAt(declaration, kDeclareArraySize);
    int64_t v = -1;
    // A missing size, a size that is not a constant and text that does not convert to a 64-bit
    // integer give the same -1, which CheckAssignTarget takes as unknown and skips the size
    // comparison.
    if (!size || size->Kind != K::tkConstant || !TryTextToInt64(size->Text, v)) return -1;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void TBVXExprValidater::InitStatementRuleHandlers() {
    using S = StatementCode;
    // Handlers are keyed by the statement's byte code, so the enumerator is converted here once
    // instead of at each registration below.
    auto statement = [this](S Code, TBVXValidateHandler Handler) {
        SetStatementHandler(CodeByte(Code), Handler);
    };
    // ALTER and CREATE share one handler. It reads Token->Code again to tell them apart where the
    // rules differ, so both codes must stay registered to it together.
    statement(S::scAlter, &TBVXExprValidater::ValidateDefinitionStatement);
    statement(S::scCreate, &TBVXExprValidater::ValidateDefinitionStatement);
    statement(S::scBackupDatabase, &TBVXExprValidater::ValidateBackupStatement);
    statement(S::scSaveUpdates, &TBVXExprValidater::ValidateBackupStatement);
    statement(S::scDelete, &TBVXExprValidater::ValidateDeleteStatement);
    // The three session statements share a handler because they keep the session number in the
    // same slot; a statement with another layout needs its own handler.
    statement(S::scDisconnectServerSession, &TBVXExprValidater::ValidateSessionStatement);
    statement(S::scRemoveServerSession, &TBVXExprValidater::ValidateSessionStatement);
    statement(S::scServerSessionStatistics, &TBVXExprValidater::ValidateSessionStatement);
    statement(S::scExportTable, &TBVXExprValidater::ValidateImportExportStatement);
    statement(S::scImportTable, &TBVXExprValidater::ValidateImportExportStatement);
    statement(S::scInsert, &TBVXExprValidater::ValidateInsertStatement);
    statement(S::scMigrateDatabase, &TBVXExprValidater::ValidateMigrateStatement);
    statement(S::scUpdate, &TBVXExprValidater::ValidateUpdateStatement);

    using P = ProceduralStatementCode;
    // Procedural statements have their own code enumeration and their own setter, so a code here
    // is not interchangeable with one from the list above.
    auto set = [this](P Code, TBVXValidateHandler Handler) {
        SetProceduralHandler(CodeByte(Code), Handler);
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
    // There is no null test here, so the caller must make sure the token exists. The kind is
    // checked before validation, which turns away expressions and references before any work is
    // done to resolve them.
    RequireKinds(Token, {K::tkConstant});
    ValidateToken(Token);
}

void TBVXExprValidater::CheckConstantText(TBVXExprToken* Token) {
    // A null token means the optional clause was not written, which is valid. The other typed
    // constant checks follow the same rule, so callers can pass the result of ItemAt straight in.
    if (!Token) return;
    // The order matters: TextSetsOf reads the data type in the next step, so the constant has to
    // be validated first.
    CheckConstant(Token);
    CheckType(Token, TextSetsOf(Token));
}

void TBVXExprValidater::CheckConstantInteger(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    // Only the type is checked, not the range. Callers that need a lower bound, such as
    // CheckErrorClause, test the value themselves afterwards.
    CheckType(Token, IntegerSets());
}

void TBVXExprValidater::CheckConstantNumeric(TBVXExprToken* Token) {
    if (!Token) return;
    CheckConstant(Token);
    // Used for version clauses, where both 2 and 2.5 have to be accepted.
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
    // Leaving the clause out is valid, but writing it with an empty string is not. The type check
    // comes first, so a number in this place is reported as a type error and not with Reason.
    if (Token->Text.empty()) RaiseInvalid(Token, Reason);
}

void TBVXExprValidater::CheckErrorClause(TBVXExprToken* Clause) {
    if (!Clause) return;
    // Code and message are independent: either can be missing, and a missing one is not an error.
    if (TBVXExprToken* code = ItemAt(Clause, kErrorCode)) {
        CheckConstantInteger(code);
        int64_t v = 0;
        // The conversion has to succeed before v is compared. A number too large for 64 bits fails
        // the conversion and is reported with the same message as one below the minimum.
        if (!TryTextToInt64(code->Text, v) || v < kMinErrorCode)
            RaiseInvalid(code, FormatText("an invalid error code was specified, the error code "
                                          "must be greater than or equal to %s",
                                          {std::to_string(kMinErrorCode)}));
    }
    // The message is checked even when no code was given.
    CheckConstantText(ItemAt(Clause, kErrorMessage));
}

// ---------------------------------------------------------------------------
// Data manipulation
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateInsertStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, kDataChangeQuery);
    TBVXExprToken* table = ItemAt(FromList(query), kFirstItem);
    // Without a target table there is nothing to bind columns against, so the rest of the
    // statement is not examined.
    if (!table) return;
    // The table must be bound before the column list is read, since both expanding and resolving
    // column names depend on it.
    BindTargetTable(table);

    TBVXExprToken* columns = ItemAt(query, kQueryInsertColumns);
    if (columns) {
        // A column list node without entries is filled in place from the table, so the later
        // checks see a full list. A written list is kept as it is and its names are resolved one
        // by one.
        if (columns->Count == 0)
            Expression->ExpandColumnNames(table, columns);
        else
            for (int32_t i = 0; i < columns->Count; ++i) ValidateToken(ItemAt(columns, i));
    }
    // Read this only after the expansion above. Taken earlier, an empty list would give 0 and the
    // first row carrying values would fail the count check.
    const int32_t columnCount = columns ? columns->Count : 0;

    // With a source query the values come from its select list, and the method returns without
    // looking at value rows.
    if (TBVXExprToken* source = ItemAt(query, kQueryInsertSource)) {
        ValidateToken(source);
        // Items are compared by visible position: a query with three visible items and one hidden
        // one fits three columns. The query has to be validated before its select list is counted.
        const std::vector<TBVXExprToken*> items = VisibleSelectItems(source);
        if (static_cast<int32_t>(items.size()) != columnCount)
            RaiseInvalid(SelectList(source),
                         "the number of INSERT values does not match the number of columns");
        // Set after the source query has been validated, so the flag covers the assignability
        // checks and not the validation of the query itself.
        TScopedValue<bool> naming(NamingStoredColumn, true);
        // The counts are equal at this point, so indexing items up to columnCount stays within the
        // vector.
        for (int32_t i = 0; i < columnCount; ++i)
            CheckAssignable(SelectExpression(items[static_cast<size_t>(i)]), ItemAt(columns, i));
        return;
    }

    TBVXExprToken* rows = ItemAt(query, kQueryInsertRows);
    if (!rows) return;
    // The in-out mode is in force while the value rows are validated and compared. It is set after
    // the source query branch has returned, so that branch runs without it.
    TScopedValue<uint8_t> direction(ParameterDirection, kModeInOut);
    for (int32_t r = 0; r < rows->Count; ++r) {
        TBVXExprToken* row = ItemAt(rows, r);
        if (!row) continue;
        RequireKinds(row, {K::tkRowValue});
        ValidateToken(row);
        // The width is tested per row, so with two columns and the rows (1, 2) and (1, 2, 3) the
        // error is raised on the second row. Row members are matched to columns by position, which
        // the equal count makes valid.
        if (row->Count != columnCount)
            RaiseInvalid(row, "the number of INSERT values does not match the number of columns");
        for (int32_t i = 0; i < columnCount; ++i) {
            TBVXExprToken* member = ItemAt(row, i);
            TBVXExprToken* column = ItemAt(columns, i);
            // The flag is set after the row has been validated, so it applies to the comparison
            // with the column and not to the resolving of the row's values.
            TScopedValue<bool> naming(NamingStoredColumn, true);
            if (member && column) CheckAssignable(member, column);
        }
    }
}

void TBVXExprValidater::ValidateUpdateStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, kDataChangeQuery);
    TBVXExprToken* table = ItemAt(FromList(query), kFirstItem);
    if (!table) return;
    BindTargetTable(table);

    TBVXExprToken* targets = ItemAt(query, kQueryUpdateTargets);
    TBVXExprToken* values = ItemAt(query, kQueryUpdateValues);
    // Targets and values are parallel lists joined by index. All targets are validated in this
    // pass, so that the second pass can compare a value with a target that is already resolved.
    for (int32_t i = 0; targets && i < targets->Count; ++i) {
        TBVXExprToken* target = ItemAt(targets, i);
        if (!target) continue;
        ValidateToken(target);
        // A row target such as (a, b) is accepted as a group, but its members must be column
        // references themselves; a nested row or an expression inside it is refused.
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
        // The value is validated before NamingStoredColumn is set, the same order as in the INSERT
        // rules.
        ValidateToken(value);
        TScopedValue<bool> naming(NamingStoredColumn, true);
        if (TBVXExprToken* target = ItemAt(targets, i)) CheckAssignable(value, target);
    }
    ValidateDmlCondition(query);
}

void TBVXExprValidater::ValidateDeleteStatement(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, kDataChangeQuery);
    TBVXExprToken* table = ItemAt(FromList(query), kFirstItem);
    if (!table) return;
    BindTargetTable(table);
    // DELETE has no values to compare, so after binding the table the WHERE condition is all that
    // remains.
    ValidateDmlCondition(query);
}

void TBVXExprValidater::ValidateDmlCondition(TBVXExprToken* Query) {
    TBVXExprToken* where = ItemAt(Query, kQueryWhere);
    if (!where) return;
    // Conditions are validated before DistributeWhere works on them, so it receives resolved
    // references and types. A statement without WHERE leaves before either step.
    ValidateWhereConditions(where);
    DistributeWhere(Query);
}

// ---------------------------------------------------------------------------
// Definition statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateDefinitionStatement(TBVXExprToken* Token) {
    const bool create = Token->Code == CodeByte(StatementCode::scCreate);
    // Slot numbers have a meaning only together with the object type: the same index can hold
    // different clauses for a table and for a job, so use just the constants that belong to the
    // current case.
    auto at = [Token](int32_t i) { return ItemAt(Token, i); };
    using OT = StatementObjectType;
    // The object type is held in SubCode, while Code tells CREATE from ALTER.
    switch (static_cast<OT>(Token->SubCode)) {
        case OT::otDatabase:
            CheckConstantText(at(kDatabasePath));
            CheckConstantText(at(kDatabaseDescription));
            CheckConstantText(at(kDatabaseAttributes));
            break;
        case OT::otFunction:
        case OT::otProcedure:
            // A definition without a routine body token still has its description, version and
            // attributes checked.
            if (at(kDefinitionObject)) ValidateRoutine(at(kDefinitionObject));
            CheckConstantText(at(kRoutineDefDescription));
            CheckConstantNumeric(at(kRoutineDefVersion));
            CheckConstantText(at(kRoutineDefAttributes));
            break;
        case OT::otIndex:
            CheckConstantText(at(kIndexDescription));
            break;
        case OT::otJob:
            if (at(kDefinitionObject)) ValidateRoutine(at(kDefinitionObject));
            CheckConstantDate(at(kJobFromDate));
            CheckConstantDate(at(kJobToDate));
            // The job's interval and day of month are checked for being integers; this rule does
            // not test whether they lie in a sensible range.
            CheckConstantInteger(at(kJobEvery));
            CheckConstantInteger(at(kJobDayOfMonth));
            CheckConstantTime(at(kJobFromTime));
            CheckConstantTime(at(kJobToTime));
            CheckConstantText(at(kJobCategory));
            CheckConstantText(at(kJobDescription));
            CheckConstantNumeric(at(kJobVersion));
            CheckConstantText(at(kJobAttributes));
            break;
        case OT::otStore:
            // These clauses are text without exception, so a loop over their slots is enough. A
            // store clause of another type must stay out of this list.
            for (int32_t i :
                 {kStorePath, kStoreAddress, kStoreHost, kStoreService, kStorePassword,
                  kStoreSignature, kStoreEncryptionPassword, kStoreDescription, kStoreAttributes})
                CheckConstantText(at(i));
            break;
        // Both object types keep their description in the same slot and have no other constant
        // clause to check here.
        case OT::otMigrator:
        case OT::otWordGenerator:
            CheckConstantText(at(kMigratorDescription));
            break;
        case OT::otRole:
            CheckConstantText(at(kRoleDescription));
            CheckConstantText(at(kRoleAttributes));
            break;
        case OT::otTable:
            ValidateTableDefinition(Token);
            break;
        case OT::otTextFilter:
            // The type clause is looked at only for CREATE; for ALTER just the description is
            // checked.
            if (create) CheckConstantText(at(kTextFilterType));
            CheckConstantText(at(kTextFilterDescription));
            break;
        case OT::otTextIndex:
            // The description slot is shared with ordinary indexes, and the word length is an
            // additional slot of the text index.
            CheckConstantText(at(kIndexDescription));
            CheckConstantInteger(at(kTextIndexWordLength));
            break;
        case OT::otTrigger:
            // The WHEN clause token wraps the real condition, hence the two nested lookups. The
            // condition is an ordinary expression and not a constant, so it is validated as such
            // and then held to the condition types.
            if (TBVXExprToken* condition = ItemAt(at(kTriggerWhen), kClauseContent)) {
                ValidateToken(condition);
                CheckType(condition, BooleanLikeSets());
            }
            if (at(kDefinitionObject)) ValidateRoutine(at(kDefinitionObject));
            CheckConstantText(at(kTriggerDescription));
            break;
        case OT::otUser:
            CheckConstantText(at(kUserPassword));
            CheckConstantText(at(kUserDescription));
            CheckConstantText(at(kUserAttributes));
            break;
        case OT::otView:
            // The view's query is validated in full, while the clauses after it must be constants.
            if (at(kViewQuery)) ValidateToken(at(kViewQuery));
            CheckConstantText(at(kViewDescription));
            CheckConstantNumeric(at(kViewVersion));
            CheckConstantText(at(kViewAttributes));
            break;
        case OT::otModule:
            CheckConstantText(at(kModulePath));
            CheckConstantText(at(kModuleDescription));
            break;
        // Object types that are not listed pass through without checks of their own here.
        default:
            break;
    }
}

void TBVXExprValidater::ValidateTableDefinition(TBVXExprToken* Token) {
    // The presence of this token selects the CREATE TABLE AS form, where the columns come from the
    // query and the listed elements, if there are any, serve as names.
    if (TBVXExprToken* holder = ItemAt(Token, kTableDefQuery)) {
        // CREATE TABLE ... AS query: the listed names must match the query.
        TBVXExprToken* query = ItemAt(holder, kAsQuery);
        if (!query) return;
        ValidateToken(query);
        TBVXExprToken* names = ItemAt(Token, kTableDefElements);
        const std::vector<TBVXExprToken*> items = VisibleSelectItems(query);
        // An absent or empty name list is valid and means the query decides the columns. With
        // names (a, b, c) and a query of two visible items, 3 differs from 2 and the error is
        // raised at the first item, or at the query itself when it has no visible items.
        if (names && names->Count > 0 && names->Count != static_cast<int32_t>(items.size()))
            RaiseInvalid(items.empty() ? query : SelectExpression(items.front()),
                         "the number of query columns does not match the number of defined "
                         "columns for the table");
        return;
    }

    const bool create = Token->Code == CodeByte(StatementCode::scCreate);
    TBVXExprToken* list = ItemAt(Token, kTableDefElements);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        TBVXExprToken* entry = ItemAt(list, i);
        // A list entry is a wrapper: the alter action is on the entry, and the column or
        // constraint is its child.
        TBVXExprToken* element = ItemAt(entry, kElement);
        if (!element) continue;
        // In CREATE an element is a full definition, so the entry's action code is not consulted.
        if (create) {
            if (element->Kind == K::tkColumn)
                ValidateColumnDefinition(element);
            else if (element->Kind == K::tkConstraint)
                ValidateConstraintDefinition(element);
            continue;
        }
        // An added element follows the same rules as one in CREATE. An altered one may carry a
        // single clause, which its own Code identifies. Other actions have no constants to check
        // here.
        switch (entry->Code) {
            case AlterActionAdd:
                if (element->Kind == K::tkColumn)
                    ValidateColumnDefinition(element);
                else if (element->Kind == K::tkConstraint)
                    ValidateConstraintDefinition(element);
                break;
            case AlterActionAlter:
                if (element->Kind == K::tkColumn) {
                    // For a single-clause change only that clause is checked, because the rest of
                    // the column definition is not part of the statement.
                    switch (element->Code) {
                        case 0:  // ALTER COLUMN ... AS: a whole new definition
                            ValidateColumnDefinition(element);
                            break;
                        case CodeByte(ClauseCode::ccMoveTo):
                            CheckConstantInteger(ItemAt(element, kColumnPosition));
                            break;
                        case CodeByte(ClauseCode::ccRestartWith):
                            CheckConstantInteger(ItemAt(element, kColumnRestartWith));
                            break;
                        case CodeByte(ClauseCode::ccDescription):
                            CheckConstantText(ItemAt(element, kColumnDescription));
                            break;
                        default:
                            break;
                    }
                } else if (element->Kind == K::tkConstraint) {
                    // A changed description is checked alone; other codes are treated as a whole
                    // new constraint definition.
                    if (element->Code == CodeByte(ClauseCode::ccDescription))
                        CheckConstantText(ItemAt(element, kConstraintDescription));
                    else
                        ValidateConstraintDefinition(element);
                }
                break;
            default:
                break;
        }
    }

    CheckConstantText(ItemAt(Token, kTableDefDescription));
    CheckConstantNumeric(ItemAt(Token, kTableDefVersion));
    // The loop depends on the slots from the index page size to the last buffer size being
    // consecutive and holding integers. A clause of another type inserted between them would be
    // checked as an integer as well.
    for (int32_t i = kTableDefIndexPageSize; i <= kTableDefLastBufferSize; ++i)
        CheckConstantInteger(ItemAt(Token, i));
    CheckConstantText(ItemAt(Token, kTableDefAttributes));
}

void TBVXExprValidater::ValidateColumnDefinition(TBVXExprToken* Column) {
    TBVXExprToken* type = ItemAt(Column, kColumnType);
    if (type) {
        // The type is validated before it is copied, so the column receives the resolved data
        // type. A column without a type keeps the one it has.
        ValidateTypeSpec(type);
        Column->CopyDataType(*type);
    }
    if (TBVXExprToken* compression = ItemAt(Column, kColumnCompression))
        CheckConstantInteger(ItemAt(compression, kClauseContent));
    if (TBVXExprToken* value = ItemAt(Column, kColumnValue)) {
        // Identity columns count in whole numbers, so the column's type must be an integer type;
        // an identity on a Decimal column is refused. Start and increment are both optional.
        if (value->Code == CodeByte(ClauseCode::ccGeneratedAlwaysAsIdentity) ||
            value->Code == CodeByte(ClauseCode::ccGeneratedByDefaultAsIdentity)) {
            if (type) CheckType(type, IntegerSets());
            CheckConstantInteger(ItemAt(value, kIdentityStart));
            CheckConstantInteger(ItemAt(value, kIdentityIncrement));
        }
    }
    // NOT NULL can carry its own error code and message, in the same form as a constraint, so the
    // same check serves both.
    CheckErrorClause(ItemAt(Column, kColumnNotNull));
    // Constraints written on a column follow the same rules as those written at table level.
    if (TBVXExprToken* constraints = ItemAt(Column, kColumnConstraints))
        for (int32_t i = 0; i < constraints->Count; ++i)
            if (TBVXExprToken* c = ItemAt(constraints, i)) ValidateConstraintDefinition(c);
    CheckConstantText(ItemAt(Column, kColumnDescription));
    CheckConstantInteger(ItemAt(Column, kColumnPosition));
}

void TBVXExprValidater::ValidateConstraintDefinition(TBVXExprToken* Constraint) {
    // Only the constant clauses are handled here; the names of key columns or referenced tables
    // are not resolved in this method.
    CheckErrorClause(ItemAt(Constraint, kConstraintError));
    CheckConstantText(ItemAt(Constraint, kConstraintDescription));
}

// ---------------------------------------------------------------------------
// Administration statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateBackupStatement(TBVXExprToken* Token) {
    // Shared by the backup and save-updates statements, so both must keep description and
    // compression in these slots.
    CheckConstantText(ItemAt(Token, kBackupDescription));
    CheckConstantInteger(ItemAt(Token, kBackupCompression));
}

void TBVXExprValidater::ValidateMigrateStatement(TBVXExprToken* Token) {
    TBVXExprToken* parameters = ItemAt(Token, kMigrateParameters);
    for (int32_t i = 0; parameters && i < parameters->Count; ++i) {
        TBVXExprToken* pair = ItemAt(parameters, i);
        // A migrator's parameters are open-ended, so the value must be a constant but may have any
        // type. A parameter without a value is skipped.
        if (pair && pair->Right) CheckConstant(pair->Right);
    }
}

void TBVXExprValidater::ValidateImportExportStatement(TBVXExprToken* Token) {
    // Delimiter, quote and decimal character may be left out, but if they are written they need at
    // least one character.
    CheckNonEmptyText(ItemAt(Token, kTransferDelimiter), "the delimiter character cannot be empty");
    CheckNonEmptyText(ItemAt(Token, kTransferQuote), "the quote character cannot be empty");
    // The format clauses are in consecutive slots, addressed as a base index plus the number of
    // the format.
    CheckConstantText(ItemAt(Token, kTransferFormats + kDateFormat));
    // The AM and PM literals are children of the time format token, so they can be present only
    // together with it.
    if (TBVXExprToken* timeFormat = ItemAt(Token, kTransferFormats + kTimeFormat)) {
        CheckConstantText(timeFormat);
        CheckConstantText(ItemAt(timeFormat, kAmLiteral));
        CheckConstantText(ItemAt(timeFormat, kPmLiteral));
    }
    CheckNonEmptyText(ItemAt(Token, kTransferFormats + kDecimalChar),
                      "the decimal character cannot be empty");
    if (TBVXExprToken* booleans = ItemAt(Token, kTransferFormats + kBooleanLiterals)) {
        CheckConstantText(ItemAt(booleans, kTrueLiteral));
        CheckConstantText(ItemAt(booleans, kFalseLiteral));
    }
    if (TBVXExprToken* maxRows = ItemAt(Token, kTransferMaxRows)) {
        // A unary operator is allowed so that a signed number such as -1 passes.
        // CheckConstantInteger would refuse it, because its outer token is an operator and not a
        // constant.
        RequireKinds(maxRows, {K::tkConstant, K::tkUnaryOperator});
        ValidateToken(maxRows);
        CheckType(maxRows, IntegerSets());
    }
}

void TBVXExprValidater::ValidateSessionStatement(TBVXExprToken* Token) {
    CheckConstantInteger(ItemAt(Token, kSessionNumber));
}

// ---------------------------------------------------------------------------
// Routines, blocks and declarations
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateRoutine(TBVXExprToken* Routine) {
    TBVXExprToken* parameters = ItemAt(Routine, kRoutineParameters);
    for (int32_t i = 0; parameters && i < parameters->Count; ++i) {
        TBVXExprToken* p = ItemAt(parameters, i);
        if (!p) continue;
        if (TBVXExprToken* type = ItemAt(p, kParameterType)) {
            // The parameter takes over the validated type here, before the body is checked, so
            // that references in the body find a typed parameter.
            ValidateTypeSpec(type);
            p->CopyDataType(*type);
        }
        // Comparing with the earlier parameters only reports the later of two equal names. For (A,
        // b, a) the error is raised on the third, when i is 2 and j is 0, because case is ignored.
        for (int32_t j = 0; j < i; ++j) {
            TBVXExprToken* earlier = ItemAt(parameters, j);
            if (earlier && SameTextCI(earlier->Name, p->Name))
                RaiseInvalid(p, FormatText("duplicate variable declaration %s found", {p->Name}));
        }
    }

    TBVXExprToken* result = ItemAt(ItemAt(Routine, kRoutineResult), kFirstItem);
    if (result) {
        if (TBVXExprToken* type = ItemAt(result, kParameterType)) {
            ValidateTypeSpec(type);
            result->CopyDataType(*type);
        }
    }

    // For an external routine the parameters and the result type have been checked by now, and
    // there is no body to go through.
    if (ItemAt(Routine, kRoutineModule)) return;  // external routine
    TBVXExprToken* body = ItemAt(Routine, kRoutineBody);
    if (!body) return;
    // The body must be validated first: the comparison below needs the type of the returned
    // expression, which is resolved while the block's RETURN is processed.
    ValidateBlock(body);

    if (Routine->Kind == K::tkFunction && result) {
        // Only functions that declare a result have something to compare, and the expression
        // examined is that of the outermost block's RETURN.
        TBVXExprToken* returned = ItemAt(ItemAt(body, kBlockReturn), kStatementValue);
        if (returned) CheckAssignable(returned, result);
    }
}

void TBVXExprValidater::ValidateBlock(TBVXExprToken* Block) {
    // Declarations come first because the statements refer to the variables, cursors and
    // statements they introduce.
    ValidateDeclarations(Block);
    auto run = [this](TBVXExprToken* List) {
        for (int32_t i = 0; List && i < List->Count; ++i) {
            TBVXExprToken* s = ItemAt(List, i);
            if (!s) continue;
            // A nested block is validated by recursion, so its own declarations are handled before
            // its statements, as at the top level.
            if (s->Kind == K::tkBlock)
                ValidateBlock(s);
            else
                ValidateProceduralStatement(s);
        }
    };
    run(ItemAt(Block, kBlockStatements));
    // RETURN is kept apart from the statement list and is validated after it, followed by the
    // statements of the exception handler.
    if (TBVXExprToken* ret = ItemAt(Block, kBlockReturn)) ValidateProceduralStatement(ret);
    run(ItemAt(Block, kBlockHandler));
}

void TBVXExprValidater::ValidateDeclarations(TBVXExprToken* Block) {
    TBVXExprToken* declarations = ItemAt(Block, kBlockDeclarations);
    if (!declarations) return;

    // First pass: types, array sizes and defaults of variables.
    for (int32_t d = 0; d < declarations->Count; ++d) {
        TBVXExprToken* declaration = ItemAt(declarations, d);
        TBVXExprToken* names = ItemAt(declaration, kDeclareNames);
        // The kind of the first name decides for the whole declaration. Cursor and statement
        // declarations are left to the second pass, as they have no type to hand on.
        if (!names || !IsVariableName(ItemAt(names, kFirstItem))) continue;
        TBVXExprToken* type = ItemAt(declaration, kDeclareType);
        if (type) ValidateTypeSpec(type);
        // Plain variables have no size token, which the check accepts, so arrays and scalars need
        // no separate branches.
        CheckConstantInteger(ItemAt(declaration, kDeclareArraySize));
        if (TBVXExprToken* def = ItemAt(declaration, kDeclareDefault)) ValidateToken(def);
        // One declaration may list several names; for a, b INTEGER the type is copied to both
        // tokens.
        if (type)
            for (int32_t n = 0; n < names->Count; ++n)
                if (TBVXExprToken* name = ItemAt(names, n)) name->CopyDataType(*type);
    }

    // Second pass: duplicates, in declaration order.
    TBVXExprToken* routine = EnclosingRoutineOfAnyKind(Block);
    // Variables must not reuse a parameter name, even inside a nested block. Names of outer blocks
    // are not compared, because the lists below start empty for each block.
    TBVXExprToken* parameters = routine ? ItemAt(routine, kRoutineParameters) : nullptr;
    std::vector<TBVXExprToken*> variables, cursors, statements;
    bool resultCursor = false;
    // Statement names come from two places, statement declarations and the statements that cursors
    // are declared for. Both are kept in one list, so a clash between the two is found as well.
    auto duplicateStatement = [&](TBVXExprToken* Name) {
        for (TBVXExprToken* s : statements)
            if (SameTextCI(s->Name, Name->Name))
                RaiseInvalid(Name,
                             FormatText("duplicate statement declaration %s found", {Name->Name}));
    };
    for (int32_t d = 0; d < declarations->Count; ++d) {
        TBVXExprToken* names = ItemAt(ItemAt(declarations, d), kDeclareNames);
        for (int32_t n = 0; names && n < names->Count; ++n) {
            TBVXExprToken* name = ItemAt(names, n);
            if (!name) continue;
            if (IsVariableName(name)) {
                // Variables and parameters are searched together, so a name that clashes with both
                // still raises a single error.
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
                // Cursor names are compared with other cursors only; a variable may have the same
                // name as far as this check goes.
                for (TBVXExprToken* c : cursors)
                    if (SameTextCI(c->Name, name->Name))
                        RaiseInvalid(name, FormatText("duplicate cursor declaration %s found",
                                                      {name->Name}));
                TBVXExprToken* marker = ItemAt(name, kCursorResultMarker);
                if (marker) {
                    const std::string message =
                        FormatText("duplicate result cursor declaration %s found", {name->Name});
                    // Two result cursors within one block are caught by the flag. Those in
                    // different blocks of a routine are caught below through the routine's slot,
                    // since the flag is local to this call.
                    if (resultCursor) RaiseInvalid(name, message);
                    resultCursor = true;
                    if (routine) {
                        if (ItemAt(routine, kRoutineResultCursor)) RaiseInvalid(name, message);
                        // The routine token may have been built without this slot, so it is
                        // extended before the link is stored.
                        if (routine->Count <= kRoutineResultCursor)
                            routine->SetItemCount(kRoutineResultCursor + 1);
                        auto* link = new TBVXExprToken();
                        link->Kind = K::tkStatementReference;
                        link->Name = name->Name;
                        link->CopyPosition(*name);
                        // The link refers to the marker inside the cursor declaration, not to the
                        // declaration itself, and takes its name and position from the cursor so
                        // that it can be traced back to the source.
                        link->Reference = marker;
                        routine->SetItem(kRoutineResultCursor, link);
                        // The parent is set explicitly so that walks up the tree from the link
                        // reach the routine.
                        link->Parent = routine;
                    }
                }
                if (TBVXExprToken* statement = ItemAt(name, kCursorStatement)) {
                    // The check runs before the name is added, as otherwise the name would be
                    // found as its own duplicate.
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
    // The target must already be validated, because the rules below read its resolved kind and its
    // Reference.
    RequireKinds(Target, {K::tkParameterReference, K::tkArrayReference, K::tkArrayElementReference,
                          K::tkVariableReference, K::tkRowColumnReference});
    if (Target->Kind == K::tkParameterReference) {
        TBVXExprToken* p = Target->Reference;
        // Only OUT and IN OUT parameters can be written; a parameter with another mode code counts
        // as input. If the reference has no declaration attached, this rule does not apply.
        if (p && p->Code != kModeOut && p->Code != kModeInOut)
            RaiseInvalid(Target, "a value cannot be assigned to an INPUT parameter");
    }
    if (Target->Kind == K::tkRowColumnReference) {
        // Two separate walks are needed: the first follows the reference to the row variable that
        // owns the column, the second climbs from the place of use to the trigger around it.
        TBVXExprToken* row = Target->Reference;
        while (row && row->Kind != K::tkRowVariable) row = row->Parent;
        TBVXExprToken* trigger = Target->Parent;
        while (trigger && trigger->Kind != K::tkTrigger) trigger = trigger->Parent;
        // Refusal is the default, so a row column used outside a trigger, or not belonging to a
        // row variable, cannot be assigned.
        bool allowed = false;
        if (row && trigger) {
            // The old row only before or on the error of a loaded update; the
            // new row before, or on the error of, anything but a delete.
            using C = ClauseCode;
            const C c = static_cast<C>(trigger->Code);
            // A row other than the old one is treated as the new row. In a before-update trigger,
            // for example, a new column can be assigned and an old one cannot; trigger codes in
            // neither list allow no assignment.
            if (row->SubCode == TriggerOldRow)
                allowed = c == C::ccBeforeLoadUpdate || c == C::ccErrorLoadUpdate;
            else
                allowed = c == C::ccBeforeAll || c == C::ccBeforeInsert ||
                          c == C::ccBeforeLoadUpdate || c == C::ccBeforeUpdate ||
                          c == C::ccErrorAll || c == C::ccErrorInsert ||
                          c == C::ccErrorLoadUpdate || c == C::ccErrorUpdate;
        }
        if (!allowed) RaiseInvalid(Target, "a value cannot be assigned to this column reference");
    }
    // FETCH can pass no value when a target has no column name; the target rules above have been
    // applied by then.
    if (!Value) return;
    const bool targetArray = Target->Kind == K::tkArrayReference;
    const bool valueArray = Value->Kind == K::tkArrayReference;
    // Arrays are assigned as a whole and only to arrays. An element reference has its own kind and
    // counts as a single value, so it can take a scalar.
    if (targetArray && !valueArray) RaiseInvalid(Target, "invalid array assignment");
    if (valueArray && !targetArray) RaiseInvalid(Value, "invalid array assignment");
    if (targetArray && valueArray) {
        const int64_t targetSize = DeclaredArraySize(Target->Reference);
        const int64_t valueSize = DeclaredArraySize(Value->Reference);
        // A target of 10 elements cannot take an array of 20, while 20 can take 10. If either size
        // is unknown (-1), the comparison is skipped.
        if (targetSize >= 0 && valueSize >= 0 && targetSize < valueSize)
            RaiseInvalid(Value, "maximum array cardinality exceeded");
    }
}

// ---------------------------------------------------------------------------
// Procedural statements
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateCallStatement(TBVXExprToken* Token) {
    if (TBVXExprToken* call = ItemAt(Token, kCallProcedure)) ValidateProcedureCall(call);
}

void TBVXExprValidater::ValidateBranchStatement(TBVXExprToken* Token) {
    TBVXExprToken* conditions = ItemAt(Token, kBranchConditions);
    TBVXExprToken* branches = ItemAt(Token, kBranchBlocks);
    // The larger count is used because an ELSE block has no condition of its own: with two
    // conditions and three blocks the loop runs three times and the last round validates just the
    // block.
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
    // The handler for CLOSE, DELETE, REFRESH and UNPREPARE, which need nothing beyond resolving
    // the name of the cursor or statement.
    ValidateToken(ItemAt(Token, kStatementObject));
}

void TBVXExprValidater::ValidateOpenStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, kStatementObject));
    TBVXExprToken* arguments = ItemAt(Token, kUsingArguments);
    // The arguments are resolved but not compared with a type, as this rule has no list of the
    // parameters they will be bound to.
    for (int32_t i = 0; arguments && i < arguments->Count; ++i) ValidateToken(ItemAt(arguments, i));
}

void TBVXExprValidater::ValidateTextExpression(TBVXExprToken* Token) {
    if (!Token) return;
    // Validation has to come before the type check, because TextSetsOf chooses between CLOB and
    // Char from the resolved type. Unlike CheckConstantText, this accepts expressions computed at
    // run time.
    ValidateToken(Token);
    CheckType(Token, TextSetsOf(Token));
}

void TBVXExprValidater::ValidateExecuteImmediateStatement(TBVXExprToken* Token) {
    // The SQL text is an ordinary text expression, so it can be a variable or a concatenation and
    // its content is not examined here.
    ValidateTextExpression(ItemAt(Token, kExecuteText));
    TBVXExprToken* arguments = ItemAt(Token, kUsingArguments);
    for (int32_t i = 0; arguments && i < arguments->Count; ++i) ValidateToken(ItemAt(arguments, i));
}

void TBVXExprValidater::ValidateFetchStatement(TBVXExprToken* Token) {
    TBVXExprToken* orientation = ItemAt(Token, kFetchOrientation);
    // Absolute and relative fetches are the directions that carry a row number, which must be an
    // integer constant.
    if (orientation && (orientation->SubCode == static_cast<int32_t>(FetchDirection::fdAbsolute) ||
                        orientation->SubCode == static_cast<int32_t>(FetchDirection::fdRelative)))
        CheckConstantInteger(ItemAt(orientation, kClauseContent));
    ValidateToken(ItemAt(Token, kFetchCursor));
    TBVXExprToken* pairs = ItemAt(Token, kFetchPairs);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        // In a pair the left side is the column name as a text expression and the right side is
        // the variable that receives it. The name may be absent.
        if (pair->Left) ValidateTextExpression(pair->Left);
        // A column name without a variable is a count mismatch; the error points at the name if
        // there is one and otherwise at the pair.
        if (!pair->Right)
            RaiseInvalid(pair->Left ? pair->Left : pair,
                         "the number of FETCH target variables does not match the number of "
                         "columns");
        ValidateToken(pair->Right);
        // The column name takes the place of the value, so a whole array as target is refused when
        // a name is given, while an array element is accepted.
        CheckAssignTarget(pair->Right, pair->Left);
    }
}

void TBVXExprValidater::ValidateCursorInsertStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, kStatementObject));
    TBVXExprToken* pairs = ItemAt(Token, kCursorPairs);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        // Column names are text expressions here, not column references, so they are checked for
        // being text and not resolved against a table.
        if (pair->Left) ValidateTextExpression(pair->Left);
        if (!pair->Right)
            RaiseInvalid(pair->Left ? pair->Left : pair,
                         "the number of INSERT values does not match the number of columns");
        ValidateToken(pair->Right);
    }
}

void TBVXExprValidater::ValidateCursorUpdateStatement(TBVXExprToken* Token) {
    ValidateToken(ItemAt(Token, kStatementObject));
    TBVXExprToken* pairs = ItemAt(Token, kCursorPairs);
    for (int32_t i = 0; pairs && i < pairs->Count; ++i) {
        TBVXExprToken* pair = ItemAt(pairs, i);
        if (!pair) continue;
        // The name and the value are validated independently; their types are not compared in this
        // rule.
        if (pair->Left) ValidateTextExpression(pair->Left);
        if (pair->Right) ValidateToken(pair->Right);
    }
}

void TBVXExprValidater::ValidateLoopStatement(TBVXExprToken* Token) {
    // LOOP has no condition, so its block is all there is to validate; the loop ends by a
    // statement inside it.
    if (TBVXExprToken* block = ItemAt(Token, kLoopBlock)) ValidateBlock(block);
}

void TBVXExprValidater::ValidatePrepareStatement(TBVXExprToken* Token) {
    // The statement name is resolved first, then the text to prepare is checked as a text
    // expression.
    ValidateToken(ItemAt(Token, kStatementObject));
    ValidateTextExpression(ItemAt(Token, kPrepareText));
}

void TBVXExprValidater::ValidateRaiseStatement(TBVXExprToken* Token) {
    TBVXExprToken* code = ItemAt(Token, kRaiseCode);
    // RAISE without a code has nothing to check, and a message is considered only together with a
    // code.
    if (!code) return;
    ValidateToken(code);
    // The code may be an expression such as a variable, so its type is checked but its value is
    // not known here.
    CheckType(code, IntegerSets());
    ValidateTextExpression(ItemAt(Token, kRaiseMessage));
}

void TBVXExprValidater::ValidateRepeatStatement(TBVXExprToken* Token) {
    // The block comes before the condition, matching the order in which REPEAT runs them.
    if (TBVXExprToken* block = ItemAt(Token, kLoopBlock)) ValidateBlock(block);
    if (TBVXExprToken* condition = ItemAt(Token, kRepeatCondition)) {
        ValidateToken(condition);
        CheckType(condition, BooleanLikeSets());
    }
}

void TBVXExprValidater::ValidateReturnStatement(TBVXExprToken* Token) {
    // Only the expression is resolved here. Comparing it with the declared result is left to
    // ValidateRoutine, which knows the function.
    ValidateToken(ItemAt(Token, kStatementValue));
}

void TBVXExprValidater::ValidateSetStatement(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* pair = ItemAt(Token, i);
        // Pairs lacking a side are skipped, because both checks below need target and value.
        if (!pair || !pair->Left || !pair->Right) continue;
        ValidateToken(pair->Left);
        ValidateToken(pair->Right);
        // Both sides are resolved first. Type compatibility is tested before the rules on what may
        // be written, so an input parameter given a value of the wrong type is reported for its
        // type.
        CheckAssignable(pair->Right, pair->Left);
        CheckAssignTarget(pair->Left, pair->Right);
    }
}

void TBVXExprValidater::ValidateMessageStatement(TBVXExprToken* Token) {
    TBVXExprToken* e = ItemAt(Token, kStatementValue);
    if (!e) return;
    ValidateToken(e);
    // Large objects are accepted beside Char, so this uses the wider set in place of
    // ValidateTextExpression.
    CheckType(e, CharOrLobSets());
}

void TBVXExprValidater::ValidateProgressStatement(TBVXExprToken* Token) {
    TBVXExprToken* e = ItemAt(Token, kStatementValue);
    if (!e) return;
    ValidateToken(e);
    // Progress may be a fraction, so Float and Decimal expressions pass along with integers.
    CheckType(e, NumericSets());
}

void TBVXExprValidater::ValidateStartTransactionStatement(TBVXExprToken* Token) {
    TBVXExprToken* tables = ItemAt(Token, kStartTables);
    // The tables are named by text expressions and can thus be computed at run time. Without a
    // table list there is nothing to check.
    for (int32_t i = 0; tables && i < tables->Count; ++i) ValidateTextExpression(ItemAt(tables, i));
}

void TBVXExprValidater::ValidateUseStatement(TBVXExprToken* Token) {
    // The database token goes to Expression and not to ValidateToken, because USE acts on the
    // expression's current database and has no value to type-check.
    Expression->EnterDatabase(ItemAt(Token, kUseDatabase));
}

void TBVXExprValidater::ValidateWhileStatement(TBVXExprToken* Token) {
    // The condition is validated before the block, the reverse of REPEAT, since WHILE tests it
    // before the first round.
    if (TBVXExprToken* condition = ItemAt(Token, kWhileCondition)) {
        ValidateToken(condition);
        CheckType(condition, BooleanLikeSets());
    }
    if (TBVXExprToken* block = ItemAt(Token, kWhileBlock)) ValidateBlock(block);
}

}  // namespace dbengine
