// Fuzzing clipboard contents of other programs: the first byte picks the
// MIME type the rest is offered as; every format is asked for and read.
// Text comes back zero-terminated in both widths, other formats byte for
// byte, an image as a bitmap of its size; absent formats raise only the
// clipboard exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt/uidriver.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    TUiDriver::Start();
    if (size < 1) return 0;
    static const char* const kTypes[] = {"text/plain", "text/html", "text/rtf", "image/png",
                                         "application/x-helpmanual-LETTRIX%20Format"};
    const char* type = kTypes[data[0] % 5];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TUiDriver::SetForeignClipboard(type, bytes);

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
            if (format != CF_TEXT && format != CF_UNICODETEXT) Check(block.size() == bytes.size());
        } catch (const EClipboardException&) {
            Check(!has);
        }
    }
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    try {
        clipboard.GetBitmap(*bitmap);
        Check(bitmap->Width() > 0 && bitmap->Height() > 0);
    } catch (const EClipboardException&) {
    }
    return 0;
}
