// The JNI helper: the JavaVM the host sets, per-thread environments, method look-up and text conversion.
#include "engine/platform/Jni.h"

#include <atomic>
#include <cstring>

#include "engine/base/Codec.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {

// Gives native code a JNIEnv for whichever thread it runs on, looks up static Java methods, and
// converts text between UTF-8 and Java's UTF-16. setJavaVM must come first, since getEnv returns
// null without a VM. A failed look-up or string call clears the pending Java exception before
// returning, because most JNI calls may not be made while one is pending.
std::atomic<JavaVM*> g_vm{nullptr};

// Detaches a thread that getEnv attached, when the thread ends.
struct AttachGuard {
    // Set only for a thread getEnv attached itself, so threads that Java or other code attached
    // are never detached here.
    JavaVM* vm = nullptr;
    ~AttachGuard() {
        if (vm && vm == g_vm.load()) vm->DetachCurrentThread();
    }
};
thread_local AttachGuard t_attach;

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

void Jni::setJavaVM(JavaVM* vm) { g_vm.store(vm); }

JavaVM* Jni::getJavaVM() { return g_vm.load(); }

JNIEnv* Jni::getEnv() {
    JavaVM* vm = g_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) {
        ENG_LOG("Jni::getEnv: GetEnv failed (%d)", int(rc));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        ENG_LOG("Jni::getEnv: cannot attach the thread");
        return nullptr;
    }
    t_attach.vm = vm;
    return env;
}

bool Jni::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                              const char* signature) {
    // Reset first, so a failed look-up leaves no values from an earlier one. On success classID is
    // a local reference that stays with the caller; only the failure path below deletes it.
    info = JniMethodInfo();
    if (!className || !methodName || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) {
        ENG_LOG("Jni::getStaticMethodInfo: no Java VM for %s.%s", className, methodName);
        return false;
    }
    jclass cls = env->FindClass(className);
    if (!cls) {
        clearException(env);
        ENG_LOG("Jni::getStaticMethodInfo: class %s not found", className);
        return false;
    }
    jmethodID mid = env->GetStaticMethodID(cls, methodName, signature);
    if (!mid) {
        clearException(env);
        env->DeleteLocalRef(cls);
        ENG_LOG("Jni::getStaticMethodInfo: method %s.%s%s not found", className, methodName, signature);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = mid;
    return true;
}

std::u16string Jni::utf8ToUtf16(const char* s, size_t n) {
    std::u16string out;
    out.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0, min = 0;
        // The lead byte gives the length and the smallest code point allowed for it. C0, C1 and F5
        // upwards match no branch and keep len at 0, which marks them as bad. E2 82 AC starts with
        // 2, then gives 0x82, then 0x20AC.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        // Tested before any following byte is read, so a sequence cut off at the end never reads
        // past n; E2 82 at the end gives two replacements.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects values written with more bytes than needed (E0 80 80 gives 0, below 0x800),
        // values past the Unicode limit, and surrogates, which UTF-8 may not encode.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // One replacement per bad lead byte; the scan goes on at the next byte.
            out += kReplacement;
            ++i;
            continue;
        }
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
        // and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += size_t(len);
    }
    return out;
}

std::string Jni::utf16ToUtf8(const char16_t* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        // Joins a high and a low surrogate into one code point: 0xD83D 0xDE00 becomes 0x1F600. A
        // surrogate without its partner becomes the replacement character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

jstring Jni::newString(JNIEnv* env, const char* utf8) {
    if (!env) return nullptr;
    if (!utf8) utf8 = "";
    // Converted here because NewStringUTF expects modified UTF-8, which encodes characters above
    // U+FFFF differently. strlen stops at the first zero byte, while the std::string overload
    // keeps zero bytes inside the text.
    std::u16string u = utf8ToUtf16(utf8, std::strlen(utf8));
    static_assert(sizeof(jchar) == sizeof(char16_t), "jchar is UTF-16");
    jstring s = env->NewString(reinterpret_cast<const jchar*>(u.data()), jsize(u.size()));
    if (!s) clearException(env);
    return s;
}

jstring Jni::newString(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    std::u16string u = utf8ToUtf16(utf8.data(), utf8.size());
    jstring s = env->NewString(reinterpret_cast<const jchar*>(u.data()), jsize(u.size()));
    if (!s) clearException(env);
    return s;
}

std::string Jni::toString(JNIEnv* env, jstring text) {
    if (!env || !text) return std::string();
    jsize n = env->GetStringLength(text);
    if (n <= 0) return std::string();
    std::u16string u(size_t(n), u'\0');
    // Copies into our own buffer, so there is nothing to release afterwards.
    env->GetStringRegion(text, 0, n, reinterpret_cast<jchar*>(&u[0]));
    if (clearException(env)) return std::string();
    return utf16ToUtf8(u.data(), u.size());
}

void Jni::deleteLocalRef(JNIEnv* env, jobject ref) {
    if (env && ref) env->DeleteLocalRef(ref);
}

bool Jni::clearException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return false;
    env->ExceptionClear();
    ENG_LOG("Jni: a Java exception was cleared");
    return true;
}

}  // namespace eng
