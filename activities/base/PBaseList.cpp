// PBase: the two-level item list (categories and their items, chosen by a click or a drag out to the left).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include "activities/base/PBase.h"
#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"

namespace {
// Runs a menu in which a clicked category opens a panel of items, and an item is chosen by a click
// or by dragging a copy of it out to the left. initLevel1List wires the category sprites;
// level1ListItemClicked toggles selectedLevel1Item and animates the panel, and
// loadSecondaryMenuContents rebuilds the list on the way. A built item carries its category in the
// user tag and its index in the tag, and the touch handlers read both back. A drag in progress is
// marked by the copy in the item's user ref, which finishLevel2Drop clears.
constexpr int LIST_CATEGORY_KEYS = 20;
constexpr int DRAG_COPY_Z = 8010;
constexpr const char* SELECTION_MARKER = "button/otherUI/Tab_select.png";

// The keys demonstrated so far in this process.
std::map<std::string, std::string>& demoRecord() {
    static std::map<std::string, std::string> record;
    return record;
}

// Null unless the node's user ref holds a QDSprite, which for a list item means that its copy is
// out.
QDSprite* dragCopyOf(eng::Node* item) {
    QDBase* base = QDBase::convertToQDBase(item);
    return base ? dynamic_cast<QDSprite*>(base->getUserRef()) : nullptr;
}

QDScrollLayer* scrollLayerOf(QDLayerJson* json, const char* name) {
    return json && name ? dynamic_cast<QDScrollLayer*>(json->getSubNode(name)) : nullptr;
}
}  // namespace

// Game 12 and category 3 give "12_3". The same key is used for selectionMarkers and
// selectedIndices, so both must go on using this method.
std::string PBase::selectionKey(int category) {
    char key[32];
    std::snprintf(key, sizeof key, "%i_%i", static_cast<int>(getGameNumber()), category);
    return key;
}

void PBase::initLevel1List(const char* scrollLayerName, const std::vector<std::string>& itemNames) {
    level1List = scrollLayerOf(sceneJson, scrollLayerName);
    if (!level1List) {
        QD_LOG("PBase: no level-1 list \"%s\"", scrollLayerName ? scrollLayerName : "");
        return;
    }
    // The touch test below works from this saved position, so the touch area stays fixed while the
    // list's own position changes.
    level1List->saveCurrentProperties();
    level1List->setEnabled(true, true);
    level1List->setSavedEnabled(true, true);
    for (size_t i = 0; i < itemNames.size(); ++i) {
        QDSprite* item = sceneJson->getSubSprite(itemNames[i].c_str());
        // A name missing from the layout still uses up its index, so the category numbers of the
        // later items do not shift.
        if (!item) continue;
        item->setUserTag(static_cast<float>(i));
        item->setUserString(itemNames[i]);
        item->setMoveAble(true);
        item->noClickMoveEffect();
        // The touch goes on past the item, so the scroll layer can receive it too.
        item->setTouchSwallowsTouches(false);
        item->setOnTouchAble([this](eng::Node*, QDTouchEvent* event) {
            if (!level1List || !event || !event->touch || !level1List->getParent()) return false;
            eng::Rect area(level1List->getSavedPosition().x, level1List->getSavedPosition().y,
                           level1List->getContentSize().width, level1List->getContentSize().height);
            return area.containsPoint(level1List->getParent()->convertToNodeSpace(event->touch->getLocation()));
        });
        // The item itself never follows the finger; whether the touch was a choice is judged only
        // when it ends.
        item->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
        item->setOnTouchEnded([this, item](eng::Node*, QDTouchEvent* event) {
            if (!event || !(event->isClick() || event->isDragOutLeft(20, 50, 10))) return;
            Common::sound.play("Common:button");
            level1ListItemClicked(item);
        });
    }
    char key[32];
    // Game 7 gives "p007_menu", the key under which the demonstration is recorded.
    std::snprintf(key, sizeof key, "p%03i_menu", static_cast<int>(getGameNumber()));
    showScrollMenuDemo(level1List, 0, key);
}

void PBase::initLevel2List(const char* scrollLayerName, const QDTouchCallback& onItem, bool flag) {
    level2List = scrollLayerOf(sceneJson, scrollLayerName);
    onLevel2Item = onItem;
    level2ListFlag = flag;
    if (!level2List) {
        QD_LOG("PBase: no level-2 list \"%s\"", scrollLayerName ? scrollLayerName : "");
        return;
    }
    // The layout position is saved before the list moves to its parent's origin, because
    // loadSecondaryMenuContents builds the view rectangle from the saved one.
    level2List->saveCurrentProperties();
    level2List->setPosition(eng::Vec2(0, 0));
    level2List->resetScrollRectWithBoundingBox();
    // Shuts the panel at once by scaling it to 0. As long as no category is selected, the load
    // inside that call returns without building anything.
    setSecondaryMenuIsVisible(level2List->getParent(), false, false);
}

void PBase::level1ListItemClicked(QDSprite* item) {
    if (!item) return;
    Common::sound.play("Common:button03");
    QDSprite* scaled = item;
    // The pulse goes to the item's first child when that is a QDSprite, otherwise to the item.
    if (!item->getChildren().empty()) {
        if (QDSprite* first = dynamic_cast<QDSprite*>(item->getChildren().front())) scaled = first;
    }
    pbase_seam::playScaleBigAndSmallAni(scaled);
    // The entries for categories 0 to 19 are dropped without touching the marker nodes, which stay
    // children of their items, so a later setMenuSelectedEffect does not find the old ones.
    for (int i = 0; i < LIST_CATEGORY_KEYS; ++i) selectionMarkers.erase(selectionKey(i));
    const bool wasSelected = selectedLevel1Item == item;
    // Set before the panel call, since the load reads the selection. A click on the category
    // already selected clears it and closes the panel.
    selectedLevel1Item = wasSelected ? nullptr : item;
    if (level2List) setSecondaryMenuIsVisible(level2List->getParent(), !wasSelected, true);
}

void PBase::setSecondaryMenuIsVisible(eng::Node* panel, bool show, bool animated) {
    if (!panel) return;
    // On quick clicks the earlier opening or closing is dropped, so its remaining steps cannot
    // load contents or hide the panel over the new request.
    panel->stopAllActions();
    if (!animated) {
        loadSecondaryMenuContents();
        panel->setScale(show ? 1.0f : 0.0f);
        return;
    }
    std::vector<eng::FiniteTimeAction*> steps;
    // A visible panel shrinks first, so the contents are exchanged at scale 0. Switching
    // categories thus takes 0.3 + 0.3 = 0.6 seconds, and opening a hidden panel 0.3.
    if (panel->isVisible()) steps.push_back(eng::ScaleTo::create(0.3f, 0));
    if (show) {
        steps.push_back(eng::CallFunc::create([this] { loadSecondaryMenuContents(); }));
        steps.push_back(eng::Show::create());
        steps.push_back(eng::ScaleTo::create(0.3f, 1));
    } else {
        steps.push_back(eng::Hide::create());
    }
    panel->runAction(eng::Sequence::create(steps));
}

void PBase::loadSecondaryMenuContents() {
    if (!selectedLevel1Item || !level2List) return;
    Common::sound.play("Common:Open");
    const std::vector<std::string> files = getLevel2ListItemsFile(selectedLevel1Item);
    // The list now sits at its parent's origin, so its place in the layout comes from the saved
    // position.
    const eng::Rect view(level2List->getSavedPosition().x, level2List->getSavedPosition().y,
                         level2List->getContentSize().width, level2List->getContentSize().height);
    const int category = static_cast<int>(selectedLevel1Item->getUserTag());
    std::vector<QDScrollItem*> items;
    for (size_t i = 0; i < files.size(); ++i) {
        QDSprite* item = QDSprite::create(files[i].c_str(), true);
        if (!item) continue;
        item->setPosition(eng::Vec2(view.getMidX(), 0));
        item->setUserTag(selectedLevel1Item->getUserTag());
        item->setUserString(selectedLevel1Item->getUserString());
        item->setTag(static_cast<int>(i));
        item->setScale(0.5f);
        const eng::Size size = item->getContentSize();
        // The rectangle is as wide as the view and centred on the item: an item 200 wide in a view
        // 300 wide gets x = (200 - 300) / 2 = -50, reaching to 250.
        item->setCustomizeTouchRect(eng::Rect((size.width - view.size.width) / 2, 0, view.size.width, size.height),
                                    true);
        item->setTouchSwallowsTouches(false);
        item->saveCurrentProperties();
        item->setMoveAble(true);
        item->noClickMoveEffect();
        item->setOnTouchAble([this](eng::Node* node, QDTouchEvent* event) { return list2ItemTouchAble(node, event); });
        item->setOnWillMoveTo(
            [this](eng::Node* node, QDTouchEvent* event) { return list2ItemTouchWillMoveTo(node, event); });
        item->setOnTouchEnded([this](eng::Node* node, QDTouchEvent* event) { list2ItemTouchEnded(node, event); });
        // Half the content size matches the scale of 0.5 set above, so the two have to change
        // together.
        items.push_back(QDScrollItem::create(item, size.width * 0.5f, size.height * 0.5f));
    }
    level2List->initWithItems(items, view, nullptr, false, 255, eng::Color3B::GRAY, false, false, true, 50, 0);
    char key[32];
    // Each category has its own key, such as "p007_menu_2", so its demonstration does not depend
    // on whether another category was opened before.
    std::snprintf(key, sizeof key, "p%03i_menu_%i", static_cast<int>(getGameNumber()), category);
    showScrollMenuDemo(level2List, 0, key);
    auto it = selectedIndices.find(selectionKey(category));
    // Puts the marker back on the remembered choice, with -1 for none. It has to follow
    // initWithItems, because the marker is attached to an item of the new list.
    setMenuSelectedEffect(category, it == selectedIndices.end() ? -1 : it->second);
}

bool PBase::isScrollMenuDemoed(const std::string& key) {
    auto it = demoRecord().find(key);
    return it != demoRecord().end() && it->second == "demoed";
}

// Moves the list to its start position and, the first time a key is seen, glides it there from
// where showLast puts it. With a null key the glide is played on each call.
void PBase::showScrollMenuDemo(QDScrollLayer* list, float delay, const char* key) {
    if (!list) return;
    list->stopAllActions();
    const float x = list->getPositionX();
    const float start = list->getMinPosition();
    list->setPosition(eng::Vec2(x, start));
    if (key) {
        if (isScrollMenuDemoed(key)) return;
        // Recorded before the glide begins, so a glide that is cut short still counts as shown.
        demoRecord()[key] = "demoed";
    }
    // Input and scrolling stay off until the last step of the sequence, so a finger cannot work
    // against the glide.
    list->setEnabled(false, true);
    list->pauseScroll();
    list->showLast(false, false);
    // Timed at 600 units a second from where showLast left the list, within 0.3 to 1.5 seconds:
    // 450 units take 0.75, while 60 units take 0.3 instead of 0.1.
    const float duration = std::clamp(std::fabs(start - list->getPositionY()) / 600.0f, 0.3f, 1.5f);
    list->runAction(eng::Sequence::create(
        eng::DelayTime::create(delay), eng::EaseOut::create(eng::MoveTo::create(duration, eng::Vec2(x, start)), 1),
        eng::CallFunc::create([list] {
            list->resumeScroll();
            list->setEnabled(true, true);
        }),
        nullptr));
}

// Moves a category's marker to the item at the index and remembers the choice. A negative index
// clears both.
void PBase::setMenuSelectedEffect(int category, int index) {
    const std::string key = selectionKey(category);
    auto marker = selectionMarkers.find(key);
    if (marker != selectionMarkers.end()) {
        // The old marker goes before a new one is made, so a category keeps at most one.
        if (marker->second) marker->second->removeFromParentAndCleanup(true);
        selectionMarkers.erase(marker);
    }
    // A drop that lands after a category switch: the open list shows another category, which keeps its
    // marker; the choice is only remembered.
    const bool open = selectedLevel1Item && static_cast<int>(selectedLevel1Item->getUserTag()) == category;
    if (!open) {
        selectedIndices[key] = index < 0 ? -1 : index;
        return;
    }
    // An index beyond the list is stored as -1, so the next load does not ask for an item that is
    // not there.
    if (index < 0 || !level2List || index >= level2List->getItemCount()) {
        selectedIndices[key] = -1;
        return;
    }
    eng::Node* item = level2List->getItem(index)->getContentNode();
    QDSprite* mark = item ? QDSprite::create(SELECTION_MARKER, true) : nullptr;
    if (mark) {
        mark->setPosition(eng::Vec2(item->getContentSize().width / 2, item->getContentSize().height / 2));
        item->addChild(mark, -1);
        selectionMarkers[key] = mark;
    }
    // The choice is remembered even if the marker image could not be created.
    selectedIndices[key] = index;
}

bool PBase::list2ItemTouchAble(eng::Node* node, QDTouchEvent* event) {
    if (!level2List || !event || !event->touch) return false;
    // An item whose copy is out takes no new touch until finishLevel2Drop has cleared its user
    // ref.
    return level2List->containsTouchLocation(event->touch) && !dragCopyOf(node);
}

// Each path returns false, so the item stays in the list. Nothing happens until the drag counts as
// out to the left; then a copy is made, and later moves shift that copy.
bool PBase::list2ItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event) {
    QDBase* item = QDBase::convertToQDBase(node);
    if (!item || !event) return false;
    if (QDSprite* copy = dragCopyOf(node)) {
        copy->setPosition(copy->getPosition() + eng::Vec2(event->deltaX, event->deltaY));
        return false;
    }
    if (!event->isDragOutLeft(20, 50, 10)) return false;
    QDSprite* copy = dynamic_cast<QDSprite*>(item->cloneToNode(this, DRAG_COPY_Z, false, true));
    if (!copy) return false;
    if (!copy->getChildren().empty()) copy->getChildren().front()->setVisible(false);
    // Re-anchored at the centre without moving on screen.
    const eng::Vec2 anchor = copy->getAnchorPoint();
    const eng::Size size = copy->getContentSize();
    copy->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // For an anchor of 0, a width of 200 and a scale of 0.5 the shift is 0.5 * 200 * 0.5 = 50, the
    // distance from the left edge to the centre.
    copy->setPosition(copy->getPosition() + eng::Vec2((0.5f - anchor.x) * size.width * copy->getScaleX(),
                                                      (0.5f - anchor.y) * size.height * copy->getScaleY()));
    // Saved after the re-anchoring, so the flight back aims at a position that fits the new
    // anchor.
    copy->saveCurrentProperties();
    eng::Vec2 target = copy->getPosition();
    if (event->touch) target = convertToNodeSpace(event->touch->getLocation()) + eng::Vec2(-20, 30);
    copy->runAction(eng::Spawn::create(eng::MoveTo::create(0.15f, target),
                                       eng::ScaleTo::create(0.15f, copy->getScaleX() * 1.1f), nullptr));
    // From here on list2ItemTouchWillMoveTo moves the copy, and list2ItemTouchEnded treats the
    // release as a drop rather than a click.
    item->setUserRef(copy);
    if (level2List) {
        // Keeps the list still during the drag; finishLevel2Drop resumes it on both ways a drop
        // can end.
        level2List->pauseScroll();
        level2List->updateScrollPosition(0, 0);
    }
    return false;
}

// The item must not be null, while the copy and the list may be. Clearing the user ref makes the
// item touchable again.
void PBase::finishLevel2Drop(QDSprite* item, eng::Node* copy) {
    item->setUserRef(nullptr);
    if (copy) copy->removeFromParentAndCleanup(true);
    if (level2List) level2List->resumeScroll();
}

// Without a copy, a click chooses the item. With one, isDealAsClickWhenList2ItemDragout decides:
// an accepted drop flies to the target and then counts as a choice, a refused one flies back and
// changes no selection.
void PBase::list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event) {
    QDSprite* item = dynamic_cast<QDSprite*>(QDBase::convertToQDBase(node));
    if (!item) return;
    QDSprite* copy = dragCopyOf(node);
    if (!copy) {
        if (!event || !event->isClick()) return;
        pbase_seam::playScaleBigAndSmallAni(item);
        if (onLevel2Item) onLevel2Item(item, event);
        setMenuSelectedEffect(static_cast<int>(item->getUserTag()), item->getTag());
        return;
    }
    // The screen centre is the target unless the check below writes another one through the
    // pointers.
    float x = winSize.width / 2, y = winSize.height / 2;
    // The item may leave the list while the copy flies (a category switch): it is held for as long as the
    // flight's last step exists, so a scene leaving mid-flight lets it go too.
    item->retain();
    std::shared_ptr<QDSprite> held(item, [](QDSprite* s) { s->release(); });
    if (isDealAsClickWhenList2ItemDragout(item, &x, &y)) {
        // Ends a pick-up move still running, which would otherwise pull the copy away from the
        // target.
        copy->stopAllActions();
        const eng::Vec2 to = copy->getParent()->convertToNodeSpace(eng::Vec2(x, y));
        copy->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::EaseIn::create(eng::MoveTo::create(0.5f, to), 1), eng::ScaleTo::create(0.5f, 0),
                               nullptr),
            eng::CallFunc::create([this, held, copy] {
                QDSprite* item = held.get();
                // The copy is removed from inside one of its own actions, so the extra reference
                // keeps it alive until this step is done.
                copy->retain();
                // The drag is closed before the callback, which therefore finds the item without a
                // copy and the list scrolling again.
                finishLevel2Drop(item, copy);
                // No event outlives its touch: the callback gets none after the flight.
                if (onLevel2Item) onLevel2Item(item, nullptr);
                setMenuSelectedEffect(static_cast<int>(item->getUserTag()), item->getTag());
                copy->release();
            }),
            nullptr));
        return;
    }
    pbase_seam::restoreNodeToSavedProperty(
        copy,
        [this, held](eng::Node* flown) { finishLevel2Drop(held.get(), flown); },
        0.5f);
}
