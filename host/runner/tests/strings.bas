REM The strings plug-in through the runner: overloads by argument count, and a bare
REM host error number shown with the host's own text.
a$ = "hello"
PRINT INSTR(a$, "l"); " "; INSTR(a$, "l", 4); " "; TRIM$("xxaxx", "x"); " "; TRIM$("  b  ")
a$ = MID$(a$, 2, 3)
PRINT a$
SPLIT STRING "a,b;;c", ",;"
PRINT SPLIT COUNT(); " "; SPLIT WORD$(2); " "; GET SPLIT WORD POS(4)
PRINT MID$(a$, 0, 1)
PRINT "not reached"
