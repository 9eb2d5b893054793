#pragma once

#include <QFuture>
#include <QGuiApplication>
#include <QString>
#include <QTest>
#include <QTemporaryDir>

namespace kv::test {

// Points every standard location (data, config, cache, runtime) into a private temporary
// folder before the application touches any of them, so tests never see the user's files.
// Call first thing in main (see KV_APP_TEST_MAIN).
void isolateUserFolders();

struct MediaSpec
{
    double seconds = 2.0;
    bool video = true;
    bool audio = true;
    QString container = QStringLiteral("mp4");
};

// Writes a small generated movie (lavfi testsrc/sine, yuv420p) and returns its path;
// fails the current test when ffmpeg cannot make it.
QString makeMedia(const QString &folder, const QString &fileName, const MediaSpec &spec = {});

// Runs the event loop until `future` has finished (with a result or cancelled); false when it
// has not within `timeoutMs`.
template <typename T> bool finishes(const QFuture<T> &future, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// A file of exactly `size` bytes whose content is `head` followed by a hole.
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head = {});

} // namespace kv::test

#define KV_APP_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        kv::test::isolateUserFolders();                                                                                \
        QGuiApplication app(argc, argv);                                                                               \
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));                                            \
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));                                             \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
