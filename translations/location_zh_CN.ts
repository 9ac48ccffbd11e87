<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="loc_age_now">
        <source>just now</source>
        <translation>刚刚</translation>
    </message>
    <message id="loc_age_min">
        <source>%1 min ago</source>
        <translation>%1 分钟前</translation>
    </message>
    <message id="loc_age_hour">
        <source>%1 h ago</source>
        <translation>%1 小时前</translation>
    </message>
    <message id="loc_age_day">
        <source>%1 d ago</source>
        <translation>%1 天前</translation>
    </message>
    <message id="loc_no_fix">
        <source>No GPS fix</source>
        <translation>暂无定位</translation>
    </message>
    <message id="loc_old_fix">
        <source>%1 (old)</source>
        <translation>%1（旧位置）</translation>
    </message>
    <message id="loc_export_gpx">
        <source>Export GPX</source>
        <translation>导出 GPX</translation>
    </message>
    <message id="loc_export_kml">
        <source>Export KML</source>
        <translation>导出 KML</translation>
    </message>
    <message id="loc_export_title">
        <source>Save the track</source>
        <translation>保存轨迹</translation>
    </message>
    <message id="loc_export_saved">
        <source>Track saved</source>
        <translation>轨迹已保存</translation>
    </message>
    <message id="loc_export_failed">
        <source>Could not save the track</source>
        <translation>轨迹保存失败</translation>
    </message>
    <message id="loc_export_empty">
        <source>No track to export</source>
        <translation>没有可导出的轨迹</translation>
    </message>
</context>
</TS>
