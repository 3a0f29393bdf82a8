// The status bar: a strip of panels side by side, each with its own width
// and text, sunken, the last one taking what is left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace platform {

class TStatusBar;

class TStatusPanel {
  public:
    explicit TStatusPanel(TStatusBar* bar) : FBar(bar) {}
    const std::u16string& Text() const { return FText; }
    void SetText(const std::u16string& value);
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t value);

  private:
    TStatusBar* FBar;
    std::u16string FText;
    int32_t FWidth = 50;
};

// Ownership: owns its panels.
// Threading: the user-interface thread.
// Failures: a panel index out of range throws std::out_of_range.
class TStatusBar : public TCustomControl {
  public:
    explicit TStatusBar(TComponent* owner);
    std::string ClassName() const override { return "TStatusBar"; }
    TStatusPanel& AddPanel(int32_t width);
    int32_t PanelCount() const { return static_cast<int32_t>(FPanels.size()); }
    TStatusPanel& Panels(int32_t index) { return *FPanels.at(index); }
    // The client rectangle of panel Index.
    TRect PanelRect(int32_t index) const;

  protected:
    void Paint() override;

  private:
    std::vector<std::unique_ptr<TStatusPanel>> FPanels;
};

}  // namespace platform
