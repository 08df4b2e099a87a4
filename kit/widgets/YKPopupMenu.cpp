// YKPopupMenu: the fly-out geometry, opening and closing, and the auto-close touch.
#include "kit/widgets/YKPopupMenu.h"

#include <algorithm>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"

using eng::Vec2;

namespace {
// Slides a row and a column of buttons out from a main button and back behind it. openMenu and
// closeMenu flip the opened flag, then pass both tag lists, with the steps worked out by
// horizontalStep and verticalStep, to openList or closeList. Buttons are looked up by tag at the
// time of the move, so a tag without a button is skipped. Every position is measured from the main
// button, and without one the menu neither opens nor closes.
constexpr float kMoveSeconds = 0.2f;
constexpr float kRemoveDelay = 0.5f;

// The index doubles as the resting slot of a fixed button; -1 means the tag is not in the list.
int indexOf(const std::vector<int>& list, int tag) {
    auto it = std::find(list.begin(), list.end(), tag);
    return it == list.end() ? -1 : int(it - list.begin());
}

// Removes every copy of the tag, and leaves the list alone when it is absent. std::remove only
// shifts the kept values forward, so the erase is needed to shorten the list.
void erase(std::vector<int>& list, int tag) {
    list.erase(std::remove(list.begin(), list.end(), tag), list.end());
}
}  // namespace

YKPopupMenu* YKPopupMenu::create(const QDTouchCallback& onClick) {
    auto* m = new YKPopupMenu();
    if (!m->init(onClick)) {
        m->release();
        return nullptr;
    }
    m->autorelease();
    return m;
}

// The touch area is the whole window so that touches beside the buttons are noticed too.
// Swallowing is off and the callback returns false, which leaves those touches to other nodes.
bool YKPopupMenu::init(const QDTouchCallback& onClick) {
    if (!YKToolbar::init(onClick)) return false;
    setClickAble(true);
    noClickMoveEffect();
    setTouchSwallowsTouches(false);
    setCustomizeTouchRect(eng::Rect(Vec2(), eng::Director::getInstance()->getWinSize()), false);
    // Any touch closes an open menu and goes on to the nodes below.
    setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
        // Reads autoClose at the time of the touch, so setAutoCloseMenu can be called after init.
        // On a closed menu this call does nothing.
        if (autoClose) closeMenu(true, false);
        return false;
    });
    return true;
}

// Puts the buttons added so far in their closed places. Entering again also snaps an open menu
// shut, without a notify.
void YKPopupMenu::onEnter() {
    YKToolbar::onEnter();
    closeAllNow();
}

QDButton* YKPopupMenu::setMainButton(const char* file, float x, float y, int tag, float scale,
                                     const char* pressedSuffix, const char* pressedFile, int zOrder,
                                     int touchPriority) {
    mainTag = tag;
    QDButton* b = addButton(file, x, y, tag, scale, pressedSuffix, pressedFile, zOrder, touchPriority);
    // Keeps the size as scaled, since the steps are measured with it: an image 80 wide at scale
    // 0.5 counts as 40.
    if (b)
        mainSize = eng::Size(b->getContentSize().width * b->getScaleX(),
                             b->getContentSize().height * b->getScaleY());
    return b;
}

void YKPopupMenu::setMainButtonTag(int tag) {
    mainTag = tag;
    closeAllNow();
}

// The button is created at 0, 0 and gets its real place from the next openList or closeList run.
QDButton* YKPopupMenu::addHorizontalButton(const char* file, int tag, float scale, const char* pressedSuffix,
                                           const char* pressedFile, int touchPriority) {
    horizontalTags.push_back(tag);
    return addButton(file, 0, 0, tag, scale, pressedSuffix, pressedFile, 0, touchPriority);
}

QDButton* YKPopupMenu::addVerticalButton(const char* file, int tag, float scale, const char* pressedSuffix,
                                         const char* pressedFile, int touchPriority) {
    verticalTags.push_back(tag);
    return addButton(file, 0, 0, tag, scale, pressedSuffix, pressedFile, 0, touchPriority);
}

// The tag goes into two lists: the ordinary one makes the button move with the row, the fixed one
// keeps it visible beside the main button when the menu is closed.
QDButton* YKPopupMenu::addFixedHorizontalButton(const char* file, int tag, float scale,
                                                const char* pressedSuffix, const char* pressedFile,
                                                int touchPriority) {
    fixedHorizontalTags.push_back(tag);
    return addHorizontalButton(file, tag, scale, pressedSuffix, pressedFile, touchPriority);
}

QDButton* YKPopupMenu::addFixedVerticalButton(const char* file, int tag, float scale,
                                              const char* pressedSuffix, const char* pressedFile,
                                              int touchPriority) {
    fixedVerticalTags.push_back(tag);
    return addVerticalButton(file, tag, scale, pressedSuffix, pressedFile, touchPriority);
}

// The unnamed parameter has no effect; the button is an ordinary fixed one in the column.
QDButton* YKPopupMenu::setVerticalMoreGameButton(const char* file, int tag, float scale,
                                                 const char* pressedSuffix, const char* pressedFile, int,
                                                 int touchPriority) {
    return addFixedVerticalButton(file, tag, scale, pressedSuffix, pressedFile, touchPriority);
}

// Replaces which buttons fly out and in what order, then puts them in their closed places at once.
// The fixed list is not touched, and without a main button just the list is stored.
void YKPopupMenu::setHorizontalButtonTags(const std::vector<int>& tags) {
    horizontalTags = tags;
    closeList(horizontalTags, fixedHorizontalTags, horizontalStep(), true);
}

void YKPopupMenu::setVerticalButtonTags(const std::vector<int>& tags) {
    verticalTags = tags;
    closeList(verticalTags, fixedVerticalTags, verticalStep(), true);
}

// One slot is the main button's width plus the gap, pointing towards the middle of the window.
// With width 90 and gap 10 the step is 100; a main button at world x 700 in a window 1000 wide
// turns it into -100. The world position is used because the menu itself may be offset.
Vec2 YKPopupMenu::horizontalStep() {
    Vec2 step(buttonSpace + mainSize.width, 0);
    QDButton* main = mainButton();
    if (main && main->getPositionWorld().x > eng::Director::getInstance()->getWinSize().width / 2)
        step.x = -step.x;
    return step;
}

// The same rule for the column: upwards from the lower half of the window, downwards from the
// upper half.
Vec2 YKPopupMenu::verticalStep() {
    Vec2 step(0, buttonSpace + mainSize.height);
    QDButton* main = mainButton();
    if (main && main->getPositionWorld().y > eng::Director::getInstance()->getWinSize().height / 2)
        step.y = -step.y;
    return step;
}

// Needs a main button, which openMenu has checked. The position advances only for tags that have a
// button, so a missing one leaves no gap: from x 50 with step 100 the buttons land at 150, 250 and
// so on.
void YKPopupMenu::openList(const std::vector<int>& tags, const Vec2& step) {
    Vec2 p = mainButton()->getPosition();
    for (int tag : tags) {
        QDButton* b = getButtonByTag(tag);
        if (!b) continue;
        p = p + step;
        b->setVisible(true);
        // Drops a fly-back still running. Otherwise two moves would compete, and the Hide at its
        // end would make the button vanish from the open menu.
        b->stopActionByTag(TAG_MOVE_ACTION);
        eng::Action* move =
            eng::Sequence::create(eng::EaseBackOut::create(eng::MoveTo::create(kMoveSeconds, p)), nullptr);
        move->setTag(TAG_MOVE_ACTION);
        b->runAction(move);
    }
}

// Ordinary buttons return to the main button and hide, fixed ones stay visible in their slots. The
// slot comes from the place in the fixed list, not in the full list: with fixed tags 7 and 9, tag
// 9 rests two steps away.
void YKPopupMenu::closeList(const std::vector<int>& tags, const std::vector<int>& fixed, const Vec2& step,
                            bool immediate) {
    QDButton* main = mainButton();
    if (!main) return;
    Vec2 at = main->getPosition();
    for (size_t i = 0; i < tags.size(); ++i) {
        QDButton* b = getButtonByTag(tags[i]);
        if (!b) continue;
        int k = indexOf(fixed, tags[i]);
        Vec2 target = k == -1 ? at : at + step * float(k + 1);
        if (immediate) {
            b->stopActionByTag(TAG_MOVE_ACTION);
            if (k == -1) b->setVisible(false);
            b->setPosition(target);
            // Stacks the buttons behind the main one, earlier tags in front: with the main button
            // at z 0 they get -1, -2, -3.
            b->setLocalZOrder(main->getLocalZOrder() - 1 - int(i));
            continue;
        }
        b->stopActionByTag(TAG_MOVE_ACTION);
        // Hide comes after the move, so an ordinary button stays in view until it reaches the main
        // button.
        eng::Action* move = k == -1
                                ? eng::Sequence::create(eng::MoveTo::create(kMoveSeconds, target),
                                                        eng::Hide::create(), nullptr)
                                : eng::Sequence::create(eng::MoveTo::create(kMoveSeconds, target), nullptr);
        move->setTag(TAG_MOVE_ACTION);
        b->runAction(move);
    }
}

// Resets to the closed state without animation and without telling the click callback.
void YKPopupMenu::closeAllNow() {
    if (!mainButton()) return;
    opened = false;
    closeList(horizontalTags, fixedHorizontalTags, horizontalStep(), true);
    closeList(verticalTags, fixedVerticalTags, verticalStep(), true);
    if (QDSprite* s = dynamic_cast<QDSprite*>(mainButton())) s->loadSpriteTextureRemoveSuffix("_", false);
}

// Reports the main button as the clicked node with a null event, so the callback must cope with a
// missing event.
void YKPopupMenu::notifyMain() {
    if (onButtonClick) onButtonClick(mainButton(), nullptr);
}

void YKPopupMenu::openMenu(bool notify) {
    if (opened) return;
    QDButton* main = mainButton();
    if (!main) return;
    // Set before the moves and the notify, so a callback that asks isOpened sees the new state.
    opened = true;
    openList(horizontalTags, horizontalStep());
    openList(verticalTags, verticalStep());
    main->loadSpriteTextureAddSuffix("_", "opened", false);
    if (notify) notifyMain();
}

// With immediate set, the closed places are applied again even when the menu is already closed.
void YKPopupMenu::closeMenu(bool notify, bool immediate) {
    // The notify belongs to a close: a closed menu reports nothing.
    if (!opened && !immediate) return;
    QDButton* main = mainButton();
    if (!main) return;
    opened = false;
    closeList(horizontalTags, fixedHorizontalTags, horizontalStep(), immediate);
    closeList(verticalTags, fixedVerticalTags, verticalStep(), immediate);
    main->loadSpriteTextureRemoveSuffix("_", false);
    if (notify) notifyMain();
}

void YKPopupMenu::toggleMenu(bool notify) {
    if (opened)
        closeMenu(notify, false);
    else
        openMenu(notify);
}

// The toggle itself does not notify, and it comes first, so the base class handles the click with
// the menu already in its new state.
void YKPopupMenu::onMenuButtonClick(eng::Node* node, QDTouchEvent* event) {
    if (node && node->getTag() == mainTag) toggleMenu(false);
    YKToolbar::onMenuButtonClick(node, event);
}

// An open menu is closed first, and the button leaves after 0.5 s, longer than the 0.2 s fly-back,
// so it is not cut off on its way. The tag must stay in the lists until closeMenu has run, or
// closeList would not move the button. A closed menu drops it at once.
void YKPopupMenu::removeItem(int tag) {
    QDButton* b = getButtonByTag(tag);
    if (!b) return;
    if (opened) {
        closeMenu(true, false);
        b->runActionDelayRemoveSelf(kRemoveDelay);
    } else {
        b->removeFromParent();
    }
    erase(horizontalTags, tag);
    erase(verticalTags, tag);
    erase(fixedHorizontalTags, tag);
    erase(fixedVerticalTags, tag);
}
