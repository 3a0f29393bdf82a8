// The rich-text control in a form for the command tests: a native page with
// plain, bold, centred, bulleted, outlined, numbered and table text, a
// toolbar that records what the control pushes to it, and test actions
// bound to the control's commands.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/actnlist.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/layout/environment.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/richtext.h"

namespace richtext::testing {

// The page, paragraph by paragraph in document order:
//  0 "Plain words here"       Arial
//  1 "Bold words here"        bold, Courier New
//  2 "Centred words here"     centred
//  3 "First bullet"           bullet list (style 129: Wingdings "l", as the
//                             bullet command makes it)
//  4 "Second bullet"          bullet list
//  5 ""                       blank
//  6 "Continue here"
//  7 "Outlined heading"       in the outline
//  8 "Number one"             numbered (style 130)
//  9 ""                       blank
// 10 "After the list"
// 11 table; 12 row; 13 "Cell A"; 14 "Cell B"; 15 row; 16 "Locked" (protected
//    text); 17 "Cell D"
// 18 "End"
inline const char* CommandPage() {
    return "<!Lettrix_Format V=610/>\n"
           "<numberstyles><nstyle id=129 lxosty=[[NumberMode:24;NumberINDENT:360;NumberTEXTB:'l';"
           "CharFont:'Wingdings';]]/>\n"
           "<nstyle id=130 lxosty=[[NumberMode:1;NumberINDENT:360;NumberTEXTA:'.';]]/>\n"
           "</numberstyles>\n"
           "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/>"
           "<cs nr=2 lxosty=[[CharFont:'Courier New';CharFontSize:1100;CharStyleMask:1;"
           "CharStyleON:1;]]/>"
           "<cs nr=3 lxosty=[[CharFont:'Arial';CharFontSize:1100;CharStyleMask:8192;"
           "CharStyleON:8192;]]/><c nr=1/>Plain words here</div>\n"
           "<div><c nr=2/>Bold words here</div>\n"
           "<div lxosty=[[Alignment:1;]]><c nr=1/>Centred words here</div>\n"
           "<li lxosty=[[NumberStyle:129;]]><c nr=1/>First bullet</li>\n"
           "<li lxosty=[[NumberStyle:129;]]><c nr=1/>Second bullet</li>\n"
           "<div><c nr=1/></div>\n"
           "<div><c nr=1/>Continue here</div>\n"
           "<div lxosty=[[ParIsOutline:1;]]><c nr=1/>Outlined heading</div>\n"
           "<li lxosty=[[NumberStyle:130;]]><c nr=1/>Number one</li>\n"
           "<div><c nr=1/></div>\n"
           "<div><c nr=1/>After the list</div>\n"
           "<table><tr><td><c nr=1/>Cell A</td><td><c nr=1/>Cell B</td></tr>\n"
           "<tr><td><c nr=3/>Locked</td><td><c nr=1/>Cell D</td></tr></table>\n"
           "<div><c nr=1/>End</div>\n";
}

// Records the control's calls: the last down (true) or up (false) and the
// last enabling per command, and the last value per tool kind.
class TTestToolBar : public TLXOCustomToolCtrl {
  public:
    using TLXOCustomToolCtrl::TLXOCustomToolCtrl;
    void SetButtonDown(int32_t reserved, int32_t group, int32_t number) override {
        Reserved |= reserved;
        Down[{group, number}] = true;
    }
    void SetButtonUp(int32_t reserved, int32_t group, int32_t number) override {
        Reserved |= reserved;
        Down[{group, number}] = false;
    }
    void SetButtonEnabled(int32_t reserved, int32_t group, int32_t number, bool enabled) override {
        Reserved |= reserved;
        Enabled[{group, number}] = enabled;
    }
    void SetToolValue(int32_t kind, const std::string& text, int32_t value) override {
        Values[kind] = {text, value};
    }
    void ToolsUpdated() override { ++ToolsUpdatedCount; }
    void ReservedOperation3() override {}
    std::map<std::pair<int32_t, int32_t>, bool> Down;
    std::map<std::pair<int32_t, int32_t>, bool> Enabled;
    std::map<int32_t, std::pair<std::string, int32_t>> Values;
    int32_t Reserved = 0;
    int32_t ToolsUpdatedCount = 0;
};

// An action of one command, captioned "group/number".
class TTestAction : public TLettrixBasicCustomAction {
  public:
    TTestAction(platform::TComponent* owner, int32_t group, int32_t nr)
        : TLettrixBasicCustomAction(owner) {
        Group = group;
        Nr = nr;
    }
    void SetControl(TLXOCustomRichText* control) override {
        if (Control == control) return;
        if (Control) Control->RemoveFreeNotification(this);
        Control = control;
        if (Control) Control->FreeNotification(this);
    }
    void UpdateCaption() override {
        const std::string caption = std::to_string(Group) + "/" + std::to_string(Nr);
        SetCaption(std::u16string(caption.begin(), caption.end()));
    }
    // Runs the command as a tool button does: switched off when checked.
    bool Execute() override {
        if (!Control) return false;
        uint8_t state = Checked() ? lxoCmdDeselect : lxoCmdSelect;
        Control->ExecuteCommand(this, state, 0, Nr, Group, "");
        return true;
    }
    // The streamed shortcut, as loading a form gives it.
    void LoadShortCut(platform::TShortCut shortCut) {
        BeginLoad();
        SetShortCut(shortCut);
        EndLoad();
    }
};

// A form holding the control with the page loaded and the focus.
class TRichTextForm {
  public:
    explicit TRichTextForm(int32_t width = 700, int32_t height = 560) {
        platform::TUiDriver::Start();
        if (TLettrixBasicEnviroment* env = GlobalEnviroment()) env->SharedBitmap().SetSize(0, 0);
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetCaption(u"Rich text");
        Form->SetBounds(20, 20, width, height);
        Editor = new TLXORichText(Form.get());
        Editor->SetParent(Form.get());
        Editor->SetTabStop(true);
        Editor->SetAlign(platform::TAlign::alClient);
        Editor->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        Editor->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateRedo);
        platform::TUiDriver::ShowActive(*Form);
        Editor->SetFocus();
        Settle();
        Load(CommandPage());
    }
    ~TRichTextForm() { Form.reset(); }

    void Load(const std::string& page) {
        EXPECT_TRUE(Editor->InsertText(page, "LRX", true));
        Settle();
        Editor->SetSelPosLen(0, 0, false);
        Settle();
    }
    static void Settle() {
        platform::Application().ProcessMessages();
        platform::Application().ProcessMessages();
    }
    // The paragraph of index I in document order (tables, rows and cells
    // counted).
    TParagraph* Par(int32_t index) {
        TParagraph* p = Editor->GetBodyBlock()->GetFirstPar();
        for (int32_t i = 0; p && i < index; ++i) p = p->NextPar();
        return p;
    }
    // The caret to (Par, Pos) without a selection, states refreshed.
    void Caret(int32_t par, int32_t pos = 0) {
        TLXORTFDataCursor* cursor = Editor->GetCursor();
        cursor->HideSelection();
        cursor->MoveTo(Par(par), pos, false, true);
        // What the editor's own caret moves do.
        cursor->ReadCPAttr();
        Settle();
        Editor->DoCharAttrChanged();
    }
    // Text from (FirstPar, FirstPos) to (LastPar, LastPos) selected.
    void Select(int32_t firstPar, int32_t firstPos, int32_t lastPar, int32_t lastPos) {
        TLXORTFDataCursor* cursor = Editor->GetCursor();
        cursor->HideSelection();
        cursor->MoveTo(Par(firstPar), firstPos, false, true);
        cursor->BeginSelectionAt(Par(firstPar), firstPos);
        cursor->SelectTo(Par(lastPar), lastPos, false);
        cursor->SetSelecting(false);
        cursor->ReadCPAttr();
        Settle();
        Editor->DoCharAttrChanged();
    }
    uint8_t Run(int32_t group, int32_t number, uint8_t state, const std::string& text = "") {
        Editor->ExecuteCommand(nullptr, state, 0, number, group, text);
        Settle();
        return state;
    }
    int32_t ParAttr(int32_t par, uint8_t code, int32_t unset = -999) {
        return Par(par)->GetAttr(code, unset);
    }

    std::unique_ptr<platform::TForm> Form;
    TLXORichText* Editor = nullptr;
};

}  // namespace richtext::testing
