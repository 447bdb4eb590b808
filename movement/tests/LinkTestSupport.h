#pragma once

// Shared pieces of the controller-link tests: a pool, a running simulator on a loopback
// ephemeral port and frame helpers.

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotSimulator/ControllerSimulator.h>

#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LinkTest {

constexpr char kLoopback[16] = "127.0.0.1";

inline std::vector<uint8> Bytes(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

inline std::vector<uint8> Frame(uint16 eCmd, uint16 subCmd, uint16 opera, uint8 group, uint8 motor,
                                uint32 seqId, const std::vector<uint8>& payload)
{
    return BuildFrameBytes(MakeProtocolRequest(eCmd, subCmd, opera, group, motor, seqId, payload.data(),
                                               static_cast<uint32>(payload.size())));
}

inline std::vector<uint8> BlockBytes(IZtRobotMemoryBlock* block)
{
    uint32 length = 0;
    const uint8* data = block->GetBuffer(&length);
    return std::vector<uint8>(data, data + length);
}

// A pool and a simulator listening on an ephemeral loopback port.
class SimulatorFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool));
        ASSERT_TRUE(simulator.Start(0));
    }
    void TearDown() override
    {
        simulator.Stop();
        if (pool != nullptr)
            pool->Release();
    }

    IZtRobotMemoryBlockPool* pool = nullptr;
    ZtRobotSim::ControllerSimulator simulator;
};

} // namespace LinkTest
