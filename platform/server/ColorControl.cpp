// The server side of BColorControl.

#include "server/View.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "interface/WindowCodes.h"

namespace {

// Ramps of red, green, blue and grey; a press (or a drag) picks a level on one of them.
class ServerColorControl final : public ServerView {
public:
    ServerColorControl(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent) {}
    void SetValue(int32_t value) override {
        ServerView::SetValue(value);
        // The marks are drawn from the stored value, so a new value shows only after a repaint.
        update();
    }
    int32_t ShownValue() const override { return mRequest.value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int32_t ramps = 4;
        for (int32_t ramp = 0; ramp < ramps; ramp++) {
            QRect band = RampRect(ramp);
            for (int32_t x = 0; x < width(); x++) {
                // Samples the middle of the pixel column: in a view 128 wide, column 10 gives 10.5
                // * 256 / 128 = 21.
                int32_t level = LevelAt(x + 0.5);
                QColor color = ramp == 0   ? QColor(level, 0, 0)
                               : ramp == 1 ? QColor(0, level, 0)
                               : ramp == 2 ? QColor(0, 0, level)
                                           : QColor(level, level, level);
                painter.fillRect(QRect(x, band.top(), 1, band.height()), color);
            }
        }
        // The current colour's levels, marked on each ramp.
        uint32_t packed = static_cast<uint32_t>(mRequest.value);
        // The colour is packed with red in the top byte, then green, then blue: 0xff800000 gives
        // 255, 128 and 0. Grey has no level of its own, and the loop below stops before its -1.
        int32_t levels[4] = {int32_t(packed >> 24 & 0xff), int32_t(packed >> 16 & 0xff),
                             int32_t(packed >> 8 & 0xff), -1};
        painter.setPen(Qt::white);
        for (int32_t ramp = 0; ramp < 3; ramp++) {
            QRect band = RampRect(ramp);
            // Level 128 in a view 512 wide is marked at x = 256; level 255 still falls inside the
            // view, since it is divided by 256.
            int32_t x = static_cast<int32_t>(levels[ramp] * width() / 256);
            painter.drawLine(x, band.top(), x, band.bottom());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        QPointF where = PrecisePosition(event);
        // Four bands share the height: in a view 40 high, y = 25 gives 100 / 40, so ramp 2, blue.
        mRamp = std::clamp(static_cast<int32_t>(where.y() * 4 / height()), 0, 3);
        Pick(where);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A drag stays on the ramp it began on.
        if ((event->buttons() & Qt::LeftButton) && mRamp >= 0)
            Pick(PrecisePosition(event));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        mRamp = -1;
        event->accept();
    }

private:
    QRect RampRect(int32_t ramp) const {
        // Each band ends where the next begins, because both edges use the same rounding. A height
        // of 42 gives edges at 0, 10, 21, 31 and 42, with no gap between ramps.
        int32_t top = ramp * height() / 4;
        int32_t bottom = (ramp + 1) * height() / 4;
        return QRect(0, top, width(), bottom - top);
    }
    int32_t LevelAt(double x) const {
        // A drag can leave the view on either side; the clamp then holds the level at 0 or 255.
        return std::clamp(static_cast<int32_t>(std::floor(x * 256.0 / width())), 0, 255);
    }
    // Expects mRamp to be 0 to 3, so the mouse handlers call it only once a press has chosen a
    // ramp.
    void Pick(QPointF where) {
        int32_t ramp = mRamp;
        uint32_t level = static_cast<uint32_t>(LevelAt(where.x()));
        uint32_t packed = static_cast<uint32_t>(mRequest.value);
        uint32_t shifts[3] = {24, 16, 8};
        if (ramp < 3) {
            // Replaces one byte and keeps the rest: level 0x40 on the red ramp turns 0x11223300
            // into 0x40223300.
            packed = (packed & ~(0xffu << shifts[ramp])) | (level << shifts[ramp]);
        } else {
            // Grey sets all three colours to the same level and clears the lowest byte.
            packed = (level << 24) | (level << 16) | (level << 8);
        }
        mRequest.value = static_cast<int32_t>(packed);
        update();
        // The cache is optional. It is updated before the report is posted, so it is not behind
        // when the client handles the message.
        if (mRequest.cache)
            mRequest.cache->value.store(mRequest.value, std::memory_order_relaxed);
        // The pick's own value: the next pick may change the cache before this one is handled.
        BMessage report(kControlByUser);
        report.AddInt32("be:value", mRequest.value);
        PostToClient(report);
    }

    int32_t mRamp = -1; // the ramp a press began on, while the button is held
};

} // namespace

std::unique_ptr<ServerView> make_server_color_control(DisplayServer* server,
                                                      const ViewRequest& request, QWidget* parent) {
    return std::make_unique<ServerColorControl>(server, request, parent);
}
