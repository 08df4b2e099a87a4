// Under AddressSanitizer, the leak check runs once every test has run, while the program's threads (the
// GL driver's, the window's, the decoders') are all still alive and settled. Left to the exit, the check
// stops the world while library destructors are taking those threads down, and its tracer can fault on a
// thread half gone: a crash of the checker, not a leak. A leak found here still ends the program with an
// error, as at the exit; the check at the exit is then skipped.
#if defined(__SANITIZE_ADDRESS__)
#define CRADLE_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRADLE_LEAK_CHECK_AT_END 1
#endif
#endif

#ifdef CRADLE_LEAK_CHECK_AT_END
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

// Environments are torn down in the reverse order of their adding: this one, added first, goes last.
[[maybe_unused]] ::testing::Environment* const s_leakCheck =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace
#endif
