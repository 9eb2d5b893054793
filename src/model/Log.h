#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUuid>

// One category per subsystem, so QT_LOGGING_RULES can quiet or focus them, e.g.
// QT_LOGGING_RULES="kelvarion.*.info=false;kelvarion.media.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcModel)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcAssistant)
Q_DECLARE_LOGGING_CATEGORY(lcViews)

namespace kv {

// One line per event, at the category's info level; a line opening with ❌ or ⚠️ is a
// failure or a warning and goes at the warning level. Never pass a secret.
void log(const QLoggingCategory &category, const QString &line);
// The same for failures and warnings (the category's warning level).
void warn(const QLoggingCategory &category, const QString &line);

// First eight characters of the upper-case form, as log lines show identifiers.
QString shortId(const QUuid &id);

// "true" or "false", as log lines show a flag.
QString boolText(bool value);

// Whether messages of this category are the application's event log (kelvarion.*).
bool isEventLogCategory(const char *category);

// The text an event's line is printed as: control characters, line breaks, the Unicode
// line and paragraph separators and the bidirectional controls written as escapes, so that
// text from outside (a provider's body, the recognizer's output, a file name) can neither
// split the event nor forge another line, nor reorder what a line shows, nor send raw
// terminal controls.
QString printableLogLine(const QString &line);

// Where an event's line goes: the bytes of one printable line, its line break included.
// Called from any thread, one call at a time.
using EventLineWriter = void (*)(const QByteArray &line);

// The application's writer: one line on standard output, flushed at once, so a reader on a
// pipe sees each event as it happens and a crash loses none (but for the lines of an
// EventLineBlock, handed over in blocks).
void writeToStandardOutput(const QByteArray &line);

// Routes the application's events, as printable lines without Qt's decoration, to the writer
// the program supplies; every other message goes on to the handler that was installed before
// (Qt's own, on standard error). Called first thing in main(). The log closes itself when the
// process exits (closeLog), before the standard streams are closed.
void installLogHandler(EventLineWriter writer);

// Closes the log: a line being written is let finish (waiting at most closeWaitMs), and no
// line reaches the writer afterwards, from any thread. Workers nobody joins may still be
// running at exit; what they log then is dropped rather than written to a closed stream.
void closeLog();
bool isLogClosed();
inline constexpr int closeWaitMs = 1000;

// While one lives on a thread, the event lines that thread logs are handed to the writer in
// blocks of many lines (still one line per event, in order), the last block when the
// outermost one goes. A read that logs lines for every video then pays one write per block
// rather than one per line. Other threads' lines are written at once, as always; a crash
// loses the lines gathered here and not yet written.
class EventLineBlock
{
public:
    EventLineBlock();
    ~EventLineBlock();
    EventLineBlock(const EventLineBlock &) = delete;
    EventLineBlock &operator=(const EventLineBlock &) = delete;

    // Gathered bytes that are handed over once reached.
    static constexpr qsizetype blockBytes = 64 * 1024;
};

} // namespace kv
