// Feeds arbitrary bytes to the JSON reader, the atlas parser and the skeleton reader, then poses the result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/platform/Log.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Animation.h"
#include "skeleton/Atlas.h"
#include "skeleton/Json.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonJson.h"

namespace {

// Runs one input through three parsers in turn: as JSON, as atlas text and as a skeleton. The
// skeleton pass uses a small fixed atlas instead of the input's, so it doesn't depend on the input
// also being a valid atlas. A skeleton that loads is given its skins, animated for eight steps and
// measured. This loader stands in for textures, accepting each page without opening an image.
struct SizedLoader : skel::AtlasPageLoader {
    int token = 0;
    bool load(skel::AtlasPage& page, const std::string&) override {
        // Any non-null address will do as the page's texture handle; it points into the loader,
        // which outlives both atlases.
        page.rendererObject = &token;
        page.width = 256;
        page.height = 256;
        return true;
    }
    void unload(skel::AtlasPage&) override {}
};

// Every region any input may ask for resolves, so the reader goes past attachments.
const char kAtlas[] = "p.png\nsize: 64, 64\nr\n  xy: 0, 0\n  size: 8, 8\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (eng::LogCapture::setEchoToStderr(false), true);
    (void)quiet;
    eng::LogCapture::clear();  // the capture would otherwise grow with every run
    const char* text = reinterpret_cast<const char*>(bytes);

    if (skel::Json* json = skel::Json::create(text, size)) {
        skel::Json::getString(json, "name", "");
        skel::Json::getInt(json, "x", 0);
        skel::Json::dispose(json);
    }

    SizedLoader loader;
    if (skel::Atlas* atlas = skel::Atlas::createFromText(text, size, "dir", nullptr, &loader)) {
        for (skel::AtlasRegion* r : atlas->getRegions()) atlas->findRegion(r->name);
        skel::Atlas::dispose(atlas);
    }

    // The minus one leaves the literal's closing NUL out of the text.
    skel::Atlas* atlas = skel::Atlas::createFromText(kAtlas, sizeof kAtlas - 1, "", nullptr, &loader);
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    skel::SkeletonData* data = reader->readSkeletonData(text, size);
    if (data) {
        skel::Skeleton skeleton(*data);
        for (skel::Skin* skin : data->skins) skeleton.setSkin(skin);
        skel::AnimationStateData stateData(data);
        stateData.defaultMix = 0.1f;
        skel::AnimationState state(&stateData);
        // Uses at most four tracks, looping the even ones, and queues the next animation behind
        // each. With three animations, track 2 loops animation 2 and then queues animation 0; a
        // lone animation is followed by itself.
        for (size_t i = 0; i < data->animations.size() && i < 4; ++i) {
            state.setAnimation(int(i), data->animations[i], i % 2 == 0);
            state.addAnimation(int(i), data->animations[(i + 1) % data->animations.size()], false, 0);
        }
        for (int step = 0; step < 8; ++step) {
            // The fifth step runs time backwards, from about 0.52 to 0.32, to exercise a negative
            // delta.
            state.update(step == 4 ? -0.2f : 0.13f);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
        float x0, y0, x1, y1;
        skeleton.getBounds(x0, y0, x1, y1);
        skel::SkeletonBounds bounds;
        bounds.update(skeleton, true);
        bounds.containsPoint(0, 0);
        delete data;
    }
    // The reader goes first because it was built on the atlas.
    skel::SkeletonJson::dispose(reader);
    skel::Atlas::dispose(atlas);
    return 0;
}
