// The formatting combo boxes: their items per style, the link to a
// rich-text control, following the caret, choosing with real keys and
// mouse clicks (applied once, on close-up), the painted items, and the
// font classifier.
#include "richtext/ui/combos.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/system/casemap.h"
#include "platform/system/errors.h"
#include "platform/system/variant.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/grab_golden.h"

namespace combos_test {
namespace {

using namespace richtext;
using platform::TMouseButton;
using platform::TUiDriver;
using richtext::testing::TRichTextForm;
using TMouse = TUiDriver::TMouseAction;

// Key codes in Qt's numbering, handed to TUiDriver::KeyClick unchanged.
constexpr int32_t kKeyDown = 0x01000015;
constexpr int32_t kKeyEscape = 0x01000000;
constexpr int32_t kKeyReturn = 0x01000004;

// Copies the items in list order into a plain vector, so that one EXPECT_EQ can check texts, order
// and count together. An empty box gives an empty vector.
std::vector<std::string> ItemsOf(TLXOComboBox& box) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < box.Items().Count(); ++i) items.push_back(box.Items().Strings(i));
    return items;
}

// One row of the style table. The items in first are only a prefix of the expected list; count is
// compared with the real size as it stands, so rows that depend on the font table carry a number
// worked out at run time.
struct StyleCase {
    TLXOComboBoxStyle style;
    std::vector<std::string> first;  // the first items
    int32_t count;                   // -1: the font table's usable faces
    int32_t selected;
    int32_t valueCode;
};

// Puts one fresh combo per style on the same form and checks what SetComboBoxStyle alone does to
// it: the items, the preselected index, the value code and how often OnUpdateItems fires. No
// editor is linked, so the document-dependent lists stay at their defaults.
TEST(ComboItems, EachStyleFillsItsOwnItems) {
    TUiDriver::Start();
    const int32_t tableFaces = static_cast<int32_t>(platform::FontTableNames().size());
    int32_t usable = 0;
    // Each true answer adds 1, so the sum is the number of table faces that cbsTrueTypeFonts must
    // list. The screen and printer styles take the whole table instead.
    for (const std::string& face : platform::FontTableNames()) usable += IsUsableFont(face);
    // Sizes are padded with a leading space, so the expected texts need it too. Only the alignment
    // style starts with a selection, item 0. The last column is the tool kind that a choice is
    // later applied under, for instance 2 for a font size and 3 for a text colour.
    const StyleCase cases[] = {
        {TLXOComboBoxStyle::cbsStandard, {}, 0, -1, 0},
        {TLXOComboBoxStyle::cbsAnyFonts, {}, 0, -1, 1},
        {TLXOComboBoxStyle::cbsScreenFonts, {platform::FontTableNames()[0]}, tableFaces, -1, 1},
        {TLXOComboBoxStyle::cbsPrinterFonts, {platform::FontTableNames()[0]}, tableFaces, -1, 1},
        {TLXOComboBoxStyle::cbsTrueTypeFonts, {}, usable, -1, 1},
        {TLXOComboBoxStyle::cbsFontSize, {" 6", " 7", " 8"}, 67, -1, 2},
        {TLXOComboBoxStyle::cbsFontSizeManual, {}, 0, -1, 2},
        {TLXOComboBoxStyle::cbsHtmlFontSize,
         {" 8", " 10", " 12", " 14", " 18", " 24", " 36"},
         7,
         -1,
         2},
        {TLXOComboBoxStyle::cbsColor, {"0", "1", "2"}, 16, -1, 3},
        {TLXOComboBoxStyle::cbsBKColor, {"0", "1"}, 16, -1, 4},
        {TLXOComboBoxStyle::cbsParColor, {"0"}, 16, -1, 10},
        {TLXOComboBoxStyle::cbsParAlignment, {"Left", "Center", "Right", "Justified"}, 4, 0, 11},
        {TLXOComboBoxStyle::cbsStyleNames, {}, 0, -1, 12},
    };
    platform::TForm form(nullptr);
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto* box = new TLXOComboBox(&form);
        box->SetParent(&form);
        int32_t updates = 0;
        // The handler must be in place before the style is set, because the update being counted
        // happens inside SetComboBoxStyle.
        box->OnUpdateItems = [&](platform::TObject*) { ++updates; };
        box->SetComboBoxStyle(c.style);
        const std::vector<std::string> items = ItemsOf(*box);
        EXPECT_EQ(static_cast<int32_t>(items.size()), c.count);
        // Stops at the shorter of the two lists, so a list that came out too short fails on the
        // count above without being read past its end.
        for (size_t i = 0; i < c.first.size() && i < items.size(); ++i)
            EXPECT_EQ(items[i], c.first[i]);
        EXPECT_EQ(box->ItemIndex(), c.selected);
        EXPECT_EQ(box->ValueCode(), c.valueCode);
        // Setting the standard style fires no update. The other styles fire exactly one, even
        // those whose list stays empty, such as cbsFontSizeManual.
        EXPECT_EQ(updates, c.style == TLXOComboBoxStyle::cbsStandard ? 0 : 1);
        // With " 6" as the first item and 67 items in all, a last item of " 72" fits a list in
        // single steps: 72 - 6 + 1 = 67.
        if (c.style == TLXOComboBoxStyle::cbsFontSize) {
            EXPECT_EQ(items.back(), " 72");
        }
        // The count alone would also match a list with a wrong face in it, so each listed face is
        // asked for again.
        if (c.style == TLXOComboBoxStyle::cbsTrueTypeFonts) {
            for (const std::string& face : items) EXPECT_TRUE(IsUsableFont(face)) << face;
        }
    }
}

// Checks how SelectNumber finds a number among padded texts, inserts a missing one at its sorted
// place and selects it, with an entry in the list that is no number.
TEST(ComboItems, SelectNumberInsertsMissingNumbersInOrder) {
    TUiDriver::Start();
    platform::TForm form(nullptr);
    auto* box = new TLXOComboBox(&form);
    box->SetParent(&form);
    box->Items().Add(" 2");
    box->Items().Add(" 5");
    box->Items().Add("x");
    struct Case {
        int32_t number;
        int32_t index;
        std::vector<std::string> items;
    };
    // The rows share one box and build on each other, so their order matters. 5 is found at index
    // 1. 3 is missing and goes in before " 5". 9 has no larger number after it and lands at the
    // end, behind "x", at index 4. 0 goes to the front. -1 clears the selection and inserts
    // nothing.
    const Case cases[] = {
        {5, 1, {" 2", " 5", "x"}},
        {3, 1, {" 2", " 3", " 5", "x"}},
        {9, 4, {" 2", " 3", " 5", "x", " 9"}},
        {0, 0, {" 0", " 2", " 3", " 5", "x", " 9"}},
        {-1, -1, {" 0", " 2", " 3", " 5", "x", " 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        box->SelectNumber(c.number);
        EXPECT_EQ(box->ItemIndex(), c.index);
        EXPECT_EQ(ItemsOf(*box), c.items);
    }
    // The lookup ignores both the padding and the case: "X" finds "x" at 4 and "5" finds " 5" at 3
    // in the list the cases left behind. A text that is not there gives -1.
    EXPECT_EQ(box->IndexOfTrimmed("X"), 4);
    EXPECT_EQ(box->IndexOfTrimmed("5"), 3);
    EXPECT_EQ(box->IndexOfTrimmed("7"), -1);
}

// Covers the whole life of a link: set, refused for another kind of control, taken away with zero,
// and dropped when the editor is destroyed.
TEST(ComboLink, TheLinkMessageTakesOnlyARichTextControl) {
    TRichTextForm f;
    auto* box = new TLXOComboBox(f.Form.get());
    box->SetParent(f.Form.get());
    box->SetComboBoxStyle(TLXOComboBoxStyle::cbsScreenFonts);
    // The message carries the control's address as an integer in its last argument. Linking also
    // brings the combo up to date at once, so no separate update is needed before the shown font
    // is read.
    box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
    EXPECT_EQ(box->Editor(), f.Editor);
    EXPECT_EQ(box->Items().Strings(box->ItemIndex()), "Arial") << "the caret's font is shown";
    // The form is a live object but no rich-text control. The cast has to fail before the stored
    // link changes, which is why the old editor is still expected afterwards.
    EXPECT_THROW(box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Form.get())),
                 platform::EInvalidCast);
    EXPECT_EQ(box->Editor(), f.Editor);
    box->Perform(LXO_LINKEDITOR, 0, 0);
    EXPECT_EQ(box->Editor(), nullptr);
    // A freed editor unlinks itself.
    box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
    // The editor dies before its form here. The fixture's pointer is cleared with it, so nothing
    // after this point may go through f.Editor.
    delete f.Editor;
    f.Editor = nullptr;
    EXPECT_EQ(box->Editor(), nullptr);
}

// Links three combos to one editor and checks that each shows the attribute at the caret in its
// own way: a size as a number, a colour as its index and the styles by name.
TEST(ComboFollowsTheCaret, SizesColoursAndStyles) {
    TRichTextForm f;
    auto make = [&](TLXOComboBoxStyle style) {
        auto* box = new TLXOComboBox(f.Form.get());
        box->SetParent(f.Form.get());
        box->SetComboBoxStyle(style);
        box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
        return box;
    };
    TLXOComboBox* sizes = make(TLXOComboBoxStyle::cbsFontSize);
    TLXOComboBox* colours = make(TLXOComboBoxStyle::cbsColor);
    TLXOComboBox* styles = make(TLXOComboBoxStyle::cbsStyleNames);
    // The page stores its sizes in hundredths of a point, so CharFontSize 1100 shows as " 11".
    EXPECT_EQ(sizes->Items().Strings(sizes->ItemIndex()), " 11");
    // 10.5 points go right after " 10".
    f.Select(0, 0, 0, 5);
    f.Editor->GetCursor()->GetAttrInterface()->SetFontSize(10.5f);
    // Selecting again makes the cursor read the attributes of the changed text before the combo
    // asks for them.
    f.Select(0, 0, 0, 5);
    sizes->UpdateFromEditor();
    const int32_t ten = sizes->IndexOfTrimmed("10");
    ASSERT_GE(ten, 0);
    // Takes the decimal separator from the second character of a formatted 0.5, so the expected
    // text is " 10.5" or " 10,5" depending on the settings in force.
    const std::string tenAndAHalf = " 10" + std::string(1, platform::FloatToStr(0.5)[1]) + "5";
    EXPECT_EQ(sizes->Items().Strings(ten + 1), tenAndAHalf);
    EXPECT_EQ(sizes->ItemIndex(), ten + 1);
    // The 67 sizes the style filled in plus the one inserted.
    EXPECT_EQ(sizes->Items().Count(), 68);
    // The text colour's palette index through SelectNumber.
    const int32_t red = f.Editor->GetRTFData()->DocumentProps()->GetColorNr(0x0000FF);
    f.Editor->GetCursor()->GetAttrInterface()->SetColorNr(red);
    f.Select(0, 0, 0, 5);
    colours->UpdateFromEditor();
    EXPECT_EQ(colours->Items().Strings(colours->ItemIndex()), std::to_string(red));
    // The style list: the three entries of a sheet without named styles.
    EXPECT_EQ(ItemsOf(*styles),
              (std::vector<std::string>{"<default>", "<Edit Style...>", "<New Style...>"}));
    // The flag is only read while the list is filled, hence the FillItems call. It takes away the
    // "<default>" entry along with the two edit entries, so this sheet leaves nothing to list.
    styles->NoEditItemsInStyleList = true;
    styles->FillItems();
    EXPECT_TRUE(ItemsOf(*styles).empty());
    // While a choice is applied the combo is not rewritten.
    EXPECT_FALSE(sizes->Busy());
}

// Follows the drop-down through three visits: left with Escape, confirmed with Return and chosen
// with the mouse. The point is that a value reaches the editor once per confirmed choice and not
// once per item passed on the way.
TEST(ComboChoosing, BrowsingAppliesNothingEscapeRestoresAndAChoiceIsAppliedOnce) {
    TRichTextForm f;
    auto* box = new TLXOComboBox(f.Form.get());
    box->SetParent(f.Form.get());
    box->SetBounds(4, 4, 120, 24);
    box->SetComboBoxStyle(TLXOComboBoxStyle::cbsFontSize);
    box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
    std::vector<std::pair<int32_t, int32_t>> applied;
    // Records each value on its way to the editor. Kind is passed by reference and left as it
    // came, and the editor still applies the value, as the font size read at the end shows.
    f.Editor->ToolValueHook = [&](platform::TObject*, uint8_t& kind, int32_t value,
                                  const std::string&) { applied.emplace_back(kind, value); };
    f.Select(0, 0, 0, 5);
    const int32_t before = box->ItemIndex();
    ASSERT_EQ(box->Items().Strings(before), " 11");

    // Open by a click, browse with the arrows, Escape.
    TUiDriver::Click(*box, 60, 12);
    TRichTextForm::Settle();
    ASSERT_TRUE(box->DroppedDown());
    // Two steps move the highlight from " 11" to " 13". Nothing may be recorded yet, since moving
    // through an open list is not a choice.
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    TRichTextForm::Settle();
    EXPECT_TRUE(applied.empty()) << "browsing applies nothing";
    TUiDriver::KeyClick(kKeyEscape, 0, u"");
    TRichTextForm::Settle();
    EXPECT_FALSE(box->DroppedDown());
    // The highlight had moved two items on, so finding the old index again shows that Escape put
    // it back.
    EXPECT_EQ(box->ItemIndex(), before);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(TUiDriver::FocusControl(), f.Editor) << "Escape gives the focus back";

    // Open, browse two down, Return: applied once with the size.
    TUiDriver::Click(*box, 60, 12);
    TRichTextForm::Settle();
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    TUiDriver::KeyClick(kKeyDown, 0, u"");
    // The same two steps from " 11", this time confirmed. Exactly one entry with kind 2 and value
    // 13 must arrive, although " 12" was highlighted on the way.
    TUiDriver::KeyClick(kKeyReturn, 0, u"\r");
    TRichTextForm::Settle();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], std::make_pair(2, 13));
    EXPECT_EQ(box->Items().Strings(box->ItemIndex()), " 13");

    // A mouse choice in the open list.
    applied.clear();
    TUiDriver::Click(*box, 60, 12);
    TRichTextForm::Settle();
    // The open list is a window of its own, so the mouse events go to it and use its coordinates,
    // not the combo's.
    platform::TWinControl* list = box->ListWindow();
    ASSERT_NE(list, nullptr);
    const int32_t row = box->ItemHeight();
    // Half a row down is the middle of the topmost visible row. Which size stands there depends on
    // how far the list is scrolled, so the checks below read the chosen item back and don't expect
    // a fixed number.
    TUiDriver::Mouse(*list, TMouse::maMove, TMouseButton::mbLeft, 20, row / 2);
    TUiDriver::Click(*list, 20, row / 2);
    TRichTextForm::Settle();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, 2);
    // std::stoi skips the padding, so " 13" would read as 13.
    EXPECT_EQ(applied[0].second, std::stoi(box->Items().Strings(box->ItemIndex())));
    // Makes sure the click really chose another item; otherwise the old selection would satisfy
    // the comparison above.
    EXPECT_NE(box->Items().Strings(box->ItemIndex()), " 13");
    // The rich-text control took the size: the selection is now that big.
    f.Select(0, 0, 0, 5);
    EXPECT_FLOAT_EQ(f.Editor->GetCursor()->GetAttrInterface()->GetFontSize(),
                    static_cast<float>(applied[0].second));
}

// A font file with one face whose OS/2 table holds Embedding; Cut bytes
// taken off the end.
std::string FontFile(uint16_t embedding, bool collection, size_t cut = 0) {
    std::string face;
    // Font files store their numbers with the high byte first, so the bytes are written one by one
    // whatever the machine's own order is.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
    };
    auto be16 = [](std::string& s, uint16_t v) {
        s += static_cast<char>(v >> 8);
        s += static_cast<char>(v & 0xFF);
    };
    // The collection header takes 16 bytes: tag, version, face count and one offset. Table offsets
    // count from the start of the file and not of the face, so this base goes into them as well.
    const uint32_t base = collection ? 16 : 0;
    std::string data;
    if (collection) {
        data += "ttcf";
        be32(data, 0x00010000);
        be32(data, 1);
        be32(data, base);
    }
    be32(data, 0x00010000);
    be16(data, 2);  // two tables
    be16(data, 0);
    be16(data, 0);
    be16(data, 0);
    // The first byte after header and directory: 12 + 32 = 44 for a single face, 60 inside a
    // collection.
    const uint32_t tables = base + 12 + 2 * 16;
    data += "head";
    be32(data, 0);
    be32(data, tables);
    be32(data, 4);
    data += "OS/2";
    be32(data, 0);
    be32(data, tables + 4);
    // Five 16-bit values, the last of them the embedding type at offset 8 within the table.
    be32(data, 10);
    be32(data, 0);  // the head table
    be16(data, 3);  // OS/2: version, average width, weight, width class
    be16(data, 500);
    be16(data, 400);
    be16(data, 5);
    be16(data, embedding);
    // The cut is limited to the size because the subtraction is unsigned and would wrap around for
    // a larger cut.
    data.resize(data.size() - std::min(cut, data.size()));
    return data;
}

TEST(FontClassifier, EmbeddingTypesAreReadFromInsideTheFile) {
    struct Case {
        const char* name;
        std::string data;
        bool found;
        uint16_t fsType;
    };
    // A cut of 1 leaves 57 bytes, so the OS/2 table runs one byte past the end. A cut of 40 leaves
    // 18 bytes, which ends inside the first directory entry. Both must be reported as not found.
    const Case cases[] = {
        {"installable", FontFile(0, false), true, 0},
        {"restricted", FontFile(2, false), true, 2},
        {"in a collection", FontFile(8, true), true, 8},
        {"OS/2 table cut short", FontFile(2, false, 1), false, 0},
        {"table directory cut short", FontFile(2, false, 40), false, 0},
        {"no font", "not a font file at all", false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t fsType = 0;
        EXPECT_EQ(ReadFontEmbeddingType(c.data, fsType), c.found);
        // The value only means something when the function returned true, so it is not compared
        // for the broken files.
        if (c.found) {
            EXPECT_EQ(fsType, c.fsType);
        }
    }
    EXPECT_TRUE(IsOutlineFontData(FontFile(0, true)));
    // Differs from the OpenType tag "OTTO" in the last letter only, so all four bytes have to be
    // compared.
    EXPECT_FALSE(IsOutlineFontData("OTTx and more bytes"));
}

TEST(FontClassifier, TableFacesVerticalNamesAndUnknownNamesKeepTheirAnswer) {
    TUiDriver::Start();
    for (const std::string& face : platform::FontTableNames()) {
        SCOPED_TRACE(face);
        // The first answer may be either one. What counts is that asking again, or asking in lower
        // case, gives the same.
        const bool first = IsUsableFont(face);
        EXPECT_EQ(IsUsableFont(face), first);
        EXPECT_EQ(IsUsableFont(platform::AnsiLowerCase(face)), first) << "case is ignored";
    }
    EXPECT_TRUE(IsUsableFont("Arial"));
    EXPECT_TRUE(IsUsableFont("Courier New"));
    // A vertical face never counts, however often asked.
    EXPECT_FALSE(IsUsableFont("@Arial"));
    EXPECT_FALSE(IsUsableFont("@Arial"));
    // A name outside the table selects an outline face and keeps that.
    EXPECT_TRUE(IsUsableFont("No Such Face Anywhere"));
    EXPECT_TRUE(IsUsableFont("No Such Face Anywhere"));
}

// The colour at the middle of item Index's swatch in a list grab.
platform::TColor Swatch(platform::TBitmap& list, int32_t itemHeight, int32_t index) {
    // Masks off the top byte so that only the 24 colour bits are compared. The row is found by
    // multiplying, so the grab must start with item 0 and not be scrolled.
    return list.Pixel(list.Width() / 2, index * itemHeight + itemHeight / 2) & 0xFFFFFF;
}

TEST(ComboPainting, OwnerDrawnItemsAreGoldens) {
    TRichTextForm f(640, 300);
    auto make = [&](TLXOComboBoxStyle style, int32_t top, bool link) {
        auto* box = new TLXOComboBox(f.Form.get());
        box->SetParent(f.Form.get());
        box->SetBounds(400, top, 160, 24);
        box->SetComboBoxStyle(style);
        if (link) box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
        return box;
    };
    // The fixture lets the editor fill the form. It is unaligned and narrowed to 380 here so that
    // the combos at x = 400 stand beside it.
    f.Editor->SetAlign(platform::TAlign::alNone);
    f.Editor->SetBounds(0, 0, 380, 300);
    TLXOComboBox* fonts = make(TLXOComboBoxStyle::cbsScreenFonts, 10, true);
    TLXOComboBox* colours = make(TLXOComboBoxStyle::cbsColor, 50, false);
    TLXOComboBox* backs = make(TLXOComboBoxStyle::cbsBKColor, 90, false);
    TLXOComboBox* shading = make(TLXOComboBoxStyle::cbsParColor, 130, false);
    colours->SetItemIndex(0);
    backs->SetItemIndex(0);
    shading->SetItemIndex(3);
    TRichTextForm::Settle();
    auto fields = platform::GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*fields);
    richtext::testing::CompareShotWithGolden(*fields, "combos_fields.png", 60);

    // The font list opens with the document's fonts, a separator line and
    // the table's faces, each usable one marked.
    TUiDriver::Click(*fonts, 80, 12);
    TRichTextForm::Settle();
    ASSERT_TRUE(fonts->DroppedDown());
    // The document's fonts take the first two places, so the separator is the third item.
    EXPECT_EQ(fonts->Items().Strings(2), TLXOCustomRtfEdit::FontNameSeparator());
    const std::string fontList = richtext::testing::GrabTempPath("combos_fontlist.png");
    ASSERT_TRUE(TUiDriver::SaveGrab(*fonts->ListWindow(), fontList));
    auto fontShot = richtext::testing::ReadPngFile(fontList);
    ASSERT_NE(fontShot, nullptr);
    richtext::testing::CompareShotWithGolden(*fontShot, "combos_fontlist.png", 0);
    TUiDriver::KeyClick(kKeyEscape, 0, u"");
    TRichTextForm::Settle();

    // Unlinked colour lists: 16 default colours; item 0 black only in the
    // text colour list.
    for (TLXOComboBox* box : {colours, backs}) {
        TUiDriver::Click(*box, 80, 12);
        TRichTextForm::Settle();
        ASSERT_TRUE(box->DroppedDown());
        const std::string path = richtext::testing::GrabTempPath(
            box == colours ? "combos_colorlist.png" : "combos_bklist.png");
        ASSERT_TRUE(TUiDriver::SaveGrab(*box->ListWindow(), path));
        auto shot = richtext::testing::ReadPngFile(path);
        ASSERT_NE(shot, nullptr);
        const int32_t h = box->ItemHeight();
        // The two lists differ in item 0: black for text and white for backgrounds. Items 1 and 3
        // are the same in both, red and blue, with red in the low byte.
        EXPECT_EQ(Swatch(*shot, h, 0), box == colours ? 0u : 0xFFFFFFu);
        EXPECT_EQ(Swatch(*shot, h, 1), 0x0000FFu);
        EXPECT_EQ(Swatch(*shot, h, 3), 0xFF0000u);
        if (box == colours) {
            richtext::testing::CompareShotWithGolden(*shot, "combos_colorlist.png", 0);
        }
        TUiDriver::KeyClick(kKeyEscape, 0, u"");
        TRichTextForm::Settle();
    }
}

// A style list with samples: a style of the sheet is painted as itself
// (here large and red), an entry that is no style as plain text.
TEST(ComboPainting, StyleItemsShowASampleOfTheirStyle) {
    TRichTextForm f(640, 300);
    TLXORTFProps* props = f.Editor->GetRTFData()->DocumentProps();
    TLXORTFStyleElement* loud =
        props->StyleSheet()->AddStyle("Loud", TLXORTFStyleCollection::kAnyUser);
    // Hundredths of a point again: 20 points, clearly larger than the page's 11.
    loud->TextStyle()->SetAttr(AttrCode::CharFontSize, 2000);
    loud->TextStyle()->SetAttr(AttrCode::CharColor, props->GetColorNr(0x0000FF));
    auto* box = new TLXOComboBox(f.Form.get());
    box->SetParent(f.Form.get());
    box->SetBounds(400, 10, 200, 24);
    box->SetComboBoxStyle(TLXOComboBoxStyle::cbsStyleNamesEx);
    box->Perform(LXO_LINKEDITOR, 0, reinterpret_cast<intptr_t>(f.Editor));
    // Fills the list now that the editor is linked and the new style is in its sheet. The index is
    // looked up afterwards because other entries may stand before it.
    box->FillItems();
    const int32_t index = box->Items().IndexOf("Loud");
    ASSERT_GE(index, 0);
    TUiDriver::Click(*box, 80, 12);
    TRichTextForm::Settle();
    ASSERT_TRUE(box->DroppedDown());
    const std::string path = richtext::testing::GrabTempPath("combos_stylelist.png");
    ASSERT_TRUE(TUiDriver::SaveGrab(*box->ListWindow(), path));
    auto shot = richtext::testing::ReadPngFile(path);
    ASSERT_NE(shot, nullptr);
    TUiDriver::KeyClick(kKeyEscape, 0, u"");
    TRichTextForm::Settle();
    // Red pixels only in the sample's item; the other items are plain.
    const int32_t h = box->ItemHeight();
    // Counts the red pixels in one item's band of rows. The bottom of the bitmap limits the loop,
    // so an item below the visible part of the list gives 0.
    auto redIn = [&](int32_t item) {
        int32_t red = 0;
        for (int32_t y = item * h; y < (item + 1) * h && y < shot->Height(); ++y)
            for (int32_t x = 0; x < shot->Width(); ++x) {
                const platform::TColor c = shot->Pixel(x, y) & 0xFFFFFF;
                // Low byte high, the other two low: strong red only. Letter edges blended towards
                // a white background have too much green and blue to count.
                if ((c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60)
                    ++red;
            }
        return red;
    };
    // Asks for more than a few pixels, so that the sample text itself must be red and not just a
    // stray dot.
    EXPECT_GT(redIn(index), 10);
    for (int32_t i = 0; i < box->Items().Count(); ++i)
        if (i != index) {
            EXPECT_EQ(redIn(i), 0) << i;
        }
}

}  // namespace
}  // namespace combos_test
