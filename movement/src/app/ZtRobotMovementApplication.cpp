#include "app/ZtRobotMovementApplication.h"

#include "devices/ZtRobotMovementControlDevice.h"
#include "devices/ZtRobotMovementFactory.h"
#include "devices/ZtRobotMovementHandDevice.h"
#include "devices/ZtRobotMovementLimbs.h"
#include "profile/ZtRobotMovementProfile.h"
#include "protocol/ZtRobotProtocol.h"
#include "update/ZtRobotMovementUpdate.h"

#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include <cstring>

namespace {

template <class T> void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

constexpr int kLogLevelParam = 4;
constexpr int kLogFilesParam = 4;
constexpr uint8 kRightHand = 1;
constexpr uint8 kLeftHand = 2;

} // namespace

CZtRobotMovementApplication::CZtRobotMovementApplication() = default;

CZtRobotMovementApplication::~CZtRobotMovementApplication()
{
    Stop();
}

bool CZtRobotMovementApplication::Start()
{
    m_logStarted = ZtRobotLogUtils::Init() == 0;
    ZtRobotLogUtils::SetLogParam(kLogLevelParam, kLogFilesParam);
    if (!ZtCreateRobotMemoryBlockPool(&m_pool) || !ZtCreateRobotThread(&m_supervisor))
        return false;
    m_supervisor->SetThreadFunc([this](IZtRobotEvent* pauseRequest) { SupervisorProc(pauseRequest); });
    return m_supervisor->Start();
}

void CZtRobotMovementApplication::Stop()
{
    if (m_supervisor != nullptr) {
        m_supervisor->Pause();
        m_supervisor->Stop(2000);
        ReleaseAndClear(m_supervisor);
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        ReleaseAndClear(m_factory);
        m_callback = nullptr;
    }
    ReleaseAndClear(m_update);
    ReleaseAndClear(m_head);
    ReleaseAndClear(m_waist);
    ReleaseAndClear(m_arm2);
    ReleaseAndClear(m_arm1);
    ReleaseAndClear(m_leg5);
    ReleaseAndClear(m_leg6);
    ReleaseAndClear(m_hand2);
    ReleaseAndClear(m_hand1);
    ReleaseAndClear(m_control);
    ReleaseAndClear(m_executor);
    ReleaseAndClear(m_pool);
    if (m_logStarted)
        ZtRobotLogUtils::Destroy();
    m_logStarted = false;
}

bool CZtRobotMovementApplication::RegisterCallBack(IZtRobotMovementSysCallBack* callback)
{
    std::lock_guard<std::recursive_mutex> calling(m_callbackLock);
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_callback = callback;
    }
    if (callback != nullptr && m_ready.load())
        callback->OnSystemState(ZT_SYSTEM_STATE_READY);
    return true;
}

bool CZtRobotMovementApplication::GetFactory(IZtRobotMovementFactory** out)
{
    if (out == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_stateLock);
    *out = m_factory;
    if (m_factory == nullptr)
        return false;
    m_factory->AddRef();
    return true;
}

void CZtRobotMovementApplication::Report(int state)
{
    std::lock_guard<std::recursive_mutex> calling(m_callbackLock);
    // Ready is marked under the same lock that registration calls under: a host that saw
    // state 2 and registers again gets it at once, and nobody gets it twice.
    if (state == ZT_SYSTEM_STATE_READY)
        m_ready.store(true);
    IZtRobotMovementSysCallBack* callback;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        callback = m_callback;
    }
    if (callback != nullptr)
        callback->OnSystemState(state);
}

bool CZtRobotMovementApplication::Connect(IZtRobotEvent* pauseRequest)
{
    const ZtRobotMovementProfile::SZtRobotMovementSettings& settings = ZtRobotMovementProfile::Settings();
    if (!CZtRobotMovementTCPExecutor::Create(m_pool, settings.Server, settings.Port, &m_executor))
        return false;

    m_control = CZtRobotMovementControlDevice::Create(m_executor);
    m_update = CZtRobotMovementUpdate::Create(m_executor);
    if (m_control != nullptr)
        ZtRobotProtocolFeatures::ApplyProtocolLevel(m_control->GetProtocolVersion());

    // Each step may be abandoned when the host stops the library meanwhile.
    using namespace ZtRobotMovementLimbsKinds;
    m_arm2 = CreateArm(2, m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_arm1 = CreateArm(1, m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_head = CreateHead(m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_waist = CreateWaist(m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_leg5 = CreateLeg(5, m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_leg6 = CreateLeg(6, m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_hand2 = CZtRobotMovementHandDevice::Create(kLeftHand, m_executor);
    if (pauseRequest->Wait(0))
        return false;
    m_hand1 = CZtRobotMovementHandDevice::Create(kRightHand, m_executor);
    if (pauseRequest->Wait(0))
        return false;

    IZtRobotMovementLimbs* const limbs[CZtRobotMovementFactory::kLimbsSlots] = {
        nullptr, m_arm1, m_arm2, m_head, m_waist, m_leg5, m_leg6};
    IZtRobotMovementHandDevice* const hands[CZtRobotMovementFactory::kHandSlots] = {m_hand1, m_hand2};
    auto* factory = new CZtRobotMovementFactory(m_update, limbs, m_control, hands);
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_factory = factory;
    }
    Report(ZT_SYSTEM_STATE_READY);
    m_lastLinkUp = true;
    return true;
}

void CZtRobotMovementApplication::SupervisorProc(IZtRobotEvent* pauseRequest)
{
    if (pauseRequest->Wait(1))
        return;
    for (;;) {
        if (m_executor != nullptr) {
            const bool up = m_executor->IsConnected();
            if (!up)
                m_executor->Reconnect();
            if (up != m_lastLinkUp) {
                bool registered;
                {
                    std::lock_guard<std::mutex> lock(m_stateLock);
                    registered = m_callback != nullptr;
                }
                // Without a host listening the change is kept for when one registers.
                if (registered) {
                    Report(up ? ZT_SYSTEM_STATE_LINK_BACK : ZT_SYSTEM_STATE_LINK_LOST);
                    m_lastLinkUp = up;
                }
            }
        } else {
            Connect(pauseRequest);
        }
        if (pauseRequest->Wait(1))
            return;
    }
}
