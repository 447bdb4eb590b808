// PlotWindow: the hand's motion over time in a window of its own: the live plot, the
// recorder, the replay of a recording and its conversion into a dataset.
#pragma once

#include <ZtRobotRecording/HandRecording.h>

#include <QWidget>

class HandPlotView;
class HandPreviewWidget;
class HandReplayer;
class HandSampler;
class HandSession;
class PoseDocument;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

// A tool window beside the main one (the main window has no room left at 1366x768, and a
// plot wants width): opened by "曲线" in the hardware row. While it is shown and a hand is
// connected it plots the hand's seven angles and the link's round trip over the last 30 s,
// redrawn at most once per frame; "暂停" freezes the picture (sampling goes on). "录制"
// writes the samples to a CSV file as the command-line recorder does. "打开录制" plots a
// recording; "回放" plays it on the drawn hand, "在手上回放" on the connected hand after the
// operator confirms, "转为数据集" makes a new dataset of its key poses. GUI thread only.
class PlotWindow : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kFrameMs = 33;

    struct Parts
    {
        HandSession* session = nullptr;
        PoseDocument* document = nullptr;
        HandPreviewWidget* preview = nullptr;
    };

    PlotWindow(const Parts& parts, QWidget* parent);
    ~PlotWindow() override;

    // Adds "曲线" to the row holding anchor (after it); it opens the plot window (a child of
    // window, made at the first click).
    static void install(const Parts& parts, QWidget* window, QWidget* anchor);

    HandSampler* sampler() const { return m_sampler; }
    HandReplayer* replayer() const { return m_replayer; }
    HandPlotView* view() const { return m_view; }
    QLabel* statusLabel() const { return m_status; }
    bool isPaused() const { return m_paused; }
    bool hasRecording() const { return !m_recordingPath.isEmpty(); }
    const ZtRobotRecordingUtils::SZtRobotHandRecording& recording() const { return m_recording; }
    // Draws what is due now (the frame timer does it too).
    void drawFrame();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void buildControls();
    void updateControls();
    void setStatus(const QString& text);
    void onPauseClicked();
    void onRecordClicked();
    void onOpenClicked();
    // Reads a recording file and shows it for replay and conversion; false (after its error
    // box) when it cannot be read or has no rows.
    bool showRecordingFile(const QString& path);
    void onLiveClicked();
    void onReplayPreviewClicked();
    void onReplayHandClicked();
    void onToDataSetClicked();
    void onReplayFinished(bool completed, const QString& message);
    // The recording's column group to play on the chosen hand: its own when recorded.
    int handIndexForReplay() const;

    Parts m_parts;
    HandSampler* m_sampler;
    HandReplayer* m_replayer;
    HandPlotView* m_view;
    QTimer* m_frameTimer;
    QPushButton* m_pause = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_live = nullptr;
    QDoubleSpinBox* m_speed = nullptr;
    QPushButton* m_replayPreview = nullptr;
    QPushButton* m_replayHand = nullptr;
    QPushButton* m_replayStop = nullptr;
    QPushButton* m_toDataSet = nullptr;
    QLabel* m_status = nullptr;
    bool m_paused = false;
    bool m_dirty = false;
    bool m_showingRecording = false;
    QString m_recordingPath;
    ZtRobotRecordingUtils::SZtRobotHandRecording m_recording;
};
