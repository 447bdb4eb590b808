// DataSetPanel: the "dataset" group: the chooser over the document's datasets and the
// buttons that make, delete, rename, copy, export and import them.
#pragma once

#include <ZtRobotPoseData/ConfigManager.h>

#include <QGroupBox>

#include <optional>
#include <string>

namespace Ui {
class DataSetPanel;
}

class PoseDocument;
class QComboBox;

// Every change goes through the document's edit path. The window builds it from its form and
// hands it the document with attach(). GUI thread only.
class DataSetPanel : public QGroupBox
{
    Q_OBJECT

  public:
    explicit DataSetPanel(QWidget* parent = nullptr);
    ~DataSetPanel() override;

    void attach(PoseDocument* document);

    // The chosen dataset's index, -1 for none.
    int currentIndex() const;
    QString currentName() const;
    // Chooses the dataset at index, kept within the datasets there are.
    void choose(int index);
    void updateControls();

  signals:
    void dataSetChosen(int index);
    // For the window's status line.
    void statusMessage(const QString& text);

  private:
    void onNewClicked();
    void onDeleteClicked();
    void onRenameClicked();
    void onDuplicateClicked();
    void onExportClicked();
    void onImportClicked();
    // One dataset of a whole configuration file (the operator chooses when it holds more),
    // or of what can be read of a broken one; false, after saying why, when there is none.
    bool importFromConfiguration(const QString& path, const QString& notOneDataSet, DataSet& imported,
                                 std::vector<ConfigManager::LoadWarning>& warnings);
    // The name the operator gives, asked again after a blank one or one another dataset
    // (other than the one at keptIndex) has; nothing when cancelled.
    std::optional<std::string> askName(const QString& title, const QString& suggested, int keptIndex = -1);
    // Why name cannot be a dataset's: empty when it can.
    QString nameProblem(const QString& name, int keptIndex) const;
    // name, or name with the first number after it that no dataset has.
    QString unusedName(const QString& name) const;

    Ui::DataSetPanel* m_ui;
    PoseDocument* m_document = nullptr;
};
