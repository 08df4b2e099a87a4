// The message table's rows (China-audit label lines, health-check units) and its fill.
#include "shell/config/MessageTemplate.h"

#include "shell/config/ConfigLanguageSetting.h"

// Fills the message table with one row per key in the current language. InitData() takes the
// language name, and beginFill() decides by it whether a fill goes on. The start value "None" is
// no name calcLanguageName() returns.
template <>
std::string ConfigDataTemplate<MessageTemplate>::lastLoadLanguage = "None";

namespace {

struct Row {
    const char* key;
    const char* english;
    const char* chinese;
};

const Row kRows[] = {
    {"chinaAudit:title", "健康游戏忠告", "健康游戏忠告"},
    {"chinaAudit:message001", "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防上当受骗。",
     "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防上当受骗。"},
    {"chinaAudit:message002", "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。",
     "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。"},
    {"p005:f", "F", "度"},
    {"p005:cm", "cm", "厘米"},
    {"p005:kg", "kg", "公斤"},
};

}  // namespace

void MessageTemplate::InitData() {
    const std::string name = ConfigLanguageSetting::instance()->getCurLanguageName();
    if (!ConfigDataTemplate<MessageTemplate>::beginFill(name)) return;
    // French, "Default" and the rest take the english column too, which holds Chinese text in the
    // chinaAudit rows.
    const bool chinese = name == "Chinese";
    for (const Row& r : kRows)
        ConfigDataTemplate<MessageTemplate>::insert(
            new MessageTemplate{r.key, chinese ? r.chinese : r.english});
}
