// The server side of BGLView: a widget that draws the client's height field with OpenGL, and
// the probe that tells whether the display shows OpenGL at all.
//
// The widget renders into a framebuffer object of its own context and paints the result as an
// image. QOpenGLWidget would do the same, but only on platforms that compose OpenGL into
// windows: Qt's offscreen platform, which the tests use, draws nothing with it. This way the
// view shows wherever an OpenGL context can be made, and the probe asks exactly that.
//
// The mesh is one static grid of columns × rows vertices, built once per size: the vertex
// shader finds its cell from the vertex number and reads the cell's height (and its
// neighbours', for the normal) from a float texture that each frame uploads once. Colours come
// from a 256-entry colour-table texture, or from the back map's texture, both uploaded when the
// client changes its look.

#include "server/View.h"

#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "app/Looper.h"
#include "opengl/GLExchange.h"
#include "server/DisplayServer.h"

namespace {

QSurfaceFormat WantedFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

constexpr const char* kSurfaceVertex = R"(#version 330 core
uniform sampler2D heights;
uniform mat4 transform;
uniform ivec2 size;
uniform vec2 extent;
uniform float heightScale;
uniform float wallHeight;
out vec3 normal;
out vec2 cell;
out float value;
flat out int wall;
const float kWall = 1e29;
float Height(ivec2 at) {
    float h = texelFetch(heights, clamp(at, ivec2(0), size - 1), 0).r;
    return h >= kWall ? wallHeight : h * heightScale;
}
void main() {
    ivec2 at = ivec2(gl_VertexID % size.x, gl_VertexID / size.x);
    float raw = texelFetch(heights, at, 0).r;
    wall = raw >= kWall ? 1 : 0;
    value = raw >= kWall ? 0.0 : raw;
    vec2 spacing = 2.0 * extent / vec2(size - 1);
    // Columns go right, rows go away from the viewer of the first view.
    vec3 position = vec3(-extent.x + float(at.x) * spacing.x, extent.y - float(at.y) * spacing.y,
                         Height(at));
    float dx = (Height(at + ivec2(1, 0)) - Height(at - ivec2(1, 0))) / (2.0 * spacing.x);
    float dr = (Height(at + ivec2(0, 1)) - Height(at - ivec2(0, 1))) / (2.0 * spacing.y);
    normal = vec3(-dx, dr, 1.0);
    cell = vec2(at);
    gl_Position = transform * vec4(position, 1.0);
}
)";

constexpr const char* kSurfaceFragment = R"(#version 330 core
uniform sampler2D colorTable;
uniform sampler2D backMap;
uniform int textured;
uniform vec3 wallColor;
uniform vec3 light;
in vec3 normal;
in vec2 cell;
in float value;
flat in int wall;
out vec4 color;
void main() {
    vec3 base;
    if (wall == 1) {
        base = wallColor;
    } else if (textured == 1) {
        base = texelFetch(backMap, ivec2(cell + 0.5), 0).rgb;
    } else {
        // As the flat window: trunc(v × 256 + 128), its low byte, entry 255 black.
        int n = int(clamp(value * 256.0 + 128.0, -1.0e9, 1.0e9)) & 255;
        base = n == 255 ? vec3(0.0) : texelFetch(colorTable, ivec2(n, 0), 0).rgb;
    }
    float diffuse = max(dot(normalize(normal), light), 0.0);
    color = vec4(base * (0.35 + 0.65 * diffuse), 1.0);
}
)";

constexpr const char* kEdgeVertex = R"(#version 330 core
uniform mat4 transform;
layout(location = 0) in vec3 position;
void main() { gl_Position = transform * vec4(position, 1.0); }
)";

constexpr const char* kEdgeFragment = R"(#version 330 core
uniform vec3 edgeColor;
out vec4 color;
void main() { color = vec4(edgeColor, 1.0); }
)";

QVector3D Rgb(uint32_t word) {
    return QVector3D(((word >> 16) & 255) / 255.0f, ((word >> 8) & 255) / 255.0f,
                     (word & 255) / 255.0f);
}

class SurfaceWidget final : public QWidget, protected QOpenGLExtraFunctions {
public:
    SurfaceWidget(std::shared_ptr<GLExchange> exchange, QWidget* parent)
        : QWidget(parent), mExchange(std::move(exchange)) {
        // The mirror view above takes the mouse, as every view's widget does.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        mContext.setFormat(WantedFormat());
        mOffscreen.setFormat(WantedFormat());
        mOffscreen.create();
        mContextReady =
            mContext.create() && mOffscreen.isValid() && mContext.makeCurrent(&mOffscreen);
        if (mContextReady) {
            initializeGL();
            mContext.doneCurrent();
        }
    }
    ~SurfaceWidget() override {
        {
            std::lock_guard hold(mExchange->mutex);
            mExchange->closed = true;
        }
        mExchange->taken.notify_all();
        if (!mContextReady)
            return;
        mContext.makeCurrent(&mOffscreen);
        mTarget.reset();
        if (mReady) {
            glDeleteVertexArrays(1, &mVertexArray);
            glDeleteBuffers(1, &mIndices);
            glDeleteBuffers(1, &mEdge);
            GLuint textures[] = {mHeights, mColorTable, mBackMap};
            glDeleteTextures(3, textures);
        }
        mSurface.reset();
        mEdgeProgram.reset();
        mContext.doneCurrent();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSize size = this->size();
        if (!mContextReady || size.isEmpty() || !mContext.makeCurrent(&mOffscreen)) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        if (!mTarget || mTarget->size() != size)
            mTarget =
                std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::Depth);
        mTarget->bind();
        glViewport(0, 0, size.width(), size.height());
        paintGL();
        mTarget->release();
        // OpenGL rows go up; the image is turned the right way up here.
        const QImage image = mTarget->toImage(true);
        mContext.doneCurrent();
        painter.drawImage(0, 0, image);
    }

private:
    void initializeGL() {
        initializeOpenGLFunctions();
        mSurface = std::make_unique<QOpenGLShaderProgram>();
        mEdgeProgram = std::make_unique<QOpenGLShaderProgram>();
        mReady = mSurface->addShaderFromSourceCode(QOpenGLShader::Vertex, kSurfaceVertex) &&
                 mSurface->addShaderFromSourceCode(QOpenGLShader::Fragment, kSurfaceFragment) &&
                 mSurface->link() &&
                 mEdgeProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kEdgeVertex) &&
                 mEdgeProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kEdgeFragment) &&
                 mEdgeProgram->link();
        glGenVertexArrays(1, &mVertexArray);
        glGenBuffers(1, &mIndices);
        glGenBuffers(1, &mEdge);
        GLuint textures[3];
        glGenTextures(3, textures);
        mHeights = textures[0];
        mColorTable = textures[1];
        mBackMap = textures[2];
        for (GLuint texture : textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    void paintGL() {
        TakeFrame();
        glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLFrame& frame = mExchange->frames[mFront];
        if (!mReady || frame.columns < 2 || frame.rows < 2 ||
            frame.heights.size() < static_cast<size_t>(frame.columns) * frame.rows)
            return;
        glEnable(GL_DEPTH_TEST);
        BuildMesh(frame.columns, frame.rows);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, mHeights);
        if (mHeightsColumns != frame.columns || mHeightsRows != frame.rows) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, frame.columns, frame.rows, 0, GL_RED, GL_FLOAT,
                         frame.heights.data());
            mHeightsColumns = frame.columns;
            mHeightsRows = frame.rows;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.columns, frame.rows, GL_RED, GL_FLOAT,
                            frame.heights.data());
        }
        const bool textured =
            mLook.backMap.size() == static_cast<size_t>(frame.columns) * frame.rows;
        if (mLookUploaded != mLookSerial) {
            glBindTexture(GL_TEXTURE_2D, mColorTable);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         mLook.colorTable);
            if (textured) {
                glBindTexture(GL_TEXTURE_2D, mBackMap);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.columns, frame.rows, 0, GL_BGRA,
                             GL_UNSIGNED_BYTE, mLook.backMap.data());
            }
            mLookUploaded = mLookSerial;
        }

        const float larger = static_cast<float>(std::max(frame.columns, frame.rows) - 1);
        const QVector2D extent((frame.columns - 1) / larger, (frame.rows - 1) / larger);
        const float pitch = std::clamp(frame.pitch, 5.0f, 89.0f) * static_cast<float>(M_PI) / 180;
        const float yaw = frame.yaw * static_cast<float>(M_PI) / 180;
        const QVector3D eye(frame.distance * std::cos(pitch) * std::sin(yaw),
                            -frame.distance * std::cos(pitch) * std::cos(yaw),
                            frame.distance * std::sin(pitch));
        QMatrix4x4 transform;
        transform.perspective(40.0f, width() / std::max(1.0f, float(height())), 0.05f, 50.0f);
        transform.lookAt(eye, QVector3D(0, 0, 0), QVector3D(0, 0, 1));

        mSurface->bind();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mHeights);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, mColorTable);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, mBackMap);
        glActiveTexture(GL_TEXTURE0);
        mSurface->setUniformValue("heights", 0);
        mSurface->setUniformValue("colorTable", 1);
        mSurface->setUniformValue("backMap", 2);
        mSurface->setUniformValue("transform", transform);
        glUniform2i(mSurface->uniformLocation("size"), frame.columns, frame.rows);
        mSurface->setUniformValue("extent", extent);
        mSurface->setUniformValue("heightScale", mLook.heightScale);
        mSurface->setUniformValue("wallHeight", 0.08f);
        mSurface->setUniformValue("textured", textured ? 1 : 0);
        mSurface->setUniformValue("wallColor", Rgb(mLook.wallColor));
        mSurface->setUniformValue("light", QVector3D(-0.4f, -0.5f, 0.77f).normalized());
        glBindVertexArray(mVertexArray);
        glDrawElements(GL_TRIANGLES, mIndexCount, GL_UNSIGNED_INT, nullptr);

        // The fixed edge: a line round the field at rest height.
        const float edge[] = {-extent.x(), extent.y(),  0, extent.x(),  extent.y(),  0,
                              extent.x(),  -extent.y(), 0, -extent.x(), -extent.y(), 0};
        mEdgeProgram->bind();
        mEdgeProgram->setUniformValue("transform", transform);
        mEdgeProgram->setUniformValue("edgeColor", Rgb(mLook.edgeColor));
        glBindBuffer(GL_ARRAY_BUFFER, mEdge);
        glBufferData(GL_ARRAY_BUFFER, sizeof edge, edge, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_LINE_LOOP, 0, 4);
        glDisableVertexAttribArray(0);
        glBindVertexArray(0);
        mExchange->shown.fetch_add(1, std::memory_order_relaxed);
    }

    // The frame handed over, if any, becomes the front frame; the client may hand the next.
    void TakeFrame() {
        {
            std::lock_guard hold(mExchange->mutex);
            if (mExchange->hasPending) {
                std::swap(mExchange->pending, mExchange->front);
                mExchange->hasPending = false;
            }
            mFront = mExchange->front;
            if (mLookSerial != mExchange->lookSerial) {
                mLook = mExchange->look;
                mLookSerial = mExchange->lookSerial;
            }
        }
        mExchange->taken.notify_all();
    }

    void BuildMesh(int32_t columns, int32_t rows) {
        if (columns == mMeshColumns && rows == mMeshRows)
            return;
        std::vector<GLuint> indices;
        indices.reserve(static_cast<size_t>(columns - 1) * (rows - 1) * 6);
        for (int32_t r = 0; r + 1 < rows; ++r) {
            for (int32_t c = 0; c + 1 < columns; ++c) {
                const GLuint a = r * columns + c;
                const GLuint b = a + 1;
                const GLuint d = a + columns;
                const GLuint e = d + 1;
                indices.insert(indices.end(), {a, d, b, b, d, e});
            }
        }
        glBindVertexArray(mVertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        mIndexCount = static_cast<GLsizei>(indices.size());
        mMeshColumns = columns;
        mMeshRows = rows;
    }

    std::shared_ptr<GLExchange> mExchange;
    QOpenGLContext mContext;
    QOffscreenSurface mOffscreen;
    bool mContextReady = false;
    std::unique_ptr<QOpenGLFramebufferObject> mTarget;
    std::unique_ptr<QOpenGLShaderProgram> mSurface;
    std::unique_ptr<QOpenGLShaderProgram> mEdgeProgram;
    bool mReady = false;
    GLuint mVertexArray = 0;
    GLuint mIndices = 0;
    GLuint mEdge = 0;
    GLuint mHeights = 0;
    GLuint mColorTable = 0;
    GLuint mBackMap = 0;
    GLsizei mIndexCount = 0;
    int32_t mMeshColumns = 0;
    int32_t mMeshRows = 0;
    int32_t mHeightsColumns = 0;
    int32_t mHeightsRows = 0;
    int32_t mFront = 2;
    GLLook mLook;
    uint64_t mLookSerial = 0;
    uint64_t mLookUploaded = 0;
};

// The mirror of the client's view: it takes the mouse as every view does, and the wheel too;
// the OpenGL widget fills it.
class ServerGLView final : public ServerView {
public:
    ServerGLView(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mSurface(new SurfaceWidget(request.gl, this)) {}

    void FrameReady() { mSurface->update(); }

protected:
    void resizeEvent(QResizeEvent*) override { mSurface->setGeometry(rect()); }
    void wheelEvent(QWheelEvent* event) override {
        BMessage message(B_MOUSE_WHEEL_CHANGED);
        // One notch is 120 eighths of a degree; the platform counts notches, down positive.
        message.AddFloat("be:wheel_delta_y", -event->angleDelta().y() / 120.0f);
        PostToClient(message);
        event->accept();
    }

private:
    SurfaceWidget* mSurface;
};

} // namespace

std::unique_ptr<ServerView> make_server_gl_view(DisplayServer* server, const ViewRequest& request,
                                                QWidget* parent) {
    if (!request.gl)
        return std::make_unique<ServerView>(server, request, parent);
    return std::make_unique<ServerGLView>(server, request, parent);
}

// --- commands --------------------------------------------------------------------------------

bool DisplayServer::OpenGLAvailable(std::string* why) {
    if (mOpenGL.load(std::memory_order_acquire) == 0) {
        RunInServer([this] {
            if (mOpenGL.load(std::memory_order_relaxed) != 0)
                return;
            QOpenGLContext context;
            context.setFormat(WantedFormat());
            QOffscreenSurface surface;
            surface.setFormat(WantedFormat());
            surface.create();
            bool ok = context.create() && surface.isValid() && context.makeCurrent(&surface);
            if (ok) {
                const QSurfaceFormat got = context.format();
                ok = got.majorVersion() > 3 || (got.majorVersion() == 3 && got.minorVersion() >= 3);
                context.doneCurrent();
                if (!ok)
                    mOpenGLWhy =
                        "The display's OpenGL is older than 3.3, which the 3-D view needs.";
            } else {
                mOpenGLWhy = "This display has no OpenGL, which the 3-D view needs.";
            }
            mOpenGL.store(ok ? 1 : -1, std::memory_order_release);
        });
    }
    const bool available = mOpenGL.load(std::memory_order_acquire) == 1;
    if (why != nullptr)
        *why = available ? std::string() : mOpenGLWhy;
    return available;
}

void DisplayServer::GLFrameReady(uint64_t id) {
    Post([this, id] {
        if (auto* view = dynamic_cast<ServerGLView*>(FindView(id)))
            view->FrameReady();
    });
}
