// Robot: one connected robot, the units it hands out, its link state, its reports and
// firmware updates.

#include "Devices.h"
#include "Firmware.h"
#include "Reports.h"

#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

namespace ZtRobotPython {

namespace {

// The mode used when update_firmware gets none.
constexpr uint32 kDefaultUpdateMode = 1;
// The largest 32-bit unsigned value, so the uint32 cast of mode cannot truncate.
constexpr int64_t kWord32Max = 0xFFFFFFFF;

size_t ReadCapacity(const py::handle& value, const char* operation)
{
    // Accepts 1 to kMaxCapacity (1048576); 0 is refused here, so ReportQueue's own clamp to 1 is
    // never needed from Python.
    return size_t(ReadWhole(value, operation, "capacity", 1, int64_t(ReportQueue::kMaxCapacity)));
}

// Owns the session and one wrapper per device the session created. Subscriptions are tracked
// weakly so close can stop them, while Python keeps ownership.
class Robot
{
  public:
    Robot(const py::object& profile, const py::object& timeout, const py::object& cleanupDir)
    {
        const std::string profilePath = ReadPath(profile, "connect", "profile");
        const double seconds =
            std::chrono::duration<double>(ReadSeconds(timeout, "connect", "timeout")).count();
        std::string cleanup;
        // None and the empty string both mean no cleanup directory; any other value goes through
        // ReadPath.
        if (!cleanupDir.is_none() &&
            !(py::isinstance<py::str>(cleanupDir) && py::str(cleanupDir).cast<std::string>().empty()))
            cleanup = ReadPath(cleanupDir, "connect", "cleanup_dir");
        std::optional<py::error_already_set> interrupted;
        // Session::Open polls this while the GIL is released; it returns false once a signal is
        // pending and keeps that exception in interrupted.
        auto checkSignals = [&interrupted] { return !SignalRaised(&interrupted); };
        try {
            py::gil_scoped_release release;
            m_session = Session::Open(profilePath, seconds, cleanup, checkSignals);
        } catch (const RobotFailure&) {
            // If a signal ended the open, its exception, such as KeyboardInterrupt, is raised
            // instead of the RobotFailure.
            if (interrupted)
                throw std::move(*interrupted);
            throw;
        }
        // Only ids that have a device get a wrapper, so m_hands and m_limbs can be shorter than
        // the id ranges.
        for (int handId = 1; handId <= ZtRobotHandUtils::kHandCount; ++handId) {
            if (m_session->Hand(handId) != nullptr)
                m_hands.push_back(std::make_shared<Hand>(m_session, handId));
        }
        for (int limbsId = 1; limbsId <= kLimbsCount; ++limbsId) {
            if (m_session->Limbs(limbsId) != nullptr)
                m_limbs.push_back(std::make_shared<Limb>(m_session, limbsId));
        }
        // The controller is optional; GetController raises when it is absent.
        if (m_session->Control() != nullptr)
            m_controller = std::make_shared<Controller>(m_session);
    }

    // A robot dropped without close() still stops the library (devices kept from it then
    // report that it is closed), unless it is dropped on a report thread.
    ~Robot()
    {
        // On a delivery thread Close would raise, so the destructor returns and leaves the session
        // open.
        if (OnReportThread())
            return;
        try {
            // Failures are swallowed, since a destructor cannot raise into Python.
            Close();
        } catch (const std::exception&) {
            // Nothing to report to from a destructor; close() raises the same failure.
        }
    }

    void Close()
    {
        if (OnReportThread())
            throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "robot.close",
                               Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                               "close the robot outside its report callbacks");
        // Stopped with the GIL held, joining each delivery thread, so no callback runs while the
        // session closes. Expired weak entries are skipped.
        for (const std::weak_ptr<ReportSubscription>& weak : m_subscriptions) {
            if (std::shared_ptr<ReportSubscription> subscription = weak.lock())
                subscription->Close();
        }
        m_subscriptions.clear();
        // Everything from here runs without the GIL until the function returns.
        py::gil_scoped_release release;
        // Stops first: a replay or a wait for arrival ends (Stopped) and the hand it drove
        // holds where it is, when the controller can still be told.
        std::vector<int> driven;
        // Driving is read before RequestStop, so driven lists the hands that were being driven
        // before the stop.
        for (const std::shared_ptr<Hand>& hand : m_hands) {
            if (m_session->Driving(hand->Id()))
                driven.push_back(hand->Id());
            m_session->RequestStop(hand->Id());
        }
        // Holding needs the controller, so it is skipped when the link is down.
        if (!driven.empty() && m_session->LinkUp()) {
            for (int handId : driven)
                Hand::HoldForClose(m_session, handId);
        }
        m_session->Close();
    }
    void Stop()
    {
        // Each hand's Stop ends its replay or wait for arrival.
        RefuseClosed("robot.stop");
        for (const std::shared_ptr<Hand>& hand : m_hands)
            hand->Stop();
    }
    void RefuseClosed(const char* operation)
    {
        // Hands ZT_MOVEMENT_ERR_INIT and a connect-again message to Session::Check.
        if (!m_session->IsOpen())
            Session::Check(ZT_MOVEMENT_ERR_INIT, operation, "the robot is closed: connect again");
    }
    bool Closed() { return !m_session->IsOpen(); }
    bool LinkUp()
    {
        // The link query runs without the GIL.
        py::gil_scoped_release release;
        return m_session->LinkUp();
    }
    bool WaitForLink(const py::object& timeout)
    {
        // The time-out is parsed before the closed check, so a bad argument is reported even on a
        // closed robot.
        const auto wait = ReadOptionalSeconds(timeout, "robot.wait_for_link", "timeout");
        if (!m_session->IsOpen())
            Session::Check(ZT_MOVEMENT_ERR_INIT, "robot.wait_for_link", "the robot is closed: connect again");
        std::optional<py::error_already_set> interrupted;
        bool up = false;
        {
            py::gil_scoped_release release;
            // The callback lets Ctrl+C end the wait; the signal's exception is raised afterwards
            // with the GIL held.
            up = m_session->WaitForLink(wait, [&interrupted] { return !SignalRaised(&interrupted); });
        }
        if (interrupted)
            throw std::move(*interrupted);
        return up;
    }

    py::object LinkStats()
    {
        // Size tells the library how large the caller's struct is; a false return goes through
        // Session::Check.
        const SZtRobotMovementLinkStats stats = Blocking(m_session, "robot.link_stats", [] {
            SZtRobotMovementLinkStats read = {};
            read.Size = sizeof(read);
            if (!ZtRobotMovementGetLinkStats(&read))
                Session::Check(ZT_MOVEMENT_ERR_INIT, "robot.link_stats");
            return read;
        });
        // The fields of version 2 on, as far as the library filled them.
        const bool newer = stats.Version >= 2;
        // ProtocolLevel becomes None unless the stats are version 2 or later and mark it known;
        // QuietMs is 0 before version 2.
        const bool known = newer && stats.ProtocolLevelKnown != 0;
        return Types().LinkStats(stats.Connected != 0, stats.RequestsSent, stats.RequestsCompleted,
                                 stats.RequestsTimedOut, stats.RequestsLinkLost, stats.LinkLosses,
                                 stats.ReconnectAttempts, stats.Reconnects, stats.BytesIn, stats.BytesOut,
                                 stats.FramesIn, stats.FramesRejected, stats.Resyncs, stats.StalledFrames,
                                 stats.RttSamples, stats.RttMedianUs, stats.RttP99Us, stats.RttMaxUs,
                                 known ? py::object(py::int_(stats.ProtocolLevel)) : py::object(py::none()),
                                 newer ? stats.QuietMs : 0u);
    }
    std::shared_ptr<Hand> GetHand(const py::object& which)
    {
        RefuseClosed("robot.hand");
        int handId = 0;
        if (py::isinstance<py::str>(which)) {
            const std::string name = which.cast<std::string>();
            // "right" maps to 1 and "left" to 2; any other string maps to 0, which matches no hand
            // and ends in BadArgument.
            handId = name == "right" ? 1 : (name == "left" ? 2 : 0);
        } else if (PyLong_Check(which.ptr()) && !PyBool_Check(which.ptr())) {
            handId = int(ReadWhole(which, "robot.hand", "which", INT32_MIN, INT32_MAX));
        } else {
            WrongType("robot.hand", "which", "\"right\", \"left\", 1 or 2", which);
        }
        // An id in range whose hand the session did not create also falls through to BadArgument.
        for (const std::shared_ptr<Hand>& hand : m_hands) {
            if (hand->Id() == handId)
                return hand;
        }
        BadArgument("robot.hand", "a hand is \"right\" (1) or \"left\" (2)",
                    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR);
    }
    std::shared_ptr<Limb> GetLimb(const py::object& name)
    {
        // The type is checked before the closed state, unlike GetHand, which checks closed first.
        if (!py::isinstance<py::str>(name))
            WrongType("robot.limb", "name", "a limb's name (str)", name);
        RefuseClosed("robot.limb");
        const std::string text = name.cast<std::string>();
        for (const std::shared_ptr<Limb>& limb : m_limbs) {
            // An exact, case-sensitive match against each limb's name.
            if (limb->Name() == text)
                return limb;
        }
        BadArgument("robot.limb", "a limb is arm1, arm2, head, waist, leg5 or leg6",
                    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR);
    }
    py::dict Limbs() const
    {
        py::dict limbs;
        // Filled in limb id order, as m_limbs was built.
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

    std::shared_ptr<ReportStream> Reports(const py::object& timeout, const py::object& capacity)
    {
        const auto wait = ReadOptionalSeconds(timeout, "robot.reports", "timeout");
        // The time-out is read before the capacity, so a bad time-out is reported first.
        return std::make_shared<ReportStream>(m_session, wait, ReadCapacity(capacity, "robot.reports"));
    }
    std::shared_ptr<ReportSubscription> OnReport(const py::object& callback, const py::object& capacity)
    {
        // The callback is checked before the capacity, and both before any subscription exists.
        if (!PyCallable_Check(callback.ptr()))
            WrongType("robot.on_report", "callback", "callable as callback(report)", callback);
        const size_t slots = ReadCapacity(capacity, "robot.on_report");
        // reinterpret_borrow adds a reference to the same Python callable rather than copying it.
        auto subscription = std::make_shared<ReportSubscription>(
            m_session, py::reinterpret_borrow<py::function>(callback), slots);
        // Only a weak_ptr is kept, so a subscription Python has dropped is not kept alive by the
        // robot.
        m_subscriptions.push_back(subscription);
        return subscription;
    }

    void UpdateFirmware(const py::object& unit, const py::object& path, const py::object& mode,
                        const py::object& progress)
    {
        const std::string file = ReadPath(path, "update_firmware", "path");
        const uint32 updateMode = uint32(ReadWhole(mode, "update_firmware", "mode", 0, kWord32Max));
        IZtRobotMovementDevice* device = nullptr;
        if (!m_session->IsOpen())
            Session::Check(ZT_MOVEMENT_ERR_INIT, "update_firmware", "the robot is closed: connect again");
        // Read under the session's lock, as every device is.
        m_session->Run("update_firmware", [&] {
            if (py::isinstance<Hand>(unit))
                device = unit.cast<Hand&>().Device();
            else if (py::isinstance<Controller>(unit))
                device = unit.cast<Controller&>().Device();
            else if (py::isinstance<Motor>(unit))
                device = unit.cast<Motor&>().Device();
        });
        if (device == nullptr)
            BadArgument("update_firmware", "the unit is robot.controller, a Hand or a limb's Joint",
                        ZT_MOVEMENT_ERR_NULL_ARGUMENT);
        // Progress is checked after the unit, so a wrong unit is reported first.
        if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
            BadArgument("update_firmware", "progress must be callable as progress(fraction, text)",
                        ZT_MOVEMENT_ERR_NULL_ARGUMENT);
        // The free function of the same name, qualified so it is not this method.
        ZtRobotPython::UpdateFirmware(m_session, device, file, updateMode, progress);
    }

  private:
    std::shared_ptr<Session> m_session;
    std::vector<std::shared_ptr<Hand>> m_hands;
    std::vector<std::shared_ptr<Limb>> m_limbs;
    std::shared_ptr<Controller> m_controller;
    // Filled by OnReport; cleared by Close after each live subscription is closed.
    std::vector<std::weak_ptr<ReportSubscription>> m_subscriptions;
};

} // namespace

void BindRobot(py::module_& m)
{
    py::class_<Robot, std::shared_ptr<Robot>>(m, "Robot",
                                              "A connected robot; made by ztrobot.connect(). Close it (or "
                                              "leave its with block) to release everything.")
        .def(py::init<const py::object&, const py::object&, const py::object&>(), py::arg("profile"),
             py::arg("timeout"), py::arg("cleanup_dir") = py::none())
        .def("close", &Robot::Close,
             "Stops first (a replay or a wait for arrival raises Stopped; the hand it drove holds where "
             "it is), then stops report delivery, releases every device and stops the library (waits "
             "for requests still running, each bounded by the library's 5 s reply time-out).")
        .def("stop", &Robot::Stop,
             "Ends every replay and wait for arrival on the robot's hands (from any thread; they raise "
             "Stopped) and holds the hands where they are now.")
        .def("__enter__",
             [](std::shared_ptr<Robot> self) {
                 // Entering a closed robot raises through RefuseClosed instead of returning it.
                 self->RefuseClosed("with robot");
                 return self;
             })
        .def("__exit__", [](Robot& self, py::args) { self.Close(); })
        .def_property_readonly("closed", &Robot::Closed, "Whether close() ran.")
        .def_property_readonly("link_up", &Robot::LinkUp,
                               "Whether the link to the controller stands now (False right after a "
                               "LinkDownError until the library has reconnected).")
        .def("wait_for_link", &Robot::WaitForLink, py::arg("timeout") = py::none(),
             "Waits up to timeout seconds (None: no limit) for the link to stand again (the library "
             "reconnects by itself); returns whether it does. Ctrl+C ends the wait.")
        .def_property_readonly("link_stats", &Robot::LinkStats,
                               "LinkStats: the link's counters and round-trip times, read now.")
        .def("hand", &Robot::GetHand, py::arg("which"), "The hand \"right\" (1) or \"left\" (2).")
        .def("limb", &Robot::GetLimb, py::arg("name"), "A limb by name: arm1, arm2, head, waist, leg5, leg6.")
        .def_property_readonly("limbs", &Robot::Limbs, "Every limb by name.")
        .def_property_readonly("controller", &Robot::GetController, "The controller (Controller).")
        .def("reports", &Robot::Reports, py::arg("timeout") = 1.0,
             py::arg("capacity") = ReportQueue::kDefaultCapacity,
             "An iterator over the limbs' joint reports, the latest joint values first; each step waits up "
             "to timeout seconds (None: no limit). capacity (1 to 1048576) bounds the queue.")
        .def("on_report", &Robot::OnReport, py::arg("callback"),
             py::arg("capacity") = ReportQueue::kDefaultCapacity,
             "Calls callback(report) for every joint report, the latest joint values first, on a thread of "
             "the module's own; returns a Subscription.")
        .def("update_firmware", &Robot::UpdateFirmware, py::arg("unit"), py::arg("path"), py::kw_only(),
             py::arg("mode") = kDefaultUpdateMode, py::arg("progress") = py::none(),
             "Loads a firmware file (str or os.PathLike) into a unit (robot.controller, a Hand or a limb's "
             "Joint). progress(fraction, text) is called on this thread; an exception from it, or Ctrl+C, "
             "stops the update before its next block and is raised here (KeyboardInterrupt says whether "
             "anything was installed). mode 2 goes through the boot loader.");
}

} // namespace ZtRobotPython
