// SnapshotDemo: the program's snapshot mode, which saves a picture of the window and quits.
#include "SnapshotDemo.h"

#include "hardware/ZtRobotHardwareInterface.h"
#include "window/FingerConfigWidget.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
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
    return file.isEmpty() ? nullptr : new SnapshotDemo(window, file);
}

SnapshotDemo::SnapshotDemo(FingerConfigWidget& window, const QString& file)
    : QObject(&window), m_window(window), m_file(file)
{
    // The library's ready report (its state 2) reaches the window as systemReady. Queued,
    // and then one more turn of the event loop, so the updates the window posts for the
    // same report (status line, box) are on screen first.
    connect(
        window.hardware(), &ZtRobotHardwareInterface::systemReady, this,
        [this] { QTimer::singleShot(0, this, &SnapshotDemo::take); }, Qt::QueuedConnection);
    QTimer::singleShot(kDeadlineMs, this, &SnapshotDemo::take);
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
