// The editor control's base: a window control that shows a document, with
// what documents, objects and view engines ask of it.
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"

namespace richtext {

class TLXORTFDataCollection;
class TLXORTFEnginePaint;

// The editor control's base: the platform's custom control (a window made
// on demand, painted through its canvas) with the operations the model and
// the view engines name the control by.
//
// Ownership: freed by its owner component; not owned by the documents or
// engines that refer to it.
// Threading: used on the user-interface thread.
// Failures: raises nothing of its own.
class TLXOCustomRTFControl : public platform::TCustomControl {
  public:
    explicit TLXOCustomRTFControl(platform::TComponent* owner) : TCustomControl(owner) {}
    std::string ClassName() const override { return "TLXOCustomRTFControl"; }

    // Virtual operations in slot order.
    // The document the control shows (embedded objects made with the
    // control as owner take it).
    virtual TLXORTFDataCollection* GetDataCollection() = 0;
    // The control's painting engine.
    virtual TLXORTFEnginePaint* GetPaintEngine() = 0;
    // Queries with fixed answers that no descendant changes.
    virtual int32_t ReservedQuery1() final;
    virtual int32_t ReservedQuery2() final;
    // Tells the control's listeners of a state change of its view (2: a
    // load starts).
    virtual void NotifyListeners(int32_t state) = 0;
};

}  // namespace richtext
