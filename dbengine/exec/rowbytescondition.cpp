// A scan's condition tested on the bytes of a stored row.
#include "dbengine/exec/rowbytescondition.h"

#include <cstring>

#include "dbengine/catalog/columns.h"
#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

namespace {

bool IsOperator(const TBVXExprToken* Token, OperatorCode Code) {
    return Token && Token->Kind == TokenKind::tkBinaryOperator && Token->Code == CodeByte(Code);
}

// The width of an integer type's datum; 0 for any other type.
int32_t IntegerWidth(uint32_t DataType) {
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

bool TBVXRowBytesCondition::Build(TBVXExprToken* Condition, TBVXRowValues& Row,
                                  TBVXExprEvaluator& Evaluator) {
    Terms.clear();
    if (!Condition || !Add(Condition, Row, Evaluator)) {
        Terms.clear();
        return false;
    }
    return true;
}

bool TBVXRowBytesCondition::Add(TBVXExprToken* Token, TBVXRowValues& Row,
                                TBVXExprEvaluator& Evaluator) {
    if (IsOperator(Token, OperatorCode::opAnd))
        return Token->Left && Token->Right && Add(Token->Left, Row, Evaluator) &&
               Add(Token->Right, Row, Evaluator);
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
    TBVXExprToken* column = Token->Left;
    TBVXExprToken* constant = Token->Right;
    if (column && column->Kind == TokenKind::tkConstant) {
        // The constant on the left: the comparison turned around.
        std::swap(column, constant);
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
    if (!column || column->Kind != TokenKind::tkColumnReference || !constant ||
        constant->Kind != TokenKind::tkConstant || column->Index < 0 ||
        column->Index >= Row.Count())
        return false;
    // Only a column stored in the row image: a computed one is computed as
    // it is read.
    auto* stored = dynamic_cast<TBVXStaticRowValue*>(Row.RowValue(column->Index));
    if (!stored || !stored->Column || stored->Column->Computed || stored->Column->Offset < 0)
        return false;
    const int32_t width = IntegerWidth(stored->DataType);
    if (width == 0 || width != stored->Column->StorageSize) return false;
    Evaluator.Evaluate(constant);
    TBVXValue* value = constant->Value.get();
    if (!value || value->IsNull() || IntegerWidth(value->DataType) == 0) return false;
    Terms.push_back({stored->Column->Offset, width, compare, value->GetAsBigInt()});
    return true;
}

int32_t TBVXRowBytesCondition::Test(const uint8_t* Image, int64_t Size) const {
    bool passes = true;
    for (const TTerm& term : Terms) {
        if (static_cast<int64_t>(term.Offset) + BVX_ROW_SLOT_DATUM + term.Width > Size) return -1;
        const uint8_t* slot = Image + term.Offset;
        if (slot[BVX_ROW_SLOT_FLAG] == 0) return -1;
        if (!passes) continue;  // a later NULL still leaves the row to the evaluator
        int64_t v = 0;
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
