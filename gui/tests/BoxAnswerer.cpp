/*
 * Answers modal dialogs for tests, from a first-in, first-out queue of answers, each tagged with
 * the kind of box it is for. A dialog's Show event schedules the answer on a zero timer. answer()
 * first records what the box showed and calls the optional shown hook, then applies the front
 * answer. A missing answer or a kind mismatch rejects the box, counts it as unexpected and leaves
 * the queue as it was.
 */
#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// Installed on the application so the Show events of every dialog pass through this filter.
BoxAnswerer::BoxAnswerer()
{
    QCoreApplication::instance()->installEventFilter(this);
}

BoxAnswerer::~BoxAnswerer()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void BoxAnswerer::clickButton(const QString& buttonText)
{
    m_answers.push_back({QStringLiteral("message"), buttonText, true});
}

void BoxAnswerer::closeBox()
{
    m_answers.push_back({QStringLiteral("message"), QString(), false, true});
}

void BoxAnswerer::enterText(const QString& text, bool accept)
{
    m_answers.push_back({QStringLiteral("input"), text, accept});
}

// An empty path queues a cancel, because accept is false.
void BoxAnswerer::chooseFile(const QString& filePath)
{
    m_answers.push_back({QStringLiteral("file"), filePath, !filePath.isEmpty()});
}

// Only modal dialogs are answered. The QPointer skips a box that was deleted before the timer
// fired. The event itself is always passed on unchanged.
bool BoxAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isModal()) {
            QPointer<QDialog> guarded(dialog);
            // Answer once the box's own event loop runs.
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded)
                    answer(guarded);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void BoxAnswerer::answer(QWidget* widget)
{
    SeenBox box;
    box.title = widget->windowTitle();
    auto* messageBox = qobject_cast<QMessageBox*>(widget);
    auto* inputDialog = qobject_cast<QInputDialog*>(widget);
    auto* fileDialog = qobject_cast<QFileDialog*>(widget);
    if (messageBox) {
        box.kind = QStringLiteral("message");
        box.text = messageBox->text();
        box.icon = messageBox->icon();
        for (QAbstractButton* button : messageBox->buttons())
            box.buttons << button->text();
        if (messageBox->defaultButton())
            box.defaultButton = messageBox->defaultButton()->text();
        // The label name is the one QMessageBox gives its text label. Polishing first makes the
        // colour read here the one the style sheet sets.
        if (auto* label = messageBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            label->ensurePolished();
            box.textColour = label->palette().color(label->foregroundRole());
        }
    } else if (inputDialog) {
        box.kind = QStringLiteral("input");
        box.text = inputDialog->labelText();
        box.buttons << inputDialog->okButtonText() << inputDialog->cancelButtonText();
    } else if (fileDialog) {
        box.kind = QStringLiteral("file");
    } else {
        box.kind = QStringLiteral("other");
    }
    m_seen.push_back(box);
    if (m_onShown)
        m_onShown(widget);

    auto* dialog = qobject_cast<QDialog*>(widget);
    // On a mismatch the front answer is not consumed, so it stays for the next box.
    if (m_answers.empty() || m_answers.front().kind != box.kind) {
        ++m_unexpected;
        dialog->reject();
        return;
    }
    const Answer answer = m_answers.front();
    m_answers.pop_front();

    // A box that is still visible after close() refused to close and is rejected so the test
    // cannot hang.
    if (messageBox && answer.close) {
        // What the operator's close button sends; the box decides what closing means.
        messageBox->close();
        if (messageBox->isVisible()) {
            ++m_unexpected;
            messageBox->reject();
        }
    } else if (messageBox) {
        // Buttons are matched by their exact text. If none matches, the box is rejected and
        // counted.
        for (QAbstractButton* button : messageBox->buttons()) {
            if (button->text() == answer.value) {
                button->click();
                return;
            }
        }
        ++m_unexpected;
        messageBox->reject();
    } else if (inputDialog) {
        // The text is set even when the answer cancels.
        inputDialog->setTextValue(answer.value);
        answer.accept ? inputDialog->accept() : inputDialog->reject();
    } else if (fileDialog) {
        if (!answer.accept) {
            fileDialog->reject();
            return;
        }
        fileDialog->selectFile(answer.value);
        dialog->accept(); // QFileDialog::accept through the public QDialog entry
    }
}
