/*
 * Each client connection starts as HTTP: read() collects its bytes, cuts off one request head at a
 * time and asks authorized() about it. A refused request gets a 407 and the loop carries on with
 * the same connection. An admitted one goes to openTunnel() or forward(), both of which use
 * connectTo() to pair the client with a target socket. From then on read() passes the client's
 * bytes on unparsed. It all runs in socket signals, so the thread that owns the proxy has to keep
 * its event loop turning.
 */
#pragma once

// An HTTP proxy on 127.0.0.1 that takes a login by Digest only (MD5, qop "auth"), as a company's
// squid does where Basic is banned: anything else gets 407 with a Digest challenge. Made to take
// Basic only, it may also close the connection after each challenge, as some proxies do. With the
// right login it opens a tunnel (CONNECT) to the host asked for, or forwards a plain request
// (absolute form) to it and its answer back; either way only to a loopback address. It keeps the
// head of every request it was asked.

#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class DigestProxy : public QObject
{
public:
    enum class Scheme { digest, basic };

    // The nonce is drawn once and stays the same for the proxy's life, so a client may go on using
    // it on later requests and connections.
    DigestProxy(QByteArray user, QByteArray password, Scheme scheme = Scheme::digest, bool closeAfterChallenge = false)
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_scheme(scheme)
        , m_closeAfterChallenge(closeAfterChallenge)
        , m_nonce(QByteArray::number(QRandomGenerator::global()->generate64(), 16))
    {
        // With no port given the system picks a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // As children of the proxy the sockets live until it goes, which keeps the raw
                // pointers used as keys in the maps below valid.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    struct Head
    {
        QByteArray requestLine;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };
    // A head is added before it is parsed further or its login is checked, so refused and
    // malformed requests are here too; what passes through a tunnel is not.
    QList<Head> heads; // every request asked, in order
    int challenges = 0; // 407s given
    // Counted before the target is looked at, so a request turned away for a host that is not
    // loopback counts as well.
    int admitted = 0; // requests let through with the right login

private:
    void read(QTcpSocket *client)
    {
        // Has to come before any parsing: once paired, the bytes may be TLS or the rest of a body,
        // not a request head.
        if (m_tunnels.contains(client)) {
            if (QTcpSocket *target = m_tunnels.value(client))
                target->write(client->readAll());
            return;
        }
        QByteArray &buffer = m_buffers[client];
        buffer += client->readAll();
        for (;;) {
            // What is left of a refused request's body.
            qint64 &skip = m_skip[client];
            // A body may arrive in parts: with 10 bytes to skip and 4 in the buffer, 4 are dropped
            // and 6 stay due for the next call. No head is looked for until the count is down to
            // 0.
            const qint64 dropped = std::min<qint64>(skip, buffer.size());
            buffer.remove(0, dropped);
            skip -= dropped;
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (skip > 0 || end < 0)
                return;
            Head head;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            head.requestLine = lines.first().trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    head.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Copied before the buffer is cleared: it is early data for the target when the
            // request is admitted, and goes back into the buffer when it is refused.
            const QByteArray rest = buffer.mid(end + 4);
            buffer.clear();
            heads.append(head);
            const QList<QByteArray> parts = head.requestLine.split(' ');
            if (parts.size() != 3)
                return client->disconnectFromHost();
            const QByteArray method = parts[0];
            const QByteArray target = parts[1];
            if (authorized(method, head.headers.value("proxy-authorization"))) {
                ++admitted;
                if (method == "CONNECT")
                    return openTunnel(client, target, rest);
                return forward(client, head, method, target, rest);
            }
            ++challenges;
            // Whatever body a refused request carries is read and dropped with it.
            skip = head.headers.value("content-length").toLongLong();
            buffer = rest;
            const QByteArray challenge = m_scheme == Scheme::basic
                ? "Basic realm=\"" + QByteArray(realm) + '"'
                : "Digest realm=\"" + QByteArray(realm) + "\", nonce=\"" + m_nonce + "\", qop=\"auth\", algorithm=MD5";
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge
                          + "\r\nContent-Length: 0\r\n\r\n");
            if (m_closeAfterChallenge)
                return client->disconnectFromHost();
        }
    }

    // Basic compares the whole header value. Digest works out the response from the known password
    // and the client's own uri, nc and cnonce, and compares it with the one sent; the method is
    // hashed in, so a response made for GET does not fit CONNECT.
    bool authorized(const QByteArray &method, const QByteArray &header) const
    {
        if (m_scheme == Scheme::basic)
            return header == "Basic " + (m_user + ':' + m_password).toBase64();
        if (!header.startsWith("Digest "))
            return false;
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray &field : splitFields(header.mid(7))) {
            const qsizetype equals = field.indexOf('=');
            QByteArray value = field.mid(equals + 1).trimmed();
            // Values come quoted or bare (nc and qop are often bare), so both forms end up the
            // same.
            if (value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            fields.insert(field.left(equals).trimmed().toLower(), value);
        }
        if (fields.value("username") != m_user || fields.value("realm") != realm || fields.value("nonce") != m_nonce)
            return false;
        const QByteArray ha1 = md5(m_user + ':' + realm + ':' + m_password);
        const QByteArray ha2 = md5(method + ':' + fields.value("uri"));
        const QByteArray expected = md5(ha1 + ':' + m_nonce + ':' + fields.value("nc") + ':' + fields.value("cnonce")
                                        + ':' + fields.value("qop") + ':' + ha2);
        return fields.value("qop") == "auth" && fields.value("response") == expected;
    }

    // Splits at commas outside quotes: username="a,b", qop=auth gives two fields, not three. The
    // quotes stay on for authorized() to strip.
    static QList<QByteArray> splitFields(const QByteArray &text)
    {
        QList<QByteArray> fields;
        QByteArray current;
        bool quoted = false;
        for (const char c : text) {
            if (c == '"')
                quoted = !quoted;
            if (c == ',' && !quoted) {
                fields.append(current.trimmed());
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.trimmed().isEmpty())
            fields.append(current.trimmed());
        return fields;
    }

    // As lower-case hex, since Digest hashes the text form of the inner hashes, not their raw
    // bytes.
    static QByteArray md5(const QByteArray &text)
    {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    }

    // Only loopback: the proxy of a test reaches nothing else.
    QTcpSocket *connectTo(QTcpSocket *client, const QByteArray &hostPort)
    {
        // The leading slashes make QUrl take "localhost:8080" as host and port; without them
        // "localhost" would be read as a scheme.
        const QUrl parsed(QStringLiteral("//") + QString::fromLatin1(hostPort));
        QString host = parsed.host();
        // Mapped here without a lookup. Any other name is no address to QHostAddress, so the
        // loopback check below refuses it.
        if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
            host = QStringLiteral("127.0.0.1");
        auto *target = new QTcpSocket(client);
        if (!QHostAddress(host).isLoopback()) {
            client->disconnectFromHost();
            return nullptr;
        }
        target->connectToHost(QHostAddress(host), quint16(parsed.port()));
        connect(target, &QTcpSocket::readyRead, client, [client, target] { client->write(target->readAll()); });
        // Either side's end closes the other, so neither is left waiting on a dead pair.
        connect(target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, target, [target] { target->disconnectFromHost(); });
        // From here on read() relays this client's bytes instead of parsing them.
        m_tunnels.insert(client, target);
        return target;
    }

    void openTunnel(QTcpSocket *client, const QByteArray &hostPort, const QByteArray &early)
    {
        QTcpSocket *target = connectTo(client, hostPort);
        if (!target)
            return;
        // Sent without waiting for the target to connect; what is written to the target meanwhile
        // is buffered by its socket.
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty())
            target->write(early);
    }

    // A plain request: to its host in origin form, without what was the proxy's, and the
    // connection closed after the answer.
    void forward(QTcpSocket *client, const Head &head, const QByteArray &method, const QByteArray &target,
                 const QByteArray &early)
    {
        const QUrl url(QString::fromLatin1(target));
        QTcpSocket *server = connectTo(client, url.host().toLatin1() + ':' + QByteArray::number(url.port(80)));
        if (!server)
            return;
        QByteArray request = method + ' ' + url.path(QUrl::FullyEncoded).toLatin1()
            + (url.hasQuery() ? '?' + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray()) + " HTTP/1.1\r\n";
        for (auto it = head.headers.cbegin(); it != head.headers.cend(); ++it) {
            if (it.key() != "proxy-authorization" && it.key() != "proxy-connection" && it.key() != "connection")
                request += it.key() + ": " + it.value() + "\r\n";
        }
        // The client is now relayed unparsed, so a second request on it would bypass the login and
        // header handling; the server's close ends the pair first. A body's later parts follow
        // through read().
        server->write(request + "Connection: close\r\n\r\n" + early);
    }

    // Part of the hashed login as well as of the challenge, so both have to use this same value.
    static constexpr char realm[] = "kelvarion-test";
    QTcpServer m_server;
    QByteArray m_user;
    QByteArray m_password;
    Scheme m_scheme;
    bool m_closeAfterChallenge;
    QByteArray m_nonce;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, qint64> m_skip;
    // The target is a child of its client; QPointer turns null should it be deleted first.
    QHash<QTcpSocket *, QPointer<QTcpSocket>> m_tunnels;
};
