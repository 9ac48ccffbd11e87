<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="appTitle">
        <source>VorLink</source>
        <translation>VorLink</translation>
    </message>
    <message id="login">
        <source>Log in</source>
        <translation>Log in</translation>
    </message>
    <message id="logout">
        <source>Log out</source>
        <translation>Log out</translation>
    </message>
    <message id="signup">
        <source>Sign up</source>
        <translation>Sign up</translation>
    </message>
    <message id="submit">
        <source>Submit</source>
        <translation>Submit</translation>
    </message>
    <message id="email">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="password">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="nickname">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="forget_pwd">
        <source>Forgot password</source>
        <translation>Forgot password</translation>
    </message>
    <message id="create_new_acct">
        <source>Create new account</source>
        <translation>Create new account</translation>
    </message>
    <message id="reset_pwd">
        <source>Reset Password</source>
        <translation>Reset Password</translation>
    </message>
    <message id="will_send_mail">
        <source>We will send an e-mail to your mailbox; follow it to activate the new password.</source>
        <translation>We will send an e-mail to your mailbox; follow it to activate the new password.</translation>
    </message>
    <message id="reset">
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message id="plswait">
        <source>Pls wait...</source>
        <translation>Pls wait...</translation>
    </message>
    <message id="check_email">
        <source>Email send succeed. Pls check your email and activate new password.</source>
        <translation>Email send succeed. Pls check your email and activate new password.</translation>
    </message>
    <message id="change_pwd">
        <source>Change Password</source>
        <translation>Change Password</translation>
    </message>
    <message id="change_name">
        <source>Edit Account Name</source>
        <translation>Edit Account Name</translation>
    </message>
    <message id="privacy_policy">
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message id="about">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="management">
        <source>Management</source>
        <translation>Management</translation>
    </message>
    <message id="setting">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message id="or">
        <source>OR</source>
        <translation>OR</translation>
    </message>
    <message id="is_not_email">
        <source>Account is not valid email address.</source>
        <translation>Account is not valid email address.</translation>
    </message>
    <message id="input_email_pwd">
        <source>Pls input your email and password.</source>
        <translation>Pls input your email and password.</translation>
    </message>
    <message id="input_email_first">
        <source>'Pls input your email first.</source>
        <translation>'Pls input your email first.</translation>
    </message>
    <message id="create_group">
        <source>Create Groups</source>
        <translation>Create Groups</translation>
    </message>
    <message id="add_device">
        <source>Add Devices</source>
        <translation>Add Devices</translation>
    </message>
    <message id="mydevice">
        <source>My Devices</source>
        <translation>My Devices</translation>
    </message>
    <message id="mygroup">
        <source>My Groups</source>
        <translation>My Groups</translation>
    </message>
    <message id="taskmsg">
        <source>Task Messages</source>
        <translation>Task Messages</translation>
    </message>
    <message id="gpsloc">
        <source>GPS Location</source>
        <translation>GPS Location</translation>
    </message>
    <message id="gpstrack">
        <source>GPS Track</source>
        <translation>GPS Track</translation>
    </message>
    <message id="recplay">
        <source>Record Playback</source>
        <translation>Record Playback</translation>
    </message>
    <message id="device_list">
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message id="group_member">
        <source>Group Members</source>
        <translation>Group Members</translation>
    </message>
    <message id="gmap">
        <source>Google Map</source>
        <translation>Google Map</translation>
    </message>
    <message id="name">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="poc">
        <source>Poc</source>
        <translation>Poc</translation>
    </message>
    <message id="space">
        <source> </source>
        <translation> </translation>
    </message>
    <message id="device">
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message id="gname_or_prefix">
        <source>Group name or prefix:</source>
        <translation>Group name or prefix:</translation>
    </message>
    <message id="gname">
        <source>Group name</source>
        <translation>Group name</translation>
    </message>
    <message id="gname_rules">
        <source>Create multiple groups with prefixes as names, the naming rules are: prefix1, prefix2...</source>
        <translation>Create multiple groups with prefixes as names, the naming rules are: prefix1, prefix2...</translation>
    </message>
    <message id="num_of_create">
        <source>Number of groups created:</source>
        <translation>Number of groups created:</translation>
    </message>
    <message id="invalid_gname">
        <source>Invalid group name</source>
        <translation>Invalid group name</translation>
    </message>
    <message id="sel_group_2_join">
        <source>Select groups to join</source>
        <translation>Select groups to join</translation>
    </message>
    <message id="sel_device">
        <source>Select devices</source>
        <translation>Select devices</translation>
    </message>
    <message id="sel_one_device">
        <source>Only one device can be selected.</source>
        <translation>Only one device can be selected.</translation>
    </message>
    <message id="sel_date">
        <source>Select date</source>
        <translation>Select date</translation>
    </message>
    <message id="sel_group">
        <source>Select groups</source>
        <translation>Select groups</translation>
    </message>
    <message id="join_group">
        <source>Join to groups</source>
        <translation>Join to groups</translation>
    </message>
    <message id="delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="restart">
        <source>Restart</source>
        <translation>Restart</translation>
    </message>
    <message id="poweroff">
        <source>Power Off</source>
        <translation>Power Off</translation>
    </message>
    <message id="add_dev_msg1">
        <source>Turn on the device and wait until [Device not registered] appears, then scan the QR code to add the device.</source>
        <translation>Turn on the device and wait until [Device not registered] appears, then scan the QR code to add the device.</translation>
    </message>
    <message id="add_dev_msg2">
        <source>The QR code is valid for 10 minutes.</source>
        <translation>The QR code is valid for 10 minutes.</translation>
    </message>
    <message id="add_dev_msg3">
        <source>If message [Device is not turned on] appears, Pls restart the device.</source>
        <translation>If message [Device is not turned on] appears, Pls restart the device.</translation>
    </message>
    <message id="scan2add">
        <source>Scan to Add</source>
        <translation>Scan to Add</translation>
    </message>
    <message id="errqrcode">
        <source>Invalid device QRcode.</source>
        <translation>Invalid device QRcode.</translation>
    </message>
    <message id="glist">
        <source>Groups</source>
        <translation>Groups</translation>
    </message>
    <message id="icode">
        <source>Invitation Code</source>
        <translation>Invitation Code</translation>
    </message>
    <message id="vicode">
        <source>Verify Invitation Code</source>
        <translation>Verify Invitation Code</translation>
    </message>
    <message id="selall">
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message id="selnone">
        <source>Select None</source>
        <translation>Select None</translation>
    </message>
    <message id="selone">
        <source>Only one group can be selected.</source>
        <translation>Only one group can be selected.</translation>
    </message>
    <message id="input_code">
        <source>Input Code</source>
        <translation>Input Code</translation>
    </message>
    <message id="scan_qr">
        <source>Scan QR Code</source>
        <translation>Scan QR Code</translation>
    </message>
    <message id="editprivil">
        <source>Edit device permissions</source>
        <translation>Edit device permissions</translation>
    </message>
    <message id="broadcast">
        <source>Broadcasting</source>
        <translation>Broadcasting</translation>
    </message>
    <message id="next_page">
        <source>Next Page</source>
        <translation>Next Page</translation>
    </message>
    <message id="no_dev_sel">
        <source>No device selected</source>
        <translation>No device selected</translation>
    </message>
    <message id="change_gname">
        <source>Edit Name</source>
        <translation>Edit Name</translation>
    </message>
    <message id="privil_setting">
        <source>Permissions Setting</source>
        <translation>Permissions Setting</translation>
    </message>
    <message id="del_device">
        <source>Remove Devices</source>
        <translation>Remove Devices</translation>
    </message>
    <message id="del_group">
        <source>Dismiss Group</source>
        <translation>Dismiss Group</translation>
    </message>
    <message id="dev_remind">
        <source>Device Reminder</source>
        <translation>Device Reminder</translation>
    </message>
    <message id="not_my_dev">
        <source>Other's</source>
        <translation>Other's</translation>
    </message>
    <message id="high_poc">
        <source>High TX Priority</source>
        <translation>High TX Priority</translation>
    </message>
    <message id="no_listen">
        <source>No Listening</source>
        <translation>No Listening</translation>
    </message>
    <message id="mute">
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message id="record">
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message id="gen_icode_p1">
        <source>Use the invitation code to invite devices of other accounts to join this group. The invitation code is valid for 10 minutes.</source>
        <translation>Use the invitation code to invite devices of other accounts to join this group. The invitation code is valid for 10 minutes.</translation>
    </message>
    <message id="gen_icode_p2">
        <source>Send reminder instructions to all devices in this group (except sharing members). 
When the device is unmuted, a sound prompt will appear.</source>
        <translation>Send reminder instructions to all devices in this group (except sharing members). 
When the device is unmuted, a sound prompt will appear.</translation>
    </message>
    <message id="gen_icode_p3">
        <source>Are you sure you want to dismiss this group?</source>
        <translation>Are you sure you want to dismiss this group?</translation>
    </message>
    <message id="gen_icode_p4">
        <source>Re-confirm to dismiss this group?</source>
        <translation>Re-confirm to dismiss this group?</translation>
    </message>
    <message id="gen_icode_p5">
        <source>Are you sure you want to remove the selected device from this group?</source>
        <translation>Are you sure you want to remove the selected device from this group?</translation>
    </message>
    <message id="gen_icode_p6">
        <source>This permission is not enabled or has expired</source>
        <translation>This permission is not enabled or has expired</translation>
    </message>
    <message id="sel_device_first">
        <source>Pls select a device first</source>
        <translation>Pls select a device first</translation>
    </message>
    <message id="sel_country">
        <source>Please select the country or region to use. If there is no corresponding country, please select the region to which you belong.</source>
        <translation>Please select the country or region to use. If there is no corresponding country, please select the region to which you belong.</translation>
    </message>
    <message id="country_or_region">
        <source>Country or region</source>
        <translation>Country or region</translation>
    </message>
    <message id="timezone">
        <source>GMT:</source>
        <translation>GMT:</translation>
    </message>
    <message id="reg_p1">
        <source>Email is invalid.</source>
        <translation>Email is invalid.</translation>
    </message>
    <message id="reg_p2">
        <source>Pls fill in the password.</source>
        <translation>Pls fill in the password.</translation>
    </message>
    <message id="reg_p3">
        <source>Passwords not matched.</source>
        <translation>Passwords not matched.</translation>
    </message>
    <message id="reg_p4">
        <source>Password length is invalid.</source>
        <translation>Password length is invalid.</translation>
    </message>
    <message id="reg_p5">
        <source>Pls fill the nickname.</source>
        <translation>Pls fill the nickname.</translation>
    </message>
    <message id="reg_p6">
        <source>Pls select the country or region</source>
        <translation>Pls select the country or region</translation>
    </message>
    <message id="reg_p7">
        <source>Pls select the time zone</source>
        <translation>Pls select the time zone</translation>
    </message>
    <message id="reg_p8">
        <source>Pls fill the IMEI</source>
        <translation>Pls fill the IMEI</translation>
    </message>
    <message id="start_time">
        <source>Start time</source>
        <translation>Start time</translation>
    </message>
    <message id="val_period">
        <source>Period</source>
        <translation>Period</translation>
    </message>
    <message id="immediately">
        <source>Immediately</source>
        <translation>Immediately</translation>
    </message>
    <message id="minutes">
        <source>minutes</source>
        <translation>minutes</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="history_msg">
        <source>History Messages</source>
        <translation>History Messages</translation>
    </message>
    <message id="create_time">
        <source>Created Time</source>
        <translation>Created Time</translation>
    </message>
    <message id="end_time">
        <source>Ended Time</source>
        <translation>Ended Time</translation>
    </message>
    <message id="click2copy">
        <source>Click to copy</source>
        <translation>Click to copy</translation>
    </message>
    <message id="status">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="deliver">
        <source>Deliver</source>
        <translation>Deliver</translation>
    </message>
    <message id="confirmed">
        <source>Confirmed</source>
        <translation>Confirmed</translation>
    </message>
    <message id="task_msg_p1">
        <source>Message content, 2 ~ 100 characters.</source>
        <translation>Message content, 2 ~ 100 characters.</translation>
    </message>
    <message id="task_msg_p2">
        <source>1. During the effective time, if the device is not online or has not confirmed that it has been read, it will be resent every 10 minutes.</source>
        <translation>1. During the effective time, if the device is not online or has not confirmed that it has been read, it will be resent every 10 minutes.</translation>
    </message>
    <message id="task_msg_p3">
        <source>2. Due to system scheduling reasons, the message may arrive 1 to 2 minutes late.</source>
        <translation>2. Due to system scheduling reasons, the message may arrive 1 to 2 minutes late.</translation>
    </message>
    <message id="task_msg_p4">
        <source>The message content must be at least 2 words'</source>
        <translation>The message content must be at least 2 words'</translation>
    </message>
    <message id="task_msg_p5">
        <source>Message Detail</source>
        <translation>Message Detail</translation>
    </message>
    <message id="playback_p1">
        <source>Download audio data failed.</source>
        <translation>Download audio data failed.</translation>
    </message>
    <message id="speaker">
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message id="download">
        <source>Downloading...</source>
        <translation>Downloading...</translation>
    </message>
    <message id="gen_amr_data">
        <source>Generating audio data...</source>
        <translation>Generating audio data...</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message id="empty">
        <source>Empty</source>
        <translation>Empty</translation>
    </message>
    <message id="failed">
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message id="load_success">
        <source>Loading finished</source>
        <translation>Loading finished</translation>
    </message>
    <message id="unknown_err">
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message id="network_err">
        <source>Newtwork error, errcode</source>
        <translation>Newtwork error, errcode</translation>
    </message>
    <message id="wv2_error">
        <source>Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation.</source>
        <translation>Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation.</translation>
    </message>
    <message id="error">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="need_relogin">
        <source>Need to re-login</source>
        <translation>Need to re-login</translation>
    </message>
    <message id="switchlang">
        <source>Switch Language</source>
        <translation>Switch Language</translation>
    </message>
    <message id="loadrec">
        <source>Load record data...</source>
        <translation>Load record data...</translation>
    </message>
    <message id="useapp">
        <source>This function pls use APP.</source>
        <translation>This function pls use APP.</translation>
    </message>
    <message id="expdate">
        <source>Expiration Date</source>
        <translation>Expiration Date</translation>
    </message>
    <message id="regdate">
        <source>Registration Date</source>
        <translation>Registration Date</translation>
    </message>
    <message id="cellloc">
        <source>Cell Location</source>
        <translation>Cell Location</translation>
    </message>
    <message id="homepage">
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message id="setpwd_1">
        <source>Original password:</source>
        <translation>Original password:</translation>
    </message>
    <message id="setpwd_2">
        <source>New passowrd:</source>
        <translation>New passowrd:</translation>
    </message>
    <message id="setpwd_3">
        <source>Password confirmed:</source>
        <translation>Password confirmed:</translation>
    </message>
    <message id="setpwd_4">
        <source>6~16 letters and numbers</source>
        <translation>6~16 letters and numbers</translation>
    </message>
    <message id="valid">
        <source>Valid</source>
        <translation>Valid</translation>
    </message>
    <message id="invalid">
        <source>Invalid</source>
        <translation>Invalid</translation>
    </message>
    <message id="dev_count">
        <source>Device Count</source>
        <translation>Device Count</translation>
    </message>
    <message id="group_count">
        <source>Group Count</source>
        <translation>Group Count</translation>
    </message>
    <message id="dev_online">
        <source>Device Status</source>
        <translation>Device Status</translation>
    </message>
    <message id="new_version_released">
        <source>A new version has been released</source>
        <translation>A new version has been released</translation>
    </message>
    <message id="dev_detail">
        <source>Device Details</source>
        <translation>Device Details</translation>
    </message>
    <message id="clip_copy">
        <source>Clipboard copied</source>
        <translation>Clipboard copied</translation>
    </message>
    <message id="fill_imei">
        <source>Input the IMEI</source>
        <translation>Input the IMEI</translation>
    </message>
    <message id="online">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="offline">
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message id="check_webview2">
        <source>Checking windows WebView2 environment...</source>
        <translation>Checking windows WebView2 environment...</translation>
    </message>
    <message id="go2download">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="go2ms">
        <source>Goto Microsoft Website</source>
        <translation>Goto Microsoft Website</translation>
    </message>
    <message id="mp_p1">
        <source>Pls input original password.</source>
        <translation>Pls input original password.</translation>
    </message>
    <message id="mp_p2">
        <source>New password not matched.</source>
        <translation>New password not matched.</translation>
    </message>
    <message id="mp_p3">
        <source>New password must be 6~16 letters and numbers.</source>
        <translation>New password must be 6~16 letters and numbers.</translation>
    </message>
    <message id="del_dev_confirm">
        <source>Are you sure to delete this device?</source>
        <translation>Are you sure to delete this device?</translation>
    </message>
    <message id="del_dev_exinfo">
        <source>all information of the device will be clear.</source>
        <translation>all information of the device will be clear.</translation>
    </message>
    <message id="send_dev_cmd1">
        <source>Are you sure to send</source>
        <translation>Are you sure to send</translation>
    </message>
    <message id="send_dev_cmd2">
        <source>command to this device?</source>
        <translation>command to this device?</translation>
    </message>
    <message id="load_gps_data">
        <source>Loading GPS data...</source>
        <translation>Loading GPS data...</translation>
    </message>
    <message id="no_gps_data">
        <source>Empty GPS data。</source>
        <translation>Empty GPS data。</translation>
    </message>
    <message id="sel_dev_and_date">
        <source>Pls select device and date.</source>
        <translation>Pls select device and date.</translation>
    </message>
    <message id="card_renew">
        <source>Data Card Renewal</source>
        <translation>Data Card Renewal</translation>
    </message>
    <message id="poc_permission1">
        <source>Talk</source>
        <translation>Talk</translation>
    </message>
    <message id="poc_permission2">
        <source>Listen</source>
        <translation>Listen</translation>
    </message>
    <message id="poc_permission3">
        <source>High Priority</source>
        <translation>High Priority</translation>
    </message>
    <message id="poc_permission4">
        <source>Broadcast</source>
        <translation>Broadcast</translation>
    </message>
    <message id="poc_gb_mode">
        <source>Broadcast Mode</source>
        <translation>Broadcast Mode</translation>
    </message>
    <message id="poc_p2p_mode">
        <source>P2P Mode</source>
        <translation>P2P Mode</translation>
    </message>
    <message id="poc_normal_mode">
        <source>Normal Mode</source>
        <translation>Normal Mode</translation>
    </message>
    <message id="poc_speaking">
        <source>Speaking...</source>
        <translation>Speaking...</translation>
    </message>
    <message id="console">
        <source>Console</source>
        <translation>Console</translation>
    </message>
    <message id="poc_logining">
        <source>Login...</source>
        <translation>Login...</translation>
    </message>
    <message id="poc_switch_group">
        <source>Switch Group</source>
        <translation>Switch Group</translation>
    </message>
    <message id="poc_need_rec_permission">
        <source>Record permission must be enabled.</source>
        <translation>Record permission must be enabled.</translation>
    </message>
    <message id="poc_last_login">
        <source>Lasted group</source>
        <translation>Lasted group</translation>
    </message>
</context>
</TS>
