// The file-read hook: a mutex-guarded function, so workers can read while the GL thread installs it.
#include "skeleton/FileReader.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace skel {

namespace {

std::mutex& readerMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<FileReader>& installedReader() {
    static std::shared_ptr<FileReader> reader;
    return reader;
}

bool readFromDisk(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[64 * 1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

void setFileReader(FileReader reader) {
    std::lock_guard<std::mutex> lock(readerMutex());
    installedReader() = reader ? std::make_shared<FileReader>(std::move(reader)) : nullptr;
}

bool readFile(const std::string& path, std::string& out) {
    std::shared_ptr<FileReader> reader;
    {
        std::lock_guard<std::mutex> lock(readerMutex());
        reader = installedReader();
    }
    // Called outside the lock: a reader may be slow (deciphering) and workers read in parallel.
    if (reader) return (*reader)(path, out);
    return readFromDisk(path, out);
}

}  // namespace skel
