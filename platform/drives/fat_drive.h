#pragma once
// A drive whose medium is a FAT volume: what a FAT image and a block device
// share. The volume's files can be read but not created, changed or removed
// (the drive is write-protected for them); only its label may be written.
// A kind says how it gets at its medium, through use().

#include <cstdint>
#include <functional>
#include <span>

#include "platform/drives/fat_image.h"
#include "platform/drives/volume.h"

namespace talliver::dos::host {

class FatDrive : public Volume {
public:
    explicit FatDrive(int drive) : drive_(drive) {}

    int list(const DosDir& dir, std::vector<DirEntry>& entries) override;
    int check_directory(const DosDir& dir) override;
    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override;
    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override;
    int rename(const DosDir&, std::string_view, const DosDir&, std::string_view) override;
    int remove(const DosDir&, std::string_view) override;
    int make_directory(const DosDir&, std::string_view) override;
    int read_label(char raw_name[11]) override;
    int write_label(std::string_view name11, bool create) override;
    int free_space(DiskSpace& space) override;
    // Part of a cluster of the medium, for the streams of its files.
    int read_cluster(std::uint32_t cluster, std::uint32_t offset, std::span<std::uint8_t> out);

protected:
    using Work = std::function<int(fat::FatVolume&)>;
    // Runs work on the medium and returns what it returns; when the medium
    // cannot be had, raises the drive's critical error and returns it.
    virtual int use(const Work& work) = 0;
    // The DOS error for a FAT outcome; the critical ones are raised for the drive.
    int status_error(fat::Status s) const;

    int drive_;

private:
    int find(fat::FatVolume& v, const DosDir& dir, std::string_view name,
             fat::FatDirEntry& entry) const;
};

}  // namespace talliver::dos::host
