// The organise-tree dialog: filling the three trees, dragging, the moves
// and their writes to `Contents`, the marks of fixed entries.
#include "help/organisetree.h"

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

#include "help/dialogparts.h"
#include "help/statements.h"
#include "help/viewerdata.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/messages.h"

namespace help {

using platform::TElTree;
using platform::TElTreeItem;

namespace {

// The timer of the auto-expansion while dragging.
constexpr uint32_t kNodeExpanderTimer = 1;
// In milliseconds: the pointer has to rest on collapsed entries for about half a second before one
// opens.
constexpr uint32_t kNodeExpanderInterval = 500;
// Pixels at a tree's top and bottom edge where a drag scrolls it.
constexpr int32_t kScrollBand = 15;

// The marks: 0 nothing, 1 a fixed entry, 2 .. 4 the roots of the book,
// chapter and page trees.
const platform::TNamedImage kMarks[] = {
    {"YORORGMARK0", 16, 16, ". FFFFFF",
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"
     "................"},
    {"YORORGMARK1", 16, 16, ". FFFFFF r B00000",
     "................"
     "................"
     "................"
     ".....rrrrrr....."
     ".....rr..rr....."
     ".....rr..rr....."
     ".....rr..rr....."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "....rrrrrrrr...."
     "................"
     "................"},
    {"YORORGMARK2", 16, 16, ". FFFFFF b 0000C0",
     "................"
     "................"
     "...bbbbbbbbbb..."
     "...bbbbbbbbbb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbb....bb..."
     "...bbbbbbbbbb..."
     "...bbbbbbbbbb..."
     "................"
     "................"},
    {"YORORGMARK3", 16, 16, ". FFFFFF g 008000",
     "................"
     "................"
     "...gggggggggg..."
     "...gggggggggg..."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gg..........."
     "...gggggggggg..."
     "...gggggggggg..."
     "................"
     "................"},
    {"YORORGMARK4", 16, 16, ". FFFFFF o 806000",
     "................"
     "................"
     "...oooooooooo..."
     "...oooooooooo..."
     "...oo......oo..."
     "...oo......oo..."
     "...oo......oo..."
     "...oooooooooo..."
     "...oo..........."
     "...oo..........."
     "...oo..........."
     "...oo..........."
     "...oo..........."
     "...oo..........."
     "................"
     "................"},
};

void RegisterMarks() {
    // A function-local static runs its initialiser once, so the images are registered a single
    // time however many of these forms are made.
    static const bool kDone = [] {
        platform::RegisterNamedImages(std::span<const platform::TNamedImage>(kMarks));
        return true;
    }();
    (void)kDone;
}

// Clears before adding, so the query holds just the given statement.
void SetLines(dbengine::TBVXQuery& Query, const TStatementLines& Lines) {
    Query.SQL().Clear();
    for (const std::string& Line : Lines) Query.SQL().Add(Line);
}

std::u16string Wide(const std::string& Text) {
    return platform::MultiByteToWide(platform::CP_ACP, Text);
}

// Column text Index of Item ("" when it has none).
std::u16string Column(const TElTreeItem* Item, size_t Index) {
    // Items can carry fewer texts than the tree has columns, as the top root does, so the index is
    // checked here and callers need not do it.
    return Index < Item->ColumnText().size() ? Item->ColumnText()[Index] : std::u16string();
}

// A text as an integer; Otherwise when it is not a number.
int32_t AsInteger(const std::u16string& Text, int32_t Otherwise) {
    const std::string Narrow = platform::WideToMultiByte(platform::CP_ACP, Text);
    // An empty text, such as a missing sequence, takes the fallback without a parse.
    if (Narrow.empty()) return Otherwise;
    size_t End = 0;
    try {
        const long long Value = std::stoll(Narrow, &End);
        // The whole text has to be the number: "12a" stops at position 2 of 3 and gives Otherwise.
        // So does "3000000000", which parses but does not fit in 32 bits.
        if (End != Narrow.size() || Value < INT32_MIN || Value > INT32_MAX) return Otherwise;
        return static_cast<int32_t>(Value);
    } catch (const std::exception&) {
        // stoll throws when there is no number at the start or when it does not fit in a long
        // long.
        return Otherwise;
    }
}

int32_t IdOf(const TElTreeItem* Item) {
    // The tag holds the row's _ID. The root of the book tree carries -1, which is no row.
    return static_cast<int32_t>(Item->Tag());
}

platform::TMenuItem* MakeMenuItem(platform::TPopupMenu* Menu, const std::u16string& Caption,
                                  int32_t Tag) {
    // The menu is the item's owner, so the item is freed with it.
    auto* Item = new platform::TMenuItem(Menu);
    Item->SetCaption(Caption);
    Item->SetTag(Tag);
    Menu->Items().Add(Item);
    return Item;
}

// Adds an item under Parent for each row of Rows not Seen before (links
// that loop show an entry once), with its fixed mark (none at level 1),
// sequence and code; the items added, in row order.
std::vector<platform::TElTreeItem*> AddRows(platform::TElTree& Tree, platform::TDataSet& Rows,
                                            platform::TElTreeItem* Parent, int32_t EditLevel,
                                            std::set<int32_t>& Seen) {
    std::vector<platform::TElTreeItem*> Added;
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        const int32_t ID = Rows.FieldByName("_ID")->AsInteger();
        // Insert reports false for an ID met earlier in the same fill. Skipping it is also what
        // ends the descent when links form a loop.
        if (!Seen.insert(ID).second) continue;
        platform::TElTreeItem* Item =
            Tree.Items().AddChild(Parent, Wide(Rows.FieldByName("_Title")->AsString()));
        Item->SetTag(ID);
        // Column text 0 belongs to header section 1, since section 0 is the title: 0 is the fixed
        // mark, 1 the sequence, 2 the code. The fourth text has no section. At edit level 1 every
        // entry counts as not fixed and can be dragged.
        Item->ColumnText() = {EditLevel == 1 ? u"N" : Wide(Rows.FieldByName("_Fixed")->AsString()),
                              Wide(Rows.FieldByName("_Sequence")->AsString()),
                              Wide(Rows.FieldByName("_Code")->AsString()), u"N"};
        Added.push_back(Item);
    }
    return Added;
}

}  // namespace

TyorOrganiseTreeForm::TyorOrganiseTreeForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorOrganiseTreeForm");
    SetCaption(u"Organise Tree");
    SetBounds(0, 0, 900, 420);
    CloseOnEscape(*this);
    // The images must be registered before AddNamed asks for them by name.
    RegisterMarks();
    Indicators = new platform::TImageList(this);
    Indicators->SetWidth(16);
    Indicators->SetHeight(16);
    // Added in order, so that an image's index in the list is the mark's number, as ShowFixed uses
    // it.
    for (int i = 0; i < 5; ++i)
        Indicators->AddNamed("YORORGMARK" + std::to_string(i), platform::clNone);

    pgPopup = new platform::TPopupMenu(this);
    MakeMenuItem(pgPopup, u"Expand", 0)->OnClick = [this](platform::TObject*) {
        ExpandOrCollapse(true);
    };
    MakeMenuItem(pgPopup, u"Collapse", 0)->OnClick = [this](platform::TObject*) {
        ExpandOrCollapse(false);
    };
    Directions = new platform::TPopupMenu(this);
    // This menu is opened by DragDropped alone, at the place of the drop.
    Directions->SetAutoPopup(false);
    // The tags are the directions handed to AsAChild1Click: -1 above the target, 1 below it, 0 as
    // its child.
    Above1 = MakeMenuItem(Directions, u"Above", -1);
    Below1 = MakeMenuItem(Directions, u"Below", 1);
    AsAChild1 = MakeMenuItem(Directions, u"As A Child", 0);
    for (platform::TMenuItem* Item : {Above1, Below1, AsAChild1})
        Item->OnClick = [this, Item](platform::TObject*) { AsAChild1Click(Item->Tag()); };

    // The trees are built alike in one loop; their place in it, 0 to 2, is their level.
    const char* Names[] = {"bkList", "chList", "pgList"};
    TElTree** Trees[] = {&bkList, &chList, &pgList};
    for (int32_t t = 0; t < 3; ++t) {
        auto* Tree = new TElTree(this);
        Tree->SetName(Names[t]);
        // The tag is the level: FillTree fills the trees in the same order, ShowFixed picks the
        // root's mark by it and ShowLevelAt the word in the status bar.
        Tree->SetTag(t);
        Tree->SetParent(this);
        Tree->SetShowColumns(true);
        Tree->HeaderSections() = {{u"Title", 180, false},
                                  {u"Fixed", 20, true},
                                  {u"Seq", 34, false},
                                  {u"Code", 60, false}};
        Tree->SetDragAllowed(true);
        Tree->SetHideSelection(false);
        Tree->SetPopupMenu(pgPopup);
        Tree->OnStartDrag = [this, Tree](platform::TObject*, int32_t X, int32_t Y) {
            StartingDrag(*Tree, X, Y);
        };
        Tree->OnDragOver = [this, Tree](platform::TObject*, platform::TObject* Source, int32_t X,
                                        int32_t Y, platform::TDragState, bool& Accept) {
            CheckDragAllowed(*Tree, Source, X, Y, Accept);
        };
        Tree->OnDragDrop = [this, Tree](platform::TObject*, platform::TObject* Source, int32_t X,
                                        int32_t Y) { DragDropped(*Tree, Source, X, Y); };
        Tree->OnEndDrag = [this](platform::TObject*, platform::TObject*, int32_t, int32_t) {
            EndingDrag();
        };
        Tree->OnItemDraw = [this, Tree](platform::TObject*, TElTreeItem* Item,
                                        platform::TCanvas& Canvas, const platform::TRect& Rect,
                                        int32_t Section) {
            ShowFixed(*Tree, Item, Canvas, Rect, Section);
        };
        // Siblings are ordered by sequence as a number, so "10" comes after "9", which a
        // comparison of texts would reverse. A sequence that is no number counts as 0.
        Tree->OnCompareItems = [](platform::TObject*, TElTreeItem* A, TElTreeItem* B,
                                  int32_t& Res) {
            const int32_t a = AsInteger(Column(A, 1), 0);
            const int32_t b = AsInteger(Column(B, 1), 0);
            Res = a < b ? -1 : a > b ? 1 : 0;
        };
        Tree->OnEnter = [this, Tree](platform::TObject*) { ShowLevelAt(*Tree); };
        Tree->OnExit = [this](platform::TObject*) { StatusBar1->Panels(2).SetText(u""); };
        *Trees[t] = Tree;
    }
    StatusBar1 = new platform::TStatusBar(this);
    StatusBar1->SetName("StatusBar1");
    StatusBar1->SetParent(this);
    // The handlers address the panels by index: 0 the level shown, 1 and 3 fixed captions, 2 the
    // dragged title, 4 the title under the pointer. A panel put in between would shift them.
    StatusBar1->AddPanel(260);
    StatusBar1->AddPanel(60).SetText(u"Dragging");
    StatusBar1->AddPanel(260);
    StatusBar1->AddPanel(50).SetText(u"Over");
    StatusBar1->AddPanel(260);
    CentreOnWorkArea(*this);
    // Earlier calls of Resize returned at once because the status bar did not exist yet, so the
    // layout is done here.
    Resize();

    bkInfo = new dbengine::TBVXQuery(this);
    chInfo = new dbengine::TBVXQuery(this);
    pgInfo = new dbengine::TBVXQuery(this);
    Updater = new dbengine::TBVXQuery(this);
    UpALevel = new dbengine::TBVXQuery(this);
    SetLines(*bkInfo, OrganiseBooksLines());
    SetLines(*chInfo, OrganiseChaptersLines());
    SetLines(*pgInfo, OrganisePagesLines());
    SetLines(*Updater, UpdaterLines());
    SetLines(*UpALevel, UpALevelLines());

    // One bitmap is kept for all marks; ShowFixed loads the mark it needs into it for each cell it
    // draws.
    FMark = platform::GraphicsBackend().CreateBitmap();
    FMark->SetSize(16, 16);
}

TyorOrganiseTreeForm::~TyorOrganiseTreeForm() {
    // Stops a timer still running, as it is tied to this form's window.
    SetExpander(false);
}

void TyorOrganiseTreeForm::SetUp(int32_t EditLevel, dbengine::TBVXDatabase& Database) {
    // Must be set before the fill below, because AddRows decides the fixed marks by it.
    FEditLevel = EditLevel;
    FDragAllowed = false;
    for (dbengine::TBVXQuery* Query : {bkInfo, chInfo, pgInfo, Updater, UpALevel}) {
        Query->SetSessionName(Database.SessionName());
        Query->SetDatabaseName(Database.DatabaseName());
    }
    Updater->Prepare();
    // Only the books are loaded here, from link 0. The chapter and page trees are filled when an
    // entry is dropped on them.
    FillTree(0, 0, nullptr);
}

TElTree* TyorOrganiseTreeForm::TreeOf(platform::TObject* Sender) const {
    // A drag can come from any object; one that is none of the three trees gives nullptr, and
    // CheckDragAllowed then refuses it.
    for (TElTree* Tree : {bkList, chList, pgList})
        if (Sender == Tree) return Tree;
    return nullptr;
}

// Rebuilds one tree: a root for the entry it was opened from, then the rows linked to Parent, then
// everything below them. Level picks both the tree and its statement. Without RootSource the root
// stands for the whole system.
void TyorOrganiseTreeForm::FillTree(int32_t Level, int32_t Parent, TElTreeItem* RootSource) {
    TElTree& Tree = Level == 0 ? *bkList : Level == 1 ? *chList : *pgList;
    dbengine::TBVXQuery& Statement = Level == 0 ? *bkInfo : Level == 1 ? *chInfo : *pgInfo;
    platform::TElTreeItems& Items = Tree.Items();
    Items.BeginUpdate();
    // Closed first so that the new link value is used when the query opens again.
    Statement.Close();
    SetParamValues(Statement, "_Link", platform::Variant(Parent));
    Statement.Open();
    // Clearing the tree ends its items, so pointers from a drag into this tree are dropped
    // beforehand.
    if (&Tree == FDraggedTree) FDragged = nullptr;
    if (FDropTarget && FOverTree == &Tree) FDropTarget = nullptr;
    Items.Clear();
    TElTreeItem* Root = Items.AddItem(nullptr);
    if (RootSource) {
        // The root takes over the tag of the entry it stands for, so a child moved directly under
        // it is written with that entry's ID as its link.
        Root->SetText(RootSource->Text());
        Root->SetTag(RootSource->Tag());
        Root->ColumnText() = RootSource->ColumnText();
    } else {
        Root->SetText(u"Yorvane System");
        // -1 marks a root without a row. CheckDragAllowed refuses it as a target within the tree,
        // while WriteItem and MoveUpALevel turn it into link 0.
        Root->SetTag(-1);
        // The list must not be empty, because ShowFixed draws no mark for an item without column
        // texts.
        Root->ColumnText() = {u"-1", u""};
    }
    // An entry linked (through others) to itself would be met again: each
    // entry shows once.
    std::set<int32_t> Seen;
    // The rows are gathered and the query is closed before the descent, so no result set of this
    // statement is open while FillBelow runs.
    const std::vector<TElTreeItem*> Rows = AddRows(Tree, Statement, Root, FEditLevel, Seen);
    Statement.Close();
    for (TElTreeItem* Item : Rows) FillBelow(Tree, Statement, Item, Seen);
    // Sorted once, after all levels are in, rather than after each insertion.
    Tree.Sort(true);
    Root->Expand(false);
    Items.EndUpdate();
}

void TyorOrganiseTreeForm::FillBelow(TElTree& Tree, dbengine::TBVXQuery& Statement,
                                     TElTreeItem* Item, std::set<int32_t>& Seen) {
    // Each level on a query of its own over the same statement.
    dbengine::TBVXQuery Query(nullptr);
    // Only session, database and SQL text are taken from Statement. A shared query would lose its
    // rows at each step down.
    Query.SetSessionName(Statement.SessionName());
    Query.SetDatabaseName(Statement.DatabaseName());
    Query.SQL().Assign(&Statement.SQL());
    SetParamValues(Query, "_Link", platform::Variant(IdOf(Item)));
    Query.Open();
    const std::vector<TElTreeItem*> Rows = AddRows(Tree, Query, Item, FEditLevel, Seen);
    Query.Close();
    // The recursion ends at an entry with no rows linked to it, or with none that Seen lets
    // through.
    for (TElTreeItem* Child : Rows) FillBelow(Tree, Statement, Child, Seen);
}

void TyorOrganiseTreeForm::StartingDrag(TElTree& Tree, int32_t X, int32_t Y) {
    FDropTarget = nullptr;
    // Nothing under the pointer gives nullptr, and the drag is then not allowed.
    TElTreeItem* Item = Tree.GetItemAt(X, Y);
    // Roots and fixed entries stay where they are.
    FDragAllowed = Item && Column(Item, 0) != u"Y" && Item->Parent() != nullptr;
    // Kept even when the entry may not move, so users of FDragged also have to look at
    // FDragAllowed.
    FDragged = Item;
    FDraggedTree = &Tree;
    if (FDragAllowed) StatusBar1->Panels(2).SetText(Item->Text());
}

void TyorOrganiseTreeForm::CheckDragAllowed(TElTree& Tree, platform::TObject* Source, int32_t X,
                                            int32_t Y, bool& Accept) {
    Accept = false;
    // Remembered for the timer, which has no coordinates of its own and works on the last item and
    // tree seen here.
    FDropTarget = Tree.GetItemAt(X, Y);
    FOverTree = &Tree;
    // The timer runs only over a collapsed entry with children. Repeated calls do not restart it,
    // so small movements do not put off the expansion.
    if (FDropTarget) SetExpander(!FDropTarget->Expanded() && FDropTarget->HasChildren());
    TElTree* From = TreeOf(Source);
    if (!From) return;
    if (From == &Tree) {
        if (FDropTarget) {
            // An entry cannot go onto itself or below itself, which would cut its branch loose
            // from the tree. The root with tag -1 is no target either, and a fixed entry takes a
            // drop only when it already has children.
            Accept = FDragAllowed && FDragged && FDropTarget != FDragged &&
                     !FDropTarget->IsUnder(FDragged) && IdOf(FDropTarget) >= 0 &&
                     (Column(FDropTarget, 0) == u"N" || FDropTarget->HasChildren());
            StatusBar1->Panels(4).SetText(FDropTarget->Text());
            return;
        }
        StatusBar1->Panels(4).SetText(u"");
        // Reached only with no item under the pointer. In a tree 300 pixels high, Y from 0 to 14
        // scrolls up and from 285 down, one step for each drag-over event.
        if (Y < kScrollBand)
            Tree.ScrollBy(-1);
        else if (Y >= Tree.ClientHeight() - kScrollBand)
            Tree.ScrollBy(1);
        return;
    }
    // From a tree to the next lower one the drag opens the selected entry instead of moving it.
    // That is why a fixed entry is accepted here: FDragAllowed is not asked.
    if ((From == chList && &Tree == pgList) || (From == bkList && &Tree == chList)) {
        Accept = From->Selected() != nullptr;
        return;
    }
    // In the other direction the entry really moves, so FDragAllowed counts again. It goes one
    // level at a time: a page to the chapters, a chapter to the books.
    if (FDragAllowed && FDragged && FDropTarget &&
        ((From == pgList && &Tree == chList) || (From == chList && &Tree == bkList)))
        Accept = true;
}

void TyorOrganiseTreeForm::DragDropped(TElTree& Tree, platform::TObject* Source, int32_t X,
                                       int32_t Y) {
    TElTree* From = TreeOf(Source);
    TElTreeItem* Target = Tree.GetItemAt(X, Y);
    if (From == &Tree) {
        if (!Target || !FDragged) return;
        // The move is put aside in fields of its own, since it is carried out only when a
        // direction is picked in the menu and AsAChild1Click runs.
        FMoveSource = FDragged;
        FMoveTarget = Target;
        FMoveTree = &Tree;
        // A root has no parent to stand above or below in.
        const bool Root = Target->Parent() == nullptr;
        // On a root the choice "As A Child" is left, and its new entry goes under the root.
        Above1->SetEnabled(!Root);
        Below1->SetEnabled(!Root);
        const platform::TPoint At = Tree.ClientToScreen({X, Y});
        Directions->Popup(At.X, At.Y);
        return;
    }
    if (From == bkList && &Tree == chList) {
        // Fills the lower tree from the selected entry, which also becomes its root. Nothing is
        // written to the database.
        if (TElTreeItem* Book = bkList->Selected()) FillTree(1, IdOf(Book), Book);
        return;
    }
    if (From == chList && &Tree == pgList) {
        if (TElTreeItem* Chapter = chList->Selected()) FillTree(2, IdOf(Chapter), Chapter);
        return;
    }
    // What is left is a drop on a higher tree, since CheckDragAllowed accepts no other pairing.
    if (Target && FDragged) MoveUpALevel(FDragged, Tree, Target);
}

void TyorOrganiseTreeForm::AsAChild1Click(int32_t Direction) {
    TElTreeItem* Source = FMoveSource;
    TElTreeItem* Target = FMoveTarget;
    TElTree* Tree = FMoveTree;
    // The fields are emptied before any work, so one drop leads to one move at most.
    FMoveSource = FMoveTarget = nullptr;
    FMoveTree = nullptr;
    // Checked again because this is also reached without the test for a drop. Moving an entry
    // below itself must never get to MoveTo.
    if (!Source || !Target || !Tree || Source == Target || Target->IsUnder(Source)) return;
    platform::TElTreeItems& Items = Tree->Items();
    if (Direction == 0) {
        if (!Items.MoveTo(Source, Target)) return;
        // Makes sure that index 1 exists before the sequence is stored there.
        Source->ColumnText().resize(std::max<size_t>(Source->ColumnText().size(), 4));
        // The entry is already counted after the move, so as the third child it gets sequence 3.
        Source->ColumnText()[1] = Wide(std::to_string(Target->Count()));
        WriteItem(Source);
        Tree->Invalidate();
        return;
    }
    TElTreeItem* Parent = Target->Parent();
    // A root has no siblings, so there is no place above or below it.
    if (!Parent) return;
    int32_t Position = Target->Index() + (Direction > 0 ? 1 : 0);
    // The position counts the siblings without Source. For A, B, C, D with A put below C: 2 + 1 =
    // 3, less 1 because A stood before C, gives 2 and the order B, C, A, D.
    if (Source->Parent() == Parent && Source->Index() < Target->Index()) --Position;
    if (!Items.MoveTo(Source, Parent, Position)) return;
    for (int32_t i = 0; i < Parent->Count(); ++i) {
        TElTreeItem* Child = Parent->Child(i);
        // Sequences count from 1, so the child at index 0 gets "1".
        const std::u16string Sequence = Wide(std::to_string(i + 1));
        Child->ColumnText().resize(std::max<size_t>(Child->ColumnText().size(), 4));
        if (Child->ColumnText()[1] == Sequence) continue;
        Child->ColumnText()[1] = Sequence;
        WriteItem(Child);
    }
    Tree->Invalidate();
}

// Writes the entry's place as the tree shows it now. Callers therefore move the item and set its
// sequence text first.
void TyorOrganiseTreeForm::WriteItem(TElTreeItem* Item) {
    const TElTreeItem* Parent = Item->Parent();
    // Entries under the root with tag -1 are stored with link 0, the value SetUp loads the books
    // by.
    const int32_t Link = Parent && IdOf(Parent) >= 0 ? IdOf(Parent) : 0;
    Updater->Close();
    SetParamValues(*Updater, "ID", platform::Variant(IdOf(Item)));
    SetParamValues(*Updater, "Link", platform::Variant(Link));
    SetParamValues(*Updater, "Sort", platform::Variant(AsInteger(Column(Item, 1), INT32_MAX)));
    Updater->ExecSQL();
}

void TyorOrganiseTreeForm::MoveUpALevel(TElTreeItem* Source, TElTree& Higher, TElTreeItem* Target) {
    TElTree* Lower = FDraggedTree;
    if (!Lower) return;
    if (!Source->Parent()) {
        // The lower tree's root stands for an item of the higher tree.
        TElTreeItem* Same = nullptr;
        for (int32_t i = 0; i < Higher.Items().Count() && !Same; ++i)
            if (Higher.Items().Item(i)->Tag() == Source->Tag()) Same = Higher.Items().Item(i);
        if (Same) {
            FMoveSource = Same;
            FMoveTarget = Target;
            FMoveTree = &Higher;
            AsAChild1Click(0);
        }
    } else {
        UpALevel->Close();
        SetParamValues(*UpALevel, "ID", platform::Variant(IdOf(Source)));
        // The root's -1 becomes 0, the same top link that WriteItem stores.
        SetParamValues(*UpALevel, "Link", platform::Variant(std::max(0, IdOf(Target))));
        UpALevel->ExecSQL();
    }
    // Pointers to the entry, or to anything below it, are dropped before DeleteItem removes the
    // branch.
    if (FDragged == Source) FDragged = nullptr;
    if (FDropTarget == Source || (FDropTarget && FDropTarget->IsUnder(Source)))
        FDropTarget = nullptr;
    Lower->Items().DeleteItem(Source);
}

void TyorOrganiseTreeForm::SetExpander(bool Running) {
    // Called on each drag over an item, so an unchanged state has to return early; setting the
    // timer again would start its interval anew.
    if (Running == FExpanderRunning) return;
    FExpanderRunning = Running;
    // The timer belongs to the window, so without a handle there is none to set or stop.
    if (!HandleAllocated()) return;
    if (Running)
        platform::SetTimer(*this, kNodeExpanderTimer, kNodeExpanderInterval);
    else
        platform::KillTimer(*this, kNodeExpanderTimer);
}

void TyorOrganiseTreeForm::Resize() {
    platform::TForm::Resize();
    if (!StatusBar1) return;  // still being made
    constexpr int32_t kGap = 4;
    constexpr int32_t kStatusHeight = 24;
    // The three widths share what the gaps leave: a client width of 900 gives (900 - 24 + 6) / 3 =
    // 294, with the trees starting at 4, 302 and 600. The lower limit of 1 keeps a tiny window
    // from giving negative sizes.
    const int32_t TreeWidth = std::max(1, (ClientWidth() - 6 * kGap + 6) / 3);
    const int32_t TreeHeight = std::max(1, ClientHeight() - kStatusHeight - 2 * kGap);
    TElTree* Trees[] = {bkList, chList, pgList};
    for (int32_t t = 0; t < 3; ++t)
        Trees[t]->SetBounds(kGap + t * (TreeWidth + kGap), kGap, TreeWidth, TreeHeight);
    StatusBar1->SetBounds(0, ClientHeight() - kStatusHeight, ClientWidth(), kStatusHeight);
}

void TyorOrganiseTreeForm::WndProc(platform::TMessage& Message) {
    // Only this form's own timer is taken; timers with another number go on to the base class.
    if (Message.Msg == platform::WM_TIMER && Message.WParam == kNodeExpanderTimer) {
        NodeExpanderTimer();
        return;
    }
    platform::TForm::WndProc(Message);
}

void TyorOrganiseTreeForm::NodeExpanderTimer() {
    // Stopped first, so each start gives one tick. The next drag over a collapsed entry starts it
    // again.
    SetExpander(false);
    // The item under the pointer as the last drag over saw it.
    if (!platform::TDragManager::Active() || !FOverTree || !FDropTarget) return;
    // The pointer may have gone to another control since the last drag over, and then nothing is
    // expanded.
    if (platform::TDragManager::Target() != FOverTree) return;
    // The timer may have been started over another entry than the one remembered now, so the
    // conditions are tested again.
    if (FDropTarget->Expanded() || !FDropTarget->HasChildren()) return;
    FDropTarget->Expand(false);
    FDropTarget->SetParentStyle(false);
    // Italic is the sign of an entry opened by the drag. EndingDrag finds such entries by it, so
    // italic must not be used for anything else in these trees.
    FDropTarget->SetItalic(true);
}

void TyorOrganiseTreeForm::EndingDrag() {
    FDragAllowed = false;
    SetExpander(false);
    for (TElTree* Tree : {bkList, chList, pgList}) {
        for (int32_t i = 0; i < Tree->Items().Count(); ++i) {
            TElTreeItem* Item = Tree->Items().Item(i);
            // Entries the user opened are not italic and stay open; only those opened by the timer
            // are closed again.
            if (!Item->Italic()) continue;
            Item->Collapse(false);
            Item->SetItalic(false);
            // A bold entry keeps a style of its own; the others go back to the tree's style.
            if (!Item->Bold()) Item->SetParentStyle(true);
        }
    }
    StatusBar1->Panels(2).SetText(u"");
    StatusBar1->Panels(4).SetText(u"");
}

void TyorOrganiseTreeForm::ShowFixed(TElTree& Tree, TElTreeItem* Item, platform::TCanvas& Canvas,
                                     const platform::TRect& Rect, int32_t Section) {
    // Section 1 is the "Fixed" column, whose text is column text 0.
    if (Item->ColumnText().empty() || Section != 1) return;
    int32_t Mark = Column(Item, 0) == u"Y" ? 1 : 0;
    // A root shows its tree's mark in place of a fixed mark: 2 for books, 3 for chapters, 4 for
    // pages.
    if (!Item->Parent()) Mark = 2 + Tree.Tag();
    // The mark ANDed into the cell, centred at its top.
    Indicators->GetBitmap(Mark, *FMark);
    // Centred across the cell: a cell 20 wide leaves 4 pixels, so the mark starts 2 from its left
    // edge.
    const int32_t Left = Rect.Left + (Rect.Width() - 16) / 2;
    for (int32_t y = 0; y < 16 && Rect.Top + y < Rect.Bottom; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const platform::TColor Under = Canvas.Pixel(Left + x, Rect.Top + y);
            if (Under == platform::clNone) continue;
            // White in the mark (FFFFFF) leaves the cell's pixel as it was, so a selected row's
            // colour shows through; on a white cell the mark appears in its own colour.
            Canvas.SetPixel(Left + x, Rect.Top + y, (Under & FMark->Pixel(x, y)) & 0xFFFFFF);
        }
}

void TyorOrganiseTreeForm::ShowLevelAt(TElTree& Tree) {
    StatusBar1->Panels(0).SetText(u"");
    if (Tree.Items().Count() == 0) return;
    const char16_t* Level = Tree.Tag() == 0   ? u"Book: "
                            : Tree.Tag() == 1 ? u"Chapter: "
                                              : u"Page: ";
    // Item 0 is the root that FillTree adds first, so the panel names what the tree was opened
    // from, for example "Book: Yorvane System".
    StatusBar1->Panels(0).SetText(Level + Tree.Items().Item(0)->Text());
}

void TyorOrganiseTreeForm::ExpandOrCollapse(bool Expand) {
    for (TElTree* Tree : {pgList, chList, bkList}) {
        // One menu serves all three trees, so the focus tells which is meant. With none focused
        // nothing happens.
        if (!Tree->Focused()) continue;
        if (Expand)
            Tree->FullExpand();
        else
            Tree->FullCollapse();
        return;
    }
}

}  // namespace help
