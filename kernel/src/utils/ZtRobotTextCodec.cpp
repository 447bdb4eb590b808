/*
 * Encodes bytes to standard Base64 text with '=' padding and decodes it back, four characters to
 * every three bytes. Neither direction writes a terminator, and each returns the count it wrote.
 * The decoder looks up each character with SextetOf and stops at the end of the text, at a pad or
 * at a group cut short.
 */
#include <ZtRobotKernel/ZtRobotTextCodec.h>

namespace ZtRobotTextCodec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
// Outside the alphabet: contributes all bits set.
constexpr uint32 kInvalidSextet = 0xFF;

uint32 SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint32>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<uint32>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<uint32>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return kInvalidSextet;
}

} // namespace

// Out needs 4 * ceil(length / 3) characters; for the single byte 0x4D the group is 0x4D0000, which
// gives 'T', 'Q' and two pads, "TQ==".
int Base64Encode(const uint8* data, int length, char* out)
{
    if (length < 1 || data == nullptr || out == nullptr)
        return 0;
    int written = 0;
    // Each pass reads up to three bytes; left tells how many are real, and the missing ones are
    // zeros that become pad characters.
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        const uint32 group = (static_cast<uint32>(data[i]) << 16) |
                             (left > 1 ? static_cast<uint32>(data[i + 1]) << 8 : 0) |
                             (left > 2 ? static_cast<uint32>(data[i + 2]) : 0);
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : kPad;
        out[written++] = left > 2 ? kAlphabet[group & 0x3F] : kPad;
    }
    return written;
}

// Out needs up to three bytes per four characters; a last lone character is ignored, as a group
// needs at least two.
int Base64Decode(const char* text, uint8* out)
{
    if (text == nullptr || out == nullptr)
        return 0;
    int written = 0;
    const char* p = text;
    for (;;) {
        // Never look past the terminating NUL, even inside a group.
        char group[4];
        int present = 0;
        while (present < 4 && p[present] != '\0') {
            group[present] = p[present];
            ++present;
        }
        if (present < 2)
            return written;
        // A pad is only recognised in the third or fourth place, and its sextet is left out of the
        // bits.
        const bool thirdIsPad = present > 2 && group[2] == kPad;
        const bool fourthIsPad = present > 3 && group[3] == kPad;
        const uint32 bits = (SextetOf(group[0]) << 18) | (SextetOf(group[1]) << 12) |
                            (present > 2 && !thirdIsPad ? SextetOf(group[2]) << 6 : 0) |
                            (present > 3 && !fourthIsPad ? SextetOf(group[3]) : 0);
        out[written++] = static_cast<uint8>(bits >> 16);
        // A two-character group with no pad still gives its one byte, so "TQ" decodes to 0x4D just
        // like "TQ==".
        if (thirdIsPad || present == 2)
            return written;
        out[written++] = static_cast<uint8>(bits >> 8);
        if (fourthIsPad || present == 3)
            return written;
        out[written++] = static_cast<uint8>(bits);
        // Only a whole four-character group with no pad reaches this point; the next group starts
        // right after it.
        p += 4;
    }
}

} // namespace ZtRobotTextCodec
