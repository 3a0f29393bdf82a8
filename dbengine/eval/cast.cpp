// CAST: the conversion of a value to the target type, with the date, time,
// decimal and Boolean formats that apply when the target is text.
#include <string>

#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/formats.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Converts an operand to a CAST's target type. The registered handler evaluates the operand, then
// either leaves the conversion to the result's own assignment or, for a text target with at least
// one format clause, builds the text itself from the operand's type. The clauses are optional
// items of the token, and an absent one falls back to a default. Those present go through the same
// evaluator as the operand, so they may be expressions.
TBVXCastContainedValue::TBVXCastContainedValue() : TBVXTokenContainedValue(true) {}

bool TBVXCastContainedValue::EnforcesLength() {
    return true;
}

void TBVXExprEvaluator::InitCastHandlers() {
    SetFunctionHandler(SQLFunctionCode::fcCast, &TBVXExprEvaluator::FunctionCast);
}

void TBVXExprEvaluator::FunctionCast(TBVXExprToken* Token) {
    TBVXExprToken* source = ItemAt(Token, kCastOperand);
    Evaluate(source);
    TBVXValue& value = *source->Value;
    TBVXValue& result = *Token->Value;
    if (StandardNullBehavior && value.IsNull()) {
        result.SetNull(true);
        return;
    }
    TBVXExprToken* dateFormat = ItemAt(Token, kCastFormats + kDateFormat);
    TBVXExprToken* timeFormat = ItemAt(Token, kCastFormats + kTimeFormat);
    TBVXExprToken* decimalChar = ItemAt(Token, kCastFormats + kDecimalChar);
    TBVXExprToken* booleans = ItemAt(Token, kCastFormats + kBooleanLiterals);
    // Of the LOB targets only a CLOB counts as text; any other subtype takes the plain assignment
    // below.
    const bool toText =
        Token->DataType == static_cast<int32_t>(DATATYPE_CHAR) ||
        (Token->DataType == static_cast<int32_t>(DATATYPE_LOB) && Token->SubType == SUBTYPE_CLOB);
    // Formats shape output only: with a target that isn't text they are not even evaluated.
    if (!toText || (!dateFormat && !timeFormat && !decimalChar && !booleans)) {
        result.Assign(value);
        return;
    }
    // The format expressions are read on every evaluation; a NULL one reads
    // as the empty text.
    auto text = [this](TBVXExprToken* T, const char* Default) {
        if (!T) return std::string(Default);
        Evaluate(T);
        return T->Value->GetAsString();
    };
    const std::string dateText = text(dateFormat, "yyyy-mm-dd");
    std::string timeText = "hh:mm:ss.zzz", amText = "AM", pmText = "PM";
    if (timeFormat) {
        timeText = text(timeFormat, "");
        // The AM and PM literals are items of the time format's token, so they can be looked up
        // only when that clause is there.
        amText = text(ItemAt(timeFormat, kAmLiteral), "AM");
        pmText = text(ItemAt(timeFormat, kPmLiteral), "PM");
    }
    TBVXDateFormat parsedDate;
    TBVXTimeFormat parsedTime;
    ParseDateFormat(dateText, parsedDate);
    ParseTimeFormat(timeText, amText, pmText, parsedTime);
    char decimal = '.';
    if (decimalChar) {
        // Only the first byte counts, so ",x" gives a comma.
        const std::string c = text(decimalChar, ".");
        // An empty DECIMAL CHAR (possible only at run time) keeps the point.
        if (!c.empty()) decimal = c[0];
    }
    std::string trueText = "TRUE", falseText = "FALSE";
    if (booleans) {
        trueText = text(ItemAt(booleans, kTrueLiteral), "TRUE");
        falseText = text(ItemAt(booleans, kFalseLiteral), "FALSE");
    }
    std::string formatted;
    // The operand's own type picks the formatter, whichever clause was written: a DATE cast with
    // only a decimal character still comes out as yyyy-mm-dd.
    switch (value.DataType) {
        case DATATYPE_BOOLEAN:
            formatted = IfThenText(value.GetAsBoolean(), trueText, falseText);
            break;
        case DATATYPE_FLOAT:
            formatted = FloatToFormattedText(value.GetAsFloat(), decimal);
            break;
        case DATATYPE_DECIMAL:
            formatted = CurrToFormattedText(value.GetAsDecimal(), decimal);
            break;
        case DATATYPE_DATE:
            formatted = DateToFormattedText(value.GetAsDate(), parsedDate);
            break;
        case DATATYPE_TIME:
            formatted = TimeToFormattedText(value.GetAsTime(), parsedTime);
            break;
        case DATATYPE_TIMESTAMP:
            formatted = TimestampToFormattedText(parsedDate, parsedTime, value.GetAsTimestamp());
            break;
        // Integers, text and the remaining types have no format clause and use their ordinary
        // text.
        default:
            formatted = value.GetAsString();
            break;
    }
    result.SetAsString(formatted);
}

}  // namespace dbengine
