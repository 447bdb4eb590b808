// Report, ReportStream and ReportSubscription, and their Python classes.

#include "Reports.h"

#include <pybind11/stl.h>

#include <sstream>

namespace ZtRobotPython {

namespace {

// Set only on ReportSubscription delivery threads. OnReportThread reads it so Robot can refuse to
// close itself from a callback.
thread_local bool t_onReportThread = false;

// The Pop time-out on the delivery thread; a timed-out Pop only loops back to test IsClosed again.
constexpr std::chrono::milliseconds kDeliverySlice{1000}; // the queue's Close wakes it at once

} // namespace

std::string Report::Limb() const
{
    // Groups are 1-based: group 1 reads kLimbNames[0]. Group 0 or any group above kLimbsCount
    // gives an empty name instead of an index outside the table.
    return m_report.Group >= 1 && m_report.Group <= kLimbsCount ? kLimbNames[m_report.Group - 1] : "";
}

std::string Report::Kind() const
{
    switch (m_report.Kind) {
    case EReportKind::States:
        return "states";
    case EReportKind::Changes:
        return "changes";
    case EReportKind::Value:
        return "value";
    case EReportKind::Records:
        return "records";
    }
    // Reached only for a Kind value outside the enum's four cases.
    return "";
}

py::object Report::States() const
{
    // Each accessor returns None unless the report is of its own kind, so at most one of states,
    // changes, value and records holds data.
    if (m_report.Kind != EReportKind::States)
        return py::none();
    // With pybind11/stl.h, the vector of pairs becomes a list of 2-tuples.
    return py::cast(m_report.States);
}

py::object Report::Changes() const
{
    if (m_report.Kind != EReportKind::Changes)
        return py::none();
    // Keyed by joint index; if an index repeats in Changes, the last value wins.
    py::dict changes;
    for (const auto& change : m_report.Changes)
        changes[py::int_(change.first)] = py::int_(change.second);
    return std::move(changes);
}

py::object Report::Value() const
{
    return m_report.Kind == EReportKind::Value ? py::object(py::int_(m_report.Value)) : py::none();
}

py::object Report::Records() const
{
    if (m_report.Kind != EReportKind::Records)
        return py::none();
    // The raw record bytes, 8 per record, copied into a Python bytes object.
    return py::bytes(reinterpret_cast<const char*>(m_report.Records.data()), m_report.Records.size());
}

std::string Report::Repr() const
{
    std::ostringstream out;
    // For example, a Changes report with joints 2=100 and 5=7 prints "... changes 2=100 5=7>". A
    // Records report adds nothing after its kind.
    out << "<ztrobot.Report " << Limb() << " " << Kind();
    if (m_report.Kind == EReportKind::Changes) {
        for (const auto& change : m_report.Changes)
            out << " " << change.first << "=" << change.second;
    } else if (m_report.Kind == EReportKind::Value) {
        out << " " << m_report.Value;
    } else if (m_report.Kind == EReportKind::States) {
        out << " " << m_report.States.size() << " joints";
    }
    return out.str() + ">";
}

ReportStream::ReportStream(std::shared_ptr<Session> session, std::optional<std::chrono::milliseconds> timeout,
                           size_t capacity)
    : m_session(std::move(session)), m_timeout(timeout), m_queue(std::make_shared<ReportQueue>(capacity))
{
    // Subscribing in the constructor means the queue's first reports are the latest joint values
    // of each limb.
    m_session->Run("robot.reports", [this] { m_session->Reports().Subscribe(m_queue); });
}

Report ReportStream::Next()
{
    SReport report;
    bool got = false;
    std::optional<py::error_already_set> raised;
    {
        // The GIL stays released for the whole wait, so other Python threads and report callbacks
        // can run meanwhile.
        py::gil_scoped_release release;
        // Without a time-out the deadline is time_point::max, so only a report, a close or a
        // signal ends the loop.
        const auto end = m_timeout ? std::chrono::steady_clock::now() + *m_timeout
                                   : std::chrono::steady_clock::time_point::max();
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
            // Each Pop waits for the smaller of the time left and kSignalSlice. It is clamped at
            // zero, so once the deadline has passed there is one last non-waiting poll.
            got = m_queue->Pop(&report, std::max(std::chrono::milliseconds(0), std::min(left, kSignalSlice)));
            // Tested after Pop, so a report that arrives right at the deadline or before a close
            // is still returned.
            if (got || m_queue->IsClosed() || std::chrono::steady_clock::now() >= end)
                break;
            // Between slices, a pending signal such as Ctrl+C is captured into raised, and the
            // wait stops.
            if (SignalRaised(&raised))
                break;
        }
    }
    // Rethrown only after the block's end has taken the GIL back.
    if (raised)
        throw std::move(*raised);
    // Raising StopIteration after a time-out or close ends a Python for loop.
    if (!got)
        throw py::stop_iteration();
    return Report(std::move(report));
}

void ReportStream::Close()
{
    // Closing first wakes a Next blocked in Pop; unsubscribing then stops the hub pushing. Running
    // it twice is harmless, since Unsubscribe ignores an absent queue.
    m_queue->Close();
    m_session->Reports().Unsubscribe(m_queue);
}

bool OnReportThread()
{
    return t_onReportThread;
}

ReportSubscription::ReportSubscription(std::shared_ptr<Session> session, py::function callback,
                                       size_t capacity)
    : m_session(std::move(session)), m_delivery(std::make_shared<SDelivery>())
{
    // The queue is subscribed before the thread starts, so the first calls receive the latest
    // joint values.
    m_delivery->Queue = std::make_shared<ReportQueue>(capacity);
    m_session->Run("robot.on_report", [this] { m_session->Reports().Subscribe(m_delivery->Queue); });
    // Kept on the heap so the delivery thread can release it while holding the GIL.
    m_delivery->Callback.reset(new py::function(std::move(callback)));
    // The thread holds its own share of SDelivery, so the queue and callback outlive this object
    // if it is destroyed from inside the callback.
    m_thread = std::thread([delivery = m_delivery] { Deliver(delivery); });
}

ReportSubscription::~ReportSubscription()
{
    // The last reference was dropped on the delivery thread itself, where a join would wait
    // forever. The thread is detached, and it ends once it sees the closed queue.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        StopDelivery();
        m_thread.detach();
        return;
    }
    Close();
}

void ReportSubscription::Close()
{
    // The same self-join case reached through close() raises instead.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "subscription.close",
                           Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                           "a report callback cannot close its own subscription");
    StopDelivery();
    if (m_thread.joinable()) {
        // The GIL is released while joining, because the delivery thread needs it to finish a
        // running call and to release the callback.
        py::gil_scoped_release release;
        m_thread.join();
    }
}

void ReportSubscription::StopDelivery()
{
    m_delivery->Queue->Close();
    m_session->Reports().Unsubscribe(m_delivery->Queue);
}

void ReportSubscription::Deliver(const std::shared_ptr<SDelivery>& delivery)
{
    t_onReportThread = true;
    SReport report;
    // Tested before each Pop, so once the queue is closed, reports still queued are not passed to
    // the callback.
    while (!delivery->Queue->IsClosed()) {
        if (!delivery->Queue->Pop(&report, kDeliverySlice))
            continue;
        // The GIL is held only for the call and the exception handling, then dropped at the end of
        // the iteration.
        py::gil_scoped_acquire acquire;
        try {
            (*delivery->Callback)(Report(std::move(report)));
        } catch (py::error_already_set& error) {
            // The callback's own fault: shown like any unraisable exception; delivery goes on.
            error.discard_as_unraisable("ztrobot report callback");
        }
    }
    // Destroying the py::function drops a Python reference, which needs the GIL.
    py::gil_scoped_acquire acquire;
    delivery->Callback.reset();
}

void BindReports(py::module_& m)
{
    py::class_<Report>(m, "Report",
                       "One joint report of a limb, copied off the library's thread. kind says which field "
                       "holds data: \"states\", \"changes\", \"value\" or \"records\".")
        .def_property_readonly("limb", &Report::Limb, "The limb's name (arm1 ... leg6).")
        .def_property_readonly("group", &Report::Group, "The limb's group id.")
        .def_property_readonly("kind", &Report::Kind, "\"states\", \"changes\", \"value\" or \"records\".")
        .def_property_readonly("time", &Report::Time, "time.monotonic()-like seconds when it arrived.")
        .def_property_readonly("states", &Report::States, "kind states: (state0, state1) per joint.")
        .def_property_readonly("changes", &Report::Changes, "kind changes: {joint index: new value}.")
        .def_property_readonly("value", &Report::Value, "kind value: the reported 32-bit value.")
        .def_property_readonly("records", &Report::Records, "kind records: 8 bytes per joint.")
        .def("__repr__", &Report::Repr);

    // A shared_ptr holder, so __iter__ and __enter__ return the same Python object instead of a
    // copy.
    py::class_<ReportStream, std::shared_ptr<ReportStream>>(
        m, "ReportStream",
        "Iterates over joint reports, the latest joint values of every limb first; ends when none came "
        "within the time-out. Ctrl+C ends a wait.")
        .def("__iter__", [](std::shared_ptr<ReportStream> self) { return self; })
        .def("__next__", &ReportStream::Next)
        .def("__enter__", [](std::shared_ptr<ReportStream> self) { return self; })
        .def("__exit__", [](ReportStream& self, py::args) { self.Close(); })
        .def("close", &ReportStream::Close, "Stops collecting reports.")
        .def_property_readonly("dropped", &ReportStream::Dropped,
                               "Reports dropped because the queue was full (oldest first).");

    // __exit__ calls Close, so leaving a with block joins the delivery thread.
    py::class_<ReportSubscription, std::shared_ptr<ReportSubscription>>(
        m, "Subscription", "A report callback; close() (or leaving its with block) stops it.")
        .def("close", &ReportSubscription::Close, "Stops the callback and waits for a running call.")
        .def("__enter__", [](std::shared_ptr<ReportSubscription> self) { return self; })
        .def("__exit__", [](ReportSubscription& self, py::args) { self.Close(); })
        .def_property_readonly("active", &ReportSubscription::Active, "Whether reports are still delivered.")
        .def_property_readonly("dropped", &ReportSubscription::Dropped,
                               "Reports dropped because the callback fell behind.");
}

} // namespace ZtRobotPython
