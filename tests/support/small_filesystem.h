#pragma once
// A file system of a few KiB, for writes that must fail with a full disk: a
// tmpfs mounted on a temporary folder. Mounting needs root; where it is not
// allowed, valid() is false and the test skips.

#include <sys/mount.h>

#include <string>

#include "support/temp_files.h"

class SmallFilesystem {
public:
    explicit SmallFilesystem(int kib)
    {
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    ~SmallFilesystem()
    {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }

    bool valid() const { return mounted_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    bool mounted_ = false;
};
