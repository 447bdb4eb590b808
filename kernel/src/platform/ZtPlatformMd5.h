#pragma once

// MD5 (RFC 1321) from the system's crypto library: OpenSSL's libcrypto, or BCrypt on
// Windows. The seam's target links that library itself, so whatever links the seam can
// use it. One object per computation; not thread-safe.

#include <cstddef>
#include <cstdint>

namespace ZtPlatform {

class Md5Digest
{
  public:
    static constexpr size_t kBytes = 16;

    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    // False when the digest could not be set up, or an update failed.
    bool IsValid() const { return m_ok; }

    void Update(const uint8_t* data, size_t length);

    // The 16 digest bytes of everything fed so far; false on failure. Ends the computation.
    bool Finish(uint8_t (&digest)[kBytes]);

  private:
    void* m_state; // the crypto library's context
    bool m_ok;
};

} // namespace ZtPlatform
