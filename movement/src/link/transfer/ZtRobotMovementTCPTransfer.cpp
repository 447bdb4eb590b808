/*
 * Carries movement requests to a controller over TCP and brings their answers back. SendData and
 * StartRequest build a frame, file a request object under its SeqID in the pending table, send
 * through the current client, and SendData's caller then blocks in that object's Wait. The
 * client's receive side calls JudgeHead on frame heads and OnRecvData on whole frames: reports go
 * to the callback, answers take their entry out of the table and complete it, and working frames
 * push its deadline back. Requests that time out are kept for a while so a late answer can still
 * be matched and passed to the late-answer sink. Reconnect and OnDisconnect swap or drop the
 * client, fail everything pending and mark the link down, and finished request objects are kept in
 * a spare list for reuse.
 */
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include "ZtPlatform.h"
#include "client/ZtRobotFrameBlocks.h"
#include "profile/ZtRobotMovementProfile.h"
#include "transfer/ZtRobotMovementDebugSwitch.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotByteOrder.h>

#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes one line only while the debug switch is on; nothing is formatted otherwise.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void LinkLog(int level, const char* format, ...)
{
    if (!ZtRobotMovementDebugSwitch::IsEnabled())
        return;
    // vsnprintf truncates a longer line to 1023 characters and always ends it with a terminator.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // Passed as an argument to "%s", so percent signs in the formatted text are not read again as
    // directives.
    ZtRobotLogUtils::PrintLog(level, "%s", line);
}

void LogEndPvt(const char* where, const char* what, uint8 group, uint8 motor, uint32 seqId)
{
    // Checked before LocalTimeOfDay, so the clock is not read at all while logging is off.
    if (!ZtRobotMovementDebugSwitch::IsEnabled())
        return;
    const ZtPlatform::SZtLocalTimeOfDay now = ZtPlatform::LocalTimeOfDay();
    // The SeqID is printed through %d, so values at or above 2^31 appear as negative numbers.
    LinkLog(eZtRobotLogTrace, "Movement:%02d:%02d:%02d %s %s Group %d Motor %d SeqID %d", now.hour,
            now.minute, now.second, where, what, group, motor, static_cast<int>(seqId));
}

} // namespace

// The client's framer uses these fields to cut frames out of the stream: a begin and an end mark
// of kMarkLength bytes each, and a length field at kLengthOffset that does not count the whole
// frame and is not in network byte order.
SZtTCPFrameFormat CZtRobotMovementTCPTransfer::ControllerFrameFormat()
{
    // Zero-initialised, so any mark bytes past kMarkLength stay zero.
    SZtTCPFrameFormat format{};
    std::memcpy(format.BeginMark, ZtRobotProtocol::kBeginMark, ZtRobotProtocol::kMarkLength);
    std::memcpy(format.EndMark, ZtRobotProtocol::kEndMark, ZtRobotProtocol::kMarkLength);
    format.BeginMarkLen = ZtRobotProtocol::kMarkLength;
    format.EndMarkLen = ZtRobotProtocol::kMarkLength;
    format.LengthOffset = ZtRobotProtocol::kLengthOffset;
    format.LengthSize = ZtRobotProtocol::kLengthSize;
    format.LengthIsTotal = false;
    format.LengthIsNetOrder = false;
    return format;
}

// ---------------------------------------------------------------------------------------
// CZtRobotMovementTCPRequestData

CZtRobotMovementTCPRequestData::CZtRobotMovementTCPRequestData(const SZtRobotProtocolRequest& expected)
    : m_expected(expected), m_result(0)
{}

CZtRobotMovementTCPRequestData::~CZtRobotMovementTCPRequestData() = default;

CZtRobotMovementTCPRequestData*
CZtRobotMovementTCPRequestData::Create(const SZtRobotProtocolRequest& expected)
{
    // Handed back raw; callers in this file wrap it with Adopt, taking over its first reference
    // rather than adding one.
    return new CZtRobotMovementTCPRequestData(expected);
}

// Puts a spare request back into the state of a new one for another exchange: not running, not
// completed, no reply, no send time, counted as a host request. TakeRequest calls it only when the
// spare list holds the sole reference.
void CZtRobotMovementTCPRequestData::Renew(const SZtRobotProtocolRequest& expected)
{
    CZtRobotRef<IZtRobotMemoryBlock> reply; // let go after the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_expected = expected;
        m_running = false;
        m_result = 0;
        reply = std::move(m_reply);
        m_completed.store(false, std::memory_order_relaxed);
        // A zero send time makes OldestAwaitedSentNs skip this entry until MarkSent runs.
        m_sentNs.store(0, std::memory_order_relaxed);
        m_linkOwn = false;
    }
}

// Opera is not compared, so a working frame for the same exchange matches as well as the answer;
// the keep-alive path depends on this.
bool CZtRobotMovementTCPRequestData::IsMatch(const SZtRobotProtocolFrame& frame) const
{
    return frame.SeqID == m_expected.SeqID && frame.eCmd == m_expected.eCmd &&
           frame.SubCmd == m_expected.SubCmd && frame.MotorId == m_expected.MotorId &&
           frame.GroupId == m_expected.GroupId;
}

void CZtRobotMovementTCPRequestData::Start(uint32 timeoutMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Worked in 64 bits, so even 4294967295 ms cannot overflow; 3000 ms gives 3,000,000,000 ns.
    // The period is kept so KeepAlive can re-arm the same span.
    m_periodNs = int64(timeoutMs) * 1000000;
    m_deadlineNs = ZtPlatform::MonotonicNanoseconds() + m_periodNs;
    m_running = true;
}

bool CZtRobotMovementTCPRequestData::Wait()
{
    // The caller sleeps at once: on a busy machine a caller watching for its answer holds the
    // processor that the receive thread and the controller need to bring it.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Loops because wait_for also returns on spurious wakeups and on time-outs that KeepAlive has
    // since moved.
    for (;;) {
        if (m_completed.load(std::memory_order_relaxed))
            return true;
        // The deadline may move on while waiting (a working frame): look again on waking.
        const int64 left = m_deadlineNs - ZtPlatform::MonotonicNanoseconds();
        if (left <= 0) {
            // Stopping the request here makes IsTimeUp and KeepAlive ignore it from now on.
            m_running = false;
            return false;
        }
        m_completedSignal.wait_for(lock, std::chrono::nanoseconds(left));
    }
}

// Has no deadline, so it may be called only when something is certain to call Complete: in
// SendData, the receive thread or FailPending, which has already taken the entry.
void CZtRobotMovementTCPRequestData::WaitCompleted()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_completedSignal.wait(lock, [this] { return m_completed.load(std::memory_order_relaxed); });
}

// True only while the request runs, is not completed and has passed its deadline. After Wait gives
// up, or after Complete, it stays false.
bool CZtRobotMovementTCPRequestData::IsTimeUp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running && !m_completed.load(std::memory_order_relaxed) &&
           ZtPlatform::MonotonicNanoseconds() >= m_deadlineNs;
}

void CZtRobotMovementTCPRequestData::KeepAlive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Re-arms a full period from now rather than adding one. With a 3000 ms period, a working
    // frame 2.5 s in moves the deadline to 5.5 s after the start.
    if (m_running)
        m_deadlineNs = ZtPlatform::MonotonicNanoseconds() + m_periodNs;
}

void CZtRobotMovementTCPRequestData::Complete(IZtRobotMemoryBlock* reply, int result)
{
    // The new reply is retained into a local and then swapped with the stored one, so any earlier
    // reply is released when the local goes out of scope, after the lock.
    CZtRobotRef<IZtRobotMemoryBlock> previous = CZtRobotRef<IZtRobotMemoryBlock>::Retain(reply);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(previous, m_reply);
        m_result = result;
        m_running = false;
        // The release store pairs with the waiter's check under the same mutex; the waiter is
        // woken just below.
        m_completed.store(true, std::memory_order_release);
    }
    // Woken after the lock is let go, so the waiter does not wake only to block on it.
    m_completedSignal.notify_all();
}

// Moves the reply out, so a second call gets no reply. Through Detach the caller takes over the
// reference and must release it; if reply is null, the block is released here.
int CZtRobotMovementTCPRequestData::GetResult(IZtRobotMemoryBlock** reply)
{
    CZtRobotRef<IZtRobotMemoryBlock> held;
    int result;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        held = std::move(m_reply);
        result = m_result;
    }
    if (reply != nullptr)
        *reply = held.Detach();
    return result;
}

// ---------------------------------------------------------------------------------------
// CZtRobotMovementTCPTransfer

CZtRobotMovementTCPTransfer::CZtRobotMovementTCPTransfer(IZtRobotMemoryBlockPool* pool,
                                                         const char server[kServerSize], uint32 port)
    : m_pool(CZtRobotRef<IZtRobotMemoryBlockPool>::Retain(pool)), m_server{}, m_port(port),
      m_callback(nullptr), m_linkDown(0), m_nextSeqId(0), m_answered(false)
{
    // m_server is zeroed first and at most kServerSize - 1 bytes are copied, so the name always
    // ends in a terminator; a longer name is cut short.
    if (server != nullptr)
        std::strncpy(m_server, server, kServerSize - 1);
}

CZtRobotMovementTCPTransfer::~CZtRobotMovementTCPTransfer()
{
    if (m_client) {
        // The connection is closed first, so no answer arrives while the pending requests are
        // being failed.
        m_client->Disconnect();
        m_client.Reset();
    }
    // Any host thread still blocked in Wait wakes with ZT_MOVEMENT_ERR_LINK_DOWN.
    for (auto& entry : m_pending)
        entry.second->Complete(nullptr, ZT_MOVEMENT_ERR_LINK_DOWN);
    // The table, the kept requests and last the pool go with the members.
}

bool CZtRobotMovementTCPTransfer::Create(IZtRobotMemoryBlockPool* pool, const char server[kServerSize],
                                         uint32 port, CZtRobotMovementTCPTransfer** out)
{
    // On every failure the function returns false, and *out is null whenever out itself is not.
    if (out == nullptr)
        return false;
    *out = nullptr;
    if (pool == nullptr)
        return false;
    auto transfer =
        CZtRobotRef<CZtRobotMovementTCPTransfer>::Adopt(new CZtRobotMovementTCPTransfer(pool, server, port));
    // The first connection is made here; if it cannot be made, no object is handed out and the
    // Adopt reference frees it.
    transfer->m_client = transfer->ConnectClient();
    if (!transfer->m_client)
        return false;
    *out = transfer.Detach();
    return true;
}

CZtRobotRef<CZtRobotMovementTCPClient> CZtRobotMovementTCPTransfer::ConnectClient()
{
    CZtRobotRef<CZtRobotMovementTCPClient> client;
    // Client creation, frame format setup or connect failing all yield an empty reference.
    if (!CZtRobotMovementTCPClient::Create(m_pool.Get(), client.Put()))
        return nullptr;
    // Stats, head judge and frame format are set before Connect, which is given this object as the
    // receiver of frames and disconnects.
    client->SetLinkStats(&m_stats);
    client->SetHeadJudge(this);
    if (!client->SetFrameFormat(ControllerFrameFormat()) ||
        !client->Connect(m_server, static_cast<uint16>(m_port), this))
        return nullptr;
    return client;
}

CZtRobotRef<CZtRobotMovementTCPClient> CZtRobotMovementTCPTransfer::CurrentClient()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    // A shared reference keeps the client alive for a sender even if Reconnect swaps it out
    // meanwhile.
    return m_client.Share();
}

void CZtRobotMovementTCPTransfer::SetCallBack(IZtRobotMovementTCPTransferCallBack* callback)
{
    m_callback.store(callback);
}

bool CZtRobotMovementTCPTransfer::IsConnected() const
{
    // Reflects only the link-down flag: 0 means up.
    return m_linkDown.load() == 0;
}

int CZtRobotMovementTCPTransfer::Reconnect()
{
    // A second caller arriving while an attempt runs gets ZT_MOVEMENT_ERR_UNKNOWN at once instead
    // of queuing behind it.
    std::unique_lock<std::mutex> reconnectLock(m_reconnectMutex, std::try_to_lock);
    if (!reconnectLock.owns_lock())
        return ZT_MOVEMENT_ERR_UNKNOWN;
    const int64 now = ZtPlatform::MonotonicNanoseconds();
    // A connection the controller answered on was a working link, so the backoff starts over and
    // the next attempt is due at once.
    if (m_answered.load())
        m_backoff.Reset();
    if (!m_backoff.IsDue(now))
        return ZT_MOVEMENT_ERR_CONNECT;
    m_backoff.Attempted(now);
    m_stats.Add(CZtRobotLinkStats::ReconnectAttempts);

    // Down for the whole attempt: requests fail at once and take no SeqID.
    m_linkDown.store(1);
    CZtRobotRef<CZtRobotMovementTCPClient> old;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        // Taken out under the lock, so senders see no client and SendFrameBlock fails them until a
        // new one is set.
        old = std::move(m_client);
    }
    if (old) {
        // Disconnected outside m_clientMutex, so senders waiting on that mutex are not held up by
        // the close.
        old->Disconnect();
        old.Reset();
    }
    // Answers count from here on: the old connection's receive thread has ended.
    m_answered.store(false);
    // Requests that waited on the old connection (a reconnect while it still stood) get no
    // answer any more.
    FailPending();
    {
        // No answer of the old connection can come on the new one.
        std::lock_guard<std::mutex> lock(m_tableMutex);
        m_timedOut.clear();
    }

    // Connected without holding m_clientMutex. On failure the link stays down with no client, and
    // the next call waits for the backoff.
    CZtRobotRef<CZtRobotMovementTCPClient> client = ConnectClient();
    if (!client)
        return ZT_MOVEMENT_ERR_CONNECT;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        m_client = client.Share();
    }
    // Up only now that a connection stands. A break the receive thread saw before this
    // point found the flag still set and went unreported, so look again.
    m_linkDown.store(0);
    // If the new connection already broke, the flag goes back to down here, because the receive
    // thread's report found it already set.
    if (client->IsBroken()) {
        m_linkDown.store(1);
        return ZT_MOVEMENT_ERR_CONNECT;
    }
    m_stats.Add(CZtRobotLinkStats::Reconnects);
    return ZT_MOVEMENT_OK;
}

int CZtRobotMovementTCPTransfer::BuildFrameBlock(const SZtRobotProtocolRequest& request,
                                                 CZtRobotRef<IZtRobotMemoryBlock>* block)
{
    // Emptied first, so on every failure the caller is left with no block.
    block->Reset();
    // Summed in 64 bits, so PrefixLen 1 with DataLen 4294967295 gives 4294967296 and is refused
    // instead of wrapping to 0.
    const uint64 payload = static_cast<uint64>(request.PrefixLen) + request.DataLen;
    if (payload > ZtRobotProtocol::kMaxPayloadLength)
        return ZT_MOVEMENT_ERR_FRAMING;
    uint32 frameLength = 0;
    // First pass with no buffer: BuildFrame only reports the frame's length.
    if (!BuildFrame(request, nullptr, &frameLength))
        return ZT_MOVEMENT_ERR_FRAMING;
    CZtRobotRef<IZtRobotMemoryBlock> frame;
    if (!ZtRobotFrameBlocks::GetFrameBlock(m_pool.Get(), frameLength, frame.Put()))
        return ZT_MOVEMENT_ERR_NO_BLOCK;
    uint32 length = 0;
    uint8* data = frame->GetBuffer(&length);
    // The pool must return exactly the length measured, since the second pass writes a frame of
    // that size.
    if (data == nullptr || length != frameLength)
        return ZT_MOVEMENT_ERR_NO_BLOCK;
    // Second pass writes the frame into the block.
    if (!BuildFrame(request, data, &frameLength))
        return ZT_MOVEMENT_ERR_FRAMING;
    *block = std::move(frame);
    return ZT_MOVEMENT_OK;
}

bool CZtRobotMovementTCPTransfer::SendFrameBlock(IZtRobotMemoryBlock* block)
{
    // Fails when Reconnect has taken the client out, or when the send itself fails.
    CZtRobotRef<CZtRobotMovementTCPClient> client = CurrentClient();
    if (!client)
        return false;
    uint32 length = 0;
    const uint8* data = block->GetBuffer(&length);
    return client->Send(data, length);
}

CZtRobotRef<CZtRobotMovementTCPRequestData>
CZtRobotMovementTCPTransfer::TakeRequest(const SZtRobotProtocolRequest& expected)
{
    {
        std::lock_guard<std::mutex> lock(m_spareMutex);
        for (size_t i = 0; i < m_spareRequests.size(); ++i) {
            // Only this list holds it, and nothing can take it up again: it is free.
            if (m_spareRequests[i]->IsHeldOnlyOnce()) {
                CZtRobotRef<CZtRobotMovementTCPRequestData> request = std::move(m_spareRequests[i]);
                // The last element fills the hole, since the order of spares does not matter.
                m_spareRequests[i] = std::move(m_spareRequests.back());
                m_spareRequests.pop_back();
                request->Renew(expected);
                return request;
            }
        }
    }
    // No free spare: a new object is made.
    return CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(
        CZtRobotMovementTCPRequestData::Create(expected));
}

// A kept request may still be held for a moment by the receive thread finishing Complete;
// TakeRequest reuses it only once the list holds the sole reference.
void CZtRobotMovementTCPTransfer::KeepRequest(CZtRobotRef<CZtRobotMovementTCPRequestData> request)
{
    std::lock_guard<std::mutex> lock(m_spareMutex);
    if (m_spareRequests.size() < kSpareRequests)
        m_spareRequests.push_back(std::move(request));
    // Otherwise the request is let go on return, after the lock.
}

void CZtRobotMovementTCPTransfer::RegisterPending(uint32 seqId, CZtRobotMovementTCPRequestData* request)
{
    // The table keeps its own reference, so the entry outlives the caller's hold on it.
    CZtRobotRef<CZtRobotMovementTCPRequestData> entry =
        CZtRobotRef<CZtRobotMovementTCPRequestData>::Retain(request);
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // emplace leaves an existing slot as it is; either way the swap puts the new request in
        // the slot and leaves in entry what was there before, which is null for a fresh SeqID.
        auto inserted = m_pending.emplace(seqId, nullptr);
        // SeqID wrapped onto a request still waiting after 2^32 frames: its answer can no
        // longer be told apart, so it ends as timed out. Swapped, the displaced one is let go
        // after the lock.
        std::swap(inserted.first->second, entry);
    }
    if (entry)
        entry->Complete(nullptr, ZT_MOVEMENT_ERR_TIMEOUT);
}

// Removes the entry only if the slot still holds this very request. It returns false when an
// answer, FailPending or a wrapped SeqID has already taken it, and SendData then waits for that
// outcome instead.
bool CZtRobotMovementTCPTransfer::RemovePending(uint32 seqId, CZtRobotMovementTCPRequestData* request)
{
    CZtRobotRef<CZtRobotMovementTCPRequestData> removed; // let go after the lock
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        auto found = m_pending.find(seqId);
        if (found == m_pending.end() || found->second.Get() != request)
            return false;
        removed = std::move(found->second);
        m_pending.erase(found);
    }
    return true;
}

int CZtRobotMovementTCPTransfer::SendData(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                                          const uint8* data, uint32 dataLen, IZtRobotMemoryBlock** reply,
                                          uint32 timeoutMs, const uint8* prefix, uint32 prefixLen)
{
    if (reply != nullptr)
        *reply = nullptr;
    if (!ZtRobotMovementProfile::IsSupported(GroupId, MotorId)) {
        LinkLog(eZtRobotLogError, "Group %d Motor %d Not Support", GroupId, MotorId);
        return ZT_MOVEMENT_ERR_NOT_SUPPORTED;
    }
    // Checked before a SeqID is taken, so refused requests use up no numbers.
    if (m_linkDown.load() != 0) {
        m_stats.Add(CZtRobotLinkStats::RequestsLinkLost);
        return ZT_MOVEMENT_ERR_LINK_DOWN;
    }

    // fetch_add gives each request its own SeqID and wraps at 2^32. The number is used up even if
    // the frame cannot be built.
    const SZtRobotProtocolRequest request =
        MakeProtocolRequest(eCmd, SubCmd, ZT_OPERA_REQUEST, GroupId, MotorId, m_nextSeqId.fetch_add(1), data,
                            dataLen, prefix, prefixLen);
    SZtRobotProtocolRequest expected = request;
    // The controller's answer carries the response opera; expected describes that answer, and also
    // the late-answer record.
    expected.Opera = ZT_OPERA_RESPONSE;

    CZtRobotRef<IZtRobotMemoryBlock> frame;
    int result = BuildFrameBlock(request, &frame);

    // A request that does not wait is abandoned at once: it takes no table entry, so a
    // controller that never answers cannot make the table grow.
    CZtRobotRef<CZtRobotMovementTCPRequestData> pending;
    if (result == ZT_MOVEMENT_OK && timeoutMs != 0) {
        pending = TakeRequest(expected);
        pending->Start(timeoutMs);
        // Filed before the frame goes out, so an answer that comes back at once finds its entry.
        RegisterPending(request.SeqID, pending.Get());
    }

    if (result == ZT_MOVEMENT_OK) {
        if (SubCmd == ZT_SUBCMD_END_PVT)
            LogEndPvt("CZtRobotMovementTCPTransfer::SendData", "End PVT Send", GroupId, MotorId,
                      request.SeqID);
        if (request.PrefixLen >= 1)
            LinkLog(eZtRobotLogTrace, "Send Cmd %d SubCmd %d Group %d Motor %d Finger ID %d SeqID %d", eCmd,
                    SubCmd, GroupId, MotorId, request.Prefix[0], static_cast<int>(request.SeqID));
        else
            LinkLog(eZtRobotLogTrace, "Send Cmd %d SubCmd %d Group %d Motor %d SeqID %d", eCmd, SubCmd,
                    GroupId, MotorId, static_cast<int>(request.SeqID));

        if (pending)
            pending->MarkSent(ZtPlatform::MonotonicNanoseconds());
        if (!SendFrameBlock(frame.Get())) {
            if (pending)
                RemovePending(request.SeqID, pending.Get());
            m_stats.Add(CZtRobotLinkStats::RequestsLinkLost);
            result = ZT_MOVEMENT_ERR_LINK_DOWN;
        } else if (!pending) {
            // A request that does not wait is done once it went out.
            m_stats.Add(CZtRobotLinkStats::RequestsSent);
            result = ZT_MOVEMENT_OK;
        } else {
            m_stats.Add(CZtRobotLinkStats::RequestsSent);
            if (pending->Wait()) {
                // The result is the controller's code, ZT_MOVEMENT_ERR_LINK_DOWN from FailPending,
                // or ZT_MOVEMENT_ERR_TIMEOUT when a wrapped SeqID displaced it.
                result = pending->GetResult(reply);
            } else if (RemovePending(request.SeqID, pending.Get())) {
                // Given up: the answer may still come; it is then known as a late one.
                m_stats.Add(CZtRobotLinkStats::RequestsTimedOut);
                // Stored only after the entry has left the table, so a later answer misses the
                // pending table and is looked for here.
                RememberTimedOut(expected, ZtPlatform::MonotonicNanoseconds());
                result = ZT_MOVEMENT_ERR_TIMEOUT;
            } else {
                // The answer (or the break) took the entry just as the wait ran out: it
                // completes the request at once, and its outcome is the caller's.
                pending->WaitCompleted();
                result = pending->GetResult(reply);
            }
        }
    }

    // IsEnabled is checked first so the clock is not read when nothing would be logged.
    if (result != ZT_MOVEMENT_OK && ZtRobotMovementDebugSwitch::IsEnabled()) {
        const ZtPlatform::SZtLocalTimeOfDay now = ZtPlatform::LocalTimeOfDay();
        LinkLog(eZtRobotLogError, "Movement:[%02d:%02d:%02d] eCmd %d SubCmd %d Group %d Motor %d", now.hour,
                now.minute, now.second, eCmd, SubCmd, GroupId, MotorId);
    }
    if (pending)
        KeepRequest(std::move(pending));
    return result;
}

// Starts a request for the link's own use, with no payload, on which nobody waits. It returns null
// when the link is down, timeoutMs is 0, the pair is unsupported, or building or sending fails.
// Otherwise the caller gets one reference, which it must release.
CZtRobotMovementTCPRequestData* CZtRobotMovementTCPTransfer::StartRequest(uint16 eCmd, uint16 SubCmd,
                                                                          uint8 GroupId, uint8 MotorId,
                                                                          uint32 timeoutMs)
{
    if (m_linkDown.load() != 0 || timeoutMs == 0 || !ZtRobotMovementProfile::IsSupported(GroupId, MotorId))
        return nullptr;
    const SZtRobotProtocolRequest request =
        MakeProtocolRequest(eCmd, SubCmd, ZT_OPERA_REQUEST, GroupId, MotorId, m_nextSeqId.fetch_add(1));
    SZtRobotProtocolRequest expected = request;
    expected.Opera = ZT_OPERA_RESPONSE;
    CZtRobotRef<IZtRobotMemoryBlock> frame;
    if (BuildFrameBlock(request, &frame) != ZT_MOVEMENT_OK)
        return nullptr;
    OldestAwaitedSentNs(); // the link's own requests whose time is up leave the table
    auto pending =
        CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(CZtRobotMovementTCPRequestData::Create(expected));
    // Marked before it is started and filed, so the table never holds it as a host request and its
    // answer is kept out of the request stats.
    pending->MarkLinkOwn();
    pending->Start(timeoutMs);
    RegisterPending(request.SeqID, pending.Get());
    pending->MarkSent(ZtPlatform::MonotonicNanoseconds());
    // After a failed send the entry is taken out again, and pending releases the object on return.
    if (!SendFrameBlock(frame.Get())) {
        RemovePending(request.SeqID, pending.Get());
        return nullptr;
    }
    return pending.Detach();
}

// Returns the earliest send time among the table's entries, or 0 when none has been sent. For host
// entries stamped at 3 s and 5 s it returns 3 s. On the way it drops the link's own requests whose
// time is up.
int64 CZtRobotMovementTCPTransfer::OldestAwaitedSentNs()
{
    std::vector<CZtRobotRef<CZtRobotMovementTCPRequestData>> expired; // let go after the lock
    int64 oldest = 0;
    // Declared after expired, so the lock is released before expired is destroyed and the removed
    // requests are let go outside it.
    std::lock_guard<std::mutex> lock(m_tableMutex);
    for (auto entry = m_pending.begin(); entry != m_pending.end();) {
        // Nobody waits on the link's own requests: their entries go once their time is up.
        // A host's request leaves when its requester gives up.
        if (entry->second->IsLinkOwn() && entry->second->IsTimeUp()) {
            expired.push_back(std::move(entry->second));
            entry = m_pending.erase(entry);
            continue;
        }
        const int64 sent = entry->second->SentNs();
        if (sent != 0 && (oldest == 0 || sent < oldest))
            oldest = sent;
        ++entry;
    }
    return oldest;
}

void CZtRobotMovementTCPTransfer::RememberTimedOut(const SZtRobotProtocolRequest& expected, int64 timedOutNs)
{
    // Only the header fields are kept. Data and Prefix point into the caller's buffers, which do
    // not outlive SendData.
    STimedOut entry{expected, timedOutNs};
    entry.expected.Data = nullptr;
    entry.expected.DataLen = 0;
    entry.expected.Prefix = nullptr;
    entry.expected.PrefixLen = 0;
    std::lock_guard<std::mutex> lock(m_tableMutex);
    // Entries are appended in time order, so the oldest is at the front. Before each append, the
    // front is dropped while the list is full or that entry is more than kTimedOutKeptNs older
    // than this one.
    while (!m_timedOut.empty() && (m_timedOut.size() >= kTimedOutKept ||
                                   timedOutNs - m_timedOut.front().timedOutNs > kTimedOutKeptNs))
        m_timedOut.pop_front();
    m_timedOut.push_back(entry);
}

void CZtRobotMovementTCPTransfer::HandleLateAnswer(const SZtRobotProtocolFrame& frame)
{
    const int64 now = ZtPlatform::MonotonicNanoseconds();
    int64 timedOutNs = 0;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        for (auto entry = m_timedOut.begin(); entry != m_timedOut.end(); ++entry) {
            const SZtRobotProtocolRequest& expected = entry->expected;
            if (expected.SeqID == frame.SeqID && expected.eCmd == frame.eCmd &&
                expected.SubCmd == frame.SubCmd && expected.GroupId == frame.GroupId &&
                expected.MotorId == frame.MotorId) {
                timedOutNs = entry->timedOutNs;
                // Taken out once matched, so a second copy of the same answer is not reported
                // again.
                m_timedOut.erase(entry);
                break;
            }
        }
    }
    // A time of 0 means no timed-out request matched; the frame is dropped without a report.
    if (timedOutNs == 0)
        return;
    m_stats.Add(CZtRobotLinkStats::LateAnswers);
    SZtRobotMovementLateAnswer answer{};
    answer.DeviceId = frame.GroupId;
    answer.Command = frame.eCmd;
    answer.SubCommand = frame.SubCmd;
    // The result code sits at the start of the payload; a payload too short for it is reported
    // with ZT_MOVEMENT_ERR_LENGTH_MISMATCH as its result.
    answer.Result = frame.DataLen >= ZtRobotProtocol::kResultCodeLength ? ZtRobotByteOrder::GetI32(frame.Data)
                                                                        : ZT_MOVEMENT_ERR_LENGTH_MISMATCH;
    const int64 lateMs = (now - timedOutNs) / 1000000;
    // Clamped into the uint32 range, and a negative difference reads as 0.
    answer.LateMs = lateMs > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32(lateMs < 0 ? 0 : lateMs);
    LinkLog(eZtRobotLogWarning,
            "Late answer: eCmd %d SubCmd %d Group %d Motor %d SeqID %d result %d, %u ms late", frame.eCmd,
            frame.SubCmd, frame.GroupId, frame.MotorId, static_cast<int>(frame.SeqID), answer.Result,
            answer.LateMs);
    // The sink is called with m_sinkMutex held, so it cannot be swapped out during the call.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (m_lateAnswerSink != nullptr)
        m_lateAnswerSink->OnLateAnswer(answer);
}

void CZtRobotMovementTCPTransfer::AbortLink()
{
    // Acts on whichever client is current, and does nothing while Reconnect has none in place.
    CZtRobotRef<CZtRobotMovementTCPClient> client = CurrentClient();
    if (client)
        client->Abort();
}

// Judges a frame's head from its fixed-offset fields. An implausible head gives False; a plausible
// head that is not a response or working frame gives Plausible. A response or working frame gives
// Awaited only when its SeqID has a pending entry that matches it.
IZtFrameHeadJudge::EVerdict CZtRobotMovementTCPTransfer::JudgeHead(const uint8* head)
{
    if (!ZtRobotProtocol::IsPlausibleControllerHead(head))
        return EVerdict::False;
    SZtRobotProtocolFrame fields{};
    fields.eCmd = ZtRobotByteOrder::GetU16(head + 4);
    fields.SubCmd = ZtRobotByteOrder::GetU16(head + 6);
    fields.Opera = ZtRobotByteOrder::GetU16(head + 8);
    fields.GroupId = ZtRobotByteOrder::GetU8(head + 10);
    fields.MotorId = ZtRobotByteOrder::GetU8(head + 11);
    fields.SeqID = ZtRobotByteOrder::GetU32(head + 12);
    if (fields.Opera != ZT_OPERA_RESPONSE && fields.Opera != ZT_OPERA_WORKING)
        return EVerdict::Plausible;
    std::lock_guard<std::mutex> lock(m_tableMutex);
    auto found = m_pending.find(fields.SeqID);
    return found != m_pending.end() && found->second->IsMatch(fields) ? EVerdict::Awaited
                                                                      : EVerdict::Plausible;
}

// Sends a frame with the notify opera and waits for nothing, so no table entry is made. It still
// uses up a SeqID and, unlike SendData, does not check whether the pair is supported.
int CZtRobotMovementTCPTransfer::SendNotify(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                                            const uint8* data, uint32 dataLen)
{
    if (m_linkDown.load() != 0)
        return ZT_MOVEMENT_ERR_LINK_DOWN;
    const SZtRobotProtocolRequest request = MakeProtocolRequest(
        eCmd, SubCmd, ZT_OPERA_NOTIFY, GroupId, MotorId, m_nextSeqId.fetch_add(1), data, dataLen);
    CZtRobotRef<IZtRobotMemoryBlock> frame;
    int result = BuildFrameBlock(request, &frame);
    if (result != ZT_MOVEMENT_OK)
        return result;
    if (!SendFrameBlock(frame.Get()))
        result = ZT_MOVEMENT_ERR_LINK_DOWN;
    return result;
}

void CZtRobotMovementTCPTransfer::OnRecvData(IZtRobotMemoryBlock* frameBlock)
{
    if (frameBlock == nullptr)
        return;
    uint32 length = 0;
    const uint8* buffer = frameBlock->GetBuffer(&length);
    SZtRobotProtocolFrame frame{};
    // Frames that do not parse are counted and dropped.
    if (!ParseFrame(buffer, length, &frame)) {
        m_stats.Add(CZtRobotLinkStats::FramesRejected);
        return;
    }
    m_stats.Add(CZtRobotLinkStats::FramesIn);

    if (frame.Opera == ZT_OPERA_NOTIFY)
        DeliverReport(frameBlock, frame);
    else
        HandleResponseOrWorking(frameBlock, frame);
}

void CZtRobotMovementTCPTransfer::DeliverReport(IZtRobotMemoryBlock* frameBlock,
                                                const SZtRobotProtocolFrame& frame)
{
    IZtRobotMovementTCPTransferCallBack* callback = m_callback.load();
    // The callback pointer is read once, so a concurrent SetCallBack cannot change it halfway
    // through.
    if (callback == nullptr)
        return;
    CZtRobotRef<IZtRobotMemoryBlock> payload;
    // The payload block is built over frame.Data inside frameBlock and passed as the report's
    // data.
    if (!ZtCreateRobotCustomMemBlock(frameBlock, const_cast<uint8*>(frame.Data), frame.DataLen,
                                     payload.Put()) ||
        !payload)
        return;
    callback->OnRecvReport(&frame, payload.Get());
}

void CZtRobotMovementTCPTransfer::HandleResponseOrWorking(IZtRobotMemoryBlock* frameBlock,
                                                          const SZtRobotProtocolFrame& frame)
{
    LinkLog(eZtRobotLogTrace, "Recv Command: eCmd %d SubCmd %d Opera %d Group %d Motor %d SeqID %d",
            frame.eCmd, frame.SubCmd, frame.Opera, frame.GroupId, frame.MotorId,
            static_cast<int>(frame.SeqID));
    if (frame.Opera == ZT_OPERA_RESPONSE) {
        CZtRobotRef<CZtRobotMovementTCPRequestData> request;
        {
            // An answer that does not match leaves the entry: its requester still waits for
            // its own.
            std::lock_guard<std::mutex> lock(m_tableMutex);
            // The entry is removed only if all five header fields match, so only its own answer
            // can complete a request.
            auto found = m_pending.find(frame.SeqID);
            if (found != m_pending.end() && found->second->IsMatch(frame)) {
                request = std::move(found->second);
                m_pending.erase(found);
            }
        }
        if (frame.SubCmd == ZT_SUBCMD_END_PVT)
            LogEndPvt("CZtRobotMovementTCPTransfer::_RecviceDataWithCheck", "End PVT Respond", frame.GroupId,
                      frame.MotorId, frame.SeqID);
        if (!request) {
            // No waiting entry: the frame may answer a request that already timed out.
            HandleLateAnswer(frame);
            return;
        }
        {
            const int64 roundTripNs = ZtPlatform::MonotonicNanoseconds() - request->SentNs();
            if (!request->IsLinkOwn()) {
                // The link's own requests are kept out of the round-trip and completion figures.
                m_stats.AddRoundTrip(roundTripNs);
                m_stats.Add(CZtRobotLinkStats::RequestsCompleted);
            }
            // Any matched answer, the link's own included, shows the controller is working, which
            // lets the next Reconnect skip the backoff. Reading first avoids a store on every
            // frame.
            if (!m_answered.load(std::memory_order_relaxed))
                m_answered.store(true, std::memory_order_relaxed);
            if (frame.DataLen < ZtRobotProtocol::kResultCodeLength) {
                // No room for the result code: fail now rather than let the caller time out.
                request->Complete(nullptr, ZT_MOVEMENT_ERR_LENGTH_MISMATCH);
            } else {
                const int result = ZtRobotByteOrder::GetI32(frame.Data);
                CZtRobotRef<IZtRobotMemoryBlock> replyBlock;
                // The reply covers only the bytes after the result code, within the same frame
                // block.
                ZtCreateRobotCustomMemBlock(
                    frameBlock, const_cast<uint8*>(frame.Data) + ZtRobotProtocol::kResultCodeLength,
                    frame.DataLen - ZtRobotProtocol::kResultCodeLength, replyBlock.Put());
                request->Complete(replyBlock.Get(), result);
            }
        }
        return;
    }
    if (frame.Opera == ZT_OPERA_WORKING) {
        CZtRobotRef<CZtRobotMovementTCPRequestData> request;
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            auto found = m_pending.find(frame.SeqID);
            // Shared, not removed: a working frame only shows the request is in progress, and the
            // entry still awaits its answer.
            if (found != m_pending.end())
                request = found->second.Share();
        }
        if (frame.SubCmd == ZT_SUBCMD_END_PVT)
            LogEndPvt("CZtRobotMovementTCPTransfer::_RecviceDataWithCheck", "End PVT Work", frame.GroupId,
                      frame.MotorId, frame.SeqID);
        // Matched and re-armed outside the table lock.
        if (request && request->IsMatch(frame))
            request->KeepAlive();
    }
}

void CZtRobotMovementTCPTransfer::FailPending()
{
    std::map<uint32, CZtRobotRef<CZtRobotMovementTCPRequestData>> failed;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // The whole table is swapped out under the lock, and the requests are completed outside it
        // so waiters wake without contending for it.
        failed.swap(m_pending);
    }
    for (auto& entry : failed) {
        if (!entry.second->IsLinkOwn())
            m_stats.Add(CZtRobotLinkStats::RequestsLinkLost);
        entry.second->Complete(nullptr, ZT_MOVEMENT_ERR_LINK_DOWN);
    }
}

void CZtRobotMovementTCPTransfer::OnDisconnect(int)
{
    // exchange lets only the caller that turns the link from up to down report the break, while
    // FailPending still runs on every call.
    const bool wasUp = m_linkDown.exchange(1) == 0;
    FailPending();
    // One break may be reported by the receive thread and a sender; tell the callback once.
    if (!wasUp)
        return;
    // A connection the controller never answered on (one it accepted while restarting)
    // was never a working link: its end is no loss.
    if (m_answered.load())
        m_stats.Add(CZtRobotLinkStats::LinkLosses);
    if (IZtRobotMovementTCPTransferCallBack* callback = m_callback.load())
        callback->OnLinkEvent(ZT_LINK_EVENT_BROKEN);
}

size_t CZtRobotMovementTCPTransfer::PendingCount()
{
    std::lock_guard<std::mutex> lock(m_tableMutex);
    // A snapshot only: entries can come and go as soon as the lock is released.
    return m_pending.size();
}

void CZtRobotMovementTCPTransfer::SetNextSeqID(uint32 seqId)
{
    // Sets the SeqID the next request takes; any number a concurrent sender has already drawn is
    // not affected.
    m_nextSeqId.store(seqId);
}
