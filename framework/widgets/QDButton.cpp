// QDButton: title, click sound, and the click, idle, jump and press animations.
#include "framework/widgets/QDButton.h"

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/nodes/Label.h"
#include "framework/platform/QDUtils.h"

using eng::Action;
using eng::FiniteTimeAction;
using eng::ScaleTo;

// The constructor copies these three values into the new button's own fields, and nothing else
// here reads them, so each button can then change its sound and styles alone.
std::string QDButton::s_defaultClickSoundName;
QDButton::ClickAniType QDButton::s_defaultClickAniType = QDButton::ClickAniTypeNone;
QDButton::NormalAniType QDButton::s_defaultNormalAniType = QDButton::NormalAniTypeNone;

// Null is stored as an empty name, which doEventClick takes as no sound.
void QDButton::setDefaultClickSoundName(const char* name) { s_defaultClickSoundName = name ? name : ""; }
void QDButton::setDefaultClickAniType(ClickAniType type) { s_defaultClickAniType = type; }
void QDButton::setDefaultNormalAniType(NormalAniType type) { s_defaultNormalAniType = type; }

namespace {

// Runs action under tag on node and answers it.
Action* runTagged(eng::Node* node, Action* action, int tag) {
    // The tag is the only handle the button keeps on an animation: stopActionByTag and
    // getActionByTag find it by this number, so it is set before the action starts.
    action->setTag(tag);
    return node->runAction(action);
}

// The bounce through the given scales, each step 0.1 s.
std::vector<FiniteTimeAction*> bounceSteps(float s, std::initializer_list<float> factors) {
    // ScaleTo goes to an absolute scale, so each factor is multiplied by s first: with s = 2, the
    // factors 1.2 and 1 give steps to 2.4 and back to 2. The lists passed here end in 1, which
    // leaves the button at s.
    std::vector<FiniteTimeAction*> steps;
    for (float f : factors) steps.push_back(ScaleTo::create(0.1f, s * f));
    return steps;
}

}  // namespace

QDButton::QDButton()
    : clickSoundName(s_defaultClickSoundName),
      clickAniType(s_defaultClickAniType),
      normalAniType(s_defaultNormalAniType) {
    keepContentSizeOn = true;
}

QDButton* QDButton::create(const char* file) {
    QDButton* b = new QDButton();
    if (!b->initWithFile(file, true)) {
        // Drops the reference made by new; on success autorelease takes that reference over
        // instead.
        b->release();
        return nullptr;
    }
    b->autorelease();
    return b;
}

QDButton* QDButton::create() {
    QDButton* b = new QDButton();
    if (!b->init()) {
        b->release();
        return nullptr;
    }
    b->autorelease();
    return b;
}

bool QDButton::init() { return QDSpriteImageView::init(); }

// ---------------------------------------------------------------- title

void QDButton::addTitle(eng::Label* label) {
    titleControl = label;
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    const eng::Size& size = getContentSize();
    // The centre is worked out from the content size at this moment, together with the middle
    // anchor set above.
    label->setPosition(eng::Vec2(size.width / 2, size.height / 2));
    getProtectedNode()->addChild(label, 1);
}

eng::Label* QDButton::ensureTitle() {
    if (!titleControl) {
        eng::Label* label = eng::Label::create();
        if (!label) return nullptr;
        // Hidden until setTitle gives it a text, so a colour or font can be set first without
        // anything showing.
        label->setVisible(false);
        addTitle(label);
    }
    return titleControl;
}

void QDButton::setTitle(const char* text) {
    eng::Label* label = ensureTitle();
    if (!label) return;
    const std::string s = text ? text : "";
    label->setString(s);
    label->setVisible(!s.empty());
}

void QDButton::setTitle(const char* text, const char* fontFile, float size, const eng::Color3B& color) {
    // A hidden label made by ensureTitle counts as well: after setTitleColor, for example, this
    // call changes nothing.
    if (titleControl) return;
    eng::Label* label = eng::Label::createWithTTF(text ? text : "", fontFile ? fontFile : "", size);
    if (!label) return;
    label->setTextColor(eng::Color4B(color.r, color.g, color.b, 255));
    // setTitleFontSize reads this flag to choose between the TTF configuration and the system font
    // size.
    titleFromFontFile = true;
    addTitle(label);
}

void QDButton::setTitleSystemFont(const char* text, const char* fontName, float size,
                                  const eng::Color3B& color) {
    if (titleControl) return;
    eng::Label* label = eng::Label::createWithSystemFont(text ? text : "", fontName ? fontName : "", size);
    if (!label) return;
    label->setTextColor(eng::Color4B(color.r, color.g, color.b, 255));
    addTitle(label);
}

void QDButton::setTitleFont(const char* fontFile) {
    eng::Label* label = ensureTitle();
    if (!label || !fontFile) return;
    eng::TTFConfig config = label->getTTFConfig();
    // A label that is not yet TTF keeps its size as a system font size, so that size is carried
    // over and the text does not change size along with its font.
    if (label->getFontKind() != eng::Label::FontKind::TTF) config.fontSize = label->getSystemFontSize();
    config.fontFilePath = fontFile;
    // The flag turns on only when the label accepts the font; after a failure setTitleFontSize
    // goes on as before.
    if (label->setTTFConfig(config)) titleFromFontFile = true;
}

void QDButton::setTitleColor(const eng::Color3B& color) {
    if (eng::Label* label = ensureTitle()) label->setTextColor(eng::Color4B(color.r, color.g, color.b, 255));
}

void QDButton::setTitleFontSize(float size) {
    eng::Label* label = ensureTitle();
    if (!label) return;
    if (titleFromFontFile) {
        eng::TTFConfig config = label->getTTFConfig();
        // The fraction is cut off for a font file, so 24.7 becomes 24; the system font below gets
        // the size unchanged.
        config.fontSize = float(int(size));
        label->setTTFConfig(config);
    } else {
        label->setSystemFontSize(size);
    }
}

// ---------------------------------------------------------------- animation types

void QDButton::setClickAniType(ClickAniType type) {
    // Off stage only the type is stored, and onEnterTransitionDidFinish turns moving on for the
    // press style.
    clickAniType = type;
    // The press style follows the finger's moves.
    if (type == ClickAniTypePress && isRunning()) setMoveAble(true);
}

void QDButton::setNormalAniType(NormalAniType type) {
    normalAniType = type;
    // Off stage the cycle waits for onEnterTransitionDidFinish, which saves the scale that the
    // steps are built from.
    if (isRunning()) playNormalAni();
}

void QDButton::playNormalAni() {
    // Stopping first makes a repeated call replace the cycle instead of running two at once, and
    // it is all that happens for the type without animation.
    stopActionByTag(TAG_NORMAL);
    // The saved scale is used, not the current one, so a restart in the middle of a bounce does
    // not build on a bounced scale.
    const float s = getSavedScale();
    FiniteTimeAction* cycle = nullptr;
    switch (normalAniType) {
        case NormalAniTypeBounce: {
            // Five seconds of rest and six steps of 0.1 s make a cycle of 5.6 s.
            std::vector<FiniteTimeAction*> steps{eng::DelayTime::create(5)};
            for (FiniteTimeAction* a : bounceSteps(s, {1.2f, 1, 1.15f, 1, 1.1f, 1})) steps.push_back(a);
            cycle = eng::Sequence::create(steps);
            break;
        }
        case NormalAniTypeBreath:
            cycle = eng::Sequence::create({ScaleTo::create(1, s * 0.8f), ScaleTo::create(1, s)});
            break;
        case NormalAniTypeSquash:
            // Width and height take turns: with s = 1 the button goes to 0.95 by 1 and then to 1
            // by 0.95, one second each way.
            cycle =
                eng::Sequence::create({ScaleTo::create(1, s * 0.95f, s), ScaleTo::create(1, s, s * 0.95f)});
            break;
        default:
            return;
    }
    runTagged(this, eng::RepeatForever::create(cycle), TAG_NORMAL);
}

bool QDButton::playClickAniScale() {
    // The sequence is found under its tag until it has finished, about 0.6 s, and doEventClick
    // drops the clicks that come in that time.
    if (getActionByTag(TAG_CLICK_BOUNCE)) return false;
    // The idle cycle drives the scale too and would fight the bounce. The last step below starts
    // it again, but not the jump.
    stopActionByTag(TAG_NORMAL);
    stopActionByTag(TAG_JUMP);
    std::vector<FiniteTimeAction*> steps = bounceSteps(getSavedScale(), {1.2f, 1, 1.15f, 1, 1.1f, 1});
    steps.push_back(eng::CallFunc::create([this] { playNormalAni(); }));
    runTagged(this, eng::Sequence::create(steps), TAG_CLICK_BOUNCE);
    return true;
}

void QDButton::playJumpAni() {
    stopActionByTag(TAG_NORMAL);
    std::vector<FiniteTimeAction*> moves;
    for (int i = 0; i < 3; ++i) {
        // Each round goes up 5, back, down 5 and back, a sum of zero, so endless repeats do not
        // shift the button. Three rounds of 1.2 s and the 3 s rest make 6.6 s.
        moves.push_back(eng::MoveBy::create(0.3f, eng::Vec2(0, 5)));
        moves.push_back(eng::MoveBy::create(0.3f, eng::Vec2(0, -5)));
        moves.push_back(eng::MoveBy::create(0.3f, eng::Vec2(0, -5)));
        moves.push_back(eng::MoveBy::create(0.3f, eng::Vec2(0, 5)));
    }
    moves.push_back(eng::DelayTime::create(3));
    runTagged(this, eng::RepeatForever::create(eng::Sequence::create(moves)), TAG_JUMP);
}

void QDButton::runPress() {
    const float s = getSavedScale();
    // Wider and flatter, with no step back: the squash holds until runReleaseBounce takes the
    // scale over.
    runTagged(this, ScaleTo::create(0.1f, s * 1.1f, s * 0.8f), TAG_PRESS);
}

void QDButton::runReleaseBounce(bool fromTouchEnd) {
    stopActionByTag(TAG_RELEASE);
    const float s = getSavedScale();
    std::vector<FiniteTimeAction*> steps;
    // The finger has lifted, so the last step restarts the idle cycle that doEventTouchAble
    // stopped. In the other branch it has only slid off the button, and the idle cycle stays
    // stopped.
    if (fromTouchEnd) {
        steps = {ScaleTo::create(0.07f, s * 1.2f),
                 ScaleTo::create(0.1f, s, s),
                 ScaleTo::create(0.08f, s * 1.1f),
                 ScaleTo::create(0.1f, s),
                 ScaleTo::create(0.09f, s * 1.05f),
                 ScaleTo::create(0.1f, s),
                 eng::CallFunc::create([this] { playNormalAni(); })};
    } else {
        steps = {ScaleTo::create(0.1f, s * 1.2f),  ScaleTo::create(0.1f, s, s),
                 ScaleTo::create(0.1f, s * 1.12f), ScaleTo::create(0.1f, s),
                 ScaleTo::create(0.1f, s * 1.05f), ScaleTo::create(0.1f, s)};
    }
    runTagged(this, eng::Sequence::create(steps), TAG_RELEASE);
}

// ---------------------------------------------------------------- touch

void QDButton::doEventClick(eng::Node* node, QDTouchEvent* event) {
    // A click inside the running bounce is dropped whole.
    if (clickAniType == ClickAniTypeScale && !playClickAniScale()) return;
    if (!clickSoundName.empty()) QDUtils::playEffect(clickSoundName.c_str(), false, 1.0f);
    QDSpriteImageView::doEventClick(node, event);
}

bool QDButton::doEventTouchAble(eng::Node* node, QDTouchEvent* event) {
    if (clickAniType != ClickAniTypePress) return QDSpriteImageView::doEventTouchAble(node, event);
    // The idle cycle and an earlier release bounce also drive the scale, so both end before the
    // squash starts.
    stopActionByTag(TAG_NORMAL);
    stopActionByTag(TAG_RELEASE);
    pressing = true;
    runPress();
    const bool answer = QDSpriteImageView::doEventTouchAble(node, event);
    if (!answer) {
        // No touch follows to lift the button: it bounces back now instead of staying squashed.
        pressing = false;
        stopActionByTag(TAG_PRESS);
        runReleaseBounce(true);
    }
    return answer;
}

bool QDButton::doEventWillMoveTo(eng::Node* node, QDTouchEvent* event) {
    if (clickAniType != ClickAniTypePress) return QDSpriteImageView::doEventWillMoveTo(node, event);
    // A missing event or touch counts as outside.
    const bool inside = event && event->touch && containsTouchLocation(event->touch);
    // Only a crossing of the edge acts: pressing remembers the last side, so further moves on the
    // same side do not restart an animation.
    if (inside && !pressing) {
        pressing = true;
        stopActionByTag(TAG_RELEASE);
        runPress();
    } else if (!inside && pressing) {
        pressing = false;
        stopActionByTag(TAG_RELEASE);
        runReleaseBounce(false);
    }
    QDSpriteImageView::doEventWillMoveTo(node, event);
    // The press style follows the finger only to squash: the button itself stays.
    return false;
}

void QDButton::doEventTouchEnded(eng::Node* node, QDTouchEvent* event) {
    // When the finger slid off before lifting, pressing is false and doEventWillMoveTo has already
    // played the bounce.
    if (clickAniType == ClickAniTypePress && pressing) runReleaseBounce(true);
    QDSpriteImageView::doEventTouchEnded(node, event);
}

// ---------------------------------------------------------------- stage

void QDButton::onEnterTransitionDidFinish() {
    QDSpriteImageView::onEnterTransitionDidFinish();
    // This must come before playNormalAni, which builds its steps from the saved scale.
    saveCurrentScale();
    scaleSavedOnStage = true;
    playNormalAni();
    if (clickAniType == ClickAniTypePress) setMoveAble(true);
}

void QDButton::onExit() {
    stopButtonAnimations();
    QDSpriteImageView::onExit();
}

void QDButton::stopButtonAnimations() {
    bool animating = false;
    // The loop relies on the five tags being consecutive, 6387 to 6391; a new animation tag has to
    // extend this range to be stopped here.
    for (int tag = TAG_CLICK_BOUNCE; tag <= TAG_RELEASE; ++tag) {
        if (getActionByTag(tag)) animating = true;
        stopAllActionsByTag(tag);
    }
    // Left mid-bounce, the button would come back with the bounced scale saved as its own.
    if (animating && scaleSavedOnStage) {
        setScaleX(getSavedScaleX());
        setScaleY(getSavedScaleY());
    }
}
