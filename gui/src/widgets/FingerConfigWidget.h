#pragma once

#include "editing/ConfigFileGuard.h"
#include "hardware/ZtRobotHandRequest.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/DataSetManager.h>
#include <ZtRobotPoseData/PoseFields.h>

#include "editing/DataSetHistory.h"

#include <QKeySequence>
#include <QWidget>

#include <array>
#include <list>
#include <optional>

namespace Ui {
class FingerConfigWidget;
}

class CustomTitleBar;
class HandPreviewWidget;
class LinkHealthMonitor;
class LinkHealthWidget;
class PosePlayer;
class QCheckBox;
class QLabel;
class QPushButton;
class QSettings;
class QScrollArea;
class QSlider;
class QSpinBox;
class ZtRobotHardwareInterface;

// The program's only window: datasets of hand poses edited with slider and spin-box
// pairs, saved after every change, and the controls that drive the robot hand through
// the hardware interface. Frameless, with its own title bar. GUI thread only; hand
// requests run on the hardware interface's worker thread, and while one runs the controls
// that would start another are disabled and the one that started it says it is busy.
class FingerConfigWidget : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kMaxPoses = static_cast<int>(DataSet::kMaxPoses);
    static constexpr int kResetDelayMs = 100;

    // The size the window asks for, and the least it can be made: below its natural size
    // the content scrolls.
    static constexpr QSize kPreferredSize{800, 900};
    static constexpr QSize kMinimumSize{640, 480};

    explicit FingerConfigWidget(QWidget* parent = nullptr);

    // The window's first size on a screen whose free area is available: the preferred size,
    // or wider where the content needs it, within that area.
    QSize initialSize(const QSize& available) const;
    ~FingerConfigWidget() override;

    // For the program's snapshot mode and for tests, which drive the window as an operator.
    CustomTitleBar* titleBar() const { return m_titleBar; }
    QLabel* statusBar() const { return m_statusBar; }
    const DataSetManager& dataSets() const { return m_dataSets; }
    ZtRobotHardwareInterface* hardware() const { return m_hardware; }
    HandPreviewWidget* handPreview() const { return m_handPreview; }
    PosePlayer* posePlayer() const { return m_posePlayer; }
    DataSetHistory* history() const { return m_history; }
    LinkHealthWidget* linkHealth() const { return m_linkHealth; }
    // The file that remembers the last dataset and hand across runs (in the data folder).
    static QString sessionSettingsPath();

  private slots:
    void onDataSetSelectionChanged();
    void onNewDataSetClicked();
    void onDeleteDataSetClicked();
    void onJointValueChanged();
    void onDelayValueChanged();
    void onAddDataClicked();
    void onUpdateDataClicked();
    void onDeleteDataClicked();
    void onMoveUpClicked();
    void onMoveDownClicked();
    void onDataSequenceSelectionChanged();
    void onLoadConfigClicked();
    void onSaveConfigClicked();
    void onClearPresetClicked();
    void onSendToHardwareClicked();
    void onResetClicked();
    void onToggleHardwareConnectionClicked();
    void onTestCurrentPositionClicked();
    void onHandTypeSelectionChanged();
    void onHardwareConnected();
    void onHardwareDisconnected();
    void onHardwareError(QString error);
    void onDataTransmissionCompleted();
    void onSystemReady();
    void onSystemStatusChanged(QString statusMessage);
    void onHardwareRequestFinished(EZtHandRequestKind kind, bool ok, QString error);
    void onHardwareBusyChanged(bool busy);
    void onHandStatesChanged();
    void onLinkStateChanged(bool lost);
    // Beyond the form: preview, playback, teach, verify, editing comforts.
    void onPlayPreviewClicked();
    void onStopPreviewClicked();
    void onPreviewPoseStarted(int index, const FingerData& pose);
    void onPreviewEnded();
    void onReadPositionClicked();
    void onVerifyPresetClicked();
    void onRenameDataSetClicked();
    void onDuplicateDataSetClicked();
    void onExportDataSetClicked();
    void onImportDataSetClicked();
    void onHistoryRestored(const DataSetSelection& selection);
    void onLinkHealthClicked();
    void onToolRequestFinished(EZtHandRequestKind kind, bool ok, const QString& error);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildWindow();
    void buildPoseRows();
    void connectForm();
    void connectHardware();
    void loadStartupConfig();

    DataSet* selectedDataSet();
    FingerData poseFromControls() const;
    // The pose on screen, or false after telling the operator why it cannot be stored.
    bool validPoseFromControls(FingerData& pose);
    void poseToControls(const FingerData& pose);
    void refreshDataSetChooser();
    void refreshDataList();
    void updateButtonStates();
    void updateConnectionControls();
    void updateConnectionStatus();
    void updateHandStates();
    // Remembers the request this window started, so its result gets the operator's box.
    void startedRequest(EZtHandRequestKind kind);
    void showRequestResult(EZtHandRequestKind kind, bool ok, const QString& error);
    bool chosenRightHand() const;
    QString chosenHandName() const;
    bool chosenHandHasDevice() const;
    void autoSave();

    // One row of the finger grid per pose field: label, spin box and slider kept in step.
    struct PoseRow
    {
        const PoseField* field = nullptr;
        QLabel* label = nullptr;
        QSpinBox* spinBox = nullptr;
        QSlider* slider = nullptr;
    };

    // Beyond the form (FingerConfigWidgetTools.cpp).
    void buildTools();
    void connectTools();
    void addShortcut(const QKeySequence& keys, QPushButton* button);
    void updatePreview();
    // Playback on the hand: this pose to the hand now, or when it is done with the one before.
    void sendPlaybackPose(const FingerData& pose);
    void updateToolStates();
    DataSetSelection currentSelection() const;
    void selectDataSet(int index);
    // Records a change made since `before` was taken, for undo and redo.
    void recordChange(const QString& text, std::vector<DataSet> before,
                      const DataSetSelection& selectionBefore);
    // Reads the chosen hand's preset back and compares it pose by pose with poses: a match
    // is said in the status bar, a difference in a box that lists it.
    void verifyPreset(const std::vector<FingerData>& poses);
    // The outcome of the preset read that verifyPreset started.
    void showPresetCheck(bool readOk, const QString& error);
    void restoreSession();
    void rememberSession();

    Ui::FingerConfigWidget* m_ui;
    std::array<PoseRow, PoseFields::kAll.size()> m_poseRows;
    ZtRobotHardwareInterface* m_hardware; // child of this window
    DataSetManager m_dataSets;
    ConfigManager m_config;
    ConfigFileGuard m_configFile; // the default file: lock, kept copies, failed saves
    CustomTitleBar* m_titleBar = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_contentScroll = nullptr;
    QLabel* m_statusBar = nullptr;
    bool m_updating = false;
    bool m_connected = false;
    // The hand request this window started and waits for, if any.
    bool m_awaitingResult = false;
    EZtHandRequestKind m_awaitedKind = EZtHandRequestKind::ReadHands;
    QString m_requestHandName;
    // Closing waits for the hardware to stop; the configuration is saved once.
    bool m_closing = false;

    HandPreviewWidget* m_handPreview = nullptr;
    PosePlayer* m_posePlayer = nullptr;
    DataSetHistory* m_history = nullptr;
    LinkHealthWidget* m_linkHealth = nullptr;
    LinkHealthMonitor* m_linkMonitor = nullptr;
    QPushButton* m_playPreviewButton = nullptr;
    QPushButton* m_stopPreviewButton = nullptr;
    QCheckBox* m_playOnHandBox = nullptr;
    QPushButton* m_readPositionButton = nullptr;
    QPushButton* m_verifyPresetButton = nullptr;
    QPushButton* m_renameDataSetButton = nullptr;
    QPushButton* m_duplicateDataSetButton = nullptr;
    QPushButton* m_exportDataSetButton = nullptr;
    QPushButton* m_importDataSetButton = nullptr;
    QPushButton* m_undoButton = nullptr;
    QPushButton* m_redoButton = nullptr;
    // Playback also moves the connected hand.
    bool m_playingOnHand = false;
    // Until the remembered session is back, selection changes are not remembered.
    bool m_restoringSession = true;
    // What the last send gave the hand, to compare with what the hand then holds.
    std::vector<FingerData> m_sentPoses;
    // The poses the running preset read is compared with, and what the hand gave back.
    std::vector<FingerData> m_posesToVerify;
    std::list<SZtRobotHandPose> m_presetRead;
    FingerData m_positionRead;
    // Playback on the hand: the pose that waits for the hand to finish the one before.
    std::optional<FingerData> m_pendingHandPose;
};
