// The controls as a new user meets them: a sheet of every button kind in
// each state, the help viewer's layer buttons, the flat edit and the memo
// (normal, hot, focused, read only, disabled), painted under Qt's offscreen
// platform with real mouse events and written as a PNG file to look at
// (/tmp/controls-sheet.png); and a few buttons kept as pixel goldens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/edits.h"
#include "controls/spellmemo.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/imagefile.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace controls;
using namespace platform;

namespace sheet_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

// Messages posted while one pass is handled get their turn in the next, so a repaint caused by a
// mouse event is done before the caller looks at the pixels.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// The environment variable wins. Otherwise the path the compiler recorded is cut before its last
// "/controls/tests/", so "/src/controls/tests/sheet_test.cpp" gives "/src". A path without that
// part comes back whole, as rfind then yields npos, and such a build needs the variable.
std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/controls/tests/"));
}

// Replaces the file's content. The flush comes before the stream's state is read, so a write that
// fails only when the buffer is emptied gives false too, as does a file that couldn't be opened.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// A file that can't be opened gives an empty string, which the golden test takes to mean that the
// image is missing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The conditions run from left to right and stop at the first that fails, so the file at the path
// is touched only after an image codec was there and had encoded the bitmap.
bool SavePng(const TBitmap& bitmap, const std::string& path) {
    std::string bytes;
    return ImageCodec() && ImageCodec()->Encode(bitmap, TImageFileKind::ifPNG, bytes) &&
           WriteFile(path, bytes);
}

// A checker that knows the words of the sheet's memos.
class TSheetChecker : public TSpellChecker {
  public:
    bool Ready() const override { return true; }
    const std::string& Message() const override { return FMessage; }
    // An exact lookup that minds case. Of the words in the memos' texts only "teh" is not in the
    // set, so each memo has one word to mark.
    bool IsWordAcceptable(const std::string& word) override {
        static const std::set<std::string> kWords = {"normal", "hot",      "focused", "read",
                                                     "only",   "disabled", "the",     "page"};
        return kWords.count(word) > 0;
    }

  private:
    // A member because Message returns a reference, which has to stay valid after the call.
    std::string FMessage;
};

// A form with controls made as reading a form resource would make them,
// the mouse parked in its bottom-right corner.
class TSheet {
  public:
    TSheet(int32_t width, int32_t height) {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(30, 30, width, height);
        Form->SetColor(clBtnFace);
        Form->SetCaption(u"Controls");
    }
    // The form owns the controls made by Add and Label, so it takes them with it and pointers to
    // them end here. The messages its destruction leaves queued are then handled before the next
    // test starts.
    ~TSheet() {
        Form.reset();
        Application().ProcessMessages();
    }
    // The control is owned by the form, so the caller must not delete the pointer returned. The
    // setup runs after the parent and the bounds are set but still between BeginLoad and EndLoad,
    // so properties are set in the loading state, as from a resource.
    template <class C>
    C* Add(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<void(C&)>& setup) {
        auto* control = new C(Form.get());
        control->BeginLoad();
        control->SetParent(Form.get());
        control->SetBounds(x, y, w, h);
        setup(*control);
        control->EndLoad();
        return control;
    }
    void Label(int32_t x, int32_t y, const std::u16string& text) {
        auto* label = new TLabel(Form.get());
        label->SetParent(Form.get());
        label->SetBounds(x, y, 100, 16);
        label->SetCaption(text);
    }
    // Parks the mouse right after the form is shown, so that no control starts out hot.
    void Show() {
        TDriver::ShowActive(*Form);
        Park();
    }
    // Two moves, to two pixels and then to one pixel from the corner, so the position changes even
    // if the mouse is parked already. In a client area of 640 by 600 they go to (638, 598) and
    // (639, 599), where neither test puts a control.
    void Park() {
        for (int32_t d : {2, 1})
            TDriver::Mouse(*Form, TAction::maMove, TMouseButton::mbLeft, Form->ClientWidth() - d,
                           Form->ClientHeight() - d);
        Settle();
    }
    // Settles first, so paints still waiting get into the picture. The bitmap shows the whole
    // form, which lets a control's Left and Top serve as coordinates in it, and belongs to the
    // caller.
    std::unique_ptr<TBitmap> Grab() {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab;
    }
    // Copies the control's place (and one pixel round it) of a grab made now
    // into Sheet.
    void Take(TBitmap& sheet, TWinControl& control) {
        auto grab = Grab();
        // A control at (110, 28) of 90 by 26 gives the rectangle 109, 27, 201, 55. The same one
        // serves as source and target, so the pixels are copied without scaling and land where
        // they were on the form.
        const TRect r{control.Left() - 1, control.Top() - 1, control.Left() + control.Width() + 1,
                      control.Top() + control.Height() + 1};
        StretchBlt(sheet, r, *grab, r, TRasterOp::roSrcCopy);
    }
    // The point is relative to the control, not to the form.
    void Hover(TWinControl& control, int32_t x, int32_t y) {
        TDriver::Mouse(control, TAction::maMove, TMouseButton::mbLeft, x, y);
        Settle();
    }
    // A press has to be followed by a call with false for the same control, or the button stays
    // held for the steps after it.
    void Press(TWinControl& control, int32_t x, int32_t y, bool press) {
        TDriver::Mouse(control, press ? TAction::maPress : TAction::maRelease, TMouseButton::mbLeft,
                       x, y);
        Settle();
    }
    // The owner of the controls, labels, menus and menu items made by the tests.
    std::unique_ptr<TForm> Form;
};

// The values are also column numbers: they index a line of cells and must keep the order of the
// captions in the states array.
enum TState { stNormal = 0, stHot = 1, stPressed = 2, stDown = 3, stDisabled = 4 };

// One row of the sheet: its caption and the way to make its button.
struct TKind {
    const char16_t* name;
    // Called once for each of the five columns, so it has to create a new button at the given
    // place on each call.
    std::function<TzuvBaseButton*(TSheet&, int32_t x, int32_t y)> make;
};

// Only one control at a time can be under the mouse or have the focus, so no single grab shows
// every state. The first grab gives the resting look. Each control is then brought into its state,
// and its place is copied over that grab.
TEST(ControlsSheet, EveryButtonKindInEachStateTheEditsAndTheMemo) {
    TSheet sheet(640, 600);
    auto* menu = new TPopupMenu(sheet.Form.get());
    for (const char16_t* caption : {u"Print page", u"Print book"}) {
        auto* item = new TMenuItem(sheet.Form.get());
        item->SetCaption(caption);
        menu->Items().Add(item);
    }
    const auto button = [&](const char16_t* caption, TSectionTypes section) {
        // Captures by value: the section, the caption pointer and the menu pointer outlive the
        // call of the outer lambda, as the result is kept in the kinds table and called later.
        return [=](TSheet& s, int32_t x, int32_t y) -> TzuvBaseButton* {
            return s.Add<TzuvButton>(x, y, 90, 26, [&](TzuvButton& b) {
                b.SetCaption(caption);
                // The two drop-down sections get the menu, and get it before the section type is
                // set.
                if (section == TSectionTypes::stDDSplit || section == TSectionTypes::stDDButton)
                    b.Features().SetDropDownMenu(menu);
                b.Features().SetSectionType(section);
            });
        };
    };
    const TKind kinds[] = {
        {u"Standard", button(u"Save", TSectionTypes::stStandard)},
        {u"Split", button(u"Print", TSectionTypes::stDDSplit)},
        {u"Drop-down", button(u"Open", TSectionTypes::stDDButton)},
        {u"Box both", button(u"Bold", TSectionTypes::stCBBoth)},
        {u"Box checked", button(u"Italic", TSectionTypes::stCBChecked)},
        {u"Box unchecked", button(u"Wrap", TSectionTypes::stCBUnchecked)},
        {u"Toggle", button(u"Pin", TSectionTypes::stCBNone)},
        {u"Solid",
         [](TSheet& s, int32_t x, int32_t y) -> TzuvBaseButton* {
             return s.Add<TzuvButton>(x, y, 90, 26, [](TzuvButton& b) {
                 b.SetCaption(u"Solid");
                 b.StyleUp().SetDirection(TSMGradientDirection::fdNone);
                 // Colours are written blue, green, red from the high byte down, so 0xC0FFFF
                 // further on is a light yellow and 0xFFC0C0 a light blue.
                 b.StyleUp().SetSolidColor(0xE0E0E0);
                 b.StyleOver().SetDirection(TSMGradientDirection::fdNone);
                 b.StyleOver().SetSolidColor(0xC0FFFF);
                 b.StyleDown().SetSolidColor(0xFFC0C0);
                 b.StyleDown().SetDirection(TSMGradientDirection::fdNone);
                 b.StyleDown().SetFontColor(clNavy);
             });
         }},
        {u"Glyph",
         [](TSheet& s, int32_t x, int32_t y) -> TzuvBaseButton* {
             return s.Add<TzuvPGButton>(x, y, 90, 26, [](TzuvPGButton& b) {
                 b.SetCaption(u"OK");
                 b.SetPredefinedGlyph(TzuvPGBtnKind::pgTick);
             });
         }},
    };
    // Column c starts at 110 + c * 100 and row r at 28 + r * 36. The last column therefore ends at
    // 110 + 400 + 90 = 600 within the form's 640, and the ninth kind, row 8, starts at 316.
    const int32_t left = 110, top = 28, columnStep = 100, rowStep = 36;
    const char16_t* states[] = {u"normal", u"hot", u"pressed", u"down", u"disabled"};
    for (int c = 0; c < 5; ++c) sheet.Label(left + c * columnStep + 20, 6, states[c]);
    std::vector<std::vector<TzuvBaseButton*>> cells;
    int32_t row = 0;
    for (const TKind& kind : kinds) {
        const int32_t y = top + row * rowStep;
        sheet.Label(6, y + 5, kind.name);
        std::vector<TzuvBaseButton*> line;
        for (int c = 0; c < 5; ++c) line.push_back(kind.make(sheet, left + c * columnStep, y));
        // Down and disabled are properties and can be set now. Hot and pressed need the mouse and
        // follow once the form is shown.
        line[stDown]->SetDown(true);
        line[stDisabled]->SetEnabled(false);
        cells.push_back(line);
        ++row;
    }
    // The built-in glyphs, the layer buttons.
    int32_t y = top + row * rowStep;
    sheet.Label(6, y + 5, u"Glyphs");
    const TzuvPGBtnKind glyphs[] = {TzuvPGBtnKind::pgTick, TzuvPGBtnKind::pgCross,
                                    TzuvPGBtnKind::pgBack, TzuvPGBtnKind::pgTickPlus,
                                    TzuvPGBtnKind::pgPlus, TzuvPGBtnKind::pgMinus};
    // Thirty pixels wide at steps of forty. Their pointers aren't kept, as they are shown at rest
    // only.
    for (int i = 0; i < 6; ++i)
        sheet.Add<TzuvPGButton>(left + i * 40, y, 30, 26,
                                [&](TzuvPGButton& b) { b.SetPredefinedGlyph(glyphs[i]); });
    y += rowStep;
    sheet.Label(6, y + 5, u"Layers");
    std::vector<TzuvButton*> layers;
    for (const char16_t* caption : {u"Developer", u"Company", u"Personal"}) {
        // The size is read before push_back adds the new button, so it counts 0, 1, 2 and places
        // the buttons at 110, 202 and 294.
        layers.push_back(sheet.Add<TzuvButton>(
            left + static_cast<int32_t>(layers.size()) * 92, y, 90, 22, [&](TzuvButton& b) {
                b.SetCaption(caption);
                b.SetCornerRounding(0);
                // The same border for up, over and down, so a layer button's frame keeps its
                // colour whatever its state.
                for (TzuvButtonStyle* s : {&b.StyleUp(), &b.StyleOver(), &b.StyleDown()})
                    s->SetBorderColor(clGray);
                b.StyleDown().SetDirection(TSMGradientDirection::fdNone);
                b.StyleDown().SetSolidColor(clLime);
                b.Features().SetSectionType(TSectionTypes::stCBNone);
                b.Features().SetSectionWidth(15);
            }));
    }
    // Flat edits and memos: normal, hot, focused, read only, disabled.
    y += rowStep;
    sheet.Label(6, y + 3, u"Flat edit");
    // The columns here differ from TState: 2 is focused and 3 is read only. Hot and focused are
    // brought about after the form is shown.
    std::vector<TzuvEdit*> edits;
    for (int c = 0; c < 5; ++c)
        edits.push_back(sheet.Add<TzuvEdit>(left + c * columnStep, y, 90, 19, [&](TzuvEdit& e) {
            const char16_t* texts[] = {u"normal", u"hot", u"focused", u"read only", u"disabled"};
            e.SetText(texts[c]);
            if (c == 3) e.SetReadOnly(true);
            if (c == 4) e.SetEnabled(false);
        }));
    y += rowStep;
    sheet.Label(6, y + 3, u"Memo");
    TSheetChecker checker;
    std::vector<TzuvSpellMemo*> memos;
    for (int c = 0; c < 5; ++c)
        memos.push_back(
            sheet.Add<TzuvSpellMemo>(left + c * columnStep, y, 90, 50, [&](TzuvSpellMemo& m) {
                const char16_t* texts[] = {u"normal teh page", u"hot teh page", u"focused teh page",
                                           u"read only teh page", u"disabled teh page"};
                m.SetText(texts[c]);
                m.SetSpellChecker(&checker);
                if (c == 3) m.SetReadOnly(true);
                if (c == 4) m.SetEnabled(false);
            }));
    // The middle button goes down before the first grab, so the lime face checked at the end comes
    // from that grab.
    layers[1]->SetDown(true);
    sheet.Show();
    // The picture which the later Take calls patch. What they don't touch stays as it looked here.
    auto base = sheet.Grab();

    for (const auto& line : cells) {
        TzuvBaseButton& hot = *line[stHot];
        sheet.Hover(hot, 20, 13);
        sheet.Take(*base, hot);
        TzuvBaseButton& pressed = *line[stPressed];
        // The mouse moves onto the button before it presses, as a real one would, so the pressed
        // look follows the hot one.
        sheet.Hover(pressed, 20, 13);
        sheet.Press(pressed, 20, 13, true);
        sheet.Take(*base, pressed);
        // The press may have opened the menu of a split or drop-down button, so it is closed
        // before the release, after the picture was taken.
        menu->CloseMenu();
        sheet.Press(pressed, 20, 13, false);
        // Takes the mouse off the button, or it would still be hot while the next kind is handled.
        sheet.Park();
    }
    sheet.Hover(*layers[2], 20, 10);
    sheet.Take(*base, *layers[2]);
    sheet.Hover(*edits[1], 40, 8);
    sheet.Take(*base, *edits[1]);
    sheet.Hover(*memos[1], 40, 20);
    sheet.Take(*base, *memos[1]);
    // The mouse leaves the memo before the focus moves, so the focused look isn't mixed with the
    // hot one.
    sheet.Park();
    edits[2]->SetFocus();
    sheet.Take(*base, *edits[2]);
    memos[2]->SetFocus();
    sheet.Take(*base, *memos[2]);
    // The read only controls are taken with the focus in them, which lets the checks below tell
    // whether the focus colour is left out.
    edits[3]->SetFocus();
    sheet.Take(*base, *edits[3]);
    memos[3]->SetFocus();
    sheet.Take(*base, *memos[3]);
    // The normal ones again, now that the focus is elsewhere.
    sheet.Take(*base, *edits[0]);
    sheet.Take(*base, *memos[0]);

    const std::string path = "/tmp/controls-sheet.png";
    // Stops the test on failure, since the next check but one reads this file back. The second
    // copy goes to the working directory and its failure is only recorded.
    ASSERT_TRUE(SavePng(*base, path));
    EXPECT_TRUE(SavePng(*base, "controls-sheet.png"));
    EXPECT_GT(ReadFile(path).size(), 1000u);
    // The sheet shows the states apart: a standard button's face in each
    // state differs from the normal one.
    const auto face = [&](TWinControl& b, int32_t x, int32_t yy) {
        // The sheet has the form's coordinates, so the control's corner is added to the point. The
        // mask keeps the three colour bytes.
        return base->Pixel(b.Left() + x, b.Top() + yy) & 0xFFFFFF;
    };
    // Half way along the button and three pixels below its top, above the caption. For the normal
    // button at (110, 28) that is the pixel (155, 31).
    const auto standard = [&](int state) { return face(*cells[0][state], 45, 3); };
    EXPECT_NE(standard(stHot), standard(stNormal));
    EXPECT_NE(standard(stPressed), standard(stHot));
    EXPECT_NE(standard(stDown), standard(stNormal));
    EXPECT_NE(standard(stDisabled), standard(stNormal));
    // The point is near the lower right of the 90 by 50 memo, clear of its text.
    EXPECT_EQ(face(*memos[0], 80, 40), 0xFFFFFF);
    EXPECT_EQ(face(*memos[2], 80, 40), 0x97FFFF);
    EXPECT_EQ(face(*layers[1], 5, 11), clLime);
    EXPECT_EQ(face(*edits[2], 80, 9), 0x97FFFF);
    // A read only edit keeps off the focus colour even though it had the focus when it was taken.
    EXPECT_NE(face(*edits[3], 80, 9), 0x97FFFF);
    // Column 0 is the edit's left border: black under the mouse, silver at rest.
    EXPECT_EQ(face(*edits[1], 0, 5), 0x000000);
    EXPECT_EQ(face(*edits[0], 0, 5), 0xC0C0C0);
}

// A few buttons without text, whose pixels stay the same on every machine:
// kept as PNG files under controls/tests/golden (HM_UPDATE_GOLDENS=1 writes
// them anew).
TEST(ButtonGoldens, PaintedPixelsMatchTheKeptImages) {
    TSheet sheet(300, 120);
    TzuvButton* plain = sheet.Add<TzuvButton>(10, 10, 40, 20, [](TzuvButton&) {});
    TzuvButton* hot = sheet.Add<TzuvButton>(60, 10, 40, 20, [](TzuvButton&) {});
    TzuvButton* checked = sheet.Add<TzuvButton>(110, 10, 44, 20, [](TzuvButton& b) {
        b.Features().SetSectionType(TSectionTypes::stCBChecked);
    });
    // An empty menu is enough, as the split button is hovered over but not pressed.
    auto* menu = new TPopupMenu(sheet.Form.get());
    TzuvButton* split = sheet.Add<TzuvButton>(170, 10, 50, 20, [&](TzuvButton& b) {
        b.Features().SetDropDownMenu(menu);
        b.Features().SetSectionType(TSectionTypes::stDDSplit);
    });
    TzuvPGButton* cross = sheet.Add<TzuvPGButton>(10, 50, 28, 24, [](TzuvPGButton& b) {
        b.SetPredefinedGlyph(TzuvPGBtnKind::pgCross);
        b.SetEnabled(false);
    });
    TzuvPGButton* back = sheet.Add<TzuvPGButton>(60, 50, 40, 40, [](TzuvPGButton& b) {
        b.SetPredefinedGlyph(TzuvPGBtnKind::pgBack);
        b.SetCornerRounding(10);
    });
    // The look of a checked box needs both the section type set above and the down state.
    checked->SetDown(true);
    sheet.Show();
    struct Golden {
        const char* name;
        TWinControl* control;
        // Brings the control into its state after the mouse was parked. Empty for those painted as
        // they rest, which is why it is tested before the call.
        std::function<void()> before;
    };
    const Golden goldens[] = {
        {"button-plain.png", plain, nullptr},
        {"button-hot.png", hot, [&] { sheet.Hover(*hot, 20, 10); }},
        {"button-checked.png", checked, nullptr},
        {"button-split-hot.png", split, [&] { sheet.Hover(*split, 10, 10); }},
        {"button-cross-disabled.png", cross, nullptr},
        {"button-back-round.png", back, nullptr},
    };
    // Only the presence of the variable counts, so a value of 0 also switches to writing.
    const bool update = std::getenv("HM_UPDATE_GOLDENS") != nullptr;
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        // Undoes the hover of the golden before, so the order of the table has no effect on the
        // pictures.
        sheet.Park();
        if (g.before) g.before();
        auto grab = sheet.Grab();
        auto image = GraphicsBackend().CreateBitmap();
        image->SetSize(g.control->Width(), g.control->Height());
        // Source and target have the control's own size, with no margin round it, so nothing is
        // scaled.
        StretchBlt(*image, TRect{0, 0, image->Width(), image->Height()}, *grab,
                   g.control->BoundsRect(), TRasterOp::roSrcCopy);
        const std::string path = SourceDir() + "/controls/tests/golden/" + g.name;
        // Writing replaces the comparison. The first file that can't be written ends the test.
        if (update) {
            ASSERT_TRUE(SavePng(*image, path));
            continue;
        }
        const std::string bytes = ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        std::unique_ptr<TBitmap> kept = ImageCodec()->Decode(TImageFileKind::ifPNG, bytes);
        ASSERT_TRUE(kept);
        // The sizes are settled before the loops, which walk the new image's size and read the
        // kept one at the same points.
        ASSERT_EQ(kept->Width(), image->Width());
        ASSERT_EQ(kept->Height(), image->Height());
        // Differing pixels are counted and reported once, instead of one failure per pixel.
        int differing = 0;
        for (int32_t yy = 0; yy < image->Height(); ++yy)
            for (int32_t x = 0; x < image->Width(); ++x)
                if ((kept->Pixel(x, yy) & 0xFFFFFF) != (image->Pixel(x, yy) & 0xFFFFFF))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace sheet_test
