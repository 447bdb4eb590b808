/*
 * Wraps the platform MD5 digest behind an ok flag. Update feeds bytes only while every step so far
 * has succeeded. HexDigest finishes the digest once and gives it as lowercase hex text; any
 * failure, or a second call, gives an empty string.
 */
#include <ZtRobotProtocol/ZtRobotMd5.h>

#include "ZtPlatformMd5.h"

#include <cstdio>

struct CZtRobotMd5::SState
{
    ZtPlatform::Md5Digest digest;
};

CZtRobotMd5::CZtRobotMd5() : m_state(new SState())
{
    m_ok = m_state->digest.IsValid();
}

CZtRobotMd5::~CZtRobotMd5() = default;

void CZtRobotMd5::Update(const uint8* data, size_t length)
{
    if (m_ok && length != 0) {
        m_state->digest.Update(data, length);
        m_ok = m_state->digest.IsValid();
    }
}

std::string CZtRobotMd5::HexDigest()
{
    uint8_t digest[ZtPlatform::Md5Digest::kBytes];
    if (!m_ok || !m_state->digest.Finish(digest))
        return std::string();
    // Finish has ended the digest, so the flag is cleared: later Update calls do nothing and a
    // second HexDigest returns empty.
    m_ok = false;
    char hex[kHexLength + 1];
    for (size_t i = 0; i < sizeof(digest); ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, kHexLength);
}

std::string CZtRobotMd5::HexDigestOf(const uint8* data, size_t length)
{
    CZtRobotMd5 md5;
    md5.Update(data, length);
    return md5.HexDigest();
}
