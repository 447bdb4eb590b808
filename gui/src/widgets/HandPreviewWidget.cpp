// HandPreviewWidget: the drawn hand that shows a pose.
#include "HandPreviewWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace {

// The drawing is laid out on a fixed canvas and scaled to the widget.
constexpr qreal kCanvasWidth = 200.0;
constexpr qreal kCanvasHeight = 256.0;
constexpr qreal kPalmLeft = 50.0;
constexpr qreal kPalmTop = 126.0;
constexpr qreal kPalmWidth = 100.0;
constexpr qreal kPalmHeight = 100.0;
constexpr qreal kFingerWidth = 18.0;
// Each finger has three segments; a full bend (180) bends each of its joints by 90 degrees.
constexpr qreal kJointBendPerDegree = 0.5;
constexpr qreal kThumbLength = 55.0;
// Thumb direction: measured from straight up, towards the viewer's left for a right hand.
constexpr qreal kThumbRestAngle = 20.0;
constexpr qreal kThumbSpreadPerDegree = 0.35;
constexpr qreal kThumbSwingPerDegree = 0.45;

struct FingerLayout
{
    int joint;    // FingerData joint index
    qreal x;      // centre of the finger's base on the canvas
    qreal length; // straight length
};

// Index to little finger, left to right as seen for a right hand.
const FingerLayout kFingers[] = {
    {1, 62.0, 92.0},
    {2, 88.0, 102.0},
    {3, 114.0, 94.0},
    {4, 139.0, 74.0},
};
// Share of the finger's length per segment, base first.
const qreal kSegmentShare[3] = {0.45, 0.32, 0.23};

const QColor kBackground(22, 26, 32);
const QColor kPalmColour(46, 123, 214);
const QColor kFingerFront(74, 158, 255);
const QColor kFingerBack(38, 86, 150);
const QColor kOutline(0, 204, 255);
const QColor kCaption(192, 192, 192);

qreal clampedAngle(int32_t value)
{
    return std::clamp<qreal>(value, 0, FingerData::kMaxAngle);
}

// The vertical positions of a finger's joints, seen from the front: bending towards the
// viewer shortens each segment by the cosine of its direction.
void fingerJointYs(qreal baseY, qreal length, qreal bendDegrees, qreal ys[4], bool facing[3])
{
    const qreal perJoint = bendDegrees * kJointBendPerDegree;
    ys[0] = baseY;
    for (int s = 0; s < 3; ++s) {
        const qreal direction = qDegreesToRadians(perJoint * (s + 1));
        const qreal step = length * kSegmentShare[s] * qCos(direction);
        ys[s + 1] = ys[s] - step;
        facing[s] = step >= 0;
    }
}

// One finger's three segments as seen from the front; segments bent past the vertical show
// the finger's back, in a darker colour.
void drawFinger(QPainter& painter, qreal centreX, qreal width, const qreal ys[4], const bool facing[3])
{
    for (int s = 0; s < 3; ++s) {
        const qreal top = std::min(ys[s], ys[s + 1]);
        const qreal height = std::max<qreal>(std::abs(ys[s + 1] - ys[s]), 3.0);
        painter.setBrush(facing[s] ? kFingerFront : kFingerBack);
        painter.drawRoundedRect(QRectF(centreX - width / 2, top - 1, width, height + 2), 7, 7);
    }
}

} // namespace

HandPreviewWidget::HandPreviewWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("handPreview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HandPreviewWidget::setPose(const FingerData& pose)
{
    if (pose == m_pose)
        return;
    m_pose = pose;
    update();
}

void HandPreviewWidget::setLeftHand(bool left)
{
    if (left == m_leftHand)
        return;
    m_leftHand = left;
    update();
}

QSize HandPreviewWidget::sizeHint() const
{
    return QSize(220, 280);
}

QSize HandPreviewWidget::minimumSizeHint() const
{
    return QSize(150, 180);
}

QRect HandPreviewWidget::fingerArea(int joint) const
{
    QRectF canvasArea;
    if (joint == 0 || joint == 5 || joint == 6) {
        // The thumb reaches from the palm's lower corner up and out, or across the palm.
        canvasArea = QRectF(0, kPalmTop, kPalmLeft + kPalmWidth * 0.6, kPalmHeight);
    } else {
        for (const FingerLayout& finger : kFingers) {
            if (finger.joint != joint)
                continue;
            canvasArea = QRectF(finger.x - kFingerWidth / 2 - 2, kPalmTop - finger.length - 4,
                                kFingerWidth + 4, finger.length + kPalmHeight * 0.5);
        }
    }
    if (m_leftHand)
        canvasArea = QRectF(kCanvasWidth - canvasArea.right(), canvasArea.top(), canvasArea.width(),
                            canvasArea.height());
    const qreal scale = std::min(width() / kCanvasWidth, height() / kCanvasHeight);
    const QPointF origin((width() - kCanvasWidth * scale) / 2, (height() - kCanvasHeight * scale) / 2);
    return QRectF(origin + canvasArea.topLeft() * scale, canvasArea.size() * scale).toAlignedRect();
}

void HandPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal scale = std::min(width() / kCanvasWidth, height() / kCanvasHeight);
    painter.translate((width() - kCanvasWidth * scale) / 2, (height() - kCanvasHeight * scale) / 2);
    painter.scale(scale, scale);

    painter.setPen(kCaption);
    painter.drawText(QRectF(0, 4, kCanvasWidth, 16), Qt::AlignCenter,
                     m_leftHand ? QStringLiteral("左手") : QStringLiteral("右手"));

    if (m_leftHand) {
        painter.translate(kCanvasWidth, 0);
        painter.scale(-1, 1);
    }

    // Fingers bent past the vertical fold over the palm, so the palm is drawn first and the
    // folded segments land on top of it.
    painter.setPen(QPen(kOutline, 1.5));
    painter.setBrush(kPalmColour);
    painter.drawRoundedRect(QRectF(kPalmLeft, kPalmTop, kPalmWidth, kPalmHeight), 18, 18);

    qreal bends[FingerData::kJointCount];
    for (int joint = 0; joint < FingerData::kJointCount; ++joint)
        bends[joint] = clampedAngle(m_pose.joint(joint));

    for (const FingerLayout& finger : kFingers) {
        qreal ys[4];
        bool facing[3];
        fingerJointYs(kPalmTop + 6, finger.length, bends[finger.joint], ys, facing);
        drawFinger(painter, finger.x, kFingerWidth, ys, facing);
    }

    // Thumb: from the palm's lower left corner, spread outwards by its opening and swung
    // across the palm by its side swing; its bend shortens it like the other fingers.
    const QPointF thumbBase(kPalmLeft + 10, kPalmTop + kPalmHeight - 22);
    const qreal direction =
        kThumbRestAngle + bends[6] * kThumbSpreadPerDegree - bends[5] * kThumbSwingPerDegree;
    qreal ys[4];
    bool facing[3];
    fingerJointYs(0, kThumbLength, bends[0], ys, facing);
    painter.save();
    painter.translate(thumbBase);
    painter.rotate(-direction);
    drawFinger(painter, 0, kFingerWidth + 2, ys, facing);
    painter.restore();
}
