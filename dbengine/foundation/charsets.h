// Character sets of the engine over Windows-1252: the fixed sets every
// letter, digit, separator and blank decision is taken against, and the
// predicates the SQL lexer tests most.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/bitmap.h"
#include "platform/system/object.h"

namespace dbengine {

// A set of character codes 0..255; code c is a member when bit c + 1 of the
// owned bitmap is set. Not thread-safe while it is filled; the engine's own
// sets are read-only once built and any thread may test them without a lock.
class TBVXCharSet : public platform::TObject {
  public:
    // An empty set: a bitmap of 256 bits, all clear.
    TBVXCharSet();
    TBVXCharSet(const TBVXCharSet&) = delete;
    TBVXCharSet& operator=(const TBVXCharSet&) = delete;

    void Include(uint8_t C);
    // Every code First..Last; nothing when Last < First.
    void IncludeRange(uint8_t First, uint8_t Last);
    bool Contains(uint8_t C) const;

  private:
    std::unique_ptr<TBVXBitmap> Bitmap;
};

// The engine's sets, built together in this order on first use and shared
// read-only for the life of the process.
const TBVXCharSet& DateFormatChars();
const TBVXCharSet& TimeFormatChars();
const TBVXCharSet& AmPmChars();
const TBVXCharSet& BlankChars();
const TBVXCharSet& ObjectNameChars();
const TBVXCharSet& IdentStartChars();
const TBVXCharSet& LowerCaseLetters();
const TBVXCharSet& UpperCaseLetters();
const TBVXCharSet& AlphaNumericChars();
const TBVXCharSet& DigitChars();
const TBVXCharSet& WordLetterChars();
const TBVXCharSet& WordSeparatorChars();
const TBVXCharSet& LineEndChars();
const TBVXCharSet& ExponentChars();
const TBVXCharSet& SignChars();
const TBVXCharSet& FormatSpecifierChars();
const TBVXCharSet& CommaTextQuoteChars();
const TBVXCharSet& AngleBracketChars();

bool IsIdentStartChar(uint8_t C);
bool IsDigitChar(uint8_t C);
bool IsIdentChar(uint8_t C);
bool IsWhitespaceChar(uint8_t C);
bool IsLineEndChar(uint8_t C);
bool IsSignChar(uint8_t C);
bool IsExponentChar(uint8_t C);

}  // namespace dbengine
