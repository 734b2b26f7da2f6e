/*
 * Shows one source's numbers as text and, on Ok, turns the texts back into a source for the
 * target. The constructor fills the fields from the source and keeps a copy; MessageReceived hands
 * the texts to Read, which starts from that copy and stops at the first bad field. A failure shows
 * an alert and leaves the window open with its texts, while a success sends the answer and then
 * quits.
 */
#include "display/EditSourceWindow.h"

#include <cstdio>

#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "support/FieldText.h"

namespace {

constexpr uint32_t kOk = FourCC("esok");
constexpr uint32_t kCancel = FourCC("esca");
constexpr uint32_t kFieldChanged = FourCC("esfc");
constexpr float kWidth = 240, kRow = 30, kMargin = 10;

// %g drops trailing zeros, so 0.5 reads "0.5" where std::to_string would give "0.500000".
std::string Bound(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

} // namespace

// The height is six rows and two margins, 6 × 30 + 20 = 200: five fields and the row of buttons.
EditSourceWindow::EditSourceWindow(BPoint where, int32_t index, const SceneSource& source,
                                   BMessenger target)
    : BWindow(BRect(where.x, where.y, where.x + kWidth, where.y + 6 * kRow + 2 * kMargin),
              "Edit Source", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      mIndex(index), mSource(source), mTarget(target) {
    auto* back = new BView(Bounds(), "back", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    AddChild(back);
    float top = kMargin;
    // Each call moves the captured top down one row, so the order of the calls is the layout.
    // After five fields top is 10 + 5 × 30 = 160, where the buttons go.
    auto field = [&](const char* label, const std::string& text) {
        auto* control = new BTextControl(BRect(kMargin, top, kWidth - kMargin, top + kRow - 8),
                                         label, label, text.c_str(), new BMessage(kFieldChanged));
        // The same divider for every field lines up the text boxes whatever the label's length.
        control->SetDivider(90);
        back->AddChild(control);
        top += kRow;
        return control;
    };
    mPeriod = field("Period", FormatIntegerField(source.period));
    mAmplitude = field("Amplitude", FormatFloatField(source.amplitude));
    mPhase = field("Phase", FormatFloatField(source.phase));
    mSpeedX = field("Speed X", FormatFloatField(source.vx));
    mSpeedY = field("Speed Y", FormatFloatField(source.vy));
    back->AddChild(new BButton(BRect(kWidth - 170, top, kWidth - 95, top + kRow - 8), "Cancel",
                               "Cancel", new BMessage(kCancel)));
    auto* ok = new BButton(BRect(kWidth - 85, top, kWidth - kMargin, top + kRow - 8), "Ok", "Ok",
                           new BMessage(kOk));
    back->AddChild(ok);
    // Return in a field presses Ok, as in every dialog.
    SetDefaultButton(ok);
}

std::optional<SceneSource>
EditSourceWindow::Read(const SceneSource& source, const std::string& period,
                       const std::string& amplitude, const std::string& phase,
                       const std::string& speedX, const std::string& speedY, std::string* error) {
    // Starting from the given source keeps what the fields do not show, such as x and y.
    SceneSource edited = source;
    auto fail = [&](const char* name, const std::string& low, const std::string& high) {
        if (error != nullptr)
            *error = std::string(name) + " must be between " + low + " and " + high;
        return std::nullopt;
    };
    // A text that gives no number, or a NaN, passes no range test.
    const std::optional<int32_t> p = ParseIntegerField(period);
    // The empty optional is tested first, so a text without a number is never dereferenced; the
    // later fields follow the same pattern.
    if (!p || !SceneSource::PeriodAccepted(*p))
        return fail("Period", std::to_string(SceneSource::kMinPeriod),
                    std::to_string(SceneSource::kMaxPeriod));
    edited.period = *p;
    const std::optional<float> a = ParseFloatField(amplitude);
    if (!a || !SceneSource::AmplitudeAccepted(*a))
        return fail("Amplitude", Bound(SceneSource::kMinAmplitude),
                    Bound(SceneSource::kMaxAmplitude));
    edited.amplitude = *a;
    const std::optional<float> f = ParseFloatField(phase);
    // These limits are literals, unlike the other fields', so a change to the range PhaseAccepted
    // takes must be repeated here.
    if (!f || !SceneSource::PhaseAccepted(*f))
        return fail("Phase", "-360", "360");
    edited.phase = *f;
    const std::optional<float> vx = ParseFloatField(speedX);
    if (!vx || !SceneSource::SpeedAccepted(*vx))
        return fail("Speed X", Bound(-SceneSource::kMaxSpeed), Bound(SceneSource::kMaxSpeed));
    edited.vx = *vx;
    const std::optional<float> vy = ParseFloatField(speedY);
    if (!vy || !SceneSource::SpeedAccepted(*vy))
        return fail("Speed Y", Bound(-SceneSource::kMaxSpeed), Bound(SceneSource::kMaxSpeed));
    edited.vy = *vy;
    return edited;
}

void EditSourceWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kFieldChanged:
        // Nothing is checked while the user types; the texts are read only on Ok.
        return;
    case kCancel:
        // Quit destroys the window, so no member may be used after it.
        Quit();
        return;
    case kOk: {
        std::string error;
        const std::optional<SceneSource> edited =
            Read(mSource, mPeriod->Text(), mAmplitude->Text(), mPhase->Text(), mSpeedX->Text(),
                 mSpeedY->Text(), &error);
        // Go without an invoker waits for the alert to be closed, and the alert deletes itself, so
        // nothing is freed here.
        if (!edited) {
            (new BAlert("Error", error.c_str(), "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL,
                        B_INFO_ALERT))
                ->Go();
            return;
        }
        BMessage answer(kSourceEditedCommand);
        answer.AddInt32("index", mIndex);
        // The position goes with the index so that the receiver can tell whether the index still
        // means the same source.
        answer.AddInt32("x", mSource.x);
        answer.AddInt32("y", mSource.y);
        answer.AddInt32("period", edited->period);
        answer.AddFloat("amplitude", edited->amplitude);
        answer.AddFloat("phase", edited->phase);
        answer.AddFloat("vx", edited->vx);
        answer.AddFloat("vy", edited->vy);
        // Sent before Quit, while the members still exist. The result is not looked at: the window
        // closes even if the target is gone.
        mTarget.SendMessage(&answer);
        Quit();
        return;
    }
    default:
        BWindow::MessageReceived(message);
    }
}
