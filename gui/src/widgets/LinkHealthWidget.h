// LinkHealthWidget: the link's health at the right of the status line.
#pragma once

#include "hardware/LinkHealth.h"

#include <QLabel>

// The always-visible summary of the controller link: state, round trip (median and 99th
// percentile of the recent requests), time-outs and reconnects since start. Its colour
// follows the state; a click asks for the details. GUI thread only.
class LinkHealthWidget : public QLabel
{
    Q_OBJECT

  public:
    explicit LinkHealthWidget(QWidget* parent = nullptr);

    void setHealth(const LinkHealth& health);
    const LinkHealth& health() const { return m_health; }
    // The controller's answer has been late this many whole seconds (0: it answers). Shown
    // instead of the link's state while the link stands.
    void setUnansweredSeconds(int seconds);
    int unansweredSeconds() const { return m_unansweredSeconds; }
    // Every figure, one per line, for the details box.
    QString detailsText() const;

    static QString stateText(LinkHealth::State state);

  signals:
    void detailsRequested();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void refresh();
    QString currentStateText() const;

    LinkHealth m_health;
    int m_unansweredSeconds = 0;
};
