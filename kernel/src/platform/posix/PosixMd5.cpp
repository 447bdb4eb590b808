/*
 * Computes an MD5 digest with an OpenSSL EVP context that the object owns from construction to
 * destruction. Update feeds bytes and Finish copies the kBytes-byte result. Once any step fails,
 * m_ok stays false, Update does nothing and Finish returns false.
 */
#include "ZtPlatformMd5.h"

#include <openssl/evp.h>

namespace ZtPlatform {

Md5Digest::Md5Digest() : m_state(EVP_MD_CTX_new()), m_ok(false)
{
    m_ok =
        m_state != nullptr && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_state), EVP_md5(), nullptr) == 1;
}

Md5Digest::~Md5Digest()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_state));
}

void Md5Digest::Update(const uint8_t* data, size_t length)
{
    if (m_ok && length != 0)
        m_ok = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_state), data, length) == 1;
}

bool Md5Digest::Finish(uint8_t (&digest)[kBytes])
{
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok =
        m_ok && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_state), full, &length) == 1 && length == kBytes;
    // The digest is ended either way, so any later Update or Finish does nothing.
    m_ok = false;
    for (size_t i = 0; ok && i < kBytes; ++i)
        digest[i] = full[i];
    return ok;
}

} // namespace ZtPlatform
