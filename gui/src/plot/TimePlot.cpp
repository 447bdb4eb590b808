// TimePlot: a few lines of values over time, painted directly with QPainter.
#include "TimePlot.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The background is a vertical gradient from the top colour to the bottom one; the grid and mark
// colours are partly transparent (alpha 0xb0).
const QColor kBackgroundTop(0x2e, 0x30, 0x3a);
const QColor kBackgroundBottom(0x12, 0x12, 0x18);
const QColor kText(0xff, 0xff, 0xff);
const QColor kGrid(0x86, 0x87, 0x8c, 0xb0);
const QColor kAxisLine(0xc0, 0xc0, 0xc0);
const QColor kMarkColour(0xff, 0xff, 0xff, 0xb0);
// A line's width in pixels of the screen, made of one-pixel lines side by side: the
// rasteriser draws those on its fast path, where a wider pen would be stroked into an outline
// (angles and joins for every segment), several times the cost.
constexpr double kLineWidth = 2;
// Tick labels never ask for more ticks than this, whatever the range.
constexpr int kMaxTicks = 100;
// Mapped points are kept this many plot sizes around the plot: far enough that the clipped
// line looks the same, near enough for the rasteriser's fixed-point numbers.
constexpr double kMappedReach = 4;

// A span of two values; once passed through usable, low is below high.
struct SRange
{
    double low;
    double high;
};

// A usable range: finite, ordered and of some width (a single value gets a unit around it).
SRange usable(double low, double high)
{
    // Any non-finite end gives 0 to 1. A single value gets at least 0.5 on each side or 5 % of
    // itself: 5 gives 4.5 to 5.5, and 200 gives 190 to 210.
    if (!std::isfinite(low) || !std::isfinite(high))
        return {0, 1};
    if (low > high)
        std::swap(low, high);
    if (high == low) {
        const double half = std::max(0.5, std::abs(low) * 0.05);
        return {low - half, high + half};
    }
    return {low, high};
}

// low must not exceed high; e.g. 12 in 0 to 10 gives 10.
double clampedTo(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// 1, 2 or 5 times a power of ten, near (high - low) / wanted.
double niceStep(double low, double high, int wanted)
{
    // Halves first, so that the width of a range as wide as the doubles go stays finite.
    const double raw = (high / 2 - low / 2) / std::max(1, wanted) * 2;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    // 0 to 100 asking for 5: raw 20, magnitude 10, normal 2, factor 2, step 20; a raw of 35 gives
    // normal 3.5 and step 50; a normal of 7 or more goes up to the next power of ten.
    const double factor = normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10;
    return factor * magnitude;
}

// A tick's value with as many digits as tell ticks a step apart on an axis reaching magnitude.
QString label(double value, double step, double magnitude)
{
    // stepDigit is the step's power of ten, and 1e-9 keeps exact powers such as 0.1 from dropping
    // a digit: step 0.05 gives -2 and two decimals, step 20 gives 1 and none; tiny steps or axes
    // reaching 1e9 switch to 'g' with digits from the magnitude down to the step, 1 to 17.
    const double stepDigit = std::floor(std::log10(step) + 1e-9);
    if (stepDigit < -6 || magnitude >= 1e9) {
        const double digits = std::floor(std::log10(magnitude)) - stepDigit + 1;
        return QString::number(value, 'g', static_cast<int>(clampedTo(digits, 1, 17)));
    }
    return QString::number(value, 'f', static_cast<int>(std::max(0.0, -stepDigit)));
}

} // namespace

TimePlot::TimePlot(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    // paintEvent fills the whole rect itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 120);
}

// Each setter only stores and schedules a repaint; ranges are not checked here, frame() makes them
// usable when drawing.
void TimePlot::setTimeAxis(double low, double high)
{
    m_time.low = low;
    m_time.high = high;
    update();
}

void TimePlot::setTimeTitle(const QString& title)
{
    m_time.title = title;
    update();
}

void TimePlot::setValueAxis(double low, double high, double tickStep)
{
    m_value.low = low;
    m_value.high = high;
    m_value.tickStep = tickStep;
    update();
}

int TimePlot::addSeries(const QString& name, const QColor& colour)
{
    m_series.append({name, colour, {}});
    update();
    // The new series starts with no points; its index is what callers use to refer to it.
    return m_series.size() - 1;
}

void TimePlot::setLegendVisible(bool visible)
{
    m_legendVisible = visible;
    update();
}

void TimePlot::setMark(double time)
{
    m_mark = time;
    update();
}

TimePlot::STicks TimePlot::niceTicks(double low, double high, int wanted)
{
    STicks ticks;
    // Non-finite ends give no ticks at all.
    if (!std::isfinite(low) || !std::isfinite(high))
        return ticks;
    const SRange range = usable(low, high);
    const double step = niceStep(range.low, range.high, wanted);
    // A range too narrow for log10 can make the step zero or NaN; then there are no ticks.
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // From whole multiples of the step: no error adds up from tick to tick.
    const double first = std::ceil(range.low / step - 1e-9);
    const double magnitude = std::max(std::abs(range.low), std::abs(range.high));
    for (int k = 0; k < kMaxTicks; ++k) {
        double value = (first + k) * step;
        if (value > range.high + step * 1e-9)
            break;
        // A value too close to the previous to be told apart in doubles is left out.
        if (!ticks.values.isEmpty() && !(value > ticks.values.back()))
            continue;
        if (std::abs(value) < step * 1e-9)
            value = 0; // never "-0"
        ticks.values.append(value);
        ticks.labels.append(label(value, step, magnitude));
    }
    return ticks;
}

QPair<double, double> TimePlot::niceRange(double low, double high, int wanted)
{
    // Non-finite ends come back as given; otherwise the range is widened to whole steps, e.g. 3 to
    // 97 asking for 5 gives 0 to 100.
    if (!std::isfinite(low) || !std::isfinite(high))
        return {low, high};
    const SRange range = usable(low, high);
    const double step = niceStep(range.low, range.high, wanted);
    if (!(step > 0) || !std::isfinite(step))
        return {range.low, range.high};
    return {std::floor(range.low / step + 1e-9) * step, std::ceil(range.high / step - 1e-9) * step};
}

void TimePlot::thinToColumns(const QVector<QPointF>& points, double low, double high, int columns,
                             QVector<QPointF>* out)
{
    // Keeps at most two points per column, the lowest and the highest, so the drawn line keeps its
    // vertical reach. Columns split low to high evenly; points outside go to the first or last
    // column, and non-finite points are dropped. With one column or an unusable range, everything
    // shares one column and only two points survive.
    out->resize(0);
    const SRange range = usable(low, high);
    const bool ranged = columns > 1 && std::isfinite(range.high - range.low) && range.high > range.low;
    const double perColumn = ranged ? columns / (range.high - range.low) : 0;
    int column = -1;
    int lowest = -1;
    int highest = -1;
    auto flush = [&] {
        // No point has been seen in the current column yet.
        if (lowest < 0)
            return;
        // The earlier index goes first, so the points keep their original order.
        out->append(points[std::min(lowest, highest)]);
        if (lowest != highest)
            out->append(points[std::max(lowest, highest)]);
    };
    for (int i = 0; i < points.size(); ++i) {
        const QPointF& point = points[i];
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        const int at =
            ranged
                ? static_cast<int>(clampedTo(std::floor((point.x() - range.low) * perColumn), 0, columns - 1))
                : 0;
        // Columns are taken as points come: points not ordered by time start the same column again
        // each time it recurs.
        if (at != column) {
            flush();
            column = at;
            lowest = highest = i;
        } else if (point.y() < points[lowest].y()) {
            lowest = i;
        } else if (point.y() > points[highest].y()) {
            highest = i;
        }
    }
    flush();
}

TimePlot::SFrame TimePlot::frame() const
{
    // The layout is computed from the font and the widget's size on every call, by paintEvent and
    // by plotArea; nothing is cached.
    SFrame frame;
    const QFontMetrics metrics(font());
    frame.line = metrics.height();
    frame.pad = std::max(4, frame.line / 3);
    frame.tick = std::max(3, frame.line / 4);
    const int line = frame.line;
    const int pad = frame.pad;
    const int tick = frame.tick;

    // The margins from the outside in: title, time labels and title, value labels, legend.
    const int top = pad + (m_title.isEmpty() ? line / 2 : line + pad);
    // The bottom margin holds the tick marks, one line of time labels and, when set, a line for
    // the time title.
    const int bottom = height() - pad - (m_time.title.isEmpty() ? 0 : line) - line - tick;
    const SRange timeRange = usable(m_time.low, m_time.high);
    const SRange valueRange = usable(m_value.low, m_value.high);
    frame.timeLow = timeRange.low;
    frame.timeHigh = timeRange.high;
    frame.valueLow = valueRange.low;
    frame.valueHigh = valueRange.high;
    const int plotHeight = std::max(1, bottom - top);
    const double step = m_value.tickStep;
    // A tick step given to setValueAxis is used as given; otherwise about one tick per one and a
    // half lines of height is asked for, e.g. 300 px with a 15 px line asks for 13.
    if (step > 0 && std::isfinite(valueRange.low) && std::isfinite(valueRange.high)) {
        const double first = std::ceil(valueRange.low / step - 1e-9);
        const double magnitude = std::max(std::abs(valueRange.low), std::abs(valueRange.high));
        for (int k = 0; k < kMaxTicks; ++k) {
            const double value = (first + k) * step;
            if (value > valueRange.high + step * 1e-9)
                break;
            frame.valueTicks.values.append(value);
            frame.valueTicks.labels.append(label(value, step, magnitude));
        }
    } else {
        frame.valueTicks =
            niceTicks(valueRange.low, valueRange.high, std::max(2, plotHeight * 2 / (3 * line)));
    }
    // The left margin grows to fit the widest value label.
    for (const QString& text : frame.valueTicks.labels)
        frame.labelWidth = std::max(frame.labelWidth, metrics.horizontalAdvance(text));
    const int left = pad + frame.labelWidth + tick + pad / 2;
    frame.marker = line * 2 / 3;
    // Only named series widen the legend, each by its marker, a pad and its name.
    if (m_legendVisible) {
        for (const SSeries& series : m_series) {
            if (!series.name.isEmpty())
                frame.legendWidth =
                    std::max(frame.legendWidth, frame.marker + pad + metrics.horizontalAdvance(series.name));
        }
    }
    // Room for half of the last time label when there is no legend.
    const int right =
        width() - (frame.legendWidth > 0 ? frame.legendWidth + 3 * pad
                                         : pad + metrics.horizontalAdvance(QStringLiteral("000")) / 2);
    frame.plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
    // Time ticks ask for about one per six lines of plot width, at least 2, e.g. 600 px with a 15
    // px line asks for 6.
    frame.timeTicks = niceTicks(timeRange.low, timeRange.high, std::max(2, frame.plot.width() / (6 * line)));
    return frame;
}

QRect TimePlot::plotArea() const
{
    return frame().plot;
}

void TimePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, kBackgroundTop);
    background.setColorAt(1, kBackgroundBottom);
    painter.fillRect(rect(), background);

    const SFrame frame = this->frame();
    const QRect& plot = frame.plot;
    const int line = frame.line;
    const int pad = frame.pad;
    const int tick = frame.tick;
    const STicks& valueTicks = frame.valueTicks;
    const STicks& timeTicks = frame.timeTicks;
    const SRange timeRange{frame.timeLow, frame.timeHigh};
    const SRange valueRange{frame.valueLow, frame.valueHigh};
    const QFont labelFont = font();
    QFont axisTitleFont = labelFont;
    axisTitleFont.setBold(true);

    // usable keeps both ranges wider than zero, so neither scale divides by zero.
    const double xScale = plot.width() / (timeRange.high - timeRange.low);
    const double yScale = plot.height() / (valueRange.high - valueRange.low);
    // Points far outside the plot are clamped to a few plot sizes away, as kMappedReach sets.
    auto xOf = [&](double time) {
        return clampedTo(plot.left() + (time - timeRange.low) * xScale,
                         plot.left() - kMappedReach * plot.width(),
                         plot.right() + kMappedReach * plot.width());
    };
    auto yOf = [&](double value) {
        return clampedTo(plot.bottom() - (value - valueRange.low) * yScale,
                         plot.top() - kMappedReach * plot.height(),
                         plot.bottom() + kMappedReach * plot.height());
    };

    // Title, grid, labels.
    painter.setPen(kText);
    if (!m_title.isEmpty())
        painter.drawText(QRect(0, pad, width(), line), Qt::AlignCenter, m_title);
    painter.setPen(QPen(kGrid, 0));
    for (double value : valueTicks.values)
        painter.drawLine(QPointF(plot.left(), yOf(value)), QPointF(plot.right(), yOf(value)));
    for (double time : timeTicks.values)
        painter.drawLine(QPointF(xOf(time), plot.top()), QPointF(xOf(time), plot.bottom()));
    painter.setPen(QPen(kAxisLine, 0));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.setPen(kText);
    for (int i = 0; i < valueTicks.values.size(); ++i) {
        const double y = yOf(valueTicks.values[i]);
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        // Value labels are right-aligned in the column of the widest label, centred on their tick.
        painter.drawText(QRectF(pad, y - line / 2.0, frame.labelWidth, line),
                         Qt::AlignRight | Qt::AlignVCenter, valueTicks.labels[i]);
    }
    for (int i = 0; i < timeTicks.values.size(); ++i) {
        const double x = xOf(timeTicks.values[i]);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        // Time labels are centred on their tick in a rect 100 lines wide, so long labels are not
        // cut.
        painter.drawText(QRectF(x - 50 * line, plot.bottom() + tick, 100 * line, line),
                         Qt::AlignHCenter | Qt::AlignTop, timeTicks.labels[i]);
    }
    if (!m_time.title.isEmpty()) {
        painter.setFont(axisTitleFont);
        painter.drawText(QRect(plot.left(), plot.bottom() + tick + line, plot.width(), line), Qt::AlignCenter,
                         m_time.title);
        painter.setFont(labelFont);
    }

    // The lines, one polyline each, clipped to the plot.
    painter.save();
    // The clip reaches one pixel above, right of and below the plot, so strokes on the top and
    // bottom edges and passes shifted right or down stay visible.
    painter.setClipRect(plot.adjusted(0, -1, 1, 1));
    const double scale = devicePixelRatioF();
    // The columns are device pixels; a series is thinned only when it has more than two points per
    // column, as thinning keeps at most two.
    const int columns = std::max(1, static_cast<int>(plot.width() * scale));
    // Shifted right, then down, a device pixel at a time: as thick whichever way a line goes.
    const int width = std::max(1, static_cast<int>(std::lround(kLineWidth * scale)));
    const double offset = 1 / scale;
    for (const SSeries& series : m_series) {
        const QVector<QPointF>* source = &series.points;
        if (series.points.size() > 2 * columns) {
            thinToColumns(series.points, timeRange.low, timeRange.high, columns, &m_thinned);
            source = &m_thinned;
        }
        // m_mapped and m_thinned are members reused for every series and paint, so their storage
        // is kept between them.
        m_mapped.resize(0);
        for (const QPointF& point : *source) {
            if (std::isfinite(point.x()) && std::isfinite(point.y()))
                m_mapped.append(QPointF(xOf(point.x()), yOf(point.y())));
        }
        if (m_mapped.isEmpty())
            continue;
        // A lone point becomes a square of side kLineWidth + 1, that is 3 pixels.
        if (m_mapped.size() == 1) {
            const double half = kLineWidth / 2 + 0.5;
            painter.fillRect(QRectF(m_mapped.front() - QPointF(half, half), QSizeF(2 * half, 2 * half)),
                             series.colour);
            continue;
        }
        painter.setPen(QPen(series.colour, 0)); // one device pixel at any scale
        // At scale 1 the width is 2, giving three passes: unshifted, one pixel right and one down;
        // at scale 2 it is 4 with half-pixel offsets, giving seven passes.
        for (int pass = 0; pass < 2 * width - 1; ++pass) {
            const QPointF shift =
                pass < width ? QPointF(pass * offset, 0) : QPointF(0, (pass - width + 1) * offset);
            painter.translate(shift);
            painter.drawPolyline(m_mapped.constData(), m_mapped.size());
            painter.translate(-shift);
        }
    }
    // The mark is drawn only inside the time range, as a dashed vertical line within the same
    // clip.
    if (std::isfinite(m_mark) && m_mark >= timeRange.low && m_mark <= timeRange.high) {
        painter.setPen(QPen(kMarkColour, 1, Qt::DashLine));
        painter.drawLine(QPointF(xOf(m_mark), plot.top()), QPointF(xOf(m_mark), plot.bottom()));
    }
    painter.restore();

    // The legend at the right, from the plot's top.
    if (frame.legendWidth > 0) {
        // Legend entries stack downward from the plot's top, one line plus a pad apart; unnamed
        // series are skipped.
        int y = plot.top() + pad;
        const int x = plot.right() + 2 * pad;
        for (const SSeries& series : m_series) {
            if (series.name.isEmpty())
                continue;
            painter.fillRect(QRect(x, y + (line - frame.marker) / 2, frame.marker, frame.marker),
                             series.colour);
            painter.setPen(kText);
            painter.drawText(QRect(x + frame.marker + pad, y, frame.legendWidth, line),
                             Qt::AlignLeft | Qt::AlignVCenter, series.name);
            y += line + pad;
        }
    }
}
