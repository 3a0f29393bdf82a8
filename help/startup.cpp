/*
 * Starts the rich-text parts and then the database components by direct calls in a fixed sequence,
 * keeping no state of its own.
 */
#include "help/startup.h"

#include "dbengine/access/engine.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/localize.h"
#include "richtext/ui/lrxaddict.h"

namespace help {

// Later parts may lean on earlier ones, so a new part belongs below what it needs, with its stop
// at the mirrored place.
void StartupHelpSystem() {
    richtext::StartupRichTextModel();
    richtext::StartupRichTextLayout();
    richtext::StartupRichTextFormats();
    richtext::StartupRichTextEditor();
    richtext::StartupRichTextAddict();
    richtext::StartupRichTextDialogs();
    dbengine::StartupBVXComponents();
}

void ShutdownHelpSystem() {
    dbengine::ShutdownBVXComponents();
    richtext::ShutdownRichTextDialogs();
    richtext::ShutdownRichTextAddict();
    richtext::ShutdownRichTextEditor();
    richtext::ShutdownRichTextFormats();
    richtext::ShutdownRichTextLayout();
    richtext::ShutdownRichTextModel();
}

}  // namespace help
