// ButtonFactory: the push buttons the panels add beyond their forms, named and explained.
#pragma once

#include <QPushButton>
#include <QString>

namespace ButtonFactory {

// A button with its object name (the tests find it by that) and its tool tip.
inline QPushButton* make(QWidget* parent, const char* objectName, const QString& text, const QString& toolTip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(toolTip);
    return button;
}

} // namespace ButtonFactory
