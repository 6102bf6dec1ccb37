#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

namespace velmora::test {

// Answers the modal dialogs that open while it lives. A modal exec() does not
// return until its dialog closes, so a test cannot answer it in line: a timer
// polls QApplication::activeModalWidget() and hands the dialog to the handler
// of its type, which must close it. Without a handler of their own, message
// boxes are recorded in `boxes` and answered with Ok; other dialogs are left
// alone.
class ModalDialogs
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
    };
    QList<Box> boxes;

    ModalDialogs()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    ModalDialogs(const ModalDialogs&) = delete;
    ModalDialogs& operator=(const ModalDialogs&) = delete;

    // The first handler whose type the dialog has takes it.
    template <class Dialog>
    ModalDialogs& on(std::function<void(Dialog*)> handle)
    {
        m_handlers.append([handle](QWidget* w) {
            auto* dialog = qobject_cast<Dialog*>(w);
            if (dialog)
                handle(dialog);
            return dialog != nullptr;
        });
        return *this;
    }

    // Since this object was made.
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void answer()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        for (const auto& handle : m_handlers)
            if (handle(w))
                return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->done(QMessageBox::Ok);
        }
    }

    QList<std::function<bool(QWidget*)>> m_handlers;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace velmora::test
