#pragma once
// The camera's memory card: videos and photos with their thumbnails, kept as files in a
// folder of the PC and listed in the order they were taken. Not thread-safe: the camera
// that owns it guards it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvikar {

struct SimFile {
    uint32_t number = 0;      // DCF-style running number
    bool video = false;
    std::string name;         // "VID_0001.MP4"
    std::string uri;          // "/DCIM/100MEDIA/VID_0001.MP4"
    std::string thumbnail;    // "/DCIM/100MEDIA/VID_0001.THM" (".RTH": turned picture)
    std::string resolution;   // "1280x720"
    std::string time;         // "2013,01,02,03,04,05" as the camera writes it
    uint32_t lengthSeconds = 0;  // videos
    int orientation = 1;      // EXIF orientation of a photo
    std::string path;         // the file on the PC
    std::string thumbnailPath;
    uint64_t size = 0;
    bool owned = true;        // false for files imported from elsewhere: never deleted
};

class FileStore {
public:
    static constexpr const char* kFolderUri = "/DCIM/100MEDIA/";
    static constexpr size_t kMaxFiles = 9999;

    explicit FileStore(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }
    // The next free running number (the caller makes the files, then Add()s them).
    uint32_t NextNumber() const { return nextNumber_; }
    bool Full() const { return files_.size() >= kMaxFiles; }
    void Add(SimFile file);
    const SimFile* FindUri(const std::string& uri) const;
    const SimFile* FindThumbnail(const std::string& uri) const;
    // Removes the files of every uri (their own files on disk too); false, and nothing
    // removed, when any uri is unknown.
    bool Remove(const std::vector<std::string>& uris);
    void Clear();
    std::vector<SimFile> Videos() const;
    std::vector<SimFile> Photos() const;
    uint64_t UsedBytes() const;
    // Set by every change; TakeChanged reports and clears it.
    bool TakeChanged();
    bool Changed() const { return changed_; }

private:
    void Unlink(const SimFile& file);

    std::string folder_;
    std::vector<SimFile> files_;
    uint32_t nextNumber_ = 1;
    bool changed_ = false;
};

}  // namespace solvikar
