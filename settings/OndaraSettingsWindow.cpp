#include "settings/OndaraSettingsWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "app/Application.h"
#include "app/Messenger.h"
#include "core/painter/ColorTable.h"
#include "diagnostics/BeDC.h"
#include "display/OndaraWindow.h"
#include "interface/Alert.h"
#include "interface/Bitmap.h"
#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/ColorPickerWindow.h"
#include "settings/ColorScaleView.h"
#include "settings/PanelCodes.h"
#include "storage/FilePanel.h"
#include "translation/TranslationUtils.h"

namespace {

constexpr int32_t kMaxMapSide = 512;

constexpr uint32_t kBoxFlags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP;
constexpr uint32_t kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// The layout is proportional: positions are fractions of the reference rectangle, each product
// rounded to single precision as the frames have always been computed.
BRect BoxFrame(BRect reference, float fl, float ft, float fr, float fb) {
    float width = reference.right - reference.left;
    float height = reference.bottom - reference.top;
    return BRect(fl * width, ft * height, fr * width, fb * height);
}

BRect Placed(BRect rect, BRect reference, float fx, float fy) {
    float width = reference.right - reference.left;
    float height = reference.bottom - reference.top;
    rect.OffsetTo(fx * width, fy * height);
    return rect;
}

BBox* NewBox(BRect frame, const char* name) {
    auto* box = new BBox(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, kBoxFlags, B_FANCY_BORDER);
    if (*name != '\0')
        box->SetLabel(name);
    return box;
}

BRadioButton* NewRadio(BRect frame, const char* label, uint32_t code, int32_t value) {
    auto* radio =
        new BRadioButton(frame, "bar", label, new BMessage(code), B_FOLLOW_NONE, kControlFlags);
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
    field->SetDivider(90);
    return field;
}

void ShowAlert(const char* title, const char* text) {
    (new BAlert(title, text, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))->Go();
}

// Blanks and digits as the C locale has them, whatever locale the process is in.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Skips the blanks and takes one sign, as sscanf does before a number; true for a minus.
bool TakeSign(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// A text that gives no value is refused by the setting's own range test: NaN fails both
// constants' tests and 0 fails the zoom's and the dimensions'.
float FloatOrRefused(const char* text) {
    return ParseFloatField(text ? text : "").value_or(std::numeric_limits<float>::quiet_NaN());
}

int32_t IntegerOrRefused(const char* text) {
    return ParseIntegerField(text ? text : "").value_or(0);
}

entry_ref* RefOrNull(std::optional<entry_ref>& ref) {
    return ref ? &*ref : nullptr;
}

} // namespace

std::optional<float> ParseFloatField(std::string_view text) {
    const bool negative = TakeSign(text);
    // from_chars would take a sign of its own; a second sign is no number.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // As sscanf: once "0x" is taken, hexadecimal digits must follow.
        text.remove_prefix(2);
        if (text.empty() ||
            !(IsHexDigit(text[0]) || (text[0] == '.' && text.size() > 1 && IsHexDigit(text[1]))))
            return std::nullopt;
        format = std::chars_format::hex;
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc())
        return std::nullopt; // no number, or one past the float's range
    return negative ? -value : value;
}

std::optional<int32_t> ParseIntegerField(std::string_view text) {
    const bool negative = TakeSign(text);
    if (text.empty() || !IsDigit(text.front()))
        return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    if (error != std::errc())
        return std::nullopt; // past 64 bits
    constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
    if (magnitude > kLargest + (negative ? 1 : 0))
        return std::nullopt;
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(value);
}

// Into 16 characters as the fields have always been written; no value the settings hold
// comes near that.
std::string FormatFloatField(float value) {
    char buffer[16];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 1,
                                      static_cast<double>(value), std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string FormatIntegerField(int32_t value) {
    char buffer[16];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<uint32_t>(value));
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

OndaraSettingsWindow::OndaraSettingsWindow(BRect frame)
    : BWindow(frame, "Ondara 0.5     by the Ondara developers", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE) {
    // The defaults are written by the members' initialisers.
    colorTableInit(0x000000, 0x00FFFF);
    mDebug = new BeDC("test", 4);

    mFilePanel =
        new BFilePanel(B_OPEN_PANEL, nullptr, nullptr, 0, true, nullptr, nullptr, false, true);
    mFilePanel->SetTarget(BMessenger(nullptr, this));

    BuildControls();
    RefreshTextViews();
    Show();
}

OndaraSettingsWindow::~OndaraSettingsWindow() {
    delete mFilePanel;
    delete mDebug;
}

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
    mPreview = new ColorScaleView(Placed(previewRect, reference, 0.35f, 0.2f), this, mColorTable);
    rendering->AddChild(mPreview);
    mZoomField =
        NewField(Placed(controlRect, reference, 0.4f, 0.8f), "Pixel Zoom", "2", kPixelZoom);
    rendering->AddChild(mZoomField);
    background->AddChild(rendering);

    mRestartButton = NewButton(Placed(controlRect, background->Bounds(), 0.35f, 0.92f),
                               "Restart Simulation", kRestartSimulation);
    background->AddChild(mRestartButton);
}

bool OndaraSettingsWindow::SetTensionConstant(float tension) {
    // Written so that NaN fails: every comparison with it is false.
    if (tension > 0 && tension <= 2) {
        mTensionConstant = tension;
        return true;
    }
    ShowAlert("Error", "Tension constant must be between 0 and 2");
    return false;
}

bool OndaraSettingsWindow::SetFrictionConstant(float friction) {
    if (friction > 0 && friction <= 1) {
        mFrictionConstant = friction;
        return true;
    }
    ShowAlert("Error", "Friction constant have to be between 0 and 1");
    return false;
}

bool OndaraSettingsWindow::SetZoom(int zoom) {
    // One unsigned test covers both ends: below 1 wraps to a huge number.
    if (static_cast<uint32_t>(zoom) - 1u <= 15u) {
        mZoom = zoom;
        return true;
    }
    ShowAlert("Error", "Zoom must be between 1 and 16");
    return false;
}

bool OndaraSettingsWindow::SetDimensions(int x, int y) {
    if (static_cast<uint32_t>(x) - 4u <= 506u && static_cast<uint32_t>(y) - 4u <= 506u) {
        mDimensionX = x;
        mDimensionY = y;
        return true;
    }
    // The accepted range starts at 4; the text has always said 0.
    ShowAlert("Error", "Dimensions have to be between 0 and 510");
    return false;
}

void OndaraSettingsWindow::ResetToDefault() {
    mTensionConstant = kDefaultTension;
    mFrictionConstant = kDefaultFriction;
    mScaleSlope = kDefaultSlope;
    mMapSlot = 0;
    mTensionSource = 0;
    mFrictionSource = 0;
    mRenderingMode = 0;
    mDimensionX = kDefaultDimension;
    mDimensionY = kDefaultDimension;
    mZoom = kDefaultZoom;
    mColor1 = kDefaultColor1;
    mColor2 = kDefaultColor2;
    colorTableInit(0x000000, 0x00FFFF);
}

void OndaraSettingsWindow::colorTableInit(long colour1, long colour2) {
    BuildColorTable(mColorTable, static_cast<int32_t>(colour1), static_cast<int32_t>(colour2),
                    mScaleSlope);
}

void OndaraSettingsWindow::RefreshTextViews() {
    mTensionValue->SetText(FormatFloatField(mTensionConstant).c_str());
    mFrictionValue->SetText(FormatFloatField(mFrictionConstant).c_str());
    mDimensionXField->SetText(FormatIntegerField(mDimensionX).c_str());
    mDimensionYField->SetText(FormatIntegerField(mDimensionY).c_str());
    mZoomField->SetText(FormatIntegerField(mZoom).c_str());
}

void OndaraSettingsWindow::RestartSimulation() {
    int32_t right = mZoom * mDimensionX + 10;
    int32_t bottom = mZoom * mDimensionY + 10;
    BRect frame(10.0f, 10.0f, static_cast<float>(right), static_cast<float>(bottom));
    mLatestWindow = new OndaraWindow(
        frame, mTensionConstant, mFrictionConstant, RefOrNull(mTensionMap), RefOrNull(mFrictionMap),
        RefOrNull(mBackMap), mTensionSource, mFrictionSource, mRenderingMode, mDimensionX,
        mDimensionY, mZoom, mColor1, mColor2, mScaleSlope);
}

void OndaraSettingsWindow::ShowChooser(int32_t slot) {
    mMapSlot = slot;
    mFilePanel->Show();
}

void OndaraSettingsWindow::TakeColor(BMessage* message, int32_t* color) {
    int32_t raw = 0;
    if (message->FindInt32("be:value", &raw) != B_OK)
        return;
    mDebug->SendFormat("%d", raw);
    // A division, not a shift: red of 128 or more makes raw negative, and only the three low
    // bytes of the result are read.
    *color = raw / 256;
    colorTableInit(mColor1, mColor2);
    mPreview->Invalidate();
}

void OndaraSettingsWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kTensionConstantRadio:
        mTensionSource = 0;
        break;
    case kTensionMapRadio:
        mTensionSource = 1;
        break;
    case kTensionValue:
        SetTensionConstant(FloatOrRefused(mTensionValue->Text()));
        RefreshTextViews();
        break;
    case kTensionChoose:
        ShowChooser(1);
        break;
    case kFrictionConstantRadio:
        mFrictionSource = 0;
        break;
    case kFrictionMapRadio:
        mFrictionSource = 1;
        break;
    case kFrictionValue:
        SetFrictionConstant(FloatOrRefused(mFrictionValue->Text()));
        RefreshTextViews();
        break;
    case kFrictionChoose:
        ShowChooser(2);
        break;
    case kDimensionX:
        SetDimensions(IntegerOrRefused(mDimensionXField->Text()), mDimensionY);
        RefreshTextViews();
        break;
    case kDimensionY:
        SetDimensions(mDimensionX, IntegerOrRefused(mDimensionYField->Text()));
        RefreshTextViews();
        break;
    case kColorScaleRadio:
        mRenderingMode = 0;
        break;
    case kTranslucentRadio:
        mRenderingMode = 1;
        break;
    case kBackMapChoose:
        ShowChooser(3);
        break;
    case kPixelZoom:
        SetZoom(IntegerOrRefused(mZoomField->Text()));
        RefreshTextViews();
        break;
    case kColorScaleLeft:
        new ColorPickerWindow(BRect(200, 200, 470, 252), 0, new BMessage(kColorPicked1), this);
        break;
    case kColorScaleRight:
        new ColorPickerWindow(BRect(200, 200, 470, 252), 0, new BMessage(kColorPicked2), this);
        break;
    case kColorPicked1:
        TakeColor(message, &mColor1);
        break;
    case kColorPicked2:
        TakeColor(message, &mColor2);
        break;
    case kRestartSimulation:
        RestartSimulation();
        break;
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

void OndaraSettingsWindow::RefsReceived(BMessage* message) {
    entry_ref candidate;
    // Let the file panel finish closing before the picture is read.
    snooze(100000);
    if (message->FindRef("refs", 0, &candidate) != B_OK)
        mDebug->SendMessage("no ref");

    // A picture larger than a map is refused from its header, before anything is decoded.
    PictureRead picture = BTranslationUtils::ReadPicture(&candidate, kMaxMapSide);
    if (picture.status == PictureStatus::NotAPicture) {
        ShowAlert("Error Loading map", "Bad file type");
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
    mDebug->SendFormat("whatFile %d ", mMapSlot);
    mDebug->SendFormat("%s", candidate.name);
    mDebug->SendFormat("BytesPerRow %d ", bytesPerRow);
    mDebug->SendFormat("BitsLength %d ", bitsLength);
    // The divisor is the right coordinate, width − 1; a picture one pixel wide divides by 1.
    const int64_t divisor = std::max<int64_t>(width - 1, 1);
    mDebug->SendFormat("BytesPerPixel %d ", static_cast<int32_t>(bytesPerRow / divisor));

    if (picture.status == PictureStatus::TooLarge) {
        ShowAlert("Error Loading map", "Image must be max 512x512 ");
        return;
    }
    BButton* button = nullptr;
    std::optional<entry_ref>* map = nullptr;
    switch (mMapSlot) {
    case 1:
        button = mTensionChoose;
        map = &mTensionMap;
        break;
    case 2:
        button = mFrictionChoose;
        map = &mFrictionMap;
        break;
    case 3:
        button = mBackMapChoose;
        map = &mBackMap;
        break;
    default:
        break;
    }
    if (map != nullptr) {
        *map = candidate;
        button->SetLabel(candidate.name);
        mDebug->SendMessage("load map OK");
    }
}

bool OndaraSettingsWindow::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

PanelSettings OndaraSettingsWindow::Settings() const {
    PanelSettings settings;
    settings.tensionConstant = mTensionConstant;
    settings.frictionConstant = mFrictionConstant;
    settings.tensionMap = mTensionMap;
    settings.frictionMap = mFrictionMap;
    settings.backMap = mBackMap;
    settings.mapSlot = mMapSlot;
    settings.tensionSource = mTensionSource;
    settings.frictionSource = mFrictionSource;
    settings.renderingMode = mRenderingMode;
    settings.dimensionX = mDimensionX;
    settings.dimensionY = mDimensionY;
    settings.zoom = mZoom;
    settings.color1 = mColor1;
    settings.color2 = mColor2;
    settings.scaleSlope = mScaleSlope;
    return settings;
}

std::array<uint32_t, 256> OndaraSettingsWindow::ColorTable() const {
    std::array<uint32_t, 256> table;
    std::memcpy(table.data(), mColorTable, sizeof mColorTable);
    return table;
}
