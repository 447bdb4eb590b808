#include "task/ZtRobotTaskImpl.h"

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

// How long a finished task idles between looks at its run event and exit flag.
constexpr std::chrono::milliseconds kTaskPollStep(1);

} // namespace

int CZtRobotTaskRunner::Run(IZtRobotEvent* runEvent)
{
    m_done.store(true);
    // A runner without a job finishes at once instead of throwing on the task's thread.
    if (!m_func)
        return -1;
    m_func(runEvent);
    return 0;
}

CZtRobotTask::CZtRobotTask(IZtRobotTaskParent* parent) : m_parent(parent)
{
    if (!ZtCreateRobotManualEvent(false, &m_runEvent))
        throw std::runtime_error("task: no run event");
}

CZtRobotTask::~CZtRobotTask()
{
    Stop();
    if (m_thread) {
        m_exit.store(true);
        m_thread->join();
        m_thread.reset();
    }
    m_runEvent->Release();
    if (m_runner != nullptr)
        m_runner->Release();
}

uint32 CZtRobotTask::Release()
{
    // The count changes under the parent lock so that a pool being destroyed never frees
    // the task between this decrement and the call into the pool.
    std::unique_lock<std::mutex> lock(m_parentMutex);
    const uint32 before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
        lock.unlock();
        delete this;
        return 0;
    }
    IZtRobotTaskParent* parent = before == 2 ? m_parent : nullptr;
    if (parent != nullptr)
        parent->BeginReturn();
    lock.unlock();
    if (parent != nullptr) {
        parent->ReturnTask(this);
        parent->EndReturn();
    }
    return before - 1;
}

void CZtRobotTask::SetRunner(IZtRobotTaskRunner* runner)
{
    if (runner != nullptr)
        runner->AddRef();
    if (m_runner != nullptr)
        m_runner->Release();
    m_runner = runner;
}

void CZtRobotTask::ClearParent()
{
    std::lock_guard<std::mutex> lock(m_parentMutex);
    m_parent = nullptr;
}

bool CZtRobotTask::Start()
{
    if (m_runEvent->Wait(0))
        return true;
    if (m_runner == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(m_stateMutex);
    if (!m_thread) {
        m_state = kIdle;
        m_thread.reset(new std::thread(&CZtRobotTask::ThreadLoop, this));
    }
    if (m_runEvent->Wait(0))
        return true; // another Start came first
    const uint64 run = m_runsBegun + 1;
    const uint64 stops = m_stopRequests;
    m_runEvent->Set();
    // Waiting for this run to begin, not for a state: a short job may already be stopped
    // again by the pool before this thread looks. A Stop from elsewhere cancels the run.
    m_stateChanged.wait(lock, [&] { return m_runsBegun >= run || m_stopRequests != stops; });
    return true;
}

void CZtRobotTask::Stop()
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    if (!m_runEvent->Wait(0))
        return;
    // Counted, so the task's thread notices a stop even when a Start signals the event
    // again before it looks.
    const uint64 stop = ++m_stopRequests;
    m_runEvent->Reset();
    m_stateChanged.wait(lock, [&] { return m_stopsHandled >= stop; });
}

bool CZtRobotTask::IsRunning()
{
    return m_runEvent->Wait(0);
}

void CZtRobotTask::ThreadLoop()
{
    bool started = false;
    bool busy = false;
    uint64 stopsHandled = 0;
    while (!m_exit.load()) {
        const bool signalled = m_runEvent->Wait(0);
        uint64 stopRequests = 0;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            stopRequests = m_stopRequests;
        }
        if (stopRequests != stopsHandled || (started && !signalled)) {
            if (started) {
                m_runner->End();
                started = false;
                busy = false;
            }
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                m_state = kIdle;
                m_stopsHandled = stopRequests;
            }
            stopsHandled = stopRequests;
            m_stateChanged.notify_all();
            continue;
        }
        if (signalled) {
            if (!started) {
                m_runner->Begin();
                {
                    std::lock_guard<std::mutex> lock(m_stateMutex);
                    m_state = kRunning;
                    ++m_runsBegun;
                }
                m_stateChanged.notify_all();
                started = true;
            }
            if (!m_runner->IsDone()) {
                m_runner->Run(m_runEvent);
                busy = true;
            } else if (busy) {
                std::lock_guard<std::mutex> lock(m_parentMutex);
                if (m_parent != nullptr)
                    m_parent->OnTaskDone(this);
                busy = false;
            }
            // Finished and not yet stopped: idle without spinning.
            std::this_thread::sleep_for(kTaskPollStep);
        } else {
            // Wakes at once when Start signals the event.
            m_runEvent->Wait(1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = kNoThread;
    }
    m_stateChanged.notify_all();
}

CZtRobotTaskPool::CZtRobotTaskPool() : m_worker(&CZtRobotTaskPool::WorkerLoop, this)
{}

CZtRobotTaskPool::~CZtRobotTaskPool()
{
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        m_exit = true;
    }
    m_finishedChanged.notify_all();
    m_worker.join();

    std::deque<CZtRobotTask*> all;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        all = m_all;
    }
    // Jobs started by RunTask have nobody else to end them.
    for (CZtRobotTask* task : all) {
        if (task->TakeReleaseWhenDone()) {
            task->Stop();
            task->Release();
        }
    }
    for (CZtRobotTask* task : all)
        task->ClearParent();
    {
        std::unique_lock<std::mutex> lock(m_returnMutex);
        m_returnsDone.wait(lock, [&] { return m_returnsInFlight == 0; });
    }
    std::deque<CZtRobotTask*> finished;
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        finished.swap(m_finished);
    }
    for (CZtRobotTask* task : finished)
        FinishTask(task);
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_idle.clear();
        m_all.clear();
    }
    // Idle tasks are deleted here (ending their threads); tasks still held by clients live
    // on without a pool.
    for (CZtRobotTask* task : all)
        task->Release();
}

bool CZtRobotTaskPool::GetTask(IZtRobotTaskRunner* runner, IZtRobotTask** out)
{
    if (out == nullptr)
        return false;
    CZtRobotTask* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        if (!m_idle.empty()) {
            task = m_idle.front();
            m_idle.pop_front();
        } else {
            task = new CZtRobotTask(this);
            m_all.push_back(task);
        }
    }
    task->SetRunner(runner);
    task->AddRef();
    *out = task;
    return true;
}

bool CZtRobotTaskPool::RunTask(const ZtRobotTaskFunc& func)
{
    if (!func)
        return false;
    CZtRobotTaskRunner* runner = new CZtRobotTaskRunner(func);
    IZtRobotTask* task = nullptr;
    const bool got = GetTask(runner, &task);
    runner->Release();
    if (!got)
        return false;
    CZtRobotTask* ours = static_cast<CZtRobotTask*>(task);
    // Our reference now belongs to the job: the worker drops it once the job is done.
    ours->SetReleaseWhenDone(true);
    if (!ours->Start()) {
        ours->SetReleaseWhenDone(false);
        ours->Release();
        return false;
    }
    return true;
}

uint32 CZtRobotTaskPool::GetIdleCount()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return static_cast<uint32>(m_idle.size());
}

void CZtRobotTaskPool::ReturnTask(IZtRobotTask* task)
{
    CZtRobotTask* ours = dynamic_cast<CZtRobotTask*>(task);
    if (ours == nullptr)
        return;
    ours->Stop();
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_idle.push_back(ours);
}

void CZtRobotTaskPool::OnTaskDone(IZtRobotTask* task)
{
    CZtRobotTask* ours = dynamic_cast<CZtRobotTask*>(task);
    if (ours == nullptr)
        return;
    ours->AddRef();
    {
        std::lock_guard<std::mutex> lock(m_finishedMutex);
        m_finished.push_back(ours);
    }
    m_finishedChanged.notify_one();
}

void CZtRobotTaskPool::BeginReturn()
{
    std::lock_guard<std::mutex> lock(m_returnMutex);
    ++m_returnsInFlight;
}

void CZtRobotTaskPool::EndReturn()
{
    {
        std::lock_guard<std::mutex> lock(m_returnMutex);
        --m_returnsInFlight;
    }
    m_returnsDone.notify_all();
}

void CZtRobotTaskPool::FinishTask(CZtRobotTask* task)
{
    const bool jobReference = task->TakeReleaseWhenDone();
    if (task->IsRunning())
        task->Stop();
    task->Release();
    if (jobReference)
        task->Release();
}

void CZtRobotTaskPool::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_finishedMutex);
    for (;;) {
        m_finishedChanged.wait(lock, [&] { return m_exit || !m_finished.empty(); });
        if (m_exit)
            return;
        std::deque<CZtRobotTask*> batch;
        batch.swap(m_finished);
        lock.unlock();
        for (CZtRobotTask* task : batch)
            FinishTask(task);
        lock.lock();
    }
}

bool ZtCreateRobotTaskPool(IZtRobotTaskPool** pool)
{
    if (pool == nullptr)
        return false;
    *pool = new CZtRobotTaskPool();
    return true;
}
