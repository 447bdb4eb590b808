/*
 * Reads and writes the pose configuration as JSON. saveConfig and exportDataSet turn datasets into
 * objects keyed by the PoseFields table and write them through QSaveFile. loadConfig,
 * importDataSet and rescueConfig read the file whole, parse it, and pass each dataset object to a
 * DataSetReader, which holds values to the hand's range and records warnings. Every public
 * operation first clears m_lastError, and the reading ones also clear m_warnings, so afterwards
 * both describe that call only. The reads collect datasets in a local vector and assign them to
 * the target only at the end, so a failed read leaves the target as it was.
 */
#include <ZtRobotPoseData/ConfigManager.h>

#include <ZtRobotPoseData/PoseFields.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Written under the description key of each saved configuration; reading never looks at it.
const char* const kDescription = "手指数据配置文件";

// Keys come from PoseFields::kAll, so a field added there appears in the file. QJsonObject keeps
// its keys sorted, which is why a saved pose lists delayMs first and then the joints
// alphabetically, whatever the table's order.
QJsonObject poseToJson(const FingerData& pose)
{
    QJsonObject object;
    for (const PoseField* field : PoseFields::kAll)
        object.insert(QLatin1String(field->key), field->of(pose));
    return object;
}

// One dataset as {name, dataSequence}. It is used for each entry of a saved configuration and,
// alone, as an exported dataset file, which is the shape importDataSet requires.
QJsonObject dataSetToJson(const DataSet& dataSet)
{
    QJsonArray poses;
    for (const FingerData& pose : dataSet.dataSequence)
        poses.append(poseToJson(pose));
    QJsonObject object;
    object.insert(QStringLiteral("name"), QString::fromStdString(dataSet.name));
    object.insert(QStringLiteral("dataSequence"), poses);
    return object;
}

// A JSON value as the file shows it, for a warning.
QString jsonText(const QJsonValue& value)
{
    // Seventeen significant digits show the double as written, so values such as 12.5 or
    // 4294967296 appear in the warning as the file has them, not rounded.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isString())
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray())
        return QStringLiteral("[...]");
    if (value.isObject())
        return QStringLiteral("{...}");
    return QStringLiteral("null");
}

// Reads datasets and their poses as the file holds them. Only a value the hand could not
// take is changed (held to its field's load range), and each change becomes a warning
// that names the dataset and the pose. A dataset keeps every pose, however many.
class DataSetReader
{
  public:
    // Warnings are appended to the caller's vector, held by reference, so the reader must not
    // outlive it. One reader serves all datasets of a load, so that m_dataSet can count them.
    explicit DataSetReader(std::vector<ConfigManager::LoadWarning>& warnings) : m_warnings(warnings) {}

    // Each call reads one dataset. A missing or non-string name reads as an empty string, and a
    // missing or non-array dataSequence reads as no poses; for example, {"name": 5} gives an
    // unnamed, empty dataset.
    DataSet read(const QJsonObject& object)
    {
        DataSet dataSet(object.value(QStringLiteral("name")).toString().toStdString());
        m_name = QString::fromStdString(dataSet.name);
        const QJsonArray poses = object.value(QStringLiteral("dataSequence")).toArray();
        m_pose = 0; // 1-based, as the window's list shows poses
        // Non-object entries are skipped silently and are not counted. In [1, {"delayMs": 700}],
        // the object is reported as pose 1.
        for (const QJsonValue& pose : poses) {
            if (!pose.isObject())
                continue;
            ++m_pose;
            dataSet.addData(readPose(pose.toObject()));
        }
        // Incremented only after the poses are read, so every warning from this dataset carries
        // its 0-based index. That index equals its position in the vector the caller builds,
        // because callers skip non-objects before calling read.
        ++m_dataSet;
        return dataSet;
    }

  private:
    // A missing key reads as 0; a value that is not a whole number in int range reads as 0
    // with a warning; then the value is held to what the hand takes (its load range).
    FingerData readPose(const QJsonObject& object)
    {
        FingerData pose;
        for (const PoseField* field : PoseFields::kAll) {
            const QString label = QString::fromUtf8(field->label);
            const QJsonValue json = object.value(QLatin1String(field->key));
            int32_t value = 0;
            // An absent key stays 0 without a warning, so a pose with no delayMs loads a 0 ms
            // delay silently.
            if (!json.isUndefined()) {
                value = json.toInt(0);
                if (!json.isDouble() || json.toDouble() != static_cast<double>(value)) {
                    warnPose(QStringLiteral("%1 %2 不是整数，按 0 读入").arg(label, jsonText(json)));
                    // Reset so that the clamp below sees 0, not whatever toInt returned for the
                    // bad value.
                    value = 0;
                }
            }
            // Held to the load range, not the window's. A delay of 8000 passes unchanged, while
            // 70000 becomes 65535 and -1 becomes 0; each change makes held differ from value and
            // draws a warning.
            const int32_t held = std::clamp(value, field->loadMinimum, field->loadMaximum);
            if (held != value)
                warnPose(QStringLiteral("%1 %2 超出范围 %3..%4，已改为 %5")
                             .arg(label)
                             .arg(value)
                             .arg(field->loadMinimum)
                             .arg(field->loadMaximum)
                             .arg(held));
            field->set(pose, held);
        }
        return pose;
    }

    void warnPose(const QString& text)
    {
        // m_pose is already set by read before readPose runs, so the pose number is 1-based and
        // matches the window's list.
        warn(QStringLiteral("数据集 \"%1\" 第%2条: %3").arg(m_name).arg(m_pose).arg(text));
    }
    // Only warnPose calls this, so every warning names both a dataset and a pose.
    void warn(const QString& text) { m_warnings.push_back({m_dataSet, text}); }

    std::vector<ConfigManager::LoadWarning>& m_warnings;
    // Index of the dataset being read, counted across all calls to read on this reader.
    size_t m_dataSet = 0;
    QString m_name;
    size_t m_pose = 0;
};

// The four whitespace characters JSON allows between tokens.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int skipSpace(const QByteArray& text, int at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

// The index just after the object or array that opens at `at`, strings and their escapes
// respected; -1 when the text ends first.
int valueEnd(const QByteArray& text, int at)
{
    // Counts braces and brackets together and does not check that they match. The parser run later
    // on the cut-out slice catches any mismatch.
    int depth = 0;
    bool inString = false;
    for (int i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string; brackets
            // and braces inside names are ignored while inString is set.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // For text starting at '{', the first time depth returns to 0 is at the matching
            // closing character; the slice ends just after it.
            if (--depth == 0)
                return i + 1;
        }
    }
    // Reached when the text is cut short inside the value; rescueConfig reports this as an
    // unreadable dataset.
    return -1;
}

// Line and column (1-based, in characters) of a byte offset into UTF-8 text.
QString placeOf(const QByteArray& content, int offset)
{
    // The offset is in bytes, as QJsonParseError gives it. The column counts the decoded
    // characters after the last newline, so a three-byte UTF-8 character counts once; in the tests
    // this gives column 48 where the byte count is 52.
    const QByteArray before = content.left(offset);
    const int lineStart = before.lastIndexOf('\n') + 1;
    const int line = before.count('\n') + 1;
    const int column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
    return QStringLiteral("第%1行, 第%2列").arg(line).arg(column);
}

} // namespace

QString ConfigManager::dataFolder()
{
    // Created on demand, so the default path names a file in an existing folder even before the
    // first save.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return folder;
}

QString ConfigManager::defaultConfigPath()
{
    return QDir(dataFolder()).filePath(QLatin1String(kFileName));
}

bool ConfigManager::readFileBytes(const QString& filePath, QByteArray& content)
{
    // Read whole, so only a regular file of a sane size: a device or a pipe never ends.
    const QFileInfo info(filePath);
    // Only an existing file that is not regular is refused here. A missing path passes on and
    // fails at open, with the system's reason.
    if (info.exists() && !info.isFile()) {
        m_lastError = QStringLiteral("无法打开文件: 不是普通文件");
        return false;
    }
    // A missing file has size 0 and passes. The read below is capped at kMaxFileBytes + 1 bytes
    // and checked again, so a file that grew after this check is still refused.
    if (info.size() > kMaxFileBytes) {
        m_lastError = QStringLiteral("无法打开文件: 文件过大 (%1 字节，上限 %2 字节)")
                          .arg(info.size())
                          .arg(kMaxFileBytes);
        return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return false;
    }
    content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) {
        m_lastError = QStringLiteral("无法打开文件: 文件过大 (上限 %1 字节)").arg(kMaxFileBytes);
        return false;
    }
    return true;
}

bool ConfigManager::readJsonObject(const QString& filePath, const char* rootError, QJsonObject& root)
{
    QByteArray content;
    if (!readFileBytes(filePath, content))
        return false;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The line and column from placeOf are appended in parentheses at the end of the message.
        m_lastError = QStringLiteral("JSON解析错误: %1 (%2)")
                          .arg(parseError.errorString(), placeOf(content, parseError.offset));
        return false;
    }
    if (!document.isObject()) {
        // The caller supplies the message, so load and import can each name the kind of file they
        // expected.
        m_lastError = QString::fromUtf8(rootError);
        return false;
    }
    root = document.object();
    return true;
}

bool ConfigManager::writeJson(const QString& filePath, const QJsonObject& root)
{
    // Indented output uses four spaces per level and writes non-ASCII text as UTF-8. Saving the
    // same datasets twice gives identical bytes.
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // QSaveFile writes a temporary file beside the target; the target is replaced only when commit
    // succeeds.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("无法创建文件: %1").arg(file.errorString());
        return false;
    }
    // commit() flushes, syncs and renames; a short write or a failed flush cancels it
    // and the old file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is taken before cancelWriting. The temporary file is dropped, and the
        // previous file remains unchanged.
        const QString reason = file.errorString();
        file.cancelWriting();
        m_lastError = QStringLiteral("写入文件失败: %1").arg(reason);
        return false;
    }
    return true;
}

bool ConfigManager::loadConfig(const QString& filePath, DataSetManager& target)
{
    // Cleared first, so a success leaves no stale error or warnings from an earlier call.
    m_lastError.clear();
    m_warnings.clear();

    QJsonObject root;
    if (!readJsonObject(filePath, "配置文件格式错误：根节点必须是对象", root))
        return false;
    // Both keys must be present, but only the version's type is checked. A non-array dataSets
    // reads as an empty array, so the load succeeds with no datasets.
    if (!root.contains(QStringLiteral("version")) || !root.contains(QStringLiteral("dataSets"))) {
        m_lastError = QStringLiteral("配置文件格式错误：缺少必要字段");
        return false;
    }
    // toString on a number gives an empty string, so a numeric version is refused with an empty
    // version in the message.
    const QString version = root.value(QStringLiteral("version")).toString();
    if (version != QLatin1String(kVersion)) {
        m_lastError = QStringLiteral("不支持的配置文件版本: %1").arg(version);
        return false;
    }

    // Nothing reaches target until every check above has passed, so each earlier return leaves
    // target untouched.
    std::vector<DataSet> loaded;
    std::vector<LoadWarning> warnings;
    DataSetReader reader(warnings);
    const QJsonArray dataSets = root.value(QStringLiteral("dataSets")).toArray();
    for (const QJsonValue& dataSet : dataSets) {
        // Entries that are not objects are skipped without a warning.
        if (dataSet.isObject())
            loaded.push_back(reader.read(dataSet.toObject()));
    }
    // Replaces every dataset target held before; a file with an empty list empties it.
    target.assign(std::move(loaded));
    m_warnings = std::move(warnings);
    return true;
}

bool ConfigManager::rescueConfig(const QString& filePath, DataSetManager& target)
{
    m_lastError.clear();
    m_warnings.clear();
    QByteArray content;
    if (!readFileBytes(filePath, content))
        return false;

    // The list of datasets: the first "dataSets" key followed by an opening bracket (a
    // saved file has it first of its keys, before any dataset's name).
    const QByteArray key("\"dataSets\"");
    int at = content.indexOf(key);
    if (at >= 0)
        at = skipSpace(content, at + key.size());
    // Whitespace is allowed on both sides of the colon. If no colon, or no opening bracket right
    // after it, follows the key, nothing can be rescued.
    if (at >= 0 && at < content.size() && content[at] == ':')
        at = skipSpace(content, at + 1);
    if (at < 0 || at >= content.size() || content[at] != '[') {
        m_lastError = QStringLiteral("文件中没有数据集列表 \"dataSets\"，无法读出任何数据集");
        return false;
    }

    std::vector<DataSet> rescued;
    std::vector<LoadWarning> warnings;
    DataSetReader reader(warnings);
    // Remains the reason when the bytes run out before a closing bracket; it is cleared when the
    // list closes normally.
    QString stop = QStringLiteral("文件在数据集列表结束前中断");
    // Each pass reads one dataset, starting at at, which must point at an opening brace.
    for (at = skipSpace(content, at + 1); at < content.size();) {
        if (content[at] == ']') {
            stop.clear();
            break;
        }
        // Only an object is tried. Anything else found here, such as a stray byte, stops the
        // rescue at this point.
        const int end = content[at] == '{' ? valueEnd(content, at) : -1;
        QJsonParseError parseError{};
        // The slice from the brace to its match is parsed on its own, so damage later in the file
        // does not spoil the datasets before it.
        const QJsonDocument dataSet =
            end < 0 ? QJsonDocument() : QJsonDocument::fromJson(content.mid(at, end - at), &parseError);
        if (end < 0 || parseError.error != QJsonParseError::NoError || !dataSet.isObject()) {
            // The failed dataset is numbered 1-based from the count already rescued, and its
            // starting line and column are given; the datasets read so far are kept.
            stop =
                QStringLiteral("第%1个数据集无法读取 (%2)").arg(rescued.size() + 1).arg(placeOf(content, at));
            break;
        }
        rescued.push_back(reader.read(dataSet.object()));
        // A comma between datasets is skipped if present. When it is missing, the next object is
        // still read.
        at = skipSpace(content, end);
        if (at < content.size() && content[at] == ',')
            at = skipSpace(content, at + 1);
    }
    // Reading nothing is a failure: target keeps its datasets, and the message says why the first
    // one could not be read.
    if (rescued.empty()) {
        m_lastError = QStringLiteral("没有可以读出的数据集: %1").arg(stop);
        return false;
    }
    // On success, lastError still carries the reason reading stopped early, or is empty if the
    // list closed normally; a caller can tell a partial rescue from this.
    m_lastError = stop;
    target.assign(std::move(rescued));
    m_warnings = std::move(warnings);
    return true;
}

bool ConfigManager::saveConfig(const QString& filePath, const DataSetManager& source)
{
    m_lastError.clear();

    QJsonArray dataSets;
    // getDataSet cannot return null here, because i is always below size().
    for (size_t i = 0; i < source.size(); ++i)
        dataSets.append(dataSetToJson(*source.getDataSet(i)));
    QJsonObject root;
    root.insert(QStringLiteral("version"), QLatin1String(kVersion));
    root.insert(QStringLiteral("description"), QString::fromUtf8(kDescription));
    root.insert(QStringLiteral("dataSets"), dataSets);
    return writeJson(filePath, root);
}

bool ConfigManager::exportDataSet(const QString& filePath, const DataSet& dataSet)
{
    m_lastError.clear();
    // No version or description is written: the file is one dataset object, the shape
    // importDataSet reads back.
    return writeJson(filePath, dataSetToJson(dataSet));
}

bool ConfigManager::importDataSet(const QString& filePath, DataSet& target)
{
    m_lastError.clear();
    m_warnings.clear();

    QJsonObject root;
    if (!readJsonObject(filePath, "数据集文件格式错误：根节点必须是对象", root))
        return false;
    // A whole configuration file, or any other object, is not one dataset.
    if (!root.value(QStringLiteral("dataSequence")).isArray()) {
        m_lastError = QStringLiteral("数据集文件格式错误：缺少数据序列 \"dataSequence\"");
        return false;
    }
    std::vector<LoadWarning> warnings;
    DataSetReader reader(warnings);
    // The name and poses are replaced together, and only after the file has passed every check.
    target = reader.read(root);
    m_warnings = std::move(warnings);
    return true;
}

QString ConfigManager::keepCopyBeside(const QString& filePath)
{
    // The name is the path, then .bad-, then the local time to the second as yyyyMMdd-HHmmss.
    const QString base = filePath + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A name already taken (two failures within a second) gets a counter.
    constexpr int kMaxAttempts = 100;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // Attempt 0 tries the plain name; later attempts add -1, -2 and so on, up to -99.
        const QString copy = attempt == 0 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        if (QFileInfo::exists(copy))
            continue;
        // The first free name is used. The result is that name if the copy succeeded, and an empty
        // string if it failed, for example when the source does not exist.
        return QFile::copy(filePath, copy) ? copy : QString();
    }
    // All 100 names are taken.
    return QString();
}

bool ConfigManager::loadDefaultConfig(DataSetManager& target)
{
    const QString path = defaultConfigPath();
    // A missing file is the normal first start: the call succeeds, leaves target untouched and
    // reports no error.
    if (!QFileInfo::exists(path)) {
        m_lastError.clear();
        m_warnings.clear();
        return true;
    }
    return loadConfig(path, target);
}

bool ConfigManager::saveDefaultConfig(const DataSetManager& source)
{
    return saveConfig(defaultConfigPath(), source);
}
