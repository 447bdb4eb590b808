// PoseDocument: the one edit path (snapshot, change, record, save) and the file's care.
#include "PoseDocument.h"

#include <QDebug>

const char* const PoseDocument::kDefaultDataSetName = "默认数据集";

PoseDocument::PoseDocument(const QString& configPath, QObject* parent)
    : QObject(parent), m_file(configPath), m_history(new DataSetHistory(m_dataSets, this))
{
    // Undo and redo reach the views through the same aboutToChange, changed and selectionRequested
    // signals that edit() uses.
    connect(m_history, &DataSetHistory::aboutToRestore, this, &PoseDocument::aboutToChange);
    connect(m_history, &DataSetHistory::restored, this, [this](const DataSetSelection& selection) {
        emit changed();
        emit selectionRequested(selection);
        // A restored collection is saved at once, even when the step undone or redone was a load
        // recorded with Save::WithNextChange.
        autoSave();
    });
}

PoseDocument::~PoseDocument()
{
    close();
}

void PoseDocument::close()
{
    // m_history is null after the first call, so the destructor's call after an explicit close()
    // returns here without saving twice.
    if (!m_history)
        return;
    // Its stack reports on its way out, when nothing may listen any more.
    disconnect(m_history, nullptr, this, nullptr);
    delete m_history;
    m_history = nullptr;
    // Each outcome only goes to the debug log, because the window is already going away and can
    // show nothing.
    if (m_file.isReadOnly())
        qDebug() << "只读窗口，配置未保存:" << m_file.path();
    else if (m_file.save(m_dataSets))
        qDebug() << "配置已自动保存到:" << m_file.path();
    else
        qDebug() << "自动保存配置失败:" << m_file.lastError();
}

std::vector<ConfigFileGuard::Notice> PoseDocument::open()
{
    qDebug() << "正在从以下路径加载配置:" << m_file.path();
    std::vector<ConfigFileGuard::Notice> notices;
    emit aboutToChange();
    if (m_file.open(m_dataSets, notices)) {
        qDebug() << "配置加载成功，数据集数量:" << m_dataSets.size();
    } else {
        qDebug() << "加载配置失败或配置文件不存在，创建默认数据集";
        // A missing or unreadable file leaves the collection as it was, and one default dataset is
        // added to it.
        m_dataSets.addDataSet(kDefaultDataSetName);
    }
    // This also covers a file that loaded without error but held no datasets, so the collection is
    // never empty after open().
    if (m_dataSets.isEmpty())
        m_dataSets.addDataSet(kDefaultDataSetName);
    emit changed();
    // At start the first dataset is shown with no row selected. open() records nothing in the
    // history, so the start-up load cannot be undone.
    emit selectionRequested({0, -1});
    return notices;
}

const DataSet* PoseDocument::dataSet(int index) const
{
    // A negative index gives null here; what happens for an index past the end is left to
    // getDataSet().
    return index < 0 ? nullptr : m_dataSets.getDataSet(static_cast<size_t>(index));
}

void PoseDocument::edit(const QString& text, const Change& change, Save save)
{
    const DataSetSelection before = m_selection;
    std::vector<DataSet> snapshot = DataSetHistory::snapshot(m_dataSets);
    emit aboutToChange();
    const DataSetSelection after = change(m_dataSets);
    emit changed();
    emit selectionRequested(after);
    // m_selection is used rather than after, so what is recorded is the selection the window
    // reported while it handled selectionRequested.
    m_history->record(text, std::move(snapshot), before, m_selection);
    if (save == Save::Now)
        autoSave();
}

bool PoseDocument::load(const QString& path)
{
    DataSetManager loaded;
    // When the file cannot be read, nothing changes and lastError() holds m_config's error.
    if (!m_config.loadConfig(path, loaded))
        return false;
    edit(
        QStringLiteral("加载配置文件"),
        [&loaded](DataSetManager& dataSets) {
            // The datasets are copied through snapshot() because loaded is local and is destroyed
            // when load() returns.
            dataSets.assign(DataSetHistory::snapshot(loaded));
            return DataSetSelection{dataSets.isEmpty() ? -1 : 0, -1};
        },
        Save::WithNextChange);
    return true;
}

bool PoseDocument::saveAs(const QString& path)
{
    // This goes through m_config rather than m_file, so the lock, the kept copies and the unsaved
    // flag take no part in it.
    return m_config.saveConfig(path, m_dataSets);
}

bool PoseDocument::saveBeforeClose()
{
    // An empty collection is not written here, and the result then depends only on whether an
    // earlier change is still unsaved.
    if (!m_dataSets.isEmpty() && m_file.save(m_dataSets))
        qDebug() << "配置已自动保存到:" << m_file.path();
    return !m_file.hasUnsavedChanges();
}

void PoseDocument::autoSave()
{
    // An empty collection is never auto-saved, and its emptiness does not count as an unsaved
    // change.
    if (m_dataSets.isEmpty())
        return;
    // True after an earlier failed or read-only save; only then does a success put a line on the
    // status bar that says the file is saved again.
    const bool failedBefore = m_file.hasUnsavedChanges();
    const ConfigFileGuard::SaveResult result = m_file.saveChange(m_dataSets);
    switch (result) {
    case ConfigFileGuard::SaveResult::Saved:
        qDebug() << "配置已自动保存到:" << m_file.path();
        if (failedBefore)
            emit statusMessage(QStringLiteral("配置已保存到: %1").arg(m_file.path()));
        break;
    case ConfigFileGuard::SaveResult::ReadOnly:
        emit statusMessage(QStringLiteral("只读 - 修改没有保存到 %1").arg(m_file.path()));
        break;
    case ConfigFileGuard::SaveResult::Failed:
    case ConfigFileGuard::SaveResult::FailedFirstTime:
        qDebug() << "自动保存配置失败:" << m_file.lastError();
        // Every later change tries again.
        emit statusMessage(QStringLiteral("自动保存失败: %1 - 下次修改时重试").arg(m_file.lastError()));
        if (result == ConfigFileGuard::SaveResult::FailedFirstTime)
            emit saveFailed(
                QStringLiteral("保存失败"),
                QStringLiteral("配置无法保存到 %1：\n%2\n\n下次修改时会再试；关闭程序前会先询问。")
                    .arg(m_file.path(), m_file.lastError()));
        break;
    }
}
