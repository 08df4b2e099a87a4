// Shared game functions: scene names, ad wrappers, the audit label, common sounds and the audio controller.
#pragma once

#include <map>
#include <string>

#include "engine/base/Types.h"
#include "shell/common/GameNumber.h"
#include "shell/common/YKAudioControllerT.h"
#include "shell/config/SoundTemplate.h"

namespace eng {
class Node;
}

// Whether a key is a row of the sound table (filling the table first); adds nothing.
inline bool hasSoundTemplate(const std::string& key) { return ConfigDataTemplate<SoundTemplate>::Tem(key) != nullptr; }

namespace Common {

// The one audio controller; built before start-up and kept for the process.
extern YKAudioControllerT<SoundTemplate> sound;

extern std::map<GameNumber, std::string> s_gameNamesMap;

// The scene's name; outside the table "P" and the number padded to three digits.
std::string getGameName(GameNumber n);
// The number of a name; a name not in the table gives the integer after its first character.
GameNumber getGameNumber(const std::string& name);

bool isAdsRemoved();
eng::Size getAdsSize();
void showAds();
void showChartBoost(QDChartboostLocation location, bool now, bool force);
void showChartBoostOnPlayButton(bool flag);
void showChinaAuditLabel(eng::Node* parent, const eng::Vec2& offset);
// Preloads every row of the sound table's scope "Common".
void loadCommonEffect();

}  // namespace Common
