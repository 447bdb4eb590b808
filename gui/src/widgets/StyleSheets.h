// StyleSheets: the window's own style sheets, kept as .qss files among its resources.
#pragma once

#include <QString>

class QWidget;

namespace StyleSheets {

// The sheet :/window/<name>.qss; empty when the program was built without it.
QString load(const char* name);
// Sets a style property the widget's sheet selects on, and restyles the widget.
void setState(QWidget* widget, const char* property, const char* value);

} // namespace StyleSheets
