// The framework's instant actions (show, hide, z order, enable, user tag, stop a sound) and a random delay.
#pragma once

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "framework/node/QDWeakNode.h"

// Shows the node given at creation, whatever node runs the action. The node is held weakly when it is a
// framework node (the action then does nothing once the node is gone) and retained otherwise.
class QDActionShow : public eng::ActionInstant {
public:
    static QDActionShow* create(eng::Node* node);
    void update(float t) override;
    QDActionShow* clone() const override;
    eng::ActionInstant* reverse() const override;  // a QDActionHide of the same node
    eng::Node* getNode() const { return node.get(); }

protected:
    QDWeakNode node;
};

// Hides the node given at creation, whatever node runs the action; held as by QDActionShow.
class QDActionHide : public eng::ActionInstant {
public:
    static QDActionHide* create(eng::Node* node);
    void update(float t) override;
    QDActionHide* clone() const override;
    eng::ActionInstant* reverse() const override;  // a QDActionShow of the same node
    eng::Node* getNode() const { return node.get(); }

protected:
    QDWeakNode node;
};

// Sets the local z order of the node running the action.
class QDActionSetZOrder : public eng::ActionInstant {
public:
    static QDActionSetZOrder* create(int z);
    void update(float t) override;
    QDActionSetZOrder* clone() const override;
    QDActionSetZOrder* reverse() const override;

protected:
    int zOrder = 0;
};

// setEnabled on the QDBase of the node running the action; nothing on other nodes.
class QDActionSetEnabled : public eng::ActionInstant {
public:
    static QDActionSetEnabled* create(bool enabled, bool recursive);
    void update(float t) override;
    QDActionSetEnabled* clone() const override;
    QDActionSetEnabled* reverse() const override;

protected:
    bool enabled = true;
    bool recursive = false;
};

// setUserTag on the QDBase of the node running the action; nothing on other nodes.
class QDActionSetUserTag : public eng::ActionInstant {
public:
    static QDActionSetUserTag* create(float tag);
    void update(float t) override;
    QDActionSetUserTag* clone() const override;
    QDActionSetUserTag* reverse() const override;

protected:
    float userTag = -1.f;
};

// Stops a sound by its audio id.
class QDActionStopEffect : public eng::ActionInstant {
public:
    static QDActionStopEffect* create(unsigned audioId);
    void update(float t) override;
    QDActionStopEffect* clone() const override;
    QDActionStopEffect* reverse() const override;

protected:
    unsigned audioId = 0;
};

// Waits min + randomInt((max - min) x 10000) / 10000 seconds, drawn at creation and again at every start. A
// copy made by the engine is a plain delay of the last drawn duration.
class QDActionDelayTimeRandom : public eng::DelayTime {
public:
    static QDActionDelayTimeRandom* create(float minSeconds, float maxSeconds);
    void startWithTarget(eng::Node* target) override;
    float getMinDuration() const { return minDuration; }
    float getMaxDuration() const { return maxDuration; }

protected:
    void drawDuration();

    float minDuration = 0;
    float maxDuration = 0;
};
