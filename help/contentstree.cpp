// The walk up the contents and the full tree built from its rows.
#include "help/contentstree.h"

#include <algorithm>
#include <map>
#include <set>

#include "help/statements.h"
#include "help/viewerdata.h"
#include "platform/data/fields.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"

namespace help {

namespace {

// A slot of the full tree while it is built.
struct TSlot {
    // Points into the caller's Rows, which must outlive the slots.
    const TTreeEntry* Entry = nullptr;
    int64_t Parent = -1;  // -1: top level
    std::vector<int64_t> Children;
};

constexpr int64_t kTopLevel = -1;
// The parent of an item moved under an empty slot: it goes with that slot.
constexpr int64_t kUnderEmptySlot = -2;

// Equal sort texts keep their incoming order. The image is chosen after the recursion and counts
// only children that Collect kept, so a page whose children were all dropped stays a plain page.
void SortTree(std::vector<TTreeEntry>& Items) {
    std::stable_sort(Items.begin(), Items.end(), [](const TTreeEntry& A, const TTreeEntry& B) {
        return CompareSortTexts(A.SortText, B.SortText) < 0;
    });
    for (TTreeEntry& Item : Items) {
        SortTree(Item.Children);
        if (Item.ImageIndex == IMAGE_PAGE && !Item.Children.empty())
            Item.ImageIndex = IMAGE_PAGE_WITH_CHILDREN;
    }
}

// Slot S with what hangs below it; none when its text is empty.
bool Collect(const std::map<int64_t, TSlot>& Slots, int64_t S, std::vector<TTreeEntry>& Into) {
    const TSlot& Slot = Slots.at(S);
    if (Slot.Entry->Title.empty()) return false;
    TTreeEntry Item = *Slot.Entry;
    // The children come from the slots, not from the row's entry.
    Item.Children.clear();
    for (int64_t Child : Slot.Children) Collect(Slots, Child, Item.Children);
    Into.push_back(std::move(Item));
    return true;
}

}  // namespace

TTreeEntry EntryOfRecord(const platform::TDataSet& DataSet, int32_t ImageIndex) {
    TTreeEntry Entry;
    Entry.ID = DataSet.FieldByName("_ID")->AsInteger();
    Entry.Title = DataSet.FieldByName("_Title")->AsString();
    const platform::TField* Sort = DataSet.FieldByName("_Sort");
    // A null sort text becomes empty and so compares as 0.
    Entry.SortText = Sort->IsNull() ? std::string() : Sort->AsString();
    const platform::TField* Developer = DataSet.FieldByName("_Developer");
    Entry.DeveloperText = !Developer->IsNull() && Developer->AsBoolean() ? "Y" : "N";
    Entry.ImageIndex = ImageIndex;
    return Entry;
}

// Compares as numbers, so "9" comes before "10"; text that is not a number counts as 0. Comparing
// instead of subtracting avoids overflow.
int32_t CompareSortTexts(const std::string& A, const std::string& B) {
    const int32_t X = platform::StrToIntDef(A, 0);
    const int32_t Y = platform::StrToIntDef(B, 0);
    return X < Y ? -1 : X > Y ? 1 : 0;
}

// Returns the ancestors nearest first, starting with the record Link names.
std::vector<TTreeEntry> WalkUp(controls::TzuvTable& Contents, int32_t ID, int32_t Link) {
    std::vector<TTreeEntry> Parents;
    Contents.SetIndexName("");
    Contents.Open();
    // Starting with ID itself in the set ends the walk when the links loop back to the item or to
    // a parent already visited.
    std::set<int32_t> Seen = {ID};
    while (Link > 0 && Seen.insert(Link).second) {
        // A link to a missing record ends the walk; the parents found so far are still returned.
        if (!Contents.FindKey({platform::Variant(Link)})) break;
        Parents.push_back(EntryOfRecord(Contents, IMAGE_OPEN_CHAPTER));
        const platform::TField* Next = Contents.FieldByName("_Link");
        Link = Next->IsNull() ? 0 : Next->AsInteger();
    }
    return Parents;
}

std::vector<TTreeEntry> BuildFullTree(const std::vector<TFullTreeRow>& Rows, int64_t Min,
                                      int64_t Max) {
    // The highest slot number accepted: Min 100 and Max 250 give 160, so rows numbered 0 to 160
    // get a slot.
    const int64_t Last = Max - Min + 10;
    std::map<int64_t, TSlot> Slots;
    // When two rows share a TmpID, the later one supplies the entry.
    for (const TFullTreeRow& Row : Rows)
        if (Row.TmpID >= 0 && Row.TmpID <= Last) Slots[Row.TmpID].Entry = &Row.Entry;
    // Whether slot S lies at or below slot Ancestor.
    const auto Below = [&](int64_t S, int64_t Ancestor) {
        // Climbs the parents until a negative one; the step count bounds the climb by the number
        // of slots.
        for (size_t Steps = 0; S >= 0 && Steps <= Slots.size(); ++Steps) {
            if (S == Ancestor) return true;
            S = Slots.at(S).Parent;
        }
        return false;
    };
    const auto Detach = [&](int64_t S) {
        const int64_t Parent = Slots.at(S).Parent;
        if (Parent < 0) return;
        std::vector<int64_t>& Siblings = Slots.at(Parent).Children;
        Siblings.erase(std::find(Siblings.begin(), Siblings.end(), S));
    };
    // Moves are applied in row order, so a later row for the same slot can move it again. A
    // negative link moves nothing, which leaves a slot not yet moved at top level.
    for (const TFullTreeRow& Row : Rows) {
        if (Row.TmpID < 0 || Row.TmpID > Last || Row.TmpLink < 0) continue;
        const int64_t S = Row.TmpID;
        int64_t To = Row.TmpLink;
        // With Last 160, a link of 161 puts the item at top level.
        if (To > Last) {
            To = kTopLevel;
        } else if (!Slots.count(To)) {
            // Neither top level nor anyone's child, so the item and everything below it never
            // reach the tree.
            To = kUnderEmptySlot;
        } else if (Below(To, S)) {
            // Moving S under itself or its own descendant would close a loop and make Collect
            // recurse forever, so S stays where it is.
            continue;
        }
        Detach(S);
        Slots.at(S).Parent = To;
        if (To >= 0) Slots.at(To).Children.push_back(S);
    }
    std::vector<TTreeEntry> Tree;
    // The map yields top-level slots in ascending number, which decides the order among equal sort
    // texts.
    for (const auto& [S, Slot] : Slots)
        if (Slot.Parent == kTopLevel) Collect(Slots, S, Tree);
    SortTree(Tree);
    return Tree;
}

std::vector<TTreeEntry> ReadFullTree(TViewerData& Data, const std::string& Filter) {
    Data.RunGeneralQuery(FullTreeRangeSQL(Filter));
    const platform::TField* MinField = Data.gpQry->Fields()[0];
    const platform::TField* MaxField = Data.gpQry->Fields()[1];
    if (Data.gpQry->Eof() || MinField->IsNull() || MaxField->IsNull()) {
        Data.gpQry->Close();
        return {};
    }
    // Both values are copied out before the next query reuses gpQry.
    const int32_t Min = MinField->AsInteger();
    const int32_t Max = MaxField->AsInteger();
    Data.RunGeneralQuery(FullTreeRowsSQL(Min, Filter));
    std::vector<TFullTreeRow> Rows;
    platform::TDataSet& Q = *Data.gpQry;
    for (Q.First(); !Q.Eof(); Q.Next()) {
        TFullTreeRow Row;
        Row.Entry = EntryOfRecord(Q, Q.FieldByName("ImgIdx")->AsInteger());
        const platform::TField* Link = Q.FieldByName("tmpLINK");
        Row.TmpID = Q.FieldByName("tmpID")->AsLargeInt();
        // A null link becomes -1, which BuildFullTree treats as no move.
        Row.TmpLink = Link->IsNull() ? -1 : Link->AsLargeInt();
        Rows.push_back(std::move(Row));
    }
    Q.Close();
    return BuildFullTree(Rows, Min, Max);
}

}  // namespace help
