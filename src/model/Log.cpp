#include "model/Log.h"

#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Never destroyed: a worker nobody joins (blocked in open() on a FIFO) may log while the
// process's static objects are being destroyed at exit.
#define KV_LOGGING_CATEGORY(name, id)                                                                                  \
    const QLoggingCategory &name()                                                                                     \
    {                                                                                                                  \
        static const QLoggingCategory *const category = new QLoggingCategory(id);                                      \
        return *category;                                                                                              \
    }

KV_LOGGING_CATEGORY(lcModel, "kelvarion.model")
KV_LOGGING_CATEGORY(lcDatabase, "kelvarion.database")
KV_LOGGING_CATEGORY(lcApp, "kelvarion.app")
KV_LOGGING_CATEGORY(lcMedia, "kelvarion.media")
KV_LOGGING_CATEGORY(lcAssistant, "kelvarion.assistant")
KV_LOGGING_CATEGORY(lcViews, "kelvarion.views")

namespace kv {

namespace {

// Set once the log is closed: from then on no line reaches the writer.
std::atomic<bool> logClosed{false};

// Never destroyed, for the same reason as the categories.
QMutex &writerMutex()
{
    static QMutex *const mutex = new QMutex;
    return *mutex;
}

// Bidirectional embeddings, overrides and isolates (U+202A-202E, U+2066-2069) reorder how
// the rest of a line is shown: outside text carrying one could make a line read otherwise.
bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(QString &out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1String("\\n");
        return;
    case u'\r':
        out += QLatin1String("\\r");
        return;
    case u'\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c <= 0x7f)
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u{%1}").arg(uint(c), 0, 16);
}

QtMessageHandler previousHandler = nullptr;
EventLineWriter eventWriter = nullptr;

void writeLines(const QByteArray &bytes)
{
    QMutexLocker lock(&writerMutex());
    if (!logClosed.load())
        eventWriter(bytes);
}

// The lines this thread gathers while an EventLineBlock lives on it.
struct GatheredLines
{
    QByteArray bytes;
    int depth = 0;
};
thread_local GatheredLines gathered;

void printEventLine(const QString &line)
{
    const QByteArray utf8 = printableLogLine(line).toUtf8();
    if (gathered.depth > 0) {
        gathered.bytes.append(utf8).append('\n');
        if (gathered.bytes.size() >= EventLineBlock::blockBytes) {
            writeLines(gathered.bytes);
            gathered.bytes.resize(0);
        }
        return;
    }
    QByteArray bytes;
    bytes.reserve(utf8.size() + 1);
    bytes.append(utf8).append('\n');
    writeLines(bytes);
}

// As qCInfo and qCWarning do, without building a stream for a line that is already made.
void output(QtMsgType type, const QLoggingCategory &category, const QString &line)
{
    qt_message_output(type, QMessageLogContext(nullptr, 0, nullptr, category.categoryName()), line);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && eventWriter && isEventLogCategory(context.category)) {
        if (!logClosed.load())
            printEventLine(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void log(const QLoggingCategory &category, const QString &line)
{
    if (logClosed.load(std::memory_order_relaxed))
        return;
    // A line that opens with the failure or the warning mark is one, whichever call wrote it:
    // "failures only" rules must not hide it.
    if (line.startsWith(u'\u274c') || line.startsWith(u'\u26a0'))
        warn(category, line);
    else if (category.isInfoEnabled())
        output(QtInfoMsg, category, line);
}

void warn(const QLoggingCategory &category, const QString &line)
{
    if (logClosed.load(std::memory_order_relaxed))
        return;
    if (category.isWarningEnabled())
        output(QtWarningMsg, category, line);
}

QString shortId(const QUuid &id)
{
    // The first eight hexadecimal digits are those of data1.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(8, Qt::Uninitialized);
    QChar *out = text.data();
    for (int shift = 28, i = 0; i < 8; shift -= 4, ++i)
        out[i] = QChar(digits[(id.data1 >> shift) & 0x0f]);
    return text;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isEventLogCategory(const char *category)
{
    return category && std::strncmp(category, "kelvarion.", 10) == 0;
}

QString printableLogLine(const QString &line)
{
    const auto first = std::find_if(line.cbegin(), line.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == line.cend())
        return line;
    QString out;
    out.reserve(line.size() + 16);
    out.append(line.constData(), first - line.cbegin());
    for (auto it = first; it != line.cend(); ++it) {
        if (needsEscape(it->unicode()))
            appendEscape(out, it->unicode());
        else
            out.append(*it);
    }
    return out;
}

EventLineBlock::EventLineBlock()
{
    if (gathered.depth++ == 0)
        gathered.bytes.reserve(blockBytes + 4096);
}

EventLineBlock::~EventLineBlock()
{
    if (--gathered.depth > 0)
        return;
    if (!gathered.bytes.isEmpty() && eventWriter)
        writeLines(gathered.bytes);
    gathered.bytes = QByteArray();
}

void writeToStandardOutput(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void installLogHandler(EventLineWriter writer)
{
    eventWriter = writer;
    const QtMessageHandler previous = qInstallMessageHandler(&handleMessage);
    if (previous != &handleMessage)
        previousHandler = previous;
    // Registered after the standard streams exist, so it runs before they are closed.
    static const bool closesAtExit = std::atexit(&closeLog) == 0;
    Q_UNUSED(closesAtExit);
}

void closeLog()
{
    if (logClosed.exchange(true))
        return;
    // A line being written is let finish; a writer stuck on a full pipe does not hold the exit.
    QMutex &mutex = writerMutex();
    if (mutex.tryLock(closeWaitMs))
        mutex.unlock();
}

bool isLogClosed()
{
    return logClosed.load();
}

} // namespace kv
