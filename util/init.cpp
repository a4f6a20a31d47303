/*
 * init.cpp --
 *
 *	The entry point of the native part of Vesk::util: binds Tcl's and the
 *	object system's stub tables (the extension table too) and creates the
 *	definition subcommands ::ka::define::property and
 *	::ka::define::delegate, ::ka::util::callchain and the native helpers
 *	of the script part,
 *	which provides the package once it has added its own commands.
 */

#include "utilInt.h"

extern "C" DLLEXPORT int
Veskutil_Init(Tcl_Interp *interp)
{
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"::ka::define::property", DefinePropertyCmd},
	{"::ka::define::delegate", DefineDelegateCmd},
	{"::ka::util::callchain", CallchainCmd},
	{"::ka::util::Helpers::instantiate", InstantiateCmd},
	{"::ka::util::Helpers::objectNamespace", ObjectNamespaceCmd},
    };

    if (Tcl_InitStubs(interp, "8.6", 0) == NULL
	    || Vesk_InitExtStubs(interp, VESK_VERSION, 0) == NULL) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::ka::util::Helpers", NULL,
	    TCL_GLOBAL_ONLY) == NULL && Tcl_CreateNamespace(interp,
	    "::ka::util::Helpers", NULL, NULL) == NULL) {
	return TCL_ERROR;
    }
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.name, command.proc, NULL, NULL);
    }
    return TCL_OK;
}
