// HandStopButton: the window's always-visible stop for everything it moves on the hand.
#include "HandStopButton.h"

#include "StyleSheets.h"
#include "hardware/HandSession.h"

#include <QShortcut>
#include <QVariant>

HandStopButton::HandStopButton(HandSession* session, QWidget* parent)
    : QPushButton(parent), m_session(session)
{
    setObjectName(QStringLiteral("pushButton_stopHand"));
    setText(QStringLiteral("■ 停止 (Esc)"));
    setToolTip(
        QStringLiteral("停止本窗口在手上进行的一切运动（手上播放、回放），并让手保持在当前位置。快捷键 Esc"));
    // NoFocus keeps a click on the button from taking keyboard focus away from the widget the user
    // was working in.
    setFocusPolicy(Qt::NoFocus);
    // Starts as "false" so the style sheet has a value to match before updateState sets the real
    // one.
    setProperty("moving", QStringLiteral("false"));
    setStyleSheet(StyleSheets::load("stop_button"));
    connect(this, &QPushButton::clicked, session, &HandSession::stopHand);
    // From the plot window too, where a replay runs.
    auto* shortcut = new QShortcut(QKeySequence(kKey), this);
    shortcut->setContext(Qt::ApplicationShortcut);
    // Esc goes through click() only while the button is enabled, so it reaches
    // HandSession::stopHand by the same clicked path as the mouse and does nothing when the button
    // is disabled.
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (isEnabled())
            click();
    });
    // A change in any of these three session signals re-evaluates both the enabled state and the
    // "moving" look.
    for (auto signal :
         {&HandSession::controlsChanged, &HandSession::statusChanged, &HandSession::motionChanged})
        connect(session, signal, this, &HandStopButton::updateState);
    updateState();
}

void HandStopButton::updateState()
{
    // Usable only while all three hold: connected, not read-only and not closing.
    setEnabled(m_session->isConnected() && !m_session->isReadOnly() && !m_session->isClosing());
    StyleSheets::setState(this, "moving", m_session->isMovingHand() ? "true" : "false");
}
