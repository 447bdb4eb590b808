/*
 * Wraps one end of a named pipe over the ZtPlatform pipe calls. A server listens in Create, and
 * Connect only marks it willing. The first IsConnected after that accepts a pending client into
 * m_stream. Disconnect closes that client but keeps listening, so a later Connect can serve
 * another. A client connects in Create and keeps its stream until destruction; for it, Connect and
 * Disconnect do nothing and IsConnected returns false.
 */
#include "ipc/ZtRobotWinPipe.h"

namespace {
// How long a client waits for its server to exist.
constexpr uint32 kClientWaitMilliseconds = 1000;
} // namespace

CZtRobotWinPipe::CZtRobotWinPipe() : m_server(0), m_connected(0)
{}

CZtRobotWinPipe::~CZtRobotWinPipe()
{
    Disconnect();
    ZtPlatform::PipeClose(m_stream);
    ZtPlatform::PipeCloseListener(m_listener);
}

bool CZtRobotWinPipe::Create(bool server, const char* name)
{
    m_server = server ? 1 : 0;
    if (server)
        return ZtPlatform::PipeListen(name, m_listener);
    m_stream = ZtPlatform::PipeConnect(name, kClientWaitMilliseconds);
    return m_stream != ZtPlatform::kInvalidPipe;
}

int CZtRobotWinPipe::Connect()
{
    if (!m_server || m_connected)
        return 0;
    // A client that arrived before this call is simply picked up by IsConnected.
    m_connected = 1;
    return 0;
}

int CZtRobotWinPipe::Disconnect()
{
    if (!m_server || !m_connected)
        return 0;
    ZtPlatform::PipeClose(m_stream);
    m_stream = ZtPlatform::kInvalidPipe;
    m_connected = 0;
    return 0;
}

bool CZtRobotWinPipe::IsConnected()
{
    if (!m_server || !m_connected)
        return false;
    if (m_stream == ZtPlatform::kInvalidPipe)
        m_stream = ZtPlatform::PipeAcceptPending(m_listener.handle);
    return m_stream != ZtPlatform::kInvalidPipe;
}

ZtPlatform::PipeHandle CZtRobotWinPipe::StreamHandle()
{
    // A server with no accepted client passes the invalid handle on to the platform read or write.
    if (m_server && !IsConnected())
        return ZtPlatform::kInvalidPipe;
    return m_stream;
}

int CZtRobotWinPipe::Write(const void* data, uint32 length)
{
    return ZtPlatform::PipeWrite(StreamHandle(), data, length);
}

int CZtRobotWinPipe::Read(void* buffer, uint32 length)
{
    return ZtPlatform::PipeRead(StreamHandle(), buffer, length);
}

bool ZtCreateRobotPipe(bool server, const char* name, IZtRobotPipe** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    CZtRobotWinPipe* pipe = new CZtRobotWinPipe();
    if (!pipe->Create(server, name)) {
        // An object whose Create failed is ended with Release, and out stays null.
        pipe->Release();
        return false;
    }
    *out = pipe;
    return true;
}
