/*
 * init.cpp --
 *
 *	The entry point of the native part of Vesk::util: binds Tcl's stub
 *	tables (libtommath's too, for the validators' bignums) and the object
 *	system's (the extension table too) and creates the definition
 *	subcommands ::ka::define::property and ::ka::define::delegate,
 *	::ka::util::callchain, ::ka::util::namespaceof (the helper that names
 *	an object's namespace, under its documented name), the validators for
 *	"property -validate" and the native helpers of the script part, which
 *	provides the package once it has added its own commands, and names the
 *	delegation types' NR call procedures; and the entry point of safe
 *	interpreters.
 */

#include "utilInt.h"

extern "C" DLLEXPORT int
Veskutil_Init(Tcl_Interp *interp)
{
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
	const NumberKind *kind = NULL;	/* The client data of a number's
					 * validator. */
    } commands[] = {
	{"::ka::define::property", DefinePropertyCmd},
	{"::ka::define::delegate", DefineDelegateCmd},
	{"::ka::util::callchain", CallchainCmd},
	{"::ka::util::Helpers::instantiate", InstantiateCmd},
	{"::ka::util::Helpers::objectNamespace", ObjectNamespaceCmd},
	{"::ka::util::namespaceof", ObjectNamespaceCmd},
	{"::ka::util::integer", NumberValidatorCmd, &integerKind},
	{"::ka::util::double", NumberValidatorCmd, &doubleKind},
	{"::ka::util::boolean", BooleanValidatorCmd},
	{"::ka::util::oneof", OneofValidatorCmd},
	{"::ka::util::tcllist", TcllistValidatorCmd},
    };

    if (Tcl_InitStubs(interp, "8.6", 0) == NULL
	    || Tcl_TomMath_InitStubs(interp, "8.6") == NULL
	    || Vesk_InitExtStubs(interp, VESK_VERSION, 0) == NULL) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::ka::util::Helpers", NULL,
	    TCL_GLOBAL_ONLY) == NULL && Tcl_CreateNamespace(interp,
	    "::ka::util::Helpers", NULL, NULL) == NULL) {
	return TCL_ERROR;
    }
    for (const auto &command : commands) {
	Tcl_CreateObjCommand(interp, command.name, command.proc,
		const_cast<NumberKind *>(command.kind), NULL);
    }
    Tcl_NRCreateCommand(interp, "::ka::util::Helpers::callBack", CallBackCmd,
	    CallBackNRCmd, NULL, NULL);
    RegisterDelegationTypes(interp);
    return TCL_OK;
}

/*
 * The entry point for safe interpreters. The package's commands work on
 * objects, classes and variables of the interpreter they are in and
 * evaluate scripts only through its ordinary command lookup, which never
 * finds a hidden command: a safe interpreter gets the package exactly as
 * Veskutil_Init makes it.
 */

extern "C" DLLEXPORT int
Veskutil_SafeInit(Tcl_Interp *interp)
{
    return Veskutil_Init(interp);
}
