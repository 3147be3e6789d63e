// Disk images are read by their own volume; until it lands, an image file
// maps a drive whose medium is not recognised.
#include "platform/volume.h"

namespace talliver::dos::host {

std::shared_ptr<Volume> make_image_volume(const std::string&, int) { return nullptr; }

}  // namespace talliver::dos::host
