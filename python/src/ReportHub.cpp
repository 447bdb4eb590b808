/*
 * Copies each limb report off the library's receive thread into an SReport and hands it to every
 * subscribed ReportQueue. Each queue is a bounded deque with its own mutex and condition variable;
 * when it is full, the oldest report is dropped. Under m_subscribersMutex the hub also keeps the
 * newest value of each joint per group, taken from every Changes report. Subscribe replays those
 * values under the same lock that Deliver holds, so a new reader sees no gap. Locks are always
 * taken hub first, then queue.
 */
#include "ReportHub.h"

#include <algorithm>

namespace ZtRobotPython {

namespace {

// Bytes per record: OnReport3 copies count times this, so a count of 3 copies 24 bytes.
constexpr uint32 kRecordSize = 8;

double Now()
{
    // Seconds since the steady clock's epoch, so report times only order reports; they are not
    // wall-clock times.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fills the fields every report kind shares; the caller then sets the field of its own kind.
SReport Begin(IZtRobotMovementLimbs* limbs, EReportKind kind)
{
    SReport report;
    report.Group = limbs->GetGroupId();
    report.Kind = kind;
    report.Time = Now();
    return report;
}

} // namespace

void ReportQueue::Push(const SReport& report)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        // A full queue makes room at the front: with capacity 2, holding A and B, pushing C leaves
        // B and C and adds 1 to m_dropped. Push never waits for a reader.
        if (m_reports.size() >= m_capacity) {
            m_reports.pop_front();
            ++m_dropped;
        }
        m_reports.push_back(report);
    }
    // Notified after the lock is released. One waiter is enough because each report is taken by
    // exactly one Pop.
    m_changed.notify_one();
}

bool ReportQueue::Pop(SReport* report, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate guards against spurious wakeups; a false result means the time-out ran out
    // with nothing queued and the queue still open.
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_reports.empty() || m_closed; }))
        return false;
    // Woken by Close with nothing left. Reports queued before Close are still handed out first.
    if (m_reports.empty())
        return false;
    *report = std::move(m_reports.front());
    m_reports.pop_front();
    return true;
}

void ReportQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    // notify_all, so every waiting Pop sees m_closed, not just one.
    m_changed.notify_all();
}

bool ReportQueue::IsClosed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

uint64_t ReportQueue::Dropped()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

void ReportHub::Subscribe(const std::shared_ptr<ReportQueue>& queue)
{
    std::lock_guard<std::mutex> lock(m_subscribersMutex);
    // Under the lock that delivery holds, so no change slips between the values and the queue.
    for (const auto& [group, values] : m_latest) {
        // One Changes report per group, joints in ascending index order because they come from the
        // map.
        SReport current;
        current.Group = group;
        current.Kind = EReportKind::Changes;
        current.Time = Now();
        current.Changes.assign(values.begin(), values.end());
        queue->Push(current);
    }
    m_subscribers.push_back(queue);
}

void ReportHub::Unsubscribe(const std::shared_ptr<ReportQueue>& queue)
{
    std::lock_guard<std::mutex> lock(m_subscribersMutex);
    // Erase-remove drops every entry holding this pointer; a queue that was never subscribed is a
    // no-op.
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), queue), m_subscribers.end());
}

void ReportHub::CloseAll()
{
    std::vector<std::shared_ptr<ReportQueue>> subscribers;
    {
        std::lock_guard<std::mutex> lock(m_subscribersMutex);
        // After the swap the hub list is empty, so later deliveries reach no one, and the queues
        // are closed outside the hub lock.
        subscribers.swap(m_subscribers);
    }
    for (const std::shared_ptr<ReportQueue>& queue : subscribers)
        queue->Close();
}

void ReportHub::Deliver(const SReport& report)
{
    std::lock_guard<std::mutex> lock(m_subscribersMutex);
    if (report.Kind == EReportKind::Changes) {
        // operator[] creates the group's map on its first Changes report.
        std::map<uint32_t, uint16_t>& latest = m_latest[report.Group];
        // A later value overwrites an earlier one for the same index, so the map always holds the
        // newest.
        for (const auto& [index, value] : report.Changes)
            latest[index] = value;
    }
    // Pushing under the hub lock gives every queue the same order and keeps Subscribe's replay
    // from interleaving.
    for (const std::shared_ptr<ReportQueue>& queue : m_subscribers)
        queue->Push(report);
}

void ReportHub::OnReport3(IZtRobotMovementLimbs* limbs, const uint8* records, uint32 count)
{
    SReport report = Begin(limbs, EReportKind::Records);
    // The size_t cast happens before the multiply, so the byte count is not computed in 32 bits.
    report.Records.assign(records, records + size_t(count) * kRecordSize);
    Deliver(report);
}

void ReportHub::OnReport1(IZtRobotMovementLimbs* limbs, uint32 value)
{
    SReport report = Begin(limbs, EReportKind::Value);
    report.Value = value;
    Deliver(report);
}

void ReportHub::OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count)
{
    SReport report = Begin(limbs, EReportKind::States);
    report.States.reserve(count);
    for (uint32 i = 0; i < count; ++i)
        report.States.emplace_back(states[2 * i], states[2 * i + 1]);
    Deliver(report);
}

void ReportHub::OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes, uint32 count)
{
    SReport report = Begin(limbs, EReportKind::Changes);
    report.Changes.reserve(count);
    for (uint32 i = 0; i < count; ++i)
        report.Changes.emplace_back(changes[i].index, changes[i].value);
    Deliver(report);
}

} // namespace ZtRobotPython
