// A scan's condition tested on the bytes of a stored row.
#include "dbengine/exec/rowbytescondition.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

namespace {

// A null token gives false, so Add can pass any child here before its own null check.
bool IsOperator(const TBVXExprToken* Token, OperatorCode Code) {
    return Token && Token->Kind == TokenKind::tkBinaryOperator && Token->Code == CodeByte(Code);
}

// The width of an integer type's datum; 0 for any other type.
int32_t IntegerWidth(uint32_t DataType) {
    // Add uses the result both as a byte count for a column and as a yes or no for a constant's
    // type. The two widths need not agree: a SMALLINT column may meet a BIGINT constant, because
    // Test widens the column to 64 bits.
    switch (DataType) {
        case DATATYPE_SMALLINT:
            return 2;
        case DATATYPE_INTEGER:
            return 4;
        case DATATYPE_BIGINT:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

// All or nothing: either the whole condition becomes terms or none of it does. Terms from an
// earlier call are dropped first, and Tested and Derived are set before Add runs because Add
// checks each column against them.
bool TBVXRowBytesCondition::Build(TBVXExprToken* Condition, TBVXRowValues& Row,
                                  TBVXExprEvaluator& Evaluator, TBVXRowValues* ATested,
                                  const std::vector<int32_t>& ADerived) {
    Terms.clear();
    Tested = ATested;
    Derived = ADerived;
    if (!Condition || !Add(Condition, Row, Evaluator)) {
        // Add may have pushed terms before it met a form it refuses. In "a = 1 AND f(b)" the term
        // for a is already there when the right side fails; left in place, it would pass rows that
        // the full condition rejects.
        Terms.clear();
        return false;
    }
    return true;
}

// Flattens a tree of ANDs into Terms by recursion, left side first, so "(a AND b) AND c" yields a,
// b, c. On false the terms pushed so far remain, and Build clears them.
bool TBVXRowBytesCondition::Add(TBVXExprToken* Token, TBVXRowValues& Row,
                                TBVXExprEvaluator& Evaluator) {
    if (IsOperator(Token, OperatorCode::opAnd))
        return Token->Left && Token->Right && Add(Token->Left, Row, Evaluator) &&
               Add(Token->Right, Row, Evaluator);
    // A term has no place for a partial length, so an operator that carries one is refused.
    if (!Token || Token->Kind != TokenKind::tkBinaryOperator || Token->PartialLength != 0)
        return false;
    TCompare compare;
    switch (static_cast<OperatorCode>(Token->Code)) {
        case OperatorCode::opEqual:
            compare = TCompare::Equal;
            break;
        case OperatorCode::opNotEqual:
            compare = TCompare::NotEqual;
            break;
        case OperatorCode::opLess:
            compare = TCompare::Less;
            break;
        case OperatorCode::opLessOrEqual:
            compare = TCompare::LessOrEqual;
            break;
        case OperatorCode::opGreater:
            compare = TCompare::Greater;
            break;
        case OperatorCode::opGreaterOrEqual:
            compare = TCompare::GreaterOrEqual;
            break;
        default:
            return false;
    }
    if (!Token->Left || !Token->Right) return false;
    // With columns on both sides the left one is taken as the column; the right one is then
    // refused below, since neither the text nor the integer branch accepts a column reference as
    // the other operand.
    const bool columnLeft = Token->Left->Kind == TokenKind::tkColumnReference;
    TBVXExprToken* column = columnLeft ? Token->Left : Token->Right;
    TBVXExprToken* other = columnLeft ? Token->Right : Token->Left;
    // With no column on either side, the right operand lands here and fails the kind test. The
    // index is checked before it is used to fetch from Row.
    if (column->Kind != TokenKind::tkColumnReference || column->Index < 0 ||
        column->Index >= Row.Count())
        return false;
    // Only a column stored in the row image: a computed one is computed as
    // it is read.
    auto* stored = dynamic_cast<TBVXStaticRowValue*>(Row.RowValue(column->Index));
    if (!stored || !stored->Column || stored->Column->Computed || stored->Column->Offset < 0)
        return false;
    if (Tested) {
        // The evaluator reads the cursor's copy of the row: the column must
        // lie there as it lies in Row, and not be one the cursor computes.
        if (std::find(Derived.begin(), Derived.end(), column->Index) != Derived.end() ||
            column->Index >= Tested->Count())
            return false;
        auto* seen = dynamic_cast<TBVXStaticRowValue*>(Tested->RowValue(column->Index));
        if (!seen || !seen->Column || seen->Column->Computed ||
            seen->Column->Offset != stored->Column->Offset ||
            seen->Column->StorageSize != stored->Column->StorageSize ||
            seen->DataType != stored->DataType)
            return false;
    }
    // Text returns from this branch before the operator is turned around further down. It keeps
    // the operands in their written order through ColumnLeft instead.
    if (stored->DataType == DATATYPE_CHAR) {
        // A text against a value that stays as it is during the scan,
        // compared as the evaluator compares them (the left side's
        // collation, the operands in their order).
        switch (other->Kind) {
            case TokenKind::tkConstant:
            case TokenKind::tkOtherTableColumnReference:
            case TokenKind::tkParameterReference:
            case TokenKind::tkDynamicParameterReference:
                break;
            default:
                return false;
        }
        if (column->DataType != DATATYPE_CHAR) return false;
        // Evaluated once and copied into the term, so a parameter or outer reference that takes a
        // new value needs a new Build.
        Evaluator.Evaluate(other);
        TBVXValue* value = other->Value.get();
        if (!value || value->IsNull() || value->DataType != DATATYPE_CHAR) return false;
        int32_t length = 0;
        const char* text = value->GetStringBuffer(length);
        TTerm term;
        term.Offset = stored->Column->Offset;
        // No datum width: Test then checks only that the slot's start, up to its datum, lies in
        // the image, and the text itself is read through Text.
        term.Width = 0;
        term.Compare = compare;
        // Borrowed from Row, which must outlive the terms.
        term.Text = stored;
        // The copy keeps the term independent of later changes to the token's value. A negative
        // length becomes 0 rather than a huge unsigned size.
        term.Other.assign(text, static_cast<size_t>(std::max(length, 0)));
        term.ColumnLeft = columnLeft;
        term.Collation = static_cast<uint32_t>(Token->Left->Collation);
        Terms.push_back(std::move(term));
        return true;
    }
    if (other->Kind != TokenKind::tkConstant) return false;
    // Test puts the column on the left, so "5 < n" is stored as n Greater 5. Equal and NotEqual
    // read the same both ways and stay.
    if (!columnLeft) {
        // The constant on the left: the comparison turned around.
        switch (compare) {
            case TCompare::Less:
                compare = TCompare::Greater;
                break;
            case TCompare::LessOrEqual:
                compare = TCompare::GreaterOrEqual;
                break;
            case TCompare::Greater:
                compare = TCompare::Less;
                break;
            case TCompare::GreaterOrEqual:
                compare = TCompare::LessOrEqual;
                break;
            default:
                break;
        }
    }
    const int32_t width = IntegerWidth(stored->DataType);
    // Test copies exactly Width bytes from the slot, so the type's width must be the stored size.
    if (width == 0 || width != stored->Column->StorageSize) return false;
    Evaluator.Evaluate(other);
    TBVXValue* value = other->Value.get();
    if (!value || value->IsNull() || IntegerWidth(value->DataType) == 0) return false;
    TTerm term;
    term.Offset = stored->Column->Offset;
    term.Width = width;
    term.Compare = compare;
    term.Constant = value->GetAsBigInt();
    Terms.push_back(std::move(term));
    return true;
}

bool TBVXRowBytesCondition::TextPasses(const TTerm& Term) {
    int32_t length = 0;
    const char* text = Term.Text->GetStringBuffer(length);
    const auto otherLength = static_cast<int32_t>(Term.Other.size());
    // The result is that of the left operand against the right, as written. For "'m' < name" the
    // constant goes first, and Less passes when it sorts before the column's text.
    const int32_t c = Term.ColumnLeft
                          ? CompareCollatedChars(Term.Collation, text, length, Term.Other.data(),
                                                 otherLength, 0, false)
                          : CompareCollatedChars(Term.Collation, Term.Other.data(), otherLength,
                                                 text, length, 0, false);
    // The ordering cases match -1 and 1 exactly; any other non-zero result would satisfy only
    // NotEqual.
    switch (Term.Compare) {
        case TCompare::Equal:
            return c == 0;
        case TCompare::NotEqual:
            return c != 0;
        case TCompare::Less:
            return c == -1;
        case TCompare::LessOrEqual:
            return c == -1 || c == 0;
        case TCompare::Greater:
            return c == 1;
        case TCompare::GreaterOrEqual:
            return c == 0 || c == 1;
    }
    return false;
}

int32_t TBVXRowBytesCondition::Test(const uint8_t* Image, int64_t Size) const {
    // An answer of -1 outranks a failed term. For "a = 1 AND b = 2" with a 5 and b NULL, the first
    // term clears passes, yet the second still returns -1. With no terms the result is 1, so Empty
    // tells whether there is a condition to test.
    bool passes = true;
    for (const TTerm& term : Terms) {
        // Summed in 64 bits, so a large offset cannot overflow. A datum ending exactly at Size is
        // accepted.
        if (static_cast<int64_t>(term.Offset) + BVX_ROW_SLOT_DATUM + term.Width > Size) return -1;
        const uint8_t* slot = Image + term.Offset;
        if (slot[BVX_ROW_SLOT_FLAG] == 0) return -1;
        if (!passes) continue;  // a later NULL still leaves the row to the evaluator
        if (term.Text) {
            passes = TextPasses(term);
            continue;
        }
        int64_t v = 0;
        // Copied with memcpy because a slot need not be aligned. Going through a signed type of
        // the column's width extends the sign: the bytes FF FF give -1, not 65535.
        if (term.Width == 2) {
            int16_t n = 0;
            std::memcpy(&n, slot + BVX_ROW_SLOT_DATUM, 2);
            v = n;
        } else if (term.Width == 4) {
            int32_t n = 0;
            std::memcpy(&n, slot + BVX_ROW_SLOT_DATUM, 4);
            v = n;
        } else {
            std::memcpy(&v, slot + BVX_ROW_SLOT_DATUM, 8);
        }
        switch (term.Compare) {
            case TCompare::Equal:
                passes = v == term.Constant;
                break;
            case TCompare::NotEqual:
                passes = v != term.Constant;
                break;
            case TCompare::Less:
                passes = v < term.Constant;
                break;
            case TCompare::LessOrEqual:
                passes = v <= term.Constant;
                break;
            case TCompare::Greater:
                passes = v > term.Constant;
                break;
            case TCompare::GreaterOrEqual:
                passes = v >= term.Constant;
                break;
        }
    }
    return passes ? 1 : 0;
}

}  // namespace dbengine
