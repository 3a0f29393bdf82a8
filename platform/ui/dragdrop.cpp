// Files dropped from the desktop and the in-process drag of a control.
#include "platform/ui/dragdrop.h"

#include <set>

#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/form.h"

namespace platform {

namespace {

// Holds the registered controls by address without owning them. The element type is TComponent
// because Notification hands over that type, so a control can be found and erased without a cast
// back to TWinControl.
std::set<const TComponent*>& FileTargets() {
    static std::set<const TComponent*> targets;
    return targets;
}

// Forgets a registered control when it goes.
class TFileTargetWatch : public TComponent {
  public:
    TFileTargetWatch() : TComponent(nullptr) {}
    // The erase compares addresses and reads nothing from the component. A component that was not
    // registered, or was already unregistered, is simply not found.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove) FileTargets().erase(component);
    }
};
TFileTargetWatch& FileTargetWatch() {
    static TFileTargetWatch watch;
    return watch;
}

}  // namespace

// Registering twice is harmless: insert reports true only for a new entry, so the free
// notification is asked for then and not on a repeated call.
void DragAcceptFiles(TWinControl& control, bool accept) {
    if (accept) {
        if (FileTargets().insert(&control).second) control.FreeNotification(&FileTargetWatch());
    } else {
        FileTargets().erase(&control);
    }
}

bool AcceptsDroppedFiles(const TWinControl& control) {
    return FileTargets().count(&control) != 0;
}

namespace {

// State of the one drag. Source non-null is what marks a drag as running, and Target is the
// control that last got dsDragEnter.
struct TDrag {
    TWinControl* Source = nullptr;
    TWinControl* Target = nullptr;
    bool Accepted = false;
};

TDrag& Drag() {
    static TDrag drag;
    return drag;
}

// The deepest shown control under a screen point inside Control (itself
// included); nullptr outside it.
TWinControl* ControlAt(TWinControl* control, TPoint screen) {
    // The point must lie in the client area of every ancestor on the way down, so the part of a
    // child that sticks out of its parent cannot be hit. Right and bottom edges are exclusive.
    if (!control || !control->Showing() || !control->HandleAllocated()) return nullptr;
    const TPoint origin = control->ClientToScreen({0, 0});
    if (screen.X < origin.X || screen.Y < origin.Y ||
        screen.X >= origin.X + control->ClientWidth() ||
        screen.Y >= origin.Y + control->ClientHeight())
        return nullptr;
    // Runs from the highest index down, so where siblings overlap the later one wins.
    for (int32_t i = control->ControlCount() - 1; i >= 0; --i)
        if (TWinControl* inner = ControlAt(control->Controls(i), screen)) return inner;
    return control;
}

// Tells the current target that the drag has left it, then forgets it. The accept flag handed over
// is a throwaway, as an answer to a leave has no meaning. Without a target it just clears the
// fields.
void Leave() {
    TDrag& d = Drag();
    if (d.Target) {
        if (auto* target = dynamic_cast<TDropTarget*>(d.Target)) {
            bool accept = false;
            const TPoint p = d.Target->ScreenToClient({0, 0});
            target->DragOver(d.Source, p.X, p.Y, TDragState::dsDragLeave, accept);
        }
    }
    d.Target = nullptr;
    d.Accepted = false;
}

}  // namespace

// Climbs from the deepest control hit to the nearest ancestor that takes drops, so a plain label
// inside a drop panel still leads to the panel.
TWinControl* TDragManager::DropTargetAt(TPoint screen) {
    // The newest forms lie on top.
    for (int32_t i = Screen().FormCount() - 1; i >= 0; --i) {
        TWinControl* hit = ControlAt(Screen().Forms(i), screen);
        for (TWinControl* c = hit; c; c = c->Parent())
            if (dynamic_cast<TDropTarget*>(c)) return c;
        // A form that covers the point hides the forms behind it even when nothing on it takes
        // drops.
        if (hit) return nullptr;
    }
    return nullptr;
}

void TDragManager::Start(TWinControl& source) {
    if (Active()) Cancel();
    Drag().Source = &source;
    Screen().SetCursor(crNoDrop);
}

bool TDragManager::Active() {
    return Drag().Source != nullptr;
}

TWinControl* TDragManager::Source() {
    return Drag().Source;
}

TWinControl* TDragManager::Target() {
    return Drag().Target;
}

bool TDragManager::Accepted() {
    return Drag().Accepted;
}

// Finds the target anew on each report. On a change the old target hears dsDragLeave before the
// new one hears dsDragEnter, and the new one then gets a dsDragMove in the same call. The answer
// to the enter is discarded; the one to the move decides.
bool TDragManager::Move(int32_t x, int32_t y) {
    TDrag& d = Drag();
    if (!d.Source) return false;
    const TPoint screen = d.Source->ClientToScreen({x, y});
    TWinControl* target = DropTargetAt(screen);
    if (target != d.Target) {
        Leave();
        d.Target = target;
        if (target) {
            const TPoint p = target->ScreenToClient(screen);
            bool accept = false;
            dynamic_cast<TDropTarget*>(target)->DragOver(d.Source, p.X, p.Y,
                                                         TDragState::dsDragEnter, accept);
        }
    }
    // Cleared before asking, so with no target under the mouse the answer is false and not the one
    // left from the previous position.
    d.Accepted = false;
    if (d.Target) {
        const TPoint p = d.Target->ScreenToClient(screen);
        bool accept = false;
        dynamic_cast<TDropTarget*>(d.Target)->DragOver(d.Source, p.X, p.Y, TDragState::dsDragMove,
                                                       accept);
        d.Accepted = accept;
    }
    Screen().SetCursor(d.Accepted ? crDrag : crNoDrop);
    return d.Accepted;
}

TWinControl* TDragManager::Drop(int32_t x, int32_t y) {
    TDrag& d = Drag();
    if (!d.Source) return nullptr;
    // Asks once more at the release point, since the mouse may have moved after the last report.
    Move(x, y);
    TWinControl* target = d.Accepted ? d.Target : nullptr;
    TWinControl* source = d.Source;
    const TPoint screen = source->ClientToScreen({x, y});
    // The drag is over before the target's DragDrop runs, so a handler there sees Active() false
    // and can start another drag. What the rest of the method needs was copied out above.
    d = TDrag{};
    Screen().SetCursor(crDefault);
    if (!target) return nullptr;
    const TPoint p = target->ScreenToClient(screen);
    dynamic_cast<TDropTarget*>(target)->DragDrop(source, p.X, p.Y);
    return target;
}

// Leave comes before the reset because it passes Source on to the target. Without a running drag
// nothing happens and the cursor is left alone.
void TDragManager::Cancel() {
    if (!Drag().Source) return;
    Leave();
    Drag() = TDrag{};
    Screen().SetCursor(crDefault);
}

}  // namespace platform
