// Fixture for the framework's skeleton tests.
#include "tests/framework/skeleton/SkeletonFixture.h"

#include <fstream>
#include <sstream>

#include "engine/platform/Log.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/node/SkeletonGlue.h"

namespace skeltest {

// Gives each skeleton test empty skeleton caches and the sample files, copied from the pack into
// the sandbox, and makes toy nodes from them. The base set-up runs first, and releaseCaches
// empties the skeleton stores before handing on to the base.
void SkeletonTest::SetUp() {
    WidgetsTest::SetUp();
    // A fatal assertion only leaves the function it fails in, so the base's failure has to be
    // checked here.
    if (HasFatalFailure()) return;
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    eng::clearSlotAttachmentTexture();
    eng::installSkeletonGlue();
    for (const char* base : {kToy, kFirstLine})
        for (const char* ext : {".json", ".atlas", ".png"}) copyFromPack(std::string(base) + ext);
    eng::LogCapture::clear();
}

void SkeletonTest::releaseCaches() {
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    eng::clearSlotAttachmentTexture();
    WidgetsTest::releaseCaches();
}

void SkeletonTest::copyFromPack(const std::string& name) {
    std::ifstream in(std::string(CRADLE_ASSET_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name << " is not in the pack";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ASSERT_TRUE(writeAsset(name, bytes.str())) << name;
}

QDSkeletonAnimation* SkeletonTest::toy() {
    QDSkeletonAnimation* node = QDSkeletonAnimation::createWithFile(kToy, 1);
    // This check is not fatal, so a null node still reaches the caller, which must test it before
    // use.
    EXPECT_TRUE(node) << "the toy skeleton did not load";
    return node;
}

}  // namespace skeltest
