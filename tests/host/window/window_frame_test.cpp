// The cradle program in a window against the same run headless: the saved last frame and the X window's
// own pixels show the headless picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Image.h"
#include "tests/host/window/XServer.h"
#include "tests/support/base/TempDir.h"

namespace {

constexpr int kW = 1363, kH = 768;  // the design size: window pixels are design points

// Starts cradle with the run's common options plus extra; standard output and error go to log.
pid_t spawnCradle(const std::vector<std::string>& extra, const std::string& data, const std::string& log) {
    std::vector<std::string> args = {
        CRADLE_EXE,       "--quiet", "--seed", "1", "--size", std::to_string(kW) + "x" + std::to_string(kH),
        "--test-pattern", "--data",  data};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Exit code, or -1 after killing it when it runs past the limit (or dies of a signal).
int waitExit(pid_t pid, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
};

bool loadPng(const std::string& path, Picture& out) {
    eng::Image img;
    if (!img.initWithImageFile(path, false) || !img.hasAlpha()) return false;
    out.width = img.getWidth();
    out.height = img.getHeight();
    out.rgb.clear();
    const unsigned char* p = img.getData();
    for (size_t i = 0; i < size_t(out.width) * out.height; ++i)
        out.rgb.insert(out.rgb.end(), p + i * 4, p + i * 4 + 3);
    return true;
}

// Empty when both are the same size and differ by at most tolerance in every channel.
std::string difference(const Picture& a, const Picture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    long count = 0;
    int worst = 0;
    size_t first = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        if (d > tolerance) {
            if (!count) first = i / 3;
            ++count;
        }
        worst = std::max(worst, d);
    }
    if (!count) return "";
    return std::to_string(count) + " channels differ (worst by " + std::to_string(worst) + "), first at (" +
           std::to_string(first % a.width) + ", " + std::to_string(first / a.width) + ")";
}

std::string readLog(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string s;
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

class WindowFrameTest : public ::testing::Test {
protected:
    // One headless run for every test: 30 frames of the pattern.
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir();
        pid_t pid = spawnCradle({"--headless", "--frames", "30", "--shots", s_dir->file("headless")},
                                s_dir->file("data"), s_dir->file("headless.log"));
        s_headlessCode = waitExit(pid, 120);
        s_headlessLoaded = loadPng(s_dir->file("headless/last.png"), s_headless);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(s_headlessCode, 0) << readLog(s_dir->file("headless.log"));
        ASSERT_TRUE(s_headlessLoaded) << "no headless frame";
    }

    bool needWindow() { return xtest::displayUnavailableReason().empty(); }

    testsupport::TempDir dir;
    static testsupport::TempDir* s_dir;
    static int s_headlessCode;
    static bool s_headlessLoaded;
    static Picture s_headless;
};

testsupport::TempDir* WindowFrameTest::s_dir = nullptr;
int WindowFrameTest::s_headlessCode = -1;
bool WindowFrameTest::s_headlessLoaded = false;
Picture WindowFrameTest::s_headless;

// Guards the comparisons below against two equally empty frames: the pattern's colours where they belong.
TEST_F(WindowFrameTest, HeadlessFrameShowsThePattern) {
    struct Sample {
        const char* what;
        int x, y;  // pixels, top-left origin
        int r, g, b;
    } samples[] = {
        {"background", 5, 5, 30, 40, 90},
        {"red", 100, 100, 220, 40, 30},
        {"white half over red", 380, 300, 238, 148, 143},
        {"white half over background", 500, 450, 143, 148, 173},
        {"magenta rectangle", 160, 628, 230, 51, 230},
        {"cyan triangle", 950, 541, 25, 230, 230},
        {"rotated orange", 1140, 378, 250, 150, 20},
        {"gradient start", 562, 170, 255, 255, 0},
        {"gradient end", 1257, 170, 0, 200, 80},
    };
    ASSERT_EQ(s_headless.width, kW);
    ASSERT_EQ(s_headless.height, kH);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        const unsigned char* p = &s_headless.rgb[(size_t(s.y) * kW + s.x) * 3];
        // Rounding of blends and of the gradient's ends.
        const int tol = 3;
        EXPECT_NEAR(p[0], s.r, tol);
        EXPECT_NEAR(p[1], s.g, tol);
        EXPECT_NEAR(p[2], s.b, tol);
    }
}

TEST_F(WindowFrameTest, WindowRunSavesTheHeadlessPicture) {
    if (!needWindow()) GTEST_SKIP() << xtest::displayUnavailableReason();
    pid_t pid = spawnCradle({"--frames", "30", "--shots", dir.file("window")}, dir.file("data"),
                            dir.file("window.log"));
    int code = waitExit(pid, 120);
    std::string log = readLog(dir.file("window.log"));
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("no DISPLAY"), std::string::npos) << log;
    Picture window;
    ASSERT_TRUE(loadPng(dir.file("window/last.png"), window)) << log;
    // The same rasteriser draws both: no tolerance.
    EXPECT_EQ(difference(window, s_headless, 0), "");
}

// The X server's copy of the window, while it runs, then a close request: the saved frame is the same.
TEST_F(WindowFrameTest, XWindowShowsTheHeadlessPictureAndACloseEndsTheRun) {
    if (!needWindow()) GTEST_SKIP() << xtest::displayUnavailableReason();
    pid_t pid = spawnCradle({"--fixed-step", "--shots", dir.file("window")}, dir.file("data"),
                            dir.file("window.log"));
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    unsigned long window = 0;
    Picture shown;
    std::string diff = "no window seen", why;
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (!window) window = xtest::findWindowOfProcess(pid);
        if (window) {
            // The first frames may be still to come: wait for the picture to settle on the headless one.
            if (xtest::captureWindowRGB(window, shown.width, shown.height, shown.rgb, why))
                diff = difference(shown, s_headless, 0);
            else
                diff = why;
            if (diff.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(exited) << "cradle ended early: " << readLog(dir.file("window.log"));
    EXPECT_EQ(diff, "");

    // SDL turns SIGTERM into a quit request, as closing the window does.
    kill(pid, SIGTERM);
    int code = waitExit(pid, 60);
    std::string log = readLog(dir.file("window.log"));
    ASSERT_EQ(code, 0) << log;
    Picture saved;
    ASSERT_TRUE(loadPng(dir.file("window/last.png"), saved)) << log;
    EXPECT_EQ(difference(saved, s_headless, 0), "");
}

}  // namespace
