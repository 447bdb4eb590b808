#pragma once

// Cuts a received byte stream into frames described by a SZtTCPFrameFormat. The caller
// asks where the next bytes go (NextBuffer), receives into that space and reports how
// many arrived (Advance). A frame's bytes after its head are received straight into the
// pooled block that is handed on, so only the head is ever copied.
//
// A frame whose end marker is wrong was cut at a false begin marker (a stray marker, or
// a length field that lied): its bytes from the next begin marker on are cut again
// (HasReplay/Replay), so the real frames inside it are not lost.
//
// Not thread-safe: one receiving thread drives it.

#include "client/ZtRobotLinkStats.h"

#include <ZtRobotKernel/ZtRobotMemory.h>

#include <cstddef>
#include <vector>

// How frames are recognised in the stream.
struct SZtTCPFrameFormat
{
    uint8 BeginMark[128];
    uint8 EndMark[128]; // only its length matters to the cutter
    uint32 BeginMarkLen;
    uint32 EndMarkLen;
    uint32 LengthOffset;   // from the start of the frame
    uint32 LengthSize;     // 1 to 4 bytes; the head is LengthOffset + LengthSize bytes
    bool LengthIsTotal;    // the field counts the whole frame, not just the payload
    bool LengthIsNetOrder; // big-endian (widths 2 and 4), else little-endian host order
};

class CZtTCPFrameCutter
{
  public:
    // Size of the head window; a format's head must fit.
    static constexpr uint32 kHeadBufferSize = 100;

    enum class EStep
    {
        NeedMore, // keep receiving
        Frame,    // *frame holds a complete frame (one reference for the caller)
        Broken,   // the stream cannot go on: no block for an announced frame
    };

    // pool is borrowed and must outlive the cutter; a head announcing a frame longer than
    // maxFrameLength is taken for a false begin marker and skipped, before anything is
    // allocated for it. stats (borrowed, may be null)
    // counts rejected frames and resynchronisations.
    CZtTCPFrameCutter(IZtRobotMemoryBlockPool* pool, const SZtTCPFrameFormat& format, uint32 maxFrameLength,
                      CZtRobotLinkStats* stats = nullptr);
    ~CZtTCPFrameCutter();
    CZtTCPFrameCutter(const CZtTCPFrameCutter&) = delete;
    CZtTCPFrameCutter& operator=(const CZtTCPFrameCutter&) = delete;

    // Whether a format can be cut at all (marker lengths, head within the window, a
    // length field of 1 to 4 bytes, and 2 or 4 when in network order).
    static bool IsUsable(const SZtTCPFrameFormat& format);

    // Where the next received bytes go, and at most how many (*room, never 0).
    uint8* NextBuffer(uint32* room);

    // `received` bytes (at most the room) were written at NextBuffer.
    EStep Advance(uint32 received, IZtRobotMemoryBlock** frame);

    // Bytes of a rejected frame wait to be cut again; call Replay until this is false
    // before receiving more.
    bool HasReplay() const { return m_replayPos < m_replay.size(); }
    // Cuts the next of those bytes, like Advance does for received ones.
    EStep Replay(IZtRobotMemoryBlock** frame);

    // Part of a frame is in, the rest still missing.
    bool IsMidFrame() const { return m_collected > 0; }

    // Drops a half-received frame and bytes waiting to be cut again; starts over in head mode.
    void Reset();

  private:
    uint32 HeadLength() const { return m_format.LengthOffset + m_format.LengthSize; }
    uint32 ReadLengthField() const;
    void Resynchronise();
    // The finished frame's end marker is wrong: keep its bytes from the next begin marker
    // on (and any not yet replayed) for Replay, and drop the rest.
    void RejectFrame();
    // Gives back the frame being received (if any) and returns to head mode.
    void DropFrameInProgress();
    // The first position from `from` where the begin marker starts, whole or cut off by the
    // end of the bytes; length when there is none.
    uint32 FindBeginMark(const uint8* bytes, uint32 length, uint32 from) const;
    void Count(CZtRobotLinkStats::ECounter counter);

    IZtRobotMemoryBlockPool* m_pool;
    SZtTCPFrameFormat m_format;
    uint32 m_maxFrameLength;
    uint8 m_head[kHeadBufferSize];
    uint32 m_collected;
    uint32 m_total;
    IZtRobotMemoryBlock* m_block; // the frame being received (body mode), or null
    uint8* m_blockData;
    CZtRobotLinkStats* m_stats;
    std::vector<uint8> m_replay;
    size_t m_replayPos;
};
