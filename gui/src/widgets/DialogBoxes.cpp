// DialogBoxes: the window's modal boxes with Chinese button texts.
#include "DialogBoxes.h"

#include "StyleSheets.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// These texts are shared by every box in this file.
const QString kOk = QStringLiteral("确定");
const QString kCancel = QStringLiteral("取消");

// A box paints all of its background itself with the theme's opaque window colour: left to
// the platform, the window below (its sliders) can show through the middle of the box.
void paintWholeBackground(QDialog& box)
{
    box.setAutoFillBackground(true);
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // The box has no standard buttons; its single OK button is added with the accept role. Only
    // critical boxes get the "error_box" style sheet, and exec() blocks until the box closes.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    paintWholeBackground(box);
    if (icon == QMessageBox::Critical)
        box.setStyleSheet(StyleSheets::load("error_box"));
    box.addButton(kOk, QMessageBox::AcceptRole);
    box.exec();
}

// What every question asking for an input shares: the background, the texts, the buttons'
// Chinese labels.
void prepareInput(QInputDialog& dialog, const QString& title, const QString& label)
{
    paintWholeBackground(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setOkButtonText(kOk);
    dialog.setCancelButtonText(kCancel);
}

} // namespace

namespace DialogBoxes {

void information(QWidget* parent, const QString& title, const QString& text)
{
    showMessage(parent, QMessageBox::Information, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    showMessage(parent, QMessageBox::Warning, title, text);
}

void error(QWidget* parent, const QString& title, const QString& text)
{
    showMessage(parent, QMessageBox::Critical, title, text);
}

bool confirm(QWidget* parent, const QString& title, const QString& text, EDefaultAnswer defaultAnswer)
{
    // Escape counts as the cancel button, so the function returns true only when OK was clicked.
    // defaultAnswer only picks which button Enter presses.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    paintWholeBackground(box);
    QPushButton* yes = box.addButton(kOk, QMessageBox::YesRole);
    QPushButton* no = box.addButton(kCancel, QMessageBox::NoRole);
    box.setDefaultButton(defaultAnswer == EDefaultAnswer::Cancel ? no : yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
           int defaultIndex)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    paintWholeBackground(box);
    QList<QPushButton*> added;
    for (const QString& button : buttons)
        added << box.addButton(button, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (defaultIndex >= 0 && defaultIndex < added.size())
        box.setDefaultButton(added[defaultIndex]);
    box.exec();
    // The answer is the index of the clicked button in buttons. When no listed button was clicked,
    // defaultIndex comes back as given, even when it is out of range.
    const int clicked = added.indexOf(static_cast<QPushButton*>(box.clickedButton()));
    return clicked >= 0 ? clicked : defaultIndex;
}

std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                              const QStringList& items)
{
    QInputDialog dialog(parent);
    prepareInput(dialog, title, label);
    dialog.setComboBoxItems(items);
    // Because the list cannot be edited, the chosen text is one of the items. indexOf() finds the
    // first equal one, so among duplicate items the first one's index comes back.
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int index = items.indexOf(dialog.textValue());
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                               const QString& defaultText)
{
    QInputDialog dialog(parent);
    prepareInput(dialog, title, label);
    dialog.setTextValue(defaultText);
    // Only cancelling gives nullopt; an accepted empty text comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace DialogBoxes
