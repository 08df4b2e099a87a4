// The in-process JVM of the desktop host: start-up with the host Java class, its settings, news delivery.
#include "host/jvm/JvmHost.h"

#include <jni.h>

#include "engine/platform/Jni.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtilsJni.h"

#ifndef CRADLE_JAVA_CLASSPATH
// Hosts one Java VM inside the process and forwards calls to static methods of a single Java
// class. start() creates the VM, hands it to eng::Jni and registers the native callback. After
// that, the functions that talk to Java go through withClass(), which supplies the environment and
// the class and clears an exception left behind. g_vm is the shared state: while it is null they
// return false or an empty result without calling Java. Settings and recorded requests are kept on
// the Java side, with no copy here.
#define CRADLE_JAVA_CLASSPATH ""
#endif

namespace cradle {
namespace jvm {

namespace {

// FindClass wants slashes between the package parts, not dots.
const char* const kClass = "qd/utils/QDUtils";
// Filled by JNI_CreateJavaVM in start() and set back to null if that fails. Nothing here destroys
// the VM, so it stays for the rest of the process.
JavaVM* g_vm = nullptr;

// Runs fn with the environment and the class (a local reference, deleted after).
template <class Fn>
bool withClass(Fn fn) {
    JNIEnv* env = eng::Jni::getEnv();
    if (!env) return false;
    jclass cls = env->FindClass(kClass);
    if (!cls) {
        // A failed FindClass leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        eng::Jni::clearException(env);
        ENG_LOG("jvm: class %s not found", kClass);
        return false;
    }
    fn(env, cls);
    // An exception still pending from fn turns into a false return here, and clearing it keeps it
    // away from the next JNI call.
    bool failed = eng::Jni::clearException(env);
    env->DeleteLocalRef(cls);
    return !failed;
}

// Finds a static method by name and JNI signature; "(I)Ljava/lang/String;" takes an int and
// returns a String. A missing method gives null with the lookup's exception already cleared, so
// callers need only test the pointer.
jmethodID method(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    jmethodID m = env->GetStaticMethodID(cls, name, sig);
    if (!m) {
        eng::Jni::clearException(env);
        ENG_LOG("jvm: method %s%s not found", name, sig);
    }
    return m;
}

}  // namespace

std::string defaultClassPath() { return CRADLE_JAVA_CLASSPATH; }

bool start(const std::string& classPath, const std::vector<std::pair<std::string, std::string>>& settings) {
    if (!g_vm) {
        // One VM per process: JNI_CreateJavaVM cannot be called again, even after a failure.
        static bool tried = false;
        // Reached with tried set only when an earlier creation failed, since a VM that is up skips
        // this whole block.
        if (tried) return false;
        tried = true;
        std::string cp = "-Djava.class.path=" + classPath;
        // The option strings below point into this vector, so it must not change or go away before
        // JNI_CreateJavaVM returns. -Xrs cuts down the VM's own use of signals, which leaves
        // Ctrl+C to the host process.
        std::vector<std::string> opts = {cp, "-Xrs", "-Xmx128m", "-XX:+UseSerialGC", "-XX:-UsePerfData",
                                         "-XX:TieredStopAtLevel=1"};
        std::vector<JavaVMOption> options(opts.size());
        for (size_t i = 0; i < opts.size(); ++i) {
            options[i].optionString = const_cast<char*>(opts[i].c_str());
            options[i].extraInfo = nullptr;
        }
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = jint(options.size());
        args.options = options.data();
        // With JNI_FALSE an option the VM does not know makes the creation fail instead of being
        // skipped.
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        jint rc = JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args);
        if (rc != JNI_OK || !g_vm) {
            g_vm = nullptr;
            ENG_LOG("jvm: JNI_CreateJavaVM failed (%d)", int(rc));
            return false;
        }
        // Must come before withClass(), which gets its environment from eng::Jni.
        eng::Jni::setJavaVM(g_vm);
        // A VM made in-process does not look in the executable's symbols: bind the callback by hand.
        bool bound = false;
        withClass([&](JNIEnv* e, jclass cls) {
            // The signature has to match the Java declaration: an int, a String and an int,
            // returning void. bound starts as false, so a class that cannot be found also counts
            // as not bound.
            JNINativeMethod natives[] = {{const_cast<char*>("cppcallback"), const_cast<char*>("(ILjava/lang/String;I)V"),
                                          reinterpret_cast<void*>(&Java_qd_utils_QDUtils_cppcallback)}};
            bound = e->RegisterNatives(cls, natives, 1) == JNI_OK;
        });
        if (!bound) {
            ENG_LOG("jvm: cannot bind %s.cppcallback (class path %s)", kClass, classPath.c_str());
            return false;
        }
    }
    bool ok = true;
    // setSetting() stands left of && so that every setting is tried; with ok first, one failure
    // would skip all that follow.
    for (const auto& kv : settings) ok = setSetting(kv.first, kv.second) && ok;
    return ok;
}

bool isRunning() { return g_vm != nullptr; }

bool parseSetting(const std::string& keyValue, std::pair<std::string, std::string>& out) {
    // The split is at the first '=', so a value may hold more of them: "data=/a=b" gives "data"
    // and "/a=b". "store=" passes with an empty value, while "=x" is refused.
    size_t eq = keyValue.find('=');
    if (eq == std::string::npos || eq == 0) {
        ENG_LOG("jvm: setting \"%s\" is not KEY=VALUE", keyValue.c_str());
        return false;
    }
    out = {keyValue.substr(0, eq), keyValue.substr(eq + 1)};
    return true;
}

bool setSetting(const std::string& key, const std::string& value) {
    if (key.empty() || !g_vm) return false;
    return withClass([&](JNIEnv* env, jclass cls) {
        jmethodID m = method(env, cls, "setSetting", "(Ljava/lang/String;Ljava/lang/String;)V");
        if (!m) return;
        jstring k = eng::Jni::newString(env, key), v = eng::Jni::newString(env, value);
        env->CallStaticVoidMethod(cls, m, k, v);
        // Local references are deleted by hand because a native thread has no Java frame whose
        // return would free them.
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
    });
}

// An empty result can mean no VM, no class, no method or an empty value; the caller cannot tell
// these apart.
std::string getSetting(const std::string& key) {
    std::string out;
    if (!g_vm) return out;
    withClass([&](JNIEnv* env, jclass cls) {
        jmethodID m = method(env, cls, "getSetting", "(Ljava/lang/String;)Ljava/lang/String;");
        if (!m) return;
        jstring k = eng::Jni::newString(env, key);
        auto v = static_cast<jstring>(env->CallStaticObjectMethod(cls, m, k));
        out = eng::Jni::toString(env, v);
        env->DeleteLocalRef(k);
        if (v) env->DeleteLocalRef(v);
    });
    return out;
}

void resetSettings() {
    if (!g_vm) return;
    withClass([&](JNIEnv* env, jclass cls) {
        if (jmethodID m = method(env, cls, "resetSettings", "()V")) env->CallStaticVoidMethod(cls, m);
    });
}

bool deliverNews(int result, int action, const std::string& text) {
    if (!g_vm) return false;
    return withClass([&](JNIEnv* env, jclass cls) {
        jmethodID m = method(env, cls, "deliver", "(IILjava/lang/String;)V");
        if (!m) return;
        jstring t = eng::Jni::newString(env, text);
        env->CallStaticVoidMethod(cls, m, jint(result), jint(action), t);
        env->DeleteLocalRef(t);
    });
}

std::vector<Request> requests() {
    std::vector<Request> out;
    if (!g_vm) return out;
    withClass([&](JNIEnv* env, jclass cls) {
        jmethodID count = method(env, cls, "requestCount", "()I");
        jmethodID call = method(env, cls, "requestCall", "(I)Ljava/lang/String;");
        jmethodID action = method(env, cls, "requestAction", "(I)I");
        jmethodID value = method(env, cls, "requestValue", "(I)I");
        jmethodID text = method(env, cls, "requestText", "(I)Ljava/lang/String;");
        // All five methods or nothing: calling through a null method ID is not allowed in JNI.
        if (!count || !call || !action || !value || !text) return;
        // The count is read once and each request then takes four calls by index, so the Java list
        // must not shrink while the loop runs.
        jint n = env->CallStaticIntMethod(cls, count);
        for (jint i = 0; i < n; ++i) {
            Request r;
            auto c = static_cast<jstring>(env->CallStaticObjectMethod(cls, call, i));
            r.call = eng::Jni::toString(env, c);
            r.action = env->CallStaticIntMethod(cls, action, i);
            r.value = env->CallStaticIntMethod(cls, value, i);
            auto t = static_cast<jstring>(env->CallStaticObjectMethod(cls, text, i));
            r.text = eng::Jni::toString(env, t);
            // Freed in each turn, or the references would pile up with the length of the list. The
            // text is already copied into r.
            if (c) env->DeleteLocalRef(c);
            if (t) env->DeleteLocalRef(t);
            out.push_back(std::move(r));
        }
    });
    return out;
}

// requests() only reads, so taking the list and emptying it are two separate calls.
void clearRequests() {
    if (!g_vm) return;
    withClass([&](JNIEnv* env, jclass cls) {
        if (jmethodID m = method(env, cls, "clearRequests", "()V")) env->CallStaticVoidMethod(cls, m);
    });
}

}  // namespace jvm
}  // namespace cradle
