// The help window's editing side: edit mode, posting the page as the text
// of the pressed layer or cancelling, the editing toolbars and their menus,
// the view options of the page, and the window's keys.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "help/helpdatabase.h"
#include "help/viewerform.h"
#include "help/viewerparts.h"
#include "platform/data/fields.h"
#include "platform/spell/addict.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formbuild.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textobj.h"
#include "richtext/ui/actions.h"
#include "richtext/ui/borderdlg.h"
#include "richtext/ui/bulletdlg.h"
#include "richtext/ui/pagedlg.h"
#include "richtext/ui/paragraphdlg.h"
#include "richtext/ui/setmode.h"
#include "richtext/ui/symboldlg.h"
#include "richtext/ui/tabledlg.h"

namespace help {

using viewer::NewMenuItem;
using viewer::TextOf;
using viewer::Wide;

namespace {

// The toolbars sit 2 pixels from the dock's top and are 26 high, so they end at 28 and leave 2
// pixels free below.
constexpr int32_t kDockHeight = 30;
constexpr int32_t kBarHeight = 26;
constexpr int32_t kMenuButtonWidth = 62;
// The width of the toggle toolbar is computed from this value: 14 buttons of 20 pixels plus 4 make
// 284.
constexpr int32_t kFormatButtonWidth = 20;
// The colour selectors: room for a 16-pixel glyph beside the drop button
// (the font box gives up what they take, so that the toolbars still fit the
// window's designed width).
constexpr int32_t kColourBoxWidth = 39;
constexpr int32_t kFontBoxWidth = 110;
// The tags of the colour selectors.
constexpr int32_t kTextColourTag = 1;
// The tags only have to differ from each other; mbColourSelectColor switches on them to choose the
// attribute to set.
constexpr int32_t kBackgroundColourTag = 2;
constexpr int32_t kParagraphColourTag = 3;
// The font sizes of the size box.
constexpr const char* kFontSizes[] = {"8", "10", "12", "14", "18", "24", "36"};
// The spell check of the "Spell Check" item.
constexpr int32_t kSpellCheckKind = 3;

// A menu item that shows and runs Action.
void NewActionItem(platform::TComponent* Owner, platform::TMenuItem& Parent,
                   platform::TCustomAction* Action) {
    // The item has no click handler of its own: the action supplies what it shows and does what it
    // runs.
    auto* Item = new platform::TMenuItem(Owner);
    Item->SetAction(Action);
    Parent.Add(Item);
}

// Exactly the Ctrl key, no other shift key.
bool OnlyCtrl(platform::TShiftState Shift) {
    using platform::TShiftStateItem;
    // Ctrl with Alt is refused as well. This matters on keyboards where AltGr arrives as Ctrl+Alt:
    // a character typed that way must not set off a shortcut.
    return Shift.Contains(TShiftStateItem::ssCtrl) && !Shift.Contains(TShiftStateItem::ssShift) &&
           !Shift.Contains(TShiftStateItem::ssAlt);
}

// A colour from a palette number of the set-mode control; an unset number
// (below 0) is no colour.
platform::TColor ColourOfNumber(richtext::TLXOSetModeControl& Attr, int32_t Number) {
    // Zero is a palette number like the others and goes to NrToColor; only values such as -1 give
    // clNone.
    return Number < 0 ? platform::clNone : Attr.NrToColor(Number);
}

}  // namespace

// ---- the toolbars and menus ----

void TzuvYORVForm::CreateEditButtons() {
    using namespace platform;
    using richtext::TLettrixActionStyle;

    // Made before the first MakeAction call, since each action joins this list as it is created.
    EditActions = new TCustomActionList(this);
    EditActions->SetName("EditActions");
    // Makes one editor action owned by the form and aimed at ViewPage, which must therefore exist
    // before this method runs. Menu items and tool buttons share these actions, so neither needs
    // code of its own to reach the page.
    const auto MakeAction = [this](TLettrixActionStyle Style, const char* Name) {
        auto* Action = new richtext::TLettrixCustomAction(this, Style);
        Action->SetName(Name);
        Action->SetActionList(EditActions);
        Action->AssignControl(ViewPage);
        return Action;
    };

    // The dock with its three toolbars, hidden outside edit mode.
    EditButtons =
        MakeControl<TAdvDockPanel>(this, "EditButtons", 0, 0, VIEWER_CLIENT_WIDTH, kDockHeight);
    // This is more than looks: EditMode reads the dock's visibility, so hiding it here is what
    // makes the window start outside edit mode.
    EditButtons->SetVisible(false);

    // Four buttons of 62 pixels plus 4 give a width of 252. ArrangeEditButtons places the
    // formatting toolbar from this width.
    LXOMenuBar = MakeControl<TToolBar>(this, EditButtons, "LXOMenuBar", 3, 2,
                                       4 * kMenuButtonWidth + 4, kBarHeight);
    LXOMenuBar->SetShowCaptions(true);
    LXOMenuBar->SetButtonSize(kMenuButtonWidth, kBarHeight - 4);
    // Menu is a reference to one of the form's pointers, so the call fills that field as a side
    // effect as well as returning the button. The sections below rely on it when they ask
    // puDocument and the other menus for their items.
    const auto MenuButton = [this](const char* Name, const std::u16string& Caption,
                                   TPopupMenu*& Menu, const char* MenuName) {
        Menu = new TPopupMenu(this);
        Menu->SetName(MenuName);
        auto* Button = new TAdvToolBarMenuButton(this);
        Button->SetName(Name);
        Button->SetCaption(Caption);
        Button->SetToolBar(LXOMenuBar);
        Button->DropDownMenu = Menu;
        return Button;
    };
    mbDocument = MenuButton("mbDocument", u"Document", puDocument, "puDocument");
    mbEdit = MenuButton("mbEdit", u"Edit", puEdit, "puEdit");
    mbFormat = MenuButton("mbFormat", u"Format", puFormat, "puFormat");
    mbTables = MenuButton("mbTables", u"Tables", puTables, "puTables");

    // document
    TMenuItem& Doc = puDocument->Items();
    miWordCount = NewMenuItem(this, Doc, "miWordCount", u"Word Count");
    miWordCount->OnClick = [this](TObject* S) { miWordCountClick(S); };
    SpellCheck1 = NewMenuItem(this, Doc, "SpellCheck1", u"Spell Check");
    SpellCheck1->OnClick = [this](TObject* S) { SpellCheck1Click(S); };
    ShowLinks = NewMenuItem(this, Doc, "ShowLinks", u"Show links");
    ShowLinks->OnClick = [this](TObject* S) { ShowLinksClick(S); };
    // Has no handler because it is a parent: the items after it are created under *miInsert and
    // form its submenu.
    miInsert = NewMenuItem(this, Doc, "miInsert", u"Insert");
    miInsGraphicEmbedded = NewMenuItem(this, *miInsert, "miInsGraphicEmbedded", u"Graphic");
    miInsGraphicEmbedded->OnClick = [this](TObject* S) { miInsGraphicEmbeddedClick(S); };
    miInsJump = NewMenuItem(this, *miInsert, "miInsJump", u"Jump (hyperlink)");
    miInsRollover = NewMenuItem(this, *miInsert, "miInsRollover", u"Rollover hint");
    miInsSymbol = NewMenuItem(this, *miInsert, "miInsSymbol", u"Symbol");
    miInsSymbol->OnClick = [this](TObject* S) { miInsSymbolClick(S); };
    miInsHLine = NewMenuItem(this, *miInsert, "miInsHLine", u"Horizontal line");
    miInsHLine->OnClick = [this](TObject* S) { miInsHLineClick(S); };
    BlankPage = NewMenuItem(this, Doc, "BlankPage", u"Clear");
    BlankPage->OnClick = [this](TObject* S) { BlankPageClick(S); };

    // edit
    TMenuItem& Edit = puEdit->Items();
    // These two are kept in fields because the key handlers execute them too. They are created
    // ahead of the others, but their place in the menu comes from the list below, where they stand
    // last.
    FindAction = MakeAction(TLettrixActionStyle::lxoaSearch, "FindAction");
    ReplaceAction = MakeAction(TLettrixActionStyle::lxoaReplace, "ReplaceAction");
    // The elements of a braced list are evaluated from left to right, so the actions are created
    // in the order in which they are listed, and the items are added in that same order.
    for (platform::TCustomAction* Action :
         {static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaUndo, "UndoAction")),
          static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaRedo, "RedoAction")),
          static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaCopy, "CopyAction")),
          static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaCut, "CutAction")),
          static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaPaste, "PasteAction")),
          static_cast<platform::TCustomAction*>(
              MakeAction(TLettrixActionStyle::lxoaSellAll, "SelectAllAction")),
          static_cast<platform::TCustomAction*>(FindAction),
          static_cast<platform::TCustomAction*>(ReplaceAction)})
        NewActionItem(this, Edit, Action);

    // format
    TMenuItem& Format = puFormat->Items();
    miFont = NewMenuItem(this, Format, "miFont", u"&Font...");
    miFont->OnClick = [this](TObject* S) { miFontClick(S); };
    miParagraph = NewMenuItem(this, Format, "miParagraph", u"&Paragraph");
    miParagraph->OnClick = [this](TObject* S) { miParagraphClick(S); };
    miNumbering = NewMenuItem(this, Format, "miNumbering", u"&Numbering");
    miNumbering->OnClick = [this](TObject* S) { miNumberingClick(S); };
    miConvert = NewMenuItem(this, Format, "miConvert", u"Convert");
    miLowercase = NewMenuItem(this, *miConvert, "miLowercase", u"Lowercase");
    miUppercase = NewMenuItem(this, *miConvert, "miUppercase", u"Uppercase");
    // Both items share one handler that tells them apart by the sender, so S must be passed on
    // unchanged.
    miLowercase->OnClick = [this](TObject* S) { AlterTextCase(S); };
    miUppercase->OnClick = [this](TObject* S) { AlterTextCase(S); };

    // tables
    TMenuItem& Tables = puTables->Items();
    NewActionItem(this, Tables,
                  MakeAction(TLettrixActionStyle::lxoaCreateTable, "CreateTableAction"));
    TMenuItem* TableInsert = NewMenuItem(this, Tables, "miTableInsert", u"Insert");
    NewActionItem(this, *TableInsert, MakeAction(TLettrixActionStyle::lxoaInsRow, "InsRowAction"));
    NewActionItem(this, *TableInsert, MakeAction(TLettrixActionStyle::lxoaInsCol, "InsColAction"));
    TMenuItem* TableDelete = NewMenuItem(this, Tables, "miTableDelete", u"Delete");
    NewActionItem(this, *TableDelete, MakeAction(TLettrixActionStyle::lxoaDelRow, "DelRowAction"));
    NewActionItem(this, *TableDelete, MakeAction(TLettrixActionStyle::lxoaDelCol, "DelColAction"));
    TMenuItem* TableFormat = NewMenuItem(this, Tables, "miTableFormat", u"Format");
    miTableBorders = NewMenuItem(this, *TableFormat, "miTableBorders", u"Table Borders");
    NewActionItem(this, *TableFormat,
                  MakeAction(TLettrixActionStyle::lxoaSplitCells, "SplitCellsAction"));
    NewActionItem(this, *TableFormat,
                  MakeAction(TLettrixActionStyle::lxoaCombineCell, "CombineCellsAction"));
    DontBreakTableRows =
        NewMenuItem(this, *TableFormat, "DontBreakTableRows", u"Dont Break Table Rows");

    // The formatting toolbar: the selectors, then the toggle buttons.
    FormatCommands =
        MakeControl<TAdvToolBar>(this, EditButtons, "FormatCommands", 0, 2, 100, kBarHeight);
    // The position 0, 0 given to the selectors is only a start; the toolbar lays them out when
    // ArrangeEditButtons calls Arrange.
    mbFonts = MakeControl<TAdvOfficeFontSelector>(this, FormatCommands, "mbFonts", 0, 0,
                                                  kFontBoxWidth, 20);
    mbFonts->OnSelectFontName = [this](TObject* S, const std::string& N) {
        mbFontsSelectFontName(S, N);
    };
    mbSize = MakeControl<TAdvOfficeFontSizeSelector>(this, FormatCommands, "mbSize", 0, 0, 40, 20);
    // The order of the list is the index that mbSizeItemClick receives, so index 3 stands for
    // "14". The texts must be readable as numbers, because that handler converts them.
    for (const char* Size : kFontSizes) mbSize->Items().Add(Size);
    mbSize->OnItemClick = [this](TObject* S, int32_t I) { mbSizeItemClick(S, I); };
    // Comes before the colour boxes, which refer to their glyphs by name.
    richtext::RegisterActionGlyphs();
    // Builds one colour box. All three share mbColourSelectColor, and the tag set here is the only
    // thing that handler uses to tell them apart.
    const auto Colour = [this](const char* Name, int32_t Tag, TLettrixActionStyle Glyph,
                               const std::u16string& Hint) {
        auto* Box = MakeControl<TAdvOfficeColorSelector>(this, FormatCommands, Name, 0, 0,
                                                         kColourBoxWidth, 20);
        Box->SetTag(Tag);
        Box->SetGlyphName(richtext::ActionStyleName(Glyph), richtext::kActionGlyphMask);
        Box->SetHint(Hint);
        Box->OnSelectColor = [this](TObject* S, TColor C) { mbColourSelectColor(S, C); };
        return Box;
    };
    mbParagraphColour = Colour("mbParagraphColour", kParagraphColourTag,
                               TLettrixActionStyle::lxoaParColorSelection, u"Paragraph colour");
    mbBackgroundColour =
        Colour("mbBackgroundColour", kBackgroundColourTag,
               TLettrixActionStyle::lxoaFontBKColorSelection, u"Background colour");
    mbFontColour = Colour("mbFontColour", kTextColourTag,
                          TLettrixActionStyle::lxoaFontColorSelection, u"Font colour");
    // Being created on the toolbar is not enough to take part in its layout: each selector is also
    // entered with AddControl, and FormatButtons follows the same way once it has its buttons.
    for (TWinControl* Control : std::vector<TWinControl*>{mbFonts, mbSize, mbParagraphColour,
                                                          mbBackgroundColour, mbFontColour})
        FormatCommands->AddControl(Control);

    // The 14 must agree with the number of actions in Toggles below. An added action needs a
    // larger factor, or its button falls outside the computed width.
    FormatButtons = MakeControl<TToolBar>(this, FormatCommands, "FormatButtons", 0, 0,
                                          14 * kFormatButtonWidth + 4, kBarHeight - 2);
    FormatButtons->SetButtonSize(kFormatButtonWidth, kBarHeight - 6);
    FormatButtons->SetColor(FormatCommands->Color());
    // The actions' glyphs, found by each action's ImageIndex (its style).
    FormatImages = new TImageList(this);
    // The images are in the list and the list is on the toolbar before any button receives its
    // action.
    FormatImages->SetName("FormatImages");
    richtext::AddActionImages(*FormatImages);
    FormatButtons->SetImages(FormatImages);
    BoldAction = MakeAction(TLettrixActionStyle::lxoaBold, "BoldAction");
    ItalicAction = MakeAction(TLettrixActionStyle::lxoaItalic, "ItalicAction");
    UnderlineAction = MakeAction(TLettrixActionStyle::lxoaUnderline, "UnderlineAction");
    const std::vector<richtext::TLettrixCustomAction*> Toggles = {
        BoldAction,
        ItalicAction,
        UnderlineAction,
        MakeAction(TLettrixActionStyle::lxoaStrikeout, "StrikeoutAction"),
        MakeAction(TLettrixActionStyle::lxoaSubscript, "SubscriptAction"),
        MakeAction(TLettrixActionStyle::lxoaSuperscript, "SuperscriptAction"),
        MakeAction(TLettrixActionStyle::lxoaLeft, "LeftAction"),
        MakeAction(TLettrixActionStyle::lxoaCenter, "CenterAction"),
        MakeAction(TLettrixActionStyle::lxoaRight, "RightAction"),
        MakeAction(TLettrixActionStyle::lxoaJustified, "JustifiedAction"),
        MakeAction(TLettrixActionStyle::lxoaBullets, "BulletsAction"),
        MakeAction(TLettrixActionStyle::lxoaNumbers, "NumbersAction"),
        MakeAction(TLettrixActionStyle::lxoaIncIndent, "NextLevelAction"),
        MakeAction(TLettrixActionStyle::lxoaDecIndent, "PriorLevelAction"),
    };
    for (richtext::TLettrixCustomAction* Action : Toggles) {
        auto* Button = new TToolButton(this);
        // The check style lets a button stay pressed, so it can show whether the attribute is set
        // at the caret.
        Button->SetStyle(TToolButtonStyle::tbsCheck);
        Button->SetToolBar(FormatButtons);
        Button->SetAction(Action);
    }
    FormatCommands->AddControl(FormatButtons);

    PostOrCancel =
        MakeControl<TToolBar>(this, EditButtons, "PostOrCancel", 0, 2, 2 * 56 + 4, kBarHeight);
    PostOrCancel->SetShowCaptions(true);
    PostOrCancel->SetButtonSize(56, kBarHeight - 4);
    PostEdits = new TToolButton(this);
    PostEdits->SetName("PostEdits");
    PostEdits->SetCaption(u"Post");
    PostEdits->SetHint(u"Save the page");
    PostEdits->SetToolBar(PostOrCancel);
    CancelEdits = new TToolButton(this);
    CancelEdits->SetName("CancelEdits");
    CancelEdits->SetCaption(u"Cancel");
    CancelEdits->SetHint(u"Discard the changes");
    CancelEdits->SetToolBar(PostOrCancel);
    // Post and Cancel run the same method, because leaving edit mode is common to both; the sender
    // decides what becomes of the text.
    PostEdits->OnClick = [this](TObject* S) { FinaliseEdit(S); };
    CancelEdits->OnClick = [this](TObject* S) { FinaliseEdit(S); };

    // The dialog components bound to the page.
    ParagraphDlg = new richtext::TLXOParagraphPropDlg(this);
    BulletDlg = new richtext::TLXOBulletDlg(this);
    PageDlg = new richtext::TLXOPagePropDlg(this);
    BorderDlg = new richtext::TLXOParagraphBorderDlg(this);
    TableDlg = new richtext::TLXOTableDlg(this);
    SymbolDlg = new richtext::TLXOSymbolDlg(this);
    // Each dialog is tied to the page once here, which is why the menu handlers can simply call
    // Execute.
    for (richtext::TLXOCustomAttrDlg* Dialog : std::vector<richtext::TLXOCustomAttrDlg*>{
             ParagraphDlg, BulletDlg, PageDlg, BorderDlg, TableDlg, SymbolDlg})
        Dialog->SetEditBox(ViewPage);

    // The page's events, the window's keys and "Edit Page".
    ViewPage->SetActionList(EditActions);
    // The page's handlers stay attached all the time, also while the page is only being read. Each
    // one asks EditMode first and returns at once outside it, so a new handler needs the same
    // test.
    ViewPage->OnChange = [this](TObject* S) { ViewPageChange(S); };
    ViewPage->OnChangeCursorPos = [this](TObject* S) { ViewPageChangeCursorPos(S); };
    ViewPage->OnCharacterAttrChange = [this](TObject* S, richtext::TLXOSetModeControl* A) {
        ViewPageCharacterAttrChange(S, A);
    };
    ViewPage->OnChangeSelection = [this](TObject* S) { ViewPageChangeSelection(S); };
    ViewPage->OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) {
        ViewPageKeyDown(S, K, Sh);
    };
    OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
    // This click only ever enters edit mode. The way out is FinaliseEdit, through Post or Cancel.
    EditPage->OnClick = [this](TObject*) { FlipEditMode(); };
}

void TzuvYORVForm::ArrangeEditButtons() {
    // A layout pass may come before CreateEditButtons has run; there is nothing to place then.
    if (!EditButtons) return;
    // The menu bar at 3, the formatting toolbar 4 pixels to its right, post
    // or cancel 2 pixels from the dock's right edge.
    LXOMenuBar->SetBounds(3, 2, LXOMenuBar->Width(), kBarHeight);
    // Arrange goes first because the toolbar's width is read in the next statement. With a menu
    // bar 252 wide, the toolbar starts at 3 + 252 + 4 = 259.
    FormatCommands->Arrange();
    FormatCommands->SetBounds(LXOMenuBar->Left() + LXOMenuBar->Width() + 4, 2,
                              FormatCommands->Width(), kBarHeight);
    // Measured from the right edge, so it has to be repeated whenever the dock's width changes. In
    // a dock 800 wide and with the bar at 116, the left edge is 800 - 2 - 116 = 682.
    PostOrCancel->SetBounds(EditButtons->ClientWidth() - 2 - PostOrCancel->Width(), 2,
                            PostOrCancel->Width(), kBarHeight);
}

// ---- edit mode ----

bool TzuvYORVForm::EditMode() const {
    // There is no separate flag for edit mode: the dock's visibility is the state. Before the dock
    // exists the answer is false. Whoever shows or hides EditButtons therefore switches the
    // behaviour of every handler that asks here.
    return EditButtons && EditButtons->Visible();
}

// The part of entering edit mode that FlipEditMode shares with a failed post in FinaliseEdit. It
// changes neither the text nor the layout, so both callers hide Ctrl and call ArrangeControls
// themselves.
void TzuvYORVForm::EnterEditState() {
    LRXAddict->StartSpellAsYouGo(ViewPage);
    EditPage->SetChecked(true);
    ViewPage->SetReadonly(false);
    EditButtons->SetVisible(true);
}

void TzuvYORVForm::FlipEditMode() {
    // Has to come first: the two refresh calls at the end return without effect unless EditMode is
    // already true.
    EnterEditState();
    // The menu check is cleared along with the panel so that the two agree. FinaliseEdit shows
    // Ctrl again but leaves the navigator as it is.
    ShowNavigator->SetChecked(false);
    NavPanel->SetVisible(false);
    NavSplitter->SetVisible(false);
    Ctrl->SetVisible(false);
    ArrangeControls();
    // The selectors show the caret's attributes.
    ViewPageChangeCursorPos(ViewPage);
    // Called by hand because entering edit mode moves no caret, so no event would fill the font
    // and size boxes.
    ViewPageCharacterAttrChange(ViewPage, ViewPage->Attr());
}

// Edit mode is left first, whatever the sender, and only then is the text stored or put back. A
// failed post has to enter edit mode again for this reason. A sender that is neither button leaves
// the text as it stands and only has the page reformatted.
void TzuvYORVForm::FinaliseEdit(platform::TObject* Sender) {
    // Both checks are cleared before ApplyViewOptions, which reads them. The link codes are thus
    // switched off before the page is saved or shown for reading.
    ShowLinks->SetChecked(false);
    DontBreakTableRows->SetChecked(false);
    ApplyViewOptions();
    EditButtons->SetVisible(false);
    Ctrl->SetVisible(true);
    EditPage->SetChecked(false);
    LRXAddict->StopSpellAsYouGo(ViewPage);
    ViewPage->SetReadonly(true);
    ArrangeControls();

    if (Sender == PostEdits) {
        platform::TElTreeItem* Selected = ToC->Selected();
        // The tree item's tag holds the entry's number. Having no selection and having a tag of 0
        // both come out as 0, which the check below refuses.
        const int32_t Entry = Selected ? static_cast<int32_t>(Selected->Tag()) : 0;
        // The developer layer applies when neither button is down. The company button is asked
        // first, so it would win if both were down.
        int32_t Layer = LAYER_DEVELOPER;
        if (showCpyHelp->Down())
            Layer = LAYER_COMPANY;
        else if (showMyHelp->Down())
            Layer = LAYER_PERSONAL;
        const std::string Code = LayerCode(Layer, FUser);
        controls::TzuvTable& Documents = *Data.Documents;
        // The two exceptions thrown inside the block take the same way out as an engine error, so
        // every failure to store ends in one place.
        try {
            // A text without an entry would be a row no page ever shows.
            if (Entry == 0) throw platform::Exception("No help entry is selected for the page");
            std::string Text;
            if (!ViewPage->SaveToString("LRX", false, Text, false))
                throw platform::Exception("The page could not be saved as text");
            // The empty name selects the table's primary order. FindKey compares its values with
            // the fields of the current index, so another index left active would make the entry
            // and code pair meaningless.
            Documents.SetIndexName("");
            if (!Documents.Active()) Documents.Open();
            // Keeps one row per entry and layer. The first post of entry 12 for a layer finds
            // nothing and inserts a row with both key fields; the next post finds that row and
            // only replaces its text.
            if (Documents.FindKey({platform::Variant(Entry), platform::Variant(Code)})) {
                Documents.Edit();
            } else {
                Documents.Insert();
                Documents.FieldByName("_fkContents")->SetAsInteger(Entry);
                Documents.FieldByName("_fkUser")->SetAsString(Code);
            }
            Documents.FieldByName("_Document")->SetAsString(Text);
            Documents.Post();
        } catch (const std::exception& Error) {
            // The row goes back to what is stored, the page stays in edit
            // mode with its text, and the engine's message is shown.
            try {
                // Cancel is called only when a change is pending. When the failure came earlier,
                // for instance because no entry was selected, the table is in neither state and
                // there is nothing to take back.
                if (Documents.State() == platform::TDataSetState::dsEdit ||
                    Documents.State() == platform::TDataSetState::dsInsert)
                    Documents.Cancel();
            } catch (const std::exception&) {
                // The write's own error is the one to report.
            }
            EnterEditState();
            // The common part above showed Ctrl again, and EnterEditState does not touch it, so it
            // is hidden here before the layout is done.
            Ctrl->SetVisible(false);
            ArrangeControls();
            viewer::ShowActionError(Error);
            // Returning here matters: ShowPage below would replace the unsaved text with the
            // stored one.
            return;
        }
        // The query still holds the rows read before the post. Without the refresh, ShowPage would
        // work from the old text.
        Data.DocQry->Refresh();
        ShowPage();
    } else if (Sender == CancelEdits) {
        // Cancel needs no database access of its own: nothing was written, so the text still held
        // by DocQry is the one to go back to. With a closed or empty query the page is simply left
        // blank.
        ViewPage->Clear();
        dbengine::TBVXQuery& DocQry = *Data.DocQry;
        if (DocQry.Active() && !DocQry.IsEmpty())
            ViewPage->InsertText(TextOf(DocQry, "_Document"), "AUTO", true);
        // Puts the caret at the start with nothing selected, since inserting the text moves it.
        ViewPage->SetSelPosLen(0, 0, false);
    }
    ViewPage->ReformatAll(false, false);
}

// Derives the page's options from the two menu checks, so it must run after a check has changed.
// Everything it does not switch on it switches off, which makes repeated calls give the same
// result.
void TzuvYORVForm::ApplyViewOptions() {
    using richtext::TLXOFormatOption;
    using richtext::TLXOFormatOptionEx;
    using richtext::TLXOViewOption;
    richtext::TLXOFormatOptionsEx FormatEx = ViewPage->FormatOptionsEx();
    // Keeping whole tables together is switched off in every case; only the rule for rows depends
    // on the menu. The set is a local one, so nothing takes effect until SetFormatOptionsEx.
    FormatEx.Exclude(TLXOFormatOptionEx::lxofDontBreakTables);
    FormatEx.Exclude(TLXOFormatOptionEx::lxofDontBreakTableRows);
    if (DontBreakTableRows->Checked()) FormatEx.Include(TLXOFormatOptionEx::lxofDontBreakTableRows);
    ViewPage->SetFormatOptionsEx(FormatEx);
    richtext::TLXOFormatOptions Format = ViewPage->FormatOptions();
    // Bookmark and SPAN codes are never shown by this window. The hyperlink codes are removed with
    // them and then put back only if the item is checked.
    for (TLXOFormatOption Option :
         {TLXOFormatOption::lxoShowBookmarkCodes, TLXOFormatOption::lxoShowHyperlinkCodes,
          TLXOFormatOption::lxoShowSPANCodes})
        Format.Exclude(Option);
    if (ShowLinks->Checked()) Format.Include(TLXOFormatOption::lxoShowHyperlinkCodes);
    ViewPage->SetFormatOptions(Format);
    // There may be no attribute at the insertion point. Where there is one, its hidden mark is
    // cleared so that text typed next does not take it over.
    if (richtext::TCharacterAttr* InsertPoint = ViewPage->InsertPointAttr())
        InsertPoint->SetHidden(false);
    richtext::TLXOViewOptions View = ViewPage->ViewOptions();
    for (TLXOViewOption Option :
         {TLXOViewOption::lxoShowGridlines, TLXOViewOption::lxoShowCR, TLXOViewOption::lxoShowFF,
          TLXOViewOption::lxoShowNL, TLXOViewOption::lxoShowSPC, TLXOViewOption::lxoShowHardSPC,
          TLXOViewOption::lxoShowTAB})
        View.Exclude(Option);
    ViewPage->SetViewOptions(View);
    // The options change how lines are laid out, so the whole text is formatted again.
    ViewPage->ReformatAll(true, true);
}

// ---- the page's events ----

void TzuvYORVForm::ViewPageChange(platform::TObject* /*Sender*/) {
    // Loading a page for reading changes the text too; without this test, merely showing a page
    // would mark it as modified.
    if (!EditMode()) return;
    ViewPage->SetModified(true);
}

void TzuvYORVForm::ViewPageChangeCursorPos(platform::TObject* /*Sender*/) {
    if (!EditMode()) return;
    richtext::TLXOSetModeControl& Attr = *ViewPage->Attr();
    mbFontColour->SetSelectedColor(
        ColourOfNumber(Attr, Attr.GetAttr(richtext::AttrCode::CharColor)));
    mbBackgroundColour->SetSelectedColor(
        ColourOfNumber(Attr, Attr.GetAttr(richtext::AttrCode::CharBGColor)));
    // The default of -1 is returned when the paragraph has no colour of its own, and
    // ColourOfNumber turns it into clNone, so the box shows no colour.
    mbParagraphColour->SetSelectedColor(
        ColourOfNumber(Attr, Attr.GetAttrDef(richtext::AttrCode::FGColor, -1)));
}

void TzuvYORVForm::ViewPageCharacterAttrChange(platform::TObject* /*Sender*/,
                                               richtext::TLXOSetModeControl* Attribute) {
    // Also called directly by FlipEditMode, with the page's own Attr. A null attribute leaves the
    // boxes as they are.
    if (!EditMode() || !Attribute) return;
    const std::string Name = Attribute->GetFontName();
    // The box is written only when the name differs, so moving the caret within text of one font
    // does not set it again and again.
    if (Name != mbFonts->SelectedFontName()) mbFonts->SetSelectedFontName(Name);
    // The size is compared as text, in the form the list uses: 12.0 becomes "12" and matches the
    // entry.
    const std::u16string Size = Wide(platform::FloatToStr(Attribute->GetFontSize()));
    if (Size != mbSize->Text()) mbSize->SetSelectedText(Size);
}

void TzuvYORVForm::ViewPageChangeSelection(platform::TObject* /*Sender*/) {
    if (!EditMode()) return;
    EditMousePos = platform::GetCursorPos();
}

void TzuvYORVForm::ViewPageKeyDown(platform::TObject* /*Sender*/, uint16_t& Key,
                                   platform::TShiftState Shift) {
    // The case labels are key codes and not typed characters, so 'B' matches the B key whether or
    // not capitals are locked.
    if (!EditMode() || !OnlyCtrl(Shift)) return;
    richtext::TLettrixCustomAction* Action = nullptr;
    switch (Key) {
        case 'B':
            Action = BoldAction;
            break;
        case 'I':
            Action = ItalicAction;
            break;
        case 'U':
            Action = UnderlineAction;
            break;
        case 'R':
            Action = ReplaceAction;
            break;
        default:
            // Other keys leave with Key unchanged, so the editor handles them as usual.
            return;
    }
    Action->Execute();
    // Zero marks the key as used. FormKeyDown also knows Ctrl+R, and a zeroed key matches none of
    // its cases, so the replace dialog is not started twice.
    Key = 0;
}

// ---- the toolbar's selectors ----

void TzuvYORVForm::mbFontsSelectFontName(platform::TObject* Sender, const std::string& Name) {
    ViewPage->Attr()->SetFontName(Name);
    // The font is applied through the attribute object; calling the change handler directly marks
    // the page as modified.
    ViewPageChange(Sender);
}

void TzuvYORVForm::mbSizeItemClick(platform::TObject* /*Sender*/, int32_t Index) {
    double Size = 0;
    // The order of the tests matters: the index is checked before Strings uses it. Index 3 reads
    // "14" and gives 14.0, while an index of -1 or a text that is no number leaves the page
    // untouched.
    if (Index < 0 || Index >= mbSize->Items().Count() ||
        !platform::TryStrToFloat(mbSize->Items().Strings(Index), Size))
        return;
    ViewPage->Attr()->SetFontSize(static_cast<float>(Size));
}

void TzuvYORVForm::mbColourSelectColor(platform::TObject* Sender, platform::TColor Color) {
    const auto* Box = dynamic_cast<const platform::TAdvOfficeColorSelector*>(Sender);
    if (!Box) return;
    richtext::TLXOSetModeControl& Attr = *ViewPage->Attr();
    // The editor stores colours as palette numbers, so the chosen colour is converted once for all
    // three cases. This is the reverse of the way ColourOfNumber takes when the boxes are filled.
    const int32_t Number = Attr.ColorToNr(Color, false);
    switch (Box->Tag()) {
        case kTextColourTag:
            Attr.SetColorNr(Number);
            break;
        case kBackgroundColourTag:
            Attr.SetBKColorNr(Number);
            break;
        case kParagraphColourTag:
            Attr.SetAttr(richtext::AttrCode::FGColor, Number);
            break;
        default:
            // An unknown tag has set nothing, so it returns before the page is told of a change.
            return;
    }
    ViewPage->ChangeApplied();
    ViewPage->DoChange();
}

// ---- the menus ----

std::string TzuvYORVForm::WordCountText() {
    auto Parser = std::make_unique<richtext::TLettrixControlParser>();
    Parser->BindEditor(ViewPage);
    // The selection is noted before the parser moves the caret to the start of the text; it is put
    // back as soon as the walk is over.
    const int32_t SelStart = ViewPage->GetSelStart();
    const int32_t SelLength = ViewPage->GetSelLength();
    // The checker's word walk over the whole text (its counting mode 2),
    // the selection put back afterwards.
    int32_t Words = 0;
    {
        std::vector<platform::TParserIgnoreBase*> Rules;
        // Without a speller the rule list stays empty and the walk leaves out no word because of a
        // rule.
        if (FSpeller) Rules = FSpeller->IgnoreRules();
        Parser->PlaceCaret(0, 0, platform::TControlParser2::kPlaceCaret);
        // The walk refers to *Parser and Rules. The enclosing braces end its life before the
        // parser is handed over further down.
        platform::TParserWordWalk Walk(*Parser, Rules);
        std::string Word;
        int32_t Start = 0;
        while (Walk.NextWord(Word, Start)) ++Words;
    }
    ViewPage->SetSelPosLen(SelStart, SelLength, false);
    // A speller that keeps its parser takes ownership here, and Parser is empty afterwards.
    // Otherwise the parser is deleted when the method returns.
    if (FSpeller && FSpeller->KeepParser()) FSpeller->TakeParser(std::move(Parser));
    std::string Plain;
    ViewPage->GetPlainText(Plain);
    // The second figure is the length of the plain text, spaces included: a plain text of "ab cd"
    // counts as 5.
    return std::to_string(Words) + " words\n" + std::to_string(Plain.size()) + " characters";
}

void TzuvYORVForm::miWordCountClick(platform::TObject* /*Sender*/) {
    platform::MessageBox(this, Wide(WordCountText()), platform::Application().Title,
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TzuvYORVForm::SpellCheck1Click(platform::TObject* /*Sender*/) {
    richtext::SpellCheckEditor(FSpeller, ViewPage, kSpellCheckKind);
}

void TzuvYORVForm::ShowLinksClick(platform::TObject* /*Sender*/) {
    // The item does not change its own check, so the handler turns it over first; ApplyViewOptions
    // then reads the new state.
    ShowLinks->SetChecked(!ShowLinks->Checked());
    ApplyViewOptions();
}

void TzuvYORVForm::miInsGraphicEmbeddedClick(platform::TObject* /*Sender*/) {
    ViewPage->InsertGraphicDialog("", false, "", 0);
}

void TzuvYORVForm::miInsSymbolClick(platform::TObject* /*Sender*/) {
    // A dialog that was cancelled reports no change.
    if (SymbolDlg->Execute()) ViewPage->DoChange();
}

void TzuvYORVForm::miInsHLineClick(platform::TObject* /*Sender*/) {
    // The object goes in at the caret through the page's object environment. The three calls that
    // follow take over the change, have the page drawn again and report it as an edit.
    ViewPage->GetObjectEnv()->InsertTextObjectAtCursor(
        richtext::TLXOTextObjType::lxoobjHorizontalLine, false, false);
    ViewPage->ChangeApplied();
    ViewPage->Invalidate();
    ViewPage->DoChange();
}

void TzuvYORVForm::BlankPageClick(platform::TObject* /*Sender*/) {
    // Empties only the editor. Nothing is stored until Post, and Cancel brings back the text from
    // DocQry.
    ViewPage->ClearEx(false, false, false);
    ViewPage->ReformatAll(true, true);
}

void TzuvYORVForm::miFontClick(platform::TObject* /*Sender*/) {
    ViewPage->FontDialog();
}

void TzuvYORVForm::miParagraphClick(platform::TObject* /*Sender*/) {
    ParagraphDlg->Execute();
}

void TzuvYORVForm::miNumberingClick(platform::TObject* /*Sender*/) {
    BulletDlg->Execute();
}

void TzuvYORVForm::AlterTextCase(platform::TObject* Sender) {
    // Any sender other than miUppercase means lower case.
    const bool Upper = Sender == miUppercase;
    richtext::TLXORTFDataCursor* Cursor = ViewPage->GetCursor();
    if (!Cursor) return;
    std::vector<richtext::TParagraph*> Changed;
    // The callback is run for the characters of the selection and writes straight into the
    // paragraph's text. That works because one character replaces one: no length changes while the
    // walk is under way.
    Cursor->EnumSelection(
        0, 0, nullptr, 0, nullptr, 0, nullptr,
        [&](intptr_t, const char16_t* C, bool&, int32_t, richtext::TParagraph* Par) {
            const std::u16string One(1, *C);
            const std::u16string Mapped =
                Upper ? platform::WideUpperCase(One) : platform::WideLowerCase(One);
            // Only a mapping to one character replaces it in place.
            if (Mapped.size() != 1 || Mapped[0] == *C) return;
            *const_cast<char16_t*>(C) = Mapped[0];
            // Comparing with the last entry is enough because the characters of a paragraph come
            // one after the other. Changes in paragraphs A, A and B leave A and B in the list.
            if (Changed.empty() || Changed.back() != Par) Changed.push_back(Par);
        },
        nullptr, nullptr);
    // The paragraphs are told of their new text only after the walk, once for each and not for
    // every character.
    for (richtext::TParagraph* Par : Changed) {
        Par->State().Include(richtext::kParChanged);
        Par->TextChanged();
    }
    ViewPage->ChangeApplied();
    // A selection such as "123" has nothing to convert, so Changed stays empty and no edit is
    // reported.
    if (!Changed.empty()) ViewPage->DoChange();
}

// ---- the window's keys ----

void TzuvYORVForm::FormKeyDown(platform::TObject* /*Sender*/, uint16_t& Key,
                               platform::TShiftState Shift) {
    // Tested ahead of the Ctrl check, so Escape closes the window whatever shift keys are held and
    // in edit mode as well.
    if (Key == platform::VK_ESCAPE) {
        Close();
        return;
    }
    if (!OnlyCtrl(Shift)) return;
    switch (Key) {
        case 'E':
            // Needs Advanced to be visible. When the test fails, the key is left unchanged for the
            // focused control.
            if (!EditMode() && Advanced->Visible()) {
                FlipEditMode();
                Key = 0;
            }
            break;
        case 'T':
            // The title dialog; the key still reaches the focused control.
            if (Advanced->Visible()) EditTitleClick(this);
            break;
        case 'F':
            // Searching works while reading and while editing, unlike Ctrl+R below, which changes
            // text and therefore asks for edit mode.
            FindAction->Execute();
            Key = 0;
            break;
        case 'R':
            if (EditMode()) {
                ReplaceAction->Execute();
                Key = 0;
            }
            break;
        default:
            break;
    }
}

}  // namespace help
