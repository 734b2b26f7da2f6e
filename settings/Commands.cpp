// The panel's commands: one message per control, dispatched in the panel's thread.

#include <limits>

#include "diagnostics/BeDC.h"
#include "display/WindowTools.h"
#include "interface/TextControl.h"
#include "settings/ColorPickerWindow.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "storage/FilePanel.h"
#include "support/FieldText.h"

namespace {

// Where a colour picker opens, on the screen: beside the panel, the size of its colour ramps.
const BRect kPickerFrame(200, 200, 470, 252);

// A text that gives no value is refused by the setting's own range test: NaN fails both
// constants' tests and 0 fails the zoom's and the dimensions'.
float FloatOrRefused(const char* text) {
    return ParseFloatField(text ? text : "").value_or(std::numeric_limits<float>::quiet_NaN());
}

int32_t IntegerOrRefused(const char* text) {
    return ParseIntegerField(text ? text : "").value_or(0);
}

} // namespace

void OndaraSettingsWindow::TakeColor(BMessage* message, int32_t* color) {
    int32_t raw = 0;
    if (message->FindInt32("be:value", &raw) != B_OK)
        return;
    mDebug->SendFormat("%d", raw);
    // A division, not a shift: red of 128 or more makes raw negative, and only the three low
    // bytes of the result are read.
    *color = raw / 256;
    colorTableInit(mSettings.color1, mSettings.color2);
    mPreview->Invalidate();
}

void OndaraSettingsWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kTensionConstantRadio:
        mSettings.tensionSource = ValueSource::Constant;
        break;
    case kTensionMapRadio:
        mSettings.tensionSource = ValueSource::Map;
        break;
    case kTensionValue:
        SetTensionConstant(FloatOrRefused(mTensionValue->Text()));
        RefreshTextViews();
        break;
    case kTensionChoose:
        ShowChooser(MapSlot::Tension);
        break;
    case kFrictionConstantRadio:
        mSettings.frictionSource = ValueSource::Constant;
        break;
    case kFrictionMapRadio:
        mSettings.frictionSource = ValueSource::Map;
        break;
    case kFrictionValue:
        SetFrictionConstant(FloatOrRefused(mFrictionValue->Text()));
        RefreshTextViews();
        break;
    case kFrictionChoose:
        ShowChooser(MapSlot::Friction);
        break;
    case kDimensionX:
        SetDimensions(IntegerOrRefused(mDimensionXField->Text()), mSettings.dimensionY);
        RefreshTextViews();
        break;
    case kDimensionY:
        SetDimensions(mSettings.dimensionX, IntegerOrRefused(mDimensionYField->Text()));
        RefreshTextViews();
        break;
    case kColorScaleRadio:
        mSettings.renderingMode = RenderingMode::ColorScale;
        break;
    case kTranslucentRadio:
        mSettings.renderingMode = RenderingMode::TranslucentImage;
        break;
    case kBackMapChoose:
        ShowChooser(MapSlot::Back);
        break;
    case kPixelZoom:
        SetZoom(IntegerOrRefused(mZoomField->Text()));
        RefreshTextViews();
        break;
    case kColorScaleLeft:
        new ColorPickerWindow(kPickerFrame, 0, new BMessage(kColorPicked1), this);
        break;
    case kColorScaleRight:
        new ColorPickerWindow(kPickerFrame, 0, new BMessage(kColorPicked2), this);
        break;
    case kColorPicked1:
        TakeColor(message, &mSettings.color1);
        break;
    case kColorPicked2:
        TakeColor(message, &mSettings.color2);
        break;
    case kRestartSimulation:
        RestartSimulation();
        break;
    case kOpenSetupPanel:
        mSetupPanel->Show();
        break;
    case kOpenSetupCommand: {
        const char* path = nullptr;
        if (message->FindString("path", &path) == B_OK && path != nullptr)
            OpenSetup(path);
        break;
    }
    case kSetupFilesChosen: {
        entry_ref ref;
        for (int32_t i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i)
            OpenSetup(ref.Path());
        break;
    }
    case B_REFS_RECEIVED:
        RefsReceived(message);
        break;
    case kRetiredBmam:
    case kRetiredLtmp:
    case kRetiredLbmp:
    case kRetiredLfmp:
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}
