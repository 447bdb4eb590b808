#pragma once

// The robot's units as Python objects: Joint (one motor, a limb's joint or a hand's
// finger), Hand, Limb and Controller. Each holds the session, so a unit kept after its
// robot closed answers that the robot is closed.
//
// Threads: any Python thread, with the GIL held on entry; requests run through Blocking
// (Binding.h), so they release it and Ctrl+C ends their wait.

#include "Binding.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ZtRobotPython {

class Motor
{
  public:
    Motor(std::shared_ptr<Session> session, IZtRobotMovementJoint* joint, std::string label);
    const std::string& Label() const { return m_label; }
    IZtRobotMovementJoint* Device() const { return m_joint; }

    void Enable(bool enable);
    bool Enabled();
    double Position();
    void Move(const py::object& position);
    std::string Name();
    int MotorId();
    std::string Version();
    uint32 State();
    py::object Info();
    std::string Repr() const { return "<ztrobot.Joint " + m_label + ">"; }

  private:
    std::shared_ptr<Session> m_session;
    IZtRobotMovementJoint* m_joint; // held by the session; used only inside Session::Run
    std::string m_label;
};

class Hand
{
  public:
    Hand(std::shared_ptr<Session> session, int handId);
    std::string SideName() const { return m_handId == ZtRobotHandUtils::kRightHandId ? "right" : "left"; }
    int Id() const { return m_handId; }
    // The device, or null once the session closed; use only inside Session::Run.
    IZtRobotMovementHandDevice* Device() const { return m_session->Hand(m_handId); }
    const std::shared_ptr<Session>& SessionOf() const { return m_session; }

    void Enable(bool enable);
    bool Enabled();
    void Move(const std::array<py::object, ZtRobotHandUtils::kJointCount>& angles, const py::object& wait,
              const py::object& tolerance, const py::object& timeout);
    // Ends a replay or a wait for arrival on this hand and holds it where it is.
    void Stop();
    // At close: holds a hand a replay or a wait drove (the stop itself is the session's);
    // failures are dropped, the robot closes all the same. Without the GIL.
    static void HoldForClose(const std::shared_ptr<Session>& session, int handId);
    py::object Position();
    void SendPreset(const py::object& poses);
    py::list GetPreset();
    void ClearPreset();
    std::string Name();
    std::string Version();
    py::tuple Fingers() const;
    py::dict Joints() const;
    std::string Repr() const { return "<ztrobot.Hand " + SideName() + ">"; }

  private:
    std::shared_ptr<Session> m_session;
    int m_handId;
    std::vector<std::shared_ptr<Motor>> m_fingers;
};

class Limb
{
  public:
    Limb(std::shared_ptr<Session> session, int limbsId);
    std::string Name() const { return kLimbNames[m_limbsId - 1]; }
    int Group() const { return m_limbsId; }

    void Enable(bool enable);
    bool Enabled();
    void SetPvtMode(const py::object& mode);
    int PvtFlag();
    void SetPvtFlag(const py::object& flag);
    void SendPvt(const py::object& points, const py::object& value);
    void EndPvt();
    void PvtCommand203();
    void PvtCommand204(const py::object& value);
    py::tuple Joints() const;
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
    // The device, or null once the session closed; use only inside Session::Run.
    IZtRobotMovementControlDevice* Device() const { return m_session->Control(); }

    std::string Version();
    uint32 ProtocolLevel();
    uint32 State();
    uint32 ControlValue();
    void SetControlValue(const py::object& value);
    void SystemCommand(const py::object& value);

  private:
    std::shared_ptr<Session> m_session;
};

void BindHand(py::module_& m);
void BindLimbs(py::module_& m);
void BindController(py::module_& m);
// Recording and replay (Recording.cpp).
void BindRecording(py::module_& m);

} // namespace ZtRobotPython
