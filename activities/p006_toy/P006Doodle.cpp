// P006: the doodle board: six line pictures coloured with seven crayons through the picture's fill mask, the
// save onto the blackboard and the blackboard's idle rocking.
#include <cstdio>

#include "activities/p006_toy/P006.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/paint/QDCanvas.h"
#include "framework/paint/QDPen.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

namespace {
// The drawing helpers below build file names from this folder, so every picture, mask and crayon
// image must sit in it.
constexpr const char* kDrawPanel = "game/p006_toy/UI/drawpanel/";
// These two are the OpenGL blend factors GL_ZERO and GL_SRC_ALPHA; doodleBegin pairs them so that
// drawing the fill picture scales what is already there by the picture's alpha.
constexpr unsigned kGlZero = 0;
constexpr unsigned kGlSrcAlpha = 0x0302;
// A panel that is put away rests this far below its saved position.
constexpr float kPanelTravel = -700;

// The format takes one integer, which callers pass counted from 1: "%02i_line.png" with 3 gives
// "03_line.png" in the panel folder. A name longer than 63 characters would be cut.
std::string drawPanelFile(const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return std::string(kDrawPanel) + name;
}

// Draws the queued commands at once instead of at the frame's end. Callers move or show a node for
// a single pass and put it back as soon as this returns.
void renderNow() {
    eng::Director::getInstance()->getRenderer()->render();
}

// A node drawn by itself into the open render pass, at its own position.
void visitAlone(eng::Node* node) {
    node->visit();
}

void clearTexture(eng::RenderTexture* rt) {
    if (!rt) return;
    rt->beginWithClear(0, 0, 0, 0);
    rt->end();
    renderNow();
}
}  // namespace

// Wires up the chooser, the buttons, the crayons and the drawing surfaces. The fill picture's size
// sets the size of both textures and the canvas, so strokes, mask and blackboard copy line up
// without scaling. Sprites missing from the layout are skipped.
void P006::initDoodleLayer() {
    pictureIndex = -1;
    pictureChooser = sceneJson ? sceneJson->getSubLayer("part01") : nullptr;
    drawingPanel = sceneJson ? sceneJson->getSubLayer("part02") : nullptr;
    for (int i = 0; i < 6; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "picture%02i", i + 1);
        QDSprite* picture = layoutSprite(name);
        if (!picture) continue;
        // The tag carries the index from 0 to 5 that the click hands to choosePicture; file names
        // add 1 to it.
        picture->setUserTag(static_cast<float>(i));
        picture->noClickMoveEffect();
        picture->setClickAble(true);
        picture->setOnClick([this, picture](eng::Node*, QDTouchEvent*) {
            if (!QDUtils::canClick("show_content", 1500)) return;
            Common::sound.play("Common:button");
            choosePicture(static_cast<int>(picture->getUserTag()));
        });
    }
    setDoodlePartLayer(1, false);

    QDSprite* fill = layoutSprite("part02_fill");
    if (fill && fill->getParent()) {
        const eng::Size size = fill->getContentSize();
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        doodleTexture = eng::RenderTexture::create(w, h);
        if (doodleTexture) {
            doodleTexture->setPosition(fill->getPosition());
            fill->getParent()->addChild(doodleTexture, fill->getLocalZOrder());
            clearTexture(doodleTexture);
        }
        if (QDSprite* content = layoutSprite("blackboard_content")) {
            blackboardTexture = eng::RenderTexture::create(w, h);
            if (blackboardTexture) {
                const eng::Size c = content->getContentSize();
                blackboardTexture->setPosition(eng::Vec2(c.width / 2, c.height / 2));
                // The negative order puts the colours behind the content sprite's own picture, so
                // the outlines loaded by saveDoodle stay visible on top of them.
                content->addChild(blackboardTexture, -1);
                clearTexture(blackboardTexture);
            }
        }
        canvas = QDCanvas::create(size.width, size.height);
        if (canvas) {
            canvas->setIgnoreAnchorPointForPosition(false);
            canvas->setAnchorPoint(fill->getAnchorPoint());
            canvas->setPosition(fill->getPosition());
            fill->getParent()->addChild(canvas, fill->getLocalZOrder());
            canvas->setPen(QDPen::create("game/p006_toy/UI/drawpanel/pen05_s.png"));
            // The canvas takes no touches by itself; doodleBegin, doodleMoving and doodleEnd pass
            // them on, so that a stroke can start on a crayon as well as on the paper.
            canvas->setTouchDrawEnabled(false, false, false, false);
            // The canvas holds the raw strokes, which may run over the outlines. It stays hidden,
            // and the player sees the masked copy in doodleTexture.
            canvas->setVisible(false);
            canvas->beginDrawWithClear(0, 0, 0, 0);
            canvas->endDraw();
            canvas->saveCurrentProperties();
        }
        // The fill picture serves as a mask alone; renderMaskedDoodle shows it just for the length
        // of its pass.
        fill->setVisible(false);
    } else {
        QD_LOG("P006: the layout has no fill mask: the board cannot colour");
    }

    auto click = [this](const char* name, std::function<void()> fn) {
        if (QDSprite* s = layoutSprite(name)) {
            s->setClickAble(true);
            s->setOnClick([fn](eng::Node*, QDTouchEvent*) { fn(); });
        }
    };
    click("button_close", [this] {
        if (!QDUtils::canClick("doodle_close", 1000)) return;
        Common::sound.play("Common:button");
        if (doodleDialog) doodleDialog->close(-1);
    });
    click("button_return", [this] {
        if (!QDUtils::canClick("click_return", 500)) return;
        Common::sound.play("Common:button");
        setDoodlePartLayer(1, true);
    });
    click("button_save", [this] { saveDoodle(); });
    click("button_delete", [this] { deleteDoodle(); });

    if (QDSprite* area = layoutSprite("doodle_bg")) {
        area->setMoveAble(true);
        area->noClickMoveEffect();
        // A touch on the paper draws with the crayon used last, which flies to the finger. Without
        // a crayon the touch is refused.
        area->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) {
            if (!currentPen) return false;
            doodleBegin(e);
            return true;
        });
        // Answering false keeps the paper itself from being dragged, while doodleMoving has
        // already moved the stroke and the crayon.
        area->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
            doodleMoving(e);
            return false;
        });
        area->setOnTouchEnded([this](eng::Node*, QDTouchEvent* e) { doodleEnd(e); });
    }
    for (int i = 0; i < 7; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pen%02i", i + 1);
        QDSprite* pen = layoutSprite(name);
        if (!pen) continue;
        // Each pass overwrites this, so the last crayon found is the one in use before the player
        // picks any: pen07 when the layout has all seven.
        currentPen = pen;
        pen->setUserTag(static_cast<float>(i));
        // The name leads to the crayon's shadow sprite: "pen03" has its shadow in "pen03_s".
        pen->setUserString(name);
        pen->noClickMoveEffect();
        pen->setMoveAble(true);
        pen->setOnTouchAble([this, pen](eng::Node*, QDTouchEvent* e) {
            Common::sound.play("Common:button02");
            currentPen = pen;
            doodleBegin(e);
            return true;
        });
        pen->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
            doodleMoving(e);
            return false;
        });
        pen->setOnTouchEnded([this](eng::Node*, QDTouchEvent* e) { doodleEnd(e); });
    }
}

void P006::initBlackboard() {
    initDoodleLayer();
    if (QDSprite* board = layoutSprite("blackboard")) {
        board->noClickMoveEffect();
        board->setMoveAble(true);
        // The board opens on touch down, and the answer is false in each case, so the touch never
        // goes on to drag the blackboard.
        board->setOnTouchAble([this, board](eng::Node*, QDTouchEvent*) {
            if (!QDUtils::canClick("show_doodle", 2000)) return false;
            // The idle rocking must not go on behind the dialog. The restore below also
            // straightens a board that was stopped in mid-swing.
            unschedule(kBlackboardKey);
            board->stopAllActions();
            XJUtils::restoreNodeToSavedProperty(board, nullptr, 0.1f);
            // The board opens on the picture chooser, whichever panel was showing when it was
            // closed.
            setDoodlePartLayer(1, false);
            if (doodleDialog) doodleDialog->show(2);
            Common::sound.play("Common:popup");
            return false;
        });
    }
    QDLayer* layer = sceneJson ? sceneJson->getSubLayer("doodle_layer") : nullptr;
    if (!layer) {
        QD_LOG("P006: the layout has no doodle layer");
        return;
    }
    layer->setIgnoreAnchorPointForPosition(false);
    // Leaving the parent gives up the parent's reference, so this one keeps the layer alive until
    // the dialog has been created with it. Removing without cleanup keeps its actions and
    // callbacks.
    layer->retain();
    layer->removeFromParentAndCleanup(false);
    layer->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    layer->setPosition(eng::Vec2(winSize.width / 2, winSize.height / 2));
    layer->setVisible(true);
    doodleDialog = YKModalDialog::create(layer, false);
    layer->release();
    if (!doodleDialog) return;
    addChild(doodleDialog, 8010);
    // Every way out (the close button, the save, the back key) ends here.
    doodleDialog->setOnDialogClose([this](YKModalDialog*) {
        if (!savingDoodle) Common::sound.play("Common:close");
        // Rocking invites the child to the board, so it resumes only while nothing has been saved;
        // after a save, closing the board leaves it still.
        if (!blackboardSaved) scheduleBlackboard();
    });
}

void P006::scheduleBlackboard() {
    // The first swing comes after 3 seconds, then one call every 6. The key lets the touch on the
    // blackboard cancel it.
    schedule([this](float dt) { animateBlackBoard(dt); }, 6, eng::REPEAT_FOREVER, 3, kBlackboardKey);
}

// Panel 1 is the picture chooser and any other number the drawing panel. If either layer is
// missing nothing changes.
void P006::setDoodlePartLayer(int which, bool animated) {
    QDLayer* shown = which == 1 ? pictureChooser : drawingPanel;
    QDLayer* hidden = which == 1 ? drawingPanel : pictureChooser;
    if (!shown || !hidden) return;
    // Stopping both layers first cancels a switch still under way, including its pending step that
    // would bring in the other panel.
    shown->stopAllActions();
    hidden->stopAllActions();
    // Counted from the saved position, not the current one, so repeated switches don't drift: a
    // saved height of 300 always gives -400.
    const eng::Vec2 away = hidden->getSavedPosition() + eng::Vec2(0, kPanelTravel);
    if (!animated) {
        hidden->setVisible(false);
        hidden->setPosition(away);
        shown->setVisible(true);
        shown->setPosition(shown->getSavedPosition());
        return;
    }
    // The old panel drops out in 0.5 seconds, then the new one rises from where it was last
    // parked. The old one is hidden at 1 second, when that rise is over.
    hidden->runAction(eng::Sequence::create(
        eng::EaseBackIn::create(eng::MoveTo::create(0.5f, away)), eng::CallFunc::create([shown] {
            shown->setVisible(true);
            shown->runAction(eng::EaseBackOut::create(eng::MoveTo::create(0.5f, shown->getSavedPosition())));
        }),
        eng::DelayTime::create(0.5f), eng::Hide::create(), nullptr));
}

void P006::choosePicture(int n) {
    // Picking the same picture again goes back to the drawing with its colours kept. The index
    // starts at -1, so the first choice always loads its files.
    if (n != pictureIndex) {
        if (QDSprite* save = layoutSprite("button_save")) {
            save->stopAllActions();
            save->setScale(1);
            if (auto* p = dynamic_cast<eng::Particles*>(save->getUserRef())) p->stopSystem();
        }
        pictureIndex = n;
        if (QDSprite* line = layoutSprite("part02_line"))
            line->loadSpriteTexture(drawPanelFile("%02i_line.png", n + 1).c_str(), false, true);
        if (QDSprite* fill = layoutSprite("part02_fill")) {
            fill->loadSpriteTexture(drawPanelFile("%02i_fill.png", n + 1).c_str(), false, true);
            fill->setPosition(fill->getSavedPosition());
            fill->setVisible(false);
        }
        // Strokes made for the old picture would otherwise show through the new picture's mask.
        deleteDoodleContents();
    }
    setDoodlePartLayer(2, true);
}

// Both surfaces have to be emptied. The masked pass rebuilds doodleTexture from the canvas, so
// clearing the texture alone would bring the old colours back with the next stroke. The
// blackboard's copy is left as it is.
void P006::deleteDoodleContents() {
    clearTexture(doodleTexture);
    if (canvas) {
        canvas->beginDrawWithClear(0, 0, 0, 0);
        canvas->endDraw();
    }
}

void P006::doodleBegin(QDTouchEvent* event) {
    if (!currentPen || !event || !event->touch) return;
    const std::string shadow = currentPen->getUserString() + "_s";
    if (QDSprite* s = layoutSprite(shadow.c_str())) s->setVisible(false);
    if (canvas) {
        // The crayon's tag counts from 0 and its files from 1, so tag 2 loads pen03_s.png. If the
        // pen can't be made, the canvas keeps the one it had.
        QDPen* pen = QDPen::create(
            drawPanelFile("pen%02i_s.png", static_cast<int>(currentPen->getUserTag()) + 1).c_str());
        if (pen) {
            pen->setDrawStep(30);
            canvas->setPen(pen);
        }
        canvas->setTouchDrawOffset(eng::Vec2(-45, 50), true);
        canvas->doTouchBegan(event->touch);
    }
    maskingFill = layoutSprite("part02_fill");
    // With these factors the result is the existing colour times the mask's alpha: strokes stay
    // under alpha 1, halve under 0.5 and vanish under 0. A set maskingFill also marks a stroke as
    // in progress.
    if (maskingFill) maskingFill->setBlendFunc(eng::BlendFunc{kGlZero, kGlSrcAlpha});
    currentPen->stopAllActions();
    currentPen->setLocalZOrder(100);
    if (currentPen->getParent())
        currentPen->runAction(eng::MoveTo::create(
            0.15f,
            currentPen->getParent()->convertToNodeSpace(event->touch->getLocation()) + eng::Vec2(-30, 30)));
}

void P006::doodleMoving(QDTouchEvent* event) {
    if (!currentPen || !event || !event->touch) return;
    if (canvas) {
        // The sound is started again only once it has ended, so the many moves of one stroke don't
        // pile up copies of it.
        if (canvas->containsTouchLocation(event->touch) && !Common::sound.isPlaying("P006:6020"))
            Common::sound.play("P006:6020");
        canvas->doTouchMoved(event->touch);
    }
    // Moving by the finger's step, not to its position, keeps the crayon's offset from the finger.
    currentPen->setPosition(currentPen->getPosition() + eng::Vec2(event->deltaX, event->deltaY));
}

void P006::doodleEnd(QDTouchEvent* event) {
    if (!currentPen || !event || !event->touch) return;
    if (canvas) canvas->doTouchEnded(event->touch);
    QDSprite* pen = currentPen;
    const std::string shadow = pen->getUserString() + "_s";
    QDSprite* shadowSprite = layoutSprite(shadow.c_str());
    // The crayon glides home and its shadow returns only on arrival. The shadow sprite is looked
    // up beforehand, so picking another crayon meanwhile doesn't change which shadow appears.
    XJUtils::restoreNodeToSavedProperty(
        pen,
        [shadowSprite](eng::Node*) {
            if (shadowSprite) shadowSprite->setVisible(true);
        },
        0.5f);
    // Ends the masking: renderMaskedDoodle returns at once until the next stroke begins.
    maskingFill = nullptr;
    QDSprite* save = layoutSprite("button_save");
    if (!save) return;
    save->stopAllActions();
    save->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::ScaleTo::create(0.5f, 1.1f), eng::ScaleTo::create(0.5f, 1), nullptr)));
    // The sparkle is kept on the save button and restarted after each stroke, so a second one is
    // made only if none is there yet.
    if (auto* p = dynamic_cast<eng::Particles*>(save->getUserRef())) {
        p->resetSystem();
    } else if (eng::Particles* made = XJUtils::playParticle(
                   "particles/OK.plist", save,
                   eng::Vec2(save->getContentSize().width / 2, save->getContentSize().height / 2), 10)) {
        save->setUserRef(made);
    }
}

void P006::saveDoodle() {
    // Set before the close, whose callback reads it.
    blackboardSaved = true;
    // The close callback reads this to leave out the close sound. It is dropped right after the
    // call, so later closes sound as usual.
    savingDoodle = true;
    if (doodleDialog) doodleDialog->close(-1);
    savingDoodle = false;
    Common::sound.play("Common:Effect_1");
    makeBabyHappyOrCry(true, 0.5f);
    Common::sound.play("Common:button");
    if (doodleTexture && blackboardTexture) {
        const eng::Vec2 at = doodleTexture->getPosition();
        const eng::Size size(static_cast<float>(doodleTexture->getPixelsWide()),
                             static_cast<float>(doodleTexture->getPixelsHigh()));
        // The copy is drawn at the node's own position, so the texture is centred on the target
        // first: one of 600 by 400 goes to (300, 200). Its place on the board is put back after
        // rendering.
        doodleTexture->setPosition(eng::Vec2(size.width / 2, size.height / 2));
        blackboardTexture->beginWithClear(0, 0, 0, 0);
        visitAlone(doodleTexture);
        blackboardTexture->end();
        renderNow();
        doodleTexture->setPosition(at);
    }
    if (QDSprite* content = layoutSprite("blackboard_content")) {
        // With no picture chosen yet the index is -1 and there are no outlines to load.
        if (pictureIndex >= 0)
            content->loadSpriteTexture(drawPanelFile("%02i_line.png", pictureIndex + 1).c_str(), false, true);
        content->stopAllActions();
        content->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.7f), eng::CallFunc::create([content] {
                XJUtils::playParticle(
                    "particles/drawfinish.plist", content,
                    eng::Vec2(content->getContentSize().width / 2, content->getContentSize().height / 2),
                    100);
            }),
            nullptr));
    }
}

void P006::deleteDoodle() {
    Common::sound.play("Common:button");
    deleteDoodleContents();
}

// Rebuilds the whole visible doodle from the canvas during a stroke. Strokes go down first and the
// mask second, since the mask only scales what is already in the texture.
void P006::renderMaskedDoodle() {
    if (!maskingFill || !doodleTexture || !canvas) return;
    const eng::Vec2 centre(doodleTexture->getPixelsWide() / 2.0f, doodleTexture->getPixelsHigh() / 2.0f);
    const eng::Vec2 fillAt = maskingFill->getPosition();
    maskingFill->setPosition(centre);
    // A hidden node draws nothing when visited, so the mask has to be visible for the pass.
    maskingFill->setVisible(true);
    // The canvas's picture, drawn alone one point to the right as the board always placed it.
    eng::Sprite* strokes =
        canvas->getRender() ? eng::Sprite::createWithTexture(canvas->getRender()->getTexture()) : nullptr;
    doodleTexture->beginWithClear(0, 0, 0, 0);
    if (strokes) {
        // A render texture's image is stored upside down, so it is flipped to come out upright.
        strokes->setFlippedY(true);
        strokes->setPosition(centre + eng::Vec2(1, 0));
        visitAlone(strokes);
    }
    visitAlone(maskingFill);
    doodleTexture->end();
    renderNow();
    maskingFill->setPosition(fillAt);
    maskingFill->setVisible(false);
}

void P006::animateBlackBoard(float) {
    QDSprite* board = layoutSprite("blackboard");
    if (!board) return;
    // A run lasts 3 times 3 seconds, longer than the 6 seconds between calls, so this cuts the
    // last swing short and starts afresh instead of letting two rotations compete.
    board->stopAllActions();
    board->runAction(eng::Repeat::create(
        eng::Sequence::create(eng::RotateTo::create(1.5f, -2), eng::RotateTo::create(1.5f, 2), nullptr), 3));
}
