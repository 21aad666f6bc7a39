// Stand-in for the host's DBProCameraDebug.dll: numbered camera records, of which the
// image plug-in reads the number of the image a camera renders into.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#define STANDIN_CAMERA_MODULE
#include "standin_camera.h"

namespace {

// As much of the host's record as the plug-in reads, and room around it.
struct CameraRecord {
    uint8_t head[224];
    int32_t image;  // 224
    uint8_t tail[284];
};
static_assert(offsetof(CameraRecord, image) == 224, "layout");

std::map<int, std::unique_ptr<CameraRecord>> cameras;
int calls = 0, lastAsked = 0;

struct Init {
    Init() { StandIn_ResetCameras(); }
} init;

} // namespace

extern "C" {

void* GetInternalData(int camera) {
    ++calls;
    lastAsked = camera;
    const auto it = cameras.find(camera);
    return it == cameras.end() ? nullptr : it->second.get();
}

void StandIn_MakeCamera(int camera, int image) {
    std::unique_ptr<CameraRecord>& record = cameras[camera];
    if (!record) {
        record = std::make_unique<CameraRecord>();
        std::memset(record.get(), 0xA5, sizeof *record);  // what is not the image is not read
    }
    record->image = image;
}

void SetCameraToImage(int camera, int image) { StandIn_MakeCamera(camera, image); }

int StandIn_CameraCalls(int* last) {
    if (last) *last = lastAsked;
    return calls;
}

void StandIn_ResetCameras() {
    cameras.clear();
    calls = lastAsked = 0;
    StandIn_MakeCamera(0, 0);
}

} // extern "C"
