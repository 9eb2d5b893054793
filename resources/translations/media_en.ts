<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>media</name>
    <message id="error.extraction_failed">
        <source>Audio extraction failed: %1</source>
        <translation>Audio extraction failed: %1</translation>
    </message>
    <message id="error.file_manager_error">
        <source>File manager error: %1</source>
        <translation>File manager error: %1</translation>
    </message>
    <message id="error.video_file_not_found_short">
        <source>Video file not found</source>
        <translation>Video file not found</translation>
    </message>
    <message id="error.audio_track_not_found">
        <source>Audio track not found</source>
        <translation>Audio track not found</translation>
    </message>
    <message id="error.operation_cancelled">
        <source>Operation cancelled</source>
        <translation>Operation cancelled</translation>
    </message>
    <message id="error.video_title_empty">
        <source>The video has no title</source>
        <translation>The video has no title</translation>
    </message>
    <message id="error.video_file_not_found">
        <source>The video file could not be found</source>
        <translation>The video file could not be found</translation>
    </message>
    <message id="error.operation_failed">
        <source>Operation failed: %1</source>
        <translation>Operation failed: %1</translation>
    </message>
    <message id="transcript.in_progress">
        <source>Transcribing</source>
        <translation>Transcribing</translation>
    </message>
    <message id="transcript.auto_saved_at">
        <source>Auto-saved at %1</source>
        <translation>Auto-saved at %1</translation>
    </message>
</context>
</TS>
