#pragma once

/** @file
 * Live statistics of the link to the controller, for status displays and diagnosis.
 *
 * The counters run from ZtRobotMovementInit and are never reset while the library runs;
 * a display shows rates by taking differences between two readings. Round-trip times
 * cover the most recent requests that got a response (the window below), so they follow
 * the link's present condition rather than its whole history.
 *
 * Versioned: a host sets Size to sizeof(SZtRobotMovementLinkStats) of the header it was
 * built with; the library fills what both know of and says in Version which layout it
 * filled. Fields are only ever added at the end, so an older host keeps working.
 *
 * Plain C as well as C++: the C interface (ZtRobotMovementC.h) fills the same record.
 */

#include <ZtRobotMovement/ZtRobotMovementExport.h>

#include <stdint.h>

/** The layout SZtRobotMovementLinkStats has in this header. */
#define ZT_MOVEMENT_LINK_STATS_VERSION 3
/** How many of the latest round trips the percentiles are taken over. */
#define ZT_MOVEMENT_LINK_STATS_RTT_WINDOW 1024

/** The link's statistics, filled by ZtRobotMovementGetLinkStats (ZtRobotCGetLinkStats in C). */
struct SZtRobotMovementLinkStats
{
    uint32_t Size;    /**< in: sizeof the host's struct */
    uint32_t Version; /**< out: ZT_MOVEMENT_LINK_STATS_VERSION of the library */

    uint8_t Connected;   /**< 1 while the link stands (the link-down flag is clear) */
    uint8_t Reserved[7]; /**< unused, 0 */

    /* Requests (frames the host waits an answer for). */
    uint64_t RequestsSent;      /**< request frames written to the link */
    uint64_t RequestsCompleted; /**< a response arrived (whatever its result code) */
    uint64_t RequestsTimedOut;  /**< no response within the time-out (-6) */
    uint64_t RequestsLinkLost;  /**< failed with -7: link down, send failed, or it broke while waiting */

    /* The link itself. */
    uint64_t LinkLosses;        /**< breaks seen (each makes one state 1) */
    uint64_t ReconnectAttempts; /**< connection attempts after a loss, successful or not */
    uint64_t Reconnects;        /**< attempts that connected */
    uint64_t BytesIn;           /**< received from the controller */
    uint64_t BytesOut;          /**< sent to the controller */
    uint64_t FramesIn;          /**< complete frames received and accepted */
    uint64_t FramesRejected;    /**< received frames dropped: wrong end marker, bad head, too long */
    uint64_t Resyncs;           /**< times the receiver skipped bytes to find the next begin marker */
    uint64_t StalledFrames;     /**< half-received frames given up as false: cut at a stray begin
                                     marker, they held whole frames of the controller's */

    /* Round trip, microseconds, from writing a request to its response, over the last
       RttSamples completed requests (at most ZT_MOVEMENT_LINK_STATS_RTT_WINDOW); 0 when none. */
    uint32_t RttSamples;  /**< completed requests the round-trip figures are taken over */
    uint32_t RttMedianUs; /**< median round trip, microseconds */
    uint32_t RttP99Us;    /**< 99th percentile of the round trip, microseconds */
    uint32_t RttMaxUs;    /**< longest round trip, microseconds */

    /* Version 2 on. */
    /* The controller's protocol level, once its controller information has arrived
       (ProtocolLevelKnown 1). Until then the records whose layout depends on it are refused
       (-20) and the library keeps asking. */
    uint32_t ProtocolLevel;     /**< the controller's protocol level (version 2 on) */
    uint8_t ProtocolLevelKnown; /**< 1 once ProtocolLevel has arrived */
    uint8_t Reserved2[3];       /**< unused, 0 */
    /* Milliseconds since the controller last sent a whole frame, while the link stands. A
       link on which nothing arrives for 2 s is probed; one whose probe goes unanswered for
       5 s is taken for dead (state 1) and connected again. */
    uint32_t QuietMs;   /**< milliseconds since the controller's last whole frame */
    uint32_t Reserved3; /**< unused, 0 */

    /* Version 3 on. */
    /* Milliseconds since the controller's last byte, while the link stands (0 when it is
       down). Bytes arriving are life: a large frame still coming in keeps this low even while
       QuietMs grows. */
    uint32_t SilentMs; /**< milliseconds since the controller's last byte (version 3 on) */
    /* Age in milliseconds of the oldest answer the link awaits: a caller's request or the
       link's own probe; 0 when nothing is awaited. A live controller answers within the
       request time-out (5000 ms) however busy it is. */
    uint32_t AwaitedMs; /**< age of the oldest awaited answer, milliseconds (version 3 on) */
    /* Answers that arrived after their request had timed out (-6): the controller did carry
       them out. Each is also handed to the late-answer listeners
       (ZtRobotMovementAddLateAnswerCB). */
    uint64_t LateAnswers; /**< answers that arrived after their request timed out (version 3 on) */
};

#ifndef __cplusplus
/** The record by its bare name in C too. */
typedef struct SZtRobotMovementLinkStats SZtRobotMovementLinkStats;
#else
/* The C++ entry point; C hosts call ZtRobotCGetLinkStats. */
extern "C" {

/** Reads the link's statistics. Before the first connection the counters are 0 and
 * Connected is 0. Cheap enough to call a few times per second.
 * Thread: any thread.
 * @param stats the caller's record, its Size set to sizeof(SZtRobotMovementLinkStats);
 *        receives the figures both layouts know.
 * @return false when the library is not started, stats is null or Size is smaller than
 *         the fields up to Version.
 */
ZTROBOT_MOVEMENT_API bool ZtRobotMovementGetLinkStats(SZtRobotMovementLinkStats* stats);

} /* extern "C" */
#endif
