// Draw calls counted with the texture bound at the time: the including program defines glDrawElements and
// glDrawArrays itself and passes each draw on to GL (or skips it while stubbed). Include in one source file
// of a program only. Consecutive draws with one texture are one texture run.
#pragma once

#include <GLES2/gl2.h>
#include <dlfcn.h>

namespace benchsupport {

struct DrawCounter {
    bool stub = false;
    unsigned draws = 0;
    unsigned runs = 0;
    GLint lastTexture = -1;
    void reset() {
        draws = 0;
        runs = 0;
        lastTexture = -1;
    }
};
inline DrawCounter g_counter;

// The counts since the last reset as the benchmark's counters.
template <class State>
void reportDraws(State& state) {
    state.counters["draw_calls"] = g_counter.draws;
    state.counters["texture_runs"] = g_counter.runs;
}

inline void countDraw() {
    using GetIntegervFn = void (*)(GLenum, GLint*);
    static auto get = reinterpret_cast<GetIntegervFn>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    GLint tex = 0;
    get(GL_TEXTURE_BINDING_2D, &tex);
    ++g_counter.draws;
    if (tex != g_counter.lastTexture) ++g_counter.runs;
    g_counter.lastTexture = tex;
}

}  // namespace benchsupport

extern "C" {
GL_APICALL void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    using Fn = void (*)(GLenum, GLsizei, GLenum, const void*);
    static auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawElements"));
    benchsupport::countDraw();
    if (!benchsupport::g_counter.stub) real(mode, count, type, indices);
}
GL_APICALL void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using Fn = void (*)(GLenum, GLint, GLsizei);
    static auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawArrays"));
    benchsupport::countDraw();
    if (!benchsupport::g_counter.stub) real(mode, first, count);
}
}
