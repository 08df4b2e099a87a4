// P000: the house: the part of the day, the windows' panes and glints, the icons and the living details.
#include "activities/p000_home/P000.h"

#include <algorithm>
#include <random>

#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/platform/Random.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDActions.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/scene/PLoader.h"

// Shows the house for one part of the day and keeps it moving until an activity is chosen. During
// init, swithToAnotherDay adds panes to the unopened windows and gives the icons their state and
// click handler, then refreshIconAnimation starts a loop per window. Glints, meteors and idle
// sounds wait for the end of the scene transition. The counter outlives the scene and starts at
// -1, so the fourth entry shows the interstitial, then every third one after it.
int P000::s_playedGames = -1;

namespace {
constexpr const char* kLayout = "game/json/p000_main.json";
// Indexed by _eDayType, as are kWindowLayers, kParts and the pane offsets, so the four tables must
// keep the same order and length.
const char* const kLayers[] = {"morning_layer", "noon_layer", "dusk_layer", "night_layer"};
const char* const kWindowLayers[] = {"morning_window", "noon_window", "dusk_window", "night_window"};
const char* const kParts[] = {"morning", "noon", "dusk", "night"};

struct Item {
    const char* name;
    // Picks the case in showItemAnimation: 0 and 1 are the shared scale effects, 2 sways, 3 fades
    // out or in, 4 rocks. It travels there as the sprite's user tag.
    int kind;
};
// Row 0 is empty so that window numbers 1 to 8 index the table directly. A ninth window would need
// a row here and wider limits in the loops and in getAniItems.
const std::vector<std::vector<Item>> kItems = {
    {},
    {{"01_updown_1", 1}, {"01_updown_2", 1}, {"01_bigsmall_1", 0}},
    {{"02_clothes", 2}},
    {{"03_baby", 2}},
    {{"04_sunshine_1", 3}, {"04_sunshine_2", 3}, {"04_item_1", 1}},
    {{"05_item_1", 1}, {"05_item_2", 1}, {"05_item_3", 1}},
    {{"06_item_1", 1}, {"06_item_2", 4}, {"06_item_3", 4}},
    {{"07_bounce_1", 1}, {"07_bounce_2", 1}, {"07_bounce_3", 1}, {"07_move_1", 2}},
    {{"08_rotate_1", 4}, {"08_bounce_1", 1}},
};

std::string withPart(const char* format, const char* part) {
    char s[96];
    snprintf(s, sizeof s, format, part);
    return s;
}

std::string name2(const char* format, int n) {
    char s[64];
    snprintf(s, sizeof s, format, n);
    return s;
}

PLoader s_loader(P000Main, &P000::createSceneNode, &P000::asyncLoadSceneResource);
}  // namespace

eng::Node* P000::createSceneNode(void* userData) {
    return createPBaseSceneNode<P000>(userData);
}

void P000::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
}

bool P000::init() {
    if (!PBase::init()) return false;
    initSceneJson(kLayout);
    dayType = DataManager::sharedInstance()->getMainDayType();
    // Sets currentPart, which addSceneAnimation reads once the transition ends. With delay 0 the
    // current window opens 0.3 seconds after its action starts.
    swithToAnotherDay(_eDayType(dayType), NO_SECOND_PART, 0);
    refreshIconAnimation();
    return true;
}

// The argument from is the part to show, and the second argument is ignored. The value indexes the
// tables, so it must be 0 to 3. Opened windows get no panes, the current activity's window gets
// panes that slide apart, and the others get shut panes for playWindowLight.
void P000::swithToAnotherDay(_eDayType from, int, float delay) {
    currentPart = from;
    // Part 0 plays P000:0004 and part 3 plays P000:0007, the same four keys that onExit stops.
    Common::sound.play(name2("P000:%04i", int(from) + 4));
    if (!sceneJson) return;
    DataManager* data = DataManager::sharedInstance();
    for (int i = 0; i < 4; ++i) {
        setVisibleWithNode(sceneJson->getSubLayer(kLayers[i]), false);
        setVisibleWithNode(sceneJson->getSubLayer(kWindowLayers[i]), false);
    }
    setVisibleWithNode(sceneJson->getSubLayer(kLayers[from]), true);
    setVisibleWithNode(sceneJson->getSubLayer(kWindowLayers[from]), true);
    const char* part = kParts[from];
    // Pane offsets by part: a, b, c, d.
    static const float offsets[4][4] = {{3, 5, 3, -2}, {13, 9, 9, -1}, {5, 7, 7, -5}, {5, 7, 7, -5}};
    const float a = offsets[from][0], b = offsets[from][1], c = offsets[from][2], d = offsets[from][3];
    for (int j = 1; j <= 8; ++j) {
        if (data->getMiniGameIsOpenedWindow(GameNumber(j))) continue;
        char wname[64];
        snprintf(wname, sizeof wname, "%s_window_%02i", part, j);
        QDSprite* w = sceneJson->getSubSprite(wname);
        if (!w || !w->getParent()) continue;
        QDSprite* g1 = QDSprite::create(withPart("game/p000_main/%s/glass01.png", part).c_str());
        QDSprite* g2 = QDSprite::create(withPart("game/p000_main/%s/glass02.png", part).c_str());
        if (!g1 || !g2) continue;
        QDLayer* clip = QDLayer::create();
        // The panes overlap by a - d, and the clip is as wide as both less that overlap. Morning
        // has a = 3 and d = -2, an overlap of 5: with panes 100 wide, cw is 195 and the centre
        // 97.5, so g1 spans 0.5 to 100.5 and g2 95.5 to 195.5.
        float cw = g1->getContentSize().width + g2->getContentSize().width - a + d;
        float ch = w->getContentSize().height;
        clip->setContentSize(eng::Size(cw, ch));
        clip->setIgnoreAnchorPointForPosition(false);
        clip->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        clip->setPosition(w->getPosition());
        // Cuts off whatever leaves the window, so the panes vanish at its sides and a glint shows
        // only while it crosses the glass.
        clip->setClipArea(eng::Rect(0, 0, cw, ch));
        w->getParent()->addChild(clip, w->getLocalZOrder() - 1);
        g1->setAnchorPoint(eng::Vec2(1, 0.5f));
        g1->setPosition(cw / 2 + a, ch / 2 + b);
        g2->setAnchorPoint(eng::Vec2(0, 0.5f));
        g2->setPosition(cw / 2 + d, ch / 2 + c);
        clip->addChild(g1);
        clip->addChild(g2);
        if (j == data->getCurrentMiniGame()) {
            data->setMiniGameWindowOpend(GameNumber(j));
            const float width = g1->getContentSize().width;
            // Both panes move by g1's width over 2 seconds, g1 left and g2 right, then hide. The
            // two sequences need the same opening delay to stay in step; particles and sounds hang
            // on g1 alone so that they play once.
            g1->runAction(eng::Sequence::create(
                eng::DelayTime::create(delay + 0.3f), eng::CallFunc::create([clip] {
                    pbase_seam::playParticleAtCentre("particles/open.plist", clip, 100);
                    Common::sound.play("P000:0002");
                }),
                eng::MoveBy::create(2, eng::Vec2(-width, 0)), eng::Hide::create(),
                eng::CallFunc::create([] { Common::sound.play("Common:smile"); }), nullptr));
            g2->runAction(eng::Sequence::create(eng::DelayTime::create(delay + 0.3f),
                                                eng::MoveBy::create(2, eng::Vec2(width, 0)),
                                                eng::Hide::create(), nullptr));
        } else {
            // Only a plain pointer: the window's parent holds the clip. The opening window is left
            // out, so no glint crosses panes that are moving apart.
            closedWindows.push_back(clip);
        }
    }
    // The icon carries a snapshot of its state. onIconClick reads this tag and not DataManager, so
    // a later change counts only after the tags are set again.
    for (int n = 1; n <= 8; ++n)
        if (QDSprite* icon = sceneJson->getSubSprite(name2("icon_%02i", n).c_str()))
            icon->setUserTag(float(data->getMiniGameState(GameNumber(n))));
    for (int n = 1; n <= 8; ++n) {
        QDSprite* icon = sceneJson->getSubSprite(name2("icon_%02i", n).c_str());
        if (!icon) continue;
        icon->setTag(n);
        icon->noClickMoveEffect();
        icon->setOnClick([this](eng::Node* node, QDTouchEvent*) { onIconClick(node); });
    }
}

// State 3 starts the icon's activity, state 2 points to an icon that can be started, and any other
// state only plays the click sound.
void P000::onIconClick(eng::Node* node) {
    auto* icon = dynamic_cast<QDSprite*>(node);
    if (!icon || !sceneJson) return;
    const char* key = sceneJson->getSubKeyByNode(icon);
    if (!QDUtils::canClick(key ? key : "icon", 1000)) return;
    Common::sound.play("P000:0001");
    const int state = int(icon->getUserTag());
    if (state == 3) {
        pbase_seam::playParticleAtCentre("particles/click.plist", icon, 100);
        QDBase::setEnabled(false, true);
        // A refused change leaves the house as it was, not frozen.
        if (!pbase_seam::gotoScene(icon->getTag(), nullptr, true)) QDBase::setEnabled(true, true);
    } else if (state == 2) {
        // Searches from 8 down, so the highest icon in state 3 gets the hint: with 3 and 5 in that
        // state, 5 wins. With none, nothing is shown.
        for (int n = 8; n >= 1; --n) {
            QDSprite* next = sceneJson->getSubSprite(name2("icon_%02i", n).c_str());
            if (!next || int(next->getUserTag()) != 3) continue;
            if (!QDUtils::canClick("tap_here", 1500)) return;
            QDSprite* hint = QDSprite::create("game/p000_main/tap_here.png");
            if (!hint) return;
            hint->setAnchorPoint(eng::Vec2(0.5f, 0));
            hint->setPosition(next->getContentSize().width / 2, 40);
            next->addChild(hint);
            pbase_seam::reorderNodeToOtherParent(hint, this, 100);
            hint->setOpacity(0);
            const float s = hint->getScale();
            // Lasts 0.2 + 4 x 0.25 + 0.2 = 1.4 seconds, after which the hint removes itself.
            hint->runAction(
                eng::Sequence::create(eng::FadeIn::create(0.2f), eng::ScaleTo::create(0.25f, s * 1.05f),
                                      eng::ScaleTo::create(0.25f, s), eng::ScaleTo::create(0.25f, s * 1.05f),
                                      eng::ScaleTo::create(0.25f, s), eng::FadeOut::create(0.2f),
                                      eng::RemoveSelf::create(), nullptr));
            return;
        }
    }
}

void P000::refreshIconAnimation() {
    if (!sceneJson) return;
    const int current = DataManager::sharedInstance()->getCurrentMiniGame();
    for (int i = 1; i <= 8; ++i) {
        setVisibleWithNode(sceneJson->getSubSprite(name2("%02i_baby", i).c_str()), i == current);
        // The sway returns each item to where the layout put it.
        for (const Item& it : kItems[i])
            if (QDSprite* s = sceneJson->getSubSprite(it.name)) s->saveCurrentPosition();
        playAnimation(i);
    }
}

// Returns the window's sprites in a new random order, each tagged with its kind. The range check
// has to stand before kItems[window], which has none of its own; names the layout lacks are
// dropped.
std::vector<QDSprite*> P000::getAniItems(int window) {
    std::vector<QDSprite*> out;
    if (!sceneJson || window < 1 || window > 8) return out;
    for (const Item& it : kItems[window]) {
        if (QDSprite* s = sceneJson->getSubSprite(it.name)) {
            s->setUserTag(float(it.kind));
            out.push_back(s);
        }
    }
    std::mt19937 gen(uint32_t(QDUtils::clockSeed()));
    std::shuffle(out.begin(), out.end(), gen);
    return out;
}

// Loops by ending its sequence with a call to itself, so each round reshuffles the items and draws
// new pauses. Window 5 has three items: 0 to 4 seconds of lead-in plus three pauses of 2 to 3 make
// a round of 6 to 13.
void P000::playAnimation(int window) {
    if (!sceneJson) return;
    eng::Node* holder = sceneJson->getSubSprite(name2("%02i_baby", window).c_str());
    if (!holder) return;
    holder->stopAllActions();
    std::vector<QDSprite*> items = getAniItems(window);
    std::vector<eng::FiniteTimeAction*> steps;
    steps.push_back(QDActionDelayTimeRandom::create(0, 4));
    for (QDSprite* item : items) {
        steps.push_back(eng::CallFunc::create([this, item] { showItemAnimation(item); }));
        steps.push_back(items.size() >= 2 ? QDActionDelayTimeRandom::create(2, 3)
                                          : QDActionDelayTimeRandom::create(5, 6));
    }
    steps.push_back(eng::CallFunc::create([this, window] { playAnimation(window); }));
    holder->runAction(eng::Sequence::create(steps));
}

void P000::showItemAnimation(QDSprite* item) {
    if (!item) return;
    item->stopAllActions();
    switch (int(item->getUserTag())) {
        case 0:
            pbase_seam::playScaleBigAndSmallAni(item);
            break;
        case 1:
            pbase_seam::playScalingUpAndDownQEffect(item);
            break;
        case 2: {
            // Works from the saved position, not the current one, so an interrupted sway cannot
            // drift: a saved x of 200 gives 190, 210 and 200 again, in 2 seconds.
            eng::Vec2 p = item->getSavedPosition();
            item->runAction(eng::Sequence::create(eng::MoveTo::create(0.5f, p - eng::Vec2(10, 0)),
                                                  eng::MoveTo::create(1, p + eng::Vec2(10, 0)),
                                                  eng::MoveTo::create(0.5f, p), nullptr));
            break;
        }
        case 3:
            if (item->getOpacity() != 0)
                item->runAction(eng::FadeOut::create(0.5f));
            else
                item->runAction(eng::FadeIn::create(0.5f));
            break;
        case 4: {
            auto* once =
                eng::Sequence::create(eng::RotateTo::create(0.3f, -6), eng::RotateTo::create(0.6f, 6),
                                      eng::RotateTo::create(0.3f, 0), nullptr);
            item->runAction(eng::Repeat::create(once, 2));
            break;
        }
        default:
            break;
    }
}

void P000::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    addSceneAnimation();
    schedule([this](float dt) { playMotherIdleSound(dt); }, 20, eng::REPEAT_FOREVER, 5, "P000.mother");
    schedule([this](float dt) { playWindowLight(dt); }, 2, eng::REPEAT_FOREVER, 2, "P000.glint");
    if (++s_playedGames > 2) {
        s_playedGames = 0;
        Common::showChartBoost(QDChartboostLocation(3), true, false);
    }
}

void P000::addSceneAnimation() {
    if (!sceneJson) return;
    if (currentPart == eDayTypeNight) {
        for (int i = 1; i <= 2; ++i) {
            if (QDSprite* m = sceneJson->getSubSprite(name2("meteor%02i", i).c_str())) {
                m->setRotation(45);
                playMeteorMove(m);
            }
        }
        return;
    }
    if (QDLayer* clouds = sceneJson->getSubLayer(withPart("%s_cloud", kParts[currentPart]).c_str()))
        for (eng::Node* c : clouds->getChildren()) playCloudMove(c);
    if (QDSprite* sun = sceneJson->getSubSprite("sunshine"))
        sun->runAction(eng::RepeatForever::create(
            eng::Sequence::create(eng::RotateTo::create(3, -30), eng::RotateTo::create(6, 30),
                                  eng::RotateTo::create(3, 0), nullptr)));
}

// Each flight ends by starting the next, with a new start point and wait. Opacity goes back to 255
// first because the last flight faded to 0. The sequence runs on the meteor it captures, so it
// ends with that node.
void P000::playMeteorMove(eng::Node* meteor) {
    if (!meteor || !meteor->getParent()) return;
    // Within 250 either side of the centre and 100 above the visible top, so it enters from off
    // screen. The point is converted because Place and MoveTo work in the parent's coordinates.
    eng::Vec2 world(winSize.width / 2 + QDUtils::randomInt(500) - 250,
                    visibleOrigin.y + visibleSize.height + 100);
    eng::Vec2 start = meteor->getParent()->convertToNodeSpace(world);
    eng::Vec2 end = start - eng::Vec2(300, 300);
    meteor->runAction(eng::Sequence::create(
        QDActionDelayTimeRandom::create(2, 8), eng::Place::create(start),
        eng::CallFunc::create([meteor] { meteor->setOpacity(255); }),
        eng::Spawn::create(eng::MoveTo::create(1.5f, end), eng::FadeTo::create(1.5f, 0), nullptr),
        eng::CallFunc::create([this, meteor] { playMeteorMove(meteor); }), nullptr));
}

// A layer's enabled flag serves as its busy mark: off while a glint crosses, on again at the end,
// so no window has two at once. At most three glints run together.
void P000::playWindowLight(float) {
    if (glintCount > 2) return;
    std::vector<QDLayer*> open;
    for (QDLayer* l : closedWindows)
        if (l->isEnabled()) open.push_back(l);
    if (open.empty()) return;
    QDLayer* layer = open[QDUtils::randomInt(int(open.size()))];
    layer->setEnabled(false, true);
    ++glintCount;
    QDSprite* glint =
        QDSprite::create(name2("game/p000_main/glisten%02i.png", 1 + QDUtils::randomInt(2)).c_str());
    // Undoes the count and the busy mark; otherwise each failed load would use up one of the three
    // places and one window for good.
    if (!glint) {
        --glintCount;
        layer->setEnabled(true, true);
        return;
    }
    glint->setAnchorPoint(eng::Vec2(0, 0.5f));
    eng::Size ls = layer->getContentSize();
    glint->setPosition(ls.width, ls.height / 2);
    layer->addChild(glint);
    // The sweep's length counts the glint's height, as it always has.
    const float travel = ls.width + glint->getContentSize().height + 30;
    glint->runAction(eng::Sequence::create(eng::MoveBy::create(1, eng::Vec2(-travel, 0)),
                                           eng::CallFunc::create([this, layer] {
                                               --glintCount;
                                               layer->setEnabled(true, true);
                                           }),
                                           eng::RemoveSelf::create(), nullptr));
}

// An odd first draw, about half the time, plays P000:0008; otherwise the second draw picks one of
// the two other sounds. In the audit build those two share all the turns.
void P000::playMotherIdleSound(float) {
    int first = QDUtils::randomInt(1000), second = QDUtils::randomInt(1000);
    if (first % 2 == 1 && !IS_CHINA_AUDIT)
        Common::sound.play("P000:0008");
    else
        Common::sound.play(second % 2 == 1 ? "Common:smile" : "Common:usually");
}

void P000::onExit() {
    PBase::onExit();
    for (const char* k : {"P000:0004", "P000:0005", "P000:0006", "P000:0007"}) Common::sound.stop(k);
}
