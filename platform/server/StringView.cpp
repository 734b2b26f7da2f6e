// The server side of BStringView.

#include "server/View.h"

#include <QLabel>

namespace {

// A label of one line, plain text.
class ServerStringView final : public ServerView {
public:
    ServerStringView(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mLabel(new QLabel(this)) {
        // Plain text keeps a '<' in the label from being read as markup.
        mLabel->setTextFormat(Qt::PlainText);
        SetLabel(request.label);
    }
    void SetLabel(const std::string& label) override {
        // The base keeps the string that Label() returns; the QLabel holds what ShownLabel reads,
        // so both must change together.
        ServerView::SetLabel(label);
        mLabel->setText(QString::fromStdString(label));
    }
    // The label fills the view, so its natural width is compared with the view's: 80 pixels of
    // text in 60 gives false.
    bool LabelShowsWhole() const override { return mLabel->sizeHint().width() <= width(); }

protected:
    QWidget* LabelWidget() const override { return mLabel; }
    void resizeEvent(QResizeEvent*) override { mLabel->setGeometry(rect()); }

private:
    QLabel* mLabel;
};

} // namespace

std::unique_ptr<ServerView> make_server_string_view(DisplayServer* server,
                                                    const ViewRequest& request, QWidget* parent) {
    return std::make_unique<ServerStringView>(server, request, parent);
}
