// The common table's rows (placeholder identifiers, links, ad unit ids and e-mail texts) and its fill.
#include "shell/config/CommonTemplate.h"

#include "shell/config/ConfigLanguageSetting.h"

// Holds one set of rows per language and copies the fitting set into the shared table on demand.
// Each lookup through ConfigDataTemplate calls InitData first, which compares the current language
// name with lastLoadLanguage and refills on a difference, so callers need no loading step. Keys
// carry a platform prefix and the rows of all three platforms are loaded together; the caller
// picks one by the key it asks for. The starting value "None" does not decide the first fill,
// because isInstance is still false then.
template <>
std::string ConfigDataTemplate<CommonTemplate>::lastLoadLanguage = "None";

namespace {

// Plain pointers to string literals, so the two arrays need no construction at start-up;
// std::string copies are made when a row enters the table.
struct Row {
    const char* key;
    const char* value;
};

// Feedback: address|subject ending in "V" (the reader appends the version).
// Share: |subject|body|, the body holding one "%s" for the store link (HTML with an inline picture on iOS).
const Row kEnglish[] = {
    {"iOS:THIS_APP_ID", "1460000001"},
    {"iOS:THIS_APP_STORE_URL", "https://apps.example.com/ios/app/id1460000001?action=write-review"},
    {"iOS:THIS_APP_STORE_URL_LONG", "https://apps.example.com/ios/app/cradle-baby-day/id1460000001"},
    {"iOS:GOOGLE_ADS_ID", "pub-1000000000000001/2934735716"},
    {"iOS:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/4411468910"},
    {"iOS:EMAIL_FEEDBACK", "support@cradle.example.com|Cradle Baby Day Feedback V"},
    {"iOS:EMAIL_SHARE",
     "|Look at my little princess!|<html><body><p>I looked after the baby all day long.</p>"
     "<p><img src=\"cid:photo.jpg\" alt=\"photo\"/></p><p><a href=\"%s\">Play Cradle Baby Day too</a></p>"
     "</body></html>|"},
    {"Amazon:THIS_APP_ID", "com.example.cradle.babyday.amazon"},
    {"Amazon:THIS_APP_STORE_URL",
     "https://apps.example.com/amazon/details?p=com.example.cradle.babyday.amazon"},
    {"Amazon:THIS_APP_STORE_URL_LONG",
     "https://apps.example.com/amazon/cradle-baby-day/dp/com.example.cradle.babyday.amazon"},
    {"Amazon:GOOGLE_ADS_ID", "pub-1000000000000001/6300978111"},
    {"Amazon:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/1033173712"},
    {"Amazon:EMAIL_FEEDBACK", "support@cradle.example.com|Cradle Baby Day Feedback V"},
    {"Amazon:EMAIL_SHARE",
     "|Look at my little princess!|I looked after the baby all day long. Play with me: %s|"},
    {"Google:THIS_APP_ID", "com.example.cradle.babyday"},
    {"Google:THIS_APP_STORE_URL", "market://details?id=com.example.cradle.babyday"},
    {"Google:THIS_APP_STORE_URL_LONG",
     "https://apps.example.com/android/details?id=com.example.cradle.babyday"},
    {"Google:GOOGLE_ADS_ID", "pub-1000000000000001/6300978112"},
    {"Google:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/1033173713"},
    {"Google:EMAIL_FEEDBACK", "support@cradle.example.com|Cradle Baby Day Feedback V"},
    {"Google:EMAIL_SHARE",
     "|Look at my little princess!|I looked after the baby all day long. Play with me: %s|"},
};

// Carries the same keys as kEnglish, and a new key belongs in both. Just one array is loaded at a
// time, so a key present in one alone would be missing in the other language: Tem would return
// null and TemOrEmpty an empty value, with no fallback to the other array.
const Row kChinese[] = {
    {"iOS:THIS_APP_ID", "1460000002"},
    {"iOS:THIS_APP_STORE_URL", "https://apps.example.com/ios/cn/app/id1460000002?action=write-review"},
    {"iOS:THIS_APP_STORE_URL_LONG", "https://apps.example.com/ios/cn/app/cradle-baby-day/id1460000002"},
    {"iOS:GOOGLE_ADS_ID", "pub-1000000000000001/2934735717"},
    {"iOS:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/4411468911"},
    {"iOS:EMAIL_FEEDBACK", "support@cradle.example.com|宝宝的一天 意见反馈 V"},
    {"iOS:EMAIL_SHARE",
     "|快来看我的小公主！|<html><body><p>我照顾了宝宝一整天。</p>"
     "<p><img src=\"cid:photo.jpg\" alt=\"photo\"/></p><p><a href=\"%s\">一起来玩宝宝的一天</a></p>"
     "</body></html>|"},
    {"Amazon:THIS_APP_ID", "com.example.cradle.babyday.cn.amazon"},
    {"Amazon:THIS_APP_STORE_URL",
     "https://apps.example.com/amazon/details?p=com.example.cradle.babyday.cn.amazon"},
    {"Amazon:THIS_APP_STORE_URL_LONG",
     "https://apps.example.com/amazon/cradle-baby-day/dp/com.example.cradle.babyday.cn.amazon"},
    {"Amazon:GOOGLE_ADS_ID", "pub-1000000000000001/6300978113"},
    {"Amazon:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/1033173714"},
    {"Amazon:EMAIL_FEEDBACK", "support@cradle.example.com|宝宝的一天 意见反馈 V"},
    {"Amazon:EMAIL_SHARE", "|快来看我的小公主！|我照顾了宝宝一整天，快来和我一起玩吧：%s|"},
    {"Google:THIS_APP_ID", "com.example.cradle.babyday.cn"},
    {"Google:THIS_APP_STORE_URL", "market://details?id=com.example.cradle.babyday.cn"},
    {"Google:THIS_APP_STORE_URL_LONG",
     "https://apps.example.com/android/details?id=com.example.cradle.babyday.cn"},
    {"Google:GOOGLE_ADS_ID", "pub-1000000000000001/6300978114"},
    {"Google:GOOGLE_ADS_ID_INTERSTITIAL", "pub-1000000000000001/1033173715"},
    {"Google:EMAIL_FEEDBACK", "support@cradle.example.com|宝宝的一天 意见反馈 V"},
    {"Google:EMAIL_SHARE", "|快来看我的小公主！|我照顾了宝宝一整天，快来和我一起玩吧：%s|"},
};

}  // namespace

// Runs on every lookup, so the usual path has to stay short: fetch the language name, compare,
// return.
void CommonTemplate::InitData() {
    const std::string name = ConfigLanguageSetting::instance()->getCurLanguageName();
    // When this returns true the old rows are already deleted and the table is empty, so the
    // inserts below must follow. Row pointers and references to their values taken before a
    // language change are invalid from here on; callers should look the key up again instead of
    // keeping them.
    if (!ConfigDataTemplate<CommonTemplate>::beginFill(name)) return;
    // The match is exact, and any other language name gets the English rows. Under "Chinese",
    // "Google:THIS_APP_ID" gives the identifier ending in ".cn"; under any other name, the one
    // without it. A change between two non-Chinese names still rebuilds the table, with equal
    // values in new rows.
    if (name == "Chinese") {
        // The table owns each new row from here. If a key stood twice in the array, the first row
        // would stay and insert would delete the second.
        for (const Row& r : kChinese)
            ConfigDataTemplate<CommonTemplate>::insert(new CommonTemplate{r.key, r.value});
    } else {
        for (const Row& r : kEnglish)
            ConfigDataTemplate<CommonTemplate>::insert(new CommonTemplate{r.key, r.value});
    }
}
