<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>assistant</name>
    <message id="error.summary_api_error">
        <source>API error: %1</source>
        <translation>API error: %1</translation>
    </message>
    <message id="error.summary_decoding_error">
        <source>Decoding error: %1</source>
        <translation>Decoding error: %1</translation>
    </message>
    <message id="error.summary_network_error">
        <source>Network error: %1</source>
        <translation>Network error: %1</translation>
    </message>
    <message id="error.summary_no_api_key">
        <source>No API key configured. Add one in Settings.</source>
        <translation>No API key configured. Add one in Settings.</translation>
    </message>
    <message id="error.summary_invalid_transcript">
        <source>The transcript is empty.</source>
        <translation>The transcript is empty.</translation>
    </message>
    <message id="error.summary_invalid_response">
        <source>The AI service returned an invalid response.</source>
        <translation>The AI service returned an invalid response.</translation>
    </message>
    <message id="error.summary_request_cancelled">
        <source>Request cancelled.</source>
        <translation>Request cancelled.</translation>
    </message>
    <message id="error.summary_keyring_error">
        <source>Could not read the API key: %1</source>
        <translation>Could not read the API key: %1</translation>
    </message>
    <message id="error.summary_unsupported_provider">
        <source>The selected AI provider does not support summaries yet.</source>
        <translation>The selected AI provider does not support summaries yet.</translation>
    </message>
    <message id="error.summary_serialization_failed">
        <source>Could not build the request.</source>
        <translation>Could not build the request.</translation>
    </message>
    <message id="error.summary_parsing_failed">
        <source>Could not read the AI service's response.</source>
        <translation>Could not read the AI service's response.</translation>
    </message>
    <message id="summary.progress_generating">
        <source>Generating summary...</source>
        <translation>Generating summary...</translation>
    </message>
    <message id="summary.progress_connecting_deepseek">
        <source>Connecting to DeepSeek...</source>
        <translation>Connecting to DeepSeek...</translation>
    </message>
    <message id="summary.progress_connecting_openai">
        <source>Connecting to OpenAI...</source>
        <translation>Connecting to OpenAI...</translation>
    </message>
    <message id="summary.progress_connecting_anthropic">
        <source>Connecting to Anthropic...</source>
        <translation>Connecting to Anthropic...</translation>
    </message>
    <message id="summary.progress_processing_request">
        <source>Processing request...</source>
        <translation>Processing request...</translation>
    </message>
    <message id="summary.progress_parsing_response">
        <source>Parsing response...</source>
        <translation>Parsing response...</translation>
    </message>
    <message id="summary.progress_completed">
        <source>Summary completed</source>
        <translation>Summary completed</translation>
    </message>
    <message id="prompt.summary_system_message">
        <source>You are a study assistant who turns video content into clear, well-structured summaries for review.</source>
        <translation>You are a study assistant who turns video content into clear, well-structured summaries for review.</translation>
    </message>
    <message id="prompt.summary_intro">
        <source>Please write a structured study summary of the video transcript below.</source>
        <translation>Please write a structured study summary of the video transcript below.</translation>
    </message>
    <message id="prompt.summary_goal_title">
        <source>Goals:</source>
        <translation>Goals:</translation>
    </message>
    <message id="prompt.summary_goal_1">
        <source>1. Capture the video's central topic and main ideas</source>
        <translation>1. Capture the video's central topic and main ideas</translation>
    </message>
    <message id="prompt.summary_goal_2">
        <source>2. List the points most worth remembering</source>
        <translation>2. List the points most worth remembering</translation>
    </message>
    <message id="prompt.summary_goal_3">
        <source>3. Suggest actions the learner can take right away</source>
        <translation>3. Suggest actions the learner can take right away</translation>
    </message>
    <message id="prompt.summary_goal_4">
        <source>4. Help the learner review the video quickly</source>
        <translation>4. Help the learner review the video quickly</translation>
    </message>
    <message id="prompt.summary_requirements_title">
        <source>Requirements:</source>
        <translation>Requirements:</translation>
    </message>
    <message id="prompt.summary_requirement_1">
        <source>- Answer in English</source>
        <translation>- Answer in English</translation>
    </message>
    <message id="prompt.summary_requirement_2">
        <source>- Follow the format below exactly and keep every section heading</source>
        <translation>- Follow the format below exactly and keep every section heading</translation>
    </message>
    <message id="prompt.summary_requirement_3">
        <source>- Keep the core summary to 2-3 sentences</source>
        <translation>- Keep the core summary to 2-3 sentences</translation>
    </message>
    <message id="prompt.summary_requirement_4">
        <source>- Put each point and each action on its own line starting with "- "</source>
        <translation>- Put each point and each action on its own line starting with "- "</translation>
    </message>
    <message id="prompt.summary_requirement_5">
        <source>- Stay accurate; add nothing the transcript does not say</source>
        <translation>- Stay accurate; add nothing the transcript does not say</translation>
    </message>
    <message id="prompt.summary_requirement_6">
        <source>- Be concise and concrete</source>
        <translation>- Be concise and concrete</translation>
    </message>
    <message id="prompt.summary_core_summary_title">
        <source>## Core Summary</source>
        <translation>## Core Summary</translation>
    </message>
    <message id="prompt.summary_subtitle_content">
        <source>[The video's main content in 2-3 sentences]</source>
        <translation>[The video's main content in 2-3 sentences]</translation>
    </message>
    <message id="prompt.summary_key_points_title">
        <source>## Key Points</source>
        <translation>## Key Points</translation>
    </message>
    <message id="prompt.summary_action_items_title">
        <source>## Action Items</source>
        <translation>## Action Items</translation>
    </message>
    <message id="prompt.summary_transcript_content">
        <source>Transcript:</source>
        <translation>Transcript:</translation>
    </message>
    <message id="summary.parse_keyword_overview">
        <source>## Core Summary</source>
        <translation>## Core Summary</translation>
    </message>
    <message id="summary.parse_keyword_overview_alt">
        <source>## Overview</source>
        <translation>## Overview</translation>
    </message>
    <message id="summary.parse_keyword_keypoints">
        <source>## Key Points</source>
        <translation>## Key Points</translation>
    </message>
    <message id="summary.parse_keyword_keypoints_alt">
        <source>## Key Takeaways</source>
        <translation>## Key Takeaways</translation>
    </message>
    <message id="summary.parse_keyword_outline">
        <source>## Outline</source>
        <translation>## Outline</translation>
    </message>
    <message id="summary.parse_keyword_outline_alt">
        <source>## Structure</source>
        <translation>## Structure</translation>
    </message>
    <message id="summary.parse_keyword_actions">
        <source>## Action Items</source>
        <translation>## Action Items</translation>
    </message>
    <message id="summary.parse_keyword_actions_alt1">
        <source>## Recommendations</source>
        <translation>## Recommendations</translation>
    </message>
    <message id="summary.parse_keyword_actions_alt2">
        <source>## Next Steps</source>
        <translation>## Next Steps</translation>
    </message>
    <message id="summary.parse_default_prefix">
        <source>Video summary: </source>
        <translation>Video summary: </translation>
    </message>
    <message id="error.app_state_not_initialized">
        <source>The application is not ready yet. Try again in a moment.</source>
        <translation>The application is not ready yet. Try again in a moment.</translation>
    </message>
    <message id="error.select_video_first">
        <source>Please select a video first.</source>
        <translation>Please select a video first.</translation>
    </message>
    <message id="error.transcript_first_for_summary">
        <source>Transcribe the video first, then generate a summary.</source>
        <translation>Transcribe the video first, then generate a summary.</translation>
    </message>
    <message id="error.transcript_in_progress">
        <source>The video is being transcribed. Please wait until it finishes.</source>
        <translation>The video is being transcribed. Please wait until it finishes.</translation>
    </message>
    <message id="error.transcript_failed">
        <source>Transcription failed. Transcribe the video again and retry.</source>
        <translation>Transcription failed. Transcribe the video again and retry.</translation>
    </message>
    <message id="error.no_transcript_content">
        <source>The transcript is empty, so no summary can be made.</source>
        <translation>The transcript is empty, so no summary can be made.</translation>
    </message>
    <message id="error.no_video_or_transcript">
        <source>No video or transcript segments available.</source>
        <translation>No video or transcript segments available.</translation>
    </message>
    <message id="error.summary_generation_failed">
        <source>Summary generation failed: %1</source>
        <translation>Summary generation failed: %1</translation>
    </message>
    <message id="error.transcript_required">
        <source>Transcribe the video before asking the assistant.</source>
        <translation>Transcribe the video before asking the assistant.</translation>
    </message>
    <message id="error.message_send_failed">
        <source>Message could not be sent: %1</source>
        <translation>Message could not be sent: %1</translation>
    </message>
    <message id="error.load_chat_failed">
        <source>Could not load the chat history.</source>
        <translation>Could not load the chat history.</translation>
    </message>
    <message id="error.save_chat_failed">
        <source>Not saved; it is gone once you leave this video: %1</source>
        <translation>Not saved; it is gone once you leave this video: %1</translation>
    </message>
    <message id="transcript.auto_saved_at">
        <source>Auto-saved at %1</source>
        <translation>Auto-saved at %1</translation>
    </message>
    <message id="prompt.ai_learning_assistant_intro">
        <source>You are a patient, knowledgeable study assistant who helps learners understand the video they are watching.</source>
        <translation>You are a patient, knowledgeable study assistant who helps learners understand the video they are watching.</translation>
    </message>
    <message id="prompt.ai_abilities_title">
        <source>What you can do:</source>
        <translation>What you can do:</translation>
    </message>
    <message id="prompt.ai_ability_1">
        <source>1. Explain the concepts and terms in the video</source>
        <translation>1. Explain the concepts and terms in the video</translation>
    </message>
    <message id="prompt.ai_ability_2">
        <source>2. Answer questions about the video's content</source>
        <translation>2. Answer questions about the video's content</translation>
    </message>
    <message id="prompt.ai_ability_3">
        <source>3. Summarise key points and write study notes</source>
        <translation>3. Summarise key points and write study notes</translation>
    </message>
    <message id="prompt.ai_ability_4">
        <source>4. Pose questions and exercises that deepen understanding</source>
        <translation>4. Pose questions and exercises that deepen understanding</translation>
    </message>
    <message id="prompt.ai_style_requirements_title">
        <source>How to answer:</source>
        <translation>How to answer:</translation>
    </message>
    <message id="prompt.ai_style_1">
        <source>- Answer in English</source>
        <translation>- Answer in English</translation>
    </message>
    <message id="prompt.ai_style_2">
        <source>- Base answers on the video; do not invent facts</source>
        <translation>- Base answers on the video; do not invent facts</translation>
    </message>
    <message id="prompt.ai_style_3">
        <source>- Be clear and structured; use lists where they help</source>
        <translation>- Be clear and structured; use lists where they help</translation>
    </message>
    <message id="prompt.ai_style_4">
        <source>- Be concise and friendly</source>
        <translation>- Be concise and friendly</translation>
    </message>
    <message id="prompt.ai_style_5">
        <source>- Say so when the video does not cover a question</source>
        <translation>- Say so when the video does not cover a question</translation>
    </message>
    <message id="prompt.ai_video_content_title">
        <source>About the video content:</source>
        <translation>About the video content:</translation>
    </message>
    <message id="prompt.ai_video_content_1">
        <source>- The user provides the video title, the playback position and the transcript</source>
        <translation>- The user provides the video title, the playback position and the transcript</translation>
    </message>
    <message id="prompt.ai_video_content_2">
        <source>- The transcript comes from speech recognition and may contain errors</source>
        <translation>- The transcript comes from speech recognition and may contain errors</translation>
    </message>
    <message id="prompt.video_info_title">
        <source>[Video]</source>
        <translation>[Video]</translation>
    </message>
    <message id="prompt.video_title_label">
        <source>Title: %1</source>
        <translation>Title: %1</translation>
    </message>
    <message id="prompt.video_time_label">
        <source>Playback position: %1 / %2</source>
        <translation>Playback position: %1 / %2</translation>
    </message>
    <message id="prompt.transcript_title">
        <source>[Transcript]</source>
        <translation>[Transcript]</translation>
    </message>
    <message id="prompt.user_question_title">
        <source>[Question]</source>
        <translation>[Question]</translation>
    </message>
    <message id="prompt.task_title">
        <source>[Task]</source>
        <translation>[Task]</translation>
    </message>
    <message id="prompt.task_instruction_1">
        <source>1. Answer the question using the video's content</source>
        <translation>1. Answer the question using the video's content</translation>
    </message>
    <message id="prompt.task_instruction_2">
        <source>2. Prefer what is said around the current playback position</source>
        <translation>2. Prefer what is said around the current playback position</translation>
    </message>
    <message id="prompt.task_instruction_3">
        <source>3. If the video does not cover it, say so and give general guidance</source>
        <translation>3. If the video does not cover it, say so and give general guidance</translation>
    </message>
    <message id="prompt.base_video_info">
        <source>Video title: %1

Transcript:
%2

</source>
        <translation>Video title: %1

Transcript:
%2

</translation>
    </message>
    <message id="prompt.summarize_instruction">
        <source>Summarise the core points of this video as 3 to 7 bullet points, one sentence each.</source>
        <translation>Summarise the core points of this video as 3 to 7 bullet points, one sentence each.</translation>
    </message>
    <message id="prompt.take_notes_instruction">
        <source>Turn this video into study notes with:
- A short overview (one paragraph)
- A list of core concepts
- 2 to 5 practical suggestions or exercises</source>
        <translation>Turn this video into study notes with:
- A short overview (one paragraph)
- A list of core concepts
- 2 to 5 practical suggestions or exercises</translation>
    </message>
    <message id="prompt.ask_question_instruction">
        <source>Ask 3 to 5 thought-provoking questions about the video that help the learner think deeper, each with a short hint.</source>
        <translation>Ask 3 to 5 thought-provoking questions about the video that help the learner think deeper, each with a short hint.</translation>
    </message>
</context>
</TS>
