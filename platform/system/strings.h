// String lists: lines of 8-bit text with an associated object each, the
// comma text and delimited text forms, and name=value lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/classes.h"

namespace platform {

class TStream;

// Failures of string lists: index out of bounds, duplicates refused,
// insertion into a sorted list.
class EStringListError : public Exception {
  public:
    using Exception::Exception;
};

// The abstract list of strings. Positions are 0-based. The objects are not
// owned. Comparisons (IndexOf, IndexOfName, Values) go through
// CompareStrings, which ignores case in the base.
class TStrings : public TPersistent {
  public:
    std::string ClassName() const override { return "TStrings"; }

    // The storage operations of a concrete list.
    virtual int32_t GetCount() const = 0;
    virtual std::string Get(int32_t index) const = 0;
    virtual void Put(int32_t index, const std::string& s);
    virtual TObject* GetObject(int32_t index) const;
    virtual void PutObject(int32_t index, TObject* object);
    virtual void Insert(int32_t index, const std::string& s) = 0;
    virtual void Delete(int32_t index) = 0;
    virtual void Clear() = 0;

    int32_t Count() const { return GetCount(); }
    std::string Strings(int32_t index) const { return Get(index); }
    TObject* Objects(int32_t index) const { return GetObject(index); }

    // Appends and answers the position of the new string.
    virtual int32_t Add(const std::string& s);
    virtual int32_t AddObject(const std::string& s, TObject* object);
    void InsertObject(int32_t index, const std::string& s, TObject* object);
    void Append(const std::string& s) { Add(s); }
    void AddStrings(const TStrings& strings);
    void Move(int32_t from, int32_t to);
    void Exchange(int32_t index1, int32_t index2);

    virtual int32_t IndexOf(const std::string& s) const;
    int32_t IndexOfObject(const TObject* object) const;

    // name=value lines: the name is the text before the first
    // NameValueSeparator ("" when the line has none), the value the text after.
    std::string Names(int32_t index) const;
    std::string ValueFromIndex(int32_t index) const;
    int32_t IndexOfName(const std::string& name) const;
    std::string Values(const std::string& name) const;
    // Sets the value of the first line with that name; adds "name=value"
    // when there is none; an empty value deletes the line.
    void SetValues(const std::string& name, const std::string& value);

    // The lines joined with LineBreak after each; reading splits at CR, LF
    // and CR LF.
    std::string Text() const;
    void SetText(std::string_view text);

    // Delimited text: items joined by Delimiter; an item that holds a
    // character <= 32 (unless StrictDelimiter), the QuoteChar or the
    // Delimiter stands in QuoteChar with the QuoteChar doubled inside; a
    // list of one empty string gives two QuoteChars. Reading clears the list
    // and splits at Delimiter and (unless StrictDelimiter) at characters
    // <= 32 outside quotes; a delimiter at the very end adds an empty item.
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    // Delimited text with "," and '"', not strict.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char c) { FDelimiter = c; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char c) { FQuoteChar = c; }
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char c) { FNameValueSeparator = c; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }
    const std::string& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const std::string& value) { FLineBreak = value; }

    // Text of the whole list written to or read from a stream (from its
    // position to its end).
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    // Counted: SetUpdateState(true) at the first BeginUpdate, (false) at the
    // last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

    // From another string list: strings and objects are copied.
    void Assign(const TPersistent* source) override;
    bool Equals(const TStrings& other) const;

  protected:
    virtual void SetUpdateState(bool updating);
    virtual int32_t CompareStrings(const std::string& a, const std::string& b) const;
    [[noreturn]] void Error(const std::string& message, int32_t index) const;

  private:
    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FNameValueSeparator = '=';
    bool FStrictDelimiter = false;
    std::string FLineBreak = "\r\n";  // the line break of the stored texts
    int32_t FUpdateCount = 0;
};

enum class TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TStringList;
// Answers < 0, 0 or > 0 for the items at Index1 and Index2.
using TStringListSortCompare =
    std::function<int32_t(TStringList& list, int32_t index1, int32_t index2)>;

// The string list. When Sorted, Add inserts in order (Duplicates decides
// about equal strings) and IndexOf searches by halves; Insert and Put
// raise on a sorted list. OnChanging and OnChange surround every change
// made outside BeginUpdate/EndUpdate.
class TStringList : public TStrings {
  public:
    TStringList() = default;
    std::string ClassName() const override { return "TStringList"; }

    int32_t GetCount() const override { return static_cast<int32_t>(FList.size()); }
    std::string Get(int32_t index) const override;
    void Put(int32_t index, const std::string& s) override;
    TObject* GetObject(int32_t index) const override;
    void PutObject(int32_t index, TObject* object) override;
    void Insert(int32_t index, const std::string& s) override;
    void Delete(int32_t index) override;
    void Clear() override;

    int32_t Add(const std::string& s) override;
    int32_t AddObject(const std::string& s, TObject* object) override;
    int32_t IndexOf(const std::string& s) const override;
    // Binary search of a sorted list: true and the position of the first
    // equal string, or false and the position where it would go.
    bool Find(const std::string& s, int32_t& index) const;
    void Sort();
    void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

  protected:
    void SetUpdateState(bool updating) override;
    int32_t CompareStrings(const std::string& a, const std::string& b) const override;
    virtual void Changed();
    virtual void Changing();

  private:
    struct Item {
        std::string FString;
        TObject* FObject = nullptr;
    };
    void InsertItem(int32_t index, const std::string& s, TObject* object);
    void CheckIndex(int32_t index) const;

    std::vector<Item> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    bool FUpdating = false;
};

}  // namespace platform
