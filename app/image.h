// The board's image control: a picture of its own size that persists between paints, shown
// as it is, with the pointer's moves reported in picture coordinates.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace quorvath {

class TImage : public QWidget {
   public:
    explicit TImage(QWidget* parent);

    QImage Picture;

    std::function<void(Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;
    // After a resize; the picture has the new size and keeps the old pixels where they fit.
    std::function<void()> OnResize;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace quorvath
