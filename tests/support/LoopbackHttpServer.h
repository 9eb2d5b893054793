#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 with a port chosen by the system, so the
// network code under test talks to a real socket. It answers each request with the next
// scripted answer, or with the fixed one (mode, status, body) once the script is used up.

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

class LoopbackHttpServer : public QObject
{
public:
    // Hold: the answer is kept back until releaseHeld(), like a slow provider.
    // Drip: the head at once, then the body one byte every dripInterval, like a stalling peer.
    // Stream: a body without a length, in chunks until streamLimit bytes or the client leaves.
    // CutShort: the head promises more body than is sent, then the connection closes.
    enum class Mode { Respond, Silent, CloseConnection, Hold, Drip, Stream, CutShort };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer
    {
        Answer(Mode mode = Mode::Respond, int status = 200, QByteArray body = {},
               QList<QPair<QByteArray, QByteArray>> headers = {})
            : mode(mode)
            , status(status)
            , body(std::move(body))
            , headers(std::move(headers))
        { }
        Mode mode;
        int status;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    Mode mode = Mode::Respond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // sent with every fixed answer
    QList<Answer> script;
    QList<Request> requests;
    int connections = 0;
    std::chrono::milliseconds dripInterval{20};
    qint64 streamLimit = 32 * 1024 * 1024;
    qint64 streamed = 0; // bytes of Stream bodies written so far, over all connections
    qint64 longestStream = 0; // the most written on one connection

    void answerNext(Answer answer) { script.append(std::move(answer)); }

    // Sends the held answers (as Respond) in the order their requests came.
    void releaseHeld()
    {
        const auto held = std::exchange(m_held, {});
        for (const auto &[socket, answer] : held) {
            if (socket)
                respond(socket, answer);
        }
    }
    qsizetype heldCount() const { return m_held.size(); }

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Sends one request of its own and runs the event loop until this server has read it:
    // a connection or request the code under test opened before has been taken by then, so
    // "nothing was sent" is checked without a fixed wait. The probe itself is not counted.
    bool probe()
    {
        m_probeSeen = false;
        QEventLoop loop;
        QTimer cap; // a broken test fails instead of hanging
        cap.setSingleShot(true);
        connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTcpSocket client;
        connect(&client, &QTcpSocket::connected, &client,
                [&client] { client.write("GET " + QByteArray(probeTarget) + " HTTP/1.1\r\nHost: probe\r\n\r\n"); });
        m_probeLoop = &loop;
        client.connectToHost(QHostAddress::LocalHost, port());
        cap.start(10000);
        loop.exec();
        m_probeLoop = nullptr;
        if (m_probeSeen)
            --connections;
        return m_probeSeen;
    }

    // A port on which nothing listens, for "connection refused".
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (buffer.startsWith('\x16')) {
            // A TLS client hello: answer in plain text so the handshake fails at once.
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        m_buffers.remove(socket);
        if (request.target == probeTarget) {
            m_probeSeen = true;
            socket->disconnectFromHost();
            if (m_probeLoop)
                m_probeLoop->quit();
            return;
        }
        requests.append(request);

        const Answer answer = script.isEmpty() ? Answer{mode, status, body, headers} : script.takeFirst();
        switch (answer.mode) {
        case Mode::Silent:
            return;
        case Mode::CloseConnection:
            socket->abort();
            return;
        case Mode::Hold:
            m_held.append({QPointer<QTcpSocket>(socket), answer});
            return;
        case Mode::Drip:
            return drip(socket, answer);
        case Mode::Stream:
            return stream(socket, answer);
        case Mode::CutShort:
            socket->write(head(answer, answer.body.size() + 5000) + answer.body);
            socket->disconnectFromHost();
            return;
        case Mode::Respond:
            break;
        }
        respond(socket, answer);
    }

    QByteArray head(const Answer &answer, std::optional<qint64> length) const
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        if (!answer.body.isEmpty() || !length)
            response += "Content-Type: " + contentType + "\r\n";
        for (const auto &[name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        if (length)
            response += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        return response + "Connection: close\r\n\r\n";
    }

    void drip(QTcpSocket *socket, const Answer &answer)
    {
        socket->write(head(answer, answer.body.size()));
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = answer.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(dripInterval);
    }

    void stream(QTcpSocket *socket, const Answer &answer)
    {
        const QByteArray chunk = answer.body.isEmpty() ? QByteArray(64 * 1024, 'x') : answer.body;
        // The limit holds per connection: bytes still in flight to an earlier client that
        // stopped reading must not end a later stream early (and cleanly, as if complete).
        auto sent = std::make_shared<qint64>(0);
        auto writeMore = [this, socket, chunk, sent] {
            if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
                return;
            if (*sent >= streamLimit) {
                socket->disconnectFromHost();
                return;
            }
            *sent += chunk.size();
            streamed += chunk.size();
            longestStream = std::max(longestStream, *sent);
            socket->write(chunk);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, writeMore);
        socket->write(head(answer, std::nullopt));
    }

    void respond(QTcpSocket *socket, const Answer &answer)
    {
        socket->write(head(answer, answer.body.size()) + answer.body);
        socket->disconnectFromHost();
    }

    static constexpr const char *probeTarget = "/.loopback-probe";
    QTcpServer m_server;
    bool m_probeSeen = false;
    QEventLoop *m_probeLoop = nullptr;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, Answer>> m_held;
};
