// What the fuzz targets that drive an editor share: the user interface and
// the rich-text engine started once per process.
#pragma once

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace fuzzing {

inline void StartEditorOnce() {
    static bool started = false;
    if (started) return;
    platform::TUiDriver::Start();
    richtext::StartupRichTextModel();
    richtext::StartupRichTextLayout();
    richtext::StartupRichTextFormats();
    richtext::StartupRichTextEditor();
    started = true;
}

}  // namespace fuzzing
