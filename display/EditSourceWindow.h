#pragma once

// EditSourceWindow: the small window of "Edit Source…": a source's period, amplitude, phase and
// speeds in text fields, read as the panel reads its fields and held to their ranges (an alert
// names the range a field is outside). "Ok" sends the new source to the target and closes the
// window; "Cancel" only closes it.
//
// Owner: itself, once shown (it quits on Ok, Cancel or its close box). Threads: its own; it
// only sends a message to the target, which may be gone by then.

#include <cstdint>
#include <optional>
#include <string>

#include "app/Messenger.h"
#include "core/scene/Scene.h"
#include "interface/Window.h"

class BTextControl;

// What "Ok" sends: "index" (int32), the source as it was ("x", "y": int32) and its new
// "period" (int32), "amplitude", "phase", "vx", "vy" (float).
inline constexpr uint32_t kSourceEditedCommand = FourCC("tsed");

class EditSourceWindow : public BWindow {
public:
    EditSourceWindow(BPoint where, int32_t index, const SceneSource& source, BMessenger target);

    void MessageReceived(BMessage* message) override;

    // The source the fields give, or the alert's text for the first field out of range.
    static std::optional<SceneSource> Read(const SceneSource& source, const std::string& period,
                                           const std::string& amplitude, const std::string& phase,
                                           const std::string& speedX, const std::string& speedY,
                                           std::string* error);

private:
    int32_t mIndex;
    SceneSource mSource;
    BMessenger mTarget;
    BTextControl* mPeriod;
    BTextControl* mAmplitude;
    BTextControl* mPhase;
    BTextControl* mSpeedX;
    BTextControl* mSpeedY;
};
