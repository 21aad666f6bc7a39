PRINT "before"
kept$ = ECHO STRING$("freed at the end all the same")
x = REPORT("boom")
PRINT "after"
