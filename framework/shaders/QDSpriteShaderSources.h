// Fragment sources of the sprite effect programs (GLSL ES 1.00, paired with the engine's no-MVP vertex source).
#pragma once

extern const char* const qdshader_sprite_gray_frag;
extern const char* const qdshader_sprite_hue_frag;
extern const char* const qdshader_sprite_saturation_frag;
extern const char* const qdshader_sprite_luminosity_frag;
extern const char* const qdshader_sprite_color_frag;
extern const char* const qdshader_sprite_screen_frag;
extern const char* const qdshader_sprite_multiply_frag;
extern const char* const qdshader_sprite_overlay_frag;
extern const char* const qdshader_sprite_color_hsl_frag;
extern const char* const qdshader_sprite_blur_frag;
extern const char* const qdshader_sprite_blur_quick_frag;
extern const char* const qdshader_sprite_mosaic_frag;
