#pragma once

// Request/response traffic over the TCP client: numbers requests (SeqID), keeps a table
// of pending requests, blocks each caller until its response, its time-out or a link
// break, hands one-way frames to one callback and rebuilds the client on demand.
//
// Thread-safe. SendData/SendNotify run on any number of caller threads; OnRecvData on the
// client's receive thread; OnDisconnect on the receive thread or a sending thread;
// Reconnect on the supervisor thread. No callback, send or wait happens under a lock.

#include "client/ZtRobotLinkStats.h"
#include "client/ZtRobotMovementTCPClient.h"
#include "client/ZtRobotReconnectBackoff.h"

#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotThread.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Receives one-way frames and link events. Implemented by the executor and by the report
// listeners (limbs, debug interfaces). Not reference-counted.
class IZtRobotMovementTCPTransferCallBack
{
  public:
    // A one-way frame arrived. payload views exactly the frame's DataLen payload bytes and
    // keeps the received frame alive while a reference on it is held. Receive thread.
    virtual void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) = 0;
    // 3: the link broke. Receive thread or a sending thread.
    virtual void OnLinkEvent(uint32 code) = 0;

  protected:
    ~IZtRobotMovementTCPTransferCallBack() = default;
};

// Link event codes.
enum : uint32
{
    ZT_LINK_EVENT_BROKEN = 3,
};

// One pending request: its waiting period, the expected response head and, once
// completed, the result code and reply. The waiting caller and the completing receive
// thread meet under m_mutex: result and reply are stored, then the waiter is woken after
// the lock is released. The transfer keeps finished requests and uses them again once
// nobody else holds them, so a request costs no allocation and no kernel object.
class CZtRobotMovementTCPRequestData : public IZtUnknown
{
  public:
    // A new request for expected (Opera 2); one reference for the caller.
    static CZtRobotMovementTCPRequestData* Create(const SZtRobotProtocolRequest& expected);
    // Whether the holder's reference is the only one (the table and the receive thread are
    // done with it): then it may be renewed for another request.
    bool IsHeldOnlyOnce() const { return m_refCount.load(std::memory_order_acquire) == 1; }
    // Back to the state of a new request for expected; only while IsHeldOnlyOnce.
    void Renew(const SZtRobotProtocolRequest& expected);

    // SeqID, eCmd, SubCmd, GroupId and MotorId all equal; Opera is not compared.
    bool IsMatch(const SZtRobotProtocolFrame& frame) const;
    // The waiting period of timeoutMs starts now.
    void Start(uint32 timeoutMs);
    // Blocks until Complete (true) or until the period runs out (false).
    bool Wait();
    // Blocks until Complete has run: for a request whose table entry another thread took
    // (that thread completes it at once).
    void WaitCompleted();
    // The period ran out while it was running and nothing completed it.
    bool IsTimeUp();
    // The waiting period starts again now (a working frame arrived).
    void KeepAlive();
    // Stores the reply (a new reference, may be null) and result, then wakes the waiter.
    void Complete(IZtRobotMemoryBlock* reply, int result);
    // Complete has run: GetResult gives the outcome. For requests nobody waits on.
    bool IsComplete() const { return m_completed.load(std::memory_order_acquire); }
    // A request of the link's own (a probe), left out of the host's request counts. Set
    // before it is sent.
    void MarkLinkOwn() { m_linkOwn = true; }
    bool IsLinkOwn() const { return m_linkOwn; }
    // The result; *reply (when reply is not null) gets the reply, or null. The request lets
    // go of the reply either way: it is handed out once.
    int GetResult(IZtRobotMemoryBlock** reply);
    // When the request went out (monotonic nanoseconds), for its round trip. Written by
    // the requester before sending, read by the receive thread.
    void MarkSent(int64 now) { m_sentNs.store(now, std::memory_order_relaxed); }
    int64 SentNs() const { return m_sentNs.load(std::memory_order_relaxed); }
    // The response head this request waits for (fixed from Renew or creation until it is
    // renewed again).
    const SZtRobotProtocolRequest& Expected() const { return m_expected; }

  private:
    explicit CZtRobotMovementTCPRequestData(const SZtRobotProtocolRequest& expected);
    ~CZtRobotMovementTCPRequestData() override;

    SZtRobotProtocolRequest m_expected;
    // Guards the period, the result and the reply. Complete (completing thread) stores
    // under it; the waiter reads after it saw m_completed; a late Complete (after the
    // waiter gave up) cannot race GetResult.
    std::mutex m_mutex;
    std::condition_variable m_completedSignal;
    int64 m_periodNs = 0;
    int64 m_deadlineNs = 0;
    bool m_running = false;
    int m_result;
    CZtRobotRef<IZtRobotMemoryBlock> m_reply;
    std::atomic<int64> m_sentNs{0};
    std::atomic<bool> m_completed{false};
    bool m_linkOwn = false;
};

class CZtRobotMovementTCPTransfer : public IZtTCPClientNotify, public IZtFrameHeadJudge, public IZtUnknown
{
  public:
    static constexpr uint32 kServerSize = 16;

    // How the controller link's frames are found in the byte stream: "ZRCB", "ZRCE", a
    // 4-byte little-endian payload length at offset 16.
    static SZtTCPFrameFormat ControllerFrameFormat();

    // Makes the transfer and its client and connects. False (and *out null) when the
    // first connection cannot be made.
    static bool Create(IZtRobotMemoryBlockPool* pool, const char server[kServerSize], uint32 port,
                       CZtRobotMovementTCPTransfer** out);

    // The receiver of one-way frames and link events (not owned); null for none.
    void SetCallBack(IZtRobotMovementTCPTransferCallBack* callback);

    // The link-down flag is clear: a connection stands. It is set by a break and stays set
    // through reconnection attempts until one connects.
    bool IsConnected() const;

    // The controller has answered a request on the current connection. A controller that
    // accepts connections and closes them (while it restarts) never gets here.
    bool HasAnsweredSinceConnect() const { return m_answered.load(std::memory_order_relaxed); }

    // Replaces the client with a freshly connected one: 0, -1 (another reconnect is
    // running) or -5 (connect failed, or the next attempt is not due yet: attempts back
    // off from 50 ms to 1 s until the controller answers again). While it runs, requests
    // fail with -7 at once.
    int Reconnect();

    // The link's counters (see ZtRobotMovementGetLinkStats).
    const CZtRobotLinkStats& Stats() const { return m_stats; }

    // Sends a request (Opera 1) and waits up to timeoutMs for its response (working frames
    // restart the wait). Returns the controller's result code or a library error code
    // (-20, -7, -9, -8, -6, -12). When reply is not null it receives the reply data block
    // (one reference, may be null). A request that times out is removed from the pending
    // table at once; its late answer is counted and handed to the late-answer sink. With
    // timeoutMs 0 the request does not wait: 0 once it went out, and it takes no table entry.
    int SendData(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data, uint32 dataLen,
                 IZtRobotMemoryBlock** reply, uint32 timeoutMs, const uint8* prefix, uint32 prefixLen);

    // Sends a request without waiting for it: the handle (one reference; null when it could
    // not be sent) completes when its answer arrives (IsComplete, GetResult), with -7 when
    // the link breaks, and leaves the pending table timeoutMs after sending. While pending,
    // its answer is found even behind a false frame head. For the supervisor's probes, so
    // it is not counted among the host's requests.
    CZtRobotMovementTCPRequestData* StartRequest(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                                                 uint32 timeoutMs);

    // What the link waits for: the send time of the oldest request in the pending table (the
    // host's or the link's own; 0 when none). The link's own requests whose time is up leave
    // the table here. Any thread.
    int64 OldestAwaitedSentNs();

    // Who hears of answers that arrive after their request timed out (borrowed, not counted;
    // null for none). Called on the receive thread with m_sinkMutex held (and no other lock of
    // the transfer), so once this returns the previous sink is never called again.
    void SetLateAnswerSink(IZtRobotMovementLateAnswerCallBack* sink)
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_lateAnswerSink = sink;
    }

    // Gives up the current connection, found dead because the controller stays silent:
    // the break is reported as any other (OnDisconnect, link event 3) and Reconnect builds
    // a new one. Any thread.
    void AbortLink();

    // Sends a one-way frame (Opera 3): 0, -7, -8 or -9. The motor filter is not asked.
    int SendNotify(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data,
                   uint32 dataLen);

    // IZtTCPClientNotify
    void OnRecvData(IZtRobotMemoryBlock* frame) override;
    void OnDisconnect(int reason) override;

    // IZtFrameHeadJudge (receive thread): false for a head no controller frame has,
    // awaited for the answer or working frame of a pending request.
    EVerdict JudgeHead(const uint8* head) override;

    // Diagnostics and tests: entries in the pending table, and the SeqID the next frame
    // will carry.
    size_t PendingCount();
    void SetNextSeqID(uint32 seqId);

  private:
    // The fuzz target drives the receive path of a transfer without a connection.
    friend class CZtRobotMovementTCPTransferProbe;

    CZtRobotMovementTCPTransfer(IZtRobotMemoryBlockPool* pool, const char server[kServerSize], uint32 port);
    ~CZtRobotMovementTCPTransfer() override;

    // A client with the frame format of the controller link, connected; null on failure.
    CZtRobotRef<CZtRobotMovementTCPClient> ConnectClient();
    // The current client with a reference of the caller's own; null when there is none.
    CZtRobotRef<CZtRobotMovementTCPClient> CurrentClient();
    // A request record for expected: a kept one nobody else holds, or new.
    CZtRobotRef<CZtRobotMovementTCPRequestData> TakeRequest(const SZtRobotProtocolRequest& expected);
    // Keeps a finished request for later, or lets it go.
    void KeepRequest(CZtRobotRef<CZtRobotMovementTCPRequestData> request);
    // Builds a frame into a pooled block: 0, -9 or -8.
    int BuildFrameBlock(const SZtRobotProtocolRequest& request, CZtRobotRef<IZtRobotMemoryBlock>* block);
    // Sends through the current client; false when there is none or the send failed.
    bool SendFrameBlock(IZtRobotMemoryBlock* block);
    // Enters request under seqId with a reference of the table's own. An entry still there
    // for the same SeqID (the counter wrapped) is completed with -6 and released.
    void RegisterPending(uint32 seqId, CZtRobotMovementTCPRequestData* request);
    // Removes the entry for seqId if it is still this request's; true when it was.
    bool RemovePending(uint32 seqId, CZtRobotMovementTCPRequestData* request);
    // A request timed out: its identity is kept a while, so its answer is known when it
    // comes late. Caller's thread.
    void RememberTimedOut(const SZtRobotProtocolRequest& expected, int64 timedOutNs);
    // A response no pending request waits for: when it answers a request that timed out,
    // counts it and tells the sink. Receive thread.
    void HandleLateAnswer(const SZtRobotProtocolFrame& frame);
    // Responses and working frames only; one-way frames go to DeliverReport before this.
    void HandleResponseOrWorking(IZtRobotMemoryBlock* frameBlock, const SZtRobotProtocolFrame& frame);
    void DeliverReport(IZtRobotMemoryBlock* frameBlock, const SZtRobotProtocolFrame& frame);
    // Completes every pending request with -7 and empties the table.
    void FailPending();

    CZtRobotRef<IZtRobotMemoryBlockPool> m_pool;
    char m_server[kServerSize];
    uint32 m_port;
    std::atomic<IZtRobotMovementTCPTransferCallBack*> m_callback;
    std::atomic<uint8> m_linkDown;
    std::atomic<uint32> m_nextSeqId;
    std::atomic<bool> m_answered;
    CZtRobotLinkStats m_stats;

    // Guards m_client (the pointer): senders take their own reference under it, so
    // Reconnect can swap and release the old client while a send is under way.
    std::mutex m_clientMutex;
    CZtRobotRef<CZtRobotMovementTCPClient> m_client;

    // Guards m_pending and m_timedOut; each pending entry holds one reference. Whoever takes
    // an entry out of m_pending completes it, except its own requester (who gave up).
    std::mutex m_tableMutex;
    std::map<uint32, CZtRobotRef<CZtRobotMovementTCPRequestData>> m_pending;
    // Requests that timed out, oldest first: at most kTimedOutKept, none older than
    // kTimedOutKeptNs (a controller answers within seconds if at all).
    struct STimedOut
    {
        SZtRobotProtocolRequest expected; // its Data and Prefix are not kept (null)
        int64 timedOutNs;
    };
    static constexpr size_t kTimedOutKept = 256;
    static constexpr int64 kTimedOutKeptNs = 60000 * 1000000LL;
    std::deque<STimedOut> m_timedOut;
    // Guards m_lateAnswerSink and is held while it is called.
    std::mutex m_sinkMutex;
    IZtRobotMovementLateAnswerCallBack* m_lateAnswerSink = nullptr;

    // Finished requests kept for the next ones (one reference each, at most kSpareRequests);
    // guards m_spareRequests only.
    static constexpr size_t kSpareRequests = 16;
    std::mutex m_spareMutex;
    std::vector<CZtRobotRef<CZtRobotMovementTCPRequestData>> m_spareRequests;

    // Held for the whole of a Reconnect; a second one gives up at once (-1). Guards
    // m_backoff.
    std::mutex m_reconnectMutex;
    CZtRobotReconnectBackoff m_backoff;
};
