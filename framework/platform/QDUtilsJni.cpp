// The native callback the Java class "qd/utils/QDUtils" declares: answers and news from the Java side.
#include "framework/platform/QDUtilsJni.h"

#include <string>

#include "engine/platform/Jni.h"
#include "engine/render/GLStateCache.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"

extern "C" JNIEXPORT void JNICALL Java_qd_utils_QDUtils_cppcallback(JNIEnv* env, jclass, jint result, jstring text,
                                                                    jint action) {
    // The callback takes no lock: anything but the GL thread is refused.
    if (eng::gl::hasGLThread() && !eng::gl::isGLThread()) {
        QD_LOG("%s: %s %d", "cppcallback", "not on the GL thread, dropped action", int(action));
        return;
    }
    try {
        std::string copy = eng::Jni::toString(env, text);
        QDUtils::onJavaCallback(int(result), copy.c_str(), int(action));
    } catch (...) {
        // Nothing may unwind into the VM.
        QD_LOG("%s: %s %d", "cppcallback", "failed on action", int(action));
    }
}
