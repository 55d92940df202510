#include "testhelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace testhelpers {

QTimer *onNextModal(std::function<bool(QWidget *)> handler)
{
    // Checks from the event loop until the dialog's own loop is running; the
    // timer belongs to the application so it outlives the caller's scope.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !handler(modal))
            return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return timer;
}

QTimer *answerNextMessageBox(QMessageBox::StandardButton button, QString *text, QString *title)
{
    return onNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
        return true;
    });
}

QTimer *answerNextFileDialog(const QString &path, QString *caption)
{
    return onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        if (caption)
            *caption = dialog->windowTitle();
        if (path.isEmpty()) {
            dialog->reject();
            return true;
        }
        // The test has decided to replace an existing file already.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        dialog->accept();
        return true;
    });
}

QString fixture(const QString &name)
{
    return QStringLiteral(STCR_FIXTURES "/") + name;
}

} // namespace testhelpers
