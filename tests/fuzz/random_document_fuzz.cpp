// Fuzzing random documents built through the model: the input chooses the
// paragraphs, lists, pictures, nested paragraphs and framed tables with
// header rows, 27-point cells and long words, and where characters are
// typed. Every document lays out into pages whose row frames stand beside
// their rows' text, saves and loads to the same tree and lines, and after
// every typed character its partial layout equals a full one.
// The test editor's helpers overload the control's virtual operations by
// other signatures on purpose (clang warns of that, gcc does not).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/support/richtext_random_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The model and the layout start once, as a program starts them.
    static const bool started = [] {
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        return true;
    }();
    (void)started;
    const std::vector<std::string> faults = richtext::testing::RunOfBytes(Data, Size);
    for (const std::string& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
    fuzzing::Check(faults.empty());
    return 0;
}
