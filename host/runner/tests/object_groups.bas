REM Object groups calling BrenvikUtil_20's functions, both loaded from a folder that is not the runner's
MAKE OBJECT 1
MAKE OBJECT 2
remove = GET PTR TO FUNCTION("RemoveObject")
PRINT "valid pointer: "; FUNCTION PTR IS VALID(remove)
CALL FUNCTION FOR ALL OBJECTS remove
PRINT "objects left: "; OBJECT COUNT()
