// FingerConfigWidget's file row: loading and saving the configuration through file dialogs,
// and the requests that take the chosen dataset to the hand (send, check) or clear its preset.
#include "FingerConfigWidget.h"

#include "document/PoseDocument.h"
#include "hardware/HandSession.h"
#include "models/PoseSequenceModel.h"
#include "preview/PosePlayer.h"
#include "ui_FingerConfigWidget.h"
#include "widgets/DialogBoxes.h"

#include <ZtRobotPoseData/ConfigManager.h>

#include <QFileDialog>

namespace {

// The filter both file dialogs offer: JSON files first, then any file, with ";;" between filters
// as QFileDialog expects. It is read with fromUtf8 because the text is not Latin-1.
const char* const kConfigFileFilter = "配置文件 (*.json);;所有文件 (*.*)";

} // namespace

// The clear-preset button goes straight to the hand session with no check or question here; send,
// verify, load and save go through this window's handlers. m_session and m_verifyPresetButton must
// exist before this runs.
void FingerConfigWidget::connectFileRow()
{
    connect(m_ui->pushButton_loadConfig, &QPushButton::clicked, this,
            &FingerConfigWidget::onLoadConfigClicked);
    connect(m_ui->pushButton_saveConfig, &QPushButton::clicked, this,
            &FingerConfigWidget::onSaveConfigClicked);
    connect(m_ui->pushButton_clearPreset, &QPushButton::clicked, m_session, &HandSession::clearPreset);
    connect(m_ui->pushButton_sendToHardware, &QPushButton::clicked, this,
            &FingerConfigWidget::onSendToHardwareClicked);
    connect(m_verifyPresetButton, &QPushButton::clicked, this, &FingerConfigWidget::onVerifyClicked);
}

// Every button gets its idle text back first, and only the one whose request is awaited is then
// relabelled, so a finished request's busy text does not linger. For example, with the session
// connected and free, a dataset of 3 poses and the preview playing, send is enabled and verify is
// not. Clear preset needs only a free session, with no connection or poses.
void FingerConfigWidget::updateFileRow()
{
    const DataSet* dataSet = m_sequence->dataSet();
    const bool hasPoses = dataSet && !dataSet->isEmpty();
    const bool free = m_session->isFree();
    const bool connected = m_session->isConnected();
    m_ui->pushButton_sendToHardware->setText(QStringLiteral("发送到硬件"));
    m_ui->pushButton_clearPreset->setText(QStringLiteral("清除Preset"));
    m_verifyPresetButton->setText(QStringLiteral("校验Preset"));
    m_ui->pushButton_sendToHardware->setEnabled(free && connected && hasPoses);
    m_ui->pushButton_clearPreset->setEnabled(free);
    m_verifyPresetButton->setEnabled(free && connected && hasPoses && !posePlayer()->isPlaying());
    // The button that started the request says so until its answer is in.
    switch (m_session->awaitedRequest().value_or(EZtHandRequestKind::ReadHands)) {
    case EZtHandRequestKind::Send:
        m_ui->pushButton_sendToHardware->setText(QStringLiteral("发送中..."));
        break;
    case EZtHandRequestKind::ClearPreset:
        m_ui->pushButton_clearPreset->setText(QStringLiteral("清除中..."));
        break;
    case EZtHandRequestKind::ReadPreset:
        m_verifyPresetButton->setText(QStringLiteral("校验中..."));
        break;
    // With nothing awaited, value_or gives ReadHands, which lands here like any other kind and
    // leaves all idle texts.
    default:
        break;
    }
}

// A cancelled dialog returns an empty path and nothing happens. A failed load shows the document's
// lastError. A success shows a box, and any out-of-range values the document adjusted while
// loading are listed in it through ConfigFileGuard::describeWarnings.
void FingerConfigWidget::onLoadConfigClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("加载配置文件"), ConfigManager::defaultConfigPath(),
                                     QString::fromUtf8(kConfigFileFilter));
    if (path.isEmpty())
        return;
    if (!m_document->load(path)) {
        DialogBoxes::error(this, QStringLiteral("加载失败"), m_document->lastError());
        return;
    }
    QString text = QStringLiteral("配置文件已成功加载");
    if (!m_document->warnings().empty())
        text += QStringLiteral("\n\n有数据超出范围，已按下列方式载入：\n") +
                ConfigFileGuard::describeWarnings(m_document->warnings());
    DialogBoxes::information(this, QStringLiteral("加载成功"), text);
}

// As with loading, an empty path means the dialog was cancelled. The document writes the file
// through saveAs, and its lastError explains a failure.
void FingerConfigWidget::onSaveConfigClicked()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存配置文件"), ConfigManager::defaultConfigPath(),
                                     QString::fromUtf8(kConfigFileFilter));
    if (path.isEmpty())
        return;
    if (m_document->saveAs(path))
        DialogBoxes::information(this, QStringLiteral("保存成功"), QStringLiteral("配置文件已成功保存"));
    else
        DialogBoxes::error(this, QStringLiteral("保存失败"), m_document->lastError());
}

// The empty and connection checks repeat what updateFileRow's enabled state already ensures,
// because tests call this slot by name without the button. The question defaults to Cancel, so
// pressing Enter does not send.
void FingerConfigWidget::onSendToHardwareClicked()
{
    const DataSet* dataSet = m_sequence->dataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无数据"), QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    if (!m_session->isConnected()) {
        DialogBoxes::error(this, QStringLiteral("硬件未连接"), QStringLiteral("请先连接到硬件设备"));
        return;
    }
    // Names the dataset and its pose count. A dataset "A" with 4 poses gives "A" and 4 in the two
    // places.
    const QString question = QStringLiteral("确定要发送数据集 \"%1\" (%2个数据) 到硬件设备吗？")
                                 .arg(QString::fromStdString(dataSet->name))
                                 .arg(dataSet->size());
    if (!DialogBoxes::confirm(this, QStringLiteral("发送数据"), question,
                              DialogBoxes::EDefaultAnswer::Cancel))
        return;
    // Copied: the dataset may change while the boxes that follow are open.
    const std::vector<FingerData> poses = dataSet->dataSequence;
    m_session->send(poses);
}

// Unlike sending, there is no connection check or question here; the button's enabled state covers
// the connection and a playing preview.
void FingerConfigWidget::onVerifyClicked()
{
    const DataSet* dataSet = m_sequence->dataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无数据"), QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    m_session->verify(dataSet->dataSequence);
}
