// The main window driven as an operator would: real widgets on the offscreen platform,
// boxes answered from the test, the configuration file read back from a temporary
// data folder after every change. The movement library runs but finds no controller.
#include "BoxAnswerer.h"
#include "DocPictures.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "window/CustomTitleBar.h"
#include "window/FingerConfigWidget.h"
#include <ZtRobotPoseData/ConfigManager.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTranslator>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <memory>

// Registers FingerData with Qt's meta-type system so the data-driven tests can carry
// QList<FingerData> columns through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(FingerData)

namespace {

// Object names of the seven angle spin boxes in joint order: setControls puts pose.joint(i) into
// kAngleBoxes[i]. The list text checked later shows that joints 0, 5 and 6 are the thumb's, so the
// order here must match FingerData's joint order.
const char* const kAngleBoxes[] = {"spinBox_thumb_bend", "spinBox_index_bend", "spinBox_middle_bend",
                                   "spinBox_ring_bend",  "spinBox_pinky_bend", "spinBox_thumb_side",
                                   "spinBox_thumb_open"};

// Builds a DataSetManager with one dataset per entry, in the given order, and saves it through
// ConfigManager, so a test starts from a file written the way the product writes one. Each pose
// goes to the dataset at size() - 1, which relies on addDataSet appending. A failing QVERIFY here
// returns from this helper only, and the calling test goes on.
void writeConfig(const QString& path, const QList<QPair<QString, QList<FingerData>>>& dataSets)
{
    DataSetManager manager;
    for (const auto& entry : dataSets) {
        manager.addDataSet(entry.first.toStdString());
        for (const FingerData& pose : entry.second)
            manager.getDataSet(manager.size() - 1)->addData(pose);
    }
    // A fresh temporary home need not have the data folder yet, so it is made before anything is
    // saved into it.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    ConfigManager config;
    QVERIFY2(config.saveConfig(path, manager), qPrintable(config.lastError()));
}

// Loads a file into a fresh manager. On failure it only warns and returns the manager as
// loadConfig left it, so the caller's comparison is where the test fails.
DataSetManager readConfig(const QString& path)
{
    DataSetManager manager;
    ConfigManager config;
    if (!config.loadConfig(path, manager))
        qWarning() << "reading" << path << "failed:" << config.lastError();
    return manager;
}

// Writes the bytes exactly as given, without ConfigManager, so tests can plant broken or cut
// files. The size comparison catches a short write.
void writeRaw(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one read the same.
QByteArray readRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copies kept beside a configuration file, full paths.
QStringList keptCopies(const QString& configPath)
{
    const QFileInfo info(configPath);
    QStringList copies;
    for (const QString& name :
         info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files))
        copies << info.dir().filePath(name);
    return copies;
}

// Makes count distinct poses. The first joint is i % 181 and the delay is 100 + i, so poses(3) has
// delays 100, 101 and 102, and two equal lists are in the same order. The values stay within the
// window's ranges for the counts used here, so loading them raises no correction box.
QList<FingerData> poses(int count)
{
    QList<FingerData> list;
    for (int i = 0; i < count; ++i)
        list << FingerData(i % 181, 1, 2, 3, 4, 5, 6, 100 + i);
    return list;
}

// Marks every text asked for in the window's translation context, and keeps them.
class MarkingTranslator : public QTranslator
{
  public:
    // A null QString for any other context makes Qt use the next translator or the source text.
    // Wrapping the text in «» shows on screen that it went through the FingerConfigWidget context.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (qstrcmp(context, "FingerConfigWidget") != 0)
            return QString();
        return QStringLiteral("«%1»").arg(QString::fromUtf8(sourceText));
    }
    // Nothing is loaded into this translator, so its texts come from translate() alone. Reporting
    // it as not empty keeps it from counting as an empty one.
    bool isEmpty() const override { return false; }
};

// A library that refuses the window's system callback, as one that failed to start would;
// the library's own registration is back when it goes.
class RefusedRegistration
{
  public:
    // Installs a registration function that returns false for any callback, so the window's
    // hardware start fails the same way in each run.
    RefusedRegistration()
    {
        ZtRobotHardwareInterface::setCallbackRegistration([](IZtRobotMovementSysCallBack*) { return false; });
    }
    // Passing nullptr restores the library's own registration. Copying is deleted so that only one
    // object restores it, and it does so once.
    ~RefusedRegistration() { ZtRobotHardwareInterface::setCallbackRegistration(nullptr); }
    RefusedRegistration(const RefusedRegistration&) = delete;
    RefusedRegistration& operator=(const RefusedRegistration&) = delete;
};

} // namespace

// Each test slot gets a fresh temporary data home and box answerer from init(). Answers for modal
// boxes and file dialogs are queued on m_boxes before the action that opens them, and they are
// used in queue order. cleanup() fails the test if a box appeared without an answer or a queued
// answer was never used.
class WindowTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithDefaultDataSetWhenNoFile();
    void unreadableFileIsKeptBesideAndReported_data();
    void unreadableFileIsKeptBesideAndReported();
    void datasetsBeforeTheFaultCanBeRescued_data();
    void datasetsBeforeTheFaultCanBeRescued();
    void addRespectsFortyPoseLimit_data();
    void addRespectsFortyPoseLimit();
    void editingSavesAfterEveryChangeAndShowsListText();
    void moveButtonsFollowRowAndSelectionFollowsMove();
    void deleteDataSet_data();
    void deleteDataSet();
    void newDataSet_data();
    void newDataSet();
    void valuesFromFileAreCheckedAndOriginalKept_data();
    void valuesFromFileAreCheckedAndOriginalKept();
    void valuesTheHandTakesLoadShowAndSaveUnchanged();
    void failedSaveIsShownRetriedAndAskedAtClose();
    void secondCopyOnOneDataFolderOpensReadOnly();
    void resetChangesControlsOnly();
    void loadAndSaveThroughFileDialogs();
    void windowStateChangeRefreshesMaximizeGlyph();
    void closingSavesConfiguration();
    void handControlsBeforeSystemIsReady();
    void sendChecksDataBeforeConnection_data();
    void sendChecksDataBeforeConnection();
    void refusedConfirmationChangesNothing_data();
    void refusedConfirmationChangesNothing();
    void libraryThatFailsToStartIsReported();
    void failedSaveThroughDialogIsReported();
    void loadThatChangedValuesSaysWhat();
    void rowTextsGoThroughTheWindowsTranslation();

  private:
    void openWindow();
    // Looks up a widget by object name under the current window.
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    void click(const char* buttonName) { clickButton(m_window.get(), buttonName); }
    bool enabled(const char* buttonName) { return child<QPushButton>(buttonName)->isEnabled(); }
    void setControls(const FingerData& pose);
    // Reads what reached the disk, not the window's memory.
    QList<FingerData> savedPoses(int dataSet = 0);

    // The temporary data folder. configPath() in it is the file the window reads at construction
    // and writes after each change.
    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    // Records each box shown (title, text, icon, buttons, default button, text colour) and gives
    // it the next queued answer.
    std::unique_ptr<BoxAnswerer> m_boxes;
    // Destroyed before the home in init and cleanup, because destroying the window writes the
    // configuration file into that home. Several tests check this by reading the file after
    // m_window.reset().
    std::unique_ptr<FingerConfigWidget> m_window;
};

// Runs once for the whole run. It points the movement library at a loopback port chosen as unused,
// so every window in the run starts with no controller answering. The "等待控制器" status texts below
// depend on this.
void WindowTest::initTestCase()
{
    // The window starts the movement library; here it must find no controller.
    QVERIFY(writeLoopbackProfile(unusedLoopbackPort()));
}

void WindowTest::init()
{
    // After a failed test cleanup stopped early: the old data folder's environment goes first.
    m_window.reset();
    m_home.reset();
    // A new home per test means each test starts with no configuration file unless it writes one.
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    // A fresh answerer, so no answer queued by a failed test is used by the next one.
    m_boxes = std::make_unique<BoxAnswerer>();
}

void WindowTest::cleanup()
{
    // The window goes first, while the answerer and the home still exist, because its destruction
    // writes the file.
    m_window.reset();
    // A non-zero count means a box appeared with no queued answer. allAnswered() fails when a
    // queued answer was left over, that is, an expected box never appeared.
    QCOMPARE(m_boxes->unexpected(), 0);
    QVERIFY(m_boxes->allAnswered());
    m_boxes.reset();
    m_home.reset();
}

// Constructing the window reads the file and can open boxes at once, so a test queues their
// answers before calling this. The wait makes clicks and isVisible checks act on an exposed
// window.
void WindowTest::openWindow()
{
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Sets the spin boxes; startsWithDefaultDataSetWhenNoFile shows the linked sliders follow them.
void WindowTest::setControls(const FingerData& pose)
{
    for (int i = 0; i < FingerData::kJointCount; ++i)
        child<QSpinBox>(kAngleBoxes[i])->setValue(pose.joint(i));
    child<QSpinBox>("spinBox_delay")->setValue(pose.delayMs);
}

// An out-of-range dataset index gives a null pointer from getDataSet, and then an empty list.
QList<FingerData> WindowTest::savedPoses(int dataSet)
{
    const DataSetManager saved = readConfig(m_home->configPath());
    const DataSet* set = saved.getDataSet(static_cast<size_t>(dataSet));
    return set ? QList<FingerData>(set->dataSequence.begin(), set->dataSequence.end()) : QList<FingerData>();
}

void WindowTest::startsWithDefaultDataSetWhenNoFile()
{
    openWindow();
    auto* chooser = child<QComboBox>("comboBox_dataset");
    // Without a file the window makes a single dataset named 默认数据集 with no poses.
    QCOMPARE(chooser->count(), 1);
    QCOMPARE(chooser->currentText(), QStringLiteral("默认数据集"));
    QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 0);
    // The data folder exists once the window is open, although no file has been written yet.
    QVERIFY(QFileInfo(m_home->configPath()).dir().exists());
    // No controller answers here: nothing says "ready"; the controller's address is on screen.
    QCOMPARE(m_window->statusBar()->text(),
             QStringLiteral("等待控制器 - 配置文件: %1").arg(m_home->configPath()));
    QVERIFY(!m_window->statusBar()->text().contains(QStringLiteral("就绪")));
    QVERIFY(m_window->controllerAddressLabel()->isVisible());
    QVERIFY2(m_window->controllerAddressLabel()->text().startsWith(QStringLiteral("控制器 127.0.0.1:")),
             qPrintable(m_window->controllerAddressLabel()->text()));
    QVERIFY(!m_window->readOnlyMark()->isVisible());
    QVERIFY(!m_window->pendingRequestLabel()->isVisible());
    // 800x900 (wider where the content needs it) where the screen's free area holds it, else
    // within that area.
    const QSize available = m_window->screen()->availableGeometry().size();
    // initialSize(available) gives the expected size for this screen. The next check bounds it by
    // the free area, whatever size the offscreen screen has.
    QCOMPARE(m_window->size(), m_window->initialSize(available));
    QVERIFY(m_window->width() <= available.width() && m_window->height() <= available.height());
    // The window has no system frame. Closing and maximising go through its own titleBar(), which
    // later tests click.
    QVERIFY((m_window->windowFlags() & Qt::FramelessWindowHint) != 0);

    // The form as laid out: ranges, texts, the hidden disconnect button, enable rules.
    QCOMPARE(child<QSlider>("slider_delay")->minimum(), 100);
    // 100..5000 ms bounds only what the controls produce.
    // valuesTheHandTakesLoadShowAndSaveUnchanged shows that file values outside this range are
    // kept.
    QCOMPARE(child<QSlider>("slider_delay")->maximum(), 5000);
    QCOMPARE(child<QSpinBox>("spinBox_delay")->suffix(), QStringLiteral("ms"));
    QCOMPARE(child<QSlider>("slider_thumb_open")->maximum(), 180);
    QVERIFY(child<QSlider>("slider_thumb_bend")->inherits("ClickableSlider"));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手不可用"));
    // Red for a hand that is not there; the connect button green, though disabled.
    QCOMPARE(textColour(child<QLabel>("label_statusValue")), QColor(0xc6, 0x90, 0x90));
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->text(), QStringLiteral("连接硬件"));
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->toolTip(),
             QStringLiteral("连接到机器人手部硬件设备"));
    // The connect button's colour is checked on its rendering while it is disabled.
    QVERIFY(greenOverRed(child<QPushButton>("pushButton_connectHardware")) > 8);
    QVERIFY(!child<QPushButton>("pushButton_disconnectHardware")->isVisible());
    // With no controller there is no hand to connect. Test, send, update and delete are off too:
    // update and delete need a selected row, and the list is empty.
    QVERIFY(!enabled("pushButton_connectHardware"));
    QVERIFY(!enabled("pushButton_testPosition"));
    QVERIFY(!enabled("pushButton_sendToHardware"));
    // Clearing the preset and adding are on from the start; handControlsBeforeSystemIsReady shows
    // clearing then reports through a box.
    QVERIFY(enabled("pushButton_clearPreset"));
    QVERIFY(enabled("pushButton_addData"));
    QVERIFY(!enabled("pushButton_updateData"));
    QVERIFY(!enabled("pushButton_deleteData"));
    QVERIFY(enabled("pushButton_loadConfig"));
    QVERIFY(enabled("pushButton_saveConfig"));

    // Moving a control changes no stored data and writes nothing.
    child<QSlider>("slider_index_bend")->setValue(44);
    // Slider and spin box are linked both ways: each sets the other.
    QCOMPARE(child<QSpinBox>("spinBox_index_bend")->value(), 44);
    child<QSpinBox>("spinBox_ring_bend")->setValue(12);
    QCOMPARE(child<QSlider>("slider_ring_bend")->value(), 12);
    // The file is still absent, so moving the controls triggered no save.
    QVERIFY(!QFile::exists(m_home->configPath()));
}

void WindowTest::unreadableFileIsKeptBesideAndReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // part of the box's text
    // Three ways a file cannot be used: a JSON syntax error, whose box text gives its line and
    // column; a file cut off mid-string; and a version other than 1.0.
    QTest::newRow("stray comma") << QByteArray("{\n    \"version\": \"1.0\",\n    \"dataSets\": [,]\n}")
                                 << QStringLiteral("(第3行, 第19列)");
    QTest::newRow("half written") << QByteArray("{\"version\": \"1.0\", \"dataSets\": [{\"name\": \"抓")
                                  << QStringLiteral("JSON解析错误: ");
    QTest::newRow("other version") << QByteArray("{\"version\": \"2.0\", \"dataSets\": []}")
                                   << QStringLiteral("不支持的配置文件版本: 2.0");
}

void WindowTest::unreadableFileIsKeptBesideAndReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    writeRaw(m_home->configPath(), content);
    // The answer is queued before openWindow, because the warning box opens while the window is
    // being constructed.
    m_boxes->clickButton(QStringLiteral("确定"));
    openWindow();

    const SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("配置文件无法读取"));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // Exactly one copy is made, with the same bytes as the file, and the box names its path so the
    // operator can find it.
    const QStringList kept = keptCopies(m_home->configPath());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(box.text.contains(kept[0]), qPrintable(box.text));
    QCOMPARE(readRaw(kept[0]), content);
    // The window carries on with the default dataset, as if there were no file.
    QCOMPARE(child<QComboBox>("comboBox_dataset")->currentText(), QStringLiteral("默认数据集"));

    // Opened and closed without a change: the default is saved, the copy keeps the poses.
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    // Closing finishes later than the click, so the check retries for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
    QCOMPARE(readRaw(kept[0]), content);
    // Closing wrote the default dataset over the unreadable file, and the copy still holds the
    // original bytes.
    QCOMPARE(readConfig(m_home->configPath()).dataSetNames(), std::vector<std::string>{"默认数据集"});
}

void WindowTest::datasetsBeforeTheFaultCanBeRescued_data()
{
    // Each row answers the rescue offer one way.
    QTest::addColumn<QString>("answer");
    QTest::newRow("rescued") << QStringLiteral("恢复");
    QTest::newRow("declined") << QStringLiteral("不恢复");
}

// A save cut short in the third dataset: the two before it are offered back.
void WindowTest::datasetsBeforeTheFaultCanBeRescued()
{
    QFETCH(QString, answer);
    // Three datasets with 2, 3 and 1 poses; the cut below keeps the first two whole.
    writeConfig(m_home->configPath(), {{QStringLiteral("甲"), poses(2)},
                                       {QStringLiteral("乙"), poses(3)},
                                       {QStringLiteral("丙"), poses(1)}});
    const QByteArray whole = readRaw(m_home->configPath());
    // Keeps everything up to 20 bytes before the third dataset's name: if the name started at byte
    // 300, bytes 0 to 279 remain. The test relies on those 20 bytes lying inside the third
    // dataset's opening, after the second one has ended.
    const QByteArray cut = whole.left(whole.indexOf("丙") - 20);
    writeRaw(m_home->configPath(), cut);
    // Two answers, used in order: 确定 for the unreadable-file warning, then the row's answer to the
    // rescue offer.
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->clickButton(answer);
    openWindow();

    QVERIFY(m_boxes->allAnswered());
    // No third box: after rescue or refusal the window asks nothing more.
    QCOMPARE(int(m_boxes->seen().size()), 2);
    QCOMPARE(m_boxes->seen()[0].title, QStringLiteral("配置文件无法读取"));
    const SeenBox offer = m_boxes->seen()[1];
    QCOMPARE(offer.title, QStringLiteral("恢复数据集"));
    QCOMPARE(offer.buttons, (QStringList{QStringLiteral("恢复"), QStringLiteral("不恢复")}));
    // The offer names each dataset it can bring back, in file order, and the path of the kept
    // copy.
    QVERIFY2(offer.text.contains(QStringLiteral("\"甲\"、\"乙\"")), qPrintable(offer.text));
    const QStringList kept = keptCopies(m_home->configPath());
    QCOMPARE(kept.size(), 1);
    QVERIFY(offer.text.contains(kept[0]));

    auto* chooser = child<QComboBox>("comboBox_dataset");
    if (answer == QStringLiteral("恢复")) {
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->itemText(1), QStringLiteral("乙"));
        // The rescued datasets are complete: the second keeps its 3 poses, and the first equals
        // poses(2) pose for pose.
        QCOMPARE(savedPoses(1).size(), 3);
        QCOMPARE(savedPoses(0), poses(2));
        // A change like any other: undone, the default dataset is back.
        click("pushButton_undo");
        // Undo removed the rescued datasets and saved, so the rescue is a change in the undo
        // history like an edit.
        QCOMPARE(readConfig(m_home->configPath()).dataSetNames(), std::vector<std::string>{"默认数据集"});
    } else {
        QCOMPARE(chooser->count(), 1);
        QCOMPARE(chooser->currentText(), QStringLiteral("默认数据集"));
    }
    // The broken file stays as it was, whichever the answer.
    QCOMPARE(readRaw(kept[0]), cut);
}

void WindowTest::addRespectsFortyPoseLimit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("added");
    // The limit is at 40: with 39 stored the add succeeds, with 40 it is refused.
    QTest::newRow("39 poses: the 40th is added") << 39 << true;
    QTest::newRow("40 poses: refused") << 40 << false;
}

void WindowTest::addRespectsFortyPoseLimit()
{
    QFETCH(int, existing);
    QFETCH(bool, added);
    writeConfig(m_home->configPath(), {{QStringLiteral("limit"), poses(existing)}});
    openWindow();

    // Only a refused add opens a box, so only then is an answer queued. An unused answer would
    // fail cleanup.
    if (!added)
        m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_addData");
    auto* list = child<QListWidget>("listWidget_dataSequence");
    if (added) {
        QCOMPARE(list->count(), 40);
        // The new pose is appended and becomes the selected row.
        QCOMPARE(list->currentRow(), 39);
        QCOMPARE(savedPoses().size(), 40);
    } else {
        const SeenBox box = m_boxes->lastSeen();
        QCOMPARE(box.title, QStringLiteral("添加失败"));
        QCOMPARE(box.text, QStringLiteral("数据序列不能超过40条"));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(list->count(), existing);
        // On refusal neither the list nor the file changes.
        QCOMPARE(savedPoses().size(), existing);
    }
}

void WindowTest::editingSavesAfterEveryChangeAndShowsListText()
{
    openWindow();
    auto* list = child<QListWidget>("listWidget_dataSequence");

    const FingerData first(1, 2, 3, 4, 5, 6, 7, 150);
    setControls(first);
    click("pushButton_addData");
    // The row text gives the 1-based number, then the thumb's joints 0, 5 and 6, then each other
    // finger's bend. So the pose 1..7 reads "拇指:1,6,7 食指:2 …".
    QCOMPARE(list->item(0)->text(),
             QStringLiteral("[1] 拇指:1,6,7 食指:2 中指:3 无名指:4 小指:5 延时:150ms"));
    QCOMPARE(savedPoses(), QList<FingerData>{first});
    // Adding selects the new row, and a selected row enables updating.
    QVERIFY(enabled("pushButton_updateData"));

    const FingerData second(180, 170, 160, 150, 140, 130, 120, 5000);
    setControls(second);
    click("pushButton_addData");
    QCOMPARE(list->item(1)->text(),
             QStringLiteral("[2] 拇指:180,130,120 食指:170 中指:160 无名指:150 小指:140 延时:5000ms"));
    QCOMPARE(savedPoses(), (QList<FingerData>{first, second}));

    list->setCurrentRow(0);
    // Selecting a row loads its pose into the controls: row 0 holds thumb side 6.
    QCOMPARE(child<QSpinBox>("spinBox_thumb_side")->value(), 6);
    const FingerData changed(9, 9, 9, 9, 9, 9, 9, 900);
    setControls(changed);
    click("pushButton_updateData");
    // Update replaces the selected pose in place and keeps the selection; the file holds the
    // change.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(savedPoses(), (QList<FingerData>{changed, second}));

    // A refused confirmation changes nothing; a confirmed one deletes and saves.
    m_boxes->clickButton(QStringLiteral("取消"));
    // The answer 取消 was queued first, so the deletion is refused; the file still has both poses.
    click("pushButton_deleteData");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("删除数据"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("确定要删除选中的数据吗？"));
    QCOMPARE(m_boxes->lastSeen().buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(savedPoses().size(), 2);

    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_deleteData");
    QCOMPARE(list->count(), 1);
    // After a delete no row is selected, so the two buttons that need one are off.
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(!enabled("pushButton_deleteData"));
    QVERIFY(!enabled("pushButton_updateData"));
    QCOMPARE(savedPoses(), QList<FingerData>{second});
    // The remaining pose is renumbered from [1].
    QCOMPARE(list->item(0)->text().left(4), QStringLiteral("[1] "));
}

void WindowTest::moveButtonsFollowRowAndSelectionFollowsMove()
{
    const QList<FingerData> three = poses(3);
    writeConfig(m_home->configPath(), {{QStringLiteral("m"), three}});
    openWindow();
    auto* list = child<QListWidget>("listWidget_dataSequence");

    struct Case
    {
        int row;
        bool up;
        bool down;
    };
    // Up is off on the first row and down on the last, and both are on in between.
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        list->setCurrentRow(c.row);
        QCOMPARE(enabled("pushButton_moveUp"), c.up);
        QCOMPARE(enabled("pushButton_moveDown"), c.down);
    }

    list->setCurrentRow(1);
    // Row 1 moves to row 0 and the selection moves with it, so the next move acts on the same
    // pose. The file holds the new order.
    click("pushButton_moveUp");
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(savedPoses(), (QList<FingerData>{three[1], three[0], three[2]}));

    // Tracing the order: [1,0,2] with row 0 selected, down gives [0,1,2] at row 1, down again
    // gives [0,2,1] at row 2.
    click("pushButton_moveDown");
    click("pushButton_moveDown");
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(savedPoses(), (QList<FingerData>{three[0], three[2], three[1]}));
    // The moved pose is now last, so down is off.
    QVERIFY(!enabled("pushButton_moveDown"));
}

void WindowTest::deleteDataSet_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("after");
    // Deleting the only dataset leaves a new empty default, not an empty chooser.
    QTest::newRow("last one confirmed") << QStringList{QStringLiteral("唯一")} << QStringLiteral("确定")
                                        << QStringList{QStringLiteral("默认数据集")};
    // Refusal leaves the dataset in place.
    QTest::newRow("last one refused") << QStringList{QStringLiteral("唯一")} << QStringLiteral("取消")
                                      << QStringList{QStringLiteral("唯一")};
    // With two datasets, deleting the first leaves the other.
    QTest::newRow("first of two") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                  << QStringLiteral("确定") << QStringList{QStringLiteral("b")};
}

void WindowTest::deleteDataSet()
{
    QFETCH(QStringList, names);
    QFETCH(QString, answer);
    QFETCH(QStringList, after);
    QList<QPair<QString, QList<FingerData>>> sets;
    for (const QString& name : names)
        sets.append({name, poses(2)});
    writeConfig(m_home->configPath(), sets);
    openWindow();

    m_boxes->clickButton(answer);
    // Delete acts on the current dataset, which is the first one after opening; the expected text
    // names names.first().
    click("pushButton_deleteDataset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("删除数据集"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("确定要删除数据集 \"%1\" 吗？").arg(names.first()));

    auto* chooser = child<QComboBox>("comboBox_dataset");
    QStringList shown;
    for (int i = 0; i < chooser->count(); ++i)
        shown << chooser->itemText(i);
    QCOMPARE(shown, after);
    // After a delete the chooser goes back to its first entry.
    QCOMPARE(chooser->currentIndex(), 0);
    QStringList saved;
    for (const std::string& name : readConfig(m_home->configPath()).dataSetNames())
        saved << QString::fromStdString(name);
    QCOMPARE(saved, after);
    // The new default dataset starts with no poses.
    if (after == QStringList{QStringLiteral("默认数据集")})
        QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 0);
}

void WindowTest::newDataSet_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("accept");
    // A refused name opens an error box and then the name box again, so three boxes are seen.
    QTest::addColumn<bool>("refused"); // then another name is entered when asked again
    QTest::newRow("a name no dataset has") << QStringLiteral("新名字") << true << false;
    QTest::newRow("cancelled") << QStringLiteral("新名字") << false << false;
    QTest::newRow("the name of another dataset") << QStringLiteral("已有") << true << true;
    // A null string and one of blanks are both refused as empty, because the name is compared
    // after trimming.
    QTest::newRow("nothing entered") << QString() << true << true;
    QTest::newRow("blanks only") << QStringLiteral("  ") << true << true;
}

void WindowTest::newDataSet()
{
    QFETCH(QString, entered);
    QFETCH(bool, accept);
    QFETCH(bool, refused);
    writeConfig(m_home->configPath(), {{QStringLiteral("已有"), poses(1)}});
    openWindow();

    // The second argument says whether the name box is accepted or cancelled.
    m_boxes->enterText(entered, accept);
    if (refused) {
        m_boxes->clickButton(QStringLiteral("确定"));
        m_boxes->enterText(QStringLiteral("另一个"));
    }
    click("pushButton_newDataset");
    QVERIFY(m_boxes->allAnswered());
    const std::deque<SeenBox>& seen = m_boxes->seen();
    QCOMPARE(int(seen.size()), refused ? 3 : 1);
    QCOMPARE(seen.front().title, QStringLiteral("新建数据集"));
    QCOMPARE(seen.front().text, QStringLiteral("数据集名称:"));
    QCOMPARE(seen.front().buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    if (refused) {
        // Said why, then asked again.
        QCOMPARE(seen[1].title, QStringLiteral("名称无效"));
        QCOMPARE(seen[1].icon, int(QMessageBox::Critical));
        // Which error is expected follows from the trimmed name: empty gives 不能为空, otherwise the
        // duplicate-name text.
        QVERIFY2(seen[1].text.contains(entered.trimmed().isEmpty() ? QStringLiteral("不能为空")
                                                                   : QStringLiteral("已有名为 \"已有\"")),
                 qPrintable(seen[1].text));
        QCOMPARE(seen[2].title, QStringLiteral("新建数据集"));
    }

    auto* chooser = child<QComboBox>("comboBox_dataset");
    QCOMPARE(chooser->count(), accept ? 2 : 1);
    if (accept) {
        // The new dataset becomes current, after the existing one, and starts empty.
        QCOMPARE(chooser->currentIndex(), 1);
        QCOMPARE(chooser->itemText(1), refused ? QStringLiteral("另一个") : entered);
        QCOMPARE(chooser->itemText(0), QStringLiteral("已有"));
        QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 0);
    }
    // Accepting saves at once, so the file has two datasets. Cancelling leaves the one written
    // above.
    QCOMPARE(readConfig(m_home->configPath()).size(), size_t(accept ? 2 : 1));
}

void WindowTest::valuesFromFileAreCheckedAndOriginalKept_data()
{
    QTest::addColumn<QList<FingerData>>("stored");
    QTest::addColumn<QList<FingerData>>("loaded");
    QTest::addColumn<QString>("warning"); // one line of the box

    // Joint 4, the little finger, at -5 loads as 0. The warning gives the dataset, the 1-based
    // pose number, the joint, the value, the range and the new value.
    QTest::newRow("angle -5") << QList<FingerData>{FingerData(0, 0, 0, 0, -5, 0, 0, 500)}
                              << QList<FingerData>{FingerData(0, 0, 0, 0, 0, 0, 0, 500)}
                              << QStringLiteral("数据集 \"r\" 第1条: 小指弯曲 -5 超出范围 0..180，已改为 0");
    // Only the second pose is out of range, so the warning line says 第2条, and the first pose loads
    // unchanged.
    QTest::newRow("angle 200, second pose")
        << QList<FingerData>{FingerData(), FingerData(200, 0, 0, 0, 0, 0, 0, 800)}
        << QList<FingerData>{FingerData(), FingerData(180, 0, 0, 0, 0, 0, 0, 800)}
        << QStringLiteral("数据集 \"r\" 第2条: 拇指弯曲 200 超出范围 0..180，已改为 180");
    // The hand's delay field is 16 bits.
    QTest::newRow("delay 70000") << QList<FingerData>{FingerData(1, 1, 1, 1, 1, 1, 1, 70000)}
                                 << QList<FingerData>{FingerData(1, 1, 1, 1, 1, 1, 1, 65535)}
                                 << QStringLiteral(
                                        "数据集 \"r\" 第1条: 延时 70000 超出范围 0..65535，已改为 65535");
    // A negative delay loads as the bottom of 0..65535.
    QTest::newRow("delay -1") << QList<FingerData>{FingerData(1, 1, 1, 1, 1, 1, 1, -1)}
                              << QList<FingerData>{FingerData(1, 1, 1, 1, 1, 1, 1, 0)}
                              << QStringLiteral("数据集 \"r\" 第1条: 延时 -1 超出范围 0..65535，已改为 0");
}

void WindowTest::valuesFromFileAreCheckedAndOriginalKept()
{
    QFETCH(QList<FingerData>, stored);
    QFETCH(QList<FingerData>, loaded);
    QFETCH(QString, warning);
    writeConfig(m_home->configPath(), {{QStringLiteral("r"), stored}});
    const QByteArray original = readRaw(m_home->configPath());
    // The correction box opens during construction, so its answer is queued first.
    m_boxes->clickButton(QStringLiteral("确定"));
    openWindow();

    const SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("配置文件数据已修正"));
    // The box text is split into lines, and one line must equal the row's warning exactly.
    QVERIFY2(box.text.split(QLatin1Char('\n')).contains(warning), qPrintable(box.text));
    const QStringList kept = keptCopies(m_home->configPath());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(box.text.contains(kept[0]), qPrintable(box.text));
    // The kept copy holds the file as it was, with the out-of-range value.
    QCOMPARE(readRaw(kept[0]), original);

    QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), loaded.size());
    // The window's own data holds the corrected values.
    const DataSet* shown = m_window->dataSets().getDataSet(0);
    QCOMPARE(QList<FingerData>(shown->dataSequence.begin(), shown->dataSequence.end()), loaded);
    // What the window saves from now on is what it shows; the copy keeps the file's values.
    m_window.reset();
    // Destroying the window saved the corrected values to the file; the copy still has the
    // originals.
    QCOMPARE(savedPoses(), loaded);
    QCOMPARE(readRaw(kept[0]), original);
}

// Values the window's own controls would not produce but the hand takes (more than 40
// poses, delays below 100 or above 5000 ms) load without a notice, show as they are and
// are saved unchanged; the window's limits hold only for what the operator adds.
void WindowTest::valuesTheHandTakesLoadShowAndSaveUnchanged()
{
    // poses(60) has delays 100..159, and four of them are replaced with values the controls cannot
    // produce.
    QList<FingerData> stored = poses(60);
    stored[0].delayMs = 0;
    stored[1].delayMs = 50;
    stored[2].delayMs = 8000;
    stored[59].delayMs = 65535;
    writeConfig(m_home->configPath(), {{QStringLiteral("长"), stored}});
    const QByteArray original = readRaw(m_home->configPath());
    openWindow();

    // No box and no kept copy: these values are not treated as faults.
    QVERIFY(m_boxes->seen().empty());
    QVERIFY(keptCopies(m_home->configPath()).isEmpty());
    auto* list = child<QListWidget>("listWidget_dataSequence");
    QCOMPARE(list->count(), 60);
    QCOMPARE(list->item(0)->text(), QStringLiteral("[1] 拇指:0,5,6 食指:1 中指:2 无名指:3 小指:4 延时:0ms"));
    // The row text keeps the stored delay, for example 50ms, although the spin box cannot show it.
    QCOMPARE(list->item(1)->text().right(8), QStringLiteral(" 延时:50ms"));
    QCOMPARE(list->item(2)->text().right(10), QStringLiteral(" 延时:8000ms"));
    QCOMPARE(list->item(59)->text().right(11), QStringLiteral(" 延时:65535ms"));
    const DataSet* shown = m_window->dataSets().getDataSet(0);
    QCOMPARE(QList<FingerData>(shown->dataSequence.begin(), shown->dataSequence.end()), stored);

    // Selecting a pose fills the controls within their range and changes nothing.
    list->setCurrentRow(2);
    // The spin box clamps what it shows: 8000 shows as 5000 and 0 as 100. The stored poses stay as
    // they were.
    QCOMPARE(child<QSpinBox>("spinBox_delay")->value(), 5000);
    list->setCurrentRow(0);
    QCOMPARE(child<QSpinBox>("spinBox_delay")->value(), 100);

    // The operator cannot add a 61st pose.
    m_boxes->clickButton(QStringLiteral("确定"));
    // 60 poses is over the limit, so adding is refused as it is at 40.
    click("pushButton_addData");
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("数据序列不能超过40条"));
    QCOMPARE(list->count(), 60);

    m_window.reset();
    QCOMPARE(savedPoses(), stored);
    // Saving wrote bytes identical to the ones ConfigManager wrote, so nothing was changed or
    // reordered.
    QCOMPARE(readRaw(m_home->configPath()), original);
}

void WindowTest::failedSaveIsShownRetriedAndAskedAtClose()
{
    openWindow();
    // A folder where the file should be: no process can write the file there, root included.
    QVERIFY(QDir().mkpath(m_home->configPath()));

    // Answers the 保存失败 box that the first failed save opens.
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_addData");
    SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("保存失败"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY2(box.text.contains(m_home->configPath()), qPrintable(box.text));
    const QString status = m_window->statusBar()->text();
    QVERIFY2(status.startsWith(QStringLiteral("自动保存失败: ")) &&
                 status.endsWith(QStringLiteral(" - 下次修改时重试")),
             qPrintable(status));

    // A second failure is shown in the status bar only.
    m_boxes->clearSeen();
    // After clearSeen, an empty seen() shows the second failure opened no box; the status line
    // keeps the same text.
    click("pushButton_addData");
    QVERIFY(m_boxes->seen().empty());
    QCOMPARE(m_window->statusBar()->text(), status);

    // Closing asks first; refusing keeps the window and the poses.
    m_boxes->clickButton(QStringLiteral("取消"));
    // 取消 is queued before the click, so the question about unsaved changes is refused.
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("未保存的修改"));
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QVERIFY(m_window->isVisible());
    // The library was never told to stop, so a refused close left everything as it was.
    QVERIFY(m_window->hardware()->isInitialized());
    // Both poses are still in the window although neither reached the disk.
    QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 2);

    // With the fault gone the next change saves everything and closing asks nothing.
    QVERIFY(QDir(m_home->configPath()).removeRecursively());
    m_boxes->clearSeen();
    click("pushButton_addData");
    // One save writes all three poses, including the two whose saves failed.
    QCOMPARE(savedPoses().size(), 3);
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("配置已保存到: %1").arg(m_home->configPath()));
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
    // With everything saved, closing asks no question.
    QVERIFY(m_boxes->seen().empty());
}

void WindowTest::secondCopyOnOneDataFolderOpensReadOnly()
{
    writeConfig(m_home->configPath(), {{QStringLiteral("共享"), poses(2)}});
    openWindow();

    // The second window finds the folder in use while it is constructed; its box names this
    // process's id as the holder and says it opens read-only.
    m_boxes->clickButton(QStringLiteral("确定"));
    auto second = std::make_unique<FingerConfigWidget>();
    const SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("数据文件夹正在使用"));
    QVERIFY2(box.text.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("只读")), qPrintable(box.text));
    // The status text is set before the window is shown.
    QCOMPARE(second->statusBar()->text(), QStringLiteral("只读 - 配置文件: %1").arg(m_home->configPath()));
    // The mark stays whatever the status line says later; the first copy has none.
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QVERIFY(second->readOnlyMark()->isVisible());
    QCOMPARE(second->readOnlyMark()->text(), QStringLiteral("只读"));
    QVERIFY(second->titleBar()->titleLabel()->text().endsWith(QStringLiteral("[只读]")));
    QVERIFY(!m_window->titleBar()->titleLabel()->text().contains(QStringLiteral("只读")));
    saveDocPictureAt1366x768(*second, "window-read-only-1366x768");
    QVERIFY(!m_window->readOnlyMark()->isVisible());

    // The second window's change never reaches the file; the first one's does.
    clickButton(second.get(), "pushButton_addData");
    QCOMPARE(savedPoses().size(), 2);
    QVERIFY(second->statusBar()->text().startsWith(QStringLiteral("只读 - 修改没有保存到 ")));
    second->statusBar()->setText(QStringLiteral("其他消息"));
    // The later visibility check runs only after these layout events have been handled.
    QCoreApplication::sendPostedEvents(); // the layouts' requests are posted events
    QVERIFY(second->readOnlyMark()->isVisible());
    // The first window still owns the file and saves to it.
    click("pushButton_addData");
    QCOMPARE(savedPoses().size(), 3);

    // Closing the second asks before its change is dropped; going away it writes nothing.
    m_boxes->clickButton(QStringLiteral("确定"));
    second->close();
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("未保存的修改"));
    second.reset();
    // Destroying the second window did not overwrite the first one's three poses.
    QCOMPARE(savedPoses().size(), 3);

    // Once the first copy is gone the folder is free again.
    m_window.reset();
    m_boxes->clearSeen();
    // With the first window destroyed the folder is free, so the new window opens with no box and
    // no read-only mark.
    openWindow();
    QVERIFY(m_boxes->seen().empty());
    QCOMPARE(m_window->statusBar()->text(),
             QStringLiteral("等待控制器 - 配置文件: %1").arg(m_home->configPath()));
    QVERIFY(!m_window->readOnlyMark()->isVisible());
}

void WindowTest::resetChangesControlsOnly()
{
    const FingerData stored(10, 20, 30, 40, 50, 60, 70, 800);
    writeConfig(m_home->configPath(), {{QStringLiteral("r"), {stored}}});
    openWindow();
    child<QListWidget>("listWidget_dataSequence")->setCurrentRow(0);
    click("pushButton_reset");
    // Reset puts every angle at 0 and the delay at its minimum of 100.
    for (const char* name : kAngleBoxes)
        QCOMPARE(child<QSpinBox>(name)->value(), 0);
    QCOMPARE(child<QSpinBox>("spinBox_delay")->value(), 100);
    // Reset changes only the controls: the stored pose and the file stay as they were.
    QCOMPARE(savedPoses(), QList<FingerData>{stored});
}

void WindowTest::loadAndSaveThroughFileDialogs()
{
    writeConfig(m_home->configPath(), {{QStringLiteral("orig"), poses(2)}});
    openWindow();
    const QString exported = m_home->file(QStringLiteral("export.json"));

    // The queued file choice answers the save dialog; the 确定 answers the success box after it.
    m_boxes->chooseFile(exported);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_saveConfig");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("保存成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("配置文件已成功保存"));
    // The exported file holds the window's datasets.
    QCOMPARE(readConfig(exported).dataSetNames(), std::vector<std::string>{"orig"});

    // The exported file is replaced with two other datasets to be loaded back.
    writeConfig(exported, {{QStringLiteral("x"), poses(1)}, {QStringLiteral("y"), poses(3)}});
    const QByteArray defaultBefore = [this] {
        QFile f(m_home->configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Loading replaces the window's datasets and selects the first one.
    m_boxes->chooseFile(exported);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_loadConfig");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("加载成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("配置文件已成功加载"));
    auto* chooser = child<QComboBox>("comboBox_dataset");
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->currentText(), QStringLiteral("x"));
    QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 1);
    QFile defaultFile(m_home->configPath());
    QVERIFY(defaultFile.open(QIODevice::ReadOnly));
    // Loading did not save: the window's own file has the same bytes as before.
    QCOMPARE(defaultFile.readAll(), defaultBefore); // loading does not auto-save

    // A broken file is reported and changes nothing.
    QFile broken(exported);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("[]");
    broken.close();
    m_boxes->chooseFile(exported);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_loadConfig");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("加载失败"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("配置文件格式错误：根节点必须是对象"));
    // A failed load leaves the loaded datasets in place.
    QCOMPARE(chooser->count(), 2);

    // Cancelling the dialog does nothing.
    m_boxes->chooseFile(QString());
    click("pushButton_loadConfig");
    QCOMPARE(chooser->count(), 2);
}

void WindowTest::windowStateChangeRefreshesMaximizeGlyph()
{
    openWindow();
    QPushButton* maximize = m_window->titleBar()->maximizeButton();
    QCOMPARE(maximize->text(), QStringLiteral("□"));
    m_window->showMaximized();
    // The window state changes through events, so the glyph is checked with retries.
    QTRY_COMPARE(maximize->text(), QStringLiteral("❐"));
    m_window->showNormal();
    QTRY_COMPARE(maximize->text(), QStringLiteral("□"));
}

void WindowTest::closingSavesConfiguration()
{
    openWindow();
    // Nothing was saved before closing.
    QVERIFY(!QFile::exists(m_home->configPath()));
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    // The hardware interface stops on its worker thread; the window closes after it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
    // Closing stopped the hardware interface before the window went away.
    QVERIFY(!m_window->hardware()->isInitialized());
    const DataSetManager saved = readConfig(m_home->configPath());
    // The close wrote the default dataset, although nothing had changed.
    QCOMPARE(saved.dataSetNames(), std::vector<std::string>{"默认数据集"});
}

void WindowTest::handControlsBeforeSystemIsReady()
{
    openWindow();
    ZtRobotHardwareInterface* hardware = m_window->hardware();
    // The window initialised the interface. A second initialize() succeeds too, but the system is
    // still not ready without a controller.
    QVERIFY(hardware->isInitialized());
    QVERIFY(hardware->initialize());
    QVERIFY(!hardware->isSystemReady());

    // Each call fails with its own reason. Connecting checks readiness, sending checks for an
    // empty sequence, and testing a position checks for a connected hand.
    QVERIFY(!hardware->connectHand(true));
    QCOMPARE(hardware->lastError(), QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
    QVERIFY(!hardware->sendDataSequence({}));
    QCOMPARE(hardware->lastError(), QStringLiteral("数据序列为空"));
    QVERIFY(!hardware->testCurrentPosition(FingerData()));
    QCOMPARE(hardware->lastError(), QStringLiteral("手部设备未连接"));
    // Disconnecting with no hand connected succeeds.
    QVERIFY(hardware->disconnectHand());

    // "清除Preset" asks nothing and is always enabled; the interface gives the reason.
    m_boxes->clickButton(QStringLiteral("确定"));
    // The 确定 queued above answers the failure box; its text is the interface's reason.
    click("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除失败"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("手部设备未连接"));

    // Choosing the other hand before readiness changes no status text.
    child<QComboBox>("comboBox_handType")->setCurrentIndex(1);
    // Choosing the hand before readiness fails quietly. lastError keeps the readiness reason and
    // the status label is unchanged.
    QCOMPARE(hardware->lastError(), QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手不可用"));

    hardware->uninitialize();
    QVERIFY(!hardware->isInitialized());
    // After uninitialize, setting the hand type fails with 硬件接口未初始化.
    hardware->setHandType(true);
    QCOMPARE(hardware->lastError(), QStringLiteral("硬件接口未初始化"));
    hardware->uninitialize(); // a second shutdown only logs
}

void WindowTest::sendChecksDataBeforeConnection_data()
{
    QTest::addColumn<int>("poseCount");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The empty check comes first, even when no hand is connected.
    QTest::newRow("empty dataset") << 0 << QStringLiteral("无数据")
                                   << QStringLiteral("当前数据集为空，请先添加数据");
    // With two poses the data check passes, and the missing connection is reported.
    QTest::newRow("not connected") << 2 << QStringLiteral("硬件未连接")
                                   << QStringLiteral("请先连接到硬件设备");
}

void WindowTest::sendChecksDataBeforeConnection()
{
    QFETCH(int, poseCount);
    QFETCH(QString, title);
    QFETCH(QString, text);
    writeConfig(m_home->configPath(), {{QStringLiteral("s"), poses(poseCount)}});
    openWindow();
    // The button is disabled while no hand is connected; the checks guard the slot itself.
    QVERIFY(!enabled("pushButton_sendToHardware"));
    m_boxes->clickButton(QStringLiteral("确定"));
    // Calls the slot by name, bypassing the disabled button, so the checks in the slot itself are
    // tested.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onSendToHardwareClicked"));
    QCOMPARE(m_boxes->lastSeen().title, title);
    QCOMPARE(m_boxes->lastSeen().text, text);
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Critical));
    // An error reads as one: its text in a red, not the theme's green.
    const QColor colour = m_boxes->lastSeen().textColour;
    // Red above 200 and at least 60 over green; a box from the theme's green would fail this.
    QVERIFY2(colour.red() > 200 && colour.red() > colour.green() + 60, qPrintable(colour.name()));
}

void WindowTest::refusedConfirmationChangesNothing_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("closeBox"); // else "取消" is clicked
    // Three questions, each refused in two ways, give six rows.
    for (const QString& title :
         {QStringLiteral("删除数据"), QStringLiteral("删除数据集"), QStringLiteral("未保存的修改")}) {
        QTest::newRow(qPrintable(title + QStringLiteral(", cancelled"))) << title << false;
        QTest::newRow(qPrintable(title + QStringLiteral(", box closed"))) << title << true;
    }
}

// Only "确定" goes on; closing the box counts as no, for every question the window asks.
void WindowTest::refusedConfirmationChangesNothing()
{
    QFETCH(QString, title);
    QFETCH(bool, closeBox);
    // Two datasets, with "a" first and current after opening.
    writeConfig(m_home->configPath(), {{QStringLiteral("a"), poses(2)}, {QStringLiteral("b"), poses(1)}});
    const QByteArray before = readRaw(m_home->configPath());
    openWindow();
    auto* list = child<QListWidget>("listWidget_dataSequence");
    auto* chooser = child<QComboBox>("comboBox_dataset");
    // Row 1 is selected so a pose deletion would act on it; after the refusal it is still
    // selected.
    list->setCurrentRow(1);

    const bool atClose = title == QStringLiteral("未保存的修改");
    if (atClose) {
        // A change the file cannot take: a folder where it should be.
        QVERIFY(QFile::remove(m_home->configPath()));
        QVERIFY(QDir().mkpath(m_home->configPath()));
        m_boxes->clickButton(QStringLiteral("确定")); // "保存失败"
        click("pushButton_addData");
        QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("保存失败"));
    }
    // Taken after any add, so it counts the pose that was not saved.
    const int posesBefore = list->count();

    // The answer is queued before the action that opens the question.
    if (closeBox)
        m_boxes->closeBox();
    else
        m_boxes->clickButton(QStringLiteral("取消"));
    if (atClose)
        QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    else
        click(title == QStringLiteral("删除数据") ? "pushButton_deleteData" : "pushButton_deleteDataset");
    QCOMPARE(m_boxes->lastSeen().title, title);
    // Each of the three questions has the question icon.
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Question));
    // A question that discards something has Enter on "取消".
    QCOMPARE(m_boxes->lastSeen().defaultButton, QStringLiteral("取消"));
    QVERIFY(m_boxes->allAnswered());

    // The window stays: closing would have begun at once with stopping the library, which
    // the status bar says; only the library's answer to that could close it later.
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->statusBar()->text().startsWith(QStringLiteral("正在关闭")));
    // Handles queued events, so a close queued by the answer would have happened before the next
    // check.
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->hardware()->isInitialized());
    // Both datasets remain and the first is still current.
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->currentText(), QStringLiteral("a"));
    QCOMPARE(list->count(), posesBefore);
    if (atClose) {
        // Removing the folder lets the save on destruction in cleanup write the file.
        QVERIFY(QDir(m_home->configPath()).removeRecursively());
    } else {
        QCOMPARE(list->currentRow(), 1);
        // The file has the same bytes as before opening, so the refusal saved nothing.
        QCOMPARE(readRaw(m_home->configPath()), before);
    }
}

// A library that fails to start is reported once; the window opens and edits data, and the
// connect path says the library is missing.
void WindowTest::libraryThatFailsToStartIsReported()
{
    // The refusal holds for the whole test. When this object goes out of scope, the library's
    // registration is back for later tests.
    RefusedRegistration refused;
    // Answers the 硬件初始化失败 box that opens during construction.
    m_boxes->clickButton(QStringLiteral("确定"));
    openWindow();
    SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("硬件初始化失败"));
    QCOMPARE(box.text, QStringLiteral("注册系统回调失败"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY(!m_window->hardware()->isInitialized());
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手不可用"));
    QVERIFY(!enabled("pushButton_connectHardware"));
    // Editing and saving work without the library.
    click("pushButton_addData");
    QCOMPARE(savedPoses().size(), 1);

    // The connect button is disabled without the library; its path guards the session itself.
    m_boxes->clickButton(QStringLiteral("确定"));
    // Emitting the hidden button's clicked signal runs the slot connected to it, which reports
    // that the library is missing.
    QVERIFY(QMetaObject::invokeMethod(child<QPushButton>("pushButton_disconnectHardware"), "clicked"));
    box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("硬件未初始化"));
    QCOMPARE(box.text, QStringLiteral("请检查ZtRobotMovement SDK是否正确安装"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));

    // Closing does not wait for a library that never ran.
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    // With nothing to stop, the window closes within the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
}

void WindowTest::failedSaveThroughDialogIsReported()
{
    writeConfig(m_home->configPath(), {{QStringLiteral("orig"), poses(2)}});
    openWindow();
    // Below a plain file: no process can make the folder, root included.
    const QString plainFile = m_home->file(QStringLiteral("plain"));
    writeRaw(plainFile, "not a folder");
    // A path below a plain file, so the folder for the chosen file cannot be made.
    const QString chosen = QDir(plainFile).filePath(QStringLiteral("export.json"));

    m_boxes->chooseFile(chosen);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_saveConfig");
    const SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("保存失败"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY2(box.text.startsWith(QStringLiteral("无法创建文件: ")), qPrintable(box.text));
    // The failed export left the plain file as it was.
    QCOMPARE(readRaw(plainFile), QByteArray("not a folder"));
    // The operator's own file is untouched and the window goes on saving to it.
    QCOMPARE(savedPoses().size(), 2);
    click("pushButton_addData");
    // The next change still saves to the window's own file.
    QCOMPARE(savedPoses().size(), 3);
}

void WindowTest::loadThatChangedValuesSaysWhat()
{
    openWindow();
    const QString loaded = m_home->file(QStringLiteral("edited.json"));
    // The loaded file has the little finger at -5.
    writeConfig(loaded, {{QStringLiteral("r"), {FingerData(0, 0, 0, 0, -5, 0, 0, 500)}}});

    m_boxes->chooseFile(loaded);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_loadConfig");
    const SeenBox box = m_boxes->lastSeen();
    QCOMPARE(box.title, QStringLiteral("加载成功"));
    QCOMPARE(box.icon, int(QMessageBox::Information));
    // The correction lines are added to the success box, with the information icon, not a separate
    // warning.
    QCOMPARE(box.text, QStringLiteral("配置文件已成功加载\n\n有数据超出范围，已按下列方式载入：\n"
                                      "数据集 \"r\" 第1条: 小指弯曲 -5 超出范围 0..180，已改为 0"));
    const DataSet* shown = m_window->dataSets().getDataSet(0);
    // The corrected value is in the window's data.
    QCOMPARE(shown->dataSequence.front(), FingerData(0, 0, 0, 0, 0, 0, 0, 500));
}

// The rows built in code go through the window's translation context like its form's texts.
void WindowTest::rowTextsGoThroughTheWindowsTranslation()
{
    MarkingTranslator translator;
    // The translator is installed before the window is constructed, so the texts set during
    // construction go through it; removing it afterwards leaves those texts as they were set.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    openWindow();
    QCoreApplication::removeTranslator(&translator);

    const QStringList labels = {QStringLiteral("拇指弯曲:"), QStringLiteral("食指弯曲:"),
                                QStringLiteral("中指弯曲:"), QStringLiteral("无名指弯曲:"),
                                QStringLiteral("小指弯曲:"), QStringLiteral("拇指侧摆:"),
                                QStringLiteral("拇指张合:"), QStringLiteral("延时:")};
    const char* const names[] = {"label_thumb_bend", "label_index_bend", "label_middle_bend",
                                 "label_ring_bend",  "label_pinky_bend", "label_thumb_side",
                                 "label_thumb_open", "label_delay"};
    // Eight labels, each wrapped once in the marker; a text translated twice would carry two
    // markers.
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(child<QLabel>(names[i])->text(), QStringLiteral("«%1»").arg(labels[i]));
    // The delay suffix set in code is translated as well.
    QCOMPARE(child<QSpinBox>("spinBox_delay")->suffix(), QStringLiteral("«ms»"));
    // The window's own form goes through the same context.
    QCOMPARE(child<QWidget>("FingerConfigWidget")->windowTitle(),
             QStringLiteral("«ReRirud AVIVA REVEVEV EVERUV v1.0»"));
    // The angle boxes have no suffix at all.
    for (const char* name : kAngleBoxes)
        QCOMPARE(child<QSpinBox>(name)->suffix(), QString());
}

// Creates the application and runs each private slot as a test. init() and cleanup() wrap each
// test function, and each _data slot supplies rows for its test.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
