/*
 * Puts together the system prompt, the question prompt and the preset prompts from texts looked up
 * by key. Fixed runs of lines go through `joined`, which pairs each key with the line breaks that
 * follow it, while texts with placeholders are filled in with `arg`. No finished text is kept
 * between calls; each prompt is built anew.
 */
#include "assistant/PromptTemplateBuilder.h"

#include "assistant/SummaryText.h"
#include "model/Transcript.h"

#include <utility>

namespace kv {

namespace {

using PromptLine = std::pair<const char *, const char *>; // key, separator after its text

// A separator follows its own text, so a block that must end without a line break gives "" with
// its last key.
QString joined(const TextLookup &text, std::initializer_list<PromptLine> lines)
{
    QString out;
    for (const auto &[key, separator] : lines)
        out += text(key) + QLatin1String(separator);
    return out;
}

} // namespace

QString PromptTemplateBuilder::chatSystemPrompt() const
{
    return joined(m_text,
                  {
                      {"prompt.ai_learning_assistant_intro", "\n\n"},
                      {"prompt.ai_abilities_title", "\n"},
                      {"prompt.ai_ability_1", "\n"},
                      {"prompt.ai_ability_2", "\n"},
                      {"prompt.ai_ability_3", "\n"},
                      {"prompt.ai_ability_4", "\n\n"},
                      {"prompt.ai_style_requirements_title", "\n"},
                      {"prompt.ai_style_1", "\n"},
                      {"prompt.ai_style_2", "\n"},
                      {"prompt.ai_style_3", "\n"},
                      {"prompt.ai_style_4", "\n"},
                      {"prompt.ai_style_5", "\n\n"},
                      {"prompt.ai_video_content_title", "\n"},
                      {"prompt.ai_video_content_1", "\n"},
                      {"prompt.ai_video_content_2", ""},
                  });
}

QString PromptTemplateBuilder::buildChatPrompt(const QString &videoTitle, double currentTime, double duration,
                                               const QString &transcript, const QString &question) const
{
    QString prompt = m_text("prompt.video_info_title") + u'\n';
    prompt += m_text("prompt.video_title_label").arg(videoTitle) + u'\n';
    // One pass for both arguments, so a "%2" inside the first cannot be replaced again.
    prompt +=
        m_text("prompt.video_time_label").arg(formatTime(currentTime), formatTime(duration)) + QStringLiteral("\n\n");
    prompt += m_text("prompt.transcript_title") + u'\n';
    // Transcript and question are appended, not passed through `arg`, so a "%1" inside them stays
    // as it is. An empty transcript still leaves its title, followed by three line breaks.
    prompt += transcript + QStringLiteral("\n\n");
    prompt += m_text("prompt.user_question_title") + u'\n';
    prompt += question + QStringLiteral("\n\n");
    prompt += joined(m_text,
                     {
                         {"prompt.task_title", "\n"},
                         {"prompt.task_instruction_1", "\n"},
                         {"prompt.task_instruction_2", "\n"},
                         {"prompt.task_instruction_3", ""},
                     });
    return trimmedText(prompt);
}

QString PromptTemplateBuilder::buildPresetPrompt(QuickActionMode mode, const QString &transcript,
                                                 const QString &videoTitle) const
{
    // The start value covers a mode outside the three cases, which would otherwise leave the
    // pointer unset.
    const char *instruction = "prompt.summarize_instruction";
    switch (mode) {
    case QuickActionMode::summarize:
        instruction = "prompt.summarize_instruction";
        break;
    case QuickActionMode::takeNotes:
        instruction = "prompt.take_notes_instruction";
        break;
    case QuickActionMode::askQuestion:
        instruction = "prompt.ask_question_instruction";
        break;
    }
    // Title and transcript go in with one `arg` call, so a "%2" in the title is not replaced by
    // the transcript. No separator is added before the instruction: a line break between the two
    // has to come from the texts themselves.
    return m_text("prompt.base_video_info").arg(videoTitle, transcript) + m_text(instruction);
}

} // namespace kv
