// P008: the bottle fed to the baby, the three story books, the pendulum and the toy moved between the table
// and the bed head.
#include "activities/p008_bedroom/P008.h"

#include "activities/base/PBaseNodes.h"

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/config/SoundTemplate.h"
#include "shell/helpers/XJUtils.h"

using pbase::worldOf;

namespace {
// Indexed by book number minus one: book 1 reads "P008:8007", book 2 "P008:8005" and book 3
// "P008:8006", so the keys do not run in book order. The length, the playing and the stopping of a
// story all go through this table.
constexpr const char* kStoryKeys[3] = {"P008:8007", "P008:8005", "P008:8006"};
constexpr const char* kRoomBottle = "game/p008_bedroom/bg/bottle.png";
// Put on the bottle and its copy when a feed ends; feedAtMouth swaps the bottle back to
// kRoomBottle 0.8 s later.
constexpr const char* kEmptyBottle = "game/p001_wash/bottle/bottle.png";
// Where the bottle is held to the mouth, in the layout's space.
const eng::Vec2 kBottleAtMouth(890.5f, 295.5f);
// The scale a book's flyer shrinks to on its way home, and the one it starts from when there is no
// dragged copy to use.
constexpr float kBookSmall = 0.44f;

// With wait below, the building block of the timed sequences: a callback that takes no time, and a
// pause in seconds.
eng::FiniteTimeAction* call(const std::function<void()>& fn) {
    return eng::CallFunc::create(fn);
}

eng::FiniteTimeAction* wait(float s) {
    return eng::DelayTime::create(s);
}

// A key with its own row's values and another delay.
void playLater(const char* key, float delay) {
    // Hold, loop and volume come from the sound's own row, so only the delay differs from a plain
    // play. Without a row nothing is played.
    SoundTemplate* row = SoundTemplate::Tem(key);
    if (row) Common::sound.play(key, row->hold, delay, row->loop, row, row->volume);
}

// The number is padded to two digits: book 2 with "open" gives
// "game/p008_bedroom/book02_open.png".
std::string bookPicture(int book, const char* kind) {
    char file[64];
    snprintf(file, sizeof file, "game/p008_bedroom/book%02i_%s.png", book, kind);
    return file;
}
}  // namespace

// The three lengths are read once, on the first call, and kept for the program's run. Book 2
// returns durations[1], the hold of "P008:8005"; a number outside 1..3 returns 0.
float P008::storyDuration(int book) {
    static float durations[3] = {-1, -1, -1};
    // The -1 marks the table as unread. A missing row is stored as 0, which is not negative, so it
    // does not cause a second reading.
    if (durations[0] < 0)
        for (int i = 0; i < 3; ++i) {
            SoundTemplate* row = SoundTemplate::Tem(kStoryKeys[i]);
            durations[i] = row ? row->hold : 0;
        }
    return book >= 1 && book <= 3 ? durations[book - 1] : 0;
}

// ---- the toys ----

void P008::initToyLayer() {
    QDSprite* toys[2] = {};
    QDSprite* toyShadows[2] = {};
    for (int k = 0; k < 2; ++k) {
        char name[32];
        snprintf(name, sizeof name, "%s%02i", replaceObjKey[3], k + 1);
        // The tags set the fly-in delays: the first toy waits 4 / 5 = 0.8 s, the second 2 / 5 =
        // 0.4 s.
        toys[k] = addFlyingItem(name, k == 0 ? 4 : 2, true);
        // A toy the layout lacks keeps a null slot, and the blocks below then bind no handlers for
        // it.
        if (!toys[k]) continue;
        toyShadows[k] = sceneJson->getSubSprite((std::string(name) + "_shadow").c_str());
        toys[k]->noClickMoveEffect();
        toys[k]->setMoveAble(true);
    }
    if (QDSprite* pendulum = toys[0]) {
        QDSprite* shadow = toyShadows[0];
        // The swing is started from the touch test itself, so no click handler is needed. The
        // sound plays even when a swing is already running and pendulumAction ignores the call.
        pendulum->setOnTouchAble([this, pendulum, shadow](eng::Node*, QDTouchEvent*) {
            pendulumAction(pendulum, shadow);
            Common::sound.play("Common:click");
            return true;
        });
        pendulum->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
    }
    if (QDSprite* toy = toys[1]) {
        QDSprite* shadow = toyShadows[1];
        toy->setOnTouchAble([this, toy](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchAbleWithDragItem(toy, e, 1, eng::Vec2(-30, 30));
            Common::sound.play("Common:button02");
            // Without a copy there is nothing to carry.
            return copy != nullptr;
        });
        // The copy is what travels. moveToyDrag may also end the drag by itself, as soon as the
        // copy comes near the other place.
        toy->setOnWillMoveTo([this, toy, shadow](eng::Node*, QDTouchEvent* e) {
            moveToyDrag(toy, shadow, e);
            return false;
        });
        toy->setOnTouchEnded([this, toy, shadow](eng::Node*, QDTouchEvent*) {
            // During a drag the toy's user ref holds the copy. If there is none, the cast gives
            // null and toyAction returns at once.
            toyAction(dynamic_cast<QDSprite*>(toy->getUserRef()), toy, shadow);
        });
    }
}

// The tagged swing doubles as a busy flag: it lasts 3 rounds of 4 x 0.5 s = 6 s, and calls within
// that time do nothing. This keeps a new swing from starting at a half-turned angle.
void P008::pendulumAction(QDSprite* toy, QDSprite* shadow) {
    if (!toy || toy->getActionByTag(TAG_SWING)) return;
    toy->restoreSavedRotation();
    // Easing out towards 20 degrees and in on the way back makes the toy slow at the ends and
    // quick in the middle, as a pendulum is. Each round ends at 0, so the rounds join without a
    // jump.
    auto* swing = eng::Sequence::create(eng::EaseSineOut::create(eng::RotateTo::create(0.5f, 20)),
                                        eng::EaseSineIn::create(eng::RotateTo::create(0.5f, 0)),
                                        eng::EaseSineOut::create(eng::RotateTo::create(0.5f, -20)),
                                        eng::EaseSineIn::create(eng::RotateTo::create(0.5f, 0)), nullptr);
    eng::Action* a = eng::Repeat::create(swing, 3);
    a->setTag(TAG_SWING);
    toy->runAction(a);
    if (!shadow) return;
    // The shadow slides 10 to each side in the same four half-second steps, so it stays in time
    // with the toy. It starts from the saved position, and each round returns there, so it cannot
    // drift.
    shadow->restoreSavedPosition();
    const eng::Vec2 home = shadow->getSavedPosition();
    auto* step = eng::Sequence::create(
        eng::MoveTo::create(0.5f, home + eng::Vec2(10, 0)), eng::MoveTo::create(0.5f, home),
        eng::MoveTo::create(0.5f, home + eng::Vec2(-10, 0)), eng::MoveTo::create(0.5f, home), nullptr);
    eng::Action* b = eng::Repeat::create(step, 3);
    b->setTag(TAG_SWING);
    shadow->runAction(b);
}

// Moves the copy with the finger and, once it is near the place the toy is not at, finishes the
// move without waiting for the release. toySide is false while the toy is at its own place by the
// table and true while it is at the bed head.
void P008::moveToyDrag(QDSprite* toy, QDSprite* shadow, QDTouchEvent* e) {
    QDSprite* copy = touchMoveWithDragItem(toy, e);
    if (!copy) return;
    const eng::Vec2 at = worldOf(copy);
    QDSprite* bedHead = sprite("bed_head");
    QDSprite* table = sprite("table");
    // A place missing from the layout counts as 1e9 away, so it is out of reach.
    const float d1 = bedHead ? worldOf(bedHead).distance(at) : 1e9f;
    const float d2 = table ? worldOf(table).distance(at) : 1e9f;
    // Only the opposite place is tested. With toySide false, a copy 170 from the bed head triggers
    // the move (170 < 180), while one close to the table does not.
    if ((d1 < BED_HEAD_REACH && !toySide) || (toySide && d2 < TABLE_REACH)) {
        pbase::cancelTouch(toy, e);
        // toyMoved must be set before toyAction, which reads it, and toySide must flip after it,
        // since toyAction works out the target from the old side.
        toyMoved = true;
        toyAction(copy, toy, shadow);
        toySide = !toySide;
    } else {
        toyMoved = false;
    }
}

// Flies the copy to where the toy now belongs, then puts the real toy there. It serves both a
// completed move and a release short of the other place, which sends the toy back to where it was.
void P008::toyAction(QDSprite* copy, QDSprite* toy, QDSprite* shadow) {
    if (!copy || !toy) return;
    // On a completed move from the table toySide is still false, so home is false and the target
    // is "toy02_pos". On a plain release with toySide false, home is true and the target is the
    // saved position.
    const bool home = toyMoved ? toySide : !toySide;
    // Cleared at once, so a later release is not taken for a completed move.
    toyMoved = false;
    QDSprite* place = home ? nullptr : sprite("toy02_pos");
    // Both places in the toy's parent space.
    const eng::Vec2 toyAt = place ? pointIn(toy, place, place->getPosition()) : toy->getSavedPosition();
    eng::Vec2 shadowAt = shadow ? shadow->getSavedPosition() : eng::Vec2();
    // Away from home the shadow is set 3 right of and 8 below the toy's place, converted into the
    // shadow's own parent space.
    if (place && shadow) shadowAt = pointIn(shadow, place, place->getPosition() + eng::Vec2(3, -8));
    // Drops a flight already started on this copy, so that two do not pull it at the same time.
    copy->stopAllActions();
    copy->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, pointIn(copy, toy, toyAt)),
                                          call([this, copy, toy, shadow, toyAt, shadowAt] {
                                              copy->setVisible(false);
                                              toy->setPosition(toyAt);
                                              toy->setVisible(true);
                                              if (shadow) shadow->setPosition(shadowAt);
                                              setSceneJsonNodeShadowIsVisible(toy, true);
                                              // The reference goes before RemoveSelf takes the
                                              // copy away, so the toy does not keep pointing at a
                                              // removed copy.
                                              toy->setUserRef(nullptr);
                                              // Runs on each landing, also when the toy only went
                                              // back; the function itself decides whether the baby
                                              // reacts.
                                              babyHappyReaction();
                                          }),
                                          eng::RemoveSelf::create(true), nullptr));
}

// ---- the milk ----

void P008::feedMilk() {
    // Tag 2 makes the bottle fly in after 0.4 s.
    QDSprite* bottle = addFlyingItem("bottle", 2, true);
    if (!bottle) return;
    bottle->noClickMoveEffect();
    bottle->setMoveAble(true);
    bottle->setOnTouchAble([this, bottle](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchAbleWithDragItem(bottle, e, 1, eng::Vec2(-20, 20));
        Common::sound.play("Common:button02");
        return copy != nullptr;
    });
    bottle->setOnWillMoveTo([this, bottle](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = touchMoveWithDragItem(bottle, e);
        if (!copy || !babyInBed || !baby) return false;
        // The point compared with the mouth lies 150 above the copy's position. A copy 150
        // straight below the mouth is at distance 0; one 210 below is at 60 and misses
        // MOUTH_REACH.
        const eng::Vec2 w = worldOf(copy) + eng::Vec2(0, 150);
        // She can be fed while drowsy, but not in "aniBabysleep01", which lightClicked starts once
        // the bar is full.
        if (baby->getBoneWorldPosition("mouth").distance(w) < MOUTH_REACH &&
            baby->getAnimationName(0) != "aniBabysleep01")
            feedAtMouth(bottle, copy, e);
        return false;
    });
    bottle->setOnTouchEnded([this, bottle](eng::Node*, QDTouchEvent*) {
        touchEndedWithDragItem(bottle);
        playLater("Common:button02", 0.4f);
    });
}

// Takes over from the drag: the copy moves to the mouth and gives way to the bottle skeleton, the
// baby drinks, and the empty bottle goes back. The layout stays disabled for the whole feed, and
// the last callback of this sequence enables it again.
void P008::feedAtMouth(QDSprite* bottle, QDSprite* copy, QDTouchEvent* e) {
    if (sceneJson) sceneJson->setEnabled(false, true);
    copy->stopAllActions();
    pbase::cancelTouch(bottle, e);
    QDSkeletonAnimation* held = skeleton("botton_skeleton");
    const float milk = durationOf(held, "aniMilk");
    const float drink = durationOf(baby, "aniBabydrink");
    // The layout's point, wherever the layout stands on this frame.
    const eng::Vec2 mouth =
        copy->getParent() && sceneJson
            ? copy->getParent()->convertToNodeSpace(sceneJson->convertToWorldSpace(kBottleAtMouth))
            : kBottleAtMouth;
    copy->runAction(eng::Sequence::create(
        call([copy, mouth] { copy->runActionMoveTo(0.3f, mouth, 0); }), wait(0.3f), call([copy, held] {
            copy->setVisible(false);
            if (held) {
                held->setVisible(true);
                held->playAnimation("aniMilk", false, 0);
            }
        }),
        wait(0.2f), call([this, drink, milk] {
            if (!baby) return;
            baby->playAnimation("aniBabydrink", false, 0);
            // Sounding starts 0.5 s into the drink and is held 0.5 s less, so both end together: a
            // 3 s drink sounds from 0.5 to 3.
            Common::sound.play("Common:drink", drink - 0.5f, 0.5f, true, nullptr, 1);
            // Below the limit the smile follows the drink and the idle follows the smile. From it
            // on, the idle comes straight after; by then monitorSleepProgress has made it the
            // drowsy one.
            if (sleepProgress < DROWSY_FROM) {
                const float happy = durationOf(baby, "aniBabyhappy01");
                baby->addAnimation("aniBabyhappy01", true, 0, drink);
                baby->addAnimation(idleAnimation.c_str(), true, 0, happy);
                Common::sound.play("Common:smile", happy, drink, false, nullptr, 1);
            } else {
                baby->addAnimation(idleAnimation.c_str(), true, 0, milk);
            }
        }),
        wait(milk + 0.2f), call([this, bottle, copy, held] {
            setVisibleWithNode(held, false);
            copy->setVisible(true);
            copy->loadSpriteTexture(kEmptyBottle, false, true);
            bottle->loadSpriteTexture(kEmptyBottle, false, true);
            // Stops a pulse showTip may have left running on the bottle and its shadow.
            for (const char* name : {"bottle", "bottle_shadow"})
                if (QDSprite* s = sprite(name)) s->stopAllActions();
            touchEndedWithDragItem(bottle);
            playLater("Common:button02", 0.4f);
            if (sceneJson) sceneJson->setEnabled(true, true);
            // Only an unmet need counts: a story taken at once keeps the milk shown.
            if (currentNeed == NeedMilk && !needMet[NeedMilk]) {
                needMet[NeedMilk] = true;
                monitorSleepProgress();
            }
        }),
        nullptr));
    // Run on the scene, so it does not depend on the copy's life. The sequence above ends after
    // 0.3 + 0.2 + milk + 0.2 = milk + 0.7 s, so the full bottle returns 0.8 s after the empty one
    // appears.
    runAction(eng::Sequence::create(wait(milk + 1.5f), call([this, bottle] {
                                        bottle->loadSpriteTexture(kRoomBottle, false, true);
                                        if (bottle->getParent())
                                            XJUtils::playParticle("particles/milkfinish.plist",
                                                                  bottle->getParent(),
                                                                  bottle->getSavedPosition(), 100);
                                        Common::sound.play("Common:Effect_1");
                                    }),
                                    nullptr));
}

// ---- the story books ----

void P008::tellStory() {
    setVisibleWithNode(node("book_normal"), false);
    setVisibleWithNode(node("book_open"), false);
    // Called for its side effect: it fills the table of lengths now instead of at the first story.
    storyDuration(1);
    for (int i = 1; i <= 3; ++i) {
        char name[16];
        snprintf(name, sizeof name, "book%02i", i);
        // The tags 2, 4 and 6 bring the books in one after another, at 0.4, 0.8 and 1.2 s.
        QDSprite* book = addFlyingItem(name, 2 * i, false);
        if (!book) continue;
        book->noClickMoveEffect();
        book->setMoveAble(true);
        book->setOnTouchAble([this, book](eng::Node*, QDTouchEvent* e) {
            // storyBusy stays true until the flyer is back in its place, so a second book cannot
            // be picked up in the meantime.
            if (storyBusy || !babyInBed) return false;
            return touchAbleWithDragItem(book, e, book->getSavedScaleX(), eng::Vec2()) != nullptr;
        });
        book->setOnWillMoveTo([this, book](eng::Node*, QDTouchEvent* e) {
            touchMoveWithDragItem(book, e);
            return false;
        });
        book->setOnTouchEnded([this, book, i](eng::Node*, QDTouchEvent*) { storyTouchEnded(book, i); });
    }
}

// Runs a whole story as one sequence on the flyer, the picture that travels between the book's
// place and the reading place. Since every step hangs on the flyer, skipStory can end the story by
// stopping the flyer's actions.
void P008::storyTouchEnded(QDSprite* book, int i) {
    Common::sound.play("Common:button02");
    cancelTip();
    // The spoken reminders for quilt, lullaby and story would otherwise talk over the reading.
    for (const char* key : {"P008:8009", "P008:8010", "P008:8012"}) Common::sound.stop(key);
    auto* flyer = dynamic_cast<QDSprite*>(book->getUserRef());
    // With no dragged copy, a small picture is made at the book's place. The return on failure
    // comes before storyBusy is set and the layout is disabled, so neither has to be undone.
    if (!flyer) {
        flyer = QDSprite::create(bookPicture(i, "normal").c_str(), true);
        if (!flyer || !book->getParent()) return;
        flyer->setScale(kBookSmall);
        flyer->setPosition(book->getSavedPosition());
        book->getParent()->addChild(flyer, 200);
    }
    storyBusy = true;
    if (sceneJson) sceneJson->setEnabled(false, true);
    // At most one skip layer exists. It is a child of the scene, not of the layout, so disabling
    // the layout does not reach it, and it starts disabled itself so that taps during the fly-in
    // skip nothing.
    if (skipLayer) skipLayer->removeFromParentAndCleanup(true);
    skipLayer = QDLayer::create();
    if (skipLayer) {
        skipLayer->setContentSize(getContentSize());
        addChild(skipLayer);
        skipLayer->setTouchPriority(-10);
        skipLayer->setTouchSwallowsTouches(false);
        skipLayer->setClickAble(true);
        skipLayer->setEnabled(false, false);
        skipLayer->setOnClick(
            [this, flyer, book, i](eng::Node*, QDTouchEvent*) { skipStory(flyer, book, i); });
    }
    QDSprite* normal = sprite("book_normal");
    QDSprite* open = sprite("book_open");
    const eng::Vec2 centre = flyer->getParent()
                                 ? flyer->getParent()->convertToNodeSpace(convertToWorldSpace(
                                       eng::Vec2(visibleRect.getMidX(), visibleRect.getMidY() - 300)))
                                 : eng::Vec2();
    eng::BezierConfig in;
    // Only the height of centre is used; the x values 100 and 200 bend the path on the left before
    // it ends at the place of "book_normal".
    in.controlPoint_1 = eng::Vec2(100, flyer->getPositionY());
    in.controlPoint_2 = eng::Vec2(200, centre.y);
    in.endPosition = normal ? pointIn(flyer, normal, normal->getPosition()) : flyer->getPosition();
    const char* key = kStoryKeys[i - 1];
    const float duration = storyDuration(i);
    flyer->stopAllActions();
    flyer->runAction(eng::Sequence::create(
        wait(0.3f), call([book] { book->setVisible(false); }),
        eng::Spawn::create(eng::ScaleTo::create(2, 1), eng::BezierTo::create(2, in), nullptr),
        call([flyer, normal, open, i] {
            // The still book takes over from the flyer at the same spot. The flyer is hidden, not
            // removed, because the sequence runs on it and it is needed for the way back.
            if (normal) {
                normal->loadSpriteTexture(bookPicture(i, "normal").c_str(), false, true);
                normal->setScale(1);
                normal->setVisible(true);
            }
            flyer->setVisible(false);
            setVisibleWithNode(open, false);
        }),
        wait(0.5f), call([normal, open, i] {
            Common::sound.play("P008:8004");
            if (open) {
                open->loadSpriteTexture(bookPicture(i, "open").c_str(), false, true);
                open->setVisible(true);
            }
            setVisibleWithNode(normal, false);
        }),
        wait(0.3f), call([this, key] {
            // From here on a tap may skip. The steps go on even when no story sound is played.
            if (skipLayer) skipLayer->setEnabled(true, false);
            if (!IS_CHINA_AUDIT) Common::sound.play(key);
        }),
        wait(2), call([this, i] {
            // wishedBook counts from 0 and i from 1, so wish 1 is met by book 2. Two seconds of
            // reading are enough: a skip after that keeps the points, and an earlier one stops
            // this step from running.
            if (i == wishedBook + 1 && !needMet[NeedStory] && currentNeed == NeedStory) {
                monitorSleepProgress();
                needMet[NeedStory] = true;
            }
        }),
        wait(std::max(0.0f, duration - 2)), call([this, normal, open] {
            // The 2 s already waited are part of the length: a 30 s story waits 2 + 28. With a
            // length under 2 s the book closes right after those 2 s.
            if (skipLayer) skipLayer->removeFromParentAndCleanup(true);
            skipLayer = nullptr;
            Common::sound.play("P008:8015");
            setVisibleWithNode(normal, true);
            setVisibleWithNode(open, false);
        }),
        wait(0.5f), call([this, flyer, book] { storyReturn(flyer, book); }), nullptr));
}

// Leaves the reading at once and joins the normal ending: the book closes, and storyReturn flies
// it home 0.5 s later.
void P008::skipStory(QDSprite* flyer, QDSprite* book, int i) {
    flyer->stopAllActions();
    Common::sound.stop(kStoryKeys[i - 1]);
    // tipsEnabled turns false when the bar is full, and then no reminder is started again.
    if (tipsEnabled) scheduleTips(1);
    QDSprite* normal = sprite("book_normal");
    QDSprite* open = sprite("book_open");
    flyer->runAction(eng::Sequence::create(call([this, normal, open] {
                                               // Done in an action, which runs on a later update,
                                               // and not right here, because this call comes from
                                               // the layer's own click handler.
                                               if (skipLayer) skipLayer->removeFromParentAndCleanup(true);
                                               skipLayer = nullptr;
                                               Common::sound.play("P008:8015");
                                               setVisibleWithNode(normal, true);
                                               setVisibleWithNode(open, false);
                                           }),
                                           wait(0.5f),
                                           call([this, flyer, book] { storyReturn(flyer, book); }), nullptr));
}

// The shared ending of a read and a skipped story. The layout is enabled before the flight, so the
// other objects can be used meanwhile, while storyBusy still holds the books back.
void P008::storyReturn(QDSprite* flyer, QDSprite* book) {
    if (sceneJson) sceneJson->setEnabled(true, true);
    flyer->setVisible(true);
    QDSprite* normal = sprite("book_normal");
    setVisibleWithNode(normal, false);
    setVisibleWithNode(sprite("book_open"), false);
    const eng::Vec2 home = pointIn(flyer, book, book->getSavedPosition());
    eng::BezierConfig out;
    out.controlPoint_1 = normal ? pointIn(flyer, normal, normal->getPosition()) : flyer->getPosition();
    out.controlPoint_2 = eng::Vec2(100, home.y);
    out.endPosition = home;
    flyer->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::ScaleTo::create(2, kBookSmall), eng::BezierTo::create(2, out), nullptr),
        wait(0.5f), call([this, flyer, book] {
            // The real book appears as the flyer hides, and its user ref is cleared before
            // RemoveSelf takes the flyer, so the next touch starts fresh.
            flyer->setVisible(false);
            book->setVisible(true);
            storyBusy = false;
            book->setUserRef(nullptr);
            // monitorSleepProgress leaves the clock stopped when the story is the current need;
            // this is where it starts again.
            if (sleepProgress < FULL_SLEEP) scheduleTips(1);
        }),
        eng::RemoveSelf::create(true), nullptr));
}
