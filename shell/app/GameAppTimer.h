// The session timer: 2 s after a session starts it asks for cross-promotion data and the rating prompt.
#pragma once

#include "engine/base/Ref.h"

class GameAppTimer : public eng::Ref {
public:
    GameAppTimer() = default;
    ~GameAppTimer() override;

    // Each schedules its handler once, 2 s later (a second call before it runs keeps the first clock).
    void sessionStart();
    void sessionResume();

    void onSessionStartTimer(float dt);
    void onSessionResumeTimer(float dt);

private:
    void askForSessionServices();
};
