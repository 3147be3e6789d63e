// Implements place_medium, next_medium and medium_done of
// console/dos_services.h: the
// drive's volume is told that a disk was placed in it and that the disk is
// done. Drives that are not mapped hold nothing; their first use reports it.
#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "platform/drives/host_drives.h"

namespace talliver::dos {

namespace {

std::shared_ptr<host::Volume> volume_of_drive(char drive) {
    const int number = ascii_upper(drive) - 'A';
    if (number < 0 || number >= host::DRIVE_COUNT) return nullptr;
    return host::mapped_volume(number);
}

}  // namespace

MediumInDrive place_medium(char drive) {
    const std::shared_ptr<host::Volume> volume = volume_of_drive(drive);
    if (!volume) return {};
    MediumInDrive medium = volume->place_medium();
    // A changer names its medium; any other drive holds what it is mapped to.
    if (medium.count == 0) medium.source = host::drive_location(ascii_upper(drive) - 'A');
    medium.source = shown_host_path(std::move(medium.source));
    return medium;
}

MediumInDrive next_medium(char drive) {
    const std::shared_ptr<host::Volume> volume = volume_of_drive(drive);
    return volume ? volume->next_medium() : MediumInDrive{};
}

void medium_done(char drive) {
    if (const std::shared_ptr<host::Volume> volume = volume_of_drive(drive)) volume->medium_done();
}

}  // namespace talliver::dos
