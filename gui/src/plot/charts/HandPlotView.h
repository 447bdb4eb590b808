// HandPlotView: the fingers' angles and the link's round trip over time, as two charts.
#pragma once

#include "plot/HandSampleRing.h"

#include <ZtRobotRecording/HandRecording.h>

#include <QPointF>
#include <QVector>
#include <QWidget>
#include <QtCharts/QChartGlobal>

#include <array>

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

// Draws either the live samples (the last kWindowMs of the ring, ending at its newest
// sample) or a whole recording, with a mark at the row a replay has reached. Each show
// replaces every series' points at once (one redraw per series), so the cost of a frame
// depends on the window's points, not on how long the plot has run. GUI thread only.
class HandPlotView : public QWidget
{
    Q_OBJECT

  public:
    static constexpr double kWindowMs = 30000;
    // A recording longer than this many rows is thinned for drawing.
    static constexpr int kMaxDrawnPoints = 3000;

    explicit HandPlotView(QWidget* parent = nullptr);

    void showLive(const HandSampleRing& ring);
    void showRecording(const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex);
    // The replay's mark at a time of the shown recording (ms); below 0 hides it.
    void setMark(double timeMs);

    QtCharts::QLineSeries* fingerSeries(int joint) const
    {
        return m_fingers[static_cast<std::size_t>(joint)];
    }
    QtCharts::QLineSeries* roundTripSeries() const { return m_roundTrip; }
    QtCharts::QValueAxis* timeAxis() const { return m_fingerTime; }

  private:
    QtCharts::QChart* m_fingerChart;
    QtCharts::QChart* m_roundTripChart;
    QtCharts::QChartView* m_roundTripView;
    std::array<QtCharts::QLineSeries*, ZtRobotHandUtils::kJointCount> m_fingers{};
    QtCharts::QLineSeries* m_roundTrip;
    QtCharts::QLineSeries* m_mark;
    QtCharts::QValueAxis* m_fingerTime;
    QtCharts::QValueAxis* m_roundTripTime;
    QtCharts::QValueAxis* m_roundTripAxis;
    double m_markTop = 180;
    // Reused between frames: no allocation once they have grown to the window's size.
    QVector<QPointF> m_points;
};
