// GLSL ES 1.00 sources of the built-in programs.
#include "engine/render/Shaders.h"

namespace eng {
namespace shaders {

// Supplies the GLSL text for the built-in vertex and fragment stages. A vertex source moves the
// position by one matrix and hands on the colour, plus the texture coordinate in textured
// programs, through varyings that a fragment source reads under the same names. A pair links only
// if those varyings agree in name and type, so v_color and v_texCoord have to change on both sides
// together. Under GL_ES the vertex stages give each varying a precision, while the fragment stages
// set a default for float.
const char* const positionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
#ifdef GL_ES
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_color;
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// No model matrix is applied here, so a quad still in node space would be drawn as if its node sat
// at the origin.
const char* const positionTextureColorNoMvpVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
#ifdef GL_ES
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_color;
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = u_PMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const positionTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

// The tint is applied before the weighting, so it changes only brightness: a white texel tinted
// (1, 0, 0) comes out as grey 0.299. The weights add up to 1, so white stays white.
const char* const positionTextureColorGrayFrag = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    vec4 c = v_color * texture2D(u_texture, v_texCoord);
    float gray = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(gray, gray, gray, c.a);
}
)";

// A GL_ALPHA texture samples as (0, 0, 0, a); multiplying the whole texel, as the plain fragment
// source does, would turn the glyphs black.
const char* const positionTextureA8ColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_texCoord).a);
}
)";

const char* const positionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
#ifdef GL_ES
varying lowp vec4 v_color;
#else
varying vec4 v_color;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
}
)";

const char* const positionColorNoMvpVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
#ifdef GL_ES
varying lowp vec4 v_color;
#else
varying vec4 v_color;
#endif
void main() {
    gl_Position = u_PMatrix * a_position;
    v_color = a_color;
}
)";

const char* const positionColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// The colour is one value for the whole draw instead of a vertex attribute. gl_PointSize takes
// effect only when points are drawn.
const char* const positionUColorVert = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_color;
uniform float u_pointSize;
#ifdef GL_ES
varying lowp vec4 v_color;
#else
varying vec4 v_color;
#endif
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_color = u_color;
}
)";

const char* const positionUColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

}  // namespace shaders
}  // namespace eng
