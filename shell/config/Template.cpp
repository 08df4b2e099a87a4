// The talk table's rows (each activity's opening line) and its fill.
#include "shell/config/Template.h"

#include "shell/config/ConfigLanguageSetting.h"

// Fills the talk table, which ties each activity's opening line to a sound key and a duration.
// InitData() takes the current language name, stops when beginFill() returns false, and otherwise
// inserts one new Template per entry of kRows. The sound key and the duration are the same for
// both languages.
template <>
std::string ConfigDataTemplate<Template>::lastLoadLanguage = "None";

namespace {

struct Row {
    const char* key;
    const char* soundKey;
    float duration;
    const char* english;
    const char* chinese;
};

const Row kRows[] = {
    {"P001:1", "P001:1008", 3.0f, "Little princess is awake. Let's clean her up.",
     "小公主已经醒了，帮她梳理下吧。"},
    {"P002:1", "P002:2001", 3.0f, "Help baby princess choose a perfect outfit for the day.",
     "帮公主宝宝挑选一件靓丽的衣裳吧。"},
    {"P003:1", "P003:3005", 2.0f, "Please decorate the stroller for the trip.", "请为旅行装饰下婴儿车吧。"},
    {"P004:1", "P004:4009", 2.0f, "She's getting kind of excited. Come on! ", "她开始有点兴奋了，加油哟！"},
    {"P005:1", "P005:5008", 3.0f, "Give her a regular check-up to ensure she's in good health.",
     "为她做一次常规体检吧，确保她一身健康。"},
    {"P006:1", "P006:6016", 3.0f, "Hope my sweetie will love the toy room!",
     "希望我的小甜心能喜欢这个玩具房。"},
    {"P007:1", "P007:7008", 3.0f, "It will be nice to have a warm bubble bath after a long day.",
     "累了一天，洗个泡泡浴真是舒服啊。"},
    {"P008:1", "P008:8008", 2.0f, "The night falls. Time to go to bed!", "夜幕降临，是时候上床睡觉觉了。"},
};

}  // namespace

void Template::InitData() {
    const std::string name = ConfigLanguageSetting::instance()->getCurLanguageName();
    if (!ConfigDataTemplate<Template>::beginFill(name)) return;
    const bool chinese = name == "Chinese";
    // The braces fill Template in its declaration order, key, soundKey, text, duration, while Row
    // has the duration third. A field added or moved in Template must be followed here.
    for (const Row& r : kRows)
        ConfigDataTemplate<Template>::insert(
            new Template{r.key, r.soundKey, chinese ? r.chinese : r.english, r.duration});
}
