// Shared game functions: scene names, ad wrappers, the audit label and the common sounds.
#include "shell/common/Common.h"

#include <cstdlib>

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtils.h"
#include "shell/config/CommonTemplate.h"
#include "shell/config/MessageTemplate.h"


namespace Common {

// Scenes reach sounds, ads and table texts through these functions, which add fixed arguments and
// look up identifiers and texts at each call, so a language change shows in the next call. Names
// and numbers convert both ways through one map, filled on the first conversion. The sound
// controller keeps its own records, which loadCommonEffect fills ahead of play.
YKAudioControllerT<SoundTemplate> sound;

// Empty until getGameName or getGameNumber first runs; code that reads it directly before then
// finds no names.
std::map<GameNumber, std::string> s_gameNamesMap;

namespace {
void fillGameNames() {
    if (!s_gameNamesMap.empty()) return;
    static const char* const kNames[] = {"P000Main",  "P001Wash",   "P002Dress", "P003Prepare",
                                         "P004Picnic", "P005Health", "P006Toy",   "P007Bath",
                                         "P008Bedroom", "P009Welcome"};
    // The position in kNames is the scene number, so the names must stay in GameNumber order and
    // the bound must match their count.
    for (int i = 0; i < 10; ++i) s_gameNamesMap[GameNumber(i)] = kNames[i];
}
}  // namespace

std::string getGameName(GameNumber n) {
    fillGameNames();
    auto it = s_gameNamesMap.find(n);
    if (it != s_gameNamesMap.end()) return it->second;
    return QDUtils::stringAddInt("P", int(n), 3);
}

GameNumber getGameNumber(const std::string& name) {
    fillGameNames();
    // The map is keyed by number, so a name is found by going through the entries.
    for (const auto& entry : s_gameNamesMap)
        if (entry.second == name) return entry.first;
    // An empty name has no first character to skip; reading from c_str() + 1 would start beyond
    // its terminator.
    if (name.empty()) return GameNumber(0);
    // "P012" is read from "012" as decimal 12. Text without digits there, such as "Pabc", gives 0,
    // the same number as P000Main.
    return GameNumber(std::atoi(name.c_str() + 1));
}

bool isAdsRemoved() { return QDUtils::isAdsRemoved(); }

eng::Size getAdsSize() { return QDUtils::getAdsSize(53); }

void showAds() {
    // Checked before the lookup, so a player without ads causes neither a table read nor an ad
    // request.
    if (QDUtils::isAdsRemoved()) return;
    const std::string& unitId = ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:GOOGLE_ADS_ID").value;
    QDUtils::showAds(unitId.c_str(), 53, -2, -2, 0, 0, QDAlignmentOnce, eng::Vec2(0, 0));
}

void showChartBoost(QDChartboostLocation location, bool now, bool force) {
    // The order changes on the way: location comes first here but last in the call.
    QDUtils::showChartboost(1, now, force, location);
}

void showChartBoostOnPlayButton(bool flag) {
    // The flag is passed on; the interstitial keeps its own throttle and first-play rule.
    QDUtils::showChartboostOnPlayButton(flag, true, true, 1);
}

void showChinaAuditLabel(eng::Node* parent, const eng::Vec2& offset) {
    if (!parent) {
        eng::logPrint(eng::LOG_DEBUG, "QDUtils", "showChinaAuditLabel: no parent");
        return;
    }
    eng::Director* d = eng::Director::getInstance();
    const float x = d->getWinSize().width / 2;
    const float originY = d->getVisibleOrigin().y;
    struct Line {
        const char* key;
        float dy;
        float size;
    };
    static const Line kLines[] = {
        {"chinaAudit:title", 100, 26}, {"chinaAudit:message001", 60, 22}, {"chinaAudit:message002", 30, 22}};
    for (const Line& line : kLines) {
        eng::Label* label = eng::Label::createWithSystemFont("", "Arial", line.size);
        // A label that cannot be made costs just its own line; the others still appear.
        if (!label) continue;
        // With a window 960 wide and a visible origin at y 20, the title lands at (480, 120)
        // before the offset is added. The visible origin keeps the lines above the cropped edge.
        label->setPosition(eng::Vec2(x, originY + line.dy) + offset);
        parent->addChild(label, 1000);
        // A missing key leaves this line blank and writes a log entry.
        label->setString(ConfigDataTemplate<MessageTemplate>::TemOrEmpty(line.key).text);
        label->setSystemFontSize(line.size);
        label->setTextColor(eng::Color4B(125, 0, 0, 255));
    }
}

void loadCommonEffect() {
    // Lis hands back a shared vector: copy the keys before preloading.
    std::vector<std::string> keys;
    // "Common" selects keys such as "Common:click" but not "CommonRoom:click". The strings are
    // copied, not the row pointers, because preloadOne looks rows up again and a refill would
    // delete them.
    for (SoundTemplate* row : ConfigDataTemplate<SoundTemplate>::Lis("Common")) keys.push_back(row->key);
    for (const std::string& key : keys) sound.preloadOne(key);
}

}  // namespace Common
