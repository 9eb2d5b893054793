#pragma once

// Collects the application's log lines (the kelvarion.* categories) while it lives, as they
// would be printed; every other message goes on to the handler installed before it. Call
// finish() before asserting, so that later lines are reported normally again.

#include "model/Log.h"

#include <QList>
#include <QMutex>
#include <QStringList>

class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&s_mutex);
        m_outer = s_current;
        s_current = this;
        if (!m_outer)
            s_base = qInstallMessageHandler(&handle);
    }
    ~LogCapture() { finish(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines captured so far, in order; capturing stops at the first call.
    QStringList finish()
    {
        QMutexLocker lock(&s_mutex);
        if (m_active) {
            m_active = false;
            s_current = m_outer;
            if (!m_outer)
                qInstallMessageHandler(s_base);
        }
        return m_lines;
    }

    // The lines captured so far, capturing going on.
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return m_lines;
    }

    // Those of the lines that were logged at the warning level.
    QStringList warnings()
    {
        finish();
        QStringList lines;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_levels[i] == QtWarningMsg)
                lines << m_lines[i];
        }
        return lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler base = nullptr;
        {
            QMutexLocker lock(&s_mutex);
            if (s_current && type != QtFatalMsg && kv::isEventLogCategory(context.category)) {
                s_current->m_lines << kv::printableLogLine(message);
                s_current->m_levels << type;
                return;
            }
            base = s_base;
        }
        if (base)
            base(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline LogCapture *s_current = nullptr;
    static inline QtMessageHandler s_base = nullptr;

    LogCapture *m_outer = nullptr;
    bool m_active = true;
    QStringList m_lines;
    QList<QtMsgType> m_levels;
};
