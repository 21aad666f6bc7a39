REM The host's window is there for the window access plug-in, and the host's checklist commands read what it listed
PRINT "the host's window: "; FIRST WINDOW("stand-in host", 3) = GET DBPRO WINDOW(); " "; WINDOW CLASS(GET DBPRO WINDOW())
PERFORM CHECKLIST FOR MONITORS
PRINT "monitors: "; CHECKLIST QUANTITY(); ", the first "; CHECKLIST STRING$(1); " of width "; CHECKLIST VALUE C(1) > 0
