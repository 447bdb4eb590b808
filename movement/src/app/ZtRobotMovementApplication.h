#pragma once

// The one application object of the process: the frame pool, the supervisor thread that
// connects, creates every device once the first connection stands and keeps the link
// alive, and the host's system callback.
//
// Thread notes: Start/Stop and the exports run on the host's threads (never concurrently
// with Stop). SupervisorProc runs on the supervisor thread. m_stateMutex guards the
// callback pointer and the factory pointer; the callback is called without it held, and
// the supervisor's calls are ordered with RegisterCallBack's immediate state 2 by
// m_callbackMutex (held while calling), so a host never sees state 2 twice or out of order.
// The executor is published once through m_linkExecutor for GetLinkStats on any thread.
//
// Link states: state 1 once per loss (a break of a connection the controller answered
// on, or one found dead because the controller went silent, see CZtRobotLinkWatch), state
// 3 once the controller answers again on a new connection, never for a connection a
// restarting controller accepts and closes.
//
// The protocol level is never guessed: when the controller information does not arrive at
// creation, the supervisor keeps asking in the background (backing off from 1 s to 30 s)
// and applies the level when the answer comes.

#include "app/ZtRobotLinkWatch.h"
#include "client/ZtRobotReconnectBackoff.h"
#include "executor/ZtRobotListenerSet.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotThread.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <atomic>
#include <mutex>

class CZtRobotMovementControlDevice;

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
    // Fills everything but Size and Version; zeros before the first connection.
    void GetLinkStats(SZtRobotMovementLinkStats* stats);
    // The host's late-answer listeners, called on the receive thread (see
    // CZtRobotListenerSet: Remove returns once no call to the listener runs).
    CZtRobotListenerSet<IZtRobotMovementLateAnswerCallBack>& LateAnswerListeners()
    {
        return m_lateAnswerListeners;
    }

    // How long the supervisor's probe of a new connection waits for the controller: short,
    // so a stopping library is not held up by a controller that accepts and stays silent.
    static constexpr uint32 kProbeTimeoutMs = 1000;
    // The supervisor's passes: while the link stands, and while it is down or starting.
    static constexpr uint32 kSteadyPassMs = 100;
    static constexpr uint32 kBusyPassMs = 10;
    // Asking again for controller information that did not arrive.
    static constexpr int64 kInfoFirstRetryNs = 1000 * 1000000LL;
    static constexpr int64 kInfoMaxRetryNs = 30000 * 1000000LL;

  private:
    void SupervisorProc(IZtRobotEvent* pauseRequest);
    // Connects and creates the devices; false when abandoned or not connected.
    bool Connect(IZtRobotEvent* pauseRequest);
    void Report(int state);
    // One pass over a standing executor: reconnect when down, report states 1 and 3.
    void SuperviseLink();
    // Whether the controller answers on the current connection; asks it when nothing has
    // come back yet.
    bool ControllerAnswers();
    void ApplyProtocolLevel();
    // Probes a quiet link and gives up a dead one.
    void WatchLink();
    // Asks for the controller information in the background until it arrives.
    void AskProtocolLevel();

    // Each object made here is held by one reference, given back by Stop.
    CZtRobotRef<IZtRobotMemoryBlockPool> m_pool;
    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor; // supervisor thread only until Stop
    CZtRobotRef<IZtRobotThread> m_supervisor;
    CZtRobotRef<IZtRobotMovementUpdate> m_update;
    CZtRobotRef<IZtRobotMovementHead> m_head;
    CZtRobotRef<IZtRobotMovementWaist> m_waist;
    CZtRobotRef<IZtRobotMovementArm> m_arm2;
    CZtRobotRef<IZtRobotMovementArm> m_arm1;
    CZtRobotRef<IZtRobotMovementLeg> m_leg5;
    CZtRobotRef<IZtRobotMovementLeg> m_leg6;
    CZtRobotRef<IZtRobotMovementHandDevice> m_hand2;
    CZtRobotRef<IZtRobotMovementHandDevice> m_hand1;
    CZtRobotRef<CZtRobotMovementControlDevice> m_control;

    std::mutex m_stateMutex;                           // guards m_callback and m_factory
    IZtRobotMovementSysCallBack* m_callback = nullptr; // borrowed from the host
    CZtRobotRef<IZtRobotMovementFactory> m_factory;
    // Held while the callback runs; recursive so a callback may register another one.
    std::recursive_mutex m_callbackMutex;
    std::atomic<bool> m_ready{false};
    CZtRobotListenerSet<IZtRobotMovementLateAnswerCallBack> m_lateAnswerListeners;
    // The transfer's late-answer sink: hands each late answer to every host listener (on the
    // receive thread, with the set's mutex held).
    class CLateAnswerFanOut : public IZtRobotMovementLateAnswerCallBack
    {
      public:
        explicit CLateAnswerFanOut(CZtRobotListenerSet<IZtRobotMovementLateAnswerCallBack>& listeners)
            : m_listeners(listeners)
        {}
        void OnLateAnswer(const SZtRobotMovementLateAnswer& answer) override
        {
            m_listeners.ForEach(
                [&](IZtRobotMovementLateAnswerCallBack* listener) { listener->OnLateAnswer(answer); });
        }

      private:
        CZtRobotListenerSet<IZtRobotMovementLateAnswerCallBack>& m_listeners;
    };
    CLateAnswerFanOut m_lateAnswerFanOut{m_lateAnswerListeners};
    std::atomic<CZtRobotMovementTCPExecutor*> m_linkExecutor{nullptr};
    // Set by Stop before it pauses the supervisor: the supervisor connects no more, so the
    // link Stop aborts stays down and no request waits out its time-out.
    std::atomic<bool> m_stopping{false};
    // Supervisor thread only:
    bool m_lastLinkUp = false;
    uint64 m_lastLinkLosses = 0;
    bool m_levelPending = false;                    // the controller information never arrived
    CZtRobotReconnectBackoff m_firstConnectBackoff; // until the first connection stands
    CZtRobotLinkWatch m_watch;
    uint64 m_watchedConnection = 0; // the connection the watch follows (reconnect count + 1)
    CZtRobotRef<CZtRobotMovementTCPRequestData> m_infoRequest;
    CZtRobotReconnectBackoff m_infoBackoff{kInfoFirstRetryNs, kInfoMaxRetryNs};
    // Written by the supervisor, read by GetLinkStats on any thread.
    std::atomic<uint32> m_quietMs{0};
    std::atomic<uint32> m_silentMs{0};
    bool m_badServerLogged = false;
    bool m_logStarted = false; // Init succeeded; Destroy undoes it
};
