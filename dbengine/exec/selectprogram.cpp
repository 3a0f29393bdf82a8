// Select items bound once per generation: each node does what the
// evaluator's handler for it does with non-NULL values, through the same
// value operations, and hands anything else back to the evaluator.
#include "dbengine/exec/selectprogram.h"

#include <exception>
#include <limits>

#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/rowvalues.h"

namespace dbengine {

std::atomic<bool> BoundSelectItems{true};

namespace {

using O = OperatorCode;

bool IsOperator(const TBVXExprToken* T, O Code) {
    return (T->Kind == TokenKind::tkBinaryOperator || T->Kind == TokenKind::tkUnaryOperator) &&
           T->Code == CodeByte(Code);
}

bool IsComparison(const TBVXExprToken* T) {
    for (O code : {O::opEqual, O::opNotEqual, O::opLess, O::opLessOrEqual, O::opGreater,
                   O::opGreaterOrEqual})
        if (IsOperator(T, code)) return true;
    return false;
}

// The truth of a comparison's result C (-1, 0, 1) as its operator reads it.
bool ComparisonHolds(uint8_t Code, int32_t C) {
    switch (static_cast<O>(Code)) {
        case O::opEqual:
            return C == 0;
        case O::opNotEqual:
            return C != 0;
        case O::opGreater:
            return C == 1;
        case O::opGreaterOrEqual:
            return C == 0 || C == 1;
        case O::opLess:
            return C == -1;
        default:  // opLessOrEqual
            return C == -1 || C == 0;
    }
}

// SMALLINT and INTEGER: the kinds whose sums the evaluator takes as 32-bit.
bool IsNarrowWholeNumber(uint32_t DataType) {
    return DataType == DATATYPE_SMALLINT || DataType == DATATYPE_INTEGER;
}

}  // namespace

std::unique_ptr<TBVXSelectItemProgram> TBVXSelectItemProgram::Bind(
    TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Item) {
    // A lone column or constant is no work for a program.
    if (!Item || Item->Kind == TokenKind::tkColumnReference ||
        Item->Kind == TokenKind::tkOtherTableColumnReference || Item->Kind == TokenKind::tkConstant)
        return nullptr;
    std::unique_ptr<TBVXSelectItemProgram> program(new TBVXSelectItemProgram(Evaluator));
    if (program->Add(Item) < 0) return nullptr;
    return program;
}

int32_t TBVXSelectItemProgram::Add(TBVXExprToken* Token) {
    if (!Token) return -1;
    if (!Token->Value) {
        // The evaluator makes a token's value at its first evaluation; a
        // value it cannot make (a constant that does not convert) is left
        // for the evaluator to raise when it meets it.
        try {
            Evaluator.PrepareTokenValue(Token);
        } catch (const std::exception&) {
            return -1;
        }
        if (!Token->Value) return -1;
    }
    TNode node;
    node.Token = Token;
    if (Token->Kind == TokenKind::tkConstant) {
        node.Op = TOp::Constant;
    } else if (Token->Kind == TokenKind::tkColumnReference ||
               Token->Kind == TokenKind::tkOtherTableColumnReference) {
        // A column of a FROM item's current row without a subscript or a
        // COLLATE clause of its own.
        TBVXExprToken* table = Token->Reference;
        if (ItemAt(Token, 0) || ItemAt(Token, 1) || !table ||
            table->Kind != TokenKind::tkTableReference ||
            !IsExactly<TBVXColumnReferenceValue>(*Token->Value))
            return -1;
        // The FROM item's cursor value stays for the generation.
        node.Cursor = AsCursorValue(table->Value.get());
        if (!node.Cursor) return -1;
        node.Op = TOp::Column;
        node.Reference = Token->Value.get();
        if (Token->Kind == TokenKind::tkColumnReference) PlainColumns = true;
    } else {
        // Operators and IF that this evaluator serves with its own handlers.
        if (!Evaluator.ServesWithOwnHandler(Token)) return -1;
        if (Token->Kind == TokenKind::tkFunctionCall) {
            if (Token->Count != 3) return -1;
            node.Op = TOp::If;
        } else if (IsOperator(Token, O::opAdd) || IsOperator(Token, O::opSubtract) ||
                   IsOperator(Token, O::opMultiply)) {
            node.Op = TOp::Arithmetic;
        } else if (IsComparison(Token)) {
            node.Op = TOp::Compare;
        } else if (IsOperator(Token, O::opAnd)) {
            node.Op = TOp::And;
        } else if (IsOperator(Token, O::opOr)) {
            node.Op = TOp::Or;
        } else if (IsOperator(Token, O::opNot)) {
            node.Op = TOp::Not;
        } else {
            return -1;
        }
        if (node.Op == TOp::If) {
            node.A = Add(ItemAt(Token, kIfCondition));
            node.B = node.A < 0 ? -1 : Add(ItemAt(Token, kIfThen));
            node.C = node.B < 0 ? -1 : Add(ItemAt(Token, kIfElse));
            if (node.C < 0) return -1;
        } else {
            node.A = Add(Token->Left);
            if (node.A < 0) return -1;
            if (node.Op != TOp::Not) {
                node.B = Add(Token->Right);
                if (node.B < 0) return -1;
            }
        }
    }
    Nodes.push_back(node);
    return static_cast<int32_t>(Nodes.size()) - 1;
}

bool TBVXSelectItemProgram::Run() {
    // A column reference reads the evaluator's current row when it has one
    // (a trigger's or a constraint's): the evaluator serves such rows.
    if (PlainColumns && Evaluator.GetContext().CurrentRow) return false;
    return Value(static_cast<int32_t>(Nodes.size()) - 1) != nullptr;
}

TBVXValue* TBVXSelectItemProgram::Value(int32_t Index) {
    TNode& node = Nodes[static_cast<size_t>(Index)];
    TBVXExprToken* token = node.Token;
    switch (node.Op) {
        case TOp::Constant:
            return token->Value.get();
        case TOp::Column: {
            // The stored value the reference finds, when it is of the
            // reference's own kind (every operation on it then gives what
            // the reference's gives).
            TBVXCursorValue* cursor = node.Cursor;
            if (!cursor->Row) return nullptr;
            TBVXRowValues* row = cursor->Row->RowValues.get();
            const int32_t at = token->Index;
            if (!row || at < 0 || at >= row->Count()) return nullptr;
            TBVXValue* stored = row->Values[static_cast<size_t>(at)];
            const TBVXValue& reference = *node.Reference;
            if (!stored || stored->DataType != reference.DataType ||
                stored->SubType != reference.SubType || stored->Scale != reference.Scale)
                return nullptr;
            return stored;
        }
        case TOp::Arithmetic: {
            TBVXValue* l = Value(node.A);
            TBVXValue* r = l ? Value(node.B) : nullptr;
            if (!r || !IsNarrowWholeNumber(l->DataType) || !IsNarrowWholeNumber(r->DataType) ||
                l->IsNull() || r->IsNull())
                return nullptr;
            const int64_t i = l->GetAsInteger(), j = r->GetAsInteger();
            const int64_t n = IsOperator(token, O::opAdd)        ? i + j
                              : IsOperator(token, O::opSubtract) ? i - j
                                                                 : i * j;
            // Out of range the evaluator raises its error.
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                return nullptr;
            token->Value->SetAsInteger(static_cast<int32_t>(n));
            return token->Value.get();
        }
        case TOp::If: {
            const int32_t holds = Test(node.A);
            if (holds < 0) return nullptr;
            const int32_t chosen = holds ? node.B : node.C;
            const TNode& branch = Nodes[static_cast<size_t>(chosen)];
            // A column branch is assigned through its reference, as the
            // evaluator assigns it.
            TBVXValue* source = branch.Op == TOp::Column ? branch.Reference : Value(chosen);
            if (!source) return nullptr;
            token->Value->Assign(*source);
            return token->Value.get();
        }
        default: {
            const int32_t holds = Test(Index);
            if (holds < 0) return nullptr;
            token->Value->SetAsBoolean(holds == 1);
            return token->Value.get();
        }
    }
}

int32_t TBVXSelectItemProgram::Test(int32_t Index) {
    const TNode& node = Nodes[static_cast<size_t>(Index)];
    switch (node.Op) {
        case TOp::Compare: {
            TBVXValue* l = Value(node.A);
            TBVXValue* r = l ? Value(node.B) : nullptr;
            if (!r || l->IsNull() || r->IsNull()) return -1;
            const TBVXExprToken* token = node.Token;
            const auto collation = static_cast<uint32_t>(token->Left->Collation);
            int32_t c = 0;
            if (l->DataType == r->DataType && l->IsTextKind()) {
                // Texts of one kind: the comparison Compare makes of them.
                int32_t length1 = 0, length2 = 0;
                const char* p1 = l->GetStringBuffer(length1);
                const char* p2 = r->GetStringBuffer(length2);
                c = CompareCollatedChars(collation, p1, length1, p2, length2, token->PartialLength,
                                         false);
            } else {
                c = l->Compare(*r, token->PartialLength, false, collation);
            }
            return ComparisonHolds(token->Code, c) ? 1 : 0;
        }
        case TOp::And: {
            const int32_t l = Test(node.A);
            if (l <= 0) return l;
            return Test(node.B);
        }
        case TOp::Or: {
            const int32_t l = Test(node.A);
            if (l != 0) return l;
            return Test(node.B);
        }
        case TOp::Not: {
            const int32_t l = Test(node.A);
            return l < 0 ? l : 1 - l;
        }
        default: {
            TBVXValue* v = Value(Index);
            if (!v || v->IsNull()) return -1;
            return v->GetAsBoolean() ? 1 : 0;
        }
    }
}

}  // namespace dbengine
