; The installer's and uninstaller's own texts, in English and Chinese; the system's language
; chooses (NSIS sets $LANGUAGE from it: 2052 is Simplified Chinese). UTF-8 with a byte-order
; mark, so NSIS reads the Chinese as written. $0 is %LOCALAPPDATA% where they are used.

!define ZTROBOT_LANGUAGE_CHINESE 2052

!define ZTROBOT_PROFILE_NEW_EN "Settings: $0\ZentorRobot\Profile.ini, new, for the simulator on this computer (set Server to the robot controller's address)"
!define ZTROBOT_PROFILE_NEW_ZH "设置：$0\ZentorRobot\Profile.ini，新建，连接本机的模拟器（连接机器人时把 Server 改为机器人控制器的地址）"
!define ZTROBOT_PROFILE_KEPT_EN "Settings: $0\ZentorRobot\Profile.ini kept as it was"
!define ZTROBOT_PROFILE_KEPT_ZH "设置：$0\ZentorRobot\Profile.ini 保持原样"
!define ZTROBOT_UNINSTALL_KEPT_EN "Removing ZtRobot keeps, as they are yours: the settings $0\ZentorRobot\Profile.ini and the logs in $0\ZentorRobot\logs (and logs beside the programs). Delete them by hand when no longer wanted."
!define ZTROBOT_UNINSTALL_KEPT_ZH "卸载 ZtRobot 会保留属于您的文件：设置 $0\ZentorRobot\Profile.ini 和日志文件夹 $0\ZentorRobot\logs（以及程序旁的日志）。不再需要时请手动删除。"

; Puts the text of the system's language into var.
!macro ZTROBOT_TEXT var english chinese
  StrCpy ${var} "${english}"
  StrCmp $LANGUAGE ${ZTROBOT_LANGUAGE_CHINESE} 0 +2
  StrCpy ${var} "${chinese}"
!macroend
