// The in-process JVM of the desktop host: start-up with the host Java class, its settings, news delivery.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cradle {
namespace jvm {

// The folder of the compiled host Java class (the build's classes folder).
std::string defaultClassPath();

// Starts the JVM once per process (JNI_CreateJavaVM) with classPath, loads "qd/utils/QDUtils", binds its
// native cppcallback with RegisterNatives and hands the VM to eng::Jni. A second call only applies the
// settings. False with a log line when the VM or the class cannot be had.
bool start(const std::string& classPath = defaultClassPath(),
           const std::vector<std::pair<std::string, std::string>>& settings = {});
bool isRunning();

// "--java KEY=VALUE": KEY is a name (store, device, temp, data, language, adsize, ...) or an action number.
bool parseSetting(const std::string& keyValue, std::pair<std::string, std::string>& out);
// Into the Java class's table; a null-like empty key is refused.
bool setSetting(const std::string& key, const std::string& value);
std::string getSetting(const std::string& key);
// Every setting back to the Java class's defaults.
void resetSettings();

// News or an answer from the Java side through the native callback (the play script's
// "java RESULT ACTION TEXT"). Call on the GL thread.
bool deliverNews(int result, int action, const std::string& text);

// The requests the Java class has recorded, in order.
struct Request {
    std::string call;  // "void", "callback" or "retstring"
    int action = 0;
    int value = 0;
    std::string text;
};
std::vector<Request> requests();
void clearRequests();

}  // namespace jvm
}  // namespace cradle
