<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>views</name>
    <message id="project.title">
        <source>Projects</source>
        <translation>Projects</translation>
    </message>
    <message id="project.video_count" numerus="yes">
        <source>%n videos</source>
        <translation>
            <numerusform>%n video</numerusform>
            <numerusform>%n videos</numerusform>
        </translation>
    </message>
    <message id="project.empty_hint">
        <source>No projects yet.
Press Ctrl+O to import a video.</source>
        <translation>No projects yet.
Press Ctrl+O to import a video.</translation>
    </message>
    <message id="video.list">
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message id="video.empty_hint">
        <source>No videos in this project yet.
Press Ctrl+O to import one.</source>
        <translation>No videos in this project yet.
Press Ctrl+O to import one.</translation>
    </message>
    <message id="video.no_project_hint">
        <source>Select a project to see its videos.</source>
        <translation>Select a project to see its videos.</translation>
    </message>
    <message id="player.empty_hint">
        <source>Select or import a video</source>
        <translation>Select or import a video</translation>
    </message>
    <message id="player.play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="player.pause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="tab.study_panels">
        <source>Transcript and Summary</source>
        <translation>Transcript and Summary</translation>
    </message>
    <message id="ai.learning_assistant">
        <source>Learning Assistant</source>
        <translation>Learning Assistant</translation>
    </message>
</context>
</TS>
