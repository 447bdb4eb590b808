// ClickableSlider: a slider that jumps to the clicked value.
#include "ClickableSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

ClickableSlider::ClickableSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{}

void ClickableSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->pos())) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            const bool horizontal = orientation() == Qt::Horizontal;
            const int position =
                horizontal ? event->pos().x() - groove.left() : event->pos().y() - groove.top();
            const int span = horizontal ? groove.width() : groove.height();
            // The style's own direction (a vertical slider keeps its minimum at the bottom),
            // so the handle lands under the cursor in both orientations.
            setValue(
                QStyle::sliderValueFromPosition(minimum(), maximum(), position, span, option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}
