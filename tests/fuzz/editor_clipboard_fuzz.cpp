// Fuzzing what reaches the editor from other programs: any bytes offered on
// the clipboard as one of its formats (native, private, HTML, RTF, text, a
// picture) and pasted in one of the paste modes, or written to a file of a
// chosen extension and dropped on the editor's window. Every input ends
// without a crash; the caret stays inside the text, the editor still takes
// typed text, and what it saves in the native format reads back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/system/object.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "tests/fuzz/fuzz_editor.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The MIME types the clipboard formats reach Qt as.
const char* const kTypes[] = {"application/x-helpmanual-LETTRIX%20Format",
                              "application/x-helpmanual-LETTRIX_X_Format",
                              "text/html",
                              "text/rtf",
                              "text/plain",
                              "image/png"};
const char* const kExtensions[] = {".txt", ".TXT", ".rtf", ".htm", ".HTML", ".png", ".bmp", ".xyz"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace richtext;
    static bool started = false;
    static platform::TForm* form = nullptr;
    static TLXOCustomRtfEdit* editor = nullptr;
    if (!started) {
        fuzzing::StartEditorOnce();
        form = new platform::TForm(nullptr);
        form->SetBounds(10, 10, 500, 400);
        editor = new TLXOCustomRtfEdit(form);
        editor->SetParent(form);
        editor->SetAlign(platform::TAlign::alClient);
        editor->SetAcceptFiles(true);
        platform::TUiDriver::ShowActive(*form);
        started = true;
    }
    if (size < 2) return 0;
    const uint8_t how = data[0];
    const uint8_t which = data[1];
    const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    TLXOCustomRtfEdit& e = *editor;
    e.AcceptFilesOptions = TLXOAcceptFilesOptions::FromMask(which >> 4);
    e.SetAsString("Some text\rbefore the input");
    e.SetCPPosition(4);
    try {
        if (how & 1) {
            const std::string path =
                "/tmp/editor_clipboard_fuzz_" + std::to_string(::getpid()) +
                kExtensions[(how >> 1) % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << input;
            }
            platform::TUiDriver::DropFiles(e, 30 + which, 40 + (how >> 4), {path});
            std::remove(path.c_str());
        } else {
            const char* type = kTypes[(how >> 1) % (sizeof(kTypes) / sizeof(kTypes[0]))];
            platform::TUiDriver::SetForeignClipboard(type, input);
            e.Paste((how >> 4) % 3);
        }
    } catch (const platform::Exception&) {
        // A refused input may raise; the editor stays usable.
    }
    platform::Application().ProcessMessages();
    e.ReformatAll(true, false);
    TLXORTFDataCursor* cursor = e.GetCursor();
    Check(cursor->CaretPar != nullptr);
    Check(cursor->CaretPos >= 0 && cursor->CaretPos <= cursor->CaretPar->Count());
    e.SetCPPosition(2);
    e.InputString("ok");
    Check(e.GetCharBeforeCP() == 'k');
    std::string saved;
    Check(e.SaveToString("LRX", false, saved, false));
    std::unique_ptr<TLXOCustomRtfEdit> again = TLXOCustomRtfEdit::CreateOffscreen();
    Check(again->InsertText(saved, "LRX", true));
    return 0;
}
