#include "setup/SetupFile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "interface/Bitmap.h"
#include "setup/Base64.h"
#include "setup/WholeFile.h"
#include "translation/TranslationUtils.h"

using json = nlohmann::json;

namespace {

// Deep enough for any later key; nlohmann's parser and its values must never see more.
constexpr int32_t kMaxDepth = 64;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// How a reading fails inside this file; ParseSetup turns it into its reason.
struct SetupError {
    std::string reason;
};

[[noreturn]] void Fail(const std::string& reason) {
    throw SetupError{reason};
}

// A value of the file and where it lies, for the reasons: "sources[3].period".
class Field {
public:
    Field(const json& value, std::string path) : mValue(value), mPath(std::move(path)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        ::Fail(mPath.empty() ? what : mPath + ": " + what);
    }
    const json& Value() const { return mValue; }

    const json::object_t& Object() const {
        if (!mValue.is_object())
            Fail("must be an object");
        return mValue.get_ref<const json::object_t&>();
    }
    const json::array_t& Array() const {
        if (!mValue.is_array())
            Fail("must be a list");
        return mValue.get_ref<const json::array_t&>();
    }
    std::optional<Field> Optional(const char* key) const {
        const json::object_t& object = Object();
        const auto found = object.find(key);
        if (found == object.end())
            return std::nullopt;
        return Field(found->second, mPath.empty() ? key : mPath + "." + key);
    }
    Field At(const char* key) const {
        std::optional<Field> field = Optional(key);
        if (!field)
            Fail(std::string("\"") + key + "\" is missing");
        return *field;
    }
    Field Item(size_t index) const {
        return Field(Array()[index], mPath + "[" + std::to_string(index) + "]");
    }

    int64_t Integer(int64_t min, int64_t max) const {
        if (!mValue.is_number())
            Fail("must be a number");
        if (!mValue.is_number_integer())
            Fail("must be a whole number");
        // Positive numbers are held unsigned, and may lie beyond int64.
        const bool fits =
            mValue.is_number_unsigned()
                ? mValue.get<uint64_t>() <= static_cast<uint64_t>(max) &&
                      (min <= 0 || mValue.get<uint64_t>() >= static_cast<uint64_t>(min))
                : mValue.get<int64_t>() >= min && mValue.get<int64_t>() <= max;
        if (!fits)
            Fail("must be between " + std::to_string(min) + " and " + std::to_string(max));
        return mValue.get<int64_t>();
    }
    int32_t Int32(int32_t min, int32_t max) const {
        return static_cast<int32_t>(Integer(min, max));
    }
    float Float() const {
        if (!mValue.is_number())
            Fail("must be a number");
        const double value = mValue.get<double>();
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
            Fail("must be a finite number");
        return static_cast<float>(value);
    }
    const std::string& String() const {
        if (!mValue.is_string())
            Fail("must be a string");
        return mValue.get_ref<const std::string&>();
    }

private:
    const json& mValue;
    std::string mPath;
};

// The one text of each enum value.
template <typename E> struct Names {
    E value;
    const char* name;
};
constexpr Names<ValueSource> kValueSources[] = {{ValueSource::Constant, "constant"},
                                                {ValueSource::Map, "map"}};
constexpr Names<RenderingMode> kRenderingModes[] = {
    {RenderingMode::ColorScale, "colorScale"},
    {RenderingMode::TranslucentImage, "translucentImage"}};
constexpr Names<MapSlot> kMapSlots[] = {{MapSlot::None, "none"},
                                        {MapSlot::Tension, "tension"},
                                        {MapSlot::Friction, "friction"},
                                        {MapSlot::Back, "back"}};

// A bound as the reasons show it: 0.05, 2, -0.84.
std::string FormatNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

template <typename E, size_t N> const char* NameOf(const Names<E> (&names)[N], E value) {
    for (const Names<E>& entry : names)
        if (entry.value == value)
            return entry.name;
    return names[0].name;
}

template <typename E, size_t N> E EnumOf(const Field& field, const Names<E> (&names)[N]) {
    const std::string& text = field.String();
    std::string choices;
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i].name)
            return names[i].value;
        choices += (i == 0       ? "\""
                    : i + 1 == N ? " or \""
                                 : ", \"") +
                   std::string(names[i].name) + "\"";
    }
    field.Fail("must be " + choices);
}

// How the colour scale ends: it wraps round past its ends, or stops there.
constexpr Names<bool> kScaleEnds[] = {{false, "wraps"}, {true, "stops"}};

// The scale's contrast, a factor of ¼, ½, 1, 2 or 4, as its step of ×2 from 1.
int32_t ContrastStepOf(const Field& field) {
    const float factor = field.Float();
    for (int32_t step = Scene::kMinContrastStep; step <= Scene::kMaxContrastStep; ++step)
        if (factor == std::ldexp(1.0f, step))
            return step;
    field.Fail("must be 0.25, 0.5, 1, 2 or 4");
}

// The settings, each by its name. The three map references are not kept: the pictures are.
void to_json(json& out, const SimulationSettings& s) {
    out = json::object();
    out["tensionConstant"] = static_cast<double>(s.tensionConstant);
    out["frictionConstant"] = static_cast<double>(s.frictionConstant);
    out["mapSlot"] = NameOf(kMapSlots, s.mapSlot);
    out["tensionSource"] = NameOf(kValueSources, s.tensionSource);
    out["frictionSource"] = NameOf(kValueSources, s.frictionSource);
    out["renderingMode"] = NameOf(kRenderingModes, s.renderingMode);
    out["dimensionX"] = s.dimensionX;
    out["dimensionY"] = s.dimensionY;
    out["zoom"] = s.zoom;
    out["color1"] = s.color1;
    out["color2"] = s.color2;
    out["scaleSlope"] = static_cast<double>(s.scaleSlope);
}

void from_json(const Field& in, SimulationSettings& s) {
    in.Object();
    if (auto f = in.Optional("tensionConstant")) {
        s.tensionConstant = f->Float();
        if (!SimulationSettings::TensionAccepted(s.tensionConstant))
            f->Fail("must be more than 0 and at most 2");
    }
    if (auto f = in.Optional("frictionConstant")) {
        s.frictionConstant = f->Float();
        if (!SimulationSettings::FrictionAccepted(s.frictionConstant))
            f->Fail("must be more than 0 and at most 1");
    }
    if (auto f = in.Optional("mapSlot"))
        s.mapSlot = EnumOf(*f, kMapSlots);
    if (auto f = in.Optional("tensionSource"))
        s.tensionSource = EnumOf(*f, kValueSources);
    if (auto f = in.Optional("frictionSource"))
        s.frictionSource = EnumOf(*f, kValueSources);
    if (auto f = in.Optional("renderingMode"))
        s.renderingMode = EnumOf(*f, kRenderingModes);
    if (auto f = in.Optional("dimensionX"))
        s.dimensionX =
            f->Int32(SimulationSettings::kMinDimension, SimulationSettings::kMaxDimension);
    if (auto f = in.Optional("dimensionY"))
        s.dimensionY =
            f->Int32(SimulationSettings::kMinDimension, SimulationSettings::kMaxDimension);
    if (auto f = in.Optional("zoom"))
        s.zoom = f->Int32(SimulationSettings::kMinZoom, SimulationSettings::kMaxZoom);
    if (auto f = in.Optional("color1"))
        s.color1 = f->Int32(INT32_MIN, INT32_MAX);
    if (auto f = in.Optional("color2"))
        s.color2 = f->Int32(INT32_MIN, INT32_MAX);
    if (auto f = in.Optional("scaleSlope"))
        s.scaleSlope = f->Float();
}

constexpr Names<SourceKind> kSourceKinds[] = {{SourceKind::Point, "point"},
                                              {SourceKind::Line, "line"}};

bool SourceFits(const Scene& scene, const SceneSource& source) {
    return scene.Contains(source.y, source.x) && SceneSource::PeriodAccepted(source.period) &&
           (source.kind != SourceKind::Line || scene.Contains(source.y2, source.x2)) &&
           SceneSource::AmplitudeAccepted(source.amplitude) &&
           SceneSource::PhaseAccepted(source.phase) && SceneSource::SpeedAccepted(source.vx) &&
           SceneSource::SpeedAccepted(source.vy);
}

void to_json(json& out, const SceneSource& source) {
    out = {{"kind", NameOf(kSourceKinds, source.kind)},
           {"x", source.x},
           {"y", source.y},
           {"period", source.period},
           {"amplitude", static_cast<double>(source.amplitude)},
           {"phase", static_cast<double>(source.phase)},
           {"vx", static_cast<double>(source.vx)},
           {"vy", static_cast<double>(source.vy)}};
    if (source.kind == SourceKind::Line) {
        out["x2"] = source.x2;
        out["y2"] = source.y2;
    }
}

// A float of the file within [min, max], or the reason it is not.
float FloatWithin(const Field& field, float min, float max, bool (*accepted)(float)) {
    const float value = field.Float();
    if (!accepted(value))
        field.Fail("must be between " + FormatNumber(min) + " and " + FormatNumber(max));
    return value;
}

void from_json(const Field& in, const Scene& scene, SceneSource& source) {
    if (auto f = in.Optional("kind"))
        source.kind = EnumOf(*f, kSourceKinds);
    source.x = in.At("x").Int32(0, scene.settings.dimensionX);
    source.y = in.At("y").Int32(0, scene.settings.dimensionY);
    if (source.kind == SourceKind::Line) {
        source.x2 = in.At("x2").Int32(0, scene.settings.dimensionX);
        source.y2 = in.At("y2").Int32(0, scene.settings.dimensionY);
    }
    if (auto f = in.Optional("period"))
        source.period = f->Int32(SceneSource::kMinPeriod, SceneSource::kMaxPeriod);
    if (auto f = in.Optional("amplitude"))
        source.amplitude = FloatWithin(*f, SceneSource::kMinAmplitude, SceneSource::kMaxAmplitude,
                                       &SceneSource::AmplitudeAccepted);
    if (auto f = in.Optional("phase"))
        source.phase = FloatWithin(*f, -360.0f, 360.0f, &SceneSource::PhaseAccepted);
    if (auto f = in.Optional("vx"))
        source.vx = FloatWithin(*f, -SceneSource::kMaxSpeed, SceneSource::kMaxSpeed,
                                &SceneSource::SpeedAccepted);
    if (auto f = in.Optional("vy"))
        source.vy = FloatWithin(*f, -SceneSource::kMaxSpeed, SceneSource::kMaxSpeed,
                                &SceneSource::SpeedAccepted);
}

void to_json(json& out, const SceneProbe& probe) {
    out = {{"x", probe.x}, {"y", probe.y}};
}

void from_json(const Field& in, const Scene& scene, SceneProbe& probe) {
    probe.x = in.At("x").Int32(0, scene.settings.dimensionX);
    probe.y = in.At("y").Int32(0, scene.settings.dimensionY);
}

bool ScreenFits(const Scene& scene, const SceneScreen& screen) {
    return scene.Contains(screen.y0, screen.x0) && scene.Contains(screen.y1, screen.x1) &&
           screen.average >= SceneScreen::kMinAverage && screen.average <= SceneScreen::kMaxAverage;
}

void to_json(json& out, const SceneScreen& screen) {
    out = {{"x0", screen.x0},
           {"y0", screen.y0},
           {"x1", screen.x1},
           {"y1", screen.y1},
           {"average", screen.average}};
}

void from_json(const Field& in, const Scene& scene, SceneScreen& screen) {
    screen.x0 = in.At("x0").Int32(0, scene.settings.dimensionX);
    screen.y0 = in.At("y0").Int32(0, scene.settings.dimensionY);
    screen.x1 = in.At("x1").Int32(0, scene.settings.dimensionX);
    screen.y1 = in.At("y1").Int32(0, scene.settings.dimensionY);
    if (auto f = in.Optional("average"))
        screen.average = f->Int32(SceneScreen::kMinAverage, SceneScreen::kMaxAverage);
}

// A picture as PNG, its pixels' low three bytes exactly (PNG is lossless); read back opaque, as
// the map loaders decode every picture.
void to_json(json& out, const ScenePicture& picture) {
    BBitmap bitmap(BRect(0, 0, picture.width - 1, picture.height - 1), B_RGB32);
    std::string png;
    if (bitmap.IsValid()) {
        auto* words = static_cast<uint32_t*>(bitmap.Bits());
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            words[i] = 0xff000000u | picture.pixels[i];
        BTranslationUtils::EncodePicture(bitmap, "png", &png);
    }
    out = {{"name", picture.name}, {"png", EncodeBase64(png)}};
}

void from_json(const Field& in, ScenePicture& picture) {
    in.Object();
    if (auto f = in.Optional("name"))
        picture.name = f->String();
    const Field png = in.At("png");
    const std::optional<std::string> bytes = DecodeBase64(png.String());
    if (!bytes)
        png.Fail("is not valid base64");
    if (bytes->compare(0, 8, kPngSignature) != 0)
        png.Fail("is not a PNG picture");
    PictureRead read = BTranslationUtils::DecodePicture(bytes->data(), bytes->size(), kPlaneSide);
    if (read.status == PictureStatus::TooLarge)
        png.Fail("the picture is larger than " + std::to_string(kPlaneSide) + " pixels a side");
    if (read.status != PictureStatus::Read)
        png.Fail("the picture cannot be decoded");
    picture.width = read.width;
    picture.height = read.height;
    const auto* words = static_cast<const uint32_t*>(read.bitmap->Bits());
    picture.pixels.resize(static_cast<size_t>(read.width) * read.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = 0xff000000u | (words[i] & 0x00ffffffu);
}

// The walls as runs along the rows: [x, y, length] for each run of wall cells.
json WallRuns(const Scene& scene) {
    json runs = json::array();
    if (scene.walls.size() != static_cast<size_t>(scene.CellCount()))
        return runs;
    const int32_t columns = scene.Columns();
    for (int32_t y = 0; y < scene.Rows(); ++y) {
        const uint8_t* row = scene.walls.data() + static_cast<size_t>(y) * columns;
        for (int32_t x = 0; x < columns;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < columns && row[end] != 0)
                ++end;
            runs.push_back({x, y, end - x});
            x = end;
        }
    }
    return runs;
}

void ReadWallRuns(const Field& in, Scene& scene) {
    const size_t count = in.Array().size();
    for (size_t i = 0; i < count; ++i) {
        const Field run = in.Item(i);
        if (!run.Value().is_array() || run.Value().size() != 3)
            run.Fail("must be [x, y, length]");
        const int32_t x = run.Item(0).Int32(0, scene.settings.dimensionX);
        const int32_t y = run.Item(1).Int32(0, scene.settings.dimensionY);
        const int32_t length = run.Item(2).Int32(1, scene.Columns() - x);
        if (scene.walls.empty())
            scene.walls.assign(static_cast<size_t>(scene.CellCount()), 0);
        std::fill_n(scene.walls.begin() + static_cast<ptrdiff_t>(y) * scene.Columns() + x, length,
                    uint8_t{1});
    }
}

std::string PlaneText(const std::vector<float>& plane) {
    std::string bytes(plane.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), plane.data(), bytes.size());
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return EncodeBase64(bytes);
}

std::vector<float> ReadPlane(const Field& in, size_t cells) {
    const std::optional<std::string> bytes = DecodeBase64(in.String());
    if (!bytes)
        in.Fail("is not valid base64");
    if (bytes->size() != cells * sizeof(float))
        in.Fail("must hold " + std::to_string(cells) + " values, one for each cell (it holds " +
                std::to_string(bytes->size() / sizeof(float)) + ")");
    std::vector<float> plane(cells);
    std::memcpy(plane.data(), bytes->data(), bytes->size());
    if constexpr (std::endian::native == std::endian::big)
        for (float& value : plane)
            value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    return plane;
}

void from_json(const Field& in, const Scene& scene, SceneSurface& surface) {
    in.Object();
    surface.tableCount = in.At("tables").Integer(0, INT64_MAX);
    const size_t cells = static_cast<size_t>(scene.CellCount());
    surface.values = ReadPlane(in.At("values"), cells);
    surface.velocities = ReadPlane(in.At("velocities"), cells);
}

// The painted medium: a plane each, kNotPainted where the cell is not painted.
json MediumOf(const Scene& scene) {
    json medium = json::object();
    const size_t cells = static_cast<size_t>(scene.CellCount());
    auto painted = [](const std::vector<float>& plane) {
        return std::any_of(plane.begin(), plane.end(),
                           [](float cell) { return cell != Scene::kNotPainted; });
    };
    if (scene.paintedTension.size() == cells && painted(scene.paintedTension))
        medium["tension"] = PlaneText(scene.paintedTension);
    if (scene.paintedFriction.size() == cells && painted(scene.paintedFriction))
        medium["friction"] = PlaneText(scene.paintedFriction);
    return medium;
}

void ReadMedium(const Field& in, Scene& scene) {
    in.Object();
    const size_t cells = static_cast<size_t>(scene.CellCount());
    if (auto f = in.Optional("tension")) {
        scene.paintedTension = ReadPlane(*f, cells);
        for (float cell : scene.paintedTension)
            if (cell != Scene::kNotPainted && !SimulationSettings::TensionAccepted(cell))
                f->Fail("each tension must be more than 0 and at most 2, or -1 (not painted)");
    }
    if (auto f = in.Optional("friction")) {
        scene.paintedFriction = ReadPlane(*f, cells);
        for (float cell : scene.paintedFriction)
            if (cell != Scene::kNotPainted && !SimulationSettings::FrictionAccepted(cell))
                f->Fail("each friction must be more than 0 and at most 1, or -1 (not painted)");
    }
}

// Arrays and objects nest at most kMaxDepth deep: the parser is never handed more.
bool NestedWithin(std::string_view text, int32_t limit) {
    int32_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Scene ReadScene(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        Fail("it is empty");
    if (!NestedWithin(text, kMaxDepth))
        Fail("it is nested too deeply");
    json document;
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        if (error.byte >= text.size())
            Fail("it is cut short");
        Fail("it is not JSON (at byte " + std::to_string(error.byte) + ")");
    }
    const Field root(document, "");
    if (!document.is_object() || !document.contains("format") || document["format"] != kSetupFormat)
        Fail("it is not an Ondara setup");
    const Field version = root.At("version");
    if (version.Value().is_number_integer() && version.Value() > kSetupVersion)
        Fail("it was written by a newer Ondara (setup version " + version.Value().dump() +
             "; this one reads version " + std::to_string(kSetupVersion) + ")");
    version.Int32(kSetupVersion, kSetupVersion);

    Scene scene;
    if (auto f = root.Optional("settings"))
        from_json(*f, scene.settings);
    if (auto f = root.Optional("pictures")) {
        f->Object();
        const std::pair<const char*, std::optional<ScenePicture>*> slots[] = {
            {"tension", &scene.tensionMap},
            {"friction", &scene.frictionMap},
            {"back", &scene.backMap}};
        for (const auto& [key, slot] : slots) {
            if (auto p = f->Optional(key)) {
                ScenePicture picture;
                from_json(*p, picture);
                *slot = std::move(picture);
            }
        }
    }
    if (auto f = root.Optional("walls"))
        ReadWallRuns(*f, scene);
    if (auto f = root.Optional("medium"))
        ReadMedium(*f, scene);
    if (auto f = root.Optional("sources")) {
        const size_t count = f->Array().size();
        if (count > static_cast<size_t>(Scene::kMaxSources))
            f->Fail("at most " + std::to_string(Scene::kMaxSources) + " sources");
        scene.sources.resize(count);
        for (size_t i = 0; i < count; ++i)
            from_json(f->Item(i), scene, scene.sources[i]);
    }
    if (auto f = root.Optional("probes")) {
        const size_t count = f->Array().size();
        if (count > static_cast<size_t>(Scene::kMaxProbes))
            f->Fail("at most " + std::to_string(Scene::kMaxProbes) + " probes");
        scene.probes.resize(count);
        for (size_t i = 0; i < count; ++i)
            from_json(f->Item(i), scene, scene.probes[i]);
    }
    if (auto f = root.Optional("scale")) {
        f->Object();
        if (auto end = f->Optional("end"))
            scene.scaleStops = EnumOf(*end, kScaleEnds);
        if (auto contrast = f->Optional("contrast"))
            scene.contrastStep = ContrastStepOf(*contrast);
    }
    if (auto f = root.Optional("screens")) {
        const size_t count = f->Array().size();
        if (count > static_cast<size_t>(Scene::kMaxScreens))
            f->Fail("at most " + std::to_string(Scene::kMaxScreens) + " screens");
        scene.screens.resize(count);
        for (size_t i = 0; i < count; ++i)
            from_json(f->Item(i), scene, scene.screens[i]);
    }
    if (auto f = root.Optional("state")) {
        SceneSurface surface;
        from_json(*f, scene, surface);
        scene.surface = std::move(surface);
    }
    return scene;
}

// The writers above are called by name: nlohmann's lookup would not find them here.
template <typename T> json ToJson(const T& value) {
    json out;
    to_json(out, value);
    return out;
}

std::string ErrnoReason(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "it does not exist";
    case EACCES:
    case EPERM:
        return "it cannot be read (permission denied)";
    default:
        return std::string("it cannot be read (") + std::strerror(error) + ")";
    }
}

// The leaf without its extension: what the window's title shows.
std::string SceneNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        leaf.resize(dot);
    return leaf;
}

} // namespace

std::optional<Scene> ParseSetup(std::string_view text, std::string* reason) {
    try {
        return ReadScene(text);
    } catch (const SetupError& error) {
        if (reason != nullptr)
            *reason = error.reason;
    } catch (const std::bad_alloc&) {
        if (reason != nullptr)
            *reason = "there is not enough memory to read it";
    } catch (const json::exception& error) {
        // Every access is checked first: this is a fault of the reader, said as such.
        if (reason != nullptr)
            *reason = std::string("it cannot be read (") + error.what() + ")";
    }
    return std::nullopt;
}

std::optional<Scene> ReadSetupFile(const std::string& path, std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<Scene> {
        if (reason != nullptr)
            *reason = std::move(why);
        return std::nullopt;
    };
    // Non-blocking: a FIFO without a writer must not hold the caller in open().
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(ErrnoReason(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return refuse(ErrnoReason(errno));
    if (S_ISDIR(info.st_mode))
        return refuse("it is a folder");
    if (!S_ISREG(info.st_mode))
        return refuse("it is not a regular file");
    if (info.st_size > kMaxSetupBytes)
        return refuse("it is larger than " + std::to_string(kMaxSetupBytes / (1024 * 1024)) +
                      " MB");
    std::string text;
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(ErrnoReason(errno));
        if (got == 0)
            break; // shrunk meanwhile: what was read is judged
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    std::optional<Scene> scene = ParseSetup(text, reason);
    if (scene)
        scene->name = SceneNameOf(path);
    return scene;
}

std::string FormatSetup(const Scene& scene, Waves waves) {
    // One top-level key a line, each value on it whole: a diff shows what changed, and the
    // planes stay one long line each.
    std::vector<std::pair<const char*, json>> keys;
    keys.emplace_back("format", kSetupFormat);
    keys.emplace_back("version", kSetupVersion);
    keys.emplace_back("settings", ToJson(scene.settings));
    json pictures = json::object();
    const std::pair<const char*, const std::optional<ScenePicture>*> slots[] = {
        {"tension", &scene.tensionMap}, {"friction", &scene.frictionMap}, {"back", &scene.backMap}};
    for (const auto& [key, slot] : slots)
        if (*slot && (*slot)->IsValid())
            pictures[key] = ToJson(**slot);
    keys.emplace_back("pictures", std::move(pictures));
    keys.emplace_back("walls", WallRuns(scene));
    keys.emplace_back("medium", MediumOf(scene));
    // What the reader would refuse is left out, so every file written can be read.
    json sources = json::array();
    for (const SceneSource& source : scene.sources)
        if (SourceFits(scene, source) && sources.size() < Scene::kMaxSources)
            sources.push_back(ToJson(source));
    keys.emplace_back("sources", std::move(sources));
    json probes = json::array();
    for (const SceneProbe& probe : scene.probes)
        if (scene.Contains(probe.y, probe.x) && probes.size() < Scene::kMaxProbes)
            probes.push_back(ToJson(probe));
    keys.emplace_back("probes", std::move(probes));
    if (scene.scaleStops || scene.contrastStep != 0) {
        keys.emplace_back("scale", json{{"end", NameOf(kScaleEnds, scene.scaleStops)},
                                        {"contrast", std::ldexp(1.0, scene.contrastStep)}});
    }
    // Only where there is one: a setup without screens is written as before.
    json screens = json::array();
    for (const SceneScreen& screen : scene.screens)
        if (ScreenFits(scene, screen) && screens.size() < Scene::kMaxScreens)
            screens.push_back(ToJson(screen));
    if (!screens.empty())
        keys.emplace_back("screens", std::move(screens));
    const size_t cells = static_cast<size_t>(scene.CellCount());
    if (waves == Waves::Included && scene.surface && scene.surface->values.size() == cells &&
        scene.surface->velocities.size() == cells) {
        keys.emplace_back("state", json{{"tables", scene.surface->tableCount},
                                        {"values", PlaneText(scene.surface->values)},
                                        {"velocities", PlaneText(scene.surface->velocities)}});
    }

    std::string text = "{\n";
    for (size_t i = 0; i < keys.size(); ++i) {
        text += "  \"";
        text += keys[i].first;
        text += "\": ";
        // Names that are not UTF-8 are written with U+FFFD rather than refused.
        text += keys[i].second.dump(-1, ' ', false, json::error_handler_t::replace);
        text += i + 1 < keys.size() ? ",\n" : "\n";
    }
    text += "}\n";
    return text;
}

bool WriteSetupFile(const Scene& scene, Waves waves, const std::string& path, std::string* reason) {
    std::string text;
    try {
        text = FormatSetup(scene, waves);
    } catch (const std::bad_alloc&) {
        if (reason != nullptr)
            *reason = "there is not enough memory to write it";
        return false;
    }
    return WriteWholeFile(path, text, reason);
}
