/*
 * Keeps the card's files in a vector in the order they were added, hands out running numbers, and
 * tracks a changed flag that every mutation sets and TakeChanged clears. Lookups return pointers
 * into the vector, so an Add, Remove or Clear can leave them dangling. Remove and Clear also
 * delete owned files from disk.
 */
#include "sim/file_store.h"

#include <unistd.h>

#include <algorithm>

namespace solvikar {

void FileStore::Add(SimFile file) {
    // Keeps the next number past any number already added: adding number 7 while the next is 3
    // makes it 8, so NextNumber never hands out an imported number again.
    nextNumber_ = std::max(nextNumber_, file.number + 1);
    files_.push_back(std::move(file));
    changed_ = true;
}

const SimFile* FileStore::FindUri(const std::string& uri) const {
    for (const auto& f : files_) {
        if (f.uri == uri) return &f;
    }
    return nullptr;
}

const SimFile* FileStore::FindThumbnail(const std::string& uri) const {
    for (const auto& f : files_) {
        if (f.thumbnail == uri) return &f;
    }
    return nullptr;
}

void FileStore::Unlink(const SimFile& file) {
    if (!file.owned) return;
    if (!file.path.empty()) unlink(file.path.c_str());
    if (!file.thumbnailPath.empty()) unlink(file.thumbnailPath.c_str());
}

bool FileStore::Remove(const std::vector<std::string>& uris) {
    // Every uri is checked before anything is erased, so a single unknown uri leaves the store
    // untouched.
    for (const auto& uri : uris) {
        if (FindUri(uri) == nullptr) return false;
    }
    for (const auto& uri : uris) {
        auto it = std::find_if(files_.begin(), files_.end(), [&](const SimFile& f) { return f.uri == uri; });
        if (it == files_.end()) continue;  // named twice
        Unlink(*it);
        files_.erase(it);
    }
    if (!uris.empty()) changed_ = true;
    return true;
}

void FileStore::Clear() {
    for (const auto& f : files_) Unlink(f);
    if (!files_.empty()) changed_ = true;
    files_.clear();
}

std::vector<SimFile> FileStore::Videos() const {
    std::vector<SimFile> out;
    for (const auto& f : files_) {
        if (f.video) out.push_back(f);
    }
    return out;
}

std::vector<SimFile> FileStore::Photos() const {
    std::vector<SimFile> out;
    for (const auto& f : files_) {
        if (!f.video) out.push_back(f);
    }
    return out;
}

uint64_t FileStore::UsedBytes() const {
    uint64_t total = 0;
    for (const auto& f : files_) total += f.size;
    return total;
}

bool FileStore::TakeChanged() {
    bool was = changed_;
    changed_ = false;
    return was;
}

}  // namespace solvikar
