// Bezier path files: configurations, sampled points and place-and-move actions; unreadable and bad files.
#include <gtest/gtest.h>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtils.h"
#include "tests/framework/platform/QDTestSupport.h"

using eng::Vec2;

namespace {

// Checks how curves stored in property list files turn into curve settings, sampled points and
// actions that move a node. Each test builds such a file as text, writes it into the fixture's
// sandbox and reads it back through QDUtils. A file has a list of points, each with its two
// handles, and a list of curves that name points by index, so a wrong index concerns one curve and
// not the whole file. Strings go into the XML unescaped and must not contain markup characters.
std::string plist(const std::vector<std::string>& points, const std::vector<std::string>& curves) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>points</key><array>";
    for (const auto& p : points) s += "<string>" + p + "</string>";
    s += "</array><key>curves</key><array>";
    for (const auto& c : curves) s += "<string>" + c + "</string>";
    return s + "</array></dict></plist>\n";
}

// Three points: position, incoming and outgoing handle each.
const std::vector<std::string> kPoints{"{0,0}|{-10,0}|{10,0}", "{100,0}|{90,10}|{110,-10}", "{100,100}|{100,90}|{100,110}"};

class Bezier : public qdtest::QDUtilsTest {};

}  // namespace

TEST_F(Bezier, PointVectorOfAStraightSegmentLeavesOutTheLastChordAndTheEnd) {
    std::vector<Vec2> out;
    // With handles at one and two thirds the curve runs evenly, x = 100t. Of the 100 chords the
    // last is not counted, so the length is 99, and 99 / 10 cut down gives 9 points at t = i / 9.
    // The last one is at x = 88.9.
    QDUtils::getPointVector(out, Vec2(0, 0), Vec2(100.f / 3, 0), Vec2(200.f / 3, 0), Vec2(100, 0), 10, 100);
    ASSERT_EQ(out.size(), 9u) << "length 99 over spacing 10";
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i].x, 100.f * i / 9, 1e-3) << i;
    EXPECT_LT(out.back().x, 100);
    // Spacing and samples are raised to 1 and 2.
    out.clear();
    // With 2 samples only the chord up to t = 1/2 counts, where x = (0 + 0 + 3*10 + 10) / 8 = 5.
    // At spacing 1 that makes 5 points.
    QDUtils::getPointVector(out, Vec2(0, 0), Vec2(0, 0), Vec2(10, 0), Vec2(10, 0), 0, 0);
    EXPECT_EQ(out.size(), 5u);  // B(0) to B(1/2): 5 long
}

TEST_F(Bezier, ConfigurationsAndSampledPointsFollowTheCurveIndices) {
    ASSERT_TRUE(sandbox.writeAsset("p/path.plist", plist(kPoints, {"0,1,2", "2", "2,0"})));
    auto curves = QDUtils::preReadBezierPlist("p/path.plist");
    ASSERT_EQ(curves.size(), 3u);
    ASSERT_EQ(curves[0].size(), 3u);
    EXPECT_EQ(curves[0][1].endPosition, Vec2(100, 0));
    EXPECT_EQ(curves[0][1].controlPoint_1, Vec2(90, 10)) << "incoming";
    EXPECT_EQ(curves[0][1].controlPoint_2, Vec2(110, -10)) << "outgoing";
    EXPECT_EQ(curves[2][0].endPosition, Vec2(100, 100));

    auto sampled = QDUtils::readBezierPonitsFromPlist("p/path.plist", 10, 50);
    // The curve of one point has no segment to sample but keeps an empty entry, so results and
    // curves share their indices.
    ASSERT_EQ(sampled.size(), 3u);
    EXPECT_EQ(sampled[0].front(), Vec2(0, 0));
    EXPECT_EQ(sampled[0].back(), Vec2(100, 100)) << "the curve's last position is added";
    EXPECT_GT(sampled[0].size(), 15u);
    EXPECT_TRUE(sampled[1].empty()) << "a curve of one point";
}

TEST_F(Bezier, ActionsPlaceThenMoveWithTheHandlesOfThePointsList) {
    ASSERT_TRUE(sandbox.writeAsset("p/path.plist", plist(kPoints, {"0,1,2"})));
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto lists = QDUtils::readBezierActionPlist("p/path.plist", 1.f, closed);
        ASSERT_EQ(lists.size(), 1u);
        // The count is the same for open and closed: closing adds no move but changes where the
        // last one ends.
        ASSERT_EQ(lists[0].size(), 3u) << "one place action and two moves";
        EXPECT_NE(dynamic_cast<eng::Place*>(lists[0][0]), nullptr);
        EXPECT_NE(dynamic_cast<eng::BezierTo*>(lists[0][1]), nullptr);
        eng::Node* n = eng::Node::create();
        n->retain();
        // Starting an action and updating it to 1 runs it to its end without a scheduler.
        lists[0][0]->startWithTarget(n);
        lists[0][0]->update(1);
        EXPECT_EQ(n->getPosition(), Vec2(0, 0));
        for (size_t k = 1; k < 3; ++k) {
            lists[0][k]->startWithTarget(n);
            lists[0][k]->update(1);
        }
        // Open: ends at point 2; closed: the last move ends at point 0 instead.
        EXPECT_EQ(n->getPosition(), closed ? Vec2(0, 0) : Vec2(100, 100));
        // Handle 1 of a move is the outgoing handle of the point before in the points list: half-way along
        // the move to point 1 from (0, 0) with handles (10, 0) and (90, 10).
        lists[0][1]->startWithTarget(n);
        // A move takes its start from the node's position when it is started, so the node goes
        // back to (0, 0) first and the action is started again.
        n->setPosition(Vec2(0, 0));
        lists[0][1]->startWithTarget(n);
        lists[0][1]->update(0.5f);
        // x = (0 + 3*10 + 3*90 + 100) / 8 = 50 and y = (0 + 0 + 3*10 + 0) / 8 = 3.75.
        EXPECT_NEAR(n->getPosition().x, 50, 1e-3);
        EXPECT_NEAR(n->getPosition().y, 3.75f, 1e-3);
        n->release();
    }
    // A curve that skips point 1 still takes handle 1 from point 1, the one before in the list.
    ASSERT_TRUE(sandbox.writeAsset("p/skip.plist", plist(kPoints, {"0,2"})));
    auto skip = QDUtils::readBezierActionPlist("p/skip.plist", 1.f, false);
    ASSERT_EQ(skip.size(), 1u);
    ASSERT_EQ(skip[0].size(), 2u);
    eng::Node* n = eng::Node::create();
    skip[0][1]->startWithTarget(n);
    skip[0][1]->update(0.5f);
    // The handles are (110, -10) from point 1 and (100, 90) from point 2: x = (3*110 + 3*100 +
    // 100) / 8 = 91.25. With the outgoing handle of point 0 it would be 53.75.
    EXPECT_NEAR(n->getPosition().x, 91.25f, 1e-3);
    EXPECT_NEAR(n->getPosition().y, 42.5f, 1e-3);
}

TEST_F(Bezier, UnreadableFilesAndCurvesOutsideThePointsGiveNoCurve) {
    eng::LogCapture::clear();
    EXPECT_TRUE(QDUtils::preReadBezierPlist("p/none.plist").empty());
    EXPECT_TRUE(QDUtils::readBezierActionPlist("p/none.plist", 1, false).empty());
    // Each of the two readers logs the missing file once.
    EXPECT_EQ(eng::LogCapture::count("readBezier", "QDUtils"), 2u);
    ASSERT_TRUE(sandbox.writeAsset("p/bad.plist", "not a plist"));
    EXPECT_TRUE(QDUtils::readBezierPonitsFromPlist("p/bad.plist", 5, 10).empty());

    // Three points allow the indices 0 to 2. The second and third curves each have one index
    // outside and are dropped whole, with one message each.
    ASSERT_TRUE(sandbox.writeAsset("p/range.plist", plist(kPoints, {"0,1", "1,3", "-1,0", "2,1"})));
    eng::LogCapture::clear();
    auto curves = QDUtils::preReadBezierPlist("p/range.plist");
    ASSERT_EQ(curves.size(), 2u) << "the two curves inside the points list";
    // Dropped curves leave no gap, so index 1 is now the file's fourth curve, which starts at
    // point 2.
    EXPECT_EQ(curves[1][0].endPosition, Vec2(100, 100));
    EXPECT_EQ(eng::LogCapture::count("leaves the points", "QDUtils"), 2u);
    EXPECT_EQ(QDUtils::readBezierActionPlist("p/range.plist", 1, true).size(), 2u);
}
