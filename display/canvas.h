// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The drawing surface of the board: brush and pen colours and five operations, as the board
// painting needs them. Rectangles take two corners; the right and bottom edges are exclusive.
#pragma once

#include <QString>
#include <cstdint>

namespace quorvath {

// A colour as 0x00BBGGRR (red in the low byte); the top byte is ignored.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGray = 0x808080;
constexpr TColor clFuchsia = 0xFF00FF;

struct TPoint {
    int X;
    int Y;
    bool operator==(const TPoint&) const = default;
};

class TCanvas {
   public:
    virtual ~TCanvas() = default;

    TColor BrushColor = clWhite;
    TColor PenColor = clBlack;

    // Closed polygon filled with the brush and outlined with the pen.
    virtual void Polygon(const TPoint* points, int count) = 0;
    // Rectangle filled with the brush and outlined with the pen.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // Fills the rectangle with the brush, no outline.
    virtual void FillRect(int x1, int y1, int x2, int y2) = 0;
    // A one-pixel border round the rectangle in the brush colour.
    virtual void FrameRect(int x1, int y1, int x2, int y2) = 0;
    // Text with its top-left corner at (x, y), black on a box of the brush colour.
    virtual void TextOut(int x, int y, const QString& text) = 0;
};

}  // namespace quorvath
