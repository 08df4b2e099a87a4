// Small helpers shared by the widget kinds.
#include "framework/widgets/QDWidgetsSupport.h"

#include "engine/render/Image.h"
#include "framework/node/QDBase.h"
#include "framework/shaders/QDSpriteShader.h"

namespace qdwidgets {

// Switches premultiplication off around a load and restores the saved setting on destruction, so
// nested guards unwind correctly; also installs the gray program.
PremultiplyOff::PremultiplyOff(bool active) : _active(active) {
    if (!_active) return;
    _previous = eng::Image::getPremultiplyOnDecode();
    eng::Image::setPremultiplyOnDecode(false);
}

PremultiplyOff::~PremultiplyOff() {
    if (_active) eng::Image::setPremultiplyOnDecode(_previous);
}

void installGrayProgram() {
    // The comma expression registers the provider while the static is initialised, hence once.
    static bool installed = (QDBase::setGrayProgramProvider(&QDSpriteShaderGray::getShader), true);
    (void)installed;
}

}  // namespace qdwidgets
