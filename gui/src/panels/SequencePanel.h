// SequencePanel: the "data list" group: the chosen dataset's poses and the buttons that add,
// update, delete and move them, undo and redo.
#pragma once

#include <QGroupBox>

namespace Ui {
class SequencePanel;
}

class PoseDocument;
class PoseEditorPanel;
class PoseSequenceModel;
class QListWidget;
class QPushButton;

// The list shows the pose sequence model: its rows are rebuilt whenever the model resets.
// Adding and updating take the pose from the editor; choosing a row puts it into the editor.
// Every change goes through the document's edit path. GUI thread only.
class SequencePanel : public QGroupBox
{
    Q_OBJECT

  public:
    static constexpr int kMaxPoses = 40;

    explicit SequencePanel(QWidget* parent = nullptr);
    ~SequencePanel() override;

    void attach(PoseDocument* document, PoseSequenceModel* sequence, PoseEditorPanel* editor);

    int currentRow() const;
    // Chooses row when the shown dataset has it.
    void choose(int row);
    void updateControls();

    QPushButton* undoButton() const { return m_undoButton; }
    QPushButton* redoButton() const { return m_redoButton; }

  signals:
    void rowChosen(int row);

  private:
    void fillList();
    void onRowChanged(int row);
    void onAddClicked();
    void onUpdateClicked();
    void onDeleteClicked();
    // Moves the chosen pose by step rows (-1 up, +1 down).
    void move(int step, const QString& text);

    Ui::SequencePanel* m_ui;
    PoseDocument* m_document = nullptr;
    PoseSequenceModel* m_sequence = nullptr;
    PoseEditorPanel* m_editor = nullptr;
    QPushButton* m_undoButton = nullptr;
    QPushButton* m_redoButton = nullptr;
};
