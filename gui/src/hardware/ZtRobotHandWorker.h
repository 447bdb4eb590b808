// ZtRobotHandWorker: the worker QObject on its own thread that makes the library calls that wait.
#pragma once

#include "HandSideRequest.h"
#include "ZtRobotHandRequest.h"

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QObject>

// Owns the movement library's factory and hand devices and makes every library call that
// may wait on the controller (up to the library's 5 s time-out), so the GUI thread never
// does.
//
// Threads: lives on the hardware interface's worker QThread. run() is invoked there through
// a queued signal, one request at a time; finished() goes back to the GUI thread through a
// queued connection. No other thread touches its members, so there is no lock.
class ZtRobotHandWorker : public QObject
{
    Q_OBJECT

  public:
    ZtRobotHandWorker() = default;
    ~ZtRobotHandWorker() override = default;

    // Builds the text the operator reads for a library result: the code with the library's
    // text behind it ("-7 (TCP断开)") or the text with the code behind it ("TCP断开 (-7)");
    // a controller's own code has no text in the library and says so.
    static QString codeWithText(int code);
    static QString textWithCode(int code);

  public slots:
    void run(const SZtHandRequest& request);
    // A request beside the operator's (see HandSideRequest.h); sideFinished answers it.
    void runSide(const SZtHandSideRequest& request);

    // Reads the hands' enable states, the chosen hand first, and stops at the first read
    // the controller does not answer (a stalled controller costs one time-out). Only the
    // states read are kept.
    void readHandStates(bool rightHandFirst);

  signals:
    void finished(const SZtHandResult& result);
    void sideFinished(const SZtHandSideResult& result);
    // ok: the controller answered; right and left as the worker now knows them.
    void handStatesRead(const SZtHandResult& result);

  private:
    bool createDevices(QString* error);
    void readHands();
    EZtHandState readHand(IZtRobotMovementHandDevice* device);
    IZtRobotMovementHandDevice* device(bool rightHand) const;
    EZtHandState& state(bool rightHand) { return rightHand ? m_rightState : m_leftState; }
    void connectHand(const SZtHandRequest& request, SZtHandResult* result);
    void shutdown();

    CZtRobotRef<IZtRobotMovementFactory> m_factory;
    CZtRobotRef<IZtRobotMovementHandDevice> m_left;
    CZtRobotRef<IZtRobotMovementHandDevice> m_right;
    EZtHandState m_leftState = EZtHandState::Unavailable;
    EZtHandState m_rightState = EZtHandState::Unavailable;
};
