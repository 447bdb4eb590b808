// HandSampler: reads the connected hand's fingers about 20 times a second for the plot and
// the recorder.
#pragma once

#include "HandSampleRing.h"
#include "hardware/HandSideRequest.h"

#include <ZtRobotRecording/HandRecording.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class HandSession;

// Asks the hardware worker for the hand's finger positions at a steady pace while a hand is
// connected and someone wants them (the plot is shown or a recording runs); nothing is asked
// while no hand is connected. One read at a time: a tick that finds the last read still out
// is a sample missed, counted. Each answer goes into the ring and, while recording, into
// the CSV file (the same format as the command-line recorder's), timed by when it arrived.
// GUI thread only; the reads run on the worker thread and come back by queued signal.
class HandSampler : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kIntervalMs = 50;

    explicit HandSampler(HandSession* session, QObject* parent = nullptr);
    ~HandSampler() override;

    // The plot wants samples (while it is shown).
    void setWanted(bool wanted);
    // Reads are being asked for now.
    bool isSampling() const { return m_timer.isActive(); }
    const HandSampleRing& ring() const { return m_ring; }

    // Starts writing the samples of the connected hand to path; false with the reason.
    bool startRecording(const QString& path, QString* error);
    // Ends the file with what was missed; the file is complete either way.
    void stopRecording();
    bool isRecording() const { return m_writer.IsOpen(); }
    QString recordingPath() const { return m_recordingPath; }
    long recordedRows() const { return m_recordedRows; }
    long missedSamples() const { return m_missed; }

  signals:
    void sampled(const HandSample& sample);
    // A recording started or ended; message says how (for the status line).
    void recordingChanged(const QString& message);

  private:
    void follow();
    void tick();
    void onSideResult(const SZtHandSideResult& result);
    void writeRow(const SZtHandSideResult& result);
    // Writes what was missed and closes the file; false when a write failed.
    bool finishFile();

    HandSession* m_session;
    QTimer m_timer;
    HandSampleRing m_ring;
    bool m_wanted = false;
    bool m_pending = false;
    // The sampler's clock starts at its first answer; the recording's at its own first row.
    std::int64_t m_originNs = -1;
    ZtRobotRecordingUtils::CZtRobotCsvWriter m_writer;
    QString m_recordingPath;
    bool m_recordingRight = true;
    std::int64_t m_recordingOriginNs = -1;
    long m_recordedRows = 0;
    long m_missed = 0;
};
