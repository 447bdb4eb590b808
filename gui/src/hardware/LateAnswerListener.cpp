// LateAnswerListener: the library's late answers, turned into a Qt signal.
#include "LateAnswerListener.h"

void LateAnswerListener::OnLateAnswer(const SZtRobotMovementLateAnswer& answer)
{
    emit lateAnswer(answer);
}
