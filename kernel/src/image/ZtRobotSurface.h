#pragma once

#include <ZtRobotKernel/ZtRobotSurface.h>

namespace ZtRobotSurfaceLayout {

// Bytes a row for format and width, or false for a format outside the table or a row
// that does not fit 32 bits.
bool RowStride(uint32 format, uint32 width, uint32& stride);

// Stride and Height x Stride; false for an unknown format, a zero size or one that does
// not fit 32 bits.
bool SurfaceSize(uint32 format, uint32 width, uint32 height, uint32& stride, uint32& size);

// Bytes of one pixel: 3 for formats 1 and 2, 1 for 3 to 7, 4 for 9, 0 otherwise.
uint8 BytesPerPixel(uint32 format);

} // namespace ZtRobotSurfaceLayout

// A pooled image: description plus one pixel block (owned reference, null while idle).
// Not locked; see IZtRobotSurface.
class CZtRobotSurface : public CZtRobotPoolElement<IZtRobotSurface>
{
  public:
    CZtRobotSurface(IZtRobotMemoryBlock* block, const SZtRobotSurfaceInfo& info);
    ~CZtRobotSurface() override;

    // Gives an idle surface a new description and block (takes the caller's reference).
    void Assign(IZtRobotMemoryBlock* block, const SZtRobotSurfaceInfo& info);
    bool HasPixels() const { return m_block != nullptr; }

    void Reset() override;
    bool Lock(SZtRobotSurfaceData* out) override;
    void Unlock() override;
    void GetInfo(SZtRobotSurfaceInfo* out) override;
    uint64 GetStamp() override;
    void SetStamp(uint64 stamp) override;
    uint64 GetTag() override;
    void SetTag(uint64 tag) override;

  private:
    IZtRobotMemoryBlock* m_block;
    uint64 m_tag;
    SZtRobotSurfaceInfo m_info;
};

// Makes and re-initialises surfaces for the pool, taking pixel blocks from a block pool
// (one reference held). Runs under the element pool's lock.
class CZtRobotSurfaceEleAlloc : public IZtElementAlloc
{
  public:
    explicit CZtRobotSurfaceEleAlloc(IZtRobotMemoryBlockPool* blockPool);
    ~CZtRobotSurfaceEleAlloc() override;

    // parameters: SZtRobotSurfaceInfo*, whose Stride is written back.
    bool Create(const void* parameters, IZtPoolElement** element) override;
    // Leaves the surface without pixels when no block can be had; the pool then refuses it.
    void Init(IZtPoolElement* element, const void* parameters) override;

  private:
    IZtRobotMemoryBlock* TakeBlock(SZtRobotSurfaceInfo* info);

    IZtRobotMemoryBlockPool* const m_blockPool;
};

// Thread-safe through the element pool's lock.
class CZtRobotSurfacePool : public IZtRobotSurfacePool
{
  public:
    explicit CZtRobotSurfacePool(IZtRobotMemoryBlockPool* blockPool);
    ~CZtRobotSurfacePool() override;

    int GetSurface(SZtRobotSurfaceInfo* info, IZtRobotSurface** out) override;

  private:
    CZtRobotPool<IZtRobotSurface>* m_pool;
};
