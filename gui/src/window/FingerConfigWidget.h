// FingerConfigWidget: the program's only window: its frame (own title bar, border, resizing),
// the panels laid out by its form, the status line, the file row, the question before
// closing and the session it remembers across runs.
#pragma once

#include "document/DataSetHistory.h"
#include "hardware/ZtRobotHandRequest.h"

#include <ZtRobotPoseData/DataSet.h>
#include <ZtRobotPoseData/DataSetManager.h>

#include <QKeySequence>
#include <QWidget>

namespace Ui {
class FingerConfigWidget;
}

class CustomTitleBar;
class HandPreviewWidget;
class HandSession;
class HandStopButton;
class LinkHealthMonitor;
class LinkHealthWidget;
class PoseDocument;
class PosePlayer;
class PoseSequenceModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class ZtRobotHardwareInterface;

// Lays out and frames; the work is done by the parts it wires together:
// - PoseDocument (document/) owns the datasets, their file and the undo history; every
//   change goes through its edit path;
// - DataSetListModel and PoseSequenceModel (models/) show the document in the chooser and
//   the pose list;
// - the panels (panels/): HardwarePanel, DataSetPanel, PoseEditorPanel, SequencePanel;
// - HandSession (hardware/) owns the requests to the hand, above the hardware interface and
//   its worker thread.
// GUI thread only; hand requests run on the hardware interface's worker thread, and while
// one runs the controls that would start another are disabled and the one that started it
// says it is busy.
class FingerConfigWidget : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kMaxPoses = static_cast<int>(DataSet::kMaxPoses);
    static constexpr int kResetDelayMs = 100;
    // How often the running request's time is refreshed while one runs.
    static constexpr int kPendingRefreshMs = 100;

    // The size the window asks for, and the least it can be made: below its natural size
    // the content scrolls.
    static constexpr QSize kPreferredSize{800, 900};
    static constexpr QSize kMinimumSize{640, 480};

    explicit FingerConfigWidget(QWidget* parent = nullptr);

    // The window's first size on a screen whose free area is available: the preferred size,
    // or wider where the content needs it, within that area.
    QSize initialSize(const QSize& available) const;
    // The least the window can be made on a screen whose free area (in the window's own
    // units, after scaling) is available: never larger than that area, so a scaled small
    // screen holds the whole frame and the content scrolls.
    static QSize minimumFor(const QSize& available) { return kMinimumSize.boundedTo(available); }
    ~FingerConfigWidget() override;

    // For the program's snapshot mode and for tests, which drive the window as an operator.
    CustomTitleBar* titleBar() const { return m_titleBar; }
    QLabel* statusBar() const { return m_statusBar; }
    const DataSetManager& dataSets() const;
    ZtRobotHardwareInterface* hardware() const { return m_hardware; }
    HandPreviewWidget* handPreview() const;
    PosePlayer* posePlayer() const;
    DataSetHistory* history() const;
    LinkHealthWidget* linkHealth() const { return m_linkHealth; }
    HandStopButton* stopButton() const { return m_stopButton; }
    // The status row's marks: the running request with its time, the read-only mark of a
    // second copy, the controller's address.
    QLabel* pendingRequestLabel() const { return m_pendingRequest; }
    QLabel* readOnlyMark() const { return m_readOnlyMark; }
    QLabel* controllerAddressLabel() const { return m_controllerAddress; }
    // What the pending-request mark says for a request: its button's busy text.
    static QString pendingText(EZtHandRequestKind kind, qint64 elapsedMs);
    // The file that remembers the last dataset and hand across runs (in the data folder).
    static QString sessionSettingsPath();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildFrame();
    void buildActionRow();
    void buildStatusRow();
    void attachPanels();
    void orderFocusChain();
    void connectFileRow();
    void connectParts();
    void addShortcuts();
    void addShortcut(const QKeySequence& keys, QPushButton* button);

    // Shows the document's selection after a change, undo or redo.
    void showSelection(const DataSetSelection& selection);
    void onDataSetChosen(int index);
    void onRowChosen(int row);
    // Every control's enabled state and busy text, from the document and the hand session.
    void updateControls();
    void updateFileRow();
    void updatePendingRequest();
    void showAnswerState();
    // After a file that could not be read, offers the datasets still readable in its copy.
    void offerRescue();
    // Asks whether the enabled hand is let go before the window closes: true to let it go.
    bool askDisableOnClose();

  private slots:
    // Also invoked by name in tests, which reach the send checks without a connection.
    void onSendToHardwareClicked();

  private:
    void onLoadConfigClicked();
    void onSaveConfigClicked();
    void onVerifyClicked();

    void restoreSession();
    void rememberSession();

    Ui::FingerConfigWidget* m_ui;
    CustomTitleBar* m_titleBar = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_contentScroll = nullptr;
    QLabel* m_statusBar = nullptr;
    LinkHealthWidget* m_linkHealth = nullptr;
    HandStopButton* m_stopButton = nullptr;
    QLabel* m_pendingRequest = nullptr;
    QLabel* m_readOnlyMark = nullptr;
    QLabel* m_controllerAddress = nullptr;
    // Refreshes the pending request's time while one runs, and only then.
    QTimer* m_pendingTimer = nullptr;
    bool m_showedUnanswered = false;
    // The operator chose to let go of the enabled hand before the window closes.
    bool m_letGoOnClose = false;
    QPushButton* m_verifyPresetButton = nullptr;
    // Created after the content, so the panels that show them go first.
    PoseDocument* m_document = nullptr;
    PoseSequenceModel* m_sequence = nullptr;
    ZtRobotHardwareInterface* m_hardware = nullptr;
    HandSession* m_session = nullptr;
    LinkHealthMonitor* m_linkMonitor = nullptr;
    // While the views follow the document, their passing states are not remembered.
    bool m_showing = false;
    // Until the remembered session is back, selection changes are not remembered.
    bool m_restoringSession = true;
};
