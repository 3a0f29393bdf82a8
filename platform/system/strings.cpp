// String lists.
#include "platform/system/strings.h"

#include <algorithm>

#include "platform/system/streams.h"
#include "platform/system/sysutils.h"

namespace platform {

// ---- TStrings ----

void TStrings::Put(int32_t index, const std::string& s) {
    // This general form replaces a line by deleting and reinserting it, so the object has to be
    // fetched before Delete and handed back with the new text.
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

TObject* TStrings::GetObject(int32_t) const {
    // A list that does not override the object methods stores none: PutObject ignores its argument
    // and every line answers null.
    return nullptr;
}

void TStrings::PutObject(int32_t, TObject*) {}

int32_t TStrings::Add(const std::string& s) {
    int32_t index = GetCount();
    Insert(index, s);
    return index;
}

int32_t TStrings::AddObject(const std::string& s, TObject* object) {
    // The object goes to the index that Add answers, since a descendant may place the string
    // somewhere other than the end.
    int32_t index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int32_t index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
    Updating(*this, [&] {
        for (int32_t i = 0; i < strings.GetCount(); ++i)
            AddObject(strings.Get(i), strings.GetObject(i));
    });
}

void TStrings::Move(int32_t from, int32_t to) {
    if (from == to) return;
    Updating(*this, [&] {
        // Text and object are saved before Delete removes them. The target index counts in the
        // list after the removal: Move(0, 2) on a, b, c, d gives b, c, a, d.
        std::string s = Get(from);
        TObject* object = GetObject(from);
        Delete(from);
        InsertObject(to, s, object);
    });
}

void TStrings::Exchange(int32_t index1, int32_t index2) {
    Updating(*this, [&] {
        // The first line is saved because Put overwrites it. Objects are set separately, since Put
        // keeps the object already at that index.
        std::string s = Get(index1);
        TObject* object = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, object);
    });
}

int32_t TStrings::IndexOf(const std::string& s) const {
    // The first match wins, and CompareStrings is virtual, so the list class decides whether case
    // matters.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int32_t TStrings::IndexOfObject(const TObject* object) const {
    // Objects are compared by address; null finds the first line without an object.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

std::string TStrings::Names(int32_t index) const {
    std::string line = Get(index);
    // The first separator splits the line, so with '=' the line "a=b=c" has the name "a" and the
    // value "b=c". A line without a separator has neither.
    size_t p = line.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string TStrings::ValueFromIndex(int32_t index) const {
    std::string line = Get(index);
    size_t p = line.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

int32_t TStrings::IndexOfName(const std::string& name) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        std::string line = Get(i);
        size_t p = line.find(FNameValueSeparator);
        // Lines without a separator are passed over, even when the name asked for is empty.
        if (p != std::string::npos && CompareStrings(line.substr(0, p), name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const {
    int32_t i = IndexOfName(name);
    // A missing name and a name with an empty value both answer ""; IndexOfName tells them apart.
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
    int32_t i = IndexOfName(name);
    std::string line = name + FNameValueSeparator + value;
    // An empty value removes the line instead of storing "name=". Only the first line with the
    // name is replaced or deleted.
    if (!value.empty()) {
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string result;
    for (int32_t i = 0; i < GetCount(); ++i) {
        result += Get(i);
        // The last line also gets a break, so a list holding one empty string differs from an
        // empty list, whose text is "".
        result += FLineBreak;
    }
    return result;
}

void TStrings::SetText(std::string_view text) {
    Updating(*this, [&] {
        Clear();
        size_t i = 0;
        while (i < text.size()) {
            size_t start = i;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
            Add(std::string(text.substr(start, i - start)));
            // "\r\n", "\r" and "\n" each end one line, whatever FLineBreak is. "a\n\nb" gives "a",
            // "" and "b", while the break at the end of "a\n" adds no empty line.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        }
    });
}

std::string TStrings::DelimitedText() const {
    int32_t count = GetCount();
    // One empty string would otherwise look the same as an empty list; the two quotes let
    // SetDelimitedText restore it.
    if (count == 1 && Get(0).empty()) return std::string(2, FQuoteChar);
    std::string result;
    for (int32_t i = 0; i < count; ++i) {
        std::string s = Get(i);
        bool quote = false;
        for (char ch : s) {
            uint8_t c = static_cast<uint8_t>(ch);
            // These are the characters that SetDelimitedText would treat as syntax. The unsigned
            // value keeps bytes above 127 from comparing as negative and counting as blanks.
            if (ch == FQuoteChar || ch == FDelimiter || (!FStrictDelimiter && c <= 32)) {
                quote = true;
                break;
            }
        }
        if (i > 0) result += FDelimiter;
        if (!quote) {
            result += s;
            continue;
        }
        result += FQuoteChar;
        for (char ch : s) {
            // A quote inside the item is doubled: with '"' the item a"b is written as "a""b".
            if (ch == FQuoteChar) result += FQuoteChar;
            result += ch;
        }
        result += FQuoteChar;
    }
    return result;
}

void TStrings::SetDelimitedText(std::string_view text) {
    auto blank = [this](size_t i, std::string_view t) {
        // The bounds test makes the answer false at the end of the text, which is what stops the
        // skipping loops.
        return !FStrictDelimiter && i < t.size() && static_cast<uint8_t>(t[i]) <= 32;
    };
    Updating(*this, [&] {
        Clear();
        size_t i = 0;
        while (blank(i, text)) ++i;
        while (i < text.size()) {
            std::string item;
            if (text[i] == FQuoteChar) {
                // Quoted: up to the closing quote; a doubled quote is one quote.
                ++i;
                while (i < text.size()) {
                    if (text[i] == FQuoteChar) {
                        // Two quotes in a row stand for one and do not close the item. Without a
                        // closing quote the item runs to the end of the text.
                        if (i + 1 < text.size() && text[i + 1] == FQuoteChar) {
                            item += FQuoteChar;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text[i++];
                }
            } else {
                // A blank ends an item as a delimiter does unless FStrictDelimiter is set: with
                // ',' the text "a b,c" gives three items, or "a b" and "c" when strict.
                size_t start = i;
                while (i < text.size() && text[i] != FDelimiter && !blank(i, text)) ++i;
                item.assign(text.substr(start, i - start));
            }
            Add(item);
            while (blank(i, text)) ++i;
            if (i < text.size() && text[i] == FDelimiter) {
                // The outer loop stops at the end of the text, so the empty item after a final
                // delimiter is added here: "a," gives "a" and "".
                if (i + 1 == text.size()) Add(std::string());
                ++i;
                while (blank(i, text)) ++i;
            }
        }
    });
}

std::string TStrings::CommaText() const {
    TStringList copy;
    // Assign also copies the delimiter settings, so the comma settings must follow it. Working on
    // a copy leaves this const list unchanged.
    copy.Assign(this);
    copy.SetDelimiter(',');
    copy.SetQuoteChar('"');
    copy.SetStrictDelimiter(false);
    return copy.DelimitedText();
}

void TStrings::SetCommaText(std::string_view text) {
    // SetDelimitedText reads its syntax from the members, so they are switched for the call and
    // restored on both the normal and the exception path.
    char delimiter = FDelimiter, quote = FQuoteChar;
    bool strict = FStrictDelimiter;
    FDelimiter = ',';
    FQuoteChar = '"';
    FStrictDelimiter = false;
    try {
        SetDelimitedText(text);
    } catch (...) {
        FDelimiter = delimiter;
        FQuoteChar = quote;
        FStrictDelimiter = strict;
        throw;
    }
    FDelimiter = delimiter;
    FQuoteChar = quote;
    FStrictDelimiter = strict;
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = Text();
    // The text must fit in int32_t, the limit of one transfer. An empty list writes nothing.
    stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TStrings::LoadFromStream(TStream& stream) {
    // Reading starts at the stream's current position, not at its start as in
    // TMemoryStream::LoadFromStream. At or beyond the end the list becomes empty.
    int64_t size = stream.Size() - stream.Position();
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    SetText(text);
}

void TStrings::BeginUpdate() {
    // Updates nest; only the outermost BeginUpdate and its matching EndUpdate switch the state.
    if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // The test for a positive count makes a surplus EndUpdate do nothing and keeps the counter
    // from going negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* source) {
    // The cast also yields null for a null source, which then goes to the inherited Assign with
    // the other foreign types.
    auto* other = dynamic_cast<const TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Without this test Clear would empty the source before its lines were copied.
    if (other == this) return;
    Updating(*this, [&] {
        Clear();
        // The text settings are copied, but not the sorting, duplicate or case rules of a
        // TStringList; a sorted target therefore places the lines by its own order. Objects are
        // copied as pointers, so both lists refer to the same ones.
        FDelimiter = other->FDelimiter;
        FQuoteChar = other->FQuoteChar;
        FNameValueSeparator = other->FNameValueSeparator;
        FStrictDelimiter = other->FStrictDelimiter;
        FLineBreak = other->FLineBreak;
        AddStrings(*other);
    });
}

bool TStrings::Equals(const TStrings& other) const {
    if (GetCount() != other.GetCount()) return false;
    // The texts must match byte for byte and in order; CompareStrings and the objects play no
    // part.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

void TStrings::SetUpdateState(bool) {}

int32_t TStrings::CompareStrings(const std::string& a, const std::string& b) const {
    return AnsiCompareText(a, b);
}

void TStrings::Error(const std::string& message, int32_t index) const {
    // The index is appended to the message, as in "List index out of bounds (5)".
    throw EStringListError(message + " (" + IntToStr(index) + ")");
}

// ---- TStringList ----

void TStringList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= GetCount()) Error("List index out of bounds", index);
}

std::string TStringList::Get(int32_t index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FString;
}

void TStringList::Put(int32_t index, const std::string& s) {
    // Free placement would break the order that the binary search in Find depends on; a sorted
    // list takes new strings through Add or AddObject.
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    // The checks come first, so a refused call triggers neither event.
    Changing();
    FList[static_cast<size_t>(index)].FString = s;
    Changed();
}

TObject* TStringList::GetObject(int32_t index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::PutObject(int32_t index, TObject* object) {
    CheckIndex(index);
    Changing();
    FList[static_cast<size_t>(index)].FObject = object;
    Changed();
}

void TStringList::Insert(int32_t index, const std::string& s) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetCount()) Error("List index out of bounds", index);
    InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int32_t index, const std::string& s, TObject* object) {
    Changing();
    // There is no test for sorting here, because AddObject relies on this method to insert at the
    // place Find has chosen.
    FList.insert(FList.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int32_t index) {
    CheckIndex(index);
    Changing();
    // Only the entry goes; the attached object is not freed here.
    FList.erase(FList.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no change events.
    if (FList.empty()) return;
    Changing();
    FList.clear();
    Changed();
}

int32_t TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int32_t TStringList::AddObject(const std::string& s, TObject* object) {
    int32_t index = GetCount();
    // Find sets index even when it fails, and that is where the new string belongs. FDuplicates
    // matters only in a sorted list; dupIgnore answers the existing line's index and leaves that
    // line's object as it was.
    if (FSorted && Find(s, index)) {
        if (FDuplicates == TDuplicates::dupIgnore) return index;
        if (FDuplicates == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(index, s, object);
    return index;
}

int32_t TStringList::IndexOf(const std::string& s) const {
    if (!FSorted) return TStrings::IndexOf(s);
    int32_t index = 0;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const std::string& s, int32_t& index) const {
    bool found = false;
    int32_t lo = 0, hi = GetCount() - 1;
    // On a miss lo ends at the first larger string, the insertion point. On a match hi drops below
    // mid; with dupAccept the search continues left to the first equal string, otherwise lo = mid
    // ends the loop at once. In a, c, c, e with dupAccept, "c" gives 1 and "d" misses with 3.
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t c = CompareStrings(FList[static_cast<size_t>(mid)].FString, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, int32_t a, int32_t b) {
        return list.CompareStrings(list.FList[static_cast<size_t>(a)].FString,
                                   list.FList[static_cast<size_t>(b)].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (FList.size() < 2) return;
    Changing();
    // Sort positions through the caller's comparison, which reads the list as
    // it stands, then rearrange once.
    std::vector<int32_t> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    // The stable sort keeps equal strings in their earlier order. The comparison must be
    // consistent, as std::stable_sort requires a strict weak ordering.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FList.size());
    // Whole items are copied, so each string keeps its object.
    for (int32_t i : order) sorted.push_back(FList[static_cast<size_t>(i)]);
    FList = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (FSorted == value) return;
    // The list is sorted before the flag is set, so Find never works on unsorted lines. Switching
    // sorting off leaves the present order.
    if (value) Sort();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (FCaseSensitive == value) return;
    FCaseSensitive = value;
    // The case rule is part of the order, so a sorted list is sorted again before Find uses the
    // new rule.
    if (FSorted) Sort();
}

void TStringList::SetUpdateState(bool updating) {
    if (updating) {
        // Changing runs before the flag goes up and Changed after it comes down, so each fires
        // once around the whole update while the single changes in between stay silent.
        Changing();
        FUpdating = true;
    } else {
        FUpdating = false;
        Changed();
    }
}

int32_t TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    // Sort, Find, IndexOf and IndexOfName all compare through this method, which keeps searching
    // and ordering in agreement.
    return FCaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::Changed() {
    if (!FUpdating && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (!FUpdating && OnChanging) OnChanging(this);
}

}  // namespace platform
