// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// A canvas that draws nothing and keeps every operation with its coordinates and colours.
#pragma once

#include <QFont>
#include <QRect>
#include <optional>
#include <vector>

#include "display/canvas.h"

namespace quorvath {

enum class TCanvasOp { Polygon, Rectangle, FillRect, FrameRect, TextOut };

struct TCanvasRecord {
    TCanvasOp Op;
    std::vector<TPoint> Points;  // polygon vertices, or the two corners of a rectangle, or the text's place
    QString Text;
    TColor Brush;
    TColor Pen;
    // A text's extents in the canvas's font, when it has one: the box its background fills and
    // the bounding box of its glyphs.
    QRect Box;
    QRect Ink;
};

class TRecordingCanvas : public TCanvas {
   public:
    TRecordingCanvas() = default;
    // Texts are measured in `font` as the image's canvas draws them.
    explicit TRecordingCanvas(const QFont& font) : Font_(font) {}

    std::vector<TCanvasRecord> Records;

    void Polygon(const TPoint* points, int count) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2) override;
    void FrameRect(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, const QString& text) override;

    // The records of one kind, in drawing order.
    std::vector<TCanvasRecord> Of(TCanvasOp op) const;
    // The first text record whose text begins with `prefix`, or nullptr.
    const TCanvasRecord* FindText(const QString& prefix) const;

   private:
    std::optional<QFont> Font_;

    TCanvasRecord& Add(TCanvasOp op, std::vector<TPoint> points);
};

}  // namespace quorvath
