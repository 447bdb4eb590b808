#pragma once

// Cuts a received byte stream into frames described by a SZtTCPFrameFormat. The caller
// asks where the next bytes go (NextBuffer), receives into that space and reports how
// many arrived (Advance). A frame's bytes after its head are received straight into the
// pooled block that is handed on, so only the head is ever copied.
//
// A begin marker is not trusted on its own. Its head is judged first (a head judge knows
// the protocol and the requests waiting for answers); a head that cannot be right is
// skipped at once. A frame that was cut at a false begin marker (stray bytes that read as
// a plausible head) is found out and its bytes from the next begin marker on are cut again
// (HasReplay/Replay), so the real frames it swallowed are not lost:
//   - at once, when its end marker is wrong;
//   - at once, when it turns out to hold a whole frame that answers a waiting request,
//     while it comes in or once it is whole (that answer is never kept back behind a false
//     head, even one that copies the answer's own head or ends where the answer ends);
//   - when it has held whole frames for longer than the held-frame limit without ending.
// Nothing here depends on time between bytes: a frame that pauses midway is simply
// waited for.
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

// Judges a frame head that starts with the begin marker. Called on the receiving thread.
class IZtFrameHeadJudge
{
  public:
    enum class EVerdict
    {
        False,     // no frame of the protocol looks like this: a false begin marker
        Plausible, // may be a frame
        Awaited,   // the answer (or working frame) of a request that is waiting
    };
    // head: the format's whole head.
    virtual EVerdict JudgeHead(const uint8* head) = 0;

  protected:
    ~IZtFrameHeadJudge() = default;
};

class CZtTCPFrameCutter
{
  public:
    // Size of the head window; a format's head must fit.
    static constexpr uint32 kHeadBufferSize = 100;
    // Incomplete frames found inside a held frame that are watched until they complete.
    static constexpr size_t kMaxWatchedFrames = 16;

    enum class EStep
    {
        NeedMore, // keep receiving
        Frame,    // *frame holds a complete frame (one reference for the caller)
        Broken,   // the stream cannot go on: no block for an announced frame
    };

    // pool is borrowed and must outlive the cutter; a head announcing a frame longer than
    // maxFrameLength is a false begin marker, skipped before anything is allocated for it.
    // judge (borrowed, may be null: every head within the length limits is plausible) and
    // stats (borrowed, may be null; counts rejected frames, resynchronisations and false
    // frames given up). heldFrameLimitMs: how long a frame that holds whole frames is
    // waited for before it is taken for a false one.
    CZtTCPFrameCutter(IZtRobotMemoryBlockPool* pool, const SZtTCPFrameFormat& format, uint32 maxFrameLength,
                      CZtRobotLinkStats* stats = nullptr, IZtFrameHeadJudge* judge = nullptr,
                      uint32 heldFrameLimitMs = 5000);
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

    // Drops a half-received frame and bytes waiting to be cut again; starts over in head mode.
    void Reset();

  private:
    // A frame found inside the held one whose end has not arrived yet.
    struct SWatchedFrame
    {
        uint32 start;
        uint64 end;
        bool awaited;
    };

    uint32 HeadLength() const { return m_format.LengthOffset + m_format.LengthSize; }
    uint32 ReadLengthField(const uint8* head) const;
    // The whole length of the frame this head announces (64-bit: a hostile field cannot
    // wrap the sums); 0 when no frame can be that long or that short.
    uint64 FrameLength(const uint8* head) const;
    IZtFrameHeadJudge::EVerdict Judge(const uint8* head);
    void Resynchronise();
    // The frame being received is a false one: keep its bytes received so far from the
    // next begin marker on (and any not yet replayed) for Replay, and drop the rest.
    void RejectFrame();
    // Gives back the frame being received (if any) and returns to head mode.
    void DropFrameInProgress();
    // The first position from `from` where the begin marker starts, whole or cut off by the
    // end of the bytes; length when there is none.
    uint32 FindBeginMark(const uint8* bytes, uint32 length, uint32 from) const;
    // Looks through the newly held bytes of an incomplete, untrusted frame for frames inside
    // it; true when they show it is a false one.
    bool HoldsProofOfFalseHead();
    // A frame inside the held one from start to end, complete: true when its end marker is
    // right (it is a whole frame).
    bool IsWholeFrameAt(uint32 start, uint64 end) const;
    void Count(CZtRobotLinkStats::ECounter counter);

    IZtRobotMemoryBlockPool* m_pool;
    SZtTCPFrameFormat m_format;
    uint32 m_maxFrameLength;
    CZtRobotLinkStats* m_stats;
    IZtFrameHeadJudge* m_judge;
    int64 m_heldFrameLimitNs;
    uint8 m_head[kHeadBufferSize];
    uint32 m_collected;
    uint32 m_total;
    IZtRobotMemoryBlock* m_block; // the frame being received (body mode), or null
    uint8* m_blockData;
    // Where the next look inside the held frame starts; the frames found there that are
    // not complete yet; whether a whole frame was found inside; since when it is held
    // (0: it has not been incomplete after a receive yet).
    uint32 m_scanFrom;
    std::vector<SWatchedFrame> m_watched;
    bool m_holdsWholeFrame;
    int64 m_heldSinceNs;
    std::vector<uint8> m_replay;
    size_t m_replayPos;
};
