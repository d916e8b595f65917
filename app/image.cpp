// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/image.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvath {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TImage::paintEvent(QPaintEvent* event) {
    if (OnPaint) OnPaint();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.drawImage(0, 0, Picture);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event->modifiers(), p.x(), p.y());
}

void TImage::resizeEvent(QResizeEvent*) {
    QImage picture(size(), QImage::Format_RGB32);
    picture.fill(palette().color(QPalette::Window));
    if (!Picture.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(0, 0, Picture);
    }
    Picture = picture;  // the old pixels where they fit, until the paint event that follows
}

}  // namespace quorvath
