// The three map loaders: a picture becomes the tension, friction or image plane, tiled over
// the active region.

#include "pictures/MapLoaders.h"

#include <cstring>
#include <memory>

#include "diagnostics/BeDC.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "translation/TranslationUtils.h"

namespace {

// Both pointers refer to string literals, so copies are cheap and nothing is freed.
struct MapTexts {
    const char* startLine;
    const char* alertTitle;
};

MapTexts TextsOf(MapPlane kind) {
    switch (kind) {
    case MapPlane::Tension:
        return {"load kmap", "Error Loading tension map"};
    case MapPlane::Friction:
        return {"load fmap", "Error Loading friction map"};
    // Leaves the switch for the return below it, which also gives any value outside the
    // enumeration a valid pair of texts.
    case MapPlane::Image:
        break;
    }
    return {"load imap", "Error Loading back map"};
}

void ReportFailure(BeDC& channel, const MapTexts& texts) {
    BAlert* alert =
        new BAlert(texts.alertTitle, "--", "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
    channel.SendMessage("Erreur");
}

} // namespace

// Reads the picture, sending the loader's debug lines; nullptr (with the alert shown) when it
// cannot be read. medium, when given, keeps the picture in its load members meanwhile, as the
// loaders always have.
static BBitmap* ReadPicture(entry_ref* ref, MapPlane kind, BeDC& channel, Milieu2D* medium) {
    const MapTexts texts = TextsOf(kind);
    channel.SendMessage(texts.startLine);
    // A missing reference (a map source chosen without a picture) is a failed load; nothing is
    // read through it.
    if (ref == nullptr || ref->name == nullptr) {
        ReportFailure(channel, texts);
        return nullptr;
    }
    channel.SendFormat("loading %s", ref->name);
    BBitmap* bitmap = BTranslationUtils::GetBitmap(ref, nullptr);
    if (medium != nullptr)
        medium->mLoadBitmap = bitmap;
    // The pixel readers take 32-bit words, so any other colour space counts as a failed load. The
    // null test comes first because the other two go through the pointer.
    if (bitmap == nullptr || !bitmap->IsValid() || bitmap->ColorSpace() != B_RGB32) {
        delete bitmap;
        if (medium != nullptr)
            medium->mLoadBitmap = nullptr;
        ReportFailure(channel, texts);
        return nullptr;
    }
    if (medium != nullptr)
        medium->mLoadPixels = static_cast<uint8_t*>(bitmap->Bits());
    const BRect bounds = bitmap->Bounds();
    // Bounds are inclusive: left 0 and right 255 make 256 pixels.
    const int32_t width = static_cast<int32_t>(bounds.right - bounds.left + 1);
    const int32_t height = static_cast<int32_t>(bounds.bottom - bounds.top + 1);
    // The divisor is the right coordinate; a picture one pixel wide has 0 there.
    const int32_t divisor = static_cast<int32_t>(bounds.right);
    channel.SendRect(bounds);
    channel.SendFormat("large %d ", width);
    channel.SendFormat("haut %d ", height);
    channel.SendFormat("BitsLength %d ", bitmap->BitsLength());
    // Only logged. With 1024 bytes per row and a right coordinate of 255, integer division gives
    // 4; a zero divisor is replaced by 1.
    channel.SendFormat("BytesPerPixel %d ", bitmap->BytesPerRow() / (divisor != 0 ? divisor : 1));
    // The caller now owns the bitmap. If a medium was given, its load members still point at the
    // bitmap and its pixels, so the caller must clear them when it deletes it.
    return bitmap;
}

// Decoding, and the alert if it fails, happen before FillMapPlane takes the medium's semaphore, so
// the semaphore is held for the copy alone.
static void LoadMap(Milieu2D& medium, entry_ref* ref, MapPlane kind) {
    BeDC channel("Dudeza 2r", 3);
    BBitmap* bitmap = ReadPicture(ref, kind, channel, &medium);
    if (bitmap == nullptr)
        return;
    const bool filled = FillMapPlane(medium, *bitmap, kind);
    delete bitmap;
    medium.mLoadBitmap = nullptr;
    medium.mLoadPixels = nullptr;
    if (!filled)
        ReportFailure(channel, TextsOf(kind));
}

// Takes the same reading path without a medium and returns a packed copy of the pixels: rows lie
// width words apart, whatever the bitmap's own row length. Nothing in the result points into the
// bitmap, which is freed on every return.
std::optional<ScenePicture> ReadMapPicture(entry_ref* ref, MapPlane plane) {
    BeDC channel("Dudeza 2r", 3);
    std::unique_ptr<BBitmap> bitmap(ReadPicture(ref, plane, channel, nullptr));
    if (!bitmap)
        return std::nullopt;
    const BRect bounds = bitmap->Bounds();
    ScenePicture picture;
    picture.name = ref->name;
    picture.width = bounds.IntegerWidth() + 1;
    picture.height = bounds.IntegerHeight() + 1;
    const int64_t rowWords = bitmap->BytesPerRow() / 4;
    // The last row needs only width words, not a full stride. For 3 × 2 pixels with 16-byte rows,
    // rowWords is 4 and the check asks for (1 × 4 + 3) × 4 = 28 bytes. The arithmetic is 64-bit so
    // that large sizes don't overflow.
    if (picture.width > kPlaneSide || picture.height > kPlaneSide || rowWords < picture.width ||
        (static_cast<int64_t>(picture.height - 1) * rowWords + picture.width) * 4 >
            bitmap->BitsLength()) {
        ReportFailure(channel, TextsOf(plane));
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*>(bitmap->Bits());
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            uint32_t word;
            // Copied through memcpy because the source is a byte pointer, which promises neither
            // alignment nor a uint32_t object.
            std::memcpy(&word, bytes + (y * rowWords + x) * 4, sizeof word);
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = word;
        }
    }
    return picture;
}

// Each refusal returns before the first cell is written, so false means the plane is unchanged.
// There is no upper size limit here: a picture larger than the active region is simply cut off at
// its right and bottom.
bool FillMapPlane(Milieu2D& medium, const BBitmap& bitmap, MapPlane plane) {
    if (!bitmap.IsValid() || bitmap.ColorSpace() != B_RGB32)
        return false;
    const BRect bounds = bitmap.Bounds();
    const int32_t width = bounds.IntegerWidth() + 1;
    const int32_t height = bounds.IntegerHeight() + 1;
    // Rows are BytesPerRow apart; the tiling never reads a word past BitsLength.
    const int64_t rowWords = bitmap.BytesPerRow() / 4;
    if (width <= 0 || height <= 0 || rowWords < width ||
        (static_cast<int64_t>(height - 1) * rowWords + width) * 4 > bitmap.BitsLength())
        return false;
    const auto* pixels = static_cast<const uint8_t*>(bitmap.Bits());

    // Held across the whole fill, so that other holders of the semaphore never meet a half-loaded
    // plane. The loops have no early exit, so the release is always reached.
    acquire_sem(medium.mSem);
    // The limits are inclusive: a dimension of 64 fills cells 0 to 64, 65 in all.
    for (int32_t y = 0; y <= medium.mDimensionY; ++y) {
        // The remainder repeats the picture: with a height of 10, row 23 reads picture row 3.
        const int32_t py = y % height;
        for (int32_t x = 0; x <= medium.mDimensionX; ++x) {
            const int32_t px = x % width;
            uint32_t word;
            std::memcpy(&word, pixels + (py * rowWords + px) * 4, sizeof word);
            // A word of 0xff804020 has red 0x80, so 128 / 256 = 0.5. The largest result is 255 /
            // 256, so a map never gives a full 1.0.
            const float red = static_cast<float>((word >> 16) & 0xff) / 256.0f;
            switch (plane) {
            case MapPlane::Tension:
                medium.mTensions[y * kPlaneSide + x] = red;
                break;
            case MapPlane::Friction:
                medium.mFrictions[y * kPlaneSide + x] = red;
                break;
            case MapPlane::Image:
                // The image plane is stored by columns, the other two by rows: with a side of 512,
                // x = 2 and y = 3 land at 2 × 512 + 3 = 1027 here, but at 3 × 512 + 2 = 1538
                // there.
                medium.mImage[x * kPlaneSide + y] = word;
                break;
            }
        }
    }
    release_sem(medium.mSem);
    return true;
}

// Returns nothing: a failure shows only in the alert and the debug channel, and the tensions stay
// as they were.
void Milieu2D::LoadKMap(entry_ref* ref) {
    LoadMap(*this, ref, MapPlane::Tension);
}

void Milieu2D::LoadFMap(entry_ref* ref) {
    LoadMap(*this, ref, MapPlane::Friction);
}

void Milieu2D::LoadIMap(entry_ref* ref) {
    LoadMap(*this, ref, MapPlane::Image);
}
