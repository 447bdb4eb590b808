// The Python module ztrobot._core: a Pythonic layer over the movement library's exports
// and device interfaces, one file per subject (Hand, Limbs, Controller, Reports, Robot,
// Firmware; shared parts in Binding). Every call that may wait on the controller releases
// the GIL and lets Ctrl+C end the wait; library threads never take the GIL (reports are
// copied into queues, see ReportHub.h), and the module's own report threads take it only
// to call into Python.

#include "Binding.h"
#include "Devices.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>

#include <sstream>

using namespace ZtRobotPython;

namespace {

// The library's result codes by name, for the IntEnum ztrobot.ErrorCode.
const std::pair<const char*, int> kErrorCodes[] = {
    {"OK", ZT_MOVEMENT_OK},
    {"UNKNOWN", ZT_MOVEMENT_ERR_UNKNOWN},
    {"SEND_BUFFER_EMPTY", ZT_MOVEMENT_ERR_SEND_BUFFER_EMPTY},
    {"NETWORK", ZT_MOVEMENT_ERR_NETWORK},
    {"INIT", ZT_MOVEMENT_ERR_INIT},
    {"CONNECT", ZT_MOVEMENT_ERR_CONNECT},
    {"TIMEOUT", ZT_MOVEMENT_ERR_TIMEOUT},
    {"LINK_DOWN", ZT_MOVEMENT_ERR_LINK_DOWN},
    {"FRAMING", ZT_MOVEMENT_ERR_FRAMING},
    {"NO_BLOCK", ZT_MOVEMENT_ERR_NO_BLOCK},
    {"FILE_ARGUMENT", ZT_MOVEMENT_ERR_FILE_ARGUMENT},
    {"FILE", ZT_MOVEMENT_ERR_FILE},
    {"LENGTH_MISMATCH", ZT_MOVEMENT_ERR_LENGTH_MISMATCH},
    {"SYSTEM_TIMEOUT", ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT},
    {"UPGRADE_STATE", ZT_MOVEMENT_ERR_UPGRADE_STATE},
    {"FILE_OPEN", ZT_MOVEMENT_ERR_FILE_OPEN},
    {"NULL_ARGUMENT", ZT_MOVEMENT_ERR_NULL_ARGUMENT},
    {"READBACK_MISMATCH", ZT_MOVEMENT_ERR_READBACK_MISMATCH},
    {"OUT_OF_RANGE", ZT_MOVEMENT_ERR_OUT_OF_RANGE},
    {"MOTOR_DISABLED", ZT_MOVEMENT_ERR_MOTOR_DISABLED},
    {"NOT_SUPPORTED", ZT_MOVEMENT_ERR_NOT_SUPPORTED},
    {"UNSUPPORTED_MOTOR", ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR},
    {"APPLICATION_TIMEOUT", ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT},
};

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The robot SDK's native layer; use the ztrobot package.";
    OnMainThread(); // learns the main thread while the importing thread holds the GIL

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const RobotFailure& failure) {
            RaiseFailure(failure);
        }
    });

    // The hand's facts, read by ztrobot._types so Python and C++ share one table.
    py::tuple joints(ZtRobotHandUtils::kJointCount);
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        joints[size_t(i)] = py::str(ZtRobotHandUtils::kJointNames[i]);
    m.attr("HAND_JOINTS") = joints;
    m.attr("MAX_ANGLE_DEGREES") = double(ZtRobotHandUtils::kMaxAngle);
    m.attr("ANGLE_SCALE") = double(ZtRobotHandUtils::kAngleScale);
    py::tuple limbs(kLimbsCount);
    for (int i = 0; i < kLimbsCount; ++i)
        limbs[size_t(i)] = py::str(kLimbNames[i]);
    m.attr("LIMBS") = limbs;
    py::dict codes;
    for (const auto& [name, code] : kErrorCodes)
        codes[py::str(name)] = code;
    m.attr("ERROR_CODES") = codes;
    m.attr("LIBRARY_REPLY_TIMEOUT") = kLibraryReplySeconds;

    m.def("library_version", &ZtRobotMovementGetVersion, "The movement library's version text.");
    m.def(
        "error_text",
        [](const py::object& value) {
            const int64_t code = ReadWhole(value, "error_text", "code", INT32_MIN, INT32_MAX);
            const std::string text = Session::ErrorText(int(code));
            if (!text.empty())
                return text;
            std::ostringstream unknown;
            if (code > 0)
                unknown << "the controller's own code " << code << " (not one of the library's; see the "
                        << "controller's documentation)";
            else
                unknown << "unknown code " << code << " (not one of the library's)";
            return unknown.str();
        },
        py::arg("code"),
        "The library's message for one of its codes; for any other code, a text saying it is not one "
        "of the library's (positive codes are the controller's own).");
    m.def(
        "_wait_for_background_close",
        [](double seconds) {
            py::gil_scoped_release release;
            Session::WaitForBackgroundClose(std::chrono::milliseconds(std::llround(seconds * 1000)));
        },
        py::arg("seconds"), "Waits for a failed connection's library to stop (at interpreter exit).");

    BindLogging(m);
    BindHand(m);
    BindLimbs(m);
    BindController(m);
    BindReports(m);
    BindRobot(m);
    BindRecording(m);
}
