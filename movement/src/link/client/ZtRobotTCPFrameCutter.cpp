#include "client/ZtRobotTCPFrameCutter.h"

#include "client/ZtRobotFrameBlocks.h"

#include <cstring>

CZtTCPFrameCutter::CZtTCPFrameCutter(IZtRobotMemoryBlockPool* pool, const SZtTCPFrameFormat& format,
                                     uint32 maxFrameLength, CZtRobotLinkStats* stats)
    : m_pool(pool), m_format(format), m_maxFrameLength(maxFrameLength), m_head{}, m_collected(0), m_total(0),
      m_block(nullptr), m_blockData(nullptr), m_stats(stats), m_replayPos(0)
{}

CZtTCPFrameCutter::~CZtTCPFrameCutter()
{
    Reset();
}

bool CZtTCPFrameCutter::IsUsable(const SZtTCPFrameFormat& format)
{
    const uint64 head = static_cast<uint64>(format.LengthOffset) + format.LengthSize;
    if (format.BeginMarkLen == 0 || format.BeginMarkLen > sizeof(format.BeginMark) ||
        format.EndMarkLen > sizeof(format.EndMark) || format.LengthSize < 1 || format.LengthSize > 4 ||
        head > kHeadBufferSize || format.BeginMarkLen > head)
        return false;
    return !format.LengthIsNetOrder || format.LengthSize == 2 || format.LengthSize == 4;
}

void CZtTCPFrameCutter::Reset()
{
    DropFrameInProgress();
    m_replay.clear();
    m_replayPos = 0;
}

void CZtTCPFrameCutter::DropFrameInProgress()
{
    if (m_block != nullptr)
        m_block->Release();
    m_block = nullptr;
    m_blockData = nullptr;
    m_collected = 0;
    m_total = 0;
    std::memset(m_head, 0, sizeof(m_head));
}

void CZtTCPFrameCutter::Count(CZtRobotLinkStats::ECounter counter)
{
    if (m_stats != nullptr)
        m_stats->Add(counter);
}

uint8* CZtTCPFrameCutter::NextBuffer(uint32* room)
{
    if (m_block != nullptr) {
        *room = m_total - m_collected;
        return m_blockData + m_collected;
    }
    *room = HeadLength() - m_collected;
    return m_head + m_collected;
}

uint32 CZtTCPFrameCutter::ReadLengthField() const
{
    const uint8* field = m_head + m_format.LengthOffset;
    uint32 value = 0;
    if (m_format.LengthIsNetOrder) {
        for (uint32 i = 0; i < m_format.LengthSize; ++i)
            value = (value << 8) | field[i];
    } else {
        for (uint32 i = m_format.LengthSize; i > 0; --i)
            value = (value << 8) | field[i - 1];
    }
    return value;
}

uint32 CZtTCPFrameCutter::FindBeginMark(const uint8* bytes, uint32 length, uint32 from) const
{
    const uint8* mark = m_format.BeginMark;
    const uint32 markLength = m_format.BeginMarkLen;
    // A marker that is whole inside the bytes, or cut off at their end: either way the
    // bytes from there on may start the next frame.
    for (uint32 p = from; p < length; ++p) {
        const uint32 available = length - p;
        const uint32 compared = available < markLength ? available : markLength;
        if (bytes[p] == mark[0] && std::memcmp(bytes + p, mark, compared) == 0)
            return p;
    }
    return length;
}

void CZtTCPFrameCutter::Resynchronise()
{
    Count(CZtRobotLinkStats::Resyncs);
    const uint32 p = FindBeginMark(m_head, m_collected, 1);
    const uint32 available = m_collected - p;
    std::memmove(m_head, m_head + p, available);
    std::memset(m_head + available, 0, sizeof(m_head) - available);
    m_collected = available;
}

void CZtTCPFrameCutter::RejectFrame()
{
    Count(CZtRobotLinkStats::FramesRejected);
    Count(CZtRobotLinkStats::Resyncs);
    const uint32 p = FindBeginMark(m_blockData, m_total, 1);
    std::vector<uint8> next(m_blockData + p, m_blockData + m_total);
    next.insert(next.end(), m_replay.begin() + static_cast<std::ptrdiff_t>(m_replayPos), m_replay.end());
    m_replay.swap(next);
    m_replayPos = 0;
    DropFrameInProgress();
}

CZtTCPFrameCutter::EStep CZtTCPFrameCutter::Replay(IZtRobotMemoryBlock** frame)
{
    *frame = nullptr;
    if (!HasReplay())
        return EStep::NeedMore;
    uint32 room = 0;
    uint8* buffer = NextBuffer(&room);
    const size_t left = m_replay.size() - m_replayPos;
    const uint32 take = left < room ? static_cast<uint32>(left) : room;
    std::memcpy(buffer, m_replay.data() + m_replayPos, take);
    m_replayPos += take;
    const EStep step = Advance(take, frame);
    if (!HasReplay() && m_replayPos != 0) {
        m_replay.clear();
        m_replayPos = 0;
    }
    return step;
}

CZtTCPFrameCutter::EStep CZtTCPFrameCutter::Advance(uint32 received, IZtRobotMemoryBlock** frame)
{
    *frame = nullptr;
    m_collected += received;
    if (m_block == nullptr) {
        if (m_collected < HeadLength())
            return EStep::NeedMore;
        const uint32 markLength = m_format.BeginMarkLen;
        if (std::memcmp(m_head, m_format.BeginMark, markLength) != 0) {
            Resynchronise();
            return EStep::NeedMore;
        }
        // A marker right behind the marker: the first is a stray one in front of a frame.
        if (HeadLength() >= 2 * markLength &&
            std::memcmp(m_head + markLength, m_format.BeginMark, markLength) == 0) {
            Resynchronise();
            return EStep::NeedMore;
        }
        // 64-bit so a hostile length field cannot wrap the sums.
        const uint64 field = ReadLengthField();
        const uint64 total = m_format.LengthIsTotal ? field : HeadLength() + field + m_format.EndMarkLen;
        if (total < static_cast<uint64>(HeadLength()) + m_format.EndMarkLen || total > m_maxFrameLength) {
            // No frame is that long: this begin marker was a false one (a stray marker in
            // front of a real frame puts other bytes in the length field). Nothing is
            // allocated for it; look for the next marker instead.
            Count(CZtRobotLinkStats::FramesRejected);
            Resynchronise();
            return EStep::NeedMore;
        }
        IZtRobotMemoryBlock* block = nullptr;
        if (!ZtRobotFrameBlocks::GetFrameBlock(m_pool, static_cast<uint32>(total), &block))
            return EStep::Broken;
        uint32 length = 0;
        uint8* data = block->GetBuffer(&length);
        if (data == nullptr || length != total) {
            block->Release();
            return EStep::Broken;
        }
        std::memcpy(data, m_head, HeadLength());
        m_block = block;
        m_blockData = data;
        m_total = static_cast<uint32>(total);
    }
    if (m_collected < m_total)
        return EStep::NeedMore;
    const uint32 endMarkLength = m_format.EndMarkLen;
    if (std::memcmp(m_blockData + m_total - endMarkLength, m_format.EndMark, endMarkLength) != 0) {
        RejectFrame();
        return EStep::NeedMore;
    }
    *frame = m_block;
    m_block = nullptr;
    m_blockData = nullptr;
    m_collected = 0;
    m_total = 0;
    std::memset(m_head, 0, sizeof(m_head));
    return EStep::Frame;
}
