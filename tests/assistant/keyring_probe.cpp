// Reads the key from the system keyring as the application does, and says what it got:
// "read: ok" or "read: <why not>". Placed by the test where it checks what the keyring module
// beside it (or its absence) gives, since the module is looked for relative to the executable.
#include "assistant/SettingsService.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<kv::SecretStore> keyring = kv::SettingsService::systemKeyring();
    const QFuture<kv::KeyringResult<std::optional<QString>>> read = keyring->read();
    if (!QTest::qWaitFor([&read] { return read.isFinished(); }, 60000) || read.resultCount() != 1)
        return 2;
    const kv::KeyringResult<std::optional<QString>> result = read.result();
    const QString line = QStringLiteral("read: ") + (result ? QStringLiteral("ok") : result.error().description());
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}
