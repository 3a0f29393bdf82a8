// The help window: set up by the context-help component, it looks a context
// (book, chapter, page) up in the help database, creating missing entries at
// the company's edit level, shows the contents tree around the context or
// the whole manual, loads children as items open, and shows the chosen
// layer of the selected page with fallback to the other layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "controls/buttons.h"
#include "controls/stripedgrid.h"
#include "help/viewerdata.h"
#include "platform/spell/addict.h"
#include "platform/system/classes.h"
#include "platform/ui/eltree.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/toolpack.h"
#include "richtext/ui/lrxaddict.h"
#include "richtext/ui/richtext.h"

namespace richtext {
class TLettrixCustomAction;
class TLXOTextObj;
class TLXOBulletDlg;
class TLXOPagePropDlg;
class TLXOParagraphBorderDlg;
class TLXOParagraphPropDlg;
class TLXOSetModeControl;
class TLXOSymbolDlg;
class TLXOTableDlg;
}  // namespace richtext

namespace help {

struct TTreeEntry;

// The window's colour (cream).
constexpr platform::TColor VIEWER_COLOR = 0xF0FBFF;
// The client area the window is made with.
constexpr int32_t VIEWER_CLIENT_WIDTH = 963;
constexpr int32_t VIEWER_CLIENT_HEIGHT = 614;

// TzuvYORVForm: the help window, built in code with the components and
// values of its form resource; closing it only hides it.
//
// Ownership: the form owns every component below (the data components
// through Data); the spell checker handed in is not owned.
// Threading: the user-interface thread.
// Failures: engine errors of the look-up, tree and page statements pass on
// (EBVXError); creating a missing entry fails silently.
class TzuvYORVForm : public platform::TForm {
  public:
    explicit TzuvYORVForm(platform::TComponent* owner);
    ~TzuvYORVForm() override;
    std::string ClassName() const override { return "TzuvYORVForm"; }

    // What the help component hands over before the set-up.
    void SetUser(const std::string& User) { FUser = User; }
    const std::string& User() const { return FUser; }
    void SetCheck(const std::string& Check) { FCheck = Check; }
    const std::string& Check() const { return FCheck; }
    void SetSpeller(platform::TAddictSpellBase* Speller) { FSpeller = Speller; }
    int32_t EditLevel() const { return FEditLevel; }
    const std::string& BookFilterText() const { return FBookFilter; }

    // Run once after creation: the layer buttons shown by VisibleButtons
    // ("Y" at each of three places; a missing place reads "N"), the edit
    // level, the session pointed at Folder, the spell checker handed to the
    // page, the tree emptied and the book filter built from BookList.
    void SetupViewer(const std::string& Folder, const std::string& BookList,
                     const std::string& VisibleButtons, int32_t EditLevel);
    // Looks the context up (creating missing entries at edit level 2) and
    // selects its deepest existing entry, in the tree as it is or in a new
    // path tree; nothing changes when no entry of it exists.
    void ShowContext(const std::string& Book, const std::string& Chapter, const std::string& Page);
    // Asks whether the missing entry (book, chapter, page joined by "*") is
    // to be created and, on Yes, inserts it under ParentID with an "Auto
    // created" developer page. False when declined or when the entry could
    // not be written.
    bool CreateMissingEntry(int32_t ParentID, const std::string& Book, const std::string& Page,
                            const std::string& Chapter);
    // The tree around the current context: its parents up to the book, its
    // siblings and the other books; the context selected and shown.
    void BuildPathTree();
    // Tree filled with the whole manual as the book filter shows it.
    void LoadFullTree(platform::TElTree& Tree);
    // The children of Item, from the database.
    void LoadChildren(platform::TElTreeItem* Item);
    // The title path, the layer marks and the chosen layer's text of the
    // current context.
    void ShowPage();
    // Layer's text, or the next layer's in the fallback order; every layer
    // button up and the page cleared when no layer has a text.
    void LoadLayerDocument(int32_t Layer);
    // An empty page and title path, every layer button struck out.
    void ClearPage();

    // Tree events.
    void ToCAfterSelectionChange(platform::TObject* Sender);
    void ToCItemExpand(platform::TObject* Sender, platform::TElTreeItem* Item);
    void ToCItemCollapse(platform::TObject* Sender, platform::TElTreeItem* Item);
    void ToCCompareItems(platform::TObject* Sender, platform::TElTreeItem* Item1,
                         platform::TElTreeItem* Item2, int32_t& Res);
    // The layer buttons' click: the clicked one down, its layer loaded.
    void ShowSelectedPage(platform::TObject* Sender);
    // The tree's menu.
    void DisplayAllClick(platform::TObject* Sender);
    void ExpandAll1Click(platform::TObject* Sender);
    void CollapseAll1Click(platform::TObject* Sender);
    // The actions menu: popped up at the mouse; its items' visibility set
    // each time it opens.
    void DoActionsClick(platform::TObject* Sender);
    void ActionsPopupPopup(platform::TObject* Sender);
    void HowToClick(platform::TObject* Sender);
    void ShowNavigatorClick(platform::TObject* Sender);
    void FormResize(platform::TObject* Sender);

    // Whether the how-to mode is on (HowTo's tag).
    bool HowToMode() const { return HowTo->Tag() == 1; }
    // The title path as shown.
    const std::u16string& TitlePath() const { return TitlePanel->Caption(); }
    // The layer button of Layer (1 to 3).
    controls::TzuvButton* LayerButton(int32_t Layer) const;
    // The tree item of entry ID (first in index order); nullptr when none.
    platform::TElTreeItem* ItemOfEntry(int32_t ID) const;

    // ---- entry management (viewerentries.cpp) ----
    // Gives the actions menu's insert, delete, title, code, organise,
    // tidy-up and print items their tags and handlers (once, at creation).
    void WireEntryCommands();
    // "Insert" / "Book", "Chapter", "Page" (tags 1 to 3): a new entry under
    // the current context, titled through the title dialog.
    void InsertEntry(platform::TObject* Sender);
    // "Delete": after the question and the access code, the selected entry
    // with everything below it ("Developer" down; one transaction, rolled
    // back whole on failure) or the current page's company or personal row.
    void DeletePageClick(platform::TObject* Sender);
    // The entry of Item and every entry below it in the tree, children
    // first, from `Contents` and `Documents`.
    void DeleteSubtree(platform::TElTreeItem* Item);
    // "Edit Title": the selected entry's title.
    void EditTitleClick(platform::TObject* Sender);
    // "Amend Code" / "Book", "Chapter", "Page" (tags 1 to 3): the code of
    // that level of the context, in every row that carries it.
    void ChangeCode(platform::TObject* Sender);
    // "Change Page Order": the organise-tree dialog.
    void TreeManagementClick(platform::TObject* Sender);
    // "Tidy Up": the tidy-up dialog.
    void TidyUp1Click(platform::TObject* Sender);
    // "Print": the print-selection dialog over the whole manual.
    void Print2Click(platform::TObject* Sender);
    // "Print Page": the printer set-up dialog, then the page shown.
    void PrintPageClick(platform::TObject* Sender);

    // ---- history, jump links and rollover hints (viewerlinks.cpp) ----
    // Makes the object menu and the hint memo and binds the history
    // buttons, "Clear History", the insert items and the page's link and
    // hint events (once, at creation).
    void CreateLinkControls();
    // The context of Wanted's last row appended to the history (unless the
    // history itself is navigating) and the history buttons enabled.
    void RecordHistory();
    void hBackClick(platform::TObject* Sender);
    void hForwardClick(platform::TObject* Sender);
    // The history emptied, then the current context its only entry.
    void ClearHistory1Click(platform::TObject* Sender);
    // "Jump (hyperlink)": the selection becomes a link to a context chosen
    // in the jump dialog.
    void miInsJumpLinkClick(platform::TObject* Sender);
    // "Rollover hint": the selection gets the hint typed in the hint dialog.
    void Rolloverhint1Click(platform::TObject* Sender);
    // A hint pair around the selection with Text as its source, the hinted
    // text underlined (mode 2, colour 0xFF0000); the selection removed.
    void InsertRolloverHint(const std::string& Text);
    // A click on a link: outside edit mode its target is shown; in edit
    // mode a link or hint opens the object menu.
    void ViewPageClickHotText(richtext::TLXOTextObj* TxtObj);
    // A right click in edit mode on a link or hint opens the object menu.
    void ViewPageMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                           platform::TShiftState Shift, int32_t X, int32_t Y);
    // Outside edit mode: the source of the link or hint under the pointer
    // in the hint memo, below and right of the pointer, for five seconds.
    void ViewPageMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int32_t X,
                           int32_t Y);
    // A link's "[a]" code shown as "[a " + target + "]".
    void ViewPageTextObjGetTextEx(richtext::TLXOTextObj* Obj, std::u16string& Text);
    // The object menu.
    void gtoShowClick(platform::TObject* Sender);
    void gtoAlterClick(platform::TObject* Sender);
    void gtoClearClick(platform::TObject* Sender);
    // The hint memo hidden, its timer stopped.
    void rohTimerTimer(platform::TObject* Sender);
    // The history entries ("book»chapter»page") and the index into them.
    const platform::TStringList* History() const { return FHistory.get(); }
    int32_t HistoryIndex() const { return FHistoryIndex; }
    richtext::TLXOTextObj* CurrentTextObject() const { return FCurrentTextObj; }
    bool RohTimerRunning() const { return FRohTimerRunning; }

    platform::TPopupMenu* gtoOps = nullptr;
    platform::TMenuItem* gtoShow = nullptr;
    platform::TMenuItem* gtoAlter = nullptr;
    platform::TMenuItem* gtoClear = nullptr;
    platform::TMemo* rohViewer = nullptr;
    // The hint memo's timer: a one-shot WM_TIMER of the window.
    static constexpr uint32_t ROH_TIMER = 2;
    static constexpr uint32_t ROH_INTERVAL = 5000;
    // The widest the hint memo's text runs before it wraps, pixels.
    static constexpr int32_t ROH_WRAP_WIDTH = 250;

  private:
    // The hint memo hidden and emptied (a rest on the same text shows it
    // again), its timer stopped; also when the page changes.
    void HideRolloverHint();
    // The hinted or linked text of the current object selected.
    void SelectCurrentObjectText();
    // "Clear" on the current object: its look undone, both of its ends
    // taken out of the text; with FromMenu the selection is removed.
    void ClearCurrentObject(bool FromMenu);
    // The current object (a link or hint) and the object menu at the mouse.
    void OpenObjectMenu(richtext::TLXOTextObj* Obj);
    richtext::TLXOTextObj* FCurrentTextObj = nullptr;
    bool FRecordHistory = true;
    bool FRohTimerRunning = false;

  public:
    // ---- end of history, jump links and rollover hints ----

    TViewerData Data;
    richtext::TLRXAddict* LRXAddict = nullptr;
    platform::TImageList* tvImages = nullptr;
    platform::TPanel* NavPanel = nullptr;
    platform::TElTree* ToC = nullptr;
    platform::TSplitter* NavSplitter = nullptr;
    platform::TPanel* TitlePanel = nullptr;
    platform::TPanel* Ctrl = nullptr;
    controls::TzuvButton* hBack = nullptr;
    controls::TzuvButton* hForward = nullptr;
    controls::TzuvButton* showAppHelp = nullptr;
    controls::TzuvButton* showCpyHelp = nullptr;
    controls::TzuvButton* showMyHelp = nullptr;
    controls::TzuvButton* HowTo = nullptr;
    controls::TzuvButton* DoActions = nullptr;
    richtext::TLXORichText* ViewPage = nullptr;

    platform::TPopupMenu* TreePopup = nullptr;
    platform::TMenuItem* DisplayAll = nullptr;
    platform::TMenuItem* ExpandAll1 = nullptr;
    platform::TMenuItem* CollapseAll1 = nullptr;

    platform::TPopupMenu* ActionsPopup = nullptr;
    platform::TMenuItem* ShowNavigator = nullptr;
    platform::TMenuItem* ClearHistory = nullptr;
    platform::TMenuItem* PrintPage = nullptr;
    platform::TMenuItem* N1 = nullptr;
    platform::TMenuItem* Advanced = nullptr;
    platform::TMenuItem* EditPage = nullptr;
    platform::TMenuItem* Delete1 = nullptr;
    platform::TMenuItem* EditTitle = nullptr;
    platform::TMenuItem* Print1 = nullptr;
    platform::TMenuItem* Management = nullptr;
    platform::TMenuItem* Insert1 = nullptr;
    platform::TMenuItem* InsertBook = nullptr;
    platform::TMenuItem* InsertChapter = nullptr;
    platform::TMenuItem* InsertPage = nullptr;
    platform::TMenuItem* ChangePageOrder = nullptr;
    platform::TMenuItem* AmendCode = nullptr;
    platform::TMenuItem* AmendBook = nullptr;
    platform::TMenuItem* AmendChapter = nullptr;
    platform::TMenuItem* AmendPage = nullptr;
    platform::TMenuItem* TidyUp = nullptr;

    // The id of the animation timer's WM_TIMER (200 ms, repaints the page).
    static constexpr uint32_t ANIMATOR_TIMER = 1;
    static constexpr uint32_t ANIMATOR_INTERVAL = 200;

    void WndProc(platform::TMessage& message) override;

    // ---- editing pages (vieweredit.cpp) ----
    // Makes the editing toolbars, their menus, the editor actions and the
    // dialog components, and binds the page's editing events and the
    // window's keys; run once by the constructor.
    void CreateEditButtons();
    // Edit mode: spell-as-you-go on, the navigator and the command bar
    // hidden, the page writable, the toolbars shown and following the
    // caret.
    void FlipEditMode();
    // Leaves edit mode; with PostEdits as Sender the page is written as the
    // text of the layer whose button is down, with CancelEdits the current
    // document row's text comes back. A failed write cancels the row, keeps
    // edit mode and the typed text, and shows the engine's message.
    void FinaliseEdit(platform::TObject* Sender);
    // "Show links" and "Dont Break Table Rows" applied to the page.
    void ApplyViewOptions();
    // Whether the page is in edit mode (the editing toolbars show).
    bool EditMode() const;
    // The page's events; each does nothing outside edit mode.
    void ViewPageChange(platform::TObject* Sender);
    void ViewPageChangeCursorPos(platform::TObject* Sender);
    void ViewPageCharacterAttrChange(platform::TObject* Sender,
                                     richtext::TLXOSetModeControl* Attribute);
    void ViewPageChangeSelection(platform::TObject* Sender);
    void ViewPageKeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    // The formatting toolbar's selectors.
    void mbFontsSelectFontName(platform::TObject* Sender, const std::string& Name);
    void mbSizeItemClick(platform::TObject* Sender, int32_t Index);
    void mbColourSelectColor(platform::TObject* Sender, platform::TColor Color);
    // The menus' commands.
    void miWordCountClick(platform::TObject* Sender);
    void SpellCheck1Click(platform::TObject* Sender);
    void ShowLinksClick(platform::TObject* Sender);
    void miInsGraphicEmbeddedClick(platform::TObject* Sender);
    void miInsSymbolClick(platform::TObject* Sender);
    void miInsHLineClick(platform::TObject* Sender);
    void BlankPageClick(platform::TObject* Sender);
    void miFontClick(platform::TObject* Sender);
    void miParagraphClick(platform::TObject* Sender);
    void miNumberingClick(platform::TObject* Sender);
    // "Lowercase" or "Uppercase" (by Sender) over the selection.
    void AlterTextCase(platform::TObject* Sender);
    // The window's keys, seen before its controls'.
    void FormKeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    // The word count's text: words + " words" + line feed + characters +
    // " characters".
    std::string WordCountText();

    platform::TAdvDockPanel* EditButtons = nullptr;
    // The editor actions' images, by style (the toggle buttons' glyphs).
    platform::TImageList* FormatImages = nullptr;
    platform::TToolBar* LXOMenuBar = nullptr;
    platform::TAdvToolBarMenuButton* mbDocument = nullptr;
    platform::TAdvToolBarMenuButton* mbEdit = nullptr;
    platform::TAdvToolBarMenuButton* mbFormat = nullptr;
    platform::TAdvToolBarMenuButton* mbTables = nullptr;
    platform::TAdvToolBar* FormatCommands = nullptr;
    platform::TAdvOfficeFontSelector* mbFonts = nullptr;
    platform::TAdvOfficeFontSizeSelector* mbSize = nullptr;
    platform::TAdvOfficeColorSelector* mbParagraphColour = nullptr;
    platform::TAdvOfficeColorSelector* mbBackgroundColour = nullptr;
    platform::TAdvOfficeColorSelector* mbFontColour = nullptr;
    platform::TToolBar* FormatButtons = nullptr;
    platform::TToolBar* PostOrCancel = nullptr;
    platform::TToolButton* PostEdits = nullptr;
    platform::TToolButton* CancelEdits = nullptr;
    platform::TCustomActionList* EditActions = nullptr;
    richtext::TLettrixCustomAction* BoldAction = nullptr;
    richtext::TLettrixCustomAction* ItalicAction = nullptr;
    richtext::TLettrixCustomAction* UnderlineAction = nullptr;
    richtext::TLettrixCustomAction* FindAction = nullptr;
    richtext::TLettrixCustomAction* ReplaceAction = nullptr;
    platform::TPopupMenu* puDocument = nullptr;
    platform::TPopupMenu* puEdit = nullptr;
    platform::TPopupMenu* puFormat = nullptr;
    platform::TPopupMenu* puTables = nullptr;
    platform::TMenuItem* miWordCount = nullptr;
    platform::TMenuItem* SpellCheck1 = nullptr;
    platform::TMenuItem* ShowLinks = nullptr;
    platform::TMenuItem* miInsert = nullptr;
    platform::TMenuItem* miInsGraphicEmbedded = nullptr;
    platform::TMenuItem* miInsJump = nullptr;
    platform::TMenuItem* miInsRollover = nullptr;
    platform::TMenuItem* miInsSymbol = nullptr;
    platform::TMenuItem* miInsHLine = nullptr;
    platform::TMenuItem* BlankPage = nullptr;
    platform::TMenuItem* miFont = nullptr;
    platform::TMenuItem* miParagraph = nullptr;
    platform::TMenuItem* miNumbering = nullptr;
    platform::TMenuItem* miConvert = nullptr;
    platform::TMenuItem* miLowercase = nullptr;
    platform::TMenuItem* miUppercase = nullptr;
    platform::TMenuItem* miTableBorders = nullptr;
    platform::TMenuItem* DontBreakTableRows = nullptr;
    richtext::TLXOParagraphPropDlg* ParagraphDlg = nullptr;
    richtext::TLXOBulletDlg* BulletDlg = nullptr;
    richtext::TLXOPagePropDlg* PageDlg = nullptr;
    richtext::TLXOParagraphBorderDlg* BorderDlg = nullptr;
    richtext::TLXOTableDlg* TableDlg = nullptr;
    richtext::TLXOSymbolDlg* SymbolDlg = nullptr;
    // The mouse position on screen noted at the last selection change in
    // edit mode (where the link and hint dialogs show).
    platform::TPoint EditMousePos{0, 0};

  private:
    // Steps 1 and 3 of entering edit mode (and of staying in it after a
    // failed post).
    void EnterEditState();
    // The toolbars' places in the dock.
    void ArrangeEditButtons();
    // ---- end of editing pages ----

  public:
    // ---- word search and merge (viewersearch.cpp) ----
    // Makes the search panel, the results grid and the search queries on
    // the navigator panel; run once by the constructor.
    void CreateSearchPanel();
    // "Search": the four fields' condition run through the word-search
    // template; the results shown, "Merge" offered for more than one row.
    void DoSearchClick(platform::TObject* Sender);
    // "Merge": every found page text, one after the other, in the page view
    // (refused above the merge limit of the edit level).
    void MergeDocsClick(platform::TObject* Sender);
    // A change of any search field: the results closed and collapsed.
    void wantAllChange(platform::TObject* Sender);
    // The current result row's context shown while the results show.
    void WordSearchAfterScroll(platform::TDataSet* DataSet);
    // A click on a result row shows its page also when the row did not
    // move (no after-scroll then), unless that page is the one shown.
    void SearchResultsCellClick();
    void SearchResultsEnter(platform::TObject* Sender);
    // The results collapsed (the search panel takes the whole height) and
    // the grid's active-row highlight gray.
    void CollapseSearchResults();
    bool SearchResultsShown() const { return FSearchResultsShown; }
    // The condition of the four fields under the book filter Filter: the
    // filter in parentheses ANDed with the group of word tests, then the
    // none-words and phrase tests. Empty when every field is empty.
    static std::string SearchCondition(const std::string& Filter, const std::string& All,
                                       const std::string& Any, const std::string& Phrase,
                                       const std::string& None);

    platform::TPanel* SearchHolder = nullptr;
    platform::TSplitter* SearchSplitter = nullptr;
    platform::TPanel* SearchPanel = nullptr;
    platform::TEdit* wantAll = nullptr;
    platform::TEdit* wantAny = nullptr;
    platform::TEdit* wantPhrase = nullptr;
    platform::TEdit* wantNone = nullptr;
    controls::TzuvButton* DoSearch = nullptr;
    controls::TzuvButton* MergeDocs = nullptr;
    dbengine::TBVXQuery* WordSearch = nullptr;
    dbengine::TBVXQuery* SearchMerger = nullptr;
    platform::TDataSource* dsWordSearch = nullptr;
    controls::TzuvDBGrid* SearchResults = nullptr;

  private:
    // The navigator's tree, splitter, search panel and results in a panel
    // Width by Height.
    void ArrangeSearchPanel(int32_t Width, int32_t Height);
    // The results' columns at their own widths, or sharing the grid's width
    // where those would put a column out of view.
    void FitResultColumns();
    bool FSearchResultsShown = false;
    int32_t FTreeWidth = 300;
    // ---- end of word search and merge ----

  public:
  protected:
    void CreateWnd() override;
    // Hiding: "Edit Page" loses its check mark.
    void DoClose() override;
    void Resize() override;

  private:
    platform::TElTreeItem* AddEntryItem(platform::TElTreeItem* Parent, const TTreeEntry& Entry);
    void AddEntryTree(platform::TElTree& Tree, platform::TElTreeItem* Parent,
                      const TTreeEntry& Entry);
    // Whether entry ID has a child (key search on `Contents` by `_Link`).
    bool EntryHasChildren(int32_t ID);
    // The entries of IDs that have children, as EntryHasChildren answers
    // each: for many IDs one read of the parents within their span, for a
    // few a key search each.
    std::unordered_set<int32_t> EntriesWithChildren(const std::vector<int32_t>& IDs);
    static constexpr size_t kFewEntries = 64;
    void SetLayerStruckOut(int32_t Layer, bool StruckOut);
    void EndHowTo();
    void ArrangeControls();

    std::string FUser;
    std::string FCheck;
    platform::TAddictSpellBase* FSpeller = nullptr;
    int32_t FEditLevel = -1;
    std::string FBookFilter;
    std::unique_ptr<platform::TStringList> FHistory;
    int32_t FHistoryIndex = -1;
    bool FUserSelection = true;
    int32_t FNavHeight = 260;
};

}  // namespace help
