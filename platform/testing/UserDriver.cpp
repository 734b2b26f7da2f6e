#include "testing/UserDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/LooperRegistry.h"
#include "interface/ColorControl.h"
#include "interface/Control.h"
#include "interface/DirectWindow.h"
#include "interface/InterfaceDefs.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "server/ServerInspector.h"
#include "server/View.h"
#include "server/Window.h"
#include "testbase/Wait.h"

namespace ondara_testing {

namespace {

// Tests answer alerts by themselves unless they say otherwise.
const bool kAutoAnswerInTests = (ServerInspector::SetAutoAnswerAlerts(true), true);

// Main thread only: the simulated clock of input events (far apart: no double clicks) and the
// buttons held.
int gTimestamp = 0;
Qt::MouseButtons gHeld = Qt::NoButton;
const DisplayServer* gHeldOn = nullptr; // the buttons held are those of this server's session

using Inspector = ServerInspector;

// What the driver reaches inside Qt's widget-based file dialog, which Qt does not publish: the
// object name of its name field and the private slot that weighs that field's text and enables
// the accept button. Read from Qt 6.4.2 (qfiledialog.ui, QFileDialogPrivate), and named here
// alone: a Qt that renames them fails the file panel tests, the slot with a message saying so.
const QString kQtFileNameEdit = QStringLiteral("fileNameEdit");
constexpr const char* kQtUpdateOkButton = "_q_updateOkButton";

// nullptr when there is no dialog, or no such field: the driver's call then answers false.
QLineEdit* FileNameEdit(QFileDialog* dialog) {
    return dialog ? dialog->findChild<QLineEdit*>(kQtFileNameEdit) : nullptr;
}

// The dialog weighs the name field now, as it does when the field changes.
void UpdateOkButton(QFileDialog* dialog) {
    if (!QMetaObject::invokeMethod(dialog, kQtUpdateOkButton, Qt::DirectConnection))
        ADD_FAILURE() << "the file dialog has no slot " << kQtUpdateOkButton
                      << " (read from Qt 6.4.2; this is Qt " << qVersion() << ")";
}

// Inspector::Run takes a callable whose result is not used, so the result travels through a
// captured local. That local and the references captured by the callers' lambdas are on the
// calling thread's stack, so this relies on Run not returning before the function has finished.
// The result type needs a default value, because it is made before the call.
template <typename F> auto InServer(F&& function) {
    using Result = decltype(function());
    if constexpr (std::is_void_v<Result>) {
        Inspector::Run(function);
    } else {
        Result result{};
        Inspector::Run([&] { result = function(); });
        return result;
    }
}

Qt::MouseButtons QtButtons(uint32_t mask) {
    Qt::MouseButtons buttons = Qt::NoButton;
    if (mask & B_PRIMARY_MOUSE_BUTTON)
        buttons |= Qt::LeftButton;
    if (mask & B_SECONDARY_MOUSE_BUTTON)
        buttons |= Qt::RightButton;
    if (mask & B_TERTIARY_MOUSE_BUTTON)
        buttons |= Qt::MiddleButton;
    return buttons;
}

// A mouse event as the window system would deliver it, at a position in the top-level
// widget's coordinates (floats survive: Qt carries them as QPointF to the widget).
void SendMouse(QWidget* topLevel, QPointF local, Qt::MouseButton button, QEvent::Type type) {
    QWindow* handle = topLevel->windowHandle();
    if (handle == nullptr)
        return;
    // Without this, a scenario that ended with a button down would pass it on to the next
    // application in the same process.
    if (gHeldOn != Inspector::Server()) {
        gHeld = Qt::NoButton; // a new application: nothing is held
        gHeldOn = Inspector::Server();
    }
    // The held set changes before the event goes out, because Qt expects the state after the
    // change: a left press carries Left among the held buttons, and its release no longer does.
    if (type == QEvent::MouseButtonPress)
        gHeld |= button;
    else if (type == QEvent::MouseButtonRelease)
        gHeld &= ~button;
    // Just the widget's origin is rounded to whole pixels; the fraction in local is kept in the
    // global position too.
    QPointF global = local + QPointF(topLevel->mapToGlobal(QPoint(0, 0)));
    gTimestamp += 1000;
    qt_handleMouseEvent(handle, local, global, gHeld, button, type, Qt::NoModifier, gTimestamp);
}

void ClickAt(QWidget* topLevel, QPointF local) {
    SendMouse(topLevel, local, Qt::LeftButton, QEvent::MouseButtonPress);
    SendMouse(topLevel, local, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Looked up by id on each call, so no widget pointer has to stay valid between two turns in the
// server. Null for a null view, which lets the callers test the widget alone.
ServerView* WidgetOf(const BView* view) {
    return view != nullptr ? Inspector::FindView(view->ServerId()) : nullptr;
}

// A hidden view is refused, as a user could not hit it. The result tells of the checks made here,
// not of how the view took the click: SendMouse reports nothing back.
bool ClickWidget(ServerView* widget) {
    if (widget == nullptr || widget->Window() == nullptr || !widget->isVisible())
        return false;
    ServerWindow* window = widget->Window();
    ClickAt(window, widget->mapTo(window, widget->ClickPoint()));
    return true;
}

// Pixel (x, y) lands at index y * width + x, and the mask drops alpha: 0xff336699 becomes
// 0x336699.
Pixels ToPixels(const QImage& image) {
    // pixel() rather than a conversion: Qt converts large images on worker threads.
    Pixels pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.words.resize(static_cast<size_t>(pixels.width) * pixels.height);
    for (int32_t y = 0; y < pixels.height; y++) {
        for (int32_t x = 0; x < pixels.width; x++)
            pixels.words[static_cast<size_t>(y) * pixels.width + x] = image.pixel(x, y) & 0xffffff;
    }
    return pixels;
}

} // namespace

bool UserDriver::Click(const BControl* control) {
    return InServer([&] { return ClickWidget(WidgetOf(control)); });
}

// The first button, radio button or text control whose label is exactly equal decides the result.
// If that one is hidden, ClickWidget says false and no later view with the same label is tried. A
// null window searches all visible windows, in the order in which the inspector lists them.
bool UserDriver::ClickLabel(const std::string& label, const BWindow* window) {
    return InServer([&] {
        for (ServerWindow* shown : Inspector::Windows()) {
            if (!shown->isVisible() || (window != nullptr && shown->Id() != window->ServerId()))
                continue;
            // The mirrors are plain C++ subclasses of QWidget: no qobject_cast for them.
            for (QWidget* child : shown->findChildren<QWidget*>()) {
                auto* widget = dynamic_cast<ServerView*>(child);
                if (widget == nullptr)
                    continue;
                ViewKind kind = widget->Description().kind;
                if (kind != ViewKind::Button && kind != ViewKind::RadioButton &&
                    kind != ViewKind::TextControl)
                    continue;
                if (widget->ShownLabel() == label)
                    return ClickWidget(widget);
            }
        }
        return false;
    });
}

// The focus leaves the field, as when the user clicks elsewhere in its window. The window
// system may not have made the window active yet (activation comes later): the field then
// has no focus to lose, and is told directly.
static void LeaveField(QLineEdit* edit) {
    if (edit->hasFocus()) {
        edit->clearFocus();
        return;
    }
    QFocusEvent leaving(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &leaving);
}

bool UserDriver::Type(const BTextControl* field, const std::string& text, Commit commit) {
    return InServer([&] {
        ServerView* widget = WidgetOf(field);
        if (widget == nullptr || widget->LineEdit() == nullptr || !ClickWidget(widget))
            return false;
        QLineEdit* edit = widget->LineEdit();
        widget->window()->activateWindow();
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.empty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, QString::fromStdString(text));
        if (commit == Commit::Enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else if (commit == Commit::LeaveField)
            LeaveField(edit);
        return true;
    });
}

// Presses or releases each of the buttons at the view point, through the window's input.
static bool SendButtons(const BView* view, BPoint where, uint32_t buttons, QEvent::Type type) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        if (widget == nullptr || widget->Window() == nullptr)
            return false;
        QPointF local = widget->mapTo(widget->Window(), QPointF(where.x, where.y));
        // One event per button, so that each carries the right held set. Pressing primary and
        // secondary together sends a left press with Left held, then a right press with Left and
        // Right held; releasing them sends Right still held, then nothing held.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (QtButtons(buttons) & button)
                SendMouse(widget->Window(), local, button, type);
        return true;
    });
}

bool UserDriver::PressMouse(const BView* view, BPoint where, uint32_t buttons) {
    return SendButtons(view, where, buttons, QEvent::MouseButtonPress);
}

// The event names no button of its own but carries those still held, so a move between PressMouse
// and ReleaseMouse reaches the view as a drag, and any other move as plain hovering.
bool UserDriver::MoveMouse(const BView* view, BPoint where) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        if (widget == nullptr || widget->Window() == nullptr)
            return false;
        QPointF local = widget->mapTo(widget->Window(), QPointF(where.x, where.y));
        SendMouse(widget->Window(), local, Qt::NoButton, QEvent::MouseMove);
        return true;
    });
}

bool UserDriver::ReleaseMouse(const BView* view, BPoint where, uint32_t buttons) {
    return SendButtons(view, where, buttons, QEvent::MouseButtonRelease);
}

// True says that the request was made, not that the window has gone; a test that needs it gone has
// to wait for that.
bool UserDriver::CloseWindow(const BWindow* window) {
    return InServer([&] {
        ServerWindow* shown = window ? Inspector::FindWindow(window->ServerId()) : nullptr;
        if (shown == nullptr || shown->windowHandle() == nullptr)
            return false;
        // The window system's close request: Qt turns it into a close event for the widget.
        shown->windowHandle()->close();
        return true;
    });
}

namespace {

// Takes open and save panels alike; ShowingSavePanel is the stricter search. With several visible,
// the first one listed wins.
QFileDialog* ShowingPanel() {
    for (QFileDialog* dialog : Inspector::FilePanels())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Found by its role, so the wording or language of the button does not matter.
QAbstractButton* AcceptButton(QFileDialog* dialog) {
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                return button;
    return nullptr;
}

} // namespace

bool UserDriver::ConfirmFiles(const std::vector<std::string>& paths) {
    QPointer<QFileDialog> panel;
    bool typed = InServer([&] {
        QFileDialog* dialog = ShowingPanel();
        if (dialog == nullptr)
            return false;
        auto* edit = FileNameEdit(dialog);
        if (edit == nullptr)
            return false;
        QString names;
        for (const std::string& path : paths)
            names += QStringLiteral("\"%1\" ").arg(QString::fromStdString(path));
        // The names are given in the name field, in this order. A selection in the folder view
        // would win over them (and come in the view's order): clear it, and set the text
        // without the dialog's completion, which selects matching names (and whose popup would
        // take the Enter key on a real display).
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel() != nullptr)
                view->selectionModel()->clearSelection();
        edit->setFocus(Qt::MouseFocusReason);
        {
            QSignalBlocker quiet(edit);
            edit->setText(names.trimmed());
        }
        panel = dialog;
        return true;
    });
    if (!typed)
        return false;
    // Enter does nothing while the Open button is disabled, as it is until the dialog has
    // looked at the names (and read the folder they are in). The dialog looks again whenever
    // its name field changes; that signal was kept quiet above, so ask it here.
    bool ready = WaitFor([&] {
        return InServer([&] {
            if (!panel || !panel->isVisible())
                return false;
            UpdateOkButton(panel.data());
            QAbstractButton* accept = AcceptButton(panel.data());
            return accept != nullptr && accept->isEnabled();
        });
    });
    if (!ready)
        return false;
    return InServer([&] {
        if (!panel || !panel->isVisible())
            return false;
        auto* edit = FileNameEdit(panel.data());
        if (edit == nullptr)
            return false;
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    });
}

bool UserDriver::TypeInFilePanel(const std::string& text) {
    return InServer([&] {
        QFileDialog* dialog = ShowingPanel();
        auto* edit = FileNameEdit(dialog);
        if (edit == nullptr)
            return false;
        dialog->activateWindow();
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromStdString(text));
        return true;
    });
}

// Each ramp sets one byte of the colour: ramp 0 bits 24 to 31, ramp 1 bits 16 to 23, ramp 2 bits 8
// to 15; the lowest byte is ignored. Ramps already at their level are skipped: from 0x20406000 to
// 0x20806000, just ramp 1 is clicked, at level 128. When the colour is already the wanted one,
// ramp 0 is still clicked, so that a pick takes place at all.
bool UserDriver::PickColor(const BColorControl* control, int32_t value) {
    return InServer([&] {
        ServerView* widget = WidgetOf(control);
        if (widget == nullptr || widget->Window() == nullptr)
            return false;
        uint32_t target = static_cast<uint32_t>(value);
        uint32_t shown = static_cast<uint32_t>(widget->ShownValue());
        int32_t height = widget->height();
        bool picked = false;
        for (int32_t ramp = 0; ramp < 3; ramp++) {
            uint32_t shift = 24 - 8 * ramp;
            uint32_t level = target >> shift & 0xff;
            if (picked && (shown >> shift & 0xff) == level)
                continue;
            // Skips an equal ramp while a later one is sure to differ. Ramp 2 needs no such test:
            // if it is reached with nothing picked, the difference must be in it.
            if (!picked && ramp < 2 && (shown >> shift & 0xff) == level &&
                ((shown ^ target) & 0xffffff00) != 0)
                continue;
            // Inside the level's column, and inside it still once Qt rounds it for the widget.
            double x = (level + 0.25) * widget->width() / 256.0;
            // The height is taken as four equal bands, of which the ramps are the upper three: at
            // height 40 the clicks land at 5, 15 and 25. Across, level 128 in a width of 256 gives
            // 128.25, which rounds to 128, where the middle of the column, 128.5, would round up
            // to 129.
            double y = (ramp + 0.5) * height / 4.0;
            ClickAt(widget->Window(), widget->mapTo(widget->Window(), QPointF(x, y)));
            picked = true;
        }
        return true;
    });
}

// The button is an index into the showing alert's buttons. With an empty list the range check
// refuses every index, so the call is false rather than an error.
bool UserDriver::AnswerAlert(int32_t button) {
    return InServer([&] {
        std::vector<QAbstractButton*> buttons = Inspector::ShowingAlertButtons();
        if (button < 0 || button >= static_cast<int32_t>(buttons.size()))
            return false;
        QAbstractButton* pressed = buttons[button];
        QWidget* box = pressed->window();
        ClickAt(box, pressed->mapTo(box, QPointF(pressed->rect().center())));
        return true;
    });
}

namespace {

// Command becomes Qt's Alt and Option becomes Meta, while Shift and Control keep their names. Bits
// other than these four are dropped.
Qt::KeyboardModifiers QtModifiers(uint32_t mask) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (mask & B_SHIFT_KEY)
        modifiers |= Qt::ShiftModifier;
    if (mask & B_CONTROL_KEY)
        modifiers |= Qt::ControlModifier;
    if (mask & B_COMMAND_KEY)
        modifiers |= Qt::AltModifier;
    if (mask & B_OPTION_KEY)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// The Qt key and the text it types; Key_unknown for a name no key has.
std::pair<Qt::Key, QString> KeyOf(const std::string& key, Qt::KeyboardModifiers modifiers) {
    static const std::pair<const char*, Qt::Key> kNamed[] = {
        {"Space", Qt::Key_Space},  {"Delete", Qt::Key_Delete}, {"Backspace", Qt::Key_Backspace},
        {"Enter", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
        {"Left", Qt::Key_Left},    {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},    {"Home", Qt::Key_Home},
    };
    for (const auto& [name, code] : kNamed)
        if (key == name)
            return {code, code == Qt::Key_Space ? QStringLiteral(" ") : QString()};
    if (key.size() != 1)
        return {Qt::Key_unknown, QString()};
    const char c = key[0];
    QString text = QString(QChar::fromLatin1(c));
    if (modifiers & Qt::ShiftModifier)
        text = text.toUpper();
    if (c >= 'a' && c <= 'z')
        return {static_cast<Qt::Key>(Qt::Key_A + (c - 'a')), text};
    if (c >= 'A' && c <= 'Z')
        return {static_cast<Qt::Key>(Qt::Key_A + (c - 'A')), text};
    return {static_cast<Qt::Key>(QChar::fromLatin1(c).unicode()), text};
}

// The label of a menu action without the shortcut column.
QString ActionLabel(const QAction* action) {
    // "Open\tAlt+O" gives "Open"; a text without a tab is returned whole.
    return action->text().section(QLatin1Char('\t'), 0, 0);
}

std::vector<MenuEntry> EntriesOf(const QMenu* menu) {
    std::vector<MenuEntry> entries;
    for (QAction* action : menu->actions()) {
        MenuEntry entry;
        entry.separator = action->isSeparator();
        entry.label = ActionLabel(action).toStdString();
        entry.shortcut = action->text().section(QLatin1Char('\t'), 1).toStdString();
        entry.marked = action->isChecked();
        entry.enabled = action->isEnabled();
        // Qt makes a tool tip of the text when none was set.
        if (const QAction plain(action->text()); action->toolTip() != plain.toolTip())
            entry.toolTip = action->toolTip().toStdString();
        if (action->menu() != nullptr) {
            entry.opensSubmenu = true;
            entry.submenu = EntriesOf(action->menu());
        }
        entries.push_back(entry);
    }
    return entries;
}

// Relies on the inspector listing the menus in the order in which they opened.
QMenu* NewestMenu() {
    std::vector<QMenu*> menus = Inspector::Menus();
    return menus.empty() ? nullptr : menus.back();
}

QFileDialog* ShowingSavePanel() {
    for (QFileDialog* dialog : Inspector::FilePanels())
        if (dialog->isVisible() && dialog->acceptMode() == QFileDialog::AcceptSave)
            return dialog;
    return nullptr;
}

} // namespace

bool UserDriver::PressKey(const BWindow* window, const std::string& key, uint32_t modifiers,
                          int32_t repeats) {
    return InServer([&] {
        ServerWindow* shown = window ? Inspector::FindWindow(window->ServerId()) : nullptr;
        if (shown == nullptr || shown->windowHandle() == nullptr)
            return false;
        const Qt::KeyboardModifiers qtModifiers = QtModifiers(modifiers);
        const auto [code, text] = KeyOf(key, qtModifiers);
        if (code == Qt::Key_unknown)
            return false;
        QWindow* handle = shown->windowHandle();
        QTest::sendKeyEvent(QTest::Press, handle, code, text, qtModifiers);
        for (int32_t i = 0; i < repeats; ++i) {
            QTest::simulateEvent(handle, false, code, qtModifiers, text, true);
            QTest::simulateEvent(handle, true, code, qtModifiers, text, true);
        }
        QTest::sendKeyEvent(QTest::Release, handle, code, text, qtModifiers);
        return true;
    });
}

std::vector<MenuEntry> UserDriver::ShownMenu() {
    return InServer([&] {
        QMenu* menu = NewestMenu();
        return menu ? EntriesOf(menu) : std::vector<MenuEntry>();
    });
}

// Follows the labels down from the newest menu: {"Sort", "By name"} clicks Sort, waits until its
// submenu is visible, then clicks By name in that. It stops with false at the first label that is
// missing or disabled, and leaves open whatever menus are open by then. An empty list clicks
// nothing and is true.
bool UserDriver::ChooseMenuItem(const std::vector<std::string>& labels) {
    QPointer<QMenu> menu = InServer([] { return QPointer<QMenu>(NewestMenu()); });
    for (size_t i = 0; i < labels.size(); ++i) {
        QPointer<QMenu> submenu;
        bool clicked = InServer([&] {
            if (!menu || !menu->isVisible())
                return false;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || ActionLabel(action).toStdString() != labels[i])
                    continue;
                if (!action->isEnabled())
                    return false;
                QPointF where = QRectF(menu->actionGeometry(action)).center();
                // The pointer arrives before it presses, as a real one would, so the menu can make
                // the item its current one first.
                SendMouse(menu, where, Qt::NoButton, QEvent::MouseMove);
                SendMouse(menu, where, Qt::LeftButton, QEvent::MouseButtonPress);
                SendMouse(menu, where, Qt::LeftButton, QEvent::MouseButtonRelease);
                submenu = action->menu();
                return true;
            }
            return false;
        });
        if (!clicked)
            return false;
        if (i + 1 < labels.size()) {
            // Waits outside the server turn, since the submenu may open with a delay that needs
            // the event loop. The last label skips this: nothing is clicked after it.
            if (!WaitFor([&] { return InServer([&] { return submenu && submenu->isVisible(); }); }))
                return false;
            menu = submenu;
        }
    }
    return true;
}

// Escape goes to the popup on top of Qt's stack, so with a submenu open it is the submenu that
// receives it. Popups other than menus are reached in the same way.
bool UserDriver::CloseMenu() {
    return InServer([&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr || popup->windowHandle() == nullptr)
            return false;
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        return true;
    });
}

bool UserDriver::ConfirmSave(const std::string& path) {
    const QString name = QString::fromStdString(path);
    QPointer<QFileDialog> panel =
        InServer([] { return QPointer<QFileDialog>(ShowingSavePanel()); });
    if (!panel)
        return false;
    // Set rather than typed, so that the folder view's completion cannot change it; the dialog
    // still hears of the change and weighs the name. Set again while the dialog, reading its
    // folder, puts its own selection back; the completion's list goes so that it does not take
    // the Enter key.
    bool ready = WaitFor([&] {
        return InServer([&] {
            auto* edit = FileNameEdit(panel.data());
            if (edit == nullptr || !panel->isVisible())
                return false;
            if (edit->text() != name) {
                edit->setFocus(Qt::MouseFocusReason);
                edit->setText(name);
            }
            for (QCompleter* completer : panel->findChildren<QCompleter*>())
                if (completer->popup() != nullptr)
                    completer->popup()->hide();
            UpdateOkButton(panel.data());
            QAbstractButton* accept = AcceptButton(panel.data());
            return accept != nullptr && accept->isEnabled() && edit->text() == name;
        });
    });
    if (!ready)
        return false;
    return InServer([&] {
        if (!panel || !panel->isVisible())
            return false;
        auto* edit = FileNameEdit(panel.data());
        if (edit == nullptr)
            return false;
        // Queued: the panel may ask a question in a loop of its own, which must not run inside
        // this call.
        QPointer<QLineEdit> target = edit;
        QTimer::singleShot(0, edit, [target] {
            if (target)
                QTest::keyClick(target.data(), Qt::Key_Return);
        });
        return true;
    });
}

std::string UserDriver::SavePanelName() {
    return InServer([&] {
        QFileDialog* dialog = ShowingSavePanel();
        auto* edit = FileNameEdit(dialog);
        return edit ? edit->text().toStdString() : std::string();
    });
}

// Handles the message boxes that are not the application's own alerts; those are left to
// AnswerAlert. The ampersands that mark a keyboard mnemonic are taken out before comparing, so
// "Yes" finds a button whose text is "&Yes".
bool UserDriver::AnswerQuestion(const std::string& button) {
    return InServer([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == Inspector::ShowingAlert())
            return false;
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text().remove(QLatin1Char('&')).toStdString() != button)
                continue;
            ClickAt(box, candidate->mapTo(box, QPointF(candidate->rect().center())));
            return true;
        }
        return false;
    });
}

bool UserDriver::QuestionShowing() {
    return InServer([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr && box != Inspector::ShowingAlert();
    });
}

std::string UserDriver::Label(const BView* view) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        return widget ? widget->ShownLabel() : std::string();
    });
}

std::vector<std::pair<std::string, int32_t>> UserDriver::ChartLines(const BView* chart) {
    return InServer([&] {
        ServerView* widget = WidgetOf(chart);
        return widget ? widget->ShownSeries() : std::vector<std::pair<std::string, int32_t>>();
    });
}

std::string UserDriver::Text(const BTextControl* field) {
    return InServer([&] {
        ServerView* widget = WidgetOf(field);
        return widget ? widget->ShownText() : std::string();
    });
}

// -1 stands for a view without a line edit; 0 is a real position, before the first character.
int32_t UserDriver::CursorPosition(const BTextControl* field) {
    return InServer([&] {
        ServerView* widget = WidgetOf(field);
        if (widget == nullptr || widget->LineEdit() == nullptr)
            return -1;
        return static_cast<int32_t>(widget->LineEdit()->cursorPosition());
    });
}

// -1 is also the answer for a control that has no widget, so it does not by itself prove a value
// of -1.
int32_t UserDriver::ShownValue(const BControl* control) {
    return InServer([&] {
        ServerView* widget = WidgetOf(control);
        return widget ? widget->ShownValue() : -1;
    });
}

// The right and bottom edges belong to the frame, hence the -1: a widget 100 wide at x = 10 spans
// 10 to 109.
BRect UserDriver::FrameInWindow(const BView* view) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        if (widget == nullptr || widget->Window() == nullptr)
            return BRect();
        QPoint origin = widget->mapTo(widget->Window(), QPoint(0, 0));
        return BRect(origin.x(), origin.y(), origin.x() + widget->width() - 1,
                     origin.y() + widget->height() - 1);
    });
}

bool UserDriver::LabelShowsWhole(const BView* view) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        return widget != nullptr && widget->LabelShowsWhole();
    });
}

bool UserDriver::TextShowsWhole(const BTextControl* field) {
    return InServer([&] {
        ServerView* widget = WidgetOf(field);
        return widget != nullptr && widget->TextShowsWhole();
    });
}

// Visible windows come before hidden ones; within each group the inspector's order is kept.
std::vector<WindowInfo> UserDriver::Windows() {
    return InServer([&] {
        std::vector<WindowInfo> visible;
        std::vector<WindowInfo> hidden;
        for (ServerWindow* window : Inspector::Windows()) {
            WindowInfo info;
            info.title = window->Description().title;
            info.frame = window->Frame();
            info.visible = window->isVisible();
            info.direct = window->IsDirect();
            info.fullScreen = window->IsFullScreen();
            // Equal minimum and maximum sizes mean a fixed window; a difference in one direction
            // is enough to count as resizable.
            info.resizable = window->minimumSize() != window->maximumSize();
            info.maximizable = window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
            // The server's window id doubles as the looper token, which is what lets WindowFor
            // find the BWindow again.
            info.looperToken = static_cast<int32_t>(window->Id());
            // The transient parent is a QWindow, so the window that owns it is searched for to get
            // its id. Without a match, staysAbove keeps its default.
            if (QWindow* handle = window->windowHandle(); handle && handle->transientParent())
                for (ServerWindow* other : Inspector::Windows())
                    if (other->windowHandle() == handle->transientParent())
                        info.staysAbove = static_cast<int32_t>(other->Id());
            (info.visible ? visible : hidden).push_back(info);
        }
        visible.insert(visible.end(), hidden.begin(), hidden.end());
        return visible;
    });
}

// Null unless the token leads to a looper that is a BWindow. The pointer is used after WithLooper
// has returned, so the caller must know that the window still exists.
BWindow* UserDriver::WindowFor(const WindowInfo& info) {
    BWindow* window = nullptr;
    looper_registry::WithLooper(info.looperToken,
                                [&](BLooper* looper) { window = dynamic_cast<BWindow*>(looper); });
    return window;
}

Pixels UserDriver::WindowPixels(const BWindow* window) {
    return InServer([&] {
        ServerWindow* shown = window ? Inspector::FindWindow(window->ServerId()) : nullptr;
        if (shown == nullptr)
            return Pixels();
        // A direct window shows its presented buffer as it is. Read here word by word, so
        // that a thread sanitizer sees this read against the program's painting.
        const QImage& presented = shown->PresentedBuffer();
        // A direct window that has presented nothing yet has a null buffer and is grabbed like any
        // other.
        if (shown->IsDirect() && !presented.isNull()) {
            Pixels pixels;
            pixels.width = presented.width();
            pixels.height = presented.height();
            pixels.words.resize(static_cast<size_t>(pixels.width) * pixels.height);
            for (int32_t y = 0; y < pixels.height; y++) {
                // Each pixel is read as one 32-bit word, so the buffer must have a 32-bit format.
                // Asking for every line separately allows for padding at the line ends.
                auto* line = reinterpret_cast<const uint32_t*>(presented.constScanLine(y));
                for (int32_t x = 0; x < pixels.width; x++)
                    pixels.words[static_cast<size_t>(y) * pixels.width + x] = line[x] & 0xffffff;
            }
            return pixels;
        }
        return ToPixels(shown->grab().toImage());
    });
}

// Renders through the widget's own painting even for a direct window, so comparing it with
// WindowPixels shows whether the painting matches the presented buffer.
Pixels UserDriver::PaintedPixels(const BWindow* window) {
    return InServer([&] {
        ServerWindow* shown = window ? Inspector::FindWindow(window->ServerId()) : nullptr;
        return shown ? ToPixels(shown->grab().toImage()) : Pixels();
    });
}

// A grab renders the widget with its children, so other windows lying over it do not show in the
// result.
Pixels UserDriver::ViewPixels(const BView* view) {
    return InServer([&] {
        ServerView* widget = WidgetOf(view);
        return widget ? ToPixels(widget->grab().toImage()) : Pixels();
    });
}

bool UserDriver::FilePanelShowing() {
    return InServer([&] {
        for (QFileDialog* dialog : Inspector::FilePanels())
            if (dialog->isVisible())
                return true;
        return false;
    });
}

std::vector<AlertRecord> UserDriver::Alerts() {
    return InServer([&] {
        std::vector<AlertRecord> records;
        for (const ServerAlertRecord& alert : Inspector::Alerts())
            records.push_back(AlertRecord{alert.title, alert.text, alert.buttons});
        return records;
    });
}

bool UserDriver::PopupShowing() {
    return InServer([&] { return QApplication::activePopupWidget() != nullptr; });
}

bool UserDriver::AlertShowing() {
    return InServer([&] { return Inspector::ShowingAlert() != nullptr; });
}

bool UserDriver::AlertShowsWhole() {
    return InServer([&] {
        QMessageBox* box = Inspector::ShowingAlert();
        auto* label = box ? box->findChild<QLabel*>("qt_msgbox_label") : nullptr;
        if (label == nullptr)
            return false;
        // The widest word wider than the label is cut at its edge, and so are lines past its
        // height.
        const bool fits = label->minimumSizeHint().width() <= label->width() &&
                          label->heightForWidth(label->width()) <= label->height();
        const QScreen* screen = box->screen();
        return fits && (screen == nullptr || box->width() <= screen->geometry().width());
    });
}

// The condition runs on the calling thread, not in the server, so one that looks at widgets has to
// go through InServer itself.
bool UserDriver::WaitFor(const std::function<bool()>& condition, bigtime_t deadline) {
    return WaitUntil(condition, deadline);
}

// The application's loop takes the calling thread and the scenario a second one, since the
// scenario waits for answers that the loop must produce. After the scenario the application is
// asked to quit like any other. The result is false when it did not do so within quitDeadline,
// which counts from that request and not from the start.
bool RunScenario(BApplication& app, const std::function<void(UserDriver&)>& scenario,
                 bigtime_t quitDeadline) {
    std::atomic<bool> runReturned{false};
    std::atomic<bool> quitInTime{true};
    std::thread driver([&] {
        UserDriver user;
        // Starts once the loop runs: the first answer of the server comes from inside Run.
        InServer([] {});
        scenario(user);
        BMessenger(&app).SendMessage(B_QUIT_REQUESTED);
        // An application that stays would block Run, and with it the whole test process, so after
        // the failure is recorded its loop is ended by Quit.
        if (!user.WaitFor([&] { return runReturned.load(); }, quitDeadline)) {
            quitInTime.store(false);
            ADD_FAILURE() << "the application did not quit: windows still open";
            app.Quit();
        }
    });
    app.Run();
    // Must come before the join: the driver waits for this flag, and joining first would hold both
    // threads until the deadline and then report a failure. The join in turn keeps the locals that
    // the driver refers to alive until it is done.
    runReturned.store(true);
    driver.join();
    return quitInTime.load();
}

// The setting is made twice, once on the calling thread and once in a server turn, which reaches a
// server already running.
void SetAutoAnswerAlerts(bool automatic) {
    ServerInspector::SetAutoAnswerAlerts(automatic); // for servers made later
    InServer([&] { Inspector::SetAutoAnswerAlerts(automatic); });
}

void ClearAlerts() {
    InServer([] { Inspector::ClearAlerts(); });
}

void SetSupportsWindowMode(bool supported) {
    set_supports_window_mode(supported);
}

// Linux lists one folder per thread here, the calling thread included. The number holds for the
// moment only, and an error ends the count with what was found so far, 0 if the folder cannot be
// opened.
int32_t CountProcessThreads() {
    std::error_code error;
    int32_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        count++;
    return count;
}

int32_t CountLooperThreads() {
    return count_looper_threads();
}

} // namespace ondara_testing
