#pragma once

#include <QDebug>
#include <QLoggingCategory>

// qDebug() for messages that are not shown everywhere: where the log leaves
// out debug messages (the command-line tool without --verbose), the message
// is not even composed. The form of Qt's own qCDebug().
#define stcrDebug()                                                                                                    \
    for (bool stcr_debug_enabled = QLoggingCategory::defaultCategory()->isDebugEnabled(); stcr_debug_enabled;         \
         stcr_debug_enabled = false)                                                                                   \
    qDebug()
