// The inverting frame of moved and resized pictures.
#include "richtext/editor/drawframe.h"

#include <cmath>
#include <cstdlib>

namespace richtext {

namespace {

// Inverts every other pixel of a horizontal or vertical segment (a dotted
// line in white exclusive-or).
void DottedLine(platform::TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Exclusive-or undoes itself: a second call with the same ends restores the pixels. A segment
    // whose end lies before its start draws nothing.
    if (y0 == y1) {
        for (int32_t x = x0; x <= x1; x += 2) canvas.XorPixel(x, y0, platform::clWhite);
    } else {
        for (int32_t y = y0; y <= y1; y += 2) canvas.XorPixel(x0, y, platform::clWhite);
    }
}

// The outline of a rectangle from (L, T) to (R, B) inclusive, each pixel
// once.
void DottedRect(platform::TCanvas& canvas, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r < l || b < t) return;
    DottedLine(canvas, l, t, r, t);
    if (b > t) DottedLine(canvas, l, b, r, b);
    // The top and bottom rows own the corners, and the sides run from t + 2 to b - 1, so no pixel
    // is inverted twice and thereby erased. With t = 0 and b = 6 the sides get rows 2 and 4.
    if (b - t >= 2) {
        DottedLine(canvas, l, t + 2, l, b - 1);
        if (r > l) DottedLine(canvas, r, t + 2, r, b - 1);
    }
}

}  // namespace

// Draws two nested outlines one pixel apart. For X = 10 and W = 20 the inner one spans 10 to 29
// and the outer one 9 to 30.
void TLXODrawFrameVar::Draw() {
    if (!Canvas) return;
    DottedRect(*Canvas, X, Y, X + W - 1, Y + H - 1);
    DottedRect(*Canvas, X - 1, Y - 1, X + W, Y + H);
}

void TLXODrawFrameVar::Toggle() {
    if (!Visible && !Active) return;
    Draw();
    Visible = !Visible;
}

void TLXODrawFrameVar::Start(platform::TCanvas* canvas, TLXOTextObj* obj, int32_t x, int32_t y,
                             int32_t w, int32_t h) {
    // The old frame must be erased with its old rectangle, before the fields below are
    // overwritten.
    if (Visible && Canvas == canvas) Toggle();
    Canvas = canvas;
    X = x;
    Y = y;
    W = w;
    H = h;
    WorkObject = obj;
    // Set before Toggle, which does nothing while both flags are false.
    Active = true;
    Visible = false;
    ObjectOffsetX = 0;
    ObjectOffsetY = 0;
    Toggle();
}

// The mouse point is passed with Y before X, in this method and in ResizeBy.
void TLXODrawFrameVar::MoveBy(int32_t dx, int32_t dy, int32_t& mouseY, int32_t& mouseX) {
    if (dx == 0 && dy == 0) return;
    if (Visible) Toggle();
    X += dx;
    Y += dy;
    mouseX += dx;
    mouseY += dy;
    Toggle();
}

void TLXODrawFrameVar::ResizeBy(int32_t dx, int32_t dy, int32_t kind, int32_t& mouseY,
                                int32_t& mouseX) {
    if (dx == 0 && dy == 0) return;
    if (Visible) Toggle();
    // Taken before the size changes. Below 5 pixels on a side the ratio would be too coarse, so
    // 1.0 is used.
    const double ratio = W >= 5 && H >= 5 ? static_cast<double>(H) / W : 1.0;
    int32_t ddx = 0, ddy = 0;
    switch (kind) {
        case 1:
            ddx = -dx;
            ddy = -dy;
            break;
        case 2:
            ddy = -dy;
            break;
        case 3:
            ddx = dx;
            ddy = -dy;
            break;
        case 4:
            ddx = dx;
            break;
        case 5:
            ddx = dx;
            ddy = dy;
            break;
        case 6:
            ddy = dy;
            break;
        case 7:
            ddx = -dx;
            ddy = dy;
            break;
        case 8:
            ddx = -dx;
            break;
        default:
            break;
    }
    const int32_t oldW = W, oldH = H;
    int32_t w = W, h = H;
    if (kind == 1 || kind == 3 || kind == 5 || kind == 7) {
        // The smaller movement drives; the other side follows the ratio.
        if (std::abs(ddx) < std::abs(ddy)) {
            w = W + ddx;
            h = static_cast<int32_t>(std::lround(w * ratio));
        } else {
            h = H + ddy;
            w = static_cast<int32_t>(std::lround(h / ratio));
        }
    } else {
        w = W + ddx;
        h = H + ddy;
    }
    W = w < 1 ? 1 : w;
    H = h < 1 ? 1 : h;
    // The side opposite the handle stays where it was.
    if (kind == 1 || kind == 7 || kind == 8) X += oldW - W;
    if (kind == 1 || kind == 2 || kind == 3) Y += oldH - H;
    mouseX += dx;
    mouseY += dy;
    Toggle();
}

void TLXODrawFrameVar::SetActive(bool on) {
    if (on) {
        Active = true;
        if (!Visible) Toggle();
    } else {
        if (Visible) Toggle();
        Active = false;
    }
}

void TLXODrawFrameVar::PaintedOver() {
    // The new painting has already wiped the dots, so the flag is lowered without drawing;
    // inverting here would show a frame instead of erasing one.
    Visible = false;
    if (Active) Toggle();
}

}  // namespace richtext
