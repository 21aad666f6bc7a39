// Controls and records of the stand-in DBProCameraDebug.dll, for tests. The real module
// has none of these; the image plug-in only calls "?GetInternalData@@YAPAXH@Z".
#pragma once

#ifdef STANDIN_CAMERA_MODULE
#define STANDIN_CAMERA_API
#else
#define STANDIN_CAMERA_API __declspec(dllimport)
#endif

extern "C" {
// Makes camera n if it does not exist and records the image it renders into (0: none) at
// byte 224 of its record.
STANDIN_CAMERA_API void StandIn_MakeCamera(int camera, int image);
// Calls of GetInternalData since the last reset; the camera asked for last goes to `last`.
STANDIN_CAMERA_API int StandIn_CameraCalls(int* last);
// Only camera 0, the host's own, rendering into no image; no calls.
STANDIN_CAMERA_API void StandIn_ResetCameras();
}
