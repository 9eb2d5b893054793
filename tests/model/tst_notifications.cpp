/*
 * Checks that a posted notification arrives with its name, object and user info, that one posted
 * from a worker is handled on the receiver's thread, and how identifiers are shortened.
 */
#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace kv;

class TestNotifications : public QObject
{
    Q_OBJECT
private slots:
    void postCarriesNameObjectAndUserInfo()
    {
        QSignalSpy spy(&NotificationCenter::instance(), &NotificationCenter::posted);
        NotificationCenter::instance().post(QStringLiteral("SubtitleStyleDidChange"), 42,
                                            {{QStringLiteral("fontColor"), QStringLiteral("#FFFFFF")}});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("SubtitleStyleDidChange"));
        QCOMPARE(spy.at(0).at(1).toInt(), 42);
        QCOMPARE(spy.at(0).at(2).toMap().value(QStringLiteral("fontColor")).toString(), QStringLiteral("#FFFFFF"));
    }

    void postFromWorkerReachesReceiverOnItsThread()
    {
        QThread *receivedOn = nullptr;
        QObject receiver;
        // Passing the receiver as context makes the lambda run on the thread that owns it, so a
        // post from the worker is queued.
        connect(&NotificationCenter::instance(), &NotificationCenter::posted, &receiver,
                [&](const QString &) { receivedOn = QThread::currentThread(); });
        QThread *worker = QThread::create([] { NotificationCenter::instance().post(QStringLiteral("x")); });
        worker->start();
        worker->wait();
        // The queued call needs a running event loop, which this macro spins while it retries; a
        // plain comparison would still see null.
        QTRY_COMPARE(receivedOn, QThread::currentThread());
        delete worker;
    }

    void shortIdIsFirstEightUpperCase()
    {
        const QUuid id(QStringLiteral("{3f2a9c1e-0000-4000-8000-000000000000}"));
        QCOMPARE(shortId(id), QStringLiteral("3F2A9C1E"));
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
