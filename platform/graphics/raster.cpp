// The canvas's pixel rules shared by the backends that set pixels.
#include "platform/graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

// Each result is a view of a static array, so it stays valid for the whole run and a caller may
// keep it. The default takes every style without dashes, psClear included, so a caller has to
// leave out a clear pen itself.
std::span<const int32_t> PenDashPattern(TPenStyle style) {
    static const int32_t dash[] = {18, 6};
    static const int32_t dot[] = {3, 3};
    static const int32_t dashDot[] = {9, 6, 3, 6};
    static const int32_t dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
        case TPenStyle::psDash:
            return dash;
        case TPenStyle::psDot:
            return dot;
        case TPenStyle::psDashDot:
            return dashDot;
        case TPenStyle::psDashDotDot:
            return dashDotDot;
        default:
            return {};
    }
}

bool BrushCovers(TBrushStyle style, int32_t x, int32_t y) {
    // The remainder in C++ keeps the sign of the dividend, so it is folded into 0..7: -3 gives -3
    // and then 5, while -8 gives 0. Hatch lines thus stay 8 pixels apart on both sides of the
    // origin.
    const auto mod8 = [](int64_t v) { return ((v % 8) + 8) % 8; };
    switch (style) {
        case TBrushStyle::bsHorizontal:
            return mod8(y) == 0;
        case TBrushStyle::bsVertical:
            return mod8(x) == 0;
        case TBrushStyle::bsFDiagonal:
            // Widened to 64 bits before subtracting, as the difference of two 32-bit coordinates
            // can overflow 32 bits.
            return mod8(int64_t{x} - y) == 0;
        case TBrushStyle::bsBDiagonal:
            return mod8(int64_t{x} + y) == 0;
        case TBrushStyle::bsCross:
            return mod8(x) == 0 || mod8(y) == 0;
        case TBrushStyle::bsDiagCross:
            return mod8(int64_t{x} - y) == 0 || mod8(int64_t{x} + y) == 0;
        // bsClear lands here as well as bsSolid, so whether the brush draws at all has to be
        // decided before the call.
        default:
            return true;
    }
}

void ForEachLinePixel(std::span<const TPoint> points, TPenStyle style,
                      const std::function<void(int32_t x, int32_t y)>& visit, const TRect* bounds) {
    const std::span<const int32_t> pattern = PenDashPattern(style);
    // The sum of the runs is the length after which the pattern repeats, such as 9 + 6 + 3 + 6 =
    // 24 for psDashDot; 0 means a solid line.
    int64_t period = 0;
    for (int32_t run : pattern) period += run;
    // Whether the pixel at this count along the whole polyline is drawn.
    const auto on = [&](int64_t count) {
        if (period == 0) return true;
        // Even runs are on and odd ones off. For psDashDot, count 40 gives 40 % 24 = 16, less 9 is
        // 7, less 6 is 1, which falls in run 2 of length 3: drawn.
        int64_t at = count % period;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (at < pattern[i]) return i % 2 == 0;
            at -= pattern[i];
        }
        return false;
    };
    // Stands for no limit, yet leaves room to add or subtract a coordinate below without
    // overflowing.
    const int64_t kNone = INT64_MAX / 4;
    const int64_t left = bounds ? bounds->Left : -kNone, right = bounds ? bounds->Right : kNone;
    const int64_t top = bounds ? bounds->Top : -kNone, bottom = bounds ? bounds->Bottom : kNone;
    int64_t count = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Bresenham's walk in closed form: the k-th pixel steps k along the
        // major axis and floor((2 * minor * k + major) / (2 * major)) along
        // the minor one; only the steps whose major coordinate lies within
        // the bounds are visited.
        const int64_t x0 = points[i].X, y0 = points[i].Y;
        const int64_t dx = std::llabs(points[i + 1].X - x0), dy = std::llabs(points[i + 1].Y - y0);
        const int64_t sx = points[i + 1].X < x0 ? -1 : 1, sy = points[i + 1].Y < y0 ? -1 : 1;
        const bool xMajor = dx >= dy;
        const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        const int64_t m0 = xMajor ? x0 : y0, ms = xMajor ? sx : sy;
        const int64_t lo = xMajor ? left : top, hi = xMajor ? right : bottom;
        // Stopping short of major leaves out the end point, which the next segment draws as its
        // start. A segment of no length gets an empty range, so the division by 2 * major is never
        // reached with 0.
        int64_t k0 = 0, k1 = major;
        if (ms > 0) {
            k0 = std::max<int64_t>(k0, lo - m0);
            k1 = std::min<int64_t>(k1, hi - m0);
        } else {
            // Walking backwards the coordinate is m0 - k, so the limits swap roles and the
            // half-open range shifts by one. With m0 = 10, lo = 0 and hi = 5, k runs from 6 to 10
            // at most, which is coordinates 4 down to 0.
            k0 = std::max<int64_t>(k0, m0 - hi + 1);
            k1 = std::min<int64_t>(k1, m0 - lo + 1);
        }
        for (int64_t k = k0; k < k1; ++k) {
            // From (0,0) to (5,2) the steps are 5/10, 9/10, 13/10, 17/10 and 21/10, so y runs 0,
            // 0, 1, 1, 2. The product of two long distances can pass 64 bits, hence the 128-bit
            // arithmetic.
            const auto step = static_cast<int64_t>((static_cast<__int128>(2) * minor * k + major) /
                                                   (static_cast<__int128>(2) * major));
            const int64_t x = xMajor ? x0 + sx * k : x0 + sx * step;
            const int64_t y = xMajor ? y0 + sy * step : y0 + sy * k;
            // The range of k limits the major axis only, so the minor coordinate still needs this
            // test.
            if (x < left || x >= right || y < top || y >= bottom || !on(count + k)) continue;
            visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
        // Adds the full length even when bounds cut the segment, so that clipping never shifts the
        // dashes of later segments.
        count += major;
    }
}

bool InsideRoundRect(double x, double y, double l, double t, double r, double b, double cw,
                     double ch) {
    if (x < l || x >= r || y < t || y >= b) return false;
    // The corner is limited to the rectangle's size, so opposite corners meet at most in the
    // middle and the shape becomes an ellipse.
    const double rx = std::min(std::fabs(cw), r - l) / 2, ry = std::min(std::fabs(ch), b - t) / 2;
    if (rx <= 0 || ry <= 0) return true;
    // Finds the nearest point of the corner centres' rectangle; away from the corners at least one
    // difference is 0 and the point passes. With a 10 by 10 square at the origin and corners 4 by
    // 4, (0.5, 0.5) gives 0.5625 + 0.5625 = 1.125, outside, while (1.5, 0.5) gives 0.625, inside.
    double cx = x, cy = y;
    if (x < l + rx)
        cx = l + rx;
    else if (x > r - rx)
        cx = r - rx;
    if (y < t + ry)
        cy = t + ry;
    else if (y > b - ry)
        cy = b - ry;
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

TShapePixel RoundRectPixel(int32_t x, int32_t y, const TRect& rect, TSize corner, double w) {
    const double l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    const double cx = x + 0.5, cy = y + 0.5;
    if (!InsideRoundRect(cx, cy, l, t, r, b, corner.cx, corner.cy)) return TShapePixel::spOutside;
    // Moving each side in by w shortens the corner's diameters by 2 * w. When the pen is wider
    // than half the shape the shrunk rectangle is empty, nothing counts as inside it and the whole
    // shape is outline.
    const bool inner = w <= 0 || InsideRoundRect(cx, cy, l + w, t + w, r - w, b - w,
                                                 std::max(0.0, std::fabs(corner.cx) - 2 * w),
                                                 std::max(0.0, std::fabs(corner.cy) - 2 * w));
    return inner ? TShapePixel::spInside : TShapePixel::spOutline;
}

std::vector<TPoint> RectangleOutline(const TRect& rect) {
    // The closed path would be five equal points here, and segments of no length draw nothing.
    if (rect.Width() == 1 && rect.Height() == 1)
        return {{rect.Left, rect.Top}, {rect.Right, rect.Top}};
    return {{rect.Left, rect.Top},
            {rect.Right - 1, rect.Top},
            {rect.Right - 1, rect.Bottom - 1},
            {rect.Left, rect.Bottom - 1},
            {rect.Left, rect.Top}};
}

void ForEachPolygonSpan(const std::vector<std::vector<TPointF>>& rings, TPolyFillMode mode,
                        int32_t top, int32_t bottom,
                        const std::function<void(int32_t y, int32_t from, int32_t to)>& visit) {
    double low = 0, high = 0;
    bool any = false;
    for (const auto& ring : rings)
        for (const TPointF& p : ring) {
            low = any ? std::min(low, p.Y) : p.Y;
            high = any ? std::max(high, p.Y) : p.Y;
            any = true;
        }
    if (!any) return;
    const int64_t first = std::max<int64_t>(top, static_cast<int64_t>(std::floor(low)));
    // The row added past the highest point finds no crossings and so costs nothing but the scan.
    const int64_t last = std::min<int64_t>(bottom, static_cast<int64_t>(std::ceil(high)) + 1);
    struct TCrossing {
        double X;
        int32_t Direction;
    };
    std::vector<TCrossing> crossings;
    for (int64_t y = first; y < last; ++y) {
        const double cy = static_cast<double>(y) + 0.5;
        crossings.clear();
        for (const auto& ring : rings)
            for (size_t i = 0; i < ring.size(); ++i) {
                const TPointF& a = ring[i];
                const TPointF& b = ring[(i + 1) % ring.size()];
                // A level edge never crosses a row's centre line, and it would divide by zero
                // below.
                if (a.Y == b.Y) continue;
                const bool down = a.Y < b.Y;
                const double lo = down ? a.Y : b.Y, hi = down ? b.Y : a.Y;
                // The lower end counts and the upper does not, so a vertex lying on the centre
                // line between two descending edges is crossed once, not twice.
                if (cy < lo || cy >= hi) continue;
                crossings.push_back({a.X + (cy - a.Y) * (b.X - a.X) / (b.Y - a.Y), down ? 1 : -1});
            }
        std::sort(crossings.begin(), crossings.end(),
                  [](const TCrossing& p, const TCrossing& q) { return p.X < q.X; });
        int32_t winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // For two nested rings of the same direction the winding sums are 1, 2, 1, so all
            // three gaps are filled as separate adjoining spans; the alternate count is 1, 2, 3
            // and leaves the middle one open.
            winding += mode == TPolyFillMode::pfWinding ? crossings[i].Direction : 1;
            const bool inside = mode == TPolyFillMode::pfWinding ? winding != 0 : winding % 2 == 1;
            if (!inside) continue;
            // The pixels whose centres lie in [from, to).
            const double from = std::clamp(std::ceil(crossings[i].X - 0.5), -2e9, 2e9);
            // Crossings at 1.2 and 3.5 give from 1 and to 3, so pixels 1 and 2 are set and the
            // centre at 3.5 belongs to the next span. The clamp keeps the casts to int32_t below
            // within range.
            const double to = std::clamp(std::ceil(crossings[i + 1].X - 0.5), -2e9, 2e9);
            if (to > from)
                visit(static_cast<int32_t>(y), static_cast<int32_t>(from),
                      static_cast<int32_t>(to));
        }
    }
}

}  // namespace platform
