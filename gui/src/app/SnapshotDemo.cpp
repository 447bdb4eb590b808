// SnapshotDemo: the program's snapshot mode, which saves a picture of the window (the program stays open).
#include "SnapshotDemo.h"

#include "hardware/ZtRobotHardwareInterface.h"
#include "window/FingerConfigWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

QPixmap SnapshotDemo::render(QWidget& window)
{
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel == &window || !topLevel->isVisible() || topLevel->parentWidget() != &window)
            continue;
        // A top-level box paints no background of its own into a grab: the platform does.
        const QRect area(topLevel->geometry().topLeft() - window.geometry().topLeft(), topLevel->size());
        painter.fillRect(area, topLevel->palette().window());
        painter.drawPixmap(area.topLeft(), topLevel->grab());
        painter.setPen(QColor(70, 130, 180));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    return picture;
}

SnapshotDemo* SnapshotDemo::startIfAsked(FingerConfigWidget& window)
{
    const QString file = qEnvironmentVariable(kVariable);
    return file.isEmpty() ? nullptr : new SnapshotDemo(window, file, qEnvironmentVariable(kSendVariable));
}

SnapshotDemo::SnapshotDemo(FingerConfigWidget& window, const QString& file, const QString& sendDataSet)
    : QObject(&window), m_window(window), m_file(file), m_sendDataSet(sendDataSet)
{
    // The library's ready report (its state 2) reaches the window as systemReady. Queued,
    // and then one more turn of the event loop, so the updates the window posts for the
    // same report (status line, box) are on screen first.
    if (m_sendDataSet.isEmpty()) {
        connect(
            window.hardware(), &ZtRobotHardwareInterface::systemReady, this,
            [this] { QTimer::singleShot(0, this, &SnapshotDemo::take); }, Qt::QueuedConnection);
        QTimer::singleShot(kDeadlineMs, this, &SnapshotDemo::take);
        return;
    }
    // The window lets the hand be connected once the devices are read after the ready report.
    connect(
        window.hardware(), &ZtRobotHardwareInterface::systemReady, this,
        [this] { QTimer::singleShot(0, this, &SnapshotDemo::startSending); }, Qt::QueuedConnection);
    connect(window.hardware(), &ZtRobotHardwareInterface::requestFinished, this,
            &SnapshotDemo::onRequestFinished, Qt::QueuedConnection);
    qApp->installEventFilter(this);
    QTimer::singleShot(kSendDeadlineMs, this, [this] {
        if (!m_taken)
            say(QStringLiteral("demo: not finished in time"));
        take();
    });
}

bool SnapshotDemo::eventFilter(QObject* watched, QEvent* event)
{
    // A button the demo waits for became usable (the window disables its buttons while a
    // request runs).
    if (event->type() == QEvent::EnabledChange && !m_pendingClick.isEmpty() &&
        watched->objectName() == m_pendingClick) {
        QTimer::singleShot(0, this, [this] { clickWhenEnabled(m_pendingClick); });
    }
    // Every box the window opens is answered once it is on screen (a box runs its own loop).
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QPointer<QMessageBox> shown(box);
            QTimer::singleShot(0, this, [this, shown] {
                if (shown)
                    answer(shown);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void SnapshotDemo::answer(QMessageBox* box)
{
    say(QStringLiteral("demo: box \"%1\": %2").arg(box->windowTitle(), box->text()));
    // The send's result is what the picture shows: the box after the send's question (it
    // may open before the request's end reaches the demo).
    if (m_step == Step::Sent || (m_step == Step::Sending && ++m_sendBoxes >= 2))
        take();
    for (QAbstractButton* button : box->buttons()) {
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
            button->click();
            return;
        }
    }
    box->accept();
}

void SnapshotDemo::startSending()
{
    if (m_step != Step::WaitingForController)
        return;
    auto* dataSets = m_window.findChild<QComboBox*>(QStringLiteral("comboBox_dataset"));
    const int index = dataSets ? dataSets->findText(m_sendDataSet) : -1;
    if (index < 0) {
        say(QStringLiteral("demo: there is no dataset named \"%1\" in the data file").arg(m_sendDataSet));
        take();
        return;
    }
    dataSets->setCurrentIndex(index);
    m_step = Step::Connecting;
    say(QStringLiteral("demo: connecting"));
    clickWhenEnabled(QStringLiteral("pushButton_connectHardware"));
}

void SnapshotDemo::onRequestFinished(EZtHandRequestKind kind, bool ok, const QString& error)
{
    if (m_step == Step::Connecting && kind == EZtHandRequestKind::Connect) {
        if (!ok) {
            say(QStringLiteral("demo: the hand did not connect: %1").arg(error));
            take();
            return;
        }
        m_step = Step::Sending;
        say(QStringLiteral("demo: connected; sending \"%1\"").arg(m_sendDataSet));
        // After the connect's own box has been answered.
        QTimer::singleShot(0, this,
                           [this] { clickWhenEnabled(QStringLiteral("pushButton_sendToHardware")); });
    } else if (m_step == Step::Sending && kind == EZtHandRequestKind::Send) {
        m_step = Step::Sent;
        say(ok ? QStringLiteral("demo: sent") : QStringLiteral("demo: the send failed: %1").arg(error));
    }
}

void SnapshotDemo::clickWhenEnabled(const QString& name)
{
    auto* button = m_window.findChild<QPushButton*>(name);
    if (button == nullptr) {
        say(QStringLiteral("demo: the window has no button %1").arg(name));
        take();
        return;
    }
    if (!button->isEnabled()) {
        m_pendingClick = name;
        return;
    }
    m_pendingClick.clear();
    // A hand enabled before the program started shows connected: it is not disconnected.
    if (m_step == Step::Connecting && button->property("connected").toString() == QLatin1String("true")) {
        m_step = Step::Sending;
        say(QStringLiteral("demo: the hand is connected already; sending \"%1\"").arg(m_sendDataSet));
        QTimer::singleShot(0, this,
                           [this] { clickWhenEnabled(QStringLiteral("pushButton_sendToHardware")); });
        return;
    }
    button->click();
}

void SnapshotDemo::say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Written through a temporary file, so a script waiting for the picture never reads half of it.
void SnapshotDemo::take()
{
    if (m_taken)
        return;
    m_taken = true;
    const QStringList screen = qEnvironmentVariable(kScreenVariable).split(QLatin1Char('x'));
    if (screen.size() == 2 && screen[0].toInt() > 0 && screen[1].toInt() > kTaskbarHeight) {
        m_window.resize(m_window.initialSize(QSize(screen[0].toInt(), screen[1].toInt() - kTaskbarHeight)));
        QCoreApplication::processEvents();
    }
    QSaveFile out(m_file);
    if (out.open(QIODevice::WriteOnly) && render(m_window).save(&out, "PNG") && out.commit())
        std::printf("Window rendered to %s\n", qPrintable(m_file));
    else
        std::printf(
            "Could not write the window picture to %s (%s): check that its folder exists and is writable\n",
            qPrintable(m_file), qPrintable(out.errorString()));
    std::fflush(stdout);
}
