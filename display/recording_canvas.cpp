// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/recording_canvas.h"

#include "display/qt_canvas.h"

namespace quorvath {

// Appends a record with the canvas's current brush and pen colours. The returned reference lasts
// only until the next append, since emplace_back may reallocate Records.
TCanvasRecord& TRecordingCanvas::Add(TCanvasOp op, std::vector<TPoint> points) {
    TCanvasRecord& r = Records.emplace_back();
    r.Op = op;
    r.Points = std::move(points);
    r.Brush = BrushColor;
    r.Pen = PenColor;
    return r;
}

void TRecordingCanvas::Polygon(const TPoint* points, int count) {
    // Copies count vertices starting at points, so the caller's array need not outlive the call.
    Add(TCanvasOp::Polygon, std::vector<TPoint>(points, points + count));
}

void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) { Add(TCanvasOp::Rectangle, {{x1, y1}, {x2, y2}}); }

void TRecordingCanvas::FillRect(int x1, int y1, int x2, int y2) { Add(TCanvasOp::FillRect, {{x1, y1}, {x2, y2}}); }

void TRecordingCanvas::FrameRect(int x1, int y1, int x2, int y2) { Add(TCanvasOp::FrameRect, {{x1, y1}, {x2, y2}}); }

void TRecordingCanvas::TextOut(int x, int y, const QString& text) {
    TCanvasRecord& r = Add(TCanvasOp::TextOut, {{x, y}});
    r.Text = text;
    // A canvas built without a font leaves Box and Ink empty.
    if (Font_) {
        const QFontMetrics metrics(*Font_);
        r.Box = TextBox(metrics, x, y, text);
        // Glyph bounds are measured from the baseline, so adding the ascent places them with the
        // text's top-left corner at (x, y).
        r.Ink = metrics.boundingRect(text).translated(x, y + metrics.ascent());
    }
}

std::vector<TCanvasRecord> TRecordingCanvas::Of(TCanvasOp op) const {
    std::vector<TCanvasRecord> out;
    // Returns copies, so changing the result leaves Records untouched.
    for (const TCanvasRecord& r : Records)
        if (r.Op == op) out.push_back(r);
    return out;
}

const TCanvasRecord* TRecordingCanvas::FindText(const QString& prefix) const {
    // The returned pointer points into Records and lapses once a later drawing call grows it.
    for (const TCanvasRecord& r : Records)
        if (r.Op == TCanvasOp::TextOut && r.Text.startsWith(prefix)) return &r;
    return nullptr;
}

}  // namespace quorvath
