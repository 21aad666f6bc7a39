REM A level loader: level data from a CSV file into arrays, then a summary.
DIM name$(20)
DIM size(20, 1)
DIM enemies(20)
DIM limit#(20)
DIM par(20)
count = 0
OPEN DATAFILE TO READ 1, "levels.csv"
REPEAT
  line$ = TRIM$(DATAFILE STRING$(1))
  IF line$ = "" OR LEFT$(line$, 1) = "#" THEN GOTO next_line
  SPLIT CSV STRING line$, ",", CHR$(34)
  IF SPLIT COUNT() <> 6
    PRINT "bad line: "; line$
    GOTO next_line
  ENDIF
  count = count + 1
  name$(count) = SPLIT WORD$(1)
  size(count, 0) = VAL(SPLIT WORD$(2))
  size(count, 1) = VAL(SPLIT WORD$(3))
  enemies(count) = VAL(SPLIT WORD$(4))
  limit#(count) = VAL(SPLIT WORD$(5))
  par(count) = VAL(SPLIT WORD$(6))
next_line:
UNTIL DATAFILE END(1)
CLOSE DATAFILE 1

PRINT count; " levels"
total = 0
busiest = 1
FOR i = 1 TO count
  area = size(i, 0) * size(i, 1)
  PRINT PADRIGHT$(name$(i), 20); PADLEFT$(STR$(size(i, 0)), 3); " x"; PADLEFT$(STR$(size(i, 1)), 3);
  PRINT "  enemies "; PADLEFT$(STR$(enemies(i)), 2); "  "; limit#(i); " s  par "; par(i);
  PRINT "  density "; density(enemies(i), area)
  total = total + par(i)
  IF enemies(i) > enemies(busiest) THEN busiest = i
NEXT i
PRINT "par total: "; total; ", most enemies: "; name$(busiest)

FUNCTION density(n, area)
  IF area = 0 THEN EXITFUNCTION 0.0
ENDFUNCTION n * 100.0 / area
