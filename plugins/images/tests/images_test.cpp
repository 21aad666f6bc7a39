// BrenvikUtil_33 under Wine, through its real exports, on the stand-in host: the bitmap
// module whose SetCurrentBitmap the plug-in intercepts, the image module, the camera
// module and the Direct3D 9 device of DBProSetupDebug.dll. Nothing is drawn: the device's
// call log and the objects' reference counts are the evidence.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "setup_standin.h"
#include "standin_bitmap.h"
#include "standin_image.h"

namespace {

// The library each Plugin loads afresh; CommandTableKeepsItsIds finds it by this name, which works
// only while a Plugin holds it loaded.
constexpr char PluginFile[] = "BrenvikUtil_33.dll";
constexpr char BitmapModuleFile[] = "DBProBitmapDebug.dll";
constexpr char ImageModuleFile[] = "DBProImageDebug.dll";
constexpr char CameraModuleFile[] = "DBProCameraDebug.dll";
// The mangled name of the host's SetCurrentBitmap, a function taking one int and returning
// nothing; its first code bytes show whether the plug-in has rewritten the entry.
constexpr char SetCurrentBitmapName[] = "?SetCurrentBitmap@@YAXH@Z";
// What the host keeps in the drawing-target marker while it draws to a bitmap.
constexpr int32_t HostMarker = 7;
// Usage bits given to StandIn_MakeImage. The rows below show that only the RenderTarget bit
// decides whether an image can be drawn into: 0x201 is accepted, while 0x200 and 0 are refused.
constexpr unsigned long RenderTarget = 1, Dynamic = 0x200;

// Texts the host's error box must show; TakeRuntimeErrorText is compared with them exactly, so any
// change of wording in the plug-in fails those rows.
const std::string NotARenderTarget = "Runtime Error - Image is not a render target";
const std::string UnknownException = "Runtime Error - Unknown exception occurred";
const std::string InvalidFormat = "Runtime Error - Invalid format type specified";
const std::string FailedToInitialise = "Runtime Error - BrenvikUtils_33 library failed to initialise";
const std::string NoImageNumber = "Runtime Error 501 - Image number is illegal";
const std::string NoImage = "Runtime Error 502 - Image does not exist";
const std::string NoCamera = "Runtime Error 7203 - Camera does not exist";

// The one core record that Receive hands to the plug-in and that ResetHost refills before each
// start.
Host::CoreData* Core() { return StandIn_Core(); }
// Found by name only, so each handle is null unless that module is already loaded in the process.
HMODULE BitmapModule() { return GetModuleHandleA(BitmapModuleFile); }
HMODULE ImageModule() { return GetModuleHandleA(ImageModuleFile); }

using EntryBytes = std::array<uint8_t, 16>;
// Copies the first 16 bytes of SetCurrentBitmap's code. An interception rewrites the entry, so
// comparing the copy with the one SetUp takes tells whether the entry was put back. The export
// must be present in the bitmap module.
EntryBytes SetCurrentBitmapEntry() {
    EntryBytes bytes;
    std::memcpy(bytes.data(), reinterpret_cast<void*>(GetProcAddress(BitmapModule(), SetCurrentBitmapName)), bytes.size());
    return bytes;
}

// Objects are known by the name the device log gives them, such as "texture 5"; References looks
// the count up by that name.
std::string Name(const void* object) { return StandIn_D3DName(object); }
void* Texture(int image) { return StandIn_ImageTexture(image); }
void* Surface(int image) { return StandIn_TextureSurface(Texture(image)); }
int References(const void* object) { return StandIn_D3DReferences(Name(object).c_str()); }

// Drains the device's call log in call order and clears it, so each expectation sees only the
// calls made since the previous TakeLog.
std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    for (int i = 0; i < StandIn_D3DLogSize(); ++i) log.push_back(StandIn_D3DLogLine(i));
    StandIn_D3DClearLog();
    return log;
}

// Value-initialised, then filled with what the bitmap module recorded of its most recent
// SetCurrentBitmap: the number it got and the drawing surface it found on entry.
StandInBitmapCall LastBitmapCall() {
    StandInBitmapCall call{};
    StandIn_LastBitmapCall(&call);
    return call;
}

// The count and last arguments of the image module's calls of one kind, such as StandIn_MakeFormat
// or StandIn_GetPointer.
StandInImageCall ImageCall(StandIn_ImageFunction f) {
    StandInImageCall call{};
    StandIn_ImageCall(f, &call);
    return call;
}

// BrenvikUtil_33 loaded afresh. The end of the run as the host ends it when it goes.
class Plugin {
public:
    // A failed load leaves module_ null; loaded() reports it and SetUp asserts on it.
    Plugin() : module_(LoadLibraryA(PluginFile)) {}
    // The end-of-run hook runs before the unload, as the host would run it. It is skipped after a
    // failed load, because looking the hook up in a null module would fail.
    ~Plugin() {
        if (module_) PreDestructor();
        Release();
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // A missing export records a test failure and returns null, which the calling wrapper then
    // calls.
    void* Export(const char* name) const {
        void* f = reinterpret_cast<void*>(GetProcAddress(module_, name));
        if (!f) ADD_FAILURE() << "missing export " << name;
        return f;
    }
    // An export taking up to four integers; a command's result register is ignored (extra
    // arguments are harmless with the C convention).
    int32_t operator()(const char* name, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) const {
        // Calls the export as a C function of four ints. For example, ("DrawToCamera", 5) passes
        // 5, 0, 0, 0, and the export reads only what it declares.
        return reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(Export(name))(a, b, c, d);
    }
    // Starting the plug-in: the tests below show that this is when it intercepts SetCurrentBitmap,
    // provided the core record names a bitmap module.
    void Receive() const { reinterpret_cast<void (*)(void*)>(Export("?ReceiveCoreDataPtr@@YAXPAX@Z"))(Core()); }
    // The tests show that this hook restores SetCurrentBitmap's entry, gives back any surface held
    // and leaves the core's drawingSurface null.
    void PreDestructor() const { reinterpret_cast<void (*)()>(Export("?PreDestructor@@YAXXZ"))(); }
    // The library goes without its end-of-run hook.
    void Release() { StandIn::UnloadPlugin(module_); }

private:
    // Null when LoadLibraryA failed.
    HMODULE module_;
};

// A fresh host and a freshly loaded and started plug-in for every test.
class Images : public ::testing::Test {
protected:
    // The entry bytes are taken before any plug-in is loaded, so TearDown can tell whether the
    // entry was left rewritten.
    void SetUp() override {
        pristineEntry = SetCurrentBitmapEntry();
        ResetHost();
        Start();
    }
    void TearDown() override {
        // The plug-in goes first, through PreDestructor and the unload, so the entry compare and
        // the check for kept references cover every test's end state.
        plugin.reset();
        EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry) << "SetCurrentBitmap's entry is not restored";
        EXPECT_STREQ(StandIn_D3DUnbalanced(), "") << "references kept after the plug-in went";
        StandIn_ClearError();
        StandIn_SetupReset();
    }
    // The host before any plug-in: drawing to bitmap 0, the device's back buffer.
    static void ResetHost() {
        // Images, setup and bitmaps are reset before the core record is refilled, so no object or
        // count from an earlier test survives into the record.
        StandIn_ResetImages();
        StandIn_SetupReset();
        StandIn_ResetBitmaps();
        Host::CoreData* core = Core();
        core->imageModule = ImageModule();
        core->bitmapModule = BitmapModule();
        core->cameraModule = nullptr;
        // The back buffer as drawing surface, with marker 7, is the host's state while it draws to
        // bitmap 0; DrawTargetWidth and DrawTargetHeight then report its 640×480.
        core->drawingSurface = static_cast<IDirect3DSurface9*>(StandIn_BackBuffer());
        core->drawingTargetMarker = HostMarker;
        core->currentCamera = 0;
        StandIn_ClearError();
        // Discards message boxes left over from earlier tests, so a test sees only its own.
        StandIn::TakeMessageBoxes();
    }
    // With receive false the plug-in is loaded but not started, so a test can edit the core record
    // first. An ASSERT here returns only from Start, not from the calling test.
    void Start(bool receive = true) {
        plugin = std::make_unique<Plugin>();
        ASSERT_TRUE(plugin->loaded());
        if (!receive) return;
        plugin->Receive();
        ASSERT_EQ(StandIn::TakeRuntimeErrorText(), "");
    }
    // A fresh host (its core record as the test then sets it) and a fresh plug-in, loaded
    // but not started.
    void Reload() {
        // The old plug-in goes first, so its PreDestructor and unload run against the host it was
        // started with, before ResetHost wipes that host.
        plugin.reset();
        ResetHost();
        Start(false);
    }
    void Restart() {
        // Loaded, then started at once, with the start required to raise no error text.
        Reload();
        plugin->Receive();
        ASSERT_EQ(StandIn::TakeRuntimeErrorText(), "");
    }
    // Forwards to the plug-in, so a test writes (*this)("DrawToImage", 1).
    int32_t operator()(const char* name, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
        return (*plugin)(name, a, b, c, d);
    }
    // From the rows below, the type is 0 for a bitmap, 1 for a camera and 2 for an image, and the
    // target is that bitmap's, camera's or image's positive number.
    int32_t Type() { return (*this)("DrawTargetType"); }
    int32_t Target() { return (*this)("DrawTarget"); }

    std::unique_ptr<Plugin> plugin;
    // SetCurrentBitmap's code bytes as they were before this test's plug-in loaded.
    EntryBytes pristineEntry{};
};

// ---- the plug-in as the host reads it ----

// The entries keep their own numbering (3-10, 122, 123, 201-203), unlike the other
// plug-ins' 101, 102, ...; the pack-wide check reads the count, forms and dependencies.
TEST_F(Images, CommandTableKeepsItsIds) {
    std::string problems;
    // Parses the plug-in's command table from its module, collecting any malformed entries into
    // problems.
    const auto entries = StandIn::ReadCommandTable(GetModuleHandleA(PluginFile), problems);
    EXPECT_EQ(problems, "");
    // The comparison is ordered, so both the ids and the order of the entries are fixed.
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {3, "DRAW TO IMAGE%L%DrawToImage%Image Number"},
        {4, "DRAW TO CAMERA%L%DrawToCamera%CameraID"},
        {5, "DRAW TO BITMAP%L%DrawToBitmap%BitmapID"},
        {6, "DRAW TARGET TYPE[%L%DrawTargetType%"},
        {7, "DRAW TARGET[%L%DrawTarget%"},
        {8, "SET DRAW TARGET%LL%SetDrawTarget%Target Type, Target ID"},
        {9, "DRAW TARGET WIDTH[%L%DrawTargetWidth%"},
        {10, "DRAW TARGET HEIGHT[%L%DrawTargetHeight%"},
        {122, "CAMERA IMAGE[%L%CameraImage%"},
        {123, "CAMERA IMAGE[%LL%CameraImageX%Camera"},
        {201, "MAKE IMAGE%LLLL%MakeImage4%Image Number, Width, Height, D3DFormat"},
        {202, "MAKE IMAGE%LLL%MakeImage3%Image Number, Width, Height"},
        {203, "IMAGE ALLOWS RENDER[%LL%ImageAllowsRender%Image Number"},
    };
    std::vector<std::pair<unsigned, std::string>> got;
    // Only the id and the text of each entry are compared here.
    for (const auto& e : entries) got.emplace_back(e.id, e.text);
    EXPECT_EQ(got, expected);
}

// ---- following the target ----

// Every change of target, from the plug-in's commands or the host's own, reaches the
// host's SetCurrentBitmap once through the replacement, which records it.
TEST_F(Images, TargetFollowsEveryChange) {
    // Image 1 is what SetDrawTarget 2, 1 draws into; no other row touches it.
    StandIn_MakeImage(1, 256, 128, 21, RenderTarget);
    struct Row {
        const char* command;  // "host": the host's own SetCurrentBitmap from inside its module
        int32_t a, b;
        bool reachesHost;
        int32_t hostGot, type, target;
    };
    // The host's number uses negatives for cameras. DrawToCamera 5 reaches it as -5 and reads back
    // as type 1, target 5, and the host's own -2 reads back as camera 2. DrawToCamera 0 sends 0,
    // which reads back as bitmap 0. SetDrawTarget 2 draws to an image without the host, while
    // types 3 and -1 change nothing, leaving image 1 in place and raising no error.
    const Row rows[] = {
        {"DrawToBitmap", 3, 0, true, 3, 0, 3},
        {"DrawToCamera", 5, 0, true, -5, 1, 5},
        {"DrawToCamera", 0, 0, true, 0, 0, 0},
        {"host", -2, 0, true, -2, 1, 2},
        {"SetDrawTarget", 0, 4, true, 4, 0, 4},
        {"SetDrawTarget", 1, 2, true, -2, 1, 2},
        {"SetDrawTarget", 2, 1, false, 0, 2, 1},
        {"SetDrawTarget", 3, 1, false, 0, 2, 1},
        {"SetDrawTarget", -1, 1, false, 0, 2, 1},
        {"host", 7, 0, true, 7, 0, 7},
    };
    EXPECT_EQ(Type(), 0);
    EXPECT_EQ(Target(), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.a) + ", " + std::to_string(r.b));
        // Counting the bitmap module's calls around each command checks that exactly one call, or
        // none, reached it.
        const int before = StandIn_BitmapCalls();
        if (std::string(r.command) == "host")
            StandIn_HostSetCurrentBitmap(r.a);
        else
            (*this)(r.command, r.a, r.b);
        // No row here raises an error, including the unknown types 3 and -1.
        EXPECT_EQ(StandIn_ErrorCode(), 0);
        EXPECT_EQ(StandIn_BitmapCalls() - before, r.reachesHost ? 1 : 0);
        if (r.reachesHost) {
            EXPECT_EQ(LastBitmapCall().number, r.hostGot);
        }
        EXPECT_EQ(Type(), r.type);
        EXPECT_EQ(Target(), r.target);
    }
    // The host's own change away from the image found the surface given back.
    EXPECT_EQ(LastBitmapCall().surfaceOnEntry, nullptr);
    // After the host's final change to bitmap 7, the drawing surface is the back buffer again and
    // no reference to image 1's surface is left.
    EXPECT_EQ(Core()->drawingSurface, StandIn_BackBuffer());
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

TEST_F(Images, DrawToImageMakesTheSurfaceTheTargetAndHoldsItUntilTheNextChange) {
    // Names follow creation order; these asserts pin texture 5 and surface 6, so the literal log
    // lines below match.
    void* texture = StandIn_MakeImage(1, 256, 128, 21, RenderTarget);
    void* surface = Surface(1);
    ASSERT_EQ(Name(texture), "texture 5");
    ASSERT_EQ(Name(surface), "surface 6");
    // Drops the calls made by Surface(1) itself, so the log holds only the command's calls.
    TakeLog();

    (*this)("DrawToImage", 1);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    // The command checks the usage of level 0, gets the device, takes level 0's surface, sets it
    // as render target 0 and sets no depth stencil, all without calling SetCurrentBitmap.
    EXPECT_EQ(TakeLog(), std::vector<std::string>({
                             "GetLevelDesc(texture 5, 0) → usage 0x00000001",
                             "GetDirect3DDevice() → device 1",
                             "GetSurfaceLevel(texture 5, 0) → surface 6",
                             "SetRenderTarget(0, surface 6)",
                             "SetDepthStencilSurface(null)",
                         }));
    EXPECT_EQ(ImageCall(StandIn_GetPointer).count, 1);
    EXPECT_EQ(ImageCall(StandIn_GetPointer).image, 1);
    // While an image is the target the marker is 0, not the host's 7.
    EXPECT_EQ(Core()->drawingTargetMarker, 0);
    EXPECT_EQ(Core()->drawingSurface, surface);
    EXPECT_EQ(StandIn_RenderTarget(), surface);
    EXPECT_EQ(StandIn_DepthStencil(), nullptr);
    // The reference comes from GetSurfaceLevel and is kept until the target changes.
    EXPECT_EQ(References(surface), 1) << "one reference while it is the target";
    EXPECT_EQ(Type(), 2);
    EXPECT_EQ(Target(), 1);
    EXPECT_EQ((*this)("DrawTargetWidth"), 256);
    EXPECT_EQ((*this)("DrawTargetHeight"), 128);
    EXPECT_EQ(StandIn_BitmapCalls(), 0);
    TakeLog();

    (*this)("DrawToBitmap", 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>({"Release(surface 6) → 1"}));
    EXPECT_EQ(LastBitmapCall().number, 0);
    // The plug-in clears the drawingSurface field before the host's SetCurrentBitmap runs, so the
    // host never sees the surface it has just given back.
    EXPECT_EQ(LastBitmapCall().surfaceOnEntry, nullptr) << "the field still held the given-back surface";
    EXPECT_EQ(Core()->drawingSurface, StandIn_BackBuffer());
    EXPECT_EQ(References(surface), 0);
    EXPECT_EQ(Type(), 0);
    // Back on bitmap 0, the size is that of the back buffer again.
    EXPECT_EQ((*this)("DrawTargetWidth"), 640);
    EXPECT_EQ((*this)("DrawTargetHeight"), 480);
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

TEST_F(Images, DrawToImageTwiceGivesTheFirstSurfaceBackBeforeTakingTheSecond) {
    StandIn_MakeImage(1, 64, 64, 21, RenderTarget);
    StandIn_MakeImage(2, 32, 16, 21, RenderTarget);
    (*this)("DrawToImage", 1);
    TakeLog();

    (*this)("DrawToImage", 2);
    // The new image's usage is checked and the device got before the old surface is released; only
    // after that is the new surface taken.
    EXPECT_EQ(TakeLog(), std::vector<std::string>({
                             "GetLevelDesc(texture 7, 0) → usage 0x00000001",
                             "GetDirect3DDevice() → device 1",
                             "Release(surface 6) → 1",
                             "GetSurfaceLevel(texture 7, 0) → surface 8",
                             "SetRenderTarget(0, surface 8)",
                             "SetDepthStencilSurface(null)",
                         }));
    EXPECT_EQ(References(Surface(1)), 0);
    EXPECT_EQ(References(Surface(2)), 1);
    EXPECT_EQ(Core()->drawingSurface, Surface(2));
    EXPECT_EQ(Target(), 2);
    EXPECT_EQ((*this)("DrawTargetWidth"), 32);

    // The same image again: its one reference is given back and taken anew.
    (*this)("DrawToImage", 2);
    // Drawing again to the image already held gives its reference back and takes one anew, so the
    // count stays 1.
    EXPECT_EQ(References(Surface(2)), 1);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    (*this)("DrawToCamera", 1);
    // Three releases in all are expected, one for each surface given back: surface 6 on the switch
    // to image 2, then image 2's surface on the redraw and again on DrawToCamera.
    EXPECT_EQ(StandIn_D3DCalls("Release"), 3);
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

// A failed DRAW TO IMAGE leaves everything as it was, whether the host drew to a bitmap
// or to an image of this plug-in, and the next change of target gives back exactly what
// is held.
TEST_F(Images, DrawToImageFailuresChangeNothing) {
    // Faults are injected just before the failing DRAW TO IMAGE, after the setup draw has
    // succeeded.
    enum Fault { None, SurfaceLevelFails, NoDevice };
    struct Row {
        const char* what;
        int32_t image;
        bool make;  // image 2, with this usage
        unsigned long usage;
        Fault fault;
        // The host's own codes, 501 and 502, come with the host's texts; code 1 comes with a text
        // from the plug-in.
        int code;          // host error code; 1 with a text of the plug-in
        std::string text;  // what the host's box then shows
        bool asksForImage;
    };
    const Row rows[] = {
        {"image 0", 0, false, 0, None, 501, NoImageNumber, false},
        {"image -1", -1, false, 0, None, 501, NoImageNumber, false},
        {"missing image", 2, false, 0, None, 502, NoImage, true},
        {"usage 0", 2, true, 0, None, 1, NotARenderTarget, true},
        {"usage 0x200, refused by the device", 2, true, Dynamic, None, 1, NotARenderTarget, true},
        {"no level-0 surface", 2, true, RenderTarget, SurfaceLevelFails, 1, UnknownException, true},
        {"no device", 2, true, RenderTarget, NoDevice, 1, UnknownException, true},
    };
    // Each row runs twice, once while drawing to bitmap 3 and once while drawing to image 1, so a
    // failure must leave either state untouched.
    for (const bool fromImage : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (fromImage ? ", drawing to image 1" : ", drawing to bitmap 3"));
            // A fresh host and plug-in for each run, so faults, images and held surfaces do not
            // carry over from row to row.
            Restart();
            StandIn_MakeImage(1, 64, 64, 21, RenderTarget);
            if (r.make) StandIn_MakeImage(2, 32, 32, 21, r.usage);
            (*this)(fromImage ? "DrawToImage" : "DrawToBitmap", fromImage ? 1 : 3);
            ASSERT_EQ(StandIn_ErrorCode(), 0);
            // A snapshot of everything a failed command must leave as it was.
            const int32_t type = Type(), target = Target();
            void* const drawing = Core()->drawingSurface;
            void* const renderTarget = StandIn_RenderTarget();
            const int32_t marker = Core()->drawingTargetMarker;
            const int pointerCalls = ImageCall(StandIn_GetPointer).count;
            // Set only now, so the setup draw above is unaffected.
            if (r.fault == SurfaceLevelFails) StandIn_SetGetSurfaceLevelResult(E_FAIL);
            if (r.fault == NoDevice) StandIn_SetDevicePresent(0);
            TakeLog();

            (*this)("DrawToImage", r.image);
            EXPECT_EQ(StandIn_ErrorCode(), r.code);
            EXPECT_EQ(StandIn::TakeRuntimeErrorText(), r.text);
            // Image numbers below 1 are refused before the image module is asked; every other row
            // asks it exactly once.
            EXPECT_EQ(ImageCall(StandIn_GetPointer).count - pointerCalls, r.asksForImage ? 1 : 0);
            const std::vector<std::string> log = TakeLog();
            if (!r.asksForImage) {
                EXPECT_EQ(log, std::vector<std::string>()) << "nothing asked of the device";
            }
            // Only the Dynamic row passes this test: 0x200 & ~1 is non-zero, so its log must hold
            // the device's refusal. Usage 0 gives 0 and is not checked here.
            if (r.make && (r.usage & ~RenderTarget) != 0) {
                EXPECT_NE(std::find(log.begin(), log.end(), "SetRenderTarget(0, " + Name(Surface(2)) + ") refused"),
                          log.end());
            }
            EXPECT_EQ(Type(), type);
            EXPECT_EQ(Target(), target);
            EXPECT_EQ(Core()->drawingSurface, drawing);
            EXPECT_EQ(Core()->drawingTargetMarker, marker);
            EXPECT_EQ(StandIn_RenderTarget(), renderTarget);
            // Image 1's surface stays held only when image 1 was the target before the failure.
            EXPECT_EQ(References(Surface(1)), fromImage ? 1 : 0);
            if (r.make) {
                EXPECT_EQ(References(Surface(2)), 0) << "nothing held of the refused image";
            }

            // The faults are lifted before the closing change, so that change can succeed.
            StandIn_SetGetSurfaceLevelResult(S_OK);
            StandIn_SetDevicePresent(1);
            const int releases = StandIn_D3DCalls("Release");
            (*this)("DrawToBitmap", 0);
            // The closing change gives back exactly what was held: one release while drawing to
            // image 1, none while drawing to bitmap 3.
            EXPECT_EQ(StandIn_D3DCalls("Release") - releases, fromImage ? 1 : 0);
            EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
        }
    }
}

TEST_F(Images, DrawToImageWithRenderTargetAmongOtherUsages) {
    // Usage 0x201 has the RenderTarget bit among others and is accepted as 1 alone is.
    StandIn_MakeImage(3, 16, 16, 21, Dynamic | RenderTarget);
    (*this)("DrawToImage", 3);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ(Type(), 2);
    EXPECT_EQ(Target(), 3);
    EXPECT_EQ(StandIn_RenderTarget(), Surface(3));
    EXPECT_EQ(Core()->drawingSurface, Surface(3));
}

// The host may have moved its drawing surface on without telling us: what the plug-in
// holds is given back once, and the host's surface is left alone.
TEST_F(Images, GivesBackOnlyWhatItHolds) {
    StandIn_MakeImage(1, 64, 64, 21, RenderTarget);
    (*this)("DrawToImage", 1);
    // The host's field is moved to the back buffer behind the plug-in's back, while the plug-in
    // still holds image 1's surface.
    Core()->drawingSurface = static_cast<IDirect3DSurface9*>(StandIn_BackBuffer());
    (*this)("DrawToBitmap", 2);
    // The plug-in clears the field only while it holds its own surface, so the host's back buffer
    // is left in place.
    EXPECT_EQ(LastBitmapCall().surfaceOnEntry, StandIn_BackBuffer());
    // Image 1's surface is still released once.
    EXPECT_EQ(StandIn_D3DCalls("Release"), 1);
    (*this)("DrawToCamera", 2);
    (*this)("DrawToBitmap", 0);
    // Later changes give nothing more back, because nothing is held any longer.
    EXPECT_EQ(StandIn_D3DCalls("Release"), 1);
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

TEST_F(Images, DrawTargetSizeWithoutADrawingSurfaceIsZero) {
    // With no drawing surface, both sizes are 0 without any GetDesc call and without an error.
    Core()->drawingSurface = nullptr;
    EXPECT_EQ((*this)("DrawTargetWidth"), 0);
    EXPECT_EQ((*this)("DrawTargetHeight"), 0);
    EXPECT_EQ(StandIn_D3DCalls("GetDesc"), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
}

// The stand-in's methods that no plug-in may call end the program, naming the slot.
TEST_F(Images, StandInTrapsNameTheMethodCalled) {
    // Each row reruns this program as a child with --call-trap, which calls one slot of the
    // object's method table. The child must exit with 70, name the method and never reach its
    // "returned" print.
    const struct {
        const char* object;
        int slot;
        const char* says;
    } rows[] = {
        {"texture", 19, "unexpected call of IDirect3DTexture9 method 19"},  // LockRect
        {"surface", 13, "unexpected call of IDirect3DSurface9 method 13"},  // LockRect
        {"device", 36, "unexpected call of IDirect3DDevice9 method 36"},    // GetRenderTarget
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.object);
        std::string output;
        // The program path is quoted so that a path with spaces stays one argument.
        EXPECT_EQ(StandIn::RunProgram("\"" + StandIn::ThisProgram() + "\" --call-trap " + r.object + " " +
                                          std::to_string(r.slot),
                                      output),
                  70);
        EXPECT_NE(output.find(r.says), std::string::npos) << output;
        EXPECT_EQ(output.find("returned"), std::string::npos) << output;
    }
}

// ---- images to draw into ----

TEST_F(Images, MakeImageWithEachRenderTargetFormat) {
    // Each format that MakeImage4 accepts is passed to the image module unchanged, with usage
    // RenderTarget.
    const int32_t formats[] = {21, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33, 34, 35, 40, 51};
    for (const int32_t format : formats) {
        SCOPED_TRACE("format " + std::to_string(format));
        const int made = ImageCall(StandIn_MakeFormat).count;
        TakeLog();
        (*this)("MakeImage4", 1, 256, 128, format);
        EXPECT_EQ(StandIn_ErrorCode(), 0);
        const StandInImageCall call = ImageCall(StandIn_MakeFormat);
        EXPECT_EQ(call.count - made, 1);
        EXPECT_EQ(call.image, 1);
        EXPECT_EQ(call.width, 256);
        EXPECT_EQ(call.height, 128);
        EXPECT_EQ(call.format, format);
        EXPECT_EQ(call.usage, RenderTarget);
        const std::string texture = Name(Texture(1)), surface = Name(Surface(1));
        // After the texture is made, its top surface is cleared to 0 and released at once, so
        // nothing stays held.
        EXPECT_EQ(TakeLog(), std::vector<std::string>({
                                 "GetDirect3DDevice() → device 1",
                                 "GetSurfaceLevel(" + texture + ", 0) → " + surface,
                                 "ColorFill(" + surface + ", null, 0x00000000)",
                                 "Release(" + surface + ") → 1",
                             }));
        // The colour starts at all ones, so a surface that was never filled would show as not 0.
        unsigned long colour = 0xFFFFFFFF;
        EXPECT_EQ(StandIn_SurfaceFill(Surface(1), &colour), 1);
        EXPECT_EQ(colour, 0u);
    }
    // MakeImage4 never takes the usage-only route.
    EXPECT_EQ(ImageCall(StandIn_MakeUsage).count, 0);
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

TEST_F(Images, MakeImageRefusals) {
    enum Fault { None, NoTextureMade, NoDevice };
    struct Row {
        const char* what;
        const char* command;
        int32_t image, format;
        Fault fault;
        int code;
        std::string text;
        bool reachesModule;
    };
    // Image numbers below 1 are refused before the format: -3 with format 20 gives 501, not the
    // format text. Formats outside the accepted set never reach the image module.
    const Row rows[] = {
        {"format 20 (R8G8B8)", "MakeImage4", 1, 20, None, 1, InvalidFormat, false},
        {"format 0", "MakeImage4", 1, 0, None, 1, InvalidFormat, false},
        {"format 50 (L8)", "MakeImage4", 1, 50, None, 1, InvalidFormat, false},
        {"format 52", "MakeImage4", 1, 52, None, 1, InvalidFormat, false},
        {"format -1", "MakeImage4", 1, -1, None, 1, InvalidFormat, false},
        {"format 1000", "MakeImage4", 1, 1000, None, 1, InvalidFormat, false},
        {"image 0 with a format", "MakeImage4", 0, 21, None, 501, NoImageNumber, false},
        {"image -3 with a bad format", "MakeImage4", -3, 20, None, 501, NoImageNumber, false},
        {"image 0", "MakeImage3", 0, 0, None, 501, NoImageNumber, false},
        {"no texture made, with a format", "MakeImage4", 1, 21, NoTextureMade, 502, NoImage, true},
        {"no texture made", "MakeImage3", 1, 0, NoTextureMade, 502, NoImage, true},
        {"no device to clear it with", "MakeImage3", 1, 0, NoDevice, 1, UnknownException, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Restart();
        // Faults are set after Restart, which resets them, and apply only to this row.
        if (r.fault == NoTextureMade) StandIn_FailNextMake();
        if (r.fault == NoDevice) StandIn_SetDevicePresent(0);
        TakeLog();
        (*this)(r.command, r.image, 64, 64, r.format);
        EXPECT_EQ(StandIn_ErrorCode(), r.code);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), r.text);
        // A make call reaches the image module only in the fault rows, and then exactly once.
        EXPECT_EQ(ImageCall(StandIn_MakeFormat).count + ImageCall(StandIn_MakeUsage).count, r.reachesModule ? 1 : 0);
        EXPECT_EQ(StandIn_D3DCalls("GetSurfaceLevel") + StandIn_D3DCalls("ColorFill"), 0) << "no texture touched";
        // A texture exists only in the no-device row, where it is made and then left uncleared
        // because there is no device to clear it with.
        EXPECT_EQ(Texture(1) != nullptr, r.fault == NoDevice);
    }
}

TEST_F(Images, MakeImageWithoutAFormatAsksForTheRenderTargetUsage) {
    (*this)("MakeImage3", 4, 256, 128);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    // MakeImage3 takes the usage route of the image module with usage RenderTarget, never the
    // format route.
    const StandInImageCall call = ImageCall(StandIn_MakeUsage);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.image, 4);
    EXPECT_EQ(call.width, 256);
    EXPECT_EQ(call.height, 128);
    EXPECT_EQ(call.usage, RenderTarget);
    EXPECT_EQ(ImageCall(StandIn_MakeFormat).count, 0);
    unsigned long colour = 0xFFFFFFFF;
    EXPECT_EQ(StandIn_SurfaceFill(Surface(4), &colour), 1);
    EXPECT_EQ(colour, 0u);
    // The one ColorFill is the clear after making.
    EXPECT_EQ(StandIn_D3DCalls("ColorFill"), 1);

    // The image made can be drawn into.
    EXPECT_EQ((*this)("ImageAllowsRender", 4), 1);
    (*this)("DrawToImage", 4);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ(Core()->drawingSurface, Surface(4));
    (*this)("DrawToBitmap", 0);
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

// A texture without a top surface is made but left as it is.
TEST_F(Images, MakeImageWithoutALevelZeroSurfaceClearsNothing) {
    // GetSurfaceLevel fails, so the texture is made but no surface is taken, nothing is cleared
    // and nothing is released.
    StandIn_SetGetSurfaceLevelResult(E_FAIL);
    (*this)("MakeImage4", 1, 8, 8, 22);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ(ImageCall(StandIn_MakeFormat).count, 1);
    EXPECT_EQ(StandIn_D3DCalls("ColorFill"), 0);
    EXPECT_EQ(StandIn_D3DCalls("Release"), 0);
}

TEST_F(Images, ImageAllowsRender) {
    struct Row {
        const char* what;
        int32_t image;
        bool make;
        unsigned long usage;
        int32_t result;
        int code;
    };
    // The result is 1 only when the RenderTarget bit is set. Numbers below 1 give 501 and a
    // missing image gives 502, both with result 0.
    const Row rows[] = {
        {"usage 1", 1, true, RenderTarget, 1, 0},
        {"usage 0x201", 1, true, Dynamic | RenderTarget, 1, 0},
        {"usage 0", 1, true, 0, 0, 0},
        {"usage 0x200", 1, true, Dynamic, 0, 0},
        {"image 0", 0, false, 0, 0, 501},
        {"image -7", -7, false, 0, 0, 501},
        {"missing image", 1, false, 0, 0, 502},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Images are reset on each row, so image 1 exists only when the row makes it.
        StandIn_ResetImages();
        if (r.make) StandIn_MakeImage(1, 8, 8, 21, r.usage);
        EXPECT_EQ((*this)("ImageAllowsRender", r.image), r.result);
        EXPECT_EQ(StandIn_ErrorCode(), r.code);
        // Clears the code so that the next row's check starts from 0.
        StandIn_ClearError();
    }
    EXPECT_STREQ(StandIn_D3DUnbalanced(), "");
}

// ---- cameras ----

// The stand-in camera module, loaded only for the tests that give the host one.
class CameraModule {
public:
    // Loaded only by this object, so GetModuleHandleA finds the module only while the object
    // lives.
    CameraModule() : module_(LoadLibraryA(CameraModuleFile)) {}
    ~CameraModule() {
        if (module_) FreeLibrary(module_);
    }
    HMODULE handle() const { return module_; }
    // Records which image number the camera has; the function is looked up on every call.
    void MakeCamera(int camera, int image) const {
        reinterpret_cast<void (*)(int, int)>(GetProcAddress(module_, "StandIn_MakeCamera"))(camera, image);
    }
    // Returns the number of camera lookups so far and writes the last camera number asked for into
    // *last.
    int Calls(int* last) const { return reinterpret_cast<int (*)(int*)>(GetProcAddress(module_, "StandIn_CameraCalls"))(last); }

private:
    HMODULE module_;
};

TEST_F(Images, CameraImageWithoutACameraModuleLoadsNone) {
    // No camera module is loaded, and ResetHost left cameraModule null.
    ASSERT_EQ(GetModuleHandleA(CameraModuleFile), nullptr);
    // With no camera module, both commands return 0 with the 7203 text, and the module is still
    // not loaded afterwards.
    EXPECT_EQ((*this)("CameraImageX", 2), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), NoCamera);
    EXPECT_EQ((*this)("CameraImage"), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), NoCamera);
    EXPECT_EQ(GetModuleHandleA(CameraModuleFile), nullptr);
}

TEST_F(Images, CameraImageReadsTheCameraRecord) {
    const CameraModule cameras;
    ASSERT_NE(cameras.handle(), nullptr);
    Core()->cameraModule = cameras.handle();
    cameras.MakeCamera(2, 9);
    // The image number is returned as stored, so -4 comes back negative.
    cameras.MakeCamera(3, -4);
    int asked = 0;
    const int calls = cameras.Calls(&asked);

    EXPECT_EQ((*this)("CameraImageX", 2), 9);
    EXPECT_EQ((*this)("CameraImageX", 3), -4);
    // Camera 0 returns 0 without an error but still counts as a lookup, so cameras 2, 3, 0 and 5
    // make four.
    EXPECT_EQ((*this)("CameraImageX", 0), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ((*this)("CameraImageX", 5), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), NoCamera);
    EXPECT_EQ(cameras.Calls(&asked) - calls, 4);
    // The last lookup asked for camera 5.
    EXPECT_EQ(asked, 5);

    Core()->currentCamera = 2;
    // CameraImage asks for the core's currentCamera, here 2, which is the fifth lookup.
    EXPECT_EQ((*this)("CameraImage"), 9);
    EXPECT_EQ(cameras.Calls(&asked), calls + 5);
    EXPECT_EQ(asked, 2);
    Core()->currentCamera = 6;
    // Camera 6 was never made, so the result is 0 with error 7203.
    EXPECT_EQ((*this)("CameraImage"), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 7203);
    StandIn_ClearError();
    plugin.reset();  // before the camera module it bound goes
}

// ---- installation and removal ----

TEST_F(Images, WithoutABitmapModuleNothingIsInterceptedAndStartingAgainChangesNothing) {
    // Reloaded unstarted, so the core can lose its bitmap module before the first start.
    Reload();
    Core()->bitmapModule = nullptr;
    // With no bitmap module the start succeeds and the entry is left untouched.
    plugin->Receive();
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry);
    // Installed already: a second start, now with a bitmap module, attaches nothing.
    Core()->bitmapModule = BitmapModule();
    // A second start with the module present attaches nothing: the entry is unchanged, and the
    // host's change to camera 2 is not followed.
    plugin->Receive();
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry);
    StandIn_HostSetCurrentBitmap(-2);
    EXPECT_EQ(Type(), 0);
    EXPECT_EQ(Target(), 0);
}

TEST_F(Images, ABitmapModuleWithoutSetCurrentBitmapFailsTheStart) {
    Reload();
    // The image module has no SetCurrentBitmap, so the start fails with code 1 and the plug-in's
    // initialisation text.
    Core()->bitmapModule = ImageModule();
    plugin->Receive();
    EXPECT_EQ(StandIn_ErrorCode(), 1);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), FailedToInitialise);
    EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry);
    // Nothing intercepted: the host's changes go unseen.
    Core()->bitmapModule = BitmapModule();
    StandIn_HostSetCurrentBitmap(-2);
    // The host's call reaches the bitmap module directly.
    EXPECT_EQ(LastBitmapCall().number, -2);
    EXPECT_EQ(Type(), 0);
    EXPECT_EQ(Target(), 0);
}

TEST_F(Images, ASecondStartLeavesOneInterception) {
    // SetUp has already started the plug-in once; after this second start, one host change makes
    // one bitmap call, so the replacement does not run twice.
    plugin->Receive();
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    StandIn_HostSetCurrentBitmap(-6);
    EXPECT_EQ(StandIn_BitmapCalls(), 1);
    EXPECT_EQ(Type(), 1);
    EXPECT_EQ(Target(), 6);
    (*this)("DrawToBitmap", 8);
    EXPECT_EQ(StandIn_BitmapCalls(), 2);
    EXPECT_EQ(Target(), 8);
}

TEST_F(Images, RemovalRestoresTheEntryAndStopsFollowing) {
    // Started in SetUp, so the entry must differ from the bytes taken before the load.
    EXPECT_NE(SetCurrentBitmapEntry(), pristineEntry) << "intercepted while started";
    StandIn_MakeImage(1, 64, 64, 21, RenderTarget);
    (*this)("DrawToImage", 1);
    // The Plugin's destructor calls this hook again in TearDown, after the restart below.
    plugin->PreDestructor();
    EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry);
    // The image's surface went back with the interception, and the host draws nowhere stale.
    EXPECT_EQ(References(Surface(1)), 0);
    // The field is left null, not pointing to the back buffer.
    EXPECT_EQ(Core()->drawingSurface, nullptr);
    // After removal the host's change is not followed: the plug-in still reports image 1.
    StandIn_HostSetCurrentBitmap(-3);
    EXPECT_EQ(Type(), 2);
    EXPECT_EQ(Target(), 1);
    // Started again after removal, it intercepts again.
    plugin->Receive();
    EXPECT_NE(SetCurrentBitmapEntry(), pristineEntry);
    StandIn_HostSetCurrentBitmap(-3);
    EXPECT_EQ(Type(), 1);
    EXPECT_EQ(Target(), 3);
}

// Unloaded without its end-of-run hook, the plug-in must not leave the host's entry
// jumping into code that is gone.
TEST_F(Images, UnloadWithoutRemovalRestoresTheEntry) {
    // Unloading without PreDestructor must still put the entry back and give back image 1's
    // surface.
    StandIn_MakeImage(1, 64, 64, 21, RenderTarget);
    (*this)("DrawToImage", 1);
    plugin->Release();
    EXPECT_EQ(SetCurrentBitmapEntry(), pristineEntry);
    EXPECT_EQ(References(Surface(1)), 0);
    StandIn_HostSetCurrentBitmap(4);
    // The host's call reaches the bitmap module directly with its own number.
    EXPECT_EQ(LastBitmapCall().number, 4);
}

} // namespace

// A replacement that ends up calling itself (a second interception of the same entry)
// does not die under Wine but spins: the run, which takes a second, is ended instead.
DWORD WINAPI Watchdog(void*) {
    // Two minutes, far longer than a normal run, before the whole process is ended with code 3.
    Sleep(120 * 1000);
    std::fprintf(stderr, "images_tests: still running after two minutes, ended\n");
    std::fflush(stderr);
    ExitProcess(3);
}

// The child of StandInTrapsNameTheMethodCalled: calls one method of a stand-in object.
int CallTrap(const std::string& object, int slot) {
    // The child makes its own image, then picks the object whose method it will call.
    void* texture = StandIn_MakeImage(1, 8, 8, 21, RenderTarget);
    void* target = object == "texture" ? texture : object == "surface" ? StandIn_TextureSurface(texture) : nullptr;
    if (object == "device")
        target = reinterpret_cast<void* (*)()>(GetProcAddress(GetModuleHandleA("DBProSetupDebug.dll"),
                                                               "?GetDirect3DDevice@@YAPAUIDirect3DDevice9@@XZ"))();
    if (!target) return 2;
    // A COM object's first field points to its table of methods, which the slot indexes.
    void* const* table = *static_cast<void* const* const*>(target);
    // Every slot is called as __stdcall with the object first and three null arguments; the trap
    // is expected to end the process before the call returns.
    reinterpret_cast<HRESULT(__stdcall*)(void*, void*, void*, void*)>(table[slot])(target, nullptr, nullptr, nullptr);
    // Reached only if the slot returned, which the parent counts as a failure.
    std::printf("returned\n");
    return 3;
}

int main(int argc, char** argv) {
    // The child mode is checked before Google Test starts, so the child runs no tests.
    if (argc == 4 && std::string(argv[1]) == "--call-trap") return CallTrap(argv[2], std::atoi(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    // Message boxes are recorded rather than shown, so a run never waits for a click.
    StandIn::InstallMessageBoxRecorder(nullptr);
    // The watchdog starts before the tests run; its handle is closed at once because nothing waits
    // on the thread.
    CloseHandle(CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr));
    return RUN_ALL_TESTS();
}
