/*
 * define.cpp --
 *
 *	The native part of the package Vesk::tk: its entry point, which binds
 *	Tcl's and the object system's stub tables, and the definition
 *	subcommands that a widget class's definition script uses (hull,
 *	component, and delegate where Vesk::util has none). A definition
 *	subcommand must ask the definition frame which class it works on,
 *	which only native code can; each one here does only that and hands
 *	the class, its namespace and its own words to the script part's
 *	procedure ::ka::tk::Helpers::declare, which keeps the declarations.
 *	Also the helper that names an object's namespace, and the setting up
 *	of widget.cpp's part.
 */

#include "utilInt.h"
#include <vector>

void WidgetInit(Tcl_Interp *interp);

/*
 * ::ka::define::hull, ::ka::define::component, ::ka::define::delegate
 *
 * The client data is the declaration kind, a static string. The script
 * procedure runs with the words
 *	::ka::tk::Helpers::declare kind className classNamespace ?arg ...?
 * in the definition frame's own context, so that its messages and error
 * codes are the subcommand's.
 */

static int
DeclareCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    std::vector<Tcl_Obj *> words;

    words.reserve(objc + 3);
    words.push_back(Tcl_NewStringObj("::ka::tk::Helpers::declare", -1));
    words.push_back(Tcl_NewStringObj((const char *) clientData, -1));
    words.push_back(Tcl_NewObj());
    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr), words.back());
    words.push_back(Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    words.insert(words.end(), objv + 1, objv + objc);

    ObjRef listObj(Tcl_NewListObj((int) words.size(), words.data()));

    return Tcl_EvalObjEx(interp, listObj.get(), 0);
}

/*
 * ::ka::tk::Helpers::objectNamespace objName
 *
 * The fully qualified name of an object's namespace.
 */

static int
NamespaceCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "objName");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    return TCL_OK;
}

extern "C" DLLEXPORT int
Vesktk_Init(Tcl_Interp *interp)
{
    static const char *const kinds[] = {"hull", "component", "delegate"};

    if (Tcl_InitStubs(interp, "8.6", 0) == NULL
	    || Vesk_InitStubs(interp, VESK_VERSION, 0) == NULL) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::ka::tk::Helpers", NULL,
	    TCL_GLOBAL_ONLY) == NULL && Tcl_CreateNamespace(interp,
	    "::ka::tk::Helpers", NULL, NULL) == NULL) {
	return TCL_ERROR;
    }
    for (const char *kind : kinds) {
	ObjRef nameObj(Tcl_ObjPrintf("::ka::define::%s", kind));

	/*
	 * A subcommand that exists already, such as a delegate of
	 * Vesk::util's own, is left as it is.
	 */
	if (Tcl_FindCommand(interp, Tcl_GetString(nameObj.get()), NULL,
		TCL_GLOBAL_ONLY) == NULL) {
	    Tcl_CreateObjCommand(interp, Tcl_GetString(nameObj.get()),
		    DeclareCmd, (ClientData) kind, NULL);
	}
    }
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::objectNamespace",
	    NamespaceCmd, NULL, NULL);
    WidgetInit(interp);
    return TCL_OK;
}
