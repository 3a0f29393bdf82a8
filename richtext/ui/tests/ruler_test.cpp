// The rulers as a user drives them: real mouse events on a horizontal and a
// vertical ruler linked to a rich-text control with a loaded page, at 96
// pixels per inch and zoom 1.0 unless a case says otherwise. Margins, tab
// stops and indents are checked in the document afterwards; the painted
// rulers are compared with goldens.
#include "richtext/ui/ruler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/tablewidths.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/tests/grab_golden.h"

namespace ruler_test {
namespace {

using namespace richtext;
using platform::TMouseButton;
using platform::TUiDriver;
using TMouse = TUiDriver::TMouseAction;
using richtext::testing::CompareShotWithGolden;
using richtext::testing::GrabControl;

constexpr int32_t kQtAlt = 0x08000000;
constexpr int32_t kQtCtrl = 0x04000000;
constexpr int32_t kKeyHome = 0x01000010;
constexpr int32_t kKeyDown = 0x01000015;

// The page, paragraph by paragraph in document order:
//  0 "Indented words"  IndentLeft 567, IndentFirst 283, IndentRight 850
//  1 "Plain words"
//  2 table; 3 row; 4 "Cell A" (2835 twips); 5 "Cell B" (3402); 6 "Cell C" (2835)
//  7 "End"
const char* RulerPage() {
    return "<!Lettrix_Format V=610/>\n"
           "<div lxosty=[[IndentLeft:567;IndentFirst:283;IndentRight:850;]]>"
           "<cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/><c nr=1/>"
           "Indented words</div>\n"
           "<div><c nr=1/>Plain words</div>\n"
           "<table><tr><td lxosty=[[COLWIDTH:2835;]]><c nr=1/>Cell A</td>"
           "<td lxosty=[[COLWIDTH:3402;]]><c nr=1/>Cell B</td>"
           "<td lxosty=[[COLWIDTH:2835;]]><c nr=1/>Cell C</td></tr></table>\n"
           "<div><c nr=1/>End</div>\n";
}

// A form with the horizontal ruler on top, the vertical ruler on the left
// and the control, in page layout at 100 %, linked to both.
class TRulerForm {
  public:
    explicit TRulerForm(int32_t width = 1000, int32_t height = 560) {
        TUiDriver::Start();
        if (TLettrixBasicEnviroment* env = GlobalEnviroment()) env->SharedBitmap().SetSize(0, 0);
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetCaption(u"Rulers");
        Form->SetBounds(10, 10, width, height);
        Ruler = new TLXORuler(Form.get());
        Ruler->SetParent(Form.get());
        Ruler->SetBounds(0, 0, width, 26);
        VRuler = new TLXOVertRuler(Form.get());
        // Placed by its bounds below the horizontal ruler, not along the
        // whole left edge.
        EXPECT_EQ(VRuler->Align(), platform::TAlign::alLeft);
        VRuler->SetAlign(platform::TAlign::alNone);
        VRuler->SetParent(Form.get());
        VRuler->SetBounds(0, 26, 26, height - 26);
        Editor = new TLXORichText(Form.get());
        Editor->SetParent(Form.get());
        Editor->SetBounds(26, 26, width - 26, height - 26);
        Editor->SetTabStop(true);
        Editor->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        Editor->SetLayoutMode(TLXOLayoutMode::lxolayLayout);
        Editor->SetAutoZoom(TLXOAutoZoom::lxoAutoZoomOff);
        Editor->SetZooming(100);
        Editor->SetLXORuler(Ruler);
        Editor->SetVRuler(VRuler);
        Editor->OnChange = [this](platform::TObject*) { ++Changes; };
        Ruler->OnChanging = [this](platform::TObject*, TLXORulerElement e, bool&) {
            Log.push_back("changing " + std::to_string(static_cast<int>(e)));
        };
        Ruler->OnChanged = [this](platform::TObject*, TLXORulerElement e) {
            Log.push_back("changed " + std::to_string(static_cast<int>(e)));
        };
        VRuler->OnChanging = Ruler->OnChanging;
        VRuler->OnChanged = Ruler->OnChanged;
        TUiDriver::ShowActive(*Form);
        Editor->SetFocus();
        Settle();
        EXPECT_TRUE(Editor->InsertText(RulerPage(), "LRX", true));
        Settle();
        Editor->GetRTFData()->ClearUndo();
        Editor->GetRTFData()->Modified = false;
        Caret(1);
    }
    ~TRulerForm() { Form.reset(); }

    static void Settle() {
        for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
    }
    TParagraph* Par(int32_t index) {
        TParagraph* p = Editor->GetBodyBlock()->GetFirstPar();
        for (int32_t i = 0; p && i < index; ++i) p = p->NextPar();
        return p;
    }
    // The caret into paragraph Par as the editor's own moves put it there;
    // the rulers are painted afterwards.
    void Caret(int32_t par, int32_t pos = 0) {
        TLXORTFDataCursor* cursor = Editor->GetCursor();
        cursor->HideSelection();
        cursor->MoveTo(Par(par), pos, false, true);
        cursor->ReadCPAttr();
        Settle();
        Paint();
    }
    // Text from (FirstPar, 0) to (LastPar, LastPos) selected.
    void Select(int32_t firstPar, int32_t lastPar, int32_t lastPos) {
        TLXORTFDataCursor* cursor = Editor->GetCursor();
        cursor->HideSelection();
        cursor->MoveTo(Par(firstPar), 0, false, true);
        cursor->BeginSelectionAt(Par(firstPar), 0);
        cursor->SelectTo(Par(lastPar), lastPos, false);
        cursor->SetSelecting(false);
        Settle();
        Editor->UpdateRuler();
        Paint();
    }
    void Paint() {
        Ruler->Repaint();
        VRuler->Repaint();
        Settle();
    }
    TTextHeader* Header() { return Editor->GetRTFData()->Header(); }
    const TLXORulerMarker& Marker(uint8_t kind) {
        const int32_t i = Ruler->FindMarker(kind);
        EXPECT_GE(i, 0) << "marker kind " << int(kind);
        return Ruler->Markers().at(i < 0 ? 0 : i);
    }
    int32_t MarkerX(uint8_t kind) { return Ruler->PositionToPixel(Marker(kind).Position); }
    // The pixel of a position measured from the text area's left edge.
    int32_t X(int32_t position) { return Ruler->PositionToPixel(position); }

    // A hover, a press, moves through the points and a release at the last.
    void Drag(platform::TWinControl& on, platform::TPoint from,
              const std::vector<platform::TPoint>& through, int32_t modifiers = 0) {
        TUiDriver::Mouse(on, TMouse::maMove, TMouseButton::mbLeft, from.X, from.Y, modifiers);
        TUiDriver::Mouse(on, TMouse::maPress, TMouseButton::mbLeft, from.X, from.Y, modifiers);
        for (const platform::TPoint& p : through)
            TUiDriver::Mouse(on, TMouse::maMove, TMouseButton::mbLeft, p.X, p.Y, modifiers);
        const platform::TPoint last = through.empty() ? from : through.back();
        TUiDriver::Mouse(on, TMouse::maRelease, TMouseButton::mbLeft, last.X, last.Y, modifiers);
        Settle();
        Paint();
    }
    // A click as a user makes it: the mouse comes to the point first.
    void ClickAt(platform::TWinControl& on, int32_t x, int32_t y) {
        TUiDriver::Mouse(on, TMouse::maMove, TMouseButton::mbLeft, x, y);
        TUiDriver::Click(on, x, y);
        Settle();
        Paint();
    }
    // The tab stops of a paragraph (positions).
    std::vector<int32_t> Tabs(int32_t par) {
        std::vector<int32_t> result;
        for (int32_t i = 0; i < Par(par)->TabCount(); ++i) {
            int32_t position = 0;
            uint8_t fillColor = 0, fill = 0;
            TTabKind kind = TTabKind::tkLeft;
            Par(par)->TabGet(i, position, fillColor, fill, kind);
            result.push_back(position);
        }
        return result;
    }

    std::unique_ptr<platform::TForm> Form;
    TLXORuler* Ruler = nullptr;
    TLXOVertRuler* VRuler = nullptr;
    TLXORichText* Editor = nullptr;
    std::vector<std::string> Log;
    int32_t Changes = 0;
};

int32_t Px(double twips) {
    return static_cast<int32_t>(std::lround(twips * 96.0 / 1440.0));
}

TEST(RulerMapping, TheControlPlacesTheRulersOnTheCaretsPage) {
    TRulerForm f;
    ASSERT_EQ(ScreenResolution(), 96);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(f.Editor->GetPaintEngine()->GetPageRect(f.Par(1), 0, left, top, right, bottom, -1));
    EXPECT_EQ(f.Ruler->Origin(), left + f.Editor->Left());
    EXPECT_EQ(f.VRuler->Origin(), top);
    EXPECT_DOUBLE_EQ(f.Ruler->Zoom(), 1.0);
    EXPECT_EQ(f.Ruler->MarginMode(), 3);
    EXPECT_EQ(f.VRuler->MarginMode(), 3);
    EXPECT_EQ(f.Ruler->Document(), f.Editor->GetRTFData());
    EXPECT_EQ(f.Ruler->Control(), f.Editor);
    EXPECT_EQ(f.Ruler->PageWidth(), f.Header()->PageWidth());
    EXPECT_EQ(f.VRuler->PageHeight(), f.Header()->PageHeight());
    // pixel = origin + rounded(twips / 1440 x zoom x ppi), and back.
    EXPECT_EQ(f.Ruler->TwipsToPixel(570), f.Ruler->Origin() + 38);
    EXPECT_EQ(f.Ruler->PixelToTwips(f.Ruler->Origin() + 38), 570);
    EXPECT_EQ(f.Ruler->LeftMarginPixel(), f.Ruler->Origin() + Px(f.Header()->LeftMargin()));
    // In a layout without pages the margins are neither shown nor dragged.
    f.Editor->SetLayoutMode(TLXOLayoutMode::lxolayNormal);
    TRulerForm::Settle();
    f.Editor->UpdateRuler();
    EXPECT_EQ(f.Ruler->MarginMode(), 0);
    EXPECT_EQ(f.VRuler->MarginMode(), 0);
    EXPECT_EQ(f.Ruler->TextOffset(), 0);
    // Freeing the control clears both links of the rulers.
    delete f.Editor;
    f.Editor = nullptr;
    EXPECT_EQ(f.Ruler->Control(), nullptr);
    EXPECT_EQ(f.Ruler->Document(), nullptr);
    EXPECT_EQ(f.VRuler->Control(), nullptr);
}

struct MarginCase {
    const char* name;
    bool left;       // the left boundary, else the right one
    int32_t target;  // pixels from the origin where it is released
    int32_t expectLeft;
    int32_t expectRight;
    bool taken;
};

TEST(RulerMargins, DraggedBoundariesAreStoredThroughTheDocument) {
    // The page: 12240 twips wide, margins 1880 either side.
    const MarginCase cases[] = {
        {"left 38 px right of the origin", true, 38, 570, 1880, true},
        {"left leaving less than 720 twips of text", true, 660, 1880, 1880, false},
        {"right at 700 px", false, 700, 1880, 1740, true},
        {"right leaving less than 720 twips of text", false, 170, 1880, 1880, false},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRulerForm f;
        ASSERT_EQ(f.Header()->LeftMargin(), 1880);
        ASSERT_EQ(f.Header()->RightMargin(), 1880);
        const int32_t origin = f.Ruler->Origin();
        const platform::TPoint from = c.left
                                          ? platform::TPoint{f.Ruler->LeftMarginPixel() - 1, 12}
                                          : platform::TPoint{f.Ruler->RightMarginPixel() + 1, 12};
        f.Drag(*f.Ruler, from, {{origin + c.target, 12}});
        EXPECT_EQ(f.Header()->LeftMargin(), c.expectLeft);
        EXPECT_EQ(f.Header()->RightMargin(), c.expectRight);
        const std::string element = c.left ? "4" : "5";
        EXPECT_EQ(f.Log, (std::vector<std::string>{"changing " + element, "changed " + element}));
        EXPECT_GE(f.Changes, 1) << "the document's 1041 reaches the control";
        EXPECT_TRUE(f.Editor->GetRTFData()->Modified);
        // The ruler reads the stored margins back.
        EXPECT_EQ(f.Ruler->LeftMargin(), c.expectLeft);
        EXPECT_EQ(f.Ruler->RightMargin(), c.expectRight);
        (void)c.taken;
    }
}

TEST(RulerMargins, ReadOnlyMarginsAndTableBoxesStartNoDrag) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "lxoPageMarginsReadOnly" : "caret in a table");
        TRulerForm f;
        if (variant == 0) {
            TLXORulerOptions options = f.Ruler->Options();
            options.Include(TLXORulerOption::lxoPageMarginsReadOnly);
            f.Ruler->SetOptions(options);
        } else {
            f.Caret(5);
            ASSERT_TRUE(f.Ruler->MarginsFromTable());
        }
        const int32_t x = f.Ruler->LeftMarginPixel() - 1;
        f.Drag(*f.Ruler, {x, 12}, {{f.Ruler->Origin() + 38, 12}});
        EXPECT_EQ(f.Header()->LeftMargin(), 1880);
        EXPECT_TRUE(f.Log.empty());
    }
}

TEST(RulerTabs, ClickAddsDragBelowDeletesDraggedBackMoves) {
    TRulerForm f;
    ASSERT_TRUE(f.Tabs(1).empty());
    // Clicks add tab stops of the current kind where they land.
    f.ClickAt(*f.Ruler, f.X(CmToTwips(3)), 18);
    f.Ruler->SetTabKind(TTabKind::tkCenter);
    f.ClickAt(*f.Ruler, f.X(CmToTwips(6)), 18);
    std::vector<int32_t> tabs = f.Tabs(1);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_NEAR(tabs[0], CmToTwips(3), 15);
    EXPECT_NEAR(tabs[1], CmToTwips(6), 15);
    ASSERT_EQ(f.Ruler->FindMarker(RulerMarker::LeftTab) >= 0, true);
    ASSERT_EQ(f.Ruler->FindMarker(RulerMarker::CenterTab) >= 0, true);
    EXPECT_EQ(f.Log,
              (std::vector<std::string>{"changing 3", "changed 3", "changing 3", "changed 3"}));
    f.Log.clear();

    // Dragged 4 pixels below the ruler and released: deleted.
    const int32_t x3 = f.MarkerX(RulerMarker::LeftTab);
    f.Drag(*f.Ruler, {x3, 19}, {{x3 + 5, 24}, {x3 + 5, f.Ruler->Height() + 4}});
    tabs = f.Tabs(1);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_NEAR(tabs[0], CmToTwips(6), 15);
    EXPECT_EQ(f.Ruler->FindMarker(RulerMarker::LeftTab), -1);

    // Dragged below, then back into the ruler: moved (to whole quarter
    // centimetres).
    const int32_t x6 = f.MarkerX(RulerMarker::CenterTab);
    const int32_t to = f.X(CmToTwips(8));
    f.Drag(*f.Ruler, {x6, 19}, {{x6, f.Ruler->Height() + 6}, {to, 19}});
    tabs = f.Tabs(1);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0], CmToTwips(8));
    EXPECT_EQ(f.Log,
              (std::vector<std::string>{"changing 3", "changed 3", "changing 3", "changed 3"}));

    // A click within 500 ms of a drag adds nothing; later it adds a tab.
    f.ClickAt(*f.Ruler, f.X(CmToTwips(4)), 18);
    EXPECT_EQ(f.Tabs(1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    f.ClickAt(*f.Ruler, f.X(CmToTwips(4)), 18);
    EXPECT_EQ(f.Tabs(1).size(), 2u);
    // A click on an existing tab adds none.
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    f.ClickAt(*f.Ruler, f.MarkerX(RulerMarker::CenterTab), 19);
    EXPECT_EQ(f.Tabs(1).size(), 2u);
}

TEST(RulerTabs, CtrlReachesATabUnderAnIndentMarker) {
    TRulerForm f;
    f.Caret(0);  // the left indent at 567
    f.Editor->GetCursor()->GetAttrInterface()->TabAdd(567, TTabKind::tkLeft, 0, 0);
    f.Editor->UpdateRuler();
    f.Paint();
    ASSERT_EQ(f.Marker(RulerMarker::LeftTab).Position, 567);
    const int32_t x = f.X(567);
    f.Drag(*f.Ruler, {x, 20}, {{x + 20, 20}, {f.X(CmToTwips(3.1)), 20}}, kQtCtrl);
    EXPECT_EQ(f.Tabs(0), std::vector<int32_t>{CmToTwips(3)});
    EXPECT_EQ(f.Par(0)->GetAttr(AttrCode::IndentLeft, 0), 567);
    // Without Ctrl the indent lies on top.
    const int32_t tab = f.X(CmToTwips(3));
    f.Drag(*f.Ruler, {x, 20}, {{x + 20, 20}, {tab, 20}});
    EXPECT_EQ(f.Par(0)->GetAttr(AttrCode::IndentLeft, 0), CmToTwips(3));
    EXPECT_EQ(f.Tabs(0), std::vector<int32_t>{CmToTwips(3)});
}

TEST(RulerTabs, TheSelectorCyclesTheKindOfNewTabs) {
    TRulerForm f;
    const platform::TRect box = f.Ruler->TabSelectorRect();
    const int32_t x = (box.Left + box.Right) / 2, y = (box.Top + box.Bottom) / 2;
    const TTabKind expected[] = {TTabKind::tkRight, TTabKind::tkCenter, TTabKind::tkDecimal,
                                 TTabKind::tkLeft, TTabKind::tkRight};
    for (TTabKind kind : expected) {
        f.ClickAt(*f.Ruler, x, y);
        EXPECT_EQ(f.Ruler->TabKind(), kind);
    }
    f.Ruler->SetTabKind(TTabKind::tkBarTab);
    f.ClickAt(*f.Ruler, x, y);
    EXPECT_EQ(f.Ruler->TabKind(), TTabKind::tkBarTab) << "a bar tab stays";
    EXPECT_TRUE(f.Tabs(1).empty()) << "clicks on the selector add no tab";
    // The kind chosen is the kind added.
    f.Ruler->SetTabKind(TTabKind::tkDecimal);
    f.ClickAt(*f.Ruler, f.X(CmToTwips(5)), 18);
    ASSERT_EQ(f.Tabs(1).size(), 1u);
    int32_t position = 0;
    uint8_t fillColor = 0, fill = 0;
    TTabKind kind = TTabKind::tkLeft;
    f.Par(1)->TabGet(0, position, fillColor, fill, kind);
    EXPECT_EQ(kind, TTabKind::tkDecimal);
    EXPECT_GE(f.Ruler->FindMarker(RulerMarker::DecimalTab), 0);
}

struct IndentCase {
    const char* name;
    uint8_t marker;
    int32_t grabRow;  // where the marker is taken
    double dropCm;    // where it is released, from the text area's edge
    int32_t modifiers;
    int32_t expectLeft;  // IndentLeft, IndentFirst, IndentRight afterwards
    int32_t expectFirst;
    int32_t expectRight;
};

TEST(RulerIndents, DroppedIndentsSnapToQuarterCentimetresUnlessAltIsHeld) {
    // Paragraph 1 has no indents; the dropped pixel of 1.13 cm reads 640
    // twips.
    const int32_t dropped = 2520 - 1880;
    const IndentCase cases[] = {
        {"left indent with the first line", RulerMarker::LeftIndent, 20, 1.13, 0, 567, 0, 0},
        {"left indent with Alt", RulerMarker::LeftIndent, 20, 1.13, kQtAlt, dropped, 0, 0},
        {"left indent alone by its upper half", RulerMarker::LeftIndent, 14, 1.13, 0, 567, -567, 0},
        {"first-line indent", RulerMarker::FirstIndent, 3, 1.13, 0, 0, 567, 0},
    };
    for (const IndentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRulerForm f;
        const int32_t from = f.MarkerX(c.marker);
        ASSERT_EQ(f.X(CmToTwips(c.dropCm)), f.Ruler->Origin() + 168);
        f.Drag(*f.Ruler, {from, c.grabRow},
               {{from + 20, c.grabRow}, {f.X(CmToTwips(c.dropCm)), c.grabRow}}, c.modifiers);
        EXPECT_EQ(f.Par(1)->GetAttr(AttrCode::IndentLeft, 0), c.expectLeft);
        EXPECT_EQ(f.Par(1)->GetAttr(AttrCode::IndentFirst, 0), c.expectFirst);
        EXPECT_EQ(f.Par(1)->GetAttr(AttrCode::IndentRight, 0), c.expectRight);
        EXPECT_TRUE(f.Tabs(1).empty()) << "a drag adds no tab";
        // The markers show what the paragraph now has.
        EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, c.expectLeft);
        EXPECT_EQ(f.Marker(RulerMarker::FirstIndent).Position, c.expectLeft + c.expectFirst);
    }
}

TEST(RulerIndents, TheRightIndentKeepsItsDistanceFromTheLeftOne) {
    TRulerForm f;
    f.Caret(0);  // IndentLeft 567, IndentFirst 283, IndentRight 850
    const int32_t textWidth = 12240 - 1880 - 1880;
    ASSERT_EQ(f.Marker(RulerMarker::RightIndent).Position, textWidth - 850);
    ASSERT_EQ(f.Marker(RulerMarker::LeftIndent).Position, 567);
    const int32_t from = f.MarkerX(RulerMarker::RightIndent);
    f.Drag(*f.Ruler, {from, 18}, {{from - 100, 18}, {f.X(0), 18}});
    EXPECT_EQ(f.Par(0)->GetAttr(AttrCode::IndentRight, 0), textWidth - (567 + 140));
    EXPECT_EQ(f.Par(0)->GetAttr(AttrCode::IndentLeft, 0), 567);
    EXPECT_EQ(f.Log, (std::vector<std::string>{"changing 2", "changed 2"}));
}

TEST(RulerIndents, InsideACellIndentsStayInTheCell) {
    TRulerForm f;
    f.Caret(5);  // Cell B
    const int32_t a = CalcTableWidth(f.Par(4), 0);
    const int32_t b = CalcTableWidth(f.Par(5), 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(f.Ruler->CellLeft(), a);
    EXPECT_EQ(f.Ruler->CellRight(), a + b);
    // Two edges of the table box and a column marker between each two cells.
    int32_t edges = 0, columns = 0;
    for (const TLXORulerMarker& m : f.Ruler->Markers()) {
        edges += m.Kind == RulerMarker::TableEdge;
        columns += m.Kind == RulerMarker::Column;
    }
    EXPECT_EQ(edges, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).MinPosition, a);
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).MaxPosition, a + b);

    // The right indent is measured from the cell's right edge (Alt: where
    // it is dropped).
    int32_t from = f.MarkerX(RulerMarker::RightIndent);
    f.Drag(*f.Ruler, {from, 18}, {{from - 10, 18}, {f.X(a + b - CmToTwips(1)), 18}}, kQtAlt);
    const int32_t right = f.Marker(RulerMarker::RightIndent).Position;
    EXPECT_NEAR(right, a + b - CmToTwips(1), 15);
    EXPECT_EQ(f.Par(5)->GetAttr(AttrCode::IndentRight, 0), a + b - right);
    // The left indent dragged past the right one stops there.
    from = f.MarkerX(RulerMarker::LeftIndent);
    f.Drag(*f.Ruler, {from, 20}, {{from + 30, 20}, {f.X(a + b + 2000), 20}}, kQtAlt);
    EXPECT_EQ(f.Par(5)->GetAttr(AttrCode::IndentLeft, 0), right - a);
    // Dragged far to the left it stops at the cell's left edge.
    from = f.MarkerX(RulerMarker::LeftIndent);
    f.Drag(*f.Ruler, {from, 20}, {{from - 30, 20}, {f.X(-1000), 20}}, kQtAlt);
    EXPECT_EQ(f.Par(5)->GetAttr(AttrCode::IndentLeft, 0), 0);
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, a);
}

TEST(RulerReadOnly, OnlyTheIgnoreOptionChangesAReadOnlyEditorsDocument) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "lxoIgnoreLXORichTextReadonly" : "asking the document");
        TRulerForm f;
        f.Editor->SetReadonly(true);
        if (ignore) {
            TLXORulerOptions options = f.Ruler->Options();
            options.Include(TLXORulerOption::lxoIgnoreLXORichTextReadonly);
            f.Ruler->SetOptions(options);
        }
        const int32_t from = f.MarkerX(RulerMarker::LeftIndent);
        f.Drag(*f.Ruler, {from, 20}, {{from + 20, 20}, {f.X(CmToTwips(1.1)), 20}});
        EXPECT_EQ(f.Par(1)->GetAttr(AttrCode::IndentLeft, 0), ignore ? CmToTwips(1) : 0);
        // Refused, the marker jumps back.
        EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, ignore ? CmToTwips(1) : 0);
        // Without the option the editor refuses before the event is asked.
        EXPECT_EQ(f.Log,
                  ignore ? std::vector<std::string>{"changed 0"} : std::vector<std::string>{});
        // The vertical ruler asks too, unless told to ignore it.
        f.Log.clear();
        f.VRuler->SetIgnoreLXORichTextReadonly(ignore);
        const int32_t top = f.VRuler->TopMarginPixel();
        f.Drag(*f.VRuler, {12, top - 1}, {{12, top + 10}, {12, f.VRuler->Origin() + 57}});
        EXPECT_EQ(f.Header()->TopMargin(), ignore ? 855 : 1440);
    }
}

TEST(RulerSelection, ValuesThatDifferOverTheSelectionAreMarked) {
    TRulerForm f;
    // A tab stop only in the first paragraph.
    f.Caret(0);
    f.Editor->GetCursor()->GetAttrInterface()->TabAdd(CmToTwips(5), TTabKind::tkLeft, 0, 0);
    f.Select(0, 1, 3);
    for (uint8_t kind : {RulerMarker::LeftIndent, RulerMarker::FirstIndent,
                         RulerMarker::RightIndent, RulerMarker::LeftTab}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_NE(f.Marker(kind).Flags & RulerMarker::NotUniform, 0);
    }
    // The caret alone in a paragraph: every value is its own.
    f.Caret(1, 2);
    for (const TLXORulerMarker& m : f.Ruler->Markers())
        EXPECT_EQ(m.Flags & RulerMarker::NotUniform, 0) << static_cast<int>(m.Kind);
}

TEST(RulerSelection, MarksFollowASelectionMadeAndRemovedWithTheMouse) {
    TRulerForm f;
    f.Caret(0);
    f.Editor->GetCursor()->GetAttrInterface()->TabAdd(CmToTwips(5), TTabKind::tkLeft, 0, 0);
    f.Caret(0);
    TLXORTFEnginePaint& engine = *f.Editor->GetEngine();
    auto at = [&](int32_t par, int32_t pos) {
        int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        EXPECT_TRUE(
            engine.PositionToWindow(f.Editor->GetBodyBlock(), f.Par(par), pos, entry, x, y, flags));
        EXPECT_TRUE(engine.PositionToWindow(f.Editor->GetBodyBlock(), f.Par(par), pos, entry, xb,
                                            yb, flags | TLXORTFEnginePaint::kPosLineBottom));
        return platform::TPoint{x + 1, (y + yb) / 2};
    };
    // From the second paragraph back into the first, which holds the tab
    // stop, so that the caret ends where the tab marker stays.
    const platform::TPoint start = at(1, 3), end = at(0, 1);
    auto tabMarked = [&] {
        TRulerForm::Settle();
        f.Paint();
        return (f.Marker(RulerMarker::LeftTab).Flags & RulerMarker::NotUniform) != 0;
    };
    TUiDriver::Click(*f.Editor, start.X, start.Y);
    TRulerForm::Settle();
    // Shift and a click in the next paragraph select over both.
    constexpr int32_t kShiftModifier = 0x02000000;
    TUiDriver::WaitFor([] { return false; }, 350);
    TUiDriver::Click(*f.Editor, end.X, end.Y, kShiftModifier);
    TRulerForm::Settle();
    ASSERT_TRUE(f.Editor->HasSelection());
    EXPECT_TRUE(tabMarked());
    // A plain click where the caret already is removes the selection without
    // moving the caret: the marks go with it.
    TUiDriver::WaitFor([] { return false; }, 350);
    TUiDriver::Click(*f.Editor, end.X, end.Y);
    TRulerForm::Settle();
    ASSERT_FALSE(f.Editor->HasSelection());
    EXPECT_FALSE(tabMarked());
}

TEST(RulerEvents, AnOnChangingHandlerCanRefuseAndTheMarkersJumpBack) {
    TRulerForm f;
    f.Ruler->OnChanging = [](platform::TObject*, TLXORulerElement, bool& proceed) {
        proceed = false;
    };
    const int32_t from = f.MarkerX(RulerMarker::LeftIndent);
    f.Drag(*f.Ruler, {from, 20}, {{from + 20, 20}, {f.X(CmToTwips(2)), 20}});
    EXPECT_EQ(f.Par(1)->GetAttr(AttrCode::IndentLeft, 0), 0);
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, 0);
    f.Drag(*f.Ruler, {f.Ruler->LeftMarginPixel() - 1, 12}, {{f.Ruler->Origin() + 38, 12}});
    EXPECT_EQ(f.Header()->LeftMargin(), 1880);
    EXPECT_EQ(f.Ruler->LeftMargin(), 1880);
    EXPECT_FALSE(f.Editor->GetRTFData()->Modified);
}

TEST(RulerDoubleClicks, AskTheEditorForTheTabsOrThePageSetupDialog) {
    TRulerForm f;
    std::vector<TLXOCustomRtfEditDialog> asked;
    bool answer = true;
    f.Editor->OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog kind, bool& result) {
        asked.push_back(kind);
        result = answer;
    };
    int32_t rulerDoubleClicks = 0;
    f.Ruler->OnDblClick = [&](platform::TObject*) { ++rulerDoubleClicks; };
    const int32_t inside = f.X(CmToTwips(4));
    TUiDriver::DoubleClick(*f.Ruler, inside, 18);
    TRulerForm::Settle();
    TUiDriver::DoubleClick(*f.Ruler, inside, 3);
    TRulerForm::Settle();
    const int32_t paperRight = f.X(f.Ruler->StripEnd() - f.Ruler->TextOffset());
    ASSERT_LT(paperRight + 10, f.Ruler->Width());
    TUiDriver::DoubleClick(*f.Ruler, paperRight + 10, 18);
    TRulerForm::Settle();
    EXPECT_EQ(asked,
              (std::vector<TLXOCustomRtfEditDialog>{TLXOCustomRtfEditDialog::lxodiaTabstops,
                                                    TLXOCustomRtfEditDialog::lxodiaPageSetup,
                                                    TLXOCustomRtfEditDialog::lxodiaPageSetup}));
    EXPECT_EQ(rulerDoubleClicks, 0);
    // Not handled by the editor, the ruler's own event fires.
    answer = false;
    TUiDriver::DoubleClick(*f.Ruler, inside, 18);
    TRulerForm::Settle();
    EXPECT_EQ(rulerDoubleClicks, 1);

    // For 300 ms after a double click a press starts no drag.
    const int32_t boundary = f.Ruler->LeftMarginPixel() - 1;
    TUiDriver::DoubleClick(*f.Ruler, boundary, 3);
    f.Drag(*f.Ruler, {boundary, 12}, {{f.Ruler->Origin() + 38, 12}});
    EXPECT_EQ(f.Header()->LeftMargin(), 1880);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    f.Drag(*f.Ruler, {boundary, 12}, {{f.Ruler->Origin() + 38, 12}});
    EXPECT_EQ(f.Header()->LeftMargin(), 570);
}

TEST(VerticalRuler, TopAndBottomMarginsAreDraggedAndStored) {
    TRulerForm f;
    const int32_t origin = f.VRuler->Origin();
    ASSERT_EQ(f.VRuler->TopMarginPixel(), origin + Px(1440));
    const int32_t top = f.VRuler->TopMarginPixel();
    f.Drag(*f.VRuler, {12, top - 2}, {{12, top + 20}, {12, origin + 57}});
    EXPECT_EQ(f.Header()->TopMargin(), 855);
    EXPECT_EQ(f.Log, (std::vector<std::string>{"changing 6", "changed 6"}));
    // A top margin leaving less than 720 twips is not taken.
    f.Drag(*f.VRuler, {12, f.VRuler->TopMarginPixel() - 1},
           {{12, origin + Px(15840 - 1440 - 700)}});
    EXPECT_EQ(f.Header()->TopMargin(), 855);

    // At 50 % the bottom boundary lies inside the ruler.
    f.Editor->SetZooming(50);
    TRulerForm::Settle();
    f.Paint();
    ASSERT_DOUBLE_EQ(f.VRuler->Zoom(), 0.5);
    const int32_t o = f.VRuler->Origin();
    ASSERT_EQ(f.VRuler->BottomMarginPixel(), o + Px((15840 - 1440) * 0.5));
    ASSERT_LT(f.VRuler->BottomMarginPixel() + 4, f.VRuler->Height());
    f.Log.clear();
    const int32_t bottom = f.VRuler->BottomMarginPixel();
    f.Drag(*f.VRuler, {12, bottom + 3}, {{12, bottom - 20}, {12, o + 460}});
    EXPECT_EQ(f.Header()->BottomMargin(), 15840 - 460 * 30);
    EXPECT_EQ(f.Log, (std::vector<std::string>{"changing 7", "changed 7"}));
}

TEST(RulerGuideLine, IsDrawnOverTheEditorDuringADragAndRemovedAfter) {
    TRulerForm f;
    const int32_t x = f.MarkerX(RulerMarker::LeftIndent);
    const int32_t to = f.X(CmToTwips(3));
    // The input waits in the message queue until it is processed.
    TUiDriver::Mouse(*f.Ruler, TMouse::maMove, TMouseButton::mbLeft, x, 20);
    TUiDriver::Mouse(*f.Ruler, TMouse::maPress, TMouseButton::mbLeft, x, 20);
    TUiDriver::Mouse(*f.Ruler, TMouse::maMove, TMouseButton::mbLeft, to, 20);
    TRulerForm::Settle();
    ASSERT_TRUE(f.Ruler->GuideShown());
    // While the button is held the control's updates leave the drag alone.
    f.Editor->UpdateRuler();
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, CmToTwips(3));
    const int32_t column = to - f.Editor->Left();
    EXPECT_EQ(f.Ruler->GuideFrom().X, column);
    EXPECT_EQ(f.Ruler->GuideFrom().Y, 0);
    EXPECT_EQ(f.Ruler->GuideTo().Y, f.Editor->ClientHeight() - 1);
    // On the page (white) every other pixel of the column is inverted.
    auto shot = GrabControl(*f.Form, *f.Editor);
    int32_t inverted = 0;
    int32_t top = 0, left = 0, right = 0, bottom = 0;
    f.Editor->GetPaintEngine()->GetPageRect(f.Par(1), 0, left, top, right, bottom, -1);
    const int32_t first = std::max(top, 0) + 350;
    const int32_t last = std::min(first + 100, f.Editor->ClientHeight() - 20);
    ASSERT_GT(last - first, 50);
    for (int32_t y = first; y < last; ++y)
        inverted += (shot->Pixel(column, y) & 0xFFFFFF) == 0 &&
                    (shot->Pixel(column + 3, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GE(inverted, (last - first) / 2 - 1);
    TUiDriver::Mouse(*f.Ruler, TMouse::maRelease, TMouseButton::mbLeft, to, 20);
    TRulerForm::Settle();
    EXPECT_FALSE(f.Ruler->GuideShown());
    shot = GrabControl(*f.Form, *f.Editor);
    inverted = 0;
    for (int32_t y = first; y < last; ++y) inverted += (shot->Pixel(column, y) & 0xFFFFFF) == 0;
    EXPECT_EQ(inverted, 0);
}

TEST(RulerFollowsTheCaret, KeysMoveTheMarkersToTheNewParagraph) {
    TRulerForm f;
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, 0);
    TUiDriver::KeyClick(kKeyHome, kQtCtrl, u"");
    TRulerForm::Settle();
    ASSERT_EQ(f.Editor->GetCursor()->GetActivePar(), f.Par(0));
    EXPECT_EQ(f.Marker(RulerMarker::LeftIndent).Position, 567);
    EXPECT_EQ(f.Marker(RulerMarker::FirstIndent).Position, 567 + 283);
    EXPECT_EQ(f.Marker(RulerMarker::RightIndent).Position, 12240 - 1880 - 1880 - 850);
    EXPECT_EQ(f.Ruler->FindMarker(RulerMarker::Column), -1);
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    TRulerForm::Settle();
    ASSERT_EQ(f.Editor->GetCursor()->GetActivePar()->Cell(), f.Par(4));
    EXPECT_GE(f.Ruler->FindMarker(RulerMarker::Column), 0);
    EXPECT_TRUE(f.Ruler->MarginsFromTable());
    EXPECT_EQ(f.Ruler->CellLeft(), 0);
}

TEST(RulerScale, NoNumbersAtThirtyPercentAndWideStepsAtTinyZoom) {
    TUiDriver::Start();
    platform::TForm form(nullptr);
    form.SetBounds(10, 10, 900, 60);
    auto* ruler = new TLXORuler(&form);
    ruler->SetParent(&form);
    ruler->SetBounds(0, 0, 900, 26);
    ruler->SetOrigin(60);
    ruler->SetColorMargin(0xE0E0E0);
    ruler->SetColorBorder(0xC0C0C0);
    TUiDriver::ShowActive(form);
    // The dark columns of the scale's band right of the selector.
    auto darkColumns = [&](double zoom) {
        ruler->SetZoom(zoom);
        ruler->Repaint();
        platform::Application().ProcessMessages();
        auto shot = GrabControl(form, *ruler);
        std::vector<int32_t> columns;
        for (int32_t x = 24; x < shot->Width(); ++x) {
            bool dark = false;
            for (int32_t y = 2; y < 19; ++y) {
                const platform::TColor c = shot->Pixel(x, y);
                dark = dark || (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200;
            }
            if (dark) columns.push_back(x);
        }
        return columns;
    };
    // The whole centimetres from the text area's edge (2 cm of margin from
    // the origin), both ways.
    auto wholeCm = [&](double zoom, int32_t cm) {
        const auto px = [&](double twips) {
            return static_cast<int32_t>(std::lround(twips / 1440.0 * zoom * 96));
        };
        return 60 + px(CmToTwips(2)) + px(cm * 566.929);
    };
    // At 30 % only ticks: one dark column per whole centimetre.
    std::vector<int32_t> expected;
    for (int32_t cm = -2; cm <= 19; ++cm) {
        const int32_t x = wholeCm(0.3, cm);
        if (x >= 24) expected.push_back(x);
    }
    EXPECT_EQ(darkColumns(0.3), expected);
    // At 100 % two-digit numbers stand at the whole centimetres from 10.
    const std::vector<int32_t> full = darkColumns(1.0);
    for (int32_t cm = 10; cm <= 18; ++cm) {
        const int32_t x = wholeCm(1.0, cm);
        int32_t near = 0;
        for (int32_t column : full) near += column >= x - 6 && column <= x + 6;
        EXPECT_GE(near, 3) << cm << " cm";
    }
    // Very small: a tick every 10 centimetres (the edge and 10 cm of the
    // 19 cm of text).
    EXPECT_EQ(darkColumns(0.02), (std::vector<int32_t>{wholeCm(0.02, 0), wholeCm(0.02, 10)}));
}

TEST(RulerGoldens, PaintedRulers) {
    TRulerForm f(1000, 300);
    // A paragraph with indents and tab stops of each kind.
    f.Caret(0);
    TLXOAbstractCharParAttrInterface* attrs = f.Editor->GetCursor()->GetAttrInterface();
    attrs->TabAdd(CmToTwips(4), TTabKind::tkLeft, 0, 0);
    attrs->TabAdd(CmToTwips(6), TTabKind::tkCenter, 0, 0);
    attrs->TabAdd(CmToTwips(8), TTabKind::tkRight, 0, 0);
    attrs->TabAdd(CmToTwips(10), TTabKind::tkDecimal, 0, 0);
    attrs->TabAdd(CmToTwips(12), TTabKind::tkBarTab, 0, 0);
    f.Editor->UpdateRuler();
    f.Paint();
    CompareShotWithGolden(*GrabControl(*f.Form, *f.Ruler), "ruler_paragraph.png");
    // A table cell with its column markers.
    f.Caret(5);
    CompareShotWithGolden(*GrabControl(*f.Form, *f.Ruler), "ruler_cell.png");
    // Inches.
    f.Caret(0);
    f.Ruler->SetUnits(TLXORulerUnit::wrInch);
    f.Paint();
    CompareShotWithGolden(*GrabControl(*f.Form, *f.Ruler), "ruler_inches.png");
    // Shaded background with 3D lines and a vertical ruler attached.
    TLXORulerDrawOptions options;
    options.Include(TLXORulerDrawOption::wrShadedBackground);
    options.Include(TLXORulerDrawOption::wrShow3DLines);
    f.Ruler->SetDrawOptions(options);
    f.Ruler->SetUnits(TLXORulerUnit::wrCentimeter);
    TLXORulerOptions rulerOptions = f.Ruler->Options();
    rulerOptions.Exclude(TLXORulerOption::lxoNoVertRulerAttached);
    f.Ruler->SetOptions(rulerOptions);
    f.Ruler->SetDesign(TLXORulerDesign::lxoRulerBlue);
    f.VRuler->SetDrawOptions(options);
    f.Paint();
    CompareShotWithGolden(*GrabControl(*f.Form, *f.Ruler), "ruler_shaded.png");
    CompareShotWithGolden(*GrabControl(*f.Form, *f.VRuler), "vruler_shaded.png");
}

}  // namespace
}  // namespace ruler_test
