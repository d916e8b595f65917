#include "display/recording_canvas.h"

namespace quorvath {

void TRecordingCanvas::Polygon(const TPoint* points, int count) {
    Records.push_back({TCanvasOp::Polygon, std::vector<TPoint>(points, points + count), {}, BrushColor, PenColor});
}

void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Records.push_back({TCanvasOp::Rectangle, {{x1, y1}, {x2, y2}}, {}, BrushColor, PenColor});
}

void TRecordingCanvas::FillRect(int x1, int y1, int x2, int y2) {
    Records.push_back({TCanvasOp::FillRect, {{x1, y1}, {x2, y2}}, {}, BrushColor, PenColor});
}

void TRecordingCanvas::FrameRect(int x1, int y1, int x2, int y2) {
    Records.push_back({TCanvasOp::FrameRect, {{x1, y1}, {x2, y2}}, {}, BrushColor, PenColor});
}

void TRecordingCanvas::TextOut(int x, int y, const QString& text) {
    Records.push_back({TCanvasOp::TextOut, {{x, y}}, text, BrushColor, PenColor});
}

std::vector<TCanvasRecord> TRecordingCanvas::Of(TCanvasOp op) const {
    std::vector<TCanvasRecord> out;
    for (const TCanvasRecord& r : Records)
        if (r.Op == op) out.push_back(r);
    return out;
}

const TCanvasRecord* TRecordingCanvas::FindText(const QString& prefix) const {
    for (const TCanvasRecord& r : Records)
        if (r.Op == TCanvasOp::TextOut && r.Text.startsWith(prefix)) return &r;
    return nullptr;
}

}  // namespace quorvath
