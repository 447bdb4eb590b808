/*
 * Cuts whole frames out of a TCP byte stream, one frame per memory block taken from a pool. The
 * caller asks NextBuffer where to write and how many bytes fit, writes the received bytes there,
 * then reports the count to Advance. Header bytes gather in m_head until HeadLength() of them are
 * present. Advance then checks the begin mark, reads the length field, gets a block of the full
 * frame size and copies the header into it, so later bytes land straight in that block. A header
 * without the mark is shifted by Resynchronise; a finished frame goes to the caller, who then owns
 * the block.
 */
#include "client/ZtRobotTCPFrameCutter.h"

#include <cstring>

CZtTCPFrameCutter::CZtTCPFrameCutter(IZtRobotMemoryBlockPool* pool, const SZtTCPFrameFormat& format,
                                     uint32 maxFrameLength)
    : m_pool(pool), m_format(format), m_maxFrameLength(maxFrameLength), m_head{}, m_collected(0), m_total(0),
      m_block(nullptr), m_blockData(nullptr)
{}

CZtTCPFrameCutter::~CZtTCPFrameCutter()
{
    // Releases a partly filled block so an unfinished frame is not leaked.
    Reset();
}

bool CZtTCPFrameCutter::IsUsable(const SZtTCPFrameFormat& format)
{
    const uint64 head = static_cast<uint64>(format.LengthOffset) + format.LengthSize;
    // The begin mark must fit inside the header window, because Advance compares it against m_head
    // before any block exists.
    if (format.BeginMarkLen == 0 || format.BeginMarkLen > sizeof(format.BeginMark) ||
        format.EndMarkLen > sizeof(format.EndMark) || format.LengthSize < 1 || format.LengthSize > 4 ||
        head > kHeadBufferSize || format.BeginMarkLen > head)
        return false;
    // Network order is accepted only for 2- or 4-byte length fields; little-endian fields may be 1
    // to 4 bytes.
    return !format.LengthIsNetOrder || format.LengthSize == 2 || format.LengthSize == 4;
}

void CZtTCPFrameCutter::Reset()
{
    if (m_block != nullptr)
        m_block->Release();
    m_block = nullptr;
    m_blockData = nullptr;
    m_collected = 0;
    m_total = 0;
    std::memset(m_head, 0, sizeof(m_head));
}

// The caller must write at most *room bytes and then pass the count written to Advance before
// calling this again.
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
    // For field bytes 01 02, network order gives 0x0102 = 258 and the other branch gives 0x0201 =
    // 513.
    if (m_format.LengthIsNetOrder) {
        for (uint32 i = 0; i < m_format.LengthSize; ++i)
            value = (value << 8) | field[i];
    } else {
        for (uint32 i = m_format.LengthSize; i > 0; --i)
            value = (value << 8) | field[i - 1];
    }
    return value;
}

void CZtTCPFrameCutter::Resynchronise()
{
    const uint8* mark = m_format.BeginMark;
    const uint32 markLength = m_format.BeginMarkLen;
    // A marker at position p > 0 that is whole inside the window, or cut off at its end:
    // either way the bytes from p on may start the next frame and are kept.
    for (uint32 p = 1; p < m_collected; ++p) {
        const uint32 available = m_collected - p;
        const uint32 compared = available < markLength ? available : markLength;
        // The first-byte test is a quick filter; compared shrinks when the mark runs past the
        // collected bytes, so a mark cut off at the end still counts.
        if (m_head[p] != mark[0] || std::memcmp(m_head + p, mark, compared) != 0)
            continue;
        std::memmove(m_head, m_head + p, available);
        std::memset(m_head + available, 0, sizeof(m_head) - available);
        m_collected = available;
        return;
    }
    // No byte can start a frame, so everything collected is dropped.
    std::memset(m_head, 0, sizeof(m_head));
    m_collected = 0;
}

CZtTCPFrameCutter::EStep CZtTCPFrameCutter::Advance(uint32 received, IZtRobotMemoryBlock** frame)
{
    *frame = nullptr;
    m_collected += received;
    if (m_block == nullptr) {
        if (m_collected < HeadLength())
            return EStep::NeedMore;
        if (std::memcmp(m_head, m_format.BeginMark, m_format.BeginMarkLen) != 0) {
            Resynchronise();
            return EStep::NeedMore;
        }
        // 64-bit so a hostile length field cannot wrap the sums.
        const uint64 field = ReadLengthField();
        // With a 6-byte header, a field of 10 and a 2-byte end mark, total is 6 + 10 + 2 = 18;
        // with LengthIsTotal the field is already the whole frame size.
        const uint64 total = m_format.LengthIsTotal ? field : HeadLength() + field + m_format.EndMarkLen;
        // A total smaller than header plus end mark, or larger than m_maxFrameLength, cannot be a
        // frame.
        if (total < static_cast<uint64>(HeadLength()) + m_format.EndMarkLen || total > m_maxFrameLength)
            return EStep::Broken;
        IZtRobotMemoryBlock* block = nullptr;
        if (m_pool == nullptr || !m_pool->GetBlock(static_cast<uint32>(total), &block) || block == nullptr)
            return EStep::Broken;
        uint32 length = 0;
        uint8* data = block->GetBuffer(&length);
        // The block must be exactly the frame size, because completion is judged by m_collected
        // reaching m_total.
        if (data == nullptr || length != total) {
            block->Release();
            return EStep::Broken;
        }
        // m_collected already counts these header bytes, so NextBuffer continues at that offset
        // inside the block.
        std::memcpy(data, m_head, HeadLength());
        m_block = block;
        m_blockData = data;
        m_total = static_cast<uint32>(total);
    }
    if (m_collected < m_total)
        return EStep::NeedMore;
    *frame = m_block;
    m_block = nullptr;
    m_blockData = nullptr;
    m_collected = 0;
    m_total = 0;
    std::memset(m_head, 0, sizeof(m_head));
    return EStep::Frame;
}
