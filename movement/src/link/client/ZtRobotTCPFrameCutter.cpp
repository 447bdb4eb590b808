/*
 * Cuts a TCP byte stream into frames that open with a begin marker, carry a length field at a
 * fixed offset and close with an end marker. The caller writes into the buffer NextBuffer hands
 * out, then reports the byte count to Advance. Bytes first fill a small head buffer. Once a head
 * passes the marker checks, the length check and the judge, a block of the full frame length is
 * taken and filled. While a frame fills, and again once it is whole, its bytes are scanned for
 * frames nested inside it. A rejected frame's bytes, from its next marker on, go to a replay
 * buffer that the caller drains through Replay.
 */
#include "client/ZtRobotTCPFrameCutter.h"

#include "ZtPlatform.h"
#include "client/ZtRobotFrameBlocks.h"

#include <algorithm>
#include <cstring>

// The held-frame limit is kept in nanoseconds. An m_heldSinceNs of 0 means the hold timer has not
// started.
CZtTCPFrameCutter::CZtTCPFrameCutter(IZtRobotMemoryBlockPool* pool, const SZtTCPFrameFormat& format,
                                     uint32 maxFrameLength, CZtRobotLinkStats* stats,
                                     IZtFrameHeadJudge* judge, uint32 heldFrameLimitMs)
    : m_pool(pool), m_format(format), m_maxFrameLength(maxFrameLength), m_stats(stats), m_judge(judge),
      m_heldFrameLimitNs(int64(heldFrameLimitMs) * 1000000), m_head{}, m_collected(0), m_total(0),
      m_block(nullptr), m_blockData(nullptr), m_scanFrom(1), m_holdsWholeFrame(false), m_heldSinceNs(0),
      m_replayPos(0)
{}

CZtTCPFrameCutter::~CZtTCPFrameCutter()
{
    Reset();
}

bool CZtTCPFrameCutter::IsUsable(const SZtTCPFrameFormat& format)
{
    // The head (length offset plus length size) must fit the head buffer and contain the whole
    // begin marker. The default format's head is 16 + 4 = 20 bytes. A length field of 1 to 4 bytes
    // always fits a uint32, and the end marker may be empty.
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
    // Pending replay bytes are dropped as well, so the next stream starts with an empty head
    // buffer.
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
    // The nested-frame scan starts at 1, so the frame's own marker at offset 0 is never taken for
    // a frame inside it.
    m_scanFrom = 1;
    m_watched.clear();
    m_holdsWholeFrame = false;
    m_heldSinceNs = 0;
    std::memset(m_head, 0, sizeof(m_head));
}

void CZtTCPFrameCutter::Count(CZtRobotLinkStats::ECounter counter)
{
    if (m_stats != nullptr)
        m_stats->Add(counter);
}

uint8* CZtTCPFrameCutter::NextBuffer(uint32* room)
{
    // Room is the rest of the frame, so bytes of the next frame never land in this block. Without
    // a block, room is what the head still lacks, so a receive never writes past the head.
    if (m_block != nullptr) {
        *room = m_total - m_collected;
        return m_blockData + m_collected;
    }
    *room = HeadLength() - m_collected;
    return m_head + m_collected;
}

uint32 CZtTCPFrameCutter::ReadLengthField(const uint8* head) const
{
    const uint8* field = head + m_format.LengthOffset;
    uint32 value = 0;
    // Network order reads the most significant byte first. Otherwise the last byte is the most
    // significant: the bytes 10 02 read as 0x0210, which is 528.
    if (m_format.LengthIsNetOrder) {
        for (uint32 i = 0; i < m_format.LengthSize; ++i)
            value = (value << 8) | field[i];
    } else {
        for (uint32 i = m_format.LengthSize; i > 0; --i)
            value = (value << 8) | field[i - 1];
    }
    return value;
}

uint64 CZtTCPFrameCutter::FrameLength(const uint8* head) const
{
    const uint64 field = ReadLengthField(head);
    // When the field counts the payload only, the default 20-byte head with a 4-byte end marker
    // turns a field of 100 into 124. Zero flags a total shorter than head plus end marker, or one
    // over the maximum.
    const uint64 total = m_format.LengthIsTotal ? field : HeadLength() + field + m_format.EndMarkLen;
    if (total < static_cast<uint64>(HeadLength()) + m_format.EndMarkLen || total > m_maxFrameLength)
        return 0;
    return total;
}

IZtFrameHeadJudge::EVerdict CZtTCPFrameCutter::Judge(const uint8* head)
{
    if (FrameLength(head) == 0)
        return IZtFrameHeadJudge::EVerdict::False;
    // A length that cannot be right is judged False without asking the judge. With no judge, every
    // other head counts as Plausible.
    return m_judge != nullptr ? m_judge->JudgeHead(head) : IZtFrameHeadJudge::EVerdict::Plausible;
}

uint32 CZtTCPFrameCutter::FindBeginMark(const uint8* bytes, uint32 length, uint32 from) const
{
    const uint8* mark = m_format.BeginMark;
    const uint32 markLength = m_format.BeginMarkLen;
    // A marker that is whole inside the bytes, or cut off at their end: either way the
    // bytes from there on may start the next frame.
    uint32 p = from;
    while (p < length) {
        const void* first = std::memchr(bytes + p, mark[0], length - p);
        if (first == nullptr)
            return length;
        p = static_cast<uint32>(static_cast<const uint8*>(first) - bytes);
        const uint32 available = length - p;
        // Only as many bytes as remain are compared, so a cut-off marker at the end counts as a
        // find. With "cmds", a trailing "cm" returns its own position.
        const uint32 compared = available < markLength ? available : markLength;
        if (std::memcmp(bytes + p, mark, compared) == 0)
            return p;
        ++p;
    }
    return length;
}

void CZtTCPFrameCutter::Resynchronise()
{
    Count(CZtRobotLinkStats::Resyncs);
    // The search starts at 1 so the rejected marker is not found again. Bytes from the next
    // candidate on move to the front and the rest is zeroed. With no candidate, available is 0 and
    // the head empties.
    const uint32 p = FindBeginMark(m_head, m_collected, 1);
    const uint32 available = m_collected - p;
    std::memmove(m_head, m_head + p, available);
    std::memset(m_head + available, 0, sizeof(m_head) - available);
    m_collected = available;
}

void CZtTCPFrameCutter::RejectFrame()
{
    Count(CZtRobotLinkStats::Resyncs);
    const uint32 p = FindBeginMark(m_blockData, m_collected, 1);
    // The kept bytes are copied before DropFrameInProgress releases the block. They go ahead of
    // any replay bytes not yet consumed, so stream order is kept.
    std::vector<uint8> next(m_blockData + p, m_blockData + m_collected);
    next.insert(next.end(), m_replay.begin() + static_cast<std::ptrdiff_t>(m_replayPos), m_replay.end());
    m_replay.swap(next);
    m_replayPos = 0;
    DropFrameInProgress();
}

bool CZtTCPFrameCutter::IsWholeFrameAt(uint32 start, uint64 end) const
{
    const uint32 endMarkLength = m_format.EndMarkLen;
    // The end must lie within the collected bytes and leave room for a head and the end marker,
    // and the bytes just before it must match the end marker.
    return end >= start + static_cast<uint64>(HeadLength()) + endMarkLength && end <= m_collected &&
           std::memcmp(m_blockData + end - endMarkLength, m_format.EndMark, endMarkLength) == 0;
}

bool CZtTCPFrameCutter::HoldsProofOfFalseHead()
{
    const int64 now = ZtPlatform::CoarseMonotonicNanoseconds();
    // The hold timer starts at this frame's first check and restarts only once the frame is
    // dropped.
    if (m_heldSinceNs == 0)
        m_heldSinceNs = now;

    // Frames found earlier whose end has come in meanwhile.
    for (auto watched = m_watched.begin(); watched != m_watched.end();) {
        if (watched->end > m_collected) {
            ++watched;
            continue;
        }
        // A watched frame whose end has now arrived leaves the list whether or not its end marker
        // matches. A whole one that was awaited proves the outer head false at once; any other
        // whole one only marks the frame as holding a whole frame.
        if (IsWholeFrameAt(watched->start, watched->end)) {
            if (watched->awaited)
                return true;
            m_holdsWholeFrame = true;
        }
        watched = m_watched.erase(watched);
    }

    const uint32 headLength = HeadLength();
    uint32 p = m_scanFrom;
    for (;;) {
        p = FindBeginMark(m_blockData, m_collected, p);
        // m_scanFrom is set to where the scan stopped, so a cut-off marker or head is looked at
        // again on the next call and earlier bytes are not scanned twice.
        if (p >= m_collected || static_cast<uint64>(p) + headLength > m_collected)
            break; // no marker, or its head is not all here yet: look again from there
        const uint8* head = m_blockData + p;
        if (std::memcmp(head, m_format.BeginMark, m_format.BeginMarkLen) == 0) {
            const IZtFrameHeadJudge::EVerdict verdict = Judge(head);
            if (verdict != IZtFrameHeadJudge::EVerdict::False) {
                const bool awaited = verdict == IZtFrameHeadJudge::EVerdict::Awaited;
                const uint64 end = p + FrameLength(head);
                if (end > m_collected) {
                    // Watched until it completes; when the list is full, the one that ends
                    // last gives way (a false long head must not hide a short answer).
                    if (m_watched.size() >= kMaxWatchedFrames) {
                        // When the list is full, the new frame replaces the entry that ends last,
                        // but only if the new one ends sooner.
                        auto last = std::max_element(
                            m_watched.begin(), m_watched.end(),
                            [](const SWatchedFrame& a, const SWatchedFrame& b) { return a.end < b.end; });
                        if (last->end > end)
                            *last = {p, end, awaited};
                    } else {
                        m_watched.push_back({p, end, awaited});
                    }
                } else if (IsWholeFrameAt(p, end)) {
                    if (awaited)
                        return true;
                    m_holdsWholeFrame = true;
                    // The scan resumes after a whole nested frame, so markers inside it are not
                    // judged again.
                    p = static_cast<uint32>(end);
                    continue;
                }
            }
        }
        ++p;
    }
    m_scanFrom = p;
    // Besides an awaited answer, a whole frame held for at least the limit since the first check
    // also proves the outer head false. With a 5000 ms limit, a frame that has held one for 5 s is
    // rejected.
    return m_holdsWholeFrame && now - m_heldSinceNs >= m_heldFrameLimitNs;
}

CZtTCPFrameCutter::EStep CZtTCPFrameCutter::Replay(IZtRobotMemoryBlock** frame)
{
    *frame = nullptr;
    if (!HasReplay())
        return EStep::NeedMore;
    uint32 room = 0;
    uint8* buffer = NextBuffer(&room);
    const size_t left = m_replay.size() - m_replayPos;
    // No more is taken than the cutter asks for, so replayed bytes are cut in the same pieces as
    // received ones.
    const uint32 take = left < room ? static_cast<uint32>(left) : room;
    std::memcpy(buffer, m_replay.data() + m_replayPos, take);
    m_replayPos += take;
    const EStep step = Advance(take, frame);
    // The buffer is emptied only once every replay byte is consumed, so a replay rebuilt by
    // RejectFrame inside Advance is kept.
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
        const IZtFrameHeadJudge::EVerdict verdict = Judge(m_head);
        if (verdict == IZtFrameHeadJudge::EVerdict::False) {
            // Nothing is allocated for a head that cannot be right; look for the next
            // marker instead.
            Count(CZtRobotLinkStats::FramesRejected);
            Resynchronise();
            return EStep::NeedMore;
        }
        // FrameLength is bounded by m_maxFrameLength, so the cast keeps the full value. Frames
        // above kLargeFrameBytes get their own block of system pages rather than a pooled one.
        const uint32 total = static_cast<uint32>(FrameLength(m_head));
        IZtRobotMemoryBlock* block = nullptr;
        if (!ZtRobotFrameBlocks::GetFrameBlock(m_pool, total, &block))
            return EStep::Broken;
        uint32 length = 0;
        uint8* data = block->GetBuffer(&length);
        // A missing or wrong-sized block is Broken: the stream cannot go on without somewhere to
        // put the frame.
        if (data == nullptr || length != total) {
            block->Release();
            return EStep::Broken;
        }
        // The head bytes start the block so it holds the frame from its marker on. m_collected
        // already counts them.
        std::memcpy(data, m_head, HeadLength());
        m_block = block;
        m_blockData = data;
        m_total = total;
    }
    // No head is proven by its fields alone: a copy of an awaited answer's head is as easy to
    // send as any other. Every frame is looked through for frames inside it while it comes
    // in, and once more when it is whole, before it is handed on.
    if (m_collected < m_total) {
        if (HoldsProofOfFalseHead()) {
            Count(CZtRobotLinkStats::FalseFrames);
            RejectFrame();
        }
        return EStep::NeedMore;
    }
    const uint32 endMarkLength = m_format.EndMarkLen;
    // A wrong end marker rejects the frame, and its bytes from the next marker on are cut again
    // through the replay buffer.
    if (std::memcmp(m_blockData + m_total - endMarkLength, m_format.EndMark, endMarkLength) != 0) {
        Count(CZtRobotLinkStats::FramesRejected);
        RejectFrame();
        return EStep::NeedMore;
    }
    // A false head whose length ends where a real frame ends (both in one receive): the end
    // marker is right, but an awaited answer inside shows whose frame it is.
    if (m_total > HeadLength() + endMarkLength && HoldsProofOfFalseHead()) {
        Count(CZtRobotLinkStats::FalseFrames);
        RejectFrame();
        return EStep::NeedMore;
    }
    *frame = m_block;
    m_block = nullptr;
    m_blockData = nullptr;
    DropFrameInProgress();
    return EStep::Frame;
}
