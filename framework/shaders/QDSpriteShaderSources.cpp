// Fragment sources of the sprite effect programs; t = sprite texel, m = mask texel, v = vertex colour.
#include "framework/shaders/QDSpriteShaderSources.h"

// Fragment shaders have no default float precision on GL ES, so every source states one.
#define QD_FRAG_HEAD(precision)          \
    "#ifdef GL_ES\n"                     \
    "precision " precision " float;\n"   \
    "#endif\n"                           \
    "varying vec4 v_color;\n"            \
    "varying vec2 v_texCoord;\n"         \
    "uniform sampler2D u_texture;\n"

// The second texture, read by the programs below at the same v_texCoord as the sprite. The mask
// must therefore be laid out like the sprite's whole texture: a sprite showing part of an atlas
// reads the mask at atlas coordinates. The closing newline matters, because adjacent literals are
// joined and the next declaration would otherwise continue on this line.
#define QD_MASK "uniform sampler2D u_mask;\n"

// The standard RGB <-> HSL conversion, all components in 0..1.
#define QD_HSL_FUNCS                                                            \
    "vec3 qd_rgb2hsl(vec3 c) {\n"                                               \
    "    float mx = max(max(c.r, c.g), c.b);\n"                                 \
    "    float mn = min(min(c.r, c.g), c.b);\n"                                 \
    "    float l = (mx + mn) * 0.5;\n"                                          \
    "    float h = 0.0;\n"                                                      \
    "    float s = 0.0;\n"                                                      \
    "    float d = mx - mn;\n"                                                  \
    "    if (d > 0.00001) {\n"                                                  \
    "        s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);\n"              \
    "        if (mx == c.r) h = (c.g - c.b) / d + (c.g < c.b ? 6.0 : 0.0);\n"   \
    "        else if (mx == c.g) h = (c.b - c.r) / d + 2.0;\n"                  \
    "        else h = (c.r - c.g) / d + 4.0;\n"                                 \
    "        h = h / 6.0;\n"                                                    \
    "    }\n"                                                                   \
    "    return vec3(h, s, l);\n"                                               \
    "}\n"                                                                       \
    "float qd_hue2rgb(float p, float q, float t) {\n"                           \
    "    if (t < 0.0) t += 1.0;\n"                                              \
    "    if (t > 1.0) t -= 1.0;\n"                                              \
    "    if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;\n"                   \
    "    if (t < 0.5) return q;\n"                                              \
    "    if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;\n"     \
    "    return p;\n"                                                           \
    "}\n"                                                                       \
    "vec3 qd_hsl2rgb(vec3 hsl) {\n"                                             \
    "    float s = clamp(hsl.y, 0.0, 1.0);\n"                                   \
    "    float l = clamp(hsl.z, 0.0, 1.0);\n"                                   \
    "    if (s <= 0.0) return vec3(l);\n"                                       \
    "    float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;\n"                  \
    "    float p = 2.0 * l - q;\n"                                              \
    "    return vec3(qd_hue2rgb(p, q, hsl.x + 1.0 / 3.0), qd_hue2rgb(p, q, hsl.x),\n" \
    "                qd_hue2rgb(p, q, hsl.x - 1.0 / 3.0));\n"                   \
    "}\n"

// hue, saturation, color and luminosity: the output HSL takes each component from t or m.
#define QD_HSL_MIX(H, S, L)                                                     \
    QD_FRAG_HEAD("mediump") QD_MASK QD_HSL_FUNCS                                \
    "void main() {\n"                                                           \
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"                          \
    "    vec4 m = texture2D(u_mask, v_texCoord);\n"                             \
    "    if (m.a == 0.0 || t.a == 0.0) {\n"                                     \
    "        gl_FragColor = v_color * t;\n"                                     \
    "        return;\n"                                                         \
    "    }\n"                                                                   \
    "    vec3 th = qd_rgb2hsl(t.rgb);\n"                                        \
    "    vec3 mh = qd_rgb2hsl(m.rgb);\n"                                        \
    "    vec3 rgb = qd_hsl2rgb(vec3(" H ".x, " S ".y, " L ".z));\n"             \
    "    gl_FragColor = v_color * vec4(rgb, t.a);\n"                            \
    "}\n"

// The vertex colour is applied before the weighting, so a tint changes the brightness but leaves
// no colour behind. The weights add up to 1, which keeps white at 1 and black at 0; pure red under
// a white vertex colour becomes 0.299 in all three channels. Alpha is passed through with the
// vertex alpha applied.
const char* const qdshader_sprite_gray_frag = QD_FRAG_HEAD("mediump")
    "void main() {\n"
    "    vec4 c = v_color * texture2D(u_texture, v_texCoord);\n"
    "    float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
    "    gl_FragColor = vec4(g, g, g, c.a);\n"
    "}\n";

// Hue from the mask, saturation and lightness from the sprite. A red texel (hue 0, saturation 1,
// lightness 0.5) under a blue mask texel (hue 4/6) comes out blue at the same lightness. A gray
// mask texel has hue 0, so it turns coloured texels red, while gray sprite texels have saturation
// 0 and stay as they are.
const char* const qdshader_sprite_hue_frag = QD_HSL_MIX("mh", "th", "th");
// Saturation from the mask, the rest from the sprite. A gray mask texel removes the colour: pure
// red becomes (0.5, 0.5, 0.5), its HSL lightness, not the weighted 0.299 of the gray program. A
// gray sprite texel has hue 0, so a saturated mask tints it red whatever the mask's own hue.
const char* const qdshader_sprite_saturation_frag = QD_HSL_MIX("th", "mh", "th");
const char* const qdshader_sprite_color_frag = QD_HSL_MIX("mh", "mh", "th");
// The counterpart of color: lightness from the mask, hue and saturation from the sprite. Pure red
// under a mask of gray 0.25 becomes (0.5, 0, 0); a white mask gives white and a black one black.
// As in the other three mixes, a texel with zero alpha in either texture skips the conversion and
// shows the plain sprite.
const char* const qdshader_sprite_luminosity_frag = QD_HSL_MIX("th", "th", "mh");

// The program named "screen" holds the product.
const char* const qdshader_sprite_screen_frag = QD_FRAG_HEAD("lowp") QD_MASK
    "void main() {\n"
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"
    "    vec4 m = texture2D(u_mask, v_texCoord);\n"
    "    gl_FragColor = v_color * t * m;\n"
    "}\n";

// The program named "multiply" holds the screen formula.
const char* const qdshader_sprite_multiply_frag = QD_FRAG_HEAD("lowp") QD_MASK
    "void main() {\n"
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"
    "    vec4 m = texture2D(u_mask, v_texCoord);\n"
    "    vec3 c = vec3(1.0) - (vec3(1.0) - t.rgb) * (vec3(1.0) - m.rgb);\n"
    "    gl_FragColor = v_color * vec4(c, t.a);\n"
    "}\n";

// The sprite's channel, not the mask's, picks the branch: dark values are multiplied, light ones
// screened. With m = 0.8, t = 0.25 gives 0.4 and t = 0.75 gives 0.9. At t = 0.5 both branches
// equal m, so there is no jump, and a mask of 0.5 leaves the sprite unchanged. The mask's alpha
// has no part in it; the output keeps the sprite's.
const char* const qdshader_sprite_overlay_frag = QD_FRAG_HEAD("lowp") QD_MASK
    "float qd_overlay(float t, float m) {\n"
    "    return t < 0.5 ? 2.0 * t * m : 1.0 - 2.0 * (1.0 - t) * (1.0 - m);\n"
    "}\n"
    "void main() {\n"
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"
    "    vec4 m = texture2D(u_mask, v_texCoord);\n"
    "    vec3 c = vec3(qd_overlay(t.r, m.r), qd_overlay(t.g, m.g), qd_overlay(t.b, m.b));\n"
    "    gl_FragColor = v_color * vec4(c, t.a);\n"
    "}\n";

// Recolours with one uniform colour: its hue replaces the texel's, while saturation and lightness
// are products of both, times their scales. Products of values up to 1 can only darken, so l_scale
// is there to lift the result: pure red with a pure blue c_mask has lightness 0.5 * 0.5 = 0.25 and
// gives (0, 0, 0.5), and l_scale 2 brings it back to (0, 0, 1). Larger results are clamped in
// qd_hsl2rgb. c_mask must be in 0..1, as setMaskColor stores it.
const char* const qdshader_sprite_color_hsl_frag = QD_FRAG_HEAD("mediump") QD_MASK QD_HSL_FUNCS
    "uniform float s_scale;\n"
    "uniform float l_scale;\n"
    "uniform vec3 c_mask;\n"
    "void main() {\n"
    "    vec4 t = texture2D(u_texture, v_texCoord);\n"
    "    vec3 th = qd_rgb2hsl(t.rgb);\n"
    "    vec3 ch = qd_rgb2hsl(c_mask);\n"
    "    vec3 rgb = qd_hsl2rgb(vec3(ch.x, ch.y * th.y * s_scale, th.z * ch.z * l_scale));\n"
    "    gl_FragColor = v_color * vec4(rgb, t.a);\n"
    "}\n";

// Loops have constant bounds (GLSL ES 1.00); the uniforms end them early.
const char* const qdshader_sprite_blur_frag = QD_FRAG_HEAD("mediump")
    "uniform vec2 resolution;\n"
    "uniform float blurRadius;\n"
    "uniform float sampleNum;\n"
    "uniform float sampleStep;\n"
    "void main() {\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float total = 0.0;\n"
    "    float stepSize = max(sampleStep, 0.0001);\n"
    "    for (int i = 0; i < 128; ++i) {\n"
    "        float x = -blurRadius + stepSize * float(i + 1);\n"
    "        if (x >= blurRadius) break;\n"
    "        for (int j = 0; j < 128; ++j) {\n"
    "            float y = -blurRadius + stepSize * float(j + 1);\n"
    "            if (y >= blurRadius) break;\n"
    "            float w = (blurRadius - abs(x)) * (blurRadius - abs(y));\n"
    "            sum += texture2D(u_texture, v_texCoord + vec2(x, y) * resolution) * w;\n"
    "            total += w;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = (total > 0.0 ? sum / total : texture2D(u_texture, v_texCoord)) * v_color;\n"
    "}\n";

// A fixed 5 by 5 blur with 25 texture reads per fragment, without the radius and step uniforms of
// the blur above. The weights 1, 2, 3, 2, 1 add up to 9, so the products total 81, and 81 * 25 / 9
// = 225 is the final divisor; changing a weight means changing that number too, or the brightness
// shifts. The centre counts 25 / 225, about 0.11. Offsets are multiplied by resolution, so it must
// be the texture-coordinate step of one unit, whereas the mosaic program divides by its own. The
// arrays are filled one by one because GLSL ES 1.00 has no array initialisers.
const char* const qdshader_sprite_blur_quick_frag = QD_FRAG_HEAD("mediump")
    "uniform vec2 resolution;\n"
    "void main() {\n"
    "    float o[5];\n"
    "    o[0] = -3.333333; o[1] = -1.666667; o[2] = 0.0; o[3] = 1.666666; o[4] = 3.333333;\n"
    "    float a[5];\n"
    "    a[0] = 1.0; a[1] = 2.0; a[2] = 3.0; a[3] = 2.0; a[4] = 1.0;\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int i = 0; i < 5; ++i) {\n"
    "        for (int j = 0; j < 5; ++j) {\n"
    "            float w = a[i] * a[j] * 25.0 / 9.0;\n"
    "            sum += texture2D(u_texture, v_texCoord + vec2(o[i], o[j]) * resolution) * w;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = sum / 225.0 * v_color;\n"
    "}\n";

// The average of the cell's block of texels; no vertex colour.
const char* const qdshader_sprite_mosaic_frag = QD_FRAG_HEAD("mediump")
    "uniform vec2 resolution;\n"
    "uniform float mosaic;\n"
    "void main() {\n"
    "    vec2 o = mod(gl_FragCoord.xy, mosaic);\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float n = 0.0;\n"
    "    for (int x = 0; x < 64; ++x) {\n"
    "        if (float(x) >= mosaic) break;\n"
    "        for (int y = 0; y < 64; ++y) {\n"
    "            if (float(y) >= mosaic) break;\n"
    "            sum += texture2D(u_texture, v_texCoord - (o + vec2(float(x), float(y))) / resolution);\n"
    "            n += 1.0;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = n > 0.0 ? sum / n : texture2D(u_texture, v_texCoord);\n"
    "}\n";
