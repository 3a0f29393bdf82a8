// Dates and times as the date/time edit shows and reads them: the kinds of
// value, the display formats, and the reading of typed entries with their
// relative shortcuts (+3d, -2w, i1d, +90).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/variant.h"

namespace controls {

enum class TzuvDateTimeKind : uint8_t {
    zuvkDate = 0,
    zuvkTime = 1,
    zuvkDateTime = 2,
    zuvkBlank = 3
};

// The display formats of a date/time edit: the date and time patterns (the
// platform's date-time pictures), the text between them, which comes first,
// and the kind of value shown. OnChange follows a change of DateFmt,
// TimeFmt, Separator or Kind.
class TFormatting : public platform::TPersistent {
  public:
    std::string ClassName() const override { return "TFormatting"; }
    void Assign(const platform::TPersistent* Source) override;

    const std::string& DateFmt() const { return FDateFmt; }
    void SetDateFmt(const std::string& Value) { Store(FDateFmt, Value); }
    const std::string& TimeFmt() const { return FTimeFmt; }
    void SetTimeFmt(const std::string& Value) { Store(FTimeFmt, Value); }
    const std::string& Separator() const { return FSeparator; }
    void SetSeparator(const std::string& Value) { Store(FSeparator, Value); }
    bool DateFirst() const { return FDateFirst; }
    void SetDateFirst(bool Value) { FDateFirst = Value; }
    TzuvDateTimeKind Kind() const { return FKind; }
    void SetKind(TzuvDateTimeKind Value) { Store(FKind, Value); }

    platform::TNotifyEvent OnChange;

  private:
    template <class T>
    void Store(T& Field, const T& Value) {
        if (Field == Value) return;
        Field = Value;
        if (OnChange) OnChange(this);
    }
    std::string FDateFmt = "dd/mm/yyyy";
    std::string FTimeFmt = "hh:mm";
    std::string FSeparator = " ";
    bool FDateFirst = true;
    TzuvDateTimeKind FKind = TzuvDateTimeKind::zuvkDate;
};

// What a value holds: a date and a time, a date, a time, or nothing.
TzuvDateTimeKind ClassifyDateTime(platform::TDateTime X);

// X as text for Kind (nullopt: the configured kind; zuvkDateTime: what X
// holds, ClassifyDateTime): DateFmt, TimeFmt, both joined by Separator in
// the configured order, or empty for zuvkBlank. A pattern the platform
// rejects or a value off the calendar gives empty text.
std::string FormatDateTimeValue(const TFormatting& Formatting, std::optional<TzuvDateTimeKind> Kind,
                                platform::TDateTime X);

// Reads what a user typed into a date/time edit of Kind (the separators and
// day-month order are the locale's; digits are typed day, month, year):
// - empty: Value 0; "0": now; both with ErrorText empty, true;
// - a whole date, date and time, or time: that value, true;
// - "+", "-" or "i" (adds without moving off weekends), an amount and an
//   optional unit (n minutes, h hours, d days, w weeks, m months, y years;
//   days for zuvkDate and minutes otherwise without one): Value moved by
//   that amount, a result on a Saturday or Sunday moved on to Monday
//   unless "i" was typed; "+ or - ERROR" when the second character is not
//   a digit, "+ or - ERROR (i)" when the amount or the result does not fit
//   the calendar;
// - digits and separators (for zuvkTime also "." for the time separator):
//   separators put in by the length of the entry, then read; failure sets Value to the current time
//   ("TIME ERROR") or today ("DATE ERROR").
// Anything else (or a single character) gives false with Value and
// ErrorText unchanged. Never raises.
bool ParseDateTimeShortcut(TzuvDateTimeKind Kind, const std::string& Text,
                           platform::TDateTime& Value, std::string& ErrorText);

}  // namespace controls
