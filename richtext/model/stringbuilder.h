// The growable text buffer in which text forms are assembled and scanned:
// appending, words, numbers, quoted values and name:value; pair lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/graphtypes.h"

namespace richtext {

// Holds 8-bit characters of one code page, one per 16-bit entry. Positions
// (ReadPos, PropIndex, Copy) are 0-based. Count < Capacity after every
// append. Raises nothing. Not thread-safe.
class TLXOStringBuilder {
  public:
    // A capacity of 0 or less means 255; code page 0 is the process code page.
    TLXOStringBuilder(int32_t capacity, int32_t codePage);

    // Empties the text (the capacity stays); a non-zero code page replaces
    // CodePage.
    void Clear(int32_t codePage);

    // When Count + N >= Capacity the capacity becomes Count + N + 255; always
    // sets Modified.
    void Grow(int32_t n);
    void AddChar(uint8_t c);               // 0 is ignored
    void AddCharAlways(uint8_t c);         // 0 is appended too
    void AddString(const std::string& s);  // 0 bytes are left out
    void AddWideChar(char16_t w);          // converted to CodePage
    void AddStringNoDoubleQuotes(const std::string& s);
    void AddStringNoQuotes(const std::string& s);
    // Appends S so that it can stand between "[[" and "]]": a blank before a
    // "[" that is first or follows "[", before a "]" that follows "]", and
    // after a final "]".
    void AddBracketed(const std::string& s);
    void AddInteger(int32_t n);
    void AddNameValue(const std::string& name, int32_t n);  // name:n;

    std::string GetString() const;
    std::string Copy(int32_t pos, int32_t n) const;
    // From the start: blanks, optional "-", digits; false without a digit
    // (N is then 0). Values beyond the 32-bit range saturate.
    bool GetInteger(int32_t& n) const;
    std::string GetUnquoted() const;
    std::u16string GetFirstWord();
    std::u16string GetNextWord();
    std::u16string GetNextToken();
    // From ReadPos: characters below 33 skipped; after a double quote the
    // argument runs to the next one (ReadPos after it; "" is empty),
    // otherwise it is the run of characters above 32.
    std::u16string GetNextArgument();
    std::string GetRemainder();

    // name:value; pairs. StartCSSParse rewinds and answers Count > 0;
    // NextCSSProperty answers 0 at the end, 1 colour (PropColor, no colour
    // 0x1FFFFFFF when not one), 2 string (PropText), 3 number (PropNumber);
    // PropName holds the name.
    bool StartCSSParse();
    int32_t NextCSSProperty();
    const std::string& GetPropText() const { return PropText; }

    int32_t CodePage;
    int32_t Count = 0;
    int32_t ReadPos = 0;
    int32_t Tag = 0;
    int32_t Capacity;
    std::vector<uint16_t> Entries;  // at least Capacity entries
    std::string PropName;
    std::string PropText;
    platform::TColor PropColor = 0;
    int32_t PropNumber = 0;
    int32_t PropIndex = 0;
    bool Modified = false;

  private:
    uint8_t At(int32_t i) const { return static_cast<uint8_t>(Entries[static_cast<size_t>(i)]); }
    void Put(uint8_t c);
    std::u16string Wide(int32_t from, int32_t to) const;
};

}  // namespace richtext
