// A name server that never answers holds nothing: a request whose lookup hangs ends at its
// deadline, the requests to other hosts are answered meanwhile, and a quit with such a lookup
// under way (and service threads stuck in work that does not return) ends within a moment.
// The name server is a silent address named by the resolv.conf of a private mount namespace,
// which needs root; without the rights the test is skipped.
#include "ProxyEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long the silent name server keeps a lookup waiting: every bound below is a fraction of it.
constexpr int lookupTimeoutSeconds = 30;
constexpr int lookupAttempts = 2;
constexpr qint64 blockMs = qint64(lookupTimeoutSeconds) * lookupAttempts * 1000;

// A UDP socket on a loopback address's port 53 that takes queries and answers none.
class SilentNameServer
{
public:
    SilentNameServer()
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const quint32 suffix = QRandomGenerator::global()->bounded(1u, 65000u);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl((127u << 24) | (53u << 16) | suffix);
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            m_address = QString::fromLatin1(text);
        }
    }
    ~SilentNameServer()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentNameServer(const SilentNameServer &) = delete;
    SilentNameServer &operator=(const SilentNameServer &) = delete;

    QString address() const { return m_address; }

private:
    int m_socket = -1;
    QString m_address;
};

bool privateMountsAvailable()
{
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("true")});
    return unshare.waitForFinished(30000) && unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0;
}

// The number after `tag` on the line that starts with it; -1 when there is none.
qint64 figure(const QStringList &lines, const QString &tag, int field = 1)
{
    for (const QString &line : lines) {
        const QStringList words = line.split(u' ');
        if (words.value(0) == tag)
            return words.value(field, QStringLiteral("-1")).toLongLong();
    }
    return -1;
}

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT
private slots:
    void aLookupThatNeverAnswersHoldsNothing()
    {
        if (::geteuid() != 0 || !privateMountsAvailable())
            QSKIP("needs root for a private mount namespace (unshare -m)");
        const SilentNameServer nameServer;
        if (nameServer.address().isEmpty())
            QSKIP("no loopback address's port 53 to bind");
        QTemporaryDir folder;
        QFile conf(folder.filePath(QStringLiteral("resolv.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("nameserver %1\noptions timeout:%2 attempts:%3\n")
                       .arg(nameServer.address())
                       .arg(lookupTimeoutSeconds)
                       .arg(lookupAttempts)
                       .toLatin1());
        conf.close();

        // curl's variables decide, and say direct: the desktop's query stays out of it.
        const ProxyEnvironment environment({QStringLiteral("no_proxy=*")});
        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList lines;
        QElapsedTimer sinceQuit;
        connect(&probe, &QProcess::readyReadStandardOutput, this, [&] {
            while (probe.canReadLine()) {
                const QString line = QString::fromUtf8(probe.readLine()).trimmed();
                lines << line;
                if (line == QLatin1String("quitting"))
                    sinceQuit.start();
            }
        });
        qint64 quitMs = -1;
        connect(&probe, &QProcess::finished, this, [&] {
            if (sinceQuit.isValid())
                quitMs = sinceQuit.elapsed();
        });
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && exec \"$@\""), conf.fileName(),
                     QStringLiteral(KV_LOOKUP_PROBE), QStringLiteral("--stuck-threads"), QStringLiteral("12")});
        QVERIFY(probe.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 3 * blockMs);
        const QString said = lines.join(u'\n') + u'\n' + QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, qPrintable(said));

        // The request to the silent name ended at its deadline, not with its lookup.
        QCOMPARE(lines.filter(QStringLiteral("A ")).value(0).section(u' ', 1, 1), QStringLiteral("network.timed_out"));
        const qint64 aEnded = figure(lines, QStringLiteral("A"), 2);
        QVERIFY2(aEnded >= 0 && aEnded < blockMs / 3, qPrintable(said));
        // The loopback requests were answered while it ran, and after its deadline.
        QVERIFY2(lines.contains(QRegularExpression(QStringLiteral("^B1 \\d+$"))), qPrintable(said));
        QVERIFY2(figure(lines, QStringLiteral("B1")) < aEnded, qPrintable(said));
        const qint64 b2Ended = figure(lines, QStringLiteral("B2"));
        const qint64 b2Started = figure(lines, QStringLiteral("B2"), 3);
        QVERIFY2(b2Ended >= 0 && b2Started >= 0 && b2Ended - b2Started < blockMs / 3, qPrintable(said));
        // Quit, with a lookup under way and twelve service threads stuck, ended well within it.
        QVERIFY2(quitMs >= 0 && quitMs < blockMs / 3, qPrintable(said + QStringLiteral("quit took %1 ms").arg(quitMs)));
        qInfo("request to the silent name ended after %lld ms; quit took %lld ms", aEnded, quitMs);
    }
};

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
