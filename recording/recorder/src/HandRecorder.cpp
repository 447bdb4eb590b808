/*
 * Runs two recorders, each on a thread of its own. The hand sampler reads every hand on a grid of
 * due times counted from its first read, turns the values into degrees and gives each whole row to
 * its sink; a tick whose read fails, or that lies far behind, is only counted as missed. The joint
 * report recorder builds one row per report from the limbs' receive callbacks under a mutex and
 * appends it to a bounded flat queue. Its thread swaps that queue out every 50 ms and hands the
 * batch to the sink outside the lock. FindLimbs fixes the column offsets the callbacks write to,
 * so it runs before any registration. Stop unregisters before it queues the last row.
 */
#include <ZtRobotRecorder/HandRecorder.h>

#include <algorithm>
#include <chrono>

namespace ZtRobotRecorder {

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
// How many periods late the sampler may fall and still take the ticks it owes.
constexpr uint64_t kCatchUpTicks = 5;
// Limb groups 1 to 6 are asked for; kLimbNames is indexed by group minus kFirstLimbs.
constexpr uint8_t kFirstLimbs = 1;
constexpr uint8_t kLastLimbs = 6;
// The writer thread's batch interval: short enough to keep the queue small, long enough
// to cost nothing at 1 kHz.
constexpr auto kBatchInterval = std::chrono::milliseconds(50);
// The limbs by group, as the Python module names them.
const char* const kLimbNames[kLastLimbs - kFirstLimbs + 1] = {"arm1",  "arm2", "head",
                                                              "waist", "leg5", "leg6"};

// Fractional milliseconds on the steady clock, so a change of the wall clock never moves a row's
// time.
double MsSince(Clock::time_point start, Clock::time_point now)
{
    return std::chrono::duration<double, std::milli>(now - start).count();
}

} // namespace

// Out-of-class definitions of the constexpr statics, needed before C++17 once they are odr-used,
// as when std::min and std::max take them by reference.
constexpr double CZtHandSampler::kMinRateHz;
constexpr double CZtHandSampler::kMaxRateHz;
constexpr size_t CZtJointReportRecorder::kDefaultQueueReports;
constexpr double CZtJointReportRecorder::kValueScale;

// --- Hands ------------------------------------------------------------------------------

CZtHandSampler::CZtHandSampler(std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands, double rateHz,
                               uint64_t maxSamples, Sink sink)
    : m_hands(std::move(hands)), m_periodMs(1000.0 / std::min(kMaxRateHz, std::max(kMinRateHz, rateHz))),
      m_maxSamples(maxSamples), m_sink(std::move(sink))
{}

// Stop joins the thread, so the sink is never called after the sampler is gone.
CZtHandSampler::~CZtHandSampler()
{
    Stop();
}

void CZtHandSampler::Start()
{
    // A started thread, or a sampler already finished or stopped, makes Start do nothing; a
    // stopped sampler cannot be restarted.
    std::lock_guard<std::mutex> control(m_controlMutex);
    if (!m_thread.joinable() && !m_finished.load())
        m_thread = std::thread([this] { Run(); });
}

void CZtHandSampler::Stop()
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        // m_stop is set under the mutex the wait uses, so the notify cannot fall between Run's
        // check and its sleep.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Set even when no thread ran, which keeps a later Start from starting one.
    m_finished.store(true);
}

bool CZtHandSampler::WaitFinished(uint32_t timeoutMs)
{
    // Wakes on the notify Run sends as it ends, or when the timeout runs out.
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished.load(); });
}

void CZtHandSampler::Run()
{
    Clock::time_point start = Clock::now();
    SHandSample sample;
    sample.degrees.resize(m_hands.size() * kJointCount);
    uint64_t tick = 0;
    // The lock is held only while waiting for a due time; reads and the sink run without it, so
    // Stop never waits on a slow read for the mutex.
    std::unique_lock<std::mutex> lock(m_stopMutex);
    while (!m_stop && (m_maxSamples == 0 || tick < m_maxSamples)) {
        // Due times are counted from the start, not from the last read, so lateness does not add
        // up: at 50 Hz, tick 10 is due at 200 ms whatever the reads before it took.
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(m_periodMs * double(tick)));
        // The predicate is true only on m_stop; a plain timeout means the tick is due.
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            break;
        lock.unlock();
        const Clock::time_point began = Clock::now();
        // The clock is rebased on the first read, so row 0 has time 0 and every later due time is
        // counted from it.
        if (tick == 0)
            start = began; // the first row's time is 0
        bool taken = true;
        // The first hand that fails ends the loop and the whole row is dropped; a row never mixes
        // fresh and stale hands.
        for (size_t h = 0; h < m_hands.size() && taken; ++h) {
            uint16 values[kJointCount] = {};
            const int result = m_hands[h]->GetFingerPosition(values);
            if (result != 0) {
                m_lastError.store(result);
                taken = false;
            }
            for (int j = 0; j < kJointCount; ++j)
                sample.degrees[h * kJointCount + size_t(j)] =
                    values[j] / double(ZtRobotHandUtils::kAngleScale);
        }
        if (taken) {
            sample.timeMs = MsSince(start, began);
            m_sink(sample);
            m_samples.fetch_add(1);
        } else {
            m_missed.fetch_add(1);
        }
        // A short stall (the machine, a slow answer) is made up by sampling the ticks due
        // at once, each with the time it was taken; ticks further behind are missed.
        const double behind = MsSince(start, Clock::now()) / m_periodMs;
        uint64_t next = tick + 1;
        // With 20 ms periods, if tick 3 ends at 190 ms, behind is 9.5 and next is 4. Since 9.5 >=
        // 9, ticks 4 to 8 are counted missed and tick 9, due at 180 ms, is read at once. At 170 ms
        // (behind 8.5), tick 4 would be read late instead.
        if (behind >= double(next + kCatchUpTicks)) {
            uint64_t skipTo = uint64_t(behind);
            if (m_maxSamples != 0)
                skipTo = std::min(skipTo, m_maxSamples);
            m_missed.fetch_add(skipTo - next);
            next = skipTo;
        }
        tick = next;
        lock.lock();
    }
    // Wakes WaitFinished's waiters whether the loop ended by Stop or by reaching maxSamples.
    m_finished.store(true);
    m_wake.notify_all();
}

// --- Joint reports ----------------------------------------------------------------------

CZtJointReportRecorder::CZtJointReportRecorder(IZtRobotMovementFactory* factory, Sink sink,
                                               size_t queueReports)
    : m_factory(factory), m_sink(std::move(sink)), m_queueReports(std::max<size_t>(1, queueReports))
{}

CZtJointReportRecorder::~CZtJointReportRecorder()
{
    Stop();
}

// Refused while the thread runs, since the callbacks read the offsets and widths set here. Once
// limbs are found, the columns are kept as they are.
bool CZtJointReportRecorder::FindLimbs()
{
    if (m_factory == nullptr || m_thread.joinable())
        return false;
    if (!m_limbs.empty())
        return true;
    m_columns.assign(1, "time_ms");
    for (uint8_t group = kFirstLimbs; group <= kLastLimbs; ++group) {
        CZtRobotRef<IZtRobotMovementLimbs> limbs;
        // A group the factory lacks gets no columns; its m_offset stays 0, so the callbacks skip
        // its reports.
        if (!m_factory->GetLimbs(group, limbs.Put()) || !limbs)
            continue;
        // Reports are counted on the first limb found, since every report reaches every limb.
        if (m_limbs.empty())
            m_countedGroup = group;
        // Column 0 is the time, so each offset is at least 1 and 0 can mean "not recorded". The
        // joint count is capped at 7 to fit m_lastDegrees.
        m_offset[group] = int(m_columns.size());
        m_joints[group] = std::min(kMaxJoints, limbs->GetJointCount());
        for (int joint = 1; joint <= m_joints[group]; ++joint)
            m_columns.push_back(std::string(kLimbNames[group - kFirstLimbs]) + "_joint" +
                                std::to_string(joint) + "_deg");
        m_limbs.push_back(std::move(limbs));
    }
    if (m_limbs.empty())
        return false;
    m_width = m_columns.size();
    return true;
}

bool CZtJointReportRecorder::Start()
{
    if (m_thread.joinable() || !FindLimbs())
        return false;
    // Reserved to the queue's limit, so appends under the lock never reallocate; Run reserves its
    // batch to the same size, and swapping passes both buffers back and forth.
    m_queue.reserve(m_queueReports * m_width);
    m_building.assign(m_width, 0.0);
    // The start time and the building row are set before registering, since a callback may come at
    // once.
    m_start = Clock::now();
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
    m_limbs.clear();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The report still being built is queued before m_stop, so Run's final swap takes it
        // along.
        QueueBuildingLocked();
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CZtJointReportRecorder::QueueBuildingLocked()
{
    if (m_buildingGroups == 0)
        return;
    // Cleared before the capacity check, so a dropped report is not queued again later. With 8192
    // reports and 15 columns, the queue holds at most 122880 values.
    m_buildingGroups = 0;
    if (m_queue.size() + m_width > m_queueReports * m_width) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_queue.insert(m_queue.end(), m_building.begin(), m_building.end());
}

void CZtJointReportRecorder::OnJointStates(IZtRobotMovementLimbs* limbs, const uint32*, uint32)
{
    // The arrival time is taken before waiting for the mutex, so contention does not shift it.
    const Clock::time_point now = Clock::now();
    const uint8_t group = limbs->GetGroupId();
    // The group check keeps the arrays' index in range; offset 0 marks a limb FindLimbs did not
    // record.
    if (group >= kGroups || m_offset[group] == 0)
        return;
    if (group == m_countedGroup)
        m_reports.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A limb seen again: the report before is whole.
    if (m_buildingGroups & (1u << group))
        QueueBuildingLocked();
    // The first limb of a new report sets the row's time.
    if (m_buildingGroups == 0)
        m_building[0] = MsSince(m_start, now);
    m_buildingGroups |= 1u << group;
    // The states' values are not read: the last known degrees are copied in, and the changes that
    // follow overwrite only the joints that moved, so an unchanged joint keeps its earlier angle.
    std::copy(m_lastDegrees[group], m_lastDegrees[group] + m_joints[group],
              m_building.begin() + m_offset[group]);
}

void CZtJointReportRecorder::OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                                            uint32 count)
{
    const uint8_t group = limbs->GetGroupId();
    if (group >= kGroups || m_offset[group] == 0)
        return;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (uint32 i = 0; i < count; ++i) {
        // A change for a joint beyond the recorded ones, such as a seventh on a six-column limb,
        // is ignored.
        if (changes[i].index < uint32(m_joints[group])) {
            // A value of 455 becomes 45.5 degrees.
            const double degrees = changes[i].value / kValueScale;
            m_lastDegrees[group][changes[i].index] = degrees;
            m_building[size_t(m_offset[group]) + changes[i].index] = degrees;
        }
    }
}

void CZtJointReportRecorder::Run()
{
    std::vector<double> batch;
    batch.reserve(m_queue.capacity());
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        // No wake-up per report: the batch interval is short enough for any reader.
        m_wake.wait_for(lock, kBatchInterval, [this] { return m_stop; });
        // m_stop is read under the same lock as the swap, so the batch taken on stopping holds the
        // row Stop queued.
        const bool stopping = m_stop;
        batch.swap(m_queue);
        lock.unlock();
        if (!batch.empty()) {
            const size_t rows = batch.size() / m_width;
            m_rows.fetch_add(rows, std::memory_order_relaxed);
            // The sink runs without the lock, so the receive thread keeps queueing while a slow
            // sink writes.
            m_sink(batch, rows);
            // Clearing keeps the buffer's capacity for the next swap.
            batch.clear();
        }
        lock.lock();
        // The loop ends only after a stopping pass finds nothing left queued.
        if (stopping && m_queue.empty())
            break;
    }
}

} // namespace ZtRobotRecorder
