#pragma once

// The random-size pool: one fixed-size pool per 32 KiB size class.

#include "memory/ZtRobotFixedMemBlockPool.h"

#include <map>
#include <mutex>

// Thread-safe.
class CZtRobotRandomMemBlockPool final : public IZtRobotMemoryBlockPool
{
  public:
    static constexpr uint32 SizeClassStep = 32768;
    static constexpr double DefaultIdleSeconds = 60.0;

    // clock: null for the platform's coarse monotonic clock (idle ages are counted in seconds,
    // and a return to the pool must not pay for a high-resolution reading).
    explicit CZtRobotRandomMemBlockPool(double idleSeconds = DefaultIdleSeconds,
                                        ZtRobotPoolClock clock = nullptr);
    ~CZtRobotRandomMemBlockPool() override;

    bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) override;
    void Recycle() override;

    // Number of size classes currently in the map.
    size_t GetSizeClassCount();

  private:
    std::mutex m_classesMutex;                              // guards m_classes
    std::map<uint32, CZtRobotFixedMemBlockPool*> m_classes; // one reference to each
    std::atomic<int64> m_lastTrim;
    const double m_idleSeconds;
    const ZtRobotPoolClock m_clock;
};
