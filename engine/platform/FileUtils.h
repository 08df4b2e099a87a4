// File utilities: asset search paths, whole-file reads through a replaceable delegate, plists, atomic writes.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Data.h"
#include "engine/base/Value.h"

namespace eng {

// Every method may be called from several threads at once (GL thread, texture loader, preloader
// workers). The asset root, writable folder, search paths and the resolution cache are process-wide,
// shared by every instance, so installing a delegate keeps them.
class FileUtils {
public:
    // The installed delegate, else the default FileUtilsLinux (made on first use, never destroyed).
    static FileUtils* getInstance();
    // Installs obj process-wide; it is not owned and must outlive its installation. Null puts the
    // default back. Meant to happen once, before any asset read.
    static void setDelegate(FileUtils* obj);

    virtual ~FileUtils();
    virtual bool init();

    // Runner settings. The asset root defaults to the current directory; a relative root is taken
    // from the current directory. An empty writable path restores the default
    // ($HOME/.local/share/cradle/). Both are stored absolute and ending in "/".
    void setAssetRoot(const std::string& dir);
    std::string getAssetRoot() const;
    // Returns the previous setting ("" for the default), so a caller can put it back.
    std::string setWritablePath(const std::string& dir);
    // Ends in "/" and exists (created, all levels, when missing).
    std::string getWritablePath() const;

    // Relative paths sit under the asset root; the root itself is always the last search path.
    // getSearchPaths gives the full paths, each ending in "/". Changes clear the resolution cache.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    std::vector<std::string> getSearchPaths() const;

    // An existing absolute path as is; else the first search path holding the file; else "" with
    // a log line. Found names are cached.
    std::string fullPathForFilename(const std::string& filename) const;
    // The same without the log line, for callers that report a missing file themselves.
    std::string findFullPath(const std::string& filename) const;
    void purgeCachedEntries();

    // Names resolve through the search paths; absolute paths are taken as they are.
    bool isFileExist(const std::string& filename) const;
    bool isAbsolutePath(const std::string& path) const;
    bool isDirectoryExist(const std::string& dirPath) const;
    // -1 when the file cannot be found.
    long getFileSize(const std::string& filename) const;
    // Full paths of a folder's entries, sorted, folders ending in "/"; empty when it cannot be read.
    std::vector<std::string> listFiles(const std::string& dirPath) const;

    // Paths given to the changing operations are used as they are (absolute, or from the current
    // directory). Each clears the resolution cache where it removes or moves files.
    bool createDirectory(const std::string& dirPath) const;  // all levels, mode 0755
    bool removeDirectory(const std::string& dirPath);        // with everything inside
    bool removeFile(const std::string& filePath);
    bool renameFile(const std::string& path, const std::string& oldName, const std::string& name);
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath);

    // The whole file, empty with a log line when it cannot be found or read. Every asset read goes
    // through this one call, so a delegate overriding it sees (and may decipher) every data read.
    virtual Data getDataFromFile(const std::string& filename);
    // The whole asset for a reader, through getDataFromFile. Empty on failure after exactly one log line:
    // the reader's own (missing or empty file, naming reader and file) or the read's (unreadable file).
    Data getAssetData(const std::string& filename, const char* reader);
    // Text through the base read, never through an override.
    std::string getStringFromFile(const std::string& filename);
    // The file at exactly this path (absolute, or from the current directory), never searched for:
    // for the writable folder's own files. Empty with a log line on failure; failed (when given)
    // tells a failure from an empty file.
    static Data readFileAtPath(const std::string& path, bool* failed = nullptr);

    // Whole files, written atomically (see writeFileAtomically).
    bool writeStringToFile(const std::string& str, const std::string& fullPath);
    bool writeDataToFile(const Data& data, const std::string& fullPath);

    // Plists, read through getDataFromFile. Missing, malformed or of another root type: empty,
    // with a log line.
    ValueMap getValueMapFromFile(const std::string& filename);
    // The same; failed (when given) tells a logged failure from a plist that holds an empty dict.
    ValueMap getValueMapFromFile(const std::string& filename, bool* failed);
    ValueMap getValueMapFromData(const char* bytes, int size);
    ValueVector getValueVectorFromFile(const std::string& filename);
    bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    bool writeValueVectorToFile(const ValueVector& vec, const std::string& fullPath);

    // Writes a temporary file beside fullPath, syncs it, renames it over fullPath and syncs the
    // folder: a reader sees the old file or the new one, never a part, and a failure at any step
    // leaves the old file as it was. False with a log line on failure.
    static bool writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size);

protected:
    FileUtils();
    // The plain whole-file read the public read and every delegate build on.
    Data readWholeFile(const std::string& filename) const;

private:
    std::string resolve(const std::string& filename) const;
    std::string resolveDirectory(const std::string& dirPath) const;
};

// The default implementation; delegates derive from it and override getDataFromFile (and init).
class FileUtilsLinux : public FileUtils {
public:
    FileUtilsLinux();
    bool init() override;
};

}  // namespace eng
