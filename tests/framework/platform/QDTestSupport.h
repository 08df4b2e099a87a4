// Test support for QDUtils: the JVM started once per program, and a fixture with a clean bridge and sandbox.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/jvm/JvmHost.h"
#include "tests/support/EngineTest.h"
#include "tests/support/base/TempDir.h"

namespace qdtest {

// A WAV file of silence, seconds long.
std::string silentWav(double seconds);

// Engine reset, file sandbox, settings and audio emptied, QDUtils back to launch, the Java class's
// requests and settings cleared (its data folder is the sandbox's).
class QDUtilsTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The requests recorded by the Java class since SetUp (or the last clear).
    std::vector<cradle::jvm::Request> requests() const { return cradle::jvm::requests(); }
    // The last recorded request; fails the test when there is none.
    cradle::jvm::Request lastRequest() const;
    void clearRequests() { cradle::jvm::clearRequests(); }
    // News from the Java side, on this (the GL) thread.
    void news(int result, int action, const std::string& text = "") {
        ASSERT_TRUE(cradle::jvm::deliverNews(result, action, text));
    }

    testsupport::FileSandbox sandbox;
};

}  // namespace qdtest
