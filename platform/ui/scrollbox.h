// The scroll box: a control whose children may reach beyond its client
// area; its scroll bars show when they do, and scrolling moves the
// children.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"

namespace platform {

// Children keep their places in the box's whole area (their Left and Top
// are where they show now, moved up and left by the positions). The range
// is the children's extent; UpdateScrollRange takes it again after children
// were added, moved or removed (resizing does so by itself). Owned as a
// component; the user-interface thread only.
class TScrollBox : public TCustomControl {
  public:
    explicit TScrollBox(TComponent* owner);
    std::string ClassName() const override { return "TScrollBox"; }

    // How far the children are moved left and up, in pixels.
    int32_t HorzPosition() const { return FHorzPos; }
    int32_t VertPosition() const { return FVertPos; }
    // Scroll to a position, clamped to 0 .. the extent less the client size.
    void SetHorzPosition(int32_t position);
    void SetVertPosition(int32_t position);
    // The extent of the children (at position 0), in pixels.
    int32_t HorzRange() const { return FHorzRange; }
    int32_t VertRange() const { return FVertRange; }
    // Takes the children's extent as the range, shows the bars it needs and
    // keeps the positions within it.
    void UpdateScrollRange();
    // Scrolls as little as makes Control (a child) show whole, its top-left
    // corner first.
    void ScrollInView(TWinControl* control);
    // Pixels of one arrow click or wheel step.
    int32_t Increment = 8;

  protected:
    void WndProc(TMessage& message) override;
    void Resize() override;
    void CreateWnd() override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

  private:
    // Moves every child by the change of position and keeps the bars' thumbs.
    void ScrollTo(int32_t horz, int32_t vert);
    void Scroll(TScrollBarKind kind, uint16_t code, int32_t thumb);
    void SetBar(TScrollBarKind kind, int32_t range, int32_t page, int32_t position);
    int32_t FHorzPos = 0;
    int32_t FVertPos = 0;
    int32_t FHorzRange = 0;
    int32_t FVertRange = 0;
    bool FUpdating = false;
};

}  // namespace platform
