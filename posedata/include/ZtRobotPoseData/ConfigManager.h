#pragma once

#include <ZtRobotPoseData/DataSetManager.h>

#include <QJsonObject>
#include <QString>

#include <vector>

// Reads and writes the dataset collection as one JSON file ("version" "1.0").
// Every operation clears lastError() first and sets it on failure. Not thread-safe.
//
// A file's values are taken as they are, except where the hand could not take them: an
// angle outside 0..180 or a delay outside 0..65535 ms is held to that range (PoseFields'
// load ranges), and a value that is not a whole number reads as 0. Each change is reported
// in warnings(), naming the dataset and the pose, so nothing the hand cannot take reaches
// it. The window's own limits (its controls' ranges, DataSet::kMaxPoses) are not applied
// here: a dataset of 60 poses or a delay of 0 or 8000 ms loads and saves unchanged.
class ConfigManager
{
  public:
    // One value or pose a load changed or left out.
    struct LoadWarning
    {
        size_t dataSet = 0; // index in the loaded collection
        QString text; // e.g. 数据集 "抓取" 第3条: 拇指弯曲 -5 超出范围 0..180，已改为 0
    };

    static constexpr const char* kFileName = "finger_config.json";
    static constexpr const char* kVersion = "1.0";
    // Larger files are refused before they are read: far above 40-pose datasets by the
    // thousand, far below what would strain the machine.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // Qt's application-data folder, created with its parents when missing.
    static QString dataFolder();
    // dataFolder() joined with kFileName.
    static QString defaultConfigPath();

    // Fills target only when the whole file was accepted; a failure leaves it as it was.
    // A JSON syntax error names its place: "JSON解析错误: <parser text> (第L行, 第C列)".
    bool loadConfig(const QString& filePath, DataSetManager& target);
    // Writes through a temporary file renamed over the old one, so a failed save
    // leaves the previous file intact. A failed write says why: "写入文件失败: <reason>".
    bool saveConfig(const QString& filePath, const DataSetManager& source);
    // True without touching target when no default file exists yet.
    bool loadDefaultConfig(DataSetManager& target);
    bool saveDefaultConfig(const DataSetManager& source);

    // One dataset as a file of its own, in the layout of one entry of "dataSets":
    // {"name": ..., "dataSequence": [...]}, written as saveConfig writes.
    bool exportDataSet(const QString& filePath, const DataSet& dataSet);
    // Reads such a file with the checks of loadConfig (values the hand cannot take held to
    // its ranges, each change in warnings()); target changes only on success.
    bool importDataSet(const QString& filePath, DataSet& target);

    // What can still be read of a configuration file that loadConfig refuses as broken (a
    // save cut short, a stray byte): the datasets of its "dataSets" list before the first
    // one that is cut off or cannot be parsed, with loadConfig's checks. True when at least
    // one dataset was read, and only then is target changed; lastError() says where the
    // reading stopped, or why nothing could be read.
    bool rescueConfig(const QString& filePath, DataSetManager& target);

    QString lastError() const { return m_lastError; }
    // What the last successful load changed; empty when it took the file as it was.
    const std::vector<LoadWarning>& warnings() const { return m_warnings; }

    // Copies the file to "<path>.bad-<yyyyMMdd-HHmmss>" beside it (a counter is added when
    // that name is taken) and returns the copy's path, or an empty text when it could not.
    static QString keepCopyBeside(const QString& filePath);

  private:
    // Reads a regular file of at most kMaxFileBytes whole; false with lastError().
    bool readFileBytes(const QString& filePath, QByteArray& content);
    // Opens and parses a JSON file whose root must be an object; false with lastError().
    bool readJsonObject(const QString& filePath, const char* rootError, QJsonObject& root);
    bool writeJson(const QString& filePath, const QJsonObject& root);

    QString m_lastError;
    std::vector<LoadWarning> m_warnings;
};
