/*
 * Records hand angles and limb joint reports on background threads and passes the rows to sinks.
 * CZtHandSampler polls every hand's finger positions at a fixed rate on its own thread and joins
 * all hands' angles into one sample per tick. CZtJointReportRecorder listens to limb groups 1..6:
 * change callbacks update the latest angles, and each state callback moves the group's open row
 * into a bounded queue and opens a new one. A writer thread drains that queue in batches. Stop
 * flushes the open rows and joins the writer thread, and each destructor calls Stop.
 */
#include <ZtRobotRecorder/HandRecorder.h>

#include <algorithm>
#include <chrono>

namespace ZtRobotRecorder {

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
constexpr uint8_t kFirstLimbs = 1;
constexpr uint8_t kLastLimbs = 6;
// The writer thread's batch interval: short enough to keep the queue small, long enough
// to cost nothing at 1 kHz.
constexpr auto kBatchInterval = std::chrono::milliseconds(50);

// Keeps the fraction, so 1.5 ms stays 1.5.
double MsSince(Clock::time_point start, Clock::time_point now)
{
    return std::chrono::duration<double, std::milli>(now - start).count();
}

} // namespace

constexpr double CZtHandSampler::kMinRateHz;
constexpr double CZtHandSampler::kMaxRateHz;
constexpr size_t CZtJointReportRecorder::kDefaultQueueRows;
constexpr double CZtJointReportRecorder::kValueScale;

// --- Hands ------------------------------------------------------------------------------

CZtHandSampler::CZtHandSampler(std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands, double rateHz,
                               uint64_t maxSamples, Sink sink)
    : m_hands(std::move(hands)), m_periodMs(1000.0 / std::min(kMaxRateHz, std::max(kMinRateHz, rateHz))),
      m_maxSamples(maxSamples), m_sink(std::move(sink))
{}

CZtHandSampler::~CZtHandSampler()
{
    // Joins the thread before the members that Run uses are destroyed.
    Stop();
}

void CZtHandSampler::Start()
{
    // A second Start while the thread runs does nothing; after Stop, m_stop stays true, so a new
    // Run exits at once.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CZtHandSampler::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // Set under the mutex Run waits with, so the wake cannot fall between Run's check and its
        // wait.
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Set even if Start was never called, so WaitFinished then returns true.
    m_finished.store(true);
}

bool CZtHandSampler::WaitFinished(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // False if the timeout passes before Run or Stop sets m_finished.
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished.load(); });
}

void CZtHandSampler::Run()
{
    Clock::time_point start = Clock::now();
    SHandSample sample;
    // Hand h's joint j sits at index h*kJointCount+j.
    sample.Degrees.resize(m_hands.size() * kJointCount);
    uint64_t tick = 0;
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // Zero means no limit; tick also counts failed and skipped ticks, so the limit bounds ticks,
    // not taken samples.
    while (!m_stop && (m_maxSamples == 0 || tick < m_maxSamples)) {
        // Each deadline is measured from start, so waits do not drift; at 100 Hz, tick 3 is due at
        // start+30 ms.
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(m_periodMs * double(tick)));
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            break;
        // Released during the reads so Stop can set m_stop without waiting.
        lock.unlock();
        const Clock::time_point began = Clock::now();
        if (tick == 0)
            start = began; // the first row's time is 0
        bool taken = true;
        // The first failing hand ends the tick, which is counted as missed, with its code kept in
        // m_lastError.
        for (size_t h = 0; h < m_hands.size() && taken; ++h) {
            uint16 values[kJointCount] = {};
            const int result = m_hands[h]->GetFingerPosition(values);
            if (result != 0) {
                m_lastError.store(result);
                taken = false;
            }
            for (int j = 0; j < kJointCount; ++j)
                sample.Degrees[h * kJointCount + size_t(j)] =
                    values[j] / double(ZtRobotHandUtils::kAngleScale);
        }
        if (taken) {
            sample.TimeMs = MsSince(start, began);
            m_sink(sample);
            m_samples.fetch_add(1);
        } else {
            m_missed.fetch_add(1);
        }
        // Ticks that passed while the reads waited are missed, not sampled late in a burst.
        const double behind = MsSince(start, Clock::now()) / m_periodMs;
        uint64_t next = tick + 1;
        if (behind >= double(next + 1)) {
            uint64_t skipTo = uint64_t(behind);
            // Keeps tick from passing m_maxSamples so the loop still ends there.
            if (m_maxSamples != 0)
                skipTo = std::min(skipTo, m_maxSamples);
            m_missed.fetch_add(skipTo - next);
            next = skipTo;
        }
        tick = next;
        lock.lock();
    }
    // Wakes WaitFinished; the lock is held here, matching its predicate.
    m_finished.store(true);
    m_wake.notify_all();
}

// --- Joint reports ----------------------------------------------------------------------

CZtJointReportRecorder::CZtJointReportRecorder(IZtRobotMovementFactory* factory, Sink sink, size_t queueRows)
    : m_factory(factory), m_sink(std::move(sink)), m_queueRows(std::max<size_t>(1, queueRows))
{
    // Pushes up to the cap then never reallocate under the lock.
    m_queue.reserve(m_queueRows);
}

CZtJointReportRecorder::~CZtJointReportRecorder()
{
    Stop();
}

bool CZtJointReportRecorder::Start()
{
    // Fails without a factory or when already started; groups the factory cannot give are skipped.
    if (m_factory == nullptr || !m_limbs.empty())
        return false;
    m_start = Clock::now();
    for (uint8_t group = kFirstLimbs; group <= kLastLimbs; ++group) {
        CZtRobotRef<IZtRobotMovementLimbs> limbs;
        if (m_factory->GetLimbs(group, limbs.Put()) && limbs) {
            // Only the first group found counts reports in m_reports.
            if (m_limbs.empty())
                m_countedGroup = group;
            m_limbs.push_back(std::move(limbs));
        }
    }
    if (m_limbs.empty())
        return false;
    // The writer runs before any callback can queue rows.
    m_thread = std::thread([this] { Run(); });
    for (const CZtRobotRef<IZtRobotMovementLimbs>& limbs : m_limbs)
        limbs->RegisterNotify(this);
    return true;
}

void CZtJointReportRecorder::Stop()
{
    // Once unregistered, no callback runs any more (the limb's listener lock).
    for (const CZtRobotRef<IZtRobotMovementLimbs>& limbs : m_limbs)
        limbs->UnregisterNotify(this);
    // Empty m_limbs lets Start run again and makes a repeated Stop unregister nothing.
    m_limbs.clear();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The last report's rows, in the order their times were taken.
        std::vector<uint8_t> groups;
        for (uint8_t group = 0; group < kGroups; ++group) {
            if (m_hasPending[group])
                groups.push_back(group);
        }
        std::sort(groups.begin(), groups.end(),
                  [this](uint8_t a, uint8_t b) { return m_pending[a].TimeMs < m_pending[b].TimeMs; });
        for (uint8_t group : groups)
            QueuePendingLocked(group);
        // Set after the flush under the same lock, so Run sees the flushed rows and the stop
        // together and drains them before leaving.
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

// The caller holds m_queueMutex. The open row is closed either way; if the queue is full it is
// counted as dropped instead of queued.
void CZtJointReportRecorder::QueuePendingLocked(uint8_t group)
{
    if (!m_hasPending[group])
        return;
    m_hasPending[group] = false;
    if (m_queue.size() >= m_queueRows) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_queue.push_back(m_pending[group]);
}

// Stamps a new row with this report's time and the last known angles; changes arriving before the
// next report still update it.
void CZtJointReportRecorder::OnJointStates(IZtRobotMovementLimbs* limbs, const uint32*, uint32 count)
{
    const Clock::time_point now = Clock::now();
    const uint8_t group = limbs->GetGroupId();
    // Bounds the per-group arrays.
    if (group >= kGroups)
        return;
    if (group == m_countedGroup)
        m_reports.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    QueuePendingLocked(group);
    SJointReportRow& row = m_pending[group];
    row.TimeMs = MsSince(m_start, now);
    row.Group = group;
    // Joint counts above kMaxJoints are stored as kMaxJoints.
    row.Count = uint8_t(std::min<uint32>(count, SJointReportRow::kMaxJoints));
    std::copy(m_lastDegrees[group], m_lastDegrees[group] + SJointReportRow::kMaxJoints, row.Degrees);
    m_hasPending[group] = true;
}

void CZtJointReportRecorder::OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                                            uint32 count)
{
    const uint8_t group = limbs->GetGroupId();
    if (group >= kGroups)
        return;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (uint32 i = 0; i < count; ++i) {
        // Indices past kMaxJoints are ignored.
        if (changes[i].index < uint32(SJointReportRow::kMaxJoints)) {
            const double degrees = changes[i].value / kValueScale;
            m_lastDegrees[group][changes[i].index] = degrees;
            // Keeps the open row at the latest angles until it is queued.
            m_pending[group].Degrees[changes[i].index] = degrees;
        }
    }
}

void CZtJointReportRecorder::Run()
{
    std::vector<SJointReportRow> batch;
    batch.reserve(m_queueRows);
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        // No wake-up per report: the batch interval is short enough for any reader.
        m_wake.wait_for(lock, kBatchInterval, [this] { return m_stop; });
        // Read before unlocking; the loop only ends on a pass that saw the stop and then finds the
        // queue empty.
        const bool stopping = m_stop;
        // The sink runs on the swapped-out rows without the lock, while callbacks keep filling the
        // emptied queue.
        batch.swap(m_queue);
        lock.unlock();
        if (!batch.empty()) {
            m_rows.fetch_add(batch.size(), std::memory_order_relaxed);
            m_sink(batch);
            batch.clear();
        }
        lock.lock();
        if (stopping && m_queue.empty())
            break;
    }
}

} // namespace ZtRobotRecorder
