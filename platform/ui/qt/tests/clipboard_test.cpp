// The clipboard: names registered to numbers, formats set together, what
// Qt programs read of our text, HTML, RTF and images, our own formats byte
// for byte, and formats that are absent or go away.
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;

namespace clipboard_test {
namespace {

// The tests write through the clipboard object and read through Qt's own clipboard, or the other
// way round, so that the conversion in each direction is checked apart. Blocks are raw bytes, and
// where a terminating zero matters the text comes as a string_view with an explicit length, since
// a plain literal would end at its first zero. Tests that touch the clipboard start the driver
// first; the one on format names needs only the registration.
std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ClipboardFormats, OneNameOneNumber) {
    uint32_t native = RegisterClipboardFormat("LETTRIX Format");
    // Registered formats are numbered from 0xC000 up, which keeps them apart from predefined ones
    // such as CF_TEXT.
    EXPECT_GE(native, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("LETTRIX Format"), native);
    EXPECT_EQ(RegisterClipboardFormat("lettrix format"), native) << "case is not a difference";
    EXPECT_NE(RegisterClipboardFormat("LETTRIX_X_Format"), native);
    // The name keeps the spelling of its first registration, though it was since asked for in
    // lower case.
    EXPECT_EQ(ClipboardFormatName(native), "LETTRIX Format");
    EXPECT_EQ(ClipboardFormatName(CF_TEXT), "");
}

TEST(Clipboard, FormatsSetTogetherAreAllThereAsQtProgramsExpect) {
    TUiDriver::Start();
    const uint32_t html = RegisterClipboardFormat("HTML Format");
    const uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
    const uint32_t own = RegisterClipboardFormat("LETTRIX_X_Format");
    // Zeros inside and at the end, and bytes above 0x7F, would expose any cut at a zero or any
    // conversion as text.
    const std::vector<uint8_t> ownBytes = {5, 0, 0, 0, 0xFF, 0x00, 0x80, 'x', 0, 0};
    TClipboard& clipboard = Clipboard();
    clipboard.Open();
    clipboard.Clear();
    // The length 13 is the 11 characters of the HTML and two zeros; the RTF below is 9 and one.
    clipboard.SetAsBlock(html, Bytes(std::string_view("<b>bold</b>\0\0", 13)));
    clipboard.SetAsBlock(rtf, Bytes(std::string_view("{\\rtf1 x}\0", 10)));
    clipboard.SetAsBlock(CF_TEXT, Bytes(std::string_view("caf\xE9\0", 5)));
    clipboard.SetAsBlock(own, ownBytes);
    EXPECT_FALSE(QGuiApplication::clipboard()->text() == QStringLiteral("caf\u00e9"))
        << "nothing reaches the clipboard before Close";
    clipboard.Close();

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(data->html(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(data->data("text/rtf"), QByteArray("{\\rtf1 x}"));

    // CF_UNICODETEXT was not set; it is offered because CF_TEXT was.
    for (uint32_t format : {html, rtf, own, CF_TEXT, CF_UNICODETEXT})
        EXPECT_TRUE(clipboard.HasFormat(format)) << format;
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_EQ(clipboard.GetAsBlock(own), ownBytes) << "our own format, byte for byte";
    EXPECT_EQ(clipboard.GetAsBlock(CF_TEXT), Bytes(std::string_view("caf\xE9\0", 5)));
    // Two bytes for each character, low byte first, with a two-byte zero at the end.
    EXPECT_EQ(clipboard.GetAsBlock(CF_UNICODETEXT),
              (std::vector<uint8_t>{'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
    // The zeros set after the HTML do not come back, unlike those of the own format above.
    EXPECT_EQ(clipboard.GetAsBlock(html), Bytes("<b>bold</b>"));
}

TEST(Clipboard, TextOfBothWidthsAndImagesRoundTripThroughQt) {
    TUiDriver::Start();
    TClipboard& clipboard = Clipboard();
    // The units are 0x043A, 'z', zero and 'n', low byte first. Text ends at the zero, so the 'n'
    // is dropped.
    clipboard.SetAsBlock(CF_UNICODETEXT, {0x3A, 0x04, 'z', 0, 0, 0, 'n', 0});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"\u043Az"));
    EXPECT_EQ(clipboard.GetAsBlock(CF_TEXT), Bytes(std::string_view("?z\0", 3)))
        << "a character outside the code page";

    TQtBitmap bitmap;
    bitmap.SetSize(3, 2);
    // Colours here have red in the lowest byte, while Qt's pixels have blue there. So 0x0000FF
    // reads as 0xFF0000 in the image, and 0xFF8000 as 0x0080FF. The mask below removes Qt's alpha
    // byte.
    bitmap.SetPixel(0, 0, 0x0000FF);
    bitmap.SetPixel(2, 1, 0xFF8000);
    clipboard.SetBitmap(bitmap);
    QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFF, 0x0080FFu);
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_FALSE(clipboard.HasFormat(CF_TEXT)) << "a set outside Open replaces the content";
    TQtBitmap back;
    clipboard.GetBitmap(back);
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(back.Pixel(2, 1), 0xFF8000u);
}

TEST(Clipboard, OtherProgramsDataIsHandedOnAndAbsentFormatsRaise) {
    TUiDriver::Start();
    const uint32_t html = RegisterClipboardFormat("HTML Format");
    const uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
    // Another program's HTML: its bytes as they are, of any size.
    QByteArray big(1 << 20, 'h');
    // A zero at the very start would leave an empty block if the data were treated as text, and
    // 0xFF is never valid in UTF-8.
    big[0] = '\0';
    big[7] = '\xFF';
    auto* data = new QMimeData();
    data->setData("text/html", big);
    // Qt's clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    TClipboard& clipboard = Clipboard();
    ASSERT_TRUE(clipboard.HasFormat(html));
    std::vector<uint8_t> block = clipboard.GetAsBlock(html);
    EXPECT_EQ(block.size(), static_cast<size_t>(big.size()));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[7], 0xFF);

    EXPECT_FALSE(clipboard.HasFormat(rtf));
    EXPECT_THROW(clipboard.GetAsBlock(rtf), EClipboardException);
    EXPECT_THROW(clipboard.GetAsBlock(0x7777), EClipboardException) << "never registered";
    TQtBitmap bitmap;
    EXPECT_THROW(clipboard.GetBitmap(bitmap), EClipboardException);
    // Gone between the question and the read.
    EXPECT_TRUE(clipboard.HasFormat(html));
    QGuiApplication::clipboard()->clear();
    // Caught by hand rather than with EXPECT_THROW, because the message must name the format's
    // number.
    try {
        clipboard.GetAsBlock(html);
        ADD_FAILURE() << "no exception";
    } catch (const EClipboardException& e) {
        EXPECT_EQ(e.Message(), "Clipboard format " + std::to_string(html) + " is not available");
    }
    // Emptied while open: empty at Close.
    clipboard.SetAsBlock(CF_TEXT, Bytes("x"));
    clipboard.Open();
    clipboard.Clear();
    // Clear is held back while the clipboard is open, so the old text is still reported until
    // Close.
    EXPECT_TRUE(clipboard.HasFormat(CF_TEXT));
    clipboard.Close();
    EXPECT_FALSE(clipboard.HasFormat(CF_TEXT));
}

}  // namespace
}  // namespace clipboard_test
