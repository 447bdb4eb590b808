// HandSession: the window's requests to the hand, above the hardware interface: which
// request the operator waits for, connecting, sending and checking the preset, reading the
// hand's pose, and playback on the hand.
#pragma once

#include "ZtRobotHandRequest.h"

#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <QObject>
#include <QString>

#include <list>
#include <optional>
#include <vector>

class ZtRobotHardwareInterface;

// Starts the operator's requests through the hardware interface (which runs them on its
// worker thread) and turns their results into what the operator sees: boxes, status lines,
// the pose read from the hand. Remembers the request the operator started, so its button
// can say it is busy and its result gets a box; after a send it reads the preset back and
// compares it. A request that timed out has an unknown result: its failure says so, and once
// the controller answers again what the hand holds is read back and told (the position after
// a test pose, the preset after a send or a clear, the hands' states after a connect); an
// answer the library reports late says which request was carried out late. GUI thread only;
// has no widget: boxes and lines come out as signals, shown by the window before the emit
// returns.
class HandSession : public QObject
{
    Q_OBJECT

  public:
    explicit HandSession(ZtRobotHardwareInterface* hardware, QObject* parent = nullptr);

    ZtRobotHardwareInterface* hardware() const { return m_hardware; }

    // The hand the operator chose (the hardware panel's choice), told to the interface.
    void chooseHand(bool rightHand);
    bool chosenRightHand() const { return m_rightHand; }
    QString chosenHandName() const;
    bool chosenHandHasDevice() const;

    bool isConnected() const { return m_connected; }
    bool isBusy() const;
    bool isLinkLost() const;
    // The controller's answer is late (whole seconds since its last one, else 0).
    bool isUnanswered() const;
    int unansweredSeconds() const;
    // A new request may start: none runs, the link is up, the controller answers and the
    // window is not closing.
    bool isFree() const
    {
        return !isBusy() && !isLinkLost() && !isUnanswered() && !m_closing && !isReadOnly();
    }
    // A read-only copy of the window: it watches the link and the hands, and drives nothing.
    bool isReadOnly() const;
    // The operator's request that runs now, if any: its button says so.
    std::optional<EZtHandRequestKind> awaitedRequest() const;
    bool isClosing() const { return m_closing; }
    // The window is going away: results are told in the status line, not in boxes.
    void beginClosing();

    void toggleConnection();
    void testPosition(const FingerData& pose);
    void clearPreset();
    // Sends the poses as the hand's preset; once through, reads it back and compares.
    void send(const std::vector<FingerData>& poses);
    // Reads the preset back and compares it pose by pose with poses.
    void verify(const std::vector<FingerData>& poses);
    // Reads the hand's finger angles; positionRead follows, with the delay of base.
    void readPosition(const FingerData& base);

    // Playback on the hand: each pose goes to the hand when it is done with the one before;
    // a later pose takes the place of one still waiting.
    void startPlayback()
    {
        m_playingOnHand = true;
        emit motionChanged();
    }
    void playbackPose(const FingerData& pose);
    void endPlayback();

    // The stop: everything this window moves on the hand ends (stopRequested tells the
    // players), and the hand is held where it is (its position read and sent as its target).
    void stopHand();
    // Something of this window moves the hand: the stop says so.
    bool isMovingHand() const { return m_playingOnHand || m_replayingOnHand; }
    void setReplayingOnHand(bool replaying);

  signals:
    // The request state changed (busy, connected, link, closing): the controls follow.
    void controlsChanged();
    // The hands, their devices, the link or the connection changed: the status follows.
    void statusChanged();
    void statusMessage(const QString& text);
    void information(const QString& title, const QString& text);
    void error(const QString& title, const QString& text);
    void positionRead(const FingerData& pose);
    // Playback on the hand failed; the error box follows.
    void playbackFailed();
    // The stop was asked for: whoever moves the hand stops at once.
    void stopRequested();
    // Something of this window started or stopped moving the hand.
    void motionChanged();

  public:
    // What the failure of a request that timed out adds to its text.
    static QString unknownResultNote();
    // A request whose result is unknown waits to be read back.
    bool hasUnsettledResult() const { return m_unsettled.has_value(); }

  private:
    // A request that timed out: what it asked, to compare with what the hand holds.
    struct SUnsettled
    {
        EZtHandRequestKind kind = EZtHandRequestKind::TestPosition;
        QString what; // the request in the operator's words
        FingerData pose;
        std::vector<FingerData> poses;
    };

    void startedRequest(EZtHandRequestKind kind);
    void onRequestFinished(EZtHandRequestKind kind, bool ok, const QString& errorText, bool unknown);
    void showRequestResult(EZtHandRequestKind kind, bool ok, QString errorText, bool unknown);
    void rememberUnsettled(EZtHandRequestKind kind);
    // Starts the read-back once the controller answers and nothing runs.
    void settleWhenAnswering();
    void finishSettling(EZtHandRequestKind kind, bool ok, const QString& errorText, bool unknown);
    void onLateAnswer(const SZtRobotMovementLateAnswer& answer);
    void showPresetCheck(bool readOk, const QString& errorText);
    void failPlayback(const QString& errorText);

    ZtRobotHardwareInterface* m_hardware;
    bool m_rightHand = true;
    bool m_connected = false;
    bool m_closing = false;
    // The request the operator started and waits for, if any.
    bool m_awaitingResult = false;
    EZtHandRequestKind m_awaitedKind = EZtHandRequestKind::ReadHands;
    QString m_requestHandName;
    // What the last send gave the hand, to compare with what the hand then holds.
    std::vector<FingerData> m_sentPoses;
    // The poses the running preset read is compared with, and what the hand gave back.
    std::vector<FingerData> m_posesToVerify;
    std::list<SZtRobotHandPose> m_presetRead;
    FingerData m_positionRead;
    std::optional<SUnsettled> m_unsettled;
    bool m_settling = false;
    FingerData m_testedPose;
    bool m_playingOnHand = false;
    bool m_replayingOnHand = false;
    bool m_holdPending = false;
    std::optional<FingerData> m_pendingHandPose;
};
