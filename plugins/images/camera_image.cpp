// The image a camera renders into, read from the camera module's record of the camera.
#include <cstdint>
#include <cstring>

#include "errors.h"
#include "host_functions.h"
#include "host_link.h"

using namespace Images;

namespace {

constexpr size_t CameraImageOffset = 224;

int32_t ImageOfCamera(const Host::CoreData* core, int32_t camera) {
    // The camera module is looked for only when the host has one.
    const auto* record = core && core->cameraModule ? static_cast<const uint8_t*>(CameraRecord(camera)) : nullptr;
    if (!record) {
        SetHostErrorCode(7203);
        return 0;
    }
    int32_t image;
    std::memcpy(&image, record + CameraImageOffset, sizeof image);
    return image;
}

} // namespace

extern "C" {

int32_t CameraImageX(int32_t camera) { return ImageOfCamera(Core(), camera); }

int32_t CameraImage() {
    const Host::CoreData* core = Core();
    return ImageOfCamera(core, core ? core->currentCamera : 0);
}

} // extern "C"
