// The replaceable whole-file read the runtime uses for atlas and skeleton files.
#pragma once

#include <functional>
#include <string>

namespace skel {

using FileReader = std::function<bool(const std::string& path, std::string& out)>;

// Installs the read used by Atlas::createFromFile and SkeletonJson::readSkeletonDataFile (the engine glue
// puts its file utilities here so enciphered assets arrive deciphered). An empty function restores the
// default, which reads the file from disk.
void setFileReader(FileReader reader);

// Reads a whole file through the installed reader; false when it cannot be read. Safe from any thread.
bool readFile(const std::string& path, std::string& out);

}  // namespace skel
