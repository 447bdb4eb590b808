// ZtRobotHardwareInterface: the GUI's door to the movement library, above the worker thread.
#pragma once

#include "HandSideRequest.h"
#include "LinkHealthMonitor.h"
#include "ZtRobotHandRequest.h"

#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <list>
#include <memory>
#include <vector>

class LateAnswerListener;
class ZtRobotHandWorker;
class ZtRobotSystemCallback;

// The GUI's only door to the movement library: starts and stops it, gets the factory and
// the two hands once the system is ready, enables one hand, moves it to a pose, stores and
// clears its preset sequence, and follows the link through loss and return.
//
// Every call that may wait on the controller runs on a worker thread (ZtRobotHandWorker),
// one request at a time. The request operations check what they can at once and return
// false with lastError() when the request cannot start; true means it was started (or
// queued behind the running one) and exactly one requestFinished() will follow.
//
// Whether the controller answers comes from the library's link statistics alone (its link
// watch probes when nothing is pending), read by the link monitor it owns: a slow controller
// is slow, a silent one is silent whether or not a request waits. While the link is up and
// the controller answers, it reads the hands' enable states every few seconds between the
// operator's requests, so a hand another program changed shows; that read never judges the
// link.
//
// Threads: lives on the GUI thread, where every operation, slot, timer and signal runs. The
// library's system states arrive through the system callback's signal and the worker's
// results through the worker's, both queued.
class ZtRobotHardwareInterface : public QObject
{
    Q_OBJECT

  public:
    // How often the hands' enable states are read while the link is up and nothing runs.
    static constexpr int kHandStateRefreshMs = 2000;

    // How the system callback is registered with the library: its own export by default.
    using CallbackRegistration = bool (*)(IZtRobotMovementSysCallBack* callback);
    // For tests of a library that fails to start, which the real one cannot be made to do:
    // the registration initialize() uses from now on (nullptr puts the library's back).
    static void setCallbackRegistration(CallbackRegistration registration);

    explicit ZtRobotHardwareInterface(QObject* parent = nullptr);
    ~ZtRobotHardwareInterface() override;

    // A read-only copy of the window watches: it starts the library, follows the link and
    // reads the hands' states, but enables, disables, moves, stores and clears nothing (every
    // such request is refused with lastError) and never takes a hand as its own.
    void setWatchOnly(bool watchOnly) { m_watchOnly = watchOnly; }
    bool isWatchOnly() const { return m_watchOnly; }
    static QString watchOnlyRefusal();

    bool initialize();
    // Stops the library now, after the running request (at most one time-out): for the
    // destructor. The window uses requestShutdown, which keeps its event loop running.
    void uninitialize();
    // Queues the shutdown behind the running request; shutdownFinished follows. With
    // letGoOfHand an enabled hand is disabled first. False when there is nothing to stop.
    bool requestShutdown(bool letGoOfHand = false);
    bool isInitialized() const { return m_initialized; }
    bool isSystemReady() const { return m_systemReady; }
    // The library reported the link lost and not yet back.
    bool isLinkLost() const { return m_linkLost; }
    // A request runs or waits; the kind of the one that runs.
    bool isBusy() const { return m_running; }
    EZtHandRequestKind busyRequest() const { return m_runningKind; }
    // How long the running request has been waiting.
    qint64 busyElapsedMs() const { return m_running ? m_busyClock.elapsed() : 0; }
    // The link stands but the controller is silent (the link statistics' judgement); whole
    // seconds since its last byte (at least 1).
    bool isUnanswered() const { return unansweredSeconds() > 0; }
    int unansweredSeconds() const;
    // The link as last read from the library's statistics.
    const LinkHealth& linkHealth() const { return m_linkMonitor.health(); }
    LinkHealthMonitor* linkMonitor() { return &m_linkMonitor; }
    // "address:port" of the controller from the profile the library read, or what the
    // library falls back to; empty before the library started.
    QString controllerAddress() const { return m_controllerAddress; }
    // The full path of the profile the library read; empty before it started or when it
    // found none.
    QString profilePath() const { return m_profilePath; }
    bool hasHandDevice(bool rightHand) const;
    // Each hand's enable state as last read from the controller.
    EZtHandState handState(bool rightHand) const { return rightHand ? m_rightState : m_leftState; }

    void setHandType(bool rightHand);
    bool connectHand(bool rightHand);
    bool disconnectHand();
    bool testCurrentPosition(const FingerData& pose);
    bool setFingerPosition(const FingerData& pose, bool wait);
    bool sendDataSequence(const std::vector<FingerData>& poses);
    bool clearPreset(bool rightHand);
    // The current hand's finger angles now (the library's units / 10, rounded), delivered
    // by fingerPositionRead with the delay of base.
    bool readFingerPosition(const FingerData& base);
    // The current hand's stored preset sequence, as the hand gives it back, delivered by
    // presetRead.
    bool readPreset();
    QString lastError() const { return m_lastError; }

    // Beside the operator's requests (the plot's reads, a replay's steps): sent to the worker
    // at once for the connected hand, without taking the operator's turn or making the
    // window busy; sideRequestFinished answers each one. False (with lastError) when no hand
    // is connected.
    bool postSideRequest(SZtHandSideRequest request);

  signals:
    void hardwareConnected();
    void hardwareDisconnected();
    void dataTransmissionCompleted();
    void errorOccurred(QString error);
    void systemReady();
    void systemStatusChanged(QString statusMessage);
    void factoryCreationRequested();
    // One per started request, after the state signals it causes. unknown: it timed out, so
    // the controller may still have carried it out.
    void requestFinished(EZtHandRequestKind kind, bool ok, QString error, bool unknown);
    // The controller answered a request after it had timed out (from the library's listener).
    void lateAnswerReported(const SZtRobotMovementLateAnswer& answer);
    void busyChanged(bool busy);
    // Either hand's enable state, the devices or the link changed: one signal for each
    // change, after the state it reports is in place.
    void handStatesChanged();
    void shutdownFinished();
    // The answers of readFingerPosition and readPreset, before their requestFinished.
    void fingerPositionRead(const FingerData& pose);
    void presetRead(const std::list<SZtRobotHandPose>& poses);
    // The controller fell silent or answered again, and once a second while it is silent.
    void answerStateChanged();
    // To the worker thread.
    void requestPosted(const SZtHandRequest& request);
    void sideRequestPosted(const SZtHandSideRequest& request);
    void sideRequestFinished(const SZtHandSideResult& result);
    void handStateReadPosted(bool rightHandFirst);

  public slots:
    void handleFactoryCreation();

  private slots:
    void onSystemStateReported(int state);
    void onWorkerFinished(const SZtHandResult& result);
    void onHandStateTick();
    void onHandStatesRead(const SZtHandResult& result);
    void onLinkHealth(const LinkHealth& health);

  private:
    // Runs the request now, or after the running one.
    void post(const SZtHandRequest& request);
    void startNext();
    bool refuseWhileBusy();
    bool refuseWhileWatchOnly();
    void applyHandStates(const SZtHandResult& result);
    void finishCreateDevices(const SZtHandResult& result);
    void finishReadHands(const SZtHandResult& result, bool linkRestored);
    void finishConnect(const SZtHandResult& result);
    void finishShutdown();
    void setHandEnabled(bool enabled);
    void reportError(const QString& error);
    // Reads the hands' states while the link is up and the devices exist; otherwise sleeps.
    void updateProbing();
    void readControllerAddress();

    QThread m_thread;
    ZtRobotHandWorker* m_worker = nullptr; // lives on m_thread, deleted when it ends
    std::unique_ptr<ZtRobotSystemCallback> m_callback;
    // Borrowed by the library from its start to its stop, like the system callback.
    std::unique_ptr<LateAnswerListener> m_lateAnswers;
    bool m_initialized = false;
    bool m_watchOnly = false;
    bool m_shutdownPosted = false;
    bool m_handEnabled = false;
    // The hand the enable state above belongs to: the current hand, which requests go to.
    bool m_currentRight = true;
    bool m_hasCurrent = false;
    // The devices exist and the link is up.
    bool m_systemReady = false;
    bool m_linkLost = false;
    // Link losses so far, and their number when the running reconnect read was asked for.
    unsigned m_linkLossCount = 0;
    unsigned m_reconnectLossCount = 0;
    EZtHandState m_rightState = EZtHandState::Unavailable;
    EZtHandState m_leftState = EZtHandState::Unavailable;
    QString m_lastError;
    FingerData m_positionBase; // the delay readFingerPosition keeps
    bool m_rightHandChosen = true;
    bool m_running = false;
    EZtHandRequestKind m_runningKind = EZtHandRequestKind::ReadHands;
    std::deque<SZtHandRequest> m_queue;
    QElapsedTimer m_busyClock;
    LinkHealthMonitor m_linkMonitor;
    int m_shownUnansweredSeconds = 0;
    QTimer m_handStateTimer;
    bool m_handStateReadOutstanding = false;
    QString m_controllerAddress;
    QString m_profilePath;
};

Q_DECLARE_METATYPE(EZtHandRequestKind)
