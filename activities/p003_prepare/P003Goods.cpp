// P003: packing the bag: the goods on the shelves, the random good list, dragging goods in and out of the
// bag (one per kind), the success test, the icons and prompt pictures, and the good-list dialog.
#include <algorithm>

#include "activities/p003_prepare/P003.h"
#include "activities/p003_prepare/P003Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using eng::Vec2;
using namespace p003;

namespace {
// These are path prefixes rather than full file names. isUnmadeFood compares them with the start
// of a good's current picture path, so a filled bowl or bottle needs a picture whose path starts
// differently, or it stays undraggable.
constexpr const char* kEmptyBowl = "game/p003_prepare/good/good11_1";
constexpr const char* kEmptyBottle = "game/p003_prepare/smallbottle";
constexpr int kCloseTag = 3104;

std::string name2(const char* format, int a, int b) {
    char s[64];
    snprintf(s, sizeof s, format, a, b);
    return s;
}
std::string name1(const char* format, int a) {
    char s[64];
    snprintf(s, sizeof s, format, a);
    return s;
}
// Decodes the tag initGoods writes as kind * 10 + variant. The 0.1 guards against a float just
// under the whole number, and the integer division then drops the variant: 86 gives 8, 121 gives
// 12. A null good gives 0, which the range checks on kind reject.
int kindOf(QDSprite* g) {
    return g ? int(g->getUserTag() + 0.1f) / 10 : 0;
}
// A null string counts as no match. A string shorter than the prefix also fails, because compare
// then sees unequal lengths.
bool startsWith(const char* s, const char* prefix) {
    return s && std::string(s).compare(0, strlen(prefix), prefix) == 0;
}
}  // namespace

// Number of pictures per kind, indexed by kind - 1. Variants must stay below 10, since the tag
// keeps them in its last digit: a variant 10 of kind 3 would read as kind 4.
const int P003::cGoodVariants[12] = {5, 5, 5, 5, 5, 5, 1, 6, 1, 1, 1, 1};

// The picture itself is the state: there is no separate "made" flag, so swapping the texture is
// what turns an empty bowl or bottle into a good that can be dragged. A null good gives kind 0,
// and both tests stop before its file name is read.
bool P003::isUnmadeFood(QDSprite* g) {
    const int kind = kindOf(g);
    return (kind == 11 && startsWith(g->getSpriteFileName(), kEmptyBowl)) ||
           (kind == 12 && startsWith(g->getSpriteFileName(), kEmptyBottle));
}

// Sets the two per-kind values that carrySuccess works from: how many goods of the kind are listed
// in the bag, and whether the kind currently counts as right (1) or not (0). It leaves
// finishedCount and finishedKinds alone, so a caller that sets right to 1 has to keep those in
// step itself. Kinds outside 1 to kKinds are ignored.
void P003::setKindState(int kind, int count, int right) {
    if (kind < 1 || kind > kKinds) return;
    kindCount[kind] = count;
    kindRight[kind] = right;
}

// Builds the draggable goods, scatters kinds 1 to 5 over each other's shelf places, then draws the
// list the child has to pack. A missing layout node is logged or skipped, so goods may hold fewer
// entries than the variant table promises.
void P003::initGoods() {
    goodLayer = layer("goodlayer");
    bagInside = layer("baginsidelayer");
    if (!goodLayer || !bagInside) QD_LOG("P003: the layout lacks goodlayer or baginsidelayer");
    std::vector<QDSprite*> spread;
    for (int kind = 1; kind <= kKinds; ++kind) {
        for (int v = 1; v <= cGoodVariants[kind - 1]; ++v) {
            const std::string name = name2("good%d_%d", kind, v);
            QDSprite* t = sprite(name.c_str());
            if (!t) {
                QD_LOG("P003: the layout has no good %s", name.c_str());
                continue;
            }
            QDSprite* g = t;
            // Kinds 1 to 5 are dragged as fresh sprites, while the layout's own sprite is hidden
            // and serves as a template for picture, scale, rotation and z order. The other kinds
            // use the layout sprite directly and keep their place.
            if (kind <= 5) {
                g = QDSprite::create(t->getSpriteFileName(), true);
                // Leaving here skips the hiding below, so a template whose copy could not be made
                // stays on its shelf as plain decoration without touch handlers.
                if (!g || !t->getParent()) continue;
                g->setAnchorPoint(Vec2(0.5f, 0));
                g->setScale(t->getScaleX(), t->getScaleY());
                g->setRotation(t->getRotation());
                g->setName(name);
                t->getParent()->addChild(g, t->getLocalZOrder());
                t->setVisible(false);
                spread.push_back(g);
            }
            // Kind and variant share one number, for example good8_6 becomes 86. kindOf relies on
            // this layout.
            g->setUserTag(float(kind * 10 + v));
            g->setUserString(name);
            g->setMoveAble(true);
            g->noClickMoveEffect();
            g->setOnTouchAble([this](eng::Node* n, QDTouchEvent* e) { return carryItemTouchAble(n, e); });
            g->setOnWillMoveTo([this](eng::Node* n, QDTouchEvent* e) { return carryItemTouchWillMoveTo(n, e); });
            g->setOnTouchEnded([this](eng::Node* n, QDTouchEvent* e) { carryItemTouchEnded(n, e); });
            goods.push_back(g);
        }
    }
    // The 25 place names of kinds 1 to 5 are shuffled and dealt out in order, one to each copy, so
    // no place is used twice. If some copies are missing, the leftover places stay empty.
    std::vector<std::string> places;
    for (int kind = 1; kind <= 5; ++kind)
        for (int v = 1; v <= 5; ++v) places.push_back(name2("good%d_%d", kind, v));
    places = shuffleWithStringVector(places);
    for (size_t i = 0; i < spread.size() && i < places.size(); ++i)
        if (QDSprite* t = sprite(places[i].c_str())) spread[i]->setPosition(t->getPosition());
    // This has to come after the shuffle. The saved position is where a rejected or replaced good
    // flies back to, and the saved scale is the base for the pick-up zoom.
    for (QDSprite* g : goods) g->saveCurrentProperties();

    for (int kind = 1; kind <= kKinds; ++kind) {
        // Kinds 7 and 9 to 12 get no drawn variant, because isSelectThingSameWithDutyThing accepts
        // whichever good of those kinds is packed.
        if (kind > 8 || kind == 7) continue;
        // Kind 8 has six pictures and the remaining listed kinds have five, so these limits must
        // agree with cGoodVariants. A larger limit would ask for a good that is not on the
        // shelves.
        const int v = kind == 8 ? QDUtils::randomInt(6) + 1 : QDUtils::randomInt(5) + 1;
        dutyVariant[kind] = v;
        const std::string file = name2("game/p003_prepare/good/good%d_%01i.png", kind, v);
        // The list picture is also the answer key: the success test compares its file name with
        // that of the packed good. The path built here must therefore be spelled exactly like the
        // path the shelf sprite carries. The prompt picture gets the same file so that hint and
        // list agree.
        if (QDSprite* s = sprite(name1("good%03i", kind).c_str())) s->loadSpriteTexture(file.c_str(), false, true);
        if (QDSprite* s = sprite(name1("promptGood%03i", kind).c_str())) s->loadSpriteTexture(file.c_str(), false, true);
    }
    eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
    std::string listed;
    for (int kind = 1; kind <= kKinds; ++kind)
        listed += " " + (dutyVariant[kind] ? name2("%d_%d", kind, dutyVariant[kind]) : std::to_string(kind));
    QD_LOG("P003: the good list:%s", listed.c_str());

    for (const char* button : {"ricebtn", "drinkbtn"}) {
        QDSprite* b = sprite(button);
        if (!b) continue;
        b->setClickAble(true);
        b->noClickMoveEffect();
        // The first letter tells the two buttons apart. The result is captured by value, as the
        // loop variable is gone by the time the handler runs.
        const bool rice = button[0] == 'r';
        b->setOnTouchAble([this, rice](eng::Node*, QDTouchEvent*) {
            if (rice)
                showRiceMade();
            else
                showDrinkMade();
            return true;
        });
    }
}

// ---- lists ----

void P003::addFinishIntToVector(int kind) {
    // Does not check for duplicates. carrySuccess calls it just when a kind turns from not right
    // to right, which keeps one entry per kind.
    finishedKinds.push_back(kind);
}

bool P003::isFinishedThisInt(int kind) const {
    return std::find(finishedKinds.begin(), finishedKinds.end(), kind) != finishedKinds.end();
}

void P003::removeFinishIntWithVector(int kind) {
    finishedKinds.erase(std::remove(finishedKinds.begin(), finishedKinds.end(), kind), finishedKinds.end());
}

// Tests membership in the packing list, not the position on screen. A good being dragged out is
// still listed until its flight back to the shelf has ended; insideBag answers the geometric
// question.
bool P003::inBag(QDSprite* g) const {
    return std::find(bagGoods.begin(), bagGoods.end(), g) != bagGoods.end();
}

// The count goes down just when the good was really listed. That makes the call harmless for a
// good that was picked up from the shelf and dropped beside the bag, and keeps kindCount from
// going negative.
void P003::removeFromBagList(QDSprite* g) {
    auto it = std::find(bagGoods.begin(), bagGoods.end(), g);
    if (it == bagGoods.end()) return;
    bagGoods.erase(it);
    const int kind = kindOf(g);
    if (kind >= 1 && kind <= kKinds) --kindCount[kind];
}

// Tests the good's position point, converted through world space, so it works whether the good's
// parent is the shelf layer or the bag. The picture may overlap the bag and still fail.
bool P003::insideBag(QDSprite* g) const {
    return insideOf(g, bagInside);
}

// Takes a kind, not a full tag: 3 finds a good tagged 31 to 35. bagGoods grows at the end, so with
// two goods of one kind the one packed earlier is returned, which the swap in carryItemTouchEnded
// depends on.
QDSprite* P003::getBagGoodByUserTag(int kind) {
    for (QDSprite* g : bagGoods)
        if (kindOf(g) == kind) return g;
    return nullptr;
}

// Picks a random kind that is not finished yet, or -1 when none is left. The numbers travel as
// strings because the shared shuffle helper works on strings.
int P003::getNoFinishGoodInt() {
    std::vector<std::string> open;
    for (int kind = 1; kind <= kKinds; ++kind)
        if (!isFinishedThisInt(kind)) open.push_back(std::to_string(kind));
    if (open.empty()) return -1;
    return atoi(shuffleWithStringVector(open)[0].c_str());
}

// For kinds 1 to 6 and 8 the good must show the same picture file as the list entry: if the list
// shows good3_2.png, a packed good3_4.png is wrong. Kinds 7 and 9 to 12 are right whatever the
// variant. A null good or a missing list sprite counts as wrong.
bool P003::isSelectThingSameWithDutyThing(int kind, QDSprite* g) {
    if (!g) return false;
    if ((kind >= 1 && kind <= 6) || kind == 8) {
        QDSprite* listed = sprite(name1("good%03i", kind).c_str());
        return listed && std::string(g->getSpriteFileName()) == listed->getSpriteFileName();
    }
    return kind == 7 || (kind >= 9 && kind <= 12);
}

// ---- touches ----

bool P003::carryItemTouchAble(eng::Node* node, QDTouchEvent* event) {
    QDSprite* g = dynamic_cast<QDSprite*>(node);
    if (!g) return false;
    g->setLocalZOrder(999);
    Common::sound.play("Common:button02");
    // One above the last good's saved z order, used for the dragged good and for its copy.
    const int topZ = goods.empty() ? 0 : goods.back()->getSavedZOrder() + 1;
    // The user reference doubles as the marker that a copy exists, so a second touch does not make
    // another. The hidden original stays in the bag and keeps receiving the moves, while the copy
    // follows it. carryItemTouchEnded removes the copy and shows the original again.
    if (g->getParent() == bagInside && !g->getUserRef() && goodLayer) {
        // What the child drags out of the bag is a copy above the shelves.
        g->setVisible(false);
        if (QDSprite* copy = QDSprite::create(g->getSpriteFileName(), true)) {
            goodLayer->addChild(copy, topZ);
            g->setUserRef(copy);
            copy->followNode(g, Vec2());
        }
    }
    // An empty bowl or bottle is not picked up: touching it calls showRiceMade or showDrinkMade,
    // and returning false refuses the drag.
    if (isUnmadeFood(g)) {
        if (kindOf(g) == 11)
            showRiceMade();
        else
            showDrinkMade();
        return false;
    }
    backageAni();
    g->setLocalZOrder(topZ);
    g->stopAllActions();
    // The zoom starts from the saved scale, so picking a good up again halfway through an
    // animation does not enlarge it further. The offset lifts the good out from under the finger
    // and must equal the one in carryItemTouchWillMoveTo, or the good would jump on the first
    // move.
    g->runAction(eng::Spawn::create(eng::ScaleTo::create(0.1f, g->getSavedScaleX() * 1.2f, g->getSavedScaleY() * 1.2f),
                                    eng::MoveTo::create(0.1f, touchInParent(g, event) + Vec2(-30, 30)), nullptr));
    return true;
}

// Positions the good itself, with the pick-up offset added, and returns false on both paths.
bool P003::carryItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event) {
    QDSprite* g = dynamic_cast<QDSprite*>(node);
    if (!g || isUnmadeFood(g)) return false;
    g->setPosition(touchInParent(g, event) + Vec2(-30, 30));
    return false;
}

// Decides a drop by the good's position. Inside the bag it is moved into the bag, listed, and
// judged at once by carrySuccess; outside it flies back to its shelf and is unlisted and judged on
// landing.
void P003::carryItemTouchEnded(eng::Node* node, QDTouchEvent*) {
    QDSprite* g = dynamic_cast<QDSprite*>(node);
    if (!g) return;
    // One lock for the whole layout; what is disabled meanwhile stays disabled.
    lockLayoutTouches(1);
    const int kind = kindOf(g);
    QDSprite* copy = dynamic_cast<QDSprite*>(g->getUserRef());
    if (insideBag(g)) {
        Common::sound.play("P003:3004");
        // The change of parent must come before the move, because MoveTo works in the parent's
        // coordinates and the target is a place in the bag.
        XJUtils::reorderNodeToOtherParent(g, bagInside, true, g->getLocalZOrder());
        g->stopAllActions();
        g->runAction(eng::Spawn::create(eng::MoveTo::create(0.3f, randomPosGoodInBag()),
                                        eng::ScaleTo::create(0.3f, g->getSavedScaleX(), g->getSavedScaleY()), nullptr));
        g->setVisible(true);
        if (copy) {
            copy->removeFromParentAndCleanup(true);
            g->setUserRef(nullptr);
        }
        // A good lifted from the bag and dropped back into it is still listed, so it must not be
        // counted a second time.
        if (!inBag(g)) {
            bagGoods.push_back(g);
            if (kind >= 1 && kind <= kKinds) ++kindCount[kind];
        }
        if (kind >= 1 && kind <= kKinds && kindCount[kind] > 1) {
            // One good per kind: the one packed earlier goes back to its shelf.
            QDSprite* first = getBagGoodByUserTag(kind);
            // Example: good3_1 is in the bag and good3_4 is dropped in. The count becomes 2,
            // good3_1 flies home, and half a second later its callback brings the count back to 1.
            // That callback does not call carrySuccess, since the call for the new good has
            // already settled the kind.
            if (first && first != g) {
                XJUtils::reorderNodeToOtherParent(first, goodLayer, true, first->getLocalZOrder());
                XJUtils::restoreNodeToSavedProperty(
                    first,
                    [this, first](eng::Node*) {
                        first->restoreSavedZOrder();
                        removeFromBagList(first);
                    },
                    0.5f);
            }
        }
        carrySuccess(g);
        return;
    }
    // Touches on the good are off until the flight home ends, so it cannot be caught in mid-air
    // before the list is updated.
    g->setEnabled(false, true);
    if (copy) {
        copy->setEnabled(false, true);
        copy->removeFromParentAndCleanup(true);
        g->setUserRef(nullptr);
    }
    g->setVisible(true);
    if (goodLayer && g->getParent() != goodLayer) XJUtils::reorderNodeToOtherParent(g, goodLayer, true, g->getLocalZOrder());
    XJUtils::restoreNodeToSavedProperty(
        g,
        [this, g](eng::Node*) {
            g->setEnabled(true, true);
            g->restoreSavedZOrder();
            // Unlisting comes first because carrySuccess reads kindCount. Once the last good of a
            // right kind is gone, the count of 0 takes the kind off the finished ones. If another
            // good of the kind is still packed, nothing changes, as this one is no longer inside.
            removeFromBagList(g);
            carrySuccess(g);
        },
        0.5f);
}

eng::Vec2 P003::randomPosGoodInBag() {
    // Places are drawn without repeats until all four are used, then the set starts over. Goods
    // already lying in the bag are not looked at, so a fifth good shares a place with an earlier
    // one.
    if (freePlaces.empty()) freePlaces = {1, 2, 3, 4};
    const int i = QDUtils::randomInt(int(freePlaces.size()));
    const int n = freePlaces[size_t(i)];
    freePlaces.erase(freePlaces.begin() + i);
    QDSprite* place = sprite(QDUtils::stringAddInt("pos_", n, 1).c_str());
    Vec2 p = place ? place->getSavedPosition() : Vec2();
    // Random sideways shift: place 1 moves just to the right by 0 to 29, place 4 just to the left,
    // and the middle two by up to 30 either way. This keeps the outer goods from drifting
    // outwards.
    if (n == 1)
        p.x += float(QDUtils::randomInt(30));
    else if (n == 4)
        p.x -= float(QDUtils::randomInt(30));
    else
        p.x += float(QDUtils::randomInt(61) - 30);
    return p;
}

// Keeps kindRight, finishedCount and finishedKinds in step: the three change together whenever a
// kind becomes right or stops being so. Dropping a right good again while its kind is already
// right changes nothing, and a wrong good gives the failure signal on each drop without lowering
// the count twice.
void P003::carrySuccess(QDSprite* g) {
    const int kind = kindOf(g);
    if (kind < 1 || kind > kKinds) return;
    const bool right = isSelectThingSameWithDutyThing(kind, g);
    const bool inside = insideBag(g);
    if (kindCount[kind] > 0) {
        if (kindRight[kind] == 0) {
            if (right && inside) {
                kindRight[kind] = 1;
                showGoodTrueOrFalseAni(true);
                hideGoodListPromptPic();
                ++finishedCount;
                addFinishIntToVector(kind);
            } else if (!right && inside) {
                showGoodTrueOrFalseAni(false);
                hideGoodListPromptPic();
            }
        } else if (!right && inside) {
            // A wrong good has replaced the right one, so the kind loses its finished state.
            kindRight[kind] = 0;
            showGoodTrueOrFalseAni(false);
            hideGoodListPromptPic();
            --finishedCount;
            removeFinishIntWithVector(kind);
        }
    } else if (kindRight[kind] == 1) {
        kindRight[kind] = 0;
        showGoodTrueOrFalseAni(false);
        hideGoodListPromptPic();
        --finishedCount;
        removeFinishIntWithVector(kind);
    }
    if (finishedCount == kKinds) {
        // The closing line is tried once. If P003:3009 is still sounding, the flag stays unset and
        // a later call with the bag complete can try again.
        if (!allDonePlayed && !Common::sound.isPlaying("P003:3009")) {
            if (!IS_CHINA_AUDIT) Common::sound.play("P003:3008");
            allDonePlayed = true;
        }
        // Both saves read the same bag contents, one for pictures and one for positions. The
        // picnic scene pairs the two lists by index, so they have to describe the same goods in
        // the same order.
        setNextButton(true, [this] {
            saveSceneDate(bagInside, P003Prepare, "good", false);
            saveSceneDate(bagInside, P003Prepare, "goodPos", true);
        });
    } else {
        setNextButton(false, nullptr);
    }
}

// ---- icons and prompts ----

void P003::backageAni() {
    QDSprite* bag = sprite("backage");
    if (!bag) return;
    // Pulses twice, 1.2 seconds in all. Working from the saved scale means that restarting it
    // mid-pulse leaves no lasting growth.
    const float sx = bag->getSavedScaleX(), sy = bag->getSavedScaleY();
    bag->stopAllActions();
    bag->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, sx * 1.1f, sy * 1.1f), eng::ScaleTo::create(0.3f, sx, sy),
                                         eng::ScaleTo::create(0.3f, sx * 1.1f, sy * 1.1f), eng::ScaleTo::create(0.3f, sx, sy),
                                         nullptr));
}

// Plays the success or failure signal and, when the icon's sequence ends, asks for a new prompt
// picture. carrySuccess hides the old prompt straight after calling this, so the delayed request
// finds none visible.
void P003::showGoodTrueOrFalseAni(bool success) {
    if (success) {
        QDSprite* icon = sprite("sucessicon");
        if (!icon) return;
        icon->setScale(0);
        icon->stopAllActions();
        Common::sound.play("Common:finish");
        if (icon->getParent()) XJUtils::playParticle("particles/finish01.plist", icon->getParent(), icon->getPosition(), 100);
        // The previous run ended in a fade-out, which leaves the opacity at 0, so it has to be
        // reset before the icon can be seen again.
        icon->setOpacity(255);
        icon->setVisible(true);
        const float s = icon->getSavedScaleX() > 0 ? icon->getSavedScaleX() : 1;
        icon->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, s * 1.2f), eng::ScaleTo::create(0.3f, s),
                                              eng::FadeOut::create(0.3f), eng::Hide::create(),
                                              eng::CallFunc::create([this] { showGoodListPromptPic(); }), nullptr));
        return;
    }
    if (goodListButton) {
        const Vec2 p = goodListButton->getSavedPosition();
        goodListButton->stopAllActions();
        goodListButton->runAction(eng::Sequence::create(
            eng::MoveTo::create(0.2f, p + Vec2(-20, 0)), eng::MoveTo::create(0.2f, p + Vec2(20, 0)),
            eng::MoveTo::create(0.2f, p + Vec2(-20, 0)), eng::MoveTo::create(0.2f, p + Vec2(20, 0)), nullptr));
    }
    Common::sound.play("P003:3010");
    if (QDSprite* icon = sprite("failIcon")) {
        icon->stopAllActions();
        icon->runAction(eng::Sequence::create(eng::Show::create(), eng::DelayTime::create(0.8f), eng::Hide::create(),
                                              eng::CallFunc::create([this] { showGoodListPromptPic(); }), nullptr));
    }
}

// Shows a hint for one random unfinished kind, unless some hint is already up.
void P003::showGoodListPromptPic() {
    for (int kind = 1; kind <= kKinds; ++kind)
        if (QDSprite* p = sprite(name1("promptGood%03i", kind).c_str()))
            if (p->isVisible()) return;
    const int kind = getNoFinishGoodInt();
    if (kind < 0) return;
    QDSprite* p = sprite(name1("promptGood%03i", kind).c_str());
    if (!p) return;
    p->stopAllActions();
    p->setOpacity(0);
    // The picture is made visible at once but fully transparent. During the two-second wait it
    // therefore already counts as shown, and a second call cannot start another hint.
    p->setVisible(true);
    p->runAction(eng::Sequence::create(eng::DelayTime::create(2), eng::FadeTo::create(1, 255), nullptr));
}

void P003::hideGoodListPromptPic() {
    for (int kind = 1; kind <= kKinds; ++kind)
        if (QDSprite* p = sprite(name1("promptGood%03i", kind).c_str())) {
            p->stopAllActions();
            p->setVisible(false);
        }
}

// ---- the good list ----

void P003::showGoodList() {
    if (!goodListDialog) {
        QDSprite* close = sprite("close");
        if (close) {
            close->setTag(kCloseTag);
            close->setClickAble(true);
            close->setOnClick([this](eng::Node*, QDTouchEvent*) {
                if (goodListDialog) goodListDialog->close(-1);
                Common::sound.play("Common:close");
                // A hidden list button marks the first close; on later closes the handler stops
                // here.
                if (!goodListButton || goodListButton->isVisible()) return;
                // The first close: the stand-by line and the list's own button start.
                if (standbyLayer) standbyLayer->setEnabled(true, true);
                startStandSound();
                goodListButton->setVisible(true);
                goodListButton->runAction(eng::Sequence::create(
                    eng::ScaleTo::create(0.5f, 1.2f), eng::ScaleTo::create(0.5f, 0.8f), eng::ScaleTo::create(0.5f, 1.0f),
                    eng::CallFunc::create([this] { goodListButton->setEnabled(true, true); }), nullptr));
            });
        }
        eng::Node* content = sceneJson->getSubNode("goodlistlayer");
        QDBase* b = base(content);
        if (!content || !b) {
            QD_LOG("P003: the layout has no goodlistlayer");
            return;
        }
        // Removing the node drops its parent's reference, which could destroy it before the dialog
        // takes it over. The extra reference bridges that gap and is given back after the dialog
        // is created.
        content->retain();
        content->removeFromParentAndCleanup(false);
        content->setVisible(true);
        content->setAnchorPoint(Vec2(0.5f, 0.5f));
        goodListDialog = YKModalDialog::create(b, false);
        content->release();
        if (!goodListDialog) return;
        addChild(goodListDialog, DIALOG_Z);
        goodListDialog->setClickOutsideClose(true);
    }
    goodListDialog->show(2);
    Common::sound.play("Common:popup");
    goodListDialog->setOnDialogShown([this](YKModalDialog*) { goodlistShowSuccessAni(); });
    goodListDialog->setOnDialogClose([this](YKModalDialog*) { showGoodListPromptPic(); });
}

// Brings the ticks in line with the bag. It judges the packed goods afresh instead of reading
// kindRight, and animates just the ticks whose state has changed, using visibility as the record
// of what was shown before.
void P003::goodlistShowSuccessAni() {
    for (int kind = 1; kind <= kKinds; ++kind) {
        QDSprite* tick = sprite(name1("finish%d", kind).c_str());
        if (!tick) continue;
        auto fadeAway = [tick] {
            tick->stopAllActions();
            tick->runAction(eng::Sequence::create(eng::FadeOut::create(0.3f), eng::Hide::create(), nullptr));
        };
        if (kindCount[kind] <= 0) {
            if (tick->isVisible()) fadeAway();
            continue;
        }
        const bool right = isSelectThingSameWithDutyThing(kind, getBagGoodByUserTag(kind));
        if (right && !tick->isVisible()) {
            const float s = tick->getSavedScaleX() > 0 ? tick->getSavedScaleX() : 1;
            tick->stopAllActions();
            tick->setScale(0);
            // fadeAway leaves the tick transparent, so the opacity must be restored before it
            // grows in again.
            tick->setOpacity(255);
            tick->setVisible(true);
            tick->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, s * 1.2f), eng::ScaleTo::create(0.3f, s), nullptr));
        } else if (!right && tick->isVisible()) {
            fadeAway();
        }
    }
}
