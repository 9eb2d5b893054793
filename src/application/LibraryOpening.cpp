/*
 * Runs the wait as a chain of callbacks inside a nested event loop. run() starts the first
 * attempt() and spins the loop; each attempt's answer comes back to settle(), which either ends
 * the wait through finish() or sets a timer for the next attempt. cancel() ends it the same way,
 * so m_outcome, once set, is what the late callbacks check before doing anything.
 */
#include "application/LibraryOpening.h"

#include "application/StartupFailure.h"
#include "model/Log.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

namespace kv {

LibraryOpening::LibraryOpening(AppDatabase &database)
    : LibraryOpening(database, Timing())
{ }

LibraryOpening::LibraryOpening(AppDatabase &database, Timing timing)
    : m_database(database)
    , m_timing(timing)
{ }

LibraryOpening::~LibraryOpening()
{
    // Deletes a notice whose deleteLater() has not run yet, as when no event loop ran after
    // finish(). If it did run, the QPointer is null and this does nothing.
    delete m_closedNotice.data();
}

LibraryOpening::Outcome LibraryOpening::run()
{
    // A cancel() before run() already settled the matter, so no attempt is made; a second run()
    // likewise repeats the first answer.
    if (m_outcome)
        return *m_outcome;
    QEventLoop loop;
    m_loop = &loop;
    attempt();
    loop.exec();
    m_loop = nullptr;
    return *m_outcome;
}

void LibraryOpening::attempt()
{
    // The attempt waits on the file on the database's thread; its answer comes back here.
    m_database.dbQueue().deliver(
        this, [&database = m_database, lockWait = m_timing.lockWait] { return database.open(lockWait); },
        [this](const DatabaseOpenResult &opened) { settle(opened); });
}

void LibraryOpening::settle(const DatabaseOpenResult &opened)
{
    // The attempt in flight cannot be called back, so its answer, even a success, is dropped here.
    if (m_outcome)
        return; // cancelled meanwhile
    if (opened) {
        if (m_notice)
            log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库文件已释放，继续启动"));
        finish(Outcome::opened);
        return;
    }
    if (opened.error().kind() != DatabaseOpenError::Kind::locked) {
        m_error = opened.error();
        finish(Outcome::failed);
        return;
    }
    // Later attempts that find the file still locked keep the same window.
    if (!m_notice)
        showNotice(opened.error().filePath());
    // With the default timing a held lock is tried about every 1.5 s: up to 1 s waiting inside the
    // attempt, then this 500 ms pause.
    QTimer::singleShot(m_timing.retry, this, [this] {
        if (!m_outcome)
            attempt();
    });
}

void LibraryOpening::showNotice(const QString &file)
{
    log(lcDatabase(), QStringLiteral("⏳ [AppDatabase] 数据库文件正被另一个程序占用，等待它释放: ") + file);
    m_notice = std::make_unique<QMessageBox>(QMessageBox::Information, lockedLibraryTitle(), lockedLibraryText(file),
                                             QMessageBox::Cancel);
    // The file's name is never read as markup.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWindowModality(Qt::NonModal);
    // Cancel, Escape and the window's close button all end the wait.
    connect(m_notice.get(), &QMessageBox::finished, this, [this] { cancel(); });
    m_notice->show();
    emit waitingChanged(true);
}

void LibraryOpening::raise()
{
    if (!m_notice)
        return;
    m_notice->show();
    m_notice->raise();
    m_notice->activateWindow();
}

void LibraryOpening::cancel()
{
    if (m_outcome)
        return;
    log(lcDatabase(), QStringLiteral("ℹ️ [AppDatabase] 已取消等待数据库文件，应用退出"));
    finish(Outcome::cancelled);
}

void LibraryOpening::finish(Outcome outcome)
{
    // Set before the notice is touched and the signal goes out, so whatever those trigger finds
    // the wait over.
    m_outcome = outcome;
    if (m_notice) {
        // Maybe inside the notice's own signal: it goes once the event loop has it back.
        m_notice->disconnect(this);
        m_notice->hide();
        // After the release notice() gives null, so listeners of waitingChanged(false) no longer
        // see the window.
        m_closedNotice = m_notice.release();
        m_closedNotice->deleteLater();
        emit waitingChanged(false);
    }
    if (m_loop)
        m_loop->quit();
}

} // namespace kv
