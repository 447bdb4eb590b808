// Recording and replay for the Python layer (ztrobot/_recording.py builds the Pythonic
// objects over these): a hand sampler on a thread of its own, the recording format's
// writer and reader, and a replay that Ctrl+C stops at once.

#include "Devices.h"

#include <ZtRobotRecorder/HandRecorder.h>
#include <ZtRobotRecorder/HandReplay.h>
#include <ZtRobotRecording/HandRecording.h>

#include <pybind11/stl.h>

namespace ZtRobotPython {

namespace {

using ZtRobotRecordingUtils::SZtRobotHandRecording;
// This is the number of angles per hand. A row is 1 + hands × kJointCount values wide, time first.
constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
// How often a waiting replay asks Python for Ctrl+C.
constexpr std::chrono::milliseconds kReplayPoll(5);

// Rows as tuples (time_ms, angles...), each as wide as the hands given.
py::list RowsToPython(const std::vector<SZtRobotHandRecording::SRow>& rows)
{
    // Each row becomes one tuple whose width follows that row's own degrees, with time_ms at index
    // 0.
    py::list list;
    for (const SZtRobotHandRecording::SRow& row : rows) {
        py::tuple values(1 + row.degrees.size());
        values[0] = py::float_(row.timeMs);
        for (size_t i = 0; i < row.degrees.size(); ++i)
            values[1 + i] = py::float_(row.degrees[i]);
        list.append(values);
    }
    return list;
}

SZtRobotHandRecording RecordingFromPython(const std::vector<int>& handIds, const py::iterable& rows,
                                          const char* operation)
{
    SZtRobotHandRecording recording;
    recording.hands = handIds;
    // For one hand the width is 1 + kJointCount; for two hands it is 1 + 2 × kJointCount. Every
    // row must match it exactly.
    const size_t width = 1 + handIds.size() * kJointCount;
    for (const py::handle& row : rows) {
        // The length is compared with width before any element is indexed, so a short or long row
        // raises before parsing.
        const py::sequence values = py::reinterpret_borrow<py::sequence>(row);
        if (py::len(values) != width)
            BadArgument(operation, "every row holds the time and " + std::to_string(width - 1) + " angles");
        SZtRobotHandRecording::SRow parsed;
        // Only the type of each number is checked here. Ranges and time order are left to
        // CheckRows in the callers.
        parsed.timeMs = ReadNumber(values[0], operation, "time_ms");
        for (size_t i = 1; i < width; ++i)
            parsed.degrees.push_back(ReadNumber(values[i], operation, "angle"));
        recording.rows.push_back(std::move(parsed));
    }
    return recording;
}

// Samples the hands into a buffer that Python takes from. Closing the robot ends the
// sampling (the rows taken so far stay).
class HandSampler : public Session::IBackgroundUser
{
  public:
    // The constructor validates the rate, requires at least one hand, and takes the session from
    // the first hand.
    HandSampler(const std::vector<std::shared_ptr<Hand>>& hands, const py::object& rate)
    {
        const double hz = ReadNumber(rate, "record", "rate");
        // The range test is negated, so a NaN rate fails it as well.
        if (!(hz >= ZtRobotRecorder::CZtHandSampler::kMinRateHz &&
              hz <= ZtRobotRecorder::CZtHandSampler::kMaxRateHz))
            BadArgument("record", "the rate must be from 0.1 to 1000 samples a second");
        if (hands.empty())
            BadArgument("record", "name at least one hand");
        m_session = hands.front()->SessionOf();
        std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> devices;
        // The hand devices are fetched inside Session::Run, and each is retained so the sampler
        // holds its own references.
        m_session->Run("record", [&] {
            for (const std::shared_ptr<Hand>& hand : hands)
                devices.push_back(
                    CZtRobotRef<IZtRobotMovementHandDevice>::Retain(m_session->Hand(hand->Id())));
        });
        m_sampler = std::make_unique<ZtRobotRecorder::CZtHandSampler>(
            std::move(devices), hz, 0, [this](const ZtRobotRecorder::SHandSample& sample) {
                std::lock_guard<std::mutex> lock(m_rowsMutex);
                m_rows.push_back(sample);
            });
        // Attaching registers the sampler with the session, so closing the robot can reach
        // StopForClose.
        m_session->Attach(this, "record");
    }
    ~HandSampler() override
    {
        // The GIL is released while detaching and stopping the sampler, so other Python threads
        // can run meanwhile.
        py::gil_scoped_release release;
        m_session->Detach(this);
        m_sampler->Stop();
    }
    // The session calls this on close. Rows already buffered stay available to Take.
    void StopForClose() override { m_sampler->Stop(); }
    void Start() { m_sampler->Start(); }
    void Stop()
    {
        py::gil_scoped_release release;
        m_sampler->Stop();
    }
    py::list Take()
    {
        std::vector<SZtRobotHandRecording::SRow> rows;
        {
            std::lock_guard<std::mutex> lock(m_rowsMutex);
            // The swap leaves the shared buffer empty, so each row is returned once. The
            // conversion to Python happens after the lock is released.
            rows.swap(m_rows);
        }
        return RowsToPython(rows);
    }
    uint64_t Samples() const { return m_sampler->Samples(); }
    uint64_t Missed() const { return m_sampler->Missed(); }

  private:
    std::shared_ptr<Session> m_session;
    std::unique_ptr<ZtRobotRecorder::CZtHandSampler> m_sampler;
    std::mutex m_rowsMutex; // guards m_rows (the sampling thread adds, Python takes)
    std::vector<SZtRobotHandRecording::SRow> m_rows;
};

void WriteRecording(const py::object& path, const std::vector<int>& handIds, const py::iterable& rows,
                    int64_t samplesMissed, int64_t reportsDropped)
{
    // Every row is parsed and checked before the file is opened, so a rejected row leaves nothing
    // written.
    const std::string file = ReadPath(path, "save", "path");
    const SZtRobotHandRecording recording = RecordingFromPython(handIds, rows, "save");
    // What read_recording would refuse is not written: times from 0 on that never go back
    // (no NaN, no infinity), angles within the hand's range.
    const ZtRobotRecorder::SReplayResult checked = ZtRobotRecorder::CheckRows(recording);
    if (checked.Outcome != ZtRobotRecorder::SReplayResult::eDone)
        BadArgument("save", "row " + std::to_string(checked.Row + 1) + ": " + checked.Message +
                                "; nothing was written");
    // From here on no Python object is touched, so the file I/O runs without the GIL.
    py::gil_scoped_release release;
    ZtRobotRecordingUtils::CZtRobotCsvWriter writer;
    std::string error;
    if (!writer.Open(file, ZtRobotRecordingUtils::HandColumns(handIds), {"ztrobot: finger positions"},
                     &error))
        throw std::runtime_error("cannot write " + file + ": " + error);
    std::vector<double> line;
    bool ok = true;
    for (const SZtRobotHandRecording::SRow& row : recording.rows) {
        line.assign(1, row.timeMs);
        line.insert(line.end(), row.degrees.begin(), row.degrees.end());
        // Writing continues after a failed row, and ok records any failure so it is reported once
        // at the end.
        ok = writer.WriteRow(line.data(), line.size()) && ok;
    }
    // The two loss counters are stored as key=value comment lines after the rows.
    writer.WriteComment(std::string(ZtRobotRecordingUtils::kSamplesMissedKey) + "=" +
                        std::to_string(samplesMissed));
    writer.WriteComment(std::string(ZtRobotRecordingUtils::kReportsDroppedKey) + "=" +
                        std::to_string(reportsDropped));
    // Close is evaluated before ok, so the file is closed even when a row failed.
    if (!writer.Close() || !ok)
        throw std::runtime_error("writing " + file + " failed (is the disk full?)");
}

py::tuple ReadRecording(const py::object& path)
{
    const std::string file = ReadPath(path, "read_recording", "path");
    SZtRobotHandRecording recording;
    ZtRobotRecordingUtils::SZtRobotRecordingError error;
    bool read;
    {
        py::gil_scoped_release release;
        // The file is read without the GIL. A failure becomes a Python ValueError only after the
        // GIL is retaken.
        read = ZtRobotRecordingUtils::ReadHandRecording(file, &recording, &error);
    }
    if (!read)
        throw py::value_error(file + ": " + error.ToString());
    // The tuple order is: hands, rows, samplesMissed, reportsDropped, truncatedTail.
    return py::make_tuple(recording.hands, RowsToPython(recording.rows), recording.samplesMissed,
                          recording.reportsDropped, recording.truncatedTail);
}

// Replays rows (time, seven angles) on a hand. The replay runs on a thread of its own while
// the caller waits without the GIL; Ctrl+C stops it before its next step and raises.
py::tuple Replay(const std::shared_ptr<Hand>& hand, const py::iterable& rows, const py::object& speed,
                 const py::object& softSpeed)
{
    // A replay drives a single hand, so every row holds the time and kJointCount angles.
    SZtRobotHandRecording recording = RecordingFromPython({hand->Id()}, rows, "replay");
    ZtRobotRecorder::SReplayOptions options;
    options.Speed = ReadNumber(speed, "replay", "speed");
    options.SoftStartSpeed = ReadNumber(softSpeed, "replay", "soft_speed");
    const ZtRobotRecorder::SReplayResult checked = ZtRobotRecorder::CheckRows(recording);
    if (checked.Outcome != ZtRobotRecorder::SReplayResult::eDone)
        BadArgument("replay", "row " + std::to_string(checked.Row + 1) + ": " + checked.Message);
    if (recording.rows.empty())
        BadArgument("replay", "there are no rows to replay");
    // The comparisons are negated so a NaN speed or soft_speed fails them.
    if (!(options.Speed >= ZtRobotRecordingUtils::kMinReplaySpeed &&
          options.Speed <= ZtRobotRecordingUtils::kMaxReplaySpeed))
        BadArgument("replay", "the speed factor must be from 0.5 to 2");
    if (!(options.SoftStartSpeed > 0.0 &&
          options.SoftStartSpeed <= ZtRobotRecordingUtils::kMaxSoftStartSpeed))
        BadArgument("replay", "soft_speed must be above 0 and at most " +
                                  std::to_string(int(ZtRobotRecordingUtils::kMaxSoftStartSpeed)) +
                                  " degrees per second (the hand's top speed), got " +
                                  py::str(softSpeed).cast<std::string>());

    // ReplayHand reads this flag through options.StopRequested. The flag is set from the waiting
    // loop below.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    options.StopRequested = stop.get();
    std::shared_ptr<Session> session = hand->SessionOf();
    const int handId = hand->Id();
    // The mark is taken before the replay starts, so WaitForStop reacts only to stops issued after
    // this point.
    const uint64_t stopMark = session->StopMark(handId);
    bool stoppedByStop = false;
    ZtRobotRecorder::SReplayResult result;
    std::exception_ptr failure;
    std::optional<py::error_already_set> raised;
    {
        py::gil_scoped_release release;
        std::atomic<bool> done{false};
        // The thread captures locals by reference. The join before this block ends keeps result,
        // failure and recording alive for it.
        std::thread replaying([&] {
            try {
                result = session->Run("replay", [&] {
                    // A DrivingHand is held for the whole ReplayHand call.
                    DrivingHand driving(*session, handId);
                    return ZtRobotRecorder::ReplayHand(session->Hand(handId), recording, 0, options);
                });
            } catch (...) {
                failure = std::current_exception();
            }
            // done is stored after result or failure is written, so the waiting loop sees them
            // once it exits.
            done.store(true);
        });
        // Once stop is set, the loop only sleeps 5 ms per turn until the replay thread finishes.
        // Until then it waits on the hand's stop mark with the same timeout.
        while (!done.load()) {
            // Woken by a stop (stop() or close() from any thread), else every 5 ms to ask
            // Python for Ctrl+C.
            if (stop->load()) {
                std::this_thread::sleep_for(kReplayPoll);
            } else if (session->WaitForStop(handId, stopMark, kReplayPoll)) {
                stoppedByStop = true;
                stop->store(true);
            }
            // Signals are polled only on the main thread. The first raised error is kept and also
            // sets the stop flag.
            if (OnMainThread() && !raised && SignalRaised(&raised))
                stop->store(true);
        }
        replaying.join();
    }
    // Errors are reported in a fixed order: a Ctrl+C error first, then an exception from the
    // replay thread, then the result's outcome.
    if (raised)
        throw std::move(*raised);
    if (failure)
        std::rethrow_exception(failure);
    switch (result.Outcome) {
    case ZtRobotRecorder::SReplayResult::eDone:
        break;
    // The refusal code goes to Session::Check with context. For example, Row 4 in a 10-row
    // recording reads "row 5 of 10".
    case ZtRobotRecorder::SReplayResult::eRefused:
        Session::Check(result.Code, "replay",
                       result.InSoftStart ? "during the soft start toward row 1"
                                          : "the hand refused row " + std::to_string(result.Row + 1) +
                                                " of " + std::to_string(recording.rows.size()));
        break;
    case ZtRobotRecorder::SReplayResult::eStopped:
        // A stop() or close() raises Stopped. Any other eStopped outcome is reported as a bad
        // argument with the result's message.
        if (stoppedByStop)
            throw RobotFailure::Stopped("replay");
        BadArgument("replay", result.Message);
    case ZtRobotRecorder::SReplayResult::eInvalid:
        BadArgument("replay", result.Message);
    }
    // The return value is the number of rows replayed and the soft-start duration in milliseconds.
    return py::make_tuple(recording.rows.size(), result.SoftStartMs);
}

} // namespace

void BindRecording(py::module_& m)
{
    // The sampler, the writer, the reader and the replay are exposed under underscore names for
    // the Python layer to wrap.
    py::class_<HandSampler>(m, "_HandSampler", "Samples hands' finger positions on a thread of its own.")
        .def(py::init<const std::vector<std::shared_ptr<Hand>>&, const py::object&>(), py::arg("hands"),
             py::arg("rate"))
        .def("start", &HandSampler::Start)
        .def("stop", &HandSampler::Stop)
        .def("take", &HandSampler::Take, "The rows sampled since the last take, as (time_ms, angles...).")
        .def_property_readonly("samples", &HandSampler::Samples)
        .def_property_readonly("missed", &HandSampler::Missed);
    m.def("_write_recording", &WriteRecording, py::arg("path"), py::arg("hands"), py::arg("rows"),
          py::arg("samples_missed"), py::arg("reports_dropped"));
    m.def("_read_recording", &ReadRecording, py::arg("path"));
    m.def("_replay", &Replay, py::arg("hand"), py::arg("rows"), py::arg("speed"), py::arg("soft_speed"));
}

} // namespace ZtRobotPython
