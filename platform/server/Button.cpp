// The server side of BButton.

#include "server/View.h"

#include <QPushButton>

#include "interface/WindowCodes.h"

namespace {

// A push button that fills its view. A click changes nothing here; it is only reported to the
// client, as a kControlByUser message without a value.
class ServerButton final : public ServerView {
public:
    ServerButton(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mButton(new QPushButton(this)) {
        mButton->setText(literal_label(request.label));
        mButton->setEnabled(request.enabled);
        // With the button as context object, the connection ends when the button is destroyed.
        QObject::connect(mButton, &QPushButton::clicked, mButton,
                         [this] { PostToClient(BMessage(kControlByUser)); });
    }
    void SetLabel(const std::string& label) override {
        ServerView::SetLabel(label);
        mButton->setText(literal_label(label));
    }
    // The size hint covers the text and the style's own margins, and the view's width is the
    // button's width because resizeEvent keeps the two equal.
    bool LabelShowsWhole() const override { return mButton->sizeHint().width() <= width(); }

protected:
    QWidget* LabelWidget() const override { return mButton; }
    int32_t NeededHeight() const override { return mButton->sizeHint().height(); }
    void resizeEvent(QResizeEvent*) override { mButton->setGeometry(rect()); }

private:
    // Owned by this view through Qt's parent link, so it is not deleted by hand.
    QPushButton* mButton;
};

} // namespace

std::unique_ptr<ServerView> make_server_button(DisplayServer* server, const ViewRequest& request,
                                               QWidget* parent) {
    return std::make_unique<ServerButton>(server, request, parent);
}
