/*
 * Gathers a new FrameLook from the scene, its settings and its medium; the zoom is the caller's,
 * and the one in the settings is not read.
 */
#include "core/scene/SceneLook.h"

#include "core/medium/Milieu2D.h"
#include "core/scene/Scene.h"

std::unique_ptr<FrameLook> LookOf(const Scene& scene, const Milieu2D& medium, int32_t zoom) {
    const SimulationSettings& settings = scene.settings;
    auto look = std::make_unique<FrameLook>();
    look->SetColors(settings.color1, settings.color2, settings.scaleSlope);
    look->renderingMode = settings.renderingMode;
    look->horizontalZoom = zoom;
    look->verticalZoom = zoom;
    look->image = medium.mImage;
    // The plane's rows are kPlaneSide apart whatever the scene's size, so the active columns and
    // rows are given separately.
    look->walls.ShowZeroTension(medium.mTensions, kPlaneSide, scene.Columns(), scene.Rows());
    look->scale.end = scene.scaleStops ? ScaleEnd::Stops : ScaleEnd::Wraps;
    look->scale.contrastStep = scene.contrastStep;
    return look;
}
