// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The board's image control: a picture of its own size that persists between paints, shown
// after its owner has had the chance to redraw it, with the pointer's moves reported in picture
// coordinates.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace quorvath {

class TImage : public QWidget {
   public:
    explicit TImage(QWidget* parent);

    QImage Picture;

    // At the start of every paint event, before the picture is shown.
    std::function<void()> OnPaint;
    std::function<void(Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace quorvath
