// ClickableSlider: a slider that jumps to the clicked value.
#pragma once

#include <QSlider>

// A slider that jumps straight to the clicked value when the groove beside the handle
// is clicked, instead of stepping by a page, in either orientation. Dragging the handle
// works as usual.
class ClickableSlider : public QSlider
{
    Q_OBJECT

  public:
    ClickableSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
