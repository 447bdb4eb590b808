#include "client/ZtRobotMovementTCPClient.h"

#include "ZtPlatform.h"
#include "ZtPlatformSocket.h"

#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <cstring>

namespace {

// The system's own watch on the connection (see ZtPlatform::SZtKeepAlive): an idle link is
// probed after 2 s and given up after 3 probes a second apart; a request left
// unacknowledged for 6 s breaks it. A controller that is alive acknowledges at once,
// however slowly it answers, so only a dead peer or path is caught.
constexpr ZtPlatform::SZtKeepAlive kKeepAlive = {2000, 1000, 3, 6000};

SZtTCPFrameFormat DefaultFormat()
{
    SZtTCPFrameFormat format{};
    std::memcpy(format.BeginMark, "cmds", 4);
    std::memcpy(format.EndMark, "cmde", 4);
    format.BeginMarkLen = 4;
    format.EndMarkLen = 4;
    format.LengthOffset = 16;
    format.LengthSize = 4;
    format.LengthIsTotal = false;
    format.LengthIsNetOrder = false;
    return format;
}

} // namespace

CZtRobotMovementTCPClient::CZtRobotMovementTCPClient(IZtRobotMemoryBlockPool* pool)
    : m_pool(CZtRobotRef<IZtRobotMemoryBlockPool>::Retain(pool)), m_format(DefaultFormat()),
      m_socket(ZtPlatform::kInvalidSocket), m_notify(nullptr), m_linkBroken(false)
{}

CZtRobotMovementTCPClient::~CZtRobotMovementTCPClient()
{
    Disconnect();
}

bool CZtRobotMovementTCPClient::Create(IZtRobotMemoryBlockPool* pool, CZtRobotMovementTCPClient** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    if (pool == nullptr)
        return false;
    *out = new CZtRobotMovementTCPClient(pool);
    return true;
}

bool CZtRobotMovementTCPClient::SetFrameFormat(const SZtTCPFrameFormat& format)
{
    if (!CZtTCPFrameCutter::IsUsable(format))
        return false;
    m_format = format;
    return true;
}

bool CZtRobotMovementTCPClient::Connect(const char* server, uint16 port, IZtTCPClientNotify* notify)
{
    if (m_socket.load() != ZtPlatform::kInvalidSocket)
        return true;
    const ZtPlatform::SocketHandle socket =
        ZtPlatform::TcpConnect(server, port, kConnectTimeoutMs, kReceiveBufferBytes);
    if (socket == ZtPlatform::kInvalidSocket)
        return false;

    m_notify.store(notify);
    m_linkBroken.store(false);
    ZtPlatform::SetKeepAlive(socket, kKeepAlive);
    m_staging.resize(kStagingBytes);
    m_cutter.reset(new CZtTCPFrameCutter(m_pool.Get(), m_format, ZtRobotProtocol::kMaxFrameLength, m_stats,
                                         m_judge, kHeldFrameLimitMs));
    m_socket.store(socket);

    CZtRobotRef<IZtRobotThread> thread;
    if (!ZtCreateRobotThread(thread.Put()) || !thread ||
        !thread->SetThreadFunc([this](IZtRobotEvent* pauseRequest) { ReceiveLoop(pauseRequest); }) ||
        !thread->Start()) {
        // A connection nobody reads is useless: give it up (the thread that never ran goes
        // with its reference).
        std::lock_guard<std::mutex> lock(m_sendMutex);
        ZtPlatform::CloseSocket(m_socket.exchange(ZtPlatform::kInvalidSocket));
        m_cutter.reset();
        return false;
    }
    m_receiveThread = std::move(thread);
    return true;
}

void CZtRobotMovementTCPClient::Disconnect()
{
    const int socket = m_socket.load();
    if (socket == ZtPlatform::kInvalidSocket)
        return;
    // A deliberate close is no link break: nobody is told about it.
    m_notify.store(nullptr);
    // Wakes a sender blocked on the socket, so the close below need not wait a second.
    ZtPlatform::ShutdownSocket(socket);
    if (m_receiveThread) {
        m_receiveThread->Pause();
        m_receiveThread->Stop(kStopWaitMs);
        m_receiveThread.Reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        ZtPlatform::CloseSocket(m_socket.exchange(ZtPlatform::kInvalidSocket));
    }
    m_cutter.reset();
}

void CZtRobotMovementTCPClient::Abort()
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    ZtPlatform::ShutdownSocket(m_socket.load());
}

bool CZtRobotMovementTCPClient::Send(const uint8* data, uint32 length)
{
    if (data == nullptr || length == 0)
        return true;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        const int socket = m_socket.load();
        sent = socket != ZtPlatform::kInvalidSocket && ZtPlatform::SendAll(socket, data, length, kSendWaitMs);
    }
    if (!sent)
        ReportDisconnect();
    else if (m_stats != nullptr)
        m_stats->Add(CZtRobotLinkStats::BytesOut, length);
    return sent;
}

void CZtRobotMovementTCPClient::ReportDisconnect()
{
    if (IZtTCPClientNotify* notify = m_notify.load())
        notify->OnDisconnect(1);
}

bool CZtRobotMovementTCPClient::Cut(uint32 received)
{
    IZtRobotMemoryBlock* frame = nullptr;
    const CZtTCPFrameCutter::EStep step = m_cutter->Advance(received, &frame);
    return DeliverSteps(step, frame);
}

bool CZtRobotMovementTCPClient::CutStaged(uint32 length)
{
    for (uint32 offset = 0; offset < length;) {
        uint32 room = 0;
        uint8* target = m_cutter->NextBuffer(&room);
        const uint32 take = room < length - offset ? room : length - offset;
        std::memcpy(target, m_staging.data() + offset, take);
        offset += take;
        if (!Cut(take))
            return false;
    }
    return true;
}

bool CZtRobotMovementTCPClient::DeliverSteps(CZtTCPFrameCutter::EStep step, IZtRobotMemoryBlock* frame)
{
    for (;;) {
        if (step == CZtTCPFrameCutter::EStep::Broken)
            return false;
        if (step == CZtTCPFrameCutter::EStep::Frame) {
            if (IZtTCPClientNotify* notify = m_notify.load())
                notify->OnRecvData(frame);
            frame->Release();
        }
        if (!m_cutter->HasReplay())
            return true;
        step = m_cutter->Replay(&frame);
    }
}

void CZtRobotMovementTCPClient::ReceiveLoop(IZtRobotEvent* pauseRequest)
{
    if (m_linkBroken.load()) {
        // The break was reported; wait quietly for Disconnect (its pause request ends the
        // wait at once).
        pauseRequest->Wait(kIdleWaitMs);
        return;
    }
    const int socket = m_socket.load();
    while (!pauseRequest->Wait(0)) {
        // However long a frame pauses midway, it is waited for: the frame cutter finds
        // false frames by what they hold, the link's watch finds a silent peer. One system
        // call per wake: the receive itself waits, and Disconnect and Abort end the wait by
        // shutting the socket down.
        // Small frames (every answer) arrive whole in one receive into the staging buffer
        // and are cut from there; the rest of a large frame goes straight into its block,
        // so no large payload is copied twice.
        uint32 room = 0;
        uint8* target = m_cutter->NextBuffer(&room);
        const bool direct = room >= kStagingBytes;
        const int received = ZtPlatform::ReceiveWaiting(socket, direct ? target : m_staging.data(),
                                                        direct ? room : kStagingBytes);
        if (received <= 0)
            break; // the peer closed, or the socket was shut down
        if (m_stats != nullptr)
            m_stats->Add(CZtRobotLinkStats::BytesIn, static_cast<uint32>(received));
        if (!(direct ? Cut(static_cast<uint32>(received)) : CutStaged(static_cast<uint32>(received))))
            break;
    }
    if (pauseRequest->Wait(0)) {
        m_cutter->Reset();
        return;
    }
    m_linkBroken.store(true);
    m_cutter->Reset();
    ReportDisconnect();
}
