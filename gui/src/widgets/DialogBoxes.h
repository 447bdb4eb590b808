// DialogBoxes: the window's modal boxes with Chinese button texts.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The window's modal boxes, with Chinese button texts ("确定", "取消"), parented to the
// window. An error box draws its text in the error colour (error_box.qss). GUI thread only.
namespace DialogBoxes {

// Which button Enter presses in a question.
enum class EDefaultAnswer
{
    Ok,
    // For a question whose yes discards or overwrites something.
    Cancel,
};

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void error(QWidget* parent, const QString& title, const QString& text);
// True only when "确定" was clicked; closing the box counts as no.
bool confirm(QWidget* parent, const QString& title, const QString& text,
             EDefaultAnswer defaultAnswer = EDefaultAnswer::Ok);
// A question with the buttons given, left to right: the index of the one clicked, or
// defaultIndex when the box was closed without a click.
int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
           int defaultIndex);
// The index of the item chosen from a drop-down list, or nothing when cancelled.
std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                              const QStringList& items);
// The entered text (perhaps empty), or nothing when cancelled.
std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                               const QString& defaultText);

} // namespace DialogBoxes
