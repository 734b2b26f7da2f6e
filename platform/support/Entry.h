#pragma once

// A reference to a file: the folder it lies in and its leaf name.

#include <string>

#include "kernel/OS.h"

struct entry_ref {
    entry_ref() = default;
    entry_ref(const char* folder, const char* leaf)
        : mDirectory(folder ? folder : ""), mName(leaf ? leaf : "") {
        name = mName.c_str();
    }
    entry_ref(const entry_ref& other) : mDirectory(other.mDirectory), mName(other.mName) {
        name = other.name ? mName.c_str() : nullptr;
    }
    entry_ref& operator=(const entry_ref& other) {
        if (this != &other) {
            mDirectory = other.mDirectory;
            mName = other.mName;
            name = other.name ? mName.c_str() : nullptr;
        }
        return *this;
    }
    bool operator==(const entry_ref& other) const {
        return mDirectory == other.mDirectory && mName == other.mName &&
               (name == nullptr) == (other.name == nullptr);
    }

    status_t set_name(const char* leaf) {
        mName = leaf ? leaf : "";
        name = leaf ? mName.c_str() : nullptr;
        return B_OK;
    }
    const std::string& directory() const { return mDirectory; }
    // The whole path, or "" for an empty reference.
    std::string Path() const {
        if (name == nullptr)
            return std::string();
        if (mDirectory.empty())
            return mName;
        return mDirectory.back() == '/' ? mDirectory + mName : mDirectory + "/" + mName;
    }

    // The leaf name; nullptr for an empty reference.
    const char* name = nullptr;

private:
    std::string mDirectory;
    std::string mName;
};

// Splits a path into its folder and leaf; B_BAD_VALUE for an empty path.
inline status_t get_ref_for_path(const char* path, entry_ref* ref) {
    if (path == nullptr || *path == '\0' || ref == nullptr)
        return B_BAD_VALUE;
    std::string whole(path);
    auto slash = whole.find_last_of('/');
    if (slash == std::string::npos)
        *ref = entry_ref("", path);
    else
        *ref = entry_ref(slash == 0 ? "/" : whole.substr(0, slash).c_str(),
                         whole.substr(slash + 1).c_str());
    return B_OK;
}
