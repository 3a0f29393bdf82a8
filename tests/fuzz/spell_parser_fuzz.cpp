// Fuzzing the spell dialog's walk over an editor: any native page loaded
// into a window-less editor is walked through the bridge's parser as the
// spell dialog walks it (hidden text passed over, every word selected
// backwards, every third word replaced by a longer and then a shorter one,
// the others skipped), once to the end and once up to an end limit. The
// walk ends, nothing crashes, and the document stays valid and saves and
// reads back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/spell/addict.h"
#include "platform/system/object.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/lrxaddict.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/fuzz/fuzz_editor.h"

namespace {

using fuzzing::Check;

// One walk from the caret; answers the words found.
int32_t WalkOnce(richtext::TLettrixControlParser& parser, richtext::TLXOCustomRtfEdit& e,
                 int32_t bound) {
    richtext::TLettrixHiddenTextIgnore hidden;
    platform::TParserWordWalk walk(parser, {&hidden});
    std::string word;
    int32_t start = 0, words = 0;
    while (walk.NextWord(word, start)) {
        // Never more words than characters were there to begin with.
        Check(++words <= bound);
        walk.SelectWord();
        Check(e.GetSelLength() == static_cast<int32_t>(word.size()) || !e.HasSelection());
        if (words % 3 == 0) {
            parser.ReplaceSelectedWord(words % 2 == 0 ? word + "xyz" : word.substr(0, 1));
        } else {
            parser.SkipSelectedWord(words % 2 == 0 ? platform::TControlParser2::kSkipOnce
                                                   : platform::TControlParser2::kSkipAll);
        }
        Check(e.CurrentParagraph() != nullptr);
    }
    return words;
}

// Positions of every paragraph of the document, ends counted.
int32_t Positions(richtext::TLXOCustomRtfEdit& e) {
    int32_t total = 0;
    for (richtext::TParagraph* p = e.GetDataCollection()->GetFirstPar(); p;
         p = p->NextParAllBlocks())
        total += p->Count() + 1;
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace richtext;
    fuzzing::StartEditorOnce();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TLXOCustomRtfEdit> e = TLXOCustomRtfEdit::CreateOffscreen();
    try {
        (void)e->InsertText(input, "LRX", true);
    } catch (const platform::Exception&) {
        // A refused page leaves the editor as it was.
    }
    e->ReformatAll(true, false);
    if (!e->CheckHasBody()) return 0;
    TLettrixControlParser parser;
    parser.BindEditor(e.get());
    e->SetCPPosition(0);
    WalkOnce(parser, *e, Positions(*e));
    // Again from the start, up to an end limit inside the text.
    parser.BindEditor(e.get());
    parser.PlaceCaret(0, 0, platform::TControlParser2::kPlaceCaret);
    parser.PlaceCaret(Positions(*e) / 2, 0, platform::TControlParser2::kPlaceEndLimit);
    WalkOnce(parser, *e, Positions(*e));

    fuzzing::CheckDocument(*e->GetDataCollection());
    e->ReformatAll(true, false);
    std::string saved;
    Check(e->SaveToString("LRX", false, saved, false));
    std::unique_ptr<TLXOCustomRtfEdit> again = TLXOCustomRtfEdit::CreateOffscreen();
    Check(again->InsertText(saved, "LRX", true));
    return 0;
}
