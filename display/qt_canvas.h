// The canvas over a Qt image: aliased drawing with a one-pixel pen.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include "display/canvas.h"

namespace quorvath {

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

class TQtCanvas : public TCanvas {
   public:
    TQtCanvas(QImage& image, const QFont& font);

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
