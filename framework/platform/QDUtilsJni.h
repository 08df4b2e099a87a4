// The native callback the Java class "qd/utils/QDUtils" declares: answers and news from the Java side.
#pragma once

#include <jni.h>

extern "C" {
// static native void cppcallback(int result, String text, int action). Runs on the GL thread only.
JNIEXPORT void JNICALL Java_qd_utils_QDUtils_cppcallback(JNIEnv* env, jclass cls, jint result, jstring text,
                                                         jint action);
}
