/*
 * Runs a loopback TCP server that plays a robot controller. The accept thread makes a Connection
 * for each client, with a reader thread that parses frames and a writer thread that drains a queue
 * ordered by due time. HandleFrame logs each frame and applies the per-request faults under
 * m_settingsMutex. It then asks the request handler or AnswerGeneric for a reply, and either
 * writes it at once through SendNow or queues it with its delay. The writer applies the faults
 * that shape output, and the connection's `sending` flag keeps the reader and the writer from
 * writing at once. The accept thread joins and closes connections whose two threads have finished;
 * Stop joins the rest.
 */
#include <ZtRobotSimulator/ControllerSimulator.h>

#include "ZtPlatformSocket.h"

#include <ZtRobotProtocol/ZtRobotByteOrder.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <algorithm>
#include <cstring>

namespace ZtRobotSim {

namespace {

typedef std::chrono::steady_clock Clock;

// A client that stops reading must not make the simulator grow without bound.
constexpr size_t kMaxQueuedBytes = 64u * 1024u * 1024u;
// How long each TcpAccept waits; between waits the accept loop reaps finished connections and
// checks the refusal windows again.
constexpr uint32 kPollMs = 50;
// The wait passed to every SendAll; a failed send closes the connection.
constexpr uint32 kSendWaitMs = 1000;
constexpr uint32 kReadChunk = 64 * 1024;
// A read of a key that holds nothing answers this many zero bytes.
constexpr uint32 kDefaultValueLength = 4;
// Caps how many due reports ReportLoop writes in one wake-up; beyond it, missed reports are
// skipped rather than sent late.
constexpr uint64 kMaxReportBurst = 256;

// Turns a frame into wire bytes through the protocol's request builder, passing the payload as
// pointer and length, so any Opera value goes out as given.
std::vector<uint8> EncodeFrame(const SSimFrame& frame)
{
    return BuildFrameBytes(MakeProtocolRequest(frame.eCmd, frame.SubCmd, frame.Opera, frame.GroupId,
                                               frame.MotorId, frame.SeqID, frame.Payload.data(),
                                               static_cast<uint32>(frame.Payload.size())));
}

// A finger request goes to the hand's motor id with a sub-command in the finger range and carries
// at least one byte; that first byte names the finger. The emptiness check also keeps Payload[0]
// in AnswerGeneric in range.
bool IsFingerRequest(const SSimFrame& request)
{
    return request.MotorId == ZtRobotDevicePayload::kHandMotorId &&
           request.SubCmd >= ZtRobotCommands::kFirstFingerSubCmd &&
           request.SubCmd <= ZtRobotCommands::kLastFingerSubCmd && !request.Payload.empty();
}

} // namespace

// Shared through shared_ptr by the accept thread, its reader and its writer. The socket stays open
// until both threads are joined (ReapFinishedConnections or Stop), so no thread ever uses a closed
// descriptor.
struct ControllerSimulator::Connection
{
    explicit Connection(int fd) : socket(fd) {}

    const int socket;
    // Once set, LiveConnections skips the connection, both loops end, and EnqueueWhenRoom and
    // SendNow refuse it.
    std::atomic<bool> closing{false};
    // Nothing more is queued for it (a stalled frame was its last).
    std::atomic<bool> silent{false};
    // The reader and the writer each add one as their last step, so 2 means both can be joined
    // without waiting.
    std::atomic<int> threadsDone{0};
    std::thread reader;
    std::thread writer;

    // Guards queue, queuedBytes and sending; queueWake wakes the writer.
    std::mutex queueMutex;
    std::condition_variable queueWake;
    // The key is the time a frame falls due. A multimap inserts an equal key after the existing
    // ones, so frames due at the same instant go out in the order they were queued.
    std::multimap<Clock::time_point, std::vector<uint8>> queue; // equal times keep their order
    // The sum of the queued frames' sizes; Enqueue keeps it within kMaxQueuedBytes, and the writer
    // subtracts a frame's size when it takes the frame.
    size_t queuedBytes = 0;
    // A thread is writing to the socket (the writer, or a reader answering at once): the
    // other waits, so frames never interleave and keep their order.
    bool sending = false;
    // Serving one request at a time: when the last response served is due.
    Clock::time_point servedUntil{};
};

// The listener starts invalid, so Stop's close on an unstarted simulator gets no real socket.
ControllerSimulator::ControllerSimulator() : m_listener(ZtPlatform::kInvalidSocket)
{}

ControllerSimulator::~ControllerSimulator()
{
    Stop();
}

// A second Start while running returns true without binding again. m_port takes the port actually
// bound, so port 0 yields a free port that Port() reports, and AcceptLoop reopens that same port
// after a refusal.
bool ControllerSimulator::Start(uint16 port)
{
    if (m_running.load())
        return true;
    uint16 bound = 0;
    const int listener = ZtPlatform::TcpListenLoopback(port, &bound);
    if (listener == ZtPlatform::kInvalidSocket)
        return false;
    m_port = bound;
    m_listener.store(listener);
    m_running.store(true);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The exchange lets only the first caller through, so the destructor's call after an explicit Stop
// does nothing. Reports stop first, so they queue nothing more while connections close.
void ControllerSimulator::Stop()
{
    if (!m_running.exchange(false))
        return;
    StopReports();
    {
        // Under the lock: the accept thread closes the listener only while holding it.
        std::lock_guard<std::mutex> lock(m_refuseMutex);
        ZtPlatform::ShutdownSocket(m_listener.load());
        m_refuseChanged.notify_all();
    }
    // Once the accept thread has ended, no connection can be added after the swap below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The exchange leaves the member invalid, so the listener is closed exactly once.
    ZtPlatform::CloseSocket(m_listener.exchange(ZtPlatform::kInvalidSocket));

    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_connectionsMutex);
        connections.swap(m_connections);
    }
    // StopConnection shuts the socket down, which ends the reader's wait and wakes the writer;
    // both are joined before the socket is closed.
    for (const std::shared_ptr<Connection>& connection : connections) {
        StopConnection(connection);
        connection->reader.join();
        connection->writer.join();
        ZtPlatform::CloseSocket(connection->socket);
    }
}

void ControllerSimulator::SetRequestHandler(ISimRequestHandler* handler)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_handler = handler;
}

void ControllerSimulator::SetProtocolLevel(uint32 level)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_protocolLevel = level;
}

void ControllerSimulator::SetVersionText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // Keeps at most 63 bytes, so the 64-byte field AnswerGeneric fills always ends in at least one
    // zero byte.
    m_versionText = text.substr(0, kVersionTextLength - 1);
}

void ControllerSimulator::SetResponseDelay(uint32 ms)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_responseDelayMs = ms;
}

void ControllerSimulator::SetSubCmdDelay(uint16 subCmd, uint32 ms)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // A zero removes the entry, so the general delay applies to this sub-command again.
    if (ms == 0)
        m_subCmdDelayMs.erase(subCmd);
    else
        m_subCmdDelayMs[subCmd] = ms;
}

void ControllerSimulator::SetWorkingInterval(uint32 ms)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_workingIntervalMs = ms;
}

void ControllerSimulator::SetNeverAnswer(uint16 subCmd, bool never)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // False is stored rather than erased; HandleFrame checks the stored value.
    m_neverAnswer[subCmd] = never;
}

void ControllerSimulator::AnswerWrongSubCmdOnce()
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_wrongSubCmdOnce = true;
}

void ControllerSimulator::SetRawResponse(uint16 subCmd, const std::vector<uint8>& payload)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_rawResponses[subCmd] = payload;
}

void ControllerSimulator::ClearRawResponse(uint16 subCmd)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_rawResponses.erase(subCmd);
}

void ControllerSimulator::InjectGarbageBeforeNextFrame(const std::vector<uint8>& bytes)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // Appends, so several injections pile up until the writer takes them all before its next
    // frame.
    m_garbage.insert(m_garbage.end(), bytes.begin(), bytes.end());
}

void ControllerSimulator::SetSplitWrites(bool split)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_splitWrites = split;
}

void ControllerSimulator::CloseConnections()
{
    // Only marks the connections closing and shuts them down; the accept thread joins and closes
    // them on a later pass.
    for (const std::shared_ptr<Connection>& connection : LiveConnections())
        StopConnection(connection);
}

void ControllerSimulator::CloseAfterRequests(uint32 n)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_closeAfterRequests = n;
}

void ControllerSimulator::RefuseConnectionsFor(uint32 ms)
{
    // This is a handshake with AcceptLoop. It sets the deadline, clears m_listenerClosed, shuts
    // the listener down to end TcpAccept's wait, then sleeps until the accept thread reports the
    // listener closed, or the simulator stops.
    std::unique_lock<std::mutex> lock(m_refuseMutex);
    m_refuseUntil = Clock::now() + std::chrono::milliseconds(ms);
    m_listenerClosed = false;
    // Wakes the accept thread at once, and returns only once the port has stopped
    // listening, so the caller's next connect attempt is refused for sure.
    ZtPlatform::ShutdownSocket(m_listener.load());
    m_refuseChanged.notify_all();
    m_refuseChanged.wait(lock, [this] { return m_listenerClosed || !m_running.load(); });
}

void ControllerSimulator::AcceptAndCloseFor(uint32 ms)
{
    {
        std::lock_guard<std::mutex> lock(m_refuseMutex);
        // The deadline is set before open connections are closed, so a client that reconnects at
        // once is already accepted and closed.
        m_acceptAndCloseUntil = Clock::now() + std::chrono::milliseconds(ms);
    }
    CloseConnections();
}

void ControllerSimulator::RestartAfterRequests(uint32 n, uint32 downMs)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_restartAfterRequests = n;
    m_restartDownMs = downMs;
}

void ControllerSimulator::SetStrayBeginMarker(bool stray)
{
    // Passing false sets an empty prefix, which also clears any prefix set through SetStrayPrefix.
    SetStrayPrefix(stray ? std::vector<uint8>(ZtRobotProtocol::kBeginMark,
                                              ZtRobotProtocol::kBeginMark + ZtRobotProtocol::kMarkLength)
                         : std::vector<uint8>());
}

void ControllerSimulator::SetStrayPrefix(const std::vector<uint8>& bytes)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_strayPrefix = bytes;
}

void ControllerSimulator::SetMidFramePause(uint32 ms)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_midFramePauseMs = ms;
}

void ControllerSimulator::SetServeOneAtATime(bool oneAtATime)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_oneAtATime = oneAtATime;
}

void ControllerSimulator::SetSlowLargeFrames(uint32 bytesPerSecond, uint32 minimumBytes)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_slowBytesPerSecond = bytesPerSecond;
    m_slowMinimumBytes = minimumBytes;
}

void ControllerSimulator::SetFalseHeadBeforeAnswers(ESimFalseHead kind, uint32 count)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_falseHead = kind;
    m_falseHeadCount = count;
}

void ControllerSimulator::StallAfterRequests(uint32 n)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_stallAfterRequests = n;
}

void ControllerSimulator::GarbleResponses(uint16 subCmd, uint32 count)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (count == 0)
        m_garbledResponses.erase(subCmd);
    else
        m_garbledResponses[subCmd] = count;
}

void ControllerSimulator::SendFrame(const SSimFrame& frame)
{
    EnqueueAll(EncodeFrame(frame));
}

void ControllerSimulator::SendRaw(const std::vector<uint8>& bytes)
{
    EnqueueAll(bytes);
}

uint32 ControllerSimulator::SendFramesOfSizes(const SSimFrame& prototype,
                                              const std::vector<uint32>& payloadSizes, uint32 timeoutMs)
{
    // Each payload is filled with one byte, the count of frames that have so far reached every
    // connection (modulo 256). For example, after 300 such frames the next is filled with 44.
    uint32 sent = 0;
    SSimFrame frame = prototype;
    for (uint32 size : payloadSizes) {
        frame.Payload.assign(size, uint8(sent));
        std::vector<uint8> bytes = EncodeFrame(frame);
        // Asks to free the raw payload before waiting, so a large frame is held mainly in its
        // encoded form.
        frame.Payload.clear();
        frame.Payload.shrink_to_fit();
        bool all = true;
        // Each connection waits on its own, up to timeoutMs. The call sits before `&& all`, so the
        // connections after one that failed still get the frame.
        for (const std::shared_ptr<Connection>& connection : LiveConnections())
            all = EnqueueWhenRoom(connection, bytes, timeoutMs) && all;
        // A frame counts only when every live connection took it; with no connections `all` stays
        // true, so every size counts.
        sent += all ? 1 : 0;
    }
    return sent;
}

void ControllerSimulator::StartReports(const SSimFrame& report, uint32 rateHz)
{
    // Only one report thread exists at a time. A rate of 0 leaves reports stopped, and the
    // constructor of the lambda below never sees a zero rate.
    StopReports();
    if (rateHz == 0)
        return;
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_reportStop = false;
    m_reportThread = std::thread([this, report, rateHz] { ReportLoop(report, rateHz); });
}

void ControllerSimulator::StopReports()
{
    // The thread is taken out under the lock and joined outside it, because ReportLoop needs
    // m_reportMutex to see the stop flag. This also works when no thread is running.
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_reportStop = true;
        m_reportWake.notify_all();
        thread.swap(m_reportThread);
    }
    if (thread.joinable())
        thread.join();
}

void ControllerSimulator::ReportLoop(SSimFrame report, uint32 rateHz)
{
    // Reports always go out as one-way frames, whatever Opera the prototype carried.
    report.Opera = ZT_OPERA_NOTIFY;
    const std::vector<uint8> bytes = EncodeFrame(report);
    // For example, 1000 Hz gives a period of 1,000,000 ns.
    const auto period = std::chrono::nanoseconds(1000000000LL / rateHz);
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(m_reportMutex);
    while (!m_reportStop) {
        // True only when StopReports set the flag; on a time-out the due reports are sent.
        if (m_reportWake.wait_until(lock, next, [this] { return m_reportStop; }))
            break;
        lock.unlock();
        // Every report due by now goes out, in one write; at high rates a wake-up per
        // report would cap the rate far below what was asked for.
        const auto now = Clock::now();
        // For example, at 1000 Hz a wake-up due at t0 that runs at t0+3.5 ms counts reports due at
        // t0, t0+1, t0+2 and t0+3. That makes due 4, with next at t0+4.
        uint64 due = 1;
        next += period;
        while (next <= now && due < kMaxReportBurst) {
            next += period;
            ++due;
        }
        // Reached only when the burst cap stopped the count with reports still due; those are
        // dropped.
        if (next <= now)
            next = now + period; // after a long stall, go on at the rate
        std::vector<uint8> burst;
        burst.reserve(bytes.size() * due);
        for (uint64 i = 0; i < due; ++i)
            burst.insert(burst.end(), bytes.begin(), bytes.end());
        // The burst counts as `due` reports once any connection took it; a burst every queue
        // refused is not counted.
        if (EnqueueAll(burst) > 0)
            m_reportsSent.fetch_add(due);
        lock.lock();
    }
}

std::vector<SSimFrame> ControllerSimulator::ReceivedFrames()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return std::vector<SSimFrame>(m_frameLog.begin(), m_frameLog.end());
}

void ControllerSimulator::ClearReceivedFrames()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_frameLog.clear();
}

// Lowering the limit drops the oldest entries at once.
void ControllerSimulator::SetFrameLogLimit(size_t limit)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_frameLogLimit = limit;
    while (m_frameLog.size() > m_frameLogLimit)
        m_frameLog.pop_front();
}

uint64 ControllerSimulator::FramesReceived()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_framesReceived;
}

bool ControllerSimulator::WaitForFramesReceived(uint64 count, uint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_logMutex);
    // m_framesChanged is notified both by HandleFrame and by AcceptLoop's connection count, so
    // this wait also wakes on new connections and re-checks its own predicate.
    return m_framesChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_framesReceived >= count; });
}

uint32 ControllerSimulator::ConnectionsAccepted()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_connectionsAccepted;
}

uint32 ControllerSimulator::OpenConnections()
{
    // Counts connections not yet marked closing; those closing but not yet reaped are left out.
    return static_cast<uint32>(LiveConnections().size());
}

bool ControllerSimulator::WaitForConnectionsAccepted(uint32 count, uint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_logMutex);
    return m_framesChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_connectionsAccepted >= count; });
}

bool ControllerSimulator::GetStoredValue(uint8 group, uint8 motor, uint8 finger, uint16 subCmd,
                                         std::vector<uint8>* value)
{
    // Shares m_settingsMutex with AnswerGeneric, so a value a request just wrote is seen here. A
    // null value only tests whether a value is stored.
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    auto found = m_store.find(StoreKey(group, motor, finger, subCmd));
    if (found == m_store.end())
        return false;
    if (value != nullptr)
        *value = found->second;
    return true;
}

void ControllerSimulator::SetStoredValue(uint8 group, uint8 motor, uint8 finger, uint16 subCmd,
                                         const std::vector<uint8>& value)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_store[StoreKey(group, motor, finger, subCmd)] = value;
}

// --- Connections --------------------------------------------------------------------

void ControllerSimulator::AcceptLoop()
{
    // Each pass honours a refusal window first, reopens the listener when it is closed, reaps
    // finished connections, and then waits up to kPollMs for a client.
    while (m_running.load()) {
        {
            std::unique_lock<std::mutex> lock(m_refuseMutex);
            // While refusing, the listener is closed, so connection attempts fail. The closed
            // state is signalled to RefuseConnectionsFor, and the thread sleeps until the
            // deadline. The continue re-reads the deadline, which a later RefuseConnectionsFor may
            // have moved.
            if (Clock::now() < m_refuseUntil) {
                ZtPlatform::CloseSocket(m_listener.exchange(ZtPlatform::kInvalidSocket));
                m_listenerClosed = true;
                m_refuseChanged.notify_all();
                m_refuseChanged.wait_until(lock, m_refuseUntil, [this] { return !m_running.load(); });
                continue;
            }
        }
        if (m_listener.load() == ZtPlatform::kInvalidSocket) {
            // The listener is reopened on the same port; if that fails, it is retried every 10 ms
            // until the simulator stops.
            const int listener = ZtPlatform::TcpListenLoopback(m_port, nullptr);
            if (listener == ZtPlatform::kInvalidSocket) {
                std::unique_lock<std::mutex> lock(m_refuseMutex);
                m_refuseChanged.wait_for(lock, std::chrono::milliseconds(10),
                                         [this] { return !m_running.load(); });
                continue;
            }
            m_listener.store(listener);
        }
        ReapFinishedConnections();
        // An invalid result means a time-out or a shut-down listener; the loop then re-checks
        // m_running and the refusal window.
        const int fd = ZtPlatform::TcpAccept(m_listener.load(), kPollMs);
        if (fd == ZtPlatform::kInvalidSocket)
            continue;
        bool closeAtOnce;
        {
            std::lock_guard<std::mutex> lock(m_refuseMutex);
            // Inside the accept-and-close window the socket is accepted and closed again without a
            // Connection, but it still counts as accepted below.
            closeAtOnce = Clock::now() < m_acceptAndCloseUntil;
        }
        std::shared_ptr<Connection> connection;
        if (!closeAtOnce) {
            connection = std::make_shared<Connection>(fd);
            std::lock_guard<std::mutex> lock(m_connectionsMutex);
            m_connections.push_back(connection);
        }
        // Counted once it is among the open connections (so whoever waited for the count can
        // send to it or close it) and before it is served (so a client that has had an answer
        // always sees its connection counted).
        {
            std::lock_guard<std::mutex> lock(m_logMutex);
            ++m_connectionsAccepted;
            m_framesChanged.notify_all();
        }
        if (closeAtOnce) {
            ZtPlatform::CloseSocket(fd);
            continue;
        }
        // Each lambda holds the shared_ptr, which keeps the Connection alive as long as its
        // threads run.
        connection->reader = std::thread([this, connection] { ReaderLoop(connection); });
        connection->writer = std::thread([this, connection] { WriterLoop(connection); });
    }
}

std::vector<std::shared_ptr<ControllerSimulator::Connection>> ControllerSimulator::LiveConnections()
{
    // Returns a copy, so callers can queue to or stop connections without holding
    // m_connectionsMutex.
    std::vector<std::shared_ptr<Connection>> live;
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    for (const std::shared_ptr<Connection>& connection : m_connections) {
        if (!connection->closing.load())
            live.push_back(connection);
    }
    return live;
}

void ControllerSimulator::ReapFinishedConnections()
{
    std::vector<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(m_connectionsMutex);
        // Moves the connections whose reader and writer have both finished to the end. Their joins
        // happen after the lock is released and return at once.
        auto end =
            std::partition(m_connections.begin(), m_connections.end(),
                           [](const std::shared_ptr<Connection>& c) { return c->threadsDone.load() < 2; });
        finished.assign(end, m_connections.end());
        m_connections.erase(end, m_connections.end());
    }
    for (const std::shared_ptr<Connection>& connection : finished) {
        connection->reader.join();
        connection->writer.join();
        ZtPlatform::CloseSocket(connection->socket);
    }
}

void ControllerSimulator::StopConnection(const std::shared_ptr<Connection>& connection)
{
    // Shutting the socket down ends the reader's receive. Notifying under queueMutex wakes the
    // writer and any EnqueueWhenRoom waiter, and none can miss it between testing `closing` and
    // starting to wait. The socket itself is closed only after the joins.
    connection->closing.store(true);
    ZtPlatform::ShutdownSocket(connection->socket);
    std::lock_guard<std::mutex> lock(connection->queueMutex);
    connection->queueWake.notify_all();
}

bool ControllerSimulator::Enqueue(const std::shared_ptr<Connection>& connection, std::vector<uint8> bytes,
                                  uint32 delayMs)
{
    std::lock_guard<std::mutex> lock(connection->queueMutex);
    // Bytes are refused once the stalled frame made the connection silent, or when they would push
    // the queue past 64 MiB; the caller just gets false.
    if (connection->silent.load() || connection->queuedBytes + bytes.size() > kMaxQueuedBytes)
        return false;
    connection->queuedBytes += bytes.size();
    // The entry falls due delayMs from now. The writer is woken even when the entry is not yet
    // due, so it can shorten its wait for an earlier entry.
    connection->queue.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(bytes));
    connection->queueWake.notify_all();
    return true;
}

bool ControllerSimulator::EnqueueWhenRoom(const std::shared_ptr<Connection>& connection,
                                          const std::vector<uint8>& bytes, uint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(connection->queueMutex);
    // A frame larger than the whole queue limit goes out once the queue is empty.
    const size_t room = std::max(kMaxQueuedBytes, bytes.size());
    connection->queueWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return connection->closing.load() || connection->queuedBytes + bytes.size() <= room;
    });
    // The conditions are checked again after the wait, because it may have ended on the time-out
    // or because the connection closed.
    if (connection->closing.load() || connection->silent.load() ||
        connection->queuedBytes + bytes.size() > room)
        return false;
    connection->queuedBytes += bytes.size();
    // Queued to go out now, behind anything already due.
    connection->queue.emplace(Clock::now(), bytes);
    connection->queueWake.notify_all();
    return true;
}

size_t ControllerSimulator::EnqueueAll(const std::vector<uint8>& bytes)
{
    size_t taken = 0;
    for (const std::shared_ptr<Connection>& connection : LiveConnections())
        taken += Enqueue(connection, bytes, 0) ? 1 : 0;
    return taken;
}

void ControllerSimulator::WriterLoop(const std::shared_ptr<Connection>& connection)
{
    // The writer holds queueMutex except while it writes. It idles while the queue is empty or
    // while SendNow is writing; SendNow wakes it when frames are waiting.
    std::unique_lock<std::mutex> lock(connection->queueMutex);
    while (!connection->closing.load()) {
        if (connection->queue.empty() || connection->sending) {
            connection->queueWake.wait(lock);
            continue;
        }
        auto first = connection->queue.begin();
        // When the earliest entry is not yet due, the writer sleeps until then or until a new
        // entry or a close wakes it.
        if (first->first > Clock::now()) {
            connection->queueWake.wait_until(lock, first->first);
            continue;
        }
        // The frame is taken off the queue and `sending` is set before unlocking, so SendNow
        // cannot write in between and the order on the wire matches the queue.
        std::vector<uint8> bytes = std::move(first->second);
        connection->queue.erase(first);
        connection->queuedBytes -= bytes.size();
        connection->sending = true;
        connection->queueWake.notify_all(); // a sender waiting for room
        lock.unlock();

        std::vector<uint8> garbage;
        bool split;
        uint32 pauseMs;
        uint32 slowRate = 0;
        {
            // Injected garbage is swapped out and so is used by exactly one frame; the stray
            // prefix is added to every frame, behind any garbage.
            std::lock_guard<std::mutex> settings(m_settingsMutex);
            garbage.swap(m_garbage);
            split = m_splitWrites;
            pauseMs = m_midFramePauseMs;
            if (m_slowBytesPerSecond != 0 && bytes.size() >= m_slowMinimumBytes)
                slowRate = m_slowBytesPerSecond;
            garbage.insert(garbage.end(), m_strayPrefix.begin(), m_strayPrefix.end());
        }
        // Garbage and prefix go out first; if that write fails, each branch below skips the frame.
        bool ok = garbage.empty() || ZtPlatform::SendAll(connection->socket, garbage.data(),
                                                         static_cast<uint32>(garbage.size()), kSendWaitMs);
        // The shaping modes exclude each other in this order: slow rate, then split writes, then
        // the mid-frame pause. For example, 20,000 bytes per second makes 1000-byte slices 50 ms
        // apart, so a 5000-byte frame takes about 250 ms. Rates below 20 send one byte per slice.
        if (slowRate != 0) {
            constexpr uint32 kSlicesPerSecond = 20;
            const size_t slice = std::max<size_t>(1, slowRate / kSlicesPerSecond);
            for (size_t offset = 0; ok && offset < bytes.size(); offset += slice) {
                const size_t length = std::min(slice, bytes.size() - offset);
                ok = ZtPlatform::SendAll(connection->socket, bytes.data() + offset,
                                         static_cast<uint32>(length), kSendWaitMs);
                // Closing wakes the wait, so a stopping simulator is not held up.
                std::unique_lock<std::mutex> pause(connection->queueMutex);
                // Returns true only when the connection is closing, which ends the frame early;
                // the wait also follows the last slice.
                if (connection->queueWake.wait_for(pause, std::chrono::milliseconds(1000 / kSlicesPerSecond),
                                                   [&] { return connection->closing.load(); }))
                    ok = false;
            }
        } else if (split) {
            for (size_t i = 0; ok && i < bytes.size(); ++i)
                ok = ZtPlatform::SendAll(connection->socket, &bytes[i], 1, kSendWaitMs);
        } else if (ok && pauseMs != 0 && bytes.size() > ZtRobotProtocol::kHeadLength) {
            const size_t first =
                ZtRobotProtocol::kHeadLength + (bytes.size() - ZtRobotProtocol::kHeadLength) / 2;
            ok = ZtPlatform::SendAll(connection->socket, bytes.data(), static_cast<uint32>(first),
                                     kSendWaitMs);
            // Closing wakes the pause, so a stopping simulator is not held up.
            if (ok) {
                std::unique_lock<std::mutex> pause(connection->queueMutex);
                connection->queueWake.wait_for(pause, std::chrono::milliseconds(pauseMs),
                                               [&] { return connection->closing.load(); });
            }
            ok = ok && ZtPlatform::SendAll(connection->socket, bytes.data() + first,
                                           static_cast<uint32>(bytes.size() - first), kSendWaitMs);
        } else if (ok) {
            ok = ZtPlatform::SendAll(connection->socket, bytes.data(), static_cast<uint32>(bytes.size()),
                                     kSendWaitMs);
        }
        // A failed write marks the connection closing and shuts it down, which ends the reader as
        // well.
        if (!ok) {
            connection->closing.store(true);
            ZtPlatform::ShutdownSocket(connection->socket);
        }
        // `sending` is cleared under the lock, so a waiting SendNow or the next loop pass sees it
        // consistently.
        lock.lock();
        connection->sending = false;
    }
    lock.unlock();
    connection->threadsDone.fetch_add(1);
}

void ControllerSimulator::ReaderLoop(const std::shared_ptr<Connection>& connection)
{
    // Bytes collect here across reads; each pass parses every complete frame and keeps any partial
    // tail for the next read.
    std::vector<uint8> buffer;
    std::vector<uint8> chunk(kReadChunk);
    while (!connection->closing.load()) {
        // Whatever closes a connection shuts its socket down, which ends this wait.
        const int received = ZtPlatform::ReceiveWaiting(connection->socket, chunk.data(), kReadChunk);
        // Zero or less means the peer closed, an error occurred, or the socket was shut down.
        if (received <= 0)
            break;
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + received);

        size_t offset = 0;
        bool broken = false;
        // A full head is needed before the length field can be read.
        while (!broken && buffer.size() - offset >= ZtRobotProtocol::kHeadLength) {
            const uint8* head = buffer.data() + offset;
            if (std::memcmp(head, ZtRobotProtocol::kBeginMark, ZtRobotProtocol::kMarkLength) != 0) {
                ++offset; // resynchronise byte by byte
                continue;
            }
            const uint32 dataLength = ZtRobotByteOrder::GetU32(head + ZtRobotProtocol::kLengthOffset);
            // A length above the protocol maximum ends the connection instead of scanning past it.
            if (dataLength > ZtRobotProtocol::kMaxPayloadLength) {
                broken = true;
                break;
            }
            const uint32 total = dataLength + ZtRobotProtocol::kFrameOverhead;
            // The frame is not complete yet; the offset stays at its begin marker until more bytes
            // arrive.
            if (buffer.size() - offset < total)
                break;
            SZtRobotProtocolFrame parsed{};
            // A head that fails to parse is skipped one byte at a time, like any other byte that
            // is not a begin marker.
            if (!ParseFrame(head, total, &parsed)) {
                ++offset;
                continue;
            }
            SSimFrame frame;
            frame.eCmd = parsed.eCmd;
            frame.SubCmd = parsed.SubCmd;
            frame.Opera = parsed.Opera;
            frame.GroupId = parsed.GroupId;
            frame.MotorId = parsed.MotorId;
            frame.SeqID = parsed.SeqID;
            frame.Payload.assign(parsed.Data, parsed.Data + parsed.DataLen);
            offset += total;
            // The handler runs on this thread, so the next frame of the same connection waits
            // until it returns.
            HandleFrame(connection, std::move(frame));
        }
        // Consumed bytes are removed once per read, not once per frame.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        if (broken)
            break;
    }
    // Closes the connection whatever ended the loop; the accept thread reaps it once the writer
    // has also finished.
    StopConnection(connection);
    connection->threadsDone.fetch_add(1);
}

void ControllerSimulator::HandleFrame(const std::shared_ptr<Connection>& connection, SSimFrame frame)
{
    {
        // Every frame is counted and logged first, whatever its Opera and whatever faults follow.
        std::lock_guard<std::mutex> lock(m_logMutex);
        // A limit of 0 keeps no log but still counts the frame.
        if (m_frameLogLimit > 0) {
            m_frameLog.push_back(frame);
            while (m_frameLog.size() > m_frameLogLimit)
                m_frameLog.pop_front();
        }
        ++m_framesReceived;
        m_framesChanged.notify_all();
    }

    ISimRequestHandler* handler;
    {
        // The handler pointer is read under the lock and called without it, so the handler may
        // call the simulator's setters.
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        handler = m_handler;
    }
    // One-way frames go only to the handler and get no answer; frames with any Opera other than
    // request or notify are just logged.
    if (frame.Opera == ZT_OPERA_NOTIFY) {
        if (handler != nullptr)
            handler->HandleNotify(frame);
        return;
    }
    if (frame.Opera != ZT_OPERA_REQUEST)
        return;

    // The countdowns tick once per request on any connection and fire on the request that brings
    // them to zero, which turns them off. When a close or a stall fires on the same request, the
    // return skips the restart recorded above.
    uint32 restartMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (m_restartAfterRequests > 0 && --m_restartAfterRequests == 0)
            restartMs = m_restartDownMs;
        if (m_closeAfterRequests > 0 && --m_closeAfterRequests == 0) {
            // StopConnection takes only the connection's queueMutex, so calling it here under
            // m_settingsMutex is fine.
            StopConnection(connection);
            return;
        }
        if (m_stallAfterRequests > 0 && --m_stallAfterRequests == 0) {
            // The stall sends a response head whose length field claims the largest payload,
            // followed by kStalledFrameBytes fill bytes. Marking the connection silent afterwards
            // lets nothing else follow, so the client waits for a body that never completes.
            std::vector<uint8> head = BuildFrameBytes(MakeProtocolRequest(
                frame.eCmd, frame.SubCmd, ZT_OPERA_RESPONSE, frame.GroupId, frame.MotorId, frame.SeqID));
            head.resize(ZtRobotProtocol::kHeadLength);
            ZtRobotByteOrder::PutU32(head.data() + ZtRobotProtocol::kLengthOffset,
                                     ZtRobotProtocol::kMaxPayloadLength);
            head.resize(head.size() + kStalledFrameBytes, 0x5A);
            Enqueue(connection, std::move(head), 0);
            connection->silent.store(true);
            return;
        }
        // A never-answered request is still logged and counted.
        auto never = m_neverAnswer.find(frame.SubCmd);
        if (never != m_neverAnswer.end() && never->second)
            return;
    }
    // The restart runs after m_settingsMutex is released, since AcceptAndCloseFor takes
    // m_refuseMutex and closes every connection; the triggering request stays unanswered.
    if (restartMs > 0) {
        AcceptAndCloseFor(restartMs);
        return;
    }

    SSimReply reply;
    ESimHandling handling = ESimHandling::NotHandled;
    // The handler sees the request before the raw-response check below, so it still acts on it; if
    // it returns NotHandled, AnswerGeneric overwrites the reply.
    if (handler != nullptr)
        handling = handler->HandleRequest(frame, &reply);
    if (handling == ESimHandling::NoReply)
        return;

    std::vector<uint8> payload;
    uint32 delayMs;
    uint32 workingMs;
    bool oneAtATime = false;
    ESimFalseHead falseHead = ESimFalseHead::None;
    uint16 answeredSubCmd = frame.SubCmd;
    bool raw = false;
    bool garble = false;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        auto rawResponse = m_rawResponses.find(frame.SubCmd);
        // A raw response replaces the payload whole. The handler's reply is then ignored, and
        // AnswerGeneric is skipped, so a write under this sub-command is not stored.
        if (rawResponse != m_rawResponses.end()) {
            payload = rawResponse->second;
            raw = true;
        }
        auto subDelay = m_subCmdDelayMs.find(frame.SubCmd);
        // A sub-command's own delay wins over the general one, even when it is shorter.
        delayMs = subDelay != m_subCmdDelayMs.end() ? subDelay->second : m_responseDelayMs;
        oneAtATime = m_oneAtATime;
        workingMs = m_workingIntervalMs;
        if (m_wrongSubCmdOnce) {
            m_wrongSubCmdOnce = false;
            answeredSubCmd = static_cast<uint16>(frame.SubCmd + 1);
        }
        falseHead = m_falseHead;
        // With a count of n, the false head goes before n responses and is then turned off; a
        // count of 0 leaves it on.
        if (m_falseHead != ESimFalseHead::None && m_falseHeadCount > 0 && --m_falseHeadCount == 0)
            m_falseHead = ESimFalseHead::None;
        auto garbled = m_garbledResponses.find(frame.SubCmd);
        if (garbled != m_garbledResponses.end()) {
            garble = true;
            // The garble count falls by one for each response to the sub-command; the entry is
            // removed when it reaches zero.
            if (--garbled->second == 0)
                m_garbledResponses.erase(garbled);
        }
    }
    if (!raw) {
        if (handling == ESimHandling::NotHandled)
            AnswerGeneric(frame, &reply);
        // The payload is the 32-bit result code followed by the reply data.
        payload.resize(ZtRobotProtocol::kResultCodeLength);
        ZtRobotByteOrder::PutI32(payload.data(), reply.Result);
        payload.insert(payload.end(), reply.Data.begin(), reply.Data.end());
    }
    // Garbling keeps the result code and the first 8 data bytes and applies to raw responses too;
    // shorter payloads go out unchanged.
    if (garble && payload.size() > ZtRobotProtocol::kResultCodeLength + kGarbledDataLength)
        payload.resize(ZtRobotProtocol::kResultCodeLength + kGarbledDataLength);

    // For example, with a 100 ms delay, request A at t=0 is due at 100 ms. Request B at t=10
    // starts at 100 and is due at 200, so its delay becomes 190. Responses with no delay neither
    // wait nor move servedUntil.
    if (oneAtATime && delayMs > 0) {
        // Served after whatever is being served now.
        std::lock_guard<std::mutex> lock(connection->queueMutex);
        const Clock::time_point now = Clock::now();
        const Clock::time_point start = connection->servedUntil > now ? connection->servedUntil : now;
        connection->servedUntil = start + std::chrono::milliseconds(delayMs);
        delayMs = static_cast<uint32>(
            std::chrono::duration_cast<std::chrono::milliseconds>(connection->servedUntil - now).count());
    }
    if (workingMs > 0) {
        // Working frames are queued at once, each due at a multiple of the interval strictly
        // before the delay. For example, an interval of 100 ms and a delay of 250 ms give frames
        // at 100 and 200.
        for (uint32 at = workingMs; at < delayMs; at += workingMs)
            Enqueue(connection,
                    BuildFrameBytes(MakeProtocolRequest(frame.eCmd, frame.SubCmd, ZT_OPERA_WORKING,
                                                        frame.GroupId, frame.MotorId, frame.SeqID)),
                    at);
    }
    // The response copies the request's head fields, with Opera set to response and the
    // sub-command possibly one higher after AnswerWrongSubCmdOnce.
    std::vector<uint8> response = BuildFrameBytes(
        MakeProtocolRequest(frame.eCmd, answeredSubCmd, ZT_OPERA_RESPONSE, frame.GroupId, frame.MotorId,
                            frame.SeqID, payload.data(), static_cast<uint32>(payload.size())));
    if (falseHead != ESimFalseHead::None) {
        std::vector<uint8> head(response.begin(), response.begin() + ZtRobotProtocol::kHeadLength);
        // The false head is a copy of the answer's own head; the other-SeqID kind gets the
        // request's SeqID plus 1000.
        if (falseHead == ESimFalseHead::OtherSeqIdEndingWithAnswer)
            ZtRobotByteOrder::PutU32(head.data() + 12, frame.SeqID + 1000);
        // Its payload and end marker are the answer's bytes: the answer's whole frame less the
        // false frame's end marker, or the largest reply.
        ZtRobotByteOrder::PutU32(head.data() + ZtRobotProtocol::kLengthOffset,
                                 falseHead == ESimFalseHead::OwnHeadAnnouncing4MiB
                                     ? ZtRobotProtocol::kMaxReplyPayloadLength
                                     : static_cast<uint32>(response.size() - ZtRobotProtocol::kMarkLength));
        // Prepended to the same buffer, so the false head and the answer go out in one write.
        response.insert(response.begin(), head.begin(), head.end());
    }
    // An undelayed answer is written on this thread when nothing is queued; otherwise it is
    // queued, due now, behind what is already waiting.
    if (delayMs == 0 && SendNow(connection, response))
        return;
    Enqueue(connection, std::move(response), delayMs);
}

bool ControllerSimulator::SendNow(const std::shared_ptr<Connection>& connection,
                                  const std::vector<uint8>& bytes)
{
    {
        // Faults that shape what goes out are the writer's.
        std::lock_guard<std::mutex> settings(m_settingsMutex);
        // Any fault that shapes output sends the answer through the writer thread, which applies
        // it.
        if (!m_garbage.empty() || !m_strayPrefix.empty() || m_splitWrites || m_midFramePauseMs != 0)
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(connection->queueMutex);
        // Writing only when the queue is empty keeps the answer behind frames already waiting.
        // Setting `sending` under the lock keeps the writer out until the write ends.
        if (!connection->queue.empty() || connection->sending || connection->silent.load() ||
            connection->closing.load())
            return false;
        connection->sending = true;
    }
    // The write happens without any lock held, so queuing from other threads goes on meanwhile.
    const bool ok =
        ZtPlatform::SendAll(connection->socket, bytes.data(), static_cast<uint32>(bytes.size()), kSendWaitMs);
    bool writerHasWork;
    {
        std::lock_guard<std::mutex> lock(connection->queueMutex);
        connection->sending = false;
        writerHasWork = !connection->queue.empty();
    }
    // The writer is woken only when a frame queued meanwhile waits for it (or the link
    // failed): waking it after every answer cost a thread hop per request.
    if (!ok) {
        connection->closing.store(true);
        ZtPlatform::ShutdownSocket(connection->socket);
    }
    if (writerHasWork || !ok)
        connection->queueWake.notify_all();
    // A failed write still returns true: the connection is closing, so the caller does not queue
    // the answer again.
    return true;
}

bool ControllerSimulator::AnswerGeneric(const SSimFrame& request, SSimReply* reply)
{
    // AnswerGeneric returns true on every path; an eCmd other than GET or SET gets result 0 and no
    // data.
    reply->Result = 0;
    reply->Data.clear();
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (request.eCmd == ZT_CMD_GET && request.SubCmd == ZT_SUBCMD_CONTROLLER_INFO) {
        // The reply is 64 bytes of zero-padded version text followed by the 32-bit protocol level,
        // 68 bytes in all. It is checked before the store, so this sub-command is never stored or
        // read back.
        reply->Data.assign(kVersionTextLength + 4, 0);
        std::memcpy(reply->Data.data(), m_versionText.data(), m_versionText.size());
        ZtRobotByteOrder::PutU32(reply->Data.data() + kVersionTextLength, m_protocolLevel);
        return true;
    }
    const bool finger = IsFingerRequest(request);
    // The finger byte forms the key's third part only for finger requests; for anything else it is
    // 0, the key SetStoredValue uses with finger 0.
    const StoreKey key(request.GroupId, request.MotorId, finger ? request.Payload[0] : 0, request.SubCmd);
    if (request.eCmd == ZT_CMD_SET) {
        // A write replaces any earlier value and stores the payload without the finger byte. An
        // empty payload stores an empty value, which a later read answers with no data rather than
        // the default zeros.
        m_store[key].assign(request.Payload.begin() + (finger ? 1 : 0), request.Payload.end());
        return true;
    }
    if (request.eCmd == ZT_CMD_GET) {
        auto found = m_store.find(key);
        if (found != m_store.end())
            reply->Data = found->second;
        else
            reply->Data.assign(kDefaultValueLength, 0);
        return true;
    }
    return true;
}

} // namespace ZtRobotSim
