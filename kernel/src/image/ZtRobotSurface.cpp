/*
 * Lays out pixel rows by format, and pools surfaces that each pair a description with one pixel
 * block from a memory block pool. CZtRobotSurfacePool asks a CZtRobotPool for an element with the
 * requested info. That pool calls the allocator's Create for a new surface or Init to recycle an
 * idle one. Both take a block sized by SurfaceSize and write the computed Stride back into the
 * request. A surface that Init leaves without a block is released at once and the request fails.
 */
#include "image/ZtRobotSurface.h"

#include <cstring>

namespace ZtRobotSurfaceLayout {

bool RowStride(uint32 format, uint32 width, uint32& stride)
{
    uint64 bytes = 0;
    switch (format) {
    case 1:
    case 2:
        // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15 + 3 = 18, masked
        // to 16; width 4 gives 12 + 3 = 15, masked back to 12.
        bytes = (static_cast<uint64>(width) * 3 + 3) & ~static_cast<uint64>(3);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        bytes = width;
        break;
    case 8:
        // One and a half bytes a pixel, rounded down: width 640 gives 960, width 3 gives 4.
        bytes = static_cast<uint64>(width) * 3 / 2;
        break;
    case 9:
        bytes = static_cast<uint64>(width) * 4;
        break;
    default:
        return false;
    }
    // The row is computed in 64 bits, so a huge width is refused here instead of wrapping.
    if (bytes > UINT32_MAX)
        return false;
    stride = static_cast<uint32>(bytes);
    return true;
}

bool SurfaceSize(uint32 format, uint32 width, uint32 height, uint32& stride, uint32& size)
{
    if (!RowStride(format, width, stride))
        return false;
    const uint64 bytes = static_cast<uint64>(stride) * height;
    // A zero width or height gives zero bytes and is refused. Format 9 at 70000 x 70000 has stride
    // 280000 and 19.6 billion bytes, which is over the 32-bit limit.
    if (bytes == 0 || bytes > UINT32_MAX)
        return false;
    size = static_cast<uint32>(bytes);
    return true;
}

uint8 BytesPerPixel(uint32 format)
{
    if (format == 1 || format == 2)
        return 3;
    if (format >= 3 && format <= 7)
        return 1;
    if (format == 9)
        return 4;
    // Format 8 has a stride in RowStride but is not in this table, so it also gets 0.
    return 0;
}

} // namespace ZtRobotSurfaceLayout

// ---------------------------------------------------------------------------------------

CZtRobotSurface::CZtRobotSurface(IZtRobotMemoryBlock* block, const SZtRobotSurfaceInfo& info)
    : m_block(block), m_tag(0), m_info(info)
{}

CZtRobotSurface::~CZtRobotSurface()
{
    // Drops the single block reference the surface holds.
    Reset();
}

void CZtRobotSurface::Assign(IZtRobotMemoryBlock* block, const SZtRobotSurfaceInfo& info)
{
    // The old block is released before the new one is stored, so the surface never holds two.
    Reset();
    m_block = block;
    m_info = info;
}

void CZtRobotSurface::Reset()
{
    if (m_block != nullptr) {
        m_block->Release();
        m_block = nullptr;
    }
}

bool CZtRobotSurface::Lock(SZtRobotSurfaceData* out)
{
    if (out == nullptr)
        return false;
    out->Width = m_info.Width;
    out->Height = m_info.Height;
    out->Stride = m_info.Stride;
    out->Format = m_info.Format;
    out->DataLen = 0;
    // Without a block, Lock still succeeds, with Data null and DataLen 0; Unlock has nothing to
    // undo.
    out->Data = m_block != nullptr ? m_block->GetBuffer(&out->DataLen) : nullptr;
    return true;
}

void CZtRobotSurface::Unlock()
{}

void CZtRobotSurface::GetInfo(SZtRobotSurfaceInfo* out)
{
    if (out != nullptr)
        *out = m_info;
}

uint64 CZtRobotSurface::GetStamp()
{
    // The 64-bit value is kept as two 32-bit halves, low half first: 0x100000002 is stored as
    // Stamp[0] = 2 and Stamp[1] = 1.
    return static_cast<uint64>(m_info.Stamp[0]) | (static_cast<uint64>(m_info.Stamp[1]) << 32);
}

void CZtRobotSurface::SetStamp(uint64 stamp)
{
    m_info.Stamp[0] = static_cast<uint32>(stamp);
    m_info.Stamp[1] = static_cast<uint32>(stamp >> 32);
}

uint64 CZtRobotSurface::GetTag()
{
    return m_tag;
}

void CZtRobotSurface::SetTag(uint64 tag)
{
    m_tag = tag;
}

// ---------------------------------------------------------------------------------------

CZtRobotSurfaceEleAlloc::CZtRobotSurfaceEleAlloc(IZtRobotMemoryBlockPool* blockPool) : m_blockPool(blockPool)
{
    m_blockPool->AddRef();
}

CZtRobotSurfaceEleAlloc::~CZtRobotSurfaceEleAlloc()
{
    m_blockPool->Release();
}

IZtRobotMemoryBlock* CZtRobotSurfaceEleAlloc::TakeBlock(SZtRobotSurfaceInfo* info)
{
    uint32 size = 0;
    // SurfaceSize writes the stride into the caller's info, so the description copied into the
    // surface carries it.
    if (info == nullptr ||
        !ZtRobotSurfaceLayout::SurfaceSize(info->Format, info->Width, info->Height, info->Stride, size))
        return nullptr;
    IZtRobotMemoryBlock* block = nullptr;
    if (!m_blockPool->GetBlock(size, &block))
        return nullptr;
    return block;
}

bool CZtRobotSurfaceEleAlloc::Create(const void* parameters, IZtPoolElement** element)
{
    SZtRobotSurfaceInfo* info = static_cast<SZtRobotSurfaceInfo*>(const_cast<void*>(parameters));
    IZtRobotMemoryBlock* block = TakeBlock(info);
    // When there is nowhere to put the new surface, its block goes straight back.
    if (block == nullptr || element == nullptr) {
        if (block != nullptr)
            block->Release();
        return false;
    }
    *element = new CZtRobotSurface(block, *info);
    return true;
}

void CZtRobotSurfaceEleAlloc::Init(IZtPoolElement* element, const void* parameters)
{
    CZtRobotSurface* surface = dynamic_cast<CZtRobotSurface*>(element);
    if (surface == nullptr)
        return;
    SZtRobotSurfaceInfo* info = static_cast<SZtRobotSurfaceInfo*>(const_cast<void*>(parameters));
    IZtRobotMemoryBlock* block = TakeBlock(info);
    // With no block the surface gets an empty description, so HasPixels is false and GetSurface
    // hands it back.
    surface->Assign(block, block != nullptr ? *info : SZtRobotSurfaceInfo{});
    // A recycled surface starts with tag 0, as a newly made one does.
    surface->SetTag(0);
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr uint32 kMaxSurfaces = 0xFFFFFFFF;
} // namespace

CZtRobotSurfacePool::CZtRobotSurfacePool(IZtRobotMemoryBlockPool* blockPool)
{
    CZtRobotSurfaceEleAlloc* allocator = new CZtRobotSurfaceEleAlloc(blockPool);
    m_pool = new CZtRobotPool<IZtRobotSurface>(allocator, kMaxSurfaces);
    allocator->Release(); // the element pool holds its own reference
}

CZtRobotSurfacePool::~CZtRobotSurfacePool()
{
    m_pool->Release();
}

int CZtRobotSurfacePool::GetSurface(SZtRobotSurfaceInfo* info, IZtRobotSurface** out)
{
    if (info == nullptr || out == nullptr)
        return -1;
    *out = nullptr;
    // An impossible request must not recycle an idle surface into an empty one.
    uint32 stride = 0;
    uint32 size = 0;
    if (!ZtRobotSurfaceLayout::SurfaceSize(info->Format, info->Width, info->Height, stride, size))
        return -1;
    IZtRobotSurface* surface = nullptr;
    // A result of 0 from GetElement is taken as failure.
    if (m_pool->GetElement(info, &surface) == 0 || surface == nullptr)
        return -1;
    // A recycled surface whose new block could not be had goes straight back.
    CZtRobotSurface* concrete = dynamic_cast<CZtRobotSurface*>(surface);
    if (concrete == nullptr || !concrete->HasPixels()) {
        surface->Release();
        return -1;
    }
    *out = surface;
    return 0;
}

bool ZtCreateRobotSurfacePool(IZtRobotMemoryBlockPool* blockPool, IZtRobotSurfacePool** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    // out is cleared before this check, so every failure leaves it null.
    if (blockPool == nullptr)
        return false;
    *out = new CZtRobotSurfacePool(blockPool);
    return true;
}
