// The string bank.
#include "controls/stringbank.h"

namespace controls {

TzuvStringBank::TzuvStringBank(platform::TComponent* owner)
    : platform::TComponent(owner), FItems(std::make_unique<platform::TStringList>()) {}

void TzuvStringBank::SetItems(const platform::TStrings& Value) {
    FItems->Assign(&Value);
}

// Lines "a" and "b" give "a\r\nb\r\n": the last line gets its line break too, and a bank without
// lines gives an empty string.
std::string TzuvStringBank::GetText() const {
    std::string text;
    for (int32_t i = 0; i < FItems->Count(); ++i) {
        text += FItems->Get(i);
        text += "\r\n";
    }
    return text;
}

}  // namespace controls
