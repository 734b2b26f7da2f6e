// The choice of the map pictures: the file panel, and the tests a chosen picture passes.

#include <algorithm>
#include <limits>

#include "core/plane/Plane.h"
#include "diagnostics/BeDC.h"
#include "interface/Bitmap.h"
#include "interface/Button.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelAlert.h"
#include "storage/FilePanel.h"
#include "translation/TranslationUtils.h"

void OndaraSettingsWindow::ShowChooser(MapSlot slot) {
    mSettings.mapSlot = slot;
    mFilePanel->Show();
}

void OndaraSettingsWindow::RefsReceived(BMessage* message) {
    entry_ref candidate;
    // Let the file panel finish closing before the picture is read.
    snooze(100000);
    if (message->FindRef("refs", 0, &candidate) != B_OK)
        mDebug->SendMessage("no ref");

    // A picture larger than the plane is refused from its header, before anything is decoded.
    PictureRead picture = BTranslationUtils::ReadPicture(&candidate, kPlaneSide);
    if (picture.status == PictureStatus::NotAPicture) {
        ShowPanelAlert("Error Loading map", "Bad file type");
        mDebug->SendMessage("Erreur");
        return;
    }

    // A picture too large to be decoded has no bitmap: its lines give what the bitmap of the
    // size it claims would hold, up to the largest int32.
    const BRect bounds = picture.bounds;
    const int64_t width = picture.width;
    const int64_t height = picture.height;
    auto saturated = [](int64_t value) {
        return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
    };
    const BBitmap* bitmap = picture.bitmap.get();
    const int32_t bytesPerRow = bitmap ? bitmap->BytesPerRow() : saturated(4 * width);
    const int32_t bitsLength = bitmap ? bitmap->BitsLength() : saturated(4 * width * height);
    mDebug->SendRect(bounds);
    mDebug->SendFormat("whatFile %d ", static_cast<int32_t>(mSettings.mapSlot));
    mDebug->SendFormat("%s", candidate.name);
    mDebug->SendFormat("BytesPerRow %d ", bytesPerRow);
    mDebug->SendFormat("BitsLength %d ", bitsLength);
    // The divisor is the right coordinate, width − 1; a picture one pixel wide divides by 1.
    const int64_t divisor = std::max<int64_t>(width - 1, 1);
    mDebug->SendFormat("BytesPerPixel %d ", static_cast<int32_t>(bytesPerRow / divisor));

    if (picture.status == PictureStatus::TooLarge) {
        ShowPanelAlert("Error Loading map", "Image must be max 512x512 ");
        return;
    }
    BButton* button = nullptr;
    std::optional<entry_ref>* map = nullptr;
    switch (mSettings.mapSlot) {
    case MapSlot::Tension:
        button = mTensionChoose;
        map = &mSettings.tensionMap;
        break;
    case MapSlot::Friction:
        button = mFrictionChoose;
        map = &mSettings.frictionMap;
        break;
    case MapSlot::Back:
        button = mBackMapChoose;
        map = &mSettings.backMap;
        break;
    case MapSlot::None:
        break;
    }
    if (map != nullptr) {
        *map = candidate;
        button->SetLabel(candidate.name);
        mDebug->SendMessage("load map OK");
    }
}
