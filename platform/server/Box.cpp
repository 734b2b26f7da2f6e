// The server side of BBox.

#include "server/View.h"

#include <QGroupBox>

namespace {

// A box: a group box with the label in its top border.
class ServerBox final : public ServerView {
public:
    ServerBox(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mBox(new QGroupBox(this)) {
        mBox->setFlat(request.value == B_NO_BORDER);
        // Needs mBox, which the initializer list has already created. The class is final, so this
        // virtual call from the constructor reaches the override below.
        SetLabel(request.label);
    }
    QWidget* Content() override { return mBox; }
    void SetLabel(const std::string& label) override {
        ServerView::SetLabel(label);
        mBox->setTitle(literal_label(label));
    }
    bool LabelShowsWhole() const override {
        // With no label there is nothing to cut off, however narrow the box is.
        if (mRequest.label.empty())
            return true;
        int32_t needed = fontMetrics().horizontalAdvance(QString::fromStdString(mRequest.label));
        // Keeps 8 pixels beyond the text: a label 100 pixels wide needs a box at least 108 wide.
        return needed + 8 <= width();
    }

protected:
    QWidget* LabelWidget() const override { return mBox; }
    void resizeEvent(QResizeEvent*) override { mBox->setGeometry(rect()); }

private:
    // Created with this view as its parent, so Qt deletes it along with the view.
    QGroupBox* mBox;
};

} // namespace

std::unique_ptr<ServerView> make_server_box(DisplayServer* server, const ViewRequest& request,
                                            QWidget* parent) {
    return std::make_unique<ServerBox>(server, request, parent);
}
