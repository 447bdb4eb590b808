// The pose data and the JSON configuration file, without widgets.
#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/HandPose.h>
#include <ZtRobotPoseData/PoseFields.h>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(FingerData)

namespace {

QString summary(const DataSetManager& manager)
{
    QStringList parts;
    for (size_t i = 0; i < manager.size(); ++i) {
        const DataSet* dataSet = manager.getDataSet(i);
        QStringList poses;
        for (const FingerData& p : dataSet->dataSequence) {
            poses << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                         .arg(p.thumbBend)
                         .arg(p.indexBend)
                         .arg(p.middleBend)
                         .arg(p.ringBend)
                         .arg(p.pinkyBend)
                         .arg(p.thumbSide)
                         .arg(p.thumbOpen)
                         .arg(p.delayMs);
        }
        parts << QString::fromStdString(dataSet->name) + QLatin1Char(':') + poses.join(QLatin1Char('|'));
    }
    return parts.join(QLatin1Char(';'));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DataSetManager sampleCollection()
{
    DataSetManager manager;
    manager.addDataSet("抓取");
    manager.getDataSet(0)->addData(FingerData(10, 20, 30, 40, 50, 60, 70, 100));
    manager.getDataSet(0)->addData(FingerData(180, 0, 180, 0, 180, 0, 180, 5000));
    manager.addDataSet("抓取");
    manager.addDataSet("");
    manager.getDataSet(2)->addData(FingerData(1, 2, 3, 4, 5, 6, 7, 8));
    return manager;
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT

  private slots:
    void fingerDataValidity_data();
    void fingerDataValidity();
    void dataSetIndexRules();
    void managerIndexRules();
    void fieldTableFollowsFieldOrder();
    void handPoseRecords_data();
    void handPoseRecords();

    void loadConfig_data();
    void loadConfig();
    void saveAndReloadKeepsNamesOrderValuesAndKeyOrder();
    void failedSaveKeepsPreviousFile();
    void saveIntoMissingFolderReportsCreateError();
    void defaultPathLivesInDataFolderAndMissingFileLoadsNothing();

  private:
    ZtRobotTestSupport::TempDataHome m_home;
};

void ModelTest::fingerDataValidity_data()
{
    QTest::addColumn<FingerData>("pose");
    QTest::addColumn<bool>("valid");
    QTest::newRow("all zero") << FingerData() << true;
    QTest::newRow("all 180, delay 0") << FingerData(180, 180, 180, 180, 180, 180, 180, 0) << true;
    QTest::newRow("huge delay") << FingerData(0, 0, 0, 0, 0, 0, 0, 1000000) << true;
    QTest::newRow("thumb bend -1") << FingerData(-1, 0, 0, 0, 0, 0, 0, 100) << false;
    QTest::newRow("thumb open 181") << FingerData(0, 0, 0, 0, 0, 0, 181, 100) << false;
    QTest::newRow("pinky 181") << FingerData(0, 0, 0, 0, 181, 0, 0, 100) << false;
    QTest::newRow("delay -1") << FingerData(0, 0, 0, 0, 0, 0, 0, -1) << false;
}

void ModelTest::fingerDataValidity()
{
    QFETCH(FingerData, pose);
    QFETCH(bool, valid);
    QCOMPARE(pose.isValid(), valid);
}

void ModelTest::dataSetIndexRules()
{
    const FingerData a(1, 0, 0, 0, 0, 0, 0, 0), b(2, 0, 0, 0, 0, 0, 0, 0), c(3, 0, 0, 0, 0, 0, 0, 0);
    DataSet dataSet;
    QCOMPARE(QString::fromStdString(dataSet.name), QStringLiteral("未命名数据集"));
    QVERIFY(dataSet.isEmpty());
    dataSet.addData(a);
    dataSet.addData(b);
    dataSet.addData(c);

    const std::vector<FingerData> original = dataSet.dataSequence;
    dataSet.moveDataUp(0);
    dataSet.moveDataDown(2);
    dataSet.removeData(3);
    dataSet.updateData(3, a);
    QVERIFY(dataSet.dataSequence == original);

    dataSet.moveDataUp(2); // a c b
    QVERIFY((dataSet.dataSequence == std::vector<FingerData>{a, c, b}));
    dataSet.moveDataDown(0); // c a b
    QVERIFY((dataSet.dataSequence == std::vector<FingerData>{c, a, b}));
    dataSet.updateData(1, b);
    dataSet.removeData(0); // b b
    QVERIFY((dataSet.dataSequence == std::vector<FingerData>{b, b}));
    QCOMPARE(dataSet.size(), size_t(2));
}

void ModelTest::managerIndexRules()
{
    DataSetManager manager;
    manager.addDataSet("a");
    manager.addDataSet("b");
    manager.addDataSet("a");
    QVERIFY(manager.getDataSet(3) == nullptr);
    manager.removeDataSet(3);
    QCOMPARE(manager.size(), size_t(3));
    manager.removeDataSet(0);
    QVERIFY((manager.dataSetNames() == std::vector<std::string>{"b", "a"}));
    manager.clear();
    QVERIFY(manager.isEmpty());
}

void ModelTest::fieldTableFollowsFieldOrder()
{
    // The constructor's order is the table's order, joints first, then the delay.
    const FingerData pose(1, 2, 3, 4, 5, 6, 7, 8);
    QStringList keys;
    for (size_t i = 0; i < PoseFields::kAll.size(); ++i) {
        QCOMPARE(PoseFields::kAll[i]->of(pose), int32_t(i + 1));
        keys << QLatin1String(PoseFields::kAll[i]->key);
    }
    QCOMPARE(keys.join(QLatin1Char(',')),
             QStringLiteral("thumbBend,indexBend,middleBend,ringBend,pinkyBend,thumbSide,thumbOpen,delayMs"));
    for (int i = 0; i < FingerData::kJointCount; ++i)
        QCOMPARE(pose.joint(i), i + 1);
    QCOMPARE(pose.joint(FingerData::kJointCount), 0);
}

void ModelTest::handPoseRecords_data()
{
    QTest::addColumn<FingerData>("pose");
    QTest::addColumn<QList<int>>("values"); // seven joint values, then the delay; empty: refused
    QTest::newRow("field order, x 10")
        << FingerData(1, 2, 3, 4, 5, 6, 7, 100) << QList<int>{10, 20, 30, 40, 50, 60, 70, 100};
    QTest::newRow("180 is 1800, delay 0")
        << FingerData(180, 0, 0, 0, 0, 0, 180, 0) << QList<int>{1800, 0, 0, 0, 0, 0, 1800, 0};
    QTest::newRow("largest delay the field holds")
        << FingerData(0, 0, 0, 0, 0, 0, 0, 65535) << QList<int>{0, 0, 0, 0, 0, 0, 0, 65535};
    // Values that would wrap in the 16-bit fields are refused, never cut.
    QTest::newRow("delay 65536") << FingerData(0, 0, 0, 0, 0, 0, 0, 65536) << QList<int>{};
    QTest::newRow("delay 70000") << FingerData(0, 0, 0, 0, 0, 0, 0, 70000) << QList<int>{};
    QTest::newRow("delay -1") << FingerData(0, 0, 0, 0, 0, 0, 0, -1) << QList<int>{};
    QTest::newRow("angle -5") << FingerData(0, 0, 0, 0, -5, 0, 0, 100) << QList<int>{};
    QTest::newRow("angle 181") << FingerData(0, 0, 0, 0, 0, 0, 181, 100) << QList<int>{};
    QTest::newRow("angle 6554") << FingerData(6554, 0, 0, 0, 0, 0, 0, 100) << QList<int>{};
}

void ModelTest::handPoseRecords()
{
    QFETCH(FingerData, pose);
    QFETCH(QList<int>, values);
    SZtRobotHandPose record = {{1, 1, 1, 1, 1, 1, 1}, 1};
    const bool converted = ZtRobotPoseUtils::toHandPose(pose, record);
    QCOMPARE(converted, !values.isEmpty());
    QList<int> actual;
    for (uint16 value : record.value)
        actual << value;
    actual << record.delay;
    const QList<int> untouched = {1, 1, 1, 1, 1, 1, 1, 1};
    QCOMPARE(actual, converted ? values : untouched);
}

void ModelTest::loadConfig_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");  // exact text, or prefix ending in ": "
    QTest::addColumn<QString>("loaded"); // summary after a successful load

    const QString unchanged;
    QTest::newRow("missing file") << QByteArray() << false << QStringLiteral("无法打开文件: ") << unchanged;
    QTest::newRow("broken json") << QByteArray("{\"version\": \"1.0\", ") << false
                                 << QStringLiteral("JSON解析错误: ") << unchanged;
    QTest::newRow("root is an array")
        << QByteArray("[1, 2]") << false << QStringLiteral("配置文件格式错误：根节点必须是对象") << unchanged;
    QTest::newRow("no version") << QByteArray("{\"dataSets\": []}") << false
                                << QStringLiteral("配置文件格式错误：缺少必要字段") << unchanged;
    QTest::newRow("no dataSets") << QByteArray("{\"version\": \"1.0\"}") << false
                                 << QStringLiteral("配置文件格式错误：缺少必要字段") << unchanged;
    QTest::newRow("version as number") << QByteArray("{\"version\": 1.0, \"dataSets\": []}") << false
                                       << QStringLiteral("不支持的配置文件版本: ") << unchanged;
    QTest::newRow("version 2.0") << QByteArray("{\"version\": \"2.0\", \"dataSets\": []}") << false
                                 << QStringLiteral("不支持的配置文件版本: 2.0") << unchanged;
    QTest::newRow("empty dataSets") << QByteArray("{\"version\": \"1.0\", \"dataSets\": []}") << true
                                    << QString() << QString();
    QTest::newRow("dataSets not an array")
        << QByteArray("{\"version\": \"1.0\", \"dataSets\": 7}") << true << QString() << QString();
    QTest::newRow("non-objects skipped, names defaulted")
        << QByteArray("{\"version\": \"1.0\", \"dataSets\": [3, {\"name\": 5}, \"x\", "
                      "{\"name\": \"手\", \"dataSequence\": [1, {\"delayMs\": 7}]}]}")
        << true << QString() << QStringLiteral(":;手:0,0,0,0,0,0,0,7");
    QTest::newRow("values: fraction, over range, negative, text, missing, beyond int")
        << QByteArray("{\"version\": \"1.0\", \"description\": \"x\", \"dataSets\": [{\"name\": \"v\", "
                      "\"dataSequence\": [{\"thumbBend\": 12.5, \"indexBend\": 200, \"middleBend\": -5, "
                      "\"ringBend\": \"9\", \"thumbSide\": 4294967296, \"thumbOpen\": 180}]}]}")
        << true << QString() << QStringLiteral("v:0,200,-5,0,0,0,180,0");
}

void ModelTest::loadConfig()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, loaded);

    const QString path = m_home.file(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    if (!content.isEmpty())
        writeFile(path, content);

    DataSetManager manager = sampleCollection();
    const QString before = summary(manager);
    ConfigManager config;
    QCOMPARE(config.loadConfig(path, manager), ok);
    if (ok) {
        QCOMPARE(config.lastError(), QString());
        QCOMPARE(summary(manager), loaded);
    } else {
        if (error.endsWith(QLatin1String(": ")))
            QVERIFY2(config.lastError().startsWith(error), qPrintable(config.lastError()));
        else
            QCOMPARE(config.lastError(), error);
        QCOMPARE(summary(manager), before);
    }
    // Every operation starts by clearing the previous failure.
    writeFile(path, "{\"version\": \"1.0\", \"dataSets\": []}");
    QVERIFY(config.loadConfig(path, manager));
    QCOMPARE(config.lastError(), QString());
}

void ModelTest::saveAndReloadKeepsNamesOrderValuesAndKeyOrder()
{
    const QString path = m_home.file(QStringLiteral("roundtrip.json"));
    const DataSetManager original = sampleCollection();
    ConfigManager config;
    QVERIFY(config.saveConfig(path, original));

    DataSetManager reloaded;
    QVERIFY(config.loadConfig(path, reloaded));
    QCOMPARE(summary(reloaded), summary(original));

    const QByteArray text = readFile(path);
    QVERIFY(text.contains("抓取"));                  // UTF-8, not escaped
    QVERIFY(text.contains("\n    \"dataSets\": [")); // four spaces per level
    auto ordered = [&text](const QList<QByteArray>& keys) {
        int last = -1;
        for (const QByteArray& key : keys) {
            const int at = text.indexOf("\"" + key + "\"");
            if (at <= last)
                return false;
            last = at;
        }
        return true;
    };
    QVERIFY(ordered({"dataSets", "dataSequence", "delayMs", "indexBend", "middleBend", "pinkyBend",
                     "ringBend", "thumbBend", "thumbOpen", "thumbSide", "name"}));
    QVERIFY(text.indexOf("\"description\": \"手指数据配置文件\"") > text.lastIndexOf("\"name\""));
    QVERIFY(text.indexOf("\"version\": \"1.0\"") > text.indexOf("\"description\""));
}

void ModelTest::failedSaveKeepsPreviousFile()
{
    // A file-size limit makes the disk "full" for this process: writes beyond it fail.
    const QString path = m_home.file(QStringLiteral("atomic.json"));
    ConfigManager config;
    DataSetManager small;
    small.addDataSet("old");
    QVERIFY(config.saveConfig(path, small));
    const QByteArray before = readFile(path);
    QVERIFY(before.size() < 1024);

    DataSetManager large;
    large.addDataSet("new");
    for (int i = 0; i < 200; ++i)
        large.getDataSet(0)->addData(FingerData(i % 181, 1, 2, 3, 4, 5, 6, 100));

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved_ok = config.saveConfig(path, large);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!saved_ok);
    QCOMPARE(config.lastError(), QStringLiteral("写入文件失败"));
    QCOMPARE(readFile(path), before);
    DataSetManager reloaded;
    QVERIFY(config.loadConfig(path, reloaded));
    QCOMPARE(summary(reloaded), summary(small));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_home.path()).entryList({QStringLiteral("atomic.json*")}, QDir::Files).size(), 1);
}

void ModelTest::saveIntoMissingFolderReportsCreateError()
{
    ConfigManager config;
    const QString path = m_home.file(QStringLiteral("no/such/folder/x.json"));
    QVERIFY(!config.saveConfig(path, sampleCollection()));
    QVERIFY2(config.lastError().startsWith(QStringLiteral("无法创建文件: ")), qPrintable(config.lastError()));
    QVERIFY(config.lastError().size() > QStringLiteral("无法创建文件: ").size());
}

void ModelTest::defaultPathLivesInDataFolderAndMissingFileLoadsNothing()
{
    ZtRobotTestSupport::TempDataHome home;
    const QString path = ConfigManager::defaultConfigPath();
    QCOMPARE(path, home.configPath());
    QVERIFY(QFileInfo(path).dir().exists());

    ConfigManager config;
    DataSetManager manager = sampleCollection();
    QVERIFY(config.loadDefaultConfig(manager));
    QCOMPARE(summary(manager), summary(sampleCollection()));

    QVERIFY(config.saveDefaultConfig(manager));
    DataSetManager reloaded;
    QVERIFY(config.loadDefaultConfig(reloaded));
    QCOMPARE(summary(reloaded), summary(manager));
}

QTEST_GUILESS_MAIN(ModelTest)
#include "posedata_test.moc"
