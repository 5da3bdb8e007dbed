# ridor_resource(<TYPE> <ID> <file>): one line per embedded resource.
# Language tables: UTF-16LE with a byte-order mark, CR LF lines of KEY=text.
ridor_resource(LANG 135 lang/en.txt)
ridor_resource(LANG 136 lang/zh_CN.txt)
ridor_resource(LANG 137 lang/zh_TW.txt)
