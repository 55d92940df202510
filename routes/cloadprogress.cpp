#include "cloadprogress.h"

#include "cfileload.h"
#include "cfilesave.h"
#include "windowtitle.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

class cJobThread : public QThread
{
public:
    explicit cJobThread(const std::function<void()> &work)
        : m_work(work)
    {
    }

protected:
    void run() override { m_work(); }

private:
    const std::function<void()> &m_work;
};

// Swallows the user's input to every widget but the busy indicator while it lives.
class cInputGuard : public QObject
{
public:
    cInputGuard() { qApp->installEventFilter(this); }
    ~cInputGuard() override { qApp->removeEventFilter(this); }

    void allow(QWidget *widget) { m_allowed = widget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        return !allowed(watched);
    }

private:
    bool allowed(QObject *watched) const
    {
        if (!m_allowed)
            return false;
        // The user's input reaches a window before its widgets.
        if (watched->isWindowType())
            return watched == m_allowed->window()->windowHandle();
        // Shortcuts go to their QShortcut or QAction, which belong to a widget.
        QObject *owner = watched;
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        auto *widget = static_cast<QWidget *>(owner);
        return widget && (widget == m_allowed || m_allowed->isAncestorOf(widget));
    }

    QPointer<QWidget> m_allowed;
};

// Runs `loop` until the thread has finished.
void runUntilFinished(QThread &thread, QEventLoop &loop)
{
    // Connected before the check, so that a finish in between still ends the loop.
    const QMetaObject::Connection connection = QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (!thread.isFinished())
        loop.exec();
    QObject::disconnect(connection);
}

} // namespace

void cLoadProgress::run(cFileLoad &load, QWidget *window)
{
    runJob([&load]() { load.run(); }, [&load]() { load.cancel(); }, tr("Reading file"),
        tr("Reading %1...").arg(QDir::toNativeSeparators(load.path())), window);
}

void cLoadProgress::run(cFileSave &save, QWidget *window)
{
    runJob([&save]() { save.run(); }, [&save]() { save.cancel(); }, tr("Saving file"),
        tr("Saving %1...").arg(QDir::toNativeSeparators(save.path())), window);
}

void cLoadProgress::runJob(const std::function<void()> &work, const std::function<void()> &cancel, const QString &title,
    const QString &label, QWidget *window)
{
    cInputGuard guard;
    cJobThread thread(work);
    thread.start();

    // Short work ends here, without an indicator.
    QEventLoop first;
    QTimer::singleShot(kShowAfterMs, &first, &QEventLoop::quit);
    runUntilFinished(thread, first);

    if (!thread.isFinished()) {
        QProgressDialog busy(label, tr("Cancel"), 0, 0, window);
        busy.setWindowTitle(title);
        windowtitle::keepWhole(&busy);
        busy.setWindowModality(Qt::WindowModal);
        busy.setMinimumDuration(0);
        // Cancel, Escape and closing the window all stop the work.
        QObject::connect(&busy, &QProgressDialog::canceled, &busy, cancel);
        QObject::connect(&busy, &QDialog::rejected, &busy, cancel);
        guard.allow(&busy);
        busy.show();
        QEventLoop rest;
        runUntilFinished(thread, rest);
    }
    // The loops also end when the application quits; the work is then of no use.
    if (!thread.isFinished())
        cancel();
    thread.wait();
}
