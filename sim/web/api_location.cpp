// Locations, task messages and recordings of the web API, and the file addresses they hand out.
#include "web_api.h"

#include "../data/demo_data.h"
#include "../data/gps_track.h"
#include "../data/sim_random.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// Upper bound for the uid, gid, tuid and msgid parameters. A value outside [1, kMaxId] is refused
// by ApiContext::integer before the store is asked.
constexpr qint64 kMaxId = 4000000000LL;
constexpr qint64 kUrlSeconds = 3600;   // how long a handed-out file address stays valid
// A file on disk larger than this, 64 MiB, is not served. recording() then falls back to the
// generated recording for that group and day.
constexpr qint64 kMaxRecordingBytes = 64LL * 1024 * 1024;

// The file endpoints answer raw HTTP rather than a JSON envelope, so their failures are short
// plain-text bodies. A newline is appended to the reason.
HttpReply refused(int status, const QByteArray &why)
{
    return HttpReply{status, "text/plain; charset=utf-8", why + '\n'};
}

} // namespace

// Lists only the group's members whose device belongs to the signed-in account; members from other
// accounts are skipped. Any positive online value is reported as 1.
QJsonObject WebApi::getGroupCellLocation(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    QJsonArray list;
    for (const auto &[device, privil] : m_store.members(g.id)) {
        Q_UNUSED(privil);
        if (device.accountId != ctx.acct().id)
            continue;
        list.append(QJsonObject{{u"uid"_s, device.uid}, {u"name"_s, device.name}, {u"online"_s, device.online > 0 ? 1 : 0}});
    }
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"data"_s, list);
    return answer;
}

QJsonObject WebApi::getDeviceLatLng(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    QJsonObject answer = envelope(ctx, Text::Success);
    // Locating by cell takes the network a moment: the first question about a terminal is
    // answered "not ready yet" (no data), later ones with "lat|lng|info".
    if (!m_locatedOnce.contains(d.uid)) {
        // The uid is recorded before the empty answer returns, so the next call for the same
        // terminal reaches the position code. The set is WebApi member state, so it lasts across
        // requests.
        m_locatedOnce.insert(d.uid);
        return answer;
    }
    const GpsFix fix = gpsPositionNow(d, ctx.now);
    // A cell position is coarse: a few hundred metres off the true one, the same within an hour.
    SimRandom r(SimRandom::mix(static_cast<std::uint64_t>(d.uid), static_cast<std::uint64_t>(ctx.now / 3600), 11));
    // The seed mixes the uid with the hour number now/3600, so every call within one hour gets the
    // same offsets. Each offset is (unit - 0.5) * 0.006 degrees: a unit of 0.9 moves the position
    // by +0.0024.
    const double lat = fix.lat + (r.unit() - 0.5) * 0.006;
    const double lng = fix.lng + (r.unit() - 0.5) * 0.006;
    // Formatted in the host's local time zone and to the minute, unlike cstText, which fixes UTC+8
    // and shows seconds.
    const QString when = QDateTime::fromSecsSinceEpoch(fix.time).toString(u"yyyy-MM-dd HH:mm"_s);
    // The data text reads "lat|lng|yyyy-MM-dd HH:mm", with six decimals for each coordinate.
    answer.insert(u"data"_s, u"%1|%2|%3"_s.arg(QString::number(lat, 'f', 6), QString::number(lng, 'f', 6), when));
    return answer;
}

QJsonObject WebApi::getRealLocation(ApiContext &ctx)
{
    // Answers with a signed address of today's GPS log, not with a position. "Today" comes from
    // ctx.now in the host's local zone. acct is signed in so gpsLogFile can check that the device
    // still belongs to that account.
    const Device d = ownDevice(ctx, ctx.integer(u"tuid"_s, 1, kMaxId));
    const QString today = dayText(QDateTime::fromSecsSinceEpoch(ctx.now).date());
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"url2"_s, signUrl(u"/files/gps"_s, {{u"uid"_s, QString::number(d.uid)}, {u"acct"_s, QString::number(ctx.acct().id)},
                                                       {u"date"_s, today}, {u"exp"_s, QString::number(ctx.now + kUrlSeconds)}}));
    return answer;
}

QJsonObject WebApi::getTracker(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"tuid"_s, 1, kMaxId));
    // Same address as getRealLocation, but for the requested day, which ctx.date refuses unless it
    // is strictly yyyy-MM-dd.
    const QDate day = ctx.date(u"date"_s);
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"url2"_s, signUrl(u"/files/gps"_s, {{u"uid"_s, QString::number(d.uid)}, {u"acct"_s, QString::number(ctx.acct().id)},
                                                       {u"date"_s, dayText(day)}, {u"exp"_s, QString::number(ctx.now + kUrlSeconds)}}));
    return answer;
}

HttpReply WebApi::gpsLogFile(ApiContext &ctx)
{
    // The four keys are the ones getRealLocation and getTracker pass to signUrl.
    if (!checkSignature(ctx, {u"uid"_s, u"acct"_s, u"date"_s, u"exp"_s}))
        return refused(403, "invalid or expired address");
    const auto d = m_store.device(ctx.params.value(u"uid"_s).toLongLong());
    const QDate day = QDate::fromString(ctx.params.value(u"date"_s), u"yyyy-MM-dd"_s);
    // An unknown device, one that now belongs to another account and an unparseable date all
    // answer the same 404.
    if (!d || d->accountId != ctx.params.value(u"acct"_s).toLongLong() || !day.isValid())
        return refused(404, "not found");
    return HttpReply{200, "text/plain; charset=utf-8", gpsLogText(gpsDay(*d, day, ctx.now))};
}

QJsonObject WebApi::getMsgHistory(ApiContext &ctx)
{
    // pageIdx is zero-based: page 2 with a page size of 20 skips 40 messages, newest first.
    const qint64 pageIdx = ctx.integer(u"pageIdx"_s, 0, 100000);
    const auto count = m_store.query(u"SELECT COUNT(*) AS n FROM messages WHERE account_id = ?"_s, {ctx.acct().id});
    const auto rows = m_store.query(u"SELECT * FROM messages WHERE account_id = ? ORDER BY id DESC LIMIT ? OFFSET ?"_s,
                                    {ctx.acct().id, m_settings.pageSize, pageIdx * m_settings.pageSize});
    // A failed query, shown by an empty optional, is reported as ServerBusy. An empty result is
    // not a failure.
    if (!count || !rows)
        throw Refusal(-1, Text::ServerBusy);
    QJsonArray list;
    for (const Row &r : *rows) {
        list.append(QJsonObject{{u"id"_s, r.value(u"id"_s).toLongLong()},
                                {u"msg"_s, r.value(u"text"_s).toString()},
                                {u"insert_time"_s, cstText(r.value(u"insert_time"_s).toLongLong())},
                                {u"start_time"_s, r.value(u"start_time"_s).toLongLong()},
                                {u"end_time"_s, r.value(u"end_time"_s).toLongLong()}});
    }
    // A COUNT(*) query that succeeds returns exactly one row, so first() is used.
    const qint64 n = count->first().value(u"n"_s).toLongLong();
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    // Rounds up: 41 messages with a page size of 20 give (41 + 19) / 20 = 3 pages. No messages
    // give 0 pages.
    answer.insert(u"page"_s, (n + m_settings.pageSize - 1) / m_settings.pageSize);
    answer.insert(u"pageIdx"_s, pageIdx);
    return answer;
}

QJsonObject WebApi::getMsgHistoryDetail(ApiContext &ctx)
{
    const qint64 msgId = ctx.integer(u"msgid"_s, 1, kMaxId);
    // Ownership is checked first, so another account's message is reported as MessageNotFound,
    // just like a missing one.
    const auto owner = m_store.query(u"SELECT id FROM messages WHERE id = ? AND account_id = ?"_s, {msgId, ctx.acct().id});
    if (!owner)
        throw Refusal(-1, Text::ServerBusy);
    if (owner->isEmpty())
        throw Refusal(-1, Text::MessageNotFound);
    const auto rows = m_store.query(u"SELECT * FROM message_recipients WHERE msg_id = ? ORDER BY uid"_s, {msgId});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    QJsonArray list;
    for (const Row &r : *rows) {
        // Delivery and confirmation happen over the minutes after the start, as planned when the
        // message was stored; until then the times read 0.
        const qint64 deliver = r.value(u"deliver_at"_s).toLongLong();
        // A planned time still in the future is reported as 0. For example, deliver_at = now + 120
        // shows as 0 for two more minutes.
        const qint64 confirm = r.value(u"confirm_at"_s).toLongLong();
        list.append(QJsonObject{{u"id"_s, r.value(u"uid"_s).toLongLong()},
                                {u"deviceName"_s, r.value(u"device_name"_s).toString()},
                                {u"send_time"_s, deliver > 0 && deliver <= ctx.now ? deliver : 0},
                                {u"readed_time"_s, confirm > 0 && confirm <= ctx.now ? confirm : 0}});
    }
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    return answer;
}

QJsonObject WebApi::sendText(ApiContext &ctx)
{
    // Up to 400 characters are read, but only 2 to 100 are accepted after trimming. Line breaks
    // are removed before the isPlainText check, so they are allowed; any other control or format
    // character refuses the message.
    const QString text = ctx.str(u"tmsg"_s, 400).trimmed();
    if (text.size() < 2 || text.size() > 100 || !isPlainText(QString(text).remove(u'\n').remove(u'\r')))
        throw Refusal(-1, Text::InvalidParam, u"tmsg"_s);
    const QString startText = ctx.strOr(u"starttime"_s, QString(), 20).trimmed();
    qint64 start = ctx.now;
    // starttime is optional. It is copied into a throwaway context so that the parsing and range
    // check of ApiContext::integer apply to the trimmed text. The accepted range is one day before
    // now to 31 days after.
    if (!startText.isEmpty()) {
        ApiContext probe;
        probe.params.insert(u"starttime"_s, startText);
        start = probe.integer(u"starttime"_s, ctx.now - 86400, ctx.now + 31 * 86400);
    }
    // timelength is required, because str throws MissingParam without it. It is trimmed the same
    // way and must lie between 1 and 9999 minutes.
    ApiContext probe;
    probe.params.insert(u"timelength"_s, ctx.str(u"timelength"_s, 20).trimmed());
    const qint64 minutes = probe.integer(u"timelength"_s, 1, 9999);

    // The body is capped at 64 KiB before it is parsed.
    if (ctx.body.size() > 64 * 1024)
        throw Refusal(-1, Text::InvalidBody);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(ctx.body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw Refusal(-1, Text::InvalidBody);
    // Each key's array is written into a fresh context so that bodyIntArray's limits and integer
    // checks apply. A missing or null key becomes an empty list. The type test refuses any other
    // non-array value, because toArray would silently turn it into an empty list.
    auto ids = [&](const QString &key) {
        ApiContext c;
        c.body = QJsonDocument(doc.object().value(key).toArray()).toJson(QJsonDocument::Compact);
        const QJsonValue v = doc.object().value(key);
        if (!v.isUndefined() && !v.isNull() && !v.isArray())
            throw Refusal(-1, Text::InvalidBody);
        return c.bodyIntArray();
    };
    const QList<qint64> uids = ids(u"uids"_s);
    const QList<qint64> gids = ids(u"gids"_s);

    QList<Device> targets;
    QSet<qint64> seen;
    // Drops devices of other accounts and repeats by uid, so a terminal named directly and also
    // through a group gets one recipient row.
    auto take = [&](const Device &d) {
        if (d.accountId == ctx.acct().id && !seen.contains(d.uid)) {
            seen.insert(d.uid);
            targets.append(d);
        }
    };
    for (qint64 uid : uids) {
        // -1 selects every device of the account. Other ids go through ownDevice.
        if (uid == -1) {
            for (const Device &d : m_store.devicesOf(ctx.acct().id))
                take(d);
        } else {
            take(ownDevice(ctx, uid));
        }
    }
    for (qint64 gid : gids) {
        QList<Group> groups;
        // -1 selects every group of the account. Other ids go through ownGroup.
        if (gid == -1)
            groups = m_store.groupsOf(ctx.acct().id);
        else
            groups.append(ownGroup(ctx, gid));
        // Only the account's own terminals of a group get its messages.
        for (const Group &g : std::as_const(groups)) {
            for (const auto &[device, privil] : m_store.members(g.id)) {
                Q_UNUSED(privil);
                take(device);
            }
        }
    }
    // The request is refused before anything is written, for example when every selected group has
    // no devices of this account.
    if (targets.isEmpty())
        throw Refusal(-1, Text::NoRecipients);

    // A 30-minute message ends 1800 seconds after its start.
    const qint64 end = start + minutes * 60;
    // The message and all its recipient rows go into one transaction. Any insert that does not
    // affect exactly one row, or a failed commit, rolls everything back.
    m_store.begin();
    bool ok = m_store.exec(u"INSERT INTO messages(account_id, text, insert_time, start_time, end_time) VALUES(?,?,?,?,?)"_s,
                           {ctx.acct().id, text, ctx.now, start, end})
        == 1;
    // The id is read right after the message insert and before the recipient inserts.
    const qint64 msgId = m_store.lastInsertId();
    for (const Device &d : std::as_const(targets)) {
        // The planned delivery and confirmation times depend on whether the terminal is online
        // now. getMsgHistoryDetail reads them back and hides them until they have passed.
        const DeliveryPlan p = planDelivery(msgId, d.uid, d.online > 0, start, end);
        // Because of the short-circuit, the first failed insert stops the later ones from running.
        ok = ok && m_store.exec(u"INSERT INTO message_recipients(msg_id, uid, device_name, deliver_at, confirm_at) VALUES(?,?,?,?,?)"_s,
                                {msgId, d.uid, d.name, p.deliverAt, p.confirmAt}) == 1;
    }
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    // The %1 in MessageSent is filled with the number of distinct recipients.
    QJsonObject answer = envelope(ctx, Text::MessageSent, QString::number(targets.size()));
    answer.insert(u"id"_s, msgId);
    return answer;
}

// Returns the recording's size in bytes and, when bytes is given, fills it with the content. A
// stored file at <recordingsDir>/<gid>/<yyyy-MM-dd>.vrec takes precedence over the generated one.
qint64 WebApi::recording(const Group &g, QDate day, qint64 now, QByteArray *bytes)
{
    // Voice recorded by the talk server is kept as files; the demo groups' older days are made up.
    if (!m_settings.recordingsDir.isEmpty()) {
        const QString path = QDir(m_settings.recordingsDir).filePath(u"%1/%2.vrec"_s.arg(g.id).arg(dayText(day)));
        const QFileInfo info(path);
        if (info.isFile() && info.size() <= kMaxRecordingBytes) {
            // When the content is read, the result is the number of bytes actually read. It is 0
            // if the file cannot be opened, so recordingFileReply answers 404.
            if (bytes) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    *bytes = f.readAll();
                return bytes->size();
            }
            return info.size();
        }
    }
    // With no usable stored file, the recording is generated from the group's current members. The
    // size comes from the plan, so callers that only need the size never build the bytes.
    QList<qint64> uids;
    for (const auto &[device, privil] : m_store.members(g.id)) {
        Q_UNUSED(privil);
        uids.append(device.uid);
    }
    const QList<TalkSpurt> plan = recordingPlan(g, uids, g.accountId + 80000000, day, now);
    if (bytes)
        *bytes = recordingFile(g.id, day, plan, m_voices);
    return recordingSize(plan);
}

// Groups whose recording size is 0 are left out. Every address in one answer shares the same exp.
// chkurl lets the client ask recordingSizes about several groups in one request.
QJsonObject WebApi::getRecordFileList2(ApiContext &ctx)
{
    const QDate day = ctx.date(u"date1"_s);
    const QString acct = QString::number(ctx.acct().id);
    const QString exp = QString::number(ctx.now + kUrlSeconds);
    QJsonArray list;
    for (const Group &g : m_store.groupsOf(ctx.acct().id)) {
        const qint64 size = recording(g, day, ctx.now, nullptr);
        if (size <= 0)
            continue;
        list.append(QJsonObject{{u"gid"_s, g.id},
                                {u"name"_s, g.title},
                                {u"date"_s, dayText(day)},
                                {u"size"_s, size},
                                {u"dlurl"_s, signUrl(u"/files/rec"_s, {{u"gid"_s, QString::number(g.id)}, {u"acct"_s, acct},
                                                                       {u"date"_s, dayText(day)}, {u"exp"_s, exp}})}});
    }
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"groups"_s, list);
    answer.insert(u"chkurl"_s, signUrl(u"/files/recsize"_s, {{u"acct"_s, acct}, {u"date"_s, dayText(day)}, {u"exp"_s, exp}}));
    return answer;
}

HttpReply WebApi::recordingFileReply(ApiContext &ctx)
{
    // These four keys are the ones getRecordFileList2 signs for each download address.
    if (!checkSignature(ctx, {u"gid"_s, u"acct"_s, u"date"_s, u"exp"_s}))
        return refused(403, "invalid or expired address");
    const auto g = m_store.group(ctx.params.value(u"gid"_s).toLongLong());
    const QDate day = QDate::fromString(ctx.params.value(u"date"_s), u"yyyy-MM-dd"_s);
    if (!g || g->accountId != ctx.params.value(u"acct"_s).toLongLong() || !day.isValid())
        return refused(404, "not found");
    QByteArray bytes;
    recording(*g, day, ctx.now, &bytes);
    // An empty result covers both a day without any recording and a stored file that could not be
    // read.
    if (bytes.isEmpty())
        return refused(404, "no recording");
    return HttpReply{200, "application/octet-stream", bytes};
}

HttpReply WebApi::recordingSizes(ApiContext &ctx)
{
    if (!checkSignature(ctx, {u"acct"_s, u"date"_s, u"exp"_s}))
        return refused(403, "invalid or expired address");
    const qint64 acct = ctx.params.value(u"acct"_s).toLongLong();
    const QDate day = QDate::fromString(ctx.params.value(u"date"_s), u"yyyy-MM-dd"_s);
    // The body is limited to 20000 bytes. A bad date or an oversized body answers 400.
    if (!day.isValid() || ctx.body.size() > 20000)
        return refused(400, "bad request");
    // The body lists group ids, each followed by a comma: "12,34,".
    QJsonArray out;
    // A trailing comma leaves an empty last part, which is skipped, so "12,34," gives 12 and 34.
    // Any part that is not an integer rejects the whole request.
    const QList<QByteArray> parts = ctx.body.trimmed().split(',');
    for (const QByteArray &part : parts) {
        const QByteArray t = part.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qint64 gid = t.toLongLong(&ok);
        if (!ok)
            return refused(400, "bad request");
        const auto g = m_store.group(gid);
        // Unknown groups and groups of another account than the signed acct are silently left out
        // rather than refused.
        if (!g || g->accountId != acct)
            continue;
        const qint64 size = recording(*g, day, ctx.now, nullptr);
        if (size > 0)
            out.append(QJsonObject{{u"gid"_s, gid}, {u"fsize"_s, size}});
    }
    return HttpReply{200, "application/json; charset=utf-8", QJsonDocument(out).toJson(QJsonDocument::Compact)};
}

} // namespace vorlink::sim
