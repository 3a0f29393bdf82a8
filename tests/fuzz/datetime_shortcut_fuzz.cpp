// Fuzzing what users type into date/time edits, for every kind of edit:
// any text over any incoming value (NaN, infinities and values off the
// calendar included) gives true with a value on the calendar (or the value
// kept for a blank edit), or false with one of the four messages (or none,
// the value untouched, for what is no entry); the separators and the
// day-month order vary with the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "controls/dateedit.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool OnCalendar(double Value) {
    return std::isfinite(Value) && Value > -693594.0 && Value < 2958466.0;
}

bool Same(double A, double B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // Eight bytes of incoming value, one of kind and separators, one of
    // order, then the text.
    double Value = 0;
    if (Size >= sizeof Value) {
        std::memcpy(&Value, Data, sizeof Value);
        Data += sizeof Value;
        Size -= sizeof Value;
    }
    auto Kind = controls::TzuvDateTimeKind::zuvkDate;
    char DateSep = '/', TimeSep = ':';
    platform::TDateOrder Order = platform::TDateOrder::doDMY;
    if (Size >= 2) {
        Kind = static_cast<controls::TzuvDateTimeKind>(Data[0] % 4);
        DateSep = "/.-"[(Data[0] / 4) % 3];
        TimeSep = ":."[(Data[0] / 12) % 2];
        Order = static_cast<platform::TDateOrder>(Data[1] % 3);
        Data += 2;
        Size -= 2;
    }
    platform::SetShortDateFormat(DateSep, Order);
    platform::SetTimeSeparator(TimeSep);
    platform::SetFixedClock(46367.4375);  // Friday 11 December 2026, 10:30
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const double Incoming = Value;
    std::string Error = "unchanged";
    const bool Ok = controls::ParseDateTimeShortcut(Kind, Text, Value, Error);
    if (Ok) {
        Check(OnCalendar(Value) ||
              (Kind == controls::TzuvDateTimeKind::zuvkBlank && Same(Value, Incoming)));
        Check(Error == "unchanged" || ((Text.empty() || Text == "0") && Error.empty()));
    } else if (Error == "DATE ERROR") {
        Check(Value == 46367.0);
    } else if (Error == "TIME ERROR") {
        Check(std::fabs(Value - 0.4375) < 1e-9);
    } else {
        Check(Error == "unchanged" || Error == "+ or - ERROR" || Error == "+ or - ERROR (i)");
        Check(Same(Value, Incoming));
    }
    // What an edit shows for the result never raises.
    controls::TFormatting Formatting;
    for (auto Shown : {controls::TzuvDateTimeKind::zuvkDate, controls::TzuvDateTimeKind::zuvkTime,
                       controls::TzuvDateTimeKind::zuvkDateTime})
        (void)controls::FormatDateTimeValue(Formatting, Shown, Value);
    return 0;
}
