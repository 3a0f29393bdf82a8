// Fuzzing text that other programs put on the clipboard, pasted into an
// edit and a memo between keys: the first byte sets the edit's MaxLength,
// the next ones pick keys, the rest is offered as text/plain. The edit never
// grows past MaxLength by pasting or typing, a line break never enters the
// single-line edit, selections stay inside the text, and the memo shows at
// least a row per line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const uint16_t kKeys[] = {platform::VK_LEFT,   platform::VK_RIGHT, platform::VK_HOME,
                          platform::VK_END,    platform::VK_UP,    platform::VK_DOWN,
                          platform::VK_DELETE, platform::VK_NEXT};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    TUiDriver::Start();
    if (size < 4) return 0;
    static std::unique_ptr<TForm> form;
    static TEdit* edit = nullptr;
    static TMemo* memo = nullptr;
    if (!form) {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
        edit = new TEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(5, 5, 120, 22);
        memo = new TMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(5, 40, 120, 100);
        form->Show();
    }
    const int32_t maxLength = data[0] % 16;
    edit->SetMaxLength(maxLength);
    edit->SetText(u"");
    memo->SetText(u"");
    TUiDriver::SetForeignClipboard("text/plain",
                                   std::string(reinterpret_cast<const char*>(data + 3), size - 3));
    for (TCustomEdit* target : {static_cast<TCustomEdit*>(edit), static_cast<TCustomEdit*>(memo)}) {
        for (int round = 0; round < 2; ++round) {
            target->PasteFromClipboard();
            target->Perform(WM_KEYDOWN, kKeys[data[1 + round] % 8], 0);
            target->Perform(WM_CHAR, data[1 + round] % 2 ? u'\r' : u'x', 0);
            target->Perform(WM_CHAR, u'\b', 0);
            Check(target->SelStart() + target->SelLength() <=
                  static_cast<int32_t>(target->Text().size()));
        }
    }
    if (maxLength > 0) Check(static_cast<int32_t>(edit->Text().size()) <= maxLength);
    Check(edit->Text().find_first_of(u"\r\n") == std::u16string::npos);
    Check(memo->RowCount() >= memo->Lines().Count());
    return 0;
}
