// HandPlotView: the fingers' angles and the link's round trip over time, as two plots.
#pragma once

#include "plot/HandSampleRing.h"

#include <ZtRobotRecording/HandRecording.h>

#include <QPair>
#include <QPointF>
#include <QVector>
#include <QWidget>

class TimePlot;

// Draws either the live samples (the last kWindowMs of the ring, ending at its newest
// sample) or a whole recording, with a mark at the row a replay has reached. A show only
// refills the plots' points and asks for a repaint, so a frame costs what the window's
// points cost, not how long the plot has run. GUI thread only.
class HandPlotView : public QWidget
{
    Q_OBJECT

  public:
    static constexpr double kWindowMs = 30000;
    // A recording longer than this many rows is thinned for drawing, each stretch of time
    // keeping its lowest and highest angle.
    static constexpr int kMaxDrawnPoints = 3000;

    explicit HandPlotView(QWidget* parent = nullptr);

    void showLive(const HandSampleRing& ring);
    void showRecording(const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex);
    // The replay's mark at a time of the shown recording (ms); below 0 hides it.
    void setMark(double timeMs);

    // What is drawn: times in s, angles in degrees, round trips in ms.
    const QVector<QPointF>& fingerPoints(int joint) const;
    QString fingerName(int joint) const;
    const QVector<QPointF>& roundTripPoints() const;
    // The time axis' range (s).
    QPair<double, double> timeRange() const;
    TimePlot* fingerPlot() const { return m_fingers; }
    TimePlot* roundTripPlot() const { return m_roundTrip; }

  private:
    TimePlot* m_fingers;
    TimePlot* m_roundTrip;
    int m_roundTripSeries = 0;
};
