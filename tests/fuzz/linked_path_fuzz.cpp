// Fuzzing the linked paths imported documents name: any bytes as a linked
// text or picture path against a folder with one file resolve, read that
// file or nothing, never name a file outside the folder, and never raise,
// move the current folder or give a picture without an object.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/model/linked.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

std::string CurrentFolder() {
    char Here[4096];
    return getcwd(Here, sizeof Here) ? Here : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const std::string Folder = [] {
        const std::string Base = platform::GetTempDirectory() + "linked_path_fuzz/";
        platform::ForceDirectories(Base + "sub");
        platform::TFileStream Out(Base + "sub/a.css", platform::fmCreate);
        Out.WriteBuffer("x{}", 3);
        return Base;
    }();
    static richtext::testing::TUndoBodySetup* Setup = [] {
        auto* setup = new richtext::testing::TUndoBodySetup();
        setup->doc.DisableUndo();
        setup->doc.BasePath = Folder;
        return setup;
    }();
    static const std::string Cwd = CurrentFolder();
    const std::string Path(reinterpret_cast<const char*>(Data), Size);
    (void)richtext::ResolveLinkedFile(Path, Folder);
    static const std::string Inside = [] {
        char* Real = ::realpath(Folder.c_str(), nullptr);
        const std::string Name = Real ? std::string(Real) + "/" : std::string("\x01");
        std::free(Real);
        return Name;
    }();
    const std::string Contained = richtext::ContainedLinkedFile(Path, Folder);
    Check(Contained.empty() || Contained.compare(0, Inside.size(), Inside) == 0);
    std::string Text;
    if (Setup->doc.LoadLinkedData(nullptr, "", Text, Path))
        Check(Text == "x{}");
    else
        Check(Text.empty());
    richtext::TParagraph* Par = Setup->body->AppendParagraph(nullptr);
    richtext::TLXOTextObj* Obj =
        Par->InsertNewObject(0, richtext::TLXOTextObjType::lxoobjImage, 0, false, false);
    if (Setup->doc.LoadLinkedPicture(nullptr, "", Obj, Path)) Check(Obj->GetObject() != nullptr);
    Par->DeletePar();
    Check(CurrentFolder() == Cwd);
    return 0;
}
