// The JNI helper: the JavaVM the host sets, per-thread environments, method look-up and text conversion.
#pragma once

#include <jni.h>

#include <string>

namespace eng {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // a local reference; the caller deletes it
    jmethodID methodID = nullptr;
};

class Jni {
public:
    // Set by the host once the JVM runs (null when it goes).
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's environment, attaching the thread when needed (detached again when the thread
    // ends); null without a JVM.
    static JNIEnv* getEnv();

    // Looks the static method up; false (with the pending exception cleared and a log line) when the class
    // or the method is missing.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // UTF-8 to a new Java string (a local reference). Null is taken as ""; bytes that are not valid UTF-8
    // become U+FFFD, so the VM never sees bad modified UTF-8.
    static jstring newString(JNIEnv* env, const char* utf8);
    static jstring newString(JNIEnv* env, const std::string& utf8);
    // A Java string to UTF-8; null gives "", a lone surrogate U+FFFD.
    static std::string toString(JNIEnv* env, jstring text);

    static void deleteLocalRef(JNIEnv* env, jobject ref);
    // Clears a pending exception; true when there was one (it is logged).
    static bool clearException(JNIEnv* env);

    // The conversions without a VM, for tests: UTF-8 to UTF-16 with replacement, and back.
    static std::u16string utf8ToUtf16(const char* utf8, size_t length);
    static std::string utf16ToUtf8(const char16_t* text, size_t length);
};

}  // namespace eng
