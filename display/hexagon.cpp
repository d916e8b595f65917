// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/hexagon.h"

#include <cmath>

#include "world/numeric.h"

namespace quorvath {

namespace {

// Remembers the brush and pen colours and puts them back at the end of a primitive.
class TColourKeeper {
   public:
    // Each primitive takes one of these after its checks. Its destructor puts the brush and pen
    // back, so a caller's colours survive the primitive.
    explicit TColourKeeper(TCanvas& c) : Canvas_(c), Brush_(c.BrushColor), Pen_(c.PenColor) {}
    ~TColourKeeper() {
        Canvas_.BrushColor = Brush_;
        Canvas_.PenColor = Pen_;
    }

   private:
    TCanvas& Canvas_;
    TColor Brush_;
    TColor Pen_;
};

}  // namespace

void DrawHexagon(TCanvas& canvas, int x, int y, int size, TColor fill, TColor outline, std::uint8_t orientation) {
    const int half = size / 2;
    // Half-width of a pointy-topped hexagon, truncated: 43 for size 50, while half is 25. The top
    // and bottom vertices sit a full size from the centre.
    const int h = static_cast<int>(std::sqrt(static_cast<ld>(3)) * 0.5 * size);
    TPoint v[6];
    if (orientation == HexPointyTop) {
        v[0] = {x - h, y + half};
        v[1] = {x, y + size};
        v[2] = {x + h, y + half};
        v[3] = {x + h, y - half};
        v[4] = {x, y - size};
        v[5] = {x - h, y - half};
    } else if (orientation == HexFlatTop) {
        v[0] = {x - half, y + h};
        v[1] = {x + half, y + h};
        v[2] = {x + size, y};
        v[3] = {x + half, y - h};
        v[4] = {x - half, y - h};
        v[5] = {x - size, y};
    } else {
        // An unknown orientation returns before any colour is touched.
        return;
    }
    TColourKeeper keep(canvas);
    canvas.BrushColor = fill;
    canvas.PenColor = outline;
    canvas.Polygon(v, 6);
}

void DrawCapitalMarker(TCanvas& canvas, int x, int y, int size, TColor fill, TColor outline) {
    // The crown stands above top = y - size/2, since negative k moves up. With y = 100 and size
    // 50: top = 75 and s = 29.
    const int top = static_cast<int>(y - static_cast<ld>(0.5) * size);
    const int s = static_cast<int>(static_cast<ld>(0.6) * size);  // 29 for size 50: 0.6 widened falls short
    // Each coordinate is its own product, truncated toward zero.
    const auto X = [&](double k) { return static_cast<int>(x + static_cast<ld>(k) * s); };
    const auto Y = [&](double k) { return static_cast<int>(top + static_cast<ld>(k) * s); };
    const TPoint crown[7] = {
        {X(-0.12), Y(-0.4)}, {X(-0.3), Y(-0.6)}, {X(-0.05), Y(-0.45)}, {x, Y(-0.6)},
        {X(0.05), Y(-0.45)}, {X(0.3), Y(-0.6)},  {X(0.12), Y(-0.4)},
    };
    TColourKeeper keep(canvas);
    canvas.BrushColor = fill;
    canvas.PenColor = outline;
    canvas.Polygon(crown, 7);
    // The band lies just under the crown's base points. With x = 100, y = 100 and size 50, it
    // spans x 94..105 and y 63..64, and because the bottom edge is exclusive it is one pixel row
    // high.
    canvas.Rectangle(X(-0.2), Y(-0.4), X(0.2), Y(-0.35));
}

}  // namespace quorvath
