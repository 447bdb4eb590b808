#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>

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

// The colour a widget's text is drawn in, as its style sheet set it.
inline QColor textColour(QWidget* widget)
{
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// How much greener than red the widget's own background is where no text is drawn (a
// strip just inside its left border), as the window paints it: positive for a green look,
// negative for a red one.
inline int greenOverRed(QWidget* widget)
{
    const QImage picture = widget->grab().toImage();
    const int x = std::min(4, picture.width() - 1);
    const QColor colour = picture.pixelColor(x, picture.height() / 2);
    return colour.green() - colour.red();
}
