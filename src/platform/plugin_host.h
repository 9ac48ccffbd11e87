#pragma once
// The host side of the plug-in interface (vorlink_plugin_api.h): the registrar handed to every
// plug-in, the bridge from the C messenger to BinaryMessenger, and the loader.
// Thread: UI thread. Destroying the host removes the plug-ins' channel handlers and destroys the
// objects they handed over, newest first. Libraries stay loaded until the process ends, since a
// plug-in may leave callbacks behind in system libraries.

#include "binary_messenger.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vorlink {

class PluginHost {
public:
    explicit PluginHost(BinaryMessenger *messenger = BinaryMessenger::defaultMessenger());
    ~PluginHost();
    PluginHost(const PluginHost &) = delete;
    PluginHost &operator=(const PluginHost &) = delete;

    BinaryMessenger *messenger() const;

    struct LoadReport {
        QStringList loaded; // library base names, in load order
        QStringList failed; // "path: reason"
    };

    // Loads every "*_plugin.so" found in `dirs`, in order; a name found in an earlier folder
    // hides the same name in later ones. Each failure is written to standard error and skipped.
    LoadReport loadPlugins(const QStringList &dirs);

    // Loads them as loadPlugins(dirs) does, but only when a message first reaches a channel of
    // the messenger that has no handler (a plug-in's channel, before any plug-in is loaded), so
    // that a run that never plays or records does not pay for them.
    void loadPluginsOnFirstUse(const QStringList &dirs);

    // Loads one library and calls its registration export once. False (with `error`) when the
    // library cannot be loaded, lacks the export, or was loaded before.
    bool loadPlugin(const QString &path, QString *error = nullptr);

    // The folder of the running executable, then the installed plug-in folder (<libdir>/vorlink,
    // found relative to the executable's folder), then the folders of $VORLINK_PLUGIN_PATH (colon
    // separated).
    static QStringList defaultSearchPath();

    // "wavesink_plugin" -> "WaveSinkPluginCApiRegisterWithRegistrar"; other names are camel-cased
    // at their underscores ("echo_test_plugin" -> "EchoTestPluginCApiRegisterWithRegistrar").
    static QString registrationSymbol(const QString &libraryBaseName);

    struct Private; // public so that the C handles can point at it

private:
    std::unique_ptr<Private> d;
};

} // namespace vorlink
