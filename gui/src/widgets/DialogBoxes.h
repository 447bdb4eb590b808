// DialogBoxes: the window's modal boxes with Chinese button texts.
#pragma once

#include <QString>

class QWidget;

// The window's modal boxes, with Chinese button texts ("确定", "取消"), parented to the
// window. GUI thread only.
namespace DialogBoxes {

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void error(QWidget* parent, const QString& title, const QString& text);
// True only when "确定" was clicked; closing the box counts as no.
bool confirm(QWidget* parent, const QString& title, const QString& text);
// The entered text, or an empty text when cancelled.
QString askText(QWidget* parent, const QString& title, const QString& label, const QString& defaultText);

} // namespace DialogBoxes
