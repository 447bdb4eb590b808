// DataSetPanel: choosing and managing datasets.
#include "DataSetPanel.h"

#include "document/PoseDocument.h"
#include "models/DataSetListModel.h"
#include "ui_DataSetPanel.h"
#include "widgets/ButtonFactory.h"
#include "widgets/DialogBoxes.h"

#include <ZtRobotPoseData/ConfigManager.h>

#include <QDir>
#include <QFileDialog>

#include <algorithm>

namespace {

// In Qt's filter syntax ";;" separates two filters: JSON files first, then all files.
const char* const kDataSetFileFilter = "数据集文件 (*.json);;所有文件 (*.*)";

// The selection after a dataset was added at the end.
DataSetSelection lastOf(const DataSetManager& dataSets)
{
    // The added dataset is the last one, so the selection is its position size - 1 with -1 as the
    // second part; for example, adding a fourth dataset gives {3, -1}.
    return {static_cast<int>(dataSets.size()) - 1, -1};
}

} // namespace

DataSetPanel::DataSetPanel(QWidget* parent) : QGroupBox(parent), m_ui(new Ui::DataSetPanel)
{
    m_ui->setupUi(this);
    // The drop-down is as wide as its longest item, so no name is cut off.
    m_ui->comboBox_dataset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QBoxLayout* row = m_ui->horizontalLayout_dataset;
    // The four extra buttons go right after the delete button in the order listed; the position
    // grows with each insert so each button follows the one before it.
    int at = row->indexOf(m_ui->pushButton_deleteDataset) + 1;
    for (QPushButton* button :
         {ButtonFactory::make(this, "pushButton_renameDataset", QStringLiteral("重命名"),
                              QStringLiteral("重命名当前数据集")),
          ButtonFactory::make(this, "pushButton_duplicateDataset", QStringLiteral("复制"),
                              QStringLiteral("复制当前数据集")),
          ButtonFactory::make(this, "pushButton_exportDataset", QStringLiteral("导出"),
                              QStringLiteral("把当前数据集导出为单独的JSON文件")),
          ButtonFactory::make(this, "pushButton_importDataset", QStringLiteral("导入"),
                              QStringLiteral("从JSON文件导入一个数据集"))})
        row->insertWidget(at++, button);
}

DataSetPanel::~DataSetPanel()
{
    // m_ui is a raw pointer, created in the constructor and owned by the panel.
    delete m_ui;
}

void DataSetPanel::attach(PoseDocument* document)
{
    m_document = document;
    // The model is parented to the panel, so it lives as long as the combo box that shows it, and
    // it resets whenever the document changes.
    m_ui->comboBox_dataset->setModel(new DataSetListModel(document, this));
    connect(m_ui->comboBox_dataset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DataSetPanel::dataSetChosen);
    connect(m_ui->pushButton_newDataset, &QPushButton::clicked, this, &DataSetPanel::onNewClicked);
    connect(m_ui->pushButton_deleteDataset, &QPushButton::clicked, this, &DataSetPanel::onDeleteClicked);
    // The four extra buttons are not in the ui form. They are found by the object names passed to
    // ButtonFactory::make in the constructor, so those names must match the ones used here.
    auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    connect(button("pushButton_renameDataset"), &QPushButton::clicked, this, &DataSetPanel::onRenameClicked);
    connect(button("pushButton_duplicateDataset"), &QPushButton::clicked, this,
            &DataSetPanel::onDuplicateClicked);
    connect(button("pushButton_exportDataset"), &QPushButton::clicked, this, &DataSetPanel::onExportClicked);
    connect(button("pushButton_importDataset"), &QPushButton::clicked, this, &DataSetPanel::onImportClicked);
}

int DataSetPanel::currentIndex() const
{
    return m_ui->comboBox_dataset->currentIndex();
}

QString DataSetPanel::currentName() const
{
    return m_ui->comboBox_dataset->currentText();
}

void DataSetPanel::choose(int index)
{
    const int count = m_ui->comboBox_dataset->count();
    // An empty combo box chooses nothing. Otherwise an out-of-range index is clamped: 7 with 3
    // items chooses 2, and -1 chooses 0.
    if (count > 0)
        m_ui->comboBox_dataset->setCurrentIndex(std::clamp(index, 0, count - 1));
}

void DataSetPanel::updateControls()
{
    // New and import stay enabled. The other four buttons need a chosen dataset, so all four are
    // off when the combo index is -1.
    const bool chosen = m_document->dataSet(currentIndex()) != nullptr;
    for (const char* name : {"pushButton_deleteDataset", "pushButton_renameDataset",
                             "pushButton_duplicateDataset", "pushButton_exportDataset"})
        findChild<QPushButton*>(QLatin1String(name))->setEnabled(chosen);
}

QString DataSetPanel::nameProblem(const QString& name, int keptIndex) const
{
    // A name of spaces only counts as empty; all other names are compared untrimmed.
    if (name.trimmed().isEmpty())
        return QStringLiteral("数据集名称不能为空，请输入一个名称。");
    const std::vector<std::string> names = m_document->dataSets().dataSetNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // keptIndex leaves out the dataset being renamed, so keeping its own name is not a clash;
        // -1 checks against every dataset. The comparison is exact, on the UTF-8 bytes from
        // toStdString.
        if (static_cast<int>(i) != keptIndex && names[i] == name.toStdString())
            return QStringLiteral("已有名为 \"%1\" 的数据集，请换一个名称。").arg(name);
    }
    return QString();
}

QString DataSetPanel::unusedName(const QString& name) const
{
    QString candidate = name;
    // Tries the name itself, then "name 2", "name 3" and so on until one is free; with "新数据集" and
    // "新数据集 2" taken, it returns "新数据集 3".
    for (int number = 2; !nameProblem(candidate, -1).isEmpty(); ++number)
        candidate = QStringLiteral("%1 %2").arg(name).arg(number);
    return candidate;
}

std::optional<std::string> DataSetPanel::askName(const QString& title, const QString& suggested,
                                                 int keptIndex)
{
    QString text = suggested;
    // Asks again until the name passes or the operator cancels; after a refusal the refused text
    // is offered again, so it can be corrected rather than retyped.
    for (;;) {
        const std::optional<QString> entered =
            DialogBoxes::askText(window(), title, QStringLiteral("数据集名称:"), text);
        if (!entered)
            return std::nullopt;
        const QString problem = nameProblem(*entered, keptIndex);
        if (problem.isEmpty())
            return entered->toStdString();
        DialogBoxes::error(window(), QStringLiteral("名称无效"), problem);
        text = *entered;
    }
}

void DataSetPanel::onNewClicked()
{
    const std::optional<std::string> name =
        askName(QStringLiteral("新建数据集"), unusedName(QStringLiteral("新数据集")));
    if (!name)
        return;
    // The change runs inside the document's edit under this label, and the lambda returns the new
    // last dataset as the selection.
    m_document->edit(QStringLiteral("新建数据集"), [&name](DataSetManager& dataSets) {
        dataSets.addDataSet(*name);
        return lastOf(dataSets);
    });
}

void DataSetPanel::onDeleteClicked()
{
    const int index = currentIndex();
    const DataSet* dataSet = m_document->dataSet(index);
    if (!dataSet)
        return;
    const QString question =
        QStringLiteral("确定要删除数据集 \"%1\" 吗？").arg(QString::fromStdString(dataSet->name));
    if (!DialogBoxes::confirm(window(), QStringLiteral("删除数据集"), question,
                              DialogBoxes::EDefaultAnswer::Cancel))
        return;
    // The index is captured by value, as read before the confirmation dialog. If the deleted
    // dataset was the only one, a default dataset is added so the manager never ends up empty; the
    // selection goes to the first dataset.
    m_document->edit(QStringLiteral("删除数据集"), [index](DataSetManager& dataSets) {
        dataSets.removeDataSet(static_cast<size_t>(index));
        if (dataSets.isEmpty())
            dataSets.addDataSet(PoseDocument::kDefaultDataSetName);
        return DataSetSelection{0, -1};
    });
}

void DataSetPanel::onRenameClicked()
{
    const int index = currentIndex();
    const DataSet* dataSet = m_document->dataSet(index);
    if (!dataSet)
        return;
    const std::string oldName = dataSet->name;
    const std::optional<std::string> name =
        askName(QStringLiteral("重命名数据集"), QString::fromStdString(oldName), index);
    // Cancelling, or confirming the unchanged name, makes no edit.
    if (!name || *name == oldName)
        return;
    m_document->edit(QStringLiteral("重命名数据集"), [index, &name](DataSetManager& dataSets) {
        // Only the name changes; the selection stays on the same position.
        dataSets.getDataSet(static_cast<size_t>(index))->name = *name;
        return DataSetSelection{index, -1};
    });
}

void DataSetPanel::onDuplicateClicked()
{
    const DataSet* dataSet = m_document->dataSet(currentIndex());
    if (!dataSet)
        return;
    // The dataset is copied before the edit, so the lambda reads no pointer into the manager it is
    // changing.
    const DataSet copy = *dataSet;
    // The copy's name is one no dataset has yet.
    const std::string name =
        unusedName(QStringLiteral("%1 副本").arg(QString::fromStdString(copy.name))).toStdString();
    m_document->edit(QStringLiteral("复制数据集"), [&copy, &name](DataSetManager& dataSets) {
        dataSets.addDataSet(name);
        // addDataSet creates the dataset by name only; it is then the last one, and it receives
        // the copied poses here.
        dataSets.getDataSet(dataSets.size() - 1)->dataSequence = copy.dataSequence;
        return lastOf(dataSets);
    });
}

void DataSetPanel::onExportClicked()
{
    const DataSet* dataSet = m_document->dataSet(currentIndex());
    if (!dataSet)
        return;
    const QString name = QString::fromStdString(dataSet->name);
    // Suggests the data folder plus the dataset's name and ".json", or "dataset.json" when the
    // name is empty.
    const QString suggested =
        QDir(ConfigManager::dataFolder())
            .filePath((name.isEmpty() ? QStringLiteral("dataset") : name) + QStringLiteral(".json"));
    const QString path = QFileDialog::getSaveFileName(window(), QStringLiteral("导出数据集"), suggested,
                                                      QString::fromUtf8(kDataSetFileFilter));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    ConfigManager file;
    // A failed export shows the writer's lastError and sends no status message.
    if (!file.exportDataSet(path, *dataSet)) {
        DialogBoxes::error(window(), QStringLiteral("导出失败"), file.lastError());
        return;
    }
    emit statusMessage(QStringLiteral("已导出数据集 \"%1\" 到 %2").arg(name, path));
}

void DataSetPanel::onImportClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(window(), QStringLiteral("导入数据集"), ConfigManager::dataFolder(),
                                     QString::fromUtf8(kDataSetFileFilter));
    if (path.isEmpty())
        return;
    // Read into a dataset of its own: a refused file changes nothing here.
    ConfigManager file;
    DataSet imported;
    std::vector<ConfigManager::LoadWarning> warnings;
    // The file is first read as a single dataset. If that fails, it is read as a whole
    // configuration and one of its datasets is chosen, and the first reader's error is passed
    // along for the message in case both fail.
    if (file.importDataSet(path, imported)) {
        warnings = file.warnings();
    } else if (!importFromConfiguration(path, file.lastError(), imported, warnings)) {
        // importFromConfiguration has already shown its own error, or the operator cancelled, so
        // nothing more is reported.
        return;
    }
    // Its name as in the file when no dataset here has it; else the operator gives another.
    const QString problem = nameProblem(QString::fromStdString(imported.name), -1);
    if (!problem.isEmpty()) {
        DialogBoxes::error(window(), QStringLiteral("名称无效"),
                           QStringLiteral("文件中的数据集名称不能直接使用：%1").arg(problem));
        const std::optional<std::string> name = askName(
            QStringLiteral("导入数据集"), unusedName(QString::fromStdString(imported.name).trimmed().isEmpty()
                                                         ? QStringLiteral("导入的数据集")
                                                         : QString::fromStdString(imported.name)));
        if (!name)
            return;
        imported.name = *name;
    }
    // The dataset is added only once its name is settled, and its poses are copied in as a whole.
    m_document->edit(QStringLiteral("导入数据集"), [&imported](DataSetManager& dataSets) {
        dataSets.addDataSet(imported.name);
        dataSets.getDataSet(dataSets.size() - 1)->dataSequence = imported.dataSequence;
        return lastOf(dataSets);
    });
    emit statusMessage(QStringLiteral("已导入数据集 \"%1\" (%2个数据)")
                           .arg(QString::fromStdString(imported.name))
                           .arg(imported.size()));
    // The reader's corrections are shown after the import, one per line; with none, no dialog
    // appears.
    if (!warnings.empty()) {
        QStringList lines;
        for (const ConfigManager::LoadWarning& warning : warnings)
            lines << warning.text;
        DialogBoxes::information(
            window(), QStringLiteral("导入时已修正"),
            QStringLiteral("导入时修正了以下内容:\n%1").arg(lines.join(QLatin1Char('\n'))));
    }
}

// Reads the file as a whole configuration, falls back to rescuing what can still be read, and lets
// the operator pick a dataset when there is more than one. False means an error was already shown
// or the operator cancelled.
bool DataSetPanel::importFromConfiguration(const QString& path, const QString& notOneDataSet,
                                           DataSet& imported,
                                           std::vector<ConfigManager::LoadWarning>& warnings)
{
    ConfigManager file;
    // A whole configuration file, or what can still be read of a broken one.
    DataSetManager whole;
    QString note;
    if (!file.loadConfig(path, whole)) {
        const QString loadError = file.lastError();
        // If rescue also fails, the single-dataset error and the configuration error are shown
        // together, and nothing is imported.
        if (!file.rescueConfig(path, whole)) {
            DialogBoxes::error(
                window(), QStringLiteral("导入失败"),
                QStringLiteral("%1\n作为配置文件也无法读取: %2").arg(notOneDataSet, loadError));
            return false;
        }
        // The note tells how many datasets the rescue recovered and why the file broke; it is
        // added to the question only when there is a choice to make.
        note = QStringLiteral("（文件已损坏，只能读出前%1个数据集: %2）")
                   .arg(whole.size())
                   .arg(file.lastError());
    }
    // An empty configuration, whether read whole or rescued, leaves nothing to import.
    if (whole.isEmpty()) {
        DialogBoxes::error(window(), QStringLiteral("导入失败"), QStringLiteral("配置文件中没有数据集"));
        return false;
    }
    size_t chosen = 0;
    // A single dataset is taken without asking.
    if (whole.size() > 1) {
        QStringList names;
        for (size_t i = 0; i < whole.size(); ++i)
            names << QStringLiteral("%1. %2 (%3个数据)")
                         .arg(i + 1)
                         .arg(QString::fromStdString(whole.getDataSet(i)->name))
                         .arg(whole.getDataSet(i)->size());
        // Items are numbered from 1 for the operator; the returned index is used directly as the
        // dataset's position, and cancelling imports nothing.
        const std::optional<int> index = DialogBoxes::chooseItem(
            window(), QStringLiteral("导入数据集"),
            QStringLiteral("配置文件中有%1个数据集，选择要导入的一个%2:").arg(whole.size()).arg(note), names);
        if (!index)
            return false;
        chosen = static_cast<size_t>(*index);
    }
    imported = *whole.getDataSet(chosen);
    // Only the warnings of the chosen dataset are kept, matched by its position, and they are
    // appended to those already in the vector.
    for (const ConfigManager::LoadWarning& warning : file.warnings()) {
        if (warning.dataSet == chosen)
            warnings.push_back(warning);
    }
    return true;
}
