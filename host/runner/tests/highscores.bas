REM A high-score table: kept sorted in arrays, saved to a datafile and loaded back.
GLOBAL entries
DIM names$(4)
DIM scores(4)
file$ = EXPAND ENVIRONMENT$("%TEMP%\runner-highscores.dat")

entries = 0
add_score("Ada", 4200)
add_score("Brendan", 1500)
add_score("Grace", 9000)
add_score("Linus", 4200)
add_score("Margaret", 7700)
add_score("Ken", 300)
add_score("Dennis", 5100)
PRINT "table:"
show()

REM Saved: the count, then a name and a score per entry, names with their length.
OPEN DATAFILE TO WRITE 1, file$
DATAFILE STRING TYPE 1, 6
WRITE DATAFILE INTEGER 1, entries
FOR i = 0 TO entries - 1
  WRITE DATAFILE STRING 1, names$(i)
  WRITE DATAFILE INTEGER 1, scores(i)
NEXT i
PRINT "saved "; DATAFILE SIZE(1); " bytes"
CLOSE DATAFILE 1

REM Forget everything, then load it back, reading until the file's end.
entries = 0
DIM names$(4)
DIM scores(4)
FOR i = 0 TO 4 : names$(i) = "" : scores(i) = 0 : NEXT i
OPEN DATAFILE TO READ 1, file$
DATAFILE STRING TYPE 1, 6
expected = DATAFILE INTEGER(1)
WHILE DATAFILE END(1) = 0
  name$ = DATAFILE STRING$(1)
  IF DATAFILE END(1) THEN EXIT
  score = DATAFILE INTEGER(1)
  add_score(name$, score)
ENDWHILE
CLOSE DATAFILE 1
PRINT "loaded "; entries; " of "; expected; ":"
show()
PRINT "rank of 6000: "; rank(6000); ", of 100: "; rank(100)

FUNCTION add_score(name$, score)
  r = rank(score)
  IF r >= 5 THEN EXITFUNCTION
  REM Move the lower scores down one place; the last one drops off.
  last = entries
  IF last > 4 THEN last = 4
  FOR i = last TO r + 1 STEP -1
    names$(i) = names$(i - 1)
    scores(i) = scores(i - 1)
  NEXT i
  names$(r) = name$
  scores(r) = score
  IF entries < 5 THEN entries = entries + 1
ENDFUNCTION

FUNCTION rank(score)
  FOR i = 0 TO entries - 1
    IF score > scores(i) THEN EXITFUNCTION i
  NEXT i
ENDFUNCTION entries

FUNCTION show()
  FOR i = 0 TO entries - 1
    PRINT "  "; i + 1; ". "; PADRIGHT$(names$(i), 10); PADLEFT$(STR$(scores(i)), 6)
  NEXT i
ENDFUNCTION
