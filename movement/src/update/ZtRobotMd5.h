#pragma once

// Streaming MD5 (RFC 1321) through OpenSSL's EVP interface, as the firmware update's
// end-of-transfer digest: 32 lower-case hexadecimal characters. Shared by the library and
// the controller simulator (both link libcrypto). One object per computation; not
// thread-safe.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <openssl/evp.h>

#include <cstdio>
#include <string>

class CZtRobotMd5
{
  public:
    static constexpr size_t kHexLength = 32;

    CZtRobotMd5() : m_context(EVP_MD_CTX_new())
    {
        m_ok = m_context != nullptr && EVP_DigestInit_ex(m_context, EVP_md5(), nullptr) == 1;
    }
    ~CZtRobotMd5() { EVP_MD_CTX_free(m_context); }
    CZtRobotMd5(const CZtRobotMd5&) = delete;
    CZtRobotMd5& operator=(const CZtRobotMd5&) = delete;

    // False when libcrypto could not set up the digest.
    bool IsValid() const { return m_ok; }

    void Update(const uint8* data, size_t length)
    {
        if (m_ok && length != 0)
            m_ok = EVP_DigestUpdate(m_context, data, length) == 1;
    }

    // The digest of everything fed so far as hexadecimal text; "" on failure. Ends the
    // computation.
    std::string HexDigest()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context, digest, &length) != 1 || length * 2 != kHexLength)
            return std::string();
        m_ok = false;
        char hex[kHexLength + 1];
        for (unsigned int i = 0; i < length; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        return std::string(hex, kHexLength);
    }

    static std::string HexDigestOf(const uint8* data, size_t length)
    {
        CZtRobotMd5 md5;
        md5.Update(data, length);
        return md5.HexDigest();
    }

  private:
    EVP_MD_CTX* m_context;
    bool m_ok;
};
