// QDUtilsTimer: runs a function once on a later scheduler tick or after a delay; carries the bridge's answers.
#include "framework/platform/QDUtilsTimer.h"

#include "engine/director/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"

namespace {
QDUtilsTimer* s_shared = nullptr;
}

int QDUtilsTimer::s_executeCounter = 0;

QDUtilsTimer* QDUtilsTimer::getInstance() {
    // Never destroyed: scheduler jobs keep pointing at it for the life of the process.
    if (!s_shared) s_shared = new QDUtilsTimer();
    return s_shared;
}

bool QDUtilsTimer::hasInstance() { return s_shared != nullptr; }

void QDUtilsTimer::start() {
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    scheduler->schedule(ENG_SCHEDULE_SELECTOR(QDUtilsTimer::onTimer), this, 0.f, 0, 0.f, false);
}

void QDUtilsTimer::onTimer(float) {
    QDUtils::deliverPendingAnswer();
    if (QDUtils::hasPendingAnswer()) {
        // An answer came in during the callback. This one-shot job is still the scheduled one and would
        // swallow a plain re-schedule, so it is replaced by a fresh job for the next tick.
        eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
        scheduler->unschedule(ENG_SCHEDULE_SELECTOR(QDUtilsTimer::onTimer), this);
        start();
    }
}

std::string QDUtilsTimer::execute(float delay, const std::function<void(float)>& fn) {
    std::string key = "_utilsTimer" + std::to_string(++s_executeCounter);
    if (!fn) return key;
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    scheduler->schedule(fn, this, 0.f, 0, delay, false, key);
    return key;
}

std::string QDUtilsTimer::delayExecute(float delay, const std::function<void(float)>& fn) {
    return getInstance()->execute(delay, fn);
}

int QDUtilsTimer::getExecuteCounter() { return s_executeCounter; }

void QDUtilsTimer::resetExecuteCounter() { s_executeCounter = 0; }
