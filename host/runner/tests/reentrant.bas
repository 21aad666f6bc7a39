REM Script functions calling commands that call script functions, to some depth.
PRINT "chain: "; chain(4)
after$ = CALL FUNCTION NAME("chain", 2)
PRINT "after: "; after$
p = GET PTR TO FUNCTION("countdown")
CALL FUNCTION PTR p, 5
PRINT "countdown gave "; RETURNED INTEGER()
PRINT "visits: "; visits
PRINT "inner then outer: "; outer(3)

GLOBAL visits

REM Calls itself again through CALL FUNCTION NAME, a plug-in command.
FUNCTION chain(n)
  visits = visits + 1
  IF n = 0 THEN EXITFUNCTION "end"
  inner$ = CALL FUNCTION NAME("chain", n - 1)
ENDFUNCTION STR$(n) + "-" + inner$

REM Finds its own pointer and calls itself through it; each level's result goes back
REM through RETURNED INTEGER.
FUNCTION countdown(n)
  visits = visits + 1
  IF n = 0 THEN EXITFUNCTION 100
  CALL FUNCTION PTR GET PTR TO THIS FUNCTION(), n - 1
ENDFUNCTION RETURNED INTEGER() + n

FUNCTION outer(n)
  SPLIT STRING "a,b,c,d,e", ","
  CALL FUNCTION NAME "inner", n
  r = RETURNED INTEGER()
ENDFUNCTION r * 10 + SPLIT COUNT()

FUNCTION inner(n)
  SPLIT STRING "x,y", ","
ENDFUNCTION n + FAST LEN(SPLIT WORD$(2))
