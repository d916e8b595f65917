// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/qt_canvas.h"

#include <QFontMetrics>
#include <QPolygon>

namespace quorvath {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

QRect TextBox(const QFontMetrics& metrics, int x, int y, const QString& text) {
    return QRect(x, y, metrics.horizontalAdvance(text), metrics.height());
}

TQtCanvas::TQtCanvas(QImage& image, const QFont& font) : TQtCanvas(static_cast<QPaintDevice&>(image), font) {}

TQtCanvas::TQtCanvas(QPaintDevice& device, const QFont& font)
    : Painter_(&device), Ascent_(QFontMetrics(font).ascent()) {
    Painter_.setRenderHint(QPainter::Antialiasing, false);
    Painter_.setFont(font);
    Painter_.setBackgroundMode(Qt::OpaqueMode);
}

void TQtCanvas::UsePenAndBrush() {
    Painter_.setPen(QPen(ToQColor(PenColor), 0));
    Painter_.setBrush(ToQColor(BrushColor));
}

void TQtCanvas::Polygon(const TPoint* points, int count) {
    QPolygon polygon(count);
    for (int i = 0; i < count; ++i) polygon.setPoint(i, points[i].X, points[i].Y);
    UsePenAndBrush();
    Painter_.drawPolygon(polygon);
    // Qt's one-pixel outline leaves out some vertices (the inner corners of the crown, one corner
    // of a flat-topped hexagon); the outline passes through every vertex.
    Painter_.drawPoints(polygon);
}

void TQtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    UsePenAndBrush();
    // A one-pixel pen covers both edges of a drawn rectangle, so the last column and row are x2-1, y2-1.
    Painter_.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TQtCanvas::FillRect(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    Painter_.fillRect(x1, y1, x2 - x1, y2 - y1, ToQColor(BrushColor));
}

void TQtCanvas::FrameRect(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    const QColor c = ToQColor(BrushColor);
    Painter_.fillRect(x1, y1, x2 - x1, 1, c);
    Painter_.fillRect(x1, y2 - 1, x2 - x1, 1, c);
    Painter_.fillRect(x1, y1, 1, y2 - y1, c);
    Painter_.fillRect(x2 - 1, y1, 1, y2 - y1, c);
}

void TQtCanvas::TextOut(int x, int y, const QString& text) {
    Painter_.setPen(Qt::black);
    Painter_.setBackground(ToQColor(BrushColor));
    Painter_.drawText(x, y + Ascent_, text);
}

}  // namespace quorvath
