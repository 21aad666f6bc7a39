REM PRINT goes through the host's print function, which the console plug-in intercepts
OPEN CONSOLE "Runner", 40, 10
PRINT "window 1"
PRINT TO CONSOLE
PRINT "console 1"
PRINT "a"; AT(5, 3); "b"; AT(1, 4); "c";
PRINT "d"
PRINT TO WINDOW
PRINT "window 2, console at "; GET CONSOLE X(); ", "; GET CONSOLE Y()
PRINT CONSOLE "plug-in "
PRINT CONSOLE -2.5
