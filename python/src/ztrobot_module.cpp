// The Python module ztrobot._core: a Pythonic layer over the movement library's exports
// and device interfaces. Every call that may wait on the controller releases the GIL;
// library threads never take it (reports are copied into queues, see ReportHub.h), and
// the module's own report threads take it only to call into Python.

#include "RobotSession.h"

#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;
using namespace ZtRobotPython;

namespace {

constexpr uint32 kPvtPointSize = 12;
constexpr int kMaxPoseDelayMs = 0xFFFF;
constexpr double kEndOfTransferProgress = 100.0;
constexpr uint32 kDefaultUpdateMode = 1;

const char* const kLimbNames[kLimbsCount] = {"arm1", "arm2", "head", "waist", "leg5", "leg6"};
const char* const kHandJointNames[kHandJoints] = {"thumb_bend", "index",      "middle",      "ring",
                                                  "little",     "thumb_side", "thumb_spread"};

// Classes made in Python (ztrobot/_types.py, ztrobot/_errors.py), looked up at import.
struct SPythonTypes
{
    py::object Pose, Angles, JointInfo, LinkStats;
    py::object RobotError, TimeoutError, LinkDownError, BadArgumentError;
};

SPythonTypes& Types()
{
    // Lives until the interpreter ends; leaked on purpose so no Python object is freed
    // after finalisation.
    static SPythonTypes* types = new SPythonTypes();
    return *types;
}

py::object ErrorClassFor(int code)
{
    switch (code) {
    case ZT_MOVEMENT_ERR_TIMEOUT:
    case ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT:
    case ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT:
        return Types().TimeoutError;
    case ZT_MOVEMENT_ERR_NETWORK:
    case ZT_MOVEMENT_ERR_CONNECT:
    case ZT_MOVEMENT_ERR_LINK_DOWN:
        return Types().LinkDownError;
    case ZT_MOVEMENT_ERR_FILE_ARGUMENT:
    case ZT_MOVEMENT_ERR_FILE:
    case ZT_MOVEMENT_ERR_FILE_OPEN:
    case ZT_MOVEMENT_ERR_NULL_ARGUMENT:
    case ZT_MOVEMENT_ERR_OUT_OF_RANGE:
    case ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR:
        return Types().BadArgumentError;
    default:
        return Types().RobotError;
    }
}

void RaiseFailure(const RobotFailure& failure)
{
    py::object error =
        ErrorClassFor(failure.Code())(failure.what(), failure.Code(), failure.Text(), failure.Operation());
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

// A value check on the Python side, reported like the library's own range error.
[[noreturn]] void BadArgument(const char* operation, const std::string& hint,
                              int code = ZT_MOVEMENT_ERR_OUT_OF_RANGE)
{
    throw RobotFailure(code, operation, Session::ErrorText(code), hint);
}

// Runs a library call with the GIL released and the session held open.
template <class Call> auto Blocking(Session& session, const char* operation, Call&& call) -> decltype(call())
{
    py::gil_scoped_release release;
    return session.Run(operation, std::forward<Call>(call));
}

std::string FixedText(const char* text, size_t size)
{
    size_t length = 0;
    while (length < size && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

uint16 AngleToWire(const char* operation, const char* name, double degrees)
{
    if (!std::isfinite(degrees) || degrees < 0 || degrees > kMaxAngle) {
        std::ostringstream hint;
        hint << name << " must be 0 to 180 degrees, got " << degrees;
        BadArgument(operation, hint.str());
    }
    return uint16(std::lround(degrees * kAngleScale));
}

py::object AnglesFromWire(const uint16 value[kHandJoints])
{
    py::tuple values(kHandJoints);
    for (int i = 0; i < kHandJoints; ++i)
        values[size_t(i)] = py::float_(value[i] / kAngleScale);
    return Types().Angles(*values);
}

// --- Devices -------------------------------------------------------------------------

// A joint of a limb or a finger of a hand: one motor.
class Motor
{
  public:
    Motor(std::shared_ptr<Session> session, IZtRobotMovementJoint* joint, std::string label)
        : m_session(std::move(session)), m_joint(joint), m_label(std::move(label))
    {}
    const std::string& Label() const { return m_label; }
    IZtRobotMovementJoint* Device() const { return m_joint; }
    std::shared_ptr<Session> GetSession() const { return m_session; }

    void Enable(bool enable)
    {
        Blocking(*m_session, enable ? "enable" : "disable",
                 [&] { Session::Check(m_joint->Enable(enable), enable ? "enable" : "disable"); });
    }
    bool Enabled()
    {
        return Blocking(*m_session, "enabled", [&] {
            int result = 0;
            const bool on = m_joint->IsEnabled(&result);
            Session::Check(result, "enabled");
            return on;
        });
    }
    double Position()
    {
        return Blocking(*m_session, "position", [&] {
            int result = 0;
            const double value = m_joint->GetPosition(&result);
            Session::Check(result, "position");
            return value;
        });
    }
    void Move(double value)
    {
        if (!std::isfinite(value))
            BadArgument("move", "the position must be a finite number");
        Blocking(*m_session, "move", [&] { Session::Check(m_joint->SetPosition(value), "move"); });
    }
    std::string Name()
    {
        return Blocking(*m_session, "name", [&] {
            char name[256] = {};
            m_joint->GetName(name);
            return FixedText(name, sizeof(name));
        });
    }
    int MotorId()
    {
        return Blocking(*m_session, "motor_id", [&] { return int(m_joint->GetMotorId()); });
    }
    std::string Version()
    {
        return Blocking(*m_session, "version", [&] {
            char version[64] = {};
            m_joint->GetVersion(version);
            return FixedText(version, sizeof(version));
        });
    }
    uint32 State()
    {
        return Blocking(*m_session, "state", [&] {
            int result = 0;
            const uint32 state = m_joint->GetState(&result);
            Session::Check(result, "state");
            return state;
        });
    }
    py::object Info()
    {
        const SZtRobotJointInfo info = Blocking(*m_session, "info", [&] { return m_joint->GetJointInfo(); });
        return Types().JointInfo(info.kind, py::make_tuple(info.limit[0], info.limit[1]), info.motorParam);
    }
    std::string Repr() const { return "<ztrobot.Joint " + m_label + ">"; }

  private:
    std::shared_ptr<Session> m_session;
    IZtRobotMovementJoint* m_joint; // held by the session
    std::string m_label;
};

class Hand
{
  public:
    Hand(std::shared_ptr<Session> session, int handId) : m_session(std::move(session)), m_handId(handId)
    {
        for (int i = 0; i < kHandJoints; ++i) {
            IZtRobotMovementHandFinger* finger = m_session->Finger(handId, i);
            if (finger != nullptr)
                m_fingers.push_back(
                    std::make_shared<Motor>(m_session, finger, SideName() + "." + kHandJointNames[i]));
        }
    }
    std::string SideName() const { return m_handId == 1 ? "right" : "left"; }
    int Id() const { return m_handId; }
    IZtRobotMovementHandDevice* Device() const { return m_session->Hand(m_handId); }
    std::shared_ptr<Session> GetSession() const { return m_session; }

    void Enable(bool enable)
    {
        const char* operation = enable ? "hand.enable" : "hand.disable";
        Blocking(*m_session, operation, [&] { Session::Check(Device()->Enable(enable), operation); });
    }
    bool Enabled()
    {
        return Blocking(*m_session, "hand.enabled", [&] {
            int result = 0;
            const bool on = Device()->IsEnabled(&result);
            Session::Check(result, "hand.enabled");
            return on;
        });
    }
    void Move(double thumbBend, double index, double middle, double ring, double little, double thumbSide,
              double thumbSpread, bool wait)
    {
        const double degrees[kHandJoints] = {thumbBend, index, middle, ring, little, thumbSide, thumbSpread};
        uint16 value[kHandJoints];
        for (int i = 0; i < kHandJoints; ++i)
            value[i] = AngleToWire("hand.move", kHandJointNames[i], degrees[i]);
        Blocking(*m_session, "hand.move",
                 [&] { Session::Check(Device()->SetFingerPosition(value, wait), "hand.move"); });
    }
    py::object Position()
    {
        uint16 value[kHandJoints] = {};
        Blocking(*m_session, "hand.position",
                 [&] { Session::Check(Device()->GetFingerPosition(value), "hand.position"); });
        return AnglesFromWire(value);
    }
    void SendPreset(const py::iterable& poses)
    {
        std::list<SZtRobotHandPose> records;
        size_t number = 0;
        for (py::handle item : poses) {
            ++number;
            py::sequence pose = py::reinterpret_borrow<py::sequence>(item);
            if (!py::isinstance<py::sequence>(item) || py::len(pose) != kHandJoints + 1) {
                std::ostringstream hint;
                hint << "pose " << number << " must be a Pose: seven angles in degrees and a delay in ms";
                BadArgument("hand.send_preset", hint.str());
            }
            SZtRobotHandPose record = {};
            double degrees[kHandJoints] = {};
            long delay = 0;
            try {
                for (int i = 0; i < kHandJoints; ++i)
                    degrees[i] = pose[size_t(i)].cast<double>();
                delay = pose[kHandJoints].cast<long>();
            } catch (const py::cast_error&) {
                std::ostringstream hint;
                hint << "pose " << number << " must hold seven numbers and a whole number of ms";
                BadArgument("hand.send_preset", hint.str());
            }
            for (int i = 0; i < kHandJoints; ++i)
                record.value[i] = AngleToWire("hand.send_preset", kHandJointNames[i], degrees[i]);
            if (delay < 0 || delay > kMaxPoseDelayMs) {
                std::ostringstream hint;
                hint << "delay_ms of pose " << number << " must be 0 to " << kMaxPoseDelayMs << ", got "
                     << delay;
                BadArgument("hand.send_preset", hint.str());
            }
            record.delay = uint16(delay);
            records.push_back(record);
        }
        Blocking(*m_session, "hand.send_preset",
                 [&] { Session::Check(Device()->SendPresetData(records), "hand.send_preset"); });
    }
    py::list GetPreset()
    {
        std::list<SZtRobotHandPose> records;
        Blocking(*m_session, "hand.get_preset",
                 [&] { Session::Check(Device()->GetPresetData(records), "hand.get_preset"); });
        py::list poses;
        for (const SZtRobotHandPose& record : records) {
            py::tuple fields(kHandJoints + 1);
            for (int i = 0; i < kHandJoints; ++i)
                fields[size_t(i)] = py::float_(record.value[i] / kAngleScale);
            fields[kHandJoints] = py::int_(record.delay);
            poses.append(Types().Pose(*fields));
        }
        return poses;
    }
    void ClearPreset()
    {
        Blocking(*m_session, "hand.clear_preset",
                 [&] { Session::Check(Device()->ClearPresetData(), "hand.clear_preset"); });
    }
    std::string Name()
    {
        return Blocking(*m_session, "hand.name", [&] {
            char name[256] = {};
            Device()->GetName(name);
            return FixedText(name, sizeof(name));
        });
    }
    std::string Version()
    {
        return Blocking(*m_session, "hand.version", [&] {
            char version[64] = {};
            Device()->GetVersion(version);
            return FixedText(version, sizeof(version));
        });
    }
    py::tuple Fingers() const
    {
        py::tuple fingers(m_fingers.size());
        for (size_t i = 0; i < m_fingers.size(); ++i)
            fingers[i] = py::cast(m_fingers[i]);
        return fingers;
    }
    py::dict Joints() const
    {
        py::dict joints;
        for (size_t i = 0; i < m_fingers.size(); ++i)
            joints[kHandJointNames[i]] = py::cast(m_fingers[i]);
        return joints;
    }
    std::string Repr() const { return "<ztrobot.Hand " + SideName() + ">"; }

  private:
    std::shared_ptr<Session> m_session;
    int m_handId;
    std::vector<std::shared_ptr<Motor>> m_fingers;
};

class Limb
{
  public:
    Limb(std::shared_ptr<Session> session, int limbsId) : m_session(std::move(session)), m_limbsId(limbsId)
    {
        for (int motorId = 1;; ++motorId) {
            IZtRobotMovementJoint* joint = m_session->Joint(limbsId, motorId);
            if (joint == nullptr)
                break;
            m_joints.push_back(
                std::make_shared<Motor>(m_session, joint, Name() + "." + std::to_string(motorId)));
        }
    }
    std::string Name() const { return kLimbNames[m_limbsId - 1]; }
    int Group() const { return m_limbsId; }
    IZtRobotMovementLimbs* Device() const { return m_session->Limbs(m_limbsId); }

    void Enable(bool enable)
    {
        const char* operation = enable ? "limb.enable" : "limb.disable";
        Blocking(*m_session, operation, [&] { Session::Check(Device()->EnableAll(enable), operation); });
    }
    bool Enabled()
    {
        return Blocking(*m_session, "limb.enabled", [&] {
            int result = 0;
            const bool on = Device()->IsAllEnabled(&result);
            Session::Check(result, "limb.enabled");
            return on;
        });
    }
    void SetPvtMode(int mode)
    {
        if (mode < 0 || mode > 255)
            BadArgument("limb.pvt_mode", "the PVT mode is one byte (0 to 255)");
        Blocking(*m_session, "limb.pvt_mode",
                 [&] { Session::Check(Device()->SetPvtMode(uint8(mode)), "limb.pvt_mode"); });
    }
    int PvtFlag()
    {
        return Blocking(*m_session, "limb.pvt_flag", [&] { return int(Device()->GetPvtFlag()); });
    }
    void SetPvtFlag(int flag)
    {
        if (flag < 0 || flag > 255)
            BadArgument("limb.pvt_flag", "the PVT flag is one byte (0 to 255)");
        Blocking(*m_session, "limb.pvt_flag", [&] { Device()->SetPvtFlag(uint8(flag)); });
    }
    void SendPvt(const py::object& points, uint64 value)
    {
        std::string bytes;
        if (py::isinstance<py::bytes>(points) || py::isinstance<py::bytearray>(points) ||
            py::isinstance<py::memoryview>(points)) {
            bytes = py::bytes(points).cast<std::string>();
        } else {
            for (py::handle point : py::reinterpret_borrow<py::iterable>(points)) {
                const std::string one =
                    py::bytes(py::reinterpret_borrow<py::object>(point)).cast<std::string>();
                if (one.size() != kPvtPointSize)
                    BadArgument("limb.send_pvt", "every PVT point is 12 bytes");
                bytes += one;
            }
        }
        if (bytes.size() % kPvtPointSize != 0)
            BadArgument("limb.send_pvt", "the points must be a whole number of 12-byte points");
        const uint32 count = uint32(bytes.size() / kPvtPointSize);
        Blocking(*m_session, "limb.send_pvt", [&] {
            Session::Check(
                Device()->SendPvtPoints(value, reinterpret_cast<const uint8*>(bytes.data()), count),
                "limb.send_pvt");
        });
    }
    void EndPvt()
    {
        Blocking(*m_session, "limb.end_pvt", [&] { Session::Check(Device()->EndPvt(), "limb.end_pvt"); });
    }
    void PvtCommand203()
    {
        Blocking(*m_session, "limb.pvt_command_203",
                 [&] { Session::Check(Device()->PvtCommand203(), "limb.pvt_command_203"); });
    }
    void PvtCommand204(uint32 value)
    {
        Blocking(*m_session, "limb.pvt_command_204",
                 [&] { Session::Check(Device()->PvtCommand204(value), "limb.pvt_command_204"); });
    }
    py::tuple Joints() const
    {
        py::tuple joints(m_joints.size());
        for (size_t i = 0; i < m_joints.size(); ++i)
            joints[i] = py::cast(m_joints[i]);
        return joints;
    }
    std::string Repr() const { return "<ztrobot.Limb " + Name() + ">"; }

  private:
    std::shared_ptr<Session> m_session;
    int m_limbsId;
    std::vector<std::shared_ptr<Motor>> m_joints;
};

class Controller
{
  public:
    explicit Controller(std::shared_ptr<Session> session) : m_session(std::move(session)) {}
    IZtRobotMovementControlDevice* Device() const { return m_session->Control(); }

    std::string Version()
    {
        return Blocking(*m_session, "controller.version", [&] {
            char version[64] = {};
            Device()->GetVersion(version);
            return FixedText(version, sizeof(version));
        });
    }
    uint32 ProtocolLevel()
    {
        return Blocking(*m_session, "controller.protocol_level",
                        [&] { return Device()->GetProtocolVersion(); });
    }
    uint32 State()
    {
        return Blocking(*m_session, "controller.state", [&] {
            int result = 0;
            const uint32 state = Device()->GetState(&result);
            Session::Check(result, "controller.state");
            return state;
        });
    }
    uint32 ControlValue()
    {
        return Blocking(*m_session, "controller.control_value", [&] {
            int result = 0;
            const uint32 value = Device()->GetControlValue(&result);
            Session::Check(result, "controller.control_value");
            return value;
        });
    }
    void SetControlValue(uint32 value)
    {
        Blocking(*m_session, "controller.control_value",
                 [&] { Session::Check(Device()->SetControlValue(value), "controller.control_value"); });
    }
    void SystemCommand(uint32 value)
    {
        Blocking(*m_session, "controller.system_command",
                 [&] { Session::Check(Device()->SendSystemCommand(value), "controller.system_command"); });
    }

  private:
    std::shared_ptr<Session> m_session;
};

// --- Reports -------------------------------------------------------------------------

class Report
{
  public:
    explicit Report(SReport report) : m_report(std::move(report)) {}
    std::string Limb() const
    {
        return m_report.Group >= 1 && m_report.Group <= kLimbsCount ? kLimbNames[m_report.Group - 1] : "";
    }
    int Group() const { return m_report.Group; }
    std::string Kind() const
    {
        switch (m_report.Kind) {
        case EReportKind::States:
            return "states";
        case EReportKind::Changes:
            return "changes";
        case EReportKind::Value:
            return "value";
        case EReportKind::Records:
            return "records";
        }
        return "";
    }
    double Time() const { return m_report.Time; }
    py::object States() const
    {
        if (m_report.Kind != EReportKind::States)
            return py::none();
        return py::cast(m_report.States);
    }
    py::object Changes() const
    {
        if (m_report.Kind != EReportKind::Changes)
            return py::none();
        py::dict changes;
        for (const auto& change : m_report.Changes)
            changes[py::int_(change.first)] = py::int_(change.second);
        return std::move(changes);
    }
    py::object Value() const
    {
        return m_report.Kind == EReportKind::Value ? py::object(py::int_(m_report.Value)) : py::none();
    }
    py::object Records() const
    {
        if (m_report.Kind != EReportKind::Records)
            return py::none();
        return py::bytes(reinterpret_cast<const char*>(m_report.Records.data()), m_report.Records.size());
    }
    std::string Repr() const
    {
        std::ostringstream out;
        out << "<ztrobot.Report " << Limb() << " " << Kind();
        if (m_report.Kind == EReportKind::Changes) {
            for (const auto& change : m_report.Changes)
                out << " " << change.first << "=" << change.second;
        } else if (m_report.Kind == EReportKind::Value) {
            out << " " << m_report.Value;
        } else if (m_report.Kind == EReportKind::States) {
            out << " " << m_report.States.size() << " joints";
        }
        return out.str() + ">";
    }

  private:
    SReport m_report;
};

std::chrono::milliseconds ToMilliseconds(const char* operation, double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        BadArgument(operation, "the time-out must be a number of seconds, 0 or more");
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// An iterator over the reports: each step waits up to the time-out for the next one.
class ReportStream
{
  public:
    ReportStream(std::shared_ptr<Session> session, double timeoutSeconds, size_t capacity)
        : m_session(std::move(session)), m_timeout(ToMilliseconds("robot.reports", timeoutSeconds)),
          m_queue(std::make_shared<ReportQueue>(capacity))
    {
        m_session->Reports().Subscribe(m_queue);
    }
    ~ReportStream() { Close(); }
    Report Next()
    {
        SReport report;
        bool got = false;
        {
            py::gil_scoped_release release;
            got = m_queue->Pop(&report, m_timeout);
        }
        if (!got)
            throw py::stop_iteration();
        return Report(std::move(report));
    }
    void Close()
    {
        m_queue->Close();
        m_session->Reports().Unsubscribe(m_queue);
    }
    uint64_t Dropped() { return m_queue->Dropped(); }

  private:
    std::shared_ptr<Session> m_session;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<ReportQueue> m_queue;
};

thread_local bool t_onReportThread = false;

// Calls a Python function for every report on a thread of its own; the GIL is taken only
// around the call.
class ReportSubscription
{
  public:
    ReportSubscription(std::shared_ptr<Session> session, py::function callback, size_t capacity)
        : m_session(std::move(session)), m_delivery(std::make_shared<SDelivery>())
    {
        m_delivery->Queue = std::make_shared<ReportQueue>(capacity);
        m_delivery->Callback.reset(new py::function(std::move(callback)));
        m_session->Reports().Subscribe(m_delivery->Queue);
        m_thread = std::thread([delivery = m_delivery] { Deliver(delivery); });
    }
    // Called with the GIL held. Dropped from inside its own callback, the thread is left to
    // end by itself (it owns what it uses).
    ~ReportSubscription()
    {
        if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
            StopDelivery();
            m_thread.detach();
            return;
        }
        Close();
    }
    // Stops delivery and waits for a running call to end. Called with the GIL held.
    void Close()
    {
        if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
            throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "subscription.close",
                               Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                               "a report callback cannot close its own subscription");
        StopDelivery();
        if (m_thread.joinable()) {
            py::gil_scoped_release release;
            m_thread.join();
        }
    }
    uint64_t Dropped() { return m_delivery->Queue->Dropped(); }
    bool Active() { return !m_delivery->Queue->IsClosed(); }

  private:
    // What the delivery thread uses; it holds its own share.
    struct SDelivery
    {
        std::shared_ptr<ReportQueue> Queue;
        std::unique_ptr<py::function> Callback; // released by the delivery thread, with the GIL
    };
    static constexpr std::chrono::milliseconds kWaitSlice{1000}; // the queue's Close wakes it at once

    void StopDelivery()
    {
        m_delivery->Queue->Close();
        m_session->Reports().Unsubscribe(m_delivery->Queue);
    }

    static void Deliver(const std::shared_ptr<SDelivery>& delivery)
    {
        t_onReportThread = true;
        SReport report;
        while (!delivery->Queue->IsClosed()) {
            if (!delivery->Queue->Pop(&report, kWaitSlice))
                continue;
            py::gil_scoped_acquire acquire;
            try {
                (*delivery->Callback)(Report(std::move(report)));
            } catch (py::error_already_set& error) {
                // The callback's own fault: shown like any unraisable exception; delivery goes on.
                error.discard_as_unraisable("ztrobot report callback");
            }
        }
        py::gil_scoped_acquire acquire;
        delivery->Callback.reset();
    }

    std::shared_ptr<Session> m_session;
    std::shared_ptr<SDelivery> m_delivery;
    std::thread m_thread;
};

// --- Firmware update -------------------------------------------------------------------

// Forwards the library's progress to a Python function; an exception from it stops the
// update before its next block and is raised again by update_firmware.
class PythonUpdateProgress : public IZtRobotMovementUpdateStoppable
{
  public:
    explicit PythonUpdateProgress(py::object progress) : m_progress(std::move(progress)) {}
    ~PythonUpdateProgress() = default;

    void OnUpdateBegin() override {}
    void OnUpdateProgress(float progress, const char* text) override
    {
        if (m_progress.is_none() || m_error)
            return;
        // The library's end-of-transfer steps say 100; Python sees fractions throughout.
        const double fraction = progress >= kEndOfTransferProgress ? 1.0 : double(progress);
        py::gil_scoped_acquire acquire;
        try {
            m_progress(fraction, std::string(text != nullptr ? text : ""));
        } catch (py::error_already_set& error) {
            m_error.emplace(std::move(error));
            m_stop.store(true);
        }
    }
    void OnUpdateEnd(const int&) override {}
    bool StopRequested() override { return m_stop.load(); }

    // With the GIL held: raises what the progress function raised, if anything.
    void RaiseIfStopped()
    {
        if (m_error) {
            py::error_already_set error = std::move(*m_error);
            m_error.reset();
            throw error;
        }
    }

  private:
    py::object m_progress;
    std::optional<py::error_already_set> m_error;
    std::atomic<bool> m_stop{false};
};

// --- Robot -----------------------------------------------------------------------------

class Robot
{
  public:
    Robot(const std::string& profile, double timeout, const std::string& cleanupDir)
    {
        if (!std::isfinite(timeout) || timeout < 0)
            BadArgument("connect", "the time-out must be a number of seconds, 0 or more");
        std::optional<py::error_already_set> interrupted;
        auto checkSignals = [&interrupted] {
            py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() == 0)
                return true;
            interrupted.emplace();
            return false;
        };
        try {
            py::gil_scoped_release release;
            m_session = Session::Open(profile, timeout, cleanupDir, checkSignals);
        } catch (const RobotFailure&) {
            if (interrupted) {
                py::error_already_set error = std::move(*interrupted);
                interrupted.reset();
                throw error;
            }
            throw;
        }
        for (int handId = 1; handId <= kHandCount; ++handId) {
            if (m_session->Hand(handId) != nullptr)
                m_hands.push_back(std::make_shared<Hand>(m_session, handId));
        }
        for (int limbsId = 1; limbsId <= kLimbsCount; ++limbsId) {
            if (m_session->Limbs(limbsId) != nullptr)
                m_limbs.push_back(std::make_shared<Limb>(m_session, limbsId));
        }
        if (m_session->Control() != nullptr)
            m_controller = std::make_shared<Controller>(m_session);
    }

    // A robot dropped without close() still stops the library (devices kept from it then
    // report that it is closed), unless it is dropped on a report thread.
    ~Robot()
    {
        if (t_onReportThread)
            return;
        try {
            Close();
        } catch (const std::exception&) {
            // Nothing to report to from a destructor; close() raises the same failure.
        }
    }

    void Close()
    {
        if (t_onReportThread)
            throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "robot.close",
                               Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                               "close the robot outside its report callbacks");
        for (const std::weak_ptr<ReportSubscription>& weak : m_subscriptions) {
            if (std::shared_ptr<ReportSubscription> subscription = weak.lock())
                subscription->Close();
        }
        m_subscriptions.clear();
        py::gil_scoped_release release;
        m_session->Close();
    }
    bool Closed() { return !m_session->IsOpen(); }
    bool LinkUp() { return m_session->IsOpen() && m_session->SystemState() != ZT_SYSTEM_STATE_LINK_LOST; }
    bool WaitForLink(double timeout)
    {
        const std::chrono::milliseconds wait = ToMilliseconds("robot.wait_for_link", timeout);
        py::gil_scoped_release release;
        return m_session->WaitForLink(wait);
    }

    py::object LinkStats()
    {
        SZtRobotMovementLinkStats stats = {};
        stats.Size = sizeof(stats);
        Blocking(*m_session, "robot.link_stats", [&] {
            if (!ZtRobotMovementGetLinkStats(&stats))
                Session::Check(ZT_MOVEMENT_ERR_INIT, "robot.link_stats");
        });
        return Types().LinkStats(stats.Connected != 0, stats.RequestsSent, stats.RequestsCompleted,
                                 stats.RequestsTimedOut, stats.RequestsLinkLost, stats.LinkLosses,
                                 stats.ReconnectAttempts, stats.Reconnects, stats.BytesIn, stats.BytesOut,
                                 stats.FramesIn, stats.FramesRejected, stats.Resyncs, stats.StalledFrames,
                                 stats.RttSamples, stats.RttMedianUs, stats.RttP99Us, stats.RttMaxUs);
    }
    std::shared_ptr<Hand> GetHand(const py::object& which)
    {
        int handId = 0;
        if (py::isinstance<py::str>(which)) {
            const std::string name = which.cast<std::string>();
            handId = name == "right" ? 1 : (name == "left" ? 2 : 0);
        } else if (py::isinstance<py::int_>(which)) {
            handId = which.cast<int>();
        }
        for (const std::shared_ptr<Hand>& hand : m_hands) {
            if (hand->Id() == handId)
                return hand;
        }
        BadArgument("robot.hand", "a hand is \"right\" (1) or \"left\" (2)",
                    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR);
    }
    std::shared_ptr<Limb> GetLimb(const std::string& name)
    {
        for (const std::shared_ptr<Limb>& limb : m_limbs) {
            if (limb->Name() == name)
                return limb;
        }
        BadArgument("robot.limb", "a limb is arm1, arm2, head, waist, leg5 or leg6",
                    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR);
    }
    py::dict Limbs() const
    {
        py::dict limbs;
        for (const std::shared_ptr<Limb>& limb : m_limbs)
            limbs[py::str(limb->Name())] = py::cast(limb);
        return limbs;
    }
    std::shared_ptr<Controller> GetController()
    {
        if (!m_controller)
            BadArgument("robot.controller", "the controller device was not created", ZT_MOVEMENT_ERR_INIT);
        return m_controller;
    }

    std::shared_ptr<ReportStream> Reports(double timeout, size_t capacity)
    {
        return std::make_shared<ReportStream>(m_session, timeout, capacity);
    }
    std::shared_ptr<ReportSubscription> OnReport(py::function callback, size_t capacity)
    {
        auto subscription = std::make_shared<ReportSubscription>(m_session, std::move(callback), capacity);
        m_subscriptions.push_back(subscription);
        return subscription;
    }

    void UpdateFirmware(const py::object& unit, const std::string& path, uint32 mode,
                        const py::object& progress)
    {
        IZtRobotMovementDevice* device = nullptr;
        if (py::isinstance<Hand>(unit))
            device = unit.cast<Hand&>().Device();
        else if (py::isinstance<Controller>(unit))
            device = unit.cast<Controller&>().Device();
        else if (py::isinstance<Motor>(unit))
            device = unit.cast<Motor&>().Device();
        if (device == nullptr)
            BadArgument("update_firmware", "the unit is robot.controller, a Hand or a limb's Joint",
                        ZT_MOVEMENT_ERR_NULL_ARGUMENT);
        if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
            BadArgument("update_firmware", "progress must be callable as progress(fraction, text)",
                        ZT_MOVEMENT_ERR_NULL_ARGUMENT);
        PythonUpdateProgress callback(progress);
        try {
            Blocking(*m_session, "update_firmware", [&] {
                IZtRobotMovementUpdate* update = m_session->Update();
                if (update == nullptr)
                    Session::Check(ZT_MOVEMENT_ERR_INIT, "update_firmware",
                                   "the update object was not created");
                std::unique_lock<std::mutex> one(m_session->UpdateMutex(), std::try_to_lock);
                if (!one.owns_lock())
                    throw RobotFailure(ZT_MOVEMENT_ERR_UPGRADE_STATE, "update_firmware",
                                       Session::ErrorText(ZT_MOVEMENT_ERR_UPGRADE_STATE),
                                       "another update is running; one at a time");
                if (update->BeginUpdate(device) != 0)
                    throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "update_firmware",
                                       Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                                       "this unit cannot be updated (a finger is updated with its hand)");
                const int result = update->UpdateFirmware(mode, path.c_str(), &callback);
                update->EndUpdate();
                if (!callback.StopRequested())
                    Session::Check(result, "update_firmware");
            });
        } catch (const RobotFailure&) {
            callback.RaiseIfStopped();
            throw;
        }
        callback.RaiseIfStopped();
    }

  private:
    std::shared_ptr<Session> m_session;
    std::vector<std::shared_ptr<Hand>> m_hands;
    std::vector<std::shared_ptr<Limb>> m_limbs;
    std::shared_ptr<Controller> m_controller;
    std::vector<std::weak_ptr<ReportSubscription>> m_subscriptions;
};

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The robot SDK's native layer; use the ztrobot package.";

    py::module_ types = py::module_::import("ztrobot._types");
    py::module_ errors = py::module_::import("ztrobot._errors");
    Types().Pose = types.attr("Pose");
    Types().Angles = types.attr("Angles");
    Types().JointInfo = types.attr("JointInfo");
    Types().LinkStats = types.attr("LinkStats");
    Types().RobotError = errors.attr("RobotError");
    Types().TimeoutError = errors.attr("TimeoutError");
    Types().LinkDownError = errors.attr("LinkDownError");
    Types().BadArgumentError = errors.attr("BadArgumentError");

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const RobotFailure& failure) {
            RaiseFailure(failure);
        }
    });

    m.def("library_version", &ZtRobotMovementGetVersion, "The movement library's version text.");
    m.def("error_text", &Session::ErrorText, py::arg("code"),
          "The library's message for one of its codes (known once a robot has connected); \"\" for the "
          "controller's own codes.");

    py::class_<Motor, std::shared_ptr<Motor>>(m, "Joint",
                                              "One motor: a joint of a limb or a finger of a hand. Every "
                                              "request waits up to 5 s for the controller (GIL released).")
        .def(
            "enable", [](Motor& self) { self.Enable(true); }, "Switches the motor on.")
        .def(
            "disable", [](Motor& self) { self.Enable(false); }, "Switches the motor off.")
        .def_property_readonly("enabled", &Motor::Enabled, "Whether the motor is on (asks the controller).")
        .def_property_readonly("position", &Motor::Position,
                               "The motor's position as the controller reports it.")
        .def("move", &Motor::Move, py::arg("position"), "Moves the motor to a position (controller units).")
        .def_property_readonly("name", &Motor::Name, "The joint's name as the library gives it.")
        .def_property_readonly("motor_id", &Motor::MotorId, "Motor id within its limb; 0 for a finger.")
        .def_property_readonly("label", &Motor::Label, "Where it sits, e.g. \"arm1.3\" or \"right.index\".")
        .def_property_readonly("version", &Motor::Version, "The cached version text of the motor's firmware.")
        .def_property_readonly("state", &Motor::State, "The motor's 32-bit state word.")
        .def_property_readonly("info", &Motor::Info, "JointInfo: kind, limits and motor parameter.")
        .def("__repr__", &Motor::Repr);

    py::class_<Hand, std::shared_ptr<Hand>>(m, "Hand",
                                            "A dexterous hand. Angles are degrees (0 to 180) in the order "
                                            "thumb_bend, index, middle, ring, little, thumb_side, "
                                            "thumb_spread; delays are milliseconds.")
        .def(
            "enable", [](Hand& self) { self.Enable(true); }, "Switches the hand's motors on.")
        .def(
            "disable", [](Hand& self) { self.Enable(false); }, "Switches the hand's motors off.")
        .def_property_readonly("enabled", &Hand::Enabled, "Whether the hand is on (asks the controller).")
        .def("move", &Hand::Move, py::arg("thumb_bend"), py::arg("index"), py::arg("middle"), py::arg("ring"),
             py::arg("little"), py::arg("thumb_side"), py::arg("thumb_spread"), py::kw_only(),
             py::arg("wait") = true,
             "Sets the seven joint angles in degrees; with wait=True the call returns once the controller "
             "accepted the pose.")
        .def_property_readonly("position", &Hand::Position, "Angles: the seven joint angles read back.")
        .def("send_preset", &Hand::SendPreset, py::arg("poses"),
             "Stores a list of Pose as the hand's preset sequence (an empty list clears it).")
        .def("get_preset", &Hand::GetPreset, "The stored preset sequence as a list of Pose.")
        .def("clear_preset", &Hand::ClearPreset, "Clears the stored preset sequence.")
        .def_property("preset", &Hand::GetPreset, &Hand::SendPreset,
                      "The preset sequence: reading asks the hand, assigning a list of Pose stores it.")
        .def_property_readonly("side", &Hand::SideName, "\"right\" or \"left\".")
        .def_property_readonly("id", &Hand::Id, "Hand id: 1 right, 2 left.")
        .def_property_readonly("name", &Hand::Name, "The hand's name as the library gives it.")
        .def_property_readonly("version", &Hand::Version, "The cached version text of the hand's firmware.")
        .def_property_readonly("fingers", &Hand::Fingers, "The seven finger joints (Joint), in pose order.")
        .def_property_readonly("joints", &Hand::Joints, "The same finger joints by pose field name.")
        .def("__repr__", &Hand::Repr);

    py::class_<Limb, std::shared_ptr<Limb>>(m, "Limb",
                                            "An arm, the head, the waist or a leg: its joints, PVT motion "
                                            "and joint reports.")
        .def(
            "enable", [](Limb& self) { self.Enable(true); }, "Switches every joint on (stops at a failure).")
        .def(
            "disable", [](Limb& self) { self.Enable(false); }, "Switches every joint off.")
        .def_property_readonly("enabled", &Limb::Enabled, "Whether every joint is on.")
        .def_property_readonly("name", &Limb::Name, "arm1, arm2, head, waist, leg5 or leg6.")
        .def_property_readonly("group", &Limb::Group, "The limb's group id (1 to 6).")
        .def_property_readonly("joints", &Limb::Joints, "The limb's joints (Joint), motor id 1 first.")
        .def("set_pvt_mode", &Limb::SetPvtMode, py::arg("mode"),
             "PVT mode for send_pvt (0 selects the second point command).")
        .def_property("pvt_flag", &Limb::PvtFlag, &Limb::SetPvtFlag, "The PVT flag (one byte).")
        .def("send_pvt", &Limb::SendPvt, py::arg("points"), py::arg("value") = 0,
             "Sends PVT points: bytes of 12-byte points, or a sequence of 12-byte points, behind an "
             "8-byte value.")
        .def("end_pvt", &Limb::EndPvt, "Ends the PVT stream.")
        .def("pvt_command_203", &Limb::PvtCommand203, "Sends the controller's PVT command 203.")
        .def("pvt_command_204", &Limb::PvtCommand204, py::arg("value"),
             "Sends the controller's PVT command 204.")
        .def("__repr__", &Limb::Repr);

    py::class_<Controller, std::shared_ptr<Controller>>(m, "Controller", "The robot's controller itself.")
        .def_property_readonly("version", &Controller::Version, "The controller's version text.")
        .def_property_readonly("protocol_level", &Controller::ProtocolLevel,
                               "The protocol level the controller announced.")
        .def_property_readonly("state", &Controller::State, "The controller's 32-bit state word.")
        .def_property("control_value", &Controller::ControlValue, &Controller::SetControlValue,
                      "The controller's control value (run-mode setting): read or assign.")
        .def("system_command", &Controller::SystemCommand, py::arg("value"),
             "Sends a system command to the controller.")
        .def("__repr__", [](Controller&) { return std::string("<ztrobot.Controller>"); });

    py::class_<Report>(m, "Report",
                       "One joint report of a limb, copied off the library's thread. kind says which field "
                       "holds data: \"states\", \"changes\", \"value\" or \"records\".")
        .def_property_readonly("limb", &Report::Limb, "The limb's name (arm1 ... leg6).")
        .def_property_readonly("group", &Report::Group, "The limb's group id.")
        .def_property_readonly("kind", &Report::Kind, "\"states\", \"changes\", \"value\" or \"records\".")
        .def_property_readonly("time", &Report::Time, "time.monotonic()-like seconds when it arrived.")
        .def_property_readonly("states", &Report::States, "kind states: (state0, state1) per joint.")
        .def_property_readonly("changes", &Report::Changes, "kind changes: {joint index: new value}.")
        .def_property_readonly("value", &Report::Value, "kind value: the reported 32-bit value.")
        .def_property_readonly("records", &Report::Records, "kind records: 8 bytes per joint.")
        .def("__repr__", &Report::Repr);

    py::class_<ReportStream, std::shared_ptr<ReportStream>>(
        m, "ReportStream", "Iterates over joint reports; ends when none came within the time-out.")
        .def("__iter__", [](std::shared_ptr<ReportStream> self) { return self; })
        .def("__next__", &ReportStream::Next)
        .def("__enter__", [](std::shared_ptr<ReportStream> self) { return self; })
        .def("__exit__", [](ReportStream& self, py::args) { self.Close(); })
        .def("close", &ReportStream::Close, "Stops collecting reports.")
        .def_property_readonly("dropped", &ReportStream::Dropped,
                               "Reports dropped because the queue was full (oldest first).");

    py::class_<ReportSubscription, std::shared_ptr<ReportSubscription>>(
        m, "Subscription", "A report callback; close() (or leaving its with block) stops it.")
        .def("close", &ReportSubscription::Close, "Stops the callback and waits for a running call.")
        .def("__enter__", [](std::shared_ptr<ReportSubscription> self) { return self; })
        .def("__exit__", [](ReportSubscription& self, py::args) { self.Close(); })
        .def_property_readonly("active", &ReportSubscription::Active, "Whether reports are still delivered.")
        .def_property_readonly("dropped", &ReportSubscription::Dropped,
                               "Reports dropped because the callback fell behind.");

    py::class_<Robot, std::shared_ptr<Robot>>(m, "Robot",
                                              "A connected robot; made by ztrobot.connect(). Close it (or "
                                              "leave its with block) to release everything.")
        .def(py::init<const std::string&, double, const std::string&>(), py::arg("profile"),
             py::arg("timeout"), py::arg("cleanup_dir") = std::string())
        .def("close", &Robot::Close, "Stops report delivery, releases every device and stops the library.")
        .def("__enter__", [](std::shared_ptr<Robot> self) { return self; })
        .def("__exit__", [](Robot& self, py::args) { self.Close(); })
        .def_property_readonly("closed", &Robot::Closed, "Whether close() ran.")
        .def_property_readonly("link_up", &Robot::LinkUp, "Whether the link to the controller stands now.")
        .def("wait_for_link", &Robot::WaitForLink, py::arg("timeout"),
             "Waits up to timeout seconds for the link to stand (the library reconnects by itself); "
             "returns whether it does.")
        .def_property_readonly("link_stats", &Robot::LinkStats,
                               "LinkStats: the link's counters and round-trip times, read now.")
        .def("hand", &Robot::GetHand, py::arg("which"), "The hand \"right\" (1) or \"left\" (2).")
        .def("limb", &Robot::GetLimb, py::arg("name"), "A limb by name: arm1, arm2, head, waist, leg5, leg6.")
        .def_property_readonly("limbs", &Robot::Limbs, "Every limb by name.")
        .def_property_readonly("controller", &Robot::GetController, "The controller (Controller).")
        .def("reports", &Robot::Reports, py::arg("timeout") = 1.0,
             py::arg("capacity") = ReportQueue::kDefaultCapacity,
             "An iterator over the limbs' joint reports; each step waits up to timeout seconds.")
        .def("on_report", &Robot::OnReport, py::arg("callback"),
             py::arg("capacity") = ReportQueue::kDefaultCapacity,
             "Calls callback(report) for every joint report on a thread of the module's own; returns a "
             "Subscription.")
        .def("update_firmware", &Robot::UpdateFirmware, py::arg("unit"), py::arg("path"), py::kw_only(),
             py::arg("mode") = kDefaultUpdateMode, py::arg("progress") = py::none(),
             "Loads a firmware file into a unit (robot.controller, a Hand or a limb's Joint). "
             "progress(fraction, text) is called on this thread; an exception from it stops the update "
             "before its next block and is raised here. mode 2 goes through the boot loader.");
}
