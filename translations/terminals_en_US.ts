<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="dev_filter">
        <source>Filter by name or IMEI</source>
        <translation>Filter by name or IMEI</translation>
    </message>
    <message id="dev_export_csv">
        <source>Export CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message id="dev_csv_imei">
        <source>IMEI</source>
        <translation>IMEI</translation>
    </message>
    <message id="dev_csv_yes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="dev_csv_no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="dev_csv_saved">
        <source>Saved as %1</source>
        <translation>Saved as %1</translation>
    </message>
    <message id="dev_csv_failed">
        <source>Cannot write %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
</TS>
