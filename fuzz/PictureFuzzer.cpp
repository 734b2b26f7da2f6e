// Picture bytes, as a chosen map file holds them, through the panel's check and the map loaders
// into a medium's plane: the tension loader (red component), the friction loader (red
// component) or the back-map loader (whole words), by the input's length modulo 3. A refused
// map leaves its plane as it was; a taken one gives every tension or friction cell a red
// component over 256 and every back-map cell an opaque pixel. The panel's check (at most
// 512 × 512, from the header) agrees with what it read, and what it takes a loader takes.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/medium/Milieu2D.h"
#include "core/plane/Plane.h"
#include "pictures/MapLoaders.h"
#include "support/Entry.h"
#include "translation/TranslationUtils.h"

namespace {

// Wider and higher than a small picture, and not square, so that tiling and the column-major
// image plane are both exercised; small enough that the propagation costs next to nothing.
constexpr int kDimensionX = 140;
constexpr int kDimensionY = 70;
constexpr float kUntouchedTension = 0.3f;
constexpr uint32_t kUntouchedWord = 0x12345678;

std::string gFolder;
std::string gPicture;
Milieu2D* gMedium = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loaders' debug lines go to a console of this process's own, which never runs.
    // In memory where there is such a folder: truncating a file on disk for every input
    // would cost more than decoding it.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string folder = (base / "ondara-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        std::abort();
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    gFolder = folder;
    gPicture = folder + "/picture";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    });
    gMedium = new Milieu2D(kDimensionX, kDimensionY);
    // The loaders need no propagation, and its tables would only blur the coverage that
    // guides the fuzzer: the thread is asked to end, as the destructor would.
    gMedium->mQuit.store(true, std::memory_order_release);
    request_thread_stop(gMedium->mThread);
    wait_for_thread(gMedium->mThread, nullptr);
    return 0;
}

namespace {

// The panel's check on the bytes: a picture it takes is at most the plane's side (it refuses a
// larger map before any loader reads it) and decoded at the size it claims; one too large is
// refused from its header, without a bitmap. Returns whether it took the picture.
bool PanelTakes() {
    const PictureRead picture = BTranslationUtils::ReadPicture(gPicture.c_str(), kPlaneSide);
    switch (picture.status) {
    case PictureStatus::Read:
        if (picture.bitmap == nullptr || picture.width < 1 || picture.height < 1 ||
            picture.width > kPlaneSide || picture.height > kPlaneSide ||
            picture.bitmap->Bounds() != picture.bounds ||
            picture.bounds != BRect(0, 0, picture.width - 1, picture.height - 1))
            std::abort();
        return true;
    case PictureStatus::TooLarge:
        if (picture.bitmap != nullptr ||
            (picture.width <= kPlaneSide && picture.height <= kPlaneSide))
            std::abort();
        return false;
    case PictureStatus::NotAPicture:
        if (picture.bitmap != nullptr)
            std::abort();
        return false;
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(gPicture.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    const bool panelTakes = PanelTakes();
    entry_ref ref("", gPicture.c_str());
    Milieu2D& medium = *gMedium;
    const MapPlane plane = size % 3 == 0   ? MapPlane::Tension
                           : size % 3 == 1 ? MapPlane::Friction
                                           : MapPlane::Image;

    acquire_sem(medium.mSem);
    for (int y = 0; y <= kDimensionY; y++)
        for (int x = 0; x <= kDimensionX; x++) {
            medium.mTensions[y * kPlaneSide + x] = kUntouchedTension;
            medium.mFrictions[y * kPlaneSide + x] = kUntouchedTension;
            medium.mImage[x * kPlaneSide + y] = kUntouchedWord;
        }
    release_sem(medium.mSem);

    switch (plane) {
    case MapPlane::Tension:
        medium.LoadKMap(&ref);
        break;
    case MapPlane::Friction:
        medium.LoadFMap(&ref);
        break;
    case MapPlane::Image:
        medium.LoadIMap(&ref);
        break;
    }

    if (plane == MapPlane::Image) {
        // The back map takes the picture's words as they are, and every pixel the translation
        // service gives is opaque (0xffRRGGBB): a taken map has no other word, a refused one
        // left the plane as it was.
        acquire_sem(medium.mSem);
        bool untouched = true;
        bool opaque = true;
        for (int x = 0; x <= kDimensionX; x++)
            for (int y = 0; y <= kDimensionY; y++) {
                const uint32_t word = medium.mImage[x * kPlaneSide + y];
                untouched = untouched && word == kUntouchedWord;
                opaque = opaque && (word >> 24) == 0xffu;
            }
        release_sem(medium.mSem);
        if ((!untouched && !opaque) || (panelTakes && untouched))
            std::abort();
        return 0;
    }
    // A taken picture rewrites every cell of the active region with a red component over 256,
    // a refused one none: anything in between is a half-loaded plane.
    const float* cells = plane == MapPlane::Tension ? medium.mTensions : medium.mFrictions;
    acquire_sem(medium.mSem);
    bool untouched = true;
    bool allRed = true;
    for (int y = 0; y <= kDimensionY; y++)
        for (int x = 0; x <= kDimensionX; x++) {
            const float value = cells[y * kPlaneSide + x];
            const float red = value * 256.0f;
            untouched = untouched && value == kUntouchedTension;
            allRed = allRed && red >= 0 && red <= 255 && red == std::floor(red);
        }
    release_sem(medium.mSem);
    if ((!untouched && !allRed) || (panelTakes && untouched))
        std::abort();
    return 0;
}
