// String utilities of the engine: the growable character buffer, the message
// formatter, the string list with its comma text, object-name tests and the
// routines that quote, trim, pad, search and join 8-bit text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/object.h"

namespace dbengine {

class TBVXMemoryStream;

using TBVXChars = std::vector<char>;
using TBVXStringsArray = std::vector<std::string>;

// A growable character buffer; positions count from 0 and callers keep them
// within 0..Length. The fields are read by callers and changed only through
// the operations. Not thread-safe.
class TBVXStringBuilder : public platform::TObject {
  public:
    // An empty buffer, then Append of InitialText.
    explicit TBVXStringBuilder(std::string_view InitialText = {});

    // Whenever the length is to become N > 0, the capacity needed is N rounded
    // up to a multiple of max(32, Length div 32); the buffer grows (zeroed)
    // only when that exceeds Capacity and never shrinks, except that a length
    // of 0 releases it.
    void SetCapacity(int32_t N);
    void SetLength(int32_t N);

    char GetChar(int32_t Pos) const;
    void SetChar(int32_t Pos, char C);
    void Append(std::string_view S);
    void AppendChar(char C);
    // The tail from Pos moves up; an empty S changes nothing.
    void Insert(int32_t Pos, std::string_view S);
    void InsertChar(int32_t Pos, char C);
    // The tail after Pos + Count moves down; Count <= 0 changes nothing.
    void Delete(int32_t Pos, int32_t Count);
    // The first Length characters.
    std::string GetText() const;

    TBVXChars Chars;  // bytes past Length are zero
    int32_t Capacity = 0;
    int32_t Length = 0;
};

// Fills Format: each "%s" or "%S" takes the next argument; inserted text is
// never scanned again, every other '%' stays as written, and a specifier
// beyond the last argument stays as written.
std::string FormatText(std::string_view Format, const std::vector<std::string>& Args);

// A list of strings with a comma-separated text form. Items compare with
// SameTextCI unless a subclass says otherwise. Not thread-safe.
class TBVXStringsList : public platform::TObject {
  public:
    TBVXStringsList() = default;
    TBVXStringsList(const TBVXStringsList&) = delete;
    TBVXStringsList& operator=(const TBVXStringsList&) = delete;
    ~TBVXStringsList() override;

    virtual int32_t GetGrowBy() const;  // 16
    virtual bool SameItem(const std::string& S1, const std::string& S2) const;
    // Doubles every double quote; wraps the result in double quotes when the
    // item held one or a character of CommaTextQuoteChars.
    virtual std::string QuoteItem(const std::string& Item) const;
    // The text before the first '=' (empty without one).
    virtual std::string GetNamePart(const std::string& Item) const;
    // The text after the first '=' (empty without one).
    virtual std::string GetValuePart(const std::string& Item) const;
    // Called after every change made through Add, Clear and AssignStrings.
    virtual void Changed();

    void Add(const std::string& S);
    // The first index (0-based) whose item is SameItem with S, else -1.
    int32_t IndexOf(const std::string& S) const;
    void Clear();
    // Empties the list without calling Changed.
    void ClearItems();
    void AssignStrings(const TBVXStringsList& List);
    // Clears the list and reads the items of a comma text; every item comes
    // back exactly as QuoteItem wrote it.
    void SetCommaText(const std::string& Text);
    // Stream form: Int32 Count, then each item with an Int32 length prefix.
    void SaveToStream(TBVXMemoryStream& Stream) const;
    // Reads Count and that many items over the existing slots (growing them
    // as needed). A count that is negative or that the rest of the stream
    // cannot hold raises a plain exception and leaves the list as it was.
    void LoadFromStream(TBVXMemoryStream& Stream);

    TBVXStringsArray Items;  // Capacity slots, the first Count in use
    int32_t Capacity = 0;
    int32_t Count = 0;
};

// Object names.
bool IsValidObjectName(std::string_view Name);
std::string MakeValidObjectName(std::string_view Name);

// Quoting, doubling and trimming.
std::string QuoteText(std::string_view Text, char Q);
std::string DoubleChar(char C, std::string_view Text);
// Scanning from the end, each pair C C becomes one C.
std::string UndoubleChar(char C, std::string_view Text);
std::string TrimCharLeft(std::string_view Text, char C);
std::string TrimCharRight(std::string_view Text, char C);
std::string TrimChar(std::string_view Text, char C);
// Leading and trailing codes 0..32 removed.
std::string TrimBlanks(std::string_view Text);
// Leading '0's removed; the last character always stays.
std::string StripLeadingZeros(std::string_view Text);

// Padding.
std::string PadLeftToWidth(std::string_view Text, int32_t Width, char C);
std::string PadWithZeros(std::string_view Text, int32_t Width);
std::string PadDecimals(std::string_view Text, int32_t Digits, char Separator);

// Searching and replacing; positions count from 1, 0 means absent.
std::string RightText(std::string_view Text, int32_t N);
int32_t TextPos(std::string_view Sub, std::string_view Text);
int32_t LastTextPos(std::string_view Sub, std::string_view Text);
int32_t CountOccurrences(std::string_view Sub, std::string_view Text);
// Token = text before the first Separator, Source = text after it; without a
// Separator Token = Source and Source becomes empty.
void ExtractToken(std::string& Source, std::string_view Separator, std::string& Token);
// Every occurrence of Old replaced by New; IgnoreCase compares under the
// engine's case map. An empty Old replaces nothing.
std::string ReplaceText(std::string_view Text, std::string_view Old, std::string_view New,
                        bool IgnoreCase);
// The Length(Old) characters at Pos replaced by New.
std::string ReplaceRange(std::string_view Text, std::string_view Old, int32_t Pos,
                         std::string_view New);
std::string RepeatText(std::string_view Text, int32_t N);
std::string CapitalizeWords(std::string_view Text);

// Joining.
void AppendWithSeparator(std::string_view Item, TBVXStringBuilder& Builder,
                         std::string_view Separator);
std::string JoinLines(const std::vector<std::string>& Lines);
std::string IfThenText(bool Condition, const std::string& A, const std::string& B);
// Wraps Text at MaxCol at the last break character seen (or anywhere with
// ForceBreak), putting LineBreak in its place.
std::string WrapText(std::string_view Text, std::string_view LineBreak, std::string_view BreakChars,
                     int32_t MaxCol, bool ForceBreak);

// A new GUID: 38 characters, braces around 8-4-4-4-12 upper-case hex digits.
std::string NewGUIDText();
bool HasUnicodeBOM(std::string_view Bytes);
bool LooksLikeUnicode(std::string_view Bytes);
int32_t TextLength(std::string_view Text);
int32_t TextByteLength(std::string_view Text);
// Length without trailing code-32 blanks.
int32_t TextLengthNoTrailingBlanks(std::string_view Text);
int32_t BufferLengthNoTrailingBlanks(const char* P, int32_t Len);

// Qualified names: Database.Schema.Object.Column.
std::string BuildQualifiedName(const std::string& Database, const std::string& Schema,
                               const std::string& ObjectName, const std::string& ColumnName,
                               const std::string& DefaultSchema);
void SplitQualifiedName(const std::string& Name, std::string& Database, std::string& Schema,
                        std::string& ObjectName, std::string& ColumnName);

}  // namespace dbengine
