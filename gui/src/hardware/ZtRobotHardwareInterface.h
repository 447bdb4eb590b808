#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <vector>

class ZtRobotSystemCallback;

// The GUI's only door to the movement library: starts and stops it, gets the factory and
// the two hands once the system is ready, enables one hand, moves it to a pose, stores and
// clears its preset sequence.
//
// Threads: lives on the GUI thread, where every operation and slot runs; each hand request
// blocks the caller until the reply or the library's 5 s time-out. onSystemState alone runs
// on the library's supervisor thread: it only logs, emits systemStatusChanged and
// factoryCreationRequested (both cross to the GUI thread through queued connections) and
// clears the atomic system-ready flag. No lock: that flag is the only shared value.
class ZtRobotHardwareInterface : public QObject
{
    Q_OBJECT

  public:
    static constexpr uint8 kRightHandId = 1;
    static constexpr uint8 kLeftHandId = 2;

    explicit ZtRobotHardwareInterface(QObject* parent = nullptr);
    ~ZtRobotHardwareInterface() override;

    bool initialize();
    void uninitialize();
    bool isInitialized() const { return m_initialized; }
    bool isSystemReady() const { return m_systemReady.load(); }
    bool hasHandDevice(bool rightHand) const;
    void setHandType(bool rightHand);
    bool connectHand(bool rightHand);
    bool disconnectHand();
    bool testCurrentPosition(const FingerData& pose);
    bool setFingerPosition(const FingerData& pose, bool wait);
    bool sendDataSequence(const std::vector<FingerData>& poses);
    bool clearPreset(bool rightHand);
    // The current hand's finger angles now (the library's units / 10, rounded); the delay
    // is left as it was.
    bool readFingerPosition(FingerData& pose);
    // The current hand's stored preset sequence, as the hand gives it back.
    bool readPreset(std::list<SZtRobotHandPose>& poses);
    QString lastError() const { return m_lastError; }

    // Library thread (see the class note).
    void onSystemState(int state);

  signals:
    void hardwareConnected();
    void hardwareDisconnected();
    void dataTransmissionCompleted();
    void errorOccurred(QString error);
    void systemReady();
    void systemStatusChanged(QString statusMessage);
    void factoryCreationRequested();

  public slots:
    void handleFactoryCreation();

  private:
    bool createFactoryAndHandDevices();
    void releaseDevices();
    IZtRobotMovementHandDevice* deviceFor(bool rightHand) const;
    // Disables the current hand; returns the library's result (0 when nothing to do).
    int disableCurrentHand();
    void reportError(const QString& error);
    static QString errorMessage(int code);

    CZtRobotRef<IZtRobotMovementFactory> m_factory;
    IZtRobotMovementHandDevice* m_currentDevice = nullptr; // borrowed from the two below
    CZtRobotRef<IZtRobotMovementHandDevice> m_leftDevice;
    CZtRobotRef<IZtRobotMovementHandDevice> m_rightDevice;
    std::unique_ptr<ZtRobotSystemCallback> m_callback;
    bool m_initialized = false;
    bool m_handEnabled = false;
    // Set on the GUI thread when the devices exist, cleared by the library thread on link loss.
    std::atomic<bool> m_systemReady{false};
    QString m_lastError;
    bool m_rightHandChosen = true;
};
