// The server side of BTextControl.

#include "server/View.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

#include "interface/WindowCodes.h"
#include "server/DisplayServer.h"

namespace {

// The fields' text is a pixel smaller than the rest: the panel's 39-pixel fields then show
// "1.000000" whole, and their frames stay where they are.
constexpr int kFieldFontPixels = DisplayServer::kFontPixels - 1;
// What Qt's line edit keeps free on each side of its text, inside the frame's contents.
constexpr int kLineEditTextMargin = 2;

class ServerTextControl final : public ServerView {
public:
    ServerTextControl(DisplayServer* server, const ViewRequest& request, QWidget* parent)
        : ServerView(server, request, parent), mLabel(new QLabel(this)),
          mEdit(new QLineEdit(this)) {
        // A label without a buddy has no mnemonic; plain text keeps '<' from starting markup.
        mLabel->setTextFormat(Qt::PlainText);
        mLabel->setText(QString::fromStdString(request.label));
        QFont fieldFont = mEdit->font();
        fieldFont.setPixelSize(kFieldFontPixels);
        mEdit->setFont(fieldFont);
        mEdit->setText(QString::fromStdString(request.text));
        mEdit->setCursorPosition(0);
        QObject::connect(mEdit, &QLineEdit::textEdited, mEdit, [this] { mEdited = true; });
        QObject::connect(mEdit, &QLineEdit::returnPressed, mEdit, [this] { Commit(); });
        QObject::connect(mEdit, &QLineEdit::editingFinished, mEdit, [this] {
            if (mEdited)
                Commit();
        });
    }
    void SetLabel(const std::string& label) override {
        ServerView::SetLabel(label);
        mLabel->setText(QString::fromStdString(label));
    }
    void SetText(const std::string& text) override {
        mEdit->setText(QString::fromStdString(text));
        // A field narrower than its text shows the start ("1.00000", not ".000000") unless the
        // user is in it.
        if (!mEdit->hasFocus())
            mEdit->setCursorPosition(0);
        mEdited = false;
    }
    void SetDivider(float divider) override {
        mRequest.divider = divider;
        Layout();
    }
    std::string ShownText() const override { return mEdit->text().toStdString(); }
    QLineEdit* LineEdit() const override { return mEdit; }
    QPointF ClickPoint() const override {
        return QPointF(mEdit->geometry().center()) + QPointF(0.5, 0.5);
    }
    bool LabelShowsWhole() const override { return mLabel->sizeHint().width() <= mLabel->width(); }
    bool TextShowsWhole() const override {
        QStyleOptionFrame option;
        option.initFrom(mEdit);
        option.rect = mEdit->rect();
        option.lineWidth =
            mEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, mEdit);
        QRect room = mEdit->style()->subElementRect(QStyle::SE_LineEditContents, &option, mEdit);
        room = room.marginsRemoved(mEdit->textMargins());
        return mEdit->fontMetrics().horizontalAdvance(mEdit->text()) <=
               room.width() - 2 * kLineEditTextMargin;
    }

protected:
    QWidget* LabelWidget() const override { return mLabel; }
    // The font's line and the field's frame; the style's minimum field height would make
    // fields overlap the control below them in panels laid out 20 pixels apart.
    int32_t NeededHeight() const override {
        return std::max(mEdit->fontMetrics().height() + 4, mLabel->sizeHint().height());
    }
    void resizeEvent(QResizeEvent*) override { Layout(); }

private:
    void Layout() {
        int32_t divider =
            std::clamp(static_cast<int32_t>(std::lround(mRequest.divider)), 0, width());
        mLabel->setGeometry(0, 0, divider, height());
        mEdit->setGeometry(divider, 0, width() - divider, height());
    }
    void Commit() {
        mEdited = false;
        // The cache first, then the message, which carries the text too: Text() in the handler
        // is this commit's text, whatever the program or the user set since.
        std::string text = mEdit->text().toStdString();
        if (mRequest.cache)
            mRequest.cache->SetText(text);
        BMessage report(kControlByUser);
        report.AddString("be:text", text.c_str());
        PostToClient(report);
    }

    QLabel* mLabel;
    QLineEdit* mEdit;
    bool mEdited = false;
};

} // namespace

std::unique_ptr<ServerView> make_server_text_control(DisplayServer* server,
                                                     const ViewRequest& request, QWidget* parent) {
    return std::make_unique<ServerTextControl>(server, request, parent);
}
