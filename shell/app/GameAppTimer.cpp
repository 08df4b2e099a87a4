// The session timer: 2 s after a session starts it asks for cross-promotion data and the rating prompt.
#include "shell/app/GameAppTimer.h"

#include "engine/director/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"
#include "shell/config/CommonTemplate.h"

namespace {
// Both sessionStart and sessionResume lead to the same askForSessionServices after this delay. The
// scheduler keeps the pending call with this object as its target, so the destructor has to take
// it back. The store identifier and link come from the common table at the moment the timer fires,
// so they follow the language set by then.
constexpr float kSessionDelay = 2.0f;
}

// A session can end inside the two seconds; without this the scheduler would call a handler on a
// deleted object.
GameAppTimer::~GameAppTimer() { eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this); }

void GameAppTimer::sessionStart() {
    // The two zeros are interval and repeat count: no repeats, just one call after the delay.
    eng::Director::getInstance()->getScheduler()->schedule(
        ENG_SCHEDULE_SELECTOR(GameAppTimer::onSessionStartTimer), this, 0, 0, kSessionDelay, false);
}

void GameAppTimer::sessionResume() {
    eng::Director::getInstance()->getScheduler()->schedule(
        ENG_SCHEDULE_SELECTOR(GameAppTimer::onSessionResumeTimer), this, 0, 0, kSessionDelay, false);
}

void GameAppTimer::onSessionStartTimer(float) { askForSessionServices(); }

void GameAppTimer::onSessionResumeTimer(float) { askForSessionServices(); }

void GameAppTimer::askForSessionServices() {
    // On this store neither the cross-promotion data nor the rating prompt is requested.
    if (QDUtils::getPlatformStoreName() == "Huawei_InTouch") return;
    // The reference points into a table row, and a later lookup can refill the table after a
    // language change, so it is used before the next lookup.
    const std::string& appId = ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:THIS_APP_ID").value;
    QDUtils::updateMoreGameData("", true, appId.c_str());
    const std::string& url = ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:THIS_APP_STORE_URL").value;
    QDUtils::checkRatingOnStartup(nullptr,
                                  "If you like this game please rate it to keep free updates coming. Thanks!",
                                  url.c_str(), false);
}
