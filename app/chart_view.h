// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// One small chart of the charts window: shows a chart description through the shared chart
// builder and, under the pointer, the x value and the value of the nearest line there (with its
// spread and runs where it has them). Zoom with the wheel or a rubber band (left button), pan by
// dragging with the right or middle button, and a double click shows the whole chart again; the
// zoom stays while new data comes.
#pragma once

#include <QtCharts/QChartView>
#include <optional>
#include <utility>

#include "charts/chart_data.h"

namespace quorvath {

class TChartView : public QChartView {
   public:
    explicit TChartView(QWidget* parent = nullptr);

    // Shows `data`; the screen may get fewer points than `data` has, the hover reads them all.
    void SetData(TChartData data);
    // Shows `data` of another file: axes fitted afresh, nothing kept of the last file's range or zoom.
    void ShowNew(TChartData data);
    const TChartData& Data() const { return Data_; }
    // How many points a line gets on screen at most: two per pixel column of the plot.
    std::size_t PointsOnScreen() const;

    // The text shown for a point of the view (widget coordinates); empty off the plot area.
    QString HoverText(QPointF position) const;

    // Whether the user zoomed or panned; ResetZoom shows the whole chart again.
    bool Zoomed() const { return Zoomed_; }
    void ResetZoom();

    // Paints since the view was made, and the time they took.
    int Paints() const { return Paints_; }
    qint64 PaintNs() const { return PaintNs_; }

   protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

   private:
    TChartData Data_;
    bool Zoomed_ = false;
    QPointF ZoomX_, ZoomY_;           // the ranges zoomed to (min, max)
    std::pair<bool, bool> ZoomLog_;   // whether the x and y axes zoomed were logarithmic
    std::optional<QPointF> PanFrom_;  // where a pan drag last was

    // Thin pens for long lines, and grid lines that keep a picture of themselves.
    void ShowLinesFast();
    // Data_ as the screen gets it: itself, or thinned into `thin` (Thinned_ points a line).
    const TChartData& ScreenData(TChartData& thin) const;
    // Takes the axes' ranges as the zoom to keep.
    void RememberZoom();
    void ApplyZoom();
    std::size_t Thinned_ = 0;  // the most points a line got on screen at the last SetData
    int Paints_ = 0;
    qint64 PaintNs_ = 0;
};

}  // namespace quorvath
