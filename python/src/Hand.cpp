// Joint and Hand: one motor, and a dexterous hand with its seven finger joints.

#include "Devices.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <sstream>

namespace ZtRobotPython {

namespace {

// The largest delay a pose's uint16 delay field holds. SendPreset rejects larger values before the
// uint16 cast, so 70000 ms is refused rather than stored wrapped.
constexpr int kMaxPoseDelayMs = 0xFFFF;

// Converts each wire value to degrees with AngleFromWire and unpacks the seven floats into the
// Angles type from Types().
py::object AnglesFromWire(const std::array<uint16, ZtRobotHandUtils::kJointCount>& value)
{
    py::tuple values(ZtRobotHandUtils::kJointCount);
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        values[size_t(i)] = py::float_(AngleFromWire(value[size_t(i)]));
    return Types().Angles(*values);
}

} // namespace

// The joint pointer belongs to the session. The label is only used for repr and the label
// property.
Motor::Motor(std::shared_ptr<Session> session, IZtRobotMovementJoint* joint, std::string label)
    : m_session(std::move(session)), m_joint(joint), m_label(std::move(label))
{}

void Motor::Enable(bool enable)
{
    // One operation name serves as both the Blocking label and the error label, so errors say
    // "enable" or "disable" as called.
    const char* operation = enable ? "enable" : "disable";
    Blocking(m_session, operation,
             [joint = m_joint, enable, operation] { Session::Check(joint->Enable(enable), operation); });
}

bool Motor::Enabled()
{
    return Blocking(m_session, "enabled", [joint = m_joint] {
        int result = 0;
        const bool on = joint->IsEnabled(&result);
        Session::Check(result, "enabled");
        return on;
    });
}

double Motor::Position()
{
    // The raw joint pointer is captured by value. Blocking also gets m_session, so the request
    // runs against the session that owns the joint.
    return Blocking(m_session, "position", [joint = m_joint] {
        int result = 0;
        const double value = joint->GetPosition(&result);
        Session::Check(result, "position");
        return value;
    });
}

void Motor::Move(const py::object& position)
{
    // Reading and the finite check happen on the calling thread. NaN and infinities are refused
    // even for a joint whose limits are unknown, where the range check below is skipped.
    const double value = ReadNumber(position, "move", "position");
    if (!std::isfinite(value))
        BadArgument("move", "the position must be a finite number");
    Blocking(m_session, "move", [joint = m_joint, value] {
        // The limits the controller gave (read once, then cached by the library); a joint
        // whose limits could not be read has none to check against.
        const SZtRobotJointInfo info = joint->GetJointInfo();
        // The check applies only when limit[0] < limit[1]. Equal or reversed limits (for example
        // both 0) mean no limits to check. With limits -90 to 90, a value of 100 fails the inner
        // test and is reported with both limits and the value.
        if (info.limit[0] < info.limit[1] && !(value >= info.limit[0] && value <= info.limit[1])) {
            std::ostringstream hint;
            hint << "the position must be within the joint's limits " << info.limit[0] << " to "
                 << info.limit[1] << ", got " << value;
            // This reports the out-of-range code before SetPosition is reached, so a refused
            // position is never sent.
            Session::Check(ZT_MOVEMENT_ERR_OUT_OF_RANGE, "move", hint.str());
        }
        Session::Check(joint->SetPosition(value), "move");
    });
}

std::string Motor::Name()
{
    return Blocking(m_session, "name", [joint = m_joint] {
        // Names get a larger zeroed buffer (256 bytes) than version texts (64). FixedText is given
        // the size in both cases.
        char name[256] = {};
        joint->GetName(name);
        return FixedText(name, sizeof(name));
    });
}

int Motor::MotorId()
{
    return Blocking(m_session, "motor_id", [joint = m_joint] { return int(joint->GetMotorId()); });
}

std::string Motor::Version()
{
    return Blocking(m_session, "version", [joint = m_joint] {
        char version[64] = {};
        joint->GetVersion(version);
        return FixedText(version, sizeof(version));
    });
}

uint32 Motor::State()
{
    return Blocking(m_session, "state", [joint = m_joint] {
        int result = 0;
        const uint32 state = joint->GetState(&result);
        Session::Check(result, "state");
        return state;
    });
}

py::object Motor::Info()
{
    // Only the plain struct comes back from Blocking. The JointInfo Python object is built
    // afterwards on the calling thread.
    const SZtRobotJointInfo info =
        Blocking(m_session, "info", [joint = m_joint] { return joint->GetJointInfo(); });
    return Types().JointInfo(info.kind, py::make_tuple(info.limit[0], info.limit[1]), info.motorParam);
}

Hand::Hand(std::shared_ptr<Session> session, int handId) : m_session(std::move(session)), m_handId(handId)
{
    // Finger slots the session has no device for are skipped. In that case fingers holds fewer
    // than seven joints, and each label pairs the side with that finger's name, such as
    // "right.index".
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i) {
        IZtRobotMovementHandFinger* finger = m_session->Finger(handId, i);
        if (finger != nullptr)
            m_fingers.push_back(std::make_shared<Motor>(m_session, finger,
                                                        SideName() + "." + ZtRobotHandUtils::kJointNames[i]));
    }
}

void Hand::Enable(bool enable)
{
    const char* operation = enable ? "hand.enable" : "hand.disable";
    // The hand is looked up through the session inside the request, not cached, so the request
    // uses whatever Session::Hand returns at that time.
    Blocking(m_session, operation, [session = m_session, id = m_handId, enable, operation] {
        Session::Check(session->Hand(id)->Enable(enable), operation);
    });
}

bool Hand::Enabled()
{
    return Blocking(m_session, "hand.enabled", [session = m_session, id = m_handId] {
        int result = 0;
        const bool on = session->Hand(id)->IsEnabled(&result);
        Session::Check(result, "hand.enabled");
        return on;
    });
}

namespace {

using WireAngles = std::array<uint16, ZtRobotHandUtils::kJointCount>;

// How often a wait for arrival reads the hand (the hand has no arrival event).
constexpr std::chrono::milliseconds kArrivalPoll(20);
// The wait for arrival when only a tolerance is given.
constexpr double kDefaultArrivalSeconds = 10.0;
// The tolerance when only a time-out is given, in degrees.
constexpr double kDefaultToleranceDegrees = 1.0;
// The longest a stop waits for a replay or a wait for arrival to end before it holds the
// hand (each ends before its next step, within one reply time-out).
constexpr std::chrono::milliseconds kStopGrace(5500);

// Seven angles given as seven numbers, or as one sequence (a NumPy array) of seven.
std::array<py::object, ZtRobotHandUtils::kJointCount>
SevenAngles(const std::array<py::object, ZtRobotHandUtils::kJointCount>& given)
{
    // restNone is true only when every argument after the first is None. Only then can the first
    // be one sequence of seven.
    bool restNone = true;
    for (size_t i = 1; i < given.size(); ++i)
        restNone = restNone && given[i].is_none();
    // The arguments pass through unchanged when several were given, when the first is a number, or
    // when it is not iterable. A string is iterable but is also passed through, so the angle check
    // reports it rather than splitting it into characters.
    if (!restNone || IsRealNumber(given[0]) || !py::isinstance<py::iterable>(given[0]) ||
        py::isinstance<py::str>(given[0]))
        return given;
    // Building a tuple takes the items of any iterable, such as a list or a NumPy array. A
    // sequence of six yields "got a sequence of 6".
    const py::tuple values = py::tuple(py::reinterpret_borrow<py::iterable>(given[0]));
    if (values.size() != size_t(ZtRobotHandUtils::kJointCount)) {
        std::ostringstream hint;
        hint << "give seven angles (or one sequence of seven), got a sequence of " << values.size();
        BadArgument("hand.move", hint.str());
    }
    std::array<py::object, ZtRobotHandUtils::kJointCount> angles;
    for (size_t i = 0; i < angles.size(); ++i)
        angles[i] = values[i];
    return angles;
}

// Sends the hand's own position as its target, so it stays where it is.
void HoldHand(const std::shared_ptr<Session>& session, int handId, const char* operation)
{
    // First waits up to kStopGrace for a replay or arrival wait driving this hand to end.
    // Otherwise the position read here could be overtaken by that driver's next target.
    session->WaitUntilNotDriven(handId, kStopGrace);
    WireAngles here = {};
    Session::Check(session->Hand(handId)->GetFingerPosition(here.data()), operation);
    // The position just read is sent back as the target with a wait for the reply. A disabled
    // hand's refusal is not an error here.
    const int result = session->Hand(handId)->SetFingerPosition(here.data(), true);
    // A hand that is off does not move anyway.
    if (result != ZT_MOVEMENT_ERR_MOTOR_DISABLED)
        Session::Check(result, operation);
}

// Reads the hand until every joint is within tolerance of target; a stop, the time-out or a
// failed read ends it with an error.
void WaitForArrival(const std::shared_ptr<Session>& session, int handId, const WireAngles& target,
                    double toleranceDegrees, std::chrono::milliseconds timeout, uint64_t stopMark,
                    const std::shared_ptr<std::atomic<bool>>& abandoned)
{
    // The DrivingHand guard spans the whole wait. HoldHand's WaitUntilNotDriven waits on such
    // waits.
    DrivingHand driving(*session, handId);
    const auto end = std::chrono::steady_clock::now() + timeout;
    WireAngles here = {};
    for (;;) {
        // Checked before every read, so stop(), close() or an abandoned call ends the wait within
        // about one poll and one read.
        if (session->StopRequested(handId, stopMark) || abandoned->load())
            throw RobotFailure::Stopped("hand.move");
        Session::Check(session->Hand(handId)->GetFingerPosition(here.data()), "hand.move");
        double farthest = 0;
        // farthest is the largest gap in degrees over all seven joints. A target of 90 read back
        // as 88.5 gives 1.5, which exceeds the default 1 degree, so the wait goes on.
        for (size_t i = 0; i < here.size(); ++i)
            farthest = std::max(farthest, std::fabs(AngleFromWire(here[i]) - AngleFromWire(target[i])));
        if (farthest <= toleranceDegrees)
            return;
        const auto now = std::chrono::steady_clock::now();
        // The time-out is tested only after a read missed the target. A hand already in place
        // returns even with a zero time-out.
        if (now >= end) {
            std::ostringstream hint;
            hint << "the hand did not arrive within " << std::chrono::duration<double>(timeout).count()
                 << " s (a joint is still " << farthest << " degrees away): is it enabled, or held back?";
            throw RobotFailure(ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT, "hand.move",
                               Session::ErrorText(ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT), hint.str());
        }
        // Pauses on the session's stop wait for this hand. The pause is the shorter of the time
        // left and kArrivalPoll, so the last pause does not run past the end.
        session->WaitForStop(handId, stopMark,
                             std::min<std::chrono::steady_clock::duration>(end - now, kArrivalPoll));
    }
}

} // namespace

void Hand::Move(const std::array<py::object, ZtRobotHandUtils::kJointCount>& given, const py::object& wait,
                const py::object& tolerance, const py::object& timeout)
{
    // Only a real bool is accepted, so wait=1 or wait=None is rejected.
    if (!PyBool_Check(wait.ptr()))
        WrongType("hand.move", "wait", "True or False", wait);
    // All seven angles are converted to wire values before anything is sent. One bad angle fails
    // the whole call with that joint's name.
    const std::array<py::object, ZtRobotHandUtils::kJointCount> angles = SevenAngles(given);
    WireAngles value = {};
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        value[size_t(i)] =
            AngleToWire("hand.move", ZtRobotHandUtils::kJointNames[i],
                        ReadNumber(angles[size_t(i)], "hand.move", ZtRobotHandUtils::kJointNames[i]));
    const bool waitForReply = wait.cast<bool>();
    // Either keyword alone turns on the wait for arrival, and the other takes its default.
    // tolerance=2 alone waits up to 10 s. timeout=3 alone uses 1 degree.
    const bool arrive = !tolerance.is_none() || !timeout.is_none();
    if (arrive && !waitForReply)
        BadArgument("hand.move", "tolerance= and timeout= wait for arrival: they need wait=True");
    double degrees = kDefaultToleranceDegrees;
    if (!tolerance.is_none()) {
        degrees = ReadNumber(tolerance, "hand.move", "tolerance");
        // The negated form also rejects NaN, which fails every comparison.
        if (!(degrees > 0 && degrees <= ZtRobotHandUtils::kMaxAngle))
            BadArgument("hand.move", "tolerance must be above 0 and at most 180 degrees");
    }
    // The default is 10.0 × 1000 rounded, giving 10000 ms.
    const std::chrono::milliseconds limit =
        timeout.is_none() ? std::chrono::milliseconds(std::llround(kDefaultArrivalSeconds * 1000))
                          : ReadSeconds(timeout, "hand.move", "timeout");
    // Without arrival there is one SetFingerPosition. With wait=False it does not wait for the
    // reply.
    if (!arrive) {
        Blocking(m_session, "hand.move", [session = m_session, id = m_handId, value, waitForReply] {
            Session::Check(session->Hand(id)->SetFingerPosition(value.data(), waitForReply), "hand.move");
        });
        return;
    }
    // The stop mark is taken on the calling thread before the request is queued. The wait tests
    // stop requests against this mark.
    const uint64_t mark = m_session->StopMark(m_handId);
    // A shared flag, so the queued lambda still owns it after this frame unwinds on Ctrl+C.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    try {
        Blocking(m_session, "hand.move",
                 [session = m_session, id = m_handId, value, degrees, limit, mark, abandoned] {
                     // The target is always sent with a reply wait here. The wait for arrival
                     // starts only after the controller accepted the pose.
                     Session::Check(session->Hand(id)->SetFingerPosition(value.data(), true), "hand.move");
                     WaitForArrival(session, id, value, degrees, limit, mark, abandoned);
                 });
    } catch (const py::error_already_set&) {
        abandoned->store(true); // Ctrl+C: the wait left on its lane ends at its next read
        throw;
    }
}

void Hand::Stop()
{
    // The stop is requested before the hold is queued. A running replay or wait can then end at
    // its next check instead of making HoldHand wait out the whole grace.
    m_session->RequestStop(m_handId);
    Blocking(m_session, "hand.stop",
             [session = m_session, id = m_handId] { HoldHand(session, id, "hand.stop"); });
}

void Hand::HoldForClose(const std::shared_ptr<Session>& session, int handId)
{
    try {
        // Runs straight through Session::Run, as the caller holds no GIL. Only RobotFailure is
        // swallowed; any other exception still leaves.
        session->Run("robot.close", [&] { HoldHand(session, handId, "robot.close"); });
    } catch (const RobotFailure&) {
        // The robot closes all the same; the hand's controller keeps its last target.
    }
}

py::object Hand::Position()
{
    // Only the wire array comes back from Blocking. Conversion to degrees and the Angles object
    // happen on the calling thread.
    const std::array<uint16, ZtRobotHandUtils::kJointCount> value =
        Blocking(m_session, "hand.position", [session = m_session, id = m_handId] {
            std::array<uint16, ZtRobotHandUtils::kJointCount> read = {};
            Session::Check(session->Hand(id)->GetFingerPosition(read.data()), "hand.position");
            return read;
        });
    return AnglesFromWire(value);
}

void Hand::SendPreset(const py::object& poses)
{
    // str and bytes are iterable but are not a list of poses, so they are refused by type.
    if (!py::isinstance<py::iterable>(poses) || py::isinstance<py::str>(poses) ||
        py::isinstance<py::bytes>(poses))
        WrongType("hand.send_preset", "poses", "an iterable of Pose", poses);
    // Every pose is checked and converted before anything is sent. A bad pose anywhere means the
    // hand receives nothing.
    std::list<SZtRobotHandPose> records;
    size_t number = 0;
    for (py::handle item : poses) {
        ++number;
        // Each pose needs eight items: seven angles, then the delay. number counts from 1, for the
        // messages.
        if (!py::isinstance<py::sequence>(item) ||
            py::len(item) != size_t(ZtRobotHandUtils::kJointCount + 1)) {
            std::ostringstream hint;
            hint << "pose " << number << " must be a Pose: seven angles in degrees and a delay in ms";
            BadArgument("hand.send_preset", hint.str());
        }
        py::sequence pose = py::reinterpret_borrow<py::sequence>(item);
        SZtRobotHandPose record = {};
        for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i) {
            py::object angle = pose[size_t(i)];
            // Each angle must be a real number before it is read, so a nested list or text gets
            // the pose-level message.
            if (!IsRealNumber(angle)) {
                std::ostringstream hint;
                hint << "pose " << number << " must hold seven numbers and a whole number of ms";
                BadArgument("hand.send_preset", hint.str());
            }
            record.value[i] =
                AngleToWire("hand.send_preset", ZtRobotHandUtils::kJointNames[i],
                            ReadNumber(angle, "hand.send_preset", ZtRobotHandUtils::kJointNames[i]));
        }
        py::object delay = pose[size_t(ZtRobotHandUtils::kJointCount)];
        // A whole number of ms: an int, a NumPy integer, or a whole float (a row of a NumPy
        // float array).
        const bool wholeFloat = IsRealNumber(delay) && !PyIndex_Check(delay.ptr()) && [&] {
            const double ms = ReadNumber(delay, "hand.send_preset", "delay_ms");
            return std::isfinite(ms) && std::floor(ms) == ms && std::fabs(ms) < 1e15;
        }();
        // A non-float delay must support __index__, such as int or a NumPy integer, and must not
        // be a bool. So True is refused even though Python treats it as 1.
        if (!wholeFloat &&
            (PyBool_Check(delay.ptr()) || !IsRealNumber(delay) || !PyIndex_Check(delay.ptr()))) {
            std::ostringstream hint;
            hint << "pose " << number << " must hold seven numbers and a whole number of ms";
            BadArgument("hand.send_preset", hint.str());
        }
        // A whole float becomes an int directly. An integer-like value goes through
        // PyNumber_Index, so both reach the same range check.
        if (wholeFloat)
            delay = py::int_(static_cast<long long>(ReadNumber(delay, "hand.send_preset", "delay_ms")));
        else
            delay = py::reinterpret_steal<py::object>(PyNumber_Index(delay.ptr()));
        int overflow = 0;
        // The overflow flag catches ints beyond long long. The range is 0 to kMaxPoseDelayMs, so
        // 70000 fails with "got 70000".
        const long long ms = PyLong_AsLongLongAndOverflow(delay.ptr(), &overflow);
        if (overflow != 0 || ms < 0 || ms > kMaxPoseDelayMs) {
            std::ostringstream hint;
            hint << "delay_ms of pose " << number << " must be 0 to " << kMaxPoseDelayMs << ", got "
                 << py::str(delay).cast<std::string>();
            BadArgument("hand.send_preset", hint.str());
        }
        record.delay = uint16(ms);
        records.push_back(record);
    }
    Blocking(m_session, "hand.send_preset", [session = m_session, id = m_handId, records] {
        // The captured list is const inside this lambda, so a local copy is what gets passed to
        // SendPresetData.
        std::list<SZtRobotHandPose> sent = records;
        Session::Check(session->Hand(id)->SendPresetData(sent), "hand.send_preset");
    });
}

namespace {

py::list GetPresetOf(const std::shared_ptr<Session>& session, int handId)
{
    // The records are read in the request. Each Pose is built afterwards with the GIL: seven
    // angles in degrees, then the delay as an int.
    const std::list<SZtRobotHandPose> records = Blocking(session, "hand.get_preset", [session, handId] {
        std::list<SZtRobotHandPose> read;
        Session::Check(session->Hand(handId)->GetPresetData(read), "hand.get_preset");
        return read;
    });
    py::list poses;
    for (const SZtRobotHandPose& record : records) {
        py::tuple fields(ZtRobotHandUtils::kJointCount + 1);
        for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
            fields[size_t(i)] = py::float_(AngleFromWire(record.value[i]));
        fields[ZtRobotHandUtils::kJointCount] = py::int_(record.delay);
        poses.append(Types().Pose(*fields));
    }
    return poses;
}

} // namespace

py::list Hand::GetPreset()
{
    return GetPresetOf(m_session, m_handId);
}

void Hand::ClearPreset()
{
    Blocking(m_session, "hand.clear_preset", [session = m_session, id = m_handId] {
        Session::Check(session->Hand(id)->ClearPresetData(), "hand.clear_preset");
    });
}

std::string Hand::Name()
{
    return Blocking(m_session, "hand.name", [session = m_session, id = m_handId] {
        char name[256] = {};
        session->Hand(id)->GetName(name);
        return FixedText(name, sizeof(name));
    });
}

std::string Hand::Version()
{
    return Blocking(m_session, "hand.version", [session = m_session, id = m_handId] {
        char version[64] = {};
        session->Hand(id)->GetVersion(version);
        return FixedText(version, sizeof(version));
    });
}

py::tuple Hand::Fingers() const
{
    // The tuple follows m_fingers' order. It holds as many entries as fingers the constructor
    // found.
    py::tuple fingers(m_fingers.size());
    for (size_t i = 0; i < m_fingers.size(); ++i)
        fingers[i] = py::cast(m_fingers[i]);
    return fingers;
}

py::dict Hand::Joints() const
{
    py::dict joints;
    // Keys come from kJointNames by position in m_fingers.
    for (size_t i = 0; i < m_fingers.size(); ++i)
        joints[ZtRobotHandUtils::kJointNames[i]] = py::cast(m_fingers[i]);
    return joints;
}

void BindHand(py::module_& m)
{
    py::class_<Motor, std::shared_ptr<Motor>>(m, "Joint",
                                              "One motor: a joint of a limb or a finger of a hand. Every "
                                              "request waits up to the library's fixed 5 s for the "
                                              "controller (GIL released, Ctrl+C ends the wait).")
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
                                            "of HAND_JOINTS; delays are milliseconds. Every request waits "
                                            "up to the library's fixed 5 s (Ctrl+C ends the wait).")
        .def(
            "enable", [](Hand& self) { self.Enable(true); }, "Switches the hand's motors on.")
        .def(
            "disable", [](Hand& self) { self.Enable(false); }, "Switches the hand's motors off.")
        .def_property_readonly("enabled", &Hand::Enabled, "Whether the hand is on (asks the controller).")
        .def(
            "move",
            [](Hand& self, const py::object& thumbBend, const py::object& index, const py::object& middle,
               const py::object& ring, const py::object& little, const py::object& thumbSide,
               const py::object& thumbSpread, const py::object& wait, const py::object& tolerance,
               const py::object& timeout) {
                // The seven positional parameters are packed in order. Hand::Move decides whether
                // the first alone is a sequence of seven; for move([a, b, c, d, e, f, g]) the
                // other six stay None.
                self.Move({thumbBend, index, middle, ring, little, thumbSide, thumbSpread}, wait, tolerance,
                          timeout);
            },
            py::arg("thumb_bend"), py::arg("index") = py::none(), py::arg("middle") = py::none(),
            py::arg("ring") = py::none(), py::arg("little") = py::none(), py::arg("thumb_side") = py::none(),
            py::arg("thumb_spread") = py::none(), py::kw_only(), py::arg("wait") = true,
            py::arg("tolerance") = py::none(), py::arg("timeout") = py::none(),
            "Sets the seven joint angles in degrees (seven numbers, or one sequence or NumPy array of "
            "seven). With wait=True the call returns once the controller accepted the pose; given "
            "tolerance (degrees, default 1) or timeout (seconds, default 10) it returns once every joint "
            "is within tolerance of its angle, raises TimeoutError when the hand does not get there in "
            "time, and Stopped when stop() or close() ends the wait. wait=False sends without waiting.")
        .def("stop", &Hand::Stop,
             "Ends a replay or a wait for arrival on this hand (from any thread; they raise Stopped) and "
             "holds the hand where it is now.")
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
}

} // namespace ZtRobotPython
