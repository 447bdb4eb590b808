#pragma once

#include <QPushButton>
#include <QTest>
#include <QWidget>

// The named child of a window under test; a missing one ends the test program, since every
// later step would only fail less clearly.
template <class T> T* requiredChild(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

inline void clickButton(QWidget* window, const char* buttonName)
{
    QTest::mouseClick(requiredChild<QPushButton>(window, buttonName), Qt::LeftButton);
}
