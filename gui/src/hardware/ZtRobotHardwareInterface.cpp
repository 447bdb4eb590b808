#include "ZtRobotHardwareInterface.h"

#include "ZtRobotSystemCallback.h"

#include <ZtRobotPoseData/HandPose.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QDebug>

#include <cstring>
#include <exception>
#include <list>
#include <new>

namespace {

constexpr size_t kErrorMessageSize = 128;

QString handName(bool rightHand)
{
    return rightHand ? QStringLiteral("右") : QStringLiteral("左");
}

} // namespace

ZtRobotHardwareInterface::ZtRobotHardwareInterface(QObject* parent) : QObject(parent)
{
    // The library reports readiness on its own thread; devices are made and used here only.
    connect(this, &ZtRobotHardwareInterface::factoryCreationRequested, this,
            &ZtRobotHardwareInterface::handleFactoryCreation, Qt::QueuedConnection);
}

ZtRobotHardwareInterface::~ZtRobotHardwareInterface()
{
    uninitialize();
}

bool ZtRobotHardwareInterface::initialize()
{
    if (m_initialized)
        return true;
    m_lastError.clear();
    try {
        ZtRobotMovementInit();
        m_callback.reset(new (std::nothrow) ZtRobotSystemCallback(this));
        if (!m_callback) {
            reportError(QStringLiteral("创建系统回调失败"));
            return false;
        }
        if (!ZtCreateRobotRegisterSysCB(m_callback.get())) {
            reportError(QStringLiteral("注册系统回调失败"));
            m_callback.reset();
            return false;
        }
        m_initialized = true;
        qDebug() << "ZtRobotHardwareInterface 初始化成功，等待系统就绪...";
        return true;
    } catch (const std::exception& exception) {
        reportError(QStringLiteral("初始化过程中发生异常: %1").arg(QString::fromUtf8(exception.what())));
        return false;
    }
}

void ZtRobotHardwareInterface::uninitialize()
{
    releaseDevices();
    if (m_initialized) {
        ZtRobotMovementUninit();
        m_initialized = false;
        m_systemReady = false;
    }
    // After the library stopped, nothing can call the callback any more.
    m_callback.reset();
    m_handEnabled = false;
    qDebug() << "ZtRobotHardwareInterface 已反初始化";
}

void ZtRobotHardwareInterface::releaseDevices()
{
    m_currentDevice = nullptr;
    m_leftDevice.Reset();
    m_rightDevice.Reset();
    m_factory.Reset();
}

IZtRobotMovementHandDevice* ZtRobotHardwareInterface::deviceFor(bool rightHand) const
{
    return rightHand ? m_rightDevice.Get() : m_leftDevice.Get();
}

bool ZtRobotHardwareInterface::hasHandDevice(bool rightHand) const
{
    return deviceFor(rightHand) != nullptr;
}

void ZtRobotHardwareInterface::onSystemState(int state)
{
    qDebug() << "系统状态改变:" << state;
    switch (state) {
    case ZT_SYSTEM_STATE_LINK_LOST:
        m_systemReady = false;
        qDebug() << "系统连接中断";
        emit systemStatusChanged(QStringLiteral("系统连接中断"));
        break;
    case ZT_SYSTEM_STATE_READY:
        qDebug() << "系统就绪，请求在主线程中创建工厂...";
        emit systemStatusChanged(QStringLiteral("系统就绪 - 正在创建工厂和手部设备..."));
        emit factoryCreationRequested();
        break;
    case ZT_SYSTEM_STATE_LINK_BACK:
        qDebug() << "系统已重新连接";
        emit systemStatusChanged(QStringLiteral("系统重新连接"));
        break;
    default:
        qDebug() << "未知系统状态:" << state;
        emit systemStatusChanged(QStringLiteral("未知系统状态: %1").arg(state));
        break;
    }
}

void ZtRobotHardwareInterface::handleFactoryCreation()
{
    // A ready report still queued when the library was stopped has nothing to create.
    if (!m_initialized)
        return;
    qDebug() << "正在主线程中创建工厂和手部设备...";
    if (createFactoryAndHandDevices()) {
        m_systemReady = true;
        emit systemReady();
        emit systemStatusChanged(QStringLiteral("系统完全就绪 - 工厂和手部设备创建成功"));
        qDebug() << "工厂和手部设备创建成功";
    } else {
        emit systemStatusChanged(QStringLiteral("系统错误 - 工厂和手部设备创建失败"));
        qDebug() << "创建工厂和手部设备失败";
    }
}

bool ZtRobotHardwareInterface::createFactoryAndHandDevices()
{
    // A second ready report replaces what an earlier one obtained.
    releaseDevices();

    if (!ZtCreateRobotMovementFactory(m_factory.Put())) {
        m_factory.Detach(); // a failed factory call hands out no reference
        reportError(QStringLiteral("创建ZtRobotMovement工厂失败"));
        return false;
    }
    if (!m_factory) {
        reportError(QStringLiteral("ZtRobotMovement工厂为空"));
        return false;
    }
    if (m_factory->GetHandDevice(kLeftHandId, m_leftDevice.Put())) {
        qDebug() << "左手设备句柄创建成功";
    } else {
        m_leftDevice.Detach();
        qDebug() << "警告：创建左手设备句柄失败";
    }
    if (m_factory->GetHandDevice(kRightHandId, m_rightDevice.Put())) {
        qDebug() << "右手设备句柄创建成功";
    } else {
        m_rightDevice.Detach();
        qDebug() << "警告：创建右手设备句柄失败";
    }
    if (!m_leftDevice && !m_rightDevice) {
        reportError(QStringLiteral("创建手部设备句柄失败"));
        return false;
    }
    if (IZtRobotMovementHandDevice* chosen = deviceFor(m_rightHandChosen)) {
        int result = 0;
        const bool enabled = chosen->IsEnabled(&result);
        if (result == 0)
            m_handEnabled = enabled;
    }
    return true;
}

void ZtRobotHardwareInterface::setHandType(bool rightHand)
{
    if (!m_initialized) {
        reportError(QStringLiteral("硬件接口未初始化"));
        return;
    }
    if (!m_systemReady) {
        reportError(QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
        return;
    }
    m_lastError.clear();
    m_rightHandChosen = rightHand;
    IZtRobotMovementHandDevice* device = deviceFor(rightHand);
    if (!device) {
        reportError(QStringLiteral("没有可用的%1手设备").arg(handName(rightHand)));
        return;
    }
    m_currentDevice = device;
    int result = 0;
    const bool enabled = device->IsEnabled(&result);
    m_handEnabled = enabled && result == 0;
    if (m_handEnabled)
        emit hardwareConnected();
    else
        emit hardwareDisconnected();
}

bool ZtRobotHardwareInterface::connectHand(bool rightHand)
{
    if (!m_initialized) {
        reportError(QStringLiteral("硬件接口未初始化"));
        return false;
    }
    if (!m_systemReady) {
        reportError(QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
        return false;
    }
    if (m_handEnabled) {
        // One operator action waits for at most one time-out: when the hand being let go
        // did not answer, the link is stalled and a second request would freeze the
        // window as long again.
        const int released = disableCurrentHand();
        if (released == ZT_MOVEMENT_ERR_TIMEOUT) {
            reportError(QStringLiteral("启用手部设备失败: %1").arg(errorMessage(released)));
            return false;
        }
    }
    m_lastError.clear();
    m_rightHandChosen = rightHand;
    IZtRobotMovementHandDevice* device = deviceFor(rightHand);
    if (!device) {
        reportError(QStringLiteral("没有可用的%1手设备").arg(handName(rightHand)));
        return false;
    }
    m_currentDevice = device;
    const int result = device->Enable(true);
    if (result != 0) {
        reportError(QStringLiteral("启用手部设备失败: %1").arg(errorMessage(result)));
        m_currentDevice = nullptr;
        return false;
    }
    m_handEnabled = true;
    emit hardwareConnected();
    qDebug() << ("已连接到" + handName(rightHand) + "手设备");
    return true;
}

int ZtRobotHardwareInterface::disableCurrentHand()
{
    if (!m_handEnabled || !m_currentDevice)
        return 0;
    const int result = m_currentDevice->Enable(false);
    m_currentDevice = nullptr;
    m_handEnabled = false;
    emit hardwareDisconnected();
    qDebug() << "已断开手部连接";
    return result;
}

bool ZtRobotHardwareInterface::disconnectHand()
{
    disableCurrentHand();
    return true;
}

bool ZtRobotHardwareInterface::testCurrentPosition(const FingerData& pose)
{
    if (!m_handEnabled || !m_currentDevice) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (!pose.isValid()) {
        reportError(QStringLiteral("无效的手指数据"));
        return false;
    }
    return setFingerPosition(pose, true);
}

bool ZtRobotHardwareInterface::setFingerPosition(const FingerData& pose, bool wait)
{
    if (!m_handEnabled || !m_currentDevice) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    // Only the angles are sent; a value that would not fit the hand's fields is refused.
    SZtRobotHandPose record;
    FingerData angles = pose;
    angles.delayMs = 0;
    if (!ZtRobotPoseUtils::toHandPose(angles, record)) {
        reportError(QStringLiteral("无效的手指数据"));
        return false;
    }
    const int result = m_currentDevice->SetFingerPosition(record.value, wait);
    if (result != 0) {
        reportError(QStringLiteral("设置手指位置失败: %1").arg(errorMessage(result)));
        return false;
    }
    return true;
}

bool ZtRobotHardwareInterface::sendDataSequence(const std::vector<FingerData>& poses)
{
    if (poses.empty()) {
        reportError(QStringLiteral("数据序列为空"));
        return false;
    }
    if (!m_currentDevice) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    std::list<SZtRobotHandPose> records;
    for (const FingerData& pose : poses) {
        SZtRobotHandPose record;
        if (!ZtRobotPoseUtils::toHandPose(pose, record)) {
            reportError(QStringLiteral("无效的手指数据: 第%1条").arg(records.size() + 1));
            return false;
        }
        records.push_back(record);
    }
    const int result = m_currentDevice->SendPresetData(records);
    if (result != 0) {
        reportError(QStringLiteral("发送数据失败: %1").arg(result));
        return false;
    }
    return true;
}

bool ZtRobotHardwareInterface::clearPreset(bool rightHand)
{
    IZtRobotMovementHandDevice* device = deviceFor(rightHand);
    if (!m_systemReady || !device) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    const int result = device->ClearPresetData();
    if (result != 0) {
        reportError(QStringLiteral("清除Preset数据失败: %1").arg(result));
        return false;
    }
    return true;
}

void ZtRobotHardwareInterface::reportError(const QString& error)
{
    m_lastError = error;
    qDebug() << "ZtRobotHardwareInterface 错误:" << error;
}

bool ZtRobotHardwareInterface::readFingerPosition(FingerData& pose)
{
    if (!m_handEnabled || !m_currentDevice) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    uint16 values[FingerData::kJointCount] = {};
    const int result = m_currentDevice->GetFingerPosition(values);
    if (result != 0) {
        reportError(QStringLiteral("读取手指位置失败: %1").arg(errorMessage(result)));
        return false;
    }
    for (size_t i = 0; i < PoseFields::kJoints.size(); ++i)
        PoseFields::kJoints[i].set(pose, (values[i] + ZtRobotPoseUtils::kAngleScale / 2) /
                                             ZtRobotPoseUtils::kAngleScale);
    return true;
}

bool ZtRobotHardwareInterface::readPreset(std::list<SZtRobotHandPose>& poses)
{
    poses.clear();
    if (!m_handEnabled || !m_currentDevice) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    const int result = m_currentDevice->GetPresetData(poses);
    if (result != 0) {
        poses.clear();
        reportError(QStringLiteral("读取Preset数据失败: %1").arg(errorMessage(result)));
        return false;
    }
    return true;
}

QString ZtRobotHardwareInterface::errorMessage(int code)
{
    char message[kErrorMessageSize];
    std::memset(message, 0, sizeof message);
    // The controller's own codes have no text in the library: show the number then.
    if (!VaRARavovMovementGetErrorCode(code, message))
        return QStringLiteral("错误码 %1").arg(code);
    message[kErrorMessageSize - 1] = '\0';
    return QString::fromUtf8(message);
}
