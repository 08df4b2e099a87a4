// The day's progress: finished activities and opened windows (settings store), the next activity (memory).
#include "shell/common/DataManager.h"

#include <cstdio>

#include "engine/platform/Settings.h"
#include "shell/app/AppMacros.h"

namespace {
// Progress lives in two places: flags in the settings store, which outlast the process, and
// _currentMiniGame, which starts at 0 on each launch and drives the next activity and the day
// part. Finishing activities in order moves both, since each one depends on the flag of the one
// before.
bool readFlag(const char* format, int n) {
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    return eng::Settings::getInstance()->getBoolForKey(key, false);
}

void writeFlag(const char* format, int n) {
    // The longest key, "mini_window_" with an 11-character int, needs 24 bytes with its
    // terminator.
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    eng::Settings::getInstance()->setBoolForKey(key, true);
}
}  // namespace

DataManager* DataManager::sharedInstance() {
    static DataManager* instance = new DataManager();
    return instance;
}

int DataManager::getCurrentMiniGame() const {
    // A fresh launch gives 0 + 1 = 1; after activity 8 the sum is 9 and wraps to 1.
    int next = _currentMiniGame + 1;
    return next > 8 ? 1 : next;
}

// Two activities share a day part: 1 and 2 give 0 (morning), 7 and 8 give 3 (night).
_eDayType DataManager::getMainDayType() const { return _eDayType((getCurrentMiniGame() - 1) / 2); }

bool DataManager::isGameFinished(int n) const { return readFlag("minigame_%i", n); }

void DataManager::setGameFinished(GameNumber n) {
    // Finishing 5 while 4 is unfinished changes neither the flag nor the current activity.
    if (int(n) < 2 || isGameFinished(int(n) - 1)) {
        writeFlag("minigame_%i", int(n));
        _currentMiniGame = int(n);
    }
    eng::Settings::getInstance()->flush();
}

bool DataManager::getMiniGameIsOpenedWindow(GameNumber n) const {
    if (IS_CHINA_AUDIT || int(n) <= 1) return true;
    return readFlag("mini_window_%i", int(n));
}

void DataManager::setMiniGameWindowOpend(GameNumber n) {
    writeFlag("mini_window_%i", int(n));
    eng::Settings::getInstance()->flush();
}

int DataManager::getMiniGameState(GameNumber n) const {
    return (int(n) == 1 || isGameFinished(int(n) - 1)) ? 3 : 2;
}
