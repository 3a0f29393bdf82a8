// A form: a top-level window that hosts controls, with a caption, and the
// grab of what it shows into a bitmap.
#pragma once

#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"

namespace platform {

// A form is never given a parent. Hiding it hides its window; freeing it
// frees the controls it owns. Not thread-safe.
class TForm : public TWinControl {
  public:
    explicit TForm(TComponent* owner);
    std::string ClassName() const override { return "TForm"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    // The window's pixels as shown (the controls and the caret included),
    // client area only, into Bitmap (resized to it). Paints what is invalid
    // first.
    void GrabWindow(TBitmap& bitmap);

  protected:
    void CreateWnd() override;

  private:
    std::u16string FCaption;
};

}  // namespace platform
