// A canvas that draws nothing and keeps every operation with its coordinates and colours.
#pragma once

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
};

class TRecordingCanvas : public TCanvas {
   public:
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
};

}  // namespace quorvath
