// Fuzzing typed date entries, which users type into date edits: any text
// over any incoming value (NaN, infinities and values off the calendar
// included) gives true with a date on the calendar, or false with one of
// the three messages (or none, the value untouched, for what is no
// entry); the separator and the day-month order vary with the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "controls/routines.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // Eight bytes of incoming value, one of separator, one of order, then
    // the entry.
    double Value = 0;
    if (Size >= sizeof Value) {
        std::memcpy(&Value, Data, sizeof Value);
        Data += sizeof Value;
        Size -= sizeof Value;
    }
    char Separator = '/';
    platform::TDateOrder Order = platform::TDateOrder::doMDY;
    if (Size >= 2) {
        Separator = "/.-"[Data[0] % 3];
        Order = static_cast<platform::TDateOrder>(Data[1] % 3);
        Data += 2;
        Size -= 2;
    }
    platform::SetShortDateFormat(Separator, Order);
    platform::SetFixedClock(44362.4375);  // 15 June 2021, 10:30
    const std::string Entry(reinterpret_cast<const char*>(Data), Size);
    const double Incoming = Value;
    std::string Message = "unchanged";
    const bool Ok = controls::ParseDateEntry(Entry, Value, Message);
    const bool OnCalendar = std::isfinite(Value) && Value > -693594.0 && Value < 2958466.0;
    if (Ok) {
        Check(OnCalendar);
        Check(Message == "unchanged" || (Entry == "0" && Message.empty()));
    } else if (Message == "ERROR") {
        Check(Value == 44362.0);
    } else if (Message == "+ or - ERROR" || Message == "+ or - ERROR (i)") {
        Check(std::memcmp(&Value, &Incoming, sizeof Value) == 0);
    } else {
        Check(Message == "unchanged");
        Check(std::memcmp(&Value, &Incoming, sizeof Value) == 0);
    }
    return 0;
}
