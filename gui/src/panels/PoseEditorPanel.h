// PoseEditorPanel: the "finger control" group: one slider and spin box per joint and the
// delay, the drawn hand with its playback, and reading the hand's pose into the controls.
#pragma once

#include <ZtRobotPoseData/FingerData.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QGroupBox>

#include <array>

namespace Ui {
class PoseEditorPanel;
}

class HandPreviewWidget;
class HandSession;
class PosePlayer;
class PoseSequenceModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The pose being edited. Playback draws the chosen dataset's poses in time, and with "play
// on the hand" sends them to the connected hand through the hand session. The window builds
// it from its form and hands it the session and the sequence with attach(). GUI thread only.
class PoseEditorPanel : public QGroupBox
{
    Q_OBJECT

  public:
    static constexpr int kResetDelayMs = 100;

    explicit PoseEditorPanel(QWidget* parent = nullptr);
    ~PoseEditorPanel() override;

    void attach(HandSession* session, PoseSequenceModel* sequence);

    FingerData pose() const;
    // Shows pose in the controls; not an edit of the operator's.
    void setPose(const FingerData& pose);
    // The pose on screen, or false after telling the operator why it cannot be stored.
    bool validPose(FingerData& pose);
    void setLeftHand(bool leftHand);

    HandPreviewWidget* handPreview() const { return m_handPreview; }
    PosePlayer* player() const { return m_player; }
    void updateControls();

  signals:
    // The operator changed a value.
    void poseEdited();
    // Playback started or ended.
    void playbackChanged();
    void statusMessage(const QString& text);

  private:
    // One row of the finger grid per pose field: label, spin box and slider kept in step.
    struct PoseRow
    {
        const PoseField* field = nullptr;
        QLabel* label = nullptr;
        QSpinBox* spinBox = nullptr;
        QSlider* slider = nullptr;
    };

    void buildPoseRows();
    void buildPreview();
    void updatePreview();
    void onPlayClicked();
    void onPoseStarted(int index, const FingerData& pose);
    void onPlaybackEnded(const QString& status);

    Ui::PoseEditorPanel* m_ui;
    std::array<PoseRow, PoseFields::kAll.size()> m_poseRows;
    HandSession* m_session = nullptr;
    PoseSequenceModel* m_sequence = nullptr;
    HandPreviewWidget* m_handPreview = nullptr;
    PosePlayer* m_player = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QCheckBox* m_playOnHandBox = nullptr;
    QPushButton* m_readPositionButton = nullptr;
    bool m_updating = false;
};
