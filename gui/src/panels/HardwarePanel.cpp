// HardwarePanel: status, hand choice, connect and test.
#include "HardwarePanel.h"

#include "hardware/HandSession.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "ui_HardwarePanel.h"
#include "widgets/StyleSheets.h"

#include <algorithm>

namespace {

void showHandState(QLabel* label, const QString& hand, EZtHandState state)
{
    switch (state) {
    case EZtHandState::Enabled:
        StyleSheets::setState(label, "handState", "enabled");
        label->setText(QStringLiteral("%1: 已启用").arg(hand));
        break;
    case EZtHandState::Disabled:
        StyleSheets::setState(label, "handState", "disabled");
        label->setText(QStringLiteral("%1: 未启用").arg(hand));
        break;
    case EZtHandState::Unknown:
        StyleSheets::setState(label, "handState", "unknown");
        label->setText(QStringLiteral("%1: 未知").arg(hand));
        break;
    case EZtHandState::Unavailable:
        StyleSheets::setState(label, "handState", "unavailable");
        label->setText(QStringLiteral("%1: 不可用").arg(hand));
        break;
    }
}

// Every text the status value shows, with the widest count of seconds it says.
QStringList statusTexts()
{
    QStringList texts;
    for (const QString& hand : {QStringLiteral("右手"), QStringLiteral("左手")})
        texts << QStringLiteral("连接中断 - %1").arg(hand) << QStringLiteral("无应答 999 s - %1").arg(hand)
              << QStringLiteral("已连接 - %1").arg(hand) << QStringLiteral("未连接 - %1可用").arg(hand)
              << QStringLiteral("未连接 - %1不可用").arg(hand) << QStringLiteral("只读 - %1").arg(hand);
    return texts;
}

// The label keeps the width of the widest of its texts, so what follows it in the row stays
// where it is when the text changes.
void holdWidestText(QLabel* label, const QStringList& texts)
{
    label->ensurePolished();
    const QString shown = label->text();
    int widest = 0;
    for (const QString& text : texts) {
        label->setText(text);
        widest = std::max(widest, label->sizeHint().width());
    }
    label->setText(shown);
    label->setMinimumWidth(widest);
    label->setAlignment(Qt::AlignCenter);
}

} // namespace

HardwarePanel::HardwarePanel(QWidget* parent) : QGroupBox(parent), m_ui(new Ui::HardwarePanel)
{
    m_ui->setupUi(this);
    // The drop-down is as wide as its longest item, so no name is cut off.
    m_ui->comboBox_handType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each state's look is chosen by a property the sheet selects on; every state has the
    // same frame, so the size a label asks for does not depend on its state.
    m_ui->label_statusValue->setProperty("linkState", QStringLiteral("unavailable"));
    m_ui->label_statusValue->setStyleSheet(StyleSheets::load("link_status"));
    holdWidestText(m_ui->label_statusValue, statusTexts());
    const QString handState = StyleSheets::load("hand_state");
    for (QLabel* label : {m_ui->label_rightHandState, m_ui->label_leftHandState}) {
        label->setProperty("handState", QStringLiteral("unavailable"));
        label->setStyleSheet(handState);
    }
    m_ui->pushButton_connectHardware->setProperty("connected", QStringLiteral("false"));
    m_ui->pushButton_connectHardware->setStyleSheet(StyleSheets::load("connect_button"));
    m_ui->pushButton_disconnectHardware->hide();
}

HardwarePanel::~HardwarePanel()
{
    delete m_ui;
}

void HardwarePanel::attach(HandSession* session)
{
    m_session = session;
    connect(m_ui->comboBox_handType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        m_session->chooseHand(handIndex() == 0);
        emit handChosen();
    });
    for (QPushButton* button : {m_ui->pushButton_connectHardware, m_ui->pushButton_disconnectHardware})
        connect(button, &QPushButton::clicked, session, &HandSession::toggleConnection);
    connect(m_ui->pushButton_testPosition, &QPushButton::clicked, this, &HardwarePanel::testPositionClicked);
}

int HardwarePanel::handIndex() const
{
    return m_ui->comboBox_handType->currentIndex();
}

void HardwarePanel::setHandIndex(int index)
{
    m_ui->comboBox_handType->setCurrentIndex(index);
}

void HardwarePanel::updateStatus()
{
    ZtRobotHardwareInterface* hardware = m_session->hardware();
    showHandState(m_ui->label_rightHandState, QStringLiteral("右手"), hardware->handState(true));
    showHandState(m_ui->label_leftHandState, QStringLiteral("左手"), hardware->handState(false));

    const QString hand = m_session->chosenHandName();
    QLabel* status = m_ui->label_statusValue;
    if (m_session->isLinkLost()) {
        StyleSheets::setState(status, "linkState", "lost");
        status->setText(QStringLiteral("连接中断 - %1").arg(hand));
    } else if (m_session->isUnanswered()) {
        StyleSheets::setState(status, "linkState", "lost");
        status->setText(QStringLiteral("无应答 %1 s - %2").arg(m_session->unansweredSeconds()).arg(hand));
    } else if (m_session->isReadOnly()) {
        // Watching: whatever the hands are, this copy does not drive them.
        StyleSheets::setState(status, "linkState", "unavailable");
        status->setText(QStringLiteral("只读 - %1").arg(hand));
    } else if (m_session->isConnected()) {
        StyleSheets::setState(status, "linkState", "connected");
        status->setText(QStringLiteral("已连接 - %1").arg(hand));
    } else if (m_session->chosenHandHasDevice()) {
        StyleSheets::setState(status, "linkState", "available");
        status->setText(QStringLiteral("未连接 - %1可用").arg(hand));
    } else {
        StyleSheets::setState(status, "linkState", "unavailable");
        status->setText(QStringLiteral("未连接 - %1不可用").arg(hand));
    }
}

void HardwarePanel::updateControls()
{
    const bool connected = m_session->isConnected();
    QPushButton* connectButton = m_ui->pushButton_connectHardware;
    if (connected) {
        connectButton->setText(QStringLiteral("断开硬件"));
        connectButton->setToolTip(QStringLiteral("断开与机器人手部硬件设备的连接"));
    } else {
        connectButton->setText(QStringLiteral("连接硬件"));
        connectButton->setToolTip(QStringLiteral("连接到机器人手部硬件设备"));
    }
    if (m_session->isReadOnly()) {
        connectButton->setToolTip(ZtRobotHardwareInterface::watchOnlyRefusal());
        m_ui->pushButton_testPosition->setToolTip(ZtRobotHardwareInterface::watchOnlyRefusal());
    }
    StyleSheets::setState(connectButton, "connected", connected ? "true" : "false");
    m_ui->pushButton_testPosition->setText(QStringLiteral("测试当前位置"));

    // One request at a time, and none while the link is down: nothing would answer.
    const bool free = m_session->isFree();
    connectButton->setEnabled(free && (connected || m_session->chosenHandHasDevice()));
    m_ui->pushButton_testPosition->setEnabled(free && connected);
    // Changing the hand reads both hands from the controller.
    m_ui->comboBox_handType->setEnabled(!m_session->isBusy() && !m_session->isClosing());

    // The button that started the request says so until its answer is in.
    switch (m_session->awaitedRequest().value_or(EZtHandRequestKind::ReadHands)) {
    case EZtHandRequestKind::Connect:
        connectButton->setText(QStringLiteral("连接中..."));
        break;
    case EZtHandRequestKind::Disconnect:
        connectButton->setText(QStringLiteral("断开中..."));
        break;
    case EZtHandRequestKind::TestPosition:
        m_ui->pushButton_testPosition->setText(QStringLiteral("测试中..."));
        break;
    default:
        break;
    }
}
