// QDSkeletonAnimation: creation, playing, geometry, slots, fades and bone bindings.
#include "framework/skeleton/QDSkeletonAnimation.h"

#include "framework/skeleton/QDSkeletonDataCache.h"

QDSkeletonAnimation::QDSkeletonAnimation() = default;

QDSkeletonAnimation::~QDSkeletonAnimation() {
    if (skeletonData) skeletonData->release();
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char* json, const char* atlas, float) {
    QDSkeletonData* data = QDSkeletonDataCache::getInstance()->addSkeletonData(json, atlas);
    if (!data) return nullptr;
    QDSkeletonAnimation* node = createWithData(data);
    if (node) {
        node->skeletonDataFile = json ? json : "";
        node->atlasFile = atlas ? atlas : "";
        node->ownsSkeletonData = true;
    }
    return node;
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char* name, float scale) {
    std::string base = name ? name : "";
    return createWithFile((base + ".json").c_str(), (base + ".atlas").c_str(), scale);
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithFile(const char*, skel::Atlas*, float) { return nullptr; }

QDSkeletonAnimation* QDSkeletonAnimation::createWithData(QDSkeletonData* data) {
    auto* node = new QDSkeletonAnimation();
    if (node->initWithQDData(data)) return static_cast<QDSkeletonAnimation*>(node->autorelease());
    delete node;
    return nullptr;
}

QDSkeletonAnimation* QDSkeletonAnimation::createWithData(skel::SkeletonData* data) {
    auto* node = new QDSkeletonAnimation();
    if (node->initWithRawData(data)) return static_cast<QDSkeletonAnimation*>(node->autorelease());
    delete node;
    return nullptr;
}

bool QDSkeletonAnimation::initWithQDData(QDSkeletonData* data) {
    if (!data || !initWithData(data->getSkeletonData(), false)) return false;
    skeletonData = data;
    data->retain();
    return true;
}

bool QDSkeletonAnimation::initWithRawData(skel::SkeletonData* data) { return initWithData(data, false); }

eng::Size QDSkeletonAnimation::getContentScaleSize() { return eng::Size(); }
eng::Rect QDSkeletonAnimation::getContentRectInWorld() { return eng::Rect(); }
eng::Rect QDSkeletonAnimation::getContentRectInNode() { return eng::Rect(); }
QDBase* QDSkeletonAnimation::clone(bool, bool) { return nullptr; }
QDSkeletonAnimation* QDSkeletonAnimation::cloneWithSkeletonData(bool, bool) { return nullptr; }
bool QDSkeletonAnimation::containsTouchLocation(eng::Touch*) { return false; }
void QDSkeletonAnimation::applyGrayProgram() {}
void QDSkeletonAnimation::restoreProgramState() {}
void QDSkeletonAnimation::onEnter() {
    doOnEnter();
    eng::SkeletonNode::onEnter();
}
void QDSkeletonAnimation::onExit() {
    doOnExit();
    eng::SkeletonNode::onExit();
}
void QDSkeletonAnimation::onEnterTransitionDidFinish() { eng::SkeletonNode::onEnterTransitionDidFinish(); }
eng::Rect QDSkeletonAnimation::getBoundingBox() const { return eng::SkeletonNode::getBoundingBox(); }
void QDSkeletonAnimation::update(float dt) { eng::SkeletonNode::update(dt); }
void QDSkeletonAnimation::onAnimationStateEvent(int trackIndex, skel::EventType type, const skel::Event* event,
                                                int loopCount) {
    eng::SkeletonNode::onAnimationStateEvent(trackIndex, type, event, loopCount);
}
void QDSkeletonAnimation::onTrackEntryEvent(skel::TrackEntry* entry, int trackIndex, skel::EventType type,
                                            const skel::Event* event, int loopCount) {
    eng::SkeletonNode::onTrackEntryEvent(entry, trackIndex, type, event, loopCount);
}
skel::TrackEntry* QDSkeletonAnimation::playAnimation(const char* name, bool loop, int track) {
    return setAnimation(track, name ? name : "", loop);
}
skel::TrackEntry* QDSkeletonAnimation::addAnimation(const char* name, bool loop, int track, float delay) {
    return eng::SkeletonNode::addAnimation(track, name ? name : "", loop, delay);
}
skel::TrackEntry* QDSkeletonAnimation::playAnimationReverse(const char*, bool) { return nullptr; }
void QDSkeletonAnimation::stopAnimation(int track) { clearTrack(track); }
void QDSkeletonAnimation::stopAllAnimation() { clearTracks(); }
skel::Animation* QDSkeletonAnimation::getAnimation(const char*) const { return nullptr; }
skel::EventData* QDSkeletonAnimation::getEvent(const char*) const { return nullptr; }
bool QDSkeletonAnimation::isSkeletonAniCompleted(int) const { return true; }
bool QDSkeletonAnimation::isAnimationLoop(int) const { return false; }
std::string QDSkeletonAnimation::getPlayingAnimationName(int) const { return ""; }
std::string QDSkeletonAnimation::getAnimationName(int) const { return ""; }
void QDSkeletonAnimation::setAnimationMix(const char*, const char*, float, int) {}
void QDSkeletonAnimation::setAnimationMix(const char**, int, float, int) {}
float QDSkeletonAnimation::getAnimationEventTime(const char*, const char*, const char*, int) const { return -1; }
void QDSkeletonAnimation::pauseAllAnimation() {}
void QDSkeletonAnimation::resumeAllAnimation(float) {}
void QDSkeletonAnimation::pauseAnimation(skel::TrackEntry*) {}
void QDSkeletonAnimation::resumeAnimation(skel::TrackEntry*, float) {}
void QDSkeletonAnimation::seekAnimation(skel::TrackEntry*, float) {}
eng::Vec2 QDSkeletonAnimation::getBonePosition(const char*) const { return eng::Vec2(); }
eng::Vec2 QDSkeletonAnimation::getBoneWorldPosition(const char*) const { return eng::Vec2(); }
eng::Vec2 QDSkeletonAnimation::getSlotPosition(const char*) const { return eng::Vec2(); }
eng::Vec2 QDSkeletonAnimation::getSlotWorldPosition(const char*) const { return eng::Vec2(); }
eng::Vec2 QDSkeletonAnimation::getSlotAnchorPoint(const char*) const { return eng::Vec2(0.5f, 0.5f); }
bool QDSkeletonAnimation::getSlotInfo(const char*, eng::Vec2*, eng::Vec2*, eng::Size*, float*) const {
    return false;
}
void QDSkeletonAnimation::setTouchAbleSize(const eng::Size&) {}
void QDSkeletonAnimation::setSlotOpacity(const char*, uint8_t) {}
uint8_t QDSkeletonAnimation::getSlotOpacity(const char*) const { return 255; }
void QDSkeletonAnimation::slotFadeTo(const char*, float, uint8_t) {}
void QDSkeletonAnimation::stopSlotFadeTo(const char*) {}
void QDSkeletonAnimation::clearSlotFadeTo() {}
bool QDSkeletonAnimation::bindNodeToBone(eng::Node*, const std::string&, const eng::Vec2&, bool, float, bool,
                                         float) {
    return false;
}
void QDSkeletonAnimation::removeBindNode(eng::Node*) {}
void QDSkeletonAnimation::setSlotTexture(const char*, const char*, const char*, bool) {}
void QDSkeletonAnimation::setSlotTexture(const char*, eng::Texture2D*, bool) {}
void QDSkeletonAnimation::clearSlotTexture(const char*) {}
bool QDSkeletonAnimation::setSlotAttachmentTexture(const char*, const char*, eng::Image*) { return false; }
bool QDSkeletonAnimation::setSlotAttachmentTexture(const char*, const char*, const char*) { return false; }
std::string QDSkeletonAnimation::slotAtlasText(const std::string&, const std::string&, float, float, bool) {
    return "";
}
skel::Bone* QDSkeletonAnimation::rootBone() const { return nullptr; }
eng::Vec2 QDSkeletonAnimation::rootWorldPosition() const { return eng::Vec2(); }
void QDSkeletonAnimation::updateBindings() {}
void QDSkeletonAnimation::updateFades(float) {}
bool QDSkeletonAnimation::disposeSlotAttachment(skel::Slot*) { return false; }
