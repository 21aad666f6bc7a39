// Controls and records of the stand-in image module (DBProImageDebug.dll), for tests.
// The real module has none of these; the image plug-in only calls its three decorated
// exports.
#pragma once

#ifdef STANDIN_IMAGE_MODULE
#define STANDIN_IMAGE_API
#else
#define STANDIN_IMAGE_API __declspec(dllimport)
#endif

extern "C" {
enum StandIn_ImageFunction { StandIn_GetPointer, StandIn_MakeUsage, StandIn_MakeFormat };
// The calls of one function since the last reset and the arguments of the last one (the
// format is 0 for GetPointer and MakeUsage, the usage 0 for GetPointer).
struct StandInImageCall {
    int count;
    int image, width, height, format;
    unsigned long usage;
};
STANDIN_IMAGE_API void StandIn_ImageCall(StandIn_ImageFunction function, StandInImageCall* call);
// Makes image n (replacing one of that number) as the host's own commands would, with a
// texture of the stand-in device of that size, format and usage (0, 0x200, 1, 0x201 ...);
// not counted as a call. Returns the texture.
STANDIN_IMAGE_API void* StandIn_MakeImage(int image, int width, int height, int format, unsigned long usage);
// Image n's texture (null when there is none), without counting a call.
STANDIN_IMAGE_API void* StandIn_ImageTexture(int image);
// The next MakeUsage or MakeFormat makes nothing and returns null.
STANDIN_IMAGE_API void StandIn_FailNextMake();
// No images, no calls. Reset the stand-in DBProSetupDebug.dll after this, which frees the
// textures.
STANDIN_IMAGE_API void StandIn_ResetImages();
}
