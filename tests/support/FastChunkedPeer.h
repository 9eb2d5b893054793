#pragma once

// A hostile HTTP peer on 127.0.0.1: it answers a request with an endless chunked body, or
// with a head that never ends (one endless header line, or header after header), 64 KB
// pieces written in a tight loop from a thread of its own, as fast as loopback takes them.
// The thread that runs the code under test stays free, so what piles up is what that code
// lets pile up. It serves one connection at a time: a later request is answered only once
// the client has left the earlier one. It stops by itself: once a client leaves, past
// `maxBytesPerAnswer` on one connection, or past `maxSeconds` in all.

#include "GuiGapRecorder.h"
#include "SocketReads.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

class FastChunkedPeer
{
public:
    enum class Answer { endlessBody, endlessHeaderLine, endlessHeaders };

    struct Options
    {
        Answer answer = Answer::endlessBody;
        // How many requests get the hostile answer; the later ones get a short, normal
        // answer with `normalBody`. Negative: every request.
        int hostileAnswers = -1;
        QByteArray normalBody = R"({"ok":true})";
        // Between two pieces of an endless head; a pause makes each piece one short line,
        // a peer that trickles its head rather than floods it.
        std::chrono::milliseconds headPause{0};
        int status = 200;
        QByteArray extraHeaders; // whole lines, each ending in "\r\n"
        bool gzip = false; // an endless gzip stream of stored blocks: it inflates to its own size
        qint64 maxBytesPerAnswer = qint64(3) * 1024 * 1024 * 1024;
        int maxSeconds = 60;
    };

    FastChunkedPeer()
        : FastChunkedPeer(Options{})
    { }
    explicit FastChunkedPeer(Options options)
        : m_options(std::move(options))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::perror("FastChunkedPeer");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FastChunkedPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    FastChunkedPeer(const FastChunkedPeer &) = delete;
    FastChunkedPeer &operator=(const FastChunkedPeer &) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int requests() const { return m_requests; }
    qint64 bodyBytesSent() const { return m_sent; } // over all answers (the endless part of a head too)
    bool anyAnswerEnded() const { return m_clientLeft; } // a client closed while the body flowed

private:
    void serve()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.maxSeconds);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            if (readRequest(client)) {
                ++m_requests;
                if (m_options.hostileAnswers >= 0 && m_requests > m_options.hostileAnswers)
                    sendAll(client, normalAnswer(), end);
                else if (m_options.answer == Answer::endlessBody)
                    answer(client, end);
                else
                    endlessHead(client, end);
            }
            ::close(client);
        }
    }

    // Reads the head and the declared body of one request.
    bool readRequest(int client)
    {
        std::string request;
        char buffer[16 * 1024];
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        while (!m_stop) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            request.append(buffer, size_t(got));
            if (headEnd == std::string::npos) {
                headEnd = request.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                const QByteArray head = QByteArray::fromStdString(request.substr(0, headEnd)).toLower();
                const qsizetype at = head.indexOf("\ncontent-length:");
                if (at >= 0)
                    wanted = size_t(head.mid(at + 16, head.indexOf('\r', at + 1) - at - 16).trimmed().toLongLong());
            }
            if (request.size() >= headEnd + 4 + wanted)
                return true;
        }
        return false;
    }

    void answer(int client, std::chrono::steady_clock::time_point end)
    {
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_options.status)
            + " Status\r\nContent-Type: application/json\r\n" + m_options.extraHeaders
            + (m_options.gzip ? "Content-Encoding: gzip\r\n" : "") + "Transfer-Encoding: chunked\r\n\r\n";
        if (!sendAll(client, head, end))
            return;
        if (m_options.gzip && !sendAll(client, chunked(QByteArray::fromHex("1f8b0800000000000003")), end))
            return;
        // A stored deflate block: not final, no compression, 65531 bytes, so that with its
        // five bytes of framing each chunk is 64 KB.
        const QByteArray chunk = chunked(m_options.gzip ? QByteArray::fromHex("00fbff0400") + QByteArray(65531, 'x')
                                                        : QByteArray(64 * 1024, 'x'));
        qint64 sent = 0;
        while (!m_stop && sent < m_options.maxBytesPerAnswer && std::chrono::steady_clock::now() < end) {
            if (!sendAll(client, chunk, end)) {
                m_clientLeft = !m_stop && std::chrono::steady_clock::now() < end;
                return;
            }
            sent += 64 * 1024;
            m_sent += 64 * 1024;
        }
    }

    QByteArray normalAnswer() const
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(m_options.normalBody.size()) + "\r\nConnection: close\r\n\r\n" + m_options.normalBody;
    }

    void endlessHead(int client, std::chrono::steady_clock::time_point end)
    {
        const bool oneLine = m_options.answer == Answer::endlessHeaderLine;
        const bool trickle = m_options.headPause.count() > 0;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_options.status) + " Status\r\n";
        if (oneLine)
            head += "X-Padding: ";
        if (!sendAll(client, head, end))
            return;
        QByteArray piece;
        if (oneLine)
            piece = QByteArray(trickle ? 16 : 64 * 1024, 'a');
        else
            for (int i = 0; piece.size() < (trickle ? 1 : 64 * 1024); ++i)
                piece += "X-Field-" + QByteArray::number(i) + ": value\r\n";
        qint64 sent = 0;
        while (!m_stop && sent < m_options.maxBytesPerAnswer && std::chrono::steady_clock::now() < end) {
            if (!sendAll(client, piece, end)) {
                m_clientLeft = !m_stop && std::chrono::steady_clock::now() < end;
                return;
            }
            sent += piece.size();
            m_sent += piece.size();
            if (trickle)
                std::this_thread::sleep_for(m_options.headPause);
        }
    }

    static QByteArray chunked(const QByteArray &data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    // False once the client is gone, or when a client that stopped reading is given up.
    bool sendAll(int client, const QByteArray &bytes, std::chrono::steady_clock::time_point end)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (m_stop || std::chrono::steady_clock::now() >= end)
                return false;
            pollfd writable{client, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const ssize_t wrote =
                ::send(client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return true;
    }

    Options m_options;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_clientLeft{false};
};

// Bytes this process has taken in through read and recv calls so far (sockets included,
// every thread counted): what a client actually pulled off the wire, unlike what a peer
// wrote, part of which may still sit in the kernel's buffers.
inline qint64 processBytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    qint64 value = 0;
    while (io >> name >> value) {
        if (name == "rchar:")
            return value + bytesReceivedBySockets();
    }
    return -1;
}

// Watches an exchange with the peer from the thread that runs the code under test: that
// thread's event loop must keep turning while the body flows (its longest stop stays under the
// gap recorder's bound), and what the process read must stay near the cap (its buffers, not
// gigabytes, beyond it).
class TransferWatch
{
public:
    static constexpr qint64 slackBytes = 4 * 1024 * 1024;
    // What a thread stops for when a fast body piles up on it, or when it inflates a bomb whole:
    // seconds (20 s were seen for a pile-up).
    static constexpr qint64 blockMs = 3000;

    TransferWatch() { m_gap.start(); }

    bool threadKeptGoing()
    {
        m_gap.stop();
        return m_gap.longestMs() < kvtest::GuiGapRecorder::boundFor(blockMs);
    }
    QByteArray gapText() const { return "the thread stopped for " + QByteArray::number(m_gap.longestMs()) + " ms"; }
    qint64 bytesRead() const { return processBytesRead() - m_readBefore; }
    bool readNear(qint64 cap) const { return bytesRead() < cap + slackBytes; }
    QByteArray readText() const { return "read " + QByteArray::number(bytesRead()) + " bytes"; }

private:
    kvtest::GuiGapRecorder m_gap;
    qint64 m_readBefore = processBytesRead();
};
