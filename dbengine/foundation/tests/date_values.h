// Day numbers and times of day written as their fields, for the tests of the
// calendar and of the text forms of dates and times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dbengine/eval/calendar.h"

namespace dbengine::testing {

// The day number of a valid date; a failed test when it is not one.
inline int32_t Day(int32_t Year, int32_t Month, int32_t DayOfMonth) {
    int32_t date = 0;
    EXPECT_TRUE(EncodeDayNumber(Year, Month, DayOfMonth, false, date))
        << Year << "-" << Month << "-" << DayOfMonth;
    return date;
}

// The milliseconds since midnight of a valid time; a failed test when it is
// not one.
inline int32_t Time(int32_t Hour, int32_t Minute, int32_t Second = 0, int32_t Millisecond = 0) {
    int32_t time = 0;
    EXPECT_TRUE(EncodeTimeOfDay(Hour, Minute, Second, Millisecond, time))
        << Hour << ":" << Minute << ":" << Second << "." << Millisecond;
    return time;
}

}  // namespace dbengine::testing
