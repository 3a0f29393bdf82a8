// The frame that follows a picture while the mouse moves or resizes it:
// a dotted rectangle drawn by inverting pixels, so that drawing it again
// erases it.
#pragma once

#include <cstdint>

#include "platform/graphics/graphics.h"

namespace richtext {

class TLXOTextObj;

// Ownership: refers to its canvas and object only.
// Threading: user-interface thread only.
// Failures: none; a frame without canvas draws nothing.
class TLXODrawFrameVar {
  public:
    // Draws (or erases) the frame: only while Visible or Active; Visible
    // toggles.
    void Toggle();
    // Erases a visible frame on the same canvas, then starts on the new
    // rectangle and draws it.
    void Start(platform::TCanvas* canvas, TLXOTextObj* obj, int32_t x, int32_t y, int32_t w,
               int32_t h);
    // Moves the frame and the mouse point by (Dx, Dy).
    void MoveBy(int32_t dx, int32_t dy, int32_t& mouseY, int32_t& mouseX);
    // Resizes by the handle Kind (1 top-left, clockwise to 8 left); the
    // corners keep the aspect ratio and the opposite side stays put. The
    // mouse point advances by (Dx, Dy).
    void ResizeBy(int32_t dx, int32_t dy, int32_t kind, int32_t& mouseY, int32_t& mouseX);
    void SetActive(bool on);
    // The canvas was painted anew, over a frame shown on it: an active
    // frame is drawn again, an inactive one is forgotten.
    void PaintedOver();

    platform::TCanvas* Canvas = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t W = 0;
    int32_t H = 0;
    TLXOTextObj* WorkObject = nullptr;
    bool Active = false;
    bool Visible = false;
    int32_t ObjectOffsetX = 0;
    int32_t ObjectOffsetY = 0;

  private:
    void Draw();
};

}  // namespace richtext
