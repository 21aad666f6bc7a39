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

REM ---- Object groups (BrenvikUtil_19), on the stand-in's 3D objects ----
PRINT
PRINT "== Object groups"
MAKE OBJECT 1
MAKE OBJECT 2
SET DEFAULT OBJECT GROUP 5
MAKE OBJECT 7
MAKE OBJECT 3
MAKE OBJECT 5
SET DEFAULT OBJECT GROUP 0
PRINT "objects:     "; OBJECT COUNT(); ", "; OBJECT GROUP COUNT(5); " of them in group 5"
PLACE OBJECT IN GROUP 2, 5
first = FIRST OBJECT IN GROUP(5)
PRINT "group 5:     "; first; " "; NEXT OBJECT IN GROUP(5); " "; NEXT OBJECT IN GROUP(5); " "; NEXT OBJECT IN GROUP(5); " (then "; NEXT OBJECT IN GROUP(5); ")"
CLONE OBJECT 10, 1
INSTANCE OBJECT 11, 1
INSTANCE OBJECT 12, 1
PRINT "object 10:   clone of "; OBJECT CLONE OF(10); ", in group "; OBJECT GROUP(10)
PRINT "object 1:    cloned "; OBJECT CLONED COUNT(1); " time, instanced "; OBJECT INSTANCED COUNT(1); " times"
EXCLUDE OBJECT GROUP ON 5
PRINT "excluded:    3: "; OBJECT EXCLUDED(3); "  7: "; OBJECT EXCLUDED(7); "  1: "; OBJECT EXCLUDED(1)
PRINT "next free:   "; FIND FREE OBJECT()
CALL FUNCTION FOR OBJECT GROUP 5, "RemoveObject"
PRINT "RemoveObject for each of group 5: "; OBJECT COUNT(); " objects left, "; OBJECT GROUP COUNT(5); " in group 5"
