// Files dropped from the desktop, and the in-process drag of a control: while its left button is
// down (and the mouse captured) the source reports the mouse; the control under it is asked whether
// it takes what is dragged, the screen cursor shows the answer, and the release drops on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "platform/ui/controls.h"

namespace platform {

// Files dropped from the desktop on a window: their whole paths (local
// files only, in the order the dragging program gave them) and the drop
// point in client coordinates.
struct TDropFiles {
    std::vector<std::string> Files;
    TPoint Point;
};

// Registers (or unregisters) a control's window for dropped files: a drop
// of local files on it is sent as WM_DROPFILES; other drops are refused.
void DragAcceptFiles(TWinControl& control, bool accept);
bool AcceptsDroppedFiles(const TWinControl& control);

enum class TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

// What a control that takes drops implements.
class TDropTarget {
  public:
    virtual ~TDropTarget() = default;
    // Source is dragged over the target at a client point: entering,
    // moving or leaving; Accept (false on entry) tells whether a drop here
    // would be taken.
    virtual void DragOver(TObject* source, int32_t x, int32_t y, TDragState state,
                          bool& accept) = 0;
    // Source is dropped at a client point where the last DragOver accepted.
    virtual void DragDrop(TObject* source, int32_t x, int32_t y) = 0;
};

// One drag at a time, on the user-interface thread.
// Failures: none; a target whose window went away is simply not asked.
class TDragManager {
  public:
    // Starts a drag of Source: the screen cursor becomes crNoDrop until a
    // target accepts. A drag already running is cancelled first.
    static void Start(TWinControl& source);
    static bool Active();
    static TWinControl* Source();
    // The target under the mouse and whether it accepts (nullptr: none).
    static TWinControl* Target();
    static bool Accepted();
    // The mouse at a client point of the source: the control under it (of
    // any shown form) is asked; true when it accepts.
    static bool Move(int32_t x, int32_t y);
    // The button released at a client point of the source: the accepting
    // target gets the drop; the drag ends and the cursor is restored.
    // Answers the target that took the drop (nullptr: none).
    static TWinControl* Drop(int32_t x, int32_t y);
    // Ends the drag without a drop (the target hears it leave).
    static void Cancel();
    // The shown control (of any form) under a screen point that takes
    // drops; nullptr when none.
    static TWinControl* DropTargetAt(TPoint screen);
};

}  // namespace platform
