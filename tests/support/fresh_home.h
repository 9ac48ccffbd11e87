#pragma once
// A user's first session: HOME points at an empty folder (no Documents, no Music, no list of the
// user's folders) for the life of the object, and everything is put back afterwards.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vorlink::test {

class FreshHome {
public:
    FreshHome()
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~FreshHome()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    FreshHome(const FreshHome &) = delete;
    FreshHome &operator=(const FreshHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return QDir(m_dir.path()).absolutePath(); }
    // Makes a folder inside the home folder; its absolute path.
    QString make(const QString &name) const
    {
        QDir(m_dir.path()).mkpath(name);
        return QDir(m_dir.path()).absoluteFilePath(name);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

} // namespace vorlink::test
