/*
 * Swaps the process-wide proxy variables for the lifetime of one object. The environment is shared
 * by the whole process, so nested objects must end in reverse order of creation for the outer
 * values to come back.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Sets the proxy variables a row names ("name=value") and clears every other one; puts the
// process's own back when it goes.
class ProxyEnvironment
{
public:
    explicit ProxyEnvironment(const QStringList &variables)
    {
        for (const char *name : names) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.insert(name, qgetenv(name));
            qunsetenv(name);
        }
        for (const QString &variable : variables) {
            const qsizetype equals = variable.indexOf(u'=');
            qputenv(variable.left(equals).toLatin1().constData(), variable.mid(equals + 1).toLatin1());
        }
    }
    ~ProxyEnvironment()
    {
        for (const char *name : names) {
            // A name missing from m_saved was unset before, so it has to end unset.
            qunsetenv(name);
            if (m_saved.contains(name))
                qputenv(name, m_saved.value(name));
        }
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

    // Constructor and destructor both walk this list; a variable outside it is neither cleared nor
    // restored.
    static constexpr const char *names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

private:
    QHash<QByteArray, QByteArray> m_saved;
};
