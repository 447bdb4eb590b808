// HardwarePanel: the "hardware connection" group: the link's status, the hand chooser, the
// connect and test buttons and each hand's enable state.
#pragma once

#include <QGroupBox>

namespace Ui {
class HardwarePanel;
}

class HandSession;

// Shows the hand session's state and starts its connect and test requests. The window
// builds it from its form and hands it the session with attach(). GUI thread only.
class HardwarePanel : public QGroupBox
{
    Q_OBJECT

  public:
    explicit HardwarePanel(QWidget* parent = nullptr);
    ~HardwarePanel() override;

    void attach(HandSession* session);

    // The chooser's hand: 0 right, 1 left.
    int handIndex() const;
    void setHandIndex(int index);

    // The status label and the hand labels.
    void updateStatus();
    // Enabled states and busy texts.
    void updateControls();

  signals:
    void handChosen();
    // Test position asks the window for the pose on screen.
    void testPositionClicked();

  private:
    Ui::HardwarePanel* m_ui;
    HandSession* m_session = nullptr;
};
