<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="loc_age_now">
        <source>just now</source>
        <translation>just now</translation>
    </message>
    <message id="loc_age_min">
        <source>%1 min ago</source>
        <translation>%1 min ago</translation>
    </message>
    <message id="loc_age_hour">
        <source>%1 h ago</source>
        <translation>%1 h ago</translation>
    </message>
    <message id="loc_age_day">
        <source>%1 d ago</source>
        <translation>%1 d ago</translation>
    </message>
    <message id="loc_no_fix">
        <source>No GPS fix</source>
        <translation>No GPS fix</translation>
    </message>
    <message id="loc_old_fix">
        <source>%1 (old)</source>
        <translation>%1 (old)</translation>
    </message>
    <message id="loc_export_gpx">
        <source>Export GPX</source>
        <translation>Export GPX</translation>
    </message>
    <message id="loc_export_kml">
        <source>Export KML</source>
        <translation>Export KML</translation>
    </message>
    <message id="loc_export_title">
        <source>Save the track</source>
        <translation>Save the track</translation>
    </message>
    <message id="loc_export_saved">
        <source>Track saved</source>
        <translation>Track saved</translation>
    </message>
    <message id="loc_export_failed">
        <source>Could not save the track</source>
        <translation>Could not save the track</translation>
    </message>
    <message id="loc_export_empty">
        <source>No track to export</source>
        <translation>No track to export</translation>
    </message>
</context>
</TS>
