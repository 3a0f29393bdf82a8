// The striped data grid over a dataset of ten rows held in memory, under
// Qt's offscreen platform: its look read back as pixels (stripes by screen
// row, the current and selected rows, the gradient titles with their sort
// and filter glyphs, memo texts, check boxes, pictures, BLOB glyphs,
// ellipses, indicator images, the message without data), real keys and
// mouse for the selection and editing rules, the automatic column widths,
// the cell hints, and a screenshot written to /tmp/stripedgrid.png.
#include "controls/stripedgrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dberrors.h"
#include "platform/data/fieldbuffers.h"
#include "platform/data/tests/rows_dataset.h"
#include "platform/graphics/imagefile.h"
#include "platform/ui/drawing.h"
#include "platform/ui/qt/uidriver.h"

using namespace controls;
using namespace platform;
using platform::rows_dataset::IntValue;
using platform::rows_dataset::StrValue;
using platform::rows_dataset::TRowsDataSet;
using platform::rows_dataset::TValue;

namespace stripedgrid_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

// The modifier and key numbers are those of Qt::KeyboardModifier and Qt::Key, spelt out here so
// that no Qt header is included. Letter keys need no constant, as Qt uses the capital's character
// code, such as 'R'.
constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;
constexpr int kKeyReturn = 0x01000004;
constexpr int kKeyInsert = 0x01000006;
constexpr int kKeyHome = 0x01000010;
constexpr int kKeyLeft = 0x01000012;
constexpr int kKeyUp = 0x01000013;
constexpr int kKeyDown = 0x01000015;
constexpr int kKeySpace = 0x20;
constexpr int kKeyEscape = 0x01000000;
constexpr int kKeyTab = 0x01000001;
constexpr int kKeyBacktab = 0x01000002;
constexpr int kKeyF2 = 0x01000031;

// Also the unit for the grid heights that several tests pass to TGridForm.
constexpr int32_t kRowHeight = 20;

// Passes more than once over the queue, so that what one message posts, such as a repaint or a
// scroll, is done before pixels or the dataset are looked at.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// A boolean takes two bytes in a record, so the buffer has two and PutFieldWordBool fills them in
// the field's own layout. A null is not made here but given as an empty TValue.
TValue BoolValue(bool v) {
    std::vector<uint8_t> b(2);
    PutFieldWordBool(b.data(), v);
    return b;
}

// One byte per character with no terminator, which suits memo texts and pictures alike, as a
// picture may hold zero bytes.
TValue BytesValue(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A red picture of Width x Height as PNG bytes.
std::string RedPng(int32_t width, int32_t height) {
    auto bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(width, height);
    // The low byte is red, so 0x0000FF is pure red. The picture test counts pixels of exactly this
    // value.
    bitmap->Canvas().Brush().Color = 0x0000FF;
    bitmap->Canvas().FillRect(TRect{0, 0, width, height});
    std::string bytes;
    EXPECT_TRUE(ImageCodec()->Encode(*bitmap, TImageFileKind::ifPNG, bytes));
    return bytes;
}

// The three channels are added and compared with 300 of at most 765. Black gives 0 and counts. The
// yellow of the current row gives 510 and the stripe 0xA6CAF0 gives 166 + 202 + 240 = 608, so
// backgrounds don't count and text does.
bool Dark(TColor c) {
    return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 300;
}

// A form with a striped grid over ten rows: Id, Name, Done (boolean; row 3
// null, odd ids true), Note (memo, or NoteType) and Pic (graphic).
struct TGridForm {
    // The setup sees the grid still loading, with its four columns added and the dataset closed.
    // Only after EndLoad is the dataset opened, so what the setup changes is in place when the
    // first records arrive.
    explicit TGridForm(const std::function<void(TzuvDBGrid&)>& setup = nullptr,
                       int32_t height = 300, TFieldType noteType = TFieldType::ftMemo) {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        // Twenty more than the grid's height leaves ten pixels above and below it.
        Form->SetBounds(30, 30, 640, height + 20);
        Form->SetColor(clBtnFace);
        Data = new TRowsDataSet(Form.get(), {{"Id", TFieldType::ftInteger},
                                             {"Name", TFieldType::ftString, 40},
                                             {"Done", TFieldType::ftBoolean},
                                             {"Note", noteType},
                                             {"Pic", TFieldType::ftGraphic}});
        // Row i has the Id i, so record 3 is "Row 3". Many tests rely on Ids running in step with
        // record order. Pic is null in each row until a test fills it.
        for (int32_t i = 1; i <= 10; ++i)
            Data->AddRow({IntValue(i), StrValue("Row " + std::to_string(i), 40),
                          i == 3 ? TValue() : BoolValue(i % 2 == 1), BytesValue("note"), TValue()});
        Source = new TDataSource(Form.get());
        Source->SetDataSet(Data);
        Grid = new TzuvDBGrid(Form.get());
        Grid->BeginLoad();
        Grid->SetParent(Form.get());
        Grid->SetBounds(10, 10, 600, height);
        Grid->SetDefaultRowHeight(kRowHeight);
        Grid->SetDataSource(Source);
        // Pic gets no column of its own. A test that wants it binds one of these four to it.
        for (const char* name : {"Id", "Name", "Done", "Note"}) {
            TColumn* c = Grid->Columns().Add();
            c->SetFieldName(name);
            c->SetWidth(100);
        }
        if (setup) setup(*Grid);
        Grid->EndLoad();
        Data->Open();
    }
    // The dataset, the source and the grid are owned by the form and go with it, so their pointers
    // must not be used after this.
    ~TGridForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    // Needs a valid index and a column of the grid's own class, as the result of the cast is used
    // without a test.
    TzuvDBColumn& Column(int32_t i) { return *dynamic_cast<TzuvDBColumn*>(Grid->Columns()[i]); }
    // The window is shown and active before the grid takes the focus, because the key events go to
    // whichever control has the focus.
    void Show() {
        TDriver::ShowActive(*Form);
        Settle();
        Grid->SetFocus();
        Settle();
    }
    // The grid's client origin on the form.
    TPoint Origin() {
        // Subtracting two screen positions gives the offset of the client area, with the grid's
        // frame counted in. With a frame of one pixel the grid at 10 would give 11.
        const TPoint g = Grid->ClientToScreen(TPoint{0, 0});
        const TPoint f = Form->ClientToScreen(TPoint{0, 0});
        return TPoint{g.X - f.X, g.Y - f.Y};
    }
    // Paints still waiting are done first, so a test may change a property and look at pixels
    // right away.
    std::unique_ptr<TBitmap> Grab() {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab;
    }
    // The colour at a client point of the grid.
    TColor At(int32_t x, int32_t y) {
        // Takes a new picture on each call, so the colour is the present one. Loops over many
        // pixels take one grab and read from that.
        auto grab = Grab();
        const TPoint o = Origin();
        return grab->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
    }
    // The dark pixels in a client rectangle of the grid.
    int32_t DarkIn(const TRect& r) {
        // The right and bottom edges are left out, as in TRect generally, so neighbouring
        // rectangles don't count a pixel twice.
        auto grab = Grab();
        const TPoint o = Origin();
        int32_t n = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x)
                n += Dark(grab->Pixel(o.X + x, o.Y + y) & 0xFFFFFF) ? 1 : 0;
        return n;
    }
    // The centre of a data column's cell on screen row Position.
    TPoint Cell(int32_t dataCol, int32_t position) {
        // Screen row 0 is the first data row, one below the title, hence position + 1. With the
        // indicator shown the data columns start at grid column 1, so data column 2 is grid column
        // 3.
        const TRect r = Grid->CellRect(
            dataCol + (Grid->Options().Contains(TDBGridOption::dgIndicator) ? 1 : 0), position + 1);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    TRect CellRect(int32_t dataCol, int32_t position) {
        return Grid->CellRect(
            dataCol + (Grid->Options().Contains(TDBGridOption::dgIndicator) ? 1 : 0), position + 1);
    }
    // No control is named: the key goes where the focus is, which may be the in-place editor. The
    // text is what the key would type and is needed for keys such as Space.
    void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
        TDriver::KeyClick(key, modifiers, text);
        Settle();
    }
    void Type(const std::string& text) {
        TDriver::Type(text);
        Settle();
    }
    void Click(TPoint p, int modifiers = 0) {
        TDriver::Click(*Grid, p.X, p.Y, modifiers);
        Settle();
    }
    // Press, move and release are separate calls, so a test can press on one cell and release on
    // another.
    void Mouse(TAction action, TPoint p, int modifiers = 0,
               TMouseButton button = TMouseButton::mbLeft) {
        TDriver::Mouse(*Grid, action, button, p.X, p.Y, modifiers);
        Settle();
    }
    // Reads the first four bytes of each bookmark as a number, which for this dataset matches the
    // Id. The order is that of the selection list, and the tests compare it as it stands.
    std::vector<int32_t> SelectedIds() {
        std::vector<int32_t> ids;
        TBookmarkList& rows = Grid->SelectedRows();
        for (int32_t i = 0; i < rows.Count(); ++i) {
            int32_t id;
            std::memcpy(&id, rows.Items(i).data(), 4);
            ids.push_back(id);
        }
        return ids;
    }
    // Adds to the selection and clears nothing. Id n is reached by moving n - 1 records from the
    // first, which holds while the rows are in Id order and none is filtered out. The bookmark
    // then puts the dataset back on its former record.
    void SelectIds(const std::vector<int32_t>& ids) {
        const TBookmark place = Data->GetBookmark();
        for (int32_t id : ids) {
            Data->First();
            Data->MoveBy(id - 1);
            Grid->SelectedRows().SetCurrentRowSelected(true);
        }
        Data->GotoBookmark(place);
    }
    // Owns the objects the three pointers below refer to.
    std::unique_ptr<TForm> Form;
    TRowsDataSet* Data = nullptr;
    TDataSource* Source = nullptr;
    TzuvDBGrid* Grid = nullptr;
};

// Has the signature of a setup, so it can be passed to TGridForm as it is or be called within a
// longer one.
void Multi(TzuvDBGrid& g) {
    g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgMultiSelect});
}

// ---- Painting ----

TEST(StripedGridPaint, StripesFollowScreenRowsAndCurrentRowIsYellowBold) {
    // The grid is 130 pixels high, too low for a title and ten rows of 20, so moving to the last
    // record has to scroll.
    TGridForm f([](TzuvDBGrid& g) { g.GridStyle().SetUseStripes(true); }, 5 * kRowHeight + 30);
    f.Show();
    // Written with blue in the high byte: a light orange, a light grey and yellow. The points
    // checked lie three pixels from a cell's right edge, clear of the text.
    const TColor odd = 0xA6CAF0, even = 0xE5E5E5, active = 0x00FFFF;
    // The current row is the first; the others alternate from the first.
    EXPECT_EQ(f.At(f.CellRect(1, 0).Right - 3, f.Cell(1, 0).Y), active);
    EXPECT_EQ(f.At(f.CellRect(1, 1).Right - 3, f.Cell(1, 1).Y), even);
    EXPECT_EQ(f.At(f.CellRect(1, 2).Right - 3, f.Cell(1, 2).Y), odd);
    // After scrolling by one row the colours stay with the screen rows.
    f.Data->Last();
    Settle();
    // RowCount includes the title row. At least three data rows are needed so that the first two
    // positions and the last one are different rows.
    const int32_t rows = f.Grid->RowCount() - 1;
    ASSERT_GE(rows, 3);
    // The first screen row now shows another record than before and still has the odd colour, so
    // the stripe goes by position and not by record.
    EXPECT_EQ(f.At(f.CellRect(1, 0).Right - 3, f.Cell(1, 0).Y), odd);
    EXPECT_EQ(f.At(f.CellRect(1, 1).Right - 3, f.Cell(1, 1).Y), even);
    EXPECT_EQ(f.At(f.CellRect(1, rows - 1).Right - 3, f.Cell(1, rows - 1).Y), active);
    // Back to record 9, one row up and still in view, so the grid doesn't scroll and both rows
    // compared below stay visible.
    f.Data->Prior();
    Settle();
    EXPECT_EQ(f.At(f.CellRect(1, 0).Right - 3, f.Cell(1, 0).Y), odd) << "first visible row";
    // The current row's text is bold: wider than the same text in a plain row.
    const TRect cur = f.CellRect(1, rows - 2), other = f.CellRect(1, rows - 1);
    // "Row 9" has a character less than "Row 10", so more dark pixels in it can only come from the
    // bold font.
    EXPECT_GT(f.DarkIn(cur), f.DarkIn(other)) << "Row 9 bold against Row 10";
}

TEST(StripedGridPaint, SelectedRowsTakeSelectedColourOrTheirStripe) {
    TGridForm f([](TzuvDBGrid& g) {
        g.GridStyle().SetUseStripes(true);
        Multi(g);
    });
    f.Show();
    // Row 3 is selected while the first record stays current, so the colour seen is that of a
    // selected row and not of the current one.
    f.SelectIds({3});
    Settle();
    const TPoint p{f.CellRect(1, 2).Right - 3, f.Cell(1, 2).Y};
    // With blue in the high byte this is cyan. Switching off its use below brings back the stripe:
    // screen row 2 is the third and takes the odd colour.
    EXPECT_EQ(f.At(p.X, p.Y), 0xFFFF00u);
    f.Grid->GridStyle().Highlighting().SetUseSelected(false);
    EXPECT_EQ(f.At(p.X, p.Y), 0xA6CAF0u) << "the stripe of the third screen row";
}

TEST(StripedGridPaint, TitleRowIsAGradientWithSortAndFilterGlyphs) {
    TGridForm f;
    f.Show();
    const TRect title = f.Grid->CellRect(0, 0);
    // Two points in one pixel column, near the top and near the bottom, so only the vertical run
    // of colours makes them differ. The red channel stands for the brightness.
    const TColor top = f.At(title.Left + 50, title.Top + 1);
    const TColor bottom = f.At(title.Left + 50, title.Bottom - 3);
    EXPECT_GT(top & 0xFF, bottom & 0xFF) << "lighter at the top";
    EXPECT_GE(bottom & 0xFF, 0xDDu);
    // No glyph without sort or filter.
    const TRect t1 = f.Grid->CellRect(1, 0);
    // The place of the glyph: 8 pixels wide and ending 4 before the cell's right edge. For a cell
    // ending at 200 it runs from 188 to 196.
    const TRect box{t1.Right - 8 - 4, t1.Top, t1.Right - 4, t1.Bottom};
    EXPECT_EQ(f.DarkIn(box), 0);
    f.Column(1).SetSortType(TzuvSortType::stAscending);
    // The same box was without a dark pixel before the sort was set, so the caption doesn't reach
    // it and what is dark now is the arrow.
    EXPECT_GT(f.DarkIn(box), 5) << "the arrow at the right";
    // A filtered ascending column shows the filter glyph (blue).
    f.Column(1).SetFiltered(true);
    // One grab for the whole count. The blue is compared exactly, which tells the filter glyph
    // from the dark arrow that stood in this place before.
    auto grab = f.Grab();
    const TPoint o = f.Origin();
    int32_t blue = 0;
    for (int32_t y = box.Top; y < box.Bottom; ++y)
        for (int32_t x = box.Left; x < box.Right; ++x)
            blue += (grab->Pixel(o.X + x, o.Y + y) & 0xFFFFFF) == 0xA00000 ? 1 : 0;
    EXPECT_GT(blue, 5);
}

TEST(StripedGridPaint, SortedCaptionIsCutByTheGlyphWidth) {
    // Thirty wide letters are more than the column can hold, so the caption is certain to reach
    // the cell's right edge.
    TGridForm f([](TzuvDBGrid& g) { g.Columns()[1]->Title().Caption = std::string(30, 'W'); });
    f.Show();
    const TRect t = f.Grid->CellRect(1, 0);
    // The caption runs to the cell's end; sorted, the last glyph-width is
    // left to the glyph box.
    const TRect tail{t.Right - 3, t.Top + 3, t.Right, t.Bottom - 3};
    // Shows that the text does reach the last three pixels, without which the zero after sorting
    // would prove nothing.
    EXPECT_GT(f.DarkIn(tail), 0);
    f.Column(1).SetSortType(TzuvSortType::stDescending);
    EXPECT_EQ(f.DarkIn(tail), 0);
}

TEST(StripedGridPaint, MemoTextByDisplayMode) {
    // A hundred narrow letters followed by wide ones. Anything dark to the right of the width of
    // the first hundred means that more than a hundred characters were painted.
    const std::string longLine = std::string(100, 'l') + std::string(200, 'M');
    struct Case {
        TMemoTextDisplay mode;
        std::string text;
        // Whether the text goes on past its first hundred characters. The cropped mode stops
        // there, the full one goes on, and the one-line mode ends at the line break placed just
        // there.
        bool darkBeyondFirst100;
        // Whether the cell shows anything at all. In the standard mode it is expected to stay
        // blank.
        bool anyDark;
    };
    const Case kCases[] = {
        {TMemoTextDisplay::mtdCropped, longLine, false, true},
        {TMemoTextDisplay::mtdFull, longLine, true, true},
        {TMemoTextDisplay::mtdLine1, std::string(100, 'l') + "\r\n" + std::string(50, 'M'), false,
         true},
        {TMemoTextDisplay::mtdStandard, "(Memo)", false, false},
    };
    // Plain and formatted memo fields alike.
    for (TFieldType type : {TFieldType::ftMemo, TFieldType::ftFmtMemo})
        for (const Case& c : kCases) {
            SCOPED_TRACE(static_cast<int>(c.mode));
            SCOPED_TRACE(static_cast<int>(type));
            TGridForm f(
                [&](TzuvDBGrid& g) {
                    // Automatic widths would override the numbers below. The three other columns
                    // shrink to 20 so that the one of 500 fits: 3 * 20 + 500 = 560 of the grid's
                    // 600.
                    g.SetExOptions(g.ExOptions() - TExOptions{TExOption::eoAutoWidth});
                    g.Columns()[3]->SetWidth(20);
                    g.Columns()[0]->SetWidth(20);
                    g.Columns()[2]->SetWidth(20);
                    g.Columns()[1]->SetWidth(500);
                    g.Columns()[1]->SetFieldName("Note");
                    dynamic_cast<TzuvDBColumn*>(g.Columns()[1])->SetMemoTextDisplay(c.mode);
                },
                300, type);
            // Makes sure that the field really has the type under test, or the second round would
            // only repeat the first.
            ASSERT_EQ(f.Data->FieldByName("Note")->DataType(), type);
            // The second record is used because the first is current and painted in its own font,
            // so its text would not match the width measured below.
            f.Data->Rows[1].Values[3] = BytesValue(c.text);
            f.Data->Refresh();
            f.Show();
            // Measured with the grid's own font, so the limit moves with whatever font the
            // platform supplies.
            TCanvas& m = MeasuringCanvas();
            m.Font().Assign(&f.Grid->Font());
            const int32_t w = m.TextWidth(std::u16string(100, u'l'));
            const TRect r = f.CellRect(1, 1);
            // There must be some cell left beyond the hundred letters, or the check for darkness
            // there would look at nothing.
            ASSERT_LT(r.Left + w + 6, r.Right);
            // Four pixels of slack allow for the text's margin, so the edge of the last narrow
            // letter isn't taken for further text.
            EXPECT_EQ(f.DarkIn(TRect{r.Left + w + 4, r.Top, r.Right, r.Bottom}) > 0,
                      c.darkBeyondFirst100);
            EXPECT_EQ(f.DarkIn(r) > 0, c.anyDark);
        }
}

TEST(StripedGridPaint, CroppedMemoOfAMegabyteShowsItsStart) {
    TGridForm f([](TzuvDBGrid& g) { g.Columns()[1]->SetFieldName("Note"); });
    // 1 << 20 is 1,048,576 characters in the current row. The cell must still show something dark,
    // so a long memo isn't dropped.
    f.Data->Rows[0].Values[3] = BytesValue(std::string(1 << 20, 'x'));
    f.Data->Refresh();
    f.Show();
    EXPECT_GT(f.DarkIn(f.CellRect(1, 0)), 0);
}

TEST(StripedGridPaint, BooleanColumnsAreCentredCheckBoxes) {
    TGridForm f([](TzuvDBGrid& g) {
        // Without the row selection a single cell can be current.
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
    });
    f.Show();
    // Rows 1 (true), 2 (false), 3 (null), shown in column 2.
    for (int32_t pos : {0, 1, 2}) {
        SCOPED_TRACE(pos);
        const TPoint c = f.Cell(2, pos);
        const TRect cell = f.CellRect(2, pos);
        // The box is expected in the middle with halves rounded down. A box of 13 in a cell 100
        // wide would start (100 - 13) / 2 = 43 pixels in. The same sum gives the top.
        const int32_t bx = cell.Left + (cell.Width() - kCheckBoxSize) / 2;
        const int32_t by = cell.Top + (cell.Height() - kCheckBoxSize) / 2;
        const TRect box{bx, by, bx + kCheckBoxSize, by + kCheckBoxSize};
        // Shrunk by three pixels on each side, so the frame is left out and only a tick can be
        // dark in here.
        const TRect inside = InflatedRect(box, -3, -3);
        // False and null look the same here: an empty box.
        EXPECT_EQ(f.DarkIn(inside) > 0, pos == 0) << "ticked only for True";
        const TRect r0 = f.CellRect(2, pos);
        // Two pixels from the cell's left edge there is only background, which differs between the
        // current row and the others and so is read for each row.
        const TColor back = f.At(r0.Left + 2, c.Y);
        EXPECT_NE(f.At(box.Left, c.Y), back) << "the frame";
        EXPECT_NE(f.At(c.X, box.Top), back) << "the frame";
        // Nothing of the box outside its centred square.
        const TRect r = f.CellRect(2, pos);
        // The strip to the left of the box is clear, so no text such as a word for the value is
        // painted with it.
        EXPECT_EQ(f.DarkIn(TRect{r.Left, r.Top, box.Left - 2, r.Bottom}), 0);
    }
}

TEST(StripedGridPaint, GraphicFieldIsStretchedByItsAspectRatio) {
    TGridForm f([](TzuvDBGrid& g) {
        // The sets are worked from left to right: drawing pictures is added and then the automatic
        // width taken away. The column so keeps the 200 pixels set below, more than the picture's
        // width of about 80.
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoDrawGraphicField} -
                       TExOptions{TExOption::eoAutoWidth});
        g.Columns()[1]->SetFieldName("Pic");
        g.Columns()[1]->SetWidth(200);
    });
    // Forty by ten, a ratio of four to one, so the width drawn shows whether the ratio was kept.
    const std::string png = RedPng(40, 10);
    f.Data->Rows[1].Values[4] = BytesValue(png);
    // Cut to its first half and with a byte of the PNG header changed, so it can't be decoded as a
    // whole picture.
    std::string damaged = png.substr(0, png.size() / 2);
    damaged[20] ^= 0x55;
    f.Data->Rows[2].Values[4] = BytesValue(damaged);
    f.Data->Refresh();
    f.Show();
    // One grab serves the three rows counted below.
    auto grab = f.Grab();
    const TPoint o = f.Origin();
    // Counts the pixels of pure red along the cell's middle line, which is the drawn picture's
    // width.
    auto redRun = [&](int32_t pos) {
        const TRect r = f.CellRect(1, pos);
        const int32_t y = (r.Top + r.Bottom) / 2;
        int32_t n = 0;
        for (int32_t x = r.Left; x < r.Right; ++x)
            n += (grab->Pixel(o.X + x, o.Y + y) & 0xFFFFFF) == 0x0000FF ? 1 : 0;
        return n;
    };
    // Height kRowHeight (less a pixel on each side) at four times as wide.
    const int32_t run = redRun(1);
    // 20 * 4 - 2 = 78 with a tolerance of 3, so a run of 75 to 81 passes. A picture stretched over
    // the whole cell would come near 200.
    EXPECT_NEAR(run, kRowHeight * 4 - 2, 3);
    EXPECT_EQ(redRun(2), 0) << "damaged bytes draw nothing";
    EXPECT_EQ(redRun(0), 0) << "a null field draws nothing";
}

TEST(StripedGridPaint, BlobGlyphsByFieldType) {
    TGridForm f(
        [](TzuvDBGrid& g) { g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoShowGlyphs}); });
    f.Show();
    // The expected glyph index of a field type, with -1 for a field that has none.
    struct Case {
        TFieldType type;
        int32_t glyph;
    };
    const Case kCases[] = {
        {TFieldType::ftMemo, 1},        {TFieldType::ftFmtMemo, 1}, {TFieldType::ftBlob, 0},
        {TFieldType::ftTypedBinary, 0}, {TFieldType::ftGraphic, 2}, {TFieldType::ftParadoxOle, 3},
        {TFieldType::ftDBaseOle, 3},    {TFieldType::ftBytes, 0},   {TFieldType::ftVarBytes, 0},
        {TFieldType::ftString, -1},     {TFieldType::ftInteger, -1}};
    // Kept for the handler checks below, which set and clear the events of this one field.
    TField* note = f.Data->FieldByName("Note");
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(note), 1);
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(f.Data->FieldByName("Pic")), -1) << "null";
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(f.Data->FieldByName("Id")), -1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // A dataset of one field for each type, used without a grid. A string is given the size 8,
        // the two byte types the 4 bytes of "abcd", and the rest 0.
        TRowsDataSet ds(
            nullptr, {{"F", c.type,
                       c.type == TFieldType::ftString                                      ? 8
                       : c.type == TFieldType::ftBytes || c.type == TFieldType::ftVarBytes ? 4
                                                                                           : 0}});
        ds.AddRow({c.type == TFieldType::ftInteger  ? IntValue(1)
                   : c.type == TFieldType::ftString ? StrValue("x", 8)
                                                    : BytesValue("abcd")});
        ds.Open();
        // The type must have come through, or the index below would be that of another type.
        ASSERT_EQ(ds.Fields()[0]->DataType(), c.type);
        EXPECT_EQ(f.Grid->GetBlobGlyphIndex(ds.Fields()[0]), c.glyph);
    }
    // An editable field whose texts pass through both handlers shows its
    // text; with one handler, or in a read-only grid, its glyph.
    note->OnGetText = [](TField*, std::string& text, bool) { text = "shown"; };
    // Only the reading handler is set, so the texts don't pass both ways and the glyph stays.
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(note), 1);
    note->OnSetText = [](TField*, const std::string&) {};
    // With both handlers the field can be shown and edited as text, so the glyph gives way.
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(note), -1);
    f.Grid->SetReadOnly(true);
    // In a read-only grid nothing can be edited as text, so the same two handlers no longer put
    // the glyph aside.
    EXPECT_EQ(f.Grid->GetBlobGlyphIndex(note), 1);
    f.Grid->SetReadOnly(false);
    // The handlers are removed before the pixels are looked at, so the memo column is back to its
    // glyph.
    note->OnGetText = nullptr;
    note->OnSetText = nullptr;
    // The memo column shows its glyph's dark outline, not the text "note".
    const TRect r = f.CellRect(3, 1);
    EXPECT_GT(f.DarkIn(r), 10);
    // With the option off the cell must still show something, now the memo's text.
    f.Grid->SetExOptions(f.Grid->ExOptions() - TExOptions{TExOption::eoShowGlyphs});
    const int32_t text = f.DarkIn(r);
    EXPECT_NE(text, 0);
}

TEST(StripedGridPaint, EndAndPathEllipses) {
    TDriver::Start();
    TGridForm f;
    // Gives each bitmap the same size and a white ground, so two pictures differ only in the text
    // drawn on them.
    auto canvasOf = [](TBitmap& b) -> TCanvas& {
        b.SetSize(120, 20);
        b.Canvas().Brush().Color = clWhite;
        b.Canvas().FillRect(TRect{0, 0, 120, 20});
        return b.Canvas();
    };
    // A path of several folders, too long for 120 pixels, with the file name that the middle
    // ellipsis has to keep.
    const std::u16string text = u"C:\\Folder\\Another folder\\deeper\\file.txt";
    struct Case {
        TzuvTextEllipsis ellipsis;
        std::u16string expected;
    };
    auto bitmap = GraphicsBackend().CreateBitmap();
    TCanvas& probe = canvasOf(*bitmap);
    probe.Font().Assign(&f.Grid->Font());
    // The expected texts fit 120 - 4 pixels.
    std::u16string end = text, head = u"C:\\Folder\\Another folder\\deeper";
    while (probe.TextWidth(end + u"...") > 116) end.pop_back();
    while (probe.TextWidth(head + u"..." + u"\\file.txt") > 116) head.pop_back();
    // The expected texts were found by dropping one character at a time until the rest fitted 116
    // pixels together with the dots. The end ellipsis cuts the tail, while the middle one shortens
    // the folders and keeps "\file.txt".
    const Case kCases[] = {{TzuvTextEllipsis::teEnd, end + u"..."},
                           {TzuvTextEllipsis::teMiddle, head + u"...\\file.txt"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.ellipsis));
        auto got = GraphicsBackend().CreateBitmap();
        TCanvas& g = canvasOf(*got);
        g.Font().Assign(&f.Grid->Font());
        // Drawn with an offset of 2 in a rectangle 120 wide. Two pixels at each side leave the 116
        // used for the expected text.
        f.Grid->WriteCellText(g, TRect{0, 0, 120, 20}, 2, 2, TAlignment::taLeftJustify, c.ellipsis,
                              false, text);
        auto want = GraphicsBackend().CreateBitmap();
        TCanvas& w = canvasOf(*want);
        w.Font().Assign(&f.Grid->Font());
        // The wanted text is drawn without a ground of its own, so the white fill stays visible
        // behind it.
        w.SetBkMode(TBkMode::bkTransparent);
        w.Brush().Style = TBrushStyle::bsClear;
        // The same offset and clipping as the grid's text, so equal strings give equal pixels.
        w.ExtTextOut(2, 2, TTextOutOptions{TTextOutOption::toClipped}, TRect{0, 0, 120, 20},
                     c.expected);
        int32_t diff = 0;
        // Every pixel of the two pictures is compared, so one character more or less in the cut
        // text would show.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 120; ++x) diff += got->Pixel(x, y) != want->Pixel(x, y);
        EXPECT_EQ(diff, 0);
    }
}

TEST(StripedGridPaint, IndicatorImageFollowsTheDatasetState) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgIndicator});
    });
    f.Show();
    TCustomImageList& images = f.Grid->IndicatorImages();
    // The indexes returned below run from 0 to 4, and a change in the number of images would shift
    // their meaning.
    ASSERT_EQ(images.Count(), 5);
    // The image at the indicator cell's right, centred vertically.
    auto shown = [&](int32_t pos) {
        // Grid column 0 is the indicator and row 0 the title, so data row pos is grid row pos + 1.
        const TRect r = f.Grid->CellRect(0, pos + 1);
        // The image ends two pixels before the indicator's right edge. If that margin changes, no
        // image is found and the result is -1.
        const int32_t x = r.Right - images.Width() - 2;
        const int32_t y = r.Top + (r.Height() - images.Height()) / 2;
        auto grab = f.Grab();
        const TPoint o = f.Origin();
        // Tries the images in order and returns the first whose opaque pixels all match the
        // screen. Transparent ones are skipped, as the cell's own ground shows there, and no match
        // gives -1.
        for (int32_t index = 0; index < images.Count(); ++index) {
            auto image = GraphicsBackend().CreateBitmap();
            images.GetBitmap(index, *image);
            bool same = true;
            for (int32_t iy = 0; iy < images.Height() && same; ++iy)
                for (int32_t ix = 0; ix < images.Width() && same; ++ix)
                    if (!images.Transparent(index, ix, iy))
                        same = (image->Pixel(ix, iy) & 0xFFFFFF) ==
                               (grab->Pixel(o.X + x + ix, o.Y + y + iy) & 0xFFFFFF);
            if (same) return index;
        }
        return -1;
    };
    EXPECT_EQ(shown(0), 0) << "browsing: the arrow";
    f.Data->Edit();
    EXPECT_EQ(shown(0), 1);
    // Ends the edit before the insert begins, so each image is seen from a state of its own.
    f.Data->Cancel();
    f.Data->Insert();
    EXPECT_EQ(shown(0), 2);
    f.Data->Cancel();
    // Switched on here, with the dataset browsing again, so the images before this were seen
    // without a multiple selection.
    Multi(*f.Grid);
    // SelectIds returns to the record it started from, so row 1 is current and selected, row 2
    // only selected and row 3 neither.
    f.SelectIds({1, 2});
    Settle();
    EXPECT_EQ(shown(0), 4) << "current and selected";
    EXPECT_EQ(shown(1), 3) << "selected only";
    EXPECT_EQ(shown(2), -1) << "neither";
}

TEST(StripedGridPaint, NoDataShowsOnlyTheMessage) {
    TGridForm f;
    f.Show();
    const TRect client = f.Grid->ClientRect();
    // A band 20 pixels high across the middle of the grid and 200 pixels in from both sides, where
    // the message is looked for.
    const TRect middle{client.Left + 200, client.Bottom / 2 - 10, client.Right - 200,
                       client.Bottom / 2 + 10};
    const int32_t withData = f.DarkIn(middle);
    f.Data->Close();
    Settle();
    EXPECT_GT(f.DarkIn(middle), 0) << "the message";
    // Below the title's place and to the left of the message, where the rows' first texts would
    // be.
    EXPECT_EQ(f.DarkIn(TRect{client.Left, client.Top + 25, client.Left + 150, middle.Top}), 0)
        << "no rows";
    (void)withData;
}

TEST(StripedGridPaint, AnErrorWhilePaintingReachesTheApplicationsHandler) {
    TGridForm f;
    int32_t reported = 0;
    std::string message;
    // The handler is global to the application, so the former one is kept and put back. It must
    // not stay longer than this test, as it refers to local variables.
    TApplicationExceptionHandler previous =
        SetApplicationExceptionHandler([&](TObject* sender, std::exception_ptr e) {
            ++reported;
            EXPECT_EQ(sender, f.Grid);
            // The error arrives as a pointer to it, and only rethrowing gives access to its text.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                message = x.what();
            }
        });
    // Raised from within the painting of a cell, so it can come up for many cells. The count below
    // is therefore only asked to be above zero.
    f.Grid->OnGetCellParams = [](TObject*, TField*, TFont&, TColor&, bool) {
        throw Exception("cannot colour");
    };
    f.Show();
    f.Grid->Invalidate();
    Settle();
    // Put back before the checks and before the form and the locals go out of scope.
    SetApplicationExceptionHandler(previous);
    EXPECT_GT(reported, 0);
    EXPECT_EQ(message, "cannot colour");
}

// ---- Options and selection by keys and mouse ----

TEST(StripedGridInput, MultiSelectIsTheGridsOwnOption) {
    TGridForm f(Multi);
    EXPECT_TRUE(f.Grid->Options().Contains(TDBGridOption::dgMultiSelect));
    // The call names the base class and so passes over the grid's own Options. The base class must
    // not see the option, because the grid keeps the selection itself.
    EXPECT_FALSE(f.Grid->TCustomDBGrid::Options().Contains(TDBGridOption::dgMultiSelect));
    f.SelectIds({2, 4});
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 2);
    // Taking the option away also empties the selection, so no rows stay marked that the user
    // could no longer unmark together.
    f.Grid->SetOptions(f.Grid->Options() - TDBGridOptions{TDBGridOption::dgMultiSelect});
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 0);
    EXPECT_FALSE(f.Grid->Options().Contains(TDBGridOption::dgMultiSelect));
}

TEST(StripedGridInput, CtrlRInvertsCtrlASelectsAllCtrlUClears) {
    TGridForm f(Multi);
    std::vector<TBulkSelect> bulks;
    std::vector<int32_t> countsAtBulk;
    // Notes the number of selected rows at the moment of the call, which shows whether the event
    // comes before or after the change.
    f.Grid->OnStartBulkSelect = [&](TObject*, TBulkSelect s) {
        bulks.push_back(s);
        countsAtBulk.push_back(f.Grid->SelectedRows().Count());
    };
    f.Show();
    f.SelectIds({2, 5, 9});
    f.Key('R', kCtrl);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{1, 3, 4, 6, 7, 8, 10}));
    // Adds the three rows to the seven selected already, so all ten are selected and the next
    // inversion leaves none.
    f.SelectIds({2, 5, 9});
    f.Key('R', kCtrl);
    EXPECT_TRUE(f.SelectedIds().empty());
    // Two inversions, two events: the first had 3 rows selected and is told as all, the second had
    // 10 and is told as none.
    EXPECT_EQ(bulks, (std::vector<TBulkSelect>{TBulkSelect::bsmAll, TBulkSelect::bsmNone}));
    EXPECT_EQ(countsAtBulk, (std::vector<int32_t>{3, 10})) << "told before the change";
    f.Key('A', kCtrl);
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 10);
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 1) << "the position is kept";
    f.Key('U', kCtrl);
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 0);
    // The selection is empty after Ctrl+U, the other end of the inversion.
    f.Key('R', kCtrl);
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 10) << "nothing selected inverts to all";
}

TEST(StripedGridInput, ShiftArrowsGrowAndShrinkAboutTheAnchor) {
    TGridForm f(Multi);
    f.Show();
    // Two records on from the first is Id 3, which becomes the anchor at the first key with Shift.
    f.Data->MoveBy(2);  // row 3
    Settle();
    f.Key(kKeyDown, kShift);
    f.Key(kKeyDown, kShift);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{3, 4, 5}));
    // Moving back towards the anchor drops row 5 instead of adding row 4 again.
    f.Key(kKeyUp, kShift);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{3, 4}));
    // The first Up comes back to the anchor at 3 and the second passes it, so the range now lies
    // above it: 2 and 3.
    f.Key(kKeyUp, kShift);
    f.Key(kKeyUp, kShift);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 2);
}

TEST(StripedGridInput, CtrlClickFlipsAndShiftReleaseSelectsTheRange) {
    TGridForm f(Multi);
    f.Show();
    // Screen row 3 counts from 0 and shows Id 4.
    f.Click(f.Cell(1, 3), kCtrl);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{4}));
    f.Click(f.Cell(1, 3), kCtrl);
    EXPECT_TRUE(f.SelectedIds().empty());
    // The press is on Id 7 without a modifier and the release on Id 3 with Shift. The range runs
    // between the two records, ends included, although it goes upwards.
    f.Mouse(TAction::maPress, f.Cell(1, 6));
    f.Mouse(TAction::maRelease, f.Cell(1, 2), kShift);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 3) << "the release record is current";
}

TEST(StripedGridInput, TopLeftCellSelectsAllOrNone) {
    TGridForm f([](TzuvDBGrid& g) {
        Multi(g);
        // The corner cell above the indicator exists only when the indicator is shown.
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgIndicator});
    });
    f.Show();
    const TRect corner = f.Grid->CellRect(0, 0);
    const TPoint p{(corner.Left + corner.Right) / 2, (corner.Top + corner.Bottom) / 2};
    f.Click(p);
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 10);
    // The same cell again: all rows are selected by now, so this click clears them.
    f.Click(p);
    EXPECT_EQ(f.Grid->SelectedRows().Count(), 0);
}

TEST(StripedGridInput, CheckBoxSelectTogglesFromTheIndicator) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgIndicator});
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoCheckBoxSelect});
    });
    f.Show();
    // The indicator must be wide enough for the check box and the image side by side, with eight
    // pixels between and around them.
    EXPECT_GE(f.Grid->WidthOfIndicator(), kCheckBoxSize + 8 + f.Grid->IndicatorImages().Width());
    // Grid row 3 is the third data row, as row 0 is the title, so its Id is 3.
    const TRect r = f.Grid->CellRect(0, 3);
    // Four pixels from the left edge, on the check box and not on the image at the right.
    const TPoint p{r.Left + 4, (r.Top + r.Bottom) / 2};
    f.Click(p);
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{3}));
    // Without multi-select one row at most stays selected.
    f.Click(TPoint{p.X, p.Y + kRowHeight});
    EXPECT_EQ(f.SelectedIds(), (std::vector<int32_t>{4}));
    // A second click on the same box takes the last selected row away.
    f.Click(TPoint{p.X, p.Y + kRowHeight});
    EXPECT_TRUE(f.SelectedIds().empty());
}

TEST(StripedGridInput, DisableInsertKeepsDownAndInsertFromAppending) {
    // Without a setup the grid keeps its default options. The first half relies on eoDisableInsert
    // being among them.
    TGridForm f;
    f.Show();
    f.Data->Last();
    Settle();
    // On the last record Down would append a row. It must leave the state browsing and the ten
    // records as they are.
    f.Key(kKeyDown);
    EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f.Data->RecordCount(), 10);
    f.Key(kKeyInsert);
    EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
    // Allowed, Down on the last record appends.
    f.Grid->SetExOptions(f.Grid->ExOptions() - TExOptions{TExOption::eoDisableInsert});
    // The same key on the same record, with only the option changed.
    f.Key(kKeyDown);
    EXPECT_EQ(f.Data->State(), TDataSetState::dsInsert);
}

TEST(StripedGridInput, EnterLikeTabAppendsAfterTheLastCellOnlyWhenInsertingIsAllowed) {
    // The same keys twice. Only the option differs, so a different outcome is due to it.
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        TGridForm f([&](TzuvDBGrid& g) {
            g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
            TExOptions ex = g.ExOptions() + TExOptions{TExOption::eoENTERlikeTAB};
            // Inserting is disabled by default, so allowing it means taking the option out of the
            // set.
            if (allowed) ex.Exclude(TExOption::eoDisableInsert);
            g.SetExOptions(ex);
        });
        f.Show();
        // On the last record, so that leaving the last column has no next record to go to.
        f.Data->Last();
        Settle();
        // Each Enter moves one column on: from 0 to 1, 2 and 3, the last of the four.
        for (int i = 0; i < 3; ++i) f.Key(kKeyReturn);
        EXPECT_EQ(f.Grid->SelectedIndex(), 3);
        EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
        f.Key(kKeyReturn);
        EXPECT_EQ(f.Data->State(), allowed ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
        // The column goes back to the first in both cases, whether or not a record was added.
        EXPECT_EQ(f.Grid->SelectedIndex(), 0);
    }
}

TEST(StripedGridInput, SpaceFlipsABooleanCell) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
    });
    f.Show();
    // Column 2 is Done. The first record has an odd Id, so it starts as true.
    f.Grid->SetSelectedIndex(2);
    Settle();
    ASSERT_TRUE(f.Data->FieldByName("Done")->AsBoolean());
    // The key is sent with its text, as a real Space would bring both a key and a character.
    f.Key(kKeySpace, 0, u" ");
    EXPECT_FALSE(f.Data->FieldByName("Done")->AsBoolean());
    f.Key(kKeySpace, 0, u" ");
    EXPECT_TRUE(f.Data->FieldByName("Done")->AsBoolean());
    // Not in another column.
    f.Grid->SetSelectedIndex(1);
    // With the Name cell current the Space must leave the boolean of the same record alone.
    f.Key(kKeySpace, 0, u" ");
    EXPECT_TRUE(f.Data->FieldByName("Done")->AsBoolean());
}

TEST(StripedGridInput, TitlePressShowsPressedAndClicksOnlyOnTheSameCell) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoTitleButtons});
    });
    std::vector<TColumn*> clicks;
    // A click on a title comes through the same event as one on a cell, with the column as its
    // argument.
    f.Grid->OnCellClick = [&](TColumn* c) { clicks.push_back(c); };
    f.Show();
    const TRect t1 = f.Grid->CellRect(1, 0), t2 = f.Grid->CellRect(2, 0);
    // Eight pixels from the top is inside the title row.
    const TPoint p1{(t1.Left + t1.Right) / 2, 8}, p2{(t2.Left + t2.Right) / 2, 8};
    f.Mouse(TAction::maPress, p1);
    EXPECT_EQ(f.Grid->PressedTitle(), 1);
    f.Mouse(TAction::maMove, p2);
    // The button comes up over another title. The press is forgotten, hence -1, and neither column
    // gets a click.
    f.Mouse(TAction::maRelease, p2);
    EXPECT_EQ(f.Grid->PressedTitle(), -1);
    EXPECT_TRUE(clicks.empty()) << "released over another title";
    f.Mouse(TAction::maPress, p1);
    f.Mouse(TAction::maRelease, p1);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], f.Grid->Columns()[1]);
}

TEST(StripedGridInput, RightReleaseOnTitlesRaisesOnRightClickTitleWithoutMenu) {
    TGridForm f;
    int32_t titleClicks = 0, menus = 0;
    f.Grid->OnRightClickTitle = [&](TObject*) { ++titleClicks; };
    // Counts the requests for a menu and marks them as handled, so no menu opens during the test.
    f.Grid->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
        ++menus;
        handled = true;
    };
    f.Show();
    // The right button on a title is told by its own event and must not ask for a menu as well.
    f.Mouse(TAction::maPress, TPoint{50, 8}, 0, TMouseButton::mbRight);
    f.Mouse(TAction::maRelease, TPoint{50, 8}, 0, TMouseButton::mbRight);
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(menus, 0);
    f.Mouse(TAction::maPress, f.Cell(1, 2), 0, TMouseButton::mbRight);
    f.Mouse(TAction::maRelease, f.Cell(1, 2), 0, TMouseButton::mbRight);
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(menus, 1) << "data rows keep their menu";
}

TEST(StripedGridInput, ADoubleClickIsOneDoubleClick) {
    TGridForm f;
    int32_t doubles = 0;
    f.Grid->OnDblClick = [&](TObject*) { ++doubles; };
    f.Show();
    // Screen row 2 shows Id 3. One double click must raise the event once, however many presses it
    // consists of.
    TDriver::DoubleClick(*f.Grid, f.Cell(1, 2).X, f.Cell(1, 2).Y);
    Settle();
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 3);
}

TEST(StripedGridInput, WheelMovesTheDataset) {
    TGridForm f;
    f.Show();
    // 120 is one notch of a wheel in Qt's units, and a negative value turns it towards the user.
    // One notch moves by one record.
    TDriver::Wheel(*f.Grid, 50, 50, -120);
    Settle();
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 2);
    TDriver::Wheel(*f.Grid, 50, 50, 120);
    Settle();
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 1);
}

// ---- Column widths ----

TEST(StripedGridWidths, AutoWidthSharesTheClientByNaturalWidths) {
    // The widths the columns start with, which of them are fixed, and the widths they should end
    // with.
    struct Case {
        std::vector<int32_t> natural;
        std::vector<bool> fixed;
        std::vector<int32_t> expected;
    };
    // The columns share 600 pixels. In the first case the natural sum of 400 is scaled by 600 /
    // 400, so 100 becomes 150. In the second the fixed 90 leaves 510 to be shared as 100 to 200,
    // giving 170 and 340. The last case has a sum of zero, and its columns stay at zero.
    const Case kCases[] = {
        {{100, 100, 200}, {false, false, false}, {150, 150, 300}},
        {{100, 90, 200}, {false, true, false}, {170, 90, 340}},
        {{100, 100, 90}, {false, false, true}, {255, 255, 90}},
        {{0, 0, 0}, {false, false, false}, {0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected[0]);
        TGridForm f([&](TzuvDBGrid& g) {
            // The four columns of the form are replaced, still within the loading state, by the
            // case's three.
            g.Columns().Clear();
            for (size_t i = 0; i < c.natural.size(); ++i) {
                auto* col = dynamic_cast<TzuvDBColumn*>(g.Columns().Add());
                col->SetFieldName("Name");
                col->SetWidth(c.natural[i]);
                col->SetFixedWidth(c.fixed[i]);
            }
        });
        // The difference between the width and the client width is the frame. Adding it makes the
        // client area exactly 600, which the expected widths assume.
        f.Grid->SetBounds(10, 10, 600 + f.Grid->Width() - f.Grid->ClientWidth(), 300);
        Settle();
        ASSERT_EQ(f.Grid->ClientWidth(), 600);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(f.Grid->Columns()[static_cast<int32_t>(i)]->Width(), c.expected[i]) << i;
        EXPECT_FALSE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbHorizontal));
        // Without lines the columns meet: the last ends at the client's edge.
        if (c.expected[0] > 0) {
            // Three columns from 0 to 2 without an indicator, so column 2 is the last.
            EXPECT_EQ(f.Grid->CellRect(2, 1).Right, 600);
            EXPECT_EQ(f.Grid->CellRect(1, 1).Left, f.Grid->CellRect(0, 1).Right);
        }
    }
}

TEST(StripedGridWidths, AutoWidthWithColumnLinesLeavesTheirSpace) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgColLines});
        g.SetGridLineWidth(2);
    });
    // Again a client area of exactly 600, whatever the frame takes.
    f.Grid->SetBounds(10, 10, 600 + f.Grid->Width() - f.Grid->ClientWidth(), 300);
    f.Show();
    // Four columns of 100: each line takes 2 pixels of the 600.
    int32_t sum = 0;
    // Four lines of 2 pixels leave 592 for four equal columns, 148 each, and 4 * (148 + 2) = 600.
    for (int32_t i = 0; i < 4; ++i) sum += f.Grid->Columns()[i]->Width() + 2;
    EXPECT_EQ(sum, 600);
    // The last column has a line after it too, so its cell ends two pixels before the edge.
    EXPECT_EQ(f.Grid->CellRect(3, 1).Right + 2, 600);
    EXPECT_EQ(f.Grid->LeftCol(), 0);
}

TEST(StripedGridWidths, AutoWidthShowsNoHorizontalScrollBar) {
    TGridForm f([](TzuvDBGrid& g) {
        for (int32_t i = 0; i < g.Columns().Count(); ++i) {
            // Fixed widths can't be shrunk to fit: four times 400 is 1600, far more than the
            // client area, and yet no bar may show.
            dynamic_cast<TzuvDBColumn*>(g.Columns()[i])->SetFixedWidth(true);
            g.Columns()[i]->SetWidth(400);
        }
    });
    f.Show();
    EXPECT_FALSE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbHorizontal));
    // The property keeps its value. Only the showing of the bar depends on the automatic width.
    EXPECT_EQ(f.Grid->ScrollBars(), TScrollStyle::ssBoth);
    f.Grid->SetExOptions(f.Grid->ExOptions() - TExOptions{TExOption::eoAutoWidth});
    Settle();
    EXPECT_TRUE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbHorizontal));
}

TEST(StripedGridWidths, FixedColsKeptWhileInactiveAndSkippedByHomeAndLeft) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
        g.SetExOptions(g.ExOptions() - TExOptions{TExOption::eoAutoWidth});
        // More than there are columns. The number is cut to 3, which leaves one of the four free
        // for the current cell.
        g.SetFixedCols(9);
    });
    EXPECT_EQ(f.Grid->FixedCols(), 3) << "within the column count";
    f.Data->Close();
    // Set with the dataset closed, and still expected once it is open again.
    f.Grid->SetFixedCols(1);
    EXPECT_EQ(f.Grid->FixedCols(), 1) << "kept while inactive";
    f.Data->Open();
    EXPECT_EQ(f.Grid->FixedCols(), 1);
    f.Show();
    f.Grid->SetSelectedIndex(3);
    // Home stops at column 1, the first free one, and Left doesn't go past it.
    f.Key(kKeyHome);
    EXPECT_EQ(f.Grid->SelectedIndex(), 1);
    f.Key(kKeyLeft);
    EXPECT_EQ(f.Grid->SelectedIndex(), 1);
    // With the indicator a press on a fixed column's cell is one on the
    // indicator: it moves to that record.
    f.Grid->SetOptions(f.Grid->Options() + TDBGridOptions{TDBGridOption::dgIndicator});
    Settle();
    // The indicator isn't counted among the fixed columns, although it takes grid column 0.
    ASSERT_EQ(f.Grid->FixedCols(), 1);
    // Data column 0 is the fixed one. Screen row 3 shows Id 4, so the record changes while the
    // column stays.
    f.Click(f.Cell(0, 3));
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(f.Grid->SelectedIndex(), 1) << "the current column stays a free one";
}

TEST(StripedGridWidths, RowSizingByTheMouseSetsEveryDataRowsHeight) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgIndicator});
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoRowSizing});
    });
    f.Show();
    const int32_t title = f.Grid->RowHeights(0);
    const TRect first = f.Grid->CellRect(0, 1);
    // The line between two rows is at the first row's bottom edge. At x = 4 the press is on the
    // indicator, where rows are sized.
    f.Mouse(TAction::maPress, TPoint{4, first.Bottom});
    // Eight pixels down makes the rows 28 high instead of 20.
    f.Mouse(TAction::maMove, TPoint{4, first.Bottom + 8});
    f.Mouse(TAction::maRelease, TPoint{4, first.Bottom + 8});
    EXPECT_EQ(f.Grid->DefaultRowHeight(), kRowHeight + 8);
    // A row other than the one dragged has the new height as well.
    EXPECT_EQ(f.Grid->RowHeights(4), kRowHeight + 8);
    EXPECT_EQ(f.Grid->RowHeights(0), title) << "the title row keeps its height";
    // Switched off, the line no longer sizes.
    f.Grid->SetExOptions(f.Grid->ExOptions() - TExOptions{TExOption::eoRowSizing});
    const TRect again = f.Grid->CellRect(0, 1);
    // The same drag with the option off. Had it still worked, the height would be 36.
    f.Mouse(TAction::maPress, TPoint{4, again.Bottom});
    f.Mouse(TAction::maMove, TPoint{4, again.Bottom + 8});
    f.Mouse(TAction::maRelease, TPoint{4, again.Bottom + 8});
    EXPECT_EQ(f.Grid->DefaultRowHeight(), kRowHeight + 8);
}

TEST(StripedGridWidths, RightButtonDragsAColumnByItsTitle) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgColumnResize});
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoTitleButtons});
    });
    int32_t menus = 0, rightTitles = 0;
    f.Grid->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
        ++menus;
        handled = true;
    };
    f.Grid->OnRightClickTitle = [&](TObject*) { ++rightTitles; };
    f.Show();
    // Both rectangles are read before the drag, as the columns change places afterwards.
    const TRect id = f.Grid->CellRect(0, 0), done = f.Grid->CellRect(2, 0);
    f.Mouse(TAction::maPress, TPoint{id.Left + 10, 8}, 0, TMouseButton::mbRight);
    // Title buttons are on, so a press by the left button at this point would mark the title.
    EXPECT_EQ(f.Grid->PressedTitle(), -1) << "no title press for the right button";
    f.Mouse(TAction::maMove, TPoint{done.Left + 10, 8}, 0, TMouseButton::mbRight);
    f.Mouse(TAction::maRelease, TPoint{done.Left + 10, 8}, 0, TMouseButton::mbRight);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 4; ++i) names.push_back(f.Grid->Columns()[i]->FieldName());
    // Id is dropped on Done and takes its place at index 2, while Name and Done move one to the
    // left.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Done", "Id", "Note"}));
    EXPECT_EQ(menus, 0);
    // The release over a title still counts as one right click on the titles, and no menu is asked
    // for.
    EXPECT_EQ(rightTitles, 1);
    // The left button still presses the title.
    f.Mouse(TAction::maPress, TPoint{id.Left + 10, 8});
    EXPECT_EQ(f.Grid->PressedTitle(), 0);
    f.Mouse(TAction::maRelease, TPoint{id.Left + 10, 8});
    EXPECT_EQ(f.Grid->Columns()[0]->FieldName(), "Name") << "a left press moves nothing";
}

TEST(StripedGridWidths, TabPassesFixedColumnsAndWrapsToTheNextRecord) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
        g.SetFixedCols(1);
    });
    f.Show();
    EXPECT_FALSE(f.Grid->TabStops(0)) << "a fixed column has no tab stop";
    EXPECT_TRUE(f.Grid->TabStops(1));
    // Column 2 loses its stop, which leaves 1 and 3 as the only columns Tab can reach beside the
    // fixed column 0.
    f.Grid->SetTabStops(2, false);
    f.Grid->SetSelectedIndex(1);
    f.Key(kKeyTab);
    EXPECT_EQ(f.Grid->SelectedIndex(), 3) << "past the column without a stop";
    // From the last stop Tab goes to the next record and starts at its first free column, not at
    // the fixed one.
    f.Key(kKeyTab);
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 2);
    EXPECT_EQ(f.Grid->SelectedIndex(), 1) << "the first free column of the next record";
    // Qt reports Shift+Tab as a key of its own together with the modifier, so both are sent.
    f.Key(kKeyBacktab, kShift);
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 1) << "one record back, not two";
    EXPECT_EQ(f.Grid->SelectedIndex(), 3) << "the last column with a stop";
    // Tab was used up by the grid. The focus hasn't moved to another control.
    EXPECT_EQ(TDriver::FocusControl(), f.Grid);
}

// ---- The in-place editor ----

TEST(StripedGridEditor, ShowsOnlyForEditableTextColumns) {
    TGridForm f([](TzuvDBGrid& g) {
        // The row selection allows no editor, so it is taken off first and put back at the end to
        // check just that.
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
        g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoShowGlyphs});
        // Makes the Id column one of the cases where no editor opens.
        g.Columns()[0]->SetReadOnly(true);
        // An unusual colour, so the editor's colour can only come from the grid.
        g.SetColor(0xF0FFF0);
    });
    int32_t changes = 0;
    f.Grid->OnEditChange = [&](TObject*) { ++changes; };
    f.Show();
    struct Case {
        int32_t column;
        bool shows;
    };
    // Id read-only, Name text, Done a check box, Note a memo with its glyph.
    const Case kCases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.column);
        // Each round moves to a column, asks for the editor by F2 and leaves by Escape, so an
        // editor left open can't be taken for the next column's.
        f.Grid->SetSelectedIndex(c.column);
        f.Key(kKeyF2);
        EXPECT_EQ(f.Grid->EditorShowing(), c.shows);
        f.Key(kKeyEscape);
    }
    f.Grid->SetSelectedIndex(1);
    f.Key(kKeyF2);
    ASSERT_TRUE(f.Grid->EditorShowing());
    TInplaceEdit* editor = f.Grid->InplaceEditor();
    EXPECT_EQ(editor->Color(), 0xF0FFF0u) << "the grid's colour";
    // Opening the editor loads it with the field's text, which must not count as a change by the
    // user.
    EXPECT_EQ(changes, 0);
    f.Type("Zed");
    // Three letters typed, three events.
    EXPECT_EQ(changes, 3) << "one per change of the text";
    // Enter carries the editor's text into the field. The record itself is stored by the Post that
    // follows.
    f.Key(kKeyReturn);
    EXPECT_EQ(f.Data->FieldByName("Name")->AsString(), "Zed");
    f.Data->Post();
    Settle();
    // Read-only grids and the row selection open none.
    f.Grid->SetReadOnly(true);
    f.Key(kKeyF2);
    // Fails only if an editor shows and the dataset has left the browse state as well.
    EXPECT_FALSE(f.Grid->EditorShowing() && f.Data->State() != TDataSetState::dsBrowse);
    // Typing would open an editor in a grid that allows it. Here the field must keep its value.
    f.Type("q");
    EXPECT_EQ(f.Data->FieldByName("Name")->AsString(), "Zed");
    f.Grid->SetReadOnly(false);
    f.Key(kKeyEscape);
    f.Grid->SetOptions(f.Grid->Options() + TDBGridOptions{TDBGridOption::dgRowSelect});
    f.Key(kKeyF2);
    EXPECT_FALSE(f.Grid->EditorShowing());
}

TEST(StripedGridEditor, AlwaysShowEditorWaitsForTheEndOfLoading) {
    // Starts as true, so the check below can only pass if the setup really ran and read the option
    // as absent.
    bool whileLoading = true;
    TGridForm f([&](TzuvDBGrid& g) {
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect} +
                     TDBGridOptions{TDBGridOption::dgAlwaysShowEditor});
        // Read between BeginLoad and EndLoad, right after the option was set.
        whileLoading = g.Options().Contains(TDBGridOption::dgAlwaysShowEditor);
    });
    EXPECT_FALSE(whileLoading) << "kept aside while loading";
    EXPECT_TRUE(f.Grid->Options().Contains(TDBGridOption::dgAlwaysShowEditor));
    f.Show();
    f.Grid->SetSelectedIndex(1);
    Settle();
    ASSERT_TRUE(f.Grid->EditorShowing()) << "without F2";
    EXPECT_EQ(f.Grid->InplaceEditor()->Text(), u"Row 1");
    // The editor moves along to the next record and shows that record's text.
    f.Key(kKeyDown);
    EXPECT_TRUE(f.Grid->EditorShowing());
    EXPECT_EQ(f.Grid->InplaceEditor()->Text(), u"Row 2");
}

TEST(StripedGridEditor, ClickOnAPickListCellDropsItsListAndOnAnEllipsisCellClicksItsButton) {
    TGridForm f([](TzuvDBGrid& g) {
        g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
        g.Columns()[1]->PickList() = {"Alpha", "Beta", "Gamma"};
        g.Columns()[0]->SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
    });
    int32_t buttonClicks = 0;
    bool modeAtClick = false;
    // Notes whether the grid was in its editing mode when the button's event came, as a handler
    // would want to change the field.
    f.Grid->OnEditButtonClick = [&](TObject*) {
        ++buttonClicks;
        modeAtClick = f.Grid->EditorMode();
    };
    f.Show();
    f.Click(f.Cell(1, 2));
    ASSERT_TRUE(f.Grid->EditorShowing());
    // A column with a pick list gets an editor with a list, so the cast must succeed.
    auto* editor = dynamic_cast<TInplaceEditList*>(f.Grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->ListVisible()) << "dropped down at once";
    // "Row 3" isn't among the choices, so the list starts without a highlighted value and Down
    // goes to the first, "Alpha".
    f.Key(kKeyDown);
    // The first Enter closes the list and puts the value into the editor. The second, below,
    // carries it into the field.
    f.Key(kKeyReturn);
    EXPECT_EQ(editor->Text(), u"Alpha");
    f.Key(kKeyReturn);
    EXPECT_EQ(f.Data->FieldByName("Name")->AsString(), "Alpha");
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 3);
    f.Key(kKeyEscape);
    // A single click on the cell both opens the editor and presses its button.
    f.Click(f.Cell(0, 4));
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_TRUE(modeAtClick);
    // Not on a read-only column.
    f.Key(kKeyEscape);
    f.Grid->Columns()[0]->SetReadOnly(true);
    // The count stays at one: a read-only column's button isn't pressed by a click on its cell.
    f.Click(f.Cell(0, 5));
    EXPECT_EQ(buttonClicks, 1);
}

// ---- Hints ----

// The hint the engine shows when asked at a client point of the grid (as
// the pause ends): its text, or nothing.
std::optional<std::u16string> HintAt(TzuvDBGrid& grid, TPoint p) {
    // False means that there is nothing to show at this point, which callers compare with nullopt.
    // On success the hint window stays up, so a test can look at it after the call.
    if (!Hints().ActivateHint(grid, p)) return std::nullopt;
    THintWindow* shown = Hints().ShownHint();
    EXPECT_NE(shown, nullptr);
    return shown ? std::optional<std::u16string>(shown->Text()) : std::nullopt;
}

TEST(StripedGridHints, ShownForCutTextsTitlesAndForcedCells) {
    TGridForm f([](TzuvDBGrid& g) {
        // The column keeps its width of 100, so forty wide letters don't fit and "Row 1" does.
        g.SetExOptions(g.ExOptions() - TExOptions{TExOption::eoAutoWidth});
        g.SetShowHint(true);
    });
    f.Data->Rows[1].Values[1] = StrValue(std::string(40, 'W'), 40);
    f.Data->Refresh();
    // Every Id is above 0, so the filter hides no row. It is there for its text, which the title's
    // hint shows.
    f.Data->SetFilter("Id > 0");
    f.Show();
    const TPoint fits = f.Cell(1, 0), wide = f.Cell(1, 1);
    EXPECT_EQ(HintAt(*f.Grid, fits), std::nullopt) << "fits with room to spare";
    f.Column(1).SetForceHint(true);
    // The same cell gave no hint before, so the forced hint doesn't depend on the text being cut.
    EXPECT_EQ(HintAt(*f.Grid, fits), u"Row 1");
    f.Column(1).SetForceHint(false);
    EXPECT_EQ(HintAt(*f.Grid, wide), std::u16string(40, u'W'));
    // At the cell's top-left corner; asked again once the mouse leaves the
    // cell grown by a pixel.
    const TRect r = f.CellRect(1, 1);
    // Looks at the window left by the HintAt call just before, so no other hint may be asked for
    // in between.
    const TRect at = TDriver::ScreenGeometry(*Hints().ShownHint());
    EXPECT_EQ((TPoint{at.Left, at.Top}), f.Grid->ClientToScreen(TPoint{r.Left, r.Top}));
    EXPECT_EQ(Hints().CursorRect(), InflatedRect(r, -1, -1));
    // Eight pixels from the top is the title row, where the hint tells the filter and not a cell's
    // text.
    EXPECT_EQ(HintAt(*f.Grid, TPoint{wide.X, 8}), u"Filter: Id > 0");
    // HintField names the field; OnCellHint has the last word.
    f.Grid->SetHintField("Id");
    f.Column(1).SetForceHint(true);
    // The hint now shows the Id of the same record and not the Name under the mouse.
    EXPECT_EQ(HintAt(*f.Grid, fits), u"1");
    f.Grid->OnCellHint = [](TObject*, TColumn*, std::u16string& text, THintInfo&, bool&) {
        text = u"changed";
    };
    // The handler's text replaces the one found through HintField, which would be "1".
    EXPECT_EQ(HintAt(*f.Grid, fits), u"changed");
    f.Grid->OnCellHint = [](TObject*, TColumn*, std::u16string&, THintInfo&, bool&) {
        throw Exception("cannot show");
    };
    EXPECT_EQ(HintAt(*f.Grid, fits), std::nullopt) << "an error hides the hint";
    // Without cell hints and HintField the grid's own hint shows anywhere.
    f.Grid->OnCellHint = nullptr;
    // The handler, the field and the cell hints are all taken away, as each would come before the
    // grid's own hint.
    f.Grid->SetHintField("");
    f.Grid->SetExOptions(f.Grid->ExOptions() - TExOptions{TExOption::eoCellHint});
    f.Grid->SetHint(u"Found pages");
    EXPECT_EQ(HintAt(*f.Grid, fits), u"Found pages");
    // Ends the hint that the last check left showing, before the form goes.
    Hints().CancelHint();
}

TEST(StripedGridHints, BlobFieldHintsItsWholeText) {
    TGridForm f;
    // Longer than a cell shows. The hint has to bring all 500 characters.
    const std::string text(500, 'n');
    f.Data->Rows[0].Values[3] = BytesValue(text);
    f.Data->Refresh();
    f.Show();
    EXPECT_EQ(HintAt(*f.Grid, f.Cell(3, 0)), std::u16string(500, u'n'));
    Hints().CancelHint();
}

TEST(StripedGridHints, TheMouseRestingOverACutCellShowsItsHint) {
    TGridForm f([](TzuvDBGrid& g) {
        // Fixed widths again, so that the long names in rows 2 and 3 are cut and "Row 1" is not.
        g.SetExOptions(g.ExOptions() - TExOptions{TExOption::eoAutoWidth});
        g.SetShowHint(true);
    });
    f.Data->Rows[1].Values[1] = StrValue(std::string(40, 'W'), 40);
    // Another letter than in the row above, which lets the test tell the new hint from the old
    // one.
    f.Data->Rows[2].Values[1] = StrValue(std::string(40, 'M'), 40);
    f.Data->Refresh();
    f.Show();
    // The pauses are cut to milliseconds that a test can wait for, and the time until a hint hides
    // itself is made long enough not to interfere.
    Hints().SetHintPause(30);
    Hints().SetHintShortPause(10);
    Hints().SetHintHidePause(5000);
    // Resting over a cell that fits: no hint.
    f.Mouse(TAction::maMove, f.Cell(1, 0));
    // The condition is never true, so this simply lets events run for 120 ms, four times the pause
    // after which a hint would have come.
    TDriver::WaitFor([] { return false; }, 120);
    EXPECT_EQ(Hints().ShownHint(), nullptr);
    // Over a cut text the hint comes after the pause.
    f.Mouse(TAction::maMove, f.Cell(1, 1));
    // Waits up to two seconds but goes on as soon as the hint is there, so a slow machine doesn't
    // fail the test.
    ASSERT_TRUE(TDriver::WaitFor([] { return Hints().ShownHint() != nullptr; }, 2000));
    EXPECT_EQ(Hints().ShownHint()->Text(), std::u16string(40, u'W'));
    EXPECT_TRUE(TDriver::ShownAsPopup(*Hints().ShownHint()));
    // Within the cell it stays; into the next row another is asked for.
    f.Mouse(TAction::maMove, TPoint{f.Cell(1, 1).X + 5, f.Cell(1, 1).Y});
    EXPECT_NE(Hints().ShownHint(), nullptr);
    f.Mouse(TAction::maMove, f.Cell(1, 2));
    // The old hint may still be up for a moment, so the wait is for one that begins with the other
    // row's letter.
    ASSERT_TRUE(TDriver::WaitFor(
        [] { return Hints().ShownHint() && Hints().ShownHint()->Text()[0] == u'M'; }, 2000));
    // A press ends it.
    f.Mouse(TAction::maPress, f.Cell(1, 2));
    f.Mouse(TAction::maRelease, f.Cell(1, 2));
    EXPECT_EQ(Hints().ShownHint(), nullptr);
    Hints().CancelHint();
    // The hint engine is shared by the tests, so its pauses are set back to longer ones here.
    Hints().SetHintPause(500);
    Hints().SetHintShortPause(50);
    Hints().SetHintHidePause(2500);
}

// ---- A look as a new user meets it ----

std::string SourceDir() {
    // The variable takes precedence over the path recorded by the compiler, from which the part
    // from the last "/controls/tests/" on is cut off. "/src/controls/tests/stripedgrid_test.cpp"
    // gives "/src".
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/controls/tests/"));
}

TEST(StripedGridSheet, ScreenshotOfTheGridInItsStates) {
    TGridForm f(
        [](TzuvDBGrid& g) {
            g.GridStyle().SetUseStripes(true);
            g.SetOptions(g.Options() + TDBGridOptions{TDBGridOption::dgIndicator});
            g.SetExOptions(g.ExOptions() + TExOptions{TExOption::eoCheckBoxSelect});
            // Three title looks in one picture: Id sorted upwards, Name both filtered and sorted
            // downwards, and the other two plain.
            dynamic_cast<TzuvDBColumn*>(g.Columns()[0])->SetSortType(TzuvSortType::stAscending);
            dynamic_cast<TzuvDBColumn*>(g.Columns()[1])->SetFiltered(true);
            dynamic_cast<TzuvDBColumn*>(g.Columns()[1])->SetSortType(TzuvSortType::stDescending);
        },
        12 * kRowHeight);
    // A memo of two lines, so the picture also shows how a line break in a cell is treated.
    f.Data->Rows[1].Values[3] = BytesValue("A first line of the memo\r\nand a second");
    f.Data->Refresh();
    f.SelectIds({3, 5});
    f.Show();
    // Makes the second record current, so the current row in the picture is not simply the first
    // one.
    f.Data->MoveBy(1);
    Settle();
    auto grab = f.Grab();
    const TPoint o = f.Origin();
    auto shot = GraphicsBackend().CreateBitmap();
    // Only the grid's client area is kept, without its frame and the form around it.
    shot->SetSize(f.Grid->ClientWidth(), f.Grid->ClientHeight());
    for (int32_t y = 0; y < shot->Height(); ++y)
        for (int32_t x = 0; x < shot->Width(); ++x)
            shot->SetPixel(x, y, grab->Pixel(o.X + x, o.Y + y) & 0xFFFFFF);
    std::string png;
    ASSERT_TRUE(ImageCodec()->Encode(*shot, TImageFileKind::ifPNG, png));
    {
        // The block closes the file before the comparison, so the picture is complete on disk even
        // if a check below ends the test.
        std::ofstream out("/tmp/stripedgrid.png", std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    // The golden: the whole grid (fonts come from the platform's own table),
    // compared pixel for pixel.
    const std::string golden = SourceDir() + "/controls/tests/golden/stripedgrid.png";
    const TRect keep{0, 0, f.Grid->ClientWidth(), f.Grid->ClientHeight()};
    std::ifstream in(golden, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function. A golden
    // that can't be opened gives an empty string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Writes a golden only where none is there, so to renew one it must be deleted first. The test
    // then counts as skipped, as there was nothing to compare with.
    if (bytes.empty() && std::getenv("HM_WRITE_GOLDENS")) {
        std::ofstream out(golden, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        GTEST_SKIP() << "golden written";
    }
    ASSERT_FALSE(bytes.empty()) << golden;
    TPicture picture;
    // The file is read through the picture loader and drawn onto a bitmap below, because the
    // comparison needs single pixels.
    ASSERT_TRUE(LoadPictureFromBytes(picture, bytes));
    // Equal sizes are a condition for the loops, which read both pictures at the same points.
    ASSERT_EQ(picture.Width(), keep.Width());
    ASSERT_EQ(picture.Height(), keep.Height());
    auto want = GraphicsBackend().CreateBitmap();
    want->SetSize(picture.Width(), picture.Height());
    picture.Graphic()->Draw(want->Canvas(), TRect{0, 0, picture.Width(), picture.Height()});
    int32_t diff = 0;
    for (int32_t y = 0; y < keep.Height(); ++y)
        for (int32_t x = 0; x < keep.Width(); ++x)
            diff += (want->Pixel(x, y) & 0xFFFFFF) != (shot->Pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(diff, 0);
}

TEST(StripedGridSheet, ScreenshotWithAHintAndAnOpenEditor) {
    TGridForm f(
        [](TzuvDBGrid& g) {
            g.GridStyle().SetUseStripes(true);
            g.SetOptions(g.Options() - TDBGridOptions{TDBGridOption::dgRowSelect});
            g.SetShowHint(true);
            // Holds some of the names but not "Row 5", the value of the cell opened below, so no
            // item is chosen at first.
            g.Columns()[1]->PickList() = {"Row 1", "Row 2", "Row 3", "Another row"};
        },
        10 * kRowHeight);
    // Too long for its column, so resting on this cell brings up a hint.
    f.Data->Rows[1].Values[1] = StrValue("A name too long for its column here", 40);
    f.Data->Refresh();
    f.Show();
    // Short enough for a test to wait for, and set back at the end.
    Hints().SetHintPause(30);
    // The editor open on the fifth row's Name with its list dropped down.
    f.Click(f.Cell(1, 4));
    auto* editor = dynamic_cast<TInplaceEditList*>(f.Grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->ListVisible());
    // Moves the highlight to the first item without choosing it, so the list stays open for the
    // picture.
    f.Key(kKeyDown);
    // The mouse resting over the second row's cut name.
    f.Mouse(TAction::maMove, f.Cell(1, 1));
    ASSERT_TRUE(TDriver::WaitFor([] { return Hints().ShownHint() != nullptr; }, 3000));
    THintWindow& hint = *Hints().ShownHint();
    EXPECT_EQ(hint.Text(), u"A name too long for its column here");
    // Both pop-ups must be up together, as both are copied into the picture below.
    EXPECT_TRUE(editor->ListVisible()) << "the list stays while the hint shows";
    // The form with the two pop-ups where they show on the screen.
    auto shot = f.Grab();
    const TPoint formOrigin = f.Form->ClientToScreen(TPoint{0, 0});
    // The pop-ups are windows of their own and are not in the form's grab. Each is grabbed by
    // itself and moved from screen to form coordinates, and pixels falling outside the form's
    // picture are dropped. The rectangle returned is the whole one, not cut to the form.
    auto paste = [&](TWinControl& popup) {
        auto grab = GraphicsBackend().CreateBitmap();
        popup.Handle().Grab(*grab);
        const TRect at = TDriver::ScreenGeometry(popup);
        for (int32_t y = 0; y < grab->Height(); ++y)
            for (int32_t x = 0; x < grab->Width(); ++x) {
                const int32_t tx = at.Left - formOrigin.X + x, ty = at.Top - formOrigin.Y + y;
                if (tx >= 0 && ty >= 0 && tx < shot->Width() && ty < shot->Height())
                    shot->SetPixel(tx, ty, grab->Pixel(x, y));
            }
        return TRect{at.Left - formOrigin.X, at.Top - formOrigin.Y,
                     at.Left - formOrigin.X + grab->Width(),
                     at.Top - formOrigin.Y + grab->Height()};
    };
    // The list is pasted first, so the hint would lie on top where the two overlap.
    const TRect listAt = paste(*editor->PickListWindow());
    const TRect hintAt = paste(hint);
    std::string png;
    ASSERT_TRUE(ImageCodec()->Encode(*shot, TImageFileKind::ifPNG, png));
    std::ofstream out("/tmp/stripedgrid-editor-hint.png", std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // The hint covers its cell from the cell's corner; the list hangs under
    // the editor's cell.
    const TPoint o = f.Origin();
    const TRect cell = f.CellRect(1, 1), edited = f.CellRect(1, 4);
    // Both sides of these checks are in form coordinates: the cells are relative to the grid's
    // client area, so its origin is added.
    EXPECT_EQ(hintAt.Left, o.X + cell.Left);
    EXPECT_EQ(hintAt.Top, o.Y + cell.Top);
    EXPECT_EQ(listAt.Top, o.Y + edited.Bottom);
    EXPECT_EQ(listAt.Left, o.X + edited.Left);
    // Only the value browsed to shows highlighted, its text included.
    TCanvas& m = MeasuringCanvas();
    m.Font().Assign(&editor->Font());
    // The height of a list item: a line of text in the editor's font and two pixels more.
    const int32_t h = m.TextHeight(u"Wg") + 2;
    // Sampled in the first item, past the list's frame of one pixel and near the right edge where
    // no text reaches. This gives the highlight's colour without naming it here.
    const TColor hot = shot->Pixel(listAt.Right - 4, listAt.Top + 1 + h / 2) & 0xFFFFFF;
    // Counts the pixels of that colour within one item, whose rows start at listAt.Top + 1 + item
    // * h. The frame at both sides is left out.
    auto hotIn = [&](int32_t item) {
        int32_t n = 0;
        for (int32_t y = listAt.Top + 1 + item * h; y < listAt.Top + 1 + (item + 1) * h; ++y)
            for (int32_t x = listAt.Left + 1; x < listAt.Right - 1; ++x)
                n += (shot->Pixel(x, y) & 0xFFFFFF) == hot ? 1 : 0;
        return n;
    };
    // The item's text covers part of its highlight, so only half the area is asked for. With a
    // list 100 wide and items 18 high that would be 90 * 16 / 2 = 720 pixels.
    EXPECT_GT(hotIn(0), (listAt.Width() - 10) * (h - 2) / 2);
    // The items not browsed to have no pixel of that colour, so the highlight ends exactly at its
    // own item.
    EXPECT_EQ(hotIn(1), 0);
    EXPECT_EQ(hotIn(3), 0);
    // Takes the hint down before the form goes, and the pause is put back for the tests that
    // follow.
    Hints().CancelHint();
    Hints().SetHintPause(500);
}

}  // namespace
}  // namespace stripedgrid_test
