// Sources of the built-in programs; the game builds effects from the no-MVP vertex source.
#pragma once

namespace eng {
namespace shaders {

// Position, colour and texture coordinates transformed by u_MVPMatrix.
extern const char* const positionTextureColorVert;
// The same with vertices already in world space: u_PMatrix only (the sprite default).
extern const char* const positionTextureColorNoMvpVert;
extern const char* const positionTextureColorFrag;
// Luminance 0.299 / 0.587 / 0.114 of texture * colour, alpha kept.
extern const char* const positionTextureColorGrayFrag;
// A8 glyph textures: colour with alpha times the texture's alpha.
extern const char* const positionTextureA8ColorFrag;
// Position and colour (u_MVPMatrix).
extern const char* const positionColorVert;
// The same with vertices already in world space: u_PMatrix only (the colour and gradient layer and draw node
// default, so their commands batch whatever their model-views).
extern const char* const positionColorNoMvpVert;
extern const char* const positionColorFrag;
// Position only with uniforms u_color and u_pointSize (u_MVPMatrix).
extern const char* const positionUColorVert;
extern const char* const positionUColorFrag;

}  // namespace shaders

// Names of the built-in programs in the program cache.
namespace programs {
constexpr const char* POS_TEX_COLOR = "pos_tex_color";
constexpr const char* POS_TEX_COLOR_NOMVP = "pos_tex_color_nomvp";
constexpr const char* POS_COLOR = "pos_color";
constexpr const char* POS_COLOR_NOMVP = "pos_color_nomvp";
constexpr const char* POS_UCOLOR = "pos_ucolor";
constexpr const char* POS_TEX_COLOR_GRAY = "pos_tex_color_gray";
constexpr const char* POS_TEX_A8_COLOR = "pos_tex_a8_color";
}  // namespace programs

}  // namespace eng
