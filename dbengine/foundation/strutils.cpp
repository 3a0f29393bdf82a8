// String utilities: the character buffer, the message formatter, the string
// list and its comma text, object names, and the small text routines.
#include "dbengine/foundation/strutils.h"

#include <algorithm>
#include <random>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

namespace {

// Lengths are handled as signed int32_t here, so a negative width or count compares correctly with
// a text's length; on size_t the same test would turn a negative into a huge value.
int32_t Len(std::string_view s) {
    return static_cast<int32_t>(s.size());
}

// The limit is inclusive. Insert and Delete pass Length, because the place just behind the last
// character is a valid position; GetChar and SetChar pass Length - 1, so on an empty builder the
// limit is -1 and every position raises.
void CheckBuilderRange(int32_t pos, int32_t limit) {
    if (pos < 0 || pos > limit)
        throw platform::Exception("String builder position " + std::to_string(pos) +
                                  " out of range 0.." + std::to_string(limit));
}

// 0-based position of Sub in Text at or after From, comparing under the
// engine's case map when IgnoreCase; npos when absent.
size_t FindText(std::string_view Text, std::string_view Sub, size_t From, bool IgnoreCase) {
    if (!IgnoreCase) return Text.find(Sub, From);
    if (Sub.size() > Text.size()) return std::string_view::npos;
    // Adding to i instead of subtracting from Text.size() keeps the unsigned arithmetic from
    // wrapping, and a From too near the end simply skips the loop.
    for (size_t i = From; i + Sub.size() <= Text.size(); ++i) {
        size_t k = 0;
        while (k < Sub.size() && UpperCaseCharANSI(static_cast<uint8_t>(Text[i + k])) ==
                                     UpperCaseCharANSI(static_cast<uint8_t>(Sub[k])))
            ++k;
        if (k == Sub.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

// ---- TBVXStringBuilder ----

TBVXStringBuilder::TBVXStringBuilder(std::string_view InitialText) {
    Append(InitialText);
}

void TBVXStringBuilder::SetCapacity(int32_t N) {
    if (N <= 0) return;
    // The rounding step grows with the text: 32 up to a Length of about 1,000, then one
    // thirty-second of it, so a Length of 6400 steps by 200. Long texts therefore reallocate less
    // often as they are appended to.
    const int32_t needed = RoundUpToMultiple(N, std::max<int32_t>(32, Length / 32));
    // This only ever grows the buffer. Capacity must stay equal to Chars.size(), and resize fills
    // the new characters with '\0'.
    if (needed > Capacity) {
        Chars.resize(static_cast<size_t>(needed), '\0');
        Capacity = needed;
    }
}

void TBVXStringBuilder::SetLength(int32_t N) {
    if (N < 0)
        throw platform::Exception("String builder length " + std::to_string(N) + " is negative");
    if (N == Length) return;
    if (N == 0) {
        // Swapping with a temporary really releases the memory, which clear() would not do. Length
        // 0 is thus the one length that gives the buffer back.
        TBVXChars().swap(Chars);
        Capacity = 0;
        Length = 0;
        return;
    }
    // This comes before Length changes, since SetCapacity derives its rounding step from the old
    // Length.
    SetCapacity(N);
    // Zeroing the cut tail keeps the characters beyond Length at '\0', so a later growth within
    // the capacity shows zeros and not old text.
    if (N < Length) std::fill(Chars.begin() + N, Chars.begin() + Length, '\0');
    Length = N;
}

char TBVXStringBuilder::GetChar(int32_t Pos) const {
    CheckBuilderRange(Pos, Length - 1);
    return Chars[static_cast<size_t>(Pos)];
}

void TBVXStringBuilder::SetChar(int32_t Pos, char C) {
    CheckBuilderRange(Pos, Length - 1);
    Chars[static_cast<size_t>(Pos)] = C;
}

void TBVXStringBuilder::Append(std::string_view S) {
    Insert(Length, S);
}

void TBVXStringBuilder::AppendChar(char C) {
    InsertChar(Length, C);
}

// Opens a gap at Pos and copies S into it; Append and InsertChar both end up here. S must not view
// this builder's own characters, because growing may move the buffer and the shift overwrites
// them.
void TBVXStringBuilder::Insert(int32_t Pos, std::string_view S) {
    CheckBuilderRange(Pos, Length);
    if (S.empty()) return;
    const int32_t oldLength = Length;
    // The buffer may move in this call, so base is fetched afterwards; oldLength was saved because
    // Length now includes S.
    SetLength(Length + Len(S));
    char* base = Chars.data();
    // The tail moves up over itself, so it is copied from its end; a forward copy would overwrite
    // characters not yet moved. Inserting "XY" at 1 in "abcd" first moves "bcd" to 3..5, then
    // fills 1..2, giving "aXYbcd".
    std::copy_backward(base + Pos, base + oldLength, base + oldLength + Len(S));
    std::copy(S.begin(), S.end(), base + Pos);
}

void TBVXStringBuilder::InsertChar(int32_t Pos, char C) {
    Insert(Pos, std::string_view(&C, 1));
}

void TBVXStringBuilder::Delete(int32_t Pos, int32_t Count) {
    // A Count of 0 or less returns before the range check, so even a bad Pos raises nothing then.
    if (Count <= 0) return;
    CheckBuilderRange(Pos, Length);
    // A Count reaching past the end is cut to the tail. Comparing with Length - Pos avoids a Pos +
    // Count that could overflow.
    Count = std::min(Count, Length - Pos);
    if (Count == 0) return;
    char* base = Chars.data();
    std::copy(base + Pos + Count, base + Length, base + Pos);
    // SetLength zeroes the vacated tail, and frees the buffer when everything was deleted.
    SetLength(Length - Count);
}

std::string TBVXStringBuilder::GetText() const {
    // The explicit length keeps embedded '\0' characters and leaves out the spare capacity.
    return std::string(Chars.data(), static_cast<size_t>(Length));
}

// ---- FormatText ----

std::string FormatText(std::string_view Format, const std::vector<std::string>& Args) {
    const TBVXCharSet& specifiers = FormatSpecifierChars();
    std::string result;
    result.reserve(Format.size());
    size_t n = 0;
    size_t i = 0;
    while (i < Format.size()) {
        // The specifier character only marks the place: arguments are ready-made text, taken in
        // order. Once they run out, the remaining placeholders are copied literally; surplus
        // arguments are ignored. Inserted text is not scanned again, since i walks Format alone.
        if (Format[i] == '%' && i + 1 < Format.size() && n < Args.size() &&
            specifiers.Contains(static_cast<uint8_t>(Format[i + 1]))) {
            result += Args[n++];
            i += 2;
        } else {
            result += Format[i++];
        }
    }
    return result;
}

// ---- TBVXStringsList ----

TBVXStringsList::~TBVXStringsList() {
    // ClearItems is used and not Clear, so that Changed is not called while the list is being
    // destroyed.
    ClearItems();
}

// The step Capacity is rounded to: the first Add makes room for 16 items, the seventeenth for 32.
int32_t TBVXStringsList::GetGrowBy() const {
    return 16;
}

bool TBVXStringsList::SameItem(const std::string& S1, const std::string& S2) const {
    return SameTextCI(S1, S2);
}

std::string TBVXStringsList::QuoteItem(const std::string& Item) const {
    const TBVXCharSet& quoteChars = CommaTextQuoteChars();
    bool quote = false;
    for (char c : Item)
        if (c == '"' || quoteChars.Contains(static_cast<uint8_t>(c))) quote = true;
    std::string result = DoubleChar('"', Item);
    return quote ? '"' + result + '"' : result;
}

// Splits at the first '=', as GetValuePart does: "a=b=c" has the name "a" and the value "b=c".
// Without '=' both parts are empty.
std::string TBVXStringsList::GetNamePart(const std::string& Item) const {
    const size_t p = Item.find('=');
    return p == std::string::npos ? std::string() : Item.substr(0, p);
}

std::string TBVXStringsList::GetValuePart(const std::string& Item) const {
    const size_t p = Item.find('=');
    return p == std::string::npos ? std::string() : Item.substr(p + 1);
}

void TBVXStringsList::Changed() {}

void TBVXStringsList::Add(const std::string& S) {
    // Items always holds Capacity strings, of which only the first Count belong to the list; the
    // rest are spare slots.
    if (Count >= Capacity) {
        Capacity = RoundUpToMultiple(Count + 1, GetGrowBy());
        Items.resize(static_cast<size_t>(Capacity));
    }
    Items[static_cast<size_t>(Count)] = S;
    ++Count;
    // Called after Count is raised, so Changed already sees the new item.
    Changed();
}

int32_t TBVXStringsList::IndexOf(const std::string& S) const {
    // A linear search under SameItem; among duplicates the lowest index wins.
    for (int32_t i = 0; i < Count; ++i)
        if (SameItem(Items[static_cast<size_t>(i)], S)) return i;
    return -1;
}

void TBVXStringsList::Clear() {
    ClearItems();
    Changed();
}

void TBVXStringsList::ClearItems() {
    TBVXStringsArray().swap(Items);
    Capacity = 0;
    Count = 0;
}

void TBVXStringsList::AssignStrings(const TBVXStringsList& List) {
    // Without this test Clear would empty the source before it is copied.
    if (&List == this) return;
    Clear();
    // Making the room once, from the source's capacity, spares the Add calls below repeated
    // reallocation.
    if (List.Capacity > Capacity) {
        Capacity = RoundUpToMultiple(List.Capacity, GetGrowBy());
        Items.resize(static_cast<size_t>(Capacity));
    }
    for (int32_t i = 0; i < List.Count; ++i) Add(List.Items[static_cast<size_t>(i)]);
    // Changed has by now also run in Clear and in each Add, so it must cope with a partly filled
    // list.
    Changed();
}

// A quoted item collapses its doubled quotes once, while it is read; the item
// is then added as it stands, so whatever QuoteItem wrote reads back unchanged.
void TBVXStringsList::SetCommaText(const std::string& Text) {
    Clear();
    size_t i = 0;
    const size_t n = Text.size();
    // Each pass takes one item and the comma behind it. A comma at the very end adds no empty
    // item: "a," gives one item, while ",b" gives an empty one and "b".
    while (i < n) {
        std::string item;
        // Only a quote in the item's first place opens a quoted item; elsewhere it is ordinary
        // text. For example "a,""b""",c yields the items a,"b" and c. If the closing quote is
        // missing, the item runs to the end of Text.
        if (Text[i] == '"') {
            ++i;
            while (i < n) {
                if (Text[i] == '"') {
                    if (i + 1 < n && Text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;  // the closing quote
                    break;
                }
                item += Text[i++];
            }
            // Text directly behind a closing quote, with no comma between, starts the next item.
            if (i < n && Text[i] == ',') ++i;
        } else {
            const size_t comma = Text.find(',', i);
            if (comma == std::string::npos) {
                item = Text.substr(i);
                i = n;
            } else {
                item = Text.substr(i, comma - i);
                i = comma + 1;
            }
        }
        Add(item);
    }
}

// Writes the count, then each item behind a four-byte length: "ab" and an empty item take 4 + 6 +
// 4 = 14 bytes. LoadFromStream reads the same layout.
void TBVXStringsList::SaveToStream(TBVXMemoryStream& Stream) const {
    Stream.WriteInt32(Count);
    for (int32_t i = 0; i < Count; ++i) Stream.WriteString(Items[static_cast<size_t>(i)]);
}

void TBVXStringsList::LoadFromStream(TBVXMemoryStream& Stream) {
    const int64_t start = Stream.GetPosition();
    int32_t count = 0;
    // Fewer than four bytes left counts as an empty list.
    if (Stream.ReadInt32(count) != 4) count = 0;
    // Every item takes at least its four-byte length prefix.
    const int64_t remaining = Stream.GetSize() - Stream.GetPosition();
    // The bound is checked before anything is allocated, so a damaged count cannot demand a huge
    // array: with 40 bytes left, at most 10 items are accepted. On failure the position goes back
    // to the start and the list is still unchanged.
    if (count < 0 || count > remaining / 4) {
        Stream.SetPosition(start);
        throw platform::Exception("Invalid string list count " + std::to_string(count) +
                                  " in stream");
    }
    if (count > Capacity) {
        Capacity = RoundUpToMultiple(count, GetGrowBy());
        Items.resize(static_cast<size_t>(Capacity));
    }
    // Slots beyond the new Count may keep old strings; they are out of the list because its loops
    // stop at Count.
    Count = count;
    // ReadString takes no more than what remains, so a truncated stream gives short or empty items
    // at the end instead of an exception.
    for (int32_t i = 0; i < count; ++i) Stream.ReadString(Items[static_cast<size_t>(i)]);
}

// ---- Object names ----

bool IsValidObjectName(std::string_view Name) {
    // The first character has a set of its own, so the loop below starts at 1.
    if (Name.empty() || !IdentStartChars().Contains(static_cast<uint8_t>(Name[0]))) return false;
    const TBVXCharSet& nameChars = ObjectNameChars();
    for (size_t i = 1; i < Name.size(); ++i)
        if (!nameChars.Contains(static_cast<uint8_t>(Name[i]))) return false;
    return true;
}

// Replaces each unsuitable byte by one '_', so the length stays the same. Different names can end
// up equal, and an empty name stays empty, which IsValidObjectName rejects.
std::string MakeValidObjectName(std::string_view Name) {
    std::string result(Name);
    if (result.empty()) return result;
    if (!IdentStartChars().Contains(static_cast<uint8_t>(result[0]))) result[0] = '_';
    const TBVXCharSet& nameChars = ObjectNameChars();
    for (char& c : result)
        if (!nameChars.Contains(static_cast<uint8_t>(c))) c = '_';
    return result;
}

// ---- Quoting and trimming ----

std::string QuoteText(std::string_view Text, char Q) {
    // Doubling Q inside the text lets a reader tell it from the closing one: it's in single quotes
    // becomes 'it''s'. An empty text gives just the two quotes.
    return Q + DoubleChar(Q, Text) + Q;
}

std::string DoubleChar(char C, std::string_view Text) {
    std::string result;
    result.reserve(Text.size());
    for (char c : Text) {
        result += c;
        if (c == C) result += c;
    }
    return result;
}

std::string UndoubleChar(char C, std::string_view Text) {
    if (Text.find(C) == std::string_view::npos) return std::string(Text);
    std::string reversed;
    reversed.reserve(Text.size());
    size_t i = Text.size();
    while (i > 0) {
        // Pairs are taken from the right, and the result is built backwards and turned round at
        // the end. An odd run keeps its single character: three in a row become two. The test i >=
        // 2 guards the access to Text[i - 2].
        if (Text[i - 1] == C && i >= 2 && Text[i - 2] == C) {
            reversed += C;
            i -= 2;
        } else {
            reversed += Text[i - 1];
            --i;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string TrimCharLeft(std::string_view Text, char C) {
    size_t b = 0;
    while (b < Text.size() && Text[b] == C) ++b;
    return std::string(Text.substr(b));
}

std::string TrimCharRight(std::string_view Text, char C) {
    size_t e = Text.size();
    while (e > 0 && Text[e - 1] == C) --e;
    return std::string(Text.substr(0, e));
}

std::string TrimChar(std::string_view Text, char C) {
    return TrimCharLeft(TrimCharRight(Text, C), C);
}

// Every byte from 0 to 32 counts as blank, control characters included. The unsigned cast keeps
// bytes above 127 from looking negative and being trimmed.
std::string TrimBlanks(std::string_view Text) {
    size_t b = 0, e = Text.size();
    while (b < e && static_cast<uint8_t>(Text[b]) <= 32) ++b;
    while (e > b && static_cast<uint8_t>(Text[e - 1]) <= 32) --e;
    return std::string(Text.substr(b, e - b));
}

std::string StripLeadingZeros(std::string_view Text) {
    // The last character always stays, so "000" gives "0" and "007" gives "7".
    size_t b = 0;
    while (b + 1 < Text.size() && Text[b] == '0') ++b;
    return std::string(Text.substr(b));
}

// ---- Padding ----

std::string PadLeftToWidth(std::string_view Text, int32_t Width, char C) {
    if (Width <= 0) return std::string();
    // A text that is too long is cut to its first Width characters, unlike in PadWithZeros, which
    // returns it whole.
    if (Len(Text) >= Width) return std::string(Text.substr(0, static_cast<size_t>(Width)));
    return std::string(static_cast<size_t>(Width - Len(Text)), C) + std::string(Text);
}

std::string PadWithZeros(std::string_view Text, int32_t Width) {
    if (Len(Text) >= Width) return std::string(Text);
    return std::string(static_cast<size_t>(Width - Len(Text)), '0') + std::string(Text);
}

std::string PadDecimals(std::string_view Text, int32_t Digits, char Separator) {
    std::string result(Text);
    // The last separator counts, so earlier ones are left alone.
    const size_t p = Text.rfind(Separator);
    if (p == std::string_view::npos) {
        // The separator is added even when Digits is 0: "5" becomes "5." then, and "5.00" with
        // Digits 2.
        result += Separator;
        if (Digits > 0) result.append(static_cast<size_t>(Digits), '0');
        return result;
    }
    // In "1.5" the separator is at 1, so 3 - 1 - 1 = 1 digit follows and Digits 3 appends two
    // zeros. Surplus digits are neither cut nor rounded.
    const int32_t following = Len(Text) - static_cast<int32_t>(p) - 1;
    if (following < Digits) result.append(static_cast<size_t>(Digits - following), '0');
    return result;
}

// ---- Searching and replacing ----

std::string RightText(std::string_view Text, int32_t N) {
    if (N <= 0) return std::string();
    if (N >= Len(Text)) return std::string(Text);
    return std::string(Text.substr(Text.size() - static_cast<size_t>(N)));
}

int32_t TextPos(std::string_view Sub, std::string_view Text) {
    // Results are 1-based and 0 means absent, so an empty Sub is reported as absent instead of
    // found at 1.
    if (Sub.empty()) return 0;
    const size_t p = Text.find(Sub);
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p) + 1;
}

int32_t LastTextPos(std::string_view Sub, std::string_view Text) {
    if (Sub.empty()) return 0;
    const size_t p = Text.rfind(Sub);
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p) + 1;
}

int32_t CountOccurrences(std::string_view Sub, std::string_view Text) {
    // An empty Sub would match at the same place for ever, as the search advances by its size.
    // Matches do not overlap: "aa" occurs twice in "aaaa".
    if (Sub.empty()) return 0;
    int32_t count = 0;
    for (size_t p = Text.find(Sub); p != std::string_view::npos; p = Text.find(Sub, p + Sub.size()))
        ++count;
    return count;
}

// Moves the first piece of Source into Token and drops the separator. A caller looping until
// Source is empty gets "a" and "b" from "a;b;", with no empty token at the end.
void ExtractToken(std::string& Source, std::string_view Separator, std::string& Token) {
    const size_t p = Separator.empty() ? std::string::npos : Source.find(Separator);
    if (p == std::string::npos) {
        Token = Source;
        Source.clear();
        return;
    }
    Token = Source.substr(0, p);
    Source.erase(0, p + Separator.size());
}

std::string ReplaceText(std::string_view Text, std::string_view Old, std::string_view New,
                        bool IgnoreCase) {
    // An empty Old would never let from advance.
    if (Old.empty()) return std::string(Text);
    std::string result;
    size_t from = 0;
    for (size_t p = FindText(Text, Old, 0, IgnoreCase); p != std::string_view::npos;
         p = FindText(Text, Old, from, IgnoreCase)) {
        result.append(Text.substr(from, p - from));
        result.append(New);
        // The search goes on behind the match in the original Text, so New is not searched itself
        // and replacing "a" by "aa" ends.
        from = p + Old.size();
    }
    result.append(Text.substr(from));
    return result;
}

std::string ReplaceRange(std::string_view Text, std::string_view Old, int32_t Pos,
                         std::string_view New) {
    // Pos is 1-based, and one past the end appends. Old supplies only the number of characters to
    // replace; its content is not compared. "abcdef" with an Old of two characters, Pos 3 and New
    // "Z" gives "abZef".
    if (Pos < 1 || Pos > Len(Text) + 1) return std::string(Text);
    const size_t start = static_cast<size_t>(Pos - 1);
    const size_t count = std::min(Old.size(), Text.size() - start);
    std::string result(Text.substr(0, start));
    result.append(New);
    result.append(Text.substr(start + count));
    return result;
}

std::string RepeatText(std::string_view Text, int32_t N) {
    std::string result;
    if (N <= 0) return result;
    result.reserve(Text.size() * static_cast<size_t>(N));
    for (int32_t i = 0; i < N; ++i) result.append(Text);
    return result;
}

std::string CapitalizeWords(std::string_view Text) {
    const TBVXCharSet& separators = WordSeparatorChars();
    std::string result(Text);
    bool wordStart = true;
    for (char& c : result) {
        const auto b = static_cast<uint8_t>(c);
        if (separators.Contains(b)) {
            wordStart = true;
        } else {
            // Only a word's first character is converted; the others keep their case, so "hELLO"
            // becomes "HELLO".
            if (wordStart) c = static_cast<char>(UpperCaseCharANSI(b));
            wordStart = false;
        }
    }
    return result;
}

// ---- Joining ----

void AppendWithSeparator(std::string_view Item, TBVXStringBuilder& Builder,
                         std::string_view Separator) {
    // The test looks at the builder, not at a count of items, so leading empty items leave no
    // separator behind.
    if (Builder.Length > 0) Builder.Append(Separator);
    Builder.Append(Item);
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string result;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // Goes by index, unlike AppendWithSeparator, so an empty first line still gets its line
        // end.
        if (i > 0) result += "\r\n";
        result += Lines[i];
    }
    return result;
}

std::string IfThenText(bool Condition, const std::string& A, const std::string& B) {
    return Condition ? A : B;
}

// The column count is the number of characters on the current output line;
// a line end starts a new line and forgets the break remembered on the old
// one, so a wrap never reaches back across a line end.
std::string WrapText(std::string_view Text, std::string_view LineBreak, std::string_view BreakChars,
                     int32_t MaxCol, bool ForceBreak) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 16);
    int32_t col = 0;
    // The index refers to out and not to Text, as inserted line breaks make the two differ.
    size_t breakAt = std::string::npos;  // place in out of the remembered break character
    for (char ch : Text) {
        if (ch == '\r' || ch == '\n') {
            out += ch;
            col = 0;
            breakAt = std::string::npos;
            continue;
        }
        const bool isBreak = BreakChars.find(ch) != std::string_view::npos;
        const size_t here = out.size();
        if (isBreak) breakAt = here;
        // Wrapping is considered only when the line already holds MaxCol characters and ch would
        // be one more. With no break character remembered and ForceBreak false, the line simply
        // runs on.
        if (col >= MaxCol && (breakAt != std::string::npos || ForceBreak)) {
            // The break character is replaced by LineBreak, and what followed it starts the new
            // line. With MaxCol 5, "ab cdef" wraps at 'e': the break is at 2, out has 6
            // characters, so col becomes 6 - 2 - 1 = 3 for "cde". That count must be taken before
            // replace changes the size of out.
            if (breakAt != std::string::npos && breakAt < here) {
                out += ch;
                const auto after = static_cast<int32_t>(out.size() - breakAt - 1);
                out.replace(breakAt, 1, LineBreak);
                col = after;
            } else if (ForceBreak) {
                // Here ch still goes on the old line, which thus ends with MaxCol + 1 characters.
                out += ch;
                out += LineBreak;
                col = 0;
            } else {
                // Reached only when ch itself is the break character; LineBreak takes its place
                // and ch is dropped. With MaxCol 2, "ab cd" becomes "ab" and "cd".
                out += LineBreak;
                col = 0;
            }
            // The remembered place now lies on a finished line and must not be used again.
            breakAt = std::string::npos;
            continue;
        }
        out += ch;
        ++col;
    }
    return out;
}

// ---- Miscellany ----

std::string NewGUIDText() {
    static const char kHex[] = "0123456789ABCDEF";
    std::random_device device;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        // Each draw supplies four bytes, lowest first.
        const uint32_t r = device();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    std::string result = "{";
    for (int i = 0; i < 16; ++i) {
        // The dashes give groups of 8, 4, 4, 4 and 12 digits, 38 characters with the braces. Bytes
        // 6 and 8 open the third and fourth groups, so the version digit 4 stands first in the
        // third.
        if (i == 4 || i == 6 || i == 8 || i == 10) result += '-';
        result += kHex[bytes[i] >> 4];
        result += kHex[bytes[i] & 0x0F];
    }
    result += '}';
    return result;
}

bool HasUnicodeBOM(std::string_view Bytes) {
    // FF FE is the little-endian UTF-16 mark; the big-endian FE FF is not matched. The casts
    // matter because a signed char holding 0xFF would compare as -1.
    return Bytes.size() >= 2 && static_cast<uint8_t>(Bytes[0]) == 0xFF &&
           static_cast<uint8_t>(Bytes[1]) == 0xFE;
}

bool LooksLikeUnicode(std::string_view Bytes) {
    // An ASCII character in UTF-16 has one zero byte, in either byte order: 'A' is 41 00 or 00 41.
    // A byte order mark contains no zero, so HasUnicodeBOM has to be asked separately.
    return Bytes.size() >= 2 && (Bytes[0] == '\0' || Bytes[1] == '\0');
}

// Counts bytes, as TextByteLength does; a character stored in several bytes counts several times.
int32_t TextLength(std::string_view Text) {
    return Len(Text);
}

int32_t TextByteLength(std::string_view Text) {
    return Len(Text);
}

int32_t TextLengthNoTrailingBlanks(std::string_view Text) {
    return BufferLengthNoTrailingBlanks(Text.data(), Len(Text));
}

// Only the space counts as a blank here, whereas TrimBlanks also removes control characters. With
// Len 0, P is not read.
int32_t BufferLengthNoTrailingBlanks(const char* P, int32_t Len) {
    while (Len > 0 && P[Len - 1] == ' ') --Len;
    return Len;
}

// ---- Qualified names ----

std::string BuildQualifiedName(const std::string& Database, const std::string& Schema,
                               const std::string& ObjectName, const std::string& ColumnName,
                               const std::string& DefaultSchema) {
    std::string result;
    if (!Database.empty()) {
        // Behind a database the schema is always written, if need be the default one, because
        // SplitQualifiedName assigns parts by their place from the right. Without a database, a
        // schema equal to the default is left out.
        result = Database + '.' + (Schema.empty() ? DefaultSchema : Schema) + '.';
    } else if (!Schema.empty() && !SameTextCI(Schema, DefaultSchema)) {
        result = Schema + '.';
    }
    return result + ObjectName + '.' + ColumnName;
}

// Parts align from the right; with more than four, every part left of the
// schema stays in Database, dots included.
void SplitQualifiedName(const std::string& Name, std::string& Database, std::string& Schema,
                        std::string& ObjectName, std::string& ColumnName) {
    std::vector<std::string> parts;
    size_t from = 0;
    // Empty parts are kept and the last piece is always added, so even an empty Name yields one
    // part.
    for (;;) {
        const size_t dot = Name.find('.', from);
        if (dot == std::string::npos) {
            parts.push_back(Name.substr(from));
            break;
        }
        parts.push_back(Name.substr(from, dot - from));
        from = dot + 1;
    }
    // The results are cleared only after Name has been cut up, so Name may be the same string as
    // one of them.
    Database.clear();
    Schema.clear();
    ObjectName.clear();
    ColumnName.clear();
    std::string* targets[] = {&ColumnName, &ObjectName, &Schema};
    size_t k = 0;
    // Filled from the right: "t.c" sets only ObjectName and ColumnName, and "a.b.s.t.c" leaves "a"
    // and "b" to be joined again as Database "a.b".
    while (k < 3 && !parts.empty()) {
        *targets[k++] = parts.back();
        parts.pop_back();
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) Database += '.';
        Database += parts[i];
    }
}

}  // namespace dbengine
