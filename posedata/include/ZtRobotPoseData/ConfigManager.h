#pragma once

#include <ZtRobotPoseData/DataSetManager.h>

#include <QString>

// Reads and writes the dataset collection as one JSON file ("version" "1.0").
// Every operation clears lastError() first and sets it on failure. Not thread-safe.
class ConfigManager
{
  public:
    static constexpr const char* kFileName = "finger_config.json";
    static constexpr const char* kVersion = "1.0";

    // Qt's application-data folder, created with its parents when missing.
    static QString dataFolder();
    // dataFolder() joined with kFileName.
    static QString defaultConfigPath();

    // Fills target only when the whole file was accepted; a failure leaves it as it was.
    bool loadConfig(const QString& filePath, DataSetManager& target);
    // Writes through a temporary file renamed over the old one, so a failed save
    // leaves the previous file intact.
    bool saveConfig(const QString& filePath, const DataSetManager& source);
    // True without touching target when no default file exists yet.
    bool loadDefaultConfig(DataSetManager& target);
    bool saveDefaultConfig(const DataSetManager& source);

    QString lastError() const { return m_lastError; }

  private:
    QString m_lastError;
};
