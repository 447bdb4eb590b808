// FramelessResizer: resizing the frameless window by its edges.
#include "FramelessResizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

// The filter is installed on the whole application because child widgets reach the window's edges
// and receive the mouse events there. It is parented to the window, so it is deleted with it.
FramelessResizer::FramelessResizer(QWidget* window) : QObject(window), m_window(window)
{
    // Mouse events of the children too: they cover the window up to its edges.
    qApp->installEventFilter(this);
}

FramelessResizer::~FramelessResizer()
{
    qApp->removeEventFilter(this);
}

// With kBorder 6 on an 800x600 window, (3, 597) gives Left|Bottom and (794, 10) gives Right. A
// point outside the rect, or any point while maximised or full screen, gives no edges.
Qt::Edges FramelessResizer::edgesAt(const QPoint& position) const
{
    Qt::Edges edges;
    if (m_window->isMaximized() || m_window->isFullScreen())
        return edges;
    const QRect area = m_window->rect();
    if (!area.contains(position))
        return edges;
    if (position.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (position.x() >= area.width() - kBorder)
        edges |= Qt::RightEdge;
    if (position.y() < kBorder)
        edges |= Qt::TopEdge;
    if (position.y() >= area.height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

// Each corner pair gets a diagonal shape, and a single edge gets horizontal or vertical.
// m_cursorShown records that one override is pushed, so it is set once, later shapes change it in
// place, and it is restored exactly once when the mouse leaves the edges.
void FramelessResizer::showCursorFor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    // An override, so the children's own cursors (a busy window's) come back afterwards.
    if (shape != Qt::ArrowCursor && !m_cursorShown) {
        QApplication::setOverrideCursor(shape);
        m_cursorShown = true;
    } else if (shape != Qt::ArrowCursor) {
        QApplication::changeOverrideCursor(shape);
    } else if (m_cursorShown) {
        QApplication::restoreOverrideCursor();
        m_cursorShown = false;
    }
}

// Works from the geometry and mouse position saved at the press, not step by step, and clamps each
// dragged edge so the size stays at least the minimum (at least 1x1). Example: left 100, right
// 899, minimum width 640, drag left by +300 gives min(400, 260) = 260, so the width is 640.
QRect FramelessResizer::draggedGeometry(const QPoint& globalPosition) const
{
    const QPoint moved = globalPosition - m_pressGlobal;
    const QSize minimum = m_window->minimumSize().expandedTo(QSize(1, 1));
    QRect geometry = m_pressGeometry;
    if (m_dragEdges & Qt::LeftEdge)
        geometry.setLeft(
            std::min(m_pressGeometry.left() + moved.x(), m_pressGeometry.right() - minimum.width() + 1));
    if (m_dragEdges & Qt::RightEdge)
        geometry.setRight(
            std::max(m_pressGeometry.right() + moved.x(), m_pressGeometry.left() + minimum.width() - 1));
    if (m_dragEdges & Qt::TopEdge)
        geometry.setTop(
            std::min(m_pressGeometry.top() + moved.y(), m_pressGeometry.bottom() - minimum.height() + 1));
    if (m_dragEdges & Qt::BottomEdge)
        geometry.setBottom(
            std::max(m_pressGeometry.bottom() + moved.y(), m_pressGeometry.top() + minimum.height() - 1));
    return geometry;
}

// Only mouse press, move and release on widgets of this window matter. During a manual drag every
// such event is consumed: moves resize and the release ends the drag. A hover with no button only
// updates the cursor and lets the event through. A left press on an edge first asks the platform
// to resize; where it refuses, the press state is saved for the manual drag. In both cases the
// child never sees the press.
bool FramelessResizer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mapped from the global position because the watched widget may be a child with its own
    // coordinates.
    const QPoint position = m_window->mapFromGlobal(mouse->globalPos());

    if (m_dragEdges) {
        if (type == QEvent::MouseMove)
            m_window->setGeometry(draggedGeometry(mouse->globalPos()));
        else if (type == QEvent::MouseButtonRelease)
            m_dragEdges = Qt::Edges();
        return true;
    }
    const Qt::Edges edges = edgesAt(position);
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        showCursorFor(edges);
        return false;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
        return false;
    QWindow* handle = m_window->windowHandle();
    if (handle && handle->startSystemResize(edges))
        return true;
    m_dragEdges = edges;
    m_pressGlobal = mouse->globalPos();
    m_pressGeometry = m_window->geometry();
    return true;
}
