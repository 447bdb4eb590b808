#include "ZtPlatformMd5.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>

namespace ZtPlatform {

namespace {

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

} // namespace

Md5Digest::Md5Digest() : m_state(nullptr), m_ok(false)
{
    // The algorithm provider is opened per digest: a digest is computed once per firmware
    // file, and nothing needs closing at process end.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        return;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Windows 7 and later keep the hash object themselves when given no buffer.
    if (Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        m_state = hash;
        m_ok = true;
    }
    // A hash keeps its provider alive; the provider handle itself is no longer needed.
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

Md5Digest::~Md5Digest()
{
    if (m_state != nullptr)
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_state));
}

void Md5Digest::Update(const uint8_t* data, size_t length)
{
    while (m_ok && length != 0) {
        const ULONG chunk = length > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(length);
        m_ok = Succeeded(
            BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_state), const_cast<PUCHAR>(data), chunk, 0));
        data += chunk;
        length -= chunk;
    }
}

bool Md5Digest::Finish(uint8_t (&digest)[kBytes])
{
    const bool ok =
        m_ok && Succeeded(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_state), digest, kBytes, 0));
    m_ok = false;
    return ok;
}

} // namespace ZtPlatform
