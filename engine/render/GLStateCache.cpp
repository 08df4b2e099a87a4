// The GL state cache: skips redundant program, texture, blend and attribute calls.
#include "engine/render/GLStateCache.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace eng {
namespace gl {

namespace {
// Remembers the last program, textures, blend function and attribute set sent to GL, and drops
// calls that would set them again. Each value has a valid flag, because no stored value can itself
// mean "unknown"; invalidateState clears the flags and the next call of each kind then reaches GL.
// This cached state has no lock, so it belongs to the thread that owns the context. The thread
// record below it is locked and may be asked from any thread.
GLuint s_program = 0;
bool s_programValid = false;
GLuint s_textures[MAX_TEXTURE_UNITS] = {};
bool s_texturesValid[MAX_TEXTURE_UNITS] = {};
GLenum s_blendSrc = 0, s_blendDst = 0;
bool s_blendValid = false;
uint32_t s_attribs = 0;
bool s_attribsValid = false;

std::mutex s_threadMutex;
std::thread::id s_glThread;
std::atomic<bool> s_hasGLThread{false};
}  // namespace

void useProgram(GLuint program) {
    if (s_programValid && program == s_program) return;
    s_program = program;
    s_programValid = true;
    glUseProgram(program);
}

void bindTexture2D(GLuint name) { bindTexture2D(0, name); }

void bindTexture2D(int unit, GLuint name) {
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS) return;
    if (s_texturesValid[unit] && s_textures[unit] == name) return;
    s_textures[unit] = name;
    s_texturesValid[unit] = true;
    // Unit 0 is taken to be active between calls, so binding there needs no switch. Raw GL code
    // that selects another unit must select 0 again, as invalidateState does not.
    if (unit != 0) glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, name);
    if (unit != 0) glActiveTexture(GL_TEXTURE0);
}

void blendFunc(GLenum src, GLenum dst) {
    if (s_blendValid && src == s_blendSrc && dst == s_blendDst) return;
    s_blendSrc = src;
    s_blendDst = dst;
    s_blendValid = true;
    // Source times one plus destination times zero is a plain overwrite, so blending can be off.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
}

void enableVertexAttribs(uint32_t flags) {
    for (GLuint i = 0; i < 3; ++i) {
        uint32_t bit = 1u << i;
        bool want = (flags & bit) != 0;
        bool had = (s_attribs & bit) != 0;
        // Going from flags 7 to 3 makes one call, disabling attribute 2; with the cache invalid
        // all three are set.
        if (!s_attribsValid || want != had) {
            if (want)
                glEnableVertexAttribArray(i);
            else
                glDisableVertexAttribArray(i);
        }
    }
    s_attribs = flags;
    s_attribsValid = true;
}

void invalidateState() {
    s_programValid = false;
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i) s_texturesValid[i] = false;
    s_blendValid = false;
    s_attribsValid = false;
}

void deleteProgram(GLuint program) {
    if (program == 0) return;
    // GL may hand the same name out again, and a stale match would then skip the needed
    // glUseProgram.
    if (s_program == program) s_programValid = false;
    glDeleteProgram(program);
}

void deleteTexture(GLuint name) {
    if (name == 0) return;
    // Checked on each unit, since one texture can be bound to several; GL may reuse the name for a
    // new texture.
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
        if (s_textures[i] == name) s_texturesValid[i] = false;
    glDeleteTextures(1, &name);
}

void setGLThread() {
    std::lock_guard<std::mutex> lock(s_threadMutex);
    // The first caller wins; later calls, from whatever thread, leave the record unchanged.
    if (s_hasGLThread.load()) return;
    s_glThread = std::this_thread::get_id();
    s_hasGLThread.store(true);
}

bool hasGLThread() { return s_hasGLThread.load(); }

bool isGLThread() {
    if (!s_hasGLThread.load()) return false;
    std::lock_guard<std::mutex> lock(s_threadMutex);
    return s_glThread == std::this_thread::get_id();
}

}  // namespace gl
}  // namespace eng
