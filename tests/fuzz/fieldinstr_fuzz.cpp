// Fuzzing field instructions of stored pages: any bytes split into lines
// taken from the text, the character code is one 16-bit character, values
// are found as the lines hold them, and numbers either read as finite
// values or raise the conversion error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/model/fieldinstr.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const richtext::TLXOWordCommands Commands(Text);
    size_t Total = 0;
    for (int32_t I = 0; I < Commands.GetCount(); ++I) {
        const std::string Line = Commands.Get(I);
        Check(!Line.empty());
        Total += Line.size();
        const size_t Equals = Line.find('=');
        if (Equals == std::string::npos) {
            // A word or a name without value is one run of the text.
            Check(Text.find(Line) != std::string::npos);
            continue;
        }
        // The first line of a name answers for it.
        const std::string Name = Line.substr(0, Equals);
        bool First = true;
        for (int32_t J = 0; J < I && First; ++J) {
            const std::string Earlier = Commands.Get(J);
            const size_t E = Earlier.find('=');
            if (E != std::string::npos && platform::SameText(Earlier.substr(0, E), Name))
                First = false;
        }
        if (First) Check(Commands.GetValue(Name) == Line.substr(Equals + 1));
        try {
            Check(std::isfinite(Commands.GetFloat(Name)));
        } catch (const platform::EConvertError&) {
        }
    }
    // Each line is taken from the text: at most one "=" more per line.
    Check(Total <= Text.size() + static_cast<size_t>(Commands.GetCount()));
    const std::u16string Code = Commands.GetCharCode();
    Check(Code.size() <= 1);
    if (!Code.empty()) Check(Code[0] != 0);
    return 0;
}
