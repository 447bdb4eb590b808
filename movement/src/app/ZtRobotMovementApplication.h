#pragma once

// The one application object of the process: the frame pool, the supervisor thread that
// connects, creates every device once the first connection stands and keeps the link
// alive, and the host's system callback.
//
// Thread notes: Start/Stop and the exports run on the host's threads (never concurrently
// with Stop). SupervisorProc runs on the supervisor thread. m_stateLock guards the
// callback pointer and the factory pointer; the callback is called without it held, and
// the supervisor's calls are ordered with RegisterCallBack's immediate state 2 by
// m_callbackLock (held while calling), so a host never sees state 2 twice or out of order.

#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotThread.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <atomic>
#include <mutex>

class CZtRobotMovementApplication
{
  public:
    CZtRobotMovementApplication();
    ~CZtRobotMovementApplication();

    // Pool, logger and the supervisor thread. False when the pool or thread cannot be made.
    bool Start();
    // Pauses and ends the supervisor, then releases every object in creation's reverse
    // order.
    void Stop();

    bool RegisterCallBack(IZtRobotMovementSysCallBack* callback);
    bool GetFactory(IZtRobotMovementFactory** out);

  private:
    void SupervisorProc(IZtRobotEvent* pauseRequest);
    // Connects and creates the devices; false when abandoned or not connected.
    bool Connect(IZtRobotEvent* pauseRequest);
    void Report(int state);

    IZtRobotMemoryBlockPool* m_pool = nullptr;
    CZtRobotMovementTCPExecutor* m_executor = nullptr; // supervisor thread only until Stop
    IZtRobotThread* m_supervisor = nullptr;
    IZtRobotMovementUpdate* m_update = nullptr;
    IZtRobotMovementHead* m_head = nullptr;
    IZtRobotMovementWaist* m_waist = nullptr;
    IZtRobotMovementArm* m_arm2 = nullptr;
    IZtRobotMovementArm* m_arm1 = nullptr;
    IZtRobotMovementLeg* m_leg5 = nullptr;
    IZtRobotMovementLeg* m_leg6 = nullptr;
    IZtRobotMovementHandDevice* m_hand2 = nullptr;
    IZtRobotMovementHandDevice* m_hand1 = nullptr;
    IZtRobotMovementControlDevice* m_control = nullptr;

    std::mutex m_stateLock;                            // guards m_callback and m_factory
    IZtRobotMovementSysCallBack* m_callback = nullptr; // borrowed from the host
    IZtRobotMovementFactory* m_factory = nullptr;
    // Held while the callback runs; recursive so a callback may register another one.
    std::recursive_mutex m_callbackLock;
    std::atomic<bool> m_ready{false};
    bool m_lastLinkUp = false; // supervisor thread only
    bool m_logStarted = false; // Init succeeded; Destroy undoes it
};
