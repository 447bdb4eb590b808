// ZtRobotHardwareInterface: the GUI's door to the movement library, above the worker thread.
#include "ZtRobotHardwareInterface.h"

#include "LateAnswerListener.h"
#include "ZtRobotHandWorker.h"
#include "ZtRobotSystemCallback.h"

#include <ZtRobotPoseData/HandPose.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <exception>
#include <new>

namespace {

QString handName(bool rightHand)
{
    return rightHand ? QStringLiteral("右") : QStringLiteral("左");
}

// What the operator sees of a hand while the link is down: nothing read is still true.
EZtHandState whileLinkLost(EZtHandState state)
{
    // Unavailable stays as it is because a missing device does not come back with the link;
    // Enabled or Disabled become Unknown.
    return state == EZtHandState::Unavailable ? state : EZtHandState::Unknown;
}

// GUI thread only, like every start of the library.
ZtRobotHardwareInterface::CallbackRegistration g_registration = nullptr;

} // namespace

void ZtRobotHardwareInterface::setCallbackRegistration(CallbackRegistration registration)
{
    // Replaces the library's registration function for the next initialize(); null restores
    // ZtCreateRobotRegisterSysCB.
    g_registration = registration;
}

ZtRobotHardwareInterface::ZtRobotHardwareInterface(QObject* parent) : QObject(parent)
{
    // Every type that crosses a queued connection is registered, so Qt can copy it between the GUI
    // thread and the worker's thread.
    qRegisterMetaType<SZtHandRequest>();
    qRegisterMetaType<SZtHandResult>();
    qRegisterMetaType<EZtHandRequestKind>();
    qRegisterMetaType<SZtHandSideRequest>();
    qRegisterMetaType<SZtHandSideResult>();
    qRegisterMetaType<SZtRobotMovementLateAnswer>();

    m_thread.setObjectName(QStringLiteral("ZtRobotHandWorker"));
    // The worker has no parent, since a QObject with a parent cannot be moved to another thread.
    // The destructor deletes it once the thread has stopped.
    m_worker = new ZtRobotHandWorker;
    m_worker->moveToThread(&m_thread);
    // Three request and answer pairs: run for the operator's queue, runSide for side requests, and
    // readHandStates for the periodic probe. All run one after another on the single worker
    // thread.
    connect(this, &ZtRobotHardwareInterface::requestPosted, m_worker, &ZtRobotHandWorker::run,
            Qt::QueuedConnection);
    connect(m_worker, &ZtRobotHandWorker::finished, this, &ZtRobotHardwareInterface::onWorkerFinished,
            Qt::QueuedConnection);
    connect(this, &ZtRobotHardwareInterface::sideRequestPosted, m_worker, &ZtRobotHandWorker::runSide,
            Qt::QueuedConnection);
    connect(m_worker, &ZtRobotHandWorker::sideFinished, this, &ZtRobotHardwareInterface::sideRequestFinished,
            Qt::QueuedConnection);
    connect(this, &ZtRobotHardwareInterface::handStateReadPosted, m_worker,
            &ZtRobotHandWorker::readHandStates, Qt::QueuedConnection);
    connect(m_worker, &ZtRobotHandWorker::handStatesRead, this, &ZtRobotHardwareInterface::onHandStatesRead,
            Qt::QueuedConnection);
    // The timer drives the periodic hand-state probes; updateProbing alone starts and stops it.
    m_handStateTimer.setInterval(kHandStateRefreshMs);
    connect(&m_handStateTimer, &QTimer::timeout, this, &ZtRobotHardwareInterface::onHandStateTick);
    connect(&m_linkMonitor, &LinkHealthMonitor::healthChanged, this, &ZtRobotHardwareInterface::onLinkHealth);
    // The library reports on its own thread; everything it reports is acted on here.
    connect(this, &ZtRobotHardwareInterface::factoryCreationRequested, this,
            &ZtRobotHardwareInterface::handleFactoryCreation, Qt::QueuedConnection);
}

ZtRobotHardwareInterface::~ZtRobotHardwareInterface()
{
    uninitialize();
    // The worker's thread has ended: nothing runs on it any more.
    delete m_worker;
}

bool ZtRobotHardwareInterface::initialize()
{
    // A second call while initialized succeeds without doing anything.
    if (m_initialized)
        return true;
    m_lastError.clear();
    try {
        // Starting the library and registering do not wait on the controller.
        ZtRobotMovementInit();
        readControllerAddress();
        // A completed shutdown stops the thread, so a later initialize starts it again here.
        if (!m_thread.isRunning())
            m_thread.start();
        // With nothrow new, an allocation failure shows as a null pointer and an error instead of
        // escaping as an exception.
        m_callback.reset(new (std::nothrow) ZtRobotSystemCallback);
        if (!m_callback) {
            reportError(QStringLiteral("创建系统回调失败"));
            return false;
        }
        connect(m_callback.get(), &ZtRobotSystemCallback::systemStateReported, this,
                &ZtRobotHardwareInterface::onSystemStateReported, Qt::QueuedConnection);
        const CallbackRegistration registration =
            g_registration ? g_registration : &ZtCreateRobotRegisterSysCB;
        if (!registration(m_callback.get())) {
            reportError(QStringLiteral("注册系统回调失败"));
            // The callback is dropped and the library stopped again, so a failed initialize leaves
            // m_initialized false and no library running.
            m_callback.reset();
            // A library that cannot tell us its states is of no use: it does not run on.
            ZtRobotMovementUninit();
            return false;
        }
        // Late answers are told when the library can tell them; without, results that timed
        // out are still read back.
        m_lateAnswers.reset(new (std::nothrow) LateAnswerListener);
        // The listener is optional: if it cannot be made or registered, initialize still succeeds,
        // just without lateAnswerReported.
        if (m_lateAnswers) {
            connect(m_lateAnswers.get(), &LateAnswerListener::lateAnswer, this,
                    &ZtRobotHardwareInterface::lateAnswerReported, Qt::QueuedConnection);
            if (!ZtRobotMovementAddLateAnswerCB(m_lateAnswers.get()))
                m_lateAnswers.reset();
        }
        m_initialized = true;
        // Clears the flag a previous requestShutdown left set, so the new session accepts requests
        // and reports.
        m_shutdownPosted = false;
        // Readiness arrives later through onSystemStateReported. Until then m_systemReady stays
        // false and most requests are refused.
        m_linkMonitor.start();
        qDebug() << "ZtRobotHardwareInterface 初始化成功，等待系统就绪...";
        return true;
    } catch (const std::exception& exception) {
        reportError(QStringLiteral("初始化过程中发生异常: %1").arg(QString::fromUtf8(exception.what())));
        return false;
    }
}

void ZtRobotHardwareInterface::uninitialize()
{
    if (m_thread.isRunning()) {
        // Queued requests are dropped; only the one in progress, if any, still finishes before the
        // shutdown.
        m_queue.clear();
        SZtHandRequest shutdown;
        shutdown.kind = EZtHandRequestKind::Shutdown;
        // The library is stopped only if initialize succeeded. The blocking call below still runs
        // either way, to wait out any running request.
        const bool stopLibrary = m_initialized;
        // Runs after the request in progress, so this waits for at most one time-out.
        QMetaObject::invokeMethod(
            m_worker,
            [this, shutdown, stopLibrary] {
                // When the session never initialized, the lambda does nothing, yet reaching it
                // still proves the worker is idle.
                if (stopLibrary)
                    m_worker->run(shutdown);
            },
            Qt::BlockingQueuedConnection);
        // By this point the lambda has run: BlockingQueuedConnection held this thread until it
        // finished on the worker thread. Calling uninitialize from the worker thread itself would
        // therefore deadlock.
        m_thread.quit();
        m_thread.wait();
    }
    // Results still queued for this object are stale now.
    m_running = false;
    finishShutdown();
}

bool ZtRobotHardwareInterface::requestShutdown(bool letGoOfHand)
{
    // Returns false when there is nothing to shut down or a shutdown is already on its way, so a
    // shutdown is posted at most once per session.
    if (!m_initialized || m_shutdownPosted)
        return false;
    m_shutdownPosted = true;
    // Watch-only never lets a hand go, matching its refusal of every other hand command.
    letGoOfHand = letGoOfHand && !m_watchOnly;
    // Stopping the monitor after setting m_shutdownPosted makes updateProbing stop the hand-state
    // timer, so no probe is posted behind the shutdown.
    m_linkMonitor.stop();
    updateProbing();
    // Pending requests are dropped but a running one is not. The Disconnect and Shutdown posted
    // below queue behind it and run in that order.
    m_queue.clear();
    if (letGoOfHand && m_handEnabled && m_hasCurrent) {
        SZtHandRequest release;
        release.kind = EZtHandRequestKind::Disconnect;
        release.rightHand = m_currentRight;
        post(release);
    }
    SZtHandRequest shutdown;
    shutdown.kind = EZtHandRequestKind::Shutdown;
    // Its result arrives in onWorkerFinished, which stops the thread, calls finishShutdown and
    // emits shutdownFinished.
    post(shutdown);
    return true;
}

void ZtRobotHardwareInterface::finishShutdown()
{
    // Shared by both stop paths. m_shutdownPosted is left as it is, so after requestShutdown late
    // reports stay ignored until the next initialize.
    if (m_initialized) {
        m_initialized = false;
        m_systemReady = false;
    }
    // After the library stopped, nothing can call the callbacks any more.
    m_callback.reset();
    m_lateAnswers.reset();
    m_handEnabled = false;
    m_hasCurrent = false;
    m_linkLost = false;
    m_rightState = m_leftState = EZtHandState::Unavailable;
    // The worker's thread has ended: no answer is coming.
    m_handStateReadOutstanding = false;
    m_linkMonitor.stop();
    updateProbing();
    qDebug() << "ZtRobotHardwareInterface 已反初始化";
}

bool ZtRobotHardwareInterface::hasHandDevice(bool rightHand) const
{
    // Judged from the last known state, not from the device pointers, which live on the worker
    // thread.
    return handState(rightHand) != EZtHandState::Unavailable;
}

void ZtRobotHardwareInterface::post(const SZtHandRequest& request)
{
    // While a request runs, new ones wait in m_queue; startNext sends them one at a time from
    // onWorkerFinished.
    if (m_running) {
        // One read of both hands answers every read asked for meanwhile.
        if (request.kind == EZtHandRequestKind::ReadHands) {
            for (SZtHandRequest& queued : m_queue) {
                if (queued.kind == EZtHandRequestKind::ReadHands) {
                    // The newest hand choice wins, and afterReconnect is kept if either read asked
                    // for it. E.g. a queued right/reconnect read plus a new left/plain read
                    // becomes one left/reconnect read.
                    queued.rightHand = request.rightHand;
                    queued.afterReconnect = queued.afterReconnect || request.afterReconnect;
                    return;
                }
            }
        }
        m_queue.push_back(request);
        return;
    }
    // busyChanged(true) is emitted only on this idle path; startNext keeps the interface busy
    // without emitting it again.
    m_running = true;
    m_runningKind = request.kind;
    // Restarted for each request sent, so the clock times the one now running.
    m_busyClock.start();
    emit busyChanged(true);
    emit requestPosted(request);
}

void ZtRobotHardwareInterface::startNext()
{
    if (m_queue.empty())
        return;
    // Copied before pop_front, because the pop destroys the front element.
    const SZtHandRequest next = m_queue.front();
    m_queue.pop_front();
    m_running = true;
    m_runningKind = next.kind;
    m_busyClock.start();
    emit requestPosted(next);
}

QString ZtRobotHardwareInterface::watchOnlyRefusal()
{
    return QStringLiteral("只读副本不控制手部：另一个窗口正在使用数据文件夹，请在那个窗口中操作");
}

bool ZtRobotHardwareInterface::refuseWhileWatchOnly()
{
    // Each refusal helper records the reason through reportError and returns true; callers then
    // return false without posting.
    if (!m_watchOnly)
        return false;
    reportError(watchOnlyRefusal());
    return true;
}

bool ZtRobotHardwareInterface::refuseWhileBusy()
{
    if (!m_running)
        return false;
    reportError(QStringLiteral("上一个硬件请求尚未完成，请稍候再试"));
    return true;
}

void ZtRobotHardwareInterface::onSystemStateReported(int state)
{
    qDebug() << "系统状态改变:" << state;
    // LINK_LOST and LINK_BACK go on to the session checks below. READY and unknown states return
    // early, and READY leaves its own check to handleFactoryCreation.
    switch (state) {
    case ZT_SYSTEM_STATE_LINK_LOST:
        // Readiness is cleared even outside a session. It only comes back from a successful
        // creation or reconnect read.
        m_systemReady = false;
        qDebug() << "系统连接中断";
        emit systemStatusChanged(QStringLiteral("系统连接中断"));
        break;
    case ZT_SYSTEM_STATE_READY:
        qDebug() << "系统就绪，请求在主线程中创建工厂...";
        emit systemStatusChanged(QStringLiteral("系统就绪 - 正在创建工厂和手部设备..."));
        emit factoryCreationRequested();
        return;
    case ZT_SYSTEM_STATE_LINK_BACK:
        qDebug() << "系统已重新连接";
        emit systemStatusChanged(QStringLiteral("系统重新连接"));
        break;
    default:
        qDebug() << "未知系统状态:" << state;
        emit systemStatusChanged(QStringLiteral("未知系统状态: %1").arg(state));
        return;
    }
    if (!m_initialized || m_shutdownPosted)
        return;
    if (state == ZT_SYSTEM_STATE_LINK_LOST) {
        m_linkLost = true;
        // Each loss is counted so a reconnect read can tell whether another loss happened while it
        // ran.
        ++m_linkLossCount;
        m_rightState = whileLinkLost(m_rightState);
        m_leftState = whileLinkLost(m_leftState);
        // With m_linkLost set, updateProbing stops the probe timer.
        updateProbing();
        emit handStatesChanged();
    } else if (state == ZT_SYSTEM_STATE_LINK_BACK) {
        // The devices stay valid across the loss; what the hands are now is read again
        // (a restarted controller has both disabled).
        SZtHandRequest read;
        read.kind = EZtHandRequestKind::ReadHands;
        read.rightHand = m_rightHandChosen;
        read.afterReconnect = true;
        // Records which loss this read answers. E.g. the count is 3 here; a further loss makes it
        // 4, and onWorkerFinished then leaves m_linkLost set.
        m_reconnectLossCount = m_linkLossCount;
        post(read);
    }
}

void ZtRobotHardwareInterface::handleFactoryCreation()
{
    // A ready report still queued when the library was stopped has nothing to create.
    if (!m_initialized || m_shutdownPosted)
        return;
    qDebug() << "正在主线程中创建工厂和手部设备...";
    // Reached through a queued self-connection, so creation is posted from the GUI thread's loop
    // like every other request; the worker makes the library calls.
    SZtHandRequest create;
    create.kind = EZtHandRequestKind::CreateDevices;
    create.rightHand = m_rightHandChosen;
    post(create);
}

void ZtRobotHardwareInterface::onWorkerFinished(const SZtHandResult& result)
{
    // Stale after a shutdown that did not wait for this signal.
    if (!m_running)
        return;
    // Cleared first; startNext below sets it again if the queue holds more.
    m_running = false;
    // A read after the link's return is the truth again, unless the link was lost anew
    // while it ran (the next return reads again).
    const bool linkRestored = result.kind == EZtHandRequestKind::ReadHands && result.afterReconnect &&
                              result.ok && m_linkLost && m_reconnectLossCount == m_linkLossCount;
    if (linkRestored)
        m_linkLost = false;
    // Shutdown's result carries Unavailable for both hands, and finishShutdown sets that itself.
    if (result.kind != EZtHandRequestKind::Shutdown)
        applyHandStates(result);
    switch (result.kind) {
    case EZtHandRequestKind::CreateDevices:
        finishCreateDevices(result);
        break;
    case EZtHandRequestKind::ReadHands:
        finishReadHands(result, linkRestored);
        break;
    case EZtHandRequestKind::Connect:
        finishConnect(result);
        break;
    case EZtHandRequestKind::Disconnect:
        setHandEnabled(false);
        m_hasCurrent = false;
        qDebug() << "已断开手部连接";
        break;
    case EZtHandRequestKind::ReadPosition:
        if (result.ok) {
            // Fields other than the joints, such as the delay, come from the base passed to
            // readFingerPosition.
            FingerData pose = m_positionBase;
            // Half the scale is added before dividing so an integer division rounds to nearest
            // instead of truncating. E.g. with a scale of 10, 657 gives 66 rather than 65.
            for (size_t i = 0; i < PoseFields::kJoints.size(); ++i)
                PoseFields::kJoints[i].set(pose, (result.pose.value[i] + ZtRobotHandUtils::kAngleScale / 2) /
                                                     ZtRobotHandUtils::kAngleScale);
            emit fingerPositionRead(pose);
        } else {
            reportError(result.error);
        }
        break;
    case EZtHandRequestKind::ReadPreset:
        if (result.ok)
            emit presetRead(result.records);
        else
            reportError(result.error);
        break;
    case EZtHandRequestKind::TestPosition:
    case EZtHandRequestKind::Send:
    case EZtHandRequestKind::ClearPreset:
        if (!result.ok)
            reportError(result.error);
        break;
    case EZtHandRequestKind::Shutdown:
        // The worker has already released everything. Stopping and joining its thread here means
        // nothing reaches it until initialize starts it again.
        m_thread.quit();
        m_thread.wait();
        finishShutdown();
        break;
    }
    // Runs after every result, so the probe timer follows readiness and link state as the handlers
    // just left them.
    updateProbing();
    emit handStatesChanged();
    // The next queued request starts before busyChanged and requestFinished go out, so a slot
    // reacting to requestFinished already sees the interface busy again if more was queued.
    startNext();
    if (!m_running)
        emit busyChanged(false);
    // unknown is passed on only with a failure; a successful result never reads as uncertain.
    emit requestFinished(result.kind, result.ok, result.ok ? QString() : result.error,
                         !result.ok && result.unknown);
    if (result.kind == EZtHandRequestKind::Shutdown)
        emit shutdownFinished();
}

void ZtRobotHardwareInterface::applyHandStates(const SZtHandResult& result)
{
    // While the link is down the worker's Enabled or Disabled is not trusted, so it shows as
    // Unknown.
    m_rightState = m_linkLost ? whileLinkLost(result.right) : result.right;
    m_leftState = m_linkLost ? whileLinkLost(result.left) : result.left;
}

void ZtRobotHardwareInterface::setHandEnabled(bool enabled)
{
    // Emits one of the two signals on every call, even when the value did not change;
    // onHandStatesRead compares before calling.
    m_handEnabled = enabled;
    if (enabled)
        emit hardwareConnected();
    else
        emit hardwareDisconnected();
}

void ZtRobotHardwareInterface::finishCreateDevices(const SZtHandResult& result)
{
    if (!result.ok) {
        reportError(result.error);
        emit systemStatusChanged(QStringLiteral("系统错误 - 工厂和手部设备创建失败"));
        qDebug() << "创建工厂和手部设备失败";
        return;
    }
    // The window learns the chosen hand's state from setHandType right after systemReady.
    m_handEnabled = !m_watchOnly && handState(m_rightHandChosen) == EZtHandState::Enabled;
    // Only a successful creation makes the system ready, which also lets updateProbing start the
    // probe timer.
    m_systemReady = true;
    emit systemReady();
    emit systemStatusChanged(QStringLiteral("系统完全就绪 - 工厂和手部设备创建成功"));
    qDebug() << "工厂和手部设备创建成功";
}

void ZtRobotHardwareInterface::finishReadHands(const SZtHandResult& result, bool linkRestored)
{
    if (!result.ok) {
        reportError(result.error);
        if (result.afterReconnect)
            emit systemStatusChanged(QStringLiteral("系统错误 - 连接已恢复，但手部设备不可用"));
        return;
    }
    if (linkRestored) {
        m_systemReady = true;
        emit systemStatusChanged(QStringLiteral("系统完全就绪 - 连接已恢复，双手状态已重新读取"));
        qDebug() << "连接已恢复，双手状态已重新读取";
    }
    // With the link still lost, in watch-only mode, or with no device for the chosen hand, the
    // current hand is left as it was.
    if (m_linkLost || m_watchOnly || !hasHandDevice(m_rightHandChosen))
        return;
    m_currentRight = m_rightHandChosen;
    m_hasCurrent = true;
    // The chosen hand becomes current and its state decides enabled. E.g. a restarted controller
    // reports it Disabled, and hardwareDisconnected follows.
    setHandEnabled(handState(m_rightHandChosen) == EZtHandState::Enabled);
}

void ZtRobotHardwareInterface::finishConnect(const SZtHandResult& result)
{
    // A hand that was let go is dropped before the outcome is looked at, so a failed connect after
    // a release leaves no current hand.
    if (result.released) {
        setHandEnabled(false);
        m_hasCurrent = false;
        qDebug() << "已断开手部连接";
    }
    if (!result.ok) {
        // A hand whose connect failed is forgotten, so no later request goes to a hand left
        // half connected; the operator connects again.
        m_hasCurrent = false;
        m_handEnabled = false;
        reportError(result.error);
        return;
    }
    // The hand the worker connected, echoed from the request.
    m_currentRight = result.rightHand;
    m_hasCurrent = true;
    setHandEnabled(true);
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
    // The choice is stored even when that hand has no device, so later reconnect reads use it.
    m_rightHandChosen = rightHand;
    if (!hasHandDevice(rightHand)) {
        reportError(QStringLiteral("没有可用的%1手设备").arg(handName(rightHand)));
        return;
    }
    // Reads both hands rather than connecting; finishReadHands then makes the chosen hand current.
    // It is not refused while busy: the read queues and merges with any read already waiting.
    SZtHandRequest read;
    read.kind = EZtHandRequestKind::ReadHands;
    read.rightHand = rightHand;
    post(read);
}

bool ZtRobotHardwareInterface::connectHand(bool rightHand)
{
    if (refuseWhileWatchOnly())
        return false;
    if (!m_initialized) {
        reportError(QStringLiteral("硬件接口未初始化"));
        return false;
    }
    if (!m_systemReady) {
        reportError(QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    m_lastError.clear();
    m_rightHandChosen = rightHand;
    if (!hasHandDevice(rightHand)) {
        reportError(QStringLiteral("没有可用的%1手设备").arg(handName(rightHand)));
        return false;
    }
    SZtHandRequest connectRequest;
    connectRequest.kind = EZtHandRequestKind::Connect;
    connectRequest.rightHand = rightHand;
    // One hand at a time: the other one is let go first, whether the window enabled it
    // or found it enabled.
    const bool currentIsOther = m_handEnabled && m_hasCurrent && m_currentRight != rightHand;
    // E.g. left is current and enabled and right is asked for: releaseOther is true. It is also
    // true when a probe found left Enabled without it being current.
    connectRequest.releaseOther = currentIsOther || handState(!rightHand) == EZtHandState::Enabled;
    post(connectRequest);
    return true;
}

bool ZtRobotHardwareInterface::disconnectHand()
{
    if (refuseWhileWatchOnly())
        return false;
    if (refuseWhileBusy())
        return false;
    if (!m_handEnabled || !m_hasCurrent) {
        // Nothing to let go: the result still comes, from the event loop like any other.
        QMetaObject::invokeMethod(
            this, [this] { emit requestFinished(EZtHandRequestKind::Disconnect, true, QString(), false); },
            Qt::QueuedConnection);
        return true;
    }
    SZtHandRequest disconnectRequest;
    disconnectRequest.kind = EZtHandRequestKind::Disconnect;
    // Goes to the current hand, which may differ from the last chosen one.
    disconnectRequest.rightHand = m_currentRight;
    post(disconnectRequest);
    return true;
}

bool ZtRobotHardwareInterface::testCurrentPosition(const FingerData& pose)
{
    if (refuseWhileWatchOnly())
        return false;
    if (!m_handEnabled || !m_hasCurrent) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    // Validity is checked here. setFingerPosition then repeats the connection check and adds the
    // busy check and the conversion.
    if (!pose.isValid()) {
        reportError(QStringLiteral("无效的手指数据"));
        return false;
    }
    return setFingerPosition(pose, true);
}

bool ZtRobotHardwareInterface::setFingerPosition(const FingerData& pose, bool wait)
{
    if (refuseWhileWatchOnly())
        return false;
    if (!m_handEnabled || !m_hasCurrent) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    // Only the angles are sent; a value that would not fit the hand's fields is refused.
    SZtHandRequest move;
    move.kind = EZtHandRequestKind::TestPosition;
    move.rightHand = m_currentRight;
    move.waitForReply = wait;
    FingerData angles = pose;
    // The delay is zeroed, so whatever the caller's pose held there is not part of the pose sent.
    angles.delayMs = 0;
    if (!ZtRobotPoseUtils::toHandPose(angles, move.pose)) {
        reportError(QStringLiteral("无效的手指数据"));
        return false;
    }
    post(move);
    return true;
}

bool ZtRobotHardwareInterface::sendDataSequence(const std::vector<FingerData>& poses)
{
    if (refuseWhileWatchOnly())
        return false;
    if (poses.empty()) {
        reportError(QStringLiteral("数据序列为空"));
        return false;
    }
    // Needs a current hand but not an enabled one, unlike the position commands.
    if (!m_hasCurrent) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    SZtHandRequest send;
    send.kind = EZtHandRequestKind::Send;
    send.rightHand = m_currentRight;
    // Every pose is converted before anything is posted, so one invalid pose sends nothing.
    for (const FingerData& pose : poses) {
        SZtRobotHandPose record;
        if (!ZtRobotPoseUtils::toHandPose(pose, record)) {
            // The earlier poses are already in records, so size()+1 is the failing pose's 1-based
            // position; e.g. the third pose failing gives 3.
            reportError(QStringLiteral("无效的手指数据: 第%1条").arg(send.records.size() + 1));
            return false;
        }
        send.records.push_back(record);
    }
    post(send);
    return true;
}

bool ZtRobotHardwareInterface::clearPreset(bool rightHand)
{
    if (refuseWhileWatchOnly())
        return false;
    // Works on the hand the caller names, not the current one, and needs only readiness and a
    // device for that hand.
    if (!m_systemReady || !hasHandDevice(rightHand)) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    SZtHandRequest clear;
    clear.kind = EZtHandRequestKind::ClearPreset;
    clear.rightHand = rightHand;
    post(clear);
    return true;
}

bool ZtRobotHardwareInterface::readFingerPosition(const FingerData& base)
{
    // Reads are not refused in watch-only mode, unlike the commands that move a hand or store a
    // preset.
    if (!m_handEnabled || !m_hasCurrent) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    // Kept until the result arrives; refuseWhileBusy stops a second read from overwriting it
    // meanwhile.
    m_positionBase = base;
    SZtHandRequest read;
    read.kind = EZtHandRequestKind::ReadPosition;
    read.rightHand = m_currentRight;
    post(read);
    return true;
}

bool ZtRobotHardwareInterface::readPreset()
{
    if (!m_handEnabled || !m_hasCurrent) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    if (refuseWhileBusy())
        return false;
    SZtHandRequest read;
    read.kind = EZtHandRequestKind::ReadPreset;
    read.rightHand = m_currentRight;
    post(read);
    return true;
}

bool ZtRobotHardwareInterface::postSideRequest(SZtHandSideRequest request)
{
    if (refuseWhileWatchOnly())
        return false;
    // Side requests skip the queue and the busy check. They are emitted straight to the worker,
    // where queued delivery runs them in order among the operator's requests.
    if (!m_handEnabled || !m_hasCurrent || m_shutdownPosted || !m_thread.isRunning()) {
        reportError(QStringLiteral("手部设备未连接"));
        return false;
    }
    // The hand is always the current one, whatever the request named.
    request.rightHand = m_currentRight;
    emit sideRequestPosted(request);
    return true;
}

void ZtRobotHardwareInterface::readControllerAddress()
{
    // The path is kept as read; an empty one is shown as the built-in default address.
    const QString profile = QString::fromUtf8(ZtRobotMovementGetProfilePath());
    m_profilePath = profile;
    if (profile.isEmpty()) {
        m_controllerAddress = QStringLiteral("内置默认地址");
        return;
    }
    QSettings settings(profile, QSettings::IniFormat);
    const QString server = settings.value(QStringLiteral("NetWork/Server")).toString();
    const QString port = settings.value(QStringLiteral("NetWork/Port")).toString();
    // Each missing key gets its own placeholder; e.g. a server without a port shows the server
    // followed by the default-port text.
    m_controllerAddress = QStringLiteral("%1:%2").arg(server.isEmpty() ? QStringLiteral("默认地址") : server,
                                                      port.isEmpty() ? QStringLiteral("默认端口") : port);
}

int ZtRobotHardwareInterface::unansweredSeconds() const
{
    // A lost or stopped link says more than silence.
    if (!m_initialized || m_shutdownPosted || m_linkLost)
        return 0;
    return m_linkMonitor.health().unansweredSeconds;
}

void ZtRobotHardwareInterface::onLinkHealth(const LinkHealth&)
{
    const int seconds = unansweredSeconds();
    // The parameter is ignored, and the value is recomputed so the lost-link and shutdown rules in
    // unansweredSeconds apply. answerStateChanged fires only when the shown number changes.
    if (seconds == m_shownUnansweredSeconds)
        return;
    m_shownUnansweredSeconds = seconds;
    emit answerStateChanged();
}

void ZtRobotHardwareInterface::updateProbing()
{
    // The probe runs only in a ready, live session. The same flags feed unansweredSeconds, so the
    // shown time is re-evaluated too.
    const bool wanted = m_initialized && !m_shutdownPosted && m_systemReady && !m_linkLost;
    if (wanted && !m_handStateTimer.isActive())
        m_handStateTimer.start();
    else if (!wanted && m_handStateTimer.isActive())
        m_handStateTimer.stop();
    onLinkHealth(m_linkMonitor.health());
}

void ZtRobotHardwareInterface::onHandStateTick()
{
    // A running request reads them itself; a silent controller would hold the worker up for
    // a time-out; a hand-less library has nothing to read.
    if (m_handStateReadOutstanding || m_running || !m_queue.empty() || isUnanswered() ||
        (!hasHandDevice(true) && !hasHandDevice(false)))
        return;
    // At most one probe is outstanding; the flag is cleared in onHandStatesRead or finishShutdown.
    m_handStateReadOutstanding = true;
    emit handStateReadPosted(m_rightHandChosen);
}

void ZtRobotHardwareInterface::onHandStatesRead(const SZtHandResult& result)
{
    if (!m_handStateReadOutstanding)
        return;
    m_handStateReadOutstanding = false;
    // What the hands are now, unless a request changes them meanwhile (its own result
    // carries them).
    if (!result.ok || !m_handStateTimer.isActive() || m_running || !m_queue.empty())
        return;
    // A probe that matches what is already known emits nothing.
    if (result.right == m_rightState && result.left == m_leftState)
        return;
    applyHandStates(result);
    // Only the current hand's enabled flag follows the probe; e.g. when the controller has
    // disabled it, hardwareDisconnected is emitted.
    if (m_hasCurrent) {
        const bool enabled = handState(m_currentRight) == EZtHandState::Enabled;
        if (enabled != m_handEnabled)
            setHandEnabled(enabled);
    }
    emit handStatesChanged();
}

void ZtRobotHardwareInterface::reportError(const QString& error)
{
    // The text replaces any earlier error. It is stored and logged only, and callers learn of the
    // failure from their own return value or from requestFinished.
    m_lastError = error;
    qDebug() << "ZtRobotHardwareInterface 错误:" << error;
}
