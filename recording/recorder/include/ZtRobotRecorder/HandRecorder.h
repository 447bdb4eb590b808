#pragma once

// Recording the robot as it moves, for the command-line program and the Python module:
// the hands' finger positions sampled at a chosen rate, and the joint reports the
// controller pushes, each on a thread of its own so that neither holds up the link.
// Writing the rows to a file is the caller's (ZtRobotRecording's writer).

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotRecording/HandRecording.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZtRobotRecorder {

// One sample of the recorded hands: the time since the recording began (ms, monotonic) and
// seven angles in degrees per hand, in the order the hands were given (a row of the
// recording format).
using SHandSample = ZtRobotRecordingUtils::SZtRobotHandRecording::SRow;

// Samples hands' finger positions at a fixed rate. The first sample is taken at once and
// has time 0; sample k is due k periods later and carries the time its first read began.
// A tick whose read fails, or that lies more than a few periods behind when its turn comes
// (the reads before it waited long for the controller), is not recorded but counted
// (Missed); a tick a little late is taken late, with the time it was taken.
//
// Threads: Start and Stop from any thread (a Stop may come from a closing robot while its
// owner starts or stops it); the sink runs on the sampling thread (one call at a time);
// Samples and Missed from any thread.
class CZtHandSampler
{
  public:
    typedef std::function<void(const SHandSample&)> Sink;

    // rateHz from kMinRateHz to kMaxRateHz; maxSamples ends the recording by itself after
    // that many ticks (taken or missed; 0: until Stop).
    static constexpr double kMinRateHz = 0.1;
    static constexpr double kMaxRateHz = 1000.0;

    CZtHandSampler(std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands, double rateHz,
                   uint64_t maxSamples, Sink sink);
    ~CZtHandSampler();
    CZtHandSampler(const CZtHandSampler&) = delete;
    CZtHandSampler& operator=(const CZtHandSampler&) = delete;

    // Starts the sampling thread; nothing once started or stopped.
    void Start();
    // Ends the sampling (a read under way finishes first); the sink is not called again.
    void Stop();
    // True once maxSamples ticks have passed (or after Stop).
    bool Finished() const { return m_finished.load(); }
    // Waits until Finished or timeoutMs passed; true when finished.
    bool WaitFinished(uint32_t timeoutMs);

    uint64_t Samples() const { return m_samples.load(); }
    uint64_t Missed() const { return m_missed.load(); }
    // The last read's error code (0 when none failed).
    int LastError() const { return m_lastError.load(); }

  private:
    void Run();

    const std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> m_hands;
    const double m_periodMs;
    const uint64_t m_maxSamples;
    const Sink m_sink;
    std::atomic<uint64_t> m_samples{0};
    std::atomic<uint64_t> m_missed{0};
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_finished{false};
    // Guards m_stop; m_wake wakes the sampling thread early and the waiters of Finished.
    std::mutex m_stopMutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Guards m_thread: held by Start and Stop, so a Stop waits for a Start under way.
    std::mutex m_controlMutex;
    std::thread m_thread;
};

// Records the joint reports of every limb, one row per report: the time it came (ms since
// the recording began) and every limb's joints in degrees, in the order of Columns (limbs
// by group, each with as many joints as it has; a joint the report does not carry, such as
// the seventh of an arm in the six-joint layout, stays 0).
//
// The listener runs on the link's receive thread and only copies into a bounded queue (a
// report that finds it full is dropped and counted); a thread of its own hands the rows to
// the sink in order, in batches. A report reaches each limb as its joint states, then (when
// a value changed) its changes: the row is complete when the next report or the end comes.
//
// Threads: Start and Stop from one controlling thread; the sink runs on the recorder's
// thread; the counters from any thread.
class CZtJointReportRecorder : public IZtRobotMovementLimbsNotify
{
  public:
    // A flat batch of rows, each Columns().size() values wide (time first).
    typedef std::function<void(const std::vector<double>& values, size_t rows)> Sink;
    // Reports the queue holds: seconds at 1 kHz of a stalled sink.
    static constexpr size_t kDefaultQueueReports = 8192;
    // A joint report's value is this many times the angle in degrees.
    static constexpr double kValueScale = 10.0;

    CZtJointReportRecorder(IZtRobotMovementFactory* factory, Sink sink,
                           size_t queueReports = kDefaultQueueReports);
    ~CZtJointReportRecorder();
    CZtJointReportRecorder(const CZtJointReportRecorder&) = delete;
    CZtJointReportRecorder& operator=(const CZtJointReportRecorder&) = delete;

    // Finds the limbs the factory has and names the columns (Columns); false when there are
    // none. Start does it when it was not done: a caller that sets up the sink's file from
    // the columns does it first, so the file is ready before the recorder's thread starts.
    bool FindLimbs();
    // Starts the recorder's thread and registers with the limbs; false when there are none.
    bool Start();
    // Unregisters, queues the last report and hands everything queued to the sink.
    void Stop();
    // time_ms, then "<limb>_joint<N>_deg" per joint (limbs arm1 arm2 head waist leg5 leg6).
    const std::vector<std::string>& Columns() const { return m_columns; }

    // Reports received (counted on the first limb: every report reaches every limb).
    uint64_t Reports() const { return m_reports.load(); }
    // Reports that found the queue full.
    uint64_t Dropped() const { return m_dropped.load(); }
    // Rows handed to the sink.
    uint64_t Rows() const { return m_rows.load(); }

    // IZtRobotMovementLimbsNotify (the link's receive thread)
    void OnReport3(IZtRobotMovementLimbs*, const uint8*, uint32) override {}
    void OnReport1(IZtRobotMovementLimbs*, uint32) override {}
    void OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count) override;
    void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                        uint32 count) override;

  private:
    static constexpr int kGroups = 8;
    static constexpr int kMaxJoints = 7;
    void Run();
    void QueueBuildingLocked();

    IZtRobotMovementFactory* const m_factory;
    const Sink m_sink;
    const size_t m_queueReports;
    std::vector<CZtRobotRef<IZtRobotMovementLimbs>> m_limbs;
    std::vector<std::string> m_columns;
    size_t m_width = 0;
    int m_offset[kGroups] = {}; // first column of each group's joints; 0: not recorded
    int m_joints[kGroups] = {};
    uint8_t m_countedGroup = 0;
    std::chrono::steady_clock::time_point m_start{};
    std::atomic<uint64_t> m_reports{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_rows{0};

    // Guards everything below; held only to copy values in or to swap the queue out, never
    // while the sink runs.
    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::vector<double> m_queue;    // whole rows
    std::vector<double> m_building; // the report being put together
    unsigned m_buildingGroups = 0;  // bit per group already in it
    double m_lastDegrees[kGroups][kMaxJoints] = {};
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace ZtRobotRecorder
