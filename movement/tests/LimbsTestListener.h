/*
 * Each override copies what it is handed into one of the public vectors through Record. Record
 * holds the single mutex while it appends and then wakes every waiter. Tests block in WaitUntil
 * until a predicate over those vectors holds, and then inspect them through Read under the same
 * lock, so no vector is read while the receive thread is appending to it.
 */
#pragma once

// Records what a limbs object and the control debug interface pass to their listeners.
// Calls arrive on the library's receive thread; tests wait on m_changed.

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ZtMovementTest {

struct SJointStates
{
    std::vector<uint32> states; // two words per joint
};

class RecordingLimbsListener : public IZtRobotMovementLimbsNotify, public IZtRobotMovementDebugNotify
{
  public:
    void OnReport3(IZtRobotMovementLimbs*, const uint8* records, uint32 count) override
    {
        // Each record is 8 bytes, so a count of 3 copies 24 bytes into one entry.
        Record([&] { report3.emplace_back(records, records + 8 * count); });
    }
    void OnReport1(IZtRobotMovementLimbs*, uint32 value) override
    {
        Record([&] { report1.push_back(value); });
    }
    void OnJointStates(IZtRobotMovementLimbs*, const uint32* states, uint32 count) override
    {
        // Two words per joint: a count of 7 stores 14 words, the size ProtocolLevelCases checks
        // for.
        Record([&] { jointStates.push_back({std::vector<uint32>(states, states + 2 * count)}); });
    }
    void OnJointChanges(IZtRobotMovementLimbs*, const SZtRobotJointChange* changes, uint32 count) override
    {
        Record([&] { jointChanges.emplace_back(changes, changes + count); });
    }
    void OnDebugData(uint8 groupId, uint8 motorId, IZtRobotMemoryBlock* payload) override
    {
        uint32 length = 0;
        const uint8* data = payload->GetBuffer(&length);
        Record([&] {
            // The group and motor ids lead the copied payload, so one entry shows which motor sent
            // which bytes.
            std::vector<uint8> bytes = {groupId, motorId};
            bytes.insert(bytes.end(), data, data + length);
            debugData.push_back(bytes);
        });
    }
    void OnReport1000(const uint8* data) override
    {
        // The call carries no length, so only the first two bytes are kept as text.
        Record([&] { debugText.push_back(std::string(reinterpret_cast<const char*>(data), 2)); });
    }

    // Waits until the predicate over this listener holds (the lock is held while it runs).
    template <class TPredicate> bool WaitUntil(TPredicate predicate, uint32 timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false when the timeout passes with the predicate still false. The predicate is
        // checked again after every Record notification.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return predicate(*this); });
    }
    template <class TRead> auto Read(TRead read)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return read(*this);
    }

    // Guarded by m_mutex.
    std::vector<std::vector<uint8>> report3;
    std::vector<uint32> report1;
    std::vector<SJointStates> jointStates;
    std::vector<std::vector<SZtRobotJointChange>> jointChanges;
    std::vector<std::vector<uint8>> debugData;
    std::vector<std::string> debugText;

  private:
    template <class TChange> void Record(TChange change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change();
        // Wakes all waiters so each one checks its own predicate. The append is already complete,
        // because it ran under the same lock.
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace ZtMovementTest
