/*
 * Serves fixed HTML pages from the Qt resource tree by exact path. For the two map paths it fills
 * one shared template with a JSON configuration of provider, language and tile address. An unknown
 * path and a resource that cannot be read both end as a plain-text 404.
 */
#include "pages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

QByteArray resource(const QString &name)
{
    QFile f(u":/vorlink-sim/pages/"_s + name);
    // A resource that cannot be opened yields an empty body, which handle turns into 404.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

HttpReply SimPages::handle(const HttpRequestData &request) const
{
    const QString path = request.path;
    QByteArray body;
    if (path == u"/gmap.html"_s || path == u"/amap.html"_s) {
        const bool chinese = path == u"/amap.html"_s;
        const QJsonObject config{{u"provider"_s, chinese ? u"amap"_s : u"gmap"_s},
                                 {u"lang"_s, chinese ? u"zh"_s : u"en"_s},
                                 {u"tiles"_s, m_settings.mapTiles}};
        // The configuration is a JSON literal inside the script; "</" cannot end the script early.
        QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
        json.replace("</", "<\\/");
        body = resource(u"map.html"_s);
        body.replace("/*CONFIG*/null", json);
    } else if (path == u"/pp_vorlink.html"_s) {
        body = resource(u"pp_vorlink.html"_s);
    } else if (path == u"/card_renew.html"_s) {
        body = resource(u"card_renew.html"_s);
    } else if (path == u"/"_s || path == u"/index.html"_s) {
        body = resource(u"index.html"_s);
    }
    if (body.isEmpty())
        return HttpReply{404, "text/plain; charset=utf-8", "not found\n"};
    return HttpReply{200, "text/html; charset=utf-8", body};
}

} // namespace vorlink::sim
