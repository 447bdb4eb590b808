#pragma once

// A host program's view for the movement tests: a simulated controller on an ephemeral
// loopback port, Profile.ini beside the test executable pointing at it, the library
// started through its exports and a system callback that records every state.

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <gtest/gtest.h>

#include "ZtPlatform.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZtMovementTest {

constexpr uint32 kEventWaitMs = 10000;

inline std::string ExecutableDir()
{
    const std::string folder = ZtPlatform::ExecutableDir();
    return folder.empty() ? std::string(".") : folder;
}

// Loopback only: a test never lets the library reach for another address.
inline void WriteLoopbackProfile(uint16 port)
{
    std::ofstream out(ExecutableDir() + "/Profile.ini", std::ios::trunc);
    out << "[NetWork]\nServer=127.0.0.1\nPort=" << port << "\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n";
}

// Records every system state; OnSystemState runs on the supervisor thread.
class RecordingSysCallBack : public IZtRobotMovementSysCallBack
{
  public:
    void OnSystemState(int state) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(state);
        m_changed.notify_all();
    }
    // Waits until the state has been seen count times in all.
    bool WaitFor(int state, size_t count = 1, uint32 timeoutMs = kEventWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t seen = 0;
            for (int s : m_states)
                seen += s == state ? 1 : 0;
            return seen >= count;
        });
    }
    std::vector<int> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }

  private:
    std::mutex m_mutex; // guards m_states
    std::condition_variable m_changed;
    std::vector<int> m_states;
};

// Owns the simulator and the library for one test; the library is ready on return of
// StartLibrary (state 2 seen) and stopped in TearDown.
class MovementHost : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        model.reset(new ZtRobotSim::SimDeviceModel(simulator));
        model->SetRestartTiming(20, 300);
        ASSERT_TRUE(simulator.Start(0));
        WriteLoopbackProfile(simulator.Port());
    }

    void TearDown() override
    {
        ReleaseAll();
        ZtRobotMovementUninit();
        simulator.Stop();
        model.reset();
    }

    // Starts the library at the given protocol level and waits for state 2.
    void StartLibrary(uint32 protocolLevel = 2, RecordingSysCallBack* states = nullptr)
    {
        if (states == nullptr)
            states = &callback;
        model->SetProtocolLevel(protocolLevel);
        ZtRobotMovementInit();
        ASSERT_TRUE(ZtCreateRobotRegisterSysCB(states));
        ASSERT_TRUE(states->WaitFor(ZT_SYSTEM_STATE_READY));
        ASSERT_TRUE(ZtCreateRobotMovementFactory(factory.Put()));
        ASSERT_TRUE(factory->GetHandDevice(1, rightHand.Put()));
        ASSERT_TRUE(factory->GetHandDevice(2, leftHand.Put()));
        ASSERT_TRUE(factory->GetControlDevice(control.Put()));
        simulator.ClearReceivedFrames();
    }

    void ReleaseAll()
    {
        factory.Reset();
        rightHand.Reset();
        leftHand.Reset();
        control.Reset();
    }

    // The requests (Opera 1) the simulator received since the last clear, in order.
    std::vector<ZtRobotSim::SSimFrame> Requests()
    {
        std::vector<ZtRobotSim::SSimFrame> requests;
        for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames()) {
            if (frame.Opera == 1)
                requests.push_back(frame);
        }
        return requests;
    }

    // The only request received since the last clear; fails the test when there are others.
    ZtRobotSim::SSimFrame OnlyRequest()
    {
        const std::vector<ZtRobotSim::SSimFrame> requests = Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? ZtRobotSim::SSimFrame() : requests.back();
    }

    ZtRobotSim::ControllerSimulator simulator;
    std::unique_ptr<ZtRobotSim::SimDeviceModel> model;
    RecordingSysCallBack callback;
    CZtRobotRef<IZtRobotMovementFactory> factory;
    CZtRobotRef<IZtRobotMovementHandDevice> rightHand;
    CZtRobotRef<IZtRobotMovementHandDevice> leftHand;
    CZtRobotRef<IZtRobotMovementControlDevice> control;
};

// The states a host sees for one link loss after start-up.
inline std::vector<int> OneLossStates()
{
    return {ZT_SYSTEM_STATE_READY, ZT_SYSTEM_STATE_LINK_LOST, ZT_SYSTEM_STATE_LINK_BACK};
}

// The link statistics as a host reads them (zeros when the library refuses).
inline SZtRobotMovementLinkStats LinkStats()
{
    SZtRobotMovementLinkStats stats{};
    stats.Size = sizeof(stats);
    EXPECT_TRUE(ZtRobotMovementGetLinkStats(&stats));
    return stats;
}

inline std::vector<uint8> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8> bytes;
    for (int v : values)
        bytes.push_back(uint8(v));
    return bytes;
}

} // namespace ZtMovementTest
