#pragma once

#include <QLineEdit>
#include <QString>

// Shows `text` in `edit` as the editor pages show a record's field. An
// unchanged text is not set again, which would move the cursor to the end
// under the hands of a user typing in the field; a field that the user is not
// in shows a new text from its start, where a long name is read from.
inline void showFieldText(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text)
        return;
    edit->setText(text);
    if (!edit->hasFocus())
        edit->setCursorPosition(0);
}
