// The renderer: real pixels at known places, global-z order, batching, custom and group commands, flushes.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLContext.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::BlendFunc;
using eng::Color4B;
using eng::Mat4;
using eng::QuadCommand;
using eng::Renderer;

namespace {

// BLACK is also what the tests expect where nothing was drawn, so the cleared background must have
// alpha 255.
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255);

// A sprite stand-in: the renderer reads its quad at render time.
struct QuadOwner : eng::Ref {
    // Commands hold this member's address, so an owner must not move while queued; the tests
    // therefore allocate owners one by one on the heap.
    eng::V3F_C4B_T2F_Quad quad;
};

// Gives each test the shared renderer, a default program state and two white textures. The
// textures look alike but are different objects, so switching between them breaks a batch without
// changing a pixel.
class RendererTest : public testgl::GLTest {
protected:
    void SetUp() override {
        testgl::GLTest::SetUp();
        r = Renderer::getInstance();
        white = rtest::whiteTexture();
        white2 = rtest::whiteTexture();
        // This program gets vertices already transformed on the CPU, so quads with different
        // model-views can still share a draw call. The state is shared by name, so TearDown does
        // not release it.
        sprite = eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_NOMVP);
        ASSERT_NE(sprite, nullptr);
    }
    void TearDown() override {
        white->release();
        white2->release();
        testgl::GLTest::TearDown();
    }
    // Queue a copied quad over [x0, x1] x [y0, y1].
    void quad(float x0, float y0, float x1, float y1, Color4B c, float z = 0, eng::Texture2D* tex = nullptr,
              eng::ProgramState* state = nullptr, BlendFunc bf = BlendFunc::ALPHA_PREMULTIPLIED,
              const Mat4& mv = Mat4::IDENTITY) {
        auto q = rtest::quadAt(x0, y0, x1, y1, c);
        QuadCommand cmd;
        // No owner is passed, so the renderer must copy the vertices: q is a local that is gone
        // when this helper returns, well before render(). A null texture or state selects the
        // fixture's default.
        cmd.initQuads(z, tex ? tex : white, state ? state : sprite, bf, &q, 1, mv);
        r->addCommand(cmd);
    }
    Color4B px(int x, int y) { return testgl::readPixel(x, y); }

    Renderer* r = nullptr;
    eng::Texture2D* white = nullptr;
    eng::Texture2D* white2 = nullptr;
    eng::ProgramState* sprite = nullptr;
};

TEST_F(RendererTest, HeadlessContextHasTheRequestedBuffers) {
    eng::GLContext* ctx = testgl::sharedContext();
    EXPECT_TRUE(ctx->isHeadless());
    EXPECT_EQ(ctx->width(), testgl::kWidth);
    EXPECT_EQ(eng::GLContext::current(), ctx);
    EXPECT_TRUE(eng::gl::isGLThread());
    GLint bits[5] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[1]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[2]);
    glGetIntegerv(GL_STENCIL_BITS, &bits[3]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_GE(bits[2], 24);
    EXPECT_EQ(bits[3], 8);
    // Starts as true so that the final false can only come from the thread.
    bool otherThread = true;
    // Joining at once keeps the captured local alive and makes the read below free of a race.
    std::thread([&] { otherThread = eng::gl::isGLThread(); }).join();
    EXPECT_FALSE(otherThread);
}

TEST_F(RendererTest, QuadsLandAtTheirPixels) {
    quad(10, 10, 30, 30, RED);
    quad(60, 20, 100, 40, GREEN);
    r->render();
    EXPECT_EQ(px(20, 20), RED);
    EXPECT_EQ(px(80, 30), GREEN);
    EXPECT_EQ(px(5, 5), BLACK);
    // One pixel past the red quad's right edge at 30; the check below does the same for the green
    // quad's top edge at 40.
    EXPECT_EQ(px(31, 20), BLACK);
    EXPECT_EQ(px(80, 41), BLACK);
    EXPECT_EQ(r->queuedCommandCount(), 0u);
}

TEST_F(RendererTest, ModelViewIsAppliedForBothProgramKinds) {
    // No-MVP program: transformed on the CPU; MVP program: by the shader. Both land in the same place.
    auto* mvp = eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR);
    // The scale acts first: corner (10, 10) becomes (20, 20) and then moves to (70, 80).
    Mat4 mv = Mat4::createTranslation(50, 60, 0) * Mat4::createScale(2, 2, 1);
    quad(0, 0, 10, 10, RED, 0, nullptr, sprite, BlendFunc::DISABLE, mv);
    // The extra translation stands on the left, so it acts after the scale and shifts by a full 45
    // pixels: x from 50..70 to 5..25.
    quad(0, 0, 10, 10, GREEN, 0, nullptr, mvp, BlendFunc::DISABLE, Mat4::createTranslation(-45, 0, 0) * mv);
    r->render();
    EXPECT_EQ(px(55, 65), RED);   // [50, 70] x [60, 80]
    // Pixel (69, 79) is the last one inside the far corner, so a transform off by a whole pixel
    // would show here or just outside.
    EXPECT_EQ(px(69, 79), RED);
    EXPECT_EQ(px(71, 65), BLACK);
    EXPECT_EQ(px(55, 81), BLACK);
    EXPECT_EQ(px(15, 70), GREEN);  // [5, 25] x [60, 80]
    EXPECT_EQ(px(3, 70), BLACK);
    // The two quads use different programs and so can't share a draw.
    EXPECT_EQ(r->getDrawCalls(), 2u);
}

TEST_F(RendererTest, GlobalZOrdersEachBandStably) {
    // Each case queues red then blue over the same square; the later drawn one shows.
    struct Case {
        const char* name;
        float redZ, blueZ;
        Color4B top;
    };
    // The values cover negative, zero and positive z, both with different values, which must be
    // sorted, and with equal ones, which must keep queue order.
    const Case cases[] = {
        {"both 0: queue order", 0, 0, BLUE},     {"red above", 1, 0, RED},
        {"blue below", 0, -1, RED},              {"negatives sorted", -1, -2, RED},
        {"equal negatives stable", -3, -3, BLUE}, {"positives sorted", 5, 2, RED},
        {"equal positives stable", 2, 2, BLUE},
    };
    for (const auto& c : cases) {
        // Wipes the previous case's square, so a quad that failed to draw can't pass on old
        // pixels.
        r->clear();
        quad(40, 40, 80, 80, RED, c.redZ, nullptr, nullptr, BlendFunc::DISABLE);
        quad(40, 40, 80, 80, BLUE, c.blueZ, nullptr, nullptr, BlendFunc::DISABLE);
        r->render();
        EXPECT_EQ(px(60, 60), c.top) << c.name;
    }
}

TEST_F(RendererTest, BatchingCountsDrawCalls) {
    // A second state object for the same program with no uniform set: it differs from sprite by
    // address only.
    auto* tinted = eng::ProgramState::create(sprite->getProgram());
    struct Case {
        const char* name;
        int quads;
        std::function<eng::Texture2D*(int)> texture;
        std::function<BlendFunc(int)> blend;
        std::function<eng::ProgramState*(int)> state;
        unsigned drawCalls;
    };
    auto same = [this](int) { return white; };
    // Changes texture at every quad, so ten quads need ten draws; the "two runs" case uses the
    // same two textures in blocks of five and needs just two.
    auto alternate = [this](int i) { return i % 2 ? white2 : white; };
    auto premul = [](int) { return BlendFunc::ALPHA_PREMULTIPLIED; };
    auto shared = [this](int) { return sprite; };
    const Case cases[] = {
        {"one texture", 50, same, premul, shared, 1},
        {"alternating textures", 10, alternate, premul, shared, 10},
        {"two runs", 10, [this](int i) { return i < 5 ? white : white2; }, premul, shared, 2},
        // D A A D A A: four runs.
        {"blend change", 6, same, [](int i) { return i % 3 ? BlendFunc::ADDITIVE : BlendFunc::DISABLE; }, shared, 4},
        // Distinct states with equal (empty) uniforms batch together.
        {"equal states", 8, same, premul, [&](int i) { return i % 2 ? tinted : sprite; }, 1},
    };
    for (const auto& c : cases) {
        // The counters add up over render() calls, so each case starts them from zero.
        r->resetStats();
        for (int i = 0; i < c.quads; ++i)
            quad(float(i), 0, float(i) + 1, 1, RED, 0, c.texture(i), c.state(i), c.blend(i));
        r->render();
        EXPECT_EQ(r->getDrawCalls(), c.drawCalls) << c.name;
        EXPECT_EQ(r->getDrawnQuads(), unsigned(c.quads)) << c.name;
        // Drawn vertices count the four corners of a quad, not its six indices.
        EXPECT_EQ(r->getDrawnVertices(), unsigned(c.quads) * 4) << c.name;
    }
    r->resetStats();
    EXPECT_EQ(r->getDrawCalls(), 0u);
}

// Quads of owners (sprites) take the renderer's own path for one quad under a 2D model-view: they must batch,
// split and land exactly as copied quads do, also past the batch's vertex limit and with other kinds between.
TEST_F(RendererTest, OwnedQuadsBatchAndLandAsCopiedOnes) {
    struct Case {
        const char* name;
        int quads;
        std::function<eng::Texture2D*(int)> texture;
        std::function<BlendFunc(int)> blend;
        std::function<bool(int)> owned;
        std::function<Mat4(int)> mv;
        unsigned drawCalls;
    };
    auto same = [this](int) { return white; };
    auto premul = [](int) { return BlendFunc::ALPHA_PREMULTIPLIED; };
    auto all = [](int) { return true; };
    // A translation and a turn about z leave z alone, so this counts as a 2D model-view. The
    // moduli 97 and 53 spread the quads over different offsets.
    auto flat = [](int i) {
        return Mat4::createTranslation(float(i % 97), float(i % 53), 0) * Mat4::createRotationZ(float(i) * 0.1f);
    };
    // Expected draws follow the same rules as for copied quads. Mixing owned with copied quads, or
    // 2D with 3D model-views, must not split the batch. The last case has 32,773 quads: two full
    // draws of 16,384 and a third with the remaining 5.
    const Case cases[] = {
        {"one texture", 50, same, premul, all, flat, 1},
        {"two runs", 10, [this](int i) { return i < 5 ? white : white2; }, premul, all, flat, 2},
        {"blend change", 6, same, [](int i) { return i % 3 ? BlendFunc::ADDITIVE : BlendFunc::DISABLE; }, all,
         flat, 4},
        {"copied ones between", 20, same, premul, [](int i) { return i % 3 != 0; }, flat, 1},
        {"a 3D model-view between", 20, same, premul, all,
         [&](int i) {
             Mat4 m = flat(i);
             if (i == 7) m.m[2] = 0.25f;  // x reaches z
             return m;
         },
         1},
        // 65,536 vertices a draw: 16,384 quads.
        {"past the batch limit", 16384 * 2 + 5, same, premul, all, flat, 3},
    };
    // Owners are pooled by index and reused in later cases. The vector holds pointers, so its
    // growth leaves the quads at the addresses already given to commands.
    std::vector<QuadOwner*> owners;
    auto ownerAt = [&](size_t i) {
        while (owners.size() <= i) owners.push_back(new QuadOwner());
        return owners[i];
    };
    for (const auto& c : cases) {
        // Twice: the first frame grows the batch buffers, the second finds them grown.
        for (int frame = 0; frame < 2; ++frame) {
            r->resetStats();
            for (int i = 0; i < c.quads; ++i) {
                auto q = rtest::quadAt(0, 0, 3, 2, RED);
                QuadCommand cmd;
                // Owned commands point into the owner. For the others o is null and the command is
                // given the local q, which has to be copied before this loop step ends.
                QuadOwner* o = c.owned(i) ? ownerAt(size_t(i)) : nullptr;
                if (o) o->quad = q;
                cmd.initQuads(0, c.texture(i), sprite, c.blend(i), o ? &o->quad : &q, 1, c.mv(i), o);
                r->addCommand(cmd);
            }
            r->render();
            EXPECT_EQ(r->getDrawCalls(), c.drawCalls) << c.name << " frame " << frame;
            EXPECT_EQ(r->getDrawnQuads(), unsigned(c.quads)) << c.name;
            EXPECT_EQ(r->getDrawnVertices(), unsigned(c.quads) * 4) << c.name;
        }
    }
    for (auto* o : owners) {
        // Only the test's own reference may be left, which shows that the renderer gave back each
        // one it took, also across split batches.
        EXPECT_EQ(o->getReferenceCount(), 1u);
        o->release();
    }

    // Rotated, scaled and moved quads, owned and then copied: the same pixels to the byte.
    auto frame = [this](bool owned) {
        // Clears so that the second picture is not blended over the first.
        r->clear();
        std::vector<QuadOwner*> mine;
        for (int i = 0; i < 40; ++i) {
            // The quad is centred on the origin so that it turns about its own middle. At i = 39
            // red is 40 + 195 = 235 and green is 255 - 234 = 21, so neither cast to uint8_t wraps.
            auto q = rtest::quadAt(-6, -4, 6, 4, Color4B(uint8_t(40 + i * 5), uint8_t(255 - i * 6), 90, 255));
            // Eight columns and five rows at fractional positions put the edges between pixel
            // centres, where even a small difference in the CPU transform can change which pixels
            // are covered.
            Mat4 mv = Mat4::createTranslation(10.5f + float(i % 8) * 13.3f, 12.25f + float(i / 8) * 21.7f, 0) *
                      Mat4::createRotationZ(float(i) * 0.37f) * Mat4::createScale(1.f + float(i % 3) * 0.4f, 1.3f, 1);
            QuadCommand cmd;
            QuadOwner* o = nullptr;
            if (owned) {
                o = new QuadOwner();
                o->quad = q;
                mine.push_back(o);
            }
            cmd.initQuads(0, white, sprite, BlendFunc::ALPHA_PREMULTIPLIED, o ? &o->quad : &q, 1, mv, o);
            r->addCommand(cmd);
        }
        r->render();
        std::vector<unsigned char> px(size_t(testgl::kWidth) * testgl::kHeight * 4);
        glReadPixels(0, 0, testgl::kWidth, testgl::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // The owners are released after the draw, since their quads are read at render time.
        for (auto* o : mine) o->release();
        return px;
    };
    std::vector<unsigned char> owned = frame(true), copied = frame(false);
    EXPECT_TRUE(owned == copied);
    // Rejects a buffer of nothing but zero bytes, which would otherwise compare equal to another
    // such buffer.
    EXPECT_NE(std::count(owned.begin(), owned.end(), 0), long(owned.size()));
}

// A batch's buffers may have grown past the 65,536 vertices 16-bit indices reach (after a large triangles
// command); sprite quads appended after it must still go into a new draw, not wrap their indices.
TEST_F(RendererTest, OwnedQuadsStopAtTheBatchLimitAfterALargeCommand) {
    Renderer fresh;  // buffers not yet grown by other tests
    // All the vertices share one point off screen, so the triangle shows nothing. Only their
    // number matters: it fills much of the first batch although just three indices are used.
    std::vector<eng::V3F_C4B_T2F> big(40001, eng::V3F_C4B_T2F{eng::Vec3(-50, -50, 0), RED, {}});
    const unsigned short tri[3] = {0, 1, 2};
    QuadCommand cmd;
    cmd.initTriangles(0, white, sprite, BlendFunc::DISABLE, big.data(), int(big.size()), tri, 3, Mat4::IDENTITY);
    fresh.addCommand(cmd);
    // 6,383 quads fill the first draw to 65,533 vertices; quad 9,000 is in the second, the one on screen.
    std::vector<QuadOwner*> owners;
    for (int i = 0; i < 16384; ++i) {
        auto* o = new QuadOwner();
        // The red quads lie off screen too, so the green one alone decides the pixel check. It has
        // to be in the second draw, because indices that wrapped there would pick vertices from
        // the wrong place.
        o->quad = i == 9000 ? rtest::quadAt(40, 40, 60, 60, GREEN) : rtest::quadAt(-30, -30, -20, -20, RED);
        owners.push_back(o);
        // The command object is reused for each quad, which works because addCommand keeps its own
        // record of it.
        cmd.initQuads(0, white, sprite, BlendFunc::DISABLE, &o->quad, 1, Mat4::createTranslation(0.5f, 0, 0), o);
        fresh.addCommand(cmd);
    }
    fresh.render();
    // The first draw has 65,536 - 40,001 = 25,535 vertices left, room for 6,383 whole quads; one
    // more would need 65,537. The other 10,001 quads go into the second draw.
    EXPECT_EQ(fresh.getDrawCalls(), 2u);
    EXPECT_EQ(fresh.getDrawnVertices(), 40001u + 16384u * 4);
    EXPECT_EQ(px(50, 50), GREEN);
    for (auto* o : owners) o->release();
}

TEST_F(RendererTest, DifferentUniformsBreakTheBatch) {
    // The texture is not sampled, so the pixel is just the vertex colour times the gain.
    const char* fs = "varying vec4 v_color; uniform float u_gain; void main() { gl_FragColor = v_color * u_gain; }";
    auto* p = eng::Program::create(eng::shaders::positionTextureColorNoMvpVert, fs);
    ASSERT_NE(p, nullptr);
    auto* a = eng::ProgramState::create(p);
    auto* b = eng::ProgramState::create(p);
    auto* c = eng::ProgramState::create(p);
    a->setUniformFloat("u_gain", 1.f);
    b->setUniformFloat("u_gain", 1.f);
    c->setUniformFloat("u_gain", 0.5f);
    quad(0, 0, 20, 20, RED, 0, nullptr, a, BlendFunc::DISABLE);
    quad(20, 0, 40, 20, RED, 0, nullptr, b, BlendFunc::DISABLE);
    quad(40, 0, 60, 20, RED, 0, nullptr, c, BlendFunc::DISABLE);
    r->render();
    // States a and b are separate objects with equal values and share a draw; c has another gain
    // and starts a new one.
    EXPECT_EQ(r->getDrawCalls(), 2u);
    EXPECT_EQ(px(10, 10), RED);
    EXPECT_EQ(px(30, 10), RED);
    EXPECT_TRUE(rtest::near(px(50, 10), Color4B(128, 0, 0, 128))) << rtest::str(px(50, 10));  // blend off: alpha too
}

TEST_F(RendererTest, OwnedQuadIsReadAtRenderTimeAndRetainedWhileQueued) {
    auto* owner = new QuadOwner();
    owner->quad = rtest::quadAt(0, 0, 10, 10, RED);
    QuadCommand cmd;
    cmd.initQuads(0, white, sprite, BlendFunc::DISABLE, &owner->quad, 1, Mat4::createTranslation(10, 10, 0), owner);
    r->addCommand(cmd);
    // Changing the command after it was added must not affect the queued one: the two draws land
    // at x 10..20 and 60..70.
    cmd.modelView = Mat4::createTranslation(60, 10, 0);
    r->addCommand(cmd);
    // One reference is the test's and each of the two queued commands holds one.
    EXPECT_EQ(owner->getReferenceCount(), 3u);
    // Changed after queuing: both draws show the latest colour.
    for (auto* v : {&owner->quad.tl, &owner->quad.bl, &owner->quad.tr, &owner->quad.br}) v->colors = GREEN;
    r->render();
    EXPECT_EQ(px(15, 15), GREEN);
    EXPECT_EQ(px(65, 15), GREEN);
    // Rendering gives back both queue references, so the release below is the last one.
    EXPECT_EQ(owner->getReferenceCount(), 1u);
    owner->release();
}

// Commands in a row with one texture and program state share one reference to each; the references last
// until the list is drawn or dropped, and every frame's list takes its own.
TEST_F(RendererTest, TexturesAndStatesStayAliveUntilDrawnOrDropped) {
    // Runs the whole scenario twice, since drawing the list and dropping it must both give back
    // the same references.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "drawn");
        eng::Texture2D* a = rtest::whiteTexture();
        eng::Texture2D* b = rtest::whiteTexture();
        eng::ProgramState* state = eng::ProgramState::create(sprite->getProgram());  // autoreleased
        // The state is autoreleased, so its count is compared with this starting value and not
        // with a fixed number.
        const unsigned stateRefs = state->getReferenceCount();
        // The texture sequence is a, a, b, a, which makes three runs. The state sequence is state
        // three times and then sprite, so the new state is held just once.
        auto queue = [&] {
            quad(0, 0, 10, 10, RED, 0, a, state);
            quad(10, 0, 20, 10, RED, 0, a, state);
            quad(20, 0, 30, 10, GREEN, 0, b, state);
            quad(30, 0, 40, 10, BLUE, 0, a, sprite);
        };
        auto renderOrDrop = [&] {
            // After clearQueues the following render() has nothing to draw, so the cleared
            // background must still be there.
            if (drop) r->clearQueues();
            r->render();
            EXPECT_EQ(px(5, 5), drop ? BLACK : RED);
            EXPECT_EQ(px(15, 5), drop ? BLACK : RED);
            EXPECT_EQ(px(25, 5), drop ? BLACK : GREEN);
            EXPECT_EQ(px(35, 5), drop ? BLACK : BLUE);
            EXPECT_EQ(r->queuedCommandCount(), 0u);
        };
        // Repeating the frame catches a reference left over from the previous list as well as one
        // that a later list failed to take.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            r->clear();
            queue();
            // The first two commands share one reference; b comes between, so the last command
            // takes another: 1 + 1 + 1 = 3.
            EXPECT_EQ(a->getReferenceCount(), 3u);  // the test's, the first run's and the last command's
            EXPECT_EQ(b->getReferenceCount(), 2u);
            EXPECT_EQ(state->getReferenceCount(), stateRefs + 1);
            renderOrDrop();
            EXPECT_EQ(a->getReferenceCount(), 1u);
            EXPECT_EQ(b->getReferenceCount(), 1u);
            EXPECT_EQ(state->getReferenceCount(), stateRefs);
        }
        // Given up by their maker while queued: the queue alone keeps the textures until it is done.
        r->clear();
        queue();
        // From here on the test must not touch a or b: rendering or dropping the queue gives up
        // the last references, so the counts can't be checked again.
        a->release();
        b->release();
        renderOrDrop();
        r->clear();
    }
}

TEST_F(RendererTest, TrianglesAreDrawnAndBadIndicesSkipped) {
    // A right triangle with its slanted side along x + y = 120: (20, 20) sums to 40 and is inside,
    // (100, 100) sums to 200 and is outside.
    eng::V3F_C4B_T2F v[3] = {{eng::Vec3(10, 10, 0), BLUE, {}}, {eng::Vec3(110, 10, 0), BLUE, {}},
                             {eng::Vec3(10, 110, 0), BLUE, {}}};
    const unsigned short idx[6] = {0, 1, 2, 0, 1, 9};
    QuadCommand cmd;
    // Passes an index count of 3, so the second triangle in idx isn't used yet.
    cmd.initTriangles(0, white, sprite, BlendFunc::DISABLE, v, 3, idx, 3, Mat4::IDENTITY);
    r->addCommand(cmd);
    r->render();
    EXPECT_EQ(px(20, 20), BLUE);
    EXPECT_EQ(px(100, 100), BLACK);
    r->clear();
    cmd.indexCount = 6;  // a triangle naming vertex 9 must not read past the three
    r->addCommand(cmd);
    r->render();
    // The valid first triangle must still be drawn when another one in the same command is
    // skipped.
    EXPECT_EQ(px(20, 20), BLUE);
}

TEST_F(RendererTest, CustomCommandSeesEverythingBeforeItAndTheScissorOfAnEarlierOne) {
    quad(0, 0, 20, 20, RED);
    Color4B seenByCustom;
    bool scissorOn = false;
    GLint box[4] = {};
    Mat4 seenMV;
    // GL state set in a custom command stays in force for what follows, so this command clips the
    // green quad until unset runs.
    eng::CustomCommand setScissor;
    setScissor.init(0, Mat4::IDENTITY, [](const Mat4&) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(40, 40, 20, 20);
    });
    eng::CustomCommand probe;
    // The probe is queued twice and overwrites the same locals, so the checks after render() see
    // its second run. The comparison with the matrix stack inside it happens in both runs.
    probe.init(0, Mat4::createTranslation(3, 4, 0), [&](const Mat4& mv) {
        seenByCustom = testgl::readPixel(10, 10);
        scissorOn = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, box);
        seenMV = eng::MatrixStack::getInstance()->get(eng::MatrixStackType::MODELVIEW);
        EXPECT_EQ(mv, seenMV);
    });
    eng::CustomCommand unset;
    unset.init(0, Mat4::IDENTITY, [](const Mat4&) { glDisable(GL_SCISSOR_TEST); });
    r->addCommand(probe);  // before the scissor: nothing set yet
    r->addCommand(setScissor);
    // The quad covers 30..70 and the box 40..60, so (45, 45) is drawn while (35, 35) lies in the
    // quad but is clipped.
    quad(30, 30, 70, 70, GREEN);  // clipped to the box
    r->addCommand(probe);
    // Without this the scissor would stay on after the frame and clip later drawing.
    r->addCommand(unset);
    r->render();

    EXPECT_EQ(seenByCustom, RED) << "the quad before the custom command reached GL first";
    EXPECT_TRUE(scissorOn);
    EXPECT_EQ(box[0], 40);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(seenMV, Mat4::createTranslation(3, 4, 0));
    EXPECT_EQ(px(45, 45), GREEN);
    EXPECT_EQ(px(35, 35), BLACK);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // The model-view loaded for a custom command must be taken off the stack again once it has
    // run.
    EXPECT_TRUE(eng::MatrixStack::getInstance()->get(eng::MatrixStackType::MODELVIEW).isIdentity());
}

TEST_F(RendererTest, RenderMidQueueIssuesWhatIsQueuedSoFar) {
    // With z 5 this quad would cover the blue one at z 0 if both were sorted in one list.
    quad(0, 0, 20, 20, RED, 5);
    r->render();
    EXPECT_EQ(px(10, 10), RED);
    EXPECT_EQ(r->queuedCommandCount(), 0u);
    // What follows is ordered on its own: z from before the flush no longer applies.
    quad(0, 0, 20, 20, BLUE, 0);
    r->render();
    EXPECT_EQ(px(10, 10), BLUE);
    // The count covers both render() calls, since nothing reset it in between.
    EXPECT_EQ(r->getDrawCalls(), 2u);

    // From inside a custom command (a masked pass inside a visit): what was queued by then is drawn.
    eng::CustomCommand inner;
    // The callback runs while the outer render() is working through its list, so the nested call
    // must draw the new green quad without disturbing what the outer one has left.
    inner.init(0, Mat4::IDENTITY, [this](const Mat4&) {
        quad(40, 0, 60, 20, GREEN);
        r->render();
        EXPECT_EQ(px(50, 10), GREEN);
    });
    r->addCommand(inner);
    // Queued behind the custom command, so it must survive the nested render() and be drawn
    // afterwards.
    quad(80, 0, 100, 20, RED);
    r->render();
    EXPECT_EQ(px(90, 10), RED);
    EXPECT_EQ(r->queuedCommandCount(), 0u);
}

TEST_F(RendererTest, QueueIsReusedAcrossFramesWithARenderMidFrame) {
    auto* owner = new QuadOwner();
    owner->quad = rtest::quadAt(100, 100, 120, 120, BLUE);
    // Four frames alternate a long list with a short one, so entries or sort bands left from a
    // long frame would show in the short frame after it.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        r->clear();
        r->resetStats();
        const bool even = frame % 2 == 0;
        // Even frames queue many commands and a quad of their own at (5, 60); odd frames must not show it.
        if (even)
            for (int i = 0; i < 300; ++i) quad(float(i % 40), 50, float(i % 40) + 1, 51, GREEN);
        if (even) quad(0, 55, 10, 65, GREEN);
        quad(0, 0, 20, 20, RED, 1, nullptr, nullptr, BlendFunc::DISABLE);  // after everything of z 0
        // Queued after the red quad but with a lower z, so red ends on top at (10, 10).
        quad(0, 0, 20, 20, GREEN, 0, nullptr, nullptr, BlendFunc::DISABLE);
        QuadCommand owned;
        // The same owner is queued in every frame; its count must be back at 1 each time.
        owned.initQuads(0, white, sprite, BlendFunc::DISABLE, &owner->quad, 1, Mat4::IDENTITY, owner);
        r->addCommand(owned);
        Color4B seenInside;
        eng::CustomCommand mid;
        mid.init(0, Mat4::IDENTITY, [&](const Mat4&) {
            quad(40, 0, 60, 20, BLUE);
            r->render();  // draws only what was queued since the outer render began
            seenInside = px(50, 10);
        });
        r->addCommand(mid);
        r->render();
        // z only on odd frames: a band left over from the even frame would reorder these.
        quad(70, 0, 90, 20, WHITE, 0, nullptr, nullptr, BlendFunc::DISABLE);
        // On even frames both are at z 0 and blue, queued last, wins; on odd frames blue at -1 is
        // drawn first and white covers it.
        quad(70, 0, 90, 20, BLUE, even ? 0 : -1, nullptr, nullptr, BlendFunc::DISABLE);
        r->render();

        EXPECT_EQ(seenInside, BLUE);
        EXPECT_EQ(px(10, 10), RED);
        EXPECT_EQ(px(110, 110), BLUE);
        EXPECT_EQ(px(5, 60), even ? GREEN : BLACK);
        EXPECT_EQ(px(80, 10), even ? BLUE : WHITE);
        EXPECT_EQ(r->queuedCommandCount(), 0u);
        EXPECT_EQ(owner->getReferenceCount(), 1u);
        // [even: the many greens] | green + owned | nested blue | red (z 1) | the pair at 80 in one.
        EXPECT_EQ(r->getDrawCalls(), even ? 5u : 4u);
    }
    owner->release();
}

TEST_F(RendererTest, GroupRendersAtItsZWithBeginAndEndAroundIt) {
    // The callbacks and custom commands append to this as they run, so it records the order of
    // execution and not the order of queuing.
    std::vector<std::string> order;
    int id = r->beginGroup(1, [&] { order.push_back("begin"); }, [&] { order.push_back("end"); });
    EXPECT_GT(id, 0);
    // Its z of 0 only orders it inside the group. The group as a whole sits at z 1, so this quad
    // covers the blue one, which is queued later but at z 0 outside the group.
    quad(40, 40, 80, 80, RED, 0, nullptr, nullptr, BlendFunc::DISABLE);
    eng::CustomCommand mark;
    mark.init(0, Mat4::IDENTITY, [&](const Mat4&) { order.push_back("inside"); });
    r->addCommand(mark);
    r->popGroup();
    quad(40, 40, 80, 80, BLUE, 0, nullptr, nullptr, BlendFunc::DISABLE);  // z 0: before the group
    eng::CustomCommand after;
    after.init(2, Mat4::IDENTITY, [&](const Mat4&) { order.push_back("after"); });
    r->addCommand(after);
    r->render();
    EXPECT_EQ(px(60, 60), RED);
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "inside", "end", "after"}));
}

TEST_F(RendererTest, GroupPassIntoARenderTarget) {
    auto* rt = eng::RenderTarget::create(32, 16, true);
    ASSERT_NE(rt, nullptr);
    EXPECT_TRUE(rt->hasDepthStencil());
    auto* ms = eng::MatrixStack::getInstance();
    // Both callbacks run during render(), around the group's own commands, so the target and its
    // projection apply to those alone. The end callback undoes the begin callback: each push needs
    // its pop and begin() its end().
    r->beginGroup(
        0,
        [&] {
            rt->begin();
            eng::RenderTarget::clear(eng::Color4F(0, 0, 0, 0));
            ms->push(eng::MatrixStackType::PROJECTION);
            // One unit becomes one pixel of the 32 x 16 target; the screen's projection would put
            // the quad elsewhere.
            ms->load(eng::MatrixStackType::PROJECTION, Mat4::createOrthographicOffCenter(0, 32, 0, 16, -1, 1));
        },
        [&] {
            ms->pop(eng::MatrixStackType::PROJECTION);
            rt->end();
        });
    quad(0, 8, 32, 16, GREEN, 0, nullptr, nullptr, BlendFunc::DISABLE);  // the top half of the target
    r->popGroup();
    quad(0, 0, 10, 10, RED);  // the screen, after the pass
    r->render();

    EXPECT_EQ(px(5, 5), RED);
    // The point is inside the green rectangle and outside the red one, so it would be green had
    // the pass drawn to the screen.
    EXPECT_EQ(px(20, 12), BLACK) << "the pass drew into the target, not the screen";
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], testgl::kWidth) << "viewport restored";

    eng::Image* upright = rt->newImage(true);
    eng::Image* stored = rt->newImage(false);
    ASSERT_TRUE(upright && stored);
    // Rows are packed with four bytes a pixel: in this image of width 32, (4, 14) starts at byte
    // (14 * 32 + 4) * 4 = 1808.
    auto at = [](eng::Image* img, int x, int y) {
        const unsigned char* p = img->getData() + (size_t(y) * img->getWidth() + x) * 4;
        return Color4B(p[0], p[1], p[2], p[3]);
    };
    // Row 1 from the top is y = 14 in the target, inside the green band 8..16; the stored image
    // has that row at index 14 instead.
    EXPECT_EQ(at(upright, 4, 1), GREEN) << "upright: the top row first";
    EXPECT_EQ(at(upright, 4, 14), Color4B(0, 0, 0, 0));
    EXPECT_EQ(at(stored, 4, 1), Color4B(0, 0, 0, 0)) << "as stored: the bottom row first";
    EXPECT_EQ(at(stored, 4, 14), GREEN);
}

TEST_F(RendererTest, RenderWithAGroupOpenKeepsCollectingIntoIt) {
    int begins = 0;
    // No end callback is given, so it is optional.
    r->beginGroup(0, [&] { ++begins; });
    quad(0, 0, 20, 20, RED);
    // Draws what the open group holds so far but does not close it, so the next quad still goes
    // into the same group.
    r->render();
    EXPECT_EQ(px(10, 10), RED);
    quad(30, 0, 50, 20, GREEN);  // still in the open group
    r->popGroup();
    r->render();
    EXPECT_EQ(px(40, 10), GREEN);
    // The begin callback runs once per render() that draws the group, here twice for a single
    // beginGroup.
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(r->queuedCommandCount(), 0u);
}

TEST_F(RendererTest, BadCommandsAreDroppedWithALogLine) {
    eng::LogCapture::setEchoToStderr(false);
    eng::LogCapture::clear();
    auto q = rtest::quadAt(0, 0, 1, 1, RED);
    QuadCommand noState;
    // The command has no program state, so there is nothing to draw it with.
    noState.initQuads(0, white, nullptr, BlendFunc::DISABLE, &q, 1, Mat4::IDENTITY);
    r->addCommand(noState);
    eng::GroupCommand unknown;
    // No group with this id was opened in the test, so the command refers to a queue that doesn't
    // exist.
    unknown.queueId = 99;
    r->addCommand(unknown);
    // There is no open group to close; this too must be logged and otherwise ignored.
    r->popGroup();
    EXPECT_EQ(r->queuedCommandCount(), 0u);
    // At least one line for each of the three mistakes.
    EXPECT_GE(eng::LogCapture::count("Renderer", "engine"), 3u);
    eng::LogCapture::setEchoToStderr(true);
}

TEST_F(RendererTest, ScreenReadBackIsUpright) {
    quad(0, 100, 128, 128, GREEN);  // a band along the top
    r->render();
    eng::Image* shot = eng::readViewportToImage();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->getWidth(), testgl::kWidth);
    EXPECT_EQ(shot->getHeight(), testgl::kHeight);
    // Pixel 5 of the first row, which is the top of the screen at y = 127 and lies in the green
    // band.
    const unsigned char* top = shot->getData() + 5 * 4;
    // The same column in the last row, the bottom of the screen.
    const unsigned char* bottom = shot->getData() + (size_t(testgl::kHeight - 1) * testgl::kWidth + 5) * 4;
    EXPECT_EQ(Color4B(top[0], top[1], top[2], top[3]), GREEN);
    EXPECT_EQ(Color4B(bottom[0], bottom[1], bottom[2], bottom[3]), BLACK);

    // GL counts rows from the bottom, so y = 90 is the rectangle's lower edge, but the image
    // begins with its top row, y = 109.
    eng::Image* part = eng::readFramebufferToImage(0, 90, 4, 20);  // rows 90..109: green only above 100
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getData()[1], 255) << "first row is the rectangle's top";
    // Green byte of the first pixel in row 19: 19 rows of 4 pixels at 4 bytes, plus 1, is 305.
    // That row is y = 90, below the band.
    EXPECT_EQ(part->getData()[(19 * 4) * 4 + 1], 0);
    eng::LogCapture::setEchoToStderr(false);
    // A rectangle of zero width gives null and not an empty image; the echo is off around the call
    // because it is expected to fail.
    EXPECT_EQ(eng::readFramebufferToImage(0, 0, 0, 5), nullptr);
    eng::LogCapture::setEchoToStderr(true);
}

}  // namespace
