// The server side of BGLView: a widget that draws the client's height field with OpenGL, and
// the probe that tells whether the display shows OpenGL at all.
//
// The widget renders into a framebuffer object of its own context and paints the result as an
// image. QOpenGLWidget would do the same, but only on platforms that compose OpenGL into
// windows: Qt's offscreen platform, which the tests use, draws nothing with it. This way the
// view shows wherever an OpenGL context can be made, and the probe asks exactly that.
//
// The mesh is one static grid of vertices, built once per size, no finer than one vertex every
// few pixels of the view (a larger field has a vertex every few cells): the vertex shader finds
// its place from the vertex number and its height in a small texture. Each pixel takes its colour
// from the cells' texture, filtered between cells, so what shows is the cells' own detail; the
// cells come coloured and lit from the client, whose light stays put as the view turns. Both
// textures come ready from the client (GLSurface) and are uploaded once a frame; the frame is
// read back straight into the pixels that are painted. Shading the cells in the client's thread
// leaves the server and the rasterizer a texture read a pixel: on a software renderer the
// display server's thread, which every window shares, is where frames were lost.

#include "server/View.h"

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sched.h>
#include <string>

#include "app/Looper.h"
#include "opengl/GLExchange.h"
#include "server/DisplayServer.h"
#include "server/RefreshTicker.h"

namespace {

QSurfaceFormat WantedFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

// One vertex every step cells: its height is the client's (walls near it included); the cell it
// stands on goes to the fragments, which take the cells' colours between vertices. A wall's
// sides are lit by the mesh's own slope at each vertex.
constexpr const char* kSurfaceVertex = R"(#version 330 core
uniform sampler2D vertexHeights;
uniform mat4 transform;
uniform ivec2 size;
uniform ivec2 mesh;
uniform int step;
uniform vec2 extent;
uniform vec3 light;
uniform float ambient;
uniform float diffuse;
out vec2 place;
out float rise;
out float shade;
float Height(ivec2 vertex) {
    return texelFetch(vertexHeights, clamp(vertex, ivec2(0), mesh - 1), 0).r;
}
void main() {
    ivec2 vertex = ivec2(gl_VertexID % mesh.x, gl_VertexID / mesh.x);
    ivec2 at = min(vertex * step, size - 1);
    vec2 spacing = 2.0 * extent / vec2(size - 1);
    vec2 height = texelFetch(vertexHeights, vertex, 0).rg;
    // Columns go right, rows go away from the viewer of the first view.
    vec3 position = vec3(-extent.x + float(at.x) * spacing.x, extent.y - float(at.y) * spacing.y,
                         height.x);
    vec2 across = 2.0 * float(step) * spacing;
    float dx = (Height(vertex + ivec2(1, 0)) - Height(vertex - ivec2(1, 0))) / across.x;
    float dr = (Height(vertex + ivec2(0, 1)) - Height(vertex - ivec2(0, 1))) / across.y;
    shade = ambient + diffuse * max(dot(normalize(vec3(-dx, dr, 1.0)), light), 0.0);
    place = (vec2(at) + 0.5) / vec2(size);
    rise = height.y;
    gl_Position = transform * vec4(position, 1.0);
}
)";

// The cells' colours, lit already, filtered between cells; a wall (alpha) and the upper half of
// its sides take the wall's colour.
constexpr const char* kSurfaceFragment = R"(#version 330 core
uniform sampler2D cells;
uniform vec3 wallColor;
in vec2 place;
in float rise;
in float shade;
out vec4 color;
void main() {
    vec4 texel = texture(cells, place);
    color = vec4(texel.a > 0.5 || rise > 0.5 ? wallColor * shade : texel.rgb, 1.0);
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
        GLuint arrays[] = {mVertexArray, mEdgeArray};
        glDeleteVertexArrays(2, arrays);
        GLuint buffers[] = {mIndices, mEdge};
        glDeleteBuffers(2, buffers);
        GLuint textures[] = {mVertexHeights, mCells};
        glDeleteTextures(2, textures);
        mSurface.reset();
        mEdgeProgram.reset();
        mContext.doneCurrent();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        mExchange->viewSide.store(std::max(width(), height()), std::memory_order_relaxed);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSize size = this->size();
        if (!mContextReady || size.isEmpty() || !mContext.makeCurrent(&mOffscreen)) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        if (!mTarget || mTarget->size() != size) {
            mTarget =
                std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::Depth);
            mImage = QImage(size, QImage::Format_RGB32);
        }
        mTarget->bind();
        glViewport(0, 0, size.width(), size.height());
        paintGL();

        // The scene is drawn upside down (see paintGL), so OpenGL's bottom-up rows come out top
        // down; and Format_RGB32 is BGRA in memory: the pixels go straight into the image.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, mImage.bits());
        mTarget->release();
        mContext.doneCurrent();
        painter.drawImage(0, 0, mImage);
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
        GLuint textures[2];
        glGenTextures(2, textures);
        mVertexHeights = textures[0];
        mCells = textures[1];
        for (GLuint texture : textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            // The cells are filtered between their centres; the vertices read texel by texel.
            const GLint filter = texture == mCells ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // The edge has a vertex array of its own.
        glGenVertexArrays(1, &mEdgeArray);
        glBindVertexArray(mEdgeArray);
        glBindBuffer(GL_ARRAY_BUFFER, mEdge);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        if (!mReady)
            return;
        // The samplers' units never change; the uniforms are found once.
        mSurface->bind();
        mSurface->setUniformValue("vertexHeights", 0);
        mSurface->setUniformValue("cells", 1);
        mSurface->setUniformValue("light",
                                  QVector3D(kGLLight[0], kGLLight[1], kGLLight[2]).normalized());
        mSurface->setUniformValue("ambient", kGLAmbient);
        mSurface->setUniformValue("diffuse", kGLDiffuse);
        mSurface->release();
        mTransformAt = mSurface->uniformLocation("transform");
        mSizeAt = mSurface->uniformLocation("size");
        mMeshAt = mSurface->uniformLocation("mesh");
        mStepAt = mSurface->uniformLocation("step");
        mExtentAt = mSurface->uniformLocation("extent");
        mWallColorAt = mSurface->uniformLocation("wallColor");
        mEdgeTransformAt = mEdgeProgram->uniformLocation("transform");
        mEdgeColorAt = mEdgeProgram->uniformLocation("edgeColor");
    }

    void paintGL() {
        TakeFrame();
        glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLFrame& frame = mExchange->frames[mFront];
        const GLSurface& surface = mExchange->surfaces[mFront];
        if (!mReady || surface.columns < 2 || surface.rows < 2)
            return;
        glEnable(GL_DEPTH_TEST);
        BuildMesh(surface.meshColumns, surface.meshRows);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Each texture on a unit of its own, bound again every frame: making the target binds
        // its own texture on the active unit.
        const GLuint textures[] = {mVertexHeights, mCells};
        for (int unit = 1; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
        Upload(surface.meshColumns, surface.meshRows, GL_RG32F, GL_RG, GL_FLOAT,
               surface.vertexHeights.data(), &mVertexHeightsSize);
        glActiveTexture(GL_TEXTURE1);
        Upload(surface.columns, surface.rows, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE,
               surface.colors.data(), &mCellsSize);
        glActiveTexture(GL_TEXTURE0);

        const float larger = static_cast<float>(std::max(surface.columns, surface.rows) - 1);
        const QVector2D extent((surface.columns - 1) / larger, (surface.rows - 1) / larger);
        const float pitch = std::clamp(frame.pitch, 5.0f, 89.0f) * static_cast<float>(M_PI) / 180;
        const float yaw = frame.yaw * static_cast<float>(M_PI) / 180;
        const QVector3D eye(frame.distance * std::cos(pitch) * std::sin(yaw),
                            -frame.distance * std::cos(pitch) * std::cos(yaw),
                            frame.distance * std::sin(pitch));
        // Upside down, so that the rows read back come top row first.
        QMatrix4x4 transform;
        transform.scale(1.0f, -1.0f);
        transform.perspective(40.0f, width() / std::max(1.0f, float(height())), 0.05f, 50.0f);
        transform.lookAt(eye, QVector3D(0, 0, 0), QVector3D(0, 0, 1));

        mSurface->bind();
        mSurface->setUniformValue(mTransformAt, transform);
        glUniform2i(mSizeAt, surface.columns, surface.rows);
        glUniform2i(mMeshAt, surface.meshColumns, surface.meshRows);
        glUniform1i(mStepAt, surface.step);
        mSurface->setUniformValue(mExtentAt, extent);
        mSurface->setUniformValue(mWallColorAt, Rgb(mLook.wallColor));
        glBindVertexArray(mVertexArray);
        glDrawElements(GL_TRIANGLES, mIndexCount, GL_UNSIGNED_INT, nullptr);

        // The fixed edge: a line round the field at rest height.
        mEdgeProgram->bind();
        mEdgeProgram->setUniformValue(mEdgeTransformAt, transform);
        mEdgeProgram->setUniformValue(mEdgeColorAt, Rgb(mLook.edgeColor));
        glBindVertexArray(mEdgeArray);
        BuildEdge(extent);
        glDrawArrays(GL_LINE_LOOP, 0, 4);

        glBindVertexArray(0);
        mExchange->shown.fetch_add(1, std::memory_order_relaxed);
    }

    // Into the bound texture: a new one when the size changes, else over the old.
    void Upload(int32_t columns, int32_t rows, GLint format, GLenum channels, GLenum type,
                const void* data, QSize* size) {
        if (*size != QSize(columns, rows)) {
            glTexImage2D(GL_TEXTURE_2D, 0, format, columns, rows, 0, channels, type, data);
            *size = QSize(columns, rows);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, rows, channels, type, data);
        }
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

    // The mesh's triangles, vertex numbers row after row; with the vertex array bound.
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
                // Turning one way on the screen once drawn upside down (see paintGL).
                indices.insert(indices.end(), {a, b, d, b, e, d});
            }
        }
        glBindVertexArray(mVertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                     GL_STATIC_DRAW);
        mIndexCount = static_cast<GLsizei>(indices.size());
        mMeshColumns = columns;
        mMeshRows = rows;
    }

    // The edge's corners, when the field's shape changes.
    void BuildEdge(const QVector2D& extent) {
        if (extent == mEdgeExtent)
            return;
        const float edge[] = {-extent.x(), extent.y(),  0, extent.x(),  extent.y(),  0,
                              extent.x(),  -extent.y(), 0, -extent.x(), -extent.y(), 0};
        glBindBuffer(GL_ARRAY_BUFFER, mEdge);
        glBufferData(GL_ARRAY_BUFFER, sizeof edge, edge, GL_STATIC_DRAW);
        mEdgeExtent = extent;
    }

    std::shared_ptr<GLExchange> mExchange;
    QOpenGLContext mContext;
    QOffscreenSurface mOffscreen;
    bool mContextReady = false;
    std::unique_ptr<QOpenGLFramebufferObject> mTarget;
    QImage mImage; // what was read back, the target's size
    std::unique_ptr<QOpenGLShaderProgram> mSurface;
    std::unique_ptr<QOpenGLShaderProgram> mEdgeProgram;
    bool mReady = false;
    int mTransformAt = -1;
    int mSizeAt = -1;
    int mMeshAt = -1;
    int mStepAt = -1;
    int mExtentAt = -1;
    int mWallColorAt = -1;
    int mEdgeTransformAt = -1;
    int mEdgeColorAt = -1;
    GLuint mVertexArray = 0;
    GLuint mEdgeArray = 0;
    GLuint mIndices = 0;
    GLuint mEdge = 0;
    GLuint mVertexHeights = 0;
    GLuint mCells = 0;
    GLsizei mIndexCount = 0;
    int32_t mMeshColumns = 0;
    int32_t mMeshRows = 0;
    QSize mVertexHeightsSize;
    QSize mCellsSize;
    QVector2D mEdgeExtent;
    int32_t mFront = 2;
    GLLook mLook;
    uint64_t mLookSerial = 0;
};

// The mirror of the client's view: it takes the mouse as every view does, and the wheel too;
// the OpenGL widget fills it.
// Frames are shown at most once a display refresh, so a client that draws faster waits in
// SwapBuffers instead of taking processor time from the rest.
class ServerGLView final : public ServerView {
public:
    ServerGLView(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mSurface(new SurfaceWidget(request.gl, this)) {
        mDue.setSingleShot(true);
        mDue.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mDue, &QTimer::timeout, this, [this] { Show(); });
    }

    void FrameReady() {
        if (mDue.isActive())
            return;
        const qint64 refresh = RefreshTicker::ScreenIntervalMs();
        const qint64 since = mSinceShown.isValid() ? mSinceShown.elapsed() : refresh;
        if (since >= refresh)
            Show();
        else
            mDue.start(static_cast<int>(refresh - since));
    }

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
    void Show() {
        mSinceShown.start();
        mSurface->update();
    }

    SurfaceWidget* mSurface;
    QTimer mDue;
    QElapsedTimer mSinceShown;
};

} // namespace

std::unique_ptr<ServerView> make_server_gl_view(DisplayServer* server, const ViewRequest& request,
                                                QWidget* parent) {
    if (!request.gl)
        return std::make_unique<ServerView>(server, request, parent);
    return std::make_unique<ServerGLView>(server, request, parent);
}

// Mesa's software renderer (llvmpipe, where there is no graphics card) rasterizes in as many
// threads as the process has processors, and they all start at once at each frame: the
// propagation thread, waking from its rest between tables, then finds every processor taken and
// the table rate falls by a tenth or more. One thread fewer leaves it a processor, for a few
// frames a second less at most. The variable is read when the renderer starts, and a value
// the user set is theirs.
void reserve_processor_from_opengl() {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (sched_getaffinity(0, sizeof processors, &processors) != 0)
        return;
    const int threads = std::max(CPU_COUNT(&processors) - 1, 0);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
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
