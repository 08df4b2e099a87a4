// MenuLayer: tabs, the opening and closing of the item list, item clicks and drag copies.
#include "shell/drawer/MenuLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/ColorLayer.h"
#include "framework/node/QDWeakNode.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using eng::Vec2;

namespace {

// Runs a column of tabs at the right edge and the scrolling item list that opens below the chosen
// tab. A tab click clears ready, moves the tabs apart and builds the list, and the end of the
// list's drop-in sets ready again. Closing wipes the list in update() for half a second, then the
// tabs travel home and the last one sets ready. An item dragged out to the left gets a copy that
// follows the finger; on release the delegate decides whether it counts as chosen or flies back.
constexpr const char* kTabFile = "button/otherUI/Tab02.png";
constexpr const char* kShadeFile = "button/otherUI/shade.png";
constexpr const char* kFrameFile = "button/otherUI/ui.png";

eng::ActionInterval* backInOutMoveTo(float duration, const Vec2& to) {
    return eng::EaseBackInOut::create(eng::MoveTo::create(duration, to));
}

eng::ActionInterval* backInOutMoveBy(float duration, const Vec2& by) {
    return eng::EaseBackInOut::create(eng::MoveBy::create(duration, by));
}

void playSound(const char* key) {
    if (hasSoundTemplate(key)) Common::sound.play(key);
}

}  // namespace

// ---------------------------------------------------------------- delegate defaults

std::vector<QDSprite*> MenuLayerDelegate::getSpritesInLevel2List(int) {
    // With no items the list still opens, on a content without frames and 20 high.
    return {};
}

bool MenuLayerDelegate::isDealAsClickWhenList2ItemDragout(QDSprite*, float*, float*) {
    // x and y stay as they came in, so by default the copy flies to the window centre and the item
    // counts as chosen.
    return true;
}

// ---------------------------------------------------------------- building

MenuLayer* MenuLayer::createWithDelegate(MenuLayerDelegate* d, const ItemCallback& onChosen) {
    MenuLayer* m = new MenuLayer();
    if (!m->initWithDelegate(d, onChosen)) {
        m->release();
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MenuLayer::initWithDelegate(MenuLayerDelegate* d, const ItemCallback& onChosen) {
    // The delegate must be there before loadLevel1List(), which calls it without a check.
    if (!QDLayer::init() || !d) return false;
    delegate = d;
    onItemChosen = onChosen;
    ready = true;
    loadLevel1List();
    list = QDVScrollLayer::create();
    if (!list) return false;
    list->saveCurrentProperties();
    list->setVisible(false);
    // At z 3 the list lies behind the panel with the tabs, which has z 10.
    addChild(list, 3);
    return true;
}

MenuLayer::~MenuLayer() = default;

void MenuLayer::loadLevel1List() {
    eng::Director* director = eng::Director::getInstance();
    const eng::Size win = director->getWinSize();
    const Vec2 origin = director->getVisibleOrigin();
    const eng::Size visible = director->getVisibleSize();

    // Alpha 0 makes the panel invisible; it serves as the frame of coordinates for the tabs.
    panel = eng::ColorLayer::create(eng::Color4B(255, 0, 0, 0), kPanelWidth, kPanelHeight);
    panel->setIgnoreAnchorPointForPosition(false);
    panel->setAnchorPoint(Vec2(1, 0.5f));
    panel->setPosition(Vec2(origin.x + visible.width - 2, win.height / 2));
    panel->setScale(TO_SCALE_HEIGHT);
    addChild(panel, 10);

    std::vector<std::string> files = delegate->getSpriteFilesInLevel1List();
    const int n = int(files.size());
    // The tabs share the panel height evenly. Three tabs give (500 - 300) / 2 = 100, so their top
    // edges lie at 500, 300 and 100. Six tabs give -20, an overlap. A single tab would divide by
    // zero and gets 0.
    const float gap = n > 1 ? (kPanelHeight - kTabHeight * n) / (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        QDSprite* tab = QDSprite::create(kTabFile);
        if (!tab) tab = QDSprite::create();
        tab->setAnchorPoint(Vec2(0.5f, 1));
        tab->setPosition(Vec2(kPanelWidth / 2, kPanelHeight - i * (gap + kTabHeight)));
        // The index travels as a float; readers add 0.1 before cutting it to an int, so a value
        // slightly under the whole number still gives the right tab.
        tab->setUserTag(float(i));
        // Saved before the shift: the saved position is the tab's home, to which opening and
        // closing refer. The shift then parks the tab to the right, outside the panel of width
        // 140, until showLevel1List() brings it in.
        tab->saveCurrentProperties();
        tab->setPositionX(tab->getPositionX() + 200);
        panel->addChild(tab);
        tabs.push_back(tab);

        const eng::Size ts = tab->getContentSize();
        QDSprite* shade = QDSprite::create(kShadeFile);
        if (!shade) shade = QDSprite::create();
        shade->setAnchorPoint(Vec2(0.5f, 0));
        shade->setPosition(Vec2(ts.width / 2, 0));
        tab->addChild(shade, -1);
        // The user ref is how loadLevel2List(), closeLevel2List() and update() find the shade of a
        // tab.
        tab->setUserRef(shade);
        shade->saveCurrentProperties();

        QDSprite* icon = QDSprite::create(files[size_t(i)].c_str());
        if (!icon) continue;  // no icon, no click; the other tabs work
        icon->setPosition(Vec2(ts.width / 2, ts.height / 2));
        tab->addChild(icon);
        tab->setClickAble(true);
        tab->noClickMoveEffect();
        tab->setOnClick([this, tab](eng::Node*, QDTouchEvent*) { level1ListItemClicked(tab); });
    }
}

void MenuLayer::showLevel1List(bool animated) {
    for (size_t i = 0; i < tabs.size(); ++i) {
        QDSprite* tab = tabs[i];
        tab->stopAllActions();
        if (!animated) {
            tab->setPosition(tab->getSavedPosition());
            continue;
        }
        // A tab takes no touches until its own move is over. Tab i starts after 0.3 * i seconds,
        // so the fourth one starts at 0.9 s and is usable at 1.4 s.
        tab->setEnabled(false, true);
        tab->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.3f * float(i)), eng::CallFunc::create([] { playSound("Common:Open"); }),
            backInOutMoveTo(0.5f, tab->getSavedPosition()),
            eng::CallFunc::create([tab] { tab->setEnabled(true, true); }), nullptr));
    }
}

// ---------------------------------------------------------------- opening and closing

void MenuLayer::level1ListItemClicked(QDSprite* tab) {
    // ready is false while an opening or closing runs, and clicks in that time are dropped.
    if (!tab || !ready) return;
    // Closing frees the list's items, which a drag copy still refers to.
    if (tab == openTab && copies > 0) return;
    ready = false;
    playSound("Common:button03");
    // openTab is null while the drawer is closed, so any tab opens it; a click on the open tab
    // closes it.
    if (tab != openTab) {
        openTab = tab;
        showLevel2List();
    } else {
        closeLevel2List();
    }
}

// The open tab goes to the top, the tabs above it leave upwards and those below it downwards. The
// list is built only when the open tab has arrived, because the shade's way is measured from the
// tab's position.
void MenuLayer::showLevel2List() {
    if (!openTab || tabs.empty()) return;
    const int k = int(openTab->getUserTag() + 0.1f);
    const Vec2 top = tabs[0]->getSavedPosition();
    QDSprite* tab = openTab;
    tab->stopAllActions();
    tab->runAction(eng::Sequence::create(backInOutMoveTo(1.0f, Vec2(top.x, top.y + 20)),
                                         eng::CallFunc::create([this, tab] {
                                             playSound("Common:menu");
                                             loadLevel2List(tab);
                                         }),
                                         nullptr));

    eng::Director* director = eng::Director::getInstance();
    const Vec2 origin = director->getVisibleOrigin();
    const eng::Size visible = director->getVisibleSize();
    // The panel is scaled and placed off the origin, so the screen edges are brought into its
    // space before they are compared with tab positions.
    const float visibleTop = panel->convertToNodeSpace(Vec2(0, origin.y + visible.height)).y;
    const float visibleBottom = panel->convertToNodeSpace(origin).y;
    if (k > 0) {
        // Measured from the nearest tab above: its top edge ends 150 over the visible top, which
        // puts a tab 100 high wholly outside. The others move by the same amount and keep their
        // spacing.
        const float dy = visibleTop + 150 - tabs[size_t(k - 1)]->getPositionY();
        for (int i = 0; i < k; ++i) {
            tabs[size_t(i)]->stopAllActions();
            tabs[size_t(i)]->runAction(backInOutMoveBy(1.0f, Vec2(0, dy)));
        }
    }
    if (k + 1 < int(tabs.size())) {
        // The same downwards: the nearest tab below ends with its top edge 150 under the visible
        // bottom.
        const float dy = visibleBottom - 150 - tabs[size_t(k + 1)]->getPositionY();
        for (size_t i = size_t(k + 1); i < tabs.size(); ++i)
            tabs[i]->runAction(backInOutMoveBy(1.0f, Vec2(0, dy)));
    }
}

void MenuLayer::loadLevel2List(QDSprite* tab) {
    const eng::Size ts = tab->getContentSize();
    // While the list is open only the upper half of the tab takes touches; closeLevel2List() gives
    // it the whole face back.
    tab->setCustomizeTouchRect(eng::Rect(0, ts.height / 2, ts.width, ts.height / 2), true);

    content = QDLayer::create();
    content->setContentSize(eng::Size(kPanelWidth, kPanelHeight));
    content->setIgnoreAnchorPointForPosition(false);
    content->setScale(TO_SCALE_HEIGHT);

    eng::Rect scrollRect = panel->getBoundingBox();
    // Lowers the upper edge of the list's window by 25, the origin being at the bottom.
    scrollRect.size.height -= 25;

    const int t = int(tab->getUserTag() + 0.1f);
    std::vector<QDSprite*> items = delegate->getSpritesInLevel2List(t);

    float cursor = 10;
    QDSprite* topFrame = nullptr;
    QDSprite* bottomFrame = nullptr;
    std::vector<QDSprite*> frames(items.size(), nullptr);
    // Stacks from the bottom up, last item first, so item 0 ends on top. Neighbours overlap by 15:
    // with frames 120 high the first spans -5 to 115 and the next 100 to 220.
    for (size_t i = items.size(); i-- > 0;) {
        QDSprite* frame = QDSprite::create(kFrameFile);
        if (!frame) frame = QDSprite::create();
        const float h = frame->getContentSize().height;
        frame->setPosition(Vec2(kPanelWidth / 2, cursor - 15 + h / 2));
        cursor = cursor - 15 + h;
        content->addChild(frame, 1);
        frames[i] = frame;
        if (!bottomFrame) bottomFrame = frame;
        topFrame = frame;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        QDSprite* item = items[i];
        // A null item leaves its frame empty, and the items after it keep their index.
        if (!item) continue;
        const eng::Size fs = frames[i]->getContentSize();
        item->setPosition(Vec2(fs.width / 2, fs.height / 2));
        // The tag holds the tab index and the user tag the item index, so the chosen callback can
        // tell which item it got.
        item->setTag(t);
        item->setUserTag(float(i));
        // Touches are passed on, so a drag that starts on an item can still scroll the list.
        item->setTouchSwallowsTouches(false);
        item->setMoveAble(true);
        item->noClickMoveEffect();
        item->setOnTouchAble([this](eng::Node* n, QDTouchEvent* e) { return list2ItemTouchAble(n, e); });
        item->setOnWillMoveTo(
            [this](eng::Node* n, QDTouchEvent* e) { return list2ItemTouchWillMoveTo(n, e); });
        item->setOnTouchEnded([this](eng::Node* n, QDTouchEvent* e) { list2ItemTouchEnded(n, e); });
        frames[i]->addChild(item);
    }
    // One more frame at each end, behind the stack and overlapping it by 15, carries the strip on
    // past the first and last item.
    if (topFrame) {
        QDSprite* upper = QDSprite::create(kFrameFile);
        if (!upper) upper = QDSprite::create();
        upper->setAnchorPoint(Vec2(0.5f, 0));
        upper->setPosition(Vec2(topFrame->getPositionX(), topFrame->getBoundingBox().getMaxY() - 15));
        content->addChild(upper);
        QDSprite* lower = QDSprite::create(kFrameFile);
        if (!lower) lower = QDSprite::create();
        lower->setAnchorPoint(Vec2(0.5f, 1));
        lower->setPosition(Vec2(bottomFrame->getPositionX(), bottomFrame->getBoundingBox().getMinY() + 15));
        content->addChild(lower);
    }
    // The height is known only after stacking and replaces the one set at the start. Two frames
    // 120 high give 220 + 10 = 230.
    content->setContentSize(eng::Size(kPanelWidth, cursor + 10));
    content->setPositionX(scrollRect.getMidX());

    const eng::Size cs = content->getContentSize();
    QDScrollItem* item = QDScrollItem::create(content, cs.width, cs.height);
    list->initWithItems({item}, scrollRect, nullptr, false, 255, eng::Color3B::GRAY, false, false, true, 0,
                        0);
    list->setLimitScroll(true, 0, 60);
    list->showPage(0, false, false);
    // No touches during the drop-in; its last step enables the list together with ready.
    list->setEnabled(false, true);
    list->setVisible(true);

    // Drop-in from above the list, a little too far, then into place.
    content->saveCurrentProperties();
    const Vec2 saved = content->getSavedPosition();
    content->setPosition(Vec2(saved.x, saved.y + cs.height + 50));
    // The first move lasts (height + 50) / 800 seconds, 0.35 s for a height of 230. It goes 100
    // below the final place, and the second move brings the content back up in 0.125 s.
    content->runAction(eng::Sequence::create(
        eng::MoveTo::create((cs.height + 50) / 800, Vec2(saved.x, saved.y - 100)),
        eng::EaseIn::create(eng::MoveTo::create(0.125f, saved), 1), eng::CallFunc::create([this] {
            ready = true;
            list->setEnabled(true, true);
        }),
        nullptr));

    if (eng::Node* shade = dynamic_cast<eng::Node*>(tab->getUserRef())) {
        shade->stopAllActions();
        // The shade is drawn down until its lower edge lies 40 under the panel's bottom, worked
        // out in the tab's space because the shade is the tab's child.
        const float y = tab->convertToNodeSpace(panel->convertToWorldSpace(Vec2())).y - 40;
        const float distance = std::fabs(y - shade->getPositionY());
        shade->runAction(eng::MoveTo::create(distance / 800, Vec2(shade->getPositionX(), y)));
    }
}

// Needs an open tab, which level1ListItemClicked() ensures. Starts two things at once: update()
// wipes the list in the first half second, and the tabs wait just as long before they move home.
void MenuLayer::closeLevel2List() {
    QDSprite* tab = openTab;
    const eng::Size ts = tab->getContentSize();
    tab->setCustomizeTouchRect(eng::Rect(0, 0, ts.width, ts.height), true);
    list->setEnabled(false, true);
    closeProgress = 0;
    QDSprite* shade = dynamic_cast<QDSprite*>(tab->getUserRef());
    if (shade) {
        shade->stopAllActions();
        // The way back to the shade's saved place; update() covers it in half a second.
        shadeDistance = std::fabs(shade->getPositionY() - shade->getSavedPosition().y);
    }
    if (content) {
        const float top = list->getScrollRect().getMaxY();
        // The upper edge of the list's window in content coordinates. It depends on how far the
        // list is scrolled, so it is taken at the moment of closing.
        clipTop = content->convertToNodeSpace(convertToWorldSpace(Vec2(0, top))).y;
    }
    scheduleUpdate();

    for (size_t i = 0; i < tabs.size(); ++i) {
        QDSprite* t = tabs[i];
        t->stopAllActions();
        // The tabs all take 0.5 + 1.0 s, so the last one's callback can speak for the rest. By
        // then update() has cleared openTab, which must happen before ready lets clicks in again.
        const bool last = i + 1 == tabs.size();
        if (last) playSound("Common:menu");
        t->runAction(eng::Sequence::create(eng::DelayTime::create(0.5f),
                                           backInOutMoveTo(1.0f, t->getSavedPosition()),
                                           eng::CallFunc::create([this, last] {
                                               if (!last) return;
                                               ready = true;
                                               list->setVisible(false);
                                           }),
                                           nullptr));
    }
}

void MenuLayer::update(float dt) {
    closeProgress += dt;
    QDSprite* shade = openTab ? dynamic_cast<QDSprite*>(openTab->getUserRef()) : nullptr;
    if (content) {
        // The list disappears from the bottom up.
        const float h = std::max(0.0f, (1 - 2 * closeProgress) * kPanelHeight);
        // The clip area keeps its upper edge at clipTop and loses height: at 0.25 s it is 250
        // high, at 0.5 s nothing is left.
        content->setClipArea(eng::Rect(0, clipTop - h, content->getContentSize().width, h));
    }
    if (shade) shade->setPositionY(shade->getPositionY() + 2 * dt * shadeDistance);
    if (closeProgress < 0.5f) return;
    // Frame times seldom add up to exactly 0.5 s, so the shade is put on its saved place at the
    // end.
    if (shade) shade->setPosition(shade->getSavedPosition());
    // Cleared only now, because each earlier update() reached the shade through openTab.
    openTab = nullptr;
    if (content) {
        content->removeFromParentAndCleanup(true);
        content = nullptr;
    }
    // Ends the updates begun by closeLevel2List(), along with other callbacks scheduled on this
    // layer.
    unscheduleAllCallbacks();
}

void MenuLayer::onEnterTransitionDidFinish() {
    QDLayer::onEnterTransitionDidFinish();
    setTouchPriority(10);
    setTouchSwallowsTouches(false);
    setClickAble(true);
    noClickMoveEffect();
    setCustomizeTouchRect(eng::Rect(0, 0, 1363, 768), true);
    setOnClick([this](eng::Node*, QDTouchEvent*) {
        // A click on the layer outside the tabs closes an open list. It takes the same way as a
        // click on the tab, so the checks for ready and for copies hold here too.
        if (ready && openTab) level1ListItemClicked(openTab);
    });
}

// ---------------------------------------------------------------- items

bool MenuLayer::list2ItemTouchAble(eng::Node* node, QDTouchEvent* event) {
    QDSprite* item = dynamic_cast<QDSprite*>(node);
    // An item whose copy is still out refuses touches, so it has at most one copy at a time.
    if (!item || !event || item->getUserRef()) return false;
    // Items scrolled out of the list's window can't be grabbed.
    return event->touch && list->containsTouchLocation(event->touch);
}

// Returns false on every path: the item itself stays in its frame, and only the copy moves.
bool MenuLayer::list2ItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event) {
    QDSprite* item = dynamic_cast<QDSprite*>(node);
    if (!item || !event || item->isClickAble()) return false;
    if (eng::Node* copy = dynamic_cast<eng::Node*>(item->getUserRef())) {
        eng::Node* parent = copy->getParent();
        // The finger's step is added in world space and converted back, so the copy keeps up with
        // the finger even under a scaled parent.
        Vec2 world = parent->convertToWorldSpace(copy->getPosition());
        copy->setPosition(parent->convertToNodeSpace(Vec2(world.x + event->deltaX, world.y + event->deltaY)));
        return false;
    }
    // Until the drag has left to the left no copy is made, and the touch remains a scroll or a
    // click.
    if (!event->isDragOutLeft(20, 50, 10) || !event->touch) return false;
    if (!Common::sound.isPlaying("P006:6001")) playSound("P006:6001");
    QDBase* c = item->cloneToNode(this, 1010, false, true);
    eng::Node* copy = c ? c->nodeInstance() : nullptr;
    if (!copy) return false;
    // Saves the place where the copy starts, before it moves to the finger; a refused drag flies
    // back to it.
    c->saveCurrentProperties();
    const Vec2 to = convertToNodeSpace(event->touch->getLocation());
    copy->runAction(
        eng::Spawn::create(eng::MoveTo::create(0.15f, to), eng::ScaleTo::create(0.15f, 1.2f), nullptr));
    // From here on further moves go to the copy, the item takes no new touch, and the count keeps
    // the list from being closed. removeCopy() undoes all of this and the scroll pause.
    item->setUserRef(copy);
    ++copies;
    list->pauseScroll();
    list->updateScrollPosition(0, 0);
    return false;
}

// The item may be null when it went away during the flight; the copy, the count and the scrolling
// are still put right. The copy must not be used afterwards.
void MenuLayer::removeCopy(QDSprite* item, eng::Node* copy) {
    if (item && item->getUserRef() == copy) item->setUserRef(nullptr);
    copy->removeFromParentAndCleanup(true);
    --copies;
    list->resumeScroll();
}

void MenuLayer::list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event) {
    QDSprite* item = dynamic_cast<QDSprite*>(node);
    if (!item || !event) return;
    eng::Node* copy = dynamic_cast<eng::Node*>(item->getUserRef());
    // No copy means that the finger never dragged the item out: a click chooses it, the end of a
    // scroll does nothing.
    if (!copy) {
        if (!event->isClick()) return;
        XJUtils::playScaleBigAndSmallAni(item, nullptr);
        if (onItemChosen) onItemChosen(item, event);
        return;
    }
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    float x = win.width / 2, y = win.height / 2;
    // The item is watched, not owned: the callbacks below run after the flight.
    auto watched = std::make_shared<QDWeakNode>(item);
    if (delegate->isDealAsClickWhenList2ItemDragout(item, &x, &y)) {
        // The record handed to this callback dies with it: the chosen callback gets a copy, without the
        // touch.
        QDTouchEvent chosen = *event;
        chosen.touch = nullptr;
        // Stops the short move to the finger, which may still be running and would pull against
        // the flight.
        copy->stopAllActions();
        const Vec2 to = copy->getParent()->convertToNodeSpace(Vec2(x, y));
        copy->runAction(
            eng::Sequence::create(eng::Spawn::create(eng::EaseIn::create(eng::MoveTo::create(0.5f, to), 1),
                                                     eng::FadeTo::create(0.5f, 0), nullptr),
                                  eng::CallFunc::create([this, watched, copy, chosen]() mutable {
                                      QDSprite* it = static_cast<QDSprite*>(watched->get());
                                      // The copy is removed before the choice is reported, so the
                                      // callback finds the item free again. If the item has gone,
                                      // nothing is reported.
                                      removeCopy(it, copy);
                                      if (it && onItemChosen) onItemChosen(it, &chosen);
                                  }),
                                  nullptr));
    } else {
        // Not accepted: the copy goes back to its saved place in half a second and is removed
        // there, without a report.
        XJUtils::restoreNodeToSavedProperty(
            copy, [this, watched, copy](eng::Node*) { removeCopy(static_cast<QDSprite*>(watched->get()), copy); },
            0.5f);
    }
}
