#include "ptt_input_device.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vorlink {

namespace {

// Opens an event node read-only, not blocking; -errno on failure.
int openNode(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

} // namespace

PttInputDevice::PttInputDevice(QObject *parent)
    : QObject(parent)
{
    m_retry = new QTimer(this);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &PttInputDevice::open);
}

PttInputDevice::~PttInputDevice()
{
    close();
}

QList<PttDeviceInfo> PttInputDevice::listDevices(const QString &dir)
{
    // The persistent names first: each event node is listed under its by-id name when it has one.
    QMap<QString, QString> byId;
    const QDir ids(dir + QStringLiteral("/by-id"));
    for (const QFileInfo &link : ids.entryInfoList({QStringLiteral("*-event-*")}, QDir::System | QDir::Files))
        byId.insert(link.canonicalFilePath(), link.absoluteFilePath());

    QList<PttDeviceInfo> found;
    const QDir nodes(dir);
    for (const QFileInfo &node :
         nodes.entryInfoList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
        const int fd = openNode(node.absoluteFilePath());
        if (fd < 0)
            continue;
        libevdev *dev = nullptr;
        if (libevdev_new_from_fd(fd, &dev) == 0) {
            if (libevdev_has_event_type(dev, EV_KEY)) {
                const QString canonical = node.canonicalFilePath();
                found.append({QString::fromUtf8(libevdev_get_name(dev)), byId.value(canonical, node.absoluteFilePath()),
                              node.absoluteFilePath()});
            }
            libevdev_free(dev);
        }
        ::close(fd);
    }
    std::sort(found.begin(), found.end(), [](const PttDeviceInfo &a, const PttDeviceInfo &b) {
        return a.name.localeAwareCompare(b.name) < 0 || (a.name == b.name && a.path < b.path);
    });
    return found;
}

QString PttInputDevice::codeName(int code)
{
    const char *name = libevdev_event_code_get_name(EV_KEY, uint(code));
    return name ? QString::fromLatin1(name) : QString::number(code);
}

QString PttInputDevice::openErrorText(const QString &path, int error)
{
    if (error == EACCES || error == EPERM)
        //% "No permission to read %1. Allow it with the udev rule in the README, section \"Push-to-talk devices\"."
        return qtTrId("ptt_device_no_access").arg(path);
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        //% "%1 is not connected."
        return qtTrId("ptt_device_missing").arg(path);
    //% "%1 cannot be read as an input device: %2"
    return qtTrId("ptt_device_failed").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

void PttInputDevice::setPath(const QString &path)
{
    if (path == m_path)
        return;
    close();
    m_path = path;
    m_error.clear();
    m_errno = 0;
    if (!m_path.isEmpty())
        open();
    emit statusChanged();
}

void PttInputDevice::open()
{
    if (m_dev || m_path.isEmpty())
        return;
    const int fd = openNode(m_path);
    if (fd < 0) {
        fail(-fd);
        return;
    }
    libevdev *dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
        ::close(fd);
        fail(-rc);
        return;
    }
    m_fd = fd;
    m_dev = dev;
    m_name = QString::fromUtf8(libevdev_get_name(dev));
    m_error.clear();
    m_errno = 0;
    m_retry->stop();
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PttInputDevice::readEvents);
    emit statusChanged();
}

void PttInputDevice::close()
{
    m_retry->stop();
    if (m_held) {
        m_held = false;
        emit released();
    }
    if (m_notifier) {
        // It may be the one whose signal is being handled.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_dev) {
        libevdev_free(m_dev);
        m_dev = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void PttInputDevice::fail(int error)
{
    const bool changed = error != m_errno;
    m_errno = error;
    m_error = openErrorText(m_path, error);
    // A device that is away or not readable yet (udev may be setting its rights) may come later.
    if (!m_retry->isActive())
        m_retry->start();
    if (changed)
        emit statusChanged();
}

void PttInputDevice::readEvents()
{
    input_event ev;
    int rc = libevdev_next_event(m_dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
    while (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // Events were dropped: catch up with the device's state.
            while (rc == LIBEVDEV_READ_STATUS_SYNC) {
                if (ev.type == EV_KEY && ev.code == m_code && m_code != 0 && (ev.value == 0 || ev.value == 1)) {
                    const bool down = ev.value == 1;
                    if (down != m_held) {
                        m_held = down;
                        down ? emit pressed() : emit released();
                    }
                }
                rc = libevdev_next_event(m_dev, LIBEVDEV_READ_FLAG_SYNC, &ev);
            }
        } else if (ev.type == EV_KEY && ev.value != 2) {
            const bool down = ev.value == 1;
            if (down)
                emit keyDown(ev.code);
            if (ev.code == m_code && m_code != 0 && down != m_held) {
                m_held = down;
                down ? emit pressed() : emit released();
            }
        }
        if (!m_dev)
            return; // a receiver closed the device
        rc = libevdev_next_event(m_dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
    }
    if (rc != -EAGAIN) {
        // Unplugged (ENODEV) or broken: close it and watch for its return.
        close();
        fail(-rc);
    }
}

} // namespace vorlink
