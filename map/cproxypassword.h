#pragma once

#include <QString>

#include <functional>

class QObject;

// Keeps the proxy password out of the settings file: the password lives in
// the platform's credential store, and the settings hold only a reference to
// it. Values written by older versions (the password as plain text) are
// still read, and moved into the store when they are first used: once the
// store has taken the password, the settings hold the reference instead.
//
// When no credential store can take the password, it is kept in memory for
// the rest of the run and the settings hold nothing, so it is not
// remembered, and never written as text.
//
// A store may be locked, and unlocking it asks the user, so the store is
// asked only when the password is needed; once read or written, the password
// is known for the rest of the run.
class cProxyPassword
{
public:
    // What the settings hold while the password is in the credential store.
    static const QString kReference;

    // The password for a value read from the settings, as far as it is known
    // without asking the credential store; `inStore` (if given) tells whether
    // the store holds a password not read yet.
    static QString known(const QString &stored, bool *inStore = nullptr);
    // The password for a value read from the settings, from the store if need
    // be, waiting for its answer. `unread` (if given) tells whether the store
    // holds a password that it would not give.
    static QString fromStored(const QString &stored, bool *unread = nullptr);
    // Reads the password from the store without waiting, and calls `answer`
    // with the outcome unless `context` is gone by then.
    static void fetch(QObject *context, std::function<void(bool read, const QString &password)> answer);
    // Puts the password away and returns what the settings should hold;
    // `previous` is what they hold now. `remembered` (if given) tells whether
    // the password outlives this run, and `error` (if given) why not.
    static QString toStored(
        const QString &password, const QString &previous, bool *remembered = nullptr, QString *error = nullptr);

    // Puts `plain`, a password the settings hold as text under `key` of the
    // group `group`, into the store without waiting, and then replaces the
    // text by the reference, unless the settings have changed meanwhile.
    // Asked again for the same text while that runs, it does nothing.
    static void moveIntoStore(const QString &plain, const QString &group, const QString &key);

    // Asks, without waiting, whether a credential store can be reached, and
    // calls `answer` with the result unless `context` is gone by then.
    static void checkStore(QObject *context, std::function<void(bool available)> answer);
};
