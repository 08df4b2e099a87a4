// The physics-shape loader: shape files read into records, fixtures built from them, bad files survived.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "activities/physics/PhysicsLoader.h"
#include "engine/platform/Log.h"
#include "tests/support/base/TempDir.h"

namespace {

// Builds plist texts from nested string helpers, has the shared PhysicsLoader read them from a
// sandbox, and checks the records, log lines and Box2D fixtures that come out. Points go into
// polygons or circle, those into fixture, fixtures into body and bodies into file, so a test can
// spoil one level and keep the rest sound. The loader is one instance that outlives each test, so
// its bodies are dropped before and after every one. Within a test, a second load works on
// whatever the first one left.
std::string fixture(const std::string& type, const std::string& shape, const std::string& extra = "") {
    // The values differ from Box2D's own defaults (density 0, friction 0.2, category 1, mask
    // 0xFFFF, group 0), so a key the loader skipped would show up in the checks.
    return "<dict><key>density</key><real>2</real><key>friction</key><real>0.4</real>"
           "<key>restitution</key><real>0.25</real><key>isSensor</key><true/>"
           "<key>filter_categoryBits</key><integer>4</integer><key>filter_maskBits</key><integer>65531</"
           "integer>"
           "<key>filter_groupIndex</key><integer>-3</integer>" +
           extra + "<key>fixture_type</key><string>" + type + "</string>" + shape + "</dict>";
}
// Points are taken as ready text such as "{64,32}", which lets a test pass one that does not
// parse. Each inner list becomes an array of its own.
std::string polygons(const std::vector<std::vector<std::string>>& polys) {
    std::string s = "<key>polygons</key><array>";
    for (const auto& p : polys) {
        s += "<array>";
        for (const auto& pt : p) s += "<string>" + pt + "</string>";
        s += "</array>";
    }
    return s + "</array>";
}
std::string circle(const std::string& radius, const std::string& position) {
    return "<key>circle</key><dict><key>radius</key><real>" + radius + "</real><key>position</key><string>" +
           position + "</string></dict>";
}
// The fixture entries are pasted in unchecked, so one of them may be something other than a
// dictionary. With no entries the fixtures array is there but empty.
std::string body(const std::string& name, const std::vector<std::string>& fixtures,
                 const std::string& anchor = "{0.5,0.25}") {
    std::string s = "<key>" + name + "</key><dict><key>anchorpoint</key><string>" + anchor +
                    "</string><key>fixtures</key><array>";
    for (const auto& f : fixtures) s += f;
    return s + "</array></dict>";
}
// The ratio is passed as a whole element, tag included, so that a test can change its type as well
// as its value.
std::string file(const std::vector<std::string>& bodies, const std::string& ptm = "<real>32</real>") {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>metadata</key><dict><key>format</key><integer>1</integer><key>ptm_ratio</key>" +
        ptm + "</dict><key>bodies</key><dict>";
    for (const auto& b : bodies) s += b;
    return s + "</dict></dict></plist>\n";
}

// At 32 points a metre this is (2,1), (-2,1), (0,-1): a polygon Box2D accepts, used wherever a
// sound one is needed.
const std::vector<std::string> kTriangle{"{64,32}", "{-64,32}", "{0,-32}"};

// A null body gives 0, the same as a body with an empty chain. A test that must tell them apart
// has to check findBody first.
size_t chainLength(const BodyDef* def) {
    size_t n = 0;
    for (const FixtureDef* f = def ? def->fixtures : nullptr; f; f = f->next) ++n;
    return n;
}

class PhysicsLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This drops the bodies but not the ratio, which still holds the value of the last file
        // loaded. Load a file before checking the ratio.
        loader->reset();
        // Comes after the reset so that exact line counts cover the test's own calls only.
        eng::LogCapture::clear();
    }
    void TearDown() override { loader->reset(); }
    bool load(const std::string& text, const std::string& name = "shapes.plist") {
        // An ASSERT cannot stand in a function that returns a value, so a failed write is recorded
        // and the load is tried all the same.
        EXPECT_TRUE(sandbox.writeAsset(name, text));
        return loader->addShapesWithFile(name);
    }
    testsupport::FileSandbox sandbox;
    PhysicsLoader* loader = PhysicsLoader::getInstance();
};

TEST_F(PhysicsLoaderTest, LengthsAreDividedByTheRatioAndEveryPolygonIsOneRecordOfItsEntry) {
    ASSERT_TRUE(load(file(
        {body("doll", {fixture("POLYGON", polygons({kTriangle, kTriangle, {"{0,0}", "{32,0}", "{0,32}"}}),
                               "<key>userdataCbValue</key><integer>7</integer>"),
                       fixture("CIRCLE", circle("16", "{32,-64}"))})})));
    EXPECT_EQ(loader->getPtmRatio(), 32);
    const BodyDef* def = loader->findBody("doll");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->anchorPoint, eng::Vec2(0.5f, 0.25f)) << "the anchor is not scaled";
    ASSERT_EQ(chainLength(def), 4u) << "three polygons, then the circle, in order";

    const FixtureDef* f = def->fixtures;
    ASSERT_EQ(f->fixture.shape->GetType(), b2Shape::e_polygon);
    const auto* poly = static_cast<const b2PolygonShape*>(f->fixture.shape);
    // Box2D builds a hull from the points and may reorder them, so the vertex is searched for
    // instead of being expected at index 0. Exact comparison works because 64/32 and 32/32 have no
    // rounding.
    bool found = false;
    for (int i = 0; i < poly->m_count; ++i) found = found || (poly->m_vertices[i] == b2Vec2(2, 1));
    EXPECT_TRUE(found) << "(64, 32) points is (2, 1) metres";
    // Each polygon carries its entry's full set of values. The loop moves f along with i, so it
    // ends on the fourth record, the circle checked below.
    for (int i = 0; i < 3; ++i, f = f->next) {
        EXPECT_FLOAT_EQ(f->fixture.density, 2) << i;
        EXPECT_FLOAT_EQ(f->fixture.friction, 0.4f) << i;
        EXPECT_FLOAT_EQ(f->fixture.restitution, 0.25f) << i;
        EXPECT_TRUE(f->fixture.isSensor) << i;
        EXPECT_EQ(f->fixture.filter.categoryBits, 4) << i;
        EXPECT_EQ(f->fixture.filter.maskBits, 65531) << i;
        EXPECT_EQ(f->fixture.filter.groupIndex, -3) << i;
        EXPECT_EQ(f->callbackValue, 7) << i;
        // The callback value lives in the record's own field and leaves the user data of the Box2D
        // definition at 0.
        EXPECT_EQ(f->fixture.userData.pointer, 0u) << i;
    }
    ASSERT_EQ(f->fixture.shape->GetType(), b2Shape::e_circle);
    const auto* c = static_cast<const b2CircleShape*>(f->fixture.shape);
    EXPECT_FLOAT_EQ(c->m_radius, 0.5f) << "radius 16 points";
    EXPECT_EQ(c->m_p, b2Vec2(1, -2));
    EXPECT_EQ(f->callbackValue, 0) << "no userdataCbValue";
    EXPECT_EQ(eng::LogCapture::lines().size(), 0u);
}

TEST_F(PhysicsLoaderTest, ABodyWithoutFixturesIsNotStoredAndALaterFileReplacesABody) {
    ASSERT_TRUE(load(file({body("empty", {}), body("doll", {fixture("POLYGON", polygons({kTriangle}))}),
                           body("other", {fixture("CIRCLE", circle("16", "{0,0}"))})})));
    EXPECT_EQ(loader->findBody("empty"), nullptr);
    EXPECT_EQ(loader->bodyCount(), 2u);
    EXPECT_EQ(chainLength(loader->findBody("doll")), 1u);

    // The later file's record replaces the earlier one (which is freed); other names stay.
    ASSERT_TRUE(load(
        file({body("doll", {fixture("CIRCLE", circle("8", "{0,0}")), fixture("CIRCLE", circle("8", "{8,0}"))},
                   "{0.1,0.9}")},
             "<integer>16</integer>"),
        "second.plist"));
    EXPECT_EQ(loader->getPtmRatio(), 16) << "the last file's ratio";
    // Looked up after the second load, because a pointer taken before it would refer to the freed
    // record.
    const BodyDef* doll = loader->findBody("doll");
    ASSERT_EQ(chainLength(doll), 2u) << "both entries of one body are kept";
    EXPECT_EQ(doll->anchorPoint, eng::Vec2(0.1f, 0.9f));
    // The second circle sits at 8 points, and 8/16 is 0.5. The old ratio of 32 would give 0.25, so
    // this also shows that the file's own ratio is applied.
    EXPECT_FLOAT_EQ(static_cast<const b2CircleShape*>(doll->fixtures->next->fixture.shape)->m_p.x, 0.5f);
    EXPECT_NE(loader->findBody("other"), nullptr);

    loader->reset();
    EXPECT_EQ(loader->bodyCount(), 0u);
    EXPECT_EQ(loader->getPtmRatio(), 16) << "reset keeps the ratio";
}

// Bad shapes lose what Box2D would abort on (or what makes no sense to it), each with a log line.
TEST_F(PhysicsLoaderTest, BadShapesLoseThePolygonOrTheEntryWithALogLine) {
    struct Case {
        const char* what;
        std::string entry;
    };
    // Each entry has one flaw. Box2D takes at most eight vertices, hence the nine points. In the
    // welded case two points lie about 0.014 points apart, 0.0004 metres, which is under Box2D's
    // welding distance of 0.0025, so only two distinct points remain. The nearly collinear
    // triangle is 2 metres long but only 0.0003 high. 1e300 does not fit a float, and 64000 points
    // is 2000 metres.
    const std::vector<Case> cases{
        {"two points", fixture("POLYGON", polygons({{"{0,0}", "{32,0}"}}))},
        {"nine points", fixture("POLYGON", polygons({{"{0,-64}", "{45,-45}", "{64,0}", "{45,45}", "{0,64}",
                                                      "{-45,45}", "{-64,0}", "{-45,-45}", "{-20,-60}"}}))},
        {"collinear", fixture("POLYGON", polygons({{"{0,0}", "{32,0}", "{64,0}"}}))},
        {"nearly collinear", fixture("POLYGON", polygons({{"{0,0}", "{32,0.01}", "{64,0}"}}))},
        {"welded", fixture("POLYGON", polygons({{"{0,0}", "{32,0}", "{32.01,0.01}"}}))},
        {"a point that is no string",
         "<dict><key>fixture_type</key><string>POLYGON</string>"
         "<key>polygons</key><array><array><integer>1</integer><string>{0,0}</string>"
         "<string>{32,0}</string></array></array></dict>"},
        {"a malformed point", fixture("POLYGON", polygons({{"{0,0}", "{32;0}", "{0,32}"}}))},
        {"an infinite point", fixture("POLYGON", polygons({{"{0,0}", "{1e300,0}", "{0,32}"}}))},
        {"far out", fixture("POLYGON", polygons({{"{0,0}", "{64000,0}", "{0,32}"}}))},
        {"a polygon that is no array",
         fixture("POLYGON", "<key>polygons</key><array><string>{0,0}</string></array>")},
        {"polygons that are no array", fixture("POLYGON", "<key>polygons</key><string>x</string>")},
        {"no circle", fixture("CIRCLE", "")},
        {"radius 0", fixture("CIRCLE", circle("0", "{0,0}"))},
        {"negative radius", fixture("CIRCLE", circle("-16", "{0,0}"))},
        {"negative density", fixture("CIRCLE", circle("16", "{0,0}"), "<key>density</key><real>-1</real>")},
        {"unknown type", fixture("BOX", polygons({kTriangle}))},
        {"an entry that is no dictionary", "<string>POLYGON</string>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a doll left by the case before could satisfy the check.
        loader->reset();
        eng::LogCapture::clear();
        const std::string good = fixture("POLYGON", polygons({kTriangle}));
        // The bad entry stands between two good ones, so a count of 2 shows that reading goes on
        // after it.
        ASSERT_TRUE(load(file({body("doll", {good, c.entry, good})})));
        EXPECT_EQ(chainLength(loader->findBody("doll")), 2u) << "the good entries stay";
        EXPECT_EQ(eng::LogCapture::count("addShapesWithFile"), 1u);
    }
    // A lost polygon leaves its entry's other polygons.
    loader->reset();
    ASSERT_TRUE(load(file({body("doll", {fixture("POLYGON", polygons({{"{0,0}", "{1,0}"}, kTriangle}))})})));
    EXPECT_EQ(chainLength(loader->findBody("doll")), 1u);
    // An entry whose every polygon is lost still stores its body, empty, as any body with entries.
    loader->reset();
    ASSERT_TRUE(load(file({body("doll", {fixture("POLYGON", polygons({{"{0,0}", "{1,0}"}}))})})));
    // Needed before the length check, since chainLength would also give 0 for a body that was
    // never stored.
    ASSERT_NE(loader->findBody("doll"), nullptr);
    EXPECT_EQ(chainLength(loader->findBody("doll")), 0u);
}

TEST_F(PhysicsLoaderTest, BadFilesAreLostWholeWithOneLogLineAndChangeNothing) {
    // Gives the bad files something to damage: this doll and the ratio of 32 must outlast every
    // case below.
    ASSERT_TRUE(load(file({body("doll", {fixture("POLYGON", polygons({kTriangle}))})})));
    // A sound body placed in the files whose flaw lies elsewhere. If it turned up in the loader,
    // bodies would have been stored before the file was rejected.
    const std::string goodBodies = body("new", {fixture("POLYGON", polygons({kTriangle}))});
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases{
        {"ptm_ratio 0", file({goodBodies}, "<real>0</real>")},
        {"ptm_ratio not a number", file({goodBodies}, "<string>x</string>")},
        {"ptm_ratio negative", file({goodBodies}, "<integer>-32</integer>")},
        {"ptm_ratio of the wrong type", file({goodBodies}, "<array/>")},
        {"no metadata", "<plist><dict><key>bodies</key><dict>" + goodBodies + "</dict></dict></plist>"},
        {"metadata of the wrong type",
         "<plist><dict><key>metadata</key><string>m</string><key>bodies</key><dict>" + goodBodies +
             "</dict></dict></plist>"},
        {"bodies of the wrong type",
         "<plist><dict><key>metadata</key><dict><key>ptm_ratio</key><real>32</real></dict>"
         "<key>bodies</key><array/></dict></plist>"},
        {"not a plist", "{ \"bodies\": 1 }"},
        {"an array at the root", "<plist><array><string>x</string></array></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the log is cleared here. A reset would drop the doll that has to survive each case.
        eng::LogCapture::clear();
        EXPECT_FALSE(load(c.text, "bad.plist"));
        EXPECT_EQ(eng::LogCapture::lines().size(), 1u);
        EXPECT_EQ(loader->findBody("new"), nullptr);
        EXPECT_NE(loader->findBody("doll"), nullptr);
        EXPECT_EQ(loader->getPtmRatio(), 32);
    }
    eng::LogCapture::clear();
    EXPECT_FALSE(loader->addShapesWithFile("missing.plist"));
    EXPECT_EQ(eng::LogCapture::lines().size(), 1u);

    // A body that is no dictionary, a bad anchor or fixtures of the wrong type lose that body.
    eng::LogCapture::clear();
    // Flaws inside single bodies do not fail the load: it returns true, the three bad bodies cost
    // one log line each, and the sound one is stored.
    ASSERT_TRUE(load(file({"<key>a</key><string>x</string>",
                           body("b", {fixture("POLYGON", polygons({kTriangle}))}, "{0.5;0.5}"),
                           "<key>c</key><dict><key>fixtures</key><dict/></dict>", goodBodies})));
    EXPECT_EQ(loader->findBody("a"), nullptr);
    EXPECT_EQ(loader->findBody("b"), nullptr);
    EXPECT_EQ(loader->findBody("c"), nullptr);
    EXPECT_NE(loader->findBody("new"), nullptr);
    EXPECT_EQ(eng::LogCapture::count("addShapesWithFile"), 3u);
}

TEST_F(PhysicsLoaderTest, FixturesOnABodyTakeTheFilterGivenAndTheRecordsKeepIt) {
    ASSERT_TRUE(load(file({body(
        "doll", {fixture("POLYGON", polygons({kTriangle})), fixture("CIRCLE", circle("16", "{0,48}"))})})));
    b2World world(b2Vec2(0, -10));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* b = world.CreateBody(&bd);
    // The file gave 4, 65531 and -3; this call replaces all three values.
    loader->addFixturesToBody(b, "doll", 1, 0xFFFF, 0);

    std::vector<const b2Fixture*> made;
    // Box2D puts a new fixture at the head of the body's list, so the list runs newest first.
    // Inserting at the front brings back the order of creation.
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) made.insert(made.begin(), f);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetShape()->GetType(), b2Shape::e_polygon) << "chain order";
    EXPECT_EQ(made[1]->GetShape()->GetType(), b2Shape::e_circle);
    for (const b2Fixture* f : made) {
        EXPECT_EQ(f->GetFilterData().categoryBits, 1);
        EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
        EXPECT_EQ(f->GetFilterData().groupIndex, 0);
        EXPECT_FLOAT_EQ(f->GetDensity(), 2);
        EXPECT_TRUE(f->IsSensor());
    }
    // The call also writes its filter into the shared records, so later users of this body name
    // get the new values and not the file's.
    for (const FixtureDef* f = loader->findBody("doll")->fixtures; f; f = f->next) {
        EXPECT_EQ(f->fixture.filter.categoryBits, 1) << "stored";
        EXPECT_EQ(f->fixture.filter.maskBits, 0xFFFF);
        EXPECT_EQ(f->fixture.filter.groupIndex, 0);
    }
    // With the filter as stored: the rewritten one.
    b2Body* again = world.CreateBody(&bd);
    loader->addFixturesToBodyWithFilter(again, "doll");
    for (const b2Fixture* f = again->GetFixtureList(); f; f = f->GetNext())
        EXPECT_EQ(f->GetFilterData().categoryBits, 1);
    EXPECT_EQ(eng::LogCapture::lines().size(), 0u);

    // Unknown names and a null body: a log line, nothing made.
    b2Body* none = world.CreateBody(&bd);
    loader->addFixturesToBody(none, "nobody", 1, 0xFFFF, 0);
    loader->addFixturesToBody(nullptr, "doll", 1, 0xFFFF, 0);
    loader->addFixturesToBodyWithFilter(none, "nobody");
    EXPECT_EQ(none->GetFixtureList(), nullptr);
    EXPECT_EQ(loader->getAnchorPointForShape("nobody"), eng::Vec2::ZERO);
    // Nothing was logged up to the check above, so the four lines are the three refused adds and
    // the anchor lookup of an unknown name, which returns zero.
    EXPECT_EQ(eng::LogCapture::lines().size(), 4u);
    EXPECT_EQ(loader->getAnchorPointForShape("doll"), eng::Vec2(0.5f, 0.25f));
}

// Box2D aborts when a body's turning inertia rounds away: a tiny shape far from the body's origin.
TEST_F(PhysicsLoaderTest, AChainWhoseMassBox2DCannotTakeMakesNoFixtures) {
    // With a ratio of 1, points are metres. The mass is 2 * pi * 0.01, about 0.063, and the
    // inertia about the body's origin is 0.063 * 900 * 900, about 50900. Floats of that size are
    // 0.004 apart, while the circle's own inertia is about 0.0003, so nothing reliable is left
    // once Box2D subtracts the offset's share.
    ASSERT_TRUE(load(file({body("speck", {fixture("CIRCLE", circle("0.1", "{900,0}"))})}, "<real>1</real>")));
    // The shape itself is valid, so loading stores it; it is refused only when fixtures are to be
    // made.
    ASSERT_NE(loader->findBody("speck"), nullptr);
    b2World world(b2Vec2(0, -10));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* b = world.CreateBody(&bd);
    loader->addFixturesToBody(b, "speck", 1, 0xFFFF, 0);
    EXPECT_EQ(b->GetFixtureList(), nullptr);
    EXPECT_EQ(eng::LogCapture::count("addFixturesToBody"), 1u);
}

}  // namespace
