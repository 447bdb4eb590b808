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
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

// Registers FingerData so that addColumn and QFETCH can carry it in data-driven rows.
Q_DECLARE_METATYPE(FingerData)

namespace {

// Flattens a collection into the form name:pose|pose;name:..., with each pose's eight values in
// constructor order. One string comparison then checks names, dataset order, pose order and every
// value.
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

// On failure, QVERIFY and QCOMPARE return from this helper, not from the calling test. The failure
// is still recorded, and the test goes on with whatever the file holds.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// A file that cannot be opened reads as empty, which the byte comparisons that follow then report
// as a mismatch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds a repeated name, an empty dataset and an empty name, and uses the window's delay limits of
// 100 and 5000 ms. A load or rescue must keep each of these exactly as written.
DataSetManager sampleCollection()
{
    DataSetManager manager;
    manager.addDataSet("抓取");
    manager.getDataSet(0)->addData(FingerData(10, 20, 30, 40, 50, 60, 70, 100));
    manager.getDataSet(0)->addData(FingerData(180, 0, 180, 0, 180, 0, 180, 5000));
    manager.addDataSet("抓取");
    manager.addDataSet("");
    manager.getDataSet(2)->addData(FingerData(1, 2, 3, 4, 5, 6, 7, 800));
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
    void parseErrorNamesLineAndColumn_data();
    void parseErrorNamesLineAndColumn();
    void longDataSetLoadsWholeAndSavesUnchanged();
    void copyKeptBesideUnderFreshNames();
    void saveAndReloadKeepsNamesOrderValuesAndKeyOrder();
    void failedSaveKeepsPreviousFile();
    void saveIntoMissingFolderReportsCreateError();
    void defaultPathLivesInDataFolderAndMissingFileLoadsNothing();
    void exportedDataSetImportsAsItWas();
    void importRefusesWhatIsNotOneDataSet_data();
    void importRefusesWhatIsNotOneDataSet();
    void importChecksValuesAsLoadDoes();
    void onlyRegularFilesAreRead();
    void rescueReadsTheDataSetsBeforeTheFault_data();
    void rescueReadsTheDataSetsBeforeTheFault();

  private:
    // Each test makes its files through m_home.file, under m_home.path();
    // failedSaveKeepsPreviousFile lists that folder.
    ZtRobotTestSupport::TempDataHome m_home;
};

void ModelTest::fingerDataValidity_data()
{
    QTest::addColumn<FingerData>("pose");
    QTest::addColumn<bool>("valid");
    QTest::newRow("all zero") << FingerData() << true;
    QTest::newRow("all 180, delay 0") << FingerData(180, 180, 180, 180, 180, 180, 180, 0) << true;
    // isValid puts no upper limit on the delay, unlike toHandPose, so this pose counts as valid.
    QTest::newRow("huge delay") << FingerData(0, 0, 0, 0, 0, 0, 0, 1000000) << true;
    // The negative angle fails the unsigned comparison in isValid.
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
    // The three poses differ only in thumbBend, so the comparisons below show their order.
    const FingerData a(1, 0, 0, 0, 0, 0, 0, 0), b(2, 0, 0, 0, 0, 0, 0, 0), c(3, 0, 0, 0, 0, 0, 0, 0);
    DataSet dataSet;
    QCOMPARE(QString::fromStdString(dataSet.name), QStringLiteral("未命名数据集"));
    QVERIFY(dataSet.isEmpty());
    dataSet.addData(a);
    dataSet.addData(b);
    dataSet.addData(c);

    const std::vector<FingerData> original = dataSet.dataSequence;
    // Each of these four calls acts at an edge: moving the first up, moving the last down, and
    // removing or updating one past the end. None of them changes the sequence.
    dataSet.moveDataUp(0);
    dataSet.moveDataDown(2);
    dataSet.removeData(3);
    dataSet.updateData(3, a);
    QVERIFY(dataSet.dataSequence == original);

    // Swaps positions 2 and 1.
    dataSet.moveDataUp(2); // a c b
    QVERIFY((dataSet.dataSequence == std::vector<FingerData>{a, c, b}));
    dataSet.moveDataDown(0); // c a b
    QVERIFY((dataSet.dataSequence == std::vector<FingerData>{c, a, b}));
    // Overwrites c's slot with b; removing the first pose then leaves b twice.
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
    // Index 3 is one past the last of three datasets.
    QVERIFY(manager.getDataSet(3) == nullptr);
    manager.removeDataSet(3);
    QCOMPARE(manager.size(), size_t(3));
    manager.removeDataSet(0);
    // Removing index 0 shifts the rest down, and the repeated name a remains.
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
        // Value i + 1 at position i shows that kAll follows the constructor's parameter order.
        QCOMPARE(PoseFields::kAll[i]->of(pose), int32_t(i + 1));
        keys << QLatin1String(PoseFields::kAll[i]->key);
    }
    QCOMPARE(keys.join(QLatin1Char(',')),
             QStringLiteral("thumbBend,indexBend,middleBend,ringBend,pinkyBend,thumbSide,thumbOpen,delayMs"));
    for (int i = 0; i < FingerData::kJointCount; ++i)
        QCOMPARE(pose.joint(i), i + 1);
    // Index 7 is past the joints and reads 0, not the delay.
    QCOMPARE(pose.joint(FingerData::kJointCount), 0);
}

void ModelTest::handPoseRecords_data()
{
    QTest::addColumn<FingerData>("pose");
    QTest::addColumn<QList<int>>("values"); // seven joint values, then the delay; empty: refused
    // Each angle is multiplied by kAngleScale, while the delay goes across unscaled.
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
    // 6554 x 10 would be 65540, beyond 16 bits; the angle check refuses it before any
    // multiplication.
    QTest::newRow("angle 6554") << FingerData(6554, 0, 0, 0, 0, 0, 0, 100) << QList<int>{};
}

void ModelTest::handPoseRecords()
{
    QFETCH(FingerData, pose);
    QFETCH(QList<int>, values);
    // Starts from all ones, so a refused conversion can be seen to leave the record untouched.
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
    QTest::addColumn<QStringList>("warnings");

    const QString unchanged;
    // Empty content means no file is written, so open fails. The system's reason follows the
    // prefix, which is why only the prefix is compared.
    QTest::newRow("missing file") << QByteArray() << false << QStringLiteral("无法打开文件: ") << unchanged
                                  << QStringList();
    QTest::newRow("broken json") << QByteArray("{\"version\": \"1.0\", ") << false
                                 << QStringLiteral("JSON解析错误: ") << unchanged << QStringList();
    QTest::newRow("root is an array")
        << QByteArray("[1, 2]") << false << QStringLiteral("配置文件格式错误：根节点必须是对象") << unchanged
        << QStringList();
    QTest::newRow("no version") << QByteArray("{\"dataSets\": []}") << false
                                << QStringLiteral("配置文件格式错误：缺少必要字段") << unchanged
                                << QStringList();
    QTest::newRow("no dataSets") << QByteArray("{\"version\": \"1.0\"}") << false
                                 << QStringLiteral("配置文件格式错误：缺少必要字段") << unchanged
                                 << QStringList();
    // A numeric version reads as an empty string, so the message ends at the prefix.
    QTest::newRow("version as number")
        << QByteArray("{\"version\": 1.0, \"dataSets\": []}") << false
        << QStringLiteral("不支持的配置文件版本: ") << unchanged << QStringList();
    QTest::newRow("version 2.0") << QByteArray("{\"version\": \"2.0\", \"dataSets\": []}") << false
                                 << QStringLiteral("不支持的配置文件版本: 2.0") << unchanged << QStringList();
    QTest::newRow("empty dataSets") << QByteArray("{\"version\": \"1.0\", \"dataSets\": []}") << true
                                    << QString() << QString() << QStringList();
    // A non-array dataSets loads zero datasets and still succeeds, which empties the sample
    // collection.
    QTest::newRow("dataSets not an array") << QByteArray("{\"version\": \"1.0\", \"dataSets\": 7}") << true
                                           << QString() << QString() << QStringList();
    // The entries 3 and "x" are skipped. {"name": 5} becomes an empty unnamed dataset. In the last
    // dataset, the 1 is skipped and the object becomes its only pose, with just the delay set.
    QTest::newRow("non-objects skipped, names defaulted")
        << QByteArray("{\"version\": \"1.0\", \"dataSets\": [3, {\"name\": 5}, \"x\", "
                      "{\"name\": \"手\", \"dataSequence\": [1, {\"delayMs\": 700}]}]}")
        << true << QString() << QStringLiteral(":;手:0,0,0,0,0,0,0,700") << QStringList();
    // A value the hand cannot take is held to what it takes, with a warning naming dataset
    // and pose; a missing delay reads as 0 without one.
    QTest::newRow("values: fraction, over range, negative, text, missing, beyond int")
        << QByteArray("{\"version\": \"1.0\", \"description\": \"x\", \"dataSets\": [{\"name\": \"v\", "
                      "\"dataSequence\": [{\"thumbBend\": 12.5, \"indexBend\": 200, \"middleBend\": -5, "
                      "\"ringBend\": \"9\", \"thumbSide\": 4294967296, \"thumbOpen\": 180}]}]}")
        << true << QString() << QStringLiteral("v:0,180,0,0,0,0,180,0")
        << QStringList{QStringLiteral("数据集 \"v\" 第1条: 拇指弯曲 12.5 不是整数，按 0 读入"),
                       QStringLiteral("数据集 \"v\" 第1条: 食指弯曲 200 超出范围 0..180，已改为 180"),
                       QStringLiteral("数据集 \"v\" 第1条: 中指弯曲 -5 超出范围 0..180，已改为 0"),
                       QStringLiteral("数据集 \"v\" 第1条: 无名指弯曲 \"9\" 不是整数，按 0 读入"),
                       QStringLiteral("数据集 \"v\" 第1条: 拇指侧摆 4294967296 不是整数，按 0 读入")};
    // Delays outside the window's 100..5000 ms load as they are while the hand's 16-bit
    // field takes them; only what it cannot take is held.
    QTest::newRow("delays inside and beyond what the hand takes")
        << QByteArray(
               "{\"version\": \"1.0\", \"dataSets\": [{\"name\": \"d\", \"dataSequence\": ["
               "{\"delayMs\": 0}, {\"delayMs\": 50}, {\"delayMs\": 99}, {\"delayMs\": 5001}, "
               "{\"delayMs\": 8000}, {\"delayMs\": 65535}, {\"delayMs\": 65536}, {\"delayMs\": 70000}, "
               "{\"delayMs\": -1}]}]}")
        << true << QString()
        << QStringLiteral("d:0,0,0,0,0,0,0,0|0,0,0,0,0,0,0,50|0,0,0,0,0,0,0,99|0,0,0,0,0,0,0,5001|"
                          "0,0,0,0,0,0,0,8000|0,0,0,0,0,0,0,65535|0,0,0,0,0,0,0,65535|0,0,0,0,0,0,0,65535|"
                          "0,0,0,0,0,0,0,0")
        << QStringList{QStringLiteral("数据集 \"d\" 第7条: 延时 65536 超出范围 0..65535，已改为 65535"),
                       QStringLiteral("数据集 \"d\" 第8条: 延时 70000 超出范围 0..65535，已改为 65535"),
                       QStringLiteral("数据集 \"d\" 第9条: 延时 -1 超出范围 0..65535，已改为 0")};
}

void ModelTest::loadConfig()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, loaded);
    QFETCH(QStringList, warnings);

    // Each row gets its own file, named after the row's tag.
    const QString path = m_home.file(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    if (!content.isEmpty())
        writeFile(path, content);

    // The target starts with the sample datasets, so a failed load can be seen to leave it
    // unchanged.
    DataSetManager manager = sampleCollection();
    const QString before = summary(manager);
    ConfigManager config;
    QCOMPARE(config.loadConfig(path, manager), ok);
    QStringList warned;
    for (const ConfigManager::LoadWarning& warning : config.warnings()) {
        warned << warning.text;
        // In both rows that warn, the warned dataset is the file's only one, at index 0, which is
        // size() - 1 after the load.
        QCOMPARE(warning.dataSet, manager.size() - 1); // the rows warn about their last dataset
    }
    QCOMPARE(warned, warnings);
    if (ok) {
        QCOMPARE(config.lastError(), QString());
        QCOMPARE(summary(manager), loaded);
    } else {
        // An expected error ending in ": " is compared as a prefix, because the rest comes from
        // the system or the parser.
        if (error.endsWith(QLatin1String(": ")))
            QVERIFY2(config.lastError().startsWith(error), qPrintable(config.lastError()));
        else
            QCOMPARE(config.lastError(), error);
        QCOMPARE(summary(manager), before);
    }
    // Every operation starts by clearing the previous failure and warnings.
    writeFile(path, "{\"version\": \"1.0\", \"dataSets\": []}");
    QVERIFY(config.loadConfig(path, manager));
    QCOMPARE(config.lastError(), QString());
    QVERIFY(config.warnings().empty());
}

void ModelTest::parseErrorNamesLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("place");
    // Spread over several lines, so the line number counts the newlines before the parser's
    // offset.
    QTest::newRow("stray comma in an array")
        << QByteArray("{\n    \"version\": \"1.0\",\n    \"dataSets\": [,]\n}")
        << QStringLiteral("(第3行, 第19列)");
    // The text is 19 bytes long and the parser stops at its end; placeOf counts from 1, which
    // gives column 20.
    QTest::newRow("cut short") << QByteArray("{\"version\": \"1.0\", ") << QStringLiteral("(第1行, 第20列)");
    // Where the parser stopped; columns count characters, not bytes (in bytes this is 52).
    QTest::newRow("after Chinese text")
        << QByteArray("{\"version\": \"1.0\", \"dataSets\": [{\"name\": \"抓取\" \"x\"}]}")
        << QStringLiteral("(第1行, 第48列)");
}

void ModelTest::parseErrorNamesLineAndColumn()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, place);
    const QString path = m_home.file(QStringLiteral("broken.json"));
    writeFile(path, content);
    ConfigManager config;
    DataSetManager manager;
    // The parse error must carry the place at the end of the message.
    QVERIFY(!config.loadConfig(path, manager));
    QVERIFY2(config.lastError().startsWith(QStringLiteral("JSON解析错误: ")), qPrintable(config.lastError()));
    QVERIFY2(config.lastError().endsWith(place), qPrintable(config.lastError()));
}

// The window's limit of 40 poses is for what the operator adds: a longer dataset in a
// file loads whole, without a warning, and saves back byte for byte.
void ModelTest::longDataSetLoadsWholeAndSavesUnchanged()
{
    // The second dataset holds 60 poses with delays up to 59000 ms, outside the window's range but
    // inside the hand's, so the load changes none of them.
    DataSetManager written;
    written.addDataSet("短");
    written.addDataSet("长");
    for (int i = 0; i < 60; ++i)
        written.getDataSet(1)->addData(FingerData(i, 0, 0, 0, 0, 0, 0, i * 1000));
    written.getDataSet(0)->addData(FingerData(1, 1, 1, 1, 1, 1, 1, 100));
    const QString path = m_home.file(QStringLiteral("long.json"));
    ConfigManager config;
    QVERIFY(config.saveConfig(path, written));
    const QByteArray original = readFile(path);

    DataSetManager loaded;
    QVERIFY(config.loadConfig(path, loaded));
    QVERIFY(config.warnings().empty());
    QCOMPARE(summary(loaded), summary(written));
    QCOMPARE(loaded.getDataSet(1)->size(), size_t(60));
    QCOMPARE(loaded.getDataSet(1)->dataSequence.back(), FingerData(59, 0, 0, 0, 0, 0, 0, 59000));

    const QString again = m_home.file(QStringLiteral("again.json"));
    QVERIFY(config.saveConfig(again, loaded));
    // Saving what was loaded reproduces the first file byte for byte, so a load followed by a save
    // loses nothing.
    QCOMPARE(readFile(again), original);
}

void ModelTest::copyKeptBesideUnderFreshNames()
{
    const QString path = m_home.file(QStringLiteral("finger_config.json"));
    writeFile(path, "{ broken");
    // If both calls fall in the same second, the second copy gets a counter suffix, which the name
    // pattern below allows.
    const QString first = ConfigManager::keepCopyBeside(path);
    const QString second = ConfigManager::keepCopyBeside(path);
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    const QRegularExpression name(QStringLiteral("^finger_config\\.json\\.bad-\\d{8}-\\d{6}(-\\d+)?$"));
    for (const QString& copy : {first, second}) {
        QVERIFY2(name.match(QFileInfo(copy).fileName()).hasMatch(), qPrintable(copy));
        QCOMPARE(readFile(copy), QByteArray("{ broken"));
    }
    // Making copies never changes the original.
    QCOMPARE(readFile(path), QByteArray("{ broken"));
    // A missing source gives an empty result, because the copy fails.
    QVERIFY(ConfigManager::keepCopyBeside(m_home.file(QStringLiteral("none.json"))).isEmpty());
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
    // True when each key's first occurrence in the text comes after the previous key's, that is,
    // the keys appear in the listed order.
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
    // Sorted keys at each level: dataSequence before name within a dataset, and the pose fields
    // alphabetically. The two checks below place description and version after dataSets at the top
    // level.
    QVERIFY(ordered({"dataSets", "dataSequence", "delayMs", "indexBend", "middleBend", "pinkyBend",
                     "ringBend", "thumbBend", "thumbOpen", "thumbSide", "name"}));
    QVERIFY(text.indexOf("\"description\": \"手指数据配置文件\"") > text.lastIndexOf("\"name\""));
    QVERIFY(text.indexOf("\"version\": \"1.0\"") > text.indexOf("\"description\""));
}

void ModelTest::failedSaveKeepsPreviousFile()
{
#ifdef Q_OS_WIN
    QSKIP("the disk is made full by a file-size limit (setrlimit), which Windows does not have");
#else
    // A file-size limit makes the disk "full" for this process: writes beyond it fail.
    const QString path = m_home.file(QStringLiteral("atomic.json"));
    ConfigManager config;
    DataSetManager small;
    small.addDataSet("old");
    QVERIFY(config.saveConfig(path, small));
    const QByteArray before = readFile(path);
    // The old file stays under 1 KB, well within the 4096-byte limit set below.
    QVERIFY(before.size() < 1024);

    DataSetManager large;
    large.addDataSet("new");
    // 200 poses make a file larger than the 4096-byte limit, so the write must fail partway.
    for (int i = 0; i < 200; ++i)
        large.getDataSet(0)->addData(FingerData(i % 181, 1, 2, 3, 4, 5, 6, 100));

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the file-size limit raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved_ok = config.saveConfig(path, large);
    // The limit and the handler are restored before any check, so a failing check does not leave
    // them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!saved_ok);
    QVERIFY2(config.lastError().startsWith(QStringLiteral("写入文件失败: ")), qPrintable(config.lastError()));
    // The old bytes are intact, because QSaveFile never replaced the file.
    QCOMPARE(readFile(path), before);
    DataSetManager reloaded;
    QVERIFY(config.loadConfig(path, reloaded));
    QCOMPARE(summary(reloaded), summary(small));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_home.path()).entryList({QStringLiteral("atomic.json*")}, QDir::Files).size(), 1);
#endif
}

void ModelTest::saveIntoMissingFolderReportsCreateError()
{
    ConfigManager config;
    // The folders do not exist, so open fails; the message must carry a reason after the prefix.
    const QString path = m_home.file(QStringLiteral("no/such/folder/x.json"));
    QVERIFY(!config.saveConfig(path, sampleCollection()));
    QVERIFY2(config.lastError().startsWith(QStringLiteral("无法创建文件: ")), qPrintable(config.lastError()));
    QVERIFY(config.lastError().size() > QStringLiteral("无法创建文件: ").size());
}

void ModelTest::defaultPathLivesInDataFolderAndMissingFileLoadsNothing()
{
    // A fresh home for this test. The default path must equal its configPath, and dataFolder must
    // already have created the folder.
    ZtRobotTestSupport::TempDataHome home;
    const QString path = ConfigManager::defaultConfigPath();
    QCOMPARE(path, home.configPath());
    QVERIFY(QFileInfo(path).dir().exists());

    ConfigManager config;
    DataSetManager manager = sampleCollection();
    // With no file yet, the load succeeds and the collection keeps its datasets.
    QVERIFY(config.loadDefaultConfig(manager));
    QCOMPARE(summary(manager), summary(sampleCollection()));

    QVERIFY(config.saveDefaultConfig(manager));
    DataSetManager reloaded;
    QVERIFY(config.loadDefaultConfig(reloaded));
    QCOMPARE(summary(reloaded), summary(manager));
}

void ModelTest::exportedDataSetImportsAsItWas()
{
    const QString path = m_home.file(QStringLiteral("grip.json"));
    const DataSetManager collection = sampleCollection();
    ConfigManager config;
    QVERIFY2(config.exportDataSet(path, *collection.getDataSet(0)), qPrintable(config.lastError()));

    // The layout of one entry of the configuration file, keys in Qt's order.
    const QByteArray written = readFile(path);
    // delayMs comes first in a pose because keys are sorted, just as dataSequence comes before
    // name.
    QVERIFY(written.startsWith("{\n    \"dataSequence\": [\n        {\n            \"delayMs\": 100,"));
    QVERIFY(written.contains("\"name\": \"抓取\""));
    // An exported dataset carries no version key.
    QVERIFY(!written.contains("version"));

    // The target's old name must be replaced by the name from the file.
    DataSet imported("old");
    QVERIFY2(config.importDataSet(path, imported), qPrintable(config.lastError()));
    QCOMPARE(imported.name, std::string("抓取"));
    QVERIFY(imported.dataSequence == collection.getDataSet(0)->dataSequence);
    QVERIFY(config.warnings().empty());
}

void ModelTest::importRefusesWhatIsNotOneDataSet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("{ \"name\": ") << QStringLiteral("JSON解析错误: ");
    QTest::newRow("array root") << QByteArray("[]") << QStringLiteral("数据集文件格式错误：根节点必须是对象");
    // A configuration file has no dataSequence at its root, so it is refused rather than read as
    // an empty dataset.
    QTest::newRow("whole configuration")
        << QByteArray("{\"version\": \"1.0\", \"dataSets\": []}")
        << QStringLiteral("数据集文件格式错误：缺少数据序列 \"dataSequence\"");
    QTest::newRow("sequence not an array")
        << QByteArray("{\"name\": \"a\", \"dataSequence\": {}}")
        << QStringLiteral("数据集文件格式错误：缺少数据序列 \"dataSequence\"");
}

void ModelTest::importRefusesWhatIsNotOneDataSet()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = m_home.file(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    writeFile(path, content);
    ConfigManager config;
    // The target's name and its one pose must survive every refusal.
    DataSet target("unchanged");
    target.addData(FingerData(1, 1, 1, 1, 1, 1, 1, 100));
    QVERIFY(!config.importDataSet(path, target));
    QVERIFY2(config.lastError().startsWith(error), qPrintable(config.lastError()));
    QCOMPARE(target.name, std::string("unchanged"));
    QCOMPARE(target.size(), size_t(1));
}

void ModelTest::onlyRegularFilesAreRead()
{
#ifdef Q_OS_WIN
    QSKIP("a named pipe and /dev/zero are made with POSIX calls");
#else
    // Neither a device nor a pipe is read: either would never end.
    const QString pipe = m_home.file(QStringLiteral("pipe.json"));
    // Opening a FIFO with no writer would block. The check on the file type refuses it before open
    // is tried.
    QCOMPARE(::mkfifo(qPrintable(pipe), 0600), 0);
    ConfigManager config;
    DataSet target;
    DataSetManager collection = sampleCollection();
    // /dev/zero never ends. Both it and the FIFO are refused by type before any read, for import
    // and load alike.
    for (const QString& special : {QStringLiteral("/dev/zero"), pipe}) {
        QVERIFY(!config.importDataSet(special, target));
        QCOMPARE(config.lastError(), QStringLiteral("无法打开文件: 不是普通文件"));
        QVERIFY(!config.loadConfig(special, collection));
        QCOMPARE(config.lastError(), QStringLiteral("无法打开文件: 不是普通文件"));
    }
    QCOMPARE(summary(collection), summary(sampleCollection()));
#endif
}

void ModelTest::importChecksValuesAsLoadDoes()
{
    const QString path = m_home.file(QStringLiteral("odd.json"));
    // -5 and 70000 are each held and warned about, as loadConfig does; the missing joints read as
    // 0.
    writeFile(path, "{\"name\": \"odd\", \"dataSequence\": [{\"thumbBend\": -5, \"delayMs\": 70000}]}");
    ConfigManager config;
    DataSet target;
    QVERIFY(config.importDataSet(path, target));
    QCOMPARE(target.dataSequence.front(), FingerData(0, 0, 0, 0, 0, 0, 0, 65535));
    QCOMPARE(config.warnings().size(), size_t(2));
    QCOMPARE(config.warnings().front().text,
             QStringLiteral("数据集 \"odd\" 第1条: 拇指弯曲 -5 超出范围 0..180，已改为 0"));
}

void ModelTest::rescueReadsTheDataSetsBeforeTheFault_data()
{
    // A whole file as saveConfig writes it, then damaged in the ways a file gets damaged.
    const QString path = m_home.file(QStringLiteral("whole.json"));
    ConfigManager config;
    DataSetManager whole = sampleCollection();
    // Quotes, a brace and a bracket in the name check that valueEnd ignores string contents;
    // saveConfig escapes the quotes.
    whole.getDataSet(1)->name = "含 \"引号\" 和 {括号]";
    QVERIFY(config.saveConfig(path, whole));
    const QByteArray saved = readFile(path);
    // Byte offsets of the second dataset's name and of the third's empty name, used to cut or
    // damage the file at known points.
    const int second = saved.indexOf("含");
    const int third = saved.indexOf("\"name\": \"\"");
    QVERIFY(second > 0 && third > second);

    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rescued");  // datasets read, 0 when none
    QTest::addColumn<QString>("stop"); // part of lastError()
    QTest::newRow("whole file") << saved << 3 << QString();
    // Cut inside the third dataset's name key, leaving its object unclosed, so valueEnd returns -1
    // for it.
    QTest::newRow("cut inside the third")
        << saved.left(third + 5) << 2 << QStringLiteral("第3个数据集无法读取");
    QTest::newRow("cut inside the second")
        << saved.left(second + 2) << 1 << QStringLiteral("第2个数据集无法读取");
    QByteArray garbled = saved;
    // The x lands just before the name's opening quote, so the second dataset's slice is no longer
    // valid JSON and only the first is rescued.
    garbled.insert(second - 1, "x"); // before the opening quote of the second's name
    QTest::newRow("a stray byte in the second") << garbled << 1 << QStringLiteral("第2个数据集无法读取");
    // Cut before any pose field of the first dataset: nothing can be read, and the call fails.
    QTest::newRow("cut inside the first")
        << saved.left(saved.indexOf("thumbBend")) << 0 << QStringLiteral("没有可以读出的数据集");
    // No dataSets key at all, so rescue fails before reading any dataset.
    QTest::newRow("no dataset list") << QByteArray("{\"version\": \"1.0\"") << 0
                                     << QStringLiteral("dataSets");
}

void ModelTest::rescueReadsTheDataSetsBeforeTheFault()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rescued);
    QFETCH(QString, stop);
    const QString path = m_home.file(QStringLiteral("broken.json"));
    writeFile(path, content);
    ConfigManager config;
    DataSetManager manager;
    // A dataset already in the target shows whether a failed rescue leaves the target alone.
    manager.addDataSet("before");
    const bool read = config.rescueConfig(path, manager);
    QCOMPARE(read, rescued > 0);
    // stop is checked on failure and on success alike; an empty stop is contained in any text.
    QVERIFY2(config.lastError().contains(stop), qPrintable(config.lastError()));
    if (!read) {
        QCOMPARE(manager.dataSetNames(), std::vector<std::string>{"before"});
        return;
    }
    // The datasets read are those of the file, values and names exactly.
    DataSetManager expected = sampleCollection();
    expected.getDataSet(1)->name = "含 \"引号\" 和 {括号]";
    std::vector<DataSet> first;
    for (int i = 0; i < rescued; ++i)
        first.push_back(*expected.getDataSet(size_t(i)));
    expected.assign(std::move(first));
    QCOMPARE(summary(manager), summary(expected));
}

QTEST_GUILESS_MAIN(ModelTest)
#include "posedata_test.moc"
