// The units the help system stands on, started and stopped in their order:
// the rich-text engine's model, layout, formats, editor, spell bridge and
// dialogs, and the database access components. The user interface is
// installed by the program before (a window system or the test driver).
#pragma once

namespace help {

void StartupHelpSystem();
// In the reverse order of the start.
void ShutdownHelpSystem();

}  // namespace help
