// Fixture for the layout tests.
#include "tests/framework/layout/LayoutFixture.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/skeleton/QDSkeletonDataCache.h"

namespace ltest {

std::string layoutText(const std::string& children, const std::string& extra) {
    return R"({"Content":{"Content":{)" + (extra.empty() ? std::string() : extra + ",") +
           R"("ObjectData":{"ctype":"LayerObjectData","Name":"root","Size":{"X":200,"Y":200},"Children":[)" +
           children + "]}}}}";
}

void LayoutTest::SetUp() {
    WidgetsTest::SetUp();
    if (HasFatalFailure()) return;
    // The pack before the sandbox root: sample names come from the pack, other names from the sandbox.
    eng::FileUtils::getInstance()->addSearchPath(std::string(CRADLE_ASSET_DIR) + "/", true);
}

void LayoutTest::releaseCaches() {
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    WidgetsTest::releaseCaches();
}

QDLayerJson* LayoutTest::buildText(const std::string& name, const std::string& text) {
    EXPECT_TRUE(writeAsset(name, text));
    return QDLayerJson::create(name.c_str());
}

size_t LayoutTest::qdLines(const std::string& fragment) {
    return eng::LogCapture::count(fragment, "QDUtils");
}

}  // namespace ltest
