// SPDX-License-Identifier: GPL-3.0-or-later
// One small chart of the charts window: shows a chart description through the shared chart
// builder and, under the pointer, the x value and the value of the nearest line there.
#pragma once

#include <QtCharts/QChartView>

#include "charts/chart_data.h"

namespace quorvath {

class TChartView : public QChartView {
   public:
    explicit TChartView(QWidget* parent = nullptr);

    // Shows `data`; the screen may get fewer points than `data` has, the hover reads them all.
    void SetData(TChartData data);
    const TChartData& Data() const { return Data_; }
    // How many points a line gets on screen at most: two per pixel column of the plot.
    std::size_t PointsOnScreen() const;

    // The text shown for a point of the view (widget coordinates); empty off the plot area.
    QString HoverText(QPointF position) const;

    // Paints since the view was made, and the time they took.
    int Paints() const { return Paints_; }
    qint64 PaintNs() const { return PaintNs_; }

   protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

   private:
    TChartData Data_;
    std::size_t Thinned_ = 0;  // the most points a line got on screen at the last SetData
    int Paints_ = 0;
    qint64 PaintNs_ = 0;
};

}  // namespace quorvath
