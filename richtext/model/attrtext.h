// Attribute text forms shared by the holder and the attribute interfaces:
// the item scanner of "name:value;" texts, colour text and quoting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system/graphtypes.h"
#include "richtext/model/stringbuilder.h"

namespace richtext {

class TLXOAbstractCharAttrInterface;

// Attribute texts are built in code page 1252 with room for 500 characters.
constexpr int32_t kAttrTextCodePage = 1252;
constexpr int32_t kAttrTextCapacity = 500;

// How an item's value was written: between quotes, as a number, or as any
// other text (read as a colour).
enum class TAttrItemForm : uint8_t { Quoted, Number, Plain };

struct TAttrTextItem {
    std::string_view Name;
    std::string_view Text;  // the value as written, without its quotes
    int32_t Number = 0;     // the value of a number item
    TAttrItemForm Form = TAttrItemForm::Plain;
};

// Calls Item for every item of an attribute text, in order. Blanks and
// control characters before a name, after the colon and after a value are
// skipped; a name runs up to the next ":" (the text ends without one); a
// quoted value runs to its closing quote, any other value to the next ";".
// A number item (first character a digit or "-") whose text is not a whole
// signed 32-bit decimal is skipped. Reads nothing outside Text.
void ForEachAttrItem(std::string_view text, const std::function<void(const TAttrTextItem&)>& item);

// The code of a raw item name "P<digits>" whose second character is 1-9:
// the number when it is a code 1-255, 0 when it is not (such an item is
// never read); -1 when the name is not of that form.
int32_t RawAttrCode(std::string_view name);

// The colour text of attribute strings: the platform identifier of the
// twenty basic colours and of no colour, else "$" and eight upper-case hex
// digits.
std::string AttrColorText(platform::TColor color);

// Appends Text between quotes: single quotes, or double quotes when Text
// holds a single quote and no double quote, so that it reads back whole.
// A text holding both keeps single quotes and, with DropSingleQuotes, loses
// its single quotes.
void AddQuotedAttrText(TLXOStringBuilder& builder, const std::string& text, bool dropSingleQuotes);

// Character-attribute text of an attribute interface, codes 1-16 it has
// (after refreshing it): raw "P<code>:<value>;" items, or named ones with the
// font as its name and colour codes as colour text.
std::string GetCharAttrText(TLXOAbstractCharAttrInterface& attrs, bool raw, bool shortNames);
// The named form for codes 1-15, as stored pages keep character attributes.
std::string GetCharAttrTextShort(TLXOAbstractCharAttrInterface& attrs, bool shortNames);
// Reads a character-attribute text into the interface in one update:
// unless MergeStyleBits its character attributes are removed first and the
// style codes are taken as read; with MergeStyleBits the read style bits are
// merged into those it has. Names are looked up among codes 1-127; items of
// the value 0 are skipped. Never raises for bad text.
void SetCharAttrText(TLXOAbstractCharAttrInterface& attrs, const std::string& text,
                     bool mergeStyleBits, bool shortNames);

}  // namespace richtext
