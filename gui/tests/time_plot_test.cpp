// The plot widget on its own: its ticks, its thinning of many points and what it paints,
// rendered into an image on the offscreen platform.
#include "plot/TimePlot.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Paints the plot at its current size into a new image that is first filled with black. Any pixel
// the plot leaves untouched therefore reads as opaque black and never equals a series colour.
QImage rendered(TimePlot& plot)
{
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    plot.render(&painter);
    return image;
}

// The rows of column x whose pixel has the colour.
QVector<int> rowsOfColour(const QImage& image, int x, const QColor& colour)
{
    // Scans the column from top to bottom, so the rows come out in ascending order. The colour
    // must match exactly, so pixels of any other shade, such as blended edge pixels, are not
    // counted.
    QVector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour)
            rows.append(y);
    }
    return rows;
}

} // namespace

// Each private slot is a QtTest test function. A slot ending in _data fills a table, and its
// partner runs once for each row of that table.
class TimePlotTest : public QObject
{
    Q_OBJECT

  private slots:
    void niceTicksAreRoundAndInRange_data();
    void niceTicksAreRoundAndInRange();
    void niceRangeEndsOnRoundNumbers();
    void thinningKeepsEachColumnsExtremes();
    void paintsWhatever_data();
    void paintsWhatever();
    void drawsTheSeriesWhereItsValuesAre();
};

void TimePlotTest::niceTicksAreRoundAndInRange_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("wanted");
    // The expected ticks, or empty to check only the rules every tick list keeps.
    QTest::addColumn<QStringList>("labels");
    // The range 0..30 with 7 ticks wanted gives a step of 5, which yields seven ticks from 0 to
    // 30, both ends included.
    QTest::newRow("live 30 s") << 0.0 << 30.0 << 7 << QStringList{"0", "5", "10", "15", "20", "25", "30"};
    // Only multiples of the step that lie inside 12.3..42.3 are kept. The first is 15, and the
    // last is 40 because 45 lies past 42.3, which leaves six ticks.
    QTest::newRow("live, later") << 12.3 << 42.3 << 7 << QStringList{"15", "20", "25", "30", "35", "40"};
    QTest::newRow("angles") << 0.0 << 180.0 << 4 << QStringList{"0", "50", "100", "150"};
    QTest::newRow("round trip") << 0.0 << 3.0 << 4 << QStringList{"0", "1", "2", "3"};
    // The labels carry as many decimals as the step needs. A step of 0.0002 shows four decimals,
    // so the top end prints as "0.0010".
    QTest::newRow("a millisecond") << 0.0 << 0.001 << 5
                                   << QStringList{"0.0000", "0.0002", "0.0004", "0.0006", "0.0008", "0.0010"};
    // Swapped bounds must give exactly the same ticks as the 0..30 row.
    QTest::newRow("reversed") << 30.0 << 0.0 << 7 << QStringList{"0", "5", "10", "15", "20", "25", "30"};
    QTest::newRow("negative") << -7.0 << -1.0 << 6 << QStringList{"-7", "-6", "-5", "-4", "-3", "-2", "-1"};
    QTest::newRow("across zero") << -0.3 << 0.3 << 3 << QStringList{"-0.2", "0.0", "0.2"};
    // Rows with an empty label list are checked only against the general rules in the test body.
    QTest::newRow("one value") << 5.0 << 5.0 << 5 << QStringList();
    QTest::newRow("zero width at zero") << 0.0 << 0.0 << 4 << QStringList();
    // The width 1e308 - (-1e308) = 2e308 is beyond the largest double, so any code that works with
    // the raw width has to stay finite.
    QTest::newRow("huge") << -1e308 << 1e308 << 6 << QStringList();
    QTest::newRow("tiny") << 1e-300 << 3e-300 << 6 << QStringList();
    // A width of 1 at the magnitude 1e15 is close to the limit of double precision. The ticks must
    // still rise strictly and carry distinct labels.
    QTest::newRow("far from zero") << 1e15 << 1e15 + 1 << 6 << QStringList();
    // Asking for one tick, or for none, still yields both ends of the range.
    QTest::newRow("one wanted") << 0.0 << 10.0 << 1 << QStringList{"0", "10"};
    QTest::newRow("none wanted") << 0.0 << 10.0 << 0 << QStringList{"0", "10"};
}

void TimePlotTest::niceTicksAreRoundAndInRange()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, wanted);
    QFETCH(QStringList, labels);
    const TimePlot::STicks ticks = TimePlot::niceTicks(low, high, wanted);
    if (!labels.isEmpty())
        QCOMPARE(ticks.labels, labels);
    QVERIFY(ticks.values.size() >= 1);
    // Caps the count at 2*max(wanted, 1)+1. That allows 15 ticks when 7 are wanted, and 3 when 0
    // are wanted.
    QVERIFY(ticks.values.size() <= 2 * std::max(wanted, 1) + 1);
    QCOMPARE(ticks.labels.size(), ticks.values.size());
    const double lowest = std::min(low, high);
    const double highest = std::max(low, high);
    for (int i = 0; i < ticks.values.size(); ++i) {
        QVERIFY(std::isfinite(ticks.values[i]));
        if (i > 0) {
            QVERIFY(ticks.values[i] > ticks.values[i - 1]);
            QVERIFY2(ticks.labels[i] != ticks.labels[i - 1], qPrintable(ticks.labels[i]));
        }
        // A label may start with "-0" only when its value is negative, as "-0.2" does at -0.2. A
        // zero printed as "-0.0" fails this check.
        QVERIFY2(!ticks.labels[i].startsWith(QLatin1String("-0")) || ticks.values[i] < 0,
                 qPrintable(ticks.labels[i]));
        // Ranges of no width skip this bound and are checked by the block at the end instead.
        if (lowest < highest) {
            // Each end is halved before subtracting, so the width stays finite. For the "huge"
            // row, 1e308/2 + 1e308/2 = 1e308, which makes the slack 1e299, half a billionth of the
            // true width.
            const double slack = (highest / 2 - lowest / 2) * 1e-9;
            QVERIFY(ticks.values[i] >= lowest - slack && ticks.values[i] <= highest + slack);
        }
    }
    // A single value is widened around itself and keeps a tick there.
    if (lowest == highest) {
        // Uses an absolute tolerance of 1e-9 to find a tick at the single value.
        QVERIFY(std::any_of(ticks.values.begin(), ticks.values.end(),
                            [&](double value) { return std::abs(value - lowest) < 1e-9; }));
    }
}

void TimePlotTest::niceRangeEndsOnRoundNumbers()
{
    struct SCase
    {
        double high;
        double wantedHigh;
    };
    // With 8 ticks wanted, the upper end is rounded up to the next round number: 37.3 becomes 40
    // and 3599.95 becomes 4000. The values 4 and 0.6 are already round and stay as they are, and
    // the lower end 0 stays 0.
    for (const SCase& c : {SCase{4.0, 4.0}, SCase{37.3, 40.0}, SCase{0.6, 0.6}, SCase{3599.95, 4000.0}}) {
        const QPair<double, double> range = TimePlot::niceRange(0, c.high, 8);
        QCOMPARE(range.first, 0.0);
        // The end is compared within a tolerance rather than exactly, because it is computed from
        // a step.
        QVERIFY2(std::abs(range.second - c.wantedHigh) < 1e-9, qPrintable(QString::number(range.second)));
    }
    // Not finite: left as it is, for the caller to see, and no ticks.
    QVERIFY(std::isnan(TimePlot::niceRange(0, kNaN, 8).second));
    // A NaN bound, or an infinite bound on either side, gives no ticks at all. Every finite row
    // above gives at least one.
    QVERIFY(TimePlot::niceTicks(kNaN, 1, 5).values.isEmpty());
    QVERIFY(TimePlot::niceTicks(0, kInf, 5).values.isEmpty());
    QVERIFY(TimePlot::niceTicks(-kInf, kInf, 5).values.isEmpty());
}

void TimePlotTest::thinningKeepsEachColumnsExtremes()
{
    // 10 s at 10 kHz, flat at 90 but for one high and one low sample and a few broken ones.
    QVector<QPointF> points;
    for (int i = 0; i < 100000; ++i)
        points.append(QPointF(i * 1e-4, 90));
    // Sample 54321 lies at 5.4321 s, in column 217 (5.4321/0.025 = 217.28). It is the only 179
    // among the 250 samples of that column.
    points[54321].setY(179);
    points[77777].setY(1);
    points[100].setY(kNaN);
    points[200].setX(kInf);
    QVector<QPointF> thinned;
    constexpr int kColumns = 400;
    // Thins 100000 samples over 0..10 s into 400 columns. Each column spans 0.025 s and so holds
    // 250 samples taken 1e-4 s apart.
    TimePlot::thinToColumns(points, 0, 10, kColumns, &thinned);
    // The output has at most two points per column, its low and its high. It has at least one per
    // column, because every column still holds finite samples.
    QVERIFY(thinned.size() <= 2 * kColumns);
    QVERIFY(thinned.size() >= kColumns);
    double highest = -kInf;
    double lowest = kInf;
    for (int i = 0; i < thinned.size(); ++i) {
        QVERIFY(std::isfinite(thinned[i].x()) && std::isfinite(thinned[i].y()));
        if (i > 0)
            QVERIFY(thinned[i].x() >= thinned[i - 1].x());
        highest = std::max(highest, thinned[i].y());
        lowest = std::min(lowest, thinned[i].y());
    }
    QCOMPARE(highest, 179.0);
    QCOMPARE(lowest, 1.0);
    // The spike survives as the exact input point, with both its time and its value, not as a
    // moved copy. The first input point also comes out first.
    QVERIFY(thinned.contains(points[54321]));
    QCOMPARE(thinned.front(), points[0]);

    // A point per column at most: all kept.
    QVector<QPointF> sparse;
    // 50 points lie 0.2 s apart, from 0 to 9.8 s, so each falls in its own 0.025 s column. The
    // output must therefore equal the input point for point.
    for (int i = 0; i < 50; ++i)
        sparse.append(QPointF(i * 0.2, i % 7));
    TimePlot::thinToColumns(sparse, 0, 10, kColumns, &thinned);
    QCOMPARE(thinned, sparse);
    // A range of no width is widened; the points beyond it still show their extremes.
    TimePlot::thinToColumns(points, 3, 3, kColumns, &thinned);
    QVERIFY(thinned.size() <= 2 * kColumns);
    QVERIFY(thinned.contains(points[54321]));
    QVERIFY(thinned.contains(points[77777]));
    // An empty input must leave the output empty, even though the vector still held the previous
    // result.
    TimePlot::thinToColumns({}, 0, 10, kColumns, &thinned);
    QVERIFY(thinned.isEmpty());
}

void TimePlotTest::paintsWhatever_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<double>("timeLow");
    QTest::addColumn<double>("timeHigh");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no points") << QVector<QPointF>() << 0.0 << 30.0 << QSize(400, 300);
    QTest::newRow("one point") << QVector<QPointF>{{3, 40}} << 0.0 << 30.0 << QSize(400, 300);
    QTest::newRow("broken points")
        << QVector<QPointF>{{kNaN, 1}, {1, kInf}, {2, -kInf}, {kInf, kNaN}, {5, 50}} << 0.0 << 30.0
        << QSize(400, 300);
    // Points at ±1e300 lie far outside both axes, so their pixel positions would be far beyond any
    // int.
    QTest::newRow("far outside") << QVector<QPointF>{{-1e300, 1e300}, {1e300, -1e300}, {4, 4}} << 0.0 << 30.0
                                 << QSize(400, 300);
    QTest::newRow("time of no width") << QVector<QPointF>{{2, 20}, {2, 30}} << 2.0 << 2.0 << QSize(400, 300);
    QTest::newRow("time reversed") << QVector<QPointF>{{2, 20}, {8, 30}} << 10.0 << 0.0 << QSize(400, 300);
    QTest::newRow("time not finite") << QVector<QPointF>{{2, 20}} << -kInf << kNaN << QSize(400, 300);
    QTest::newRow("smaller than its margins")
        << QVector<QPointF>{{2, 20}, {8, 30}} << 0.0 << 10.0 << QSize(12, 9);
}

void TimePlotTest::paintsWhatever()
{
    // Passing only requires that painting returns and that the image has the requested size.
    // Whatever is drawn is not inspected.
    QFETCH(QVector<QPointF>, points);
    QFETCH(double, timeLow);
    QFETCH(double, timeHigh);
    QFETCH(QSize, size);
    TimePlot plot(QStringLiteral("标题"));
    plot.setMinimumSize(1, 1);
    plot.resize(size);
    plot.setTimeAxis(timeLow, timeHigh);
    plot.setValueAxis(0, 180, 30);
    const int series = plot.addSeries(QStringLiteral("一"), Qt::green);
    plot.addSeries(QStringLiteral("空"), Qt::red);
    // pointsToFill returns a reference into the plot's own storage. pointsChanged is called only
    // after the points are written.
    plot.pointsToFill(series) = points;
    plot.pointsChanged();
    // The mark is set after the points, on a plot whose second series stays empty.
    plot.setMark(1);
    const QImage image = rendered(plot);
    QCOMPARE(image.size(), size);
}

void TimePlotTest::drawsTheSeriesWhereItsValuesAre()
{
    // The colours are pure, because rowsOfColour matches them exactly.
    const QColor flatColour(0x00, 0xff, 0x00);
    const QColor spikeColour(0xff, 0x00, 0xff);
    TimePlot plot(QStringLiteral("手指角度 (°)"));
    plot.setTimeTitle(QStringLiteral("时间 (s)"));
    plot.resize(600, 400);
    plot.setTimeAxis(0, 10);
    plot.setValueAxis(0, 100);
    const int flat = plot.addSeries(QStringLiteral("平"), flatColour);
    const int spiky = plot.addSeries(QStringLiteral("尖"), spikeColour);
    plot.pointsToFill(flat) = {{0, 25}, {10, 25}};
    // Far more points than pixel columns, low but for one sample at 5 s.
    QVector<QPointF>& many = plot.pointsToFill(spiky);
    // The loop runs from 0 to 100000 inclusive, which gives 100001 samples from 0 to 10 s. Only i
    // = 50000, at 5 s, holds 95.
    for (int i = 0; i <= 100000; ++i)
        many.append(QPointF(i * 1e-4, i == 50000 ? 95 : 5));
    plot.pointsChanged();

    const QRect area = plot.plotArea();
    QVERIFY(area.width() > 300 && area.height() > 200);
    QVERIFY(QRect(QPoint(0, 0), plot.size()).contains(area));
    const QImage image = rendered(plot);
    // Maps a value on the 0..100 axis to a row. For a plot 300 pixels high with its bottom at row
    // 350, the value 25 lands at row 275.
    auto yOf = [&](double value) { return area.bottom() - value / 100 * area.height(); };

    // The flat line at a quarter of the height, across the plot.
    // (Not in the middle, where the spike crosses it.)
    for (int x : {area.left() + area.width() / 4, area.left() + area.width() * 3 / 8,
                  area.right() - area.width() / 4}) {
        const QVector<int> rows = rowsOfColour(image, x, flatColour);
        QVERIFY2(!rows.isEmpty(), qPrintable(QStringLiteral("column %1").arg(x)));
        for (int y : rows)
            QVERIFY2(std::abs(y - yOf(25)) <= 2, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
    }
    // The spike reaches its height at 5 s although only one sample in thousands has it.
    const int spikeX = area.left() + area.width() / 2;
    int highestRow = image.height();
    // Looks at five columns around the middle, because the spike may land a pixel or two to either
    // side.
    for (int x = spikeX - 2; x <= spikeX + 2; ++x) {
        for (int y : rowsOfColour(image, x, spikeColour))
            highestRow = std::min(highestRow, y);
    }
    QVERIFY2(std::abs(highestRow - yOf(95)) <= 2, qPrintable(QString::number(highestRow)));
    // Nothing of the lines outside the plot but the legend's markers (at its right).
    for (int y = 0; y < image.height(); ++y) {
        // Scans only the columns left of the plot area, which leaves out the legend on the right.
        for (int x = 0; x < area.left() - 1; ++x)
            QVERIFY(image.pixelColor(x, y) != flatColour && image.pixelColor(x, y) != spikeColour);
    }
}

QTEST_MAIN(TimePlotTest)
#include "time_plot_test.moc"
