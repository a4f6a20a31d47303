/*
 * vesksh.cpp --
 *
 *	A minimal embedding host: creates an interpreter, runs one script file
 *	with the remaining words in argv, deletes the interpreter and finalizes
 *	Tcl. The exit status is 1 when the script fails and otherwise the
 *	integer the script returns (0 when its result is not an integer), so a
 *	test runner script can report its failure count. Deleting the
 *	interpreter before exit lets the sanitizers see every release.
 */

#include <tcl.h>
#include <stdio.h>

int
main(int argc, char **argv)
{
    if (argc < 2) {
	fprintf(stderr, "usage: %s script ?arg ...?\n", argv[0]);
	return 2;
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
	fprintf(stderr, "Tcl_Init: %s\n", Tcl_GetStringResult(interp));
	return 2;
    }

    Tcl_Obj *argvObj = Tcl_NewListObj(0, NULL);
    for (int i = 2; i < argc; i++) {
	Tcl_ListObjAppendElement(NULL, argvObj, Tcl_NewStringObj(argv[i], -1));
    }
    Tcl_SetVar2Ex(interp, "argv", NULL, argvObj, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", NULL, Tcl_NewIntObj(argc - 2),
	    TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argv0", NULL, Tcl_NewStringObj(argv[1], -1),
	    TCL_GLOBAL_ONLY);

    int status = 0;
    if (Tcl_EvalFile(interp, argv[1]) != TCL_OK) {
	Tcl_Obj *info = Tcl_GetVar2Ex(interp, "errorInfo", NULL,
		TCL_GLOBAL_ONLY);
	fprintf(stderr, "%s\n", info ? Tcl_GetString(info)
		: Tcl_GetStringResult(interp));
	status = 1;
    } else if (Tcl_GetIntFromObj(NULL, Tcl_GetObjResult(interp),
	    &status) != TCL_OK) {
	status = 0;
    }
    fflush(stdout);
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();
    return status;
}
