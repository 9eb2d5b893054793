<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>app</name>
    <message id="app.title">
        <source>Kelvarion</source>
        <translation>Kelvarion</translation>
    </message>
    <message id="settings.language.system">
        <source>Follow System</source>
        <extracomment>Language selector: follow the system language</extracomment>
        <translation>跟随系统</translation>
    </message>
    <message id="fileimporter.title">
        <source>Import Video</source>
        <extracomment>File importer dialog title</extracomment>
        <translation>导入视频</translation>
    </message>
    <message id="fileimporter.message">
        <source>Choose a video file to import</source>
        <extracomment>File importer dialog message</extracomment>
        <translation>选择要导入的视频文件</translation>
    </message>
    <message id="error.file_not_accessible">
        <source>No file was selected</source>
        <extracomment>No file selected</extracomment>
        <translation>未选择文件</translation>
    </message>
    <message id="error.import_failed">
        <source>Unknown error</source>
        <extracomment>Unknown error</extracomment>
        <translation>未知错误</translation>
    </message>
    <message id="fileimporter.filter_videos">
        <source>Video files</source>
        <extracomment>File importer filter name for movies</extracomment>
        <translation>视频文件</translation>
    </message>
    <message id="library.delete_failed">
        <source>The project could not be deleted: </source>
        <extracomment>Alert: a project deletion that did not reach the database, followed by the reason</extracomment>
        <translation>项目未能删除：</translation>
    </message>
    <message id="library.read_failed">
        <source>The project list could not be read: </source>
        <extracomment>Alert: the library could not be read from the database, followed by the reason</extracomment>
        <translation>项目列表未能读取：</translation>
    </message>
</context>
</TS>
