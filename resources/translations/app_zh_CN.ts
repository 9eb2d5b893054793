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
    <message id="startup.failure.title">
        <source>Kelvarion cannot start</source>
        <extracomment>Title of the message window shown when the application cannot start</extracomment>
        <translation>Kelvarion 无法启动</translation>
    </message>
    <message id="startup.database.cannotOpen">
        <source>The database file %1 cannot be opened.</source>
        <extracomment>%1: the file or folder</extracomment>
        <translation>无法打开数据库文件 %1。</translation>
    </message>
    <message id="startup.database.readOnly">
        <source>The database file %1 is read-only, so nothing could be saved.</source>
        <extracomment>%1: the file</extracomment>
        <translation>数据库文件 %1 是只读的，无法保存任何内容。</translation>
    </message>
    <message id="startup.database.locked">
        <source>The database file %1 is in use by another program.</source>
        <extracomment>%1: the file</extracomment>
        <translation>数据库文件 %1 正被另一个程序占用。</translation>
    </message>
    <message id="startup.database.unreadable">
        <source>The database file %1 is damaged or cannot be read. Nothing was written to it.</source>
        <extracomment>%1: the file</extracomment>
        <translation>数据库文件 %1 已损坏或无法读取。没有向它写入任何内容。</translation>
    </message>
    <message id="startup.database.foreign">
        <source>The file %1 is not a Kelvarion database. It was left unchanged.</source>
        <extracomment>%1: the file</extracomment>
        <translation>文件 %1 不是 Kelvarion 的数据库，未做任何更改。</translation>
    </message>
    <message id="startup.database.newer">
        <source>The database file %1 was written by a newer version of Kelvarion. It was left unchanged.</source>
        <extracomment>%1: the file</extracomment>
        <translation>数据库文件 %1 由更新版本的 Kelvarion 写入，未做任何更改。</translation>
    </message>
    <message id="startup.database.strayJournal">
        <source>Beside the database file %1 lies a file that Kelvarion did not write. Neither was changed.</source>
        <extracomment>%1: the database file; the reason names the file beside it</extracomment>
        <translation>数据库文件 %1 旁边有一个不是 Kelvarion 写入的文件。两个文件都未做任何更改。</translation>
    </message>
    <message id="startup.instance.failed">
        <source>The data folder %1 cannot be used.</source>
        <extracomment>%1: the folder</extracomment>
        <translation>无法使用数据文件夹 %1。</translation>
    </message>
    <message id="startup.instance.notResponding">
        <source>Kelvarion is already running on the data folder %1 (process %2), but it does not respond. Wait until it responds, or end that process, then start Kelvarion again.</source>
        <extracomment>%1: the data folder; %2: the process id of the running instance</extracomment>
        <translation>Kelvarion 已在数据文件夹 %1 中运行（进程 %2），但它没有响应。请等待它恢复响应，或结束该进程，然后再启动 Kelvarion。</translation>
    </message>
    <message id="startup.database.diskFull">
        <source>The disk holding the database file %1 is full. Nothing was written to it. Free some space, then start Kelvarion again.</source>
        <extracomment>%1: the file</extracomment>
        <translation>存放数据库文件 %1 的磁盘已满，没有向它写入任何内容。请释放一些空间，然后再启动 Kelvarion。</translation>
    </message>
    <message id="startup.instance.diskFull">
        <source>The disk holding the data folder %1 is full. Free some space, then start Kelvarion again.</source>
        <extracomment>%1: the folder</extracomment>
        <translation>存放数据文件夹 %1 的磁盘已满。请释放一些空间，然后再启动 Kelvarion。</translation>
    </message>
    <message id="startup.instance.lockIsFolder">
        <source>Kelvarion keeps the lock file %1 in its data folder to know whether it is already running there. A folder of that name stands there instead, so it cannot tell. Move that folder out of the data folder (or delete it), then start Kelvarion again.</source>
        <extracomment>%1: the lock file's path</extracomment>
        <translation>Kelvarion 用数据文件夹中的锁文件 %1 判断自己是否已在那里运行。那里现在是一个同名的文件夹，因此无法判断。请把这个文件夹移出数据文件夹（或删除它），然后再启动 Kelvarion。</translation>
    </message>
    <message id="startup.instance.lockIsSpecial">
        <source>Kelvarion keeps the lock file %1 in its data folder to know whether it is already running there. A special file of that name (a named pipe, a socket or a device) stands there instead, so it cannot tell. Move it out of the data folder (or delete it), then start Kelvarion again.</source>
        <extracomment>%1: the lock file's path</extracomment>
        <translation>Kelvarion 用数据文件夹中的锁文件 %1 判断自己是否已在那里运行。那里现在是一个同名的特殊文件（命名管道、套接字或设备），因此无法判断。请把它移出数据文件夹（或删除它），然后再启动 Kelvarion。</translation>
    </message>
    <message id="database.disk_full">
        <source>The disk is full, so this could not be saved. Free some space, then try again.</source>
        <extracomment>Why a save failed during a session: no room left on the disk of the library file</extracomment>
        <translation>磁盘已满，无法保存。请释放一些空间后再试。</translation>
    </message>
    <message id="startup.waiting.title">
        <source>Kelvarion is waiting for its database</source>
        <extracomment>Title of the notice shown while another program holds the database file</extracomment>
        <translation>Kelvarion 正在等待数据库</translation>
    </message>
    <message id="startup.waiting.locked">
        <source>The database file %1 is in use by another program. Kelvarion opens it as soon as that program lets go of it. Cancel ends Kelvarion.</source>
        <extracomment>%1: the file</extracomment>
        <translation>数据库文件 %1 正被另一个程序占用。该程序释放它后，Kelvarion 会立即打开它。点“取消”退出 Kelvarion。</translation>
    </message>
    <message id="startup.reason">
        <source>Reason: %1</source>
        <extracomment>%1: the technical reason</extracomment>
        <translation>原因：%1</translation>
    </message>
</context>
</TS>
