// Limb: an arm, the head, the waist or a leg, with its joints and PVT motion.

#include "Devices.h"

namespace ZtRobotPython {

namespace {

// A PVT point is exactly 12 bytes. SendPvt checks each point of a sequence against this size, and
// checks the total length of a bytes-like buffer against it.
constexpr uint32 kPvtPointSize = 12;
// This is the upper bound given to ReadWhole for one-byte arguments (the PVT mode and flag), so
// the uint8 casts after the range check cannot wrap.
constexpr int64_t kByteMax = 0xFF;
// This is the upper bound for 32-bit arguments, and also the largest point count SendPvt passes
// on, because SendPvtPoints takes the count as uint32.
constexpr int64_t kWord32Max = 0xFFFFFFFF;

} // namespace

// Joints are found by probing motor ids from 1 upward until Session::Joint returns null, so a gap
// ends the scan. For example, if motors 1 to 3 answer and 4 returns null, three Motors are made,
// named Name() plus ".1" to ".3".
Limb::Limb(std::shared_ptr<Session> session, int limbsId) : m_session(std::move(session)), m_limbsId(limbsId)
{
    for (int motorId = 1;; ++motorId) {
        IZtRobotMovementJoint* joint = m_session->Joint(limbsId, motorId);
        if (joint == nullptr)
            break;
        m_joints.push_back(std::make_shared<Motor>(m_session, joint, Name() + "." + std::to_string(motorId)));
    }
}

void Limb::Enable(bool enable)
{
    // One string names both the blocking call and the operation reported by Session::Check.
    const char* operation = enable ? "limb.enable" : "limb.disable";
    // The lambda captures copies of the shared session and the limb id rather than this.
    Blocking(m_session, operation, [session = m_session, id = m_limbsId, enable, operation] {
        Session::Check(session->Limbs(id)->EnableAll(enable), operation);
    });
}

bool Limb::Enabled()
{
    return Blocking(m_session, "limb.enabled", [session = m_session, id = m_limbsId] {
        int result = 0;
        // IsAllEnabled writes its status through result, and that status goes to Session::Check
        // before the on/off answer is returned.
        const bool on = session->Limbs(id)->IsAllEnabled(&result);
        Session::Check(result, "limb.enabled");
        return on;
    });
}

void Limb::SetPvtMode(const py::object& mode)
{
    // The value is range-checked to 0..255 before the narrowing cast.
    const uint8 value = uint8(ReadWhole(mode, "limb.set_pvt_mode", "mode", 0, kByteMax));
    Blocking(m_session, "limb.pvt_mode", [session = m_session, id = m_limbsId, value] {
        Session::Check(session->Limbs(id)->SetPvtMode(value), "limb.pvt_mode");
    });
}

int Limb::PvtFlag()
{
    return Blocking(m_session, "limb.pvt_flag",
                    [session = m_session, id = m_limbsId] { return int(session->Limbs(id)->GetPvtFlag()); });
}

void Limb::SetPvtFlag(const py::object& flag)
{
    const uint8 value = uint8(ReadWhole(flag, "limb.pvt_flag", "flag", 0, kByteMax));
    Blocking(m_session, "limb.pvt_flag",
             [session = m_session, id = m_limbsId, value] { session->Limbs(id)->SetPvtFlag(value); });
}

void Limb::SendPvt(const py::object& points, const py::object& value)
{
    // The 8-byte value is read in 0..INT64_MAX, so Python cannot pass a value with the top bit of
    // the uint64 set.
    const uint64 head = uint64(ReadWhole(value, "limb.send_pvt", "value", 0, INT64_MAX));
    std::string bytes;
    // A bytes-like object is taken whole as a packed run of points. Its length is checked only at
    // the multiple-of-12 test below.
    if (py::isinstance<py::bytes>(points) || py::isinstance<py::bytearray>(points) ||
        py::isinstance<py::memoryview>(points)) {
        bytes = py::bytes(points).cast<std::string>();
    } else if (py::isinstance<py::iterable>(points) && !py::isinstance<py::str>(points)) {
        // Each element must itself be bytes-like and exactly 12 bytes; a str is refused above even
        // though it is iterable. Three such points give a 36-byte buffer and a count of 3.
        for (py::handle point : points) {
            if (!py::isinstance<py::bytes>(point) && !py::isinstance<py::bytearray>(point) &&
                !py::isinstance<py::memoryview>(point))
                WrongType("limb.send_pvt", "a PVT point", "12 bytes", point);
            const std::string one = py::bytes(py::reinterpret_borrow<py::object>(point)).cast<std::string>();
            if (one.size() != kPvtPointSize)
                BadArgument("limb.send_pvt", "every PVT point is 12 bytes");
            bytes += one;
        }
    } else {
        WrongType("limb.send_pvt", "points", "bytes or an iterable of 12-byte points", points);
    }
    // This matters only for a single bytes-like argument. For example, 30 bytes leaves 6 over and
    // is refused, while sequence input is always a multiple of 12 by now.
    if (bytes.size() % kPvtPointSize != 0)
        BadArgument("limb.send_pvt", "the points must be a whole number of 12-byte points");
    // The count must fit the uint32 that SendPvtPoints takes.
    if (bytes.size() / kPvtPointSize > kWord32Max)
        BadArgument("limb.send_pvt", "too many points for one request");
    const uint32 count = uint32(bytes.size() / kPvtPointSize);
    // The buffer and count are captured by value, so the bytes passed to SendPvtPoints belong to
    // the lambda.
    Blocking(m_session, "limb.send_pvt", [session = m_session, id = m_limbsId, head, bytes, count] {
        Session::Check(
            session->Limbs(id)->SendPvtPoints(head, reinterpret_cast<const uint8*>(bytes.data()), count),
            "limb.send_pvt");
    });
}

void Limb::EndPvt()
{
    Blocking(m_session, "limb.end_pvt", [session = m_session, id = m_limbsId] {
        Session::Check(session->Limbs(id)->EndPvt(), "limb.end_pvt");
    });
}

void Limb::PvtCommand203()
{
    Blocking(m_session, "limb.pvt_command_203", [session = m_session, id = m_limbsId] {
        Session::Check(session->Limbs(id)->PvtCommand203(), "limb.pvt_command_203");
    });
}

void Limb::PvtCommand204(const py::object& value)
{
    // The argument is range-checked to 0..0xFFFFFFFF, so the uint32 cast keeps the value.
    const uint32 word = uint32(ReadWhole(value, "limb.pvt_command_204", "value", 0, kWord32Max));
    Blocking(m_session, "limb.pvt_command_204", [session = m_session, id = m_limbsId, word] {
        Session::Check(session->Limbs(id)->PvtCommand204(word), "limb.pvt_command_204");
    });
}

py::tuple Limb::Joints() const
{
    // The tuple keeps the constructor's order, motor id 1 first. Each Motor is cast through its
    // shared_ptr, so Python shares ownership with the limb.
    py::tuple joints(m_joints.size());
    for (size_t i = 0; i < m_joints.size(); ++i)
        joints[i] = py::cast(m_joints[i]);
    return joints;
}

void BindLimbs(py::module_& m)
{
    // Limb is held by shared_ptr. enable and disable both map onto Enable(bool), and pvt_flag
    // pairs the getter and setter as one property.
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
}

} // namespace ZtRobotPython
