// A cache of the GL state the engine sets often (program, textures, blend, vertex attributes), and the GL thread.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace eng {
namespace gl {

enum VertexAttribFlag : uint32_t {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX = VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR |
                                       VERTEX_ATTRIB_FLAG_TEX_COORD,
};

// Fixed attribute locations every program binds.
enum VertexAttrib : GLuint { VERTEX_ATTRIB_POSITION = 0, VERTEX_ATTRIB_COLOR = 1, VERTEX_ATTRIB_TEX_COORD = 2 };

constexpr int MAX_TEXTURE_UNITS = 16;

void useProgram(GLuint program);
// Binds on unit 0 (the form sprites use), or on the given unit; leaves unit 0 active afterwards.
void bindTexture2D(GLuint name);
void bindTexture2D(int unit, GLuint name);
// (GL_ONE, GL_ZERO) disables blending; anything else enables it with that function.
void blendFunc(GLenum src, GLenum dst);
// Enables attributes 0..2 whose bits are set and disables the others.
void enableVertexAttribs(uint32_t flags);
// Forget everything cached (after raw GL calls that changed it, or a new context).
void invalidateState();
// Delete and forget any cached binding of that name.
void deleteProgram(GLuint program);
void deleteTexture(GLuint name);

// The GL thread is the one that first made a context current; before that no thread is.
void setGLThread();
bool hasGLThread();
bool isGLThread();

}  // namespace gl
}  // namespace eng
