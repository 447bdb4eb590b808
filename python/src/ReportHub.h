#pragma once

// Joint reports from the limbs, copied off the library's receive thread into the bounded
// queues of the Python side's subscribers (iterators and callback threads).
//
// Threads: the On... listener calls run on the library's receive thread with the limbs
// object's listener lock held; they copy the report and queue it, never touch Python and
// never wait for a subscriber. Subscribers wait on their own queue from Python threads
// (GIL released). m_subscribersMutex guards the subscriber list; each queue has its own lock.

#include <ZtRobotMovement/ZtRobotMovementLimbs.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZtRobotPython {

enum class EReportKind
{
    States,  // every joint's two state words (SubCmd 4)
    Changes, // joint values that changed (SubCmd 4, and once at registration)
    Value,   // the single value report (SubCmd 1)
    Records, // the 8-byte records (SubCmd 3)
};

struct SReport
{
    uint8_t Group = 0;
    EReportKind Kind = EReportKind::States;
    double Time = 0; // seconds on the monotonic clock when it was copied
    std::vector<std::pair<uint32_t, uint32_t>> States;
    std::vector<std::pair<uint32_t, uint16_t>> Changes; // (joint index, value)
    uint32_t Value = 0;
    std::vector<uint8_t> Records;
};

// One reader of the reports: a bounded queue; when full the oldest report is dropped.
class ReportQueue
{
  public:
    static constexpr size_t kDefaultCapacity = 4096;
    static constexpr size_t kMaxCapacity = size_t(1) << 20;

    // capacity is at least 1 (the Python side refuses 0; an empty queue is never popped).
    explicit ReportQueue(size_t capacity = kDefaultCapacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    void Push(const SReport& report);
    // Waits up to timeout for a report; false when none came or the queue was closed.
    bool Pop(SReport* report, std::chrono::milliseconds timeout);
    // Wakes every waiter; later pops return what is queued, then false at once.
    void Close();
    bool IsClosed();
    uint64_t Dropped();

  private:
    const size_t m_capacity;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::deque<SReport> m_reports;
    bool m_closed = false;
    uint64_t m_dropped = 0;
};

class ReportHub : public IZtRobotMovementLimbsNotify
{
  public:
    // Adds a reader; it first gets the latest joint values of every limb heard from so far
    // (one "changes" report per limb), then every report from then on, in order.
    void Subscribe(const std::shared_ptr<ReportQueue>& queue);
    void Unsubscribe(const std::shared_ptr<ReportQueue>& queue);
    // Closes and forgets every subscriber (the session closes).
    void CloseAll();

    void OnReport3(IZtRobotMovementLimbs* limbs, const uint8* records, uint32 count) override;
    void OnReport1(IZtRobotMovementLimbs* limbs, uint32 value) override;
    void OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count) override;
    void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                        uint32 count) override;

  private:
    void Deliver(const SReport& report);

    std::mutex m_subscribersMutex; // guards m_subscribers and m_latest
    std::vector<std::shared_ptr<ReportQueue>> m_subscribers;
    std::map<uint8_t, std::map<uint32_t, uint16_t>> m_latest; // group -> joint index -> value
};

} // namespace ZtRobotPython
