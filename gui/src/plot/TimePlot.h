// TimePlot: a few lines of values over time, painted directly with QPainter.
#pragma once

#include <QColor>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <QtNumeric>

// A titled plot of N series (x: time, y: value) on a dark background: a time axis and a value
// axis with ticks at round numbers, a grid, a legend of the named series at the right and an
// optional vertical dashed mark. Setting points only stores them and asks for a repaint; all
// the work is in paintEvent, once per shown frame, and costs what the visible points cost:
// each series is a polyline drawn with one-pixel pens (no outline is ever built); with more
// points than the plot has pixel columns, it is thinned to each column's lowest and highest
// value, so that a one-sample spike stays visible. Points that are not finite are left out.
// GUI thread only.
class TimePlot : public QWidget
{
    Q_OBJECT

  public:
    struct SAxis
    {
        double low = 0;
        double high = 1;
        QString title;
        // Distance between ticks; 0 chooses a round one for the axis' length in pixels.
        double tickStep = 0;
    };

    struct STicks
    {
        QVector<double> values;
        // One per value, as few digits as tell them apart.
        QStringList labels;
    };

    explicit TimePlot(const QString& title, QWidget* parent = nullptr);

    void setTimeAxis(double low, double high);
    void setTimeTitle(const QString& title);
    const SAxis& timeAxis() const { return m_time; }
    void setValueAxis(double low, double high, double tickStep = 0);
    const SAxis& valueAxis() const { return m_value; }

    // Returns the new series' index.
    int addSeries(const QString& name, const QColor& colour);
    int seriesCount() const { return m_series.size(); }
    QString seriesName(int series) const { return m_series.at(series).name; }
    QColor seriesColour(int series) const { return m_series.at(series).colour; }
    const QVector<QPointF>& points(int series) const { return m_series.at(series).points; }
    // The series' points to refill in place (its storage is kept between frames); call
    // pointsChanged() when done.
    QVector<QPointF>& pointsToFill(int series) { return m_series[series].points; }
    void pointsChanged() { update(); }

    // Where the lines are drawn, for the widget's present size and font.
    QRect plotArea() const;

    void setLegendVisible(bool visible);
    // A dashed vertical line at a time; NaN (or infinity) hides it.
    void setMark(double time);
    double mark() const { return m_mark; }

    // Ticks at round numbers (1, 2 or 5 times a power of ten) inside [low, high], about
    // wanted of them; none when the range is not finite. A range of zero width is widened.
    static STicks niceTicks(double low, double high, int wanted);
    // [low, high] widened to the round numbers niceTicks would choose around it.
    static QPair<double, double> niceRange(double low, double high, int wanted);
    // Points in time order reduced to at most two per column of [low, high] cut into columns:
    // each column's lowest and highest, in their order. Non-finite points are dropped; points
    // outside the range fall into the first or last column.
    static void thinToColumns(const QVector<QPointF>& points, double low, double high, int columns,
                              QVector<QPointF>* out);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct SSeries
    {
        QString name;
        QColor colour;
        QVector<QPointF> points;
    };

    // Where everything goes, from the size, the font and the axes.
    struct SFrame
    {
        QRect plot;
        STicks valueTicks;
        STicks timeTicks;
        double timeLow = 0;
        double timeHigh = 1;
        double valueLow = 0;
        double valueHigh = 1;
        int line = 0;
        int pad = 0;
        int tick = 0;
        int marker = 0;
        int labelWidth = 0;
        int legendWidth = 0;
    };
    SFrame frame() const;

    QString m_title;
    SAxis m_time;
    SAxis m_value;
    QVector<SSeries> m_series;
    bool m_legendVisible = true;
    double m_mark = qQNaN();
    // Reused between frames: no allocation once they have grown to the plot's width.
    QVector<QPointF> m_thinned;
    QVector<QPointF> m_mapped;
};
