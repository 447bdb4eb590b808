#pragma once

// An in-process robot controller on 127.0.0.1 for tests, benchmarks and the demo: a real
// TCP server speaking the controller link's frames, with fault injection and a log of
// every frame it received.
//
// Behaviour: every request (Opera 1) gets exactly one response (Opera 2) copying SeqID,
// eCmd, SubCmd, GroupId and MotorId, whose payload is a 32-bit result code and the reply
// data. A request handler (the device model) may answer first; otherwise the generic
// behaviour applies: the controller information (eCmd 2, SubCmd 1001) answers a 64-byte
// version text and the protocol level; writes (eCmd 1) store their data per (group,
// motor, finger, sub-command) and answer 0; reads (eCmd 2) answer the stored value, or 4
// zero bytes when nothing was stored.
//
// Thread-safe: every public operation may be called from any thread, including from
// inside the request handler. Threads: one accept thread, per connection one reader
// (parses frames, calls the handler, and writes a plain answer itself when nothing else is
// queued) and one writer (sends delayed responses, working frames, reports and injected
// bytes in due order; the two never write at once), and one report thread while reports
// run.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ZtRobotSim {

// One frame as it travelled: the head fields and the payload bytes.
struct SSimFrame
{
    uint16 eCmd = 0;
    uint16 SubCmd = 0;
    uint16 Opera = 0;
    uint8 GroupId = 0;
    uint8 MotorId = 0;
    uint32 SeqID = 0;
    std::vector<uint8> Payload;
};

struct SSimReply
{
    int32 Result = 0;
    std::vector<uint8> Data; // behind the result code
};

// False frame heads a hostile line puts in front of an answer, in the same write.
enum class ESimFalseHead
{
    None,
    OtherSeqIdEndingWithAnswer, // a response head of another SeqID whose length ends where the answer ends
    OwnHeadEndingWithAnswer,    // the answer's own head, its length ending where the answer ends
    OwnHeadAnnouncing4MiB,      // the answer's own head announcing 4 MiB, the body never completing
};

enum class ESimHandling
{
    NotHandled, // the generic behaviour answers
    Reply,      // answer with the filled reply
    NoReply,    // send nothing (a unit that is restarting, ...)
};

// The hook the device model plugs in. Called on a connection's reader thread with no
// simulator lock held, one call at a time per connection; calls for different
// connections may overlap, so the model guards its own state. It may call any public
// operation of the simulator (send reports, drop connections, change faults).
class ISimRequestHandler
{
  public:
    virtual ~ISimRequestHandler() = default;
    // A request (Opera 1) from the host.
    virtual ESimHandling HandleRequest(const SSimFrame& request, SSimReply* reply) = 0;
    // A one-way frame (Opera 3) from the host, such as raw debug data.
    virtual void HandleNotify(const SSimFrame& frame) { (void)frame; }
};

class ControllerSimulator
{
  public:
    static constexpr uint32 kVersionTextLength = 64;
    static constexpr size_t kDefaultFrameLogLimit = 100000;
    static constexpr uint32 kGarbledDataLength = 8;
    // Payload bytes sent behind the head of a stalled frame.
    static constexpr uint32 kStalledFrameBytes = 100;

    ControllerSimulator();
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator&) = delete;
    ControllerSimulator& operator=(const ControllerSimulator&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). False when it cannot listen.
    bool Start(uint16 port = 0);
    // Closes every connection and stops every thread. Also done by the destructor.
    void Stop();
    uint16 Port() const { return m_port; }

    // The device model (not owned; null: generic behaviour only). Set it before clients
    // connect, or make sure it outlives the simulator's use of it.
    void SetRequestHandler(ISimRequestHandler* handler);

    // Controller information (protocol level 2 unless set).
    void SetProtocolLevel(uint32 level);
    void SetVersionText(const std::string& text);

    // --- Faults ---
    // Delays every response by ms.
    void SetResponseDelay(uint32 ms);
    // Delays the responses of one sub-command (overrides the general delay; 0 removes).
    void SetSubCmdDelay(uint16 subCmd, uint32 ms);
    // A controller that serves one request at a time: a delayed response is due its delay
    // after the previous response of the connection went out (or after its request, when
    // nothing is being served), so a request behind another waits for both.
    void SetServeOneAtATime(bool oneAtATime);
    // While a response is delayed, sends a working frame (Opera 4) every ms (0: none).
    void SetWorkingInterval(uint32 ms);
    // Never answers this sub-command.
    void SetNeverAnswer(uint16 subCmd, bool never);
    // The next response carries SubCmd + 1.
    void AnswerWrongSubCmdOnce();
    // The response payload of this sub-command, as is (no result code added): for short or
    // odd answers. An empty optional is expressed by ClearRawResponse.
    void SetRawResponse(uint16 subCmd, const std::vector<uint8>& payload);
    void ClearRawResponse(uint16 subCmd);
    // These bytes go out right before the next frame sent.
    void InjectGarbageBeforeNextFrame(const std::vector<uint8>& bytes);
    // Every frame is written one byte per send.
    void SetSplitWrites(bool split);
    // Closes every open connection now.
    void CloseConnections();
    // Closes the connection that brings the n-th request from now, without answering it.
    void CloseAfterRequests(uint32 n);
    // Connection attempts are refused (the port stops listening) for ms.
    void RefuseConnectionsFor(uint32 ms);
    // A restarting controller whose network is up before its application: for ms, every
    // connection is accepted and closed at once (open ones are closed now).
    void AcceptAndCloseFor(uint32 ms);
    // The n-th request from now, unanswered, starts a restart: every connection closes and
    // for downMs connections are accepted and closed (0: off).
    void RestartAfterRequests(uint32 n, uint32 downMs);
    // Every frame sent is preceded by a stray begin marker ("ZRCB").
    void SetStrayBeginMarker(bool stray);
    // Every frame sent is preceded by these bytes (empty: none), such as a begin marker
    // and a few bytes that read as the start of a head.
    void SetStrayPrefix(const std::vector<uint8>& bytes);
    // Every frame sent goes out in two writes ms apart (0: off): its head and half its
    // payload, then the rest, as when a segment is lost and sent again.
    void SetMidFramePause(uint32 ms);
    // Every frame of at least minimumBytes goes out at bytesPerSecond, in slices a twentieth of
    // a second apart (0 rate: off); frames behind it wait, as on a slow line.
    void SetSlowLargeFrames(uint32 bytesPerSecond, uint32 minimumBytes);
    // A false head of this kind in front of the next count responses (0: of every response),
    // written together with the response; ESimFalseHead::None: off.
    void SetFalseHeadBeforeAnswers(ESimFalseHead kind, uint32 count);
    // The connection that brings the n-th request from now gets, instead of its answer, the
    // head of a frame announcing the largest payload and a few of its bytes, then nothing
    // more: it stays open and silent (0: off).
    void StallAfterRequests(uint32 n);
    // The next count responses to subCmd keep their result code but lose all but the first
    // kGarbledDataLength bytes of their reply data (0 count: off).
    void GarbleResponses(uint16 subCmd, uint32 count);

    // --- Sending ---
    // A frame to every open connection (any Opera, e.g. a one-way report).
    void SendFrame(const SSimFrame& frame);
    // Raw bytes to every open connection.
    void SendRaw(const std::vector<uint8>& bytes);
    // One frame per size, each like prototype with a payload of that many bytes, to every
    // open connection, in order; waits while a connection's queue is full (a burst of large
    // frames), at most timeoutMs per frame. The number of frames that went out to all.
    uint32 SendFramesOfSizes(const SSimFrame& prototype, const std::vector<uint32>& payloadSizes,
                             uint32 timeoutMs);
    // One-way frames (Opera 3) to every connection at rateHz until StopReports.
    void StartReports(const SSimFrame& report, uint32 rateHz);
    void StopReports();
    // Reports queued for at least one connection (a client that stops reading makes its
    // queue fill up; what does not fit is dropped).
    uint64 ReportsSent() const { return m_reportsSent.load(); }

    // --- Observation ---
    // The frames received so far (at most the log limit, oldest dropped first).
    std::vector<SSimFrame> ReceivedFrames();
    void ClearReceivedFrames();
    // Caps the log (0: keep none, for long benchmarks).
    void SetFrameLogLimit(size_t limit);
    // Frames received since Start, whatever the log keeps.
    uint64 FramesReceived();
    // Waits until FramesReceived() >= count; false on time-out.
    bool WaitForFramesReceived(uint64 count, uint32 timeoutMs);
    // Connections accepted since Start / open now.
    uint32 ConnectionsAccepted();
    uint32 OpenConnections();
    bool WaitForConnectionsAccepted(uint32 count, uint32 timeoutMs);

    // The generic stored value per (group, motor, finger, sub-command); finger is 0 for
    // anything but a finger request. False when nothing is stored.
    bool GetStoredValue(uint8 group, uint8 motor, uint8 finger, uint16 subCmd, std::vector<uint8>* value);
    void SetStoredValue(uint8 group, uint8 motor, uint8 finger, uint16 subCmd,
                        const std::vector<uint8>& value);

  private:
    struct Connection;
    typedef std::tuple<uint8, uint8, uint8, uint16> StoreKey;

    void AcceptLoop();
    void ReaderLoop(const std::shared_ptr<Connection>& connection);
    void WriterLoop(const std::shared_ptr<Connection>& connection);
    void ReportLoop(SSimFrame report, uint32 rateHz);
    void HandleFrame(const std::shared_ptr<Connection>& connection, SSimFrame frame);
    bool AnswerGeneric(const SSimFrame& request, SSimReply* reply);
    // Writes an answer at once on the calling (reader) thread, when nothing is queued or
    // being written for the connection and no fault shapes the output; false otherwise
    // (then it is queued). Spares every plain answer a hand-off to the writer thread.
    bool SendNow(const std::shared_ptr<Connection>& connection, const std::vector<uint8>& bytes);
    // False when the connection's queue is full and the bytes were dropped.
    bool Enqueue(const std::shared_ptr<Connection>& connection, std::vector<uint8> bytes, uint32 delayMs);
    // Like Enqueue, but waits up to timeoutMs for room; false when none came or the
    // connection closed.
    bool EnqueueWhenRoom(const std::shared_ptr<Connection>& connection, const std::vector<uint8>& bytes,
                         uint32 timeoutMs);
    // The number of connections that took the bytes.
    size_t EnqueueAll(const std::vector<uint8>& bytes);
    std::vector<std::shared_ptr<Connection>> LiveConnections();
    void ReapFinishedConnections();
    void StopConnection(const std::shared_ptr<Connection>& connection);

    uint16 m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_listener;
    std::thread m_acceptThread;

    // Guards m_connections.
    std::mutex m_connectionsMutex;
    std::vector<std::shared_ptr<Connection>> m_connections;

    // Guards every setting below (faults, controller information, handler, store).
    std::mutex m_settingsMutex;
    ISimRequestHandler* m_handler = nullptr;
    uint32 m_protocolLevel = 2;
    std::string m_versionText = "ZtRobotControllerSim 1.0";
    uint32 m_responseDelayMs = 0;
    std::map<uint16, uint32> m_subCmdDelayMs;
    uint32 m_workingIntervalMs = 0;
    std::map<uint16, bool> m_neverAnswer;
    bool m_wrongSubCmdOnce = false;
    std::map<uint16, std::vector<uint8>> m_rawResponses;
    std::vector<uint8> m_garbage;
    bool m_splitWrites = false;
    uint32 m_closeAfterRequests = 0; // 0: off
    std::vector<uint8> m_strayPrefix;
    uint32 m_midFramePauseMs = 0;
    bool m_oneAtATime = false;
    ESimFalseHead m_falseHead = ESimFalseHead::None;
    uint32 m_falseHeadCount = 0;     // 0: every response
    uint32 m_slowBytesPerSecond = 0; // 0: off
    uint32 m_slowMinimumBytes = 0;
    uint32 m_stallAfterRequests = 0;   // 0: off
    uint32 m_restartAfterRequests = 0; // 0: off
    uint32 m_restartDownMs = 0;
    std::map<uint16, uint32> m_garbledResponses;
    std::map<StoreKey, std::vector<uint8>> m_store;

    // Refusing connections: written by RefuseConnectionsFor, acted on by the accept thread.
    std::mutex m_refuseMutex;
    std::condition_variable m_refuseChanged;
    std::chrono::steady_clock::time_point m_refuseUntil{};
    std::chrono::steady_clock::time_point m_acceptAndCloseUntil{};
    bool m_listenerClosed = false; // the accept thread has stopped listening

    // Guards the frame log and its counters; m_framesChanged signals new frames.
    std::mutex m_logMutex;
    std::condition_variable m_framesChanged;
    std::deque<SSimFrame> m_frameLog;
    size_t m_frameLogLimit = kDefaultFrameLogLimit;
    uint64 m_framesReceived = 0;
    uint32 m_connectionsAccepted = 0;

    // The report thread: stopped through m_reportStop and m_reportWake.
    std::mutex m_reportMutex;
    std::condition_variable m_reportWake;
    bool m_reportStop = false;
    std::thread m_reportThread;
    std::atomic<uint64> m_reportsSent{0};
};

} // namespace ZtRobotSim
