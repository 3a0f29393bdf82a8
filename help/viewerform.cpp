// The help window's frame and reading side.
#include "help/viewerform.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "help/contentstree.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/treeimages.h"
#include "help/viewerparts.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formbuild.h"
#include "richtext/model/pagesetup.h"

namespace help {

using viewer::CancelInsert;
using viewer::IntOf;
using viewer::NewMenuItem;
using viewer::TextOf;
using viewer::Wide;

namespace {

// The separator of the title path (character 187).
constexpr const char* kTitleSeparator = " \xBB ";
// Index of the contents table that matches FindKey's value against `_Link`, the parent's ID.
// EntryHasChildren and LoadChildren select it to ask whether an entry is anyone's parent.
constexpr const char* kLinkIndex = "ByLink";
constexpr int32_t kTitleHeight = 24;
constexpr int32_t kCtrlHeight = 34;
constexpr int32_t kSplitterHeight = 4;
constexpr int32_t kButtonWidth = 90;
constexpr int32_t kButtonHeight = 26;

// Makes a button at a provisional place; ArrangeControls gives it its real one. The Tag matters:
// on a layer button it is the layer number that ShowSelectedPage reads back, on HowTo it marks the
// how-to state.
controls::TzuvButton* NewButton(platform::TWinControl* Parent, const char* Name,
                                const std::u16string& Caption, int32_t Tag) {
    auto* Button = platform::MakeControl<controls::TzuvButton>(Parent, Name, 0, 4, kButtonWidth,
                                                               kButtonHeight);
    Button->SetCaption(Caption);
    Button->SetTag(Tag);
    return Button;
}

// The number of rows of an open dataset; the position is kept.
int32_t RowCount(platform::TDataSet& DataSet) {
    if (!DataSet.Active()) return 0;
    const int32_t Count = DataSet.RecordCount();
    // A negative count is taken as "not known", and the rows are then counted by walking them. The
    // walk ends past the last row, so the bookmark is needed: ShowContext reads `_Page` from the
    // current row straight after asking for the count.
    if (Count >= 0) return Count;
    const platform::TBookmark Mark = DataSet.GetBookmark();
    int32_t Rows = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) ++Rows;
    if (!Mark.empty()) DataSet.GotoBookmark(Mark);
    return Rows;
}

}  // namespace

// Builds the window in code. ViewPage is made after the panels and buttons that ArrangeControls
// uses without a test, so ArrangeControls can take a non-null ViewPage as the sign that those
// exist. Keep that order when adding a control to the layout.
TzuvYORVForm::TzuvYORVForm(platform::TComponent* owner) : platform::TForm(owner), Data(this) {
    using namespace platform;
    SetName("zuvYORVForm");
    SetBounds(0, 0, VIEWER_CLIENT_WIDTH, VIEWER_CLIENT_HEIGHT);
    SetColor(VIEWER_COLOR);
    Font().SetName("Arial");
    Font().SetHeight(-12);
    SetShowHint(true);
    SetKeyPreview(true);

    LRXAddict = new richtext::TLRXAddict(this);
    LRXAddict->SetName("LRXAddict");
    tvImages = new TImageList(this);
    tvImages->SetName("tvImages");
    LoadTreeImages(*tvImages);

    // Hidden at first, as is its splitter; ShowNavigatorClick switches the two together.
    // FNavHeight, not the panel's own height, is what the layout goes by.
    NavPanel = MakeControl<TPanel>(this, "NavPanel", 0, 0, VIEWER_CLIENT_WIDTH, FNavHeight);
    NavPanel->SetBevelOuter(TPanelBevel::bvNone);
    NavPanel->SetColor(VIEWER_COLOR);
    NavPanel->SetVisible(false);
    ToC = MakeControl<TElTree>(this, NavPanel, "ToC", 0, 0, 300, FNavHeight);
    ToC->SetTabStop(true);
    ToC->SetHint(u"Double click to expand/collapse. Single click to select. Right click for menu.");
    ToC->SetImages(tvImages);
    ToC->SetLineHeight(17);
    ToC->SetShowRootButtons(true);
    ToC->SetShowButtons(false);
    ToC->SetShowLines(true);
    ToC->SetFocusedSelectColor(clYellow);
    ToC->SetFocusedSelectTextColor(clBlue);
    ToC->SetHideSelection(true);
    ToC->SetBorderStyle(TBorderStyle::bsSingle);
    // What a person's click or key reads from the help database, a damaged
    // one included, ends in the database's message, not past the window.
    ToC->OnAfterSelectionChange = [this](TObject* S) {
        viewer::Guarded([&] { ToCAfterSelectionChange(S); });
    };
    ToC->OnItemExpand = [this](TObject* S, TElTreeItem* I) { ToCItemExpand(S, I); };
    ToC->OnItemCollapse = [this](TObject* S, TElTreeItem* I) { ToCItemCollapse(S, I); };
    // ToC->Sort in BuildPathTree gets its order from this handler, which compares the sort texts
    // kept in the items' first column.
    ToC->OnCompareItems = [this](TObject* S, TElTreeItem* A, TElTreeItem* B, int32_t& R) {
        ToCCompareItems(S, A, B, R);
    };
    NavSplitter = new TSplitter(this);
    NavSplitter->SetName("NavSplitter");
    NavSplitter->SetParent(this);
    NavSplitter->SetHorizontal(true);
    NavSplitter->SetControl(NavPanel);
    NavSplitter->SetVisible(false);
    NavSplitter->OnMoved = [this](TObject*) {
        // The dragged height has to be stored before the layout runs, since ArrangeControls sets
        // the panel to FNavHeight and would otherwise put it back to its old size.
        FNavHeight = NavPanel->Height();
        ArrangeControls();
    };

    TitlePanel = MakeControl<TPanel>(this, "TitlePanel", 0, 0, VIEWER_CLIENT_WIDTH, kTitleHeight);
    TitlePanel->SetBevelOuter(TPanelBevel::bvNone);
    TitlePanel->SetColor(VIEWER_COLOR);
    TitlePanel->SetAlignment(TAlignment::taLeftJustify);
    TitlePanel->Font().SetName("Arial");
    TitlePanel->Font().SetHeight(-14);
    TitlePanel->Font().SetColor(clBlue);
    TitlePanel->Font().SetStyle(TFontStyles{TFontStyle::fsBold});

    Ctrl = MakeControl<TPanel>(this, "Ctrl", 0, kTitleHeight, VIEWER_CLIENT_WIDTH, kCtrlHeight);
    Ctrl->SetBevelOuter(TPanelBevel::bvNone);
    Ctrl->SetColor(VIEWER_COLOR);
    hBack = NewButton(Ctrl, "hBack", u"Back", 0);
    hForward = NewButton(Ctrl, "hForward", u"Forward", 0);
    hBack->SetEnabled(false);
    hForward->SetEnabled(false);
    // The three tags are the layer numbers, 1 to 3 from developer to personal, and have to agree
    // with LayerButton.
    showAppHelp = NewButton(Ctrl, "showAppHelp", u"Developer", LAYER_DEVELOPER);
    showCpyHelp = NewButton(Ctrl, "showCpyHelp", u"Company", LAYER_COMPANY);
    showMyHelp = NewButton(Ctrl, "showMyHelp", u"Personal", LAYER_PERSONAL);
    // Square toggles outlined in grey in every state, lime green while down.
    for (controls::TzuvButton* Layer : {showAppHelp, showCpyHelp, showMyHelp}) {
        Layer->SetCornerRounding(0);
        for (controls::TzuvButtonStyle* Style :
             {&Layer->StyleUp(), &Layer->StyleOver(), &Layer->StyleDown()})
            Style->SetBorderColor(clGray);
        Layer->StyleDown().SetDirection(controls::TSMGradientDirection::fdNone);
        Layer->StyleDown().SetSolidColor(clLime);
        Layer->Features().SetSectionType(controls::TSectionTypes::stCBNone);
        Layer->Features().SetSectionWidth(15);
        Layer->OnClick = [this](TObject* S) { viewer::Guarded([&] { ShowSelectedPage(S); }); };
    }
    // One layer starts pressed because ShowPage loads the document of the first layer button that
    // is down; with none down it would show the title and no text.
    showAppHelp->SetDown(true);
    HowTo = NewButton(Ctrl, "HowTo", u"How to use help", 0);
    // ArrangeControls reads this button's width back instead of using kButtonWidth, so the 120 set
    // here is the width it keeps.
    HowTo->SetBounds(0, 4, 120, kButtonHeight);
    HowTo->OnClick = [this](TObject* S) { HowToClick(S); };
    DoActions = NewButton(Ctrl, "DoActions", u"Actions", 0);
    DoActions->OnClick = [this](TObject* S) { DoActionsClick(S); };

    ViewPage =
        MakeControl<richtext::TLXORichText>(this, "ViewPage", 0, 0, VIEWER_CLIENT_WIDTH, 400);
    ViewPage->SetTabStop(true);
    ViewPage->SetScrollBars(TScrollStyle::ssBoth);
    // The header can be null, in which case the page set-up is left as the control has it.
    if (richtext::TTextHeader* Header = ViewPage->Header()) viewer::UsePageSetUp(*Header);
    ViewPage->SetXOffset(144);
    ViewPage->SetYOffset(144);
    ViewPage->SetXBetween(144);
    ViewPage->SetYBetween(144);
    ViewPage->SetLayoutMode(richtext::TLXOLayoutMode::lxolayFullLayout);
    ViewPage->SetAutoZoom(richtext::TLXOAutoZoom::lxoAutoZoomWidth);
    ViewPage->SetPaperColor(clWhite);
    ViewPage->SetReadonly(true);
    {
        using richtext::TLXOEditOption;
        // A reference into the engine, so the Include calls below act on the view directly.
        richtext::TLXOEditOptions& Edit = ViewPage->GetEngine()->EditOptions;
        for (TLXOEditOption Option :
             {TLXOEditOption::lxoTableResizing, TLXOEditOption::lxoTableColumnResizing,
              TLXOEditOption::lxoTableRowResizing, TLXOEditOption::lxoClearAttrOnStyleChange,
              TLXOEditOption::lxoObjectMoving, TLXOEditOption::lxoObjectResizingWidth,
              TLXOEditOption::lxoObjectResizingHeight, TLXOEditOption::lxoObjectResizingKeepRatio,
              TLXOEditOption::lxoObjectSelecting, TLXOEditOption::lxoObjectDeletion,
              TLXOEditOption::lxoSpreadsheetCursorMovement, richtext::lxoAutoInsertRow,
              TLXOEditOption::lxoActivateUndo, TLXOEditOption::lxoActivateUndoHotkey,
              TLXOEditOption::lxoActivateRedo, TLXOEditOption::lxoActivateRedoHotkey,
              TLXOEditOption::lxoMoveCPOnPageUpDown, richtext::lxoAllowCreateTableInTable})
            Edit.Include(Option);
        ViewPage->GetEngine()->EditOptionsEx.Include(richtext::lxoKeepCellsWhenCombiningCells);
        // Unlike EditOptions above, this is a local copy: it has to be written back with
        // SetFormatOptions to take effect. The two option sets after it are handled the same way.
        richtext::TLXOFormatOptions Format = ViewPage->FormatOptions();
        Format.Include(richtext::TLXOFormatOption::lxoUseHyphenation);
        ViewPage->SetFormatOptions(Format);
        richtext::TLXOFormatOptionsEx FormatEx = ViewPage->FormatOptionsEx();
        for (auto Option : {richtext::TLXOFormatOptionEx::lxoDisableAutosizeTables,
                            richtext::TLXOFormatOptionEx::lxofIgnoreKeep,
                            richtext::TLXOFormatOptionEx::lxofIgnoreKeepN,
                            richtext::TLXOFormatOptionEx::lxofNewKeepNSupport})
            FormatEx.Include(Option);
        ViewPage->SetFormatOptionsEx(FormatEx);
        // The page paints through its own buffer, not the shared one.
        richtext::TLXOViewOptions View = ViewPage->ViewOptions();
        View.Include(richtext::TLXOViewOption::lxoTraditionalMisspellMarkers);
        View.Include(richtext::TLXOViewOption::lxoUseOwnDoubleBuffer);
        ViewPage->SetViewOptions(View);
    }

    TreePopup = new TPopupMenu(this);
    TreePopup->SetName("TreePopup");
    DisplayAll = NewMenuItem(this, TreePopup->Items(), "DisplayAll", u"Display all help items");
    ExpandAll1 = NewMenuItem(this, TreePopup->Items(), "ExpandAll1", u"Expand all loaded");
    CollapseAll1 = NewMenuItem(this, TreePopup->Items(), "CollapseAll1", u"Collapse all loaded");
    DisplayAll->OnClick = [this](TObject* S) { DisplayAllClick(S); };
    ExpandAll1->OnClick = [this](TObject* S) { ExpandAll1Click(S); };
    CollapseAll1->OnClick = [this](TObject* S) { CollapseAll1Click(S); };
    ToC->SetPopupMenu(TreePopup);

    ActionsPopup = new TPopupMenu(this);
    ActionsPopup->SetName("ActionsPopup");
    TMenuItem& Root = ActionsPopup->Items();
    ShowNavigator = NewMenuItem(this, Root, "ShowNavigator", u"Show Navigator");
    ShowNavigator->OnClick = [this](TObject* S) { ShowNavigatorClick(S); };
    ClearHistory = NewMenuItem(this, Root, "ClearHistory", u"Clear History");
    PrintPage = NewMenuItem(this, Root, "PrintPage", u"Print Page");
    N1 = NewMenuItem(this, Root, "N1", u"-");
    // Advanced and Management are submenus. ActionsPopupPopup shows or hides each as a whole, so a
    // command added below one of them follows its parent's visibility.
    Advanced = NewMenuItem(this, Root, "Advanced", u"Advanced");
    EditPage = NewMenuItem(this, *Advanced, "EditPage", u"Edit Page");
    Delete1 = NewMenuItem(this, *Advanced, "Delete1", u"Delete");
    EditTitle = NewMenuItem(this, *Advanced, "EditTitle", u"Edit Title");
    Print1 = NewMenuItem(this, *Advanced, "Print1", u"Print");
    Management = NewMenuItem(this, Root, "Management", u"Management");
    Insert1 = NewMenuItem(this, *Management, "Insert1", u"Insert");
    InsertBook = NewMenuItem(this, *Insert1, "InsertBook", u"Book");
    InsertChapter = NewMenuItem(this, *Insert1, "InsertChapter", u"Chapter");
    InsertPage = NewMenuItem(this, *Insert1, "InsertPage", u"Page");
    ChangePageOrder = NewMenuItem(this, *Management, "ChangePageOrder", u"Change Page Order");
    AmendCode = NewMenuItem(this, *Management, "AmendCode", u"Amend Code");
    AmendBook = NewMenuItem(this, *AmendCode, "AmendBook", u"Book");
    AmendChapter = NewMenuItem(this, *AmendCode, "AmendChapter", u"Chapter");
    AmendPage = NewMenuItem(this, *AmendCode, "AmendPage", u"Page");
    TidyUp = NewMenuItem(this, *Management, "TidyUp", u"Tidy Up");
    ActionsPopup->OnPopup = [this](TObject* S) { ActionsPopupPopup(S); };
    WireEntryCommands();

    // As the form resource's loading ends: the buttons paint from here on.
    for (controls::TzuvButton* Button :
         {hBack, hForward, showAppHelp, showCpyHelp, showMyHelp, HowTo, DoActions}) {
        Button->BeginLoad();
        Button->EndLoad();
    }
    CreateSearchPanel();
    CreateEditButtons();
    CreateLinkControls();
    // Starts the window in the state of "no page": empty text, empty title and all three layers
    // struck out. The layout comes last and gives the buttons their first real positions.
    ClearPage();
    ArrangeControls();
}

// The handlers capture the form. The tree outlives this body, so an event it raised while being
// torn down would otherwise run on a form whose members are already gone.
TzuvYORVForm::~TzuvYORVForm() {
    ToC->OnAfterSelectionChange = nullptr;
    ToC->OnItemExpand = nullptr;
    ToC->OnItemCollapse = nullptr;
}

// The timer belongs to the window handle, so it is set whenever the window is created, and only
// after the base class has created it.
void TzuvYORVForm::CreateWnd() {
    platform::TForm::CreateWnd();
    platform::SetTimer(*this, ANIMATOR_TIMER, ANIMATOR_INTERVAL);
}

// Handles the form's two timers itself and returns; other messages, timers with another number
// included, go on to the base class.
void TzuvYORVForm::WndProc(platform::TMessage& message) {
    if (message.Msg == platform::WM_TIMER && message.WParam == ANIMATOR_TIMER) {
        // The timer stops, the page repaints (moving pictures) and the timer
        // starts again.
        platform::KillTimer(*this, ANIMATOR_TIMER);
        ViewPage->Invalidate();
        platform::SetTimer(*this, ANIMATOR_TIMER, ANIMATOR_INTERVAL);
        return;
    }
    if (message.Msg == platform::WM_TIMER && message.WParam == ROH_TIMER) {
        rohTimerTimer(this);
        return;
    }
    platform::TForm::WndProc(message);
}

// Takes the check off EditPage and folds the search results, so that neither state is carried over
// if the window is shown again.
void TzuvYORVForm::DoClose() {
    EditPage->SetChecked(false);
    CollapseSearchResults();
}

void TzuvYORVForm::Resize() {
    platform::TForm::Resize();
    FormResize(this);
}

void TzuvYORVForm::FormResize(platform::TObject* /*Sender*/) {
    ArrangeControls();
}

// Stacks the bars from the top, Y being the next free line, and leaves the rest to the page.
// Hidden bars take no room. With navigator and edit buttons hidden and a client height of 600, the
// title is at 0, the command bar at 24, and the page at 58 with a height of 542.
void TzuvYORVForm::ArrangeControls() {
    // A resize can arrive while the constructor is still making controls; until ViewPage exists
    // there is nothing complete to arrange.
    if (!ViewPage) return;
    const int32_t W = ClientWidth();
    const int32_t H = ClientHeight();
    int32_t Y = 0;
    if (NavPanel->Visible()) {
        NavPanel->SetBounds(0, 0, W, FNavHeight);
        ArrangeSearchPanel(W, FNavHeight);
        Y = FNavHeight;
        NavSplitter->SetBounds(0, Y, W, kSplitterHeight);
        Y += kSplitterHeight;
    }
    // Tested for null as well, because CreateEditButtons runs after ViewPage is made and a layout
    // may come in between.
    if (EditButtons && EditButtons->Visible()) {
        EditButtons->SetBounds(0, Y, W, EditButtons->Height());
        ArrangeEditButtons();
        Y += EditButtons->Height();
    }
    TitlePanel->SetBounds(0, Y, W, kTitleHeight);
    Y += kTitleHeight;
    if (Ctrl->Visible()) {
        Ctrl->SetBounds(0, Y, W, kCtrlHeight);
        Y += kCtrlHeight;
    }
    // In a window lower than the bars together H - Y is negative, and the page then gets height 0.
    ViewPage->SetBounds(0, Y, W, H - Y > 0 ? H - Y : 0);
    // "Company" in the middle of the command bar, the other layers 2 pixels
    // beside it; history on the left, how-to and actions on the right.
    const int32_t Top = (kCtrlHeight - kButtonHeight) / 2;
    // Example for a client width of 800: Middle is (800 - 90) / 2 = 355, so "Developer" starts at
    // 263 and ends at 353, and "Personal" starts at 447. Top is (34 - 26) / 2 = 4.
    const int32_t Middle = (W - kButtonWidth) / 2;
    showCpyHelp->SetBounds(Middle, Top, kButtonWidth, kButtonHeight);
    showAppHelp->SetBounds(Middle - 2 - kButtonWidth, Top, kButtonWidth, kButtonHeight);
    showMyHelp->SetBounds(Middle + kButtonWidth + 2, Top, kButtonWidth, kButtonHeight);
    hBack->SetBounds(3, Top, kButtonWidth, kButtonHeight);
    hForward->SetBounds(3 + kButtonWidth + 2, Top, kButtonWidth, kButtonHeight);
    DoActions->SetBounds(W - 3 - kButtonWidth, Top, kButtonWidth, kButtonHeight);
    // Placed from the right edge by its own width: at a client width of 800 it starts at 800 - 5 -
    // 90 - 120 = 585 and ends at 705, 2 pixels before DoActions at 707.
    HowTo->SetBounds(W - 5 - kButtonWidth - HowTo->Width(), Top, HowTo->Width(), kButtonHeight);
}

// Maps a layer number to its button, null for other numbers. Most callers loop over the three
// layers and use the result untested; LoadLayerDocument, which takes the number from outside,
// tests it first.
controls::TzuvButton* TzuvYORVForm::LayerButton(int32_t Layer) const {
    switch (Layer) {
        case LAYER_DEVELOPER:
            return showAppHelp;
        case LAYER_COMPANY:
            return showCpyHelp;
        case LAYER_PERSONAL:
            return showMyHelp;
        default:
            return nullptr;
    }
}

// A struck-out caption tells the reader that the entry has no document in that layer. ClearPage
// strikes out all three, and ShowPage clears the mark for the layers it finds. The layer must be
// one of the three, as the button is not tested here.
void TzuvYORVForm::SetLayerStruckOut(int32_t Layer, bool StruckOut) {
    controls::TzuvButton* Button = LayerButton(Layer);
    platform::TFontStyles Style = Button->Font().Style();
    if (StruckOut)
        Style.Include(platform::TFontStyle::fsStrikeOut);
    else
        Style.Exclude(platform::TFontStyle::fsStrikeOut);
    Button->Font().SetStyle(Style);
}

// HowToClick sets the button's Tag to 1 to mark the how-to state; showing a page or pressing a
// layer button ends it by putting back 0.
void TzuvYORVForm::EndHowTo() {
    HowTo->SetTag(0);
}

// ---- set-up and look-up ----

void TzuvYORVForm::SetupViewer(const std::string& Folder, const std::string& BookList,
                               const std::string& VisibleButtons, int32_t EditLevel) {
    // The history starts empty, with -1 standing for "no current entry". A repeated set-up drops
    // what was collected before.
    FHistoryIndex = -1;
    FHistory = std::make_unique<platform::TStringList>();
    for (int32_t Layer = LAYER_DEVELOPER; Layer <= LAYER_PERSONAL; ++Layer) {
        // Position 0 of VisibleButtons is the developer layer, 1 the company, 2 the personal. Just
        // a capital 'Y' shows a button, and a missing character hides it: "YN" shows "Developer"
        // and hides the other two.
        const size_t At = static_cast<size_t>(Layer - 1);
        LayerButton(Layer)->SetVisible(At < VisibleButtons.size() && VisibleButtons[At] == 'Y');
    }
    FEditLevel = EditLevel;
    Data.SetFolder(Folder);
    LRXAddict->SetAddictSpell(FSpeller);
    LRXAddict->StopSpellAsYouGo(ViewPage);
    // Items carry entry IDs of the folder used so far, so they are dropped when the folder is set.
    // The next ShowContext then finds no item and builds the tree anew.
    ToC->Items().Clear();
    // Kept for later: BuildPathTree applies it when it adds the other books, and LoadFullTree when
    // it reads the whole tree.
    FBookFilter = BookFilter(BookList);
    CollapseSearchResults();
}

// Goes to the entry with the given codes. The context query leaves the entry's path in Wanted, the
// book first and the deepest entry last; missing levels may be offered for creation; then the last
// row is selected in the tree, or the tree is rebuilt around it if it has no item yet.
void TzuvYORVForm::ShowContext(const std::string& Book, const std::string& Chapter,
                               const std::string& Page) {
    dbengine::TBVXQuery& Wanted = *Data.Wanted;
    Data.RunContextQuery(Book, Chapter, Page);
    if (CreatesMissingEntries(FEditLevel) && !Book.empty() && RowCount(Wanted) < 3) {
        // Becomes false when a level is refused or fails, and the deeper levels are then skipped,
        // since they would have no parent to link to.
        bool Done = true;
        // A book has no parent, which is written as link 0; BuildPathTree relies on that to
        // recognise the top level.
        if (RowCount(Wanted) == 0) Done = CreateMissingEntry(0, Book, "", "");
        if (Done && !Chapter.empty() && RowCount(Wanted) < 2) {
            // The book row, which comes first.
            Wanted.First();
            Done = CreateMissingEntry(IntOf(Wanted, "_ID"), Book, "", Chapter);
        }
        // The deepest row so far is the parent of a new page: the chapter, or the book if no
        // chapter was asked for. Example: only the book exists and chapter and page are wanted.
        // The chapter is made under the book, Wanted is refreshed to two rows, and the page is
        // made under the second.
        Wanted.Last();
        // The page row, when it exists, is the last: a context without a
        // chapter finds its page as the second row, and it is not made
        // again.
        if (Done && !Page.empty() && RowCount(Wanted) < 3 && TextOf(Wanted, "_Page") != Page)
            CreateMissingEntry(IntOf(Wanted, "_ID"), Book, Page, Chapter);
    }
    // Nothing was found or made: the tree and the page stay as they were.
    if (RowCount(Wanted) == 0) return;
    Wanted.Last();
    const int32_t Target = IntOf(Wanted, "_ID");
    if (platform::TElTreeItem* Item = ItemOfEntry(Target)) {
        Item->MakeVisible();
        ToC->SetSelected(Item);
        // The context query has already run for this entry, so the call below must not run it
        // again. ToCAfterSelectionChange sets the flag back to true at its end.
        FUserSelection = false;
        ToCAfterSelectionChange(ToC);
        return;
    }
    BuildPathTree();
}

// Walks the items in the tree, whose Tag is the entry ID. Null means that the entry has no item at
// present, not that it is absent from the database.
platform::TElTreeItem* TzuvYORVForm::ItemOfEntry(int32_t ID) const {
    platform::TElTreeItems& Items = ToC->Items();
    for (int32_t i = 0; i < Items.Count(); ++i)
        if (Items.Item(i)->Tag() == ID) return Items.Item(i);
    return nullptr;
}

// Asks first, then writes two records: the contents entry and a short developer document for it.
// The result speaks for the contents entry alone. Empty parts are left out of the path: book "A",
// chapter "B" and page "C" give "A*B*C", without the chapter "A*C".
bool TzuvYORVForm::CreateMissingEntry(int32_t ParentID, const std::string& Book,
                                      const std::string& Page, const std::string& Chapter) {
    std::string Path = Book;
    if (!Chapter.empty()) Path += "*" + Chapter;
    if (!Page.empty()) Path += "*" + Page;
    if (platform::MessageBox(this, Wide(Path + " not found. Do you want it creating?"),
                             platform::Application().Title, platform::MB_YESNO) != platform::IDYES)
        return false;
    controls::TzuvTable& Contents = *Data.Contents;
    int32_t NewID = 0;
    try {
        if (!Contents.Active()) Contents.Open();
        Contents.Insert();
        Contents.FieldByName("_Book")->SetAsString(Book);
        Contents.FieldByName("_Chapter")->SetAsString(Chapter);
        Contents.FieldByName("_Page")->SetAsString(Page);
        Contents.FieldByName("_Link")->SetAsInteger(ParentID);
        // The path serves as the title and is cut to the permitted length; the codes above are
        // stored in full.
        Contents.FieldByName("_Title")->SetAsString(Path.substr(0, MAX_TITLE_LENGTH));
        Contents.FieldByName("_Sort")->SetAsInteger(0);
        Contents.FieldByName("_Developer")->SetAsBoolean(true);
        Contents.Post();
        // Read after Post, while the table still stands on the new record, because the document
        // record below refers to it by this ID.
        NewID = IntOf(Contents, "_ID");
        // ShowContext counts and reads the rows of Wanted after this call, so the new entry has to
        // appear there.
        Data.Wanted->Refresh();
    } catch (const std::exception&) {
        CancelInsert(Contents);
        return false;
    }
    controls::TzuvTable& Documents = *Data.Documents;
    try {
        if (!Documents.Active()) Documents.Open();
        Documents.Insert();
        Documents.FieldByName("_fkContents")->SetAsInteger(NewID);
        Documents.FieldByName("_Document")
            ->SetAsString(std::string(PAGE_FORMAT_HEADER) + "<div>Auto created " + Path + "</div>");
        Documents.FieldByName("_fkUser")->SetAsString(DEVELOPER_LAYER_CODE);
        Documents.Post();
    } catch (const std::exception&) {
        // The entry itself is already stored, so a failed document drops just its own insert and
        // the method still reports success; deeper levels can be linked to the entry.
        CancelInsert(Documents);
    }
    return true;
}

// ---- trees ----

platform::TElTreeItem* TzuvYORVForm::AddEntryItem(platform::TElTreeItem* Parent,
                                                  const TTreeEntry& Entry) {
    // A null Parent puts the item at the top level, which is how books and, at first, the path's
    // items are added.
    platform::TElTreeItem* Item = ToC->Items().AddItem(Parent);
    Item->SetText(Wide(Entry.Title));
    Item->SetTag(Entry.ID);
    // The order of the columns is relied on elsewhere: ToCCompareItems sorts by the first, and
    // ActionsPopupPopup compares the second with "N".
    Item->ColumnText() = {Wide(Entry.SortText), Wide(Entry.DeveloperText)};
    Item->SetImageIndex(Entry.ImageIndex);
    return Item;
}

// Adds the entry and then, by recursion, its children below the new item, so a parent's item
// exists before its children need it. Works on the tree it is given, not on ToC. Tag and columns
// must be filled as in AddEntryItem.
void TzuvYORVForm::AddEntryTree(platform::TElTree& Tree, platform::TElTreeItem* Parent,
                                const TTreeEntry& Entry) {
    platform::TElTreeItem* Item = Tree.Items().AddItem(Parent);
    Item->SetText(Wide(Entry.Title));
    Item->SetTag(Entry.ID);
    Item->ColumnText() = {Wide(Entry.SortText), Wide(Entry.DeveloperText)};
    Item->SetImageIndex(Entry.ImageIndex);
    for (const TTreeEntry& Child : Entry.Children) AddEntryTree(Tree, Item, Child);
}

// Looks for an entry whose `_Link` is this ID. The table is left open and on the link index, so
// code that next searches by another key has to select its index first, as ToCAfterSelectionChange
// does.
bool TzuvYORVForm::EntryHasChildren(int32_t ID) {
    controls::TzuvTable& Contents = *Data.Contents;
    Contents.SetIndexName(kLinkIndex);
    Contents.Open();
    return Contents.FindKey({platform::Variant(ID)});
}

// Returns those of the given IDs that have children. A short list is looked up one by one in the
// table; a longer one is answered with a single statement over the span from lowest to highest ID,
// which spares a lookup for each.
std::unordered_set<int32_t> TzuvYORVForm::EntriesWithChildren(const std::vector<int32_t>& IDs) {
    std::unordered_set<int32_t> Parents;
    // An empty list must take this branch: below, minmax_element would return the end of the list,
    // which may not be read. The limit therefore has to stay above zero.
    if (IDs.size() < kFewEntries) {
        for (const int32_t ID : IDs)
            if (EntryHasChildren(ID)) Parents.insert(ID);
        return Parents;
    }
    // An entry has children when some entry's `_Link` is its ID: the
    // parents within the span of IDs, read at once, answer every ID.
    const auto [Low, High] = std::minmax_element(IDs.begin(), IDs.end());
    Data.RunGeneralQuery(ParentsWithinSQL(*Low, *High));
    std::unordered_set<int32_t> Within;
    platform::TField* Link = Data.gpQry->FieldByName("_Link");
    for (Data.gpQry->First(); !Data.gpQry->Eof(); Data.gpQry->Next())
        if (!Link->IsNull()) Within.insert(Link->AsInteger());
    Data.gpQry->Close();
    // The span can hold parents nobody asked about. For the IDs 5, 9 and 40 the statement may
    // report 7 and 9; 7 is dropped here and 9 is returned.
    for (const int32_t ID : IDs)
        if (Within.count(ID)) Parents.insert(ID);
    return Parents;
}

// Rebuilds the tree around the last row of Wanted: the entry, its ancestors, its siblings and the
// other books, without loading anything deeper. Ends by selecting the entry and showing its page.
void TzuvYORVForm::BuildPathTree() {
    using platform::TElTreeItem;
    ClearPage();
    platform::TElTreeItems& Items = ToC->Items();
    // While the tree is disabled, ToCItemExpand and ToCItemCollapse return at once. Otherwise an
    // expansion during the building could load children that are added here too, and they would
    // appear twice.
    ToC->SetEnabled(false);
    Items.BeginUpdate();
    // The tree comes back enabled and painting whatever the statements do.
    struct TRestore {
        platform::TElTree* Tree;
        ~TRestore() {
            Tree->Items().EndUpdate();
            Tree->SetEnabled(true);
        }
    } Restore{ToC};
    Items.Clear();

    dbengine::TBVXQuery& Wanted = *Data.Wanted;
    Wanted.Last();
    const TTreeEntry Context = EntryOfRecord(Wanted, IMAGE_PAGE);
    const int32_t Link = IntOf(Wanted, "_Link");
    TElTreeItem* ContextItem = AddEntryItem(nullptr, Context);
    // No parent, so the entry is itself a book. The tree then consists of this one item, and its
    // children are read when it is expanded.
    if (Link <= 0) {
        ContextItem->SetImageIndex(IMAGE_CLOSED_BOOK);
    } else {
        TElTreeItem* ContextParent = nullptr;
        TElTreeItem* Topmost = nullptr;
        TElTreeItem* Previous = ContextItem;
        // The parents come nearest first. Each is added at the top level and the previous item is
        // moved beneath it. For a page in chapter C of book B: the page goes under C, then C under
        // B, leaving ContextParent at C and Topmost at B. For a page directly in a book both are
        // the book.
        for (const TTreeEntry& Parent : WalkUp(*Data.Contents, Context.ID, Link)) {
            TElTreeItem* Item = AddEntryItem(nullptr, Parent);
            Item->SetImageIndex(IMAGE_OPEN_CHAPTER);
            Items.MoveTo(Previous, Item);
            if (!ContextParent) ContextParent = Item;
            Previous = Item;
            Topmost = Item;
        }
        if (Topmost) {
            Topmost->SetForceButtons(true);
            Topmost->SetParentStyle(false);
            Topmost->SetBold(true);
            Topmost->SetImageIndex(IMAGE_OPEN_BOOK);
        }
        // The siblings, under the context's parent.
        std::vector<TTreeEntry> Rows;
        // The rows are copied out and gpQry is closed before they are used, because
        // EntriesWithChildren may run its own statement in the same query object.
        Data.RunGeneralQuery(SiblingsSQL(Link, Context.ID));
        for (Data.gpQry->First(); !Data.gpQry->Eof(); Data.gpQry->Next())
            Rows.push_back(EntryOfRecord(*Data.gpQry, IMAGE_PAGE));
        Data.gpQry->Close();
        // Which of the siblings and of the items below others have
        // children, asked once for both steps below (nothing is written
        // between them).
        std::vector<int32_t> Asked;
        Asked.reserve(Rows.size() + static_cast<size_t>(Items.Count()));
        for (const TTreeEntry& Row : Rows) Asked.push_back(Row.ID);
        // The tree holds just the path at this point. ContextParent is left out because its
        // children are all added below, so its icon must not say otherwise. The last loop of this
        // branch skips the same items; the two conditions have to stay in step, or it would test
        // IDs that were never asked.
        for (int32_t i = 0; i < Items.Count(); ++i) {
            TElTreeItem* Item = Items.Item(i);
            if (Item->Parent() && Item != ContextParent)
                Asked.push_back(static_cast<int32_t>(Item->Tag()));
        }
        const std::unordered_set<int32_t> Parents = EntriesWithChildren(Asked);
        for (TTreeEntry& Row : Rows) {
            if (Parents.count(Row.ID)) Row.ImageIndex = IMAGE_CHILDREN_NOT_LOADED;
            AddEntryItem(ContextParent, Row);
        }
        // The other books, at the top level.
        Rows.clear();
        // The path's own book is already in the tree, so its ID is passed along with the filter; 0
        // stands in when the walk upwards found no parent.
        Data.RunGeneralQuery(
            OtherBooksSQL(Topmost ? static_cast<int32_t>(Topmost->Tag()) : 0, FBookFilter));
        for (Data.gpQry->First(); !Data.gpQry->Eof(); Data.gpQry->Next())
            Rows.push_back(EntryOfRecord(*Data.gpQry, IMAGE_CLOSED_BOOK));
        Data.gpQry->Close();
        for (const TTreeEntry& Row : Rows) {
            TElTreeItem* Book = AddEntryItem(nullptr, Row);
            // These books have no child items yet. The forced button still lets the reader expand
            // them, and ToCItemExpand then reads the children.
            Book->SetForceButtons(true);
            Book->SetParentStyle(false);
            Book->SetBold(true);
        }
        // Items below others whose entries have children not loaded.
        for (int32_t i = 0; i < Items.Count(); ++i) {
            TElTreeItem* Item = Items.Item(i);
            if (!Item->Parent() || Item == ContextParent) continue;
            if (Parents.count(static_cast<int32_t>(Item->Tag())))
                Item->SetImageIndex(IMAGE_CHILDREN_NOT_LOADED);
        }
    }
    // Sorting has to wait until all items are in place. The tree is still disabled here, as
    // Restore acts when the method ends, so opening the branch to the entry does not load
    // children.
    ToC->Sort(true);
    ContextItem->MakeVisible();
    ToC->SetSelected(ContextItem);
    ToCAfterSelectionChange(ToC);
}

void TzuvYORVForm::LoadFullTree(platform::TElTree& Tree) {
    ClearPage();
    Tree.Items().Clear();
    const std::vector<TTreeEntry> Entries = ReadFullTree(Data, FBookFilter);
    // Everything has been read by now, so a failing read cannot leave the tree with its painting
    // held back.
    Tree.Items().BeginUpdate();
    for (const TTreeEntry& Entry : Entries) AddEntryTree(Tree, nullptr, Entry);
    Tree.Items().EndUpdate();
}

void TzuvYORVForm::LoadChildren(platform::TElTreeItem* Item) {
    platform::TElTreeItems& Items = ToC->Items();
    Items.BeginUpdate();
    // Ends the update on every way out, so a failing statement does not leave the tree frozen.
    struct TEnd {
        platform::TElTreeItems& Items;
        ~TEnd() { Items.EndUpdate(); }
    } End{Items};
    controls::TzuvTable& Contents = *Data.Contents;
    Contents.SetIndexName(kLinkIndex);
    Contents.Open();
    std::vector<TTreeEntry> Rows;
    Data.RunGeneralQuery(ChildrenSQL(static_cast<int32_t>(Item->Tag())));
    for (Data.gpQry->First(); !Data.gpQry->Eof(); Data.gpQry->Next())
        Rows.push_back(EntryOfRecord(*Data.gpQry, IMAGE_PAGE));
    for (TTreeEntry& Row : Rows) {
        // The table is on the link index, so this finds an entry whose parent is the row: a row
        // with ID 12 gets the chapter icon if some entry has `_Link` 12. Its own children are read
        // when it is expanded in turn.
        if (Contents.FindKey({platform::Variant(Row.ID)})) Row.ImageIndex = IMAGE_CLOSED_CHAPTER;
        AddEntryItem(Item, Row);
    }
    Data.gpQry->Close();
    Contents.Close();
}

void TzuvYORVForm::ToCItemExpand(platform::TObject* /*Sender*/, platform::TElTreeItem* Item) {
    // A disabled tree is one that BuildPathTree is filling; its icons and children are set there.
    if (!ToC->Enabled()) return;
    if (Item->ImageIndex() == IMAGE_CLOSED_BOOK) Item->SetImageIndex(IMAGE_OPEN_BOOK);
    if (Item->ImageIndex() == IMAGE_CLOSED_CHAPTER) Item->SetImageIndex(IMAGE_OPEN_CHAPTER);
    // Children are read on the first expansion and kept. An item that has some of them counts as
    // loaded here; ToCItemCollapse deals with that case.
    if (!Item->HasChildren()) LoadChildren(Item);
}

// Swaps the open icons for closed ones. The icon is also the item's state: it alone tells a branch
// with all its children from one where BuildPathTree added just the path.
void TzuvYORVForm::ToCItemCollapse(platform::TObject* /*Sender*/, platform::TElTreeItem* Item) {
    if (!ToC->Enabled()) return;
    switch (Item->ImageIndex()) {
        case IMAGE_CHILDREN_NOT_LOADED: {
            // Only some children were loaded: all of them come now, and the
            // item stays open.
            platform::TElTreeItems& Items = ToC->Items();
            Items.BeginUpdate();
            // The item must be empty before Expand, as ToCItemExpand reads children only for an
            // item without any.
            Items.DeleteChildren(Item);
            Item->Expand(false);
            Items.EndUpdate();
            // ToCItemExpand changes closed icons only, so the "not loaded" icon has to be replaced
            // here; otherwise the next collapse would delete and read the children again.
            Item->SetImageIndex(IMAGE_OPEN_CHAPTER);
            break;
        }
        case IMAGE_OPEN_BOOK:
            Item->SetImageIndex(IMAGE_CLOSED_BOOK);
            break;
        case IMAGE_OPEN_CHAPTER:
            Item->SetImageIndex(IMAGE_CLOSED_CHAPTER);
            break;
        default:
            break;
    }
}

void TzuvYORVForm::ToCCompareItems(platform::TObject* /*Sender*/, platform::TElTreeItem* Item1,
                                   platform::TElTreeItem* Item2, int32_t& Res) {
    // An item without columns sorts as if its sort text were empty.
    const auto Sort = [](platform::TElTreeItem* Item) {
        const std::vector<std::u16string>& Columns = Item->ColumnText();
        return Columns.empty() ? std::string() : viewer::Narrow(Columns[0]);
    };
    Res = CompareSortTexts(Sort(Item1), Sort(Item2));
}

// Shows the selected entry: the page is cleared, the entry is looked up by the item's Tag, its
// path is queried if needed, and its documents are read for ShowPage. With no selection, no such
// entry or no documents, the page stays cleared.
void TzuvYORVForm::ToCAfterSelectionChange(platform::TObject* /*Sender*/) {
    ClearPage();
    if (platform::TElTreeItem* Item = ToC->Selected()) {
        controls::TzuvTable& Contents = *Data.Contents;
        // Other methods leave this table closed or on the link index, so both the index and the
        // open state are set before the search by ID.
        Contents.SetIndexName("");
        Contents.Open();
        const int32_t ID = static_cast<int32_t>(Item->Tag());
        if (Contents.FindKey({platform::Variant(ID)})) {
            // ShowPage takes the title from Wanted, so a click in the tree has to query the path
            // of the clicked entry. The step is skipped when ShowContext has just done it.
            if (FUserSelection)
                Data.RunContextQuery(TextOf(Contents, "_Book"), TextOf(Contents, "_Chapter"),
                                     TextOf(Contents, "_Page"));
            RecordHistory();
            Data.RunDocumentQuery(ID, FUser);
            if (!Data.DocQry->IsEmpty()) ShowPage();
        }
    }
    FUserSelection = true;
}

// ---- the page ----

void TzuvYORVForm::ClearPage() {
    HideRolloverHint();
    ViewPage->Clear();
    TitlePanel->SetCaption(u"");
    // Strikes the captions out but leaves the buttons' pressed state alone, so the reader's chosen
    // layer carries over to the next page.
    for (int32_t Layer = LAYER_DEVELOPER; Layer <= LAYER_PERSONAL; ++Layer)
        SetLayerStruckOut(Layer, true);
}

void TzuvYORVForm::ShowPage() {
    ClearPage();
    dbengine::TBVXQuery& Wanted = *Data.Wanted;
    if (Wanted.Active() && !Wanted.IsEmpty()) {
        Wanted.First();
        // The rows of Wanted give the levels in order: "Guide", "Setup" and "Printing" become
        // "Guide » Setup » Printing". A shorter path ends with the separator, and rows after the
        // third are not used.
        std::string Path = TextOf(Wanted, "_Title") + kTitleSeparator;
        Wanted.Next();
        if (!Wanted.Eof()) {
            Path += TextOf(Wanted, "_Title") + kTitleSeparator;
            Wanted.Next();
            if (!Wanted.Eof()) Path += TextOf(Wanted, "_Title");
        }
        TitlePanel->SetCaption(Wide(Path));
    }
    dbengine::TBVXQuery& DocQry = *Data.DocQry;
    // Each document row belongs to one layer, told by its user code. Layer 0 means that the code
    // fits none of the three for this user, and the row is passed over.
    for (DocQry.First(); !DocQry.Eof(); DocQry.Next()) {
        const int32_t Layer = LayerOfCode(TextOf(DocQry, "_fkUser"), FUser);
        if (Layer != 0) SetLayerStruckOut(Layer, false);
    }
    // The first pressed button decides and the loop stops, because LoadLayerDocument can itself
    // change which buttons are down.
    for (int32_t Layer = LAYER_DEVELOPER; Layer <= LAYER_PERSONAL; ++Layer)
        if (LayerButton(Layer)->Down()) {
            LoadLayerDocument(Layer);
            break;
        }
    EndHowTo();
}

// Shows the document of the wanted layer or, if there is none, of the next layer that has one. The
// button pressed stays down even when the text comes from another layer; the struck-out captions
// tell which layers exist.
void TzuvYORVForm::LoadLayerDocument(int32_t Layer) {
    HideRolloverHint();
    ViewPage->Clear();
    // Indexed by the layer number itself, so slot 0 is unused.
    bool Tried[LAYER_PERSONAL + 1] = {};
    bool Found = false;
    dbengine::TBVXQuery& DocQry = *Data.DocQry;
    // The button test also stops an unknown layer number before it is used as an index into Tried.
    if (DocQry.Active() && !DocQry.IsEmpty() && LayerButton(Layer)) {
        platform::TLocateOptions Options;
        Options.Include(platform::TLocateOption::loCaseInsensitive);
        // The order depends on the start: company tries 2, 1, 3; developer 1, 3, 2; personal 3, 2,
        // 1.
        for (;;) {
            Found = DocQry.Locate("_fkUser", platform::Variant(LayerCode(Layer, FUser)), Options);
            Tried[Layer] = true;
            // This exit has to come before the step to the next layer: with all three tried, the
            // inner loop would find no untried layer and never end.
            if (Found || (Tried[1] && Tried[2] && Tried[3])) break;
            // One layer down, from the developer's round to the personal.
            do Layer = Layer == LAYER_DEVELOPER ? LAYER_PERSONAL : Layer - 1;
            while (Tried[Layer]);
        }
    }
    if (Found) {
        // Locate has left the query on the matching row, so the text is read from there. The
        // cursor then goes to the start, so that the page opens at its top.
        ViewPage->InsertText(TextOf(DocQry, "_Document"), "AUTO", true);
        ViewPage->SetSelPosLen(0, 0, false);
        return;
    }
    // No layer has a document. All buttons come up, and ShowPage loads no text for further entries
    // until a layer is pressed again.
    for (int32_t L = LAYER_DEVELOPER; L <= LAYER_PERSONAL; ++L) LayerButton(L)->SetDown(false);
    ClearPage();
}

// ---- buttons and menus ----

void TzuvYORVForm::ShowSelectedPage(platform::TObject* Sender) {
    const auto* Clicked = dynamic_cast<const controls::TzuvButton*>(Sender);
    if (!Clicked) return;
    const int32_t T = Clicked->Tag();
    // Makes the three toggles act as one choice: the clicked layer goes down and the others come
    // up, even if it was down already.
    for (int32_t Layer = LAYER_DEVELOPER; Layer <= LAYER_PERSONAL; ++Layer)
        LayerButton(Layer)->SetDown(Layer == T);
    // Editing is offered for the layers the level covers: a developer has all three, a company
    // editor layers 2 and 3, a personal editor layer 3. ActionsPopupPopup works this out again
    // whenever the menu opens.
    Advanced->SetVisible(FEditLevel == EDIT_LEVEL_DEVELOPER ||
                         (FEditLevel == EDIT_LEVEL_COMPANY && (T == 2 || T == 3)) ||
                         (FEditLevel == EDIT_LEVEL_PERSONAL && T == 3));
    LoadLayerDocument(T);
    EndHowTo();
}

void TzuvYORVForm::DisplayAllClick(platform::TObject* /*Sender*/) {
    LoadFullTree(*ToC);
}

void TzuvYORVForm::ExpandAll1Click(platform::TObject* /*Sender*/) {
    // The cursor and the repaint come first because FullExpand keeps the window busy until it is
    // done.
    platform::Screen().SetCursor(platform::crHourGlass);
    Repaint();
    ToC->FullExpand();
    platform::Screen().SetCursor(platform::crDefault);
}

void TzuvYORVForm::CollapseAll1Click(platform::TObject* /*Sender*/) {
    ToC->FullCollapse();
}

void TzuvYORVForm::DoActionsClick(platform::TObject* /*Sender*/) {
    const platform::TPoint At = platform::GetCursorPos();
    ActionsPopup->Popup(At.X, At.Y);
}

// Sets the menu's visible commands each time it opens, from the edit level, the how-to state, the
// pressed layer and the selected entry. Items keep their visibility between openings, so a branch
// has to set whatever another branch may have changed.
void TzuvYORVForm::ActionsPopupPopup(platform::TObject* /*Sender*/) {
    // Hidden for all levels first; the developer branch alone shows it again.
    AmendCode->SetVisible(false);
    const bool HowToOn = HowToMode();
    // In the how-to state every positive level comes this way, so developers and company editors
    // lose the editing commands too until a page is shown.
    if (FEditLevel == EDIT_LEVEL_PERSONAL || (HowToOn && FEditLevel > 0)) {
        Advanced->SetVisible(FEditLevel == EDIT_LEVEL_PERSONAL && !HowToOn && showMyHelp->Down());
        N1->SetVisible(Advanced->Visible());
        Management->SetVisible(false);
    } else if (FEditLevel == EDIT_LEVEL_COMPANY) {
        Data.Contents->SetIndexName("");
        EditTitle->SetVisible(false);
        Advanced->SetVisible(showMyHelp->Down() || showCpyHelp->Down());
        N1->SetVisible(true);
        Management->SetVisible(true);
        // The second column reads "N" for entries that are not the developer's. Below those a
        // company editor may insert chapters and pages; with nothing selected, both commands are
        // hidden.
        platform::TElTreeItem* Selected = ToC->Selected();
        const bool NotDeveloper =
            Selected && Selected->ColumnText().size() > 1 && Selected->ColumnText()[1] == u"N";
        InsertChapter->SetVisible(NotDeveloper);
        InsertPage->SetVisible(NotDeveloper);
    } else if (FEditLevel == EDIT_LEVEL_DEVELOPER || FEditLevel > EDIT_LEVEL_PERSONAL) {
        // The list includes EditTitle and the two insert commands because the company branch may
        // have hidden them at an earlier opening.
        for (platform::TMenuItem* Item :
             {AmendCode, Advanced, N1, Management, EditTitle, InsertChapter, InsertPage})
            Item->SetVisible(true);
    } else {
        // Readers reach none of the editing or management commands.
        Advanced->SetVisible(false);
        N1->SetVisible(false);
        Management->SetVisible(false);
    }
}

// Enters the how-to state: the Tag of 1 lasts until EndHowTo, and the editing commands and the
// history buttons are switched off meanwhile.
void TzuvYORVForm::HowToClick(platform::TObject* /*Sender*/) {
    HowTo->SetTag(1);
    Advanced->SetVisible(false);
    Management->SetVisible(false);
    N1->SetVisible(false);
    hBack->SetEnabled(false);
    hForward->SetEnabled(false);
}

void TzuvYORVForm::ShowNavigatorClick(platform::TObject* /*Sender*/) {
    // The menu item's check mark holds the navigator's state; panel and splitter follow it.
    const bool Shown = !ShowNavigator->Checked();
    ShowNavigator->SetChecked(Shown);
    NavPanel->SetVisible(Shown);
    NavSplitter->SetVisible(Shown);
    ArrangeControls();
    // Focus moves only after the panel is visible and laid out, and only if the control can take
    // it at that moment.
    if (Shown && wantAll->CanFocus()) wantAll->SetFocus();
}

}  // namespace help
