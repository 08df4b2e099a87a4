// Small node helpers the wash scene's source files share.
#pragma once

#include "activities/base/PBaseNodes.h"
#include "shell/helpers/XJUtils.h"

namespace p001 {

using pbase::cancelTouch;
using pbase::worldOf;

// A tool's step-complete star, when it has one.
inline void setStarVisible(eng::Node* tool, bool visible) {
    if (eng::Node* star = tool ? tool->getChildByTag(XJUtils::kStarTag) : nullptr) star->setVisible(visible);
}
inline void hideStar(eng::Node* tool) {
    setStarVisible(tool, false);
}
inline void showStar(eng::Node* tool) {
    setStarVisible(tool, true);
}

}  // namespace p001
