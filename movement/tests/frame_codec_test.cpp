// The frame layout, the protocol features and the error code table.

#include "errors/ZtRobotErrorCodes.h"

#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Calls BuildFrame twice, first with a null buffer to learn the length and then into a vector of
// that size. The vector is pre-filled with 0xEE, so any byte the second call fails to write shows
// up against the expected bytes.
std::vector<uint8> Build(const SZtRobotProtocolRequest& request)
{
    uint32 length = 0;
    EXPECT_TRUE(BuildFrame(request, nullptr, &length));
    std::vector<uint8> frame(length, 0xEE);
    EXPECT_TRUE(BuildFrame(request, frame.data(), &length));
    return frame;
}

TEST(FrameCodec, ControllerInfoRequestIsByteExact)
{
    SZtRobotProtocolRequest request{};
    request.eCmd = 2;
    request.SubCmd = 1001;
    request.Opera = 1;
    request.SeqID = 7;
    // The layout for an empty payload is 24 bytes. It holds the begin marker, then eCmd and SubCmd
    // as little-endian 16-bit values (1001 is 0x03E9, so E9 03), then Opera as 16 bits. GroupId
    // and MotorId take one byte each at offsets 10 and 11, SeqID takes 32 bits at 12 and DataLen
    // 32 bits at 16, and the end marker closes the frame.
    const std::vector<uint8> expected = {'Z',  'R',  'C',  'B',  0x02, 0x00, 0xE9, 0x03,
                                         0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 'Z',  'R',  'C',  'E'};
    EXPECT_EQ(Build(request), expected);
}

TEST(FrameCodec, PrefixGoesBeforeDataAndCountsInDataLen)
{
    const uint8 prefix[1] = {3};
    const uint8 data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    SZtRobotProtocolRequest request{};
    request.eCmd = 1;
    request.SubCmd = 2017;
    request.Opera = 1;
    request.GroupId = 2;
    request.MotorId = 8;
    request.SeqID = 0x01020304;
    request.Data = data;
    request.DataLen = 4;
    request.Prefix = prefix;
    request.PrefixLen = 1;
    const std::vector<uint8> frame = Build(request);
    // 20 head bytes, 1 prefix byte, 4 data bytes and 4 end-marker bytes make 29, and DataLen at
    // offset 16 holds 5 because the prefix counts.
    ASSERT_EQ(frame.size(), 29u);
    EXPECT_EQ(std::vector<uint8>(frame.begin() + 10, frame.begin() + 20),
              (std::vector<uint8>{2, 8, 0x04, 0x03, 0x02, 0x01, 5, 0, 0, 0}));
    EXPECT_EQ(frame[20], 3);
    EXPECT_EQ(std::vector<uint8>(frame.begin() + 21, frame.begin() + 25), std::vector<uint8>(data, data + 4));
    EXPECT_EQ(std::string(frame.begin() + 25, frame.end()), "ZRCE");
}

TEST(FrameCodec, LengthQueryTouchesNothing)
{
    uint8 data[3] = {1, 2, 3};
    SZtRobotProtocolRequest request{};
    request.Data = data;
    request.DataLen = 3;
    request.Prefix = data;
    request.PrefixLen = 2;
    uint32 length = 0;
    EXPECT_TRUE(BuildFrame(request, nullptr, &length));
    // The length query still counts 20 + 2 + 3 + 4 = 29, and data[0] staying 1 shows nothing was
    // written even though prefix and data share the array.
    EXPECT_EQ(length, 29u);
    EXPECT_EQ(data[0], 1);
}

TEST(FrameCodec, ParseReadsEveryHeadFieldAndPointsIntoTheBuffer)
{
    const uint8 data[3] = {9, 8, 7};
    SZtRobotProtocolRequest request{};
    // Values with the top bit of their field set catch sign extension or truncation in the parse.
    request.eCmd = 0xFF01;
    request.SubCmd = 0x8002;
    request.Opera = 4;
    request.GroupId = 0xFE;
    request.MotorId = 0x7F;
    request.SeqID = 0xFFFFFFFF;
    request.Data = data;
    request.DataLen = 3;
    const std::vector<uint8> frame = Build(request);
    SZtRobotProtocolFrame parsed{};
    ASSERT_TRUE(ParseFrame(frame.data(), static_cast<uint32>(frame.size()), &parsed));
    EXPECT_EQ(parsed.eCmd, 0xFF01);
    EXPECT_EQ(parsed.SubCmd, 0x8002);
    EXPECT_EQ(parsed.Opera, 4);
    EXPECT_EQ(parsed.GroupId, 0xFE);
    EXPECT_EQ(parsed.MotorId, 0x7F);
    EXPECT_EQ(parsed.SeqID, 0xFFFFFFFFu);
    // The parsed Data points 20 bytes into the given buffer, at the first byte after the head.
    EXPECT_EQ(parsed.Data, frame.data() + 20);
    EXPECT_EQ(parsed.DataLen, 3u);
}

TEST(FrameCodec, ParseRejectsBrokenFramesAndLeavesOutputUntouched)
{
    SZtRobotProtocolRequest request{};
    request.eCmd = 2;
    const std::vector<uint8> good = Build(request);
    struct Case
    {
        const char* name;
        std::vector<uint8> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"wrong end marker", good});
    // Index 23 is the last byte of the 24-byte frame built from an empty request.
    cases.back().bytes[23] = 'X';
    cases.push_back({"wrong begin marker", good});
    cases.back().bytes[0] = 'X';
    // Eight head bytes plus the end marker make 12 bytes, fewer than the 24 of an empty frame.
    cases.push_back({"shorter than head and tail", std::vector<uint8>(good.begin(), good.begin() + 8)});
    cases.back().bytes.insert(cases.back().bytes.end(), {'Z', 'R', 'C', 'E'});
    cases.push_back({"DataLen beyond the buffer", good});
    // Byte 16 is the low byte of DataLen, so the frame now announces one data byte it does not
    // hold.
    cases.back().bytes[16] = 1;

    for (const Case& c : cases) {
        SZtRobotProtocolFrame parsed{};
        // A sentinel in the output shows whether a failing parse wrote to it.
        parsed.eCmd = 0x5555;
        EXPECT_FALSE(ParseFrame(c.bytes.data(), static_cast<uint32>(c.bytes.size()), &parsed)) << c.name;
        EXPECT_EQ(parsed.eCmd, 0x5555) << c.name;
    }
}

TEST(ProtocolFeatures, LevelsMapToFeatures)
{
    using namespace ZtRobotProtocolFeatures;
    EXPECT_EQ(FeaturesForLevel(0), 0u);
    EXPECT_EQ(FeaturesForLevel(1), static_cast<uint32>(RawPidRecord | SevenJointReports));
    EXPECT_EQ(FeaturesForLevel(2),
              static_cast<uint32>(RawPidRecord | SevenJointReports | RawMotorParamRecord));
    // A level above 2 gives the same features as level 2.
    EXPECT_EQ(FeaturesForLevel(9), FeaturesForLevel(2));

    // Process-wide and only ever added.
    ApplyProtocolLevel(1);
    EXPECT_TRUE(Has(RawPidRecord));
    EXPECT_FALSE(Has(RawMotorParamRecord));
    // Applying level 0 after level 1 leaves the bits level 1 set in place.
    ApplyProtocolLevel(0);
    EXPECT_TRUE(Has(SevenJointReports));
    ApplyProtocolLevel(2);
    EXPECT_TRUE(Has(RawMotorParamRecord));
}

TEST(ErrorCodes, LibraryCodesHaveTheirMessagesOthersNone)
{
    const struct
    {
        int32 code;
        const char* message;
    } known[] = {
        {0, "正常"}, {-7, "TCP断开"}, {-12, "收到的数据长度不匹配"}, {-20, "不支持"}, {-1000, "应用超时"}};
    for (const auto& row : known) {
        char message[ZtRobotErrorCodes::kMessageSize];
        // Filling with 'x' makes a message written without its terminator fail the string
        // comparison.
        std::memset(message, 'x', sizeof(message));
        ASSERT_TRUE(ZtRobotErrorCodes::Lookup(row.code, message)) << row.code;
        EXPECT_STREQ(message, row.message);
    }
    // For codes without a row, Lookup returns false and leaves the buffer as it was.
    for (int32 code : {-22, 5, -999, 1}) {
        char message[ZtRobotErrorCodes::kMessageSize] = "untouched";
        EXPECT_FALSE(ZtRobotErrorCodes::Lookup(code, message)) << code;
        EXPECT_STREQ(message, "untouched");
    }
    int rows = 0;
    for (int32 code = -1000; code <= 0; ++code)
        rows += ZtRobotErrorCodes::Message(code) != nullptr ? 1 : 0;
    // Message gives null for codes without a row, so this counts the rows between -1000 and 0.
    EXPECT_EQ(rows, 23);
}

} // namespace
