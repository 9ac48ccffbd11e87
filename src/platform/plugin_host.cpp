/*
 * Loads shared-library plug-ins and gives them a C interface to the BinaryMessenger. Each library
 * is opened with QLibrary, a registration function whose name is derived from the file name is
 * resolved, and that function is called with a registrar whose `api` points to a static function
 * table. Plug-ins use the table to reach the messenger, install handlers, send messages, answer
 * calls and hand over objects to destroy at shutdown. Handlers go straight onto the messenger,
 * sends go through an outlet; the destructor closes the outlet, removes the plug-ins' handlers and
 * destroys their objects in reverse order. loadPluginsOnFirstUse defers loading until the
 * messenger calls its missing-handler hook.
 */
#include "plugin_host.h"

#include "vorlink_plugin_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QPointer>
#include <QSet>

#include <cstdio>
#include <vector>

// The structures behind the opaque handles of the C interface.
struct VorlinkRegistrar {
    const VorlinkHostApi *api; // must stay the first member: see vorlinkHostApi()
    // Back-pointer through which the static C callbacks reach the host's state.
    vorlink::PluginHost::Private *host;
};

struct VorlinkMessenger {
    // One per host: messengerOf hands every plug-in the address of the instance inside Private, so
    // it lives as long as the host.
    vorlink::PluginHost::Private *host;
};

struct VorlinkReplyHandle {
    // Allocated for each incoming message and freed only by sendReply.
    vorlink::BinaryMessenger::Reply reply;
};

namespace vorlink {

struct PluginHost::Private {
    QPointer<BinaryMessenger> messenger;
    // Plug-in threads send through this, never through `messenger`: it outlives the messenger
    // and is closed before the plug-ins are torn down.
    std::shared_ptr<MessengerOutlet> outlet;
    VorlinkRegistrar registrar{nullptr, this};
    VorlinkMessenger cMessenger{this};
    QSet<QString> pluginChannels; // channels whose handler a plug-in installed
    // Objects with their destroy callbacks, in registration order; the destructor walks them
    // backwards.
    std::vector<std::pair<void *, VorlinkDestroyCallback>> objects;
    // Canonical paths, so that a symlink and its target count as one library in loadPlugin.
    QSet<QString> loadedPaths;
    // Base names, used by loadPlugins to skip a plug-in already loaded from an earlier directory.
    QSet<QString> loadedNames;
    bool loadOnFirstUse = false; // the messenger's missing-handler hook is ours

    static const VorlinkHostApi api;

    static VorlinkMessengerRef messengerOf(VorlinkRegistrarRef r) { return &r->host->cMessenger; }

    static void setMessageHandler(VorlinkMessengerRef m, const char *channel, VorlinkMessageHandler handler, void *userData)
    {
        Private *d = m->host;
        const QString name = QString::fromUtf8(channel);
        // Without a messenger, installing or removing a handler does nothing and nothing is
        // recorded.
        if (!d->messenger)
            return;
        if (!handler) {
            d->messenger->removeMessageHandler(name);
            d->pluginChannels.remove(name);
            return;
        }
        // Recorded so the destructor can remove the handler before the plug-in's code is torn
        // down.
        d->pluginChannels.insert(name);
        d->messenger->setMessageHandler(name, [handler, userData](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            // The plug-in must pass this handle to sendReply to answer; that call is what frees
            // it.
            auto *handle = new VorlinkReplyHandle{reply};
            handler(reinterpret_cast<const uint8_t *>(message.constData()), static_cast<size_t>(message.size()), handle, userData);
        });
    }

    static void send(VorlinkMessengerRef m, const char *channel, const uint8_t *message, size_t size,
                     VorlinkReplyCallback onReply, void *userData)
    {
        Private *d = m->host;
        // With no outlet (no messenger at construction) the message is dropped and onReply never
        // runs.
        if (!d->outlet)
            return;
        BinaryMessenger::Reply reply;
        if (onReply) {
            reply = [onReply, userData](const QByteArray &answer) {
                onReply(reinterpret_cast<const uint8_t *>(answer.constData()), static_cast<size_t>(answer.size()), userData);
            };
        }
        // The bytes are copied into a QByteArray, so the plug-in may reuse its buffer once this
        // returns.
        d->outlet->send(QString::fromUtf8(channel),
                        QByteArray(reinterpret_cast<const char *>(message), static_cast<qsizetype>(size)), std::move(reply));
    }

    static void sendReply(VorlinkReplyHandleRef handle, const uint8_t *data, size_t size)
    {
        // A null handle is ignored; after this call the handle is deleted and must not be used
        // again.
        if (!handle)
            return;
        if (handle->reply)
            handle->reply(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
        delete handle;
    }

    static void addPlugin(VorlinkRegistrarRef r, void *object, VorlinkDestroyCallback destroy)
    {
        r->host->objects.emplace_back(object, destroy);
    }
};

// The initializer order must match the field order of VorlinkHostApi, with the interface version
// first.
const VorlinkHostApi PluginHost::Private::api = {
    VORLINK_PLUGIN_API_VERSION, &Private::messengerOf, &Private::setMessageHandler,
    &Private::send,             &Private::sendReply,   &Private::addPlugin,
};

PluginHost::PluginHost(BinaryMessenger *messenger) : d(std::make_unique<Private>())
{
    d->messenger = messenger;
    if (messenger)
        d->outlet = messenger->openOutlet();
    // Set here rather than in the member initializer, which can only take nullptr before `api` is
    // wired.
    d->registrar.api = &Private::api;
}

PluginHost::~PluginHost()
{
    // Plug-in threads may still send until their objects are destroyed below; from here on
    // their messages are dropped.
    if (d->outlet)
        d->outlet->close();
    if (d->messenger) {
        // The hook captures `this`; it is cleared only while still ours, that is, before it has
        // fired.
        if (d->loadOnFirstUse)
            d->messenger->setMissingHandlerHook({});
        for (const QString &channel : std::as_const(d->pluginChannels))
            d->messenger->removeMessageHandler(channel);
    }
    // Reverse order: an object registered later may rely on one registered earlier.
    for (auto it = d->objects.rbegin(); it != d->objects.rend(); ++it) {
        if (it->second)
            it->second(it->first);
    }
}

BinaryMessenger *PluginHost::messenger() const
{
    return d->messenger;
}

// A table maps names whose words are run together; other names are split on underscores and each
// part capitalised. Example: "foo_bar_plugin" gives "FooBarPluginCApiRegisterWithRegistrar", and
// "wavesink_plugin" gives "WaveSinkPluginCApiRegisterWithRegistrar" from the table rather than
// "Wavesink…".
QString PluginHost::registrationSymbol(const QString &libraryBaseName)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("wavesink_plugin"), QStringLiteral("WaveSinkPlugin")},
        {QStringLiteral("wavesource_plugin"), QStringLiteral("WaveSourcePlugin")},
    };
    QString name = known.value(libraryBaseName);
    if (name.isEmpty()) {
        const QStringList parts = libraryBaseName.split(QLatin1Char('_'), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            name += part.left(1).toUpper() + part.mid(1);
    }
    return name + QStringLiteral("CApiRegisterWithRegistrar");
}

bool PluginHost::loadPlugin(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    // canonicalFilePath is empty for a file that does not exist, which is what the next check
    // relies on.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return fail(QStringLiteral("no such file"));
    if (d->loadedPaths.contains(canonical))
        return fail(QStringLiteral("already loaded"));

    QString baseName = info.completeBaseName();
    // "libwavesink_plugin.so" has the complete base name "libwavesink_plugin", which becomes
    // "wavesink_plugin" here.
    if (baseName.startsWith(QStringLiteral("lib")) && !QLibrary::isLibrary(baseName))
        baseName = baseName.mid(3);

    QLibrary library(canonical);
    // Resolves every undefined symbol at load time, so a library with a missing dependency fails
    // here rather than when first called.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        return fail(library.errorString());
    const QString symbol = registrationSymbol(baseName);
    auto registerFn = reinterpret_cast<VorlinkRegisterFunction>(library.resolve(symbol.toUtf8().constData()));
    if (!registerFn) {
        // Nothing is recorded on this path, so the same file can be tried again later.
        library.unload();
        return fail(QStringLiteral("no export %1").arg(symbol));
    }
    // Recorded before registration runs; a QLibrary going out of scope does not unload the
    // library, so its code stays mapped.
    d->loadedPaths.insert(canonical);
    d->loadedNames.insert(baseName);
    registerFn(&d->registrar);
    return true;
}

PluginHost::LoadReport PluginHost::loadPlugins(const QStringList &dirs)
{
    LoadReport report;
    for (const QString &dir : dirs) {
        // Only readable files ending in "_plugin.so" are taken, sorted by name, so loading order
        // is stable within a directory.
        const QFileInfoList entries =
            QDir(dir).entryInfoList({QStringLiteral("*_plugin.so")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString baseName = entry.completeBaseName();
            if (d->loadedNames.contains(baseName))
                continue;
            QString error;
            if (loadPlugin(entry.filePath(), &error)) {
                report.loaded.append(baseName);
            } else if (error != QStringLiteral("already loaded")) {
                const QString line = entry.filePath() + QStringLiteral(": ") + error;
                report.failed.append(line);
                std::fprintf(stderr, "vorlink: plug-in skipped: %s\n", line.toLocal8Bit().constData());
            }
        }
    }
    return report;
}

void PluginHost::loadPluginsOnFirstUse(const QStringList &dirs)
{
    if (!d->messenger)
        return;
    // Marks the hook as ours, so the destructor clears it while it has not yet fired.
    d->loadOnFirstUse = true;
    d->messenger->setMissingHandlerHook([this, dirs] {
        // Cleared first: once the hook has fired, the destructor leaves the messenger's hook
        // alone.
        d->loadOnFirstUse = false;
        loadPlugins(dirs);
    });
}

// Order: the program's folder, the install folder relative to it, then VORLINK_PLUGIN_PATH entries
// not already listed. Example: "/a::/b:/a" adds /a and /b, skipping the empty entry and the
// repeat. Without a QCoreApplication only the variable's entries remain.
QStringList PluginHost::defaultSearchPath()
{
    QStringList dirs;
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        dirs.append(programDir);
        // Installed, they live in the library folder. The way there from the program's folder is
        // relative, so that a tree unpacked under another root finds its own plug-ins and never
        // those of the system.
        dirs.append(QDir::cleanPath(programDir + QStringLiteral("/" VORLINK_PLUGINDIR_FROM_BINDIR)));
    }
    const QString extra = qEnvironmentVariable("VORLINK_PLUGIN_PATH");
    for (const QString &dir : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}

} // namespace vorlink
