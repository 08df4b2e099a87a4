// Shapes made with a physics-shape editor: read from a plist once, built as fixtures on Box2D bodies by name.
#include "activities/physics/PhysicsLoader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/base/Value.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

// Turns a plist of named shapes into chains of fixture records, kept in the loader's map, and
// copies those chains onto Box2D bodies on request. Loading validates each value, converts lengths
// from points to metres and drops what Box2D would abort on, so one bad entry costs only itself. A
// file has to be loaded before its names can be used. The add methods look a name up through
// recordFor(), check the combined mass and then create the fixtures.
#define PHYSICS_LOG(...) ::eng::logPrint(::eng::LOG_DEBUG, "QDUtils", __VA_ARGS__)

using eng::Value;
using eng::ValueMap;
using eng::ValueVector;

namespace {

// Debian's Box2D keeps its assertions, so nothing reaches it that it would abort on. Lengths stay within
// a range its float geometry handles (objects of metres, a world of some hundreds).
constexpr double kMaxMetres = 1000;

// Lets lookups chain without null checks: a missing key gives a shared value of type NONE. The
// returned reference otherwise points into the map, so the map must outlive it.
const Value& item(const ValueMap& m, const char* key) {
    static const Value none;
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

bool isKind(const Value& v, Value::Type t) {
    return v.getType() == t;
}

// "{x,y}" with two finite numbers; a missing value (empty string) is (0, 0).
bool parsePoint(const Value& v, double& x, double& y) {
    if (isKind(v, Value::Type::NONE)) {
        x = y = 0;
        return true;
    }
    if (!isKind(v, Value::Type::STRING)) return false;
    const std::string s = v.asString();
    const char* p = s.c_str();
    while (*p == ' ') ++p;
    if (*p++ != '{') return false;
    char* end = nullptr;
    errno = 0;
    x = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    while (*p == ' ') ++p;
    if (*p++ != ',') return false;
    y = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    while (*p == ' ') ++p;
    if (*p++ != '}') return false;
    while (*p == ' ') ++p;
    // The finite check is needed because strtod accepts "inf" and "nan" and returns infinity on
    // overflow.
    return *p == '\0' && std::isfinite(x) && std::isfinite(y);
}

bool inRange(double metres) {
    return std::isfinite(metres) && std::fabs(metres) <= kMaxMetres;
}

struct P {
    double x, y;
};
// Twice the signed area of the triangle o, a, b: positive for a left turn, 0 when the points are
// in line. For (0,0), (1,0), (0,1) it is 1.
double cross(const P& o, const P& a, const P& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// True when the points span a polygon Box2D's hull and welding keep as one: the convex hull has at least
// three corners, each at least the linear slop off the line through its neighbours (so no corners weld
// and none are collinear).
bool spansPolygon(std::vector<P> pts) {
    // Monotone chain hull: sorted by x and then y, the points are walked forwards for the lower
    // side and backwards for the upper. The caller must pass at least one point, since pts.size()
    // - 1 is unsigned; polygonFrom() passes three or more.
    std::sort(pts.begin(), pts.end(),
              [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The bound t protects the finished lower chain, so the upper pass can pop only points it
    // added itself. Popping on <= 0 in both passes also drops duplicates and points in line.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    if (k > 0) --k;  // the last point repeats the first
    if (k < 3) return false;
    for (size_t i = 0; i < k; ++i) {
        const P& a = hull[(i + k - 1) % k];
        const P& b = hull[i];
        const P& c = hull[(i + 1) % k];
        double base = std::hypot(c.x - a.x, c.y - a.y);
        // Area over base gives the height of corner b above the line from a to c. For a (0,0), c
        // (4,0) and b (2,-1) the cross product is -4, so the height is 4 / 4 = 1. The negated test
        // on base also refuses NaN.
        if (!(base > 0) || std::fabs(cross(a, c, b)) / base < b2_linearSlop) return false;
    }
    return true;
}

// The fixture values an entry shares among its records; false when Box2D could not take them.
bool readMaterial(const ValueMap& f, b2FixtureDef& def, int32_t& cb) {
    // The casts keep the low 16 bits, so a mask written as -1 becomes 65535, all categories.
    def.filter.categoryBits = uint16_t(item(f, "filter_categoryBits").asInt());
    def.filter.maskBits = uint16_t(item(f, "filter_maskBits").asInt());
    def.filter.groupIndex = int16_t(item(f, "filter_groupIndex").asInt());
    def.friction = item(f, "friction").asFloat();
    def.density = item(f, "density").asFloat();
    def.restitution = item(f, "restitution").asFloat();
    def.isSensor = item(f, "isSensor").asBool();
    cb = item(f, "userdataCbValue").asInt();
    return std::isfinite(def.friction) && std::isfinite(def.restitution) && std::isfinite(def.density) &&
           def.density >= 0;
}

// Takes over the shape, which ~FixtureDef() deletes. The material is copied, so polygons of one
// entry each get an independent record.
FixtureDef* makeRecord(const b2FixtureDef& material, int32_t cb, b2Shape* shape) {
    FixtureDef* r = new FixtureDef;
    r->fixture = material;
    r->fixture.shape = shape;
    r->fixture.userData.pointer = 0;
    r->callbackValue = cb;
    return r;
}

// Returns a new shape the caller owns, or nullptr if any point is bad. With a ratio of 32,
// "{64,32}" becomes (2, 1) metres. A concave outline can pass, but Box2D builds the convex hull of
// its points.
b2PolygonShape* polygonFrom(const Value& poly, double ptm) {
    if (!isKind(poly, Value::Type::VECTOR)) return nullptr;
    const ValueVector& v = poly.asValueVector();
    if (v.size() < 3 || v.size() > size_t(b2_maxPolygonVertices)) return nullptr;
    std::vector<P> pts;
    b2Vec2 verts[b2_maxPolygonVertices];
    for (size_t i = 0; i < v.size(); ++i) {
        double x, y;
        // The type test comes first because parsePoint() reads a missing value as (0, 0), which
        // must not pass for a corner.
        if (!isKind(v[i], Value::Type::STRING) || !parsePoint(v[i], x, y)) return nullptr;
        x /= ptm;
        y /= ptm;
        if (!inRange(x) || !inRange(y)) return nullptr;
        verts[i].Set(float(x), float(y));
        // The check gets the values after rounding to float, so it judges exactly the points that
        // Set() receives.
        pts.push_back({double(verts[i].x), double(verts[i].y)});
    }
    if (!spansPolygon(pts)) return nullptr;
    b2PolygonShape* shape = new b2PolygonShape;
    shape->Set(verts, int32(v.size()));
    return shape;
}

// Unlike a polygon's corners, the position may be absent and then means a centre at (0, 0). The
// radius is required to be above 0.
b2CircleShape* circleFrom(const Value& circle, double ptm) {
    if (!isKind(circle, Value::Type::MAP)) return nullptr;
    const ValueMap& c = circle.asValueMap();
    double radius = item(c, "radius").asDouble() / ptm, x, y;
    if (!parsePoint(item(c, "position"), x, y)) return nullptr;
    x /= ptm;
    y /= ptm;
    if (!inRange(radius) || !(radius > 0) || !inRange(x) || !inRange(y)) return nullptr;
    b2CircleShape* shape = new b2CircleShape;
    shape->m_radius = float(radius);
    shape->m_p.Set(float(x), float(y));
    return shape;
}

// Box2D sums the records' inertia about the body origin and takes the centre's share away again, aborting
// when nothing is left: a shape far off the origin for its size loses it all to float rounding. Checked
// here in double with a wide margin; also refuses sums that overflow.
bool massFits(const BodyDef* def) {
    double mass = 0, cx = 0, cy = 0, inertia = 0;
    for (const FixtureDef* f = def->fixtures; f; f = f->next) {
        // Records without density add neither mass nor inertia.
        if (f->fixture.density == 0) continue;
        b2MassData md;
        f->fixture.shape->ComputeMass(&md, f->fixture.density);
        mass += md.mass;
        cx += double(md.mass) * md.center.x;
        cy += double(md.mass) * md.center.y;
        inertia += md.I;
    }
    if (!std::isfinite(mass) || !std::isfinite(inertia) || mass > 1e30 || inertia > 1e30) return false;
    if (!(inertia > 0) || !(mass > 0)) return true;  // Box2D gives the body a unit mass and no turning
    cx /= mass;
    cy /= mass;
    double centred = inertia - mass * (cx * cx + cy * cy);
    return centred > 1e-3 * inertia;
}

}  // namespace

FixtureDef::~FixtureDef() {
    delete fixture.shape;
    // The chain is freed iteratively: a long one must not recurse deeply.
    FixtureDef* n = next;
    while (n) {
        FixtureDef* after = n->next;
        // Unlinked before the delete, so the nested destructor finds no chain of its own and
        // returns at once.
        n->next = nullptr;
        delete n;
        n = after;
    }
}

PhysicsLoader* PhysicsLoader::getInstance() {
    // Allocated once and never deleted, so it stays usable while other static objects are being
    // destroyed.
    static PhysicsLoader* instance = new PhysicsLoader;
    return instance;
}

// Pointers obtained earlier from findBody() are dangling after this. ptmRatio keeps its last
// value.
void PhysicsLoader::reset() {
    for (auto& kv : bodies) delete kv.second;
    bodies.clear();
}

// Returns false only for trouble with the file as a whole, and then neither ptmRatio nor the
// stored bodies have changed. Bad bodies, entries or polygons are logged and skipped, and the
// result is still true.
bool PhysicsLoader::addShapesWithFile(const std::string& plist) {
    bool failed = false;
    ValueMap dict = eng::FileUtils::getInstance()->getValueMapFromFile(plist, &failed);
    if (failed) return false;  // the read logged why
    const Value& metadata = item(dict, "metadata");
    const Value& bodiesValue = item(dict, "bodies");
    if (!isKind(metadata, Value::Type::MAP) || !isKind(bodiesValue, Value::Type::MAP)) {
        PHYSICS_LOG("%s: %s %s", "addShapesWithFile", "no metadata and bodies dictionaries in",
                    plist.c_str());
        return false;
    }
    (void)item(metadata.asValueMap(), "format").asInt();
    double ptm = item(metadata.asValueMap(), "ptm_ratio").asDouble();
    // The last test catches a ratio that is finite as a double but not as a float, such as 1e300.
    if (!std::isfinite(ptm) || !(ptm > 0) || !std::isfinite(float(ptm))) {
        PHYSICS_LOG("%s: %s %s", "addShapesWithFile", "ptm_ratio is not above 0 in", plist.c_str());
        return false;
    }
    // Each loaded file replaces the ratio. Bodies from earlier files are unaffected, as their
    // shapes are already in metres.
    ptmRatio = float(ptm);
    // Shapes are divided by the rounded float, so they match the ratio that is stored.
    ptm = ptmRatio;

    for (const auto& kv : bodiesValue.asValueMap()) {
        const std::string& name = kv.first;
        if (!isKind(kv.second, Value::Type::MAP)) {
            PHYSICS_LOG("%s: %s \"%s\" %s %s", "addShapesWithFile", "body", name.c_str(),
                        "is no dictionary in", plist.c_str());
            continue;
        }
        const ValueMap& body = kv.second.asValueMap();
        double ax, ay;
        if (!parsePoint(item(body, "anchorpoint"), ax, ay)) {
            PHYSICS_LOG("%s: %s \"%s\" %s %s", "addShapesWithFile", "body", name.c_str(),
                        "has a bad anchorpoint in", plist.c_str());
            continue;
        }
        const Value& fixtures = item(body, "fixtures");
        if (!isKind(fixtures, Value::Type::VECTOR)) {
            // An absent list is skipped silently, one of the wrong type is logged. Either way, as
            // with an empty list, a body of that name from an earlier file stays.
            if (!isKind(fixtures, Value::Type::NONE))
                PHYSICS_LOG("%s: %s \"%s\" %s %s", "addShapesWithFile", "body", name.c_str(),
                            "has fixtures that are no array in", plist.c_str());
            continue;
        }
        if (fixtures.asValueVector().empty()) continue;

        BodyDef* def = new BodyDef;
        // Stored as written, not divided by the ratio like the shape points.
        def->anchorPoint = eng::Vec2(float(ax), float(ay));
        // Points at the link to be filled next, first the head and then the last record's next, so
        // records keep file order and the first one needs no special case.
        FixtureDef** tail = &def->fixtures;
        auto append = [&tail](FixtureDef* r) {
            *tail = r;
            tail = &r->next;
        };
        int index = 0;
        for (const Value& fv : fixtures.asValueVector()) {
            ++index;
            // Captures by reference, so the message shows the entry being read at that moment,
            // counted from 1.
            auto lose = [&](const char* what) {
                PHYSICS_LOG("%s: %s \"%s\" %s %d %s %s", "addShapesWithFile", "body", name.c_str(), "fixture",
                            index, what, plist.c_str());
            };
            if (!isKind(fv, Value::Type::MAP)) {
                lose("is no dictionary, lost, in");
                continue;
            }
            const ValueMap& f = fv.asValueMap();
            b2FixtureDef material;
            int32_t cb = 0;
            if (!readMaterial(f, material, cb)) {
                lose("has a friction, density or restitution Box2D cannot take, lost, in");
                continue;
            }
            const std::string type = item(f, "fixture_type").asString();
            if (type == "POLYGON") {
                const Value& polygons = item(f, "polygons");
                if (!isKind(polygons, Value::Type::VECTOR)) {
                    lose("has polygons that are no array, lost, in");
                    continue;
                }
                int lost = 0;
                // One entry can give several records, one per usable polygon; the lost ones are
                // counted and logged once.
                for (const Value& poly : polygons.asValueVector()) {
                    if (b2PolygonShape* shape = polygonFrom(poly, ptm))
                        append(makeRecord(material, cb, shape));
                    else
                        ++lost;
                }
                if (lost)
                    PHYSICS_LOG("%s: %s \"%s\" %s %d %s %d %s %s", "addShapesWithFile", "body", name.c_str(),
                                "fixture", index, "lost", lost,
                                "polygon(s): not 3 to 8 points that span an area, in range, in",
                                plist.c_str());
            } else if (type == "CIRCLE") {
                if (b2CircleShape* shape = circleFrom(item(f, "circle"), ptm))
                    append(makeRecord(material, cb, shape));
                else
                    lose("has no circle of a radius above 0 in range, lost, in");
            } else {
                lose("is neither POLYGON nor CIRCLE, no record, in");
            }
        }
        // Stored once, after all its entries; a record of the same name from an earlier file is freed.
        auto it = bodies.find(name);
        // emplace() would leave an existing entry alone, hence the separate branch. A body whose
        // entries were all lost is stored too, with an empty chain, and so still has its anchor
        // point.
        if (it != bodies.end()) {
            delete it->second;
            it->second = def;
        } else {
            bodies.emplace(name, def);
        }
    }
    return true;
}

// The loader keeps ownership. The pointer holds until reset() or until a later file brings the
// same name.
const BodyDef* PhysicsLoader::findBody(const std::string& name) const {
    auto it = bodies.find(name);
    return it == bodies.end() ? nullptr : it->second;
}

// Shared lookup of the two add methods; it logs under the caller's name. If both the body and the
// name are missing, the message is the one about the body.
BodyDef* PhysicsLoader::recordFor(b2Body* body, const std::string& name, const char* caller) {
    auto it = bodies.find(name);
    if (body && it != bodies.end()) return it->second;
    PHYSICS_LOG("%s: %s \"%s\"", caller, body ? "no shape named" : "no body for", name.c_str());
    return nullptr;
}

// All or nothing: the mass of the whole chain is judged before the first fixture is made, so a
// refused shape leaves the body as it was.
void PhysicsLoader::createFixtures(b2Body* body, const std::string& name, const BodyDef* def,
                                   const char* caller) {
    if (!massFits(def)) {
        PHYSICS_LOG("%s: %s \"%s\" %s", caller, "body", name.c_str(),
                    "has a mass Box2D cannot take, no fixtures");
        return;
    }
    // Box2D clones the shape in CreateFixture, so the records stay with the loader and can serve
    // any number of bodies.
    for (const FixtureDef* f = def->fixtures; f; f = f->next) body->CreateFixture(&f->fixture);
}

// The filter is written into the stored records, not into a copy, so it also applies to later
// addFixturesToBodyWithFilter() calls for this name until it is set again or the body is reloaded.
void PhysicsLoader::addFixturesToBody(b2Body* body, const std::string& name, uint16_t categoryBits,
                                      uint16_t maskBits, uint16_t groupIndex) {
    BodyDef* def = recordFor(body, name, "addFixturesToBody");
    if (!def) return;
    for (FixtureDef* f = def->fixtures; f; f = f->next) {
        f->fixture.filter.categoryBits = categoryBits;
        f->fixture.filter.maskBits = maskBits;
        // Box2D group indices are signed: 65535 arrives as -1, and fixtures sharing a negative
        // group never collide.
        f->fixture.filter.groupIndex = int16_t(groupIndex);
    }
    createFixtures(body, name, def, "addFixturesToBody");
}

// Uses the filter the records hold at the time, from the plist or from the last
// addFixturesToBody() for this name.
void PhysicsLoader::addFixturesToBodyWithFilter(b2Body* body, const std::string& name) {
    if (BodyDef* def = recordFor(body, name, "addFixturesToBodyWithFilter"))
        createFixtures(body, name, def, "addFixturesToBodyWithFilter");
}

// An unknown name gives the same (0, 0) as a body without an anchorpoint; only the log line tells
// them apart.
eng::Vec2 PhysicsLoader::getAnchorPointForShape(const std::string& name) const {
    const BodyDef* def = findBody(name);
    if (!def) {
        PHYSICS_LOG("%s: %s \"%s\"", "getAnchorPointForShape", "no shape named", name.c_str());
        return eng::Vec2::ZERO;
    }
    return def->anchorPoint;
}
