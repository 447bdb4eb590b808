// DataSetPanel: the "dataset" group: the chooser over the document's datasets and the
// buttons that make, delete, rename, copy, export and import them.
#pragma once

#include <QGroupBox>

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

    Ui::DataSetPanel* m_ui;
    PoseDocument* m_document = nullptr;
};
