// HandPreviewWidget: the drawn hand that shows a pose.
#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <QWidget>

// A drawn hand that shows a pose before it goes to a real one: the palm seen from the
// front with the five fingers, each bend foreshortening its finger (a fully bent finger
// folds down over the palm), the thumb swung across the palm by its side swing and spread
// away from it by its opening. The right hand has its thumb on the viewer's left; the left
// hand is the mirror image. QPainter only. GUI thread only.
class HandPreviewWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit HandPreviewWidget(QWidget* parent = nullptr);

    void setPose(const FingerData& pose);
    FingerData pose() const { return m_pose; }
    void setLeftHand(bool left);
    bool isLeftHand() const { return m_leftHand; }

    // Where the finger of this joint (FingerData's joint order; the thumb's three joints
    // share one area) may be drawn, in widget coordinates: for tests and hit areas.
    QRect fingerArea(int joint) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FingerData m_pose;
    bool m_leftHand = false;
};
