// Shapes made with a physics-shape editor: read from a plist once, built as fixtures on Box2D bodies by name.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/base/Types.h"

// One fixture to create; owns the rest of its body's chain and its shape.
class FixtureDef {
public:
    FixtureDef() = default;
    ~FixtureDef();
    FixtureDef(const FixtureDef&) = delete;
    FixtureDef& operator=(const FixtureDef&) = delete;

    FixtureDef* next = nullptr;
    b2FixtureDef fixture;       // its shape is owned here, in metres
    int32_t callbackValue = 0;  // "userdataCbValue"; never handed to Box2D
};

// One body name's record: its fixture chain and the anchor of the node that wears it.
class BodyDef {
public:
    BodyDef() = default;
    ~BodyDef() { delete fixtures; }
    BodyDef(const BodyDef&) = delete;
    BodyDef& operator=(const BodyDef&) = delete;

    FixtureDef* fixtures = nullptr;
    eng::Vec2 anchorPoint;  // normalised, as read
};

class PhysicsLoader {
public:
    // Made empty on first use, never destroyed. Main thread only.
    static PhysicsLoader* getInstance();

    void reset();
    // False (with one log line) when the file is lost whole: unreadable, or without "metadata", a ptm_ratio
    // above 0 or "bodies". A polygon, circle or fixture entry Box2D could not take is lost alone, each
    // with a log line. A body is stored when its "fixtures" array has entries, replacing one of that name.
    bool addShapesWithFile(const std::string& plist);
    // Writes the filter into the stored records, then creates one fixture per record on body, in order.
    // An unknown name or a chain whose mass Box2D could not take (checked for a body with no fixtures yet, as
    // the toy room's are) leaves body as it was, with a log line.
    void addFixturesToBody(b2Body* body, const std::string& name, uint16_t categoryBits, uint16_t maskBits,
                           uint16_t groupIndex);
    void addFixturesToBodyWithFilter(b2Body* body, const std::string& name);
    // (0, 0) with a log line for an unknown name.
    eng::Vec2 getAnchorPointForShape(const std::string& name) const;
    float getPtmRatio() const { return ptmRatio; }

    // The stored record of a name, or null (tests).
    const BodyDef* findBody(const std::string& name) const;
    size_t bodyCount() const { return bodies.size(); }

private:
    PhysicsLoader() = default;
    // The stored record of name for body, or null with a log line (no body, or no such name).
    BodyDef* recordFor(b2Body* body, const std::string& name, const char* caller);
    void createFixtures(b2Body* body, const std::string& name, const BodyDef* def, const char* caller);

    std::map<std::string, BodyDef*> bodies;
    float ptmRatio = 0;
};
