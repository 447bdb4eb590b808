#include <ZtRobotProtocol/ZtRobotMd5.h>

#include <openssl/evp.h>

#include <cstdio>

struct CZtRobotMd5::SState
{
    SState() : context(EVP_MD_CTX_new()) {}
    ~SState() { EVP_MD_CTX_free(context); }
    EVP_MD_CTX* const context;
};

CZtRobotMd5::CZtRobotMd5() : m_state(new SState())
{
    m_ok = m_state->context != nullptr && EVP_DigestInit_ex(m_state->context, EVP_md5(), nullptr) == 1;
}

CZtRobotMd5::~CZtRobotMd5() = default;

void CZtRobotMd5::Update(const uint8* data, size_t length)
{
    if (m_ok && length != 0)
        m_ok = EVP_DigestUpdate(m_state->context, data, length) == 1;
}

std::string CZtRobotMd5::HexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_state->context, digest, &length) != 1 || length * 2 != kHexLength)
        return std::string();
    m_ok = false;
    char hex[kHexLength + 1];
    for (unsigned int i = 0; i < length; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, kHexLength);
}

std::string CZtRobotMd5::HexDigestOf(const uint8* data, size_t length)
{
    CZtRobotMd5 md5;
    md5.Update(data, length);
    return md5.HexDigest();
}
