// The current-context record shared by every GL context implementation.
#include "engine/render/GLContext.h"

#include <atomic>

#include "engine/render/GLStateCache.h"

namespace eng {

namespace {
std::atomic<GLContext*> g_current{nullptr};
}

GLContext::~GLContext() {
    GLContext* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

GLContext* GLContext::current() { return g_current.load(); }

void GLContext::noteCurrent() {
    if (g_current.exchange(this) != this) gl::invalidateState();
    gl::setGLThread();
}

}  // namespace eng
