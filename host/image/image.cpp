// Stand-in for the host's image module: numbered images, each a texture of the stand-in
// Direct3D 9 device, and the three functions the image plug-in calls.
#include <map>

#define STANDIN_IMAGE_MODULE
#include "setup_standin.h"
#include "standin_image.h"

namespace {

constexpr int DefaultFormat = 21;  // D3DFMT_A8R8G8B8, what MakeUsage chooses

std::map<int, void*> images;
StandInImageCall calls[3];
bool failNextMake = false;

void Note(StandIn_ImageFunction f, int image, int width, int height, int format, unsigned long usage) {
    StandInImageCall& c = calls[f];
    c = {c.count + 1, image, width, height, format, usage};
}

void* Make(int image, int width, int height, int format, unsigned long usage) {
    if (failNextMake) {
        failNextMake = false;
        return nullptr;
    }
    return StandIn_MakeImage(image, width, height, format, usage);
}

} // namespace

extern "C" {

void* GetPointer(int image) {
    Note(StandIn_GetPointer, image, 0, 0, 0, 0);
    const auto it = images.find(image);
    return it == images.end() ? nullptr : it->second;
}

void* MakeUsage(int image, int width, int height, unsigned long usage) {
    Note(StandIn_MakeUsage, image, width, height, 0, usage);
    return Make(image, width, height, DefaultFormat, usage);
}

void* MakeFormat(int image, int width, int height, int format, unsigned long usage) {
    Note(StandIn_MakeFormat, image, width, height, format, usage);
    return Make(image, width, height, format, usage);
}

// An image replaced keeps its old texture alive in the device stand-in, at its base
// count, until the next reset.
void* StandIn_MakeImage(int image, int width, int height, int format, unsigned long usage) {
    return images[image] = StandIn_MakeTexture(width, height, format, usage);
}

void* StandIn_ImageTexture(int image) {
    const auto it = images.find(image);
    return it == images.end() ? nullptr : it->second;
}

void StandIn_FailNextMake() { failNextMake = true; }

void StandIn_ImageCall(StandIn_ImageFunction function, StandInImageCall* call) {
    if (call && function >= StandIn_GetPointer && function <= StandIn_MakeFormat) *call = calls[function];
}

void StandIn_ResetImages() {
    images.clear();
    for (StandInImageCall& c : calls) c = {};
    failNextMake = false;
}

} // extern "C"
