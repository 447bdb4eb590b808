// ZtRobotSystemCallback: the system callback the movement library borrows, turned into a Qt
// signal.
#pragma once

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <QObject>

// Emits systemStateReported for every state the library reports, and does nothing else.
// Lives on the GUI thread; OnSystemState is called on the library's supervisor thread (or on
// the registering thread for the immediate ready state), so whoever listens connects with
// Qt::QueuedConnection.
class ZtRobotSystemCallback : public QObject, public IZtRobotMovementSysCallBack
{
    Q_OBJECT

  public:
    using QObject::QObject;
    ~ZtRobotSystemCallback() override = default;

    void OnSystemState(int state) override;

  signals:
    void systemStateReported(int state);
};
