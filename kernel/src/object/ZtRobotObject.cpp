/*
 * Keeps a process-wide linked list of runtime-class records. Each ZT_REG_CLASS constructor pushes
 * its record onto the front, and CreateObjectFromGUID searches from the head and calls the
 * matching record's creator.
 */
#include <ZtRobotKernel/ZtRobotObject.h>

#include <cstring>

SZtRuntimeClass CZtRobotObject::classCZtRobotObject = {"00000000-0000-0000-0000-000000000000", nullptr,
                                                       nullptr, nullptr};

namespace {
// Head of the process-wide registry; the base record is always the last element.
SZtRuntimeClass* g_registryHead = &CZtRobotObject::classCZtRobotObject;
} // namespace

CZtRobotObject::~CZtRobotObject()
{}

CZtRobotObject* CZtRobotObject::CreateObjectFromGUID(const char* identifier)
{
    if (identifier == nullptr || *identifier == '\0')
        return nullptr;
    for (SZtRuntimeClass* record = g_registryHead; record != nullptr; record = record->next) {
        // Because the search starts at the most recently pushed record, a duplicated identifier
        // resolves to the last registration. A match without a creator yields null.
        if (record->identifier != nullptr && std::strcmp(record->identifier, identifier) == 0)
            return record->creator != nullptr ? record->creator() : nullptr;
    }
    return nullptr;
}

ZT_REG_CLASS::ZT_REG_CLASS(SZtRuntimeClass* runtimeClass)
{
    if (runtimeClass == nullptr)
        return;
    // New records go in front, so the base record stays the tail.
    runtimeClass->next = g_registryHead;
    g_registryHead = runtimeClass;
}
