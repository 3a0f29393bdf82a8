// Text-index upkeep of the table manager: the words of a row's text, and the
// word keys that follow each row change by the difference of the old and
// new words, so that a word both texts share keeps its key.
#include <memory>
#include <string>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The value of Column in Values as text; NULL reads as the empty text.
std::string ColumnText(TBVXRowValues& Values, TBVXColumn& Column) {
    TBVXRowValue* Value = Values.RowValue(Column.Position);
    return Value->IsNull() ? std::string() : Value->GetAsString();
}

// Position 0 of a row holds its row ID: PrepareInsertedRow stores it there and BuildKey reads it
// from there.
int32_t RowIDOf(TBVXRowValues& Values) {
    return Values.RowValue(0)->GetAsInteger();
}

}  // namespace

// Only the index's first column supplies text. Adding, deleting, updating and checking keys all
// derive their words here, so a change in how words are made would leave stored keys that a later
// delete no longer names.
std::unique_ptr<TBVXWordList> TBVXTableManager::BuildRowWords(TBVXRowValues& Values,
                                                              int32_t IndexPosition) {
    TBVXIndex& Index = *Table->Indexes->GetItem(IndexPosition);
    std::string Text = ColumnText(Values, *Index.Columns->GetItem(0)->GetColumn());
    // The filter column's value goes to FilterText along with the text, and the words then come
    // from the filtered result alone. A NULL there is passed on as the empty text.
    if (TBVXColumn* FilterColumn = Index.GetFilterTypeColumn()) {
        std::string Filtered;
        Index.FilterText(ColumnText(Values, *FilterColumn), Text, Filtered);
        Text = std::move(Filtered);
    }
    return Index.BuildWordList(Text, false);
}

namespace {

// Runs Step with the text index's key buffer set to each word of Words and
// RowID.
template <class Step>
void ForEachWordKey(TBVXIndexKeyValues& Buffer, const TBVXWordList& Words, int32_t RowID,
                    Step&& Each) {
    // The cast is unchecked, so callers must pass the key buffer of a text index.
    auto& Key = static_cast<TBVXContainedIndexKeyValues&>(Buffer);
    for (int32_t I = 0; I < Words.Count; ++I) {
        // One buffer serves every word and is overwritten on each turn, so Each must finish with
        // the key before it returns.
        Key.SetWord(Words.Words[static_cast<size_t>(I)]->Text);
        Key.SetRowID(RowID);
        Each(Key);
    }
}

}  // namespace

void TBVXTableManager::AddWordKeys(TBVXRowValues& Values, int32_t RowNumber,
                                   int32_t IndexPosition) {
    std::unique_ptr<TBVXWordList> Words = BuildRowWords(Values, IndexPosition);
    // IndexNavigators and KeyValues are indexed by the same position as Table->Indexes. A row
    // without words adds no key.
    TBVXIndexNavigator& Navigator = *IndexNavigators[static_cast<size_t>(IndexPosition)];
    ForEachWordKey(*KeyValues[static_cast<size_t>(IndexPosition)], *Words, RowIDOf(Values),
                   [&](TBVXContainedIndexKeyValues& Key) { Navigator.AddKey(Key, RowNumber); });
}

// Values must be the row as stored, since the keys to remove are worked out again from its text.
// The row number is not needed: word and row ID make up the key.
void TBVXTableManager::DeleteWordKeys(TBVXRowValues& Values, int32_t, int32_t IndexPosition) {
    std::unique_ptr<TBVXWordList> Words = BuildRowWords(Values, IndexPosition);
    TBVXIndexNavigator& Navigator = *IndexNavigators[static_cast<size_t>(IndexPosition)];
    ForEachWordKey(*KeyValues[static_cast<size_t>(IndexPosition)], *Words, RowIDOf(Values),
                   [&](TBVXContainedIndexKeyValues& Key) { Navigator.RemoveKey(Key); });
}

// Must run while the rowset navigator still stands on the old row, hence before UpdateRow in
// UpdateRowValues. With old words red and blue and new words blue and green, red's key is removed,
// green's is added and blue's is left untouched.
void TBVXTableManager::UpdateWordKeys(TBVXRowValues& Values, int32_t RowNumber,
                                      int32_t IndexPosition) {
    TBVXIndex& Index = *Table->Indexes->GetItem(IndexPosition);
    // The words change with the text, and with the filter that reads it.
    bool Changed = Values.RowValue(Index.Columns->GetItem(0)->GetColumn()->Position)->Modified;
    if (TBVXColumn* FilterColumn = Index.GetFilterTypeColumn())
        Changed = Changed || Values.RowValue(FilterColumn->Position)->Modified;
    // This rests on the Modified flags, not on a comparison. A flagged column that yields the same
    // words gives two empty differences, so no key changes.
    if (!Changed) return;
    TBVXRowValues& OldValues = *RowsetNavigator->CurrentValues;
    std::unique_ptr<TBVXWordList> Old = BuildRowWords(OldValues, IndexPosition);
    std::unique_ptr<TBVXWordList> New = BuildRowWords(Values, IndexPosition);
    TBVXIndexNavigator& Navigator = *IndexNavigators[static_cast<size_t>(IndexPosition)];
    TBVXIndexKeyValues& Buffer = *KeyValues[static_cast<size_t>(IndexPosition)];
    ForEachWordKey(Buffer, *Old->Difference(*New), RowIDOf(OldValues),
                   [&](TBVXContainedIndexKeyValues& Key) { Navigator.RemoveKey(Key); });
    ForEachWordKey(Buffer, *New->Difference(*Old), RowIDOf(Values),
                   [&](TBVXContainedIndexKeyValues& Key) { Navigator.AddKey(Key, RowNumber); });
}

// Overwrites the key buffer of this index. For a primary key BuildKey leaves the row ID at 0; text
// indexes need RowWordKeysExist instead.
bool TBVXTableManager::RowKeyExists(TBVXRowValues& Values, int32_t RowNumber,
                                    int32_t IndexPosition) {
    BuildKey(IndexPosition, Values, true);
    return IndexNavigators[static_cast<size_t>(IndexPosition)]->KeyExists(
        *KeyValues[static_cast<size_t>(IndexPosition)], RowNumber);
}

// True for a row without words, as no key is then missing.
bool TBVXTableManager::RowWordKeysExist(TBVXRowValues& Values, int32_t RowNumber,
                                        int32_t IndexPosition) {
    std::unique_ptr<TBVXWordList> Words = BuildRowWords(Values, IndexPosition);
    TBVXIndexNavigator& Navigator = *IndexNavigators[static_cast<size_t>(IndexPosition)];
    bool All = true;
    ForEachWordKey(*KeyValues[static_cast<size_t>(IndexPosition)], *Words, RowIDOf(Values),
                   [&](TBVXContainedIndexKeyValues& Key) {
                       // After the first missing key the remaining words are still walked, but no
                       // longer looked up.
                       All = All && Navigator.KeyExists(Key, RowNumber);
                   });
    return All;
}

}  // namespace dbengine
