#pragma once

// The one TCP connection to the robot controller: connects with a short time-out, cuts
// the received stream into frames on its own receive thread and sends for any thread.
// Knows nothing about requests; the transfer gives it the frame format and makes a new
// client for every reconnection.
//
// Threads: the receive thread (kernel thread) alone reads the socket and calls
// OnRecvData; any number of threads call Send (serialised by m_sendMutex; a failed send
// calls OnDisconnect on that sending thread); one controlling thread calls Connect and
// Disconnect. Notify callbacks run without any client lock held.

#include "client/ZtRobotTCPFrameCutter.h"

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotThread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Implemented by the transfer. Not reference-counted.
class IZtTCPClientNotify
{
  public:
    // One complete frame, head to end marker; the block's length is the frame length. The
    // block is valid during the call; take a reference to keep it. Receive thread.
    virtual void OnRecvData(IZtRobotMemoryBlock* frame) = 0;
    // The link broke; reason is always 1. Receive thread or a sending thread, possibly
    // both for one break: must tolerate repeated calls.
    virtual void OnDisconnect(int reason) = 0;

  protected:
    ~IZtTCPClientNotify() = default;
};

class CZtRobotMovementTCPClient : public IZtUnknown
{
  public:
    static constexpr uint32 kConnectTimeoutMs = 500;
    static constexpr uint32 kSendWaitMs = 1000;
    static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
    static constexpr uint32 kStopWaitMs = 2000;
    // How long the receive thread of a broken link sleeps before it looks at its pause
    // request again (Disconnect's pause request wakes it at once). A standing link's receive
    // waits on the socket alone: Disconnect and Abort shut it down, which ends that wait.
    static constexpr uint32 kIdleWaitMs = 1000;
    // What one receive takes in when the next bytes are not the rest of a large frame.
    static constexpr uint32 kStagingBytes = 64 * 1024;
    // A frame that holds whole frames of the controller's is taken for a false one (cut at
    // a stray begin marker) after this long: never longer than a request's time-out.
    static constexpr uint32 kHeldFrameLimitMs = 5000;

    // False (and *out null) when pool is null. The client holds a reference on the pool and
    // starts with the default format ("cmds"/"cmde", length at 16, 4 bytes, payload only).
    static bool Create(IZtRobotMemoryBlockPool* pool, CZtRobotMovementTCPClient** out);

    // Copies the format; call before Connect. False, keeping the previous format, for a
    // format that cannot be cut (see CZtTCPFrameCutter::IsUsable).
    bool SetFrameFormat(const SZtTCPFrameFormat& format);

    // Where bytes, frames and resynchronisations are counted (borrowed, must outlive the
    // client; null for none). Call before Connect.
    void SetLinkStats(CZtRobotLinkStats* stats) { m_stats = stats; }

    // Who judges frame heads before their length is trusted (borrowed, must outlive the
    // client; null: any head within the length limit). Call before Connect.
    void SetHeadJudge(IZtFrameHeadJudge* judge) { m_judge = judge; }

    // Connects within 500 ms and starts the receive thread. True at once, doing nothing,
    // when already connected. False for a server text that is not a dotted IPv4 address.
    bool Connect(const char* server, uint16 port, IZtTCPClientNotify* notify);

    // Stops the receive thread and closes the socket; nothing when not connected.
    void Disconnect();

    // Sends all bytes. True when sent completely, or for null data / zero length (nothing
    // is sent); false when not connected or the send failed (then OnDisconnect(1)).
    bool Send(const uint8* data, uint32 length);

    // The receive thread found the link broken (and reported it, or will at once).
    bool IsBroken() const { return m_linkBroken.load(); }

    // Gives up a connection found dead by other means (its peer stays silent): the
    // receive thread sees it end and reports the break as for any other. Any thread.
    void Abort();

  private:
    explicit CZtRobotMovementTCPClient(IZtRobotMemoryBlockPool* pool);
    ~CZtRobotMovementTCPClient() override;

    // The receive thread's callback; returns when pauseRequest is set or the link broke.
    void ReceiveLoop(IZtRobotEvent* pauseRequest);
    void ReportDisconnect();
    // Cuts `received` bytes written where the cutter asked; false when the stream cannot go on.
    bool Cut(uint32 received);
    // Cuts the first `length` bytes of the staging buffer, in the pieces the cutter asks for.
    bool CutStaged(uint32 length);
    // Hands a finished frame on and drains bytes the cutter must cut again; false when the
    // stream cannot go on.
    bool DeliverSteps(CZtTCPFrameCutter::EStep step, IZtRobotMemoryBlock* frame);

    CZtRobotRef<IZtRobotMemoryBlockPool> m_pool;
    SZtTCPFrameFormat m_format;
    CZtRobotLinkStats* m_stats = nullptr;
    IZtFrameHeadJudge* m_judge = nullptr;
    // The socket handle: written by Connect/Disconnect, read by senders and the receive
    // thread. Closing happens under m_sendMutex so no sender uses a recycled handle.
    std::atomic<int> m_socket;
    CZtRobotRef<IZtRobotThread> m_receiveThread; // controlling thread only
    std::atomic<IZtTCPClientNotify*> m_notify;
    // Set once the link failed: the receive loop then idles until Disconnect, so one break
    // is reported once by the receive thread.
    std::atomic<bool> m_linkBroken;
    // Owned by the receive thread while it runs; made by Connect.
    std::unique_ptr<CZtTCPFrameCutter> m_cutter;
    std::vector<uint8> m_staging;
    // Serialises Send, and guards closing the socket against a concurrent Send.
    std::mutex m_sendMutex;
};
