#pragma once

// The codes of the control panel's messages. Controls, the preview, the colour pickers and the
// file panel report with these; the settings window's MessageReceived dispatches on them.

#include <cstdint>

#include "app/AppDefs.h"

inline constexpr uint32_t kTensionConstantRadio = FourCC("tcrm");
inline constexpr uint32_t kTensionMapRadio = FourCC("tirm");
inline constexpr uint32_t kTensionValue = FourCC("tvam");
inline constexpr uint32_t kTensionChoose = FourCC("tmcm");
inline constexpr uint32_t kFrictionConstantRadio = FourCC("fcrm");
inline constexpr uint32_t kFrictionMapRadio = FourCC("firm");
inline constexpr uint32_t kFrictionValue = FourCC("fvam");
inline constexpr uint32_t kFrictionChoose = FourCC("fmcm");
inline constexpr uint32_t kDimensionX = FourCC("dmxm");
inline constexpr uint32_t kDimensionY = FourCC("dmym");
inline constexpr uint32_t kColorScaleRadio = FourCC("crrm");
inline constexpr uint32_t kTranslucentRadio = FourCC("trrm");
inline constexpr uint32_t kBackMapChoose = FourCC("bmcm");
inline constexpr uint32_t kPixelZoom = FourCC("zvam");
inline constexpr uint32_t kColorScaleLeft = FourCC("cs1m");
inline constexpr uint32_t kColorScaleRight = FourCC("cs2m");
inline constexpr uint32_t kColorPicked1 = FourCC("cp1m");
inline constexpr uint32_t kColorPicked2 = FourCC("cp2m");
inline constexpr uint32_t kRestartSimulation = FourCC("appm");
// Ctrl+O: the open panel for setup files.
inline constexpr uint32_t kOpenSetupPanel = FourCC("opsp");

// Codes that no part of the system sends any more; the panel swallows them.
inline constexpr uint32_t kRetiredBmam = FourCC("bmam");
inline constexpr uint32_t kRetiredLtmp = FourCC("ltmp");
inline constexpr uint32_t kRetiredLbmp = FourCC("lbmp");
inline constexpr uint32_t kRetiredLfmp = FourCC("lfmp");
