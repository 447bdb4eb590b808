#pragma once

// Streaming MD5 (RFC 1321), as the firmware update's end-of-transfer digest: 32 lower-case
// hexadecimal characters. Shared by the library and the controller simulator. The digest
// itself comes from the system's crypto library through the platform seam (OpenSSL's
// libcrypto, or BCrypt on Windows); this interface is all its callers see. One object per
// computation; not thread-safe.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <cstddef>
#include <memory>
#include <string>

class CZtRobotMd5
{
  public:
    static constexpr size_t kHexLength = 32;

    CZtRobotMd5();
    ~CZtRobotMd5();
    CZtRobotMd5(const CZtRobotMd5&) = delete;
    CZtRobotMd5& operator=(const CZtRobotMd5&) = delete;

    // False when the crypto library could not set up the digest.
    bool IsValid() const { return m_ok; }

    void Update(const uint8* data, size_t length);

    // The digest of everything fed so far as hexadecimal text; "" on failure. Ends the
    // computation.
    std::string HexDigest();

    static std::string HexDigestOf(const uint8* data, size_t length);

  private:
    struct SState;
    std::unique_ptr<SState> m_state;
    bool m_ok;
};
