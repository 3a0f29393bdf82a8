// Field texts: page numbers by numbering style, date and time fields, check
// boxes, form edit fields and the code texts of tagged objects.
#include "richtext/layout/fieldtext.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/model/fieldinstr.h"
#include "richtext/model/helpers.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// One placeholder of a code text and what replaces it.
struct TCodePart {
    size_t At;
    const std::string* Value;
};

}  // namespace

std::string PageNumberText(int32_t number, int32_t numberingMode, const std::string& source) {
    std::string text;
    switch (numberingMode) {
        case kPageNumbersByField:
            if (source.find("ROMAN") != std::string::npos) {
                AppendRoman(number, false, text);
            } else if (source.find("roman") != std::string::npos) {
                AppendRoman(number, true, text);
            } else if (source.find("ArabicDash") != std::string::npos) {
                text = "- " + std::to_string(number) + " -";
            } else if (source.find("alphabetic") != std::string::npos) {
                text = NumberToText(number, 5);
            } else if (source.find("ALPHABETIC") != std::string::npos) {
                text = NumberToText(number, 4);
            } else {
                text = std::to_string(number);
            }
            return text;
        case kPageNumbersLowerRoman:
            AppendRoman(number, true, text);
            return text;
        case kPageNumbersUpperRoman:
            AppendRoman(number, false, text);
            return text;
        default:
            return std::to_string(number);
    }
}

std::string NumberBlanks(int32_t number) {
    const int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
    return std::string(2 * std::to_string(n).size(), ' ');
}

std::string CheckBoxText(const std::string& params) {
    if (platform::SameText(params, "true") || platform::SameText(params, "yes"))
        return std::string(1, static_cast<char>(253));
    if (params.empty() || platform::SameText(params, "false") || platform::SameText(params, "no"))
        return std::string(1, static_cast<char>(112));
    if (platform::SameText(params, "on")) return std::string(1, static_cast<char>(164));
    if (platform::SameText(params, "off")) return std::string(1, static_cast<char>(161));
    return params;
}

std::string DateTimeFieldText(const std::string& source, bool time, platform::TDateTime now) {
    const TLXOWordCommands commands(source);
    std::string picture = commands.GetValue("@");
    if (picture.empty()) picture = commands.GetValue("\\@");
    if (picture.empty()) picture = commands.GetValue("\\\\@");
    std::string text;
    if (!picture.empty() && platform::TryFormatDateTime(picture, now, text)) return text;
    if (!platform::TryFormatDateTime(time ? platform::kLongTimeFormat : platform::kShortDateFormat,
                                     now, text))
        text.clear();
    return text;
}

std::string FormEditFieldText(const std::string& params) {
    return params.substr(0, params.find("@@HINT@@"));
}

std::string ExpandCodeText(const std::string& text, const TLXOTextObj& obj) {
    // The places are found in the code text itself, so that a name holding
    // "%S" is not expanded again.
    std::vector<TCodePart> parts;
    const std::pair<const char*, const std::string*> keys[] = {
        {"%N", &obj.Name}, {"%S", &obj.Source}, {"%Y", &obj.Class}, {"%P", &obj.Params}};
    for (const auto& [key, value] : keys) {
        const size_t at = text.find(key);
        if (at != std::string::npos) parts.push_back({at, value});
    }
    std::sort(parts.begin(), parts.end(),
              [](const TCodePart& a, const TCodePart& b) { return a.At > b.At; });
    std::string result = text;
    for (const TCodePart& p : parts) result.replace(p.At, 2, *p.Value);
    return result;
}

}  // namespace richtext
