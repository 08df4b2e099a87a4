// File utilities: shared resolution state, POSIX file access, atomic writes and plist glue.
#include "engine/platform/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/platform/Log.h"
#include "engine/platform/Plist.h"

namespace eng {

namespace {

// Finds asset files through an ordered list of folders, reads them whole, and creates, replaces or
// removes files by path. Every instance works on one process-wide State, and changing its asset
// root or search paths rebuilds the folder list and drops cached finds. A name goes through
// resolve to a full path, readFileAtPath loads the bytes, and the plist methods parse those into a
// Value of the wanted root type; writing goes from Value to text to writeFileAtomically. State's
// mutex is not recursive, so a method must release it before calling another one that locks it.
std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// The buffer doubles (4096, 8192, ...) for as long as getcwd reports ERANGE; any other error, such
// as a current folder that was deleted, gives "/" so that callers still get an absolute path.
std::string currentDirectory() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return withSlash(buf.data());
}

// An unset and an empty HOME are treated alike: the password database is asked next, and /tmp is
// used only when that has no folder either. HOME=/home/u gives /home/u/.local/share/cradle/.
std::string defaultWritablePath() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    }
    if (h.empty()) return "/tmp/cradle/";
    return withSlash(h) + ".local/share/cradle/";
}

// stat follows symbolic links, so a link to a regular file counts as one, while folders, devices
// and pipes do not.
bool isRegularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolution state shared by every FileUtils instance.
struct State {
    mutable std::mutex mutex;
    // Must stay declared above resolved, whose initializer copies it: members are initialized in
    // declaration order.
    std::string root = currentDirectory();
    std::string writable;  // empty: the default
    // The search paths exactly as callers gave them. They are kept beside the resolved list so
    // that a later change of root can place the relative ones again.
    std::vector<std::string> given;
    std::vector<std::string> resolved{root};
    std::unordered_map<std::string, std::string> cache;
    unsigned generation = 0;  // bumped whenever resolution may change, so stale finds are not cached

    // Call with the mutex held. Turns given into full paths, keeping the first of any duplicates
    // and leaving the root for last. With root "/g/", the entries "a", "/g" and "a/" become
    // "/g/a/" and "/g/": the second equals the root and the third repeats the first. An empty
    // entry also means the root and is skipped.
    void rebuild() {
        resolved.clear();
        for (const std::string& p : given) {
            std::string full = withSlash(p.empty() || p[0] != '/' ? root + p : p);
            if (full != root && std::find(resolved.begin(), resolved.end(), full) == resolved.end())
                resolved.push_back(full);
        }
        resolved.push_back(root);
        invalidate();
    }
    // Call with the mutex held. Clearing alone would not be enough, because a resolve already
    // looking at the disk could put its old answer back; the new generation makes it drop that
    // answer.
    void invalidate() {
        cache.clear();
        ++generation;
    }
};

State& state() {
    static State* s = new State;  // lives until exit: workers may still resolve during shutdown
    return *s;
}

std::atomic<FileUtils*> s_delegate{nullptr};

// The local static makes the object once even when several threads ask at the same time: the
// others wait until init has finished.
FileUtils* defaultInstance() {
    static FileUtils* def = [] {
        auto* f = new FileUtilsLinux;
        f->init();
        return f;
    }();
    return def;
}

// write may accept fewer bytes than asked, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. On false, errno holds the reason. With n at 0 nothing is
// written and p is not read, so it may be null.
bool writeAll(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            // A write of 0 bytes sets no errno, yet the caller logs errno, so one is supplied;
            // returning here also keeps the loop from spinning.
            errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Callback for nftw. A non-zero result stops the walk, so the first entry that cannot be removed
// ends it with errno still telling why.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

}  // namespace

// The acquire load pairs with the release store in setDelegate, so a thread that sees a new
// delegate also sees everything written to it before it was installed.
FileUtils* FileUtils::getInstance() {
    FileUtils* d = s_delegate.load(std::memory_order_acquire);
    return d ? d : defaultInstance();
}

void FileUtils::setDelegate(FileUtils* obj) {
    defaultInstance();  // the shared state and the default exist before anything is swapped
    // The default is stored as null, so null in s_delegate has one meaning: use the default
    // instance.
    s_delegate.store(obj == defaultInstance() ? nullptr : obj, std::memory_order_release);
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::init() {
    // The first call builds State, which takes the current directory as the asset root at that
    // moment; a later chdir does not move it.
    state();
    return true;
}

FileUtilsLinux::FileUtilsLinux() = default;
bool FileUtilsLinux::init() {
    return FileUtils::init();
}

// An empty dir means the current directory, and a relative one is joined to it: from "/g/", "res"
// becomes "/g/res/". A root that is not a folder is logged but still set. The disk is asked before
// the lock is taken.
void FileUtils::setAssetRoot(const std::string& dir) {
    std::string root =
        dir.empty() ? currentDirectory() : withSlash(dir[0] == '/' ? dir : currentDirectory() + dir);
    if (!isDirectory(root)) ENG_LOG("FileUtils: asset root %s is not a folder", root.c_str());
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = root;
    s.rebuild();
}

std::string FileUtils::getAssetRoot() const {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.root;
}

std::string FileUtils::setWritablePath(const std::string& dir) {
    // Absolute from here on: a relative name would later resolve under the asset root, or move
    // with the current directory.
    std::string path = dir.empty() ? std::string() : withSlash(dir[0] == '/' ? dir : currentDirectory() + dir);
    // The stored form, absolute and ending in "/", or empty for the default. Passing it back to
    // this method therefore restores the same setting even if the current directory has changed.
    std::string previous;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = s.writable;
        s.writable = path;
    }
    // Runs after the block above has released the mutex, since getWritablePath locks it too and
    // would otherwise deadlock.
    if (!path.empty()) getWritablePath();  // made now, so a bad folder is reported where it is set
    return previous;
}

std::string FileUtils::getWritablePath() const {
    std::string path;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        path = s.writable.empty() ? defaultWritablePath() : s.writable;
    }
    // Checked on each call, so a folder deleted while the program runs is made again. When it
    // cannot be made, the path is still returned and the caller's own write will fail.
    if (!isDirectory(path) && !createDirectory(path))
        ENG_LOG("FileUtils: cannot create the writable folder %s", path.c_str());
    return path;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.given = paths;
    s.rebuild();
}

// Since the first duplicate wins in rebuild, adding a known path at the front moves it there: "a",
// "b" plus "b" in front resolves to "b", "a", root. Adding a known path at the back changes
// nothing in the resolved order.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (front)
        s.given.insert(s.given.begin(), path);
    else
        s.given.push_back(path);
    s.rebuild();
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.resolved;
}

void FileUtils::purgeCachedEntries() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.invalidate();
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

// Gives the full path of a regular file, or "" when there is none. An absolute name is checked on
// disk each time and is never cached; a relative one is tried in each search path in order, and
// the first match wins.
std::string FileUtils::resolve(const std::string& filename) const {
    if (filename.empty()) return std::string();
    if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : std::string();
    State& s = state();
    std::vector<std::string> paths;
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.cache.find(filename);
        // A hit is returned without asking the disk again, which is why the methods that remove or
        // rename files purge the cache.
        if (it != s.cache.end()) return it->second;
        // The list and its generation are copied under the same lock, so they belong together once
        // the lock is released.
        paths = s.resolved;
        generation = s.generation;
    }
    // The file system is asked outside the lock, so readers on other threads never wait on a stat.
    for (const std::string& dir : paths) {
        std::string candidate = dir + filename;
        if (isRegularFile(candidate)) {
            std::lock_guard<std::mutex> lock(s.mutex);
            // If the paths changed or the cache was purged during the search (say generation 5 was
            // copied and it is now 6), the find is still returned but not remembered.
            if (s.generation == generation) s.cache[filename] = candidate;
            return candidate;
        }
    }
    // Misses are not cached, so a file created later is found without a purge.
    return std::string();
}

std::string FileUtils::resolveDirectory(const std::string& dirPath) const {
    if (dirPath.empty()) return std::string();
    if (isAbsolutePath(dirPath)) return isDirectory(dirPath) ? withSlash(dirPath) : std::string();
    // Works on the copy getSearchPaths returns, so no lock is held during the stat calls. Folder
    // finds are not cached.
    for (const std::string& dir : getSearchPaths()) {
        std::string candidate = dir + dirPath;
        if (isDirectory(candidate)) return withSlash(candidate);
    }
    return std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    std::string full = resolve(filename);
    if (full.empty()) ENG_LOG("FileUtils: fullPathForFilename: file not found: %s", filename.c_str());
    return full;
}

std::string FileUtils::findFullPath(const std::string& filename) const {
    return resolve(filename);
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !resolve(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    return !resolveDirectory(dirPath).empty();
}

long FileUtils::getFileSize(const std::string& filename) const {
    std::string full = resolve(filename);
    struct stat st;
    // The second stat can fail although resolve succeeded, for instance when a cached file has
    // since vanished; that also gives -1.
    if (full.empty() || ::stat(full.c_str(), &st) != 0) return -1;
    return long(st.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const {
    std::vector<std::string> out;
    std::string dir = resolveDirectory(dirPath);
    if (dir.empty()) {
        ENG_LOG("FileUtils: listFiles: no folder %s", dirPath.c_str());
        return out;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        ENG_LOG("FileUtils: listFiles: cannot read %s: %s", dir.c_str(), std::strerror(errno));
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string full = dir + e->d_name;
        // Each entry is asked with stat, so a link to a folder also gets the trailing "/".
        out.push_back(isDirectory(full) ? full + "/" : full);
    }
    ::closedir(d);
    // readdir gives entries in no set order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

bool FileUtils::createDirectory(const std::string& dirPath) const {
    if (dirPath.empty()) return false;
    if (isDirectory(dirPath)) return true;
    std::string path = withSlash(dirPath);
    // Each level in turn; EEXIST is fine (another thread may make the same folder).
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string level = path.substr(0, pos);
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
            ENG_LOG("FileUtils: cannot create folder %s: %s", level.c_str(), std::strerror(errno));
            return false;
        }
    }
    // EEXIST was accepted above even where a plain file holds the name, so the last level is
    // checked here to be a folder.
    if (!isDirectory(path)) {
        ENG_LOG("FileUtils: %s exists and is not a folder", dirPath.c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) {
    if (dirPath.empty() || !isDirectory(dirPath)) {
        ENG_LOG("FileUtils: removeDirectory: no folder %s", dirPath.c_str());
        return false;
    }
    // FTW_DEPTH visits a folder after its contents, so it is empty when rmdir gets it. FTW_PHYS
    // does not follow links, so a link inside is removed and its target is left alone. 16 limits
    // the descriptors held open at once, not the depth of the tree.
    bool ok = ::nftw(dirPath.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
    if (!ok) ENG_LOG("FileUtils: cannot remove folder %s: %s", dirPath.c_str(), std::strerror(errno));
    // Purged on failure too, because some files may be gone before the walk stopped.
    purgeCachedEntries();
    return ok;
}

bool FileUtils::removeFile(const std::string& filePath) {
    if (::unlink(filePath.c_str()) != 0) {
        ENG_LOG("FileUtils: cannot remove %s: %s", filePath.c_str(), std::strerror(errno));
        return false;
    }
    purgeCachedEntries();
    return true;
}

// Both names sit in the folder path: "w", "a", "b" renames "w/a" to "w/b". With an empty path the
// names are used as they are.
bool FileUtils::renameFile(const std::string& path, const std::string& oldName, const std::string& name) {
    std::string dir = path.empty() ? std::string() : withSlash(path);
    return renameFile(dir + oldName, dir + name);
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) {
    if (::rename(oldFullPath.c_str(), newFullPath.c_str()) != 0) {
        ENG_LOG("FileUtils: cannot rename %s to %s: %s", oldFullPath.c_str(), newFullPath.c_str(),
                std::strerror(errno));
        return false;
    }
    purgeCachedEntries();
    return true;
}

Data FileUtils::readWholeFile(const std::string& filename) const {
    std::string full = resolve(filename);
    if (full.empty()) {
        ENG_LOG("FileUtils: cannot find %s", filename.c_str());
        return Data();
    }
    return readFileAtPath(full);
}

Data FileUtils::readFileAtPath(const std::string& path, bool* failed) {
    Data data;
    // Set to failure first, so each early return below reports one; only the empty file and the
    // finished read clear it.
    if (failed) *failed = true;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read even if the path is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ENG_LOG("FileUtils: cannot read %s: %s", path.c_str(), fd < 0 ? std::strerror(errno) : "not a file");
        if (fd >= 0) ::close(fd);
        return data;
    }
    size_t size = size_t(st.st_size);
    if (size == 0) {
        ::close(fd);
        if (failed) *failed = false;
        return data;
    }
    auto* buf = static_cast<unsigned char*>(std::malloc(size));
    if (!buf) {
        ENG_LOG("FileUtils: out of memory reading %s (%zu bytes)", path.c_str(), size);
        ::close(fd);
        return data;
    }
    size_t got = 0;
    // read may return less than asked, so it is repeated until the size taken by fstat is reached.
    // Bytes appended to the file after that are not read.
    while (got < size) {
        ssize_t r = ::read(fd, buf + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ENG_LOG("FileUtils: cannot read %s: %s", path.c_str(), std::strerror(errno));
            std::free(buf);
            ::close(fd);
            return data;
        }
        if (r == 0) break;  // shrank while being read: keep what is there
        got += size_t(r);
    }
    ::close(fd);
    // buf comes from malloc and is not freed here after this call: it is handed over to data.
    data.fastSet(buf, ssize_t(got));
    if (failed) *failed = false;
    return data;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    return readWholeFile(filename);
}

Data FileUtils::getAssetData(const std::string& filename, const char* reader) {
    if (!isFileExist(filename)) {
        ENG_LOG("%s: \"%s\" not found", reader, filename.c_str());
        return Data();
    }
    Data d = getDataFromFile(filename);
    // Null data from a file whose size is not 0 gets no line here, because the read has already
    // logged its own failure.
    if (d.isNull() && getFileSize(filename) == 0) ENG_LOG("%s: \"%s\" is empty", reader, filename.c_str());
    return d;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    Data d = readWholeFile(filename);
    return d.isNull() ? std::string()
                      : std::string(reinterpret_cast<const char*>(d.getBytes()), size_t(d.getSize()));
}

// An existing file is replaced only by the rename, after all bytes are written and synced, so each
// earlier failure just removes the temporary file.
bool FileUtils::writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size) {
    if (fullPath.empty() || fullPath.back() == '/') {
        ENG_LOG("FileUtils: cannot write to \"%s\": not a file path", fullPath.c_str());
        return false;
    }
    // It sits in the same folder because rename cannot cross file systems. mkostemp replaces the
    // six X in place to get an unused name, so two writers of one path do not share a temporary
    // file.
    std::string tmp = fullPath + ".tmp-XXXXXX";
    int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        ENG_LOG("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0644);
    bool ok = writeAll(fd, static_cast<const unsigned char*>(bytes), size) && ::fsync(fd) == 0;
    // Saved at once, since close, unlink and logging can all change errno. A later error replaces
    // it only while ok is still true, so the log names the first failure.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), fullPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        ENG_LOG("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(err));
        return false;
    }
    // The rename itself must reach the disk too, or a crash could bring the old file back.
    size_t slash = fullPath.rfind('/');
    // Examples: "a.txt" gives ".", "/a.txt" gives "/", and "/w/a.txt" gives "/w".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : fullPath.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool FileUtils::writeStringToFile(const std::string& str, const std::string& fullPath) {
    return writeFileAtomically(fullPath, str.data(), str.size());
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    // Null data writes an empty file.
    return writeFileAtomically(fullPath, data.getBytes(), size_t(data.isNull() ? 0 : data.getSize()));
}

namespace {

// Checks both the syntax and the root type. out is assigned only on success, so the callers that
// get false return their own empty container.
bool parseRoot(const char* bytes, size_t size, Value::Type want, const std::string& what, Value* out) {
    std::string error;
    Value v;
    if (!plist::parse(bytes, size, &v, &error)) {
        ENG_LOG("FileUtils: %s is not a valid plist: %s", what.c_str(), error.c_str());
        return false;
    }
    if (v.getType() != want) {
        ENG_LOG("FileUtils: the plist %s does not hold %s", what.c_str(),
                want == Value::Type::MAP ? "a dict" : "an array");
        return false;
    }
    *out = std::move(v);
    return true;
}

bool writePlist(const Value& v, const std::string& fullPath) {
    std::string text;
    size_t replaced = 0;
    // The whole text is built in memory first, so a value nested too deep leaves the file on disk
    // untouched. Replaced bytes are only logged and the file is still written.
    if (!plist::serialize(v, &text, &replaced)) {
        ENG_LOG("FileUtils: cannot write the plist %s: nested deeper than %d", fullPath.c_str(),
                plist::kMaxDepth);
        return false;
    }
    if (replaced)
        ENG_LOG("FileUtils: %zu byte(s) not valid as XML text written as U+FFFD in %s", replaced,
                fullPath.c_str());
    return FileUtils::writeFileAtomically(fullPath, text.data(), text.size());
}

}  // namespace

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) {
    return getValueMapFromFile(filename, nullptr);
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename, bool* failed) {
    // An empty file leaves this true just as a missing or malformed one does; only a parsed dict,
    // even one without entries, clears it.
    if (failed) *failed = true;
    Data d = getDataFromFile(filename);
    Value v;
    if (d.isNull()) {
        if (isFileExist(filename)) ENG_LOG("FileUtils: the plist %s is empty", filename.c_str());
        return ValueMap();
    }
    if (!parseRoot(reinterpret_cast<const char*>(d.getBytes()), size_t(d.getSize()), Value::Type::MAP,
                   filename, &v))
        return ValueMap();
    if (failed) *failed = false;
    return std::move(v.asValueMap());
}

ValueMap FileUtils::getValueMapFromData(const char* bytes, int size) {
    Value v;
    // A negative size must be stopped here: cast to size_t below it would become a huge length.
    if (!bytes || size <= 0) {
        ENG_LOG("FileUtils: getValueMapFromData: no data");
        return ValueMap();
    }
    if (!parseRoot(bytes, size_t(size), Value::Type::MAP, "(data)", &v)) return ValueMap();
    return std::move(v.asValueMap());
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) {
    Data d = getDataFromFile(filename);
    Value v;
    if (d.isNull()) {
        if (isFileExist(filename)) ENG_LOG("FileUtils: the plist %s is empty", filename.c_str());
        return ValueVector();
    }
    if (!parseRoot(reinterpret_cast<const char*>(d.getBytes()), size_t(d.getSize()), Value::Type::VECTOR,
                   filename, &v))
        return ValueVector();
    return std::move(v.asValueVector());
}

bool FileUtils::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writePlist(Value(dict), fullPath);
}

bool FileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) {
    return writePlist(Value(dict), fullPath);
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vec, const std::string& fullPath) {
    return writePlist(Value(vec), fullPath);
}

}  // namespace eng
