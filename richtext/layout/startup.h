// Start-up and shut-down of the rich-text layout: installs and clears the
// process-wide cell background hook of the page painter.
#pragma once

namespace richtext {

// Called after the model's start-up and before its shut-down, on the main
// thread. Counted like the model's: the first start-up installs the hook,
// the shut-down that brings the count back to 0 clears it.
void StartupRichTextLayout();
void ShutdownRichTextLayout();

}  // namespace richtext
