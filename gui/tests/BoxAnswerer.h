#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// One modal box seen by BoxAnswerer.
struct SeenBox
{
    QString kind; // "message", "input", "file"
    QString title;
    QString text;
    int icon = 0; // QMessageBox::Icon for message boxes
    QStringList buttons;
    QString defaultButton; // message boxes: the button Enter presses
    QColor textColour;     // message boxes: the colour their text is drawn in
};

// Answers the modal boxes the code under test opens, in order, from the test: it watches
// every widget's Show event on the GUI thread and answers on the next turn of the box's
// own event loop. A box with no answer queued is rejected (so a test never hangs) and
// counted as unexpected.
class BoxAnswerer : public QObject
{
    Q_OBJECT

  public:
    BoxAnswerer();
    ~BoxAnswerer() override;

    // Message box: click the button with this text.
    void clickButton(const QString& buttonText);
    // Message box: close it as the window manager's close button does; a box that refuses
    // to close is rejected and counted as unexpected.
    void closeBox();
    // Input dialog: enter the text and accept, or cancel when accept is false.
    void enterText(const QString& text, bool accept = true);
    // File dialog: choose this file, or cancel when it is empty.
    void chooseFile(const QString& filePath);

    const std::deque<SeenBox>& seen() const { return m_seen; }
    SeenBox lastSeen() const { return m_seen.empty() ? SeenBox() : m_seen.back(); }
    int unexpected() const { return m_unexpected; }
    bool allAnswered() const { return m_answers.empty(); }
    void clearSeen() { m_seen.clear(); }
    // Called with each box while it is on screen, right before it is answered (pictures).
    void setOnShown(std::function<void(QWidget* box)> onShown) { m_onShown = std::move(onShown); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Answer
    {
        QString kind;
        QString value;
        bool accept = true;
        bool close = false;
    };
    void answer(QWidget* dialog);

    std::deque<Answer> m_answers;
    std::deque<SeenBox> m_seen;
    int m_unexpected = 0;
    std::function<void(QWidget*)> m_onShown;
};
