// The progress bar: a sunken trough filled from the left in proportion to
// Position between Min and Max.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"

namespace platform {

// Threading: the user-interface thread.
// Failures: none; positions outside Min..Max are held to them.
class TProgressBar : public TCustomControl {
  public:
    explicit TProgressBar(TComponent* owner);
    std::string ClassName() const override { return "TProgressBar"; }
    int32_t Min() const { return FMin; }
    int32_t Max() const { return FMax; }
    // Max below Min is taken as Min.
    void SetRange(int32_t min, int32_t max);
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t value);
    // The filled width in client pixels.
    int32_t FilledWidth() const;

  protected:
    void Paint() override;

  private:
    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FPosition = 0;
};

}  // namespace platform
