#include "dialog_parts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStatusTipEvent>
#include <QPushButton>
#include <QWidget>

namespace omx::ui {

void without_frame_controls(QWidget &panel)
{
    // Qt hides a visible window when its flags change, so call this before the panel is shown.
    panel.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

QPushButton *ButtonRow::add(const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

ButtonRow button_row(QWidget *parent)
{
    // Created without a parent: the caller has to put it into the dialog's layout, which then owns
    // it.
    auto *layout = new QHBoxLayout;
    layout->addStretch();
    return ButtonRow{layout, parent};
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && on_click && isEnabled() && !is_display_only(this))
        on_click();
    QLabel::mousePressEvent(event);
}

void set_display_only(QWidget *control, bool display_only)
{
    control->setProperty("display_only", display_only);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        spin->setReadOnly(display_only);
        spin->setButtonSymbols(display_only ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setReadOnly(display_only);
    } else {
        // Other controls get no read-only mode here, so mouse and focus are taken away instead.
        // Switching back sets StrongFocus, whatever policy the control had before.
        control->setAttribute(Qt::WA_TransparentForMouseEvents, display_only);
        control->setFocusPolicy(display_only ? Qt::NoFocus : Qt::StrongFocus);
    }
}

bool is_display_only(const QWidget *control)
{
    return control->property("display_only").toBool();
}

namespace {

// The lock of a control: what it showed before, and the filter that keeps
// clicks and keys from it and says why instead.
class InputLock : public QObject {
public:
    InputLock(QWidget *control, const QString &why)
        : QObject(control), control_(control), why_(why), tip_(control->toolTip()), status_tip_(control->statusTip()),
          had_palette_(control->testAttribute(Qt::WA_SetPalette)), palette_(control->palette())
    {
        setObjectName(QStringLiteral("input_lock"));
        control->setToolTip(tip_.isEmpty() ? why : why + QStringLiteral("\n\n") + tip_);
        control->setStatusTip(why);
        QPalette dim = palette_;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base,
                                                   QPalette::Button, QPalette::Window})
                dim.setColor(group, role, palette_.color(QPalette::Disabled, role));
        control->setPalette(dim);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
            spin->setReadOnly(true);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setReadOnly(true);
        control->installEventFilter(this);
        for (QWidget *inner : control->findChildren<QWidget *>())
            inner->installEventFilter(this);
    }
    ~InputLock() override
    {
        control_->setToolTip(tip_);
        control_->setStatusTip(status_tip_);
        control_->setPalette(had_palette_ ? palette_ : QPalette());
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(control_))
            spin->setReadOnly(false);
        else if (auto *edit = qobject_cast<QLineEdit *>(control_))
            edit->setReadOnly(false);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                return false; // the focus moves on
            if (event->type() == QEvent::KeyPress)
                say_why();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            say_why();
            return true;
        case QEvent::MouseButtonRelease:
            return true;
        default:
            return false;
        }
    }

private:
    void say_why()
    {
        QStatusTipEvent tip(why_);
        QCoreApplication::sendEvent(control_, &tip);
    }
    QWidget *control_;
    QString why_, tip_, status_tip_;
    bool had_palette_;
    QPalette palette_;
};

class WheelPasser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        if (auto *w = qobject_cast<QWidget *>(watched))
            if (QWidget *parent = w->parentWidget())
                QCoreApplication::sendEvent(parent, event);
        // The event stops here even without a parent to pass it to, so the wheel cannot change the
        // value.
        return true;
    }
};

} // namespace

void set_locked(QWidget *control, bool locked, const QString &why)
{
    auto *lock = control->findChild<InputLock *>(QStringLiteral("input_lock"), Qt::FindDirectChildrenOnly);
    if (locked && !lock)
        new InputLock(control, why);
    else if (!locked && lock)
        delete lock;
    control->setProperty("display_only", locked);
}

bool is_locked(const QWidget *control)
{
    return control->findChild<InputLock *>(QStringLiteral("input_lock"), Qt::FindDirectChildrenOnly) != nullptr;
}

void wheel_scrolls_past_selectors(QWidget *root)
{
    // Owned by root. Only selectors that exist now are covered, so call this after the controls
    // are built.
    auto *passer = new WheelPasser(root);
    for (QWidget *w : root->findChildren<QWidget *>())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            w->installEventFilter(passer);
}

} // namespace omx::ui
