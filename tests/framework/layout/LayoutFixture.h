// Fixture for the layout tests: the widget fixture with the placeholder pack behind the sandbox, so tests
// read the sample layouts and write broken ones of their own.
#pragma once

#include <string>

#include "tests/framework/widgets/WidgetsFixture.h"

namespace eng {
class Node;
}  // namespace eng
class QDLayerJson;

namespace ltest {

// A newer-export file whose root layer (200 x 200) holds the given children (a JSON array's items); extra
// goes into "Content"."Content" beside "ObjectData" (an "Animation", an "AnimationList").
std::string layoutText(const std::string& children, const std::string& extra = "");

class LayoutTest : public wtest::WidgetsTest {
protected:
    void SetUp() override;
    void releaseCaches() override;

    // Writes the text into the sandbox under name and builds it.
    QDLayerJson* buildText(const std::string& name, const std::string& text);
    // Log lines of the framework's tag holding fragment.
    static size_t qdLines(const std::string& fragment);
};

}  // namespace ltest
