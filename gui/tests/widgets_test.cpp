// The clickable slider, the custom title bar and the theme loading, as real widgets.
#include "BoxAnswerer.h"
#include "app/ApplicationStartup.h"
#include "widgets/ClickableSlider.h"
#include "window/CustomTitleBar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>
#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotTestSupport/TestSupport.h>

namespace {

// Rebuilds the style option the slider is painted with, so that the style reports the handle and
// groove rectangles where they are actually drawn. Setting upsideDown for a vertical slider puts
// its minimum at the bottom.
QRect sliderPart(ClickableSlider& slider, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.upsideDown = slider.orientation() == Qt::Vertical;
    if (slider.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, part, &slider);
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons, QPoint global)
{
    // Sends the event directly with a chosen global position and set of held buttons, which a drag
    // needs.
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A frameless top-level window carrying a title bar, as the main window does.
struct FramelessWindow
{
    // The window is frameless, so the title bar is all there is to move or maximize it by.
    QWidget window{nullptr, Qt::FramelessWindowHint};
    CustomTitleBar* bar = nullptr;
    // Shows the window at 400x300 with its top-left at (100, 80). The drag test waits for that
    // exact position.
    FramelessWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        bar = new CustomTitleBar(&window);
        layout->addWidget(bar);
        layout->addStretch();
        window.resize(400, 300);
        window.move(100, 80);
        window.show();
    }
};

} // namespace

class WidgetsTest : public QObject
{
    Q_OBJECT

  private slots:
    void sliderJumpsToClickedValue_data();
    void sliderJumpsToClickedValue();
    void titleBarDoubleClickTogglesMaximizedAndGlyph();
    void titleBarDragFollowsLeftButtonOnly_data();
    void titleBarDragFollowsLeftButtonOnly();
    void titleBarButtonsActOnWindow();
    void themeSource_data();
    void themeSource();
    void qtOwnTextsAreChinese();
};

void WidgetsTest::sliderJumpsToClickedValue_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<double>("fraction"); // along the groove; < 0 means on the handle
    QTest::addColumn<int>("expected");
    // Range 0..180, value 90 before the click; a vertical slider has its minimum at the
    // bottom, so the handle lands under the cursor there too.
    QTest::newRow("horizontal, right of handle") << Qt::Horizontal << 0.9 << 162;
    QTest::newRow("horizontal, left of handle") << Qt::Horizontal << 0.1 << 18;
    QTest::newRow("horizontal, on handle") << Qt::Horizontal << -1.0 << 90;
    QTest::newRow("vertical, below handle") << Qt::Vertical << 0.8 << 36;
    QTest::newRow("vertical, above handle") << Qt::Vertical << 0.2 << 144;
    QTest::newRow("vertical, on handle") << Qt::Vertical << -1.0 << 90;
}

void WidgetsTest::sliderJumpsToClickedValue()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(double, fraction);
    QFETCH(int, expected);

    ClickableSlider slider(orientation);
    slider.setRange(0, 180);
    // A page step of 1 means a plain page step would move only from 90 to 89 or 91. That fails
    // every off-handle row, whose expected values lie well beyond the tolerance of 12.
    slider.setPageStep(1);
    slider.setValue(90);
    slider.resize(orientation == Qt::Horizontal ? QSize(400, 30) : QSize(30, 400));
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    // Records each valueChanged emission so the test can count them.
    QSignalSpy changes(&slider, &QSlider::valueChanged);

    QPoint click;
    if (fraction < 0) {
        click = sliderPart(slider, QStyle::SC_SliderHandle).center();
    } else {
        const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
        click = orientation == Qt::Horizontal
                    ? QPoint(groove.left() + int(fraction * groove.width()), groove.center().y())
                    : QPoint(groove.center().x(), groove.top() + int(fraction * groove.height()));
    }
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, click);
    // One step straight to the value under the cursor (the groove ends hold the handle's
    // half width, hence the tolerance), not a page step.
    QVERIFY2(qAbs(slider.value() - expected) <= 12, qPrintable(QString::number(slider.value())));
    // A jump must emit exactly one change. A click on the handle keeps the value at 90 and must
    // emit none.
    QCOMPARE(changes.count(), slider.value() == 90 ? 0 : 1);
    if (fraction < 0)
        QCOMPARE(slider.value(), 90);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, click);

    // Other buttons never jump.
    slider.setValue(90);
    QTest::mousePress(&slider, Qt::RightButton, Qt::NoModifier, click);
    QTest::mouseRelease(&slider, Qt::RightButton, Qt::NoModifier, click);
    QCOMPARE(slider.value(), 90);
}

void WidgetsTest::titleBarDoubleClickTogglesMaximizedAndGlyph()
{
    FramelessWindow frame;
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    QCOMPARE(frame.bar->maximizeButton()->text(), QStringLiteral("□"));
    QCOMPARE(frame.bar->height(), 32);
    // ZTROBOT_VERSION is joined to the literal text when the code is compiled.
    QCOMPARE(frame.bar->titleLabel()->text(), QStringLiteral("rozevaved v" ZTROBOT_VERSION));
    QVERIFY2(frame.bar->titleLabel()->toolTip().startsWith(QStringLiteral("ZtRobotHandControl ")),
             qPrintable(frame.bar->titleLabel()->toolTip()));
    QVERIFY(frame.bar->titleLabel()->toolTip().contains(QStringLiteral("ZtRobotMovement " ZTROBOT_VERSION)));

    const QPoint inside(60, 10);
    QTest::mouseDClick(frame.bar, Qt::LeftButton, Qt::NoModifier, inside);
    QVERIFY(frame.window.isMaximized());
    QCOMPARE(frame.bar->maximizeButton()->text(), QStringLiteral("❐"));

    QTest::mouseDClick(frame.bar, Qt::LeftButton, Qt::NoModifier, inside);
    QVERIFY(!frame.window.isMaximized());
    QCOMPARE(frame.bar->maximizeButton()->text(), QStringLiteral("□"));

    // A double click with the right button must leave the window as it was.
    QTest::mouseDClick(frame.bar, Qt::RightButton, Qt::NoModifier, inside);
    QVERIFY(!frame.window.isMaximized());
}

void WidgetsTest::titleBarDragFollowsLeftButtonOnly_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left button drags") << int(Qt::LeftButton) << true;
    QTest::newRow("right button does not") << int(Qt::RightButton) << false;
}

void WidgetsTest::titleBarDragFollowsLeftButtonOnly()
{
    QFETCH(int, buttonValue);
    QFETCH(bool, moves);
    // The button comes back from its int table column as a Qt::MouseButton.
    const auto button = static_cast<Qt::MouseButton>(buttonValue);

    FramelessWindow frame;
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    // Waits until the position set at construction has taken effect on the shown window.
    QTRY_COMPARE(frame.window.frameGeometry().topLeft(), QPoint(100, 80));
    const QPoint start = frame.window.frameGeometry().topLeft();

    const QPoint local(50, 12);
    const QPoint global = frame.bar->mapToGlobal(local);
    // Moves 37 pixels right and 21 up. With the left button held, the top-left should go from
    // (100, 80) to (137, 59).
    const QPoint delta(37, -21);
    sendMouse(frame.bar, QEvent::MouseButtonPress, local, button, button, global);
    // The move names no changed button and lists the pressed one as held, as a real drag does.
    sendMouse(frame.bar, QEvent::MouseMove, local + delta, Qt::NoButton, button, global + delta);
    const QPoint expected = moves ? start + delta : start;
    QTRY_COMPARE(frame.window.frameGeometry().topLeft(), expected);
    // The release comes after the check, so the position is tested while the button is still down.
    sendMouse(frame.bar, QEvent::MouseButtonRelease, local + delta, button, Qt::NoButton, global + delta);
}

void WidgetsTest::titleBarButtonsActOnWindow()
{
    FramelessWindow frame;
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));

    QTest::mouseClick(frame.bar->maximizeButton(), Qt::LeftButton);
    QVERIFY(frame.window.isMaximized());
    QCOMPARE(frame.bar->maximizeButton()->text(), QStringLiteral("❐"));
    QTest::mouseClick(frame.bar->maximizeButton(), Qt::LeftButton);
    QVERIFY(!frame.window.isMaximized());

    QTest::mouseClick(frame.bar->minimizeButton(), Qt::LeftButton);
    QVERIFY(frame.window.isMinimized());
    // Restores the window before the close button is tried.
    frame.window.showNormal();

    QTest::mouseClick(frame.bar->closeButton(), Qt::LeftButton);
    // Closing must leave the window hidden.
    QVERIFY(!frame.window.isVisible());
}

void WidgetsTest::themeSource_data()
{
    QTest::addColumn<QString>("resource");    // path tried first
    QTest::addColumn<bool>("fallbackExists"); // styles/dark_cyber_theme.qss in the working folder
    QTest::addColumn<QString>("expected");    // resulting style sheet, or "unchanged"

    const QString embedded = QStringLiteral(":/styles/dark_cyber_theme.qss");
    QTest::newRow("embedded resource wins") << embedded << true << QStringLiteral("embedded");
    QTest::newRow("working-folder file without resource")
        << QStringLiteral(":/styles/missing.qss") << true << QStringLiteral("QLabel { color: #123456; }");
    QTest::newRow("neither: stays unstyled")
        << QStringLiteral(":/styles/missing.qss") << false << QStringLiteral("unchanged");
}

void WidgetsTest::themeSource()
{
    QFETCH(QString, resource);
    QFETCH(bool, fallbackExists);
    QFETCH(QString, expected);

    // Works in a temporary folder so that the relative fallback path styles/dark_cyber_theme.qss
    // resolves there. The previous folder is restored right after applyTheme.
    ZtRobotTestSupport::CZtTempDir workDir("ztrobot-theme");
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QString::fromStdString(workDir.Path())));
    if (fallbackExists) {
        QVERIFY(QDir().mkpath(QStringLiteral("styles")));
        QFile file(QStringLiteral("styles/dark_cyber_theme.qss"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QLabel { color: #123456; }");
    }
    // Puts a marker sheet in place so that "left unchanged" can be told apart from "cleared".
    qApp->setStyleSheet(QStringLiteral("/* before */"));
    const bool applied = ApplicationStartup::applyTheme(*qApp, resource);
    QDir::setCurrent(previousDir);

    if (expected == QLatin1String("unchanged")) {
        QVERIFY(!applied);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("/* before */"));
    } else if (expected == QLatin1String("embedded")) {
        QVERIFY(applied);
        // Recognises the embedded sheet by two strings it contains, rather than comparing it
        // whole.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#00cc55")));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QGroupBox#groupBox_hardware")));
    } else {
        QVERIFY(applied);
        QCOMPARE(qApp->styleSheet(), expected);
    }
    // Clears the sheet for the whole application, so no later test inherits it.
    qApp->setStyleSheet(QString());
}

// Qt's own buttons and menus speak the operator's language where the system's Qt
// translations are installed (scripts/setup.sh installs them), or beside the program
// (the Windows build ships them there).
void WidgetsTest::qtOwnTextsAreChinese()
{
    QVERIFY2(ApplicationStartup::installQtTranslations(*qApp),
             "Qt's Chinese translations are missing: run scripts/setup.sh (qttranslations5-l10n)");
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Discard);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
}

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
