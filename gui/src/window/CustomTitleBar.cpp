// CustomTitleBar: the frameless window's own title bar.
#include "CustomTitleBar.h"

#include "widgets/DialogBoxes.h"

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace {

// The two glyphs the maximise button switches between; updateMaximizeButton picks one from the
// window's current state.
const QString kMaximizeGlyph = QStringLiteral("\u25A1");
const QString kRestoreGlyph = QStringLiteral("\u2750");

// Shared by the minimise and maximise buttons; it matches the close button's sheet except for the
// hover and pressed backgrounds, which are red only on close.
const char* const kWindowButtonStyle =
    "QPushButton {"
    "    background: transparent; border: none; color: white;"
    "    font-size: 15px; font-weight: bold; padding: 0px; border-radius: 0px;"
    "    min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px;"
    "}"
    "QPushButton:hover { background: rgba(255, 255, 255, 0.1); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 0.2); }";

const char* const kCloseButtonStyle =
    "QPushButton {"
    "    background: transparent; border: none; color: white;"
    "    font-size: 15px; font-weight: bold; padding: 0px; border-radius: 0px;"
    "    min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px;"
    "}"
    "QPushButton:hover { background: rgba(255, 68, 68, 0.8); }"
    "QPushButton:pressed { background: rgba(255, 68, 68, 1.0); }";

} // namespace

// Lays out icon, title, a stretch and then the three buttons, so the buttons sit at the right
// edge. m_parentWindow is the window that every button, drag and double-click acts on.
CustomTitleBar::CustomTitleBar(QWidget* parentWindow) : QWidget(parentWindow), m_parentWindow(parentWindow)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 5, 0);
    layout->setSpacing(5);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(24, 24);
    m_iconLabel->setScaledContents(true);

    // ZTROBOT_VERSION is joined to the literal at compile time, so it has to expand to a string
    // literal.
    m_titleLabel = new QLabel(QStringLiteral("rozevaved v" ZTROBOT_VERSION), this);
    m_titleLabel->setToolTip(aboutText());
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel {    color: #00ccff;    font-size: 12px;}"));

    m_minimizeButton = new QPushButton(QStringLiteral("\u2212"), this);
    m_maximizeButton = new QPushButton(kMaximizeGlyph, this);
    m_closeButton = new QPushButton(QStringLiteral("\u00D7"), this);
    m_minimizeButton->setStyleSheet(QLatin1String(kWindowButtonStyle));
    m_maximizeButton->setStyleSheet(QLatin1String(kWindowButtonStyle));
    m_closeButton->setStyleSheet(QLatin1String(kCloseButtonStyle));
    for (QPushButton* button : {m_minimizeButton, m_maximizeButton, m_closeButton})
        button->setFixedSize(16, 16);

    layout->addWidget(m_iconLabel);
    layout->addWidget(m_titleLabel);
    // The stretch takes all the spare width, which keeps the button group at the right whatever
    // the window's width.
    layout->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_minimizeButton);
    buttons->addWidget(m_maximizeButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    connect(m_minimizeButton, &QPushButton::clicked, this, &CustomTitleBar::onMinimizeClicked);
    connect(m_maximizeButton, &QPushButton::clicked, this, &CustomTitleBar::onMaximizeClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &CustomTitleBar::onCloseClicked);
    // Sets the glyph at once, in case the window is already maximised when the bar is built.
    updateMaximizeButton();
    setFixedHeight(kHeight);

    // F1 anywhere in the window shows what runs: the program's and the library's versions.
    auto* about = new QShortcut(QKeySequence::HelpContents, parentWindow);
    // The shortcut belongs to the window, so F1 works whichever child has the focus. Using this as
    // the connection's context ends the connection when the title bar is destroyed.
    connect(about, &QShortcut::activated, this,
            [this] { DialogBoxes::information(m_parentWindow, QStringLiteral("关于"), aboutText()); });
}

QString CustomTitleBar::aboutText()
{
    // Three lines: the version set on the application (empty if none was set), the version string
    // the movement library reports, and the Qt version found at run time.
    return QStringLiteral("ZtRobotHandControl %1\nZtRobotMovement %2\nQt %3")
        .arg(QCoreApplication::applicationVersion(), QString::fromUtf8(ZtRobotMovementGetVersion()),
             QString::fromUtf8(qVersion()));
}

void CustomTitleBar::updateMaximizeButton()
{
    // With no parent window this counts as not maximised.
    const bool maximized = m_parentWindow && m_parentWindow->isMaximized();
    m_maximizeButton->setText(maximized ? kRestoreGlyph : kMaximizeGlyph);
}

void CustomTitleBar::toggleMaximized()
{
    if (!m_parentWindow)
        return;
    // Toggles between the two states and then refreshes the glyph at once, without waiting for the
    // window's state-change event.
    if (m_parentWindow->isMaximized())
        m_parentWindow->showNormal();
    else
        m_parentWindow->showMaximized();
    updateMaximizeButton();
}

void CustomTitleBar::onMinimizeClicked()
{
    if (m_parentWindow)
        m_parentWindow->showMinimized();
}

void CustomTitleBar::onMaximizeClicked()
{
    toggleMaximized();
}

void CustomTitleBar::onCloseClicked()
{
    if (m_parentWindow)
        m_parentWindow->close();
}

void CustomTitleBar::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on the bar itself starts a drag; presses on the child buttons go to the
    // buttons.
    if (event->button() != Qt::LeftButton || !m_parentWindow)
        return;
    m_dragging = true;
    // Keeps the cursor on the same point of the window while dragging. For a press at (500,300) on
    // a window framed at (400,250), the offset is (100,50); a move to (620,340) then puts the
    // frame at (520,290).
    m_dragOffset = event->globalPos() - m_parentWindow->frameGeometry().topLeft();
    event->accept();
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click toggles maximising; it does not check m_parentWindow because toggleMaximized
    // checks it.
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

void CustomTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // The window moves only while the left button is still held, and only after a press on the bar
    // has recorded the offset.
    if ((event->buttons() & Qt::LeftButton) && m_dragging && m_parentWindow) {
        m_parentWindow->move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

void CustomTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Fills the whole bar with an almost opaque dark grey (alpha 240 of 255) and no outline.
    painter.setBrush(QColor(26, 26, 26, 240));
    painter.drawRect(rect());
}
