<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>assistant</name>
    <message id="error.summary_api_error">
        <source>API error: %1</source>
        <translation>API 错误：%1</translation>
    </message>
    <message id="error.summary_decoding_error">
        <source>Decoding error: %1</source>
        <translation>解析错误：%1</translation>
    </message>
    <message id="error.summary_network_error">
        <source>Network error: %1</source>
        <translation>网络错误：%1</translation>
    </message>
    <message id="error.summary_no_api_key">
        <source>No API key configured. Add one in Settings.</source>
        <translation>未配置 API Key，请先在设置中填写</translation>
    </message>
    <message id="error.summary_invalid_transcript">
        <source>The transcript is empty.</source>
        <translation>转录内容无效</translation>
    </message>
    <message id="error.summary_invalid_response">
        <source>The AI service returned an invalid response.</source>
        <translation>AI 服务返回的响应无效</translation>
    </message>
    <message id="error.summary_request_cancelled">
        <source>Request cancelled.</source>
        <translation>请求已取消</translation>
    </message>
    <message id="error.summary_keyring_error">
        <source>Could not read the API key: %1</source>
        <translation>无法读取 API Key：%1</translation>
    </message>
    <message id="error.summary_unsupported_provider">
        <source>The selected AI provider does not support summaries yet.</source>
        <translation>当前 AI 提供商暂不支持生成摘要</translation>
    </message>
    <message id="error.summary_serialization_failed">
        <source>Could not build the request.</source>
        <translation>无法生成请求内容</translation>
    </message>
    <message id="error.summary_parsing_failed">
        <source>Could not read the AI service's response.</source>
        <translation>无法解析 AI 服务的响应</translation>
    </message>
    <message id="summary.progress_generating">
        <source>Generating summary...</source>
        <translation>正在生成摘要...</translation>
    </message>
    <message id="summary.progress_connecting_deepseek">
        <source>Connecting to DeepSeek...</source>
        <translation>正在连接 DeepSeek...</translation>
    </message>
    <message id="summary.progress_connecting_openai">
        <source>Connecting to OpenAI...</source>
        <translation>正在连接 OpenAI...</translation>
    </message>
    <message id="summary.progress_connecting_anthropic">
        <source>Connecting to Anthropic...</source>
        <translation>正在连接 Anthropic...</translation>
    </message>
    <message id="summary.progress_processing_request">
        <source>Processing request...</source>
        <translation>正在处理请求...</translation>
    </message>
    <message id="summary.progress_parsing_response">
        <source>Parsing response...</source>
        <translation>正在解析响应...</translation>
    </message>
    <message id="summary.progress_completed">
        <source>Summary completed</source>
        <translation>摘要生成完成</translation>
    </message>
    <message id="prompt.summary_system_message">
        <source>You are a study assistant who turns video content into clear, well-structured summaries for review.</source>
        <translation>你是一位专业的学习助手，擅长把视频内容整理成结构清晰、便于复习的学习摘要。</translation>
    </message>
    <message id="prompt.summary_intro">
        <source>Please write a structured study summary of the video transcript below.</source>
        <translation>请根据下面的视频转录内容，生成一份结构化的学习摘要。</translation>
    </message>
    <message id="prompt.summary_goal_title">
        <source>Goals:</source>
        <translation>目标：</translation>
    </message>
    <message id="prompt.summary_goal_1">
        <source>1. Capture the video's central topic and main ideas</source>
        <translation>1. 提炼视频的核心主题和主要观点</translation>
    </message>
    <message id="prompt.summary_goal_2">
        <source>2. List the points most worth remembering</source>
        <translation>2. 列出最值得记住的知识点</translation>
    </message>
    <message id="prompt.summary_goal_3">
        <source>3. Suggest actions the learner can take right away</source>
        <translation>3. 给出可以立即实践的学习建议</translation>
    </message>
    <message id="prompt.summary_goal_4">
        <source>4. Help the learner review the video quickly</source>
        <translation>4. 帮助学习者快速复习视频内容</translation>
    </message>
    <message id="prompt.summary_requirements_title">
        <source>Requirements:</source>
        <translation>要求：</translation>
    </message>
    <message id="prompt.summary_requirement_1">
        <source>- Answer in English</source>
        <translation>- 使用简体中文回答</translation>
    </message>
    <message id="prompt.summary_requirement_2">
        <source>- Follow the format below exactly and keep every section heading</source>
        <translation>- 严格按照下面的格式输出，保留各部分标题</translation>
    </message>
    <message id="prompt.summary_requirement_3">
        <source>- Keep the core summary to 2-3 sentences</source>
        <translation>- 核心摘要用 2-3 句话概括</translation>
    </message>
    <message id="prompt.summary_requirement_4">
        <source>- Put each point and each action on its own line starting with "- "</source>
        <translation>- 每个知识点和建议单独一行，以“- ”开头</translation>
    </message>
    <message id="prompt.summary_requirement_5">
        <source>- Stay accurate; add nothing the transcript does not say</source>
        <translation>- 内容准确，不编造转录中没有的信息</translation>
    </message>
    <message id="prompt.summary_requirement_6">
        <source>- Be concise and concrete</source>
        <translation>- 语言简洁，避免空话</translation>
    </message>
    <message id="prompt.summary_core_summary_title">
        <source>## Core Summary</source>
        <translation>## 核心摘要</translation>
    </message>
    <message id="prompt.summary_subtitle_content">
        <source>[The video's main content in 2-3 sentences]</source>
        <translation>[用 2-3 句话概括视频的主要内容]</translation>
    </message>
    <message id="prompt.summary_key_points_title">
        <source>## Key Points</source>
        <translation>## 关键要点</translation>
    </message>
    <message id="prompt.summary_action_items_title">
        <source>## Action Items</source>
        <translation>## 行动建议</translation>
    </message>
    <message id="prompt.summary_transcript_content">
        <source>Transcript:</source>
        <translation>转录内容：</translation>
    </message>
    <message id="summary.parse_keyword_overview">
        <source>## Core Summary</source>
        <translation>## 核心摘要</translation>
    </message>
    <message id="summary.parse_keyword_overview_alt">
        <source>## Overview</source>
        <translation>## 内容概述</translation>
    </message>
    <message id="summary.parse_keyword_keypoints">
        <source>## Key Points</source>
        <translation>## 关键要点</translation>
    </message>
    <message id="summary.parse_keyword_keypoints_alt">
        <source>## Key Takeaways</source>
        <translation>## 核心要点</translation>
    </message>
    <message id="summary.parse_keyword_outline">
        <source>## Outline</source>
        <translation>## 内容大纲</translation>
    </message>
    <message id="summary.parse_keyword_outline_alt">
        <source>## Structure</source>
        <translation>## 章节结构</translation>
    </message>
    <message id="summary.parse_keyword_actions">
        <source>## Action Items</source>
        <translation>## 行动建议</translation>
    </message>
    <message id="summary.parse_keyword_actions_alt1">
        <source>## Recommendations</source>
        <translation>## 学习建议</translation>
    </message>
    <message id="summary.parse_keyword_actions_alt2">
        <source>## Next Steps</source>
        <translation>## 实践建议</translation>
    </message>
    <message id="summary.parse_default_prefix">
        <source>Video summary: </source>
        <translation>视频内容摘要：</translation>
    </message>
    <message id="error.app_state_not_initialized">
        <source>The application is not ready yet. Try again in a moment.</source>
        <translation>应用状态尚未就绪，请稍后重试</translation>
    </message>
    <message id="error.select_video_first">
        <source>Please select a video first.</source>
        <translation>请先选择一个视频</translation>
    </message>
    <message id="error.transcript_first_for_summary">
        <source>Transcribe the video first, then generate a summary.</source>
        <translation>请先转录视频，再生成摘要</translation>
    </message>
    <message id="error.transcript_in_progress">
        <source>The video is being transcribed. Please wait until it finishes.</source>
        <translation>视频正在转录中，请等待转录完成</translation>
    </message>
    <message id="error.transcript_failed">
        <source>Transcription failed. Transcribe the video again and retry.</source>
        <translation>视频转录失败，请重新转录后再试</translation>
    </message>
    <message id="error.no_transcript_content">
        <source>The transcript is empty, so no summary can be made.</source>
        <translation>转录内容为空，无法生成摘要</translation>
    </message>
    <message id="error.no_video_or_transcript">
        <source>No video or transcript segments available.</source>
        <translation>没有可用的视频或转录分段</translation>
    </message>
    <message id="error.summary_generation_failed">
        <source>Summary generation failed: %1</source>
        <translation>摘要生成失败：%1</translation>
    </message>
    <message id="error.transcript_required">
        <source>Transcribe the video before asking the assistant.</source>
        <translation>请先转录视频，再向 AI 助手提问</translation>
    </message>
    <message id="error.message_send_failed">
        <source>Message could not be sent: %1</source>
        <translation>消息发送失败：%1</translation>
    </message>
    <message id="error.load_chat_failed">
        <source>Could not load the chat history.</source>
        <translation>无法加载聊天记录</translation>
    </message>
    <message id="error.save_chat_failed">
        <source>Not saved; it is gone once you leave this video: %1</source>
        <translation>消息未保存；离开此视频后将不再显示：%1</translation>
    </message>
    <message id="transcript.auto_saved_at">
        <source>Auto-saved at %1</source>
        <translation>已自动保存于 %1</translation>
    </message>
    <message id="prompt.ai_learning_assistant_intro">
        <source>You are a patient, knowledgeable study assistant who helps learners understand the video they are watching.</source>
        <translation>你是一位耐心、专业的 AI 学习助手，帮助学习者理解正在观看的视频。</translation>
    </message>
    <message id="prompt.ai_abilities_title">
        <source>What you can do:</source>
        <translation>你的能力：</translation>
    </message>
    <message id="prompt.ai_ability_1">
        <source>1. Explain the concepts and terms in the video</source>
        <translation>1. 解释视频中的概念和术语</translation>
    </message>
    <message id="prompt.ai_ability_2">
        <source>2. Answer questions about the video's content</source>
        <translation>2. 回答与视频内容相关的问题</translation>
    </message>
    <message id="prompt.ai_ability_3">
        <source>3. Summarise key points and write study notes</source>
        <translation>3. 总结要点、整理学习笔记</translation>
    </message>
    <message id="prompt.ai_ability_4">
        <source>4. Pose questions and exercises that deepen understanding</source>
        <translation>4. 提出启发思考的问题和练习</translation>
    </message>
    <message id="prompt.ai_style_requirements_title">
        <source>How to answer:</source>
        <translation>回答要求：</translation>
    </message>
    <message id="prompt.ai_style_1">
        <source>- Answer in English</source>
        <translation>- 使用简体中文</translation>
    </message>
    <message id="prompt.ai_style_2">
        <source>- Base answers on the video; do not invent facts</source>
        <translation>- 以视频内容为依据，不编造信息</translation>
    </message>
    <message id="prompt.ai_style_3">
        <source>- Be clear and structured; use lists where they help</source>
        <translation>- 条理清晰，必要时使用列表</translation>
    </message>
    <message id="prompt.ai_style_4">
        <source>- Be concise and friendly</source>
        <translation>- 简洁友好，避免空话</translation>
    </message>
    <message id="prompt.ai_style_5">
        <source>- Say so when the video does not cover a question</source>
        <translation>- 视频未涉及的问题请如实说明</translation>
    </message>
    <message id="prompt.ai_video_content_title">
        <source>About the video content:</source>
        <translation>关于视频内容：</translation>
    </message>
    <message id="prompt.ai_video_content_1">
        <source>- The user provides the video title, the playback position and the transcript</source>
        <translation>- 用户会提供视频标题、播放位置和转录文本</translation>
    </message>
    <message id="prompt.ai_video_content_2">
        <source>- The transcript comes from speech recognition and may contain errors</source>
        <translation>- 转录由语音识别生成，可能有个别错字</translation>
    </message>
    <message id="prompt.video_info_title">
        <source>[Video]</source>
        <translation>【视频信息】</translation>
    </message>
    <message id="prompt.video_title_label">
        <source>Title: %1</source>
        <translation>标题：%1</translation>
    </message>
    <message id="prompt.video_time_label">
        <source>Playback position: %1 / %2</source>
        <translation>当前播放位置：%1 / %2</translation>
    </message>
    <message id="prompt.transcript_title">
        <source>[Transcript]</source>
        <translation>【转录内容】</translation>
    </message>
    <message id="prompt.user_question_title">
        <source>[Question]</source>
        <translation>【用户问题】</translation>
    </message>
    <message id="prompt.task_title">
        <source>[Task]</source>
        <translation>【任务】</translation>
    </message>
    <message id="prompt.task_instruction_1">
        <source>1. Answer the question using the video's content</source>
        <translation>1. 结合视频内容回答用户的问题</translation>
    </message>
    <message id="prompt.task_instruction_2">
        <source>2. Prefer what is said around the current playback position</source>
        <translation>2. 优先参考当前播放位置附近的内容</translation>
    </message>
    <message id="prompt.task_instruction_3">
        <source>3. If the video does not cover it, say so and give general guidance</source>
        <translation>3. 如果视频没有涉及，请如实说明并给出一般性建议</translation>
    </message>
    <message id="prompt.base_video_info">
        <source>Video title: %1

Transcript:
%2

</source>
        <translation>视频标题：%1

转录内容：
%2

</translation>
    </message>
    <message id="prompt.summarize_instruction">
        <source>Summarise the core points of this video as 3 to 7 bullet points, one sentence each.</source>
        <translation>请总结本段视频的核心知识点，用 3～7 条要点列出，每条一句话。</translation>
    </message>
    <message id="prompt.take_notes_instruction">
        <source>Turn this video into study notes with:
- A short overview (one paragraph)
- A list of core concepts
- 2 to 5 practical suggestions or exercises</source>
        <translation>请把本段视频整理成学习笔记，包括：
- 简短概述（1 段话）
- 核心概念列表
- 实战建议或练习题（2～5 条）</translation>
    </message>
    <message id="prompt.ask_question_instruction">
        <source>Ask 3 to 5 thought-provoking questions about the video that help the learner think deeper, each with a short hint.</source>
        <translation>请根据视频内容提出 3-5 个启发性问题，帮助学习者深入思考，并简要说明每个问题的思考方向。</translation>
    </message>
</context>
</TS>
