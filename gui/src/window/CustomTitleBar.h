// CustomTitleBar: the frameless window's own title bar.
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;

// The caption of the frameless main window: title, minimise, maximise and close, and
// dragging or double-click maximising of the window it was built for. GUI thread only.
class CustomTitleBar : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kHeight = 32;

    explicit CustomTitleBar(QWidget* parentWindow);

    // The About text (F1, and the title's tool tip): the program's version, the movement
    // library's it runs with, and Qt's.
    static QString aboutText();

    // Shows "❐" while the window is maximised, "□" otherwise.
    void updateMaximizeButton();

    QPushButton* minimizeButton() const { return m_minimizeButton; }
    QPushButton* maximizeButton() const { return m_maximizeButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_titleLabel; }

  private slots:
    void onMinimizeClicked();
    void onMaximizeClicked();
    void onCloseClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void toggleMaximized();

    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_parentWindow = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
