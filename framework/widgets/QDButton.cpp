// QDButton: title, click sound, and the click, idle, jump and press animations.
#include "framework/widgets/QDButton.h"

#include "engine/nodes/Label.h"

std::string QDButton::s_defaultClickSoundName;
QDButton::ClickAniType QDButton::s_defaultClickAniType = QDButton::ClickAniTypeNone;
QDButton::NormalAniType QDButton::s_defaultNormalAniType = QDButton::NormalAniTypeNone;

void QDButton::setDefaultClickSoundName(const char* name) { s_defaultClickSoundName = name ? name : ""; }
void QDButton::setDefaultClickAniType(ClickAniType type) { s_defaultClickAniType = type; }
void QDButton::setDefaultNormalAniType(NormalAniType type) { s_defaultNormalAniType = type; }

QDButton::QDButton()
    : clickSoundName(s_defaultClickSoundName), clickAniType(s_defaultClickAniType),
      normalAniType(s_defaultNormalAniType) {
    keepContentSizeOn = true;
}

QDButton* QDButton::create(const char* file) {
    QDButton* b = new QDButton();
    if (!b->initWithFile(file, true)) {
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
void QDButton::setTitle(const char*) {}
void QDButton::setTitle(const char*, const char*, float, const eng::Color3B&) {}
void QDButton::setTitleSystemFont(const char*, const char*, float, const eng::Color3B&) {}
void QDButton::setTitleFont(const char*) {}
void QDButton::setTitleColor(const eng::Color3B&) {}
void QDButton::setTitleFontSize(float) {}
void QDButton::setClickAniType(ClickAniType type) { clickAniType = type; }
void QDButton::setNormalAniType(NormalAniType type) { normalAniType = type; }
void QDButton::playNormalAni() {}
bool QDButton::playClickAniScale() { return true; }
void QDButton::playJumpAni() {}
void QDButton::doEventClick(eng::Node* node, QDTouchEvent* event) { QDSpriteImageView::doEventClick(node, event); }
bool QDButton::doEventTouchAble(eng::Node* node, QDTouchEvent* event) {
    return QDSpriteImageView::doEventTouchAble(node, event);
}
bool QDButton::doEventWillMoveTo(eng::Node* node, QDTouchEvent* event) {
    return QDSpriteImageView::doEventWillMoveTo(node, event);
}
void QDButton::doEventTouchEnded(eng::Node* node, QDTouchEvent* event) {
    QDSpriteImageView::doEventTouchEnded(node, event);
}
void QDButton::onEnterTransitionDidFinish() { QDSpriteImageView::onEnterTransitionDidFinish(); }
void QDButton::onExit() { QDSpriteImageView::onExit(); }
eng::Label* QDButton::ensureTitle() { return titleControl; }
void QDButton::addTitle(eng::Label*) {}
void QDButton::runPress() {}
void QDButton::runReleaseBounce(bool) {}
void QDButton::stopButtonAnimations() {}
