#pragma once

#include "hardware/ZtRobotHandRequest.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/DataSetManager.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QWidget>

#include <array>

namespace Ui {
class FingerConfigWidget;
}

class CustomTitleBar;
class QLabel;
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

    explicit FingerConfigWidget(QWidget* parent = nullptr);
    ~FingerConfigWidget() override;

    // For the program's snapshot mode and for tests, which drive the window as an operator.
    CustomTitleBar* titleBar() const { return m_titleBar; }
    QLabel* statusBar() const { return m_statusBar; }
    const DataSetManager& dataSets() const { return m_dataSets; }
    ZtRobotHardwareInterface* hardware() const { return m_hardware; }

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

    Ui::FingerConfigWidget* m_ui;
    std::array<PoseRow, PoseFields::kAll.size()> m_poseRows;
    ZtRobotHardwareInterface* m_hardware; // child of this window
    DataSetManager m_dataSets;
    ConfigManager m_config;
    CustomTitleBar* m_titleBar = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_statusBar = nullptr;
    bool m_updating = false;
    bool m_connected = false;
    // The hand request this window started and waits for, if any.
    bool m_awaitingResult = false;
    EZtHandRequestKind m_awaitedKind = EZtHandRequestKind::ReadHands;
    QString m_requestHandName;
    // Closing waits for the hardware to stop; the configuration is saved once.
    bool m_closing = false;
};
