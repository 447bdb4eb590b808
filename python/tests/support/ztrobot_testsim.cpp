// ztrobot_testsim: the in-process controller simulator for the Python tests and the
// benchmark, with its fault injection and the simulated robot's state; plus the C++ side
// of the benchmark's hand.move round trip. Loopback only. Every call that may wait
// releases the GIL.

#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
using ZtRobotSim::ControllerSimulator;
using ZtRobotSim::SimDeviceModel;
using ZtRobotSim::SSimFrame;
using ZtRobotSim::SSimJointState;

namespace {

// The simulator with its robot model, as one object.
class Simulator
{
  public:
    // m_simulator is declared before m_model, so it is built first and the model is given a
    // reference to a simulator that already exists.
    Simulator() : m_model(new SimDeviceModel(m_simulator)) {}
    // Stop runs before any member is destroyed; m_model is then destroyed before m_simulator, in
    // reverse declaration order.
    ~Simulator() { Stop(); }

    // Returns Port() rather than the argument, so a caller that passes the binding's default of 0
    // gets back the port the simulator reports.
    uint16 Start(uint16 port)
    {
        if (!m_simulator.Start(port))
            throw std::runtime_error("the simulator cannot listen on 127.0.0.1");
        return m_simulator.Port();
    }
    void Stop() { m_simulator.Stop(); }
    ControllerSimulator& Sim() { return m_simulator; }
    SimDeviceModel& Model() { return *m_model; }

  private:
    // Must stay declared above m_model: the model's constructor takes this member by reference.
    ControllerSimulator m_simulator;
    std::unique_ptr<SimDeviceModel> m_model;
};

// Copies the bytes into a Python bytes object, so nothing returned to Python points into the
// simulator's vectors; an empty vector gives b"".
py::bytes FromBytes(const std::vector<uint8>& bytes)
{
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The same hand.move as the Python module makes, from C++: count waiting pose requests to
// the hand, through the library that a ztrobot.Robot has started. Seconds in all.
double CppMoveRoundTrips(int handId, int count)
{
    // Succeeds only once a ztrobot.Robot has started the library; otherwise the caller is told to
    // connect first.
    IZtRobotMovementFactory* factory = nullptr;
    if (!ZtCreateRobotMovementFactory(&factory))
        throw std::runtime_error("connect a ztrobot.Robot first");
    IZtRobotMovementHandDevice* hand = nullptr;
    // GetHandDevice's result is not checked; a null hand is what decides "no such hand" below.
    factory->GetHandDevice(uint8(handId), &hand);
    // The factory is released as soon as the hand is obtained; only the hand is used in the timed
    // loop.
    factory->Release();
    if (hand == nullptr)
        throw std::runtime_error("no such hand");
    // Seven wire values, one per joint, the same for every request, so each round trip carries an
    // identical payload.
    const uint16 pose[7] = {100, 200, 300, 400, 500, 600, 700};
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    // Failures are counted rather than ending the loop, so the time always covers all count calls;
    // count 0 times an empty loop and returns about 0.
    for (int i = 0; i < count; ++i)
        failures += hand->SetFingerPosition(pose, true) != 0 ? 1 : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The hand is released before any exception, so a failed run does not keep the device.
    hand->Release();
    if (failures != 0)
        throw std::runtime_error("hand.move failed in the C++ loop");
    return seconds;
}

} // namespace

PYBIND11_MODULE(ztrobot_testsim, m)
{
    m.doc() = "The in-process robot controller simulator for the ztrobot tests (127.0.0.1 only).";
    using Release = py::call_guard<py::gil_scoped_release>;

    // Methods given Release() run without the GIL (start, stop, close_connections,
    // wait_for_connections, stop_reports and cpp_move_round_trips); the others keep it while they
    // run.
    py::class_<Simulator>(m, "Simulator", "A simulated controller and robot on 127.0.0.1.")
        .def(py::init<>())
        .def("start", &Simulator::Start, py::arg("port") = 0, Release(), "Listens; returns the port.")
        .def("stop", &Simulator::Stop, Release(), "Closes every connection and stops.")
        .def("set_protocol_level", [](Simulator& s, uint32 level) { s.Model().SetProtocolLevel(level); })
        .def(
            "close_connections", [](Simulator& s) { s.Sim().CloseConnections(); }, Release(),
            "Cuts the link now.")
        .def(
            "close_after_requests", [](Simulator& s, uint32 n) { s.Sim().CloseAfterRequests(n); },
            "Cuts the link that brings the n-th request from now, without answering it.")
        .def("refuse_connections_for", [](Simulator& s, uint32 ms) { s.Sim().RefuseConnectionsFor(ms); })
        .def("set_response_delay", [](Simulator& s, uint32 ms) { s.Sim().SetResponseDelay(ms); })
        .def("set_sub_cmd_delay",
             [](Simulator& s, uint16 sub, uint32 ms) { s.Sim().SetSubCmdDelay(sub, ms); })
        .def("set_never_answer",
             [](Simulator& s, uint16 sub, bool never) { s.Sim().SetNeverAnswer(sub, never); })
        .def("set_device_result", [](Simulator& s, uint8 group, uint8 motor, uint16 sub,
                                     int32 code) { s.Model().SetDeviceResult(group, motor, sub, code); })
        .def("set_restart_timing", [](Simulator& s, uint32 installMs,
                                      uint32 dropMs) { s.Model().SetRestartTiming(installMs, dropMs); })
        .def("connections_accepted", [](Simulator& s) { return s.Sim().ConnectionsAccepted(); })
        .def(
            "wait_for_connections",
            [](Simulator& s, uint32 count, uint32 timeoutMs) {
                return s.Sim().WaitForConnectionsAccepted(count, timeoutMs);
            },
            Release())
        .def(
            "hand_preset",
            [](Simulator& s, uint8 handId) {
                // Each pose becomes eight ints: its seven values followed by its delay; for
                // example values 100..700 and delay 500 become [100, 200, 300, 400, 500, 600, 700,
                // 500].
                std::vector<std::vector<int>> poses;
                for (const SZtRobotHandPose& pose : s.Model().HandPreset(handId)) {
                    std::vector<int> fields(pose.value, pose.value + 7);
                    fields.push_back(pose.delay);
                    poses.push_back(fields);
                }
                return poses;
            },
            "The preset the simulated hand stores: lists of seven wire values (degrees x 10) and the delay.")
        .def("stored_value",
             [](Simulator& s, uint8 group, uint8 motor, uint8 finger, uint16 sub) -> py::object {
                 // GetStoredValue returning false gives None in Python; a stored value that is
                 // empty still comes back as b"".
                 std::vector<uint8> value;
                 if (!s.Sim().GetStoredValue(group, motor, finger, sub, &value))
                     return py::none();
                 return FromBytes(value);
             })
        .def("received_firmware",
             [](Simulator& s, uint8 group, uint8 motor) {
                 return FromBytes(s.Model().ReceivedFirmware(group, motor));
             })
        .def("updates_installed",
             [](Simulator& s, uint8 group, uint8 motor) { return s.Model().UpdatesInstalled(group, motor); })
        .def(
            "start_joint_state_reports",
            [](Simulator& s, const std::vector<int>& values, uint32 rateHz) {
                // The record count comes from the model, not from values: a shorter list leaves
                // the remaining records default-built, and a longer one has its extra items
                // ignored. With 4 records and values [10, 20], records 0 and 1 carry 10 and 20.
                std::vector<SSimJointState> records(s.Model().ReportRecordCount());
                for (size_t i = 0; i < records.size() && i < values.size(); ++i) {
                    records[i].State0 = uint32(i);
                    // uint16 conversion is modulo 65536, so -1 becomes 65535 and 70000 becomes
                    // 4464.
                    records[i].Value = uint16(values[i]);
                }
                s.Sim().StartReports(SimDeviceModel::JointStateReport(records), rateHz);
            },
            py::arg("values"), py::arg("rate_hz"),
            "Joint state reports at rate_hz: record i carries values[i] (every group's slice).")
        .def("send_joint_state_report",
             [](Simulator& s, const std::vector<int>& values) {
                 // Sends a single frame at once. Unlike start_joint_state_reports, it leaves
                 // State0 at its default instead of setting it to the record's index.
                 std::vector<SSimJointState> records(s.Model().ReportRecordCount());
                 for (size_t i = 0; i < records.size() && i < values.size(); ++i)
                     records[i].Value = uint16(values[i]);
                 s.Sim().SendFrame(SimDeviceModel::JointStateReport(records));
             })
        .def("send_value_report",
             [](Simulator& s, uint32 value) { s.Sim().SendFrame(SimDeviceModel::ValueReport(value)); })
        .def(
            "stop_reports", [](Simulator& s) { s.Sim().StopReports(); }, Release())
        .def(
            "requests",
            [](Simulator& s) {
                std::vector<std::tuple<int, int, int, int, py::bytes>> requests;
                // Only frames whose Opera field is 1 are listed; other received frames stay in the
                // log but are left out of this list.
                for (const SSimFrame& frame : s.Sim().ReceivedFrames()) {
                    if (frame.Opera == 1)
                        requests.emplace_back(frame.eCmd, frame.SubCmd, frame.GroupId, frame.MotorId,
                                              FromBytes(frame.Payload));
                }
                return requests;
            },
            "(eCmd, SubCmd, group, motor, payload) of every request received since the last clear.")
        .def("clear_requests", [](Simulator& s) { s.Sim().ClearReceivedFrames(); })
        .def("set_frame_log_limit", [](Simulator& s, size_t limit) { s.Sim().SetFrameLogLimit(limit); })
        .def_property_readonly("port", [](Simulator& s) { return s.Sim().Port(); });

    // The GIL is released for the whole timed loop, so Python threads such as the module's report
    // threads can run while it waits.
    m.def("cpp_move_round_trips", &CppMoveRoundTrips, py::arg("hand_id"), py::arg("count"), Release(),
          "Seconds for count waiting hand poses made from C++ through the library a Robot started.");
}
