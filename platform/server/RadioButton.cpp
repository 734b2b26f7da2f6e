// The server side of BRadioButton.

#include "server/View.h"

#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "interface/WindowCodes.h"

namespace {

// A QRadioButton child fills the view and takes the click. The on/off state lives in three places,
// Qt's check mark, mRequest.value and the shared cache, and Clicked brings all three in line for
// the whole group.
class ServerRadioButton final : public ServerView {
public:
    ServerRadioButton(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mRadio(new QRadioButton(this)) {
        // Exclusion is the platform's: among the radio buttons of the same parent view.
        mRadio->setAutoExclusive(false);
        mRadio->setText(literal_label(request.label));
        mRadio->setChecked(request.value != 0);
        QObject::connect(mRadio, &QRadioButton::clicked, mRadio, [this] { Clicked(); });
    }
    void SetLabel(const std::string& label) override {
        ServerView::SetLabel(label);
        mRadio->setText(literal_label(label));
    }
    // Changes this button only: siblings keep their marks. Nothing is posted either, because
    // setChecked does not emit clicked, the one signal connected here.
    void SetValue(int32_t value) override {
        ServerView::SetValue(value);
        mRadio->setChecked(value != 0);
    }
    int32_t ShownValue() const override { return mRadio->isChecked() ? 1 : 0; }
    bool LabelShowsWhole() const override { return mRadio->sizeHint().width() <= width(); }
    QPointF ClickPoint() const override {
        QStyleOptionButton option;
        option.initFrom(mRadio);
        QRect indicator =
            mRadio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, mRadio);
        // QRect::center() is a whole pixel, so the half moves the point to that pixel's middle: an
        // indicator of 16 by 16 at (0, 0) has its centre at (7, 7) and gives (7.5, 7.5).
        return QPointF(indicator.center()) + QPointF(0.5, 0.5);
    }

protected:
    QWidget* LabelWidget() const override { return mRadio; }
    int32_t NeededHeight() const override { return mRadio->sizeHint().height(); }
    void resizeEvent(QResizeEvent*) override { mRadio->setGeometry(rect()); }

private:
    void Clicked() {
        // A click always leaves the button on, as the original does.
        mRadio->setChecked(true);
        // Children of the parent that are not radio buttons fail the cast and are passed over.
        // Siblings are switched off before the report below goes out, and they send no message of
        // their own.
        for (QObject* sibling : parentWidget()->children()) {
            auto* other = dynamic_cast<ServerRadioButton*>(sibling);
            if (other == nullptr || other == this)
                continue;
            other->mRadio->setChecked(false);
            other->mRequest.value = 0;
            if (other->mRequest.cache)
                other->mRequest.cache->value.store(0, std::memory_order_relaxed);
        }
        mRequest.value = 1;
        // The cache first, then the message: the handler reads what the user chose.
        if (mRequest.cache)
            mRequest.cache->value.store(1, std::memory_order_relaxed);
        BMessage report(kControlByUser);
        report.AddInt32("be:value", 1);
        PostToClient(report);
    }

    QRadioButton* mRadio;
};

} // namespace

std::unique_ptr<ServerView> make_server_radio_button(DisplayServer* server,
                                                     const ViewRequest& request, QWidget* parent) {
    return std::make_unique<ServerRadioButton>(server, request, parent);
}
