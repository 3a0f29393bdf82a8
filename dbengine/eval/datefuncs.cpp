// The evaluator's handlers of the date and time functions: the current date,
// time and timestamp, and the ten parts of EXTRACT.
#include <cstdint>

#include "dbengine/eval/calendar.h"
#include "dbengine/eval/evaluator.h"

namespace dbengine {
namespace {

using F = SQLFunctionCode;

// The calls written with (UTC) carry that constant as their one item.
bool AsksForUTC(const TBVXExprToken* Token) {
    return Token->Count == 1;
}

// The calendar field that an EXTRACT code names, of a date, a time or an
// interval of a given kind. False when the kind has no such field.
bool DatePart(F Code, int32_t Date, int64_t& Part) {
    int32_t year = 0, month = 0, day = 0;
    DecodeDayNumber(Date, year, month, day);
    switch (Code) {
        case F::fcExtractDay:
            Part = day;
            return true;
        case F::fcExtractDayOfWeek:
            Part = DayOfWeekNumber(Date);
            return true;
        case F::fcExtractDayOfYear:
            Part = DayOfYearNumber(Date);
            return true;
        case F::fcExtractMonth:
            Part = month;
            return true;
        case F::fcExtractWeek:
            Part = WeekOfYearNumber(Date);
            return true;
        case F::fcExtractYear:
            Part = year;
            return true;
        default:
            return false;
    }
}

bool TimePart(F Code, int32_t Time, int64_t& Part) {
    int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeTimeOfDay(Time, hour, minute, second, millisecond);
    switch (Code) {
        case F::fcExtractHour:
            Part = hour;
            return true;
        case F::fcExtractMinute:
            Part = minute;
            return true;
        case F::fcExtractSecond:
            Part = second;
            return true;
        case F::fcExtractMSecond:
            Part = millisecond;
            return true;
        default:
            return false;
    }
}

bool YearMonthPart(F Code, int32_t Months, int32_t Kind, int64_t& Part) {
    int32_t years = 0, monthsPart = 0;
    DecodeYearMonthInterval(Months, Kind, years, monthsPart);
    switch (Code) {
        case F::fcExtractYear:
            Part = years;
            return true;
        case F::fcExtractMonth:
            Part = monthsPart;
            return true;
        default:
            return false;
    }
}

bool DayTimePart(F Code, int64_t Milliseconds, int32_t Kind, int64_t& Part) {
    int32_t days = 0;
    int64_t hours = 0, minutes = 0, seconds = 0, millisecondsPart = 0;
    DecodeDayTimeInterval(Kind, Milliseconds, days, hours, minutes, seconds, millisecondsPart);
    switch (Code) {
        case F::fcExtractDay:
            Part = days;
            return true;
        case F::fcExtractHour:
            Part = hours;
            return true;
        case F::fcExtractMinute:
            Part = minutes;
            return true;
        case F::fcExtractSecond:
            Part = seconds;
            return true;
        case F::fcExtractMSecond:
            Part = millisecondsPart;
            return true;
        default:
            return false;
    }
}

}  // namespace

void TBVXExprEvaluator::InitDateHandlers() {
    using E = TBVXExprEvaluator;
    SetFunctionHandler(F::fcCurrentDate, &E::FunctionCurrentDate);
    SetFunctionHandler(F::fcCurrentTime, &E::FunctionCurrentTime);
    SetFunctionHandler(F::fcCurrentTimestamp, &E::FunctionCurrentTimestamp);
    for (F code : {F::fcExtractDay, F::fcExtractDayOfWeek, F::fcExtractDayOfYear, F::fcExtractHour,
                   F::fcExtractMinute, F::fcExtractMonth, F::fcExtractMSecond, F::fcExtractSecond,
                   F::fcExtractWeek, F::fcExtractYear})
        SetFunctionHandler(code, &E::FunctionExtract);
}

void TBVXExprEvaluator::FunctionCurrentDate(TBVXExprToken* Token) {
    Token->Value->SetAsDate(CurrentDayNumber(AsksForUTC(Token)));
}

void TBVXExprEvaluator::FunctionCurrentTime(TBVXExprToken* Token) {
    Token->Value->SetAsTime(CurrentTimeOfDay(AsksForUTC(Token)));
}

void TBVXExprEvaluator::FunctionCurrentTimestamp(TBVXExprToken* Token) {
    Token->Value->SetAsTimestamp(CurrentTimestampValue(AsksForUTC(Token)));
}

void TBVXExprEvaluator::FunctionExtract(TBVXExprToken* Token) {
    TBVXExprToken* item = ItemAt(Token, kFirstArgument);
    Evaluate(item);
    if (NullCheck(Token, item)) return;
    TBVXValue& v = *item->Value;
    const F code = static_cast<F>(Token->Code);
    int64_t part = 0;
    bool found = false;
    switch (v.DataType) {
        case DATATYPE_DATE:
            found = DatePart(code, v.GetAsDate(), part);
            break;
        case DATATYPE_TIME:
            found = TimePart(code, v.GetAsTime(), part);
            break;
        case DATATYPE_TIMESTAMP:
            // Date parts from the date half, time parts from the time half.
            found = DatePart(code, v.GetAsDate(), part) || TimePart(code, v.GetAsTime(), part);
            break;
        case DATATYPE_YEARMONTH:
            found = YearMonthPart(code, v.GetAsYearMonthInterval(), v.SubType, part);
            break;
        case DATATYPE_DAYTIME:
            found = DayTimePart(code, v.GetAsDayTimeInterval(), v.SubType, part);
            break;
        default:
            break;
    }
    if (!found) {
        // The validator admits no such kind; never leave an earlier result.
        Token->Value->SetNull(true);
        return;
    }
    // The first field of an interval takes the whole quotient, which may
    // exceed the 32-bit range; the setter refuses that with the range error.
    Token->Value->SetAsBigInt(part);
}

}  // namespace dbengine
