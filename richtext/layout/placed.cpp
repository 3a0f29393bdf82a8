// The view engine's placed objects: embedded objects that painted themselves
// on the engine's screen and are painted again from the recorded rectangles.
#include "richtext/layout/engine.h"
#include "richtext/model/object.h"

namespace richtext {

// Keeps the engine's list of painted objects in step with the link each object holds back to its
// engine. Adding records the rectangle, object and canvas, then sets the link; removing and
// clearing undo both. A repaint walks the records in the order they were added. An object's link
// is cleared only while it still names this engine.
void TLXORTFEngineBasis::AddPlacedObject(const platform::TRect& rect, TLXOObject* obj,
                                         platform::TCanvas* canvas) {
    if (!obj) return;
    // An object is linked to one engine at a time, so another engine has to let go of it before it
    // is recorded here.
    if (obj->PlacingEngine() && obj->PlacingEngine() != this) obj->ReleaseFromEngine();
    auto entry = std::make_unique<TLXODrawRect>();
    entry->Rect = rect;
    entry->Object = obj;
    entry->Canvas = canvas;
    FPlacedObjects.push_back(std::move(entry));
    obj->SetPlacingEngine(this);
}

void TLXORTFEngineBasis::RemovePlacedObject(TLXOObject* obj) {
    // Walking from the end keeps an erase from shifting entries still to be visited. The walk goes
    // on after a match, because an object added twice has two records.
    for (size_t i = FPlacedObjects.size(); i-- > 0;) {
        try {
            if (FPlacedObjects[i]->Object != obj) continue;
            if (obj && obj->PlacingEngine() == this) obj->SetPlacingEngine(nullptr);
            FPlacedObjects[i]->Object = nullptr;
            FPlacedObjects.erase(FPlacedObjects.begin() + static_cast<std::ptrdiff_t>(i));
        } catch (...) {
        }
    }
}

void TLXORTFEngineBasis::ClearPlacedObjects() {
    for (const std::unique_ptr<TLXODrawRect>& entry : FPlacedObjects)
        if (entry->Object && entry->Object->PlacingEngine() == this)
            entry->Object->SetPlacingEngine(nullptr);
    FPlacedObjects.clear();
}

bool TLXORTFEngineBasis::PaintPlacedObjects(platform::TCanvas* canvas, int32_t dx, int32_t dy) {
    if (!canvas) return false;
    bool painted = false;
    // An object may drop itself while it paints: walk by index.
    for (size_t i = 0; i < FPlacedObjects.size(); ++i) {
        const TLXODrawRect& entry = *FPlacedObjects[i];
        if (!entry.Object) continue;
        // The shift is made on a copy, so the recorded rectangle stays as it was for the next
        // repaint.
        platform::TRect r = entry.Rect;
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
        if (entry.Object->RepaintPlaced(canvas, r)) painted = true;
    }
    return painted;
}

}  // namespace richtext
