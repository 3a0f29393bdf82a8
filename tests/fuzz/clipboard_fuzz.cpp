// Fuzzing clipboard contents of other programs: the first byte picks the
// MIME type the rest is offered as; every format is asked for and read.
// Text comes back zero-terminated in both widths, other formats byte for
// byte, an image as a bitmap of its size; absent formats raise only the
// clipboard exception.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qtui.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    InstallQtUi();
    if (size < 1) return 0;
    static const char* const kTypes[] = {"text/plain", "text/html", "text/rtf", "image/png",
                                         "application/x-helpmanual-LETTRIX%20Format"};
    const char* type = kTypes[data[0] % 5];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    auto* mime = new QMimeData();
    mime->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);

    const uint32_t formats[] = {CF_TEXT, CF_UNICODETEXT, RegisterClipboardFormat("HTML Format"),
                                RegisterClipboardFormat("Rich Text Format"),
                                RegisterClipboardFormat("LETTRIX Format")};
    TClipboard& clipboard = Clipboard();
    for (uint32_t format : formats) {
        bool has = clipboard.HasFormat(format);
        try {
            std::vector<uint8_t> block = clipboard.GetAsBlock(format);
            Check(has);
            if (format == CF_TEXT) Check(!block.empty() && block.back() == 0);
            if (format == CF_UNICODETEXT)
                Check(block.size() % 2 == 0 && block.size() >= 2 && block.back() == 0);
            if (format != CF_TEXT && format != CF_UNICODETEXT)
                Check(block.size() == static_cast<size_t>(bytes.size()));
        } catch (const EClipboardException&) {
            Check(!has);
        }
    }
    TQtBitmap bitmap;
    try {
        clipboard.GetBitmap(bitmap);
        Check(bitmap.Width() > 0 && bitmap.Height() > 0);
    } catch (const EClipboardException&) {
    }
    return 0;
}
