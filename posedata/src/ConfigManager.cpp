#include <ZtRobotPoseData/ConfigManager.h>

#include <ZtRobotPoseData/PoseFields.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const char* const kDescription = "手指数据配置文件";

QJsonObject poseToJson(const FingerData& pose)
{
    QJsonObject object;
    for (const PoseField* field : PoseFields::kAll)
        object.insert(QLatin1String(field->key), field->of(pose));
    return object;
}

// A missing key or a value that is not a whole number in int range reads as 0.
FingerData poseFromJson(const QJsonObject& object)
{
    FingerData pose;
    for (const PoseField* field : PoseFields::kAll)
        field->set(pose, object.value(QLatin1String(field->key)).toInt(0));
    return pose;
}

DataSet dataSetFromJson(const QJsonObject& object)
{
    DataSet dataSet(object.value(QStringLiteral("name")).toString().toStdString());
    const QJsonArray poses = object.value(QStringLiteral("dataSequence")).toArray();
    for (const QJsonValue& pose : poses) {
        if (pose.isObject())
            dataSet.addData(poseFromJson(pose.toObject()));
    }
    return dataSet;
}

} // namespace

QString ConfigManager::dataFolder()
{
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

bool ConfigManager::loadConfig(const QString& filePath, DataSetManager& target)
{
    m_lastError.clear();

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        m_lastError = QStringLiteral("JSON解析错误: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        m_lastError = QStringLiteral("配置文件格式错误：根节点必须是对象");
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("version")) || !root.contains(QStringLiteral("dataSets"))) {
        m_lastError = QStringLiteral("配置文件格式错误：缺少必要字段");
        return false;
    }
    const QString version = root.value(QStringLiteral("version")).toString();
    if (version != QLatin1String(kVersion)) {
        m_lastError = QStringLiteral("不支持的配置文件版本: %1").arg(version);
        return false;
    }

    std::vector<DataSet> loaded;
    const QJsonArray dataSets = root.value(QStringLiteral("dataSets")).toArray();
    for (const QJsonValue& dataSet : dataSets) {
        if (dataSet.isObject())
            loaded.push_back(dataSetFromJson(dataSet.toObject()));
    }
    target.assign(std::move(loaded));
    return true;
}

bool ConfigManager::saveConfig(const QString& filePath, const DataSetManager& source)
{
    m_lastError.clear();

    QJsonArray dataSets;
    for (size_t i = 0; i < source.size(); ++i) {
        const DataSet* dataSet = source.getDataSet(i);
        QJsonArray poses;
        for (const FingerData& pose : dataSet->dataSequence)
            poses.append(poseToJson(pose));
        QJsonObject object;
        object.insert(QStringLiteral("name"), QString::fromStdString(dataSet->name));
        object.insert(QStringLiteral("dataSequence"), poses);
        dataSets.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), QLatin1String(kVersion));
    root.insert(QStringLiteral("description"), QString::fromUtf8(kDescription));
    root.insert(QStringLiteral("dataSets"), dataSets);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("无法创建文件: %1").arg(file.errorString());
        return false;
    }
    // commit() flushes, syncs and renames; a short write or a failed flush cancels it
    // and the old file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        m_lastError = QStringLiteral("写入文件失败");
        return false;
    }
    return true;
}

bool ConfigManager::loadDefaultConfig(DataSetManager& target)
{
    const QString path = defaultConfigPath();
    if (!QFileInfo::exists(path)) {
        m_lastError.clear();
        return true;
    }
    return loadConfig(path, target);
}

bool ConfigManager::saveDefaultConfig(const DataSetManager& source)
{
    return saveConfig(defaultConfigPath(), source);
}
