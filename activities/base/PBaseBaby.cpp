// PBase: the baby's animations with their sounds and random idles, and saved arrangements of sprites.
#include <cctype>
#include <cstdlib>

#include "activities/base/PBase.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Layer.h"
#include "engine/platform/Random.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "skeleton/Animation.h"

namespace {
// Queued as a loop on track 0 behind each one-shot animation, so the baby always falls back to it.
constexpr const char* kIdle = "aniIdlebaby";
// Positions saved as integers never lie further out than this.
constexpr long kSavedIntegerLimit = 100000;

// A null baby or a missing animation counts as 0 seconds, so callers that wait on the result need
// a lower bound of their own.
float durationOf(QDSkeletonAnimation* baby, const std::string& name) {
    skel::Animation* a = baby ? baby->getAnimation(name.c_str()) : nullptr;
    return a ? a->duration : 0.f;
}

// Saving and reading both build the key here: game 3 with the name "hat" gives "P003_hatdata".
// Changing the format would leave arrangements already stored on a device unread. Keys longer than
// 127 characters are cut.
std::string savedKey(GameNumber game, const std::string& name) {
    char key[128];
    snprintf(key, sizeof key, "P00%d_%sdata", int(game), name.c_str());
    return key;
}
}  // namespace

std::string PBase::babySoundForAnimation(const std::string& name) {
    static const char* const table[][2] = {{"aniBabyhappy", "Common:smile"},
                                           {"aniBabycry", "Common:cry"},
                                           {"aniBabyhead", "P004:4017"},
                                           {"aniBabydrink", "Common:drink"}};
    // Matches by prefix, so "aniBabyhappy01" finds the "aniBabyhappy" row, while "aniBabyhand01"
    // matches none and stays silent. A name shorter than the prefix compares unequal.
    for (const auto& row : table)
        if (name.compare(0, strlen(row[0]), row[0]) == 0) return row[1];
    return std::string();
}

// Runs the animation, then the idle, from a sequence on a node of its own. The user string and
// babyRandomIdle tell the listener set by addBabyRandomIdle() whether it may cut in: "baby_smile"
// keeps it out, "baby_idle" lets it in once the flag is on.
void PBase::playBabyAnimation(QDSkeletonAnimation* baby, const char* name, bool loop, int track) {
    if (!baby || !name) return;
    lastBabyAnimation = name;
    std::string sound = babySoundForAnimation(lastBabyAnimation);
    if (!sound.empty()) {
        // A sound still running from an earlier animation would overlap the new one, so all the
        // baby sounds are stopped first. A silent animation does not stop them.
        for (const char* k : {"Common:usually", "Common:cry", "Common:smile", "P004:4017", "Common:drink"})
            Common::sound.stop(k);
        baby->setUserString("baby_smile");
    } else {
        baby->setUserString("baby_idle");
    }
    // Off until the sequence's last step, so that a random idle does not break into the animation.
    babyRandomIdle = false;

    // One round is the animation plus one pass of the idle. With 2.0 and 1.5 seconds the wait is
    // 3.4, so the flag is back on just before the idle pass completes and the listener is called.
    const float total = durationOf(baby, lastBabyAnimation) + durationOf(baby, kIdle);
    // Missing animations last 0: never wait less than a short step, and never loop an empty sequence.
    const float wait = std::max(MIN_BABY_STEP, total - 0.1f);
    // The callback may run after the caller's name pointer is gone or lastBabyAnimation has
    // changed, and again on each loop, so it holds its own copy.
    const std::string anim = lastBabyAnimation;
    auto* step =
        eng::Sequence::create(eng::CallFunc::create([baby, anim, sound, track] {
                                  if (!sound.empty()) Common::sound.play(sound);
                                  baby->playAnimation(anim.c_str(), false, track);
                                  // The idle goes to track 0 whatever track the animation uses,
                                  // delayed by the animation's length.
                                  baby->addAnimation(kIdle, true, 0, durationOf(baby, anim));
                              }),
                              eng::DelayTime::create(wait), eng::CallFunc::create([this, baby, loop] {
                                  babyRandomIdle = true;
                                  // A looping animation keeps "baby_smile", so random idles stay
                                  // out although the flag is on.
                                  baby->setUserString(loop ? "baby_smile" : "baby_idle");
                              }),
                              nullptr);
    eng::Action* action =
        (loop && total > 0) ? static_cast<eng::Action*>(eng::RepeatForever::create(step)) : step;
    action->setTag(TAG_BABY_ACTION);
    if (!babyActionNode) {
        babyActionNode = eng::Layer::create();
        addChild(babyActionNode);
    }
    // The earlier sequence must go before the new one runs, or both would drive the baby and reset
    // its state. Keeping them on a separate node leaves actions on the baby itself untouched.
    babyActionNode->stopActionByTag(TAG_BABY_ACTION);
    babyActionNode->runAction(action);
}

// Random idles start only after something turns babyRandomIdle on, either the end of
// playBabyAnimation() or setBabyRandomIdle(); the flag is false in a new scene.
void PBase::addBabyRandomIdle(QDSkeletonAnimation* baby) {
    if (!baby) return;
    baby->setUserString("baby_idle");
    const long every = getGameNumber() == P003Prepare ? 8000 : 20000;
    baby->setCompleteListener([this, baby, every](int track, int) {
        // Only the end of a track 0 animation counts, and only while the baby is idle.
        if (track != 0 || !babyRandomIdle || baby->getUserString() != "baby_idle") return;
        if (!QDUtils::canClick("baby_random_ani", every)) return;
        static const char* const names[] = {"aniBabyhappy01", "aniBabyhappy02", "aniBabyhand01"};
        // Indexes 0 and 1 are the happy animations and take the smile sound; 2 is the other one.
        // This bypasses playBabyAnimation(), so the user string stays "baby_idle" and the next
        // idle remains possible.
        int i = QDUtils::randomInt(3);
        Common::sound.play(i < 2 ? "Common:smile" : "Common:usually");
        baby->playAnimation(names[i], false, 0);
        baby->addAnimation(kIdle, true, 0, durationOf(baby, names[i]));
    });
}

// Writes one "key:value#" entry per sprite child, such as "hat:120#" for x = 120.7, since the
// fraction is cut and y is not kept. Other children are passed over. A null node stores an empty
// text, which replaces the arrangement saved before.
bool PBase::saveSceneDate(eng::Node* node, GameNumber game, const std::string& name, bool byPosition) {
    std::string text;
    if (node) {
        for (eng::Node* child : node->getChildren()) {
            auto* sprite = dynamic_cast<QDSprite*>(child);
            if (!sprite) continue;
            // The layout's name for the sprite comes first; sprites that the layout does not know
            // are identified by their user string.
            const char* layoutName = sceneJson ? sceneJson->getSubKeyByNode(sprite) : nullptr;
            std::string key = layoutName ? layoutName : sprite->getUserString();
            std::string value;
            if (byPosition) {
                char n[32];
                snprintf(n, sizeof n, "%d", int(sprite->getPositionX()));
                value = n;
            } else {
                value = sprite->getSpriteFileName();
            }
            // A separator inside an entry would shift every later pair when read back.
            if (key.find_first_of(":#") != std::string::npos ||
                value.find_first_of(":#") != std::string::npos) {
                QD_LOG("PBase: arrangement %s not saved: \"%s\" holds a separator",
                       savedKey(game, name).c_str(), (key + ":" + value).c_str());
                // Leaves before the store is touched, so the earlier arrangement remains whole.
                return false;
            }
            text += key + ":" + value + "#";
        }
    }
    eng::Settings* store = eng::Settings::getInstance();
    store->setStringForKey(savedKey(game, name).c_str(), text);
    store->flush();
    return true;
}

// An all-digit value, with or without a minus, is judged only as a number; anything else is judged
// as a path. "-450" passes, "100001" is over the limit, and "12.png" goes on to the path rules.
bool PBase::isSafeSavedValue(const std::string& v) {
    if (v.empty()) return true;
    size_t digits = v[0] == '-' ? 1 : 0;
    // The length is tested before strtol, so a long run of digits is refused without being
    // converted.
    if (digits < v.size() && v.find_first_not_of("0123456789", digits) == std::string::npos)
        return v.size() - digits <= 6 && std::labs(std::strtol(v.c_str(), nullptr, 10)) <= kSavedIntegerLimit;
    if (v[0] == '/' || v[0] == '\\' || v.find("..") != std::string::npos) return false;
    if (v.find(':') != std::string::npos || v.find('\\') != std::string::npos) return false;
    // Unsigned, so that bytes above 0x7f, as in UTF-8 names, are not taken for negative values and
    // refused as control characters.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Returns a flat list in which keys and values alternate, so its size is always even.
// "hat:120#cup:#:5#" gives hat, 120, cup and an empty value, with one entry refused for its empty
// key. A last entry without "#" is still read, and empty entries are not counted as refused.
std::vector<std::string> PBase::parseSceneData(const std::string& text, int* refused) {
    std::vector<std::string> out;
    int skipped = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('#', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // One split at the first ":" keeps an empty value in its place.
        size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0 || !isSafeSavedValue(entry.substr(colon + 1))) {
            ++skipped;
            continue;
        }
        out.push_back(entry.substr(0, colon));
        out.push_back(entry.substr(colon + 1));
    }
    if (refused) *refused = skipped;
    return out;
}

// An arrangement never saved reads as an empty text and gives an empty list, with no log line.
std::vector<std::string> PBase::readSceneData(GameNumber game, const std::string& name) {
    const std::string key = savedKey(game, name);
    int refused = 0;
    std::vector<std::string> out =
        parseSceneData(eng::Settings::getInstance()->getStringForKey(key.c_str(), ""), &refused);
    if (refused) QD_LOG("PBase: arrangement %s: %d entries skipped", key.c_str(), refused);
    return out;
}
