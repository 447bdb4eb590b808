// Joint and Hand: one motor, and a dexterous hand with its seven finger joints.

#include "Devices.h"

#include <cmath>
#include <list>
#include <sstream>

namespace ZtRobotPython {

namespace {

constexpr int kMaxPoseDelayMs = 0xFFFF;

py::object AnglesFromWire(const std::array<uint16, ZtRobotHandUtils::kJointCount>& value)
{
    py::tuple values(ZtRobotHandUtils::kJointCount);
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        values[size_t(i)] = py::float_(AngleFromWire(value[size_t(i)]));
    return Types().Angles(*values);
}

} // namespace

Motor::Motor(std::shared_ptr<Session> session, IZtRobotMovementJoint* joint, std::string label)
    : m_session(std::move(session)), m_joint(joint), m_label(std::move(label))
{}

void Motor::Enable(bool enable)
{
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
    return Blocking(m_session, "position", [joint = m_joint] {
        int result = 0;
        const double value = joint->GetPosition(&result);
        Session::Check(result, "position");
        return value;
    });
}

void Motor::Move(const py::object& position)
{
    const double value = ReadNumber(position, "move", "position");
    if (!std::isfinite(value))
        BadArgument("move", "the position must be a finite number");
    Blocking(m_session, "move",
             [joint = m_joint, value] { Session::Check(joint->SetPosition(value), "move"); });
}

std::string Motor::Name()
{
    return Blocking(m_session, "name", [joint = m_joint] {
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
    const SZtRobotJointInfo info =
        Blocking(m_session, "info", [joint = m_joint] { return joint->GetJointInfo(); });
    return Types().JointInfo(info.kind, py::make_tuple(info.limit[0], info.limit[1]), info.motorParam);
}

Hand::Hand(std::shared_ptr<Session> session, int handId) : m_session(std::move(session)), m_handId(handId)
{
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

void Hand::Move(const std::array<py::object, ZtRobotHandUtils::kJointCount>& angles, const py::object& wait)
{
    if (!PyBool_Check(wait.ptr()))
        WrongType("hand.move", "wait", "True or False", wait);
    std::array<uint16, ZtRobotHandUtils::kJointCount> value = {};
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        value[size_t(i)] =
            AngleToWire("hand.move", ZtRobotHandUtils::kJointNames[i],
                        ReadNumber(angles[size_t(i)], "hand.move", ZtRobotHandUtils::kJointNames[i]));
    const bool waitForReply = wait.cast<bool>();
    Blocking(m_session, "hand.move", [session = m_session, id = m_handId, value, waitForReply] {
        Session::Check(session->Hand(id)->SetFingerPosition(value.data(), waitForReply), "hand.move");
    });
}

py::object Hand::Position()
{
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
    if (!py::isinstance<py::iterable>(poses) || py::isinstance<py::str>(poses) ||
        py::isinstance<py::bytes>(poses))
        WrongType("hand.send_preset", "poses", "an iterable of Pose", poses);
    std::list<SZtRobotHandPose> records;
    size_t number = 0;
    for (py::handle item : poses) {
        ++number;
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
            if (PyBool_Check(angle.ptr()) || !(PyFloat_Check(angle.ptr()) || PyLong_Check(angle.ptr()))) {
                std::ostringstream hint;
                hint << "pose " << number << " must hold seven numbers and a whole number of ms";
                BadArgument("hand.send_preset", hint.str());
            }
            record.value[i] =
                AngleToWire("hand.send_preset", ZtRobotHandUtils::kJointNames[i],
                            ReadNumber(angle, "hand.send_preset", ZtRobotHandUtils::kJointNames[i]));
        }
        py::object delay = pose[size_t(ZtRobotHandUtils::kJointCount)];
        if (PyBool_Check(delay.ptr()) || !PyLong_Check(delay.ptr())) {
            std::ostringstream hint;
            hint << "pose " << number << " must hold seven numbers and a whole number of ms";
            BadArgument("hand.send_preset", hint.str());
        }
        int overflow = 0;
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
        std::list<SZtRobotHandPose> sent = records;
        Session::Check(session->Hand(id)->SendPresetData(sent), "hand.send_preset");
    });
}

namespace {

py::list GetPresetOf(const std::shared_ptr<Session>& session, int handId)
{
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
    py::tuple fingers(m_fingers.size());
    for (size_t i = 0; i < m_fingers.size(); ++i)
        fingers[i] = py::cast(m_fingers[i]);
    return fingers;
}

py::dict Hand::Joints() const
{
    py::dict joints;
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
               const py::object& thumbSpread, const py::object& wait) {
                self.Move({thumbBend, index, middle, ring, little, thumbSide, thumbSpread}, wait);
            },
            py::arg("thumb_bend"), py::arg("index"), py::arg("middle"), py::arg("ring"), py::arg("little"),
            py::arg("thumb_side"), py::arg("thumb_spread"), py::kw_only(), py::arg("wait") = true,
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
}

} // namespace ZtRobotPython
