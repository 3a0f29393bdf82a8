// An editor control without a window for tests of the view engines: it holds
// one engine (whose editor it is), answers that engine's document and records
// the states its listeners are told.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "richtext/editor/rtfcontrol.h"
#include "richtext/layout/engine.h"

namespace richtext::testing {

// A base engine that records its notifications and repaints before it
// reacts as the base does.
class TRecordingEngine : public TLXORTFEngineBasis {
  public:
    explicit TRecordingEngine(platform::TComponent* owner) : TLXORTFEngineBasis(owner) {}
    void Notify(int32_t code, platform::TObject* obj) override {
        Codes.push_back(code);
        Objects.push_back(obj);
        TLXORTFEngineBasis::Notify(code, obj);
    }
    void Repaint() override { ++Repaints; }

    std::vector<int32_t> Codes;
    std::vector<platform::TObject*> Objects;
    int32_t Repaints = 0;
};

class TTestControl : public TLXOCustomRTFControl {
  public:
    // With Source, the engine shows the source control's document.
    explicit TTestControl(TLXOCustomRTFControl* source = nullptr)
        : TLXOCustomRTFControl(nullptr), Engine(std::make_unique<TRecordingEngine>(this)) {
        Engine->SetEditor(this);
        Engine->SetSourceControl(source);
    }
    ~TTestControl() override {
        // The engine goes before the control whose listeners it tells.
        Engine.reset();
    }
    TLXORTFDataCollection* GetDataCollection() override { return Engine->GetRTFData(); }
    TLXORTFEnginePaint* GetPaintEngine() override { return nullptr; }
    void NotifyListeners(int32_t state) override { States.push_back(state); }

    std::unique_ptr<TRecordingEngine> Engine;
    std::vector<int32_t> States;
};

}  // namespace richtext::testing
