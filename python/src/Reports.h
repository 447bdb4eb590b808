#pragma once

// Joint reports on the Python side: Report (one copied report), ReportStream (an iterator
// that waits for the next one) and ReportSubscription (a callback on a thread of the
// module's own). Each new reader first gets the latest joint values of every limb
// (ReportHub::Subscribe), then every report from then on.

#include "Binding.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ZtRobotPython {

class Report
{
  public:
    explicit Report(SReport report) : m_report(std::move(report)) {}
    std::string Limb() const;
    int Group() const { return m_report.Group; }
    std::string Kind() const;
    double Time() const { return m_report.Time; }
    py::object States() const;
    py::object Changes() const;
    py::object Value() const;
    py::object Records() const;
    std::string Repr() const;

  private:
    SReport m_report;
};

// An iterator over the reports: each step waits up to the time-out (None: no limit) for
// the next one; Ctrl+C ends the wait.
class ReportStream
{
  public:
    ReportStream(std::shared_ptr<Session> session, std::optional<std::chrono::milliseconds> timeout,
                 size_t capacity);
    ~ReportStream() { Close(); }
    Report Next();
    void Close();
    uint64_t Dropped() { return m_queue->Dropped(); }

  private:
    std::shared_ptr<Session> m_session;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::shared_ptr<ReportQueue> m_queue;
};

// Whether this thread delivers report callbacks (closing the robot there would wait for
// itself).
bool OnReportThread();

// Calls a Python function for every report on a thread of its own; the GIL is taken only
// around the call.
class ReportSubscription
{
  public:
    ReportSubscription(std::shared_ptr<Session> session, py::function callback, size_t capacity);
    // Called with the GIL held. Dropped from inside its own callback, the thread is left to
    // end by itself (it owns what it uses).
    ~ReportSubscription();
    // Stops delivery and waits for a running call to end. Called with the GIL held.
    void Close();
    uint64_t Dropped() { return m_delivery->Queue->Dropped(); }
    bool Active() { return !m_delivery->Queue->IsClosed(); }

  private:
    // What the delivery thread uses; it holds its own share.
    struct SDelivery
    {
        std::shared_ptr<ReportQueue> Queue;
        std::unique_ptr<py::function> Callback; // released by the delivery thread, with the GIL
    };
    void StopDelivery();
    static void Deliver(const std::shared_ptr<SDelivery>& delivery);

    std::shared_ptr<Session> m_session;
    std::shared_ptr<SDelivery> m_delivery;
    std::thread m_thread;
};

} // namespace ZtRobotPython
