#pragma once

// OndaraSettingsWindow: the control panel. It holds every setting a simulation needs, checks
// what the user types, lets the user choose map pictures and the colours of the scale, and
// opens simulation windows from the settings.
//
// Owner: made by the application in the main thread; from its Show on it owns itself and is
// deleted in its own thread when it quits, with its views, debug channel and file panel.
// Threads: the constructor runs in the creating thread before the window's thread starts;
// everything else (commands, map choice, restarts with their picture loading, the preview's
// drawing) runs in the window's thread, one message at a time. Colour pickers and the file
// panel only post messages here. Another thread that wants to read the settings (a test) holds
// the window's Lock() while it calls the getters.
//
// Alerts run synchronously: the window's thread waits until the user dismisses them, and
// messages arriving meanwhile wait in the queue.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/scene/SimulationSettings.h"
#include "interface/Window.h"
#include "support/Entry.h"
#include "support/FieldText.h"

class BButton;
class BeDC;
class BFilePanel;
class BRadioButton;
class BTextControl;
class ColorScaleView;
class OndaraWindow;
struct Scene;

class OndaraSettingsWindow : public BWindow {
public:
    explicit OndaraSettingsWindow(BRect frame);
    ~OndaraSettingsWindow() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    // What the file panel reports (B_REFS_RECEIVED): the first file becomes the map of the
    // current map slot when it is a picture of at most 512 × 512 pixels.
    virtual void RefsReceived(BMessage* message);

    // Each tests the value, stores it and answers true, or shows its alert and answers false.
    // The text fields are not rewritten.
    bool SetTensionConstant(float tension);
    bool SetFrictionConstant(float friction);
    bool SetZoom(int zoom);
    bool SetDimensions(int x, int y);
    // Every setting but the three map references back to its default; rebuilds the table.
    void ResetToDefault();
    void colorTableInit(long colour1, long colour2);
    void RefreshTextViews();
    // Opens a new simulation window from the settings; earlier ones keep running.
    void RestartSimulation();
    // Opens a new simulation window with the setup file's scene, and the panel takes its
    // settings (its map references stay: a setup's pictures are its own). A file that cannot
    // be opened gets "The setup could not be opened: …" and changes nothing.
    void OpenSetup(const std::string& path);
    // The same with a scene already read.
    void OpenScene(const Scene& scene);

    // Readers; from another thread, hold Lock() around them.
    SimulationSettings Settings() const { return mSettings; }
    std::array<uint32_t, 256> ColorTable() const;
    OndaraWindow* LatestSimulationWindow() const { return mLatestWindow; }
    BButton* TensionChooseButton() const { return mTensionChoose; }
    BButton* FrictionChooseButton() const { return mFrictionChoose; }
    BButton* BackMapChooseButton() const { return mBackMapChoose; }
    BButton* RestartButton() const { return mRestartButton; }
    BTextControl* TensionValueField() const { return mTensionValue; }
    BTextControl* FrictionValueField() const { return mFrictionValue; }
    BTextControl* DimensionXField() const { return mDimensionXField; }
    BTextControl* DimensionYField() const { return mDimensionYField; }
    BTextControl* ZoomField() const { return mZoomField; }
    BRadioButton* TensionConstantRadio() const { return mTensionConstantRadio; }
    BRadioButton* FrictionConstantRadio() const { return mFrictionConstantRadio; }
    BRadioButton* TensionMapRadio() const { return mTensionMapRadio; }
    BRadioButton* FrictionMapRadio() const { return mFrictionMapRadio; }
    BRadioButton* ColorScaleRadio() const { return mColorScaleRadio; }
    BRadioButton* TranslucentRadio() const { return mTranslucentRadio; }
    ColorScaleView* Preview() const { return mPreview; }

private:
    void BuildControls();
    void ShowChooser(MapSlot slot);
    // The radio buttons and fields show the settings.
    void ShowSettings();
    void TakeColor(BMessage* message, int32_t* color);

    BeDC* mDebug = nullptr;
    BButton* mTensionChoose = nullptr;
    BButton* mFrictionChoose = nullptr;
    BButton* mBackMapChoose = nullptr;
    BButton* mRestartButton = nullptr;
    BTextControl* mTensionValue = nullptr;
    BTextControl* mFrictionValue = nullptr;
    BTextControl* mDimensionXField = nullptr;
    BTextControl* mDimensionYField = nullptr;
    BTextControl* mZoomField = nullptr;
    BRadioButton* mTensionConstantRadio = nullptr;
    BRadioButton* mFrictionConstantRadio = nullptr;
    BRadioButton* mTensionMapRadio = nullptr;
    BRadioButton* mFrictionMapRadio = nullptr;
    BRadioButton* mColorScaleRadio = nullptr;
    BRadioButton* mTranslucentRadio = nullptr;
    BFilePanel* mFilePanel = nullptr;
    // Chooses setup files to open (Ctrl+O).
    BFilePanel* mSetupPanel = nullptr;
    ColorScaleView* mPreview = nullptr;

    // The fifteen settings, with their defaults.
    SimulationSettings mSettings;
    uint32_t mColorTable[256] = {};
    OndaraWindow* mLatestWindow = nullptr;
    // Windows opened so far: the second and later restarts are titled with their number.
    int32_t mWindowsOpened = 0;
};
