# ridor_resource(<TYPE> <ID> <file>): one line per embedded resource.
# Language tables: UTF-16LE with a byte-order mark, CR LF lines of KEY=text.
ridor_resource(LANG 135 lang/en.txt)
ridor_resource(LANG 136 lang/zh_CN.txt)
ridor_resource(LANG 137 lang/zh_TW.txt)

# Skins. The skin archive (ZIPRES 129): one resource per entry, named
# "129/<file>"; the main window's skin is the XML resource 132.
foreach(entry LoadWnd.xml Cover.xml About.xml DevTool.xml PopWnd.xml SimpleBrowserWnd.xml MsgWindow.xml msg.xml PrintPre.xml PrintFilePre.xml PrintPwdPre.xml bk.png)
  ridor_resource(ZIPRES 129/${entry} skins/${entry})
endforeach()
# The client's mark (drawn once, as SVG, rendered by the build at 48 px and
# at 96 px for a monitor scaled twice) and the boxes' signs for a desktop
# whose icon theme lacks them.
ridor_resource(ZIPRES 129/logo.png ${RIDOR_MARK_48})
ridor_resource(ZIPRES 129/logo@2x.png ${RIDOR_MARK_96})
foreach(sign dialog-warning dialog-question)
  ridor_resource(ZIPRES 129/${sign}.svg icons/${sign}.svg)
endforeach()
ridor_resource(XML 132 skins/main.xml)

# The USB-key table: each vendor's uninstall key, tool and its argument
# (ANSI text, one KEY=value a line).
ridor_resource(UKEY 32784 ukey/ukey_table.txt)

# The tray icon and its menu in each language.
ridor_resource(ICON 128 ${RIDOR_MARK_48})
ridor_resource(MENU 131 menus/tray_zh_CN.rc)
ridor_resource(MENU 133 menus/tray_en.rc)
ridor_resource(MENU 134 menus/tray_zh_TW.rc)

# The error pages' pictures (the browser writes them into the pages as data
# addresses): the two backgrounds, the window buttons' icons and the logo,
# which is the client's mark.
foreach(picture network_background.png certificate_background.jpg minimize.png close.png)
  ridor_resource(ERRORPAGE ${picture} error_page/${picture})
endforeach()
ridor_resource(ERRORPAGE logo.png ${RIDOR_MARK_41})
