// ConfigFileGuard: the configuration file's lock, kept copies and failed saves.
#include "ConfigFileGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

namespace {

// The lock file's name is the configuration path with this suffix added, so the lock lies in the
// same folder as the file it guards.
const char* const kLockSuffix = ".lock";
// A box lists this many changed values; the rest are counted.
constexpr size_t kMaxListedWarnings = 12;

} // namespace

ConfigFileGuard::ConfigFileGuard(const QString& configPath) : m_path(configPath)
{}

ConfigFileGuard::~ConfigFileGuard() = default;

bool ConfigFileGuard::open(DataSetManager& dataSets, std::vector<Notice>& notices)
{
    // The lock is taken before the check for the file, so a window that finds no file still holds
    // the folder, and a second copy started later opens read-only.
    lockFolder(notices);
    if (!QFileInfo::exists(m_path))
        return false;

    if (!m_config.loadConfig(m_path, dataSets)) {
        const QString problem =
            QStringLiteral("配置文件 %1 无法读取：\n%2").arg(m_path, m_config.lastError());
        notices.push_back({QStringLiteral("配置文件无法读取"),
                           keepOriginal(problem) + QStringLiteral("\n程序从默认数据集开始。")});
        // Only a file that could not be read is offered through brokenCopy(). m_keptCopy is still
        // empty here when the window is read-only, because keepOriginal() then copies nothing, and
        // it is empty when the copy failed.
        m_brokenCopy = m_keptCopy;
        return false;
    }
    // A load that had to correct values still returns true: the corrected data is used, and the
    // file as it was is copied beside it before a save can replace it.
    if (!m_config.warnings().empty()) {
        const QString problem = QStringLiteral("配置文件 %1 中有数据超出范围，已按下列方式载入：\n%2")
                                    .arg(m_path, describeWarnings(m_config.warnings()));
        notices.push_back({QStringLiteral("配置文件数据已修正"), keepOriginal(problem)});
    }
    return true;
}

QString ConfigFileGuard::describeWarnings(const std::vector<ConfigManager::LoadWarning>& warnings)
{
    QStringList lines;
    // For example, with 15 warnings the first 12 texts are listed, followed by one line that
    // counts the remaining 3.
    for (size_t i = 0; i < warnings.size() && i < kMaxListedWarnings; ++i)
        lines << warnings[i].text;
    if (warnings.size() > kMaxListedWarnings)
        lines << QStringLiteral("……另有 %1 处").arg(warnings.size() - kMaxListedWarnings);
    return lines.join(QLatin1Char('\n'));
}

void ConfigFileGuard::lockFolder(std::vector<Notice>& notices)
{
    m_lock = std::make_unique<QLockFile>(m_path + QLatin1String(kLockSuffix));
    // The lock stays while its program runs, however long; the lock of a program that
    // ended without unlocking is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return;
    // Without a lock file at all (a folder that cannot be written) every save fails and
    // says so itself.
    if (m_lock->error() != QLockFile::LockFailedError)
        return;
    // Only a lock held by another process reaches this point, so this is the one case in which the
    // locked folder makes the window read-only and names the holding process and the folder in its
    // notice.
    m_readOnly = true;
    qint64 pid = 0;
    QString host, application;
    m_lock->getLockInfo(&pid, &host, &application);
    notices.push_back(
        {QStringLiteral("数据文件夹正在使用"),
         QStringLiteral(
             "另一个程序（进程 %1）正在使用数据文件夹 %2。\n\n本窗口以只读方式打开：修改不会保存到配置文件，"
             "以免覆盖另一个窗口的数据（可用“保存配置”另存到其他位置）。")
             .arg(pid)
             .arg(QDir::toNativeSeparators(QFileInfo(m_path).path()))});
}

QString ConfigFileGuard::keepOriginal(const QString& problem)
{
    // A read-only window never writes the file, so there is nothing to protect and no copy is
    // made.
    if (m_readOnly)
        return problem + QStringLiteral("\n\n本窗口为只读，不会改动该文件。");
    const QString kept = ConfigManager::keepCopyBeside(m_path);
    m_keptCopy = kept;
    if (!kept.isEmpty())
        return problem + QStringLiteral("\n\n原文件已保存为 %1，不会被覆盖。").arg(kept);
    // Saving now would overwrite the only copy of what the file held.
    m_readOnly = true;
    // This error is what unsavedQuestion() gives as the reason, instead of the locked-folder text.
    m_lastError = QStringLiteral("无法保存原文件的副本");
    return problem + QStringLiteral("\n\n无法保存原文件的副本：为免覆盖它，本次运行不保存配置"
                                    "（可用“保存配置”另存到其他位置）。");
}

ConfigFileGuard::SaveResult ConfigFileGuard::saveChange(const DataSetManager& dataSets)
{
    // The change is marked unsaved before any attempt, so it stays unsaved when the window is
    // read-only or the write fails. Only a successful save() clears the flag.
    m_unsaved = true;
    if (m_readOnly)
        return SaveResult::ReadOnly;
    if (save(dataSets))
        return SaveResult::Saved;
    // FailedFirstTime is returned once for each run of failures, so the operator sees one box. A
    // later success resets m_failureReported, and the next failure then counts as first again.
    const bool first = !m_failureReported;
    m_failureReported = true;
    return first ? SaveResult::FailedFirstTime : SaveResult::Failed;
}

bool ConfigFileGuard::save(const DataSetManager& dataSets)
{
    if (m_readOnly)
        return false;
    if (!m_config.saveConfig(m_path, dataSets)) {
        m_lastError = m_config.lastError();
        return false;
    }
    m_unsaved = false;
    m_failureReported = false;
    m_lastError.clear();
    return true;
}

QString ConfigFileGuard::unsavedQuestion() const
{
    // A read-only window that has an error from keepOriginal() shows that error. A window locked
    // out by another copy has no error and gets the fixed folder text.
    const QString reason = m_readOnly && m_lastError.isEmpty()
                               ? QStringLiteral("本窗口为只读（数据文件夹由另一个程序使用）")
                               : m_lastError;
    return QStringLiteral(
               "最近的修改没有保存到 %1：\n%2\n\n关闭后这些修改将丢失（可先用“保存配置”另存）。仍要关闭吗？")
        .arg(m_path, reason);
}
