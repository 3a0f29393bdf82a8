// Start-up and shut-down of the rich-text layout.
#include "richtext/layout/startup.h"

#include "richtext/layout/borders.h"

namespace richtext {

namespace {

int32_t& StartCount() {
    static int32_t count = 0;
    return count;
}

}  // namespace

void StartupRichTextLayout() {
    if (StartCount()++ == 0) SetCellBackgroundHook(&CellPaintHook);
}

void ShutdownRichTextLayout() {
    if (StartCount() <= 0) return;
    if (--StartCount() == 0) SetCellBackgroundHook(nullptr);
}

}  // namespace richtext
