// HandStopButton: the window's always-visible stop for everything it moves on the hand.
#pragma once

#include <QPushButton>

class HandSession;

// Stops whatever this window moves on the hand (a playback on the hand, a replay) and holds
// the hand where it is, through HandSession::stopHand. Its key (Esc) works from every window
// of the program. Its look says whether something moves now ("moving" property); it is
// usable whenever a hand is connected and this copy may drive it. GUI thread only.
class HandStopButton : public QPushButton
{
    Q_OBJECT

  public:
    static constexpr Qt::Key kKey = Qt::Key_Escape;

    HandStopButton(HandSession* session, QWidget* parent);

    void updateState();

  private:
    HandSession* m_session;
};
