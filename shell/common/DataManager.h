// The day's progress: finished activities and opened windows (settings store), the next activity (memory).
#pragma once

#include "shell/common/GameNumber.h"

enum _eDayType {
    eDayTypeMorning = 0,
    eDayTypeNoon = 1,
    eDayTypeDusk = 2,
    eDayTypeNight = 3,
};

class DataManager {
public:
    // Made on first use, never destroyed.
    static DataManager* sharedInstance();

    // 1..8: the activity after the current one, wrapping after 8.
    int getCurrentMiniGame() const;
    _eDayType getMainDayType() const;
    bool isGameFinished(int n) const;
    // Recorded only when n < 2 or activity n - 1 is finished; flushes the store in every case.
    void setGameFinished(GameNumber n);
    bool getMiniGameIsOpenedWindow(GameNumber n) const;
    void setMiniGameWindowOpend(GameNumber n);
    // 3: playable now; 2: waits for the activity before it.
    int getMiniGameState(GameNumber n) const;

    // Test hook: the in-memory state of a fresh launch.
    void resetForTests() { _currentMiniGame = 0; }

private:
    DataManager() = default;
    int _currentMiniGame = 0;
};
