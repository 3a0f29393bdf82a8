// Field instructions: the text of a field object (such as SYMBOL 65 \f
// "Symbol" \s 10) split into its words and switches.
#pragma once

#include <string>

#include "platform/system/strings.h"

namespace richtext {

// One line per word or switch of the instruction, in order: a switch with a
// value as its name, "=" and the value; a switch without a value as its
// name; any other word as the word (a quoted word without its quotes).
// Instruction text comes from stored pages: any bytes split without reading
// outside the text. Used on the user-interface thread.
class TLXOWordCommands : public platform::TStringList {
  public:
    explicit TLXOWordCommands(const std::string& instruction);
    std::string ClassName() const override { return "TLXOWordCommands"; }

    // The one-character text of the first line without "=" that reads as an
    // integer from 1 to 65535; empty when none.
    std::u16string GetCharCode() const;
    // The value of the first line holding "=" whose name (the text before
    // the first "=") equals Name, ASCII letter case ignored; empty when none.
    std::string GetValue(const std::string& name) const;
    // GetValue read as a number with "." as the decimal separator and no
    // thousands separator; 0 for an empty value. Raises
    // platform::EConvertError "'<value>' is not a valid floating point
    // value" when the value is not a finite number.
    double GetFloat(const std::string& name) const;
};

}  // namespace richtext
