/*
 * Holds the AI settings and the key as edited on screen, and moves them to and from the settings
 * service without letting a late answer replace newer input. File and key are read independently,
 * and each fills its fields unless an edit came during the read. A save waits for the file read,
 * then decides from the state of the key read whether to keep, store or remove the key. Reads and
 * key tests each have a helper object as context, and deleting it drops the answer. Key and test
 * outcome together decide whether the AI features count as ready.
 */
#include "assistant_vm/SettingsViewModel.h"

#include "app/Assign.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QFuture>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <map>

namespace kv {

SettingsViewModel::SettingsViewModel(SettingsService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_settings(AppSettings::defaults())
{
    startSettingsRead();
    startKeyRead();
    // A failed test's network words on screen are said again in a newly chosen language.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        // The outcome and the failure are passed by value, so setTestState may overwrite the
        // members they were copied from. Only the wording changes.
        if (name == languageDidChangeNotification && m_shownTestFailure)
            setTestState(m_isTestingAPIKey, m_shownTestFailure->description(), m_apiKeyTestSuccess, m_shownTestFailure);
    });
}

QString SettingsViewModel::categoryRawValue(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::General:
        return QStringLiteral("通用");
    case SettingsCategory::Ai:
        return QStringLiteral("AI 设置");
    case SettingsCategory::About:
        return QStringLiteral("关于");
    }
    return {};
}

QStringList SettingsViewModel::availableModels(ModelProvider provider)
{
    static const std::map<ModelProvider, QStringList> models{
        {ModelProvider::deepseek, {"deepseek-chat", "deepseek-coder"}},
        {ModelProvider::openai, {"gpt-4o", "gpt-4o-mini", "gpt-4-turbo", "gpt-3.5-turbo"}},
        {ModelProvider::anthropic,
         {"claude-3-5-sonnet-20241022", "claude-3-5-haiku-20241022", "claude-3-opus-20240229"}},
        {ModelProvider::zhipuai, {"glm-4", "glm-4-0520", "glm-4-air", "glm-4-airx", "glm-4-flash"}},
        {ModelProvider::kimi, {"moonshot-v1-8k", "moonshot-v1-32k", "moonshot-v1-128k"}},
        {ModelProvider::minimax, {"abab6.5", "abab6.5s", "abab6.5-chat", "abab6.5s-chat"}},
    };
    // A provider added to the enum needs an entry above, as std::map::at throws for a missing one.
    return models.at(provider);
}

QString SettingsViewModel::providerDisplayName(const QString &raw)
{
    const std::optional<ModelProvider> provider = fromRaw<ModelProvider>(raw);
    return provider ? displayName(*provider) : raw;
}

QStringList SettingsViewModel::providers() const
{
    QStringList list;
    for (ModelProvider p : allCases<ModelProvider>())
        list << rawValue(p);
    return list;
}

void SettingsViewModel::setSettings(const AppSettings &settings)
{
    // Set even when the value turns out equal: touching a field during a read is enough to keep
    // that read from replacing the fields.
    m_settingsEdited = true;
    if (assign(m_settings, settings))
        emit settingsChanged();
}

void SettingsViewModel::setProvider(const QString &provider)
{
    const std::optional<ModelProvider> parsed = fromRaw<ModelProvider>(provider);
    // An unknown raw value, or the provider already chosen, is no edit, so a read under way may
    // still fill the fields. The model name is left alone here; providerChanged adjusts it.
    if (!parsed || *parsed == m_settings.aiSettings.provider)
        return;
    AppSettings next = m_settings;
    next.aiSettings.provider = *parsed;
    setSettings(next);
}

void SettingsViewModel::setModelName(const QString &name)
{
    AppSettings next = m_settings;
    next.aiSettings.modelName = name;
    setSettings(next);
}

void SettingsViewModel::setMaxTokens(qint64 tokens)
{
    AppSettings next = m_settings;
    next.aiSettings.maxTokens = tokens;
    setSettings(next);
}

void SettingsViewModel::setMaxTokensNumber(double tokens)
{
    // std::clamp would hand NaN through to the conversion.
    if (std::isnan(tokens))
        return;
    // Converting a double outside the 64-bit range is undefined (it came out negative, and
    // the check then saved the minimum). The value is otherwise kept as typed until the check.
    constexpr double farOut = 1e15;
    // The bound fits a qint64, so 1e20 becomes 1e15 here and 128000 in validateMaxTokens. A
    // fraction is cut off: 12.9 gives 12.
    setMaxTokens(qint64(std::clamp(tokens, -farOut, farOut)));
}

void SettingsViewModel::setTemperature(double temperature)
{
    AppSettings next = m_settings;
    next.aiSettings.temperature = temperature;
    setSettings(next);
}

void SettingsViewModel::setApiKey(const QString &key)
{
    // The same text sent again keeps the test outcome and does not count as an edit.
    if (key == m_apiKey)
        return;
    m_keyEdited = true;
    dropRunningTest();
    setTestState(false, {}, std::nullopt);
    changeApiKey(key);
}

// The common end of typing a key and reading one; it does not mark an edit, which is up to the
// caller. Readiness is compared around the assignment: with no failed test, going from empty to
// "a" announces it, from "a" to "ab" does not.
void SettingsViewModel::changeApiKey(const QString &key)
{
    const bool wasReady = aiFeaturesReady();
    m_apiKey = key;
    emit apiKeyChanged();
    if (wasReady != aiFeaturesReady())
        emit aiFeaturesReadyChanged();
}

void SettingsViewModel::setShowAPIKey(bool show)
{
    if (assign(m_showAPIKey, show))
        emit showAPIKeyChanged();
}

SettingsViewModel::KeyTestOutcome SettingsViewModel::apiKeyTestOutcome() const
{
    // No outcome is not a failure: aiFeaturesReady counts an untested key as ready.
    if (!m_apiKeyTestSuccess)
        return KeyTestOutcome::Untested;
    return *m_apiKeyTestSuccess ? KeyTestOutcome::Passed : KeyTestOutcome::Failed;
}

void SettingsViewModel::setSelectedCategory(SettingsCategory category)
{
    if (assign(m_selectedCategory, category))
        emit selectedCategoryChanged();
}

void SettingsViewModel::setShowAdvancedSettings(bool show)
{
    if (assign(m_showAdvancedSettings, show))
        emit showAdvancedSettingsChanged();
}

// The fields show the stored settings once they arrive, unless the user has edited meanwhile.
void SettingsViewModel::startSettingsRead()
{
    // A newer read replaces one still under way, whose answer must not arrive after it.
    delete m_settingsRead;
    auto *read = new QObject(this);
    m_settingsRead = read;
    m_settingsLoading = true;
    // Only edits made while this read runs hold it off; earlier ones are replaced by what it
    // brings.
    m_settingsEdited = false;
    emit settingsChanged();
    onResult(read, m_service.loadSettings(), [this, read](const AppSettings &stored) {
        m_settingsRead = nullptr;
        read->deleteLater();
        m_settingsLoading = false;
        if (!m_settingsEdited)
            m_settings = stored;
        emit settingsChanged();
        // The flag is cleared as it is read, so a waiting save runs once. It comes after the
        // fields are settled and saves what they then hold.
        if (std::exchange(m_saveWaitsForRead, false))
            performSave();
    });
}

// The field shows the stored key once it arrives, unless the user has typed meanwhile.
void SettingsViewModel::startKeyRead()
{
    delete m_keyRead;
    auto *read = new QObject(this);
    m_keyRead = read;
    m_keyState = KeyState::loading;
    m_keyEdited = false;
    m_keyLoadError.clear();
    emit apiKeyChanged();
    onResult(read, m_service.loadAPIKey(), [this, read](const KeyringResult<std::optional<QString>> &key) {
        // Forgotten before anything is announced: a handler that starts another read
        // must not delete this one while it runs.
        m_keyRead = nullptr;
        read->deleteLater();
        // Stays true from here on: a reload returns the key state to loading but leaves this
        // alone.
        m_keyringAnswered = true;
        if (!key) {
            // The field and m_storedKey keep their values; the failed state is what makes
            // performSave treat an empty field as unknown.
            m_keyState = KeyState::failed;
            m_keyLoadError = key.error().description();
            warn(lcAssistant(), QStringLiteral("⚠️ [SettingsViewModel] 读取 API Key 失败: ") + m_keyLoadError);
            emit apiKeyChanged();
            return;
        }
        m_keyState = KeyState::loaded;
        m_storedKey = key->value_or(QString());
        if (!m_keyEdited) {
            // A reload that finds the same key lets a running test finish.
            if (m_storedKey != m_apiKey)
                dropRunningTest();
            changeApiKey(m_storedKey);
        } else {
            // The typed key stays, but the loading state has ended and views must hear of it. The
            // stored key is remembered for the comparison in performSave.
            emit apiKeyChanged();
        }
    });
}

void SettingsViewModel::loadSettings()
{
    startSettingsRead();
    startKeyRead();
}

void SettingsViewModel::followSavedSettings()
{
    // Each call adds another connection, so a second call on the same object would double the
    // reads.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == settingsDidChangeNotification)
            loadSettings();
    });
}

void SettingsViewModel::saveSettings()
{
    // Saving is reported at once, even while the save still waits for the file read.
    m_isSaving = true;
    m_saveErrorMessage.clear();
    emit savingChanged();
    if (m_settingsLoading)
        m_saveWaitsForRead = true;
    else
        performSave();
}

void SettingsViewModel::performSave()
{
    // Only a key that was read (and found absent or then emptied by the user) may be
    // removed; after a failed or unfinished read an empty field means "not known".
    KeyChange change = KeyChange::keep;
    // With "abc" stored and read, "abc" in the field is kept, "xyz" is stored and an empty field
    // removes the key. After a failed read, "abc" is stored and an empty field keeps whatever is
    // there.
    if (!m_apiKey.isEmpty())
        change = (m_keyState == KeyState::loaded && m_apiKey == m_storedKey) ? KeyChange::keep : KeyChange::store;
    else if (m_keyState == KeyState::loaded && !m_storedKey.isEmpty())
        change = KeyChange::remove;

    // The field can change before the answer comes, and m_storedKey must become the key that was
    // sent, not the one then typed.
    const QString key = m_apiKey;
    onResult(this, m_service.saveSettings(m_settings, change, key),
             [this, change, key](const Result<std::monostate, SettingsSaveError> &saved) {
                 m_isSaving = false;
                 if (saved) {
                     // After a store the keyring's content is known even if its read had failed,
                     // so emptying the field later can remove the key.
                     if (change != KeyChange::keep) {
                         m_storedKey = change == KeyChange::store ? key : QString();
                         m_keyState = KeyState::loaded;
                     }
                 } else {
                     m_saveErrorMessage = saved.error().description();
                 }
                 // The saving flag and error text are announced first, so a saveFinished handler
                 // finds them up to date.
                 emit savingChanged();
                 emit saveFinished(saved.ok());
             });
}

void SettingsViewModel::setTestState(bool testing, const QString &message, std::optional<bool> success,
                                     std::optional<KeyTestError> failure)
{
    // Replaced before the early return, so that it belongs to the latest state even when the
    // visible words are the same.
    m_shownTestFailure = std::move(failure);
    // Must be taken before the outcome changes: a failed test turns readiness off, clearing it
    // turns it on again if a key is set.
    const bool wasReady = aiFeaturesReady();
    if (testing == m_isTestingAPIKey && message == m_apiKeyTestMessage && success == m_apiKeyTestSuccess)
        return;
    m_isTestingAPIKey = testing;
    m_apiKeyTestMessage = message;
    m_apiKeyTestSuccess = success;
    emit apiKeyTestChanged();
    if (wasReady != aiFeaturesReady())
        emit aiFeaturesReadyChanged();
}

// A test of another provider or key says nothing about the current one: its request is
// dropped with its result.
void SettingsViewModel::dropRunningTest()
{
    if (!m_keyTest)
        return;
    // The QPointer becomes null with the deletion. Message and outcome need no change, since
    // testAPIKey cleared both when the test started.
    delete m_keyTest;
    m_isTestingAPIKey = false;
    emit apiKeyTestChanged();
}

void SettingsViewModel::testAPIKey()
{
    if (m_apiKey.isEmpty()) {
        // This message comes from no test error, so a language switch must not put an older
        // failure's words in its place.
        m_shownTestFailure.reset();
        m_apiKeyTestMessage = QStringLiteral("请先输入 API Key");
        m_apiKeyTestSuccess = false;
        emit apiKeyTestChanged();
        emit aiFeaturesReadyChanged();
        return;
    }
    setTestState(true, {}, std::nullopt);
    auto *test = new QObject(this);
    m_keyTest = test;
    onResult(test, m_service.testAPIKey(m_apiKey, m_settings.aiSettings.provider, test),
             [this, test](const KeyTestResult &result) {
                 // The context object is still in use by this callback, hence deleteLater instead
                 // of delete.
                 m_keyTest = nullptr;
                 test->deleteLater();
                 if (result)
                     setTestState(false, QStringLiteral("连接成功！API Key 有效"), true);
                 else
                     setTestState(false, result.error().description(), false, result.error());
             });
}

// Expected after setProvider: a model the new provider does not offer gives way to its first one,
// so "deepseek-chat" becomes "gpt-4o" under openai. A name that is in the list stays. The old test
// outcome goes in either case.
void SettingsViewModel::providerChanged()
{
    const QStringList models = availableModels();
    if (!models.contains(m_settings.aiSettings.modelName))
        setModelName(models.value(0));
    dropRunningTest();
    setTestState(false, {}, std::nullopt);
}

void SettingsViewModel::validateMaxTokens()
{
    // The setters accept values outside the range so that typing is not disturbed; this brings
    // them back, 0 to 1 and 200000 to 128000.
    const qint64 tokens = m_settings.aiSettings.maxTokens;
    if (tokens < minimumTokens)
        setMaxTokens(minimumTokens);
    else if (tokens > maximumTokens)
        setMaxTokens(maximumTokens);
}

void SettingsViewModel::validateTemperature()
{
    // As for the tokens, out-of-range values move to the nearer bound: 2.5 becomes 2.
    const double temperature = m_settings.aiSettings.temperature;
    if (temperature < minimumTemperature)
        setTemperature(minimumTemperature);
    else if (temperature > maximumTemperature)
        setTemperature(maximumTemperature);
}

SettingsViewModel *SettingsViewModelFactory::create(QObject *owner)
{
    auto *viewModel = new SettingsViewModel(m_service, owner);
    // Keeps the QML engine from garbage-collecting an object that its parent deletes.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    return viewModel;
}

} // namespace kv
