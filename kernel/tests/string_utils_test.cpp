/*
 * Table-driven checks of the kernel's string helpers and text codec: byte dumps as hex and decimal
 * text, parsing space-separated hex tokens, splitting on a separator, GBK, UTF-8 and wide-string
 * conversion, and Base64. Every row of a table goes through the same assertions. Output buffers
 * are first filled with a marker byte, so a write past the expected output shows up as a changed
 * marker. SCOPED_TRACE tags each failure with the input that caused it.
 */
#include <ZtRobotKernel/ZtRobotStringUtils.h>
#include <ZtRobotKernel/ZtRobotTextCodec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ZtRobotStringUtils;
using namespace ZtRobotTextCodec;

// Both dumps put single spaces between bytes, with no leading or trailing space, and give "" for
// no bytes. Hex uses two lowercase digits per byte. Decimal pads values below 10 to two digits (0
// gives "00", 7 gives "07") and leaves larger values as they are (200 gives "200").
TEST(StringUtils, ByteDumpsAsHexAndDecimal)
{
    struct Case
    {
        std::vector<uint8> bytes;
        const char* hex;
        const char* dec;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{5}, "05", "05"},
        {{10, 255}, "0a ff", "10 255"},
        {{0, 7, 200, 171}, "00 07 c8 ab", "00 07 200 171"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex2String(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.hex);
        EXPECT_EQ(Dec2String(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.dec);
    }
}

TEST(StringUtils, HexTextToBytes)
{
    struct Case
    {
        const char* text;
        // The count of bytes parsed, or -1 as soon as any token is bad.
        int result;
        std::vector<uint8> bytes; // what is written before the result (all of it on success)
    };
    // A token is one or two hex digits in either case, and any run of spaces may separate tokens.
    // A three-digit token, a comma, a non-hex letter, a tab or a minus sign fails the whole parse.
    // Bytes from good tokens before the bad one are already written: "0A 123" stores 10 and then
    // returns -1. "0A,0B" stores nothing, because its first token already contains the comma.
    const Case cases[] = {
        {"", 0, {}},
        {"   ", 0, {}},
        {"0A F", 2, {10, 15}},
        {"  ff  00 7 ", 3, {255, 0, 7}},
        {"aB Cd", 2, {0xAB, 0xCD}},
        {"0A 123", -1, {10}},
        {"0A,0B", -1, {}},
        {"0A 0G", -1, {10}},
        {"0a\t0b", -1, {}},
        {"-1", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8 out[16];
        // The 0xEE marker lets the check after the loop see any byte written beyond the last good
        // token.
        std::memset(out, 0xEE, sizeof(out));
        EXPECT_EQ(String2Hex(c.text, out), c.result);
        // A null output buffer gives the same count or -1, so callers can validate or size the
        // input before writing anything.
        EXPECT_EQ(String2Hex(c.text, nullptr), c.result);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << "byte " << i;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << "wrote past the last good token";
    }
    EXPECT_EQ(String2Hex(nullptr, nullptr), -1);
}

// SplitString appends the non-empty pieces to out and returns the size of out after the call, not
// the number of pieces added. Null text returns -1.
TEST(StringUtils, SplitDropsEmptyPiecesAndAppends)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", ',', {}},
        {",,,", ',', {}},
        {",a,,bc,", ',', {"a", "bc"}},
        {"one", ',', {"one"}},
        {"a b  c", ' ', {"a", "b", "c"}},
        {"x;y,z", ';', {"x", "y,z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> out;
        EXPECT_EQ(SplitString(c.text, c.separator, out), static_cast<int>(c.pieces.size()));
        EXPECT_EQ(out, c.pieces);
    }

    // out already holds one entry. ",a,,b," adds two pieces, so the result is 3. "c" adds one
    // more, so the result is 4.
    std::vector<std::string> out{"kept"};
    EXPECT_EQ(SplitString(",a,,b,", ',', out), 3);
    EXPECT_EQ(SplitString("c", ',', out), 4);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b", "c"}));
    EXPECT_EQ(SplitString(nullptr, ',', out), -1);
}

// A 1000-character piece comes back intact, between its two short neighbours.
TEST(StringUtils, SplitKeepsLongPiecesWhole)
{
    const std::string longPiece(1000, 'q');
    const std::string text = "a," + longPiece + ",b";
    std::vector<std::string> out;
    ASSERT_EQ(SplitString(text.c_str(), ',', out), 3);
    EXPECT_EQ(out[1], longPiece);
}

// ASCII passes through unchanged, and both empty and null input give "". WStringToString produces
// GBK, not UTF-8: its wide input matches the first four bytes of the gbk array, followed by " ok".
TEST(StringUtils, CodePagesConvertGbkAndUtf8BothWays)
{
    // "发送成功" in UTF-8 and in GBK.
    const char utf8[] = "\xE5\x8F\x91\xE9\x80\x81\xE6\x88\x90\xE5\x8A\x9F";
    const char gbk[] = "\xB7\xA2\xCB\xCD\xB3\xC9\xB9\xA6";
    EXPECT_EQ(UtfToGbk(utf8), gbk);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(GbkToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(GbkToUtf8(nullptr), "");
    EXPECT_EQ(WStringToString(L"\u53D1\u9001 ok"), "\xB7\xA2\xCB\xCD ok");
}

TEST(StringUtils, CodePagesReplaceWhatTheTargetCannotShow)
{
    // An emoji has no GBK form; a lone lead byte is not valid GBK.
    EXPECT_EQ(UtfToGbk("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(WStringToString(L"a\U0001F600z"), "a?z");
    EXPECT_EQ(GbkToUtf8("a\xB7"), "a?");
    // Each unmappable or malformed sequence becomes exactly one '?'. The four-byte emoji sequence
    // turns into a single '?', and so does the stray 0xFF byte.
    EXPECT_EQ(UtfToGbk("x\xFFy"), "x?y");
}

// Base64Encode returns the number of characters it wrote. Base64Decode reads NUL-terminated text
// and returns the number of bytes. Inputs of 1, 2 and 3 bytes cover the "==", "=" and unpadded
// endings.
TEST(TextCodec, Base64RoundTripsRfcVectors)
{
    struct Case
    {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const int length = static_cast<int>(std::strlen(c.plain));
        // Zeroing the buffer supplies the terminator, because the encoder writes none.
        char encoded[16] = {};
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8*>(c.plain), length, encoded),
                  static_cast<int>(std::strlen(c.encoded)));
        EXPECT_STREQ(encoded, c.encoded);

        uint8 decoded[16] = {};
        EXPECT_EQ(Base64Decode(c.encoded, decoded), length);
        EXPECT_EQ(std::memcmp(decoded, c.plain, static_cast<size_t>(length)), 0);
    }
}

// Every byte value 0..255 goes through the codec. 256 = 85*3 + 1, so the output is 4*86 = 344
// characters and ends in a padded group.
TEST(TextCodec, Base64UsesTheWholeAlphabetAndEveryByte)
{
    std::vector<uint8> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8>(i);
    std::string encoded(4 * ((bytes.size() + 2) / 3), '\0');
    ASSERT_EQ(Base64Encode(bytes.data(), static_cast<int>(bytes.size()), &encoded[0]),
              static_cast<int>(encoded.size()));
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    // Three spare bytes give room beyond the expected 256; the resize drops them before the
    // comparison.
    std::vector<uint8> decoded(bytes.size() + 3);
    ASSERT_EQ(Base64Decode(encoded.c_str(), decoded.data()), static_cast<int>(bytes.size()));
    decoded.resize(bytes.size());
    EXPECT_EQ(decoded, bytes);
}

TEST(TextCodec, Base64EdgeCases)
{
    // Only the first five characters are '#'. Zero and negative lengths return 0 and leave out[0]
    // untouched. "abc" writes exactly four characters.
    char out[8] = {'#', '#', '#', '#', '#'};
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8*>("x"), 0, out), 0);
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8*>("x"), -3, out), 0);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8*>("abc"), 3, out), 4);
    EXPECT_EQ(out[4], '#') << "no terminator is written";

    struct DecodeCase
    {
        const char* text;
        std::vector<uint8> bytes;
    };
    // A group with a single character yields no byte, so "Zm9vY" gives 3 bytes and "Z" gives none.
    // For "A*", 'A' is 0 and the stray character counts as 0xFF, so the byte is (0<<2)|(0xFF>>4) =
    // 0x0F.
    const DecodeCase cases[] = {
        {"", {}},
        {"Zm9v", {'f', 'o', 'o'}},
        {"Zg==Zm9v", {'f'}}, // a padded group ends decoding
        {"Zm8=Zm9v", {'f', 'o'}},
        {"Zm9vYg", {'f', 'o', 'o', 'b'}}, // short last groups, never read past the NUL
        {"Zm9vYmE", {'f', 'o', 'o', 'b', 'a'}},
        {"Zm9vY", {'f', 'o', 'o'}},
        {"Z", {}},
        // Outside the alphabet counts as all bits set: '*' then 'A' gives 0xFC.
        {"*A==", {0xFC}},
        {"A*==", {0x0F}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint8 decoded[16];
        std::memset(decoded, 0xEE, sizeof(decoded));
        ASSERT_EQ(Base64Decode(c.text, decoded), static_cast<int>(c.bytes.size()));
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(decoded[i], c.bytes[i]) << "byte " << i;
        // The marker just after the expected bytes shows the decoder wrote exactly as many bytes
        // as it returned.
        EXPECT_EQ(decoded[c.bytes.size()], 0xEE);
    }
}
