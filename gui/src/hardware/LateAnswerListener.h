// LateAnswerListener: the library's late answers, turned into a Qt signal.
#pragma once

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(SZtRobotMovementLateAnswer)

// Emits lateAnswer for every answer the library reports after its request had timed out,
// and does nothing else. Lives on the GUI thread; OnLateAnswer is called on the library's
// receive thread and only copies the record into the signal, so whoever listens connects
// with Qt::QueuedConnection.
class LateAnswerListener : public QObject, public IZtRobotMovementLateAnswerCallBack
{
    Q_OBJECT

  public:
    using QObject::QObject;
    ~LateAnswerListener() override = default;

    void OnLateAnswer(const SZtRobotMovementLateAnswer& answer) override;

  signals:
    void lateAnswer(const SZtRobotMovementLateAnswer& answer);
};
