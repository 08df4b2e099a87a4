// Reads skeleton data from the 2.x JSON export.
#pragma once

#include <string>

#include "skeleton/SkeletonData.h"

namespace skel {

class Atlas;
class AttachmentLoader;
class Json;

class SkeletonJson {
public:
    // With an atlas the reader makes and owns an atlas attachment loader; a loader passed in stays the
    // caller's.
    static SkeletonJson* create(Atlas* atlas);
    static SkeletonJson* create(AttachmentLoader* loader);
    static void dispose(SkeletonJson* json);

    // Null with getError() set and a log line when the data is unusable. getError() may also be set when
    // data came back (an attachment whose region is missing is left out).
    SkeletonData* readSkeletonData(const char* text, size_t length);
    SkeletonData* readSkeletonData(const std::string& text) { return readSkeletonData(text.data(), text.size()); }
    // Through the file-read hook.
    SkeletonData* readSkeletonDataFile(const std::string& path);
    const std::string& getError() const { return error_; }

    float scale = 1;  // applied to positions, lengths, sizes and vertices

    SkeletonJson(const SkeletonJson&) = delete;
    SkeletonJson& operator=(const SkeletonJson&) = delete;
    ~SkeletonJson();

private:
    SkeletonJson(AttachmentLoader* loader, bool ownsLoader) : loader_(loader), ownsLoader_(ownsLoader) {}
    bool readSkins(const Json* root, SkeletonData& data);
    bool readAttachment(const Json* map, const std::string& name, int slotIndex, Skin& skin, SkeletonData& data);
    bool readAnimation(const Json* map, SkeletonData& data);
    bool fail(const std::string& message);
    void warn(const std::string& message);

    AttachmentLoader* loader_;
    bool ownsLoader_;
    std::string error_;
    std::string file_;  // the file being read, named in log lines
};

}  // namespace skel
