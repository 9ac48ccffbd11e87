<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="appTitle">
        <source>VorLink</source>
        <translation>沃灵通</translation>
    </message>
    <message id="login">
        <source>Log in</source>
        <translation>登录</translation>
    </message>
    <message id="logout">
        <source>Log out</source>
        <translation>退出登录</translation>
    </message>
    <message id="signup">
        <source>Sign up</source>
        <translation>注册</translation>
    </message>
    <message id="submit">
        <source>Submit</source>
        <translation>提交</translation>
    </message>
    <message id="email">
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message id="password">
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message id="nickname">
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message id="forget_pwd">
        <source>Forgot password</source>
        <translation>忘记密码</translation>
    </message>
    <message id="create_new_acct">
        <source>Create new account</source>
        <translation>创建新账号</translation>
    </message>
    <message id="reset_pwd">
        <source>Reset Password</source>
        <translation>重置密码</translation>
    </message>
    <message id="will_send_mail">
        <source>We will send an e-mail to your mailbox; follow it to activate the new password.</source>
        <translation>我们将向您的邮箱发送一封邮件，请按邮件提示激活新密码。</translation>
    </message>
    <message id="reset">
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message id="plswait">
        <source>Pls wait...</source>
        <translation>请稍候...</translation>
    </message>
    <message id="check_email">
        <source>Email send succeed. Pls check your email and activate new password.</source>
        <translation>邮件发送成功，请查收邮件并激活新密码。</translation>
    </message>
    <message id="change_pwd">
        <source>Change Password</source>
        <translation>修改密码</translation>
    </message>
    <message id="change_name">
        <source>Edit Account Name</source>
        <translation>修改账号名称</translation>
    </message>
    <message id="privacy_policy">
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message id="about">
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message id="management">
        <source>Management</source>
        <translation>管理</translation>
    </message>
    <message id="setting">
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message id="or">
        <source>OR</source>
        <translation>或</translation>
    </message>
    <message id="is_not_email">
        <source>Account is not valid email address.</source>
        <translation>账号不是有效的邮箱地址。</translation>
    </message>
    <message id="input_email_pwd">
        <source>Pls input your email and password.</source>
        <translation>请输入邮箱和密码。</translation>
    </message>
    <message id="input_email_first">
        <source>'Pls input your email first.</source>
        <translation>请先输入您的账号</translation>
    </message>
    <message id="create_group">
        <source>Create Groups</source>
        <translation>创建群组</translation>
    </message>
    <message id="add_device">
        <source>Add Devices</source>
        <translation>添加设备</translation>
    </message>
    <message id="mydevice">
        <source>My Devices</source>
        <translation>我的设备</translation>
    </message>
    <message id="mygroup">
        <source>My Groups</source>
        <translation>我的群组</translation>
    </message>
    <message id="taskmsg">
        <source>Task Messages</source>
        <translation>任务消息</translation>
    </message>
    <message id="gpsloc">
        <source>GPS Location</source>
        <translation>GPS定位</translation>
    </message>
    <message id="gpstrack">
        <source>GPS Track</source>
        <translation>GPS轨迹</translation>
    </message>
    <message id="recplay">
        <source>Record Playback</source>
        <translation>录音回放</translation>
    </message>
    <message id="device_list">
        <source>Devices</source>
        <translation>设备列表</translation>
    </message>
    <message id="group_member">
        <source>Group Members</source>
        <translation>群组成员</translation>
    </message>
    <message id="gmap">
        <source>Google Map</source>
        <translation>谷歌地图</translation>
    </message>
    <message id="name">
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message id="poc">
        <source>Poc</source>
        <translation>对讲</translation>
    </message>
    <message id="space">
        <source> </source>
        <translation></translation>
    </message>
    <message id="device">
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message id="gname_or_prefix">
        <source>Group name or prefix:</source>
        <translation>群组名称或前缀：</translation>
    </message>
    <message id="gname">
        <source>Group name</source>
        <translation>群组名称</translation>
    </message>
    <message id="gname_rules">
        <source>Create multiple groups with prefixes as names, the naming rules are: prefix1, prefix2...</source>
        <translation>以前缀为名称批量创建群组，命名规则为：前缀1、前缀2……</translation>
    </message>
    <message id="num_of_create">
        <source>Number of groups created:</source>
        <translation>创建群组数量：</translation>
    </message>
    <message id="invalid_gname">
        <source>Invalid group name</source>
        <translation>无效的群组名称</translation>
    </message>
    <message id="sel_group_2_join">
        <source>Select groups to join</source>
        <translation>选择要加入的群组</translation>
    </message>
    <message id="sel_device">
        <source>Select devices</source>
        <translation>选择设备</translation>
    </message>
    <message id="sel_one_device">
        <source>Only one device can be selected.</source>
        <translation>只能选择一台设备。</translation>
    </message>
    <message id="sel_date">
        <source>Select date</source>
        <translation>选择日期</translation>
    </message>
    <message id="sel_group">
        <source>Select groups</source>
        <translation>选择群组</translation>
    </message>
    <message id="join_group">
        <source>Join to groups</source>
        <translation>加入群组</translation>
    </message>
    <message id="delete">
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message id="restart">
        <source>Restart</source>
        <translation>设备重启</translation>
    </message>
    <message id="poweroff">
        <source>Power Off</source>
        <translation>设备关机</translation>
    </message>
    <message id="add_dev_msg1">
        <source>Turn on the device and wait until [Device not registered] appears, then scan the QR code to add the device.</source>
        <translation>打开设备，等待出现【设备未注册】后，扫描二维码添加设备。</translation>
    </message>
    <message id="add_dev_msg2">
        <source>The QR code is valid for 10 minutes.</source>
        <translation>二维码有效期为10分钟。</translation>
    </message>
    <message id="add_dev_msg3">
        <source>If message [Device is not turned on] appears, Pls restart the device.</source>
        <translation>如果出现【设备未开机】提示，请重启设备。</translation>
    </message>
    <message id="scan2add">
        <source>Scan to Add</source>
        <translation>扫码添加</translation>
    </message>
    <message id="errqrcode">
        <source>Invalid device QRcode.</source>
        <translation>无效的设备二维码。</translation>
    </message>
    <message id="glist">
        <source>Groups</source>
        <translation>群组</translation>
    </message>
    <message id="icode">
        <source>Invitation Code</source>
        <translation>邀请码</translation>
    </message>
    <message id="vicode">
        <source>Verify Invitation Code</source>
        <translation>验证邀请码</translation>
    </message>
    <message id="selall">
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message id="selnone">
        <source>Select None</source>
        <translation>全不选</translation>
    </message>
    <message id="selone">
        <source>Only one group can be selected.</source>
        <translation>只能选择一个群组。</translation>
    </message>
    <message id="input_code">
        <source>Input Code</source>
        <translation>手工输入</translation>
    </message>
    <message id="scan_qr">
        <source>Scan QR Code</source>
        <translation>扫描二维码</translation>
    </message>
    <message id="editprivil">
        <source>Edit device permissions</source>
        <translation>编辑设备权限</translation>
    </message>
    <message id="broadcast">
        <source>Broadcasting</source>
        <translation>广播</translation>
    </message>
    <message id="next_page">
        <source>Next Page</source>
        <translation>下一页</translation>
    </message>
    <message id="no_dev_sel">
        <source>No device selected</source>
        <translation>未选择设备</translation>
    </message>
    <message id="change_gname">
        <source>Edit Name</source>
        <translation>修改名称</translation>
    </message>
    <message id="privil_setting">
        <source>Permissions Setting</source>
        <translation>权限设置</translation>
    </message>
    <message id="del_device">
        <source>Remove Devices</source>
        <translation>移除设备</translation>
    </message>
    <message id="del_group">
        <source>Dismiss Group</source>
        <translation>解散群组</translation>
    </message>
    <message id="dev_remind">
        <source>Device Reminder</source>
        <translation>设备提醒</translation>
    </message>
    <message id="not_my_dev">
        <source>Other's</source>
        <translation>他人的</translation>
    </message>
    <message id="high_poc">
        <source>High TX Priority</source>
        <translation>高优先级发言</translation>
    </message>
    <message id="no_listen">
        <source>No Listening</source>
        <translation>禁听</translation>
    </message>
    <message id="mute">
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message id="record">
        <source>Record</source>
        <translation>录音</translation>
    </message>
    <message id="gen_icode_p1">
        <source>Use the invitation code to invite devices of other accounts to join this group. The invitation code is valid for 10 minutes.</source>
        <translation>使用邀请码可邀请其他账号的设备加入本群组，邀请码有效期为10分钟。</translation>
    </message>
    <message id="gen_icode_p2">
        <source>Send reminder instructions to all devices in this group (except sharing members). 
When the device is unmuted, a sound prompt will appear.</source>
        <translation>向本群组的所有设备（共享成员除外）发送提醒指令。
设备取消静音后，将发出声音提示。</translation>
    </message>
    <message id="gen_icode_p3">
        <source>Are you sure you want to dismiss this group?</source>
        <translation>确定要解散该群组吗？</translation>
    </message>
    <message id="gen_icode_p4">
        <source>Re-confirm to dismiss this group?</source>
        <translation>再次确认解散该群组？</translation>
    </message>
    <message id="gen_icode_p5">
        <source>Are you sure you want to remove the selected device from this group?</source>
        <translation>确定要将所选设备移出该群组吗？</translation>
    </message>
    <message id="gen_icode_p6">
        <source>This permission is not enabled or has expired</source>
        <translation>该权限未开通或已过期</translation>
    </message>
    <message id="sel_device_first">
        <source>Pls select a device first</source>
        <translation>请先选择设备</translation>
    </message>
    <message id="sel_country">
        <source>Please select the country or region to use. If there is no corresponding country, please select the region to which you belong.</source>
        <translation>请选择使用的国家或地区。如果没有对应的国家，请选择您所属的地区。</translation>
    </message>
    <message id="country_or_region">
        <source>Country or region</source>
        <translation>国家或地区</translation>
    </message>
    <message id="timezone">
        <source>GMT:</source>
        <translation>当前时区：</translation>
    </message>
    <message id="reg_p1">
        <source>Email is invalid.</source>
        <translation>邮箱无效。</translation>
    </message>
    <message id="reg_p2">
        <source>Pls fill in the password.</source>
        <translation>请填写密码。</translation>
    </message>
    <message id="reg_p3">
        <source>Passwords not matched.</source>
        <translation>两次输入的密码不一致。</translation>
    </message>
    <message id="reg_p4">
        <source>Password length is invalid.</source>
        <translation>密码长度无效。</translation>
    </message>
    <message id="reg_p5">
        <source>Pls fill the nickname.</source>
        <translation>请填写名称。</translation>
    </message>
    <message id="reg_p6">
        <source>Pls select the country or region</source>
        <translation>请选择国家或地区</translation>
    </message>
    <message id="reg_p7">
        <source>Pls select the time zone</source>
        <translation>请选择时区</translation>
    </message>
    <message id="reg_p8">
        <source>Pls fill the IMEI</source>
        <translation>请填写IMEI</translation>
    </message>
    <message id="start_time">
        <source>Start time</source>
        <translation>开始时间</translation>
    </message>
    <message id="val_period">
        <source>Period</source>
        <translation>有效期</translation>
    </message>
    <message id="immediately">
        <source>Immediately</source>
        <translation>立即</translation>
    </message>
    <message id="minutes">
        <source>minutes</source>
        <translation>分钟</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message id="history_msg">
        <source>History Messages</source>
        <translation>历史消息</translation>
    </message>
    <message id="create_time">
        <source>Created Time</source>
        <translation>创建时间</translation>
    </message>
    <message id="end_time">
        <source>Ended Time</source>
        <translation>结束时间</translation>
    </message>
    <message id="click2copy">
        <source>Click to copy</source>
        <translation>点击复制</translation>
    </message>
    <message id="status">
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message id="deliver">
        <source>Deliver</source>
        <translation>已送达</translation>
    </message>
    <message id="confirmed">
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message id="task_msg_p1">
        <source>Message content, 2 ~ 100 characters.</source>
        <translation>消息内容，2 ~ 100个字。</translation>
    </message>
    <message id="task_msg_p2">
        <source>1. During the effective time, if the device is not online or has not confirmed that it has been read, it will be resent every 10 minutes.</source>
        <translation>1. 在有效时间内，如果设备不在线或未确认已读，每10分钟重发一次。</translation>
    </message>
    <message id="task_msg_p3">
        <source>2. Due to system scheduling reasons, the message may arrive 1 to 2 minutes late.</source>
        <translation>2. 由于系统调度原因，消息可能延迟1到2分钟到达。</translation>
    </message>
    <message id="task_msg_p4">
        <source>The message content must be at least 2 words'</source>
        <translation>消息内容至少2个字</translation>
    </message>
    <message id="task_msg_p5">
        <source>Message Detail</source>
        <translation>消息详情</translation>
    </message>
    <message id="playback_p1">
        <source>Download audio data failed.</source>
        <translation>下载音频数据失败。</translation>
    </message>
    <message id="speaker">
        <source>Speaker</source>
        <translation>发言人</translation>
    </message>
    <message id="download">
        <source>Downloading...</source>
        <translation>正在下载...</translation>
    </message>
    <message id="gen_amr_data">
        <source>Generating audio data...</source>
        <translation>正在生成音频数据...</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message id="empty">
        <source>Empty</source>
        <translation>暂无数据</translation>
    </message>
    <message id="failed">
        <source>Failed</source>
        <translation>加载失败</translation>
    </message>
    <message id="load_success">
        <source>Loading finished</source>
        <translation>加载完成</translation>
    </message>
    <message id="unknown_err">
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message id="network_err">
        <source>Newtwork error, errcode</source>
        <translation>网络错误，错误码</translation>
    </message>
    <message id="wv2_error">
        <source>Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation.</source>
        <translation>未找到已安装的WebView2运行时或非稳定版Microsoft Edge。</translation>
    </message>
    <message id="error">
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message id="need_relogin">
        <source>Need to re-login</source>
        <translation>需要重新登录</translation>
    </message>
    <message id="switchlang">
        <source>Switch Language</source>
        <translation>切换语言</translation>
    </message>
    <message id="loadrec">
        <source>Load record data...</source>
        <translation>正在加载录音数据...</translation>
    </message>
    <message id="useapp">
        <source>This function pls use APP.</source>
        <translation>该功能请使用小程序</translation>
    </message>
    <message id="expdate">
        <source>Expiration Date</source>
        <translation>到期日期</translation>
    </message>
    <message id="regdate">
        <source>Registration Date</source>
        <translation>注册日期</translation>
    </message>
    <message id="cellloc">
        <source>Cell Location</source>
        <translation>基站定位</translation>
    </message>
    <message id="homepage">
        <source>Home</source>
        <translation>首页</translation>
    </message>
    <message id="setpwd_1">
        <source>Original password:</source>
        <translation>原密码：</translation>
    </message>
    <message id="setpwd_2">
        <source>New passowrd:</source>
        <translation>新密码：</translation>
    </message>
    <message id="setpwd_3">
        <source>Password confirmed:</source>
        <translation>确认密码：</translation>
    </message>
    <message id="setpwd_4">
        <source>6~16 letters and numbers</source>
        <translation>6~16位字母和数字</translation>
    </message>
    <message id="valid">
        <source>Valid</source>
        <translation>有效</translation>
    </message>
    <message id="invalid">
        <source>Invalid</source>
        <translation>无效</translation>
    </message>
    <message id="dev_count">
        <source>Device Count</source>
        <translation>设备数量</translation>
    </message>
    <message id="group_count">
        <source>Group Count</source>
        <translation>群组数量</translation>
    </message>
    <message id="dev_online">
        <source>Device Status</source>
        <translation>设备状态</translation>
    </message>
    <message id="new_version_released">
        <source>A new version has been released</source>
        <translation>新版本已发布</translation>
    </message>
    <message id="dev_detail">
        <source>Device Details</source>
        <translation>设备详情</translation>
    </message>
    <message id="clip_copy">
        <source>Clipboard copied</source>
        <translation>已复制到剪贴板</translation>
    </message>
    <message id="fill_imei">
        <source>Input the IMEI</source>
        <translation>输入IMEI</translation>
    </message>
    <message id="online">
        <source>Online</source>
        <translation>在线</translation>
    </message>
    <message id="offline">
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message id="check_webview2">
        <source>Checking windows WebView2 environment...</source>
        <translation>正在检查Windows WebView2环境...</translation>
    </message>
    <message id="go2download">
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message id="go2ms">
        <source>Goto Microsoft Website</source>
        <translation>前往微软网站</translation>
    </message>
    <message id="mp_p1">
        <source>Pls input original password.</source>
        <translation>请输入原密码。</translation>
    </message>
    <message id="mp_p2">
        <source>New password not matched.</source>
        <translation>两次输入的新密码不一致。</translation>
    </message>
    <message id="mp_p3">
        <source>New password must be 6~16 letters and numbers.</source>
        <translation>新密码必须为6~16位字母和数字。</translation>
    </message>
    <message id="del_dev_confirm">
        <source>Are you sure to delete this device?</source>
        <translation>确定要删除该设备吗？</translation>
    </message>
    <message id="del_dev_exinfo">
        <source>all information of the device will be clear.</source>
        <translation>设备的所有信息将被清除。</translation>
    </message>
    <message id="send_dev_cmd1">
        <source>Are you sure to send</source>
        <translation>确定要向该设备发送</translation>
    </message>
    <message id="send_dev_cmd2">
        <source>command to this device?</source>
        <translation>指令吗？</translation>
    </message>
    <message id="load_gps_data">
        <source>Loading GPS data...</source>
        <translation>正在加载GPS数据...</translation>
    </message>
    <message id="no_gps_data">
        <source>Empty GPS data。</source>
        <translation>暂无GPS数据。</translation>
    </message>
    <message id="sel_dev_and_date">
        <source>Pls select device and date.</source>
        <translation>请选择设备和日期。</translation>
    </message>
    <message id="card_renew">
        <source>Data Card Renewal</source>
        <translation>流量卡续费</translation>
    </message>
    <message id="poc_permission1">
        <source>Talk</source>
        <translation>发言</translation>
    </message>
    <message id="poc_permission2">
        <source>Listen</source>
        <translation>收听</translation>
    </message>
    <message id="poc_permission3">
        <source>High Priority</source>
        <translation>高优先级</translation>
    </message>
    <message id="poc_permission4">
        <source>Broadcast</source>
        <translation>广播</translation>
    </message>
    <message id="poc_gb_mode">
        <source>Broadcast Mode</source>
        <translation>广播模式</translation>
    </message>
    <message id="poc_p2p_mode">
        <source>P2P Mode</source>
        <translation>单呼模式</translation>
    </message>
    <message id="poc_normal_mode">
        <source>Normal Mode</source>
        <translation>普通模式</translation>
    </message>
    <message id="poc_speaking">
        <source>Speaking...</source>
        <translation>正在讲话...</translation>
    </message>
    <message id="console">
        <source>Console</source>
        <translation>调度台</translation>
    </message>
    <message id="poc_logining">
        <source>Login...</source>
        <translation>正在登录...</translation>
    </message>
    <message id="poc_switch_group">
        <source>Switch Group</source>
        <translation>切换群组</translation>
    </message>
    <message id="poc_need_rec_permission">
        <source>Record permission must be enabled.</source>
        <translation>必须开启录音权限。</translation>
    </message>
    <message id="poc_last_login">
        <source>Lasted group</source>
        <translation>上次使用的群组</translation>
    </message>
</context>
</TS>
