// Images made to be drawn into: made with the render-target usage and cleared, and the
// question whether an image can be a target.
#include <windows.h>

#include <d3d9.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "errors.h"
#include "host_functions.h"

using namespace Images;

namespace {

// The formats a render target may have, in the order they are offered.
constexpr int32_t renderFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,       D3DFMT_X1R5G5B5,    D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4,     D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8,
    D3DFMT_X8B8G8R8, D3DFMT_G16R16,   D3DFMT_A2R10G10B10, D3DFMT_A8P8,        D3DFMT_A8L8,
};

bool IsRenderFormat(int32_t format) {
    return std::find(std::begin(renderFormats), std::end(renderFormats), format) != std::end(renderFormats);
}

// format: null for the module's own choice.
void MakeRenderImage(int32_t image, int32_t width, int32_t height, const int32_t* format) {
    if (image < 1) return SetHostErrorCode(501);
    if (format && !IsRenderFormat(*format)) throw Except::Exception(ReportError("Invalid format type specified"));
    IDirect3DTexture9* texture =
        format ? MakeTextureWithFormat(image, width, height, static_cast<D3DFORMAT>(*format), D3DUSAGE_RENDERTARGET)
               : MakeTextureWithUsage(image, width, height, D3DUSAGE_RENDERTARGET);
    if (!texture) return SetHostErrorCode(502);
    IDirect3DDevice9* device = Device();
    if (!device) throw HostFailure{};
    // A new render target holds whatever the memory held: it starts cleared instead.
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface) {
        device->ColorFill(surface, nullptr, 0);
        surface->Release();
    }
}

} // namespace

extern "C" {

void MakeImage4(int32_t image, int32_t width, int32_t height, int32_t format) {
    Guarded([&] { MakeRenderImage(image, width, height, &format); });
}

void MakeImage3(int32_t image, int32_t width, int32_t height) {
    Guarded([&] { MakeRenderImage(image, width, height, nullptr); });
}

int32_t ImageAllowsRender(int32_t image) {
    return Guarded(int32_t{0}, [image]() -> int32_t {
        if (image < 1) {
            SetHostErrorCode(501);
            return 0;
        }
        IDirect3DTexture9* texture = ImageTexture(image);
        if (!texture) {
            SetHostErrorCode(502);
            return 0;
        }
        D3DSURFACE_DESC level{};
        texture->GetLevelDesc(0, &level);
        return (level.Usage & D3DUSAGE_RENDERTARGET) ? 1 : 0;
    });
}

} // extern "C"
