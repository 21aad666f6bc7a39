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

REM ---- Tickers and timers (BrenvikUtil_02) ----
PRINT
PRINT "== Tickers"
MAKE TICKER 1, 50, 3
PRINT "tick/left:   "; NICE WAIT FOR TICKER(1); "/"; TICKER TICKS LEFT(1)
PRINT "tick/left:   "; NICE WAIT FOR TICKER(1); "/"; TICKER TICKS LEFT(1)
PRINT "tick/left:   "; NICE WAIT FOR TICKER(1); "/"; TICKER TICKS LEFT(1)
PRINT "afterwards:  "; WAIT FOR TICKER(1); " (finished; ticker exists: "; TICKER EXIST(1); ")"
PRINT "timer:       "; TIMER MIN RESOLUTION(); " to "; TIMER MAX RESOLUTION(); " ms periods"
SET TIMER RESOLUTION 1
PRINT "HITIMER:     "; HITIMER(); " ms since the start"

REM ---- Operators and maths (BrenvikUtil_07) ----
PRINT
PRINT "== Maths"
PRINT "min, max:    "; MIN(3, 7); " "; MAX(-2.5, 1.5); " "; MIN$("apple", "banana"); " "; MAX$("a", "ab")
PRINT "clamp:       "; CLAMP(15, 10, 0); " (bounds swapped)"
PRINT "wrap:        "; WRAP(11, 0, 10); " "; WRAP(-1, 0, 10); " / "; WRAP(10.0, 0.0, 10.0); " "; WRAP(-1.0, 0.0, 10.0)
PRINT "gcd:         "; GCD(12, 18); " "; GCD(-12, 0); " "; GCD(0, 5)
PRINT "degrees:     COS(60) = "; COS(60.0); ", ATAN(1) = "; ATAN(1.0); " (single-precision pi)"
PRINT "             DEGTORAD(180) = "; DEGTORAD(180.0); " (float form), PI = "; PI()
PRINT "bases:       "; BASE TO BASE("777", 8, 2); " "; DECIMAL TO BASE(-1, 16); " "; HEX TO DECIMAL("0x10")
CURVE POINT 0, 0, 0
CURVE POINT 0, 10, 0
CURVE POINT 10, 10, 5
CURVE BEZIER 0.5
PRINT "curve:       "; CURVE COUNT(); " points, at 0.5: "; CURVE X(); ", "; CURVE Y(); ", "; CURVE Z()
SET VECTOR3 TO CURVE 1
PRINT "vector 1:    "; X VECTOR3(1); ", "; Y VECTOR3(1); ", "; Z VECTOR3(1)
REM ---- Memory banks (BrenvikUtil_01), with the stand-in host's memblocks ----
PRINT
PRINT "== Memory banks"
MAKE BANK 1, 64
WRITE BANK DWORD 1, 0, 4200
WRITE BANK FLOAT 1, 4, 1.5
WRITE BANK DOUBLE FLOAT 1, 8, 0.25
WRITE BANK WORD 1, 16, 70000
PRINT "typed:       "; BANK DWORD(1, 0); ", "; BANK FLOAT(1, 4); ", "; BANK DOUBLE FLOAT(1, 8); ", "; BANK WORD(1, 16); " (70000 as a word)"
WRITE BANK STRING 1, 20, "hello banks", 16
PRINT "string:      ["; BANK STRING$(1, 20, 16); "] ["; BANK STRING$(1, 20, 5); "]"
PRINT "search:      "; SEARCH BANK(1, "banks"); " (counted from the bank's start), "; SEARCH BANK(1, "nowhere")
MAP SHARED MEM TO BANK "BrenvikDemoShared", 2, 100
MAP SHARED MEM TO BANK "BrenvikDemoShared", 3, 100
WRITE BANK BYTE 2, 0, 77
PRINT "shared:      bank 3 reads "; BANK BYTE(3, 0); ", size "; GET BANK SIZE(3); ", name "; GET BANK SHARED NAME$(3)
bankfile$ = EXPAND ENVIRONMENT$("%TEMP%\brenvik-demo-bank.bin")
MAP FILE TO BANK bankfile$, 4, 16
WRITE BANK STRING 4, 0, "on disk", 16
DELETE BANK 4
MAKE BANK FROM FILE 5, bankfile$
PRINT "file:        "; GET BANK SIZE(5); " bytes read back: "; BANK STRING$(5, 0, 16)
MAKE MEMBLOCK FROM BANK 1, 1
PRINT "memblock:    "; GET MEMBLOCK SIZE(1); " bytes, first byte "; MEMBLOCK BYTE(1, 0); " (4200 mod 256)"
RENUMBER BANK 1, 10
PRINT "renumbered:  bank 1 exists "; BANK EXIST(1); ", bank 10 exists "; BANK EXIST(10)
DELETE BANK 10
PRINT "deleted:     bank 10 exists "; BANK EXIST(10); ", next free "; FIND FREE BANK()
DELETE BANK 2
DELETE BANK 3
DELETE BANK 5
REM ---- Console window (BrenvikUtil_11) ----
PRINT
PRINT "== Console"
OPEN CONSOLE "Brenvik demo", 60, 20
SET CONSOLE COLOUR 14, 1
REM The host's print output starts at the console's top left corner, so PRINT CONSOLE goes lower.
SET CONSOLE CURSOR 0, 6
PRINT CONSOLE "PRINT CONSOLE: "
PRINT CONSOLE "a string, "
PRINT CONSOLE 3.25
PRINT CONSOLE ", "
PRINT CONSOLE 1234567890123
PRINT TO CONSOLE
PRINT "PRINT, sent to the console"
PRINT "a second line"
PRINT "AT in a print list:"; AT(30, 3); "here, at 30, 3"
PRINT TO WINDOW
PRINT "back in the window; the console's cursor is at "; GET CONSOLE X(); ", "; GET CONSOLE Y()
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

REM ---- Image draw targets (BrenvikUtil_33), on the stand-in's device, images and cameras ----
PRINT
PRINT "== Image draw targets"
MAKE IMAGE 1, 256, 128
PRINT "image 1:     render target "; IMAGE ALLOWS RENDER(1)
DRAW TO IMAGE 1
PRINT "drawing to:  type "; DRAW TARGET TYPE(); ", number "; DRAW TARGET(); ", "; DRAW TARGET WIDTH(); " x "; DRAW TARGET HEIGHT()
SET CAMERA TO IMAGE 2, 1
DRAW TO CAMERA 2
PRINT "camera 2:    type "; DRAW TARGET TYPE(); ", number "; DRAW TARGET(); ", renders into image "; CAMERA IMAGE(2)
DRAW TO BITMAP 0
PRINT "bitmap 0:    type "; DRAW TARGET TYPE(); ", "; DRAW TARGET WIDTH(); " x "; DRAW TARGET HEIGHT()

REM ---- Coroutines, argument lists and outside libraries (BrenvikUtil_20) ----
PRINT
PRINT "== Coroutines"
REM Worker (a script function, at the end) counts and hands control on at every turn.
GLOBAL worked
CREATE COROUTINE 1, "Worker"
FOR turn = 1 TO 3
  NEXT COROUTINE
  PRINT "main:        after switch "; turn; " the worker has counted "; worked
NEXT turn
PRINT "coroutine 1: active "; COROUTINE ACTIVE(1); ", running now: "; CURRENT COROUTINE()
DELETE COROUTINE 1
PRINT "sum:         "; CALL FUNCTION NAME("SumExtras", 3, 10, 20, 30); " (three extra arguments read from a list)"
kernel = LOAD DLL("kernel32.dll")
lengthOf = GET PTR TO DLL FUNCTION(kernel, "lstrlenA")
PRINT "lstrlenA:    "; CALL FUNCTION PTR(lengthOf, "hello, world"); " characters"
PRINT "loaded:      "; DLL LOAD COUNT(kernel); " time from "; DLL FILENAME$(kernel)
UNLOAD DLL kernel
PRINT "unloaded:    handle valid "; DLL HANDLE IS VALID(kernel)

REM ==== The runner's own BASIC: loops, arrays, functions, handlers by name and pointer ====
PRINT
PRINT "== BASIC"
REM Words of a sentence, counted by their length in an array.
SPLIT STRING "the quick brown fox jumps over the lazy dog", " "
DIM lengths(9)
FOR i = 1 TO SPLIT COUNT()
  n = LEN(SPLIT WORD$(i))
  lengths(n) = lengths(n) + 1
NEXT i
PRINT "word lengths:";
FOR n = 1 TO 9
  IF lengths(n) > 0 THEN PRINT " "; lengths(n); " of "; n;
NEXT n
PRINT
REM The fields of CSV records, and a total.
DIM stock$(2)
stock$(0) = "apples, 12, 0.5"
stock$(1) = "'pears, green', 7, 0.75"
stock$(2) = "plums, 30, 0.2"
total# = 0
FOR i = 0 TO 2
  SPLIT CSV STRING stock$(i), ",", "'"
  value# = VAL(SPLIT WORD$(2)) * VAL(SPLIT WORD$(3))
  PRINT "  "; PADRIGHT$(SPLIT WORD$(1), 13); PADLEFT$(SPLIT WORD$(2), 3); " at "; SPLIT WORD$(3); " = "; value#
  total# = total# + value#
NEXT i
PRINT "stock value:  "; total#
REM A datafile written, then read back until its end.
squares$ = EXPAND ENVIRONMENT$("%TEMP%\brenvik-demo-squares.dat")
OPEN DATAFILE TO WRITE 1, squares$
FOR i = 1 TO 6 : WRITE DATAFILE INTEGER 1, i * i : NEXT i
CLOSE DATAFILE 1
OPEN DATAFILE TO READ 1, squares$
count = 0 : sum = 0
DO
  v = DATAFILE INTEGER(1)
  IF DATAFILE END(1) THEN EXIT
  count = count + 1 : sum = sum + v
LOOP
CLOSE DATAFILE 1
PRINT "read back:    "; count; " squares, sum "; sum
REM Script functions: called by name, and by pointer from an array of pointers.
shout$ = CALL FUNCTION NAME("shout", "hello")
PRINT "by name:      "; shout$
DIM operation(3)
operation(0) = GET PTR TO FUNCTION("plus") : operation(1) = GET PTR TO FUNCTION("minus")
operation(2) = GET PTR TO FUNCTION("times") : operation(3) = GET PTR TO FUNCTION("divide")
PRINT "by pointer:  ";
FOR i = 0 TO 3 : PRINT " "; CALL FUNCTION PTR(operation(i), 84, 2); : NEXT i
PRINT
start = TIMER()
PRINT "fib(20):      "; fib(20); " in "; TIMER() - start; " ms (a time value)"

FUNCTION shout(text$)
ENDFUNCTION FAST UPPER$(text$) + "!"

FUNCTION plus(a, b)
ENDFUNCTION a + b
FUNCTION minus(a, b)
ENDFUNCTION a - b
FUNCTION times(a, b)
ENDFUNCTION a * b
FUNCTION divide(a, b)
ENDFUNCTION a / b

FUNCTION fib(n)
  IF n < 2 THEN EXITFUNCTION n
ENDFUNCTION fib(n - 1) + fib(n - 2)

FUNCTION Worker()
  DO
    worked = worked + 1
    PRINT "  worker:    coroutine "; CURRENT COROUTINE(); " counts "; worked
    NEXT COROUTINE
  LOOP
ENDFUNCTION

REM Its first argument says how many more there are; it reads them through a list.
FUNCTION SumExtras(count)
  list = OPEN ARGLIST()
  skip = ARGLIST INTEGER(list)
  total = 0
  FOR i = 1 TO count
    total = total + ARGLIST INTEGER(list)
  NEXT i
ENDFUNCTION total
