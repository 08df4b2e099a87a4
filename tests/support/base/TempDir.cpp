// Temporary folders for tests.
#include "tests/support/base/TempDir.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/platform/FileUtils.h"

namespace testsupport {

namespace {

// Gives a test a folder of its own and, through the sandbox, makes the engine's file utilities
// work inside it. Removal takes two walks over the tree, the first restoring access to folders and
// the second deleting entries. The sandbox saves the old settings before changing them and
// restores them in its destructor body, which runs before its TempDir member deletes the folder.
int makeWritable(const char* path, const struct stat* st, int type, struct FTW*) {
    // Adds owner access and keeps the other mode bits: 0555 becomes 0755. Entries cannot be
    // deleted from a folder without write permission.
    if (type == FTW_D || type == FTW_DNR) ::chmod(path, (st->st_mode & 07777) | 0700);
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
    // The depth-first walk reports a folder as FTW_DP after its contents, when rmdir can succeed.
    // A non-zero result stops the walk.
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cradle-test-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable buffer.
    if (!::mkdtemp(&tmpl[0]))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    _path = tmpl + "/";
}

TempDir::~TempDir() {
    // Tests may leave read-only folders behind; open them up so everything can go.
    ::nftw(_path.c_str(), makeWritable, 16, FTW_PHYS);
    ::nftw(_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool TempDir::write(const std::string& relative, const std::string& bytes) const {
    std::string full = file(relative);
    // Starts past the temporary folder's own path: "a/b/c.txt" creates a, then a/b. The mkdir
    // result is ignored because the folder may already exist; a real failure shows when the file
    // is opened.
    for (size_t pos = _path.size(); (pos = full.find('/', pos)) != std::string::npos; ++pos)
        ::mkdir(full.substr(0, pos).c_str(), 0755);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::string TempDir::read(const std::string& relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempDir::exists(const std::string& relative) const {
    struct stat st;
    return ::stat(file(relative).c_str(), &st) == 0;
}

std::vector<std::string> TempDir::list(const std::string& relative) const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, just like an empty one.
    if (DIR* d = ::opendir(file(relative).c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

FileSandbox::FileSandbox() {
    auto* fu = eng::FileUtils::getInstance();
    _oldRoot = fu->getAssetRoot();
    _oldSearchPaths = fu->getSearchPaths();
    ::mkdir(assets().c_str(), 0755);
    fu->setAssetRoot(assets());
    fu->setSearchPaths({});
    _oldWritable = fu->setWritablePath(data());
}

FileSandbox::~FileSandbox() {
    auto* fu = eng::FileUtils::getInstance();
    fu->setAssetRoot(_oldRoot);
    _oldSearchPaths.pop_back();  // the root, which comes back by itself
    fu->setSearchPaths(_oldSearchPaths);
    fu->setWritablePath(_oldWritable);
}

}  // namespace testsupport
