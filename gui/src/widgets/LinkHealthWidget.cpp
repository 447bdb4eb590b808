// LinkHealthWidget: the link's health at the right of the status line.
#include "LinkHealthWidget.h"

#include <QMouseEvent>

namespace {

// Style sheet template for the label: %1 is the border colour and %2 the text colour, both filled
// in by refresh.
const char* const kStyle = "QLabel {    background: rgba(40, 40, 40, 0.9);    border: 1px solid %1;"
                           "    border-radius: 3px;    color: %2;    font-size: 11px;    padding: 2px 8px;}";

// One decimal below 10 ms and none from 10 up: 3.456 gives "3.5", 12.7 gives "13".
QString milliseconds(double value)
{
    return QString::number(value, 'f', value < 10.0 ? 1 : 0);
}

} // namespace

LinkHealthWidget::LinkHealthWidget(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("label_linkHealth"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("链路状态：点击查看详情"));
    // Fills the text and colours from the default health, so the label is never blank before the
    // first setHealth.
    refresh();
}

QString LinkHealthWidget::stateText(LinkHealth::State state)
{
    // Starting, and any state value not listed here, falls through to the "connecting" text.
    switch (state) {
    case LinkHealth::State::Up:
        return QStringLiteral("正常");
    case LinkHealth::State::Lost:
        return QStringLiteral("中断");
    case LinkHealth::State::Starting:
        break;
    }
    return QStringLiteral("连接中");
}

void LinkHealthWidget::setHealth(const LinkHealth& health)
{
    m_health = health;
    refresh();
}

void LinkHealthWidget::setUnansweredSeconds(int seconds)
{
    // Skips rebuilding the text and style sheet when the count is unchanged; setHealth, by
    // contrast, always refreshes.
    if (seconds == m_unansweredSeconds)
        return;
    m_unansweredSeconds = seconds;
    refresh();
}

QString LinkHealthWidget::currentStateText() const
{
    // Order of precedence: an unanswered count beats every state but Lost, so a lost link still
    // reads as interrupted; then slow beats a plain Up; otherwise the state's own text.
    if (m_unansweredSeconds > 0 && m_health.state != LinkHealth::State::Lost)
        return QStringLiteral("无应答 %1 s").arg(m_unansweredSeconds);
    // Slow is not dead: it answers, within the library's time-out.
    if (m_health.slow && m_health.state == LinkHealth::State::Up)
        return QStringLiteral("较慢");
    return stateText(m_health.state);
}

void LinkHealthWidget::refresh()
{
    QString text = QStringLiteral("链路 %1").arg(currentStateText());
    // Round-trip figures, timeouts and reconnects are appended only when statistics are available;
    // otherwise the label shows the state alone.
    if (m_health.haveStatistics)
        text += QStringLiteral(" · RTT %1/%2ms · 超时 %3 · 重连 %4")
                    .arg(milliseconds(m_health.roundTripMedianMs), milliseconds(m_health.roundTripP99Ms))
                    .arg(m_health.timeouts)
                    .arg(m_health.reconnects);
    setText(text);

    // Yellow is the default, covering Starting and an Up link that has timeouts or is slow.
    const char* border = "rgba(140, 140, 60, 0.8)";
    const char* colour = "#c6c690";
    // Red for a lost link or any unanswered seconds; green only for an Up link with zero timeouts
    // that is not slow.
    if (m_health.state == LinkHealth::State::Lost || m_unansweredSeconds > 0) {
        border = "rgba(160, 80, 80, 0.8)";
        colour = "#c69090";
    } else if (m_health.state == LinkHealth::State::Up && m_health.timeouts == 0 && !m_health.slow) {
        border = "rgba(80, 160, 80, 0.8)";
        colour = "#90c690";
    }
    setStyleSheet(QString::fromLatin1(kStyle).arg(QLatin1String(border), QLatin1String(colour)));
}

QString LinkHealthWidget::detailsText() const
{
    QStringList lines;
    lines << QStringLiteral("状态: %1").arg(currentStateText());
    // Without statistics the details hold just the state line and this one notice.
    if (!m_health.haveStatistics) {
        lines << QStringLiteral("链路统计不可用");
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("往返时间 中位数: %1 ms").arg(milliseconds(m_health.roundTripMedianMs))
          << QStringLiteral("往返时间 99%: %1 ms").arg(milliseconds(m_health.roundTripP99Ms))
          << QStringLiteral("往返时间 最大: %1 ms").arg(milliseconds(m_health.roundTripMaxMs))
          << QStringLiteral("已发送请求: %1").arg(m_health.requestsSent)
          << QStringLiteral("已完成请求: %1").arg(m_health.requestsCompleted)
          << QStringLiteral("超时: %1").arg(m_health.timeouts)
          << QStringLiteral("超时后到达的应答: %1").arg(m_health.lateAnswers)
          << QStringLiteral("距控制器上次发来数据: %1 ms").arg(m_health.silentMs)
          << QStringLiteral("因断链失败: %1").arg(m_health.linkFailures)
          << QStringLiteral("重连次数: %1").arg(m_health.reconnects)
          << QStringLiteral("接收字节: %1").arg(m_health.bytesIn)
          << QStringLiteral("发送字节: %1").arg(m_health.bytesOut);
    return lines.join(QLatin1Char('\n'));
}

void LinkHealthWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Emits only for a left-button release still inside the label, so pressing and dragging off it
    // cancels; the base handler runs in every case.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit detailsRequested();
    QLabel::mouseReleaseEvent(event);
}
