#pragma once

#include <QString>

#include <functional>

class QObject;

// Keeps the proxy password out of the settings file: the password lives in
// the platform's credential store, and the settings hold only a reference to
// it. Values written by older versions (the password as plain text) are
// still read; the next write replaces them.
//
// When no credential store can be reached, the password is kept in memory
// for the rest of the run and the settings hold nothing, so it is not
// remembered, and never written as text.
class cProxyPassword
{
public:
    // What the settings hold while the password is in the credential store.
    static const QString kReference;

    // The password for a value read from the settings.
    static QString fromStored(const QString &stored);
    // Puts the password away and returns what the settings should hold;
    // `previous` is what they hold now. `remembered` (if given) tells whether
    // the password outlives this run.
    static QString toStored(const QString &password, const QString &previous, bool *remembered = nullptr);

    // Asks, without waiting, whether a credential store can be reached, and
    // calls `answer` with the result unless `context` is gone by then.
    static void checkStore(QObject *context, std::function<void(bool available)> answer);
};
