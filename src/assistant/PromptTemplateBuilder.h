#pragma once

#include "assistant/TextLookup.h"
#include "model/Enum.h"

#include <QString>

#include <array>

namespace kv {

// The three one-click requests of the assistant panel.
enum class QuickActionMode { summarize, takeNotes, askQuestion };

template <> struct EnumTraits<QuickActionMode>
{
    static constexpr std::array cases{
        std::pair{QuickActionMode::summarize, "summarize"},
        std::pair{QuickActionMode::takeNotes, "takeNotes"},
        std::pair{QuickActionMode::askQuestion, "askQuestion"},
    };
};

// The texts a chat request sends. Wording comes from the "prompt." keys at the moment a
// prompt is built, so prompts follow the in-app language and a switch applies at once.
// The transcript goes in whole.
class PromptTemplateBuilder
{
public:
    explicit PromptTemplateBuilder(TextLookup text = inAppTextLookup())
        : m_text(std::move(text))
    { }

    QString chatSystemPrompt() const;
    // Trimmed of white space and line breaks at both ends only.
    QString buildChatPrompt(const QString &videoTitle, double currentTime, double duration, const QString &transcript,
                            const QString &question) const;
    QString buildPresetPrompt(QuickActionMode mode, const QString &transcript, const QString &videoTitle) const;

private:
    TextLookup m_text;
};

} // namespace kv
