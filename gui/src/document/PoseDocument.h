// PoseDocument: the operator's datasets of hand poses, the file they are kept in and the
// history that undoes their changes. Every change goes through edit().
#pragma once

#include "ConfigFileGuard.h"
#include "DataSetHistory.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/DataSetManager.h>

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Owns the collection, the configuration file's guard (lock, kept copies, failed saves) and
// the undo history. edit() is the one way to change the collection: it takes a snapshot,
// applies the change, tells the views, records the change for undo and saves the file; undo
// and redo tell the views and save the same way. Has no widget: what the operator must be
// told comes out as signals. GUI thread only.
class PoseDocument : public QObject
{
    Q_OBJECT

  public:
    // The dataset a collection never goes without.
    static const char* const kDefaultDataSetName;

    explicit PoseDocument(const QString& configPath, QObject* parent = nullptr);
    ~PoseDocument() override;

    // The window goes away: drops the history (its stack reports on its way out) and saves
    // once more, even an empty collection (never over another copy's file). Once only.
    void close();

    // Loads the file at start; the boxes the operator must see, in order.
    std::vector<ConfigFileGuard::Notice> open();

    const DataSetManager& dataSets() const { return m_dataSets; }
    int count() const { return static_cast<int>(m_dataSets.size()); }
    // The dataset at index, or null.
    const DataSet* dataSet(int index) const;
    // Null after close().
    DataSetHistory* history() { return m_history; }
    const ConfigFileGuard& file() const { return m_file; }

    // Which dataset and row the views show: told by the window whenever it changes, so undo
    // can show it again.
    void setSelection(const DataSetSelection& selection) { m_selection = selection; }
    DataSetSelection selection() const { return m_selection; }

    // Applies change, which returns what the views show afterwards, and records it under
    // text for undo, with what they showed until then; then saves, unless told not
    // to (a collection loaded from another file is saved with the next change). Nothing is
    // recorded when the collection did not change.
    using Change = std::function<DataSetSelection(DataSetManager&)>;
    enum class Save
    {
        Now,
        WithNextChange,
    };
    void edit(const QString& text, const Change& change, Save save = Save::Now);

    // Replaces the collection with the file at path, as one edit. False with lastError() and
    // nothing changed when it cannot be read; warnings() says what the load corrected.
    bool load(const QString& path);
    // Writes the collection to path (a copy: the document's own file stays the same).
    bool saveAs(const QString& path);
    QString lastError() const { return m_config.lastError(); }
    const std::vector<ConfigManager::LoadWarning>& warnings() const { return m_config.warnings(); }

    // Before the window closes: saves, and true when nothing is left unsaved.
    bool saveBeforeClose();

  signals:
    // The collection is about to be replaced or changed, and has been: the models reset.
    void aboutToChange();
    void changed();
    // After changed(): the dataset and row the views should show now.
    void selectionRequested(const DataSetSelection& selection);
    // A line for the status bar, and a failure the operator must see once.
    void statusMessage(const QString& text);
    void saveFailed(const QString& title, const QString& text);

  private:
    void autoSave();

    DataSetManager m_dataSets;
    ConfigManager m_config; // loads and saves through the file dialogs
    ConfigFileGuard m_file; // the default file
    DataSetHistory* m_history;
    DataSetSelection m_selection;
};
