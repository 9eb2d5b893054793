#pragma once

#include "assistant/SettingsService.h"
#include "model/AISettings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace kv {

// The screen state of the AI settings: the settings being edited, the key as typed, the
// key test and the chosen page. The main window keeps one (the panels read whether the
// AI features are ready); every opening of the settings window makes a fresh one.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY settingsChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE setModelName NOTIFY settingsChanged)
    // A number as the field gives it: a value beyond 64 bits must not wrap before the check.
    Q_PROPERTY(double maxTokens READ maxTokensNumber WRITE setMaxTokensNumber NOTIFY settingsChanged)
    Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY settingsChanged)
    Q_PROPERTY(QStringList availableModels READ availableModels NOTIFY settingsChanged)
    Q_PROPERTY(QStringList providers READ providers CONSTANT)
    // The settings file has not answered yet: the fields show the defaults meanwhile.
    Q_PROPERTY(bool isLoadingSettings READ isLoadingSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool isLoadingAPIKey READ isLoadingAPIKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString apiKeyLoadError READ apiKeyLoadError NOTIFY apiKeyChanged)
    // False until the keyring has answered the first read, either way: until then an empty
    // key says nothing about whether one is stored.
    Q_PROPERTY(bool keyringAnswered READ keyringAnswered NOTIFY apiKeyChanged)
    Q_PROPERTY(bool showAPIKey READ showAPIKey WRITE setShowAPIKey NOTIFY showAPIKeyChanged)
    Q_PROPERTY(bool isTestingAPIKey READ isTestingAPIKey NOTIFY apiKeyTestChanged)
    Q_PROPERTY(QString apiKeyTestMessage READ apiKeyTestMessage NOTIFY apiKeyTestChanged)
    // Untested while there is no outcome, else Passed or Failed.
    Q_PROPERTY(kv::SettingsViewModel::KeyTestOutcome apiKeyTestSuccess READ apiKeyTestOutcome NOTIFY apiKeyTestChanged)
    // A key is set and its last test did not fail.
    Q_PROPERTY(bool aiFeaturesReady READ aiFeaturesReady NOTIFY aiFeaturesReadyChanged)
    Q_PROPERTY(SettingsCategory selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(bool showAdvancedSettings READ showAdvancedSettings WRITE setShowAdvancedSettings NOTIFY
                   showAdvancedSettingsChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY savingChanged)

public:
    enum class SettingsCategory { General, Ai, About };
    Q_ENUM(SettingsCategory)
    // The outcome of the last key test.
    enum class KeyTestOutcome { Untested, Passed, Failed };
    Q_ENUM(KeyTestOutcome)

    static constexpr qint64 minimumTokens = 1;
    static constexpr qint64 maximumTokens = 128000;
    static constexpr double minimumTemperature = 0;
    static constexpr double maximumTemperature = 2;

    // Starts reading the settings file and the key; each fills its fields when it answers.
    explicit SettingsViewModel(SettingsService &service, QObject *parent = nullptr);

    // "通用", "AI 设置", "关于".
    static QString categoryRawValue(SettingsCategory category);
    // The models offered for a provider; the first is the one chosen on a provider change.
    static QStringList availableModels(ModelProvider provider);
    // The menu text of a provider given by its raw value; an unknown value shows as it is.
    Q_INVOKABLE static QString providerDisplayName(const QString &raw);

    const AppSettings &settings() const { return m_settings; }
    // The user's edit: a read of the file still under way no longer replaces the fields.
    void setSettings(const AppSettings &settings);
    bool isLoadingSettings() const { return m_settingsLoading; }
    QString provider() const { return rawValue(m_settings.aiSettings.provider); }
    void setProvider(const QString &provider);
    QString modelName() const { return m_settings.aiSettings.modelName; }
    void setModelName(const QString &name);
    qint64 maxTokens() const { return m_settings.aiSettings.maxTokens; }
    void setMaxTokens(qint64 tokens);
    double maxTokensNumber() const { return double(maxTokens()); }
    // Clamped into the range a token count can hold before it is converted; NaN is ignored.
    void setMaxTokensNumber(double tokens);
    double temperature() const { return m_settings.aiSettings.temperature; }
    void setTemperature(double temperature);
    QStringList availableModels() const { return availableModels(m_settings.aiSettings.provider); }
    QStringList providers() const;

    QString apiKey() const { return m_apiKey; }
    // The user's edit: an earlier test result no longer applies.
    void setApiKey(const QString &key);
    bool isLoadingAPIKey() const { return m_keyState == KeyState::loading; }
    QString apiKeyLoadError() const { return m_keyLoadError; }
    bool keyringAnswered() const { return m_keyringAnswered; }
    bool showAPIKey() const { return m_showAPIKey; }
    void setShowAPIKey(bool show);
    bool isTestingAPIKey() const { return m_isTestingAPIKey; }
    QString apiKeyTestMessage() const { return m_apiKeyTestMessage; }
    std::optional<bool> apiKeyTestSuccess() const { return m_apiKeyTestSuccess; }
    KeyTestOutcome apiKeyTestOutcome() const;
    bool aiFeaturesReady() const { return !m_apiKey.isEmpty() && m_apiKeyTestSuccess != false; }
    SettingsCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(SettingsCategory category);
    bool showAdvancedSettings() const { return m_showAdvancedSettings; }
    void setShowAdvancedSettings(bool show);
    bool isSaving() const { return m_isSaving; }
    QString saveErrorMessage() const { return m_saveErrorMessage; }

    // Reloads settings and key after every save of any settings window ("settingsDidChange"),
    // as the main window's view model must; its panels then see the new state. This is the
    // one listener: a panel does not reload it again, so each save reads the keyring once.
    void followSavedSettings();

    // Stores the key change and the file; `saveFinished` tells how it went, once the file is
    // written. On failure the old file and the old key stay, and nothing is announced. A save
    // asked before the file was read waits for that read, so that it never writes the
    // defaults over settings it has not seen.
    Q_INVOKABLE void saveSettings();
    Q_INVOKABLE void loadSettings();
    Q_INVOKABLE void testAPIKey();
    Q_INVOKABLE void providerChanged();
    Q_INVOKABLE void validateMaxTokens();
    Q_INVOKABLE void validateTemperature();

signals:
    void settingsChanged();
    void apiKeyChanged();
    void showAPIKeyChanged();
    void apiKeyTestChanged();
    void aiFeaturesReadyChanged();
    void selectedCategoryChanged();
    void showAdvancedSettingsChanged();
    void savingChanged();
    void saveFinished(bool ok);

private:
    enum class KeyState { loading, loaded, failed };
    void startSettingsRead();
    void startKeyRead();
    void performSave();
    // `failure`: the failed test whose words are shown, to say them again after a language switch.
    void setTestState(bool testing, const QString &message, std::optional<bool> success,
                      std::optional<KeyTestError> failure = std::nullopt);
    void dropRunningTest();
    void changeApiKey(const QString &key);

    SettingsService &m_service;
    AppSettings m_settings;
    bool m_settingsLoading = false;
    bool m_settingsEdited = false;
    bool m_saveWaitsForRead = false;
    QPointer<QObject> m_settingsRead;
    QString m_apiKey;
    KeyState m_keyState = KeyState::loading;
    bool m_keyringAnswered = false;
    // The key as last read or stored; the field differs from it once the user edits.
    QString m_storedKey;
    bool m_keyEdited = false;
    QString m_keyLoadError;
    QPointer<QObject> m_keyRead;
    QPointer<QObject> m_keyTest;
    bool m_showAPIKey = false;
    bool m_isTestingAPIKey = false;
    QString m_apiKeyTestMessage;
    std::optional<bool> m_apiKeyTestSuccess;
    std::optional<KeyTestError> m_shownTestFailure;
    SettingsCategory m_selectedCategory = SettingsCategory::General;
    bool m_showAdvancedSettings = false;
    bool m_isSaving = false;
    QString m_saveErrorMessage;
};

// Makes the settings window's view model, one per opening, owned by the window.
class SettingsViewModelFactory : public QObject
{
    Q_OBJECT
public:
    explicit SettingsViewModelFactory(SettingsService &service, QObject *parent = nullptr)
        : QObject(parent)
        , m_service(service)
    { }

    // The new view model is a child of `owner` and is destroyed with it.
    Q_INVOKABLE kv::SettingsViewModel *create(QObject *owner);

private:
    SettingsService &m_service;
};

} // namespace kv
