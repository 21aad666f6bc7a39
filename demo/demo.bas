REM The pack at work on the stand-in host: each section uses one plug-in.

REM ---- Strings (BrenvikUtil_16) ----
PRINT "== Strings"
line$ = "Ada Lovelace, 'London, England', 1815 ,mathematician"
PRINT "CSV line:    "; line$
SPLIT CSV STRING line$, ",", "'"
PRINT "fields:      "; SPLIT COUNT()
PRINT "  1: ["; SPLIT WORD$(1); "]"
PRINT "  2: ["; SPLIT WORD$(2); "]"
PRINT "  3: ["; SPLIT WORD$(3); "]"
PRINT "  4: ["; SPLIT WORD$(4); "]"
place$ = SPLIT WORD$(2)
PRINT "as CSV:      "; DELIMIT CSV$(place$)
path$ = "C:/games/albion/save/slot1.sav"
SPLIT STRING path$, "/"
PRINT "path parts:  "; SPLIT COUNT(); ", file "; SPLIT WORD$(5); " at "; SPLIT WORD POS(5)
PRINT "replaced:    "; REPLACE ALL$("the cat and the hat", "the", "a")
PRINT "padded:      ["; PADLEFT$("42", "0", 6); "] ["; PADRIGHT$("ok", 6); "]"
PRINT "trimmed:     ["; TRIM$("   spaced out   "); "] ["; TRIM$("--==title==--", "-="); "]"
PRINT "found:       "; INSTR("hello world", "o"); " "; LAST INSTR("hello world", "o"); " "; STRING COUNT("banana", "an")
PRINT "cut:         "; MID$("hello world", 7, 5); " / "; FAST LEFT$("hello", 4); " / "; FAST RIGHT$("hello", 3)
PRINT "inserted:    "; INSERT$("abc", 6, "X"); " / "; REPLACE$("hello", 2, 3, "EY")
PRINT "case:        "; FAST UPPER$("Mixed Case"); " / "; FAST LOWER$("Mixed Case")
quoted$ = QUOTE$("text")
PRINT "quoted:      "; quoted$; " -> "; UNQUOTE$(quoted$)
PRINT "compare:     "; COMPARE("apple", "banana"); " "; COMPARE("b", "a"); " "; COMPARE("same", "same")
guid$ = GENERATE GUID$()
PRINT "GUID:        "; guid$; " ("; FAST LEN(guid$); " characters)"
PRINT "random:      "; GENERATE STRING$(12); " / "; GENERATE STRING$("01", 16)
PRINT "environment: "; EXPAND ENVIRONMENT$("windows folder is %WINDIR%")

REM ---- Function pointers (BrenvikUtil_20), in the stand-in's compiled program ----
PRINT
PRINT "== Function pointers"
count = GET FUNCTION COUNT()
PRINT "functions:   "; count
PRINT "  1: "; GET FUNCTION NAME$(1); "  2: "; GET FUNCTION NAME$(2); "  3: "; GET FUNCTION NAME$(3); "  4: "; GET FUNCTION NAME$(4)
CALL FUNCTION NAME "add", 20, 22
PRINT "add(20, 22): "; RETURNED INTEGER()
triple = GET PTR TO FUNCTION("TRIPLE")
PRINT "triple(14):  "; CALL FUNCTION PTR(triple, 14); " (valid pointer: "; FUNCTION PTR IS VALID(triple); ")"
CALL FUNCTION NAME "Half"
PRINT "half():      "; RETURNED DOUBLE FLOAT()

REM ---- Datafiles and directories (BrenvikUtil_22) ----
PRINT
PRINT "== Datafiles"
file$ = EXPAND ENVIRONMENT$("%TEMP%\brenvik-demo.dat")
OPEN DATAFILE TO WRITE 1, file$
WRITE DATAFILE STRING 1, "high scores"
WRITE DATAFILE INTEGER 1, 4200
WRITE DATAFILE DOUBLE FLOAT 1, 0.5
DATAFILE STRING TYPE 1, 6
WRITE DATAFILE STRING 1, "length-prefixed"
PRINT "written:     "; DATAFILE SIZE(1); " bytes, mode "; DATAFILE MODE(1)
CLOSE DATAFILE 1
OPEN DATAFILE TO READ 1, file$
PRINT "read back:   "; DATAFILE STRING$(1); ", "; DATAFILE INTEGER(1); ", "; DATAFILE DOUBLE FLOAT(1)
DATAFILE STRING TYPE 1, 6
PRINT "             "; DATAFILE STRING$(1); " (end of file: "; DATAFILE END(1); ")"
PRINT "next free:   "; FIND FREE DATAFILE()
CLOSE DATAFILE 1
PRINT "opened:      "; OPEN DATAFILE TO READ(2, "no such file.dat"); " (a missing file is no error)"
temp$ = EXPAND ENVIRONMENT$("%TEMP%")
PUSH DIR temp$
PRINT "pushed:      "; EXPAND PATH$("."); " (stack "; DIR STACK SIZE(); ")"
POP DIR
PRINT "popped:      stack "; DIR STACK SIZE()
stamp$ = TIMESTAMP$()
PRINT "timestamp:   "; FAST LEN(stamp$); " digits"

REM ---- Window access (BrenvikUtil_13), on the stand-in host's window ----
PRINT
PRINT "== Window access"
PRINT "display:     "; DISPLAY WIDTH(); " x "; DISPLAY HEIGHT(); ", "; DISPLAY DEPTH(); " bits"
PRINT "client area: "; GET WINDOW CLIENT WIDTH(); " x "; GET WINDOW CLIENT HEIGHT()
SET WINDOW CLIENT SIZE 800, 600
PRINT "resized:     "; GET WINDOW CLIENT WIDTH(); " x "; GET WINDOW CLIENT HEIGHT()
PRINT "full screen: "; IS FULLSCREEN(); ", screen mode "; SCREEN MODE(); ", exclusive "; IS EXCLUSIVE()
host = GET DBPRO WINDOW()
found = FIRST WINDOW("stand-in host", 3)
PRINT "found:       "; found; " (GET DBPRO WINDOW: "; host; ")"
PRINT "its class:   "; WINDOW CLASS(found)
PERFORM CHECKLIST FOR MONITORS
PRINT "monitors:    "; CHECKLIST QUANTITY()
PRINT "  1: "; CHECKLIST STRING$(1); " at "; CHECKLIST VALUE A(1); ", "; CHECKLIST VALUE B(1); " size "; CHECKLIST VALUE C(1); " x "; CHECKLIST VALUE D(1)
