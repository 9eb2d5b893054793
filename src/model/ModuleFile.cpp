#include "model/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <climits>
#include <cstring>
#include <elf.h>

namespace kv {

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

namespace {

ComponentFailure damaged(ComponentFailure::Kind kind, const QString &path, qint64 size = 0, qint64 needed = 0)
{
    ComponentFailure failure;
    failure.kind = kind;
    failure.path = path;
    failure.size = size;
    failure.needed = needed;
    return failure;
}

} // namespace

std::optional<ComponentFailure> inspectModuleFile(const QString &path)
{
    using Kind = ComponentFailure::Kind;
    const QFileInfo info(path);
    // Anything but a regular file (a FIFO would block the loader's open()) is no library.
    if (!info.isFile())
        return damaged(Kind::notALibrary, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // the loader says why it cannot read it
    const qint64 size = file.size();
    Elf64_Ehdr header;
    const QByteArray head = file.read(sizeof header);
    if (head.size() < SELFMAG || std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0)
        return damaged(Kind::notALibrary, path);
    if (head.size() < qsizetype(sizeof header))
        return damaged(Kind::truncated, path, size, qint64(sizeof header));
    std::memcpy(&header, head.constData(), sizeof header);
    // A library of another machine or word size is refused by the loader from its header alone.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_phentsize != sizeof(Elf64_Phdr))
        return std::nullopt;
    const quint64 tableEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(Elf64_Phdr);
    if (header.e_phoff > quint64(size) || tableEnd > quint64(size))
        return damaged(Kind::truncated, path, size, qint64(std::min<quint64>(tableEnd, quint64(LLONG_MAX))));
    if (!file.seek(qint64(header.e_phoff)))
        return std::nullopt;
    const QByteArray table = file.read(qint64(header.e_phnum) * qint64(sizeof(Elf64_Phdr)));
    if (table.size() != qsizetype(header.e_phnum) * qsizetype(sizeof(Elf64_Phdr)))
        return damaged(Kind::truncated, path, size, qint64(tableEnd));
    // Every loadable segment is mapped from the file: a page past its end is a SIGBUS when the
    // loader touches it (relocations, the dynamic section), which ends the process.
    quint64 needed = tableEnd;
    bool loadable = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, table.constData() + qsizetype(i) * qsizetype(sizeof segment), sizeof segment);
        if (segment.p_type != PT_LOAD)
            continue;
        loadable = true;
        if (segment.p_offset > ~quint64(0) - segment.p_filesz)
            return damaged(Kind::notALibrary, path);
        needed = std::max<quint64>(needed, segment.p_offset + segment.p_filesz);
    }
    if (!loadable)
        return damaged(Kind::notALibrary, path);
    if (needed > quint64(size))
        return damaged(Kind::truncated, path, size, qint64(std::min<quint64>(needed, quint64(LLONG_MAX))));
    return std::nullopt;
}

QStringList moduleCandidates(const QString &applicationDir, const QString &fileName, const QString &installedDir)
{
    const QDir dir(applicationDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("lib/") + fileName)),
            QDir::cleanPath(dir.filePath(installedDir + u'/' + fileName))};
}

QFunctionPointer loadModuleEntry(const QStringList &candidates, const char *versionSymbol, int version,
                                 const char *entrySymbol, ComponentFailure *whyNot)
{
    const auto refuse = [&](ComponentFailure reason) -> QFunctionPointer {
        *whyNot = std::move(reason);
        return nullptr;
    };
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [](const QString &path) { return QFileInfo::exists(path); });
    if (found == candidates.cend()) {
        ComponentFailure missing;
        missing.kind = ComponentFailure::Kind::missing;
        missing.path = candidates.isEmpty() ? QString() : QFileInfo(candidates.first()).fileName();
        missing.detail = candidates.join(QStringLiteral(", "));
        return refuse(missing);
    }
    const QString &path = *found;
    // Checked before it is mapped: loading a damaged file can end the process.
    if (std::optional<ComponentFailure> damage = inspectModuleFile(path))
        return refuse(std::move(*damage));
    // Kept loaded for the life of the process: what it made may outlive any owner here.
    auto *library = new QLibrary(path);
    if (!library->load()) {
        const QString reason = library->errorString();
        delete library;
        return refuse(reason);
    }
    const auto moduleVersion = reinterpret_cast<int (*)()>(library->resolve(versionSymbol));
    ComponentFailure foreign;
    foreign.path = path;
    if (!moduleVersion) {
        foreign.kind = ComponentFailure::Kind::unversioned;
        return refuse(foreign);
    }
    if (const int found = moduleVersion(); found != version) {
        foreign.kind = ComponentFailure::Kind::otherVersion;
        foreign.found = found;
        foreign.needed = version;
        return refuse(foreign);
    }
    const QFunctionPointer entry = library->resolve(entrySymbol);
    if (!entry)
        return refuse(QStringLiteral("%1 offers no entry point").arg(path));
    return entry;
}

} // namespace kv
