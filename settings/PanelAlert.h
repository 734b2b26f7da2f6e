#pragma once

// The panel's alerts: one "Ok" button, run synchronously so that the panel's thread waits
// until the user dismisses it.

#include "interface/Alert.h"

inline void ShowPanelAlert(const char* title, const char* text) {
    (new BAlert(title, text, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))->Go();
}
