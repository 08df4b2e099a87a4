// P006: the wind bells: the room's bell at the window and the workshop on the table, whose two-level list
// changes parts of both bells by a tap or a drop onto a matching part.
#include <cstdio>
#include <memory>

#include "activities/p006_toy/P006.h"
#include "activities/base/PBaseNodes.h"
#include "activities/windbell/WindbellLayer.h"
#include "activities/windbell/WindbellWorkshop.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

namespace {
using pbase::worldOf;

// The bell's own touch area: the frame laid around its top part.
void setBellTouchArea(WindbellLayer* bell) {
    // Takes the first child that is a layer but not a sprite. If there is none, the bell keeps the
    // touch area it had.
    for (eng::Node* child : bell->getChildren()) {
        if (dynamic_cast<QDSprite*>(child) || !dynamic_cast<QDLayer*>(child)) continue;
        bell->setCustomizeTouchRect(child->getBoundingBox(), true);
        return;
    }
}
}  // namespace

// Sets up the room's bell, the table that opens the workshop, the workshop's bell, its dialog and
// the two lists. Every layout node is tested on its own, so a missing one leaves out its part and
// the rest still works.
void P006::initWindbell() {
    QDSprite* curtain = layoutSprite("curtain");
    if (curtain) {
        const eng::Size c = curtain->getContentSize();
        // The bell hangs from the middle of the curtain's top edge, 10 higher: a curtain of 300 by
        // 400 gives the point (150, 410) in its own space.
        roomWindbell = WindbellLayer::createWithDataFile(
            nullptr, curtain->convertToWorldSpace(eng::Vec2(c.width / 2, c.height + 10)));
    }
    if (roomWindbell) {
        addChild(roomWindbell, 900);
        if (sceneJson) XJUtils::reorderNodeToOtherParent(roomWindbell, sceneJson, true, 900);
        roomWindbell->noClickMoveEffect();
        roomWindbell->setClickAble(true);
        setBellTouchArea(roomWindbell);
        // The handler is stored on the bell it captures, so the pointer is valid whenever the
        // handler runs.
        WindbellLayer* bell = roomWindbell;
        roomWindbell->setOnClick([bell](eng::Node*, QDTouchEvent*) {
            if (!QDUtils::canClick("click_windbell", 4000)) return;
            Common::sound.play("P006:6010");
            bell->makeWindbellShake();
        });
    }
    if (QDSprite* table = layoutSprite("table")) {
        table->noClickMoveEffect();
        table->setMoveAble(true);
        // The workshop opens while the table is being asked whether it accepts the touch. The
        // answer is false in every case, so the table itself cannot be dragged.
        table->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
            if (QDUtils::canClick("toy_make", 1000)) openWorkshop();
            return false;
        });
    }
    if (QDSprite* ok = layoutSprite("toypanel_ok")) {
        ok->setClickAble(true);
        ok->setOnClick([this](eng::Node*, QDTouchEvent*) { workshopOk(); });
    }
    eng::Node* make = sceneJson ? sceneJson->getSubNode("windbell_make") : nullptr;
    if (make && make->getParent()) {
        // The bell is created from a world position, 50 above the placeholder node, and then moved
        // under the placeholder's parent with the same z-order, so it lies in the panel among the
        // layout's own nodes.
        workshopWindbell = WindbellLayer::createWithDataFile(nullptr, worldOf(make) + eng::Vec2(0, 50));
        if (workshopWindbell) {
            addChild(workshopWindbell, make->getLocalZOrder());
            XJUtils::reorderNodeToOtherParent(workshopWindbell, make->getParent(), true,
                                              workshopWindbell->getLocalZOrder());
        }
    }
    QDLayer* panel = sceneJson ? sceneJson->getSubLayer("windbell") : nullptr;
    if (panel) {
        panel->setIgnoreAnchorPointForPosition(false);
        panel->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        panel->setPosition(eng::Vec2(winSize.width / 2, winSize.height / 2));
        // Holds the panel between leaving the layout and entering the dialog; without it, removal
        // from the parent could destroy the panel. The release after create balances it.
        panel->retain();
        // False keeps the actions and callbacks of the panel's nodes, which are still needed
        // inside the dialog.
        panel->removeFromParentAndCleanup(false);
        panel->setVisible(true);
        workshopDialog = YKModalDialog::create(panel, false);
        panel->release();
        if (workshopDialog) {
            addChild(workshopDialog, 8001);
            // OK and the back key both close here: the reward comes either way.
            workshopDialog->setOnDialogClose([this](YKModalDialog*) {
                Common::sound.play("Common:close");
                // A visit without a change ends with the closing sound. openWorkshop resets the
                // flag, so changes from an earlier visit do not count again.
                if (!windbellChanged) return;
                Common::sound.play("P005:5011");
                makeBabyHappyOrCry(true, 0.5f);
                Common::sound.play("P006:6010");
                if (roomWindbell) roomWindbell->makeWindbellShake();
                if (QDSprite* ok = layoutSprite("toypanel_ok")) {
                    // The OK button merely carries the delayed effect. Stopping its actions first
                    // drops an effect still waiting from the last close, so two do not pile up.
                    ok->stopAllActions();
                    QDSprite* curtain = layoutSprite("curtain");
                    // Taken now in world space, from the curtain's saved position and not its
                    // present one; the step a second later converts it into the room's space.
                    const eng::Vec2 at =
                        curtain && curtain->getParent()
                            ? curtain->getParent()->convertToWorldSpace(curtain->getSavedPosition())
                            : eng::Vec2();
                    ok->runAction(
                        eng::Sequence::create(eng::DelayTime::create(1), eng::CallFunc::create([this, at] {
                                                  XJUtils::playParticle("particles/fengling01.plist", this,
                                                                        convertToNodeSpace(at), 100);
                                              }),
                                              nullptr));
                }
            });
        }
    } else {
        QD_LOG("P006: the layout has no workshop panel");
    }
    // The categories come first. The second list starts without a chosen category, and
    // getLevel2ListItemsFile answers a null one with no files.
    initLevel1List("category_list", windbell_workshop::level1Keys());
    initLevel2List("item_list", nullptr, false);
}

// The flag has to be cleared on each opening, because the close handler uses it to decide on the
// reward for this visit.
void P006::openWorkshop() {
    windbellChanged = false;
    Common::sound.play("Common:popup");
    if (workshopDialog) workshopDialog->show(2);
}

// Just closes the dialog; sounds, reward and effect follow from the close handler set in
// initWindbell.
void P006::workshopOk() {
    if (workshopDialog) workshopDialog->close(-1);
}

// A category's user tag is its index in the workshop's table.
std::vector<std::string> P006::getLevel2ListItemsFile(QDSprite* level1Item) {
    if (!level1Item) return {};
    return windbell_workshop::itemFiles(static_cast<int>(level1Item->getUserTag()));
}

// Answers yes for every item and leaves both offsets untouched.
bool P006::isDealAsClickWhenList2ItemDragout(QDSprite*, float*, float*) {
    return true;
}

void P006::playWindbellParticle() {
    // Shared by all changes, so trying several parts quickly does not pile up particle effects.
    if (!QDUtils::canClick("windbell_particle", 2000)) return;
    eng::Node* make = sceneJson ? sceneJson->getSubNode("windbell_make") : nullptr;
    if (make && make->getParent())
        XJUtils::playParticle("particles/change.plist", make->getParent(),
                              make->getPosition() + eng::Vec2(0, -200), 100);
}

// The common end of a tap and of a drop. Both bells change together, so the one at the window
// matches the one on the table at any moment, not just after OK.
void P006::changeBellPart(int index, int tag, int part) {
    windbellChanged = true;
    if (!Common::sound.isPlaying("Common:new")) Common::sound.play("Common:new");
    playWindbellParticle();
    // A part of 0 or less switches nothing on the bells, though the visit still counts as changed
    // and the item is still marked as chosen.
    if (part > 0) {
        // Item tags count from 0 and the bell's variants from 1: the item with tag 2 selects
        // variant 3. Either bell may be missing.
        for (WindbellLayer* bell : {workshopWindbell, roomWindbell})
            if (bell) bell->switchWinbellPart(part, tag + 1);
    }
    setMenuSelectedEffect(index, tag);
}

// Ends a gesture on a list item in one of three ways: a tap changes a part at once, a drop beside
// the bell sends the copy back, and a drop on a matching part flies the copy there first. The
// item's user tag is its category, its tag the number within it, and its user ref the dragged
// copy.
void P006::list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event) {
    QDSprite* item = dynamic_cast<QDSprite*>(QDBase::convertToQDBase(node));
    if (!item || !event) return;
    const int index = static_cast<int>(item->getUserTag());
    const int tag = item->getTag();
    eng::Node* copy = dynamic_cast<eng::Node*>(item->getUserRef());
    const WindbellWorkshopCategory* category = windbell_workshop::category(index);
    if (event->isClick()) {
        // A tap may already have made a drag copy. It has to go, and the link with it, or the next
        // gesture would find a removed node.
        if (copy) copy->removeFromParentAndCleanup(true);
        item->setUserRef(nullptr);
        if (level2List) level2List->resumeScroll();
        if (!category) return;
        // A tap names no place on the bell, so the category decides which part is changed.
        const int part = windbell_workshop::partForTap(index);
        changeBellPart(index, tag, part);
        return;
    }
    if (!copy) return;
    copy->stopAllActions();
    // Searches the workshop's bell around the copy's place for a part of the category that accepts
    // this item, with 400 as the limit. An unknown category or a missing bell counts as a miss.
    _PartInfo* target = category && workshopWindbell
                            ? workshopWindbell->dragEndWithPart(worldOf(copy), category->dropCategory, 400)
                            : nullptr;
    if (!target || !target->sprite) {
        Common::sound.play("Common:click");
        touchEndedWithDragItem(item);
        if (level2List) level2List->resumeScroll();
        return;
    }
    // The item stays disabled while its copy flies, so a second drag cannot replace the user ref
    // that the final step clears.
    item->setEnabled(false, true);
    // Part number and destination are copied out now, so the delayed step does not depend on the
    // bell's part record still being there.
    const int part = target->part;
    const eng::Vec2 to = copy->getParent()->convertToNodeSpace(worldOf(target->sprite));
    // A category switch during the flight takes the item out of the list: it is held until the flight ends
    // (or is dropped with the scene).
    item->retain();
    // The step is stored as a copyable function, so the hold is shared between its copies, and the
    // item is released once, when the last of them is destroyed.
    std::shared_ptr<QDSprite> held(item, [](QDSprite* s) { s->release(); });
    copy->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::MoveTo::create(0.3f, to), eng::ScaleTo::create(0.3f, 0), nullptr),
        eng::CallFunc::create([this, held, copy, index, tag, part] {
            QDSprite* it = held.get();
            changeBellPart(index, tag, part);
            // The link is cleared before the copy is removed, so the item does not point to a dead
            // node once it is enabled again.
            it->setUserRef(nullptr);
            it->setEnabled(true, true);
            if (level2List) level2List->resumeScroll();
            copy->retain();  // it runs this step
            copy->removeFromParentAndCleanup(true);
            // Puts off the last release until the running step has returned; a direct release
            // could destroy the copy together with the action being executed.
            copy->autorelease();
        }),
        nullptr));
}
