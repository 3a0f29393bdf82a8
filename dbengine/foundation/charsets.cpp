// Character sets of the engine: the eighteen fixed sets over Windows-1252 and
// the character predicates built on them.
#include "dbengine/foundation/charsets.h"

namespace dbengine {

// Codes 0..255 map to bits 1..256, so the full size is set up front.
TBVXCharSet::TBVXCharSet() : Bitmap(std::make_unique<TBVXBitmap>()) {
    Bitmap->SetSize(256);
}

// C + 1 is computed as int, so code 255 gives bit 256 instead of wrapping to 0.
void TBVXCharSet::Include(uint8_t C) {
    if (Bitmap->Size() < C + 1) Bitmap->SetSize(C + 1);
    Bitmap->SetBit(C + 1);
}

void TBVXCharSet::IncludeRange(uint8_t First, uint8_t Last) {
    // The counter is wider than uint8_t because a byte counter would wrap from 255 to 0 and never
    // pass a Last of 255.
    for (int32_t c = First; c <= Last; ++c) Include(static_cast<uint8_t>(c));
}

bool TBVXCharSet::Contains(uint8_t C) const {
    return C + 1 <= Bitmap->Size() && Bitmap->IsSet(C + 1);
}

namespace {

// Stops at the terminating zero, so code 0 can only be added through Include or IncludeRange. The
// cast keeps codes above 127 from turning negative where char is signed.
void IncludeChars(TBVXCharSet& set, const char* chars) {
    for (const char* p = chars; *p; ++p) set.Include(static_cast<uint8_t>(*p));
}

// The letters of Windows-1252 beyond ASCII: f with hook, the caron and
// ligature letters, Y with diaeresis and the accented range without the
// multiplication and division signs.
void IncludeWindowsLetters(TBVXCharSet& set) {
    for (uint8_t c : {131, 138, 140, 142, 154, 156, 158, 159}) set.Include(c);
    set.IncludeRange(192, 214);
    set.IncludeRange(216, 246);
    set.IncludeRange(248, 255);
}

void IncludeAsciiLetters(TBVXCharSet& set) {
    set.IncludeRange('A', 'Z');
    set.IncludeRange('a', 'z');
}

// Holds all the sets as members of one object, so they are built and published together; the
// accessors below hand out references into it.
struct CharSets {
    TBVXCharSet DateFormat, TimeFormat, AmPm, Blank, ObjectName, IdentStart, LowerCase, UpperCase,
        AlphaNumeric, Digit, WordLetter, WordSeparator, LineEnd, Exponent, Sign, FormatSpecifier,
        CommaTextQuote, AngleBracket;

    CharSets() {
        IncludeChars(DateFormat, "dDmMyY");
        IncludeChars(TimeFormat, "hHmMsSzZnN");
        IncludeChars(AmPm, "aAmMpP");
        Blank.IncludeRange(0, 32);

        // Space and hyphen are allowed here but not in IdentStart, so a name containing them
        // passes this set and still fails IsIdentChar.
        IncludeChars(ObjectName, " _-");
        IncludeAsciiLetters(ObjectName);
        ObjectName.IncludeRange('0', '9');
        IncludeWindowsLetters(ObjectName);

        IdentStart.Include('_');
        IncludeAsciiLetters(IdentStart);
        IncludeWindowsLetters(IdentStart);

        // Each code in these ranges lies 32 above its partner in UpperCase: 'a' is 97 and 'A' 65,
        // 254 pairs with 222. Letters outside that pattern, such as 223, 255 and those from 131 to
        // 159, are in neither set, though WordLetter has them.
        LowerCase.IncludeRange('a', 'z');
        LowerCase.IncludeRange(224, 246);
        LowerCase.IncludeRange(248, 254);
        UpperCase.IncludeRange('A', 'Z');
        UpperCase.IncludeRange(192, 214);
        UpperCase.IncludeRange(216, 222);

        // ASCII only: accented letters are not members, unlike in WordLetter and IdentStart.
        IncludeAsciiLetters(AlphaNumeric);
        AlphaNumeric.IncludeRange('0', '9');
        Digit.IncludeRange('0', '9');

        IncludeAsciiLetters(WordLetter);
        IncludeWindowsLetters(WordLetter);

        // These ranges are exactly the codes that are neither in WordLetter nor digits, so each of
        // the 256 codes is a word letter, a digit or a separator. A change to
        // IncludeWindowsLetters has to be matched here: 131 is a letter, hence the gap between 130
        // and 132. The underscore (95) separates words although it can start an identifier.
        WordSeparator.IncludeRange(0, 47);
        WordSeparator.IncludeRange(58, 64);
        WordSeparator.IncludeRange(91, 96);
        WordSeparator.IncludeRange(123, 130);
        WordSeparator.IncludeRange(132, 137);
        for (uint8_t c : {139, 141, 155, 157, 215, 247}) WordSeparator.Include(c);
        WordSeparator.IncludeRange(143, 153);
        WordSeparator.IncludeRange(160, 191);

        IncludeChars(LineEnd, "\n\r");
        IncludeChars(Exponent, "Ee");
        IncludeChars(Sign, "+-");
        IncludeChars(FormatSpecifier, "sS");
        // The same codes as Blank, plus the comma.
        CommaTextQuote.IncludeRange(0, 32);
        CommaTextQuote.Include(',');
        IncludeChars(AngleBracket, "<>");
    }
};

// Built once, on first use, by whichever thread comes first.
const CharSets& Sets() {
    // Initialisation of a function-local static is thread-safe in C++: concurrent first callers
    // wait until the constructor has finished, and later reads need no lock because the object is
    // const.
    static const CharSets sets;
    return sets;
}

}  // namespace

// This and the following accessors return a reference to the shared set; TBVXCharSet cannot be
// copied, so callers bind it by reference.
const TBVXCharSet& DateFormatChars() {
    return Sets().DateFormat;
}
const TBVXCharSet& TimeFormatChars() {
    return Sets().TimeFormat;
}
const TBVXCharSet& AmPmChars() {
    return Sets().AmPm;
}
const TBVXCharSet& BlankChars() {
    return Sets().Blank;
}
const TBVXCharSet& ObjectNameChars() {
    return Sets().ObjectName;
}
const TBVXCharSet& IdentStartChars() {
    return Sets().IdentStart;
}
const TBVXCharSet& LowerCaseLetters() {
    return Sets().LowerCase;
}
const TBVXCharSet& UpperCaseLetters() {
    return Sets().UpperCase;
}
const TBVXCharSet& AlphaNumericChars() {
    return Sets().AlphaNumeric;
}
const TBVXCharSet& DigitChars() {
    return Sets().Digit;
}
const TBVXCharSet& WordLetterChars() {
    return Sets().WordLetter;
}
const TBVXCharSet& WordSeparatorChars() {
    return Sets().WordSeparator;
}
const TBVXCharSet& LineEndChars() {
    return Sets().LineEnd;
}
const TBVXCharSet& ExponentChars() {
    return Sets().Exponent;
}
const TBVXCharSet& SignChars() {
    return Sets().Sign;
}
const TBVXCharSet& FormatSpecifierChars() {
    return Sets().FormatSpecifier;
}
const TBVXCharSet& CommaTextQuoteChars() {
    return Sets().CommaTextQuote;
}
const TBVXCharSet& AngleBracketChars() {
    return Sets().AngleBracket;
}

bool IsIdentStartChar(uint8_t C) {
    return Sets().IdentStart.Contains(C);
}
bool IsDigitChar(uint8_t C) {
    return Sets().Digit.Contains(C);
}
// Identifier characters have no set of their own: the test joins IdentStart and Digit, so a change
// to either changes this answer too.
bool IsIdentChar(uint8_t C) {
    return Sets().IdentStart.Contains(C) || Sets().Digit.Contains(C);
}
// Code 0 counts as whitespace because Blank starts at 0, so a loop skipping blanks in
// zero-terminated text needs its own end test.
bool IsWhitespaceChar(uint8_t C) {
    return Sets().Blank.Contains(C);
}
bool IsLineEndChar(uint8_t C) {
    return Sets().LineEnd.Contains(C);
}
bool IsSignChar(uint8_t C) {
    return Sets().Sign.Contains(C);
}
bool IsExponentChar(uint8_t C) {
    return Sets().Exponent.Contains(C);
}

}  // namespace dbengine
