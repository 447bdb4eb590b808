// StyleSheets: loading the window's .qss files and switching their states.
#include "StyleSheets.h"

#include <QFile>
#include <QStyle>
#include <QVariant>
#include <QWidget>

// The window's pictures and sheets are built into this static library, whose resources the
// program registers by hand.
static void registerWindowResources()
{
    Q_INIT_RESOURCE(window);
}

namespace StyleSheets {

QString load(const char* name)
{
    registerWindowResources();
    QFile file(QStringLiteral(":/window/%1.qss").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

void setState(QWidget* widget, const char* property, const char* value)
{
    if (widget->property(property).toString() == QLatin1String(value))
        return;
    widget->setProperty(property, QString::fromLatin1(value));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace StyleSheets
