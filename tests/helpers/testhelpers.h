#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace testhelpers {

// Runs `handler` on the next modal widget that opens, from the event loop,
// so that a test can answer a dialog that the code under test shows with exec().
// Deleting the returned timer cancels the wait.
QTimer *onNextModal(std::function<void(QWidget *)> handler);

// Answers the next message box with `button`; its text is stored in `*text`
// and its title in `*title` when given.
QTimer *answerNextMessageBox(QMessageBox::StandardButton button, QString *text = nullptr, QString *title = nullptr);

// Path of a file in tests/fixtures.
QString fixture(const QString &name);

} // namespace testhelpers
