#include "model/ComponentFailure.h"

#include <QCoreApplication>

namespace kv {

QString ComponentFailure::description(const TextLookup &text) const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::missing:
        //: The FFmpeg module is not beside the application; %1 its file name, %2 where it was looked for
        return text("error.media_component_missing").arg(path, detail);
    case Kind::truncated:
        //: The FFmpeg module file is cut short (an interrupted copy); %1 the file, %2 and %3 sizes in bytes
        return text("error.media_component_truncated").arg(path).arg(size).arg(needed);
    case Kind::notALibrary:
        //: The FFmpeg module file is not a shared library; %1 the file
        return text("error.media_component_not_library").arg(path);
    case Kind::otherVersion:
        //: The FFmpeg module belongs to another build; %1 the file, %2 its interface version, %3 the one needed
        return text("error.media_component_other_version").arg(path).arg(found).arg(needed);
    case Kind::unversioned:
        //: The FFmpeg module has no interface version (a module of another build); %1 the file
        return text("error.media_component_unversioned").arg(path);
    case Kind::unloadable:
        break;
    }
    //: The FFmpeg module beside the application is missing or unusable; %1 is why
    return text("error.media_component_unavailable").arg(detail);
}

QString ComponentFailure::logText() const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::missing:
        return QStringLiteral("找不到 %1（查找位置：%2）").arg(path, detail);
    case Kind::truncated:
        return QStringLiteral("%1 已损坏：文件只有 %2 字节，其内容需要 %3 字节").arg(path).arg(size).arg(needed);
    case Kind::notALibrary:
        return QStringLiteral("%1 已损坏：不是共享库").arg(path);
    case Kind::otherVersion:
        return QStringLiteral("%1 的接口版本为 %2，本版本需要 %3").arg(path).arg(found).arg(needed);
    case Kind::unversioned:
        return QStringLiteral("%1 没有接口版本（另一个版本的模块）").arg(path);
    case Kind::unloadable:
        break;
    }
    return detail;
}

QString interfaceText(const char *key)
{
    return qtTrId(key);
}

} // namespace kv
