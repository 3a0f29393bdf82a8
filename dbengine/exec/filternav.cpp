// Filter navigators: index walks that turn one condition into row bits from
// index pages alone, estimates from two index descents, and the row-by-row
// scan of the rows file for everything else.
#include "dbengine/exec/filternav.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "dbengine/catalog/indexes.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/rowbytescondition.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {
namespace {

using K = TokenKind;
using O = OperatorCode;

// Kind has to match as well as Code: the same byte holds an OperatorCode in an operator token and
// a SQLFunctionCode in a function call, so a code says nothing until the kind is known.
bool IsCode(const TBVXExprToken* Token, K Kind, O Code) {
    return Token->Kind == Kind && Token->Code == CodeByte(Code);
}

// The column operand of a condition: a comparison's left side, an extended
// operator's tested value, a function's first argument.
TBVXExprToken* ColumnOperand(TBVXExprToken* Condition) {
    if (Condition->Kind == K::tkBinaryOperator) return Condition->Left;
    if (Condition->Kind == K::tkFunctionCall) return ItemAt(Condition, kFirstArgument);
    return ItemAt(Condition, kPredicateValue);
}

// A condition without a column operand counts as case-sensitive. Estimates and bitmap walks both
// take the flag from here, so they compare keys by the same rule.
bool IgnoreCaseOf(TBVXExprToken* Condition) {
    TBVXExprToken* column = ColumnOperand(Condition);
    return column && column->IsCaseInsensitive();
}

// A missing token, a token without a value and a NULL value all count as NULL. Callers can hand
// over ItemAt's answer unchecked, and after a false answer Operand->Value can be dereferenced.
bool ValueIsNull(const TBVXExprToken* Operand) {
    return !Operand || !Operand->Value || Operand->Value->IsNull();
}

// The text a LIKE compares for a value: empty for NULL (as the row test
// reads a NULL operand when NULLs are not standard).
std::string_view TextOf(TBVXValue& V, std::string& Scratch) {
    // The view points either into V's own buffer or into Scratch, so it holds only until one of
    // them changes. A caller that needs two texts at once must pass two scratch strings.
    if (V.IsNull()) return {};
    if (V.IsTextKind()) {
        int32_t length = 0;
        const char* p = V.GetStringBuffer(length);
        if (p) return {p, static_cast<size_t>(length)};
    }
    // Values of other kinds are compared by their string form, as is a text value whose buffer
    // pointer is null.
    Scratch = V.GetAsString();
    return Scratch;
}

// The ESCAPE character of a LIKE: the first character of its third item.
char EscapeOf(TBVXExprToken* Condition) {
    // Zero stands for no escape character. It is the answer for a LIKE without a third item, for a
    // NULL one and for an empty one.
    if (Condition->Count < 3) return 0;
    TBVXExprToken* escape = ItemAt(Condition, kLikeEscape);
    if (!escape || !escape->Value || escape->Value->IsNull()) return 0;
    const std::string text = escape->Value->GetAsString();
    return text.empty() ? 0 : text[0];
}

// Whether the constant a condition compares with is NULL (a comparison's
// right side, either bound of BETWEEN and NOT BETWEEN, the LIKE pattern).
bool HasNullConstant(TBVXExprToken* Condition) {
    if (Condition->Kind == K::tkBinaryOperator) return ValueIsNull(Condition->Right);
    // IN and NOT IN fall through to false: one NULL member does not decide the whole list, and the
    // methods that handle lists look at each member themselves.
    if (Condition->Kind != K::tkExtendedOperator) return false;
    switch (static_cast<O>(Condition->Code)) {
        case O::opBetween:
        case O::opNotBetween:
            return ValueIsNull(ItemAt(Condition, kBetweenLow)) ||
                   ValueIsNull(ItemAt(Condition, kBetweenHigh));
        case O::opLike:
        case O::opNotLike:
            return ValueIsNull(ItemAt(Condition, kLikePattern));
        default:
            return false;
    }
}

// Runs Attempt until it ends without a retry.
template <class F>
void Retrying(F&& Attempt) {
    // The flag starts false for every attempt, and there is no limit on their number. An attempt
    // that is broken off may have marked rows already, so each Attempt must begin by clearing what
    // it fills or else leave its input untouched until it has succeeded.
    for (;;) {
        bool retry = false;
        Attempt(retry);
        if (!retry) return;
    }
}

// Releases the table's read lock however the estimate ends.
class TReadLockRelease {
  public:
    // Takes no lock itself. The estimates create it as their first statement, so that early
    // returns, such as the one for a NULL constant, and exceptions give the lock back too.
    explicit TReadLockRelease(TBVXLocalFilter* AFilter) : Filter(AFilter) {}
    ~TReadLockRelease() {
        try {
            if (TBVXVirtualTableManager* manager = Filter->GetManager())
                manager->UnlockObject(LOCK_READ);
        } catch (...) {  // a destructor lets nothing out
        }
    }
    // A copy would unlock the table a second time.
    TReadLockRelease(const TReadLockRelease&) = delete;
    TReadLockRelease& operator=(const TReadLockRelease&) = delete;

  private:
    TBVXLocalFilter* Filter;
};

}  // namespace

// ---- TBVXFilterIndexNavigator ------------------------------------------------

TBVXFilterIndexNavigator::TBVXFilterIndexNavigator(TBVXLocalFilter* AFilter, int32_t AIndexNumber)
    : TBVXIndexNavigator(AFilter->GetManager()->GetIndexManager(), AIndexNumber), Filter(AFilter) {
    // Builds SearchKey and StandardNull, which every estimate and walk below relies on.
    ServeFilter(*AFilter);
}

TBVXFilterIndexNavigator::~TBVXFilterIndexNavigator() = default;

// Besides parking the position, this forgets the entry noted by an earlier search. HoldsFoundEntry
// requires FoundRow above zero, so after this call it answers false until another search notes an
// entry.
void TBVXFilterIndexNavigator::ParkForCursor() {
    Park();
    FoundRow = 0;
    FoundLeaf = 0;
    FoundChangeCount = 0;
    FoundKeyNumber = 0;
    FoundDuplicate = 0;
}

// Binds the navigator to a filter, also to a different one later on. IndexNumber stays the same,
// but the search key and the NULL rule are taken anew, because both may differ from those of the
// filter served before.
void TBVXFilterIndexNavigator::ServeFilter(TBVXLocalFilter& AFilter) {
    Filter = &AFilter;
    TBVXIndex* index = Filter->GetManager()->GetIndexes()->GetItem(IndexNumber);
    // The word methods cast SearchKey to TBVXContainedIndexKeyValues without a check, so they may
    // be called only where this branch was taken, on a text index.
    if (index->IndexType == itTextIndex)
        SearchKey = std::make_unique<TBVXContainedIndexKeyValues>(index);
    else
        SearchKey = std::make_unique<TBVXIndexKeyValues>(index);
    StandardNull = Filter->StandardNullBehavior();
}

// Only the first key column's direction is asked. It decides at which end of the index a walk
// starts and which of two bounds comes first.
bool TBVXFilterIndexNavigator::Descending() {
    return SearchKey->IsKeyDescending(0);
}

// ReadValues has to come first, as it brings the values of the current position into PositionKey.
// A key without values counts as NULL.
bool TBVXFilterIndexNavigator::FirstValueIsNull() {
    PositionKey->ReadValues();
    return PositionKey->Count() == 0 || PositionKey->Values[0]->IsNull();
}

// The sign is seen from the current key and follows index order, not value order: -1 means the key
// stands before the search key, 1 after it. In a descending index the key 30 therefore gives -1
// against a search for 20.
int32_t TBVXFilterIndexNavigator::CompareKey(int32_t PartialLength, bool IgnoreCase) {
    PositionKey->ReadValues();
    return PositionKey->Compare(*SearchKey, PartialLength, IgnoreCase);
}

// A row value supplies one key column per item, in item order, and anything else supplies a single
// column. The old key is cleared first, since Add only appends. Passing a missing operand is not
// allowed, so callers rule that out beforehand.
void TBVXFilterIndexNavigator::SetSearchKey(TBVXExprToken* Operand) {
    SearchKey->Clear();
    if (Operand->Kind == K::tkRowValue) {
        for (int32_t i = 0; i < Operand->Count; ++i)
            if (TBVXExprToken* item = ItemAt(Operand, i)) SearchKey->Add(item->Value.get());
    } else {
        SearchKey->Add(Operand->Value.get());
    }
}

// Value takes over the pattern's type, scale, collation and length before its text is set, so that
// the key is of the pattern's type. Value belongs to the caller, which keeps it alive through the
// searches that use the key.
void TBVXFilterIndexNavigator::SetPrefixSearchValue(TBVXExprToken* Condition, TBVXValue& Value) {
    TBVXExprToken* pattern = ItemAt(Condition, kLikePattern);
    Value.SetDataType(static_cast<uint32_t>(pattern->DataType));
    Value.SetSubType(pattern->SubType);
    Value.SetScale(static_cast<uint32_t>(pattern->Scale));
    Value.SetCollation(static_cast<uint32_t>(pattern->Collation));
    Value.SetLength(pattern->Length);
    std::string text = pattern->Value->GetAsString();
    StripPrefixPattern(text, '%', EscapeOf(Condition));
    Value.SetAsString(text);
    SearchKey->Clear();
    SearchKey->Add(&Value);
}

// One walk over the keys from the current position. Test answers whether
// the key belongs to the selection; a false answer ends the walk. NULL keys
// are stepped over unmarked when SkipNull holds.
struct TBVXFilterIndexNavigator::Walk {
    TBVXFilterIndexNavigator& Nav;
    TBVXSparseBitmap& Bitmap;

    template <class Test>
    void Forward(bool& Retry, bool SkipNull, Test&& Holds) {
        // A retry raised by Next ends the walk with the bitmap half filled, so the caller has to
        // clear it and start again.
        while (!Retry && !Nav.FEOF) {
            // In an ascending index the NULL keys come first. Without this step a walk for "< 5"
            // would meet them at once, find them below 5 and mark their rows.
            if (SkipNull && Nav.FirstValueIsNull()) {
                Nav.Next(Retry);
                continue;
            }
            // Keys come in order, so after the first one that fails the test no later one can
            // belong to the stretch. A test that does not follow the key order must not be used
            // with Walk.
            if (!Holds()) return;
            Nav.PositionKey->MarkRemainingRows(Bitmap);
            Nav.Next(Retry);
        }
    }

    // The mirror image of Forward, towards the start of the index. It marks the preceding rows of
    // a key instead of the remaining ones, because it reaches each key from its other side.
    template <class Test>
    void Backward(bool& Retry, bool SkipNull, Test&& Holds) {
        while (!Retry && !Nav.FBOF) {
            if (SkipNull && Nav.FirstValueIsNull()) {
                Nav.Prior(Retry);
                continue;
            }
            if (!Holds()) return;
            Nav.PositionKey->MarkPrecedingRows(Bitmap);
            Nav.Prior(Retry);
        }
    }
};

// Estimates by arithmetic on two positions instead of walking the keys: F is the number of entries
// before the first match, L the number up to and including the last, T the number in the index.
// The search key decides which stretch is measured. NULL keys are not subtracted, so this is a
// cost figure and not an exact count.
int32_t TBVXFilterIndexNavigator::EstimateRowCount(TBVXExprToken* Condition) {
    TReadLockRelease release(Filter);
    if (StandardNull && HasNullConstant(Condition)) return 0;
    const bool ignoreCase = IgnoreCaseOf(Condition);
    // Not constant, because a LIKE of wildcards alone sets it to 0 before searching; the positions
    // lambda reads it by reference.
    int32_t partial = Condition->PartialLength;
    int32_t f = 0, l = 0;
    // F and L of the search key as it stands, repeated on a retry.
    const auto positions = [&] {
        for (;;) {
            // If either descent asks for a retry, both are repeated. Otherwise F and L could come
            // from two different states of the index, and their difference would mean nothing.
            bool r1 = false, r2 = false;
            f = GetFirstPosition(*SearchKey, partial, r1, ignoreCase);
            l = GetLastPosition(*SearchKey, partial, r2, ignoreCase);
            if (!r1 && !r2) return;
        }
    };
    const int32_t t = GetRowCount();
    int32_t result = 0;
    TBVXContainedValue prefix;
    const bool d = Descending();
    if (Condition->Kind == K::tkBinaryOperator) {
        SetSearchKey(Condition->Right);
        positions();
        // With the ascending keys 10, 20, 20, 30 and a search for 20, T = 4, F = 1 and L = 3. That
        // gives 2 rows for =, 3 for >=, 1 for >, 3 for <= and 1 for <. A descending index has the
        // greater keys in front, so there each inequality takes the formula of the opposite one.
        switch (static_cast<O>(Condition->Code)) {
            case O::opEqual:
                result = l - f;
                break;
            case O::opGreaterOrEqual:
                result = d ? l : t - f;
                break;
            case O::opGreater:
                result = d ? f : t - l;
                break;
            case O::opLessOrEqual:
                result = d ? t - f : l;
                break;
            case O::opLess:
                result = d ? t - l : f;
                break;
            default:  // <>
                // Everything outside the matching stretch: 1 + 4 - 3 = 2 for the keys 10, 20, 20,
                // 30 and a search for 20.
                result = f + t - l;
                break;
        }
    } else {
        switch (static_cast<O>(Condition->Code)) {
            case O::opBetween:
            case O::opNotBetween: {
                SetSearchKey(ItemAt(Condition, kBetweenLow));
                positions();
                const int32_t lowF = f;
                SetSearchKey(ItemAt(Condition, kBetweenHigh));
                positions();
                result = Condition->Code == CodeByte(O::opBetween) ? l - lowF : lowF + t - l;
                break;
            }
            case O::opIn:
                // The members' counts are added without looking for repeats, so a value listed
                // twice counts twice. BuildKeyBitmap unites the members' rows instead, and its
                // result can be smaller than this sum.
                for (int32_t i = kInFirstMember; i < Condition->Count; ++i) {
                    TBVXExprToken* item = ItemAt(Condition, i);
                    if (ValueIsNull(item)) continue;
                    SetSearchKey(item);
                    positions();
                    result += l - f;
                }
                break;
            case O::opIsNotNull:
            case O::opIsNull:
                // The marker item supplies the key to search for. With six keys, of which the
                // first two are NULL, F = 0 and L = 2: IS NULL gives 2, and IS NOT NULL gives 0 +
                // 6 - 2 = 4.
                SetSearchKey(ItemAt(Condition, kIsNullMarker));
                positions();
                result = Condition->Code == CodeByte(O::opIsNull) ? l - f : f + t - l;
                break;
            case O::opLike:
                if (Condition->PrefixSearch && partial > 0) {
                    SetPrefixSearchValue(Condition, prefix);
                    positions();
                    result = l - f;
                } else {
                    // Wildcards alone match every non-NULL value, so the stretch of NULL keys is
                    // searched for, with whole keys compared, and its length taken from the total.
                    partial = 0;
                    SearchKey->Clear();
                    prefix.SetNull(true);
                    SearchKey->Add(&prefix);
                    positions();
                    result = f + t - l;
                }
                break;
            case O::opNotLike:
                // NOT LIKE with a pattern of wildcards alone rejects every value, and with a NULL
                // pattern it selects nothing here, so no descent is needed.
                if (ValueIsNull(ItemAt(Condition, kLikePattern)) || partial == 0) return 0;
                SetPrefixSearchValue(Condition, prefix);
                positions();
                result = f + t - l;
                break;
            // A condition without a formula is charged with the whole index.
            default:
                result = t;
                break;
        }
    }
    // A negative difference is no count, so the index's average number of external keys takes its
    // place. Reversed bounds are one cause: for the ascending keys 10, 20, 20, 30, BETWEEN 30 AND
    // 10 has F = 3 for the low bound and L = 1 for the high one, giving -2.
    if (result < 0) result = IndexFile->GetAverageExternalKeys();
    return result;
}

// Adds up the entries found for each word of the search text. BuildWordsBitmap keeps only rows
// holding all the words, so the sum can be well above the final selection: words with 5 and 3
// entries give 8, while at most 3 rows can hold both.
int32_t TBVXFilterIndexNavigator::EstimateWordRows(TBVXExprToken* Condition) {
    TReadLockRelease release(Filter);
    TBVXExprToken* search = ItemAt(Condition, kContainsSearch);
    if (ValueIsNull(search)) return 0;
    auto* key = static_cast<TBVXContainedIndexKeyValues*>(SearchKey.get());
    std::unique_ptr<TBVXWordList> words =
        SearchKey->Index->BuildWordList(search->Value->GetAsString(), true);
    const bool ignoreCase = IgnoreCaseOf(Condition);
    int32_t result = 0;
    for (int32_t i = 0; i < words->Count; ++i) {
        key->SetWord(words->Words[static_cast<size_t>(i)]->Text);
        // Each word repeats its own two descents, and its count is added only after both went
        // through, so a retry counts nothing twice.
        for (;;) {
            bool r1 = false, r2 = false;
            const int32_t f =
                GetFirstPosition(*SearchKey, Condition->PartialLength, r1, ignoreCase);
            const int32_t l = GetLastPosition(*SearchKey, Condition->PartialLength, r2, ignoreCase);
            if (r1 || r2) continue;
            result += l - f;
            break;
        }
    }
    return result;
}

// For conditions that need a look at every key, the cost is the size of the index, whatever the
// condition says.
int32_t TBVXFilterIndexNavigator::EstimateAllKeys(TBVXExprToken*) {
    return GetRowCount();
}

// Turns a condition that follows the key order into one or two stretches of neighbouring keys:
// choose the end or the found key to start from, then walk until the test fails. The rows file is
// not read. Bitmap arrives with its Size set and is filled from empty, so the early returns select
// no rows.
void TBVXFilterIndexNavigator::BuildKeyBitmap(TBVXSparseBitmap& Bitmap, TBVXExprToken* Condition) {
    Bitmap.ClearAll();
    if (StandardNull && HasNullConstant(Condition)) return;
    const bool ignoreCase = IgnoreCaseOf(Condition);
    const int32_t partial = Condition->PartialLength;
    const bool d = Descending();
    // NULL keys take part in the comparisons exactly where the row test
    // lets a NULL value pass: only when NULLs are not standard.
    const bool skip = StandardNull;
    Walk walk{*this, Bitmap};
    const auto cmp = [&] { return CompareKey(partial, ignoreCase); };
    // These tests speak of index order. In a descending index "below" therefore holds for the
    // greater values, which is why the branches below choose both the starting end and the test by
    // direction.
    const auto below = [&] { return cmp() == -1; };
    const auto above = [&] { return cmp() == 1; };
    const auto notAbove = [&] { return cmp() != 1; };
    const auto notBelow = [&] { return cmp() != -1; };
    const auto equal = [&] { return cmp() == 0; };
    const auto notNull = [&] { return !FirstValueIsNull(); };
    TBVXContainedValue prefix;

    // The keys from FindRow on while they equal the search key. A walk that
    // meets one entry alone tells the filter its row and key, so that a
    // selection of that row needs no read of it to find its key range.
    // Its entry's place is noted too, with the table's change count taken
    // before the search: a change after it refuses the entry.
    const auto findEqual = [&](bool& Retry, bool SkipNull) {
        // Cleared at the start of each attempt, so that a search that fails or is repeated leaves
        // no entry of an earlier one behind.
        FoundRow = 0;
        const int32_t changeCount = Filter->GetManager()->GetChangeCount();
        const int32_t found = FindRow(*SearchKey, partial, Retry, ignoreCase);
        // Only the answer 0 is a hit for an equality. BETWEEN also goes on after other answers,
        // since its first bound need not occur as a key.
        if (Retry || found != 0 || FEOF) return;
        PositionKey->ReadValues();
        // A row number is taken only from an entry with a single row pointer; 0 marks an entry
        // that cannot stand for one lone row.
        const int32_t row = PositionKey->GetPointerCount() == 1 ? GetRowID() : 0;
        // The key, and the entry's place below, must be taken before the walk, which moves
        // PositionKey and perhaps CurrentLeaf on past the entry.
        if (row > 0) Filter->TakeWalkedKey(IndexNumber, *PositionKey);
        const int32_t leaf = CurrentLeaf->BlockNumber;
        const int32_t keyNumber = PositionKey->KeyNumber;
        const int32_t duplicate = PositionKey->Duplicate;
        int32_t keys = 0;
        // The increment is part of the test, so keys ends up as the number of entries that
        // matched; its comparison with 0 just keeps the expression true.
        walk.Forward(Retry, SkipNull, [&] { return equal() && ++keys > 0; });
        // The entry is noted only after a walk that ended without a retry and met one match, and
        // only if its row lies within the bitmap. Two equal keys leave keys at 2 and nothing is
        // noted.
        if (!Retry && keys == 1 && row > 0 && row <= Bitmap.Size) {
            Filter->NoteWalkedRow(IndexNumber, row);
            FoundRow = row;
            FoundLeaf = leaf;
            FoundKeyNumber = keyNumber;
            FoundDuplicate = duplicate;
            FoundChangeCount = changeCount;
        }
    };
    // The keys before the first search key in index order (the low bound,
    // or the high one of a descending column) and after the second.
    const auto outside = [&](bool& Retry, TBVXExprToken* Low, TBVXExprToken* High) {
        // NOT BETWEEN 10 AND 20 over the ascending keys 5, 10, 15, 20, 25 marks 5 and stops at 10,
        // then comes back from the end, marks 25 and stops at 20. For <> both bounds are the same
        // value, which leaves out just the equal keys. Should the two walks overlap, the rows
        // concerned are simply marked twice.
        SetSearchKey(d ? High : Low);
        if (First(Retry)) walk.Forward(Retry, skip, below);
        if (Retry) return;
        SetSearchKey(d ? Low : High);
        if (Last(Retry)) walk.Backward(Retry, skip, above);
    };

    if (Condition->Kind == K::tkBinaryOperator) {
        SetSearchKey(Condition->Right);
        const O code = static_cast<O>(Condition->Code);
        Retrying([&](bool& Retry) {
            Bitmap.ClearAll();
            switch (code) {
                case O::opEqual:
                    // NULL keys are not skipped: under standard NULLs a NULL constant has already
                    // returned, and otherwise "= NULL" is meant to find them.
                    findEqual(Retry, false);
                    break;
                // The inequalities need no search for the bound. The walk starts at the end of the
                // index where the matching keys lie and stops at the bound: for >= 20 over 10, 20,
                // 30 it starts at 30, marks 30 and 20, and ends at 10.
                case O::opGreaterOrEqual:
                    if (!d) {
                        if (Last(Retry)) walk.Backward(Retry, skip, notBelow);
                    } else if (First(Retry)) {
                        walk.Forward(Retry, skip, notAbove);
                    }
                    break;
                case O::opGreater:
                    if (!d) {
                        if (Last(Retry)) walk.Backward(Retry, skip, above);
                    } else if (First(Retry)) {
                        walk.Forward(Retry, skip, below);
                    }
                    break;
                case O::opLessOrEqual:
                    if (!d) {
                        if (First(Retry)) walk.Forward(Retry, skip, notAbove);
                    } else if (Last(Retry)) {
                        walk.Backward(Retry, skip, notBelow);
                    }
                    break;
                case O::opLess:
                    if (!d) {
                        if (First(Retry)) walk.Forward(Retry, skip, below);
                    } else if (Last(Retry)) {
                        walk.Backward(Retry, skip, above);
                    }
                    break;
                default:  // <>
                    outside(Retry, Condition->Right, Condition->Right);
                    break;
            }
        });
        return;
    }

    switch (static_cast<O>(Condition->Code)) {
        case O::opBetween: {
            TBVXExprToken* low = ItemAt(Condition, kBetweenLow);
            TBVXExprToken* high = ItemAt(Condition, kBetweenHigh);
            Retrying([&](bool& Retry) {
                Bitmap.ClearAll();
                // The search key plays two parts in one attempt: first the bound that comes
                // earlier in the index, to find the start, then the other one, to stop the walk. A
                // retry must set the first one again, so both settings stay inside the attempt.
                SetSearchKey(d ? high : low);
                const int32_t found = FindRow(*SearchKey, partial, Retry, ignoreCase);
                // The starting bound need not exist as a key: over 10, 20, 30, BETWEEN 15 AND 25
                // begins at 20 and stops at 30. If no key lies between the bounds, the first test
                // fails and the bitmap stays empty.
                if (Retry || found == -1 || FEOF) return;
                SetSearchKey(d ? low : high);
                walk.Forward(Retry, skip, notAbove);
            });
            return;
        }
        case O::opNotBetween:
            Retrying([&](bool& Retry) {
                Bitmap.ClearAll();
                outside(Retry, ItemAt(Condition, kBetweenLow), ItemAt(Condition, kBetweenHigh));
            });
            return;
        case O::opIn: {
            // Each member is collected in a bitmap of its own, so that a retry clears that
            // member's rows alone. Clearing Bitmap itself would lose the members already done.
            TBVXSparseBitmap items(true, true, 0);
            bool first = true;
            for (int32_t i = kInFirstMember; i < Condition->Count; ++i) {
                TBVXExprToken* item = ItemAt(Condition, i);
                if (!item) continue;
                items.Size = Bitmap.Size;
                Retrying([&](bool& Retry) {
                    items.ClearAll();
                    // A NULL item finds the NULL keys only where the row
                    // test counts NULL as equal to NULL.
                    if (ValueIsNull(item) && StandardNull) return;
                    SetSearchKey(item);
                    Walk itemWalk{*this, items};
                    const int32_t found = FindRow(*SearchKey, partial, Retry, ignoreCase);
                    if (Retry || found != 0 || FEOF) return;
                    itemWalk.Forward(Retry, skip, equal);
                });
                if (first)
                    Bitmap.Assign(items);
                else
                    Bitmap.OrWith(items);
                first = false;
            }
            return;
        }
        // The walk starts at the end away from the NULL keys, the last key of an ascending index
        // or the first of a descending one, and ends at the first NULL. IS NULL starts from the
        // opposite end.
        case O::opIsNotNull:
            Retrying([&](bool& Retry) {
                Bitmap.ClearAll();
                if (!d) {
                    if (Last(Retry)) walk.Backward(Retry, false, notNull);
                } else if (First(Retry)) {
                    walk.Forward(Retry, false, notNull);
                }
            });
            return;
        case O::opIsNull: {
            const auto isNull = [&] { return FirstValueIsNull(); };
            Retrying([&](bool& Retry) {
                Bitmap.ClearAll();
                if (!d) {
                    if (First(Retry)) walk.Forward(Retry, false, isNull);
                } else if (Last(Retry)) {
                    walk.Backward(Retry, false, isNull);
                }
            });
            return;
        }
        case O::opLike:
            // A positive partial length means that the pattern has text before its wildcard, so
            // the matches are neighbours in the index and can be searched for as an equality on
            // that prefix. NULL keys can be skipped under either NULL rule, as their empty text
            // does not begin with it.
            if (partial > 0) {
                SetPrefixSearchValue(Condition, prefix);
                Retrying([&](bool& Retry) {
                    Bitmap.ClearAll();
                    findEqual(Retry, true);
                });
            } else {
                // The pattern is wildcards alone: every non-NULL key, and
                // the NULL keys too where the row test matches their empty
                // text.
                Retrying([&](bool& Retry) {
                    Bitmap.ClearAll();
                    if (!StandardNull) {
                        if (First(Retry)) walk.Forward(Retry, false, [] { return true; });
                    } else if (!d) {
                        if (Last(Retry)) walk.Backward(Retry, false, notNull);
                    } else if (First(Retry)) {
                        walk.Forward(Retry, false, notNull);
                    }
                });
            }
            return;
        case O::opNotLike:
            if (ValueIsNull(ItemAt(Condition, kLikePattern)) || partial == 0) return;
            SetPrefixSearchValue(Condition, prefix);
            Retrying([&](bool& Retry) {
                Bitmap.ClearAll();
                // Both branches make the same two walks around the stretch of keys with the
                // prefix; only their order differs. The second is left out after a retry, as the
                // attempt starts over anyway.
                if (!d) {
                    if (First(Retry)) walk.Forward(Retry, skip, below);
                    if (!Retry && Last(Retry)) walk.Backward(Retry, skip, above);
                } else {
                    if (Last(Retry)) walk.Backward(Retry, skip, above);
                    if (!Retry && First(Retry)) walk.Forward(Retry, skip, below);
                }
            });
            return;
        default:
            return;
    }
}

// Handles conditions whose matches are not neighbours in the index: LIKE and NOT LIKE tested key
// by key, NOT IN, and the search for the row with the MIN or MAX. State matters to MIN and MAX
// alone; the others refill Bitmap from empty whatever it says. A condition of another kind leaves
// Bitmap as it was.
void TBVXFilterIndexNavigator::BuildKeyTestBitmap(TBVXSparseBitmap& Bitmap, int32_t State,
                                                  TBVXExprToken* Condition) {
    const bool isLike = IsCode(Condition, K::tkExtendedOperator, O::opLike);
    const bool isNotLike = IsCode(Condition, K::tkExtendedOperator, O::opNotLike);
    if (isLike || isNotLike) {
        TBVXExprToken* pattern = ItemAt(Condition, kLikePattern);
        if (StandardNull && ValueIsNull(pattern)) {
            Bitmap.ClearAll();
            return;
        }
        const char escape = EscapeOf(Condition);
        TBVXExprToken* column = ColumnOperand(Condition);
        const uint32_t collation = static_cast<uint32_t>(column->Collation);
        // Two strings are needed because patternText may point into the first for the whole walk,
        // while the second is overwritten by each key that has to be converted.
        std::string patternScratch, keyScratch;
        const std::string_view patternText = TextOf(*pattern->Value, patternScratch);
        Retrying([&](bool& Retry) {
            Bitmap.ClearAll();
            if (!First(Retry)) return;
            while (!Retry && !FEOF) {
                // A NULL key reads as empty text where NULLs are not standard.
                const bool isNull = FirstValueIsNull();
                if (!isNull || !StandardNull) {
                    const std::string_view text =
                        isNull ? std::string_view{} : TextOf(*PositionKey->Values[0], keyScratch);
                    const bool match = MatchPattern(collation, text, patternText, escape, '_', '%');
                    // One comparison serves both operators: LIKE keeps the keys that match, NOT
                    // LIKE those that do not.
                    if (match == isLike) PositionKey->MarkRemainingRows(Bitmap);
                }
                Next(Retry);
            }
        });
        return;
    }
    if (IsCode(Condition, K::tkExtendedOperator, O::opNotIn)) {
        const bool ignoreCase = IgnoreCaseOf(Condition);
        // NULL members are dropped once, before the walk, so they neither exclude a key nor are
        // compared again for each one.
        std::vector<TBVXExprToken*> items;
        for (int32_t i = kInFirstMember; i < Condition->Count; ++i) {
            TBVXExprToken* item = ItemAt(Condition, i);
            if (!ValueIsNull(item)) items.push_back(item);
        }
        Retrying([&](bool& Retry) {
            Bitmap.ClearAll();
            // Without a non-NULL item the row test passes no row.
            if (items.empty() || !First(Retry)) return;
            while (!Retry && !FEOF) {
                const bool isNull = FirstValueIsNull();
                // Under standard NULLs a NULL key is left out. Otherwise it passes without any
                // comparison, because no NULL is left among the items. For other keys the loop
                // ends at the first equal item.
                bool excluded = isNull && StandardNull;
                for (size_t i = 0; !excluded && !isNull && i < items.size(); ++i) {
                    SetSearchKey(items[i]);
                    excluded = CompareKey(Condition->PartialLength, ignoreCase) == 0;
                }
                if (!excluded) PositionKey->MarkRemainingRows(Bitmap);
                Next(Retry);
            }
        });
        return;
    }
    const bool call = Condition->Kind == K::tkFunctionCall;
    const bool isMax = call && Condition->Code == CodeByte(SQLFunctionCode::fcMax);
    const bool isMin = call && Condition->Code == CodeByte(SQLFunctionCode::fcMin);
    if (!isMax && !isMin) return;
    // The walk starts at the end where the wanted value lies: MIN goes forward in an ascending
    // index and backward in a descending one, MAX the other way round.
    const bool forward = isMin != Descending();
    // Here Bitmap is input: the row wanted is the first one in walking order that is already
    // selected and has a non-NULL value. Bitmap is changed only once that row is found, so a retry
    // still sees the full selection. If no row qualifies, the selection stays as it was.
    if (State == BVX_BUILD_AND) {
        Retrying([&](bool& Retry) {
            const bool started = forward ? First(Retry) : Last(Retry);
            if (!started) return;
            while (!Retry && !(forward ? FEOF : FBOF)) {
                const int32_t row = GetRowID();
                if (Bitmap.IsSet(row) && !FirstValueIsNull()) {
                    Bitmap.ClearAll();
                    Bitmap.SetBit(row);
                    return;
                }
                if (forward)
                    Next(Retry);
                else
                    Prior(Retry);
            }
        });
        return;
    }
    // Without an earlier selection the first non-NULL key decides, and the walk ends there. NULL
    // keys at the starting end are stepped over, so MIN is not taken from a NULL.
    Retrying([&](bool& Retry) {
        Bitmap.ClearAll();
        const bool started = forward ? First(Retry) : Last(Retry);
        if (!started) return;
        while (!Retry && !(forward ? FEOF : FBOF)) {
            if (!FirstValueIsNull()) {
                const int32_t row = GetRowID();
                if (row <= Bitmap.Size) Bitmap.SetBit(row);
                return;
            }
            if (forward)
                Next(Retry);
            else
                Prior(Retry);
        }
    });
}

void TBVXFilterIndexNavigator::BuildWordsBitmap(TBVXSparseBitmap& Bitmap, TBVXExprToken* Condition,
                                                TBVXWordList& Words) {
    BuildWordsBitmap(Bitmap, Words, IgnoreCaseOf(Condition), Condition->PartialLength);
}

// Searches the index once for each word and keeps the rows that hold all of them: rows 1, 2, 5 for
// the first word and 2, 5, 9 for the second leave 2 and 5. An empty word list leaves Bitmap empty.
// The caller sets Bitmap.Size, which the work bitmap takes over.
void TBVXFilterIndexNavigator::BuildWordsBitmap(TBVXSparseBitmap& Bitmap, TBVXWordList& Words,
                                                bool IgnoreCase, int32_t PartialLength) {
    auto* key = static_cast<TBVXContainedIndexKeyValues*>(SearchKey.get());
    Bitmap.ClearAll();
    TBVXSparseBitmap word(true, true, 0);
    for (int32_t i = 0; i < Words.Count; ++i) {
        key->SetWord(Words.Words[static_cast<size_t>(i)]->Text);
        // The first word's rows go straight into Bitmap; each later word's
        // narrow them.
        TBVXSparseBitmap& rows = i == 0 ? Bitmap : word;
        rows.Size = Bitmap.Size;
        // A retry repeats the current word alone. That works because the narrowing comes after the
        // loop, when the word's rows are complete.
        Retrying([&](bool& Retry) {
            rows.ClearAll();
            Walk walk{*this, rows};
            const int32_t found = FindRow(*SearchKey, PartialLength, Retry, IgnoreCase);
            if (Retry || found != 0 || FEOF) return;
            walk.Forward(Retry, false, [&] { return CompareKey(PartialLength, IgnoreCase) == 0; });
        });
        if (i > 0) Bitmap.AndWith(word);
    }
}

// A pattern may begin with its wildcard, so no search by key is possible: the whole index is
// walked once per word and each key is matched. As in BuildWordsBitmap, a row must have a match
// for every word.
void TBVXFilterIndexNavigator::BuildWildcardWordsBitmap(TBVXSparseBitmap& Bitmap,
                                                        TBVXWordList& Words) {
    const uint32_t collation = SearchKey->GetKeyCollation(0);
    TBVXSparseBitmap word(true, true, 0);
    Retrying([&](bool& Retry) {
        // Unlike BuildWordsBitmap, the attempt covers all the words, so a retry begins again with
        // the first one and an empty Bitmap.
        Bitmap.ClearAll();
        std::string scratch;
        for (int32_t i = 0; i < Words.Count && !Retry; ++i) {
            const std::string& pattern = Words.Words[static_cast<size_t>(i)]->Text;
            // The first word's rows go straight into Bitmap; each later
            // word's narrow them.
            TBVXSparseBitmap& rows = i == 0 ? Bitmap : word;
            rows.Size = Bitmap.Size;
            if (i > 0) rows.ClearAll();
            if (First(Retry)) {
                while (!Retry && !FEOF) {
                    // The asterisk is the one wildcard here; the zeros mean neither an escape nor
                    // a single-character wildcard, so an underscore or percent sign in a word
                    // stands for itself.
                    if (!FirstValueIsNull() &&
                        MatchPattern(collation, TextOf(*PositionKey->Values[0], scratch), pattern,
                                     0, 0, '*'))
                        PositionKey->MarkRemainingRows(rows);
                    Next(Retry);
                }
            }
            // Leaves before the narrowing, since the word's rows are incomplete after a retry.
            if (Retry) return;
            if (i > 0) Bitmap.AndWith(word);
        }
    });
}

// Marks the rows whose keys lie from StartValues to EndValues, both included, comparing whole keys
// with case. The result is empty if the filter is not a range filter or lacks either end.
void TBVXFilterIndexNavigator::MarkKeyRange(TBVXSparseBitmap& Bitmap) {
    auto* range = dynamic_cast<TBVXRangeFilter*>(Filter);
    Bitmap.ClearAll();
    if (!range || !range->StartValues || !range->EndValues) return;
    Retrying([&](bool& Retry) {
        Bitmap.ClearAll();
        const int32_t found = FindRow(*range->StartValues, 0, Retry, false);
        // The start key need not be present in the index. Unless the search answers -1 or runs off
        // the end, the walk goes on from where it landed and the end key alone stops it.
        if (Retry || found == -1 || FEOF) return;
        Walk walk{*this, Bitmap};
        walk.Forward(Retry, false, [&] {
            PositionKey->ReadValues();
            return PositionKey->Compare(*range->EndValues, 0, false) != 1;
        });
    });
}

// Includes rows with NULL keys, since the test accepts each key and none is skipped.
void TBVXFilterIndexNavigator::MarkAllKeyRows(TBVXSparseBitmap& Bitmap) {
    Retrying([&](bool& Retry) {
        Bitmap.ClearAll();
        if (!First(Retry)) return;
        Walk walk{*this, Bitmap};
        walk.Forward(Retry, false, [] { return true; });
    });
}

// Answers whether the entry that an equality or prefix search noted for Row can still be used
// where it stands. Row must be the noted one, the current leaf must be the noted page with the key
// number inside it, and the table must not have changed since before the search.
bool TBVXFilterIndexNavigator::HoldsFoundEntry(int32_t Row) {
    // The walk past the entry may have stepped onto the next leaf: the
    // private leaf then holds another page. A header read again without a
    // change leaves the change count, and the pages, as they were.
    return FoundRow > 0 && FoundRow == Row && CurrentLeaf->BlockNumber == FoundLeaf &&
           FoundKeyNumber < CurrentLeaf->KeyCount &&
           Filter->GetManager()->GetChangeCount() == FoundChangeCount;
}

// ---- TBVXFilterRowsetNavigator -----------------------------------------------

TBVXFilterRowsetNavigator::TBVXFilterRowsetNavigator(TBVXLocalFilter* AFilter)
    : TBVXRowsetNavigator(AFilter->GetManager()->GetRowsetManager()), Filter(AFilter) {
    // Can be null; the scan then tests the table's row directly instead of a derived copy.
    CursorRow = Filter->CreateDerivedRow();
}

TBVXFilterRowsetNavigator::~TBVXFilterRowsetNavigator() = default;

namespace {

// A row a scan handed out, given back to it on every way out.
class TScannedRow {
  public:
    // Declared inside the loop body after the scan, so the row goes back at the end of each pass,
    // on continue, return or an exception, and before the scan itself is destroyed.
    TScannedRow(TBVXRowsetScan& AScan, TBVXRowsetRow* ARow) : Scan(AScan), Row(ARow) {}
    ~TScannedRow() {
        try {
            Scan.Release(Row);
        } catch (...) {  // a destructor lets nothing out
        }
    }
    TScannedRow(const TScannedRow&) = delete;
    TScannedRow& operator=(const TScannedRow&) = delete;

  private:
    TBVXRowsetScan& Scan;
    TBVXRowsetRow* Row;
};

}  // namespace

// Tests the condition on rows read from the rows file. With BVX_BUILD_AND only the rows already in
// Bitmap are read and Bitmap is narrowed to those that pass; otherwise every position is read and
// Bitmap is filled anew. Both ways share the passes test below, and both restart fully on a retry.
void TBVXFilterRowsetNavigator::BuildBitmapByScan(TBVXSparseBitmap& Bitmap, int32_t State,
                                                  TBVXLocalExprEvaluator& Evaluator,
                                                  TBVXExprToken* Condition) {
    TBVXEvaluatorContext& context = Evaluator.GetContext();
    TBVXRowValues* const former = context.CurrentRow;
    // The cursor's row copy is the row the cursor tests: its large objects
    // are read with the version of the row it copies.
    TBVXLocalCursor* cursor = CursorRow ? Filter->Cursor : nullptr;
    // The evaluator and the cursor are shared with other code, so their current and tested rows
    // are put back on every way out, exceptions included. ScratchValues is emptied because the row
    // it points to belongs to the scan. The former tested row is read here, before the next
    // statement replaces it.
    struct RestoreRow {
        TBVXEvaluatorContext& Context;
        TBVXRowValues* Former;
        TBVXRowsetRowValues& Values;
        TBVXLocalCursor* Cursor;
        TBVXCursorRow* FormerTested;
        ~RestoreRow() {
            Context.CurrentRow = Former;
            Values.SetRow(nullptr);
            if (Cursor) Cursor->SetTestedRow(FormerTested);
        }
    } restore{context, former, *ScratchValues, cursor, cursor ? cursor->TestedRow() : nullptr};
    if (cursor) cursor->SetTestedRow(CursorRow.get());

    // A condition the row's bytes answer is tested on them; the evaluator
    // decides the other rows. A sensitive query's cursor tests its own copy
    // of the row: only the columns it copies unchanged are read from the
    // bytes.
    TBVXRowBytesCondition bytes;
    // If there is a derived row but its cursor has no query manager, bytes stays empty and the
    // evaluator decides every row.
    if (!CursorRow)
        bytes.Build(Condition, *ScratchValues, Evaluator);
    else if (TBVXQueryManager* query = Filter->Cursor->QueryManager)
        bytes.Build(Condition, *ScratchValues, Evaluator, CursorRow->RowValues.get(),
                    query->DerivedColumnIndexes());
    // Makes Block the evaluator's current row and tests the condition.
    const auto passes = [&](TBVXRowsetRow* Block) {
        // Comes before either test: the derived row is computed from these values, and without a
        // derived row they are the evaluator's current row.
        ScratchValues->SetRow(Block);
        if (!bytes.Empty()) {
            const TBVXMemoryStream& image = *Block->DataStream;
            const int32_t answer = bytes.Test(image.Memory, image.Size());
            // 1 means the row passes and 0 that it fails; a negative answer means the bytes could
            // not decide. The derived row is computed only after such an answer, which spares the
            // work for rows already settled.
            if (answer >= 0) return answer == 1;
        }
        if (CursorRow) {
            Filter->ComputeDerivedRow(*CursorRow, *Block, *ScratchValues);
            context.CurrentRow = CursorRow->RowValues.get();
        } else {
            context.CurrentRow = ScratchValues.get();
        }
        Evaluator.Evaluate(Condition);
        TBVXValue* value = Condition->Value.get();
        // A NULL result counts as not passed, as does a condition that yields no value.
        return value && !value->IsNull() && value->GetAsBoolean();
    };
    // At least one block is asked for, even if the file's read-ahead count is zero.
    const int32_t readAhead = std::max(RowsFile->GetReadAheadCount(), 1);
    TBVXRowsetScan scan(*RowsFile);

    if (State == BVX_BUILD_AND) {
        // The rows that pass are collected and the bitmap narrowed to them
        // at once: a row cleared at a time cost a tree descent per failing
        // row, and the bitmap stays as it was while it is walked.
        TBVXSparseBitmap passed(true, true, 0);
        Retrying([&](bool& Retry) {
            RowsFile->StartKeptRows();
            passed.ClearAll();
            passed.Size = Bitmap.Size;
            const int32_t blocks = RowsFile->GetBlockCount();
            int32_t n = 0;
            // The run of selected rows is measured once, at its start: the
            // read that starts it brings its blocks in, so that the rows after
            // it are found cached (measured at each row, a run of R rows cost
            // R * R / 2 bitmap steps); within it the next row is the next
            // position.
            int32_t runEnd = 0;
            // With rows 3, 4, 5 and 9 selected and a read-ahead of 8, FindNextSet moves n from 0
            // to 3, the run measures 3 and runEnd becomes 5. Rows 4 and 5 then follow by counting,
            // and at n = 5 the bitmap is asked again and gives 9. A run longer than the read-ahead
            // is cut there and the rest measured as a new run.
            while (!Retry && (n < runEnd ? ++n > 0 : Bitmap.FindNextSet(n)) && n <= blocks) {
                int32_t count = 1;
                if (n > runEnd) {
                    count = Bitmap.RunLengthAfter(n - 1, readAhead);
                    runEnd = n + count - 1;
                }
                TBVXRowsetRow* block = scan.Get(n, count, Retry);
                if (!block) return;
                TScannedRow pinned(scan, block);
                // A free position holds no row, so the condition must not be evaluated on it.
                if (block->Status() != BVX_ROW_STATUS_FREE && passes(block)) {
                    passed.SetBit(n);
                    if (scan.FromFile(block)) RowsFile->KeepRow(*block);
                }
            }
        });
        // Positions beyond the rows file hold no row: they are not in passed.
        Bitmap.AndWith(passed);
        return;
    }
    Retrying([&](bool& Retry) {
        // The rows that pass, read from the file, are kept for the walks that
        // read them next.
        RowsFile->StartKeptRows();
        Bitmap.ClearAll();
        // Row numbers start at 1. The smaller of the two limits keeps the loop within the file and
        // the marks within the bitmap.
        const int32_t blocks = std::min(RowsFile->GetBlockCount(), Bitmap.Size);
        for (int32_t n = 1; n <= blocks && !Retry; ++n) {
            TBVXRowsetRow* block = scan.Get(n, readAhead, Retry);
            if (!block) return;
            TScannedRow pinned(scan, block);
            if (block->Status() != BVX_ROW_STATUS_FREE && passes(block)) {
                Bitmap.SetBit(n);
                if (scan.FromFile(block)) RowsFile->KeepRow(*block);
            }
        }
    });
}

// Finds the lowest and highest key, in index order, among the selected rows by reading each of
// them. In a descending index StartKey thus holds the greatest value. If no selected row exists,
// both keys keep what they held.
void TBVXFilterRowsetNavigator::FindKeyRangeOfRows(TBVXSparseBitmap& Bitmap, int32_t IndexNumber,
                                                   TBVXKeyValues& StartKey, TBVXKeyValues& EndKey) {
    Retrying([&](bool& Retry) {
        // Reset for each attempt, so the first row read replaces the keys left by an attempt that
        // was broken off.
        bool haveStart = false, haveEnd = false;
        const int32_t blocks = RowsFile->GetBlockCount();
        int32_t n = 0;
        TBVXRowsetScan scan(*RowsFile);
        while (!Retry && Bitmap.FindNextSet(n) && n <= blocks) {
            TBVXRowsetRow* block = scan.Get(n, 1, Retry);
            if (!block) return;
            TScannedRow pinned(scan, block);
            if (block->Status() == BVX_ROW_STATUS_FREE) continue;
            ScratchValues->SetRow(block);
            // CopyRowKey takes no source key: it copies the one BuildRowKey has just built in the
            // filter, so nothing may build another between the two. For keys 20, 10, 30 the first
            // row sets both ends, the second lowers the start to 10 and the third raises the end
            // to 30.
            TBVXKeyValues& key = Filter->BuildRowKey(*ScratchValues, IndexNumber);
            if (!haveStart || key.Compare(StartKey, 0, false) < 0) {
                Filter->CopyRowKey(StartKey, IndexNumber);
                haveStart = true;
            }
            if (!haveEnd || key.Compare(EndKey, 0, false) > 0) {
                Filter->CopyRowKey(EndKey, IndexNumber);
                haveEnd = true;
            }
        }
        // The last row has already gone back to the scan, so ScratchValues must stop pointing at
        // it.
        ScratchValues->SetRow(nullptr);
    });
}

// Selects every position that holds a row, judged by its status alone, without a condition. Unlike
// BuildBitmapByScan it keeps no rows for later reads.
void TBVXFilterRowsetNavigator::MarkAllRows(TBVXSparseBitmap& Bitmap) {
    Retrying([&](bool& Retry) {
        Bitmap.ClearAll();
        const int32_t blocks = std::min(RowsFile->GetBlockCount(), Bitmap.Size);
        const int32_t readAhead = std::max(RowsFile->GetReadAheadCount(), 1);
        TBVXRowsetScan scan(*RowsFile);
        for (int32_t n = 1; n <= blocks && !Retry; ++n) {
            TBVXRowsetRow* block = scan.Get(n, readAhead, Retry);
            if (!block) return;
            TScannedRow pinned(scan, block);
            if (block->Status() != BVX_ROW_STATUS_FREE) Bitmap.SetBit(n);
        }
    });
}

}  // namespace dbengine
