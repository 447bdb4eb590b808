// FramelessResizer: resizing the frameless window by its edges.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Lets the operator resize a frameless window by its edges and corners, as a framed one:
// a press within kBorder pixels of an edge asks the platform to resize (Qt's system
// resize); where the platform cannot, the window follows the mouse until the release.
// The cursor shows the resize shape over the edges. GUI thread only.
class FramelessResizer : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kBorder = 6;

    // Watches every mouse event of the window and its children; the window owns this object.
    explicit FramelessResizer(QWidget* window);
    ~FramelessResizer() override;

    // The edges a point in the window's coordinates is on (none inside, or while maximised).
    Qt::Edges edgesAt(const QPoint& position) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCursorFor(Qt::Edges edges);
    QRect draggedGeometry(const QPoint& globalPosition) const;

    QWidget* m_window;
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorShown = false;
};
