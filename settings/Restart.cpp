// The settings' tests and alerts, the fields' rewriting, and the restart that turns the
// settings into a simulation window.

#include <string>

#include "core/painter/ColorTable.h"
#include "display/OndaraWindow.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelAlert.h"
#include "setup/SetupFile.h"
#include "support/FieldText.h"

namespace {

constexpr float kWindowMargin = 10.0f; // the new window's top-left corner on the screen

// The frame of a new simulation window, in 32-bit integer arithmetic: zoom × dimension + the
// margin; the defaults give (10, 10, 522, 522).
BRect WindowFrame(const SimulationSettings& settings) {
    const int32_t margin = static_cast<int32_t>(kWindowMargin);
    const int32_t right = settings.zoom * settings.dimensionX + margin;
    const int32_t bottom = settings.zoom * settings.dimensionY + margin;
    return BRect(kWindowMargin, kWindowMargin, static_cast<float>(right),
                 static_cast<float>(bottom));
}

} // namespace

bool OndaraSettingsWindow::SetTensionConstant(float tension) {
    // NaN fails: every comparison with it is false.
    if (SimulationSettings::TensionAccepted(tension)) {
        mSettings.tensionConstant = tension;
        return true;
    }
    ShowPanelAlert("Error", "Tension constant must be between 0 and 2");
    return false;
}

bool OndaraSettingsWindow::SetFrictionConstant(float friction) {
    if (SimulationSettings::FrictionAccepted(friction)) {
        mSettings.frictionConstant = friction;
        return true;
    }
    ShowPanelAlert("Error", "Friction constant have to be between 0 and 1");
    return false;
}

bool OndaraSettingsWindow::SetZoom(int zoom) {
    if (SimulationSettings::ZoomAccepted(zoom)) {
        mSettings.zoom = zoom;
        return true;
    }
    ShowPanelAlert("Error", "Zoom must be between 1 and 16");
    return false;
}

bool OndaraSettingsWindow::SetDimensions(int x, int y) {
    if (SimulationSettings::DimensionAccepted(x) && SimulationSettings::DimensionAccepted(y)) {
        mSettings.dimensionX = x;
        mSettings.dimensionY = y;
        return true;
    }
    // The accepted range starts at 4; the text has always said 0.
    ShowPanelAlert("Error", "Dimensions have to be between 0 and 510");
    return false;
}

void OndaraSettingsWindow::ResetToDefault() {
    // Every setting but the three map references.
    SimulationSettings defaults;
    defaults.tensionMap = mSettings.tensionMap;
    defaults.frictionMap = mSettings.frictionMap;
    defaults.backMap = mSettings.backMap;
    mSettings = defaults;
    colorTableInit(SimulationSettings::kDefaultColor1, SimulationSettings::kDefaultColor2);
}

void OndaraSettingsWindow::colorTableInit(long colour1, long colour2) {
    BuildColorTable(mColorTable, static_cast<int32_t>(colour1), static_cast<int32_t>(colour2),
                    mSettings.scaleSlope);
}

void OndaraSettingsWindow::RefreshTextViews() {
    mTensionValue->SetText(FormatFloatField(mSettings.tensionConstant).c_str());
    mFrictionValue->SetText(FormatFloatField(mSettings.frictionConstant).c_str());
    mDimensionXField->SetText(FormatIntegerField(mSettings.dimensionX).c_str());
    mDimensionYField->SetText(FormatIntegerField(mSettings.dimensionY).c_str());
    mZoomField->SetText(FormatIntegerField(mSettings.zoom).c_str());
}

void OndaraSettingsWindow::RestartSimulation() {
    ++mWindowsOpened;
    Scene scene = OndaraWindow::SceneOf(mSettings);
    // The first window is plain "Ondara 0.5"; later ones are told apart by their number.
    if (mWindowsOpened > 1)
        scene.name = std::to_string(mWindowsOpened);
    mLatestWindow = new OndaraWindow(WindowFrame(mSettings), scene);
}

void OndaraSettingsWindow::OpenSetup(const std::string& path) {
    std::string reason;
    std::optional<Scene> scene = ReadSetupFile(path, &reason);
    if (!scene) {
        ShowPanelAlert("Error", ("The setup could not be opened: " + reason).c_str());
        return;
    }
    OpenScene(*scene);
}

void OndaraSettingsWindow::OpenScene(const Scene& scene) {
    // The panel's map references are its own: a setup carries its pictures.
    const SimulationSettings kept = mSettings;
    mSettings = scene.settings;
    mSettings.tensionMap = kept.tensionMap;
    mSettings.frictionMap = kept.frictionMap;
    mSettings.backMap = kept.backMap;
    mSettings.mapSlot = kept.mapSlot;
    colorTableInit(mSettings.color1, mSettings.color2);
    ShowSettings();
    ++mWindowsOpened;
    mLatestWindow = new OndaraWindow(WindowFrame(scene.settings), scene);
}

void OndaraSettingsWindow::ShowSettings() {
    RefreshTextViews();
    const auto set = [](BRadioButton* on) { on->SetValue(B_CONTROL_ON); };
    set(mSettings.tensionSource == ValueSource::Map ? mTensionMapRadio : mTensionConstantRadio);
    set(mSettings.frictionSource == ValueSource::Map ? mFrictionMapRadio : mFrictionConstantRadio);
    set(mSettings.renderingMode == RenderingMode::TranslucentImage ? mTranslucentRadio
                                                                   : mColorScaleRadio);
    mPreview->Invalidate();
}
