// One parse in a fresh process, for the first-parse figures of bench_json: "json_once READER FILE" reads the
// file, parses it once with READER ("cradle" or "rapidjson") and prints the parse time in nanoseconds and the
// peak heap the parse held (bytes above what was live before it), counted by wrapping the C allocator.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "skeleton/Json.h"

#ifdef HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

extern "C" {
// Times one parse and measures its peak heap by replacing the C allocation functions with wrappers
// around the glibc ones. The wrappers keep a running total of live bytes and its highest value;
// main loads the file first, sets the peak back to the current total, parses, and prints time,
// extra peak and a check value. The exit code is 0 on success, 1 for a failed parse, 2 for bad
// arguments or an unreadable file, and 3 when rapidjson is not built in.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Single-threaded program: plain counters.
size_t g_live = 0;
size_t g_peak = 0;

// Adds the usable size, not the requested one, because uncount can ask for the same number later.
// Null passes through uncounted.
void* counted(void* p) {
    if (p) {
        g_live += malloc_usable_size(p);
        if (g_live > g_peak) g_peak = g_live;
    }
    return p;
}

// Must run before the block is freed, while its size can still be asked.
void uncount(void* p) {
    if (p) g_live -= malloc_usable_size(p);
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
    return counted(__libc_malloc(n));
}
void* calloc(size_t n, size_t m) {
    return counted(__libc_calloc(n, m));
}
void free(void* p) {
    uncount(p);
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    // The old block is taken off first, since it may be gone after the call. Old and new blocks
    // are therefore never counted together, even if the data moves.
    uncount(p);
    void* q = __libc_realloc(p, n);
    // With n at 0 glibc frees the block and returns null, so only a failed request for a real size
    // counts the old block again.
    if (!q && p && n) {
        counted(p);  // the old block stays
        return nullptr;
    }
    return counted(q);
}
void* memalign(size_t a, size_t n) {
    return counted(__libc_memalign(a, n));
}
void* aligned_alloc(size_t a, size_t n) {
    return counted(__libc_memalign(a, n));
}
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = counted(p);
    return 0;
}
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: json_once cradle|rapidjson FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[2], "rb");
    if (!f) return 2;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    char* text = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (std::fread(text, 1, size_t(size), f) != size_t(size)) return 2;
    std::fclose(f);
    text[size] = '\0';

    const bool rapid = std::strcmp(argv[1], "rapidjson") == 0;
    // The file text is already allocated here, so it is not part of the reported peak.
    size_t before = g_live;
    g_peak = g_live;
    timespec t0{}, t1{};
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    long long check = 0;
    if (!rapid) {
        clock_gettime(CLOCK_MONOTONIC, &t0);
        skel::Json* root = skel::Json::create(text, size_t(size));
        // The clock stops before the tree is disposed, so freeing is not timed.
        clock_gettime(CLOCK_MONOTONIC, &t1);
        if (!root) return 1;
        check = root->size;
        skel::Json::dispose(root);
    } else {
#ifdef HAVE_RAPIDJSON
        clock_gettime(CLOCK_MONOTONIC, &t0);
        auto* doc = new rapidjson::Document;
        doc->Parse(text, size_t(size));
        clock_gettime(CLOCK_MONOTONIC, &t1);
        if (doc->HasParseError()) return 1;
        check = doc->MemberCount();
        delete doc;
#else
        return 3;
#endif
    }
    getrusage(RUSAGE_SELF, &r1);
    // Goes to stderr, which leaves the single line on stdout for the benchmark to parse.
    if (std::getenv("JSON_ONCE_RUSAGE")) {
        std::fprintf(
            stderr, "user %ld us, system %ld us, faults %ld\n",
            (r1.ru_utime.tv_sec - r0.ru_utime.tv_sec) * 1000000 + (r1.ru_utime.tv_usec - r0.ru_utime.tv_usec),
            (r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) * 1000000 + (r1.ru_stime.tv_usec - r0.ru_stime.tv_usec),
            r1.ru_minflt - r0.ru_minflt);
    }
    long long ns = (t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
    // runOnce reads these three numbers in this order and format, so both must change together.
    std::printf("%lld %zu %lld\n", ns, g_peak - before, check);
    std::free(text);
    return 0;
}
