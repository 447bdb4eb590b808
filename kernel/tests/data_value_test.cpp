// Data values from the process-wide pool: typed factories, getters' type checks, texts,
// pooled reuse and clone independence.
#include "data/ZtRobotDataValueImpl.h"

#include <ZtRobotKernel/ZtRobotMemDataStream.h>
#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// One row per value kind: the factory that makes it, the type code it must report, and the text
// ToString must give.
struct SValueCase
{
    const char* label;
    // Fills the out pointer and returns 0 on success, which the test checks before using the
    // value.
    std::function<int(IZtRobotDataValue**)> make;
    uint32 type;
    uint32 bytes;
    // The expected ToString result; the length ToString reports is this text's strlen plus one, so
    // an empty text reports 1.
    const char* text;
};

// Besides one row per getter, edge rows: an empty string, a char whose byte is zero (text ""), a
// uchar of 200 printed as an unsigned decimal, a block printed as two lowercase hex digits per
// byte (0x0A, 0xFF gives "0aff"), and floating values with six decimals.
const SValueCase kValueCases[] = {
    {"bool", [](IZtRobotDataValue** v) { return ZtCreateRobotBoolData(true, v); }, ZtRobotValueBool, 1, "1"},
    {"short", [](IZtRobotDataValue** v) { return ZtCreateRobotShortData(-300, v); }, ZtRobotValueShort, 2,
     "-300"},
    {"ushort", [](IZtRobotDataValue** v) { return ZtCreateRobotUShortData(65535, v); }, ZtRobotValueUShort, 2,
     "65535"},
    {"int", [](IZtRobotDataValue** v) { return ZtCreateRobotIntData(-5, v); }, ZtRobotValueInt, 4, "-5"},
    {"uint", [](IZtRobotDataValue** v) { return ZtCreateRobotUintData(4000000000u, v); }, ZtRobotValueUint, 4,
     "4000000000"},
    {"float", [](IZtRobotDataValue** v) { return ZtCreateRobotFloatData(1.5f, v); }, ZtRobotValueFloat, 4,
     "1.500000"},
    {"double", [](IZtRobotDataValue** v) { return ZtCreateRobotDoubleData(-0.25, v); }, ZtRobotValueDouble, 8,
     "-0.250000"},
    {"longlong", [](IZtRobotDataValue** v) { return ZtCreateRobotLonglongData(-9000000000LL, v); },
     ZtRobotValueLonglong, 8, "-9000000000"},
    {"ulonglong",
     [](IZtRobotDataValue** v) { return ZtCreateRobotULonglongData(18446744073709551615ULL, v); },
     ZtRobotValueULonglong, 8, "18446744073709551615"},
    {"string", [](IZtRobotDataValue** v) { return ZtCreateRobotStringData("hand", v); }, ZtRobotValueString,
     5, "hand"},
    {"emptystring", [](IZtRobotDataValue** v) { return ZtCreateRobotStringData("", v); }, ZtRobotValueString,
     1, ""},
    {"block",
     [](IZtRobotDataValue** v) {
         const uint8 bytes[2] = {0x0A, 0xFF};
         return ZtCreateRobotBlockData(bytes, 2, v);
     },
     ZtRobotValueBlock, 2, "0aff"},
    {"char", [](IZtRobotDataValue** v) { return ZtRobotMakeDataValue(ZtRobotValueChar, "x", 1, v); },
     ZtRobotValueChar, 1, "x"},
    {"uchar",
     [](IZtRobotDataValue** v) {
         const uint8 byte = 200;
         return ZtRobotMakeDataValue(ZtRobotValueUChar, &byte, 1, v);
     },
     ZtRobotValueUChar, 1, "200"},
    {"charzero", [](IZtRobotDataValue** v) { return ZtRobotMakeDataValue(ZtRobotValueChar, "", 1, v); },
     ZtRobotValueChar, 1, ""},
};

// Calls every getter and returns the type codes whose getter reported success.
std::vector<uint32> TypesAccepted(IZtRobotDataValue* value)
{
    // Each getter's result is discarded; only the error it reports decides whether its type is
    // kept.
    std::vector<uint32> accepted;
    // Shared by every getter in turn; note reads it right after each call, so a getter's status is
    // judged before the next getter overwrites it.
    uint32 error = 0;
    uint32 length = 0;
    // Captures by reference so it sees the error the getter just wrote.
    const auto note = [&](uint32 type) {
        if (error == 0)
            accepted.push_back(type);
    };
    // The comma operator runs the getter first, then note, in that order on every line.
    value->GetBool(&error), note(ZtRobotValueBool);
    value->GetShort(&error), note(ZtRobotValueShort);
    value->GetUShort(&error), note(ZtRobotValueUShort);
    value->GetInt(&error), note(ZtRobotValueInt);
    value->GetUint(&error), note(ZtRobotValueUint);
    value->GetFloat(&error), note(ZtRobotValueFloat);
    value->GetDouble(&error), note(ZtRobotValueDouble);
    value->GetLonglong(&error), note(ZtRobotValueLonglong);
    value->GetULonglong(&error), note(ZtRobotValueULonglong);
    value->GetString(&length, &error), note(ZtRobotValueString);
    value->GetBlock(&length, &error), note(ZtRobotValueBlock);
    value->GetChar(&error), note(ZtRobotValueChar);
    value->GetUChar(&error), note(ZtRobotValueUChar);
    return accepted;
}

// For each row: the reported type, exactly one getter accepting it, the text, its length and the
// cached text.
TEST(DataValue, EachTypeHasItsBytesGetterAndText)
{
    for (const SValueCase& c : kValueCases) {
        SCOPED_TRACE(c.label);
        IZtRobotDataValue* value = nullptr;
        ASSERT_EQ(c.make(&value), 0);
        EXPECT_EQ(value->GetType(), c.type);
        // A one-element vector means every other getter must report an error for this value.
        EXPECT_EQ(TypesAccepted(value), std::vector<uint32>{c.type});
        // Starts at 99 so a ToString that left the length untouched fails the check.
        uint32 length = 99;
        EXPECT_STREQ(value->ToString(&length), c.text);
        EXPECT_EQ(length, std::strlen(c.text) + 1);
        // The cached text stays the same object until the value changes.
        EXPECT_EQ(value->ToString(nullptr), value->ToString(nullptr));
        EXPECT_EQ(value->Release(), 1u); // the pool keeps its reference
    }
}

TEST(DataValue, GettersReturnTheValueOrZeroWithAnError)
{
    IZtRobotDataValue* value = nullptr;
    ASSERT_EQ(ZtCreateRobotIntData(-5, &value), 0);
    // Starts non-zero so a successful getter is seen to clear it.
    uint32 error = 7;
    EXPECT_EQ(value->GetInt(&error), -5);
    EXPECT_EQ(error, 0u);
    // A mismatched getter gives zero and sets ZtRobotValueTypeMismatch.
    EXPECT_EQ(value->GetUint(&error), 0u);
    EXPECT_EQ(error, ZtRobotValueTypeMismatch);
    uint32 length = 42;
    EXPECT_EQ(value->GetString(&length, &error), nullptr);
    EXPECT_EQ(length, 42u); // untouched on a mismatch
    // A null error pointer is accepted and the value still comes back.
    EXPECT_EQ(value->GetInt(nullptr), -5);
    value->Release();

    ASSERT_EQ(ZtCreateRobotStringData("", &value), 0);
    EXPECT_STREQ(value->GetString(&length, &error), "");
    // The empty string still reports 1, counting its terminator.
    EXPECT_EQ(length, 1u);
    value->Release();
}

// A block of no bytes is still a block, however it was made; only a mismatch reports one.
TEST(DataValue, EmptyBlockIsABlockOfLengthZero)
{
    // Only needed to make the memory stream for the third maker.
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(pool.Put()));
    CZtRobotRef<IZtRobotMemDataStream> emptyStream;
    ASSERT_TRUE(ZtCreateRobotMemDataStream(pool.Get(), emptyStream.Put()));
    // A real pointer with a count of zero, unlike the first maker's null pointer.
    const uint8 someBytes[1] = {9};
    // Four ways to get an empty block: null pointer, real pointer with zero count, an empty
    // stream, and a clone of an empty block.
    const std::function<int(IZtRobotDataValue**)> makers[] = {
        [](IZtRobotDataValue** v) { return ZtCreateRobotBlockData(nullptr, 0u, v); },
        [&](IZtRobotDataValue** v) { return ZtCreateRobotBlockData(someBytes, 0u, v); },
        [&](IZtRobotDataValue** v) { return ZtCreateRobotBlockData(emptyStream.Get(), v); },
        [](IZtRobotDataValue** v) {
            CZtRobotRef<IZtRobotDataValue> source;
            // The source is released when the lambda returns; the test then checks only the clone.
            if (ZtCreateRobotBlockData(nullptr, 0u, source.Put()) != 0)
                return -1;
            *v = source->Clone();
            return *v != nullptr ? 0 : -1;
        },
    };
    for (size_t i = 0; i < sizeof(makers) / sizeof(makers[0]); ++i) {
        SCOPED_TRACE(::testing::Message() << "maker " << i);
        CZtRobotRef<IZtRobotDataValue> value;
        ASSERT_EQ(makers[i](value.Put()), 0);
        EXPECT_EQ(value->GetType(), uint32(ZtRobotValueBlock));
        uint32 length = 42;
        uint32 error = 7;
        // The pointer is non-null even for zero bytes, so emptiness is read from the length, not
        // from the pointer.
        EXPECT_NE(value->GetBlock(&length, &error), nullptr);
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(length, 0u);
        EXPECT_STREQ(value->ToString(nullptr), "");
        // Still no other type.
        EXPECT_EQ(value->GetString(&length, &error), nullptr);
        EXPECT_EQ(error, ZtRobotValueTypeMismatch);
    }
}

TEST(DataValue, FactoriesRefuseNullInput)
{
    // A non-null sentinel shows that a refusing factory leaves the out pointer as it was.
    IZtRobotDataValue* value = reinterpret_cast<IZtRobotDataValue*>(0x1);
    EXPECT_EQ(ZtCreateRobotStringData(nullptr, &value), -1);
    EXPECT_EQ(ZtCreateRobotBlockData(nullptr, 4u, &value), -1);
    EXPECT_EQ(ZtCreateRobotBlockData(static_cast<IZtRobotMemDataStream*>(nullptr), &value), -1);
    EXPECT_EQ(value, reinterpret_cast<IZtRobotDataValue*>(0x1)); // left unset
    // A null out pointer is refused too.
    EXPECT_EQ(ZtCreateRobotIntData(1, nullptr), -1);
}

// Takes every idle value out of the process's pool so that the next one released is the
// next one handed out.
class DrainedPool
{
  public:
    // GetFreeCount is read once; each bool made takes one idle value, so the pool ends with none
    // free.
    DrainedPool()
    {
        const uint32 idle = CZtRobotDataValuePool::Instance()->GetPool()->GetFreeCount();
        for (uint32 i = 0; i < idle; ++i) {
            IZtRobotDataValue* value = nullptr;
            EXPECT_EQ(ZtCreateRobotBoolData(false, &value), 0);
            m_held.push_back(value);
        }
    }
    // Hands the drained values back when the test ends, after its own values are released.
    ~DrainedPool()
    {
        for (IZtRobotDataValue* value : m_held)
            value->Release();
    }

  private:
    std::vector<IZtRobotDataValue*> m_held;
};

TEST(DataValue, ReleasedValueIsReusedWithFreshContent)
{
    DrainedPool drained;
    IZtRobotDataValue* first = nullptr;
    ASSERT_EQ(ZtCreateRobotDoubleData(2.5, &first), 0);
    // Builds the cached text so the test can see that reuse does not keep it.
    first->ToString(nullptr);
    // A count of 1 after Release means the pool holds it again.
    ASSERT_EQ(first->Release(), 1u);

    IZtRobotDataValue* second = nullptr;
    ASSERT_EQ(ZtCreateRobotStringData("again", &second), 0);
    // With the pool drained, the value just released is the only one to hand out.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetType(), uint32(ZtRobotValueString));
    EXPECT_STREQ(second->ToString(nullptr), "again");
    // A second user keeps it out of the pool until both have let go.
    second->AddRef();
    second->Release();
    IZtRobotDataValue* third = nullptr;
    ASSERT_EQ(ZtCreateRobotIntData(3, &third), 0);
    EXPECT_NE(third, second);
    third->Release();
    second->Release();
}

TEST(DataValue, CloneIsIndependent)
{
    DrainedPool drained;
    IZtRobotDataValue* source = nullptr;
    ASSERT_EQ(ZtCreateRobotStringData("grip", &source), 0);
    // Builds the source's cached text before cloning, so the clone's text is checked after the
    // source has been reused.
    source->ToString(nullptr);
    IZtRobotDataValue* copy = source->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    source->Release(); // back to the pool, cleared
    IZtRobotDataValue* reuse = nullptr;
    ASSERT_EQ(ZtCreateRobotIntData(11, &reuse), 0); // and handed out again
    // The same object now holds the int 11, so the "grip" read below can only come from the
    // clone's own storage.
    EXPECT_EQ(reuse, source);
    uint32 length = 0;
    EXPECT_EQ(copy->GetType(), uint32(ZtRobotValueString));
    EXPECT_STREQ(copy->GetString(&length, nullptr), "grip");
    // Four characters plus the terminator.
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(copy->ToString(nullptr), "grip");
    reuse->Release();
    copy->Release();
}

TEST(DataValue, ResetClearsEverything)
{
    // Made directly with new, not taken from the pool, and released at the end.
    CZtRobotDataValue* value = new CZtRobotDataValue();
    uint32 length = 5;
    EXPECT_EQ(value->GetType(), uint32(ZtRobotValueNone));
    EXPECT_STREQ(value->ToString(&length), "");
    EXPECT_EQ(length, 1u); // a new value views its 8 zero bytes
    value->Reset();
    EXPECT_STREQ(value->ToString(&length), "");
    // After Reset the length is 0, no longer the 1 of the fresh value.
    EXPECT_EQ(length, 0u);
    value->Release();
}

TEST(DataValue, TextOfLargeNumbersIsNotCut)
{
    IZtRobotDataValue* value = nullptr;
    ASSERT_EQ(ZtCreateRobotDoubleData(1e300, &value), 0);
    uint32 length = 0;
    const std::string text = value->ToString(&length);
    EXPECT_EQ(text.size(), 308u); // 301 digits, the point, six decimals
    // One more than the text's size, for the terminator.
    EXPECT_EQ(length, 309u);
    value->Release();
}

} // namespace
