// Fuzzing what the editor is given to load: any bytes inserted at the
// caret of a document with text, set as the whole text or read into a
// cleared document (the first byte chooses how and with which format
// string), then undone and redone. Every input ends without a crash; the
// caret stays inside the text, the editor still takes typed text, and what
// it saves in the native format reads back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/object.h"
#include "platform/system/streams.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "tests/fuzz/fuzz_editor.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const char* const kFormats[] = {"AUTO",      "",
                                "RTF",       "HTML",
                                "LRX",       "ANSI",
                                "UNICODE",   "AUTO-ignorepagesize",
                                "page.rtf:", "LETTRIX-AllNumberstyles"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace richtext;
    fuzzing::StartEditorOnce();
    if (size < 1) return 0;
    const uint8_t how = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::unique_ptr<TLXOCustomRtfEdit> e = TLXOCustomRtfEdit::CreateOffscreen();
    e->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateRedo);
    e->SetAsString("Some text\rbefore the input");
    e->SetCPPosition(4);
    const std::string format = kFormats[(how >> 2) % (sizeof(kFormats) / sizeof(kFormats[0]))];
    try {
        switch (how % 4) {
            case 0:
                (void)e->InsertText(input, format, false);
                break;
            case 1:
                e->SetAsString(input);
                break;
            case 2:
                (void)e->InsertText(input, format, true);
                break;
            default: {
                platform::TStringStream stream(input);
                (void)e->LoadFromStream(stream, format, false);
                break;
            }
        }
    } catch (const platform::Exception&) {
        // Readers may raise on input they refuse; the editor stays usable.
    }
    if (how & 0x80) {
        e->Undo();
        e->Redo();
        e->Undo();
    }
    e->ReformatAll(true, false);
    e->SetCPPosition(2);
    e->InputString("ok");
    Check(e->GetCharBeforeCP() == 'k');
    std::string saved;
    Check(e->SaveToString("LRX", false, saved, false));
    std::unique_ptr<TLXOCustomRtfEdit> again = TLXOCustomRtfEdit::CreateOffscreen();
    Check(again->InsertText(saved, "LRX", true));
    return 0;
}
