// QDUtilsTimer: runs a function once on a later scheduler tick or after a delay; carries the bridge's answers.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"

class QDUtilsTimer : public eng::Ref {
public:
    // The shared instance, made on first need and kept for the process.
    static QDUtilsTimer* getInstance();
    static bool hasInstance();

    // onTimer once on the next scheduler tick (a second call before it runs changes nothing).
    void start();
    // Hands the waiting answer to the pending callback.
    void onTimer(float dt);
    // fn once after delay seconds under the next "_utilsTimer" key; returns the key.
    std::string execute(float delay, const std::function<void(float)>& fn);
    static std::string delayExecute(float delay, const std::function<void(float)>& fn);

    // The running number of execute keys (tests).
    static int getExecuteCounter();
    static void resetExecuteCounter();

private:
    QDUtilsTimer() = default;
    static int s_executeCounter;
};
