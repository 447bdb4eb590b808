// The window's tools beyond the form, driven as an operator would: the drawn hand beside the
// sliders, playback of a dataset on it, undo and redo, renaming and copying datasets, the
// keyboard shortcuts and the remembered session. The movement library finds no controller.
#include "BoxAnswerer.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "preview/PosePlayer.h"
#include "widgets/HandPreviewWidget.h"
#include "window/FingerConfigWidget.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

const std::vector<FingerData> kGrip = {FingerData(10, 20, 30, 40, 50, 60, 70, 200),
                                       FingerData(180, 170, 160, 150, 140, 130, 120, 300),
                                       FingerData(0, 90, 0, 90, 0, 90, 0, 100)};
const std::vector<FingerData> kWave = {FingerData(5, 5, 5, 5, 5, 5, 5, 500)};

int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

} // namespace

class WindowToolsTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewFollowsControlsSelectionAndHand();
    void playbackVisitsEveryPoseWithItsDelayAndStops();
    void undoAndRedoRestoreDataSetsExactly();
    void shortcutsRunTheButtonsTheyName();
    void lastDataSetAndHandAreRemembered();
    void exportedDataSetImportsAsNewAndBadFileChangesNothing();
    void dataSetNamesStayUniqueAndNonBlank();
    void oneDataSetImportsFromAWholeConfiguration();

  private:
    void writeDataSets();
    void openWindow();
    std::vector<DataSet> saved();
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    void click(const char* buttonName) { clickButton(m_window.get(), buttonName); }
    // Keys as the operator types them into the window, which a closed box may have left
    // inactive: shortcuts belong to the active window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* target = nullptr);

    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
    std::unique_ptr<FingerConfigWidget> m_window;
};

void WindowToolsTest::initTestCase()
{
    QVERIFY(writeLoopbackProfile(unusedLoopbackPort()));
}

void WindowToolsTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
    writeDataSets();
}

void WindowToolsTest::cleanup()
{
    m_window.reset();
    QCOMPARE(m_boxes->unexpected(), 0);
    QVERIFY(m_boxes->allAnswered());
    m_boxes.reset();
    m_home.reset();
}

void WindowToolsTest::writeDataSets()
{
    DataSetManager dataSets;
    dataSets.addDataSet("抓取");
    dataSets.getDataSet(0)->dataSequence = kGrip;
    dataSets.addDataSet("挥手");
    dataSets.getDataSet(1)->dataSequence = kWave;
    ConfigManager::dataFolder(); // creates it
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));
}

void WindowToolsTest::openWindow()
{
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    m_window->activateWindow();
    // Shortcuts belong to the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void WindowToolsTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* target)
{
    QApplication::setActiveWindow(m_window.get());
    QTest::keyClick(target ? target : m_window.get(), key, modifiers);
}

std::vector<DataSet> WindowToolsTest::saved()
{
    DataSetManager dataSets;
    ConfigManager config;
    if (!config.loadConfig(m_home->configPath(), dataSets))
        qWarning() << config.lastError();
    return DataSetHistory::snapshot(dataSets);
}

void WindowToolsTest::previewFollowsControlsSelectionAndHand()
{
    openWindow();
    HandPreviewWidget* hand = m_window->handPreview();
    QVERIFY(hand->isVisible());
    QCOMPARE(hand->pose(), FingerData(0, 0, 0, 0, 0, 0, 0, 100));

    const QImage before = hand->grab().toImage();
    child<QSlider>("slider_middle_bend")->setValue(170);
    QCOMPARE(hand->pose().middleBend, 170);
    const QImage after = hand->grab().toImage();
    QVERIFY(differingPixels(before, after, hand->fingerArea(2)) > 50);
    QCOMPARE(differingPixels(before, after, hand->fingerArea(4)), 0);

    child<QSpinBox>("spinBox_thumb_open")->setValue(33);
    QCOMPARE(hand->pose().thumbOpen, 33);
    child<QListWidget>("listWidget_dataSequence")->setCurrentRow(1);
    QCOMPARE(hand->pose(), kGrip[1]);

    QVERIFY(!hand->isLeftHand());
    child<QComboBox>("comboBox_handType")->setCurrentIndex(1);
    QVERIFY(hand->isLeftHand());
}

void WindowToolsTest::playbackVisitsEveryPoseWithItsDelayAndStops()
{
    openWindow();
    PosePlayer* player = m_window->posePlayer();
    int64_t now = 0;
    player->setClock([&now] { return now; });
    player->setFrameTimerEnabled(false);
    QStringList statusAtStart;
    QList<int64_t> startTimes;
    connect(player, &PosePlayer::poseStarted, this, [&](int, const FingerData&) { startTimes << now; });
    QVERIFY(!child<QPushButton>("pushButton_stopPreview")->isEnabled());

    click("pushButton_playPreview");
    QVERIFY(player->isPlaying());
    QVERIFY(!child<QPushButton>("pushButton_playPreview")->isEnabled());
    QVERIFY(child<QPushButton>("pushButton_stopPreview")->isEnabled());
    statusAtStart << m_window->statusBar()->text();
    // Midway through the first move (its 200 ms delay is shorter than a full transition) the
    // hand is halfway between the start pose and the first pose.
    now = kGrip[0].delayMs / 2;
    player->advance();
    QCOMPARE(m_window->handPreview()->pose(),
             PoseTimeline::blend(FingerData(0, 0, 0, 0, 0, 0, 0, 100), kGrip[0], 0.5));
    for (; now <= 700 && player->isPlaying(); now += 10) {
        const int before = startTimes.size();
        player->advance();
        if (startTimes.size() > before)
            statusAtStart << m_window->statusBar()->text();
    }
    QCOMPARE(startTimes, (QList<int64_t>{0, 200, 500}));
    QCOMPARE(statusAtStart,
             (QStringList{QStringLiteral("预览播放: 第1/3条"), QStringLiteral("预览播放: 第2/3条"),
                          QStringLiteral("预览播放: 第3/3条")}));
    QVERIFY(!player->isPlaying());
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("预览播放结束"));
    // Done: the drawn hand shows the controls' pose again.
    QCOMPARE(m_window->handPreview()->pose(), FingerData(0, 0, 0, 0, 0, 0, 0, 100));

    // Stop ends it where it is; the controls and the data are untouched.
    click("pushButton_playPreview");
    now += 250;
    player->advance();
    click("pushButton_stopPreview");
    QVERIFY(!player->isPlaying());
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("预览播放已停止"));
    QCOMPARE(child<QSpinBox>("spinBox_thumb_bend")->value(), 0);
    QVERIFY(sameDataSets(saved(), DataSetHistory::snapshot(m_window->dataSets())));
}

void WindowToolsTest::undoAndRedoRestoreDataSetsExactly()
{
    openWindow();
    const std::vector<DataSet> original = saved();
    auto* list = child<QListWidget>("listWidget_dataSequence");
    std::vector<std::vector<DataSet>> states = {original};

    // A run of every kind of change, each saved at once.
    list->setCurrentRow(0);
    child<QSpinBox>("spinBox_index_bend")->setValue(99);
    click("pushButton_updateData");
    states.push_back(saved());
    click("pushButton_moveDown");
    states.push_back(saved());
    click("pushButton_addData");
    states.push_back(saved());
    m_boxes->enterText(QStringLiteral("抓取二"));
    click("pushButton_renameDataset");
    states.push_back(saved());
    click("pushButton_duplicateDataset");
    states.push_back(saved());
    m_boxes->clickButton(QStringLiteral("确定"));
    list->setCurrentRow(0);
    click("pushButton_deleteData");
    states.push_back(saved());
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_deleteDataset");
    states.push_back(saved());
    QCOMPARE(states.back().size(), size_t(2));
    QCOMPARE(states[5].back().name, std::string("抓取二 副本"));
    QCOMPARE(states[5].back().dataSequence, states[5].front().dataSequence);

    // Ctrl+Z walks back through every saved state, Ctrl+Shift+Z forward again.
    for (size_t i = states.size() - 1; i > 0; --i) {
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(sameDataSets(saved(), states[i - 1]), qPrintable(QStringLiteral("undo to %1").arg(i - 1)));
    }
    QVERIFY(sameDataSets(DataSetHistory::snapshot(m_window->dataSets()), original));
    QVERIFY(!child<QPushButton>("pushButton_undo")->isEnabled());
    for (size_t i = 1; i < states.size(); ++i) {
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(sameDataSets(saved(), states[i]), qPrintable(QStringLiteral("redo to %1").arg(i)));
    }
    QVERIFY(!child<QPushButton>("pushButton_redo")->isEnabled());
    // The chooser shows the restored collection.
    QCOMPARE(child<QComboBox>("comboBox_dataset")->count(), 2);
}

void WindowToolsTest::shortcutsRunTheButtonsTheyName()
{
    openWindow();
    auto* list = child<QListWidget>("listWidget_dataSequence");
    list->setFocus();
    list->setCurrentRow(2);
    press(Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(saved().front().dataSequence[1], kGrip[2]);
    press(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(saved().front().dataSequence[2], kGrip[2]);

    child<QSpinBox>("spinBox_pinky_bend")->setValue(77);
    list->setFocus();
    press(Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(saved().front().dataSequence[2].pinkyBend, 77);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(saved().front().dataSequence.size(), size_t(4));

    // Delete asks first, as the button does; cancelled, nothing goes.
    m_boxes->clickButton(QStringLiteral("取消"));
    press(Qt::Key_Delete, Qt::NoModifier, list);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("删除数据"));
    QCOMPARE(saved().front().dataSequence.size(), size_t(4));
    m_boxes->clickButton(QStringLiteral("确定"));
    press(Qt::Key_Delete, Qt::NoModifier, list);
    QCOMPARE(saved().front().dataSequence.size(), size_t(3));

    // A disabled button's shortcut does nothing: no row, no move.
    list->setCurrentRow(-1);
    press(Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(saved().front().dataSequence.size(), size_t(3));
}

void WindowToolsTest::lastDataSetAndHandAreRemembered()
{
    openWindow();
    child<QComboBox>("comboBox_dataset")->setCurrentIndex(1);
    child<QComboBox>("comboBox_handType")->setCurrentIndex(1);
    m_window->close();
    m_window.reset();

    openWindow();
    QCOMPARE(child<QComboBox>("comboBox_dataset")->currentText(), QStringLiteral("挥手"));
    QCOMPARE(child<QComboBox>("comboBox_handType")->currentIndex(), 1);
    QVERIFY(m_window->handPreview()->isLeftHand());
    QCOMPARE(child<QListWidget>("listWidget_dataSequence")->count(), 1);
    m_window.reset();

    // The remembered dataset moved in the file: found by its name.
    DataSetManager dataSets;
    dataSets.addDataSet("新的");
    dataSets.addDataSet("抓取");
    dataSets.addDataSet("挥手");
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));
    openWindow();
    QCOMPARE(child<QComboBox>("comboBox_dataset")->currentIndex(), 2);
}

void WindowToolsTest::exportedDataSetImportsAsNewAndBadFileChangesNothing()
{
    openWindow();
    const QString exported = m_home->file(QStringLiteral("grip.json"));
    m_boxes->chooseFile(exported);
    click("pushButton_exportDataset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("导出数据集"));
    QVERIFY(QFile::exists(exported));

    // Its name is taken here: the operator is told and gives it another.
    m_boxes->chooseFile(exported);
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->enterText(QStringLiteral("抓取 导入"));
    click("pushButton_importDataset");
    QVERIFY(m_boxes->allAnswered());
    QCOMPARE(m_boxes->seen()[m_boxes->seen().size() - 2].title, QStringLiteral("名称无效"));
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("导入数据集"));
    auto* chooser = child<QComboBox>("comboBox_dataset");
    QCOMPARE(chooser->count(), 3);
    QCOMPARE(chooser->currentIndex(), 2);
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("已导入数据集 \"抓取 导入\" (3个数据)"));
    const std::vector<DataSet> afterImport = saved();
    QCOMPARE(afterImport.size(), size_t(3));
    QCOMPARE(afterImport[2].name, std::string("抓取 导入"));
    QCOMPARE(afterImport[2].dataSequence, kGrip);

    // A file that is not one dataset is refused and nothing changes, in the window or on disk.
    const QByteArray configBefore = [this] {
        QFile file(m_home->configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString bad = m_home->file(QStringLiteral("bad.json"));
    for (const QByteArray& content :
         {QByteArray("{\"dataSequence\": [1,"), QByteArray("{\"version\": \"1.0\"}")}) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        m_boxes->chooseFile(bad);
        m_boxes->clickButton(QStringLiteral("确定"));
        click("pushButton_importDataset");
        QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("导入失败"));
        QCOMPARE(chooser->count(), 3);
        QVERIFY(sameDataSets(DataSetHistory::snapshot(m_window->dataSets()), afterImport));
        QFile config(m_home->configPath());
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(config.readAll(), configBefore);
    }

    // Values out of range come in held to their ranges, and the operator is told which.
    QFile odd(bad);
    QVERIFY(odd.open(QIODevice::WriteOnly | QIODevice::Truncate));
    odd.write("{\"name\": \"odd\", \"dataSequence\": [{\"indexBend\": 200, \"delayMs\": 500}]}");
    odd.close();
    m_boxes->chooseFile(bad);
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_importDataset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("导入时已修正"));
    QVERIFY(m_boxes->lastSeen().text.contains(QStringLiteral("食指弯曲 200 超出范围 0..180，已改为 180")));
    QCOMPARE(saved().back().dataSequence.front(), FingerData(0, 180, 0, 0, 0, 0, 0, 500));

    // An import is undone like any other change.
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(sameDataSets(saved(), afterImport));
}

// No way leaves two datasets of one name or one without a name: each is refused with the
// reason and the name asked for again; a copy takes a name no dataset has.
void WindowToolsTest::dataSetNamesStayUniqueAndNonBlank()
{
    openWindow();
    auto* chooser = child<QComboBox>("comboBox_dataset");
    const std::vector<DataSet> before = saved();

    // Renaming to another's name or to blanks, then cancelling: nothing changes.
    for (const QString& name : {QStringLiteral("挥手"), QStringLiteral("   "), QString()}) {
        m_boxes->clearSeen();
        m_boxes->enterText(name);
        m_boxes->clickButton(QStringLiteral("确定"));
        m_boxes->enterText(QString(), false);
        click("pushButton_renameDataset");
        QVERIFY(m_boxes->allAnswered());
        QCOMPARE(int(m_boxes->seen().size()), 3);
        QCOMPARE(m_boxes->seen()[1].title, QStringLiteral("名称无效"));
        QVERIFY(sameDataSets(saved(), before));
    }
    // Its own name is no conflict.
    m_boxes->enterText(QStringLiteral("抓取"));
    click("pushButton_renameDataset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("重命名数据集"));
    QVERIFY(sameDataSets(saved(), before));

    // Copies of one dataset each get a name of their own.
    click("pushButton_duplicateDataset");
    chooser->setCurrentIndex(0);
    click("pushButton_duplicateDataset");
    std::vector<std::string> names;
    for (const DataSet& dataSet : saved())
        names.push_back(dataSet.name);
    QCOMPARE(names, (std::vector<std::string>{"抓取", "挥手", "抓取 副本", "抓取 副本 2"}));

    // A dataset file without a name is imported under the name the operator gives.
    const QString file = m_home->file(QStringLiteral("nameless.json"));
    QFile nameless(file);
    QVERIFY(nameless.open(QIODevice::WriteOnly));
    nameless.write("{\"name\": \"\", \"dataSequence\": [{\"indexBend\": 20, \"delayMs\": 500}]}");
    nameless.close();
    m_boxes->clearSeen();
    m_boxes->chooseFile(file);
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->enterText(QStringLiteral("来自文件"));
    click("pushButton_importDataset");
    QVERIFY(m_boxes->allAnswered());
    QVERIFY2(m_boxes->seen()[1].text.contains(QStringLiteral("不能为空")),
             qPrintable(m_boxes->seen()[1].text));
    QCOMPARE(saved().back().name, std::string("来自文件"));
}

// "导入" takes one dataset of a whole configuration file, the one the operator chooses,
// or of what is still readable in a broken one.
void WindowToolsTest::oneDataSetImportsFromAWholeConfiguration()
{
    openWindow();
    DataSetManager other;
    other.addDataSet("甲");
    other.addDataSet("乙");
    other.getDataSet(1)->dataSequence = kGrip;
    other.addDataSet("丙");
    const QString path = m_home->file(QStringLiteral("other_config.json"));
    ConfigManager config;
    QVERIFY(config.saveConfig(path, other));

    m_boxes->chooseFile(path);
    m_boxes->enterText(QStringLiteral("2. 乙 (3个数据)"));
    click("pushButton_importDataset");
    QVERIFY(m_boxes->allAnswered());
    QCOMPARE(m_boxes->lastSeen().kind, QStringLiteral("input"));
    QVERIFY2(m_boxes->lastSeen().text.startsWith(QStringLiteral("配置文件中有3个数据集")),
             qPrintable(m_boxes->lastSeen().text));
    QCOMPARE(saved().back().name, std::string("乙"));
    QCOMPARE(saved().back().dataSequence, kGrip);
    QCOMPARE(saved().size(), size_t(3));

    // Cancelling the choice imports nothing.
    m_boxes->chooseFile(path);
    m_boxes->enterText(QString(), false);
    click("pushButton_importDataset");
    QCOMPARE(saved().size(), size_t(3));

    // Broken in its second dataset: the first is all there is, taken without a choice.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole.left(whole.indexOf("乙")));
    file.close();
    m_boxes->clearSeen();
    m_boxes->chooseFile(path);
    click("pushButton_importDataset");
    QVERIFY(m_boxes->allAnswered());
    QCOMPARE(saved().size(), size_t(4));
    QCOMPARE(saved().back().name, std::string("甲"));
}

QTEST_MAIN(WindowToolsTest)
#include "window_tools_test.moc"
