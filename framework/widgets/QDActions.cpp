// The framework's instant actions and the random delay.
#include "framework/widgets/QDActions.h"

#include "engine/nodes/Node.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDUtils.h"

namespace {
// Provides one-shot actions that change a node or stop a sound in a single update, and a delay of
// random length. Each create fills a new object and passes it through the helper below for
// autorelease, so a caller that keeps an action must retain it. Show and hide work on the node
// given at creation, while the z-order, enabled and tag actions work on the node that runs them.
template <class T>
T* made(T* action) {
    action->autorelease();
    return action;
}
}  // namespace

QDActionShow* QDActionShow::create(eng::Node* target) {
    QDActionShow* a = new QDActionShow();
    a->node.reset(target);
    return made(a);
}

void QDActionShow::update(float) {
    // Does nothing when the stored node reads back as null.
    if (eng::Node* n = node.get()) n->setVisible(true);
}

QDActionShow* QDActionShow::clone() const { return create(node.get()); }

// Hides the same node without regard to its earlier state: one that was visible before the show
// ends up hidden.
eng::ActionInstant* QDActionShow::reverse() const { return QDActionHide::create(node.get()); }

QDActionHide* QDActionHide::create(eng::Node* target) {
    QDActionHide* a = new QDActionHide();
    a->node.reset(target);
    return made(a);
}

void QDActionHide::update(float) {
    if (eng::Node* n = node.get()) n->setVisible(false);
}

QDActionHide* QDActionHide::clone() const { return create(node.get()); }

eng::ActionInstant* QDActionHide::reverse() const { return QDActionShow::create(node.get()); }

QDActionSetZOrder* QDActionSetZOrder::create(int z) {
    QDActionSetZOrder* a = new QDActionSetZOrder();
    a->zOrder = z;
    return made(a);
}

void QDActionSetZOrder::update(float) {
    if (_target) _target->setLocalZOrder(zOrder);
}

QDActionSetZOrder* QDActionSetZOrder::clone() const { return create(zOrder); }
// The earlier z-order is not recorded, so reversing an action that sets 5 sets 5 again.
QDActionSetZOrder* QDActionSetZOrder::reverse() const { return clone(); }

QDActionSetEnabled* QDActionSetEnabled::create(bool on, bool rec) {
    QDActionSetEnabled* a = new QDActionSetEnabled();
    a->enabled = on;
    a->recursive = rec;
    return made(a);
}

void QDActionSetEnabled::update(float) {
    // A target that does not convert to QDBase is left unchanged.
    if (QDBase* b = QDBase::convertToQDBase(_target)) b->setEnabled(enabled, recursive);
}

QDActionSetEnabled* QDActionSetEnabled::clone() const { return create(enabled, recursive); }
QDActionSetEnabled* QDActionSetEnabled::reverse() const { return clone(); }

QDActionSetUserTag* QDActionSetUserTag::create(float tag) {
    QDActionSetUserTag* a = new QDActionSetUserTag();
    a->userTag = tag;
    return made(a);
}

void QDActionSetUserTag::update(float) {
    if (QDBase* b = QDBase::convertToQDBase(_target)) b->setUserTag(userTag);
}

QDActionSetUserTag* QDActionSetUserTag::clone() const { return create(userTag); }
QDActionSetUserTag* QDActionSetUserTag::reverse() const { return clone(); }

QDActionStopEffect* QDActionStopEffect::create(unsigned id) {
    QDActionStopEffect* a = new QDActionStopEffect();
    a->audioId = id;
    return made(a);
}

void QDActionStopEffect::update(float) { QDUtils::stopEffect(int(audioId)); }

QDActionStopEffect* QDActionStopEffect::clone() const { return create(audioId); }
QDActionStopEffect* QDActionStopEffect::reverse() const { return clone(); }

QDActionDelayTimeRandom* QDActionDelayTimeRandom::create(float minSeconds, float maxSeconds) {
    QDActionDelayTimeRandom* a = new QDActionDelayTimeRandom();
    a->minDuration = minSeconds;
    a->maxDuration = maxSeconds;
    // Gives the action a duration before it first runs; startWithTarget replaces it with a new
    // draw.
    a->drawDuration();
    return made(a);
}

void QDActionDelayTimeRandom::drawDuration() {
    // Steps are 0.1 ms: 1 to 1.5 seconds gives 5000 steps, and a draw of 1234 waits 1.1234
    // seconds. With the maximum at or below the minimum nothing is drawn and the minimum is used.
    int steps = int((maxDuration - minDuration) * 10000);
    double d = minDuration + (steps > 0 ? QDUtils::randomInt(steps) : 0) / 10000.0;
    // A negative result becomes a zero wait.
    initWithDuration(d < 0 ? 0 : d);
}

void QDActionDelayTimeRandom::startWithTarget(eng::Node* target) {
    // A new wait on every pass of an enclosing repeat.
    drawDuration();
    eng::DelayTime::startWithTarget(target);
}
