// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The canvas over a Qt image: aliased drawing with a one-pixel pen.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "display/canvas.h"

namespace quorvath {

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// The box a text's background fills when the canvas draws it with its top-left corner at (x, y).
QRect TextBox(const QFontMetrics& metrics, int x, int y, const QString& text);

class TQtCanvas : public TCanvas {
   public:
    TQtCanvas(QImage& image, const QFont& font);
    // Any paint device: an SVG generator gets the same drawing as shapes and text.
    TQtCanvas(QPaintDevice& device, const QFont& font);

    void Polygon(const TPoint* points, int count) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2) override;
    void FrameRect(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, const QString& text) override;

   private:
    QPainter Painter_;
    int Ascent_;

    void UsePenAndBrush();
};

}  // namespace quorvath
