// The prepare scene's bag: the goods and the list, the success test, one good per kind, the next button
// exactly while every kind is right, the bag's places, the empty bowl and bottle, the touch lock, the good
// list's first close and the saved bag.
#include "tests/activities/p003_prepare/PrepareFixture.h"

#include "framework/layout/QDLayerJson.h"

namespace preparetest {
namespace {

// Packs goods with real drags and checks the counts, flags, ticks and saved settings that follow.
// Each kind has a count of its goods in the bag and a flag for the right one; the finished count
// follows the flags, and the next button shows while it is twelve. Names built here, such as
// good3_2 for kind 3 and variant 2, also lead to the good's picture file. Tests that drag goods
// start from packing(), because the list must have been closed once, and pack() waits 1.1 s to
// outlast the lock after a release. The empty bowl and bottle need makeFood() before they can be
// packed.
std::string kindName(int kind, int variant) {
    return "good" + std::to_string(kind) + "_" + std::to_string(variant);
}

// The helpers ask the scene which variant it drew, so the tests hold for whatever list the seed
// gives.
class PackingTest : public PrepareTest {
protected:
    // The listed good of a kind, and one that is not (kinds with variants).
    static QDSprite* listed(P003* s, int kind) {
        // Variant 4 of kind 2 gives good2_4; a variant of 0 falls back to the suffix 1.
        const int v = s->getDutyVariant(kind);
        return s->good(kindName(kind, v ? v : 1).c_str());
    }
    static QDSprite* unlisted(P003* s, int kind) {
        // Variant 1 gives good 2 and any other gives good 1, so a drawn variant is never returned.
        // With a variant of 0 this would be the same good as listed(), so use it only for kinds
        // with variants.
        const int v = s->getDutyVariant(kind);
        return s->good(kindName(kind, v == 1 ? 2 : 1).c_str());
    }
    // Food made: the bowl and the bottle no longer empty.
    static void makeFood(P003* s) {
        // Emptiness goes by the picture, so swapping it takes the place of playing through both
        // dialogs.
        P003::replaceSpritePic(s->good("good11_1"), "game/p003_prepare/good/good11_red.png");
        P003::replaceSpritePic(s->good("good12_1"), "game/p003_prepare/reddrink_small.png");
    }
};

TEST_F(PackingTest, GoodsCarryTheirKindAndNameAndTheListPicturesMatch) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    const auto& goods = s->getGoods();
    ASSERT_EQ(goods.size(), 41u);
    EXPECT_EQ(goods.front()->getUserString(), "good1_1");
    // The tag is kind * 10 + variant: good1_1 has 11 and good12_1 has 121. The 0.1 added below
    // keeps the cut to int from turning a value just under 121 into 120.
    EXPECT_EQ(int(goods.front()->getUserTag()), 11);
    EXPECT_EQ(goods.back()->getUserString(), "good12_1");
    EXPECT_EQ(int(goods.back()->getUserTag() + 0.1f), 121);
    // Kinds 1 to 5 are copies of hidden templates, named like them.
    QDSprite* t = node(s, "good3_2");
    EXPECT_FALSE(t->isVisible());
    // The layout's template and the copy on the shelf share a name, so only the pointers tell them
    // apart: node() finds the first, good() the second.
    EXPECT_NE(s->good("good3_2"), t);
    EXPECT_EQ(s->good("good3_2")->getName(), "good3_2");
    for (int kind : {1, 2, 3, 4, 5, 6, 8}) {
        const int v = s->getDutyVariant(kind);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, kind == 8 ? 6 : 5);
        const std::string file = "game/p003_prepare/good/" + kindName(kind, v) + ".png";
        char list[16], prompt[24];
        // List nodes pad the kind to three digits while goods do not: kind 8 has good008 and
        // promptGood008, but its goods are named like good8_1.
        snprintf(list, sizeof list, "good%03i", kind);
        snprintf(prompt, sizeof prompt, "promptGood%03i", kind);
        EXPECT_EQ(std::string(node(s, list)->getSpriteFileName()), file);
        EXPECT_EQ(std::string(node(s, prompt)->getSpriteFileName()), file);
    }
}

TEST_F(PackingTest, TheSameSeedGivesTheSameListAndShelves) {
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        // Seeded before show(), since the list and the shelf places are drawn while the scene is
        // built. The first run uses up random numbers, so without this the second would carry on
        // from there.
        eng::seedEverySource(11);
        P003* s = show();
        ASSERT_NE(s, nullptr);
        std::vector<std::string> seen;
        for (int kind = 1; kind <= 12; ++kind) seen.push_back(std::to_string(s->getDutyVariant(kind)));
        for (QDSprite* g : s->getGoods()) {
            const eng::Vec2 p = g->getPosition();
            // Positions are cut to whole units, so only differences that change the whole part
            // count.
            seen.push_back(std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        }
        if (run == 0) first = seen;
        else EXPECT_EQ(seen, first);
        // Taken out so that the next run does not build its scene beside this one.
        s->removeFromParent();
    }
}

TEST_F(PackingTest, ListedGoodByKind) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    for (int kind : {1, 2, 3, 4, 5, 6, 8}) {
        EXPECT_TRUE(s->isSelectThingSameWithDutyThing(kind, listed(s, kind))) << kind;
        EXPECT_FALSE(s->isSelectThingSameWithDutyThing(kind, unlisted(s, kind))) << kind;
    }
    // The fixed kinds take any of theirs, the empty bowl and bottle too; other kinds never.
    for (int kind : {7, 9, 10, 11, 12}) EXPECT_TRUE(s->isSelectThingSameWithDutyThing(kind, listed(s, kind))) << kind;
    // Kinds 0 and 13 lie just outside 1 to 12 and are refused even with a listed good; a null good
    // gives false as well.
    EXPECT_FALSE(s->isSelectThingSameWithDutyThing(13, listed(s, 1)));
    EXPECT_FALSE(s->isSelectThingSameWithDutyThing(0, listed(s, 1)));
    EXPECT_FALSE(s->isSelectThingSameWithDutyThing(1, nullptr));
}

// carrySuccess over count (0, 1) x flag (0, 1) x right x inside: the flag, the count of finished kinds.
TEST_F(PackingTest, SuccessTestTruthTable) {
    // With a good of the kind counted, a drop inside sets the flag to whether that good is right,
    // and a drop outside leaves it alone. With a count of 0 the flag is cleared. For example {1,
    // 1, false, true, 0, 0} is a wrong good dropped inside: the flag falls and the finished count
    // goes from 1 to 0.
    struct Case {
        int count, flag;
        bool right, inside;
        int flagAfter, finishedAfter;
    } cases[] = {
        {1, 0, true, true, 1, 1},   {1, 0, true, false, 0, 0},  {1, 0, false, true, 0, 0},
        {1, 0, false, false, 0, 0}, {1, 1, true, true, 1, 1},   {1, 1, true, false, 1, 1},
        {1, 1, false, true, 0, 0},  {1, 1, false, false, 1, 1}, {0, 1, true, true, 0, 0},
        {0, 1, false, false, 0, 0}, {0, 0, true, true, 0, 0},   {0, 0, false, false, 0, 0},
    };
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    QDLayer* bag = s->getSceneJson()->getSubLayer("baginsidelayer");
    for (const Case& c : cases) {
        QDSprite* g = c.right ? listed(s, 2) : unlisted(s, 2);
        s->setKindState(2, c.count, c.flag);
        // Only kind 2 is in play, so the finished count must start equal to its flag for the two
        // to stay in step.
        s->setFinishedCount(c.flag);
        // An action left from the case before could move the good away from the place set next.
        g->stopAllActions();
        g->setPosition(g->getParent()->convertToNodeSpace(c.inside ? centre(bag) : eng::Vec2(5, 700)));
        s->carrySuccess(g);
        EXPECT_EQ(s->getKindRight(2), c.flagAfter) << c.count << c.flag << c.right << c.inside;
        EXPECT_EQ(s->getFinishedCount(), c.finishedAfter) << c.count << c.flag << c.right << c.inside;
    }
}

TEST_F(PackingTest, ASecondGoodOfAKindSendsTheFirstBack) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    QDSprite* wrong = unlisted(s, 3);
    QDSprite* right = listed(s, 3);
    pack(s, right);
    EXPECT_EQ(s->getKindRight(3), 1);
    EXPECT_EQ(s->getFinishedCount(), 1);
    pack(s, wrong);
    EXPECT_EQ(s->getKindCount(3), 1) << "after 0.5 s one of the kind";
    // The wrong good takes the flag down although the bag still holds one of kind 3, so the
    // finished count goes from 1 to 0.
    EXPECT_EQ(s->getKindRight(3), 0);
    EXPECT_EQ(s->getFinishedCount(), 0);
    ASSERT_EQ(s->getBagGoods().size(), 1u);
    EXPECT_EQ(s->getBagGoods()[0], wrong);
    // Going back means both a change of parent to the shelf layer and a move to the saved place;
    // either check alone would miss half of it.
    EXPECT_EQ(right->getParent(), s->getSceneJson()->getSubNode("goodlayer"));
    EXPECT_LT(right->getPosition().distance(right->getSavedPosition()), 0.5f);
}

TEST_F(PackingTest, TakingTheRightGoodOutClearsItsKind) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    QDSprite* g = listed(s, 9);
    pack(s, g);
    EXPECT_EQ(s->getKindRight(9), 1);
    // world() reads where the good lies now, in the bag, and the end point is outside it.
    drag(world(g), eng::Vec2(5, 740));
    kittest::pump(1.1);
    EXPECT_EQ(s->getKindCount(9), 0);
    EXPECT_EQ(s->getKindRight(9), 0);
    EXPECT_EQ(s->getFinishedCount(), 0);
    EXPECT_TRUE(s->getBagGoods().empty());
    EXPECT_EQ(g->getUserRef(), nullptr);
    EXPECT_TRUE(g->isVisible());
}

TEST_F(PackingTest, TheNextButtonExactlyWhileAllTwelveAreRight) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    // Needed before the loop, which reaches kind 11: an empty bowl would open its dialog and never
    // get into the bag.
    makeFood(s);
    for (int kind = 1; kind <= 11; ++kind) pack(s, listed(s, kind));
    EXPECT_EQ(s->getFinishedCount(), 11);
    // The stand-by line playing holds the all-done line back.
    Common::sound.play("P003:3009");
    pack(s, listed(s, 12));
    EXPECT_EQ(s->getFinishedCount(), 12);
    // Being held back does not mark the line as played, so the next time all twelve are right can
    // still play it.
    EXPECT_FALSE(s->isAllDonePlayed());
    ASSERT_NE(s->getNextButton(), nullptr);
    kittest::pump(1);
    EXPECT_TRUE(s->getNextButton()->isVisible());
    Common::sound.stop("P003:3009");
    // A wrong variant in: eleven, the button goes.
    pack(s, unlisted(s, 8));
    // The unlisted good pushes the right one of kind 8 out, so 12 becomes 11 while the bag still
    // holds twelve goods.
    EXPECT_EQ(s->getFinishedCount(), 11);
    kittest::pump(1);
    EXPECT_FALSE(s->getNextButton()->isVisible());
    // Right again: the button and now the line; once a visit.
    pack(s, listed(s, 8));
    EXPECT_EQ(s->getFinishedCount(), 12);
    EXPECT_TRUE(s->isAllDonePlayed());
    kittest::pump(1);
    EXPECT_TRUE(s->getNextButton()->isVisible());
}

TEST_F(PackingTest, TheBagSavesItsChildrenInOrder) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    makeFood(s);
    for (int kind = 1; kind <= 12; ++kind) pack(s, listed(s, kind));
    kittest::pump(1);
    // The tap on the next button is what writes the settings read below.
    kittest::input::tap(s->getNextButton()->getPositionWorld());
    kittest::pumpFrames(2);
    // Expected from the bag's own children.
    std::string good = "", pos = "";
    for (eng::Node* c : s->getSceneJson()->getSubNode("baginsidelayer")->getChildren()) {
        auto* sp = dynamic_cast<QDSprite*>(c);
        if (!sp) continue;
        // Nodes of the layout have a key there; goods copied at run time may have none and go by
        // their user string instead.
        const char* key = s->getSceneJson()->getSubKeyByNode(sp);
        const std::string name = key ? key : sp->getUserString();
        good += name + ":" + sp->getSpriteFileName() + "#";
        pos += name + ":" + std::to_string(int(sp->getPositionX())) + "#";
    }
    // The four place markers come before the goods. With a start of 0, rfind can only match at the
    // front, which makes this a prefix test.
    EXPECT_EQ(good.rfind("pos_1:base/none.png#pos_2:base/none.png#pos_3:base/none.png#pos_4:base/none.png#", 0), 0u);
    EXPECT_EQ(setting("P003_gooddata"), good);
    EXPECT_EQ(setting("P003_goodPosdata"), pos);
    // The picture in use is saved, so the filled bowl comes back as filled and not as the empty
    // one.
    EXPECT_NE(good.find("good11_1:game/p003_prepare/good/good11_red.png#"), std::string::npos);
    EXPECT_NE(good.find("good" + std::to_string(1) + "_" + std::to_string(s->getDutyVariant(1)) + ":"), std::string::npos);
}

TEST_F(PackingTest, FreePlacesRefillAndJitter) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    std::vector<int> seen;
    // Forty calls use the four places ten times over, so the refill is tested as well as the first
    // round.
    for (int i = 0; i < 40; ++i) {
        const eng::Vec2 p = s->randomPosGoodInBag();
        int place = 0;
        for (int n = 1; n <= 4; ++n) {
            QDSprite* ps = node(s, ("pos_" + std::to_string(n)).c_str());
            const float dx = p.x - ps->getSavedPosition().x;
            // The jitter is sideways only, so the height must match the place exactly.
            if (p.y != ps->getSavedPosition().y) continue;
            // Place 1 moves only to the right and place 4 only to the left, both by less than 30;
            // places 2 and 3 move up to 30 either way. With a saved x of 100, place 1 allows 100
            // up to just under 130.
            if ((n == 1 && dx >= 0 && dx < 30) || (n == 4 && dx <= 0 && dx > -30) ||
                (n != 1 && n != 4 && dx >= -30 && dx <= 30))
                place = n;
        }
        EXPECT_NE(place, 0) << p.x << "," << p.y;
        // True for i = 3, 7, 11 and so on: the fourth call takes the last place and leaves the
        // list empty, so the refill waits for the next call.
        if (i % 4 == 3) {
            EXPECT_EQ(s->getFreePlaces().size(), 0u);
        }
    }
}

TEST_F(PackingTest, TheEmptyBowlAndBottleOpenTheirDialogAndNeverDrag) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    QDSprite* bowl = s->good("good11_1");
    const eng::Vec2 at = bowl->getPosition();
    // The finger stays down, which shows that the dialog opens from the touch and does not wait
    // for the release.
    drag(world(bowl), centre(any(s, "baginsidelayer")), 10, 0.05, false);
    ASSERT_NE(s->getRiceDialog(), nullptr);
    EXPECT_TRUE(s->getRiceDialog()->isVisible());
    EXPECT_EQ(bowl->getPosition(), at);
    // Lifting the finger over the bag must not pack the bowl either.
    kittest::input::touchEnd(0, centre(any(s, "baginsidelayer")));
    kittest::pump(1);
    EXPECT_TRUE(s->getBagGoods().empty());
    s->getRiceDialog()->close(-1);
    kittest::pump(1.5);
    QDSprite* bottle = s->good("good12_1");
    drag(world(bottle), centre(any(s, "baginsidelayer")));
    kittest::pump(1);
    ASSERT_NE(s->getDrinkDialog(), nullptr);
    EXPECT_TRUE(s->getDrinkDialog()->isVisible());
    EXPECT_TRUE(s->getBagGoods().empty());
}

// The release's lock holds the layout for 1 s and leaves enabled flags as they are.
TEST_F(PackingTest, TheReleaseLockKeepsWhatWasDisabledMeanwhile) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    QDSprite* g = listed(s, 10);
    QDSprite* other = listed(s, 9);
    // A plain drag() and not pack(), whose wait would let the lock run out before it can be looked
    // at.
    drag(world(g), centre(any(s, "baginsidelayer")));
    EXPECT_TRUE(QDBase::isTouchLockedInTree(other));
    // Disabled while the lock holds. A lock that worked by saving and restoring enabled flags
    // would undo this at its end.
    other->setEnabled(false, true);
    kittest::pump(1.1);
    EXPECT_FALSE(QDBase::isTouchLockedInTree(other));
    EXPECT_FALSE(other->isEnabled()) << "the lock's end enabled it again";
    other->setEnabled(true, true);
    // A touch within the second is refused.
    drag(world(g), eng::Vec2(5, 740));
    // The release just before starts a new 1 s lock, and the next drag needs about 0.7 s, so it
    // falls wholly within that second.
    const eng::Vec2 before = other->getPosition();
    drag(world(other), centre(any(s, "baginsidelayer")));
    kittest::pump(0.2);
    EXPECT_EQ(other->getPosition(), before);
}

TEST_F(PackingTest, TheFirstCloseStartsTheStandbyLineAndTheListButton) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    s->firstSceneNextButtonOnClickEvent();
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->getGoodListDialog() && s->getGoodListDialog()->isShown(); }, 10));
    // The stand-by layer is off until the list has been closed, so the time spent reading it does
    // not count.
    EXPECT_FALSE(s->getStandbyLayer()->isEnabled());
    closeGoodList(s);
    EXPECT_TRUE(s->getStandbyLayer()->isEnabled());
    EXPECT_TRUE(s->getGoodListButton()->isVisible());
    kittest::pump(13);  // the close pumped 1 s
    EXPECT_FALSE(Common::sound.isPlaying("P003:3009"));
    // The close took 1 s and the wait 13 s, so the line was still silent at 14 s; this brings it
    // to 15.1 s, just past the mark.
    kittest::pump(1.1);
    EXPECT_TRUE(Common::sound.isPlaying("P003:3009")) << "15 s after the first close";
    EXPECT_TRUE(s->getGoodListButton()->isEnabled());
    // Its tap opens the list again; a second close leaves the button and the clock alone.
    kittest::input::tap(s->getGoodListButton()->getPositionWorld());
    kittest::pump(1.5);
    EXPECT_TRUE(s->getGoodListDialog()->isShown());
}

TEST_F(PackingTest, TicksFollowTheBag) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    // Three cases for the ticks: kind 7 has its right good, kind 6 a wrong one and kind 1 none.
    // Only the first is ticked, so being in the bag is not enough.
    pack(s, listed(s, 7));
    pack(s, unlisted(s, 6));
    s->showGoodList();
    kittest::pump(1.5);
    EXPECT_TRUE(node(s, "finish7")->isVisible());
    EXPECT_FALSE(node(s, "finish6")->isVisible());
    EXPECT_FALSE(node(s, "finish1")->isVisible());
}

TEST_F(PackingTest, ThePromptNeverShowsAFinishedKind) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    for (int kind = 1; kind <= 12; ++kind)
        if (kind != 5) s->addFinishIntToVector(kind);
    // With eleven kinds finished only 5 is left; repeated calls guard against a draw that hits it
    // by luck.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->getNoFinishGoodInt(), 5);
    s->addFinishIntToVector(5);
    EXPECT_EQ(s->getNoFinishGoodInt(), -1);
    // With nothing left to prompt for, the kind is -1 and every prompt picture must stay hidden.
    s->showGoodListPromptPic();
    for (int kind = 1; kind <= 12; ++kind) {
        char name[24];
        snprintf(name, sizeof name, "promptGood%03i", kind);
        EXPECT_FALSE(node(s, name)->isVisible());
    }
    // Finishing can be undone, as when a right good leaves the bag.
    s->removeFinishIntWithVector(5);
    EXPECT_FALSE(s->isFinishedThisInt(5));
}

}  // namespace
}  // namespace preparetest
