// Temporary folders for tests: a fresh folder removed afterwards, and a sandbox for the file utilities.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A new folder under $TMPDIR (or /tmp), removed with everything inside when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends in "/".
    const std::string& path() const { return _path; }
    std::string file(const std::string& relative) const { return _path + relative; }
    // Writes bytes to a file below the folder, making the folders on the way.
    bool write(const std::string& relative, const std::string& bytes) const;
    // The file's bytes, or "" when it cannot be read.
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Names of the folder's entries (or of a subfolder's), sorted.
    std::vector<std::string> list(const std::string& relative = std::string()) const;

private:
    std::string _path;
};

// Points the file utilities at fresh folders for one test: asset root "<tmp>/assets/", writable
// folder "<tmp>/data/", no extra search paths. Everything is put back when it goes.
class FileSandbox {
public:
    FileSandbox();
    ~FileSandbox();

    const TempDir& dir() const { return _dir; }
    std::string assets() const { return _dir.file("assets/"); }
    std::string data() const { return _dir.file("data/"); }
    bool writeAsset(const std::string& relative, const std::string& bytes) const {
        return _dir.write("assets/" + relative, bytes);
    }

private:
    TempDir _dir;
    std::string _oldRoot, _oldWritable;
    std::vector<std::string> _oldSearchPaths;
};

}  // namespace testsupport
