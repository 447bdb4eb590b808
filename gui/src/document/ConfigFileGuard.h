// ConfigFileGuard: the configuration file's lock, kept copies and failed saves.
#pragma once

#include <ZtRobotPoseData/ConfigManager.h>

#include <QString>

#include <memory>
#include <vector>

class QLockFile;

// Keeps the operator's configuration file whole across failures and across copies of the
// program:
// - the data folder is locked (QLockFile beside the file); a second copy of the program
//   opens read-only and never writes, so it cannot drop the first one's poses;
// - a file that cannot be read, or whose values the load had to change, is copied beside
//   it (finger_config.json.bad-<date-time>) before anything is saved over it; when no copy
//   can be made, nothing is saved this run;
// - a failed save is remembered until a later one succeeds, so the window can retry at
//   the next change and ask before closing.
// GUI thread only; the window owns one for its lifetime.
class ConfigFileGuard
{
  public:
    // A box for the operator, in the order they are returned.
    struct Notice
    {
        QString title;
        QString text;
    };

    enum class SaveResult
    {
        Saved,
        ReadOnly,        // nothing written: the folder belongs to another copy
        Failed,          // the file could not be written; lastError() says why
        FailedFirstTime, // the same, and the first failure since the last success
    };

    explicit ConfigFileGuard(const QString& configPath);
    ~ConfigFileGuard();
    ConfigFileGuard(const ConfigFileGuard&) = delete;
    ConfigFileGuard& operator=(const ConfigFileGuard&) = delete;

    // Takes the folder's lock and loads the file into dataSets (left as it was when the
    // file is missing or cannot be read). True when a file was loaded.
    bool open(DataSetManager& dataSets, std::vector<Notice>& notices);

    // After the operator changed the data: saves, and until a save succeeds the change
    // counts as unsaved.
    SaveResult saveChange(const DataSetManager& dataSets);
    // Saves without a change of its own (closing the window): nothing when read-only.
    bool save(const DataSetManager& dataSets);

    // The copy kept of a file that could not be read at open(), from which the datasets
    // before the fault may be rescued; empty when there is none.
    QString brokenCopy() const { return m_brokenCopy; }
    bool isReadOnly() const { return m_readOnly; }
    bool hasUnsavedChanges() const { return m_unsaved; }
    QString lastError() const { return m_lastError; }
    QString path() const { return m_path; }
    // The question to ask before the window closes with unsaved changes.
    QString unsavedQuestion() const;

    // What a load changed, one line each, the first dozen and a count of the rest.
    static QString describeWarnings(const std::vector<ConfigManager::LoadWarning>& warnings);

  private:
    void lockFolder(std::vector<Notice>& notices);
    // Keeps the file as it is beside it; goes read-only when that fails.
    // Returns problem with what became of the file added.
    QString keepOriginal(const QString& problem);

    QString m_path;
    ConfigManager m_config;
    std::unique_ptr<QLockFile> m_lock;
    bool m_readOnly = false;
    bool m_unsaved = false;
    bool m_failureReported = false;
    QString m_lastError;
    QString m_keptCopy;
    QString m_brokenCopy;
};
