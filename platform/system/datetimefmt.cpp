// Date and time pictures: the civil calendar over day serials, the clock and
// the picture formatter.
#include "platform/system/datetimefmt.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/system/object.h"

namespace platform {

namespace {

// Turns a day serial into text under a picture and gives the current local time. TryFormatDateTime
// splits the serial into calendar and clock parts, then a formatter walks the picture from left to
// right and appends to the caller's string. Letters that stand for a default format start the same
// walk again on the same output, one level deeper. The bound below is tested before each step and
// once at the end, so the text may pass it briefly before the run fails. The clock is the one
// piece of state that threads share, and its mutex guards it.
constexpr size_t kMaxResult = 4096;

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// An empty Fixed means the system clock is in use. Now and SetFixedClock touch Fixed only while
// they hold Lock.
struct TClock {
    std::mutex Lock;
    std::optional<TDateTime> Fixed;
};
// The clock is built on the first call, so it is ready even when the static initialisation of
// another source file asks for the time.
TClock& Clock() {
    static TClock clock;
    return clock;
}

// The parts of a serial.
struct TParts {
    int32_t Year, Month, Day, DayOfWeek, Hour, Minute, Second, Msec;
    bool HasTime;
};

// Gives false outside the years 1 to 9999. The date is encoded again at midnight so that the time
// of day has no part in the weekday.
bool Decode(TDateTime value, TParts& p) {
    DecodeDateTime(value, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Msec);
    if (p.Year < 1 || p.Year > 9999) return false;
    // 30 December 1899 was a Saturday.
    TDateTime day = 0;
    if (!TryEncodeDateTime(p.Year, p.Month, p.Day, 0, 0, 0, 0, day)) return false;
    const int64_t serial = static_cast<int64_t>(day);
    // Serial 0 gives (0 + 7 + 6) % 7 = 6, Saturday, and serial 1 gives 0, Sunday. The remainder of
    // a negative serial is negative in C++, which the added 7 makes up for: -1 gives 12 % 7 = 5,
    // Friday.
    p.DayOfWeek = static_cast<int32_t>(((serial % 7) + 7 + 6) % 7);
    // Exact midnight counts as having no time, so the picture "c" then prints the date alone.
    p.HasTime = p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Msec != 0;
    return true;
}

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only the text is folded, so word must be given in lower case. Text that ends before the word
// does is no match.
bool StartsWithNoCase(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || Lower(s[at + i]) != word[i]) return false;
    return true;
}

// One run of the formatter over a picture; the default formats it names
// are formatted by nested runs (they name no further defaults but "c").
class TFormatter {
  public:
    // Both arguments are kept as references and must outlive the formatter.
    TFormatter(const TParts& parts, std::string& out) : P(parts), Out(out) {}

    // Each run has its own twelveHour and afterHour, so a nested default format follows its own
    // picture: at 15:04 "HH t" gives "15 3:04 PM". On failure the text appended so far stays in
    // Out, and TryFormatDateTime clears it.
    bool Run(const std::string& picture, int32_t depth) {
        if (depth > 2) return false;
        const bool twelveHour = HasAmPm(picture);
        bool afterHour = false;
        size_t i = 0;
        while (i < picture.size()) {
            if (Out.size() > kMaxResult) return false;
            const char c = picture[i];
            const char l = Lower(c);
            const size_t n = RunLength(picture, i);
            if (c == '\'' || c == '"') {
                // The text runs to the next quote of the same kind, so the other kind can stand
                // inside it. An open quote rejects the whole picture.
                const size_t end = picture.find(c, i + 1);
                if (end == std::string::npos) return false;
                Out.append(picture, i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (l == 'a') {
                if (StartsWithNoCase(picture, i, "am/pm")) {
                    // The pieces are cut from the picture to keep its case: "Am/pm" gives "Am" in
                    // the morning and "pm" from noon on.
                    AmPm(picture.substr(i, 2), picture.substr(i + 3, 2));
                    i += 5;
                    continue;
                }
                if (StartsWithNoCase(picture, i, "a/p")) {
                    AmPm(picture.substr(i, 1), picture.substr(i + 2, 1));
                    i += 3;
                    continue;
                }
                if (StartsWithNoCase(picture, i, "ampm")) {
                    Out += P.Hour < 12 ? "AM" : "PM";
                    i += 4;
                    continue;
                }
            }
            switch (l) {
                case 'c':
                    if (!Run(kShortDateFormat, depth + 1)) return false;
                    if (P.HasTime) {
                        Out += ' ';
                        if (!Run(kLongTimeFormat, depth + 1)) return false;
                    }
                    i += 1;
                    continue;
                case 'd':
                    // At most six letters are taken at once, and a longer run starts afresh with
                    // the rest: seven give the long date followed by the day number.
                    if (n >= 6) {
                        if (!Run(kLongDateFormat, depth + 1)) return false;
                        i += 6;
                    } else if (n == 5) {
                        if (!Run(kShortDateFormat, depth + 1)) return false;
                        i += 5;
                    } else if (n == 4) {
                        Out += kLongDays[P.DayOfWeek];
                        i += 4;
                    } else if (n == 3) {
                        Out += kShortDays[P.DayOfWeek];
                        i += 3;
                    } else {
                        Number(P.Day, n == 2 ? 2 : 1);
                        i += n;
                    }
                    afterHour = false;
                    continue;
                case 'm':
                    // Separators leave afterHour set, so in "h:mm" the "mm" is minutes. Printing
                    // them clears it, and a later "m" is the month again. Three or more letters
                    // name the month even after an hour.
                    if (afterHour && n <= 2) {
                        Number(P.Minute, n == 2 ? 2 : 1);
                    } else if (n >= 4) {
                        Out += kLongMonths[P.Month - 1];
                    } else if (n == 3) {
                        Out += kShortMonths[P.Month - 1];
                    } else {
                        Number(P.Month, n == 2 ? 2 : 1);
                    }
                    i += std::min<size_t>(n, 4);
                    afterHour = false;
                    continue;
                case 'y':
                    // The whole run is used up, however long. The year 2005 gives "05" for "y" and
                    // "yy", and "2005" for "yyy" and longer.
                    if (n <= 2)
                        Number(P.Year % 100, 2);
                    else
                        Number(P.Year, 4);
                    i += n;
                    afterHour = false;
                    continue;
                case 'h': {
                    int32_t h = P.Hour;
                    // On the 12-hour clock 0 and 12 both print as 12, and 13 prints as 1.
                    if (twelveHour) {
                        h %= 12;
                        if (h == 0) h = 12;
                    }
                    Number(h, n >= 2 ? 2 : 1);
                    i += std::min<size_t>(n, 2);
                    afterHour = true;
                    continue;
                }
                case 'n':
                    Number(P.Minute, n >= 2 ? 2 : 1);
                    i += std::min<size_t>(n, 2);
                    afterHour = false;
                    continue;
                case 's':
                    Number(P.Second, n >= 2 ? 2 : 1);
                    i += std::min<size_t>(n, 2);
                    afterHour = false;
                    continue;
                case 'z':
                    // Seven milliseconds print as "7" for "z" and "zz", and as "007" for "zzz".
                    Number(P.Msec, n >= 3 ? 3 : 1);
                    i += std::min<size_t>(n, 3);
                    afterHour = false;
                    continue;
                case 't':
                    if (!Run(n >= 2 ? kLongTimeFormat : kShortTimeFormat, depth + 1)) return false;
                    i += std::min<size_t>(n, 2);
                    afterHour = false;
                    continue;
                default:
                    Out += c;
                    i += 1;
                    continue;
            }
        }
        // The test in the loop comes before each step, so the text of the last one is measured
        // here.
        return Out.size() <= kMaxResult;
    }

  private:
    static size_t RunLength(const std::string& s, size_t at) {
        size_t n = 1;
        while (at + n < s.size() && Lower(s[at + n]) == Lower(s[at])) ++n;
        return n;
    }
    // The hour usually stands before its AM/PM part, so the whole picture is searched before any
    // output. Quoted text is passed over: "h 'am/pm'" keeps the 24-hour clock.
    static bool HasAmPm(const std::string& s) {
        char quote = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (quote) {
                if (s[i] == quote) quote = 0;
            } else if (s[i] == '\'' || s[i] == '"') {
                quote = s[i];
            } else if (StartsWithNoCase(s, i, "am/pm") || StartsWithNoCase(s, i, "a/p") ||
                       StartsWithNoCase(s, i, "ampm")) {
                return true;
            }
        }
        return false;
    }
    // The morning or afternoon text of the picture, in the picture's case.
    void AmPm(const std::string& am, const std::string& pm) { Out += P.Hour < 12 ? am : pm; }
    // Pads with zeros on the left and does not cut: 5 with two digits gives "05", 123 with one
    // digit gives "123".
    void Number(int32_t value, int32_t digits) {
        std::string text = std::to_string(value);
        if (static_cast<int32_t>(text.size()) < digits)
            text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
        Out += text;
    }

    const TParts& P;
    std::string& Out;
};

}  // namespace

TDateTime Now() {
    {
        TClock& clock = Clock();
        std::lock_guard<std::mutex> guard(clock.Lock);
        if (clock.Fixed) return *clock.Fixed;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    TDateTime value = 0;
    // tm counts years from 1900 and months from 0. A leap second may arrive as 60 and is held at
    // 59. A time that cannot be encoded gives 0, the first moment of 30 December 1899.
    if (!TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, std::min(local.tm_sec, 59),
                           static_cast<int32_t>(ts.tv_nsec / 1000000), value))
        return 0;
    return value;
}

// The setting holds for the whole process, so Now gives this value on every thread until it is
// changed.
void SetFixedClock(std::optional<TDateTime> value) {
    TClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.Lock);
    clock.Fixed = value;
}

// The picture must not be the same string as out, which is cleared before the picture is read.
bool TryFormatDateTime(const std::string& picture, TDateTime value, std::string& out) {
    out.clear();
    TParts parts{};
    if (!Decode(value, parts)) return false;
    TFormatter formatter(parts, out);
    if (!formatter.Run(picture, 0)) {
        out.clear();
        return false;
    }
    return true;
}

// Any failure raises, so a value outside the supported years also gives this message, which names
// the picture.
std::string FormatDateTime(const std::string& picture, TDateTime value) {
    std::string out;
    if (!TryFormatDateTime(picture, value, out))
        throw EConvertError("'" + picture + "' is not a valid date and time picture");
    return out;
}

}  // namespace platform
