#include "app/ZtRobotMovementApplication.h"

#include "devices/ZtRobotMovementControlDevice.h"
#include "devices/ZtRobotMovementFactory.h"
#include "devices/ZtRobotMovementHandDevice.h"
#include "devices/ZtRobotMovementLimbs.h"
#include "profile/ZtRobotMovementProfile.h"
#include "update/ZtRobotMovementUpdate.h"

#include "ZtPlatform.h"

#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotVersion.h>

#include <cstring>

namespace {

constexpr int kLogLevelParam = 4;
constexpr int kLogFilesParam = 4;

} // namespace

CZtRobotMovementApplication::CZtRobotMovementApplication() = default;

CZtRobotMovementApplication::~CZtRobotMovementApplication()
{
    Stop();
}

bool CZtRobotMovementApplication::Start()
{
    // This session's controller tells its own level.
    ZtRobotProtocolFeatures::ForgetKnownLevel();
    m_logStarted = ZtRobotLogUtils::Init() == 0;
    ZtRobotLogUtils::SetLogParam(kLogLevelParam, kLogFilesParam);
    // Whoever reads the log first learns what ran, with which settings, against what.
    const ZtRobotMovementProfile::SZtRobotMovementSettings& settings = ZtRobotMovementProfile::Settings();
    ZtRobotLogUtils::PrintLog(eZtRobotLogTrace,
                              "Movement: %s, ZtRobotMovement %s, profile %s%s, controller %s:%u",
                              ZtPlatform::ExecutablePath().c_str(), ZTROBOT_VERSION, settings.Path.c_str(),
                              settings.FileFound ? "" : " (none found: built-in defaults)",
                              settings.Refusal.empty() ? settings.Server : "(refused)", settings.Port);
    if (!ZtCreateRobotMemoryBlockPool(m_pool.Put()) || !ZtCreateRobotThread(m_supervisor.Put()))
        return false;
    m_supervisor->SetThreadFunc([this](IZtRobotEvent* pauseRequest) { SupervisorProc(pauseRequest); });
    return m_supervisor->Start();
}

void CZtRobotMovementApplication::Stop()
{
    if (m_supervisor) {
        // A stop during the start: a request the supervisor waits on while it makes the
        // devices (a silent controller's, up to its time-out) fails at once, so the stop does
        // not wait for it; the supervisor connects no more. After the start the link is left
        // standing for the objects the host still holds.
        m_stopping.store(true);
        CZtRobotMovementTCPExecutor* executor = m_linkExecutor.load();
        if (executor != nullptr && !m_ready.load())
            executor->Transfer()->AbortLink();
        m_supervisor->Pause();
        m_supervisor->Stop(2000);
        m_supervisor.Reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_factory.Reset();
        m_callback = nullptr;
    }
    m_update.Reset();
    m_head.Reset();
    m_waist.Reset();
    m_arm2.Reset();
    m_arm1.Reset();
    m_leg5.Reset();
    m_leg6.Reset();
    m_hand2.Reset();
    m_hand1.Reset();
    m_control.Reset();
    m_infoRequest.Reset();
    m_linkExecutor.store(nullptr);
    // A host may still hold devices, and with them the link: it no longer reaches the
    // listeners of this application.
    if (m_executor)
        m_executor->Transfer()->SetLateAnswerSink(nullptr);
    m_executor.Reset();
    m_pool.Reset();
    if (m_logStarted)
        ZtRobotLogUtils::Destroy();
    m_logStarted = false;
}

bool CZtRobotMovementApplication::RegisterCallBack(IZtRobotMovementSysCallBack* callback)
{
    std::lock_guard<std::recursive_mutex> calling(m_callbackMutex);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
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
    std::lock_guard<std::mutex> lock(m_stateMutex);
    *out = m_factory.Share().Detach();
    return *out != nullptr;
}

void CZtRobotMovementApplication::Report(int state)
{
    std::lock_guard<std::recursive_mutex> calling(m_callbackMutex);
    // Ready is marked under the same lock that registration calls under: a host that saw
    // state 2 and registers again gets it at once, and nobody gets it twice.
    if (state == ZT_SYSTEM_STATE_READY)
        m_ready.store(true);
    IZtRobotMovementSysCallBack* callback;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        callback = m_callback;
    }
    if (callback != nullptr)
        callback->OnSystemState(state);
}

void CZtRobotMovementApplication::GetLinkStats(SZtRobotMovementLinkStats* stats)
{
    stats->ProtocolLevelKnown = ZtRobotProtocolFeatures::IsLevelKnown() ? 1 : 0;
    stats->ProtocolLevel = ZtRobotProtocolFeatures::KnownLevel();
    CZtRobotMovementTCPExecutor* executor = m_linkExecutor.load();
    if (executor == nullptr)
        return;
    executor->Transfer()->Stats().Snapshot(stats);
    stats->Connected = executor->IsConnected() ? 1 : 0;
    stats->QuietMs = stats->Connected != 0 ? m_quietMs.load(std::memory_order_relaxed) : 0;
    stats->SilentMs = stats->Connected != 0 ? m_silentMs.load(std::memory_order_relaxed) : 0;
    const int64 awaitedSince = executor->Transfer()->OldestAwaitedSentNs();
    const int64 awaitedMs =
        awaitedSince != 0 ? (ZtPlatform::MonotonicNanoseconds() - awaitedSince) / 1000000 : 0;
    stats->AwaitedMs = awaitedMs <= 0 ? 0 : awaitedMs > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32(awaitedMs);
}

void CZtRobotMovementApplication::ApplyProtocolLevel()
{
    if (m_control->HasControllerInfo()) {
        ZtRobotProtocolFeatures::ApplyProtocolLevel(m_control->GetProtocolVersion());
        if (m_levelPending)
            ZtRobotLogUtils::PrintLog(eZtRobotLogWarning,
                                      "Movement: controller information received, protocol level %u",
                                      m_control->GetProtocolVersion());
        m_levelPending = false;
        return;
    }
    if (!m_levelPending)
        ZtRobotLogUtils::PrintLog(
            eZtRobotLogError, "Movement: the controller information did not arrive; the protocol level "
                              "is unknown, so PID and motor parameter records are refused (-20) and joint "
                              "reports are not read until it arrives. It is asked again in the background");
    m_levelPending = true;
}

void CZtRobotMovementApplication::AskProtocolLevel()
{
    if (!m_control || !m_levelPending)
        return;
    CZtRobotMovementTCPTransfer* transfer = m_executor->Transfer();
    if (m_infoRequest) {
        if (!m_infoRequest->IsComplete()) {
            // Unanswered within the request time-out: the next attempt is due by the back-off.
            if (!m_infoRequest->IsTimeUp())
                return;
            m_infoRequest.Reset();
            return;
        }
        CZtRobotRef<IZtRobotMemoryBlock> reply;
        const int result = m_infoRequest->GetResult(reply.Put());
        m_infoRequest.Reset();
        m_control->StoreControllerInfo(result, reply.Get());
        ApplyProtocolLevel();
        return;
    }
    const int64 now = ZtPlatform::MonotonicNanoseconds();
    // Nothing of the link's own goes out while a request waits: a controller that serves one
    // request at a time would make that request wait for it.
    if (!transfer->IsConnected() || !m_infoBackoff.IsDue(now) || transfer->OldestAwaitedSentNs() != 0)
        return;
    m_infoBackoff.Attempted(now);
    m_infoRequest = CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(transfer->StartRequest(
        ZT_CMD_GET, ZtRobotCommands::Controller::kInfo, 0, 0, CZtRobotMovementTCPExecutor::kReplyTimeoutMs));
}

void CZtRobotMovementApplication::WatchLink()
{
    CZtRobotMovementTCPTransfer* transfer = m_executor->Transfer();
    const CZtRobotLinkStats& stats = transfer->Stats();
    const int64 now = ZtPlatform::MonotonicNanoseconds();
    const CZtRobotLinkWatch::SObservation seen{now,
                                               stats.Get(CZtRobotLinkStats::BytesIn),
                                               stats.Get(CZtRobotLinkStats::FramesIn),
                                               stats.Get(CZtRobotLinkStats::RequestsTimedOut),
                                               stats.Get(CZtRobotLinkStats::RequestsSent),
                                               transfer->OldestAwaitedSentNs() != 0};
    if (!transfer->IsConnected()) {
        m_watchedConnection = 0;
        m_quietMs.store(0, std::memory_order_relaxed);
        m_silentMs.store(0, std::memory_order_relaxed);
        return;
    }
    const uint64 connection = stats.Get(CZtRobotLinkStats::Reconnects) + 1;
    if (connection != m_watchedConnection) {
        m_watchedConnection = connection;
        m_watch.Restart(seen);
    }
    const CZtRobotLinkWatch::EAction action = m_watch.Observe(seen);
    const int64 quietMs = m_watch.QuietMs(now);
    const int64 silentMs = m_watch.SilentMs(now);
    m_quietMs.store(quietMs > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32(quietMs), std::memory_order_relaxed);
    m_silentMs.store(silentMs > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32(silentMs), std::memory_order_relaxed);
    if (action == CZtRobotLinkWatch::EAction::Probe) {
        // The state word is the cheapest question; the answer itself is not needed, any
        // byte will do. The request stays pending, so its answer is found even behind a
        // false frame head.
        CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(
            transfer->StartRequest(ZT_CMD_GET, ZtRobotCommands::Controller::kState, 0, 0,
                                   CZtRobotMovementTCPExecutor::kReplyTimeoutMs));
        m_watch.Probed(now);
    } else if (action == CZtRobotLinkWatch::EAction::Dead) {
        ZtRobotLogUtils::PrintLog(
            eZtRobotLogError,
            "Movement: nothing from the controller for %lld ms, though a request timed out and "
            "a probe was sent; the link is taken for lost and connected again",
            static_cast<long long>(silentMs));
        m_watchedConnection = 0;
        transfer->AbortLink();
    }
}

bool CZtRobotMovementApplication::Connect(IZtRobotEvent* pauseRequest)
{
    const ZtRobotMovementProfile::SZtRobotMovementSettings& settings = ZtRobotMovementProfile::Settings();
    if (!settings.Refusal.empty()) {
        if (!m_badServerLogged)
            ZtRobotLogUtils::PrintLog(eZtRobotLogError,
                                      "Movement: %s in %s; not connecting. Set the controller's address and "
                                      "port, for example Server=127.0.0.1 and Port=8088",
                                      settings.Refusal.c_str(),
                                      settings.Path.empty() ? "(no path)" : settings.Path.c_str());
        m_badServerLogged = true;
        return false;
    }
    if (!CZtRobotMovementTCPExecutor::Create(m_pool.Get(), settings.Server, settings.Port, m_executor.Put()))
        return false;
    m_executor->Transfer()->SetLateAnswerSink(&m_lateAnswerFanOut);
    m_linkExecutor.store(m_executor.Get());
    // A loss from here on, even one before state 2 (the host may act on state 2 at once),
    // is reported by the first supervision pass.
    m_lastLinkLosses = m_executor->Transfer()->Stats().Get(CZtRobotLinkStats::LinkLosses);

    m_control.Reset(CZtRobotMovementControlDevice::Create(m_executor.Get()));
    m_update.Reset(CZtRobotMovementUpdate::Create(m_executor.Get()));
    if (m_control)
        ApplyProtocolLevel();
    // A controller that does not give its information may still be one: its state word, the
    // cheapest question, lets it show that it answers (an idle link asks nothing of its own,
    // and a host may wait for a first answer before it goes on).
    if (m_control && !m_control->HasControllerInfo() && !m_executor->Transfer()->HasAnsweredSinceConnect()) {
        CZtRobotRef<IZtRobotMemoryBlock> reply;
        m_executor->RequestWithin(kProbeTimeoutMs, ZT_CMD_GET, ZtRobotCommands::Controller::kState, 0, 0,
                                  reply.Put());
    }

    // Each step may be abandoned when the host stops the library meanwhile.
    using namespace ZtRobotMovementLimbsKinds;
    m_arm2.Reset(CreateArm(2, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_arm1.Reset(CreateArm(1, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_head.Reset(CreateHead(m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_waist.Reset(CreateWaist(m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_leg5.Reset(CreateLeg(5, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_leg6.Reset(CreateLeg(6, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_hand2.Reset(CZtRobotMovementHandDevice::Create(ZtRobotHandUtils::kLeftHandId, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;
    m_hand1.Reset(CZtRobotMovementHandDevice::Create(ZtRobotHandUtils::kRightHandId, m_executor.Get()));
    if (pauseRequest->Wait(0))
        return false;

    IZtRobotMovementLimbs* const limbs[CZtRobotMovementFactory::kLimbsSlots] = {
        nullptr, m_arm1.Get(), m_arm2.Get(), m_head.Get(), m_waist.Get(), m_leg5.Get(), m_leg6.Get()};
    IZtRobotMovementHandDevice* const hands[CZtRobotMovementFactory::kHandSlots] = {m_hand1.Get(),
                                                                                    m_hand2.Get()};
    auto factory = CZtRobotRef<IZtRobotMovementFactory>::Adopt(
        new CZtRobotMovementFactory(m_update.Get(), limbs, m_control.Get(), hands));
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_factory = std::move(factory);
    }
    Report(ZT_SYSTEM_STATE_READY);
    m_lastLinkUp = true;
    return true;
}

bool CZtRobotMovementApplication::ControllerAnswers()
{
    CZtRobotMovementTCPTransfer* transfer = m_executor->Transfer();
    if (transfer->HasAnsweredSinceConnect())
        return true;
    CZtRobotRef<IZtRobotMemoryBlock> reply;
    m_executor->RequestWithin(kProbeTimeoutMs, ZT_CMD_GET, ZtRobotCommands::Controller::kInfo, 0, 0,
                              reply.Put());
    return transfer->HasAnsweredSinceConnect();
}

void CZtRobotMovementApplication::SuperviseLink()
{
    CZtRobotMovementTCPTransfer* transfer = m_executor->Transfer();
    if (m_stopping.load())
        return;
    if (!transfer->IsConnected())
        m_executor->Reconnect();
    WatchLink();
    AskProtocolLevel();
    bool registered;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        registered = m_callback != nullptr;
    }
    // Without a host listening the change is kept for when one registers.
    if (!registered)
        return;
    // A loss counts even when another thread (a firmware update) reconnected before this
    // pass looked: the host still sees it once.
    const uint64 losses = transfer->Stats().Get(CZtRobotLinkStats::LinkLosses);
    const bool lost = losses != m_lastLinkLosses;
    m_lastLinkLosses = losses;
    if (m_lastLinkUp && (lost || !transfer->IsConnected())) {
        Report(ZT_SYSTEM_STATE_LINK_LOST);
        m_lastLinkUp = false;
    }
    if (!m_lastLinkUp && transfer->IsConnected() && ControllerAnswers()) {
        // Only a loss seen after this answer makes the next state 1.
        m_lastLinkLosses = transfer->Stats().Get(CZtRobotLinkStats::LinkLosses);
        if (transfer->IsConnected()) {
            Report(ZT_SYSTEM_STATE_LINK_BACK);
            m_lastLinkUp = true;
        }
    }
}

void CZtRobotMovementApplication::SupervisorProc(IZtRobotEvent* pauseRequest)
{
    if (pauseRequest->Wait(1))
        return;
    for (;;) {
        // Frees frame blocks idle for a minute (the pool itself decides when).
        m_pool->Recycle();
        if (m_executor) {
            SuperviseLink();
        } else {
            const int64 now = ZtPlatform::MonotonicNanoseconds();
            if (m_firstConnectBackoff.IsDue(now)) {
                m_firstConnectBackoff.Attempted(now);
                Connect(pauseRequest);
            }
        }
        // A stop request ends the wait at once; between passes the thread sleeps: often
        // enough to follow the reconnection back-off while the link is down, a few times a
        // second while it stands (the link watch and the statistics need no more).
        const bool steady = m_executor && m_lastLinkUp && m_executor->IsConnected();
        if (pauseRequest->Wait(steady ? kSteadyPassMs : kBusyPassMs))
            return;
    }
}
