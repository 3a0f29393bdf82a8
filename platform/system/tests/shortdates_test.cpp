// Reading short dates by the locale's separator and order, two-digit years
// in the hundred years from fifty years back, the current year for two
// numbers, and what is refused.
#include "platform/system/shortdates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/datetimefmt.h"

using namespace platform;

namespace shortdates_test {
namespace {

TDateTime Day(int32_t y, int32_t m, int32_t d) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, 0, 0, 0, 0, value));
    return value;
}

struct Case {
    const char* text;
    char separator;
    TDateOrder order;
    std::optional<TDateTime> date;  // nullopt: refused
};

TEST(ShortDates, ReadByTheLocalesSeparatorAndOrder) {
    TDateTime now = 0;
    ASSERT_TRUE(TryEncodeDateTime(2021, 6, 15, 10, 30, 0, 0, now));
    SetFixedClock(now);
    const TDateOrder mdy = TDateOrder::doMDY, dmy = TDateOrder::doDMY, ymd = TDateOrder::doYMD;
    const Case cases[] = {
        {"12/31/2021", '/', mdy, Day(2021, 12, 31)},
        {" 31.12.2021 ", '.', dmy, Day(2021, 12, 31)},
        {"2021-12-31", '-', ymd, Day(2021, 12, 31)},
        {"3/1/12", '/', mdy, Day(2012, 3, 1)},
        {"1/5/70", '/', dmy, Day(2070, 5, 1)},   // within fifty years back...
        {"1/5/71", '/', dmy, Day(1971, 5, 1)},   // ...or on
        {"1/5/007", '/', dmy, Day(7, 5, 1)},     // three digits are the year itself
        {"24/12", '/', dmy, Day(2021, 12, 24)},  // two numbers: this year
        {"12/24", '/', mdy, Day(2021, 12, 24)},
        {"12/24", '/', ymd, Day(2021, 12, 24)},
        {"31.12.2021", '/', dmy, std::nullopt},
        {"29/2/2021", '/', dmy, std::nullopt},
        {"1/13/2021", '/', dmy, std::nullopt},
        {"1/1/0", '/', dmy, Day(2000, 1, 1)},
        {"1/1/0000", '/', dmy, std::nullopt},
        {"1/1/10000", '/', dmy, std::nullopt},
        {"00001/1/2021", '/', dmy, std::nullopt},
        {"1/1/2021/1", '/', dmy, std::nullopt},
        {"1//2021", '/', dmy, std::nullopt},
        {"5", '/', dmy, std::nullopt},
        {"", '/', dmy, std::nullopt},
        {"a/b/c", '/', dmy, std::nullopt},
        {"+1/1/2021", '/', dmy, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetShortDateFormat(c.separator, c.order);
        EXPECT_EQ(DateSeparator(), c.separator);
        TDateTime value = -1;
        EXPECT_EQ(TryStrToDate(c.text, value), c.date.has_value());
        EXPECT_EQ(value, c.date.value_or(-1));
    }
    SetShortDateFormat('/', mdy);
    SetFixedClock(std::nullopt);
}

}  // namespace
}  // namespace shortdates_test
