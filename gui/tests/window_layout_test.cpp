// The window's fit and look on the screens operators have: every control within reach on a
// 1366x768 and a 1280x720 screen (the content scrolls where the screen is too small), resizing by the edges
// of the frameless window, a pose list that scrolls, drop-downs that show their items, disabled buttons that
// look disabled and boxes that paint their whole background. Real widgets with the program's theme on the
// offscreen platform; the movement library runs but finds no controller.
//
// The test command runs it twice: as it is and at 200 % (QT_SCALE_FACTOR=2).
// With ZTROBOT_WINDOW_PICTURES naming a folder, the window is also saved there as it looks
// at 1366x768 (for the documentation).
#include "BoxAnswerer.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "app/ApplicationStartup.h"
#include "widgets/DialogBoxes.h"
#include "window/CustomTitleBar.h"
#include "window/FingerConfigWidget.h"
#include "window/FramelessResizer.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// What a taskbar takes from the screen's height.
constexpr int kTaskbarHeight = 40;
const char* const kPicturesVariable = "ZTROBOT_WINDOW_PICTURES";

void writePoses(const QString& path, int count)
{
    DataSetManager manager;
    manager.addDataSet("四十");
    for (int i = 0; i < count; ++i)
        manager.getDataSet(0)->addData(FingerData(i, 10, 20, 30, 40, 50, 60, 100 + i));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    ConfigManager config;
    QVERIFY2(config.saveConfig(path, manager), qPrintable(config.lastError()));
}

// True when the widget is shown and none of it lies outside the window or scrolled away.
bool wholeOnScreen(QWidget* window, QWidget* widget, QString* why)
{
    if (!widget->isVisibleTo(window)) {
        *why = QStringLiteral("%1 is hidden").arg(widget->objectName());
        return false;
    }
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(area)) {
        *why = QStringLiteral("%1 at (%2,%3 %4x%5) is outside the window")
                   .arg(widget->objectName())
                   .arg(area.x())
                   .arg(area.y())
                   .arg(area.width())
                   .arg(area.height());
        return false;
    }
    for (QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget()) {
        const QRect parentArea(parent->mapTo(window, QPoint(0, 0)), parent->size());
        if (!parentArea.contains(area)) {
            *why = QStringLiteral("%1 is cut off by %2").arg(widget->objectName(), parent->objectName());
            return false;
        }
    }
    return true;
}

} // namespace

class WindowLayoutTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyControlShowsOnCommonScreens_data();
    void everyControlShowsOnCommonScreens();
    void windowFitsCommonScreensAtItsScale_data();
    void windowFitsCommonScreensAtItsScale();
    void defaultButtonOfABoxIsMarked();
    void hardwareRowStaysPutWhenTheStatusChanges();
    void edgesResizeTheFramelessWindow_data();
    void edgesResizeTheFramelessWindow();
    void poseListScrollsThroughFortyPoses();
    void dropDownsShowTheirItems();
    void disabledButtonsLookDisabled();
    void boxesPaintTheirWholeBackground();

  private:
    // Opens the window as it opens on a screen with this free area.
    void openWindow(const QSize& available);
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }

    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
    std::unique_ptr<FingerConfigWidget> m_window;
};

void WindowLayoutTest::initTestCase()
{
    QVERIFY(writeLoopbackProfile(unusedLoopbackPort()));
    // The program's own theme: sizes and margins come from it.
    QVERIFY(ApplicationStartup::applyTheme(*qApp));
}

void WindowLayoutTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
}

void WindowLayoutTest::cleanup()
{
    m_window.reset();
    QCOMPARE(m_boxes->unexpected(), 0);
    m_boxes.reset();
    m_home.reset();
}

void WindowLayoutTest::openWindow(const QSize& available)
{
    m_window = std::make_unique<FingerConfigWidget>();
    const QSize size = m_window->initialSize(available);
    QVERIFY(size.width() <= available.width() && size.height() <= available.height());
    m_window->resize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), size);
}

void WindowLayoutTest::everyControlShowsOnCommonScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void WindowLayoutTest::everyControlShowsOnCommonScreens()
{
    QFETCH(QSize, screen);
    writePoses(m_home->configPath(), 3);
    openWindow(QSize(screen.width(), screen.height() - kTaskbarHeight));

    auto* scroll = child<QScrollArea>("scrollArea_content");
    QStringList problems;
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QSpinBox*>(widget) || qobject_cast<QSlider*>(widget) ||
                             qobject_cast<QListWidget*>(widget) || widget->objectName().startsWith("label_");
        // Hidden by design: the disconnect button (the connect button toggles), the running
        // request's mark (none runs) and the read-only mark (a first copy).
        if (!control || widget->objectName().isEmpty() ||
            QStringList{"pushButton_disconnectHardware", "label_pendingRequest", "label_readOnly"}.contains(
                widget->objectName()))
            continue;
        // What the screen cannot hold at once, the content scrolls to.
        scroll->ensureWidgetVisible(widget, 0, 0);
        QString why;
        if (!wholeOnScreen(m_window.get(), widget, &why))
            problems << why;
    }
    QVERIFY(scroll->horizontalScrollBar()->maximum() == 0);
    // The hand's actions are in reach as the window opens, without scrolling.
    scroll->verticalScrollBar()->setValue(0);
    for (const char* name :
         {"pushButton_testPosition", "pushButton_sendToHardware", "pushButton_verifyPreset",
          "pushButton_clearPreset", "pushButton_loadConfig", "pushButton_saveConfig"}) {
        QString why;
        QVERIFY2(wholeOnScreen(m_window.get(), child<QWidget>(name), &why), qPrintable(why));
    }
    // The caption and the status line stay in view.
    QString why;
    QVERIFY2(wholeOnScreen(m_window.get(), m_window->titleBar(), &why), qPrintable(why));
    QVERIFY2(wholeOnScreen(m_window.get(), m_window->statusBar(), &why), qPrintable(why));
    const QString pictures = qEnvironmentVariable(kPicturesVariable);
    if (!pictures.isEmpty()) {
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(m_window->grab().save(QDir(pictures).filePath(
            QStringLiteral("window-%1.png").arg(QLatin1String(QTest::currentDataTag())))));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void WindowLayoutTest::windowFitsCommonScreensAtItsScale_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void WindowLayoutTest::windowFitsCommonScreensAtItsScale()
{
    QFETCH(QSize, screen);
    writePoses(m_home->configPath(), 3);
    // The screen's free area in the window's units: at 200 % half the pixels each way.
    const qreal scale = qApp->devicePixelRatio();
    const QSize available(qFloor(screen.width() / scale), qFloor((screen.height() - kTaskbarHeight) / scale));
    m_window = std::make_unique<FingerConfigWidget>();
    const QSize size = m_window->initialSize(available);
    QVERIFY2(size.width() <= available.width() && size.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(available.width())
                            .arg(available.height())));
    const QSize least = FingerConfigWidget::minimumFor(available);
    QVERIFY(least.width() <= available.width() && least.height() <= available.height());
    m_window->setMinimumSize(least);
    m_window->resize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), size);

    // The frame in view; every hand action reached by scrolling the content.
    QString why;
    QVERIFY2(wholeOnScreen(m_window.get(), m_window->titleBar(), &why), qPrintable(why));
    QVERIFY2(wholeOnScreen(m_window.get(), m_window->statusBar(), &why), qPrintable(why));
    auto* scroll = child<QScrollArea>("scrollArea_content");
    for (const char* name :
         {"pushButton_connectHardware", "pushButton_testPosition", "pushButton_sendToHardware",
          "pushButton_verifyPreset", "pushButton_clearPreset", "pushButton_saveConfig"}) {
        scroll->ensureWidgetVisible(child<QWidget>(name), 0, 0);
        QVERIFY2(wholeOnScreen(m_window.get(), child<QWidget>(name), &why), qPrintable(why));
    }
}

void WindowLayoutTest::defaultButtonOfABoxIsMarked()
{
    // The frame's colour of each button, half-way down its left edge, while the box shows.
    QColor marked;
    QColor plain;
    m_boxes->setOnShown([&marked, &plain](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            const QImage picture = button->grab().toImage();
            (button->isDefault() ? marked : plain) = picture.pixelColor(0, picture.height() / 2);
        }
    });
    m_boxes->clickButton(QStringLiteral("保持启用"));
    DialogBoxes::choose(nullptr, QStringLiteral("关闭前禁用手部"), QStringLiteral("禁用吗？"),
                        {QStringLiteral("禁用"), QStringLiteral("保持启用")}, 0);
    m_boxes->setOnShown(nullptr);
    QCOMPARE(m_boxes->lastSeen().defaultButton, QStringLiteral("禁用"));
    // Amber against the theme's green.
    QVERIFY2(marked.red() > 200 && marked.green() > 150 && marked.blue() < 120, qPrintable(marked.name()));
    QVERIFY2(plain.red() < 100, qPrintable(plain.name()));
}

void WindowLayoutTest::hardwareRowStaysPutWhenTheStatusChanges()
{
    openWindow(QSize(1366, 768 - kTaskbarHeight));
    auto* status = child<QLabel>("label_statusValue");
    auto* chooser = child<QComboBox>("comboBox_handType");
    const QString shown = status->text();
    const int chooserAt = chooser->mapTo(m_window.get(), QPoint(0, 0)).x();
    for (const QString& text :
         {QStringLiteral("已连接 - 右手"), QStringLiteral("连接中断 - 左手"),
          QStringLiteral("无应答 12 s - 右手"), QStringLiteral("未连接 - 左手不可用")}) {
        status->setText(text);
        // The layouts' requests are posted events: handled here, in full, before the check.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(chooser->mapTo(m_window.get(), QPoint(0, 0)).x(), chooserAt);
        // The whole text is seen.
        QVERIFY2(status->width() >= status->sizeHint().width(), qPrintable(text));
    }
    status->setText(shown);
}

void WindowLayoutTest::edgesResizeTheFramelessWindow_data()
{
    QTest::addColumn<QPoint>("grab"); // from the window's bottom-right corner
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QSize>("growth");
    QTest::newRow("right edge") << QPoint(-2, -300) << QPoint(60, 40) << QSize(60, 0);
    QTest::newRow("bottom edge") << QPoint(-300, -2) << QPoint(40, 50) << QSize(0, 50);
    QTest::newRow("corner") << QPoint(-2, -2) << QPoint(30, 20) << QSize(30, 20);
    // Not below the least size, however far it is dragged.
    QTest::newRow("held at the minimum") << QPoint(-2, -2) << QPoint(-2000, -2000) << QSize(-60, -100);
}

void WindowLayoutTest::edgesResizeTheFramelessWindow()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, move);
    QFETCH(QSize, growth);
    // The least size the window takes on this screen (at 200 % the test screen is small).
    const QSize least =
        FingerConfigWidget::minimumFor(QGuiApplication::primaryScreen()->availableGeometry().size());
    const QSize start(least.width() + 60, least.height() + 100);
    openWindow(start);
    const QPoint from = QPoint(start.width(), start.height()) + grab;
    QWidget* under = m_window->childAt(from);
    QWidget* target = under ? under : m_window.get();
    const QPoint local = target->mapFrom(m_window.get(), from);

    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
    QMouseEvent drag(QEvent::MouseMove, local + move, target->mapToGlobal(local + move), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drag);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local + move);
    QTRY_COMPARE(m_window->size(), start + growth);
}

void WindowLayoutTest::poseListScrollsThroughFortyPoses()
{
    writePoses(m_home->configPath(), FingerConfigWidget::kMaxPoses);
    openWindow(QSize(1366, 768 - kTaskbarHeight));
    auto* list = child<QListWidget>("listWidget_dataSequence");
    QCOMPARE(list->count(), FingerConfigWidget::kMaxPoses);
    QScrollBar* bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(bar->isVisible());
    // The bar lies inside the list, where it can be seen and used.
    const QRect barArea(bar->mapTo(list, QPoint(0, 0)), bar->size());
    QVERIFY2(list->rect().contains(barArea), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(barArea.x())
                                                            .arg(barArea.y())
                                                            .arg(barArea.width())
                                                            .arg(barArea.height())));
    QVERIFY(barArea.width() > 0 && barArea.height() > 0);
    list->setCurrentRow(FingerConfigWidget::kMaxPoses - 1);
    QVERIFY(bar->value() > 0);
}

void WindowLayoutTest::dropDownsShowTheirItems()
{
    writePoses(m_home->configPath(), 1);
    openWindow(QSize(1366, 768 - kTaskbarHeight));
    for (const char* name : {"comboBox_handType", "comboBox_dataset"}) {
        auto* combo = child<QComboBox>(name);
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        for (int row = 0; row < combo->count(); ++row) {
            // Each item has a whole line of its own, and the list is as wide as its text.
            const QRect item = view->visualRect(view->model()->index(row, 0));
            QVERIFY2(item.top() >= 0 && item.bottom() <= view->viewport()->height(), name);
            QVERIFY2(item.height() >= view->fontMetrics().height(), name);
            QVERIFY2(view->viewport()->width() >= view->fontMetrics().horizontalAdvance(combo->itemText(row)),
                     name);
        }
        combo->hidePopup();
    }
}

void WindowLayoutTest::disabledButtonsLookDisabled()
{
    openWindow(QSize(1366, 768 - kTaskbarHeight));
    // No controller: the connect button is disabled, and must not look like it can be clicked.
    for (const char* name : {"pushButton_connectHardware", "pushButton_testPosition"}) {
        auto* button = child<QPushButton>(name);
        QVERIFY(!button->isEnabled());
        const QImage disabled = button->grab().toImage();
        button->setEnabled(true);
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        QVERIFY2(disabled != enabled, name);
    }
}

void WindowLayoutTest::boxesPaintTheirWholeBackground()
{
    openWindow(QSize(1366, 768 - kTaskbarHeight));
    QImage picture;
    // Looked at while it is open, then answered.
    QTimer::singleShot(0, this, [&picture] {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(topLevel); box && box->isVisible())
                picture = box->grab().toImage();
        }
    });
    m_boxes->clickButton(QStringLiteral("确定"));
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onSendToHardwareClicked"));
    QVERIFY(!picture.isNull());
    // Every pixel of the box is its own: opaque, nothing of the window below.
    for (const QPoint& at : {QPoint(picture.width() / 2, picture.height() / 2), QPoint(2, 2),
                             QPoint(picture.width() - 3, picture.height() - 3)})
        QCOMPARE(qAlpha(picture.pixel(at)), 255);
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
