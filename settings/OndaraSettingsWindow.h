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

#include "interface/Window.h"
#include "support/Entry.h"

class BButton;
class BeDC;
class BFilePanel;
class BRadioButton;
class BTextControl;
class ColorScaleView;
class OndaraWindow;

// The numbers of the panel's text fields, read and written the same way in every locale ('.'
// is the decimal mark; the process locale is never consulted). A field's text gives a value
// when it begins with a number of the field's type (blanks before it are skipped, anything
// after it is ignored: "12px" reads as 12) and that number fits the type; otherwise it gives
// none, and the field's range test refuses it. They need no window and may be called from any
// thread.
// A 32-bit float: decimal or 0x-hexadecimal, with an optional sign and exponent; also inf and
// nan. Past the float's range (1e300, 1e-50) gives none.
std::optional<float> ParseFloatField(std::string_view text);
// A 32-bit signed integer: decimal digits with an optional sign. Beyond 32 bits gives none.
std::optional<int32_t> ParseIntegerField(std::string_view text);
// As RefreshTextViews writes them: six decimals ("1.500000"), and plain digits.
std::string FormatFloatField(float value);
std::string FormatIntegerField(int32_t value);

// A copy of the panel's settings, for readers outside the window's thread.
struct PanelSettings {
    float tensionConstant = 0;
    float frictionConstant = 0;
    std::optional<entry_ref> tensionMap;
    std::optional<entry_ref> frictionMap;
    std::optional<entry_ref> backMap;
    int32_t mapSlot = 0;
    int32_t tensionSource = 0;
    int32_t frictionSource = 0;
    int32_t renderingMode = 0;
    int32_t dimensionX = 0;
    int32_t dimensionY = 0;
    int32_t zoom = 0;
    int32_t color1 = 0;
    int32_t color2 = 0;
    float scaleSlope = 0;
};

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

    // Readers; from another thread, hold Lock() around them.
    PanelSettings Settings() const;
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
    void ShowChooser(int32_t slot);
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
    ColorScaleView* mPreview = nullptr;

    static constexpr float kDefaultTension = 1.0f;
    static constexpr float kDefaultFriction = 1.0f;
    static constexpr int32_t kDefaultDimension = 256;
    static constexpr int32_t kDefaultZoom = 2;
    static constexpr int32_t kDefaultColor1 = 0x000000;
    static constexpr int32_t kDefaultColor2 = 0x00FFFF;
    static constexpr float kDefaultSlope = 0.07f;

    float mTensionConstant = kDefaultTension;
    float mFrictionConstant = kDefaultFriction;
    std::optional<entry_ref> mTensionMap;
    std::optional<entry_ref> mFrictionMap;
    std::optional<entry_ref> mBackMap;
    int32_t mMapSlot = 0;
    int32_t mTensionSource = 0;
    int32_t mFrictionSource = 0;
    int32_t mRenderingMode = 0;
    int32_t mDimensionX = kDefaultDimension;
    int32_t mDimensionY = kDefaultDimension;
    int32_t mZoom = kDefaultZoom;
    int32_t mColor1 = kDefaultColor1;
    int32_t mColor2 = kDefaultColor2;
    float mScaleSlope = kDefaultSlope;
    uint32_t mColorTable[256] = {};
    OndaraWindow* mLatestWindow = nullptr;
};
