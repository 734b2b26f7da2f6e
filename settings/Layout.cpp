// The panel's construction and the layout of its controls.

#include "app/Message.h"
#include "app/Messenger.h"
#include "diagnostics/BeDC.h"
#include "display/WindowTools.h"
#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "storage/FilePanel.h"

namespace {

constexpr uint32_t kBoxFlags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP;
constexpr uint32_t kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// The layout is proportional: positions are fractions of the reference rectangle, each product
// rounded to single precision as the frames have always been computed.
BRect BoxFrame(BRect reference, float fl, float ft, float fr, float fb) {
    // Only the size of the reference counts, so the result is in coordinates that start at the
    // parent's corner. For the 400 × 460 window, the fractions 0.02, 0.02, 0.98 and 0.5 give a box
    // from (8, 9.2) to (392, 230).
    float width = reference.right - reference.left;
    float height = reference.bottom - reference.top;
    return BRect(fl * width, ft * height, fr * width, fb * height);
}

BRect Placed(BRect rect, BRect reference, float fx, float fy) {
    float width = reference.right - reference.left;
    float height = reference.bottom - reference.top;
    // The rectangle is a copy and is only moved: a control keeps its size in pixels, and just its
    // corner is proportional.
    rect.OffsetTo(fx * width, fy * height);
    return rect;
}

BBox* NewBox(BRect frame, const char* name) {
    auto* box = new BBox(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, kBoxFlags, B_FANCY_BORDER);
    if (*name != '\0')
        box->SetLabel(name);
    return box;
}

// No target is set, so a control reports to the window it is attached to, where MessageReceived
// switches on the code.
BRadioButton* NewRadio(BRect frame, const char* label, uint32_t code, int32_t value) {
    auto* radio =
        new BRadioButton(frame, "bar", label, new BMessage(code), B_FOLLOW_NONE, kControlFlags);
    // The button has no parent yet, so turning it on here switches no neighbour off; callers pass
    // 1 for one button of each group.
    if (value != 0)
        radio->SetValue(B_CONTROL_ON);
    return radio;
}

BButton* NewButton(BRect frame, const char* label, uint32_t code) {
    return new BButton(frame, "bar", label, new BMessage(code), B_FOLLOW_NONE, kControlFlags);
}

BTextControl* NewField(BRect frame, const char* label, const char* text, uint32_t code) {
    auto* field = new BTextControl(frame, "tval", label, text, new BMessage(code),
                                   B_FOLLOW_LEFT | B_FOLLOW_TOP, kControlFlags);
    // Of the 128 pixels of a field, 90 go to the label and 38 to the text.
    field->SetDivider(90);
    return field;
}

} // namespace

OndaraSettingsWindow::OndaraSettingsWindow(BRect frame)
    : BWindow(frame, "Ondara " ONDARA_VERSION "     by the Ondara developers", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE) {
    // The defaults are written by the members' initialisers.
    colorTableInit(0x000000, 0x00FFFF);
    mDebug = new BeDC("test", 4);

    // With no message given, the panel answers with B_REFS_RECEIVED, which goes on to
    // RefsReceived. It hides after a choice, so ShowChooser can show the same panel again.
    mFilePanel =
        new BFilePanel(B_OPEN_PANEL, nullptr, nullptr, 0, true, nullptr, nullptr, false, true);
    mFilePanel->SetTarget(BMessenger(nullptr, this));
    BMessage chosen(kSetupFilesChosen);
    BMessenger self(nullptr, this);
    // A code of its own keeps setups apart from map pictures: kSetupFilesChosen opens each chosen
    // file, while B_REFS_RECEIVED would take the first one as a map.
    mSetupPanel = new BFilePanel(B_OPEN_PANEL, &self, nullptr, 0, true, &chosen);
    AddShortcut('O', B_CONTROL_KEY, new BMessage(kOpenSetupPanel));
    // Every simulation window opens its setups here, as Restart opens windows.
    WindowTools::SetSetupOpener(self);

    BuildControls();
    RefreshTextViews();
    // From here on messages are handled in the window's own thread, and the handlers use the
    // panels, the debug channel and the controls without null tests, so all of these must exist by
    // now.
    Show();
}

// The view tree owns what is made here; the members are plain pointers, which the destructor
// leaves alone. A control is placed by the Bounds of the box it is added to, so moving it to
// another box means changing its reference too.
void OndaraSettingsWindow::BuildControls() {
    const BRect controlRect(0, 0, 128, 16);
    const BRect previewRect(0, 0, 128, 32);
    const BRect windowBounds = Bounds();

    auto* background = NewBox(windowBounds, "");
    AddChild(background);

    auto* physics = NewBox(BoxFrame(background->Bounds(), 0.02f, 0.02f, 0.98f, 0.5f), "Physics");

    auto* tension = NewBox(BoxFrame(physics->Bounds(), 0.02f, 0.1f, 0.9f, 0.4f), "Tension");
    physics->AddChild(tension);
    BRect reference = tension->Bounds();
    mTensionConstantRadio = NewRadio(Placed(controlRect, reference, 0.1f, 0.3f), "Constant value",
                                     kTensionConstantRadio, 1);
    tension->AddChild(mTensionConstantRadio);
    mTensionValue =
        NewField(Placed(controlRect, reference, 0.5f, 0.3f), "Value", "1.0", kTensionValue);
    tension->AddChild(mTensionValue);
    mTensionMapRadio =
        NewRadio(Placed(controlRect, reference, 0.1f, 0.6f), "Image map", kTensionMapRadio, 0);
    tension->AddChild(mTensionMapRadio);
    mTensionChoose =
        NewButton(Placed(controlRect, reference, 0.5f, 0.6f), "Choose", kTensionChoose);
    tension->AddChild(mTensionChoose);

    // Starts at 0.4, where the tension box ends. The two boxes also keep the radio pairs
    // independent, because radio buttons exclude only siblings under the same parent.
    auto* friction = NewBox(BoxFrame(physics->Bounds(), 0.02f, 0.4f, 0.9f, 0.7f), "Friction");
    physics->AddChild(friction);
    reference = friction->Bounds();
    mFrictionConstantRadio = NewRadio(Placed(controlRect, reference, 0.1f, 0.3f), "Constant value",
                                      kFrictionConstantRadio, 1);
    friction->AddChild(mFrictionConstantRadio);
    mFrictionValue =
        NewField(Placed(controlRect, reference, 0.5f, 0.3f), "Value", "1.0", kFrictionValue);
    friction->AddChild(mFrictionValue);
    mFrictionMapRadio =
        NewRadio(Placed(controlRect, reference, 0.1f, 0.6f), "Image map", kFrictionMapRadio, 0);
    friction->AddChild(mFrictionMapRadio);
    mFrictionChoose =
        NewButton(Placed(controlRect, reference, 0.5f, 0.6f), "Choose", kFrictionChoose);
    friction->AddChild(mFrictionChoose);

    // This row belongs to the physics box itself: 0.8 of its height of 220.8 is about 176.6, below
    // the friction box, which ends at about 154.6.
    reference = physics->Bounds();
    mDimensionXField =
        NewField(Placed(controlRect, reference, 0.1f, 0.8f), "Dimension X", "256", kDimensionX);
    physics->AddChild(mDimensionXField);
    mDimensionYField =
        NewField(Placed(controlRect, reference, 0.5f, 0.8f), "Y", "256", kDimensionY);
    physics->AddChild(mDimensionYField);

    background->AddChild(physics);

    auto* rendering = NewBox(BoxFrame(windowBounds, 0.02f, 0.55f, 0.98f, 0.9f), "Rendering");
    reference = rendering->Bounds();
    mColorScaleRadio = NewRadio(Placed(controlRect, reference, 0.1f, 0.1f), "Color scale mode",
                                kColorScaleRadio, 1);
    rendering->AddChild(mColorScaleRadio);
    mTranslucentRadio = NewRadio(Placed(controlRect, reference, 0.1f, 0.5f),
                                 "Translucid image mode", kTranslucentRadio, 0);
    rendering->AddChild(mTranslucentRadio);
    mBackMapChoose =
        NewButton(Placed(controlRect, reference, 0.45f, 0.5f), "Choose", kBackMapChoose);
    rendering->AddChild(mBackMapChoose);
    // The view keeps a pointer to mColorTable, so after a rebuild an Invalidate is enough, as in
    // TakeColor. With 256 entries across 128 pixels, each strip is half a pixel wide.
    mPreview = new ColorScaleView(Placed(previewRect, reference, 0.35f, 0.2f), this, mColorTable);
    rendering->AddChild(mPreview);
    mZoomField =
        NewField(Placed(controlRect, reference, 0.4f, 0.8f), "Pixel Zoom", "2", kPixelZoom);
    rendering->AddChild(mZoomField);
    background->AddChild(rendering);

    // At 0.92 of 460 the button starts at 423.2, below the rendering box, which ends at 414.
    mRestartButton = NewButton(Placed(controlRect, background->Bounds(), 0.35f, 0.92f),
                               "Restart Simulation", kRestartSimulation);
    background->AddChild(mRestartButton);
    SetDefaultButton(mRestartButton);
}
