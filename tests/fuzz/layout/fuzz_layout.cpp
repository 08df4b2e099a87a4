// Feeds arbitrary bytes to the layout scans of both exports and to the timeline reader; whatever is read must
// clone, trim and measure without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Ref.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDActionTimeline.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "skeleton/Json.h"

// Parses the input as JSON once and hands the same tree to two readers: the resource scan, which
// takes the root, and the timeline reader, which takes the nested content node. A timeline that
// comes back is cloned, and the clone is trimmed while the source is measured. Broken invariants
// abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = [] {
        eng::LogCapture::setEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    skel::Json* root = skel::Json::create(reinterpret_cast<const char*>(bytes), size);
    if (!root) {
        eng::LogCapture::clear();
        return 0;
    }
    {
        // Closes before the tree is disposed, so pooled objects go while the JSON still exists.
        eng::AutoreleasePool pool;
        PreloadJsonResourceInfo info;
        QDLayerJsonPreload::parseLayoutJson(root, "fuzz/layout.json", &info);
        const skel::Json* outer = skel::Json::getItem(root, "Content");
        // Without an outer node the timeline reader is given null.
        const skel::Json* content = outer ? skel::Json::getItem(outer, "Content") : nullptr;
        if (QDActionTimeline* t = QDActionTimeline::createActionTimeline(content)) {
            if (t->getDurationFrames() < 1) std::abort();
            QDActionTimeline* c = t->clone();
            if (c->getTimelines().size() != t->getTimelines().size()) std::abort();
            for (const eng::FrameRange& r : t->getRanges()) {
                (void)t->getAnimationDuration(r.name.c_str());
                // Trims the clone, so the range list being walked stays whole.
                c->removeOtherAnimationTimeline(r.name.c_str(), true);
            }
            // Written as a negated comparison so that NaN aborts too.
            if (!(t->getAnimationDuration("") >= 0)) std::abort();
        }
    }
    skel::Json::dispose(root);
    eng::LogCapture::clear();
    return 0;
}
