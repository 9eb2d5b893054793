#include "AssistantFixtures.h"
#include "LogCapture.h"

#include "assistant/SecretStore.h"
#include "assistant/SettingsService.h"
#include "assistant_vm/SettingsViewModel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

// The names the key is stored under in users' keyrings: a rename would strand their keys.
const QString storedService = QStringLiteral("com.kelvarion.settings");
const QString storedAccount = QStringLiteral("api-key");

template <typename T> KeyringResult<T> await(const QFuture<KeyringResult<T>> &future)
{
    if (!settle(future, 30000))
        return KeyringError{KeyringError::Kind::failed, QStringLiteral("no answer")};
    return future.result();
}

QDBusMessage secretServiceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                          QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

// Locks the keyring's default collection, as a screen lock or a logout does.
bool lockDefaultCollection()
{
    QDBusMessage alias = secretServiceCall(QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage found = QDBusConnection::sessionBus().call(alias);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        return false;
    QDBusMessage lock = secretServiceCall(QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{qdbus_cast<QDBusObjectPath>(found.arguments().first())});
    return QDBusConnection::sessionBus().call(lock).type() == QDBusMessage::ReplyMessage;
}

// Items the Secret Service holds under the stored service and account names, whatever
// their schema, locked or not.
int storedItems()
{
    QDBusMessage call = secretServiceCall(QStringLiteral("SearchItems"));
    QMap<QString, QString> attributes;
    attributes.insert(QStringLiteral("user"), storedAccount);
    attributes.insert(QStringLiteral("server"), storedService);
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    int count = 0;
    for (const QVariant &list : reply.arguments())
        count += int(qdbus_cast<QList<QDBusObjectPath>>(list).size());
    return count;
}

// Every file under a folder whose bytes contain the text.
QStringList filesContaining(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

} // namespace

// The API key against the real Secret Service (a GNOME keyring in a private D-Bus
// session, set up by the test's command), through the keyring the application builds.
class TestKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        if (qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            return;
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session (with_keyring.sh)");
    }

    void keyLifecycle()
    {
        if (qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            QSKIP("child run");
        const std::unique_ptr<SecretStore> keyring = SettingsService::systemKeyring();
        SecretStore &store = *keyring;
        KeyringResult<std::optional<QString>> read = await(store.read());
        QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error().description()));
        QCOMPARE(*read, std::nullopt);

        QVERIFY(await(store.write(QStringLiteral("sk-first"))).ok());
        QVERIFY(await(store.write(QStringLiteral("  sk-second with blanks  "))).ok());
        read = await(store.read());
        QVERIFY(read.ok());
        QCOMPARE(*read, std::optional<QString>(QStringLiteral("  sk-second with blanks  ")));
        QCOMPARE(storedItems(), 1);

        QVERIFY(await(store.remove()).ok());
        read = await(store.read());
        QVERIFY(read.ok());
        QCOMPARE(*read, std::nullopt);
        QCOMPARE(storedItems(), 0);
        QVERIFY(await(store.remove()).ok()); // an absent item counts as removed
    }

    // Through the settings window's path: the key reaches the keyring and no file.
    void savedKeyLivesOnlyInTheKeyring()
    {
        if (qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            QSKIP("child run");
        const QByteArray secret = "sk-only-in-the-keyring-7f3a";
        const std::unique_ptr<SecretStore> keyring = SettingsService::systemKeyring();
        SecretStore &store = *keyring;
        QTemporaryDir folder;
        SettingsService settings(store, {}, {folder.path()});
        LogCapture capture;
        {
            SettingsViewModel vm(settings);
            QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingAPIKey(), 30000);
            vm.setApiKey(QString::fromLatin1(secret));
            QSignalSpy saved(&vm, &SettingsViewModel::saveFinished);
            vm.saveSettings();
            QVERIFY(saved.wait(30000));
            QCOMPARE(saved.first().first().toBool(), true);
        }
        SettingsViewModel reopened(settings);
        QTRY_COMPARE_WITH_TIMEOUT(reopened.apiKey(), QString::fromLatin1(secret), 30000);
        QCOMPARE(storedItems(), 1);
        const QStringList lines = capture.finish();
        for (const QString &line : lines)
            QVERIFY(!line.contains(QString::fromLatin1(secret)));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("settings.json"))));
        QCOMPARE(filesContaining(folder.path(), secret), QStringList());
        // The private home of this run holds the keyring's own files: the key is in none
        // of them in the clear.
        QCOMPARE(filesContaining(QDir::homePath(), secret), QStringList());
        QVERIFY(await(store.remove()).ok());
    }

    // Without a session bus the keyring is reported unavailable, and the save stops
    // before the settings file: nothing is stored anywhere else.
    void withoutBus()
    {
        if (qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            QSKIP("child run");
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("KV_KEYRING_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("saveWithoutBus")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestKeyring::saveWithoutBus()"), output.constData());
    }

    void saveWithoutBus()
    {
        if (!qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            QSKIP("runs in the child process started by withoutBus");
        const std::unique_ptr<SecretStore> keyring = SettingsService::systemKeyring();
        SecretStore &store = *keyring;
        const KeyringResult<std::optional<QString>> read = await(store.read());
        QVERIFY(!read.ok());
        QCOMPARE(read.error().kind(), KeyringError::Kind::unavailable);

        QTemporaryDir folder;
        SettingsService settings(store, {}, {folder.path()});
        auto saved = settings.saveSettings(AppSettings::defaults(), KeyChange::store, QStringLiteral("sk-nowhere"));
        QVERIFY(settle(saved, 30000));
        QVERIFY(!saved.result().ok());
        QCOMPARE(saved.result().error().kind(), SettingsSaveError::Kind::keyNotStored);
        QVERIFY(saved.result().error().description().contains(QStringLiteral("不可用")));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("settings.json"))));
        QCOMPARE(filesContaining(folder.path(), "sk-nowhere"), QStringList());
    }

    // A locked keyring (one unlocked with a wrong password stays locked too) holds the key
    // out of reach: the read fails as access denied with its sentence, never as "no key",
    // and the settings say so. Last: the keyring stays locked.
    void lockedKeyringIsNotAnAbsentKey()
    {
        if (qEnvironmentVariableIsSet("KV_KEYRING_CHILD"))
            QSKIP("child run");
        const std::unique_ptr<SecretStore> keyring = SettingsService::systemKeyring();
        QVERIFY(await(keyring->write(QStringLiteral("sk-locked-away"))).ok());
        QVERIFY(lockDefaultCollection());
        QCOMPARE(storedItems(), 1);

        const KeyringResult<std::optional<QString>> read = await(keyring->read());
        QVERIFY2(!read.ok(), read.ok() ? "read as no key" : "");
        QCOMPARE(read.error().kind(), KeyringError::Kind::accessDenied);
        const QString sentence = QStringLiteral("无法访问系统钥匙串（已锁定或被拒绝）");
        QCOMPARE(read.error().description(), sentence);

        QTemporaryDir folder;
        SettingsService settings(*keyring, {}, {folder.path()});
        SettingsViewModel vm(settings);
        QTRY_VERIFY_WITH_TIMEOUT(vm.keyringAnswered(), 30000);
        QCOMPARE(vm.apiKeyLoadError(), sentence);
        QCOMPARE(vm.apiKey(), QString());
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
