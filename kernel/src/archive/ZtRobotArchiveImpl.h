#pragma once

#include <ZtRobotKernel/ZtRobotArchive.h>

#include <string>
#include <unordered_map>
#include <vector>

// The archive over one file in one direction. Not thread-safe. Objects it records that are
// IZtUnknown are held by a reference until the archive is destroyed, so an entry never
// points at a freed object (or at a new object that reuses a freed one's address).
class CZtRobotArchive : public IZtRobotArchive
{
  public:
    CZtRobotArchive() = default;
    ~CZtRobotArchive() override;

    bool Attach(IZtRobotFile* file, bool storing) override;
    bool IsStoring() override { return m_file != nullptr && m_storing; }
    bool IsLoading() override { return m_file != nullptr && !m_storing; }
    bool Write(const void* data, int64 count) override;
    int64 Read(void* data, int64 count) override;
    bool WriteString(const char* text) override;
    const char* ReadString(int* length, uint32* error) override;
    bool WriteObject(CZtRobotObject* object) override;
    bool ReadObject(CZtRobotObject** object) override;
    bool WriteTables() override;
    bool ReadTables() override;
    void Flush() override;
    void Detach() override;

    IZtRobotFile* GetFile() const { return m_file; }

  private:
    struct SObjectEntry
    {
        CZtRobotObject* object;
        uint16 classIndex;
    };

    // Keeps an object alive while the tables name it.
    static void HoldObject(CZtRobotObject* object);
    static void DropObject(CZtRobotObject* object);

    IZtRobotFile* m_file = nullptr; // owned reference, or null
    bool m_storing = false;
    std::vector<uint8> m_scratch;                              // the bytes of the last ReadString
    std::vector<std::string> m_classes;                        // identifiers in order of first use
    std::vector<SObjectEntry> m_objects;                       // position = object index
    std::unordered_map<std::string, size_t> m_classIndex;      // identifier -> position
    std::unordered_map<CZtRobotObject*, size_t> m_objectIndex; // written object -> position
};
