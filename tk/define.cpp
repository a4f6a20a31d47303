/*
 * define.cpp --
 *
 *	The native part of the package Vesk::tk: its entry point, which binds
 *	Tcl's and the object system's stub tables, and the definition
 *	subcommands that a widget class's definition script uses (hull and
 *	component), with the note that the package takes of Vesk::util's
 *	delegate declarations. A definition subcommand must ask the
 *	definition frame which class it works on, which only native code
 *	can; each one here does only that and hands the class, its namespace
 *	and its own words to the script part's procedure
 *	::ka::tk::Helpers::declare, which keeps the declarations.
 *	Also the setting up of widget.cpp's part.
 */

#include "utilInt.h"
#include <vector>

void WidgetInit(Tcl_Interp *interp);

/*
 * Hands one declaration to ::ka::tk::Helpers::declare:
 *	::ka::tk::Helpers::declare kind className classNamespace ?arg ...?
 * evaluated in the definition frame's own context, so that its messages
 * and error codes are the subcommand's.
 */

static int
Declare(Tcl_Interp *interp, const char *kind, int wordc,
	Tcl_Obj *const *wordv)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    std::vector<Tcl_Obj *> words;

    words.reserve(wordc + 4);
    words.push_back(Tcl_NewStringObj("::ka::tk::Helpers::declare", -1));
    words.push_back(Tcl_NewStringObj(kind, -1));
    words.push_back(Tcl_NewObj());
    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr), words.back());
    words.push_back(Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    words.insert(words.end(), wordv, wordv + wordc);

    ObjRef listObj(Tcl_NewListObj((int) words.size(), words.data()));

    return Tcl_EvalObjEx(interp, listObj.get(), 0);
}

/*
 * ::ka::define::hull, ::ka::define::component: the client data is the
 * declaration kind, a static string.
 */

static int
DeclareCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Declare(interp, (const char *) clientData, objc - 1, objv + 1);
}

/*
 * ::ka::tk::Helpers::noteDelegate command op
 * ::ka::tk::Helpers::noteProperty command op
 *
 * The enter traces on Vesk::util's ::ka::define::delegate and
 * ::ka::define::property: the package notes the options a widget class
 * delegates (the option database's defaults at creation need them, and
 * util's tables are its own) and whether it declares properties (whose
 * defaults util's construction hook sets, so that the class's instances
 * need their construction run). A trace's command runs in the traced
 * command's frame, so the definition context is still there.
 */

static int
NoteDeclarationCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Tcl_Obj **wordv;
    int wordc;

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "command op");
	return TCL_ERROR;
    }
    if (Tcl_ListObjGetElements(interp, objv[1], &wordc, &wordv) != TCL_OK) {
	return TCL_ERROR;
    }
    return Declare(interp, (const char *) clientData, wordc - 1, wordv + 1);
}

extern "C" DLLEXPORT int
Vesktk_Init(Tcl_Interp *interp)
{
    static const char *const kinds[] = {"hull", "component"};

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

	Tcl_CreateObjCommand(interp, Tcl_GetString(nameObj.get()),
		DeclareCmd, (ClientData) kind, NULL);
    }
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::noteDelegate",
	    NoteDeclarationCmd, (ClientData) "delegate", NULL);
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::noteProperty",
	    NoteDeclarationCmd, (ClientData) "property", NULL);
    WidgetInit(interp);
    return TCL_OK;
}
