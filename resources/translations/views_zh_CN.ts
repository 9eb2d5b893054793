<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>views</name>
    <message id="project.title">
        <source>Projects</source>
        <translation>项目</translation>
    </message>
    <message id="project.video_count" numerus="yes">
        <source>%n videos</source>
        <translation>
            <numerusform>%n 个视频</numerusform>
        </translation>
    </message>
    <message id="project.empty_hint">
        <source>No projects yet.
Press Ctrl+O to import a video.</source>
        <translation>还没有项目
按 Ctrl+O 导入一个视频</translation>
    </message>
    <message id="video.list">
        <source>Videos</source>
        <translation>视频</translation>
    </message>
    <message id="video.empty_hint">
        <source>No videos in this project yet.
Press Ctrl+O to import one.</source>
        <translation>这个项目还没有视频
按 Ctrl+O 导入视频</translation>
    </message>
    <message id="video.no_project_hint">
        <source>Select a project to see its videos.</source>
        <translation>选择一个项目以查看其中的视频</translation>
    </message>
    <message id="player.empty_hint">
        <source>Select or import a video</source>
        <translation>选择或导入一个视频</translation>
    </message>
    <message id="player.play">
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message id="player.pause">
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message id="tab.study_panels">
        <source>Transcript and Summary</source>
        <translation>文字稿与摘要</translation>
    </message>
    <message id="ai.learning_assistant">
        <source>Learning Assistant</source>
        <translation>学习助手</translation>
    </message>
</context>
</TS>
