// Name resolution of the validator: column references to FROM tables, names
// in routine bodies to their declarations, "?" markers to parameter
// definitions, labels to blocks and loops, and routine calls to routines.
#include <memory>
#include <string>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

using K = TokenKind;

// Copies the five type fields a reference takes from its definition.
void CopyType(TBVXExprToken* To, TBVXExprToken* From) {
    if (!From) return;
    To->DataType = From->DataType;
    To->SubType = From->SubType;
    To->Length = From->Length;
    To->Scale = From->Scale;
    To->Collation = From->Collation;
}

// The index expression of a variable reference (its subscript, a clause
// holding it), or nil.
TBVXExprToken* IndexExpression(TBVXExprToken* Reference) {
    TBVXExprToken* index = ItemAt(Reference, kReferenceSubscript);
    if (index && index->Kind == K::tkClause) return ItemAt(index, kClauseContent);
    return index;
}

bool HasIndexExpression(const TBVXExprToken* Reference) {
    return ItemAt(Reference, kReferenceSubscript) != nullptr;
}

bool IsDerivedTable(const TBVXExprToken* Token) {
    return Token && Token->Kind == K::tkTableReference &&
           Token->Code == CodeByte(ClauseCode::ccDerivedTable);
}

// A column search may continue in the query enclosing Query: not out of a
// derived table, a CREATE statement's query or a set operation's right
// operand.
bool CanSearchOutward(const TBVXExprToken* Query) {
    const TBVXExprToken* parent = Query->Parent;
    if (!parent || IsDerivedTable(parent)) return false;
    if (parent->Parent && parent->Parent->Code == CodeByte(StatementCode::scCreate)) return false;
    if (IsSetOperand(Query)) return false;
    return Query->FindEnclosingQuery() != nullptr;
}

// The FROM table of Query that the column names, or nil. In the second
// phase a qualifier is compared with table names only.
TBVXExprToken* MatchFromTable(TBVXCompiledExpr* Expression, TBVXExprToken* Query,
                              TBVXExprToken* Column, bool NamesOnly) {
    TBVXExprToken* from = FromList(Query);
    if (!from) return nullptr;
    for (int32_t i = 0; i < from->Count; ++i) {
        TBVXExprToken* table = from->Items[i];
        if (!table) continue;
        if (Column->QualifierName.empty()) {
            if (Expression->IsColumnOfTable(table, Column)) return table;
        } else {
            const std::string& name =
                !NamesOnly && !table->Alias.empty() ? table->Alias : table->Name;
            if (SameTextCI(name, Column->QualifierName)) return table;
        }
    }
    return nullptr;
}

// The enclosing routine of Token of kind Kind named Name, or nil.
TBVXExprToken* FindRecursiveRoutine(TBVXExprToken* Token, K Kind, const std::string& Name) {
    for (TBVXExprToken* r = Token->FindEnclosingRoutine(); r; r = r->FindEnclosingRoutine())
        if (r->Kind == Kind && SameTextCI(r->Name, Name)) return r;
    return nullptr;
}

// The declarations (DECLARE statements) of a block.
TBVXExprToken* Declarations(TBVXExprToken* Block) {
    return ItemAt(Block, kBlockDeclarations);
}

// The declared names of one DECLARE statement.
TBVXExprToken* DeclaredNames(TBVXExprToken* Declaration) {
    return ItemAt(Declaration, kDeclareNames);
}

bool IsLoopStatement(const TBVXExprToken* Token) {
    if (!Token || Token->Kind != K::tkProceduralStatement) return false;
    const uint8_t c = Token->Code;
    return c == CodeByte(ProceduralStatementCode::psLoop) ||
           c == CodeByte(ProceduralStatementCode::psRepeat) ||
           c == CodeByte(ProceduralStatementCode::psWhile);
}

struct ParamFree {
    void operator()(TBVXExprToken* Token) const { FreeExprTree(Token); }
};
using OwnedParam = std::unique_ptr<TBVXExprToken, ParamFree>;

// The routine call rules shared by user function calls and CALL: Call is
// the function call (tkFunctionCall) or the called procedure (tkProcedureCall).
void ValidateRoutineCall(TBVXExprValidater& V, TBVXExprToken* Call, bool Procedure) {
    TBVXCompiledExpr* expr = V.Expression;
    const K routineKind = Procedure ? K::tkProcedure : K::tkFunction;
    TBVXExprToken* routine = FindRecursiveRoutine(Call, routineKind, Call->Name);
    if (routine) {
        if (!Procedure) {
            CopyType(Call, ItemAt(ItemAt(routine, kRoutineResult), kFirstItem));
            Call->Index = 0;
        }
    } else {
        expr->EnterObjectDatabase(Call);
        V.BindName(Call, Procedure ? K::tkProcedureCall : K::tkFunctionCall);
    }

    for (int32_t j = 0; j < Call->Count; ++j) {
        if (Procedure)
            V.ValidateToken(Call->Items[j]);
        else
            V.ValidateArgument(Call->Items[j]);
    }

    // The parameter at a 0-based position: the routine's own list for a
    // recursive call, else a token the expression makes for us.
    auto parameter = [&](int32_t Index) -> OwnedParam {
        if (routine) return OwnedParam(nullptr);
        return OwnedParam(Procedure ? expr->FindProcedureParams(Call->Name, Index)
                                    : expr->FindFunctionParams(Call->Name, Index));
    };
    auto ownParameter = [&](int32_t Index) -> TBVXExprToken* {
        return ItemAt(ItemAt(routine, kRoutineParameters), Index);
    };

    if (Call->Count > 0) {
        for (int32_t j = 0; j < Call->Count; ++j) {
            TBVXExprToken* argument = Call->Items[j];
            OwnedParam found = parameter(j);
            TBVXExprToken* param = routine ? ownParameter(j) : found.get();
            if (!param) V.RaiseInvalid(argument, "invalid number of parameters specified");
            if (argument && argument->Kind == K::tkDynamicParameterReference)
                V.InferParameterType(argument, param);
            V.CheckAssignable(argument, param);
        }
    } else {
        OwnedParam found = parameter(0);
        TBVXExprToken* param = routine ? ownParameter(0) : found.get();
        if (param) V.RaiseInvalid(Call, "invalid number of parameters specified");
    }
}

}  // namespace

void TBVXExprValidater::InitBindingHandlers() {
    SetKindHandler(K::tkArrayReference, &TBVXExprValidater::ValidateVariableReference);
    SetKindHandler(K::tkVariableReference, &TBVXExprValidater::ValidateVariableReference);
    SetKindHandler(K::tkArrayElementReference, &TBVXExprValidater::ValidateArrayElementReference);
    SetKindHandler(K::tkColumnReference, &TBVXExprValidater::ValidateColumnReference);
    SetKindHandler(K::tkCursorReference, &TBVXExprValidater::ValidateCursorReference);
    SetKindHandler(K::tkDynamicParameterReference,
                   &TBVXExprValidater::ValidateDynamicParameterReference);
    SetKindHandler(K::tkParameterReference, &TBVXExprValidater::ValidateParameterReference);
    SetKindHandler(K::tkStatementReference, &TBVXExprValidater::ValidateStatementReference);
    SetFunctionHandler(CodeByte(SQLFunctionCode::fcUserFunction),
                       &TBVXExprValidater::ValidateUserFunctionCall);
}

// ---- columns ----

void TBVXExprValidater::ResolveColumn(TBVXExprToken* Column) {
    TBVXExprToken* innermost = Column->FindEnclosingQuery();
    if (!innermost) return;
    // Phase one compares a qualifier with aliases (or names of tables
    // without one); phase two with table names only.
    for (int phase = 0; phase < 2; ++phase) {
        TBVXExprToken* q = innermost;
        while (q) {
            if (TBVXExprToken* table = MatchFromTable(Expression, q, Column, phase == 1)) {
                Column->Reference = table;
                // Every query passed on the way out refers to an outer table.
                for (TBVXExprToken* p = innermost; p != q; p = p->FindEnclosingQuery())
                    p->Code = CodeByte(ClauseCode::ccCorrelatedSubquery);
                return;
            }
            if (!CanSearchOutward(q)) break;
            q = q->FindEnclosingQuery();
        }
    }
    if (!Column->QualifierName.empty()) RaiseExpectedKinds(Column, {K::tkColumnReference});
}

void TBVXExprValidater::BindName(TBVXExprToken* Token, TokenKind Kind) {
    const bool unboundColumn =
        Token->Kind == K::tkColumnReference && !Token->Reference && Token->QualifierName.empty();
    if (!unboundColumn) {
        // Only a token of another kind needs the list that names the kind.
        if (Token->Kind != Kind) RequireKinds(Token, {Kind});
    } else {
        std::string name;
        Expression->GetDefaultSchemaName(Token, name);
        if (name.empty()) Expression->GetDefaultTableName(Token, name);
        if (name.empty()) {
            Token->Kind = K::tkNone;
            if (Token->FindEnclosingQuery()) RaiseExpectedKinds(Token, {Kind});
            RaiseExpectedKinds(
                Token, {K::tkArrayReference, K::tkArrayElementReference, K::tkVariableReference});
        }
    }
    Expression->BindToken(Token, Kind);
}

void TBVXExprValidater::BindCollateItems(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* clause = Token->Items[i];
        if (!clause || clause->Kind != K::tkClause ||
            clause->Code != CodeByte(ClauseCode::ccCollate))
            continue;
        for (int32_t j = 0; j < clause->Count; ++j) {
            TBVXExprToken* collation = clause->Items[j];
            if (!collation) continue;
            BindName(collation, K::tkCollation);
            Token->Collation = collation->Collation;
        }
    }
}

void TBVXExprValidater::ValidateColumnReference(TBVXExprToken* Token) {
    if (Token->Name == "*") {
        // A bare star is expanded with its select list; t.* needs its table.
        if (!Token->QualifierName.empty()) ResolveColumn(Token);
        return;
    }
    // Inside a routine body a plain name is first a variable, then a
    // parameter, and only then a column.
    if (Token->QualifierName.empty() && Token->DatabaseName.empty() &&
        Token->FindEnclosingBlock()) {
        if (BindVariable(Token, false)) {
            CopyType(Token, Token->Reference);
            if (HasIndexExpression(Token)) ValidateToken(IndexExpression(Token));
            BindCollateItems(Token);
            return;
        }
        if (BindRoutineParameter(Token, false)) {
            Token->Kind = K::tkParameterReference;
            CopyType(Token, Token->Reference);
            BindCollateItems(Token);
            return;
        }
    }
    Expression->BindRowReference(Token);
    if (Token->Kind == K::tkRowColumnReference && !Token->Reference)
        RaiseInvalid(Token, "the column reference must be prefaced with a row identifier");
    if (Token->Kind == K::tkColumnReference && !Token->Reference) ResolveColumn(Token);
    BindName(Token, Token->Kind);
    BindCollateItems(Token);
    Expression->NoticeColumnReference(Token);
}

// ---- names in routine bodies ----

bool TBVXExprValidater::BindVariable(TBVXExprToken* Token, bool MustExist) {
    const bool indexed = HasIndexExpression(Token);
    for (TBVXExprToken* block = Token->FindEnclosingBlock(); block;
         block = block->FindEnclosingBlock()) {
        TBVXExprToken* declarations = Declarations(block);
        if (!declarations) continue;
        for (int32_t d = 0; d < declarations->Count; ++d) {
            TBVXExprToken* names = DeclaredNames(declarations->Items[d]);
            if (!names) continue;
            for (int32_t n = 0; n < names->Count; ++n) {
                TBVXExprToken* name = names->Items[n];
                if (!name || !SameTextCI(name->Name, Token->Name)) continue;
                if (name->Kind == K::tkArray) {
                    Token->Kind = indexed ? K::tkArrayElementReference : K::tkArrayReference;
                } else if (name->Kind == K::tkVariable && !indexed) {
                    Token->Kind = K::tkVariableReference;
                } else {
                    continue;
                }
                Token->Reference = name;
                return true;
            }
        }
    }
    if (MustExist) RaiseInvalid(Token, "the referenced variable does not exist");
    return false;
}

bool TBVXExprValidater::BindRoutineParameter(TBVXExprToken* Token, bool MustExist) {
    TBVXExprToken* routine = Token->FindEnclosingRoutine();
    if (TBVXExprToken* params = ItemAt(routine, kRoutineParameters)) {
        for (int32_t i = 0; i < params->Count; ++i) {
            TBVXExprToken* param = params->Items[i];
            if (param && SameTextCI(param->Name, Token->Name)) {
                Token->Reference = param;
                return true;
            }
        }
    }
    if (MustExist) RaiseInvalid(Token, "the referenced parameter does not exist");
    return false;
}

void TBVXExprValidater::BindCursor(TBVXExprToken* Token) {
    for (TBVXExprToken* block = Token->FindEnclosingBlock(); block;
         block = block->FindEnclosingBlock()) {
        TBVXExprToken* declarations = Declarations(block);
        if (!declarations) continue;
        for (int32_t d = 0; d < declarations->Count; ++d) {
            TBVXExprToken* first = ItemAt(DeclaredNames(declarations->Items[d]), kFirstItem);
            if (first && first->Kind == K::tkCursorDeclaration &&
                SameTextCI(first->Name, Token->Name)) {
                Token->Reference = first;
                return;
            }
        }
    }
    RaiseInvalid(Token, "the referenced cursor does not exist");
}

void TBVXExprValidater::BindStatement(TBVXExprToken* Token) {
    for (TBVXExprToken* block = Token->FindEnclosingBlock(); block;
         block = block->FindEnclosingBlock()) {
        TBVXExprToken* declarations = Declarations(block);
        if (!declarations) continue;
        for (int32_t d = 0; d < declarations->Count; ++d) {
            TBVXExprToken* names = DeclaredNames(declarations->Items[d]);
            TBVXExprToken* first = ItemAt(names, kFirstItem);
            if (first && first->Kind == K::tkCursorDeclaration) {
                TBVXExprToken* statement = ItemAt(first, kCursorStatement);
                if (statement && SameTextCI(statement->Name, Token->Name)) {
                    Token->Reference = statement;
                    return;
                }
                continue;
            }
            for (int32_t n = 0; names && n < names->Count; ++n) {
                TBVXExprToken* name = names->Items[n];
                if (name && name->Kind == K::tkStatementDeclaration &&
                    SameTextCI(name->Name, Token->Name)) {
                    Token->Reference = name;
                    return;
                }
            }
        }
    }
    RaiseInvalid(Token, "the referenced statement does not exist");
}

void TBVXExprValidater::BindLabel(TBVXExprToken* Token) {
    const std::string& label = Token->Name;
    if (Token->Code == CodeByte(ProceduralStatementCode::psRetry)) {
        TBVXExprToken* outermost = nullptr;
        for (TBVXExprToken* b = Token->FindEnclosingBlock(); b; b = b->FindEnclosingBlock())
            outermost = b;
        if (outermost) {
            Token->Reference = outermost;
            return;
        }
    } else {
        const bool iterate = Token->Code == CodeByte(ProceduralStatementCode::psIterate);
        for (TBVXExprToken* b = Token->FindEnclosingBlock(); b; b = b->FindEnclosingBlock()) {
            const bool beginBlock = b->Code == CodeByte(ClauseCode::ccBeginBlock);
            if (!beginBlock || (!label.empty() && !SameTextCI(label, b->Name))) {
                TBVXExprToken* loop = b->Parent;
                if (IsLoopStatement(loop) && (label.empty() || SameTextCI(label, loop->Name))) {
                    Token->Reference = loop;
                    return;
                }
            } else {
                if (iterate)
                    RaiseInvalid(Token, "ITERATE not allowed in non-looping statement block");
                Token->Reference = b;
                return;
            }
        }
    }
    if (!label.empty()) RaiseInvalid(Token, "the referenced label does not exist");
    RaiseInvalid(Token, "ITERATE or LEAVE not allowed outside of block");
}

void TBVXExprValidater::BindDynamicParameter(TBVXExprToken* Token) {
    TBVXExprToken* q = Token->FindEnclosingQuery();
    while (q && (q->Code != 0 || IsSetOperand(q) || IsDerivedTable(q->Parent)))
        q = q->FindEnclosingQuery();
    if (!q) RaiseInvalid(Token, "the referenced dynamic parameter does not exist");
    TBVXExprToken* list = ItemAt(q, kQueryParameters);
    if (!list) {
        // Every query has its definition list from the parser; a tree built
        // otherwise gets one here.
        list = new TBVXExprToken();
        list->Kind = K::tkClause;
        if (q->Count == 0)
            q->AddItem(list);
        else
            q->SetItem(kQueryParameters, list);
    }
    auto* definition = new TBVXExprToken();
    definition->Kind = K::tkDynamicParameter;
    definition->Code = ParameterDirection;
    definition->Index = list->Count;
    definition->Name = "Parameter" + std::to_string(NextParameterNumber);
    list->AddItem(definition);
    Token->Reference = definition;
    ++NextParameterNumber;
}

// ---- kind handlers ----

void TBVXExprValidater::ValidateVariableReference(TBVXExprToken* Token) {
    BindVariable(Token, true);
    CopyType(Token, Token->Reference);
    BindCollateItems(Token);
}

void TBVXExprValidater::ValidateArrayElementReference(TBVXExprToken* Token) {
    ValidateToken(IndexExpression(Token));
    BindVariable(Token, true);
    CopyType(Token, Token->Reference);
    BindCollateItems(Token);
}

void TBVXExprValidater::ValidateCursorReference(TBVXExprToken* Token) {
    BindCursor(Token);
}

void TBVXExprValidater::ValidateDynamicParameterReference(TBVXExprToken* Token) {
    BindDynamicParameter(Token);
}

void TBVXExprValidater::ValidateParameterReference(TBVXExprToken* Token) {
    BindRoutineParameter(Token, true);
    CopyType(Token, Token->Reference);
}

void TBVXExprValidater::ValidateStatementReference(TBVXExprToken* Token) {
    BindStatement(Token);
}

// ---- routine calls and tables ----

void TBVXExprValidater::ValidateUserFunctionCall(TBVXExprToken* Token) {
    ValidateRoutineCall(*this, Token, false);
}

void TBVXExprValidater::ValidateProcedureCall(TBVXExprToken* Call) {
    ValidateRoutineCall(*this, Call, true);
    Expression->NoticeProcedureCall(Call);
}

void TBVXExprValidater::BindFromTable(TBVXExprToken* Table, int32_t Position) {
    Table->Index = Position;
    Expression->EnterObjectDatabase(Table);
    BindName(Table, K::tkTableReference);
    Expression->NoticeTableReference(Table);
}

void TBVXExprValidater::BindTargetTable(TBVXExprToken* Table) {
    Expression->EnterObjectDatabase(Table);
    BindName(Table, K::tkTableReference);
}

void TBVXExprValidater::CheckCorrelationNames(TBVXExprToken* Query) {
    TBVXExprToken* from = FromList(Query);
    if (!from) return;
    auto correlationName = [](TBVXExprToken* T) -> const std::string& {
        return T->Alias.empty() ? T->Name : T->Alias;
    };
    for (int32_t i = 0; i < from->Count; ++i) {
        TBVXExprToken* table = from->Items[i];
        if (!table) continue;
        if (!table->Alias.empty() && !IsValidObjectName(table->Alias))
            RaiseInvalid(table, "invalid correlation name");
        for (int32_t k = 0; k < i; ++k) {
            TBVXExprToken* earlier = from->Items[k];
            if (earlier && SameTextCI(correlationName(earlier), correlationName(table)))
                RaiseInvalid(table, "duplicate table or table correlation name found");
        }
    }
}

}  // namespace dbengine
