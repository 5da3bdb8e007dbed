# ridor_resource(<TYPE> <ID> <file>): one line per embedded resource.
ridor_resource(TEXT ABOUT about.txt)
