# Finds the JDK's JNI headers and libjvm (Debian's openjdk-17 unless JAVA_HOME says otherwise).
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64/include/jni.h)
  # Another JDK on the machine would otherwise be picked up half-way (headers missing).
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
# The headers only: the host that starts the JVM links libjvm itself.
get_property(_cradle_jni_added GLOBAL PROPERTY CRADLE_JNI_INCLUDES_ADDED)
if(TARGET eng_base AND NOT _cradle_jni_added)
  target_include_directories(eng_base PUBLIC ${JNI_INCLUDE_DIRS})
  set_property(GLOBAL PROPERTY CRADLE_JNI_INCLUDES_ADDED ON)
endif()
