#include "memory/ZtRobotRandomMemBlockPool.h"

#include "ZtPlatform.h"

CZtRobotRandomMemBlockPool::CZtRobotRandomMemBlockPool(double idleSeconds, ZtRobotPoolClock clock)
    : m_lastTrim(0), m_idleSeconds(idleSeconds),
      m_clock(clock != nullptr ? clock : &ZtPlatform::CoarseMonotonicNanoseconds)
{
    m_lastTrim = m_clock();
}

CZtRobotRandomMemBlockPool::~CZtRobotRandomMemBlockPool()
{
    for (auto& sizeClass : m_classes)
        sizeClass.second->Release();
    m_classes.clear();
}

bool CZtRobotRandomMemBlockPool::GetBlock(uint32 length, IZtRobotMemoryBlock** block)
{
    if (block == nullptr || length == 0)
        return false;
    // 32-bit arithmetic on purpose: a length above 0xFFFF8000 wraps to 0 and is refused.
    const uint32 sizeClass = (length + (SizeClassStep - 1)) & ~(SizeClassStep - 1);
    if (sizeClass == 0)
        return false;

    CZtRobotMemoryBlock* pooled = nullptr;
    CZtRobotFixedMemBlockPool* fixedPool = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_classesMutex);
        auto found = m_classes.find(sizeClass);
        if (found == m_classes.end()) {
            fixedPool = CZtRobotFixedMemBlockPool::Create(sizeClass, 0xFFFFFFFFu, m_idleSeconds, m_clock);
            found = m_classes.emplace(sizeClass, fixedPool).first;
        }
        fixedPool = found->second;
        // The common case, an idle block, is taken right here (pool lock, then class lock: the
        // order Recycle uses). Otherwise the class is kept alive by a reference while a new
        // buffer is allocated outside the pool lock, even if a concurrent Recycle drops it.
        pooled = fixedPool->GetIdleBlock();
        if (pooled == nullptr)
            fixedPool->AddRef();
    }

    if (pooled == nullptr) {
        pooled = fixedPool->GetBlock();
        fixedPool->Release();
        if (pooled == nullptr)
            return false;
    }
    pooled->SetLength(length);
    *block = pooled;
    return true;
}

void CZtRobotRandomMemBlockPool::Recycle()
{
    const int64 now = m_clock();
    int64 lastTrim = m_lastTrim.load();
    if (static_cast<double>(now - lastTrim) / 1e9 < m_idleSeconds)
        return;
    // Only one of several concurrent callers trims.
    if (!m_lastTrim.compare_exchange_strong(lastTrim, now))
        return;

    std::lock_guard<std::mutex> lock(m_classesMutex);
    for (auto it = m_classes.begin(); it != m_classes.end();) {
        CZtRobotFixedMemBlockPool* fixedPool = it->second;
        fixedPool->Trim(now);
        if (fixedPool->GetBlockCount() == 0) {
            fixedPool->Release();
            it = m_classes.erase(it);
        } else {
            ++it;
        }
    }
}

size_t CZtRobotRandomMemBlockPool::GetSizeClassCount()
{
    std::lock_guard<std::mutex> lock(m_classesMutex);
    return m_classes.size();
}

bool ZtCreateRobotMemoryBlockPool(IZtRobotMemoryBlockPool** pool)
{
    if (pool == nullptr)
        return false;
    *pool = new CZtRobotRandomMemBlockPool();
    return true;
}
