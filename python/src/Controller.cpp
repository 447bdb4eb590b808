// Controller: the robot's controller itself.

#include "Devices.h"

namespace ZtRobotPython {

namespace {

// The largest value a 32-bit unsigned word holds. ReadWhole is given 0 to kWord32Max before the
// uint32 casts below, so an out-of-range number is reported rather than cut down by the narrowing
// cast.
constexpr int64_t kWord32Max = 0xFFFFFFFF;

} // namespace

// The controller writes into a zeroed 64-byte buffer, and FixedText gets the buffer's size along
// with it. The lambda holds its own copy of the session's shared pointer, so the session outlives
// the request even if this Controller is dropped meanwhile.
std::string Controller::Version()
{
    return Blocking(m_session, "controller.version", [session = m_session] {
        char version[64] = {};
        session->Control()->GetVersion(version);
        return FixedText(version, sizeof(version));
    });
}

uint32 Controller::ProtocolLevel()
{
    return Blocking(m_session, "controller.protocol_level",
                    [session = m_session] { return session->Control()->GetProtocolVersion(); });
}

uint32 Controller::State()
{
    return Blocking(m_session, "controller.state", [session = m_session] {
        int result = 0;
        // GetState reports failure through the result out-parameter, so the word is returned only
        // once Session::Check has accepted that code.
        const uint32 state = session->Control()->GetState(&result);
        Session::Check(result, "controller.state");
        return state;
    });
}

uint32 Controller::ControlValue()
{
    return Blocking(m_session, "controller.control_value", [session = m_session] {
        int result = 0;
        const uint32 value = session->Control()->GetControlValue(&result);
        Session::Check(result, "controller.control_value");
        return value;
    });
}

void Controller::SetControlValue(const py::object& value)
{
    // The value is read and range-checked on the calling thread, with the GIL, before Blocking.
    // Only the plain word is captured into the request.
    const uint32 word = uint32(ReadWhole(value, "controller.control_value", "value", 0, kWord32Max));
    Blocking(m_session, "controller.control_value", [session = m_session, word] {
        Session::Check(session->Control()->SetControlValue(word), "controller.control_value");
    });
}

void Controller::SystemCommand(const py::object& value)
{
    // Same check as the control value: any whole number from 0 to kWord32Max is accepted, and
    // anything else fails before the request is queued.
    const uint32 word = uint32(ReadWhole(value, "controller.system_command", "value", 0, kWord32Max));
    Blocking(m_session, "controller.system_command", [session = m_session, word] {
        Session::Check(session->Control()->SendSystemCommand(word), "controller.system_command");
    });
}

void BindController(py::module_& m)
{
    // Every property getter asks the controller anew on each access. Nothing is cached on the
    // Python object, which holds only the session.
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
}

} // namespace ZtRobotPython
