#pragma once

// BGLView: a view that shows an OpenGL scene, used as the original platform's is: the client
// thread locks it (LockGL), draws, hands the frame over (SwapBuffers) and unlocks (UnlockGL).
//
// On this platform the OpenGL calls themselves are made by the display server, in its thread:
// what a client draws is the frame below, a height field lit and shaded in perspective,
// coloured through a 256-entry colour table or by a back map, with raised walls and the edge of
// the field drawn. SwapBuffers turns the heights into what the server uploads as it is (each
// cell's colour, lit, and the heights of a mesh no finer than the view's pixels), in the calling
// thread.
// Client threads never call OpenGL or Qt.
//
// Owner: its window, as any view. Threads: LockGL, Frame, SwapBuffers and UnlockGL from one
// drawing thread of the client's (any thread, not only the window's); SetLook from any thread;
// the view's hooks in its window's thread as usual. SwapBuffers waits until the server has
// taken the frame handed over before, at most about 100 ms at a time, and returns early when
// the calling thread is asked to stop; so a drawing loop runs at the rate frames are shown.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/View.h"
#include "support/Locker.h"

struct GLExchange;

// One frame: the heights and the camera.
struct GLFrame {
    int32_t columns = 0; // at least 2
    int32_t rows = 0;    // at least 2
    // columns × rows, row after row; row 0 is the far edge at the first view. A height of
    // kGLWallHeight or more is a wall cell.
    std::vector<float> heights;
    float yaw = 0;         // degrees around the vertical
    float pitch = 40;      // degrees above the horizontal, 5..89
    float distance = 3.2f; // from the centre, the field's larger side being 2
};

inline constexpr float kGLWallHeight = 1e29f;

// How the frames are coloured.
struct GLLook {
    uint32_t colorTable[256] = {}; // 0x00RRGGBB; entry n for trunc(h × 256 + 128) & 255,
                                   // entry 255 shown black, as the flat window shows it
    // When not empty: columns × rows 0x00RRGGBB words, row after row, the colour of each cell
    // instead of the table's.
    std::vector<uint32_t> backMap;
    uint32_t wallColor = 0x404040;
    uint32_t edgeColor = 0xC0C0C0;
    float heightScale = 0.4f; // a height of 1 stands this high over the field
};

// B_GL options, accepted for the original signature: the view is always RGB, double-buffered,
// with a depth buffer.
enum : uint32_t { BGL_RGB = 0, BGL_DOUBLE = 2, BGL_DEPTH = 16 };

class BGLView : public BView {
public:
    BGLView(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags,
            uint32_t options = BGL_RGB | BGL_DOUBLE | BGL_DEPTH);
    ~BGLView() override;

    // Whether the display can show OpenGL views; when not, why, for the user.
    static bool Available(std::string* why);

    void LockGL();
    void UnlockGL();
    // The back frame; only between LockGL and UnlockGL.
    GLFrame& Frame();
    // Hands the back frame to the server. B_OK, or B_INTERRUPTED when the calling thread was
    // asked to stop, B_TIMED_OUT when the server took nothing for 100 ms (it may show nothing
    // while hidden), B_ERROR when the view is not shown: the frame is then kept.
    status_t SwapBuffers();
    void SetLook(GLLook look);
    // Frames the server has drawn. Any thread.
    int64_t FramesShown() const;

    void DescribeForServer(ViewRequest* request) const override;
    bool DrawnByServer() const override { return true; }

private:
    BLocker mGLLock;
    std::shared_ptr<GLExchange> mExchange;
    // SwapBuffers' copy of the look, and its serial number.
    GLLook mLook;
    uint64_t mLookSerial = 0;
};
