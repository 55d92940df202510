#include "testhelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace testhelpers {

QTimer *onNextModal(std::function<void(QWidget *)> handler)
{
    // Checks from the event loop until the dialog's own loop is running; the
    // timer belongs to the application so it outlives the caller's scope.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        handler(modal);
    });
    timer->start();
    return timer;
}

QTimer *answerNextMessageBox(QMessageBox::StandardButton button, QString *text, QString *title)
{
    return onNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

QString fixture(const QString &name)
{
    return QStringLiteral(STCR_FIXTURES "/") + name;
}

} // namespace testhelpers
