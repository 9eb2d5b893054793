<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>media</name>
    <message id="error.extraction_failed">
        <source>Audio extraction failed: %1</source>
        <translation>音频提取失败：%1</translation>
    </message>
    <message id="error.file_manager_error">
        <source>File manager error: %1</source>
        <translation>文件管理错误：%1</translation>
    </message>
    <message id="error.video_file_not_found_short">
        <source>Video file not found</source>
        <translation>找不到视频文件</translation>
    </message>
    <message id="error.audio_track_not_found">
        <source>Audio track not found</source>
        <translation>未找到音频轨道</translation>
    </message>
    <message id="error.operation_cancelled">
        <source>Operation cancelled</source>
        <translation>操作已取消</translation>
    </message>
    <message id="error.video_title_empty">
        <source>The video has no title</source>
        <translation>视频标题为空</translation>
    </message>
    <message id="error.video_file_not_found">
        <source>The video file could not be found</source>
        <translation>找不到视频文件</translation>
    </message>
    <message id="error.operation_failed">
        <source>Operation failed: %1</source>
        <translation>操作失败：%1</translation>
    </message>
    <message id="transcript.in_progress">
        <source>Transcribing</source>
        <translation>正在转录</translation>
    </message>
    <message id="transcript.auto_saved_at">
        <source>Auto-saved at %1</source>
        <translation>已自动保存于 %1</translation>
    </message>
    <message id="recognizer.model_unloadable">
        <source>whisper-cli cannot load the Whisper model (exit code %1)</source>
        <translation>whisper-cli 无法加载 Whisper 模型（退出码 %1）</translation>
    </message>
    <message id="recognizer.model_unloadable_signal">
        <source>whisper-cli cannot load the Whisper model (signal %1, %2)</source>
        <translation>whisper-cli 无法加载 Whisper 模型（信号 %1，%2）</translation>
    </message>
    <message id="recognizer.model_unloadable_stopped">
        <source>whisper-cli cannot load the Whisper model (stopped)</source>
        <translation>whisper-cli 无法加载 Whisper 模型（已结束其进程）</translation>
    </message>
    <message id="recognizer.crashed">
        <source>whisper-cli crashed (signal %1, %2)</source>
        <translation>whisper-cli 异常终止（信号 %1，%2）</translation>
    </message>
    <message id="recognizer.exit_code">
        <source>whisper-cli failed (exit code %1)</source>
        <translation>whisper-cli 运行失败（退出码 %1）</translation>
    </message>
    <message id="recognizer.failure_output">
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message id="recognizer.output_too_large">
        <source>The recognizer's output for this piece is too large (%1 MB, at most %2 MB)</source>
        <translation>该段的识别结果过大（%1 MB，上限 %2 MB）</translation>
    </message>
    <message id="recognizer.too_many_segments">
        <source>The recognizer returned %1 segments for %2 s of audio (at most %3)</source>
        <translation>识别器为 %2 秒的音频返回了 %1 个段落（上限 %3 个）</translation>
    </message>
    <message id="error.media_component_missing">
        <source>the media component could not be loaded: %1 was not found (looked for %2)</source>
        <translation>无法加载媒体组件：找不到 %1（查找位置：%2）</translation>
    </message>
    <message id="error.media_component_truncated">
        <source>the media component is damaged: %1 ends after %2 bytes, but its contents need %3 bytes; reinstall Kelvarion</source>
        <translation>媒体组件已损坏：%1 只有 %2 字节，其内容需要 %3 字节，请重新安装 Kelvarion</translation>
    </message>
    <message id="error.media_component_not_library">
        <source>the media component is damaged: %1 is not a library; reinstall Kelvarion</source>
        <translation>媒体组件已损坏：%1 不是库文件，请重新安装 Kelvarion</translation>
    </message>
    <message id="error.media_component_other_version">
        <source>the media component could not be loaded: %1 has interface version %2, this build needs %3</source>
        <translation>无法加载媒体组件：%1 的接口版本为 %2，此版本需要 %3</translation>
    </message>
    <message id="error.media_component_unversioned">
        <source>the media component could not be loaded: %1 has no interface version (a module of another build)</source>
        <translation>无法加载媒体组件：%1 没有接口版本（另一个版本的模块）</translation>
    </message>
    <message id="error.media_component_unavailable">
        <source>the media component could not be loaded: %1</source>
        <translation>无法加载媒体组件：%1</translation>
    </message>
    <message id="error.extraction_unreadable">
        <source>the file cannot be read (it is damaged or not accessible)</source>
        <translation>文件无法读取（已损坏或无法访问）</translation>
    </message>
    <message id="error.extraction_not_media">
        <source>the file is not a video or audio file that can be read</source>
        <translation>该文件不是可读取的视频或音频文件</translation>
    </message>
    <message id="error.extraction_cut_short">
        <source>the audio stops at %1 s of %2 s: the file is incomplete or was changed while it was read</source>
        <translation>音频在 %1 秒处中断，文件时长为 %2 秒，文件不完整或在读取时被改动</translation>
    </message>
    <message id="error.extraction_open_timeout">
        <source>the video file did not open within %1 seconds (a pipe, or a file of a network share that went away)</source>
        <translation>视频文件未能在 %1 秒内打开（管道，或已断开的网络共享上的文件）</translation>
    </message>
    <message id="error.extraction_changed">
        <source>the file was changed while it was being read</source>
        <translation>文件在读取时被改动</translation>
    </message>
</context>
</TS>
