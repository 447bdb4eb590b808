// PoseEditorPanel: the joint controls, the drawn hand and its playback.
#include "PoseEditorPanel.h"

#include "hardware/HandSession.h"
#include "models/PoseSequenceModel.h"
#include "preview/PosePlayer.h"
#include "ui_PoseEditorPanel.h"
#include "widgets/ButtonFactory.h"
#include "widgets/ClickableSlider.h"
#include "widgets/DialogBoxes.h"
#include "widgets/HandPreviewWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSpinBox>

namespace {

// Column of the joint grid that takes the drawn hand, beside the reset button.
constexpr int kPreviewColumn = 4;

// The rows' texts are the window's too: one translation context with its form.
QString windowText(const QByteArray& source)
{
    // Looks the text up under the form's translation context, so a row's label or suffix uses the
    // same translations as the form; with no translation for it, Qt returns the source text
    // unchanged.
    return QCoreApplication::translate("FingerConfigWidget", source.constData());
}

} // namespace

// The player has the panel as its parent, so Qt deletes it with the panel; only m_ui has to be
// deleted by hand.
PoseEditorPanel::PoseEditorPanel(QWidget* parent)
    : QGroupBox(parent), m_ui(new Ui::PoseEditorPanel), m_player(new PosePlayer(this))
{
    m_ui->setupUi(this);
    buildPoseRows();
    buildPreview();
}

PoseEditorPanel::~PoseEditorPanel()
{
    delete m_ui;
}

void PoseEditorPanel::buildPoseRows()
{
    QGridLayout* grid = m_ui->gridLayout_fingers;
    // m_poseRows has exactly PoseFields::kAll.size() entries, so i always indexes a field, and row
    // i of the grid is field i.
    for (size_t i = 0; i < m_poseRows.size(); ++i) {
        const PoseField* field = PoseFields::kAll[i];
        const QString control = QString::fromUtf8(field->control);
        PoseRow& row = m_poseRows[i];
        row.field = field;

        // The colon is appended before translating, so the lookup key includes it.
        row.label = new QLabel(windowText(QByteArray(field->label) + ':'), this);
        row.label->setObjectName(QStringLiteral("label_") + control);

        row.spinBox = new QSpinBox(this);
        row.spinBox->setObjectName(QStringLiteral("spinBox_") + control);
        row.spinBox->setRange(field->minimum, field->maximum);
        // A field with an empty suffix (first character NUL) keeps the spin box's default of no
        // suffix.
        if (field->suffix[0] != '\0')
            row.spinBox->setSuffix(windowText(field->suffix));

        row.slider = new ClickableSlider(Qt::Horizontal, this);
        row.slider->setObjectName(QStringLiteral("slider_") + control);
        row.slider->setRange(field->minimum, field->maximum);
        row.slider->setTickPosition(QSlider::TicksBelow);
        // Steps of 1 for both arrow keys and page keys, so the keyboard moves a joint one unit at
        // a time.
        row.slider->setSingleStep(1);
        row.slider->setPageStep(1);

        const int gridRow = static_cast<int>(i);
        grid->addWidget(row.label, gridRow, 0);
        grid->addWidget(row.spinBox, gridRow, 1);
        grid->addWidget(row.slider, gridRow, 2);
    }
}

void PoseEditorPanel::buildPreview()
{
    // The drawn hand and its playback controls beside the joint controls.
    auto* previewArea = new QWidget(this);
    previewArea->setObjectName(QStringLiteral("previewArea"));
    auto* previewLayout = new QVBoxLayout(previewArea);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_handPreview = new HandPreviewWidget(previewArea);
    m_handPreview->setToolTip(QStringLiteral("当前姿态预览"));
    previewLayout->addWidget(m_handPreview, 1);
    auto* playRow = new QHBoxLayout;
    m_playButton = ButtonFactory::make(previewArea, "pushButton_playPreview", QStringLiteral("预览播放"),
                                       QStringLiteral("按每条数据的延时在预览中播放当前数据集"));
    m_stopButton = ButtonFactory::make(previewArea, "pushButton_stopPreview", QStringLiteral("停止"),
                                       QStringLiteral("停止预览播放"));
    playRow->addWidget(m_playButton);
    playRow->addWidget(m_stopButton);
    previewLayout->addLayout(playRow);
    m_playOnHandBox = new QCheckBox(QStringLiteral("同时在手上播放"), previewArea);
    m_playOnHandBox->setObjectName(QStringLiteral("checkBox_playOnHand"));
    m_playOnHandBox->setToolTip(QStringLiteral("播放时把每条数据依次发送到已连接的手 (需确认)"));
    previewLayout->addWidget(m_playOnHandBox);
    // Reading the hand's pose fills the same controls: under the reset button.
    m_readPositionButton =
        ButtonFactory::make(this, "pushButton_readPosition", QStringLiteral("读取当前位置"),
                            QStringLiteral("把已连接的手当前的手指位置读入滑块"));
    // The preview spans every pose row in column kPreviewColumn (4), one column to the right of
    // the joint controls.
    m_ui->gridLayout_fingers->addWidget(previewArea, 0, kPreviewColumn, static_cast<int>(m_poseRows.size()),
                                        1);
    // Row 1, column 3: one row below row 0 of that column.
    m_ui->gridLayout_fingers->addWidget(m_readPositionButton, 1, kPreviewColumn - 1);
}

void PoseEditorPanel::attach(HandSession* session, PoseSequenceModel* sequence)
{
    m_session = session;
    m_sequence = sequence;
    for (const PoseRow& row : m_poseRows) {
        // Slider and spin box set each other; the loop stops because Qt emits valueChanged only
        // when the value actually changes.
        connect(row.slider, &QSlider::valueChanged, row.spinBox, &QSpinBox::setValue);
        connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), row.slider, &QSlider::setValue);
        // setPose raises m_updating, so values it shows are not reported as the operator's edits;
        // only typing, dragging or clicking emits poseEdited.
        connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] {
            if (!m_updating)
                emit poseEdited();
        });
        // Connected for every change, edit or not, so the drawn hand follows setPose as well.
        connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &PoseEditorPanel::updatePreview);
    }
    connect(m_ui->pushButton_reset, &QPushButton::clicked, this, [this] {
        // Default-constructed pose with a 100 ms delay; because it goes through setPose, reset
        // emits no poseEdited.
        FingerData reset;
        reset.delayMs = kResetDelayMs;
        setPose(reset);
    });
    // The pose on screen goes along with the read request.
    connect(m_readPositionButton, &QPushButton::clicked, this, [this] { m_session->readPosition(pose()); });
    // The window's stop ends a playback on the hand at once.
    connect(session, &HandSession::stopRequested, this, [this] {
        if (m_player->isPlaying())
            m_player->stop();
    });

    connect(m_playButton, &QPushButton::clicked, this, &PoseEditorPanel::onPlayClicked);
    connect(m_stopButton, &QPushButton::clicked, m_player, &PosePlayer::stop);
    // While playing, updatePreview draws nothing, so only the player's poses reach the drawn hand.
    connect(m_player, &PosePlayer::poseShown, m_handPreview, &HandPreviewWidget::setPose);
    connect(m_player, &PosePlayer::poseStarted, this, &PoseEditorPanel::onPoseStarted);
    connect(m_player, &PosePlayer::finished, this,
            [this] { onPlaybackEnded(QStringLiteral("预览播放结束")); });
    connect(m_player, &PosePlayer::stopped, this,
            [this] { onPlaybackEnded(QStringLiteral("预览播放已停止")); });
    connect(session, &HandSession::playbackFailed, m_player, &PosePlayer::stop);
    // Draws the controls' starting pose once everything is connected.
    updatePreview();
}

FingerData PoseEditorPanel::pose() const
{
    // Starts from a default pose; each row's field writes its spin box's value into it.
    FingerData pose;
    for (const PoseRow& row : m_poseRows)
        row.field->set(pose, row.spinBox->value());
    return pose;
}

void PoseEditorPanel::setPose(const FingerData& pose)
{
    m_updating = true;
    // Each setValue also moves the slider and calls updatePreview, so the hand is redrawn once per
    // field.
    for (const PoseRow& row : m_poseRows)
        row.spinBox->setValue(row.field->of(pose));
    m_updating = false;
}

bool PoseEditorPanel::validPose(FingerData& pose)
{
    // The out parameter is overwritten even when the pose turns out invalid.
    pose = this->pose();
    if (pose.isValid())
        return true;
    DialogBoxes::error(window(), QStringLiteral("数据无效"),
                       QStringLiteral("请检查关节角度范围 (0-180) 和延时值 (>=0ms)"));
    return false;
}

void PoseEditorPanel::setLeftHand(bool leftHand)
{
    m_handPreview->setLeftHand(leftHand);
}

void PoseEditorPanel::updatePreview()
{
    // While playing, the player draws the hand.
    if (!m_player->isPlaying())
        m_handPreview->setPose(pose());
}

void PoseEditorPanel::updateControls()
{
    const DataSet* dataSet = m_sequence->dataSet();
    // False both with no chosen dataset and with an empty one.
    const bool hasPoses = dataSet && !dataSet->isEmpty();
    const bool playing = m_player->isPlaying();
    // Requests to the hand: one at a time, none while the link is down or the window closes.
    const bool handFree = m_session->isConnected() && m_session->isFree();
    // Play needs poses and no running playback; stop is enabled only while playing.
    m_playButton->setEnabled(hasPoses && !playing);
    m_stopButton->setEnabled(playing);
    m_playOnHandBox->setEnabled(handFree && !playing);
    // The read button shows its busy text until the session's awaited request is no longer
    // ReadPosition.
    const bool reading = m_session->awaitedRequest() == EZtHandRequestKind::ReadPosition;
    m_readPositionButton->setText(reading ? QStringLiteral("读取中...") : QStringLiteral("读取当前位置"));
    m_readPositionButton->setEnabled(handFree && !playing);
}

void PoseEditorPanel::onPlayClicked()
{
    const DataSet* dataSet = m_sequence->dataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(window(), QStringLiteral("无数据"),
                           QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    // Ends any hand playback the session still has before a new one starts.
    m_session->endPlayback();
    // Without the box checked or without a connection, playback is drawn in the preview only.
    if (m_playOnHandBox->isChecked() && m_session->isConnected()) {
        const QString question =
            QStringLiteral("确定要在%1上播放数据集 \"%2\" (%3个数据) 吗？手将按每条数据的延时依次运动。")
                .arg(m_session->chosenHandName(), QString::fromStdString(dataSet->name))
                .arg(dataSet->size());
        // Cancelling skips the preview playback as well, not only the hand's.
        if (!DialogBoxes::confirm(window(), QStringLiteral("预览播放"), question))
            return;
        m_session->startPlayback();
    }
    // Playback starts from the pose the preview shows now.
    m_player->play(dataSet->dataSequence, m_handPreview->pose());
    emit playbackChanged();
}

void PoseEditorPanel::onPoseStarted(int index, const FingerData& pose)
{
    // index is zero-based: the first of 5 poses shows "第1/5条".
    emit statusMessage(QStringLiteral("预览播放: 第%1/%2条").arg(index + 1).arg(m_player->timeline().size()));
    // Every started pose is handed to the session, whether or not startPlayback ran in
    // onPlayClicked.
    m_session->playbackPose(pose);
}

void PoseEditorPanel::onPlaybackEnded(const QString& status)
{
    emit statusMessage(status);
    // Runs for both a finished and a stopped playback, then redraws the controls' pose once the
    // player no longer draws.
    m_session->endPlayback();
    updatePreview();
    emit playbackChanged();
}
