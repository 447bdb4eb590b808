// HandPlotView: the fingers' angles and the link's round trip over time, as two charts.
#include "HandPlotView.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;
using namespace ZtRobotRecordingUtils;

namespace {

// One colour per finger, told apart on the dark and the light theme.
const QColor kFingerColours[] = {QColor(0xe6, 0x4b, 0x3c), QColor(0xf0, 0xa0, 0x30), QColor(0xe0, 0xd0, 0x40),
                                 QColor(0x50, 0xb0, 0x50), QColor(0x40, 0x90, 0xe0), QColor(0x90, 0x60, 0xd0),
                                 QColor(0xd0, 0x60, 0xb0)};

// Each axis is made a child of the chart, so it lives as long as the chart; its labels show whole
// numbers unless the caller sets another format afterwards, as the round-trip axis does with one
// decimal. The returned axis is what series attach to.
QValueAxis* addAxis(QChart* chart, Qt::Alignment alignment, const QString& title, double low, double high)
{
    auto* axis = new QValueAxis(chart);
    axis->setTitleText(title);
    axis->setRange(low, high);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axis, alignment);
    return axis;
}

// The view is parented to the given widget and draws without antialiasing; the chart gets
// four-pixel margins and a square background.
QChartView* viewOf(QChart* chart, QWidget* parent)
{
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing, false);
    return view;
}

} // namespace

HandPlotView::HandPlotView(QWidget* parent) : QWidget(parent)
{
    m_fingerChart = new QChart;
    m_fingerChart->setTheme(QChart::ChartThemeDark);
    m_fingerChart->setTitle(QStringLiteral("手指角度 (°)"));
    m_fingerChart->legend()->setAlignment(Qt::AlignRight);
    // The live window is kWindowMs / 1000 = 30 s wide, and seven ticks cut it into six steps of 5
    // s.
    m_fingerTime = addAxis(m_fingerChart, Qt::AlignBottom, QStringLiteral("时间 (s)"), 0, kWindowMs / 1000);
    m_fingerTime->setTickCount(7);
    QValueAxis* angle = addAxis(m_fingerChart, Qt::AlignLeft, QString(), 0, FingerData::kMaxAngle);
    angle->setTickCount(7);
    // kFingerColours and PoseFields::kJoints are both indexed by i, so each needs at least
    // m_fingers.size() entries.
    for (std::size_t i = 0; i < m_fingers.size(); ++i) {
        auto* series = new QLineSeries(m_fingerChart);
        series->setName(QString::fromUtf8(PoseFields::kJoints[i].label));
        series->setPen(QPen(kFingerColours[i], 1.5));
        // Drawn as one path per series: what keeps a frame cheap.
        series->setUseOpenGL(false);
        m_fingerChart->addSeries(series);
        series->attachAxis(m_fingerTime);
        series->attachAxis(angle);
        m_fingers[i] = series;
    }
    // The replay mark is a two-point series on the same axes, so it moves and scales with the
    // angles. It stays hidden until setMark() places it, and its legend entry is hidden so the
    // legend lists only the fingers.
    m_mark = new QLineSeries(m_fingerChart);
    m_mark->setName(QStringLiteral("回放"));
    m_mark->setPen(QPen(QColor(0xff, 0xff, 0xff, 0xb0), 1, Qt::DashLine));
    m_fingerChart->addSeries(m_mark);
    m_mark->attachAxis(m_fingerTime);
    m_mark->attachAxis(angle);
    m_mark->setVisible(false);
    m_fingerChart->legend()->markers(m_mark).value(0)->setVisible(false);

    m_roundTripChart = new QChart;
    m_roundTripChart->setTheme(QChart::ChartThemeDark);
    m_roundTripChart->setTitle(QStringLiteral("链路往返 (ms，中位数)"));
    m_roundTripChart->legend()->hide();
    m_roundTripTime = addAxis(m_roundTripChart, Qt::AlignBottom, QString(), 0, kWindowMs / 1000);
    m_roundTripTime->setTickCount(7);
    // This starting range of 0 to 5 ms lasts only until showLive() sets a range from the samples.
    m_roundTripAxis = addAxis(m_roundTripChart, Qt::AlignLeft, QString(), 0, 5);
    m_roundTripAxis->setTickCount(3);
    m_roundTripAxis->setLabelFormat(QStringLiteral("%.1f"));
    m_roundTrip = new QLineSeries(m_roundTripChart);
    m_roundTrip->setPen(QPen(QColor(0x40, 0xc0, 0xc0), 1.5));
    m_roundTripChart->addSeries(m_roundTrip);
    m_roundTrip->attachAxis(m_roundTripTime);
    m_roundTrip->attachAxis(m_roundTripAxis);

    // The finger chart takes five parts of the height and the round-trip chart two, and the
    // round-trip chart is never shorter than 150 pixels.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QChartView* fingers = viewOf(m_fingerChart, this);
    fingers->setObjectName(QStringLiteral("chartView_fingers"));
    m_roundTripView = viewOf(m_roundTripChart, this);
    m_roundTripView->setObjectName(QStringLiteral("chartView_roundTrip"));
    m_roundTripView->setMinimumHeight(150);
    layout->addWidget(fingers, 5);
    layout->addWidget(m_roundTripView, 2);
}

void HandPlotView::showLive(const HandSampleRing& ring)
{
    const std::size_t first = ring.firstWithin(kWindowMs);
    const std::size_t count = ring.size() - first;
    // The window ends at the newest sample but never before kWindowMs, so it never starts below 0.
    // With a newest sample at 12000 ms it shows 0 to 30 s, and at 45000 ms it shows 15 to 45 s. An
    // empty ring shows 0 to 30 s.
    const double end = ring.latest() ? std::max(ring.latest()->timeMs, kWindowMs) : kWindowMs;
    // The range first: every series is mapped once, to the new one. Ticks every 5 s (a
    // recording shown before chose its own).
    m_fingerTime->setTickCount(7);
    m_fingerTime->setRange((end - kWindowMs) / 1000, end / 1000);
    m_roundTripTime->setRange((end - kWindowMs) / 1000, end / 1000);
    for (std::size_t joint = 0; joint < m_fingers.size(); ++joint) {
        // The same buffer is refilled for each joint, with times in seconds to match the axis.
        m_points.resize(static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const HandSample& sample = ring.at(first + i);
            m_points[static_cast<int>(i)] = QPointF(sample.timeMs / 1000, sample.degrees[joint]);
        }
        m_fingers[joint]->replace(m_points);
    }
    // Starting at 1 keeps the axis at least 0 to 2 (ceil of 1.2). A highest value of 3.4 ms gives
    // ceil(4.08) = 5. Samples with a negative round trip are left out of both the line and the
    // scale.
    double highest = 1;
    m_points.resize(0);
    for (std::size_t i = 0; i < count; ++i) {
        const HandSample& sample = ring.at(first + i);
        if (sample.roundTripMs >= 0) {
            m_points.append(QPointF(sample.timeMs / 1000, sample.roundTripMs));
            highest = std::max(highest, sample.roundTripMs);
        }
    }
    m_roundTrip->replace(m_points);
    // Whole steps, so the scale does not flicker with every sample.
    m_roundTripAxis->setRange(0, std::ceil(highest * 1.2));
    m_roundTripView->setVisible(true);
}

void HandPlotView::showRecording(const SZtRobotHandRecording& recording, int handIndex)
{
    const std::size_t rows = recording.rows.size();
    // The stride is the row count divided by kMaxDrawnPoints, rounded up, and at least 1. With
    // 7000 rows the stride is 3, which draws rows 0, 3, ..., 6999, or 2334 points. The last row is
    // drawn only when its index is a multiple of the stride.
    const std::size_t stride = std::max<std::size_t>(1, (rows + kMaxDrawnPoints - 1) / kMaxDrawnPoints);
    const double end = rows ? recording.rows.back().timeMs / 1000 : 1;
    // The floor of 0.001 s keeps the range from having zero width for an empty or instant
    // recording. applyNiceNumbers() then rounds the ends and the tick count, which is why
    // showLive() resets the count to 7.
    m_fingerTime->setRange(0, std::max(end, 0.001));
    m_fingerTime->applyNiceNumbers();
    for (std::size_t joint = 0; joint < m_fingers.size(); ++joint) {
        m_points.resize(0);
        for (std::size_t row = 0; row < rows; row += stride)
            m_points.append(
                QPointF(recording.rows[row].timeMs / 1000, recording.Angles(row, handIndex)[joint]));
        m_fingers[joint]->replace(m_points);
    }
    m_roundTrip->clear();
    // A recording has no round trip of its own.
    m_roundTripView->setVisible(false);
    setMark(-1);
}

void HandPlotView::setMark(double timeMs)
{
    // The vertical line spans 0 to m_markTop (180) on the angle axis, at the given time in
    // seconds.
    if (timeMs < 0) {
        m_mark->setVisible(false);
        return;
    }
    m_mark->replace(QVector<QPointF>{QPointF(timeMs / 1000, 0), QPointF(timeMs / 1000, m_markTop)});
    m_mark->setVisible(true);
}
