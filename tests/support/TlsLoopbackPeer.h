/*
 * Runs a small HTTPS server inside the test's event loop. start() reuses or makes the certificate
 * and key in the folder, loads them into the server and listens; after that each decrypted read
 * goes to serve(), which collects bytes per socket and answers complete requests. The port, and
 * with it the base URL, is usable only once start() has returned true. Because everything runs on
 * signals, the thread that owns the peer must keep its event loop going while a client waits.
 */
#pragma once

// A TLS peer on 127.0.0.1 with a certificate the openssl tool makes at test time for
// "localhost" only, valid now or expired long ago (once per folder: later peers started on
// the same folder take the same one). It answers every request it has read whole
// with `answerBody` and keeps the connection open for the next one, as a provider's server
// does; it counts the connections it accepted and keeps every byte it was sent.

#include <QFile>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>

class TlsLoopbackPeer : public QObject
{
public:
    enum class Validity { current, expired };

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() && QSslSocket::supportsSsl();
    }

    bool start(const QString &folder, Validity validity = Validity::current)
    {
        const QString certPath = folder + QStringLiteral("/cert.pem");
        const QString keyPath = folder + QStringLiteral("/key.pem");
        // `validity` counts only when a file is missing: with both present the existing pair is
        // loaded as it is, so a current and an expired peer need separate folders.
        if (!(QFile::exists(certPath) && QFile::exists(keyPath))
            && !makeCertificate(folder, certPath, keyPath, validity))
            return false;
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        certificatePem = certFile.readAll();
        const QSslCertificate certificate(certificatePem, QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // The server asks the client for no certificate; the client's check of this peer is
        // unaffected.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        // QSslServer queues a socket only once its handshake is complete, so a client that rejects
        // the certificate during the handshake does not raise `connections`.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        // A file that did not parse as a certificate gives a null one and fails the start here. No
        // port is passed, so the system picks a free one.
        return !certificate.isNull() && m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    // Uses the name, not the numeric address, because the certificate is issued for the name and a
    // client's host check would fail otherwise.
    QString baseUrl() const { return QStringLiteral("https://localhost:%1").arg(port()); }

    QByteArray certificatePem; // the peer's certificate, to trust it
    QByteArray answerBody = "ok";
    // Decrypted bytes of all connections in arrival order, heads and bodies together, including
    // requests still incomplete.
    QByteArray received;
    int connections = 0;
    int requests = 0;

private:
    static bool runOpenssl(const QStringList &arguments, const QString &folder)
    {
        QProcess openssl;
        // The relative names in ca.cnf resolve against this folder.
        openssl.setWorkingDirectory(folder);
        openssl.start(QStandardPaths::findExecutable(QStringLiteral("openssl")), arguments);
        // False on a failed start, a run over 60 seconds, a crash or a nonzero exit code.
        return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    }

    static bool makeCertificate(const QString &folder, const QString &certPath, const QString &keyPath,
                                Validity validity)
    {
        const QStringList subject{QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                                  QStringLiteral("subjectAltName=DNS:localhost")};
        if (validity == Validity::current)
            return runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                          QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                          QStringLiteral("2")}
                                  + subject
                                  + QStringList{QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath},
                              folder);
        // `req` makes no certificate that ended in the past; `ca` takes any dates.
        QFile config(folder + QStringLiteral("/ca.cnf"));
        // `ca` keeps its records in files: an empty index and a first serial number must exist
        // before it runs.
        QFile index(folder + QStringLiteral("/index.txt"));
        QFile serial(folder + QStringLiteral("/serial"));
        if (!config.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly)
            || !serial.open(QIODevice::WriteOnly))
            return false;
        // copy_extensions carries the subjectAltName from the request into the certificate;
        // without it `ca` would drop the name that clients check.
        config.write("[ca]\ndefault_ca = mine\n[mine]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                     "default_md = sha256\npolicy = anything\ncopy_extensions = copy\nunique_subject = no\n"
                     "[anything]\ncommonName = supplied\n");
        serial.write("01\n");
        // Closing flushes the buffered text to disk before openssl reads it.
        config.close();
        index.close();
        serial.close();
        const QString request = folder + QStringLiteral("/request.pem");
        // Two steps: make a key and a request, then sign the request with that same key, giving a
        // self-signed certificate whose one-day validity is long over. The second runs only if the
        // first succeeded.
        return runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes")}
                              + subject
                              + QStringList{QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), request},
                          folder)
            && runOpenssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                           QStringLiteral("ca.cnf"), QStringLiteral("-selfsign"), QStringLiteral("-keyfile"), keyPath,
                           QStringLiteral("-in"), request, QStringLiteral("-out"), certPath,
                           QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                           QStringLiteral("20200102000000Z")},
                          folder);
    }

    // Answers each whole request in the buffer (its head and its declared body).
    void serve(QTcpSocket *socket)
    {
        const QByteArray in = socket->readAll();
        received += in;
        QByteArray &buffer = m_buffers[socket];
        buffer += in;
        // One read may hold part of a request or several, so the loop runs until no complete one
        // is left; the remainder waits in the buffer for the next read.
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            // Stays 0 for a request without the header, which then ends at its blank line.
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                // 15 is the length of "content-length:"; trimming also removes the '\r' left by
                // splitting at '\n', so "Content-Length: 12\r" gives 12.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank-line separator: with headEnd 100 and length 12, the request is
            // complete at 116 bytes.
            if (buffer.size() < headEnd + 4 + length)
                return;
            buffer.remove(0, headEnd + 4 + length);
            ++requests;
            // The connection stays open, so Content-Length is what tells the client where the
            // answer ends.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(answerBody.size()) + "\r\n\r\n" + answerBody);
        }
    }

    QSslServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
