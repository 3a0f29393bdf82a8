// The short date of the locale and its reading.
#include "platform/system/shortdates.h"

#include <atomic>

#include "platform/system/datetimefmt.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Separator in the low byte, order in the next.
std::atomic<uint32_t>& Format() {
    // The separator and the order share one atomic word, so a single store replaces both at once.
    // The initial value leaves the order byte at 0, which is doMDY.
    static std::atomic<uint32_t> format{static_cast<uint8_t>('/')};
    return format;
}

std::atomic<char>& TimeSeparatorChar() {
    static std::atomic<char> separator{':'};
    return separator;
}

// The numbers of the text at the separator: each 1 to 4 ASCII digits.
bool SplitNumbers(std::string_view text, char separator, int32_t numbers[3], int32_t digits[3],
                  int32_t& count, int32_t maxDigits = 4) {
    // Each pass reads one run of digits and then either ends the text or steps over one separator.
    // A separator must be followed by another number: "1/2/" fails on the third pass with no
    // digits, and "1/2/3/" fails because three numbers are already stored.
    count = 0;
    size_t i = 0;
    for (;;) {
        if (count == 3) return false;
        int32_t value = 0, n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // The digit limit also bounds the value to 9999, so the accumulation cannot overflow.
            if (++n > maxDigits) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (n == 0) return false;
        numbers[count] = value;
        digits[count] = n;
        ++count;
        // A single number is a success here with count 1; the callers reject it by asking for at
        // least two.
        if (i == text.size()) return true;
        if (text[i] != separator) return false;
        ++i;
    }
}

}  // namespace

char DateSeparator() {
    return static_cast<char>(Format().load() & 0xFF);
}

TDateOrder ShortDateOrder() {
    return static_cast<TDateOrder>((Format().load() >> 8) & 0xFF);
}

void SetShortDateFormat(char separator, TDateOrder order) {
    // The cast through uint8_t keeps a separator above 127 from spreading its sign into the order
    // byte. '.' (0x2E) with doDMY is stored as 0x012E.
    Format().store(static_cast<uint8_t>(separator) | (static_cast<uint32_t>(order) << 8));
}

bool TryStrToDate(std::string_view raw, TDateTime& value) {
    const std::string text = Trim(raw);
    int32_t numbers[3] = {0, 0, 0}, digits[3] = {0, 0, 0}, count = 0;
    if (!SplitNumbers(text, DateSeparator(), numbers, digits, count) || count < 2) return false;
    int32_t year = 0, month = 0, day = 0, yearDigits = 4;
    int32_t nowYear = 0, nowMonth = 0, nowDay = 0, h = 0, m = 0, s = 0, ms = 0;
    DecodeDateTime(Now(), nowYear, nowMonth, nowDay, h, m, s, ms);
    const TDateOrder order = ShortDateOrder();
    // Only doDMY puts the day first; the other two orders read month, then day. "3/4" is 3 April
    // under doDMY and 4 March otherwise.
    if (count == 2) {
        year = nowYear;
        const bool dayFirst = order == TDateOrder::doDMY;
        day = numbers[dayFirst ? 0 : 1];
        month = numbers[dayFirst ? 1 : 0];
    } else {
        switch (order) {
            case TDateOrder::doMDY:
                month = numbers[0], day = numbers[1], year = numbers[2], yearDigits = digits[2];
                break;
            case TDateOrder::doDMY:
                day = numbers[0], month = numbers[1], year = numbers[2], yearDigits = digits[2];
                break;
            case TDateOrder::doYMD:
                year = numbers[0], month = numbers[1], day = numbers[2], yearDigits = digits[0];
                break;
        }
        if (yearDigits <= 2) {
            // The hundred years from fifty years back.
            const int32_t threshold = nowYear - 50;
            // With 2024 as the current year the threshold is 1974 and its century 1900: "74"
            // becomes 1974, while "73" gives 1973, lies below the threshold and moves to 2073.
            year += threshold / 100 * 100;
            if (year < threshold) year += 100;
        }
    }
    TDateTime date = 0;
    if (!TryEncodeDateTime(year, month, day, 0, 0, 0, 0, date)) return false;
    value = date;
    return true;
}

char TimeSeparator() {
    return TimeSeparatorChar().load();
}

void SetTimeSeparator(char separator) {
    TimeSeparatorChar().store(separator);
}

bool TryStrToTime(std::string_view raw, TDateTime& value) {
    const std::string text = Trim(raw);
    int32_t numbers[3] = {0, 0, 0}, digits[3] = {0, 0, 0}, count = 0;
    if (!SplitNumbers(text, TimeSeparator(), numbers, digits, count, 2) || count < 2) return false;
    // Only upper limits need a check, since SplitNumbers accepts no sign. Without seconds
    // numbers[2] is still 0 and passes.
    if (numbers[0] > 23 || numbers[1] > 59 || numbers[2] > 59) return false;
    // The time is a fraction of a day: 6:00 is 21600 / 86400 = 0.25.
    value = (numbers[0] * 3600 + numbers[1] * 60 + numbers[2]) / 86400.0;
    return true;
}

bool TryStrToDateTime(std::string_view raw, TDateTime& value) {
    const std::string text = Trim(raw);
    const size_t blank = text.find(' ');
    TDateTime date = 0, time = 0;
    // Without a blank the position is npos and substr takes the whole text as the date. Both
    // results go to locals first, so value stays untouched when either part fails.
    if (!TryStrToDate(std::string_view(text).substr(0, blank), date)) return false;
    if (blank != std::string::npos && !TryStrToTime(std::string_view(text).substr(blank), time))
        return false;
    // Before day 0 the time counts away from zero as well.
    value = date < 0 ? date - time : date + time;
    return true;
}

}  // namespace platform
