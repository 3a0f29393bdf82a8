// The bullets and numbering dialogs: the galleries of preview buttons, the
// chosen numbering written to the paragraphs, new bullets and numbers, and
// the style editor.
#include "richtext/ui/bulletdlg.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/graphics/fontfiles.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drawing.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/scrollbox.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/symboldlg.h"
#include "richtext/ui/valueedit.h"

namespace richtext {

namespace {

using platform::TColor;

// The preview buttons and their places in a gallery.
constexpr int32_t kButtonWidth = 60;
constexpr int32_t kButtonHeight = 80;
// A step is the 60 pixel button width plus a 2 pixel gap. The row step below is likewise the 80
// pixel height plus 4, so a change of button size has to be carried into both values.
constexpr int32_t kButtonStep = 62;
constexpr int32_t kRowStep = 84;
// The frame of a selected button (navy).
constexpr TColor kSelectedFrame = 0x800000;
// The bullet character an empty text before takes for "*" and "+".
constexpr char kTypedBullet = static_cast<char>(149);
// The character the symbol dialog starts on for a new bullet.
constexpr uint16_t kStartSymbol = '1';

std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// Characters that the system code page lacks do not survive this conversion, so a text passed
// through Narrow and then Wide can differ from what was typed.
std::string Narrow(const std::u16string& text) {
    return platform::WideToMultiByte(platform::CP_ACP, text);
}

// 8-bit style text as an edit shows it: a symbol font's bytes as their own
// codes, other text through the system code page; and back.
std::u16string ShownText(const std::string& text, bool symbol) {
    if (!symbol) return Wide(text);
    std::u16string out;
    // The step through uint8_t stops sign extension where char is signed: byte $A7 becomes U+00A7
    // and not U+FFA7.
    for (char c : text) out += static_cast<char16_t>(static_cast<uint8_t>(c));
    return out;
}

// Reverses ShownText as long as both get the same symbol flag. Just the low byte is kept, so
// U+00A7 and the private code U+F0A7 both come back as byte $A7.
std::string StoredText(const std::u16string& text, bool symbol) {
    if (!symbol) return Narrow(text);
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

// A character the Unicode symbol dialog gave as 8-bit style text: a symbol
// font's private codes $F0xx and codes below 256 as their byte, others
// through the system code page.
std::string SymbolText(uint16_t code) {
    // Code $F0A7 gives the byte $A7 and code $31 gives "1", both without a code page. A code such
    // as $2022 lies outside both ranges and goes through Narrow.
    if (code < 0x100 || (code >= 0xF000 && code <= 0xF0FF))
        return std::string(1, static_cast<char>(code & 0xFF));
    return Narrow(std::u16string(1, static_cast<char16_t>(code)));
}

bool IsBulletKind(TLXONumberStyle s) {
    return s == TLXONumberStyle::lxo_bullet || s == TLXONumberStyle::lxo_circle ||
           s == TLXONumberStyle::lxo_unicode || s == TLXONumberStyle::lxo_char;
}

// Works by exclusion, so a kind added to the enumeration counts as a number until it is listed
// here or in IsBulletKind. The three kinds excluded here belong to neither group and get no button
// in BuildGalleries from their ungrouped styles.
bool IsNumberKind(TLXONumberStyle s) {
    return !IsBulletKind(s) && s != TLXONumberStyle::lxo_1st && s != TLXONumberStyle::lxo_One &&
           s != TLXONumberStyle::lxo_First;
}

template <class T>
T* Named(T* control, const char* name) {
    control->SetName(name);
    return control;
}

platform::TMenuItem* MenuItem(platform::TPopupMenu* menu, const char* name,
                              const char16_t* caption) {
    // The item is owned by the menu's owner, here the form, and not by the menu itself. The caller
    // attaches the click handler later.
    auto* item = new platform::TMenuItem(menu->Owner());
    item->SetName(name);
    item->SetCaption(caption);
    menu->Items().Add(item);
    return item;
}

platform::TLabel* FieldLabel(platform::TWinControl* parent, const char* name,
                             const char16_t* caption, int32_t left, int32_t top, int32_t width) {
    // The label is placed 4 pixels lower than asked, so a caller passes the same top for the label
    // and its field and the two texts line up: top 12 puts the label at 16.
    auto* label =
        platform::MakeCaptioned<platform::TLabel>(parent, name, caption, left, top + 4, width, 18);
    label->SetTransparent(true);
    return label;
}

}  // namespace

// ---- The preview button ----

TLXOBulletDialogBtn::TLXOBulletDialogBtn(platform::TComponent* owner)
    : platform::TCustomControl(owner) {
    SetBounds(0, 0, kButtonWidth, kButtonHeight);
    SetTabStop(true);
    SetColor(platform::clWhite);
}

// Changes one button's look and nothing else. Which buttons may be selected together is decided in
// TLXOBulletDialog::ButtonClicked.
void TLXOBulletDialogBtn::SetSelected(bool value) {
    if (FSelected == value) return;
    FSelected = value;
    Invalidate();
}

// Fills the whole area with the frame colour and then a white area 3 pixels smaller on each side,
// so what remains of the first fill is the frame. A button with a style shows three sample lines;
// one without a style, the choice for no numbering, shows a cross.
void TLXOBulletDialogBtn::Paint() {
    platform::TCanvas& canvas = Canvas();
    const platform::TRect r = ClientRect();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = FSelected ? kSelectedFrame : platform::clBtnFace;
    canvas.FillRect(r);
    const platform::TRect inner{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
    canvas.Brush().Color = platform::clWhite;
    canvas.FillRect(inner);
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    if (Style) {
        canvas.Font().SetName(Font().Name());
        canvas.Font().SetSize(11);
        // At the standard height of 80 each row gets (80 - 8) / 3 = 24 pixels. The samples then
        // start at 4, 28 and 52, and the grey lines standing for text run through the row middles
        // at 16, 40 and 64.
        const int32_t b = (Height() - 8) / 3;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t y = b * i + b / 2 + 4;
            // Pen colour and brush style are set again on each pass, so the loop does not depend
            // on the state in which DrawTo leaves the shared canvas.
            canvas.Pen().Color = platform::clBtnFace;
            canvas.MoveTo(20, y);
            canvas.LineTo(Width() - 6, y);
            canvas.Brush().Style = platform::TBrushStyle::bsClear;
            Style->DrawTo(canvas, i + 1, 6, b * i + 4, 0);
        }
    } else {
        canvas.Pen().Color = platform::clBtnShadow;
        canvas.MoveTo(inner.Left, inner.Top);
        canvas.LineTo(inner.Right, inner.Bottom);
        // A line stops short of its end point. Starting at the last column inside the area and
        // aiming one column beyond the left edge makes this diagonal cover the first column too.
        canvas.MoveTo(inner.Right - 1, inner.Top);
        canvas.LineTo(inner.Left - 1, inner.Bottom);
    }
    // Drawn last, as the fills above would cover the focus rectangle.
    if (FFocused) platform::DrawFocusRect(canvas, inner);
}

void TLXOBulletDialogBtn::KeyDown(uint16_t& key, platform::TShiftState shift) {
    // The inherited handler runs first and gets the key by reference, so a key it sets to zero no
    // longer counts as a space below.
    platform::TCustomControl::KeyDown(key, shift);
    if (key == platform::VK_SPACE) {
        // Clearing the key marks it as used up. Click then runs the same OnClick handler as the
        // mouse, so keyboard and mouse select in the same way.
        key = 0;
        Click();
    }
}

void TLXOBulletDialogBtn::MouseDown(platform::TMouseButton button, platform::TShiftState shift,
                                    int32_t x, int32_t y) {
    // Focus is requested just for the left button and when the control can take it. A right press
    // therefore opens the edit menu without moving the focus.
    if (button == platform::TMouseButton::mbLeft && CanFocus()) SetFocus();
    platform::TCustomControl::MouseDown(button, shift, x, y);
    if (button == platform::TMouseButton::mbRight && OnRightPress)
        OnRightPress(this, button, shift, x, y);
}

// The focus is kept as a flag because Paint needs it; DoExit clears it again. Both ask for a
// repaint, so the focus rectangle appears and disappears with the flag.
void TLXOBulletDialogBtn::DoEnter() {
    FFocused = true;
    Invalidate();
    platform::TCustomControl::DoEnter();
}

void TLXOBulletDialogBtn::DoExit() {
    FFocused = false;
    Invalidate();
    platform::TCustomControl::DoExit();
}

// ---- The bullets form ----

TLXOBulletDialog::TLXOBulletDialog(platform::TComponent* owner) : TLXOShadedForm(owner) {
    using namespace platform;
    // The controls are created and named between BeginLoad and EndLoad. The handlers are attached
    // after EndLoad, so nothing that happens during the setup can start them.
    BeginLoad();
    SetName("LXOBulletDialog");
    SetCaption(u"Bullets");
    SetBounds(100, 80, 430, 340);
    PageControl1 = MakeControl<TPageControl>(this, "PageControl1", 8, 8, 406, 258);
    // Arrays of pointers to the members let one loop create the three pages and still fill the
    // named fields. The order matters: index 0 is bullets, 1 numbers, 2 outline, as in the
    // captions set below.
    TTabSheet** sheets[3] = {&TabSheet1, &TabSheet2, &TabSheet3};
    TScrollBox** boxes[3] = {&ScrollBox1, &ScrollBox2, &ScrollBox3};
    const char* sheetNames[3] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    const char* boxNames[3] = {"ScrollBox1", "ScrollBox2", "ScrollBox3"};
    for (int i = 0; i < 3; ++i) {
        *sheets[i] = Named(new TTabSheet(this), sheetNames[i]);
        (*sheets[i])->SetPageControl(PageControl1);
        // Measured once the sheet belongs to the page control. The scroll box then leaves a margin
        // of 2 pixels on each side of the page.
        const TRect page = PageControl1->DisplayRect();
        *boxes[i] = MakeControl<TScrollBox>(this, *sheets[i], boxNames[i], 2, 2, page.Width() - 4,
                                            page.Height() - 4);
        (*boxes[i])->SetColor(clWhite);
    }
    Bullets = MakeCaptioned<TLabel>(this, "Bullets", u"Bullets", 8, 276, 60, 18);
    Numbers = MakeCaptioned<TLabel>(this, "Numbers", u"Numbers", 70, 276, 60, 18);
    Outline = MakeCaptioned<TLabel>(this, "Outline", u"Outline", 132, 276, 60, 18);
    for (TLabel* label : {Bullets, Numbers, Outline}) label->SetVisible(false);
    btnAdd = MakeButton(this, "btnAdd", u"Add", 8, 276, 84);
    // This button gets no modal result, unlike Cancel. ApplyStyle sets mrOk itself after the
    // paragraph attributes are written.
    btnOk = MakeButton(this, "btnOk", u"&Ok", 236, 276, 84);
    btnOk->SetDefault(true);
    btnCancel = MakeButton(this, "btnCancel", u"Cancel", 330, 276, 84);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    AddPopup = Named(new TPopupMenu(this), "AddPopup");
    menAddBullet = MenuItem(AddPopup, "menAddBullet", u"New Bullet");
    menAddNumber = MenuItem(AddPopup, "menAddNumber", u"New Number");
    menAddOutline = MenuItem(AddPopup, "menAddOutline", u"New Outline");
    menAddOutline->SetVisible(false);
    EditPopup = Named(new TPopupMenu(this), "EditPopup");
    menEdit = MenuItem(EditPopup, "menEdit", u"Edit");
    EndLoad();

    // The hidden labels carry the page captions, so that a language object
    // can give them with the form.
    TabSheet1->SetCaption(Bullets->Caption());
    TabSheet2->SetCaption(Numbers->Caption());
    TabSheet3->SetCaption(Outline->Caption());

    btnOk->OnClick = [this](TObject*) { ApplyStyle(); };
    btnAdd->OnClick = [this](TObject*) {
        // The lower left corner of the button in screen coordinates, so that the menu drops down
        // right below it.
        const TPoint at = btnAdd->ClientToScreen({0, btnAdd->Height()});
        AddPopup->Popup(at.X, at.Y);
    };
    menAddBullet->OnClick = [this](TObject*) { AddBullet(); };
    menAddNumber->OnClick = [this](TObject*) { AddNumber(); };
    menAddOutline->OnClick = [this](TObject*) {
        if (TabSheet3->TabVisible()) PageControl1->SetActivePage(TabSheet3);
    };
    // RightClicked is set by the right press that opens this menu. It is null again after the
    // galleries are rebuilt, hence the test.
    menEdit->OnClick = [this](TObject*) {
        if (RightClicked) EditStyle(RightClicked);
    };
}

TLXOBulletDialog::~TLXOBulletDialog() = default;

// The galleries are built here and not in the constructor because Editor, HideOutlinePage and
// LockOutlineStyles are set on the form after it is created. The selection has to follow, since it
// marks the buttons just made.
void TLXOBulletDialog::DoShow() {
    BuildGalleries();
    SelectCurrentStyle();
    TLXOShadedForm::DoShow();
}

TLXOBulletDialogBtn* TLXOBulletDialog::AddButton(platform::TScrollBox* box,
                                                 platform::TTabSheet* page,
                                                 TLXORTFNumberingStyle* style, int32_t& x,
                                                 int32_t& y) {
    // x and y hold the next free place and are moved on for the caller. In a box 400 pixels wide
    // the limit is 370: the buttons at 2, 64, 126, 188 and 250 fit, while 312 + 60 = 372 starts a
    // new row. Testing x > 2 keeps at least one button in each row, however narrow the box is.
    if (x > 2 && x + kButtonWidth > box->ClientWidth() - 30) {
        x = 2;
        y += kRowStep;
    }
    // The form owns the button and the scroll box is its parent. The style is borrowed from the
    // editor's collection, so the button must not outlive it and does not delete it.
    auto* button = new TLXOBulletDialogBtn(this);
    button->Style = style;
    button->Page = page;
    button->SetParent(box);
    // Child positions count from the visible corner of the box, so the scroll position is taken
    // off. Otherwise buttons added to a scrolled gallery would be placed too far down or right.
    button->SetBounds(x - box->HorzPosition(), y - box->VertPosition(), kButtonWidth,
                      kButtonHeight);
    button->OnClick = [this, button](platform::TObject*) { ButtonClicked(button); };
    button->OnRightPress = [this, button](platform::TObject*, platform::TMouseButton,
                                          platform::TShiftState, int32_t bx, int32_t by) {
        // The button for no numbering has nothing to edit, and LockOutlineStyles keeps styles of
        // an outline group from being edited. In both cases no menu appears and RightClicked keeps
        // its value.
        if (!button->Style) return;
        if (LockOutlineStyles && button->Style->Group > 0) return;
        RightClicked = button;
        const platform::TPoint at = button->ClientToScreen({bx, by});
        EditPopup->Popup(at.X, at.Y);
    };
    Buttons.push_back(button);
    x += kButtonStep;
    return button;
}

// Deletes all buttons and makes them again from the editor's style collection. It must therefore
// not be called from a handler of one of these buttons; AddBullet and AddNumber reach it from the
// menu of the Add button.
void TLXOBulletDialog::BuildGalleries() {
    for (TLXOBulletDialogBtn* button : Buttons) delete button;
    Buttons.clear();
    // The pointer would otherwise still refer to a button just deleted.
    RightClicked = nullptr;
    TLXORTFNumberStyleCollection* styles = Editor ? Editor->GetNumberStyleCollection() : nullptr;
    struct Gallery {
        platform::TScrollBox* box;
        platform::TTabSheet* page;
        int32_t x = 2;
        int32_t y = 2;
    };
    Gallery bullets{ScrollBox1, TabSheet1}, numbers{ScrollBox2, TabSheet2},
        outline{ScrollBox3, TabSheet3};
    // Both galleries open with a button without a style, which stands for no numbering. It is
    // there even when there is no editor or no style collection.
    AddButton(bullets.box, bullets.page, nullptr, bullets.x, bullets.y);
    AddButton(numbers.box, numbers.page, nullptr, numbers.x, numbers.y);
    if (styles) {
        for (int32_t i = 0; i < styles->Count(); ++i) {
            auto* style = dynamic_cast<TLXORTFNumberingStyle*>(styles->Items(i));
            // Skips entries that are not numbering styles, and those of an outline group, which
            // belong to the third page.
            if (!style || style->Group != 0) continue;
            const TLXONumberStyle kind = style->Style();
            // A bullet style with neither text has nothing to show in a preview and gets no
            // button. It does not slip through to the numbers either, because IsNumberKind rejects
            // bullet kinds.
            if (IsBulletKind(kind) && (!style->TextB().empty() || !style->TextA().empty()))
                AddButton(bullets.box, bullets.page, style, bullets.x, bullets.y);
            else if (IsNumberKind(kind))
                AddButton(numbers.box, numbers.page, style, numbers.x, numbers.y);
        }
    }
    // The first conditions end the test early, so the group is not collected when the page is
    // hidden or there are no styles. An empty group hides the page as well.
    const bool outlineShown = !HideOutlinePage && styles && styles->CollectOutlineGroup(1) > 0;
    TabSheet3->SetTabVisible(outlineShown);
    if (outlineShown) {
        AddButton(outline.box, outline.page, nullptr, outline.x, outline.y);
        // Buttons follow the level order. A level without a style is passed over and leaves no
        // gap, since x and y move on just in AddButton.
        for (int32_t level = 1; level <= TLXORTFNumberStyleCollection::kLevels; ++level)
            if (TLXORTFNumberingStyle* style = styles->GetLevelStyle(level))
                AddButton(outline.box, outline.page, style, outline.x, outline.y);
    }
    for (platform::TScrollBox* box : {ScrollBox1, ScrollBox2, ScrollBox3}) box->UpdateScrollRange();
}

// Marks the buttons that show the numbering of the caret's paragraph. Without an editor, caret
// paragraph or number, current stays null, which equals the Style of the buttons for no numbering,
// so those are marked on every page.
void TLXOBulletDialog::SelectCurrentStyle() {
    TLXORTFNumberingStyle* current = nullptr;
    TLXORTFNumberStyleCollection* styles = Editor ? Editor->GetNumberStyleCollection() : nullptr;
    TLXORTFDataCursor* cursor = Editor ? Editor->GetCursor() : nullptr;
    if (styles && cursor && cursor->CaretPar) {
        int32_t level = 0;
        bool noNumber = false;
        current = styles->NumberStyleOf(cursor->CaretPar, level, noNumber);
        // A paragraph whose number is switched off counts as not numbered, even if a style was
        // found for it.
        if (noNumber) current = nullptr;
    }
    TLXOBulletDialogBtn* last = nullptr;
    for (TLXOBulletDialogBtn* button : Buttons) {
        const bool shows = button->Style == current;
        button->SetSelected(shows);
        if (shows) last = button;
    }
    // The page changes just for a real style. Without numbering there are matching buttons on
    // several pages and none of them should decide, and a hidden page is never opened.
    if (current && last && last->Page && last->Page->TabVisible())
        PageControl1->SetActivePage(last->Page);
}

// Keeps either one styled button selected or all buttons for no numbering together. Clicking an
// unselected style turns the rest off. Clicking the selected style again turns it off and the no
// numbering buttons on. Clicking one of those always ends with all of them on, whatever the toggle
// in the first line did.
void TLXOBulletDialog::ButtonClicked(TLXOBulletDialogBtn* button) {
    button->SetSelected(!button->Selected());
    const bool styled = button->Style && button->Selected();
    for (TLXOBulletDialogBtn* other : Buttons) {
        if (other == button) continue;
        other->SetSelected(styled ? false : other->Style == nullptr);
    }
    if (!styled) button->SetSelected(button->Style == nullptr);
}

void TLXOBulletDialog::ApplyStyle() {
    if (!Editor) return;
    TLXORTFNumberingStyle* style = nullptr;
    bool any = false;
    // The last selected button wins. After ButtonClicked that is unambiguous: several selected
    // buttons are all ones without a style and lead to the same result.
    for (TLXOBulletDialogBtn* button : Buttons)
        if (button->Selected()) {
            style = button->Style;
            any = true;
        }
    TLXOCustomRtfEdit& e = *Editor;
    const int32_t indent = e.NumberingIndent;
    // The attributes written below form one undo step, so a single undo takes back the style,
    // level and indents together. The group is closed on each path before DoChange is called.
    e.BeginUndoGroup();
    if (!any || !style) {
        e.SetParAttr(AttrCode::NumberStyle, 0);
        e.SetParAttr(AttrCode::NumberLevel, 0);
    } else {
        const bool outline = style->Group > 0;
        TLXOTextStyle* own = style->TextStyle();
        int32_t value = 0;
        // Just the presence of the attributes counts; the value read is not used. A style that
        // brings its own left or first indent keeps control, and the paragraph indents are then
        // left alone.
        const bool ownIndents = own->FindAttr(AttrCode::IndentLeft, value) ||
                                own->FindAttr(AttrCode::IndentFirst, value);
        e.SetParAttr(AttrCode::NumberStyle, style->Number());
        if (ownIndents) {
            if (outline)
                e.SetParAttr(AttrCode::NumberLevel, style->LevelInGroup);
            else
                e.DeleteParAttr(AttrCode::NumberLevel);
        } else if (outline) {
            e.SetParAttr(AttrCode::NumberLevel, style->LevelInGroup);
            // With an indent of 360 twips, level 3 gets a left indent of 1080 and a first line
            // indent of -360, so its number starts at 720 and the text at 1080. Level 1 starts its
            // number at 0.
            e.SetParAttr(AttrCode::IndentLeft, style->LevelInGroup * indent);
            e.SetParAttr(AttrCode::IndentFirst, -indent);
        } else {
            e.DeleteParAttr(AttrCode::NumberLevel);
            // Both indents are cleared first, so the hanging step below starts from zero and
            // applying a list twice does not push the text further in.
            e.SetParAttr(AttrCode::IndentLeft, 0);
            e.SetParAttr(AttrCode::IndentFirst, 0);
            // With a selection the step goes to the selected text, otherwise to the writing
            // attributes at the caret. Either can be null and is tested before use.
            TLXOSelectedTextAttrInterface* target =
                e.HasSelection() ? e.GetSelectedTextAttr()
                                 : static_cast<TLXOSelectedTextAttrInterface*>(e.GetWritingAttr());
            if (target) target->HangingIndentStep(indent);
        }
    }
    e.EndUndoGroup();
    e.DoChange();
    SetModalResult(platform::mrOk);
}

bool TLXOBulletDialog::AddBullet() {
    TLXORTFNumberStyleCollection* styles = Editor ? Editor->GetNumberStyleCollection() : nullptr;
    if (!styles) return false;
    // A local object without an owner, so it is destroyed on each return. Its options have to be
    // set before Execute.
    TLXOSymbolDlgEx symbols(nullptr);
    symbols.NotAttachedToEditBox = true;
    symbols.UseOKButton = true;
    symbols.Modal = true;
    symbols.FontName = "Wingdings";
    symbols.CharCode = kStartSymbol;
    // A cancelled dialog or the code 0 ends here, before a style is added, so the collection stays
    // as it was.
    if (!symbols.Execute() || symbols.CharCode == 0) return false;
    auto* style = dynamic_cast<TLXORTFNumberingStyle*>(
        styles->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser));
    if (!style) return false;
    style->Group = 0;
    style->SetStyle(TLXONumberStyle::lxo_bullet);
    style->SetIndent(Editor->NumberingIndent);
    style->SetFont(symbols.FontName);
    style->SetTextB(SymbolText(symbols.CharCode));
    // The style is in the document from now on, even if the galleries are then left with Cancel.
    // The flag lets Execute keep the document marked as modified in that case.
    FDocumentChanged = true;
    BuildGalleries();
    PageControl1->SetActivePage(TabSheet1);
    return true;
}

bool TLXOBulletDialog::AddNumber() {
    TLXORTFNumberStyleCollection* styles = Editor ? Editor->GetNumberStyleCollection() : nullptr;
    if (!styles) return false;
    // Created on the stack with this form as owner; it is destroyed at the end of the method,
    // before its owner.
    TLXOBulletStyleDialog editor(this);
    editor.SetLegalMode(false);
    // Legal mode builds on the levels above, so it is open just to outline styles. A new number
    // belongs to no group.
    editor.CheckUsePrev->SetEnabled(false);
    editor.SetTextA(".)");
    editor.SetTextB("");
    editor.SetFontName("");
    editor.SetNumberType(static_cast<int32_t>(TLXONumberStyle::lxo_1));
    editor.SetIndent(Editor->NumberingIndent);
    // The new style is added after OK and not before, so a cancelled editor leaves no empty style
    // behind.
    if (editor.ShowModal() != platform::mrOk) return false;
    auto* style = dynamic_cast<TLXORTFNumberingStyle*>(
        styles->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser));
    if (!style) return false;
    style->Group = 0;
    style->SetTextA(editor.TextA());
    style->SetTextB(editor.TextB());
    style->SetFont(editor.FontName());
    style->SetStyle(static_cast<TLXONumberStyle>(editor.NumberType()));
    style->SetIndent(editor.Indent());
    FDocumentChanged = true;
    BuildGalleries();
    PageControl1->SetActivePage(TabSheet2);
    return true;
}

// Edits the style object itself and not a copy. The values go into the editor first and are
// written back after OK, so Cancel leaves the style untouched.
bool TLXOBulletDialog::EditStyle(TLXOBulletDialogBtn* button) {
    TLXORTFNumberingStyle* style = button ? button->Style : nullptr;
    if (!style) return false;
    const bool outline = style->Group > 0;
    TLXOTextStyle* own = style->TextStyle();
    TLXOBulletStyleDialog editor(this);
    editor.CheckUsePrev->SetEnabled(outline);
    editor.SetLegalMode(style->UsePrev());
    // The font first: a symbol font's texts show as their own codes.
    editor.SetFontName(style->Font());
    editor.SetTextA(style->TextA());
    editor.SetTextB(style->TextB());
    // The attribute holds hundredths of a point: 1200 shows as 12. A style without a size gives 0,
    // which SetFontSize shows as an empty field.
    editor.SetFontSize(own->GetAttr(AttrCode::CharFontSize, 0) / 100);
    int32_t colour = 0;
    // Without a colour of its own the style leaves the edits in the colour they were created with.
    if (own->FindAttr(AttrCode::CharColor, colour))
        editor.SetColor(own->GetAttrColor(AttrCode::CharColor));
    editor.SetNumberType(static_cast<int32_t>(style->Style()));
    editor.SetIndent(style->Indent());
    if (editor.ShowModal() != platform::mrOk) return false;
    // The outline test repeats the rule of the disabled check box, so a style without a group ends
    // with the setting off.
    style->SetUsePrev(outline && editor.LegalMode());
    own->DeleteAttr(AttrCode::NumberTEXT);
    style->SetTextA(editor.TextA());
    style->SetTextB(editor.TextB());
    style->SetFont(editor.FontName());
    style->SetStyle(static_cast<TLXONumberStyle>(editor.NumberType()));
    style->SetIndent(editor.Indent());
    own->SetAttr(AttrCode::CharFontSize, editor.FontSize() * 100);
    const TColor color = editor.Color();
    // The plain window text colour stands for no colour of its own, and the attribute is removed.
    // Both sides are resolved to RGB first, so a system colour and an equal fixed colour compare
    // as the same.
    if (platform::ColorToRGB(color) == platform::ColorToRGB(platform::clWindowText))
        own->DeleteAttr(AttrCode::CharColor);
    else
        own->SetAttrColor(AttrCode::CharColor, platform::ColorToRGB(color));
    FDocumentChanged = true;
    // The button still points to the same style object, so repainting it is enough and no gallery
    // is rebuilt.
    button->Invalidate();
    return true;
}

// ---- The style editor ----

TLXOBulletStyleDialog::TLXOBulletStyleDialog(platform::TComponent* owner) : TLXOShadedForm(owner) {
    using namespace platform;
    BeginLoad();
    SetName("LXOBulletStyleDialog");
    SetCaption(u"Edit NumberStyle");
    SetBounds(120, 100, 400, 300);
    FieldLabel(this, "lblType", u"Type:", 12, 12, 90);
    SelectType = MakeControl<TComboBox>(this, "SelectType", 110, 12, 150, 24);
    SelectType->SetStyle(TComboBoxStyle::csDropDownList);
    // The item index is cast to and from TLXONumberStyle, so the order of these items has to
    // follow the values of that enumeration.
    for (const char* item :
         {" ", "*", "+", "1 2 3", "I II III IV", "i ii iii iv", "A B C", "a b c"})
        SelectType->Items().Add(item);
    FieldLabel(this, "lblFont", u"Font:", 12, 42, 90);
    SelectFont = MakeControl<TComboBox>(this, "SelectFont", 110, 42, 150, 24);
    SelectFont->SetStyle(TComboBoxStyle::csDropDownList);
    SelectFont->SetDropDownCount(20);
    // The empty first item means no font of its own. FontName reports it, like no selection at
    // all, as an empty string.
    SelectFont->Items().Add("");
    std::vector<std::string> fonts = FontTableNames();
    // Compares upper case copies, so names differing in case sort together; the names themselves
    // stay as they are.
    std::sort(fonts.begin(), fonts.end(), [](const std::string& a, const std::string& b) {
        return AnsiUpperCase(a) < AnsiUpperCase(b);
    });
    for (const std::string& name : fonts) SelectFont->Items().Add(name);
    FieldLabel(this, "lblSize", u"Size:", 270, 42, 40);
    cbxFontSize = MakeControl<TComboBox>(this, "cbxFontSize", 312, 42, 70, 24);
    cbxFontSize->SetStyle(TComboBoxStyle::csDropDown);
    cbxFontSize->SetDropDownCount(16);
    for (const char* size :
         {"", "6", "7", "8", "9", "10", "11", "12", "15", "18", "22", "28", "36", "48", "56", "72"})
        cbxFontSize->Items().Add(size);
    FieldLabel(this, "lblTextB", u"Text Before:", 12, 72, 90);
    EditTextB = MakeControl<TEdit>(this, "EditTextB", 110, 72, 150, 24);
    FieldLabel(this, "lblTextA", u"Text After:", 12, 102, 90);
    EditTextA = MakeControl<TEdit>(this, "EditTextA", 110, 102, 150, 24);
    btnSelectSymbol = MakeButton(this, "btnSelectSymbol", u"Symbol...", 270, 72, 112);
    btnSelectFont = MakeButton(this, "btnSelectFont", u"Color...", 270, 102, 112);
    ColorDialog1 = Named(new TColorDialog(this), "ColorDialog1");
    CheckUsePrev =
        MakeCheck(this, "CheckUsePrev", u"Legal mode: 1)   1.1)    1.1.1)", 12, 136, 370);
    FieldLabel(this, "lblIndent", u"Indent:", 12, 166, 90);
    EditIndent = new TLXOValueEdit(this);
    EditIndent->SetName("EditIndent");
    EditIndent->SetParent(this);
    EditIndent->SetAvailableUnits({TLXOEditUnit::euInch, TLXOEditUnit::euCm, TLXOEditUnit::euPt});
    // The field starts in the program's measuring unit if that is inches or points, and in
    // centimetres for any other.
    EditIndent->SetUnitType(DefaultMeasureUnit() == TLXOUnit::UnitIn   ? TLXOEditUnit::euInch
                            : DefaultMeasureUnit() == TLXOUnit::UnitPt ? TLXOEditUnit::euPt
                                                                       : TLXOEditUnit::euCm);
    EditIndent->SetBounds(110, 166, 100, 24);
    btnOK = MakeButton(this, "btnOK", u"OK", 196, 236, 88);
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnCancel = MakeButton(this, "btnCancel", u"Cancel", 294, 236, 88);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    EndLoad();

    // The starting choices are made before the handlers below are attached, so they trigger no
    // update.
    SelectType->SetItemIndex(0);
    cbxFontSize->SetItemIndex(-1);
    SelectFont->OnChange = [this](TObject*) { UpdateTextFont(); };
    cbxFontSize->OnChange = [this](TObject*) { UpdateTextFont(); };
    SelectType->OnChange = [this](TObject*) {
        const int32_t type = SelectType->ItemIndex();
        // Fills in a bullet for items 1 and 2, "*" and "+", when the text before is empty. A text
        // already entered is kept.
        if ((type == 1 || type == 2) && EditTextB->Text().empty())
            SetTextB(std::string(1, kTypedBullet));
    };
    btnSelectFont->OnClick = [this](TObject*) { ChooseColor(); };
    btnSelectSymbol->OnClick = [this](TObject*) { ChooseSymbol(); };
}

TLXOBulletStyleDialog::~TLXOBulletStyleDialog() = default;

// Applies the font once more before the form appears, since a caller need not have set a size or a
// font.
void TLXOBulletStyleDialog::DoShow() {
    UpdateTextFont();
    TLXOShadedForm::DoShow();
}

int32_t TLXOBulletStyleDialog::NumberType() const {
    // No selection is index -1 and is reported as 0, so the result can be cast to a number style.
    return std::max(SelectType->ItemIndex(), 0);
}

void TLXOBulletStyleDialog::SetNumberType(int32_t value) {
    SelectType->SetItemIndex(value >= 0 && value < SelectType->Items().Count() ? value : 0);
}

// Reads the leading digits after any blanks: " 12 pt" gives 12, while an empty or non-numeric text
// gives 0.
int32_t TLXOBulletStyleDialog::FontSize() const {
    const std::string text = Narrow(cbxFontSize->Text());
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    int32_t value = 0;
    // The limit ends the loop before the value can overflow. At most 999999 comes out, and that
    // still fits 32 bits after EditStyle multiplies it by 100.
    for (size_t i = b; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

void TLXOBulletStyleDialog::SetFontSize(int32_t points) {
    if (points <= 0) {
        cbxFontSize->SetItemIndex(-1);
        // The field is editable and can hold a typed text that is no list item, so the text is
        // cleared along with the selection.
        cbxFontSize->SetText(u"");
    } else {
        cbxFontSize->SetText(Wide(std::to_string(points)));
    }
    UpdateTextFont();
}

std::string TLXOBulletStyleDialog::FontName() const {
    const int32_t i = SelectFont->ItemIndex();
    return i > 0 && i < SelectFont->Items().Count() ? SelectFont->Items().Strings(i)
                                                    : std::string();
}

// Searches without regard to case, starting behind the empty first item. An empty or unlisted name
// ends with no selection, which FontName reports as empty.
void TLXOBulletStyleDialog::SetFontName(const std::string& name) {
    const std::string wanted = platform::AnsiUpperCase(name);
    int32_t found = -1;
    for (int32_t i = 1; i < SelectFont->Items().Count() && !name.empty(); ++i)
        if (platform::AnsiUpperCase(SelectFont->Items().Strings(i)) == wanted) found = i;
    SelectFont->SetItemIndex(found);
    UpdateTextFont();
}

// The colour has no field of its own; it lives in the font of the edits. SetColor gives both the
// same colour, so reading one is enough.
TColor TLXOBulletStyleDialog::Color() const {
    return EditTextB->Font().Color();
}

void TLXOBulletStyleDialog::SetColor(TColor color) {
    EditTextB->Font().SetColor(color);
    EditTextA->Font().SetColor(color);
    EditTextB->Invalidate();
    EditTextA->Invalidate();
}

bool TLXOBulletStyleDialog::SymbolFont() const {
    return TLXORTFProps::IsSymbolFontName(FontName());
}

// Converts by the font chosen now, as do the other three text methods. Setting a text before its
// font would show the bytes through the wrong conversion.
std::string TLXOBulletStyleDialog::TextB() const {
    return StoredText(EditTextB->Text(), SymbolFont());
}

void TLXOBulletStyleDialog::SetTextB(const std::string& text) {
    EditTextB->SetText(ShownText(text, SymbolFont()));
}

std::string TLXOBulletStyleDialog::TextA() const {
    return StoredText(EditTextA->Text(), SymbolFont());
}

void TLXOBulletStyleDialog::SetTextA(const std::string& text) {
    EditTextA->SetText(ShownText(text, SymbolFont()));
}

bool TLXOBulletStyleDialog::LegalMode() const {
    return CheckUsePrev->Checked();
}

void TLXOBulletStyleDialog::SetLegalMode(bool on) {
    CheckUsePrev->SetChecked(on);
}

int32_t TLXOBulletStyleDialog::Indent() {
    return EditIndent->Value();
}

void TLXOBulletStyleDialog::SetIndent(int32_t twips) {
    EditIndent->SetValue(twips);
}

void TLXOBulletStyleDialog::UpdateTextFont() {
    const std::string chosen = FontName();
    // Without a chosen font the edits are shown in the form's font, while the charset below still
    // follows the choice itself.
    const std::string name = chosen.empty() ? Font().Name() : chosen;
    const int32_t size = FontSize();
    for (platform::TEdit* edit : {EditTextB, EditTextA}) {
        edit->Font().SetName(name);
        edit->Font().SetCharset(TLXORTFProps::IsSymbolFontName(chosen) ? platform::SYMBOL_CHARSET
                                                                       : platform::DEFAULT_CHARSET);
        // The cap at 72 points affects the display; FontSize still returns the full number. With
        // no size given the edits keep their last one.
        if (size > 0) edit->Font().SetSize(std::min(size, 72));
        edit->Invalidate();
    }
}

void TLXOBulletStyleDialog::ChooseColor() {
    ColorDialog1->Color = Color();
    if (ColorDialog1->Execute()) SetColor(ColorDialog1->Color);
}

void TLXOBulletStyleDialog::ChooseSymbol() {
    TLXOSymbolDlgEx symbols(nullptr);
    symbols.NotAttachedToEditBox = true;
    symbols.UseOKButton = true;
    symbols.Modal = true;
    const std::string font = FontName();
    // Without a chosen font the symbol dialog keeps its own starting font.
    if (!font.empty()) symbols.FontName = font;
    symbols.CharCode = kStartSymbol;
    if (!symbols.Execute() || symbols.CharCode == 0) return;
    // The font has to come before the text, because SetTextB converts the character by the font
    // selected at that moment.
    SetFontName(symbols.FontName);
    SetTextB(SymbolText(symbols.CharCode));
    UpdateTextFont();
}

// ---- The dialog component ----

TLXOBulletDlg::TLXOBulletDlg(platform::TComponent* owner) : TLXOCustomAttrDlg(owner) {}

bool TLXOBulletDlg::Execute() {
    // Without an editor of its own the dialog works on the focused one for
    // this run.
    TLXOCustomRtfEdit* const own = EditBox();
    TLXOCustomRtfEdit* const editor = EditorOrFocused(own);
    if (!editor) return false;
    if (!own) SetEditBox(editor);
    // The destructor runs on each way out, including the early returns, and takes back the
    // borrowed editor. The form is created later and so is destroyed first, while the editor is
    // still set.
    struct Restore {
        TLXOBulletDlg* dlg;
        bool reset;
        ~Restore() {
            if (reset) dlg->SetEditBox(nullptr);
        }
    } restore{this, own == nullptr};
    // Runs before the form exists, so that ModifiedBefore at the end can tell the state from
    // before the dialog. If it refuses, nothing is shown.
    if (!BeforeChanges()) return false;
    auto form = std::make_unique<TLXOBulletDialog>(this);
    form->HideOutlinePage = HideOutlinePage;
    if (HideOutlinePage) form->TabSheet3->SetTabVisible(false);
    form->LockOutlineStyles = LockOutlineStyles;
    // Has to be set before ShowModal, since showing the form builds the galleries from this
    // editor.
    form->Editor = editor;
    PlaceForm(form.get());
    bool ok = false;
    // If CanExecute refuses, the form is not shown and the run ends like a cancelled one.
    if (CanExecute() && form->ShowModal() == platform::mrOk) {
        // The new numbering and indents change the line layout, so the text is laid out again
        // before it is repainted.
        editor->ReformatAll(false, false);
        editor->Invalidate();
        ok = true;
    }
    // Left without OK: the modified flag as it was, unless a numbering style
    // was added or edited meanwhile (the document did change).
    if (!ok) editor->SetModified(form->DocumentChanged() ? true : ModifiedBefore());
    return ok;
}

}  // namespace richtext
