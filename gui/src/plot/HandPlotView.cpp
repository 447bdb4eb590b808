// HandPlotView: the fingers' angles and the link's round trip over time, as two plots.
#include "HandPlotView.h"

#include "plot/TimePlot.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace ZtRobotRecordingUtils;

namespace {

// One colour per finger, told apart on the plot's dark background.
const QColor kFingerColours[] = {QColor(0xe6, 0x4b, 0x3c), QColor(0xf0, 0xa0, 0x30), QColor(0xe0, 0xd0, 0x40),
                                 QColor(0x50, 0xb0, 0x50), QColor(0x40, 0x90, 0xe0), QColor(0x90, 0x60, 0xd0),
                                 QColor(0xd0, 0x60, 0xb0)};
const QColor kRoundTripColour(0x40, 0xc0, 0xc0);
// Angle ticks every 30 degrees: the hand's range in six.
constexpr double kAngleTickStep = FingerData::kMaxAngle / 6.0;
// About as many ticks as the live plot's 5 s ones for a recording's round time range.
constexpr int kRecordingTimeTicks = 8;

} // namespace

HandPlotView::HandPlotView(QWidget* parent) : QWidget(parent)
{
    m_fingers = new TimePlot(QStringLiteral("手指角度 (°)"), this);
    m_fingers->setObjectName(QStringLiteral("chartView_fingers"));
    m_fingers->setTimeTitle(QStringLiteral("时间 (s)"));
    m_fingers->setTimeAxis(0, kWindowMs / 1000);
    m_fingers->setValueAxis(0, FingerData::kMaxAngle, kAngleTickStep);
    for (std::size_t i = 0; i < PoseFields::kJoints.size(); ++i)
        m_fingers->addSeries(QString::fromUtf8(PoseFields::kJoints[i].label), kFingerColours[i]);

    m_roundTrip = new TimePlot(QStringLiteral("链路往返 (ms，中位数)"), this);
    m_roundTrip->setObjectName(QStringLiteral("chartView_roundTrip"));
    m_roundTrip->setLegendVisible(false);
    m_roundTrip->setTimeAxis(0, kWindowMs / 1000);
    m_roundTrip->setValueAxis(0, 5);
    m_roundTripSeries = m_roundTrip->addSeries(QString(), kRoundTripColour);
    m_roundTrip->setMinimumHeight(150);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_fingers, 5);
    layout->addWidget(m_roundTrip, 2);
}

void HandPlotView::showLive(const HandSampleRing& ring)
{
    const std::size_t first = ring.firstWithin(kWindowMs);
    const std::size_t count = ring.size() - first;
    const double end = ring.latest() ? std::max(ring.latest()->timeMs, kWindowMs) : kWindowMs;
    m_fingers->setTimeAxis((end - kWindowMs) / 1000, end / 1000);
    m_roundTrip->setTimeAxis((end - kWindowMs) / 1000, end / 1000);
    for (int joint = 0; joint < m_fingers->seriesCount(); ++joint) {
        QVector<QPointF>& points = m_fingers->pointsToFill(joint);
        points.resize(static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const HandSample& sample = ring.at(first + i);
            points[static_cast<int>(i)] = QPointF(sample.timeMs / 1000, sample.degrees[std::size_t(joint)]);
        }
    }
    m_fingers->pointsChanged();
    double highest = 1;
    QVector<QPointF>& roundTrips = m_roundTrip->pointsToFill(m_roundTripSeries);
    roundTrips.resize(0);
    for (std::size_t i = 0; i < count; ++i) {
        const HandSample& sample = ring.at(first + i);
        if (sample.roundTripMs >= 0) {
            roundTrips.append(QPointF(sample.timeMs / 1000, sample.roundTripMs));
            highest = std::max(highest, sample.roundTripMs);
        }
    }
    m_roundTrip->pointsChanged();
    // Whole steps, so the scale does not flicker with every sample.
    m_roundTrip->setValueAxis(0, std::ceil(highest * 1.2));
    m_roundTrip->setVisible(true);
}

void HandPlotView::showRecording(const SZtRobotHandRecording& recording, int handIndex)
{
    const std::size_t rows = recording.rows.size();
    const double end = rows ? recording.rows.back().timeMs / 1000 : 0;
    const QPair<double, double> range = TimePlot::niceRange(0, std::max(end, 0.001), kRecordingTimeTicks);
    m_fingers->setTimeAxis(range.first, range.second);
    const bool thinned = rows > std::size_t(kMaxDrawnPoints);
    QVector<QPointF> all;
    for (int joint = 0; joint < m_fingers->seriesCount(); ++joint) {
        QVector<QPointF>& points = m_fingers->pointsToFill(joint);
        QVector<QPointF>& target = thinned ? all : points;
        target.resize(static_cast<int>(rows));
        for (std::size_t row = 0; row < rows; ++row)
            target[static_cast<int>(row)] = QPointF(recording.rows[row].timeMs / 1000,
                                                    recording.Angles(row, handIndex)[std::size_t(joint)]);
        // Two points (lowest, highest) per stretch: a peak of a single row stays drawn.
        if (thinned)
            TimePlot::thinToColumns(all, 0, std::max(end, 0.001), kMaxDrawnPoints / 2, &points);
    }
    m_fingers->pointsChanged();
    m_roundTrip->pointsToFill(m_roundTripSeries).clear();
    m_roundTrip->pointsChanged();
    // A recording has no round trip of its own; its angles take the room at once (not at the
    // next pass of the event loop), for a picture taken right away.
    m_roundTrip->setVisible(false);
    layout()->activate();
    setMark(-1);
}

void HandPlotView::setMark(double timeMs)
{
    m_fingers->setMark(timeMs < 0 ? qQNaN() : timeMs / 1000);
}

const QVector<QPointF>& HandPlotView::fingerPoints(int joint) const
{
    return m_fingers->points(joint);
}

QString HandPlotView::fingerName(int joint) const
{
    return m_fingers->seriesName(joint);
}

const QVector<QPointF>& HandPlotView::roundTripPoints() const
{
    return m_roundTrip->points(m_roundTripSeries);
}

QPair<double, double> HandPlotView::timeRange() const
{
    return {m_fingers->timeAxis().low, m_fingers->timeAxis().high};
}
