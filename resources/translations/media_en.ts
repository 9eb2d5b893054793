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
    <message id="recognizer.model_unloadable">
        <source>whisper-cli cannot load the Whisper model (exit code %1)</source>
        <translation>whisper-cli cannot load the Whisper model (exit code %1)</translation>
    </message>
    <message id="recognizer.model_unloadable_signal">
        <source>whisper-cli cannot load the Whisper model (signal %1, %2)</source>
        <translation>whisper-cli cannot load the Whisper model (signal %1, %2)</translation>
    </message>
    <message id="recognizer.model_unloadable_stopped">
        <source>whisper-cli cannot load the Whisper model (stopped)</source>
        <translation>whisper-cli cannot load the Whisper model (stopped)</translation>
    </message>
    <message id="recognizer.crashed">
        <source>whisper-cli crashed (signal %1, %2)</source>
        <translation>whisper-cli crashed (signal %1, %2)</translation>
    </message>
    <message id="recognizer.exit_code">
        <source>whisper-cli failed (exit code %1)</source>
        <translation>whisper-cli failed (exit code %1)</translation>
    </message>
    <message id="recognizer.failure_output">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="recognizer.output_too_large">
        <source>The recognizer's output for this piece is too large (%1 MB, at most %2 MB)</source>
        <translation>The recognizer's output for this piece is too large (%1 MB, at most %2 MB)</translation>
    </message>
    <message id="recognizer.too_many_segments">
        <source>The recognizer returned %1 segments for %2 s of audio (at most %3)</source>
        <translation>The recognizer returned %1 segments for %2 s of audio (at most %3)</translation>
    </message>
    <message id="error.media_component_missing">
        <source>the media component could not be loaded: %1 was not found (looked for %2)</source>
        <translation>the media component could not be loaded: %1 was not found (looked for %2)</translation>
    </message>
    <message id="error.media_component_truncated">
        <source>the media component is damaged: %1 ends after %2 bytes, but its contents need %3 bytes; reinstall Kelvarion</source>
        <translation>the media component is damaged: %1 ends after %2 bytes, but its contents need %3 bytes; reinstall Kelvarion</translation>
    </message>
    <message id="error.media_component_not_library">
        <source>the media component is damaged: %1 is not a library; reinstall Kelvarion</source>
        <translation>the media component is damaged: %1 is not a library; reinstall Kelvarion</translation>
    </message>
    <message id="error.media_component_other_version">
        <source>the media component could not be loaded: %1 has interface version %2, this build needs %3</source>
        <translation>the media component could not be loaded: %1 has interface version %2, this build needs %3</translation>
    </message>
    <message id="error.media_component_unversioned">
        <source>the media component could not be loaded: %1 has no interface version (a module of another build)</source>
        <translation>the media component could not be loaded: %1 has no interface version (a module of another build)</translation>
    </message>
    <message id="error.media_component_unavailable">
        <source>the media component could not be loaded: %1</source>
        <translation>the media component could not be loaded: %1</translation>
    </message>
    <message id="error.extraction_unreadable">
        <source>the file cannot be read (it is damaged or not accessible)</source>
        <translation>the file cannot be read (it is damaged or not accessible)</translation>
    </message>
    <message id="error.extraction_not_media">
        <source>the file is not a video or audio file that can be read</source>
        <translation>the file is not a video or audio file that can be read</translation>
    </message>
    <message id="error.extraction_cut_short">
        <source>the audio stops at %1 s of %2 s: the file is incomplete or was changed while it was read</source>
        <translation>the audio stops at %1 s of %2 s: the file is incomplete or was changed while it was read</translation>
    </message>
    <message id="error.extraction_open_timeout">
        <source>the video file did not open within %1 seconds (a pipe, or a file of a network share that went away)</source>
        <translation>the video file did not open within %1 seconds (a pipe, or a file of a network share that went away)</translation>
    </message>
    <message id="error.extraction_changed">
        <source>the file was changed while it was being read</source>
        <translation>the file was changed while it was being read</translation>
    </message>
</context>
</TS>
