/*
 * bootstrap.cpp --
 *
 *	The load entry points Vesk_Init and Vesk_SafeInit, the building of the per-interpreter
 *	Foundation with its namespaces, definition subcommands and the two root
 *	objects ::ka::object and ::ka::class, and the release of the
 *	Foundation when Tcl deletes the interpreter's associated data.
 */

#include "messages.h"

/*
 * The root class's constructor: runs the optional definition script against
 * the new class and passes its outcome on. On an error (and only then: other
 * completion codes of the script pass on as they are) it drops the last two
 * lines of the error information and marks the error line
 * ROOT_CONSTRUCTOR_ERROR_LINE, which tells the constructor error-line writer
 * to add no line of its own.
 */

static const char rootConstructorBody[] =
    "if {[catch {define [self] $definitionScript} msg opt] == 1} {\n"
    "set ei [split [dict get $opt -errorinfo] \\n]\n"
    "dict set opt -errorinfo [join [lrange $ei 0 end-2] \\n]\n"
    "dict set opt -errorline " VESK_TEXT_OF(ROOT_CONSTRUCTOR_ERROR_LINE) "\n"
    "}\n"
    "return -options $opt $msg";

static const char versionScript[] =
    "namespace eval ::ka { variable version " VESK_VERSION " };"
    "namespace eval ::ka { variable patchlevel " VESK_PATCHLEVEL " };";

/*
 * The namespaces the bootstrap creates. Loading into an interpreter that
 * already has any of them is refused before anything is created.
 */

static const char *const ownNamespaces[] = {
    "::ka", "::ka::define", "::ka::Helpers", NULL
};

static void
FoundationRelease(ClientData clientData, Tcl_Interp *interp)
{
    Foundation *fPtr = (Foundation *) clientData;

    ForgetFoundation(interp);

    /*
     * The namespaces that outlive the record must not tell it of their
     * deletion any more.
     */

    Tcl_Namespace *namespaces[] = {
	fPtr->kaNamespace, fPtr->defineNamespace, fPtr->helpersNamespace,
	fPtr->bodyNamespace
    };

    for (Tcl_Namespace *nsPtr : namespaces) {
	if (nsPtr != NULL) {
	    ((Namespace *) nsPtr)->deleteProc = NULL;
	}
    }

    /*
     * Tcl calls this as it deletes the association, so it must not ask for
     * that deletion again (that would re-enter this procedure). Objects and
     * namespaces belong to the interpreter and are not touched here.
     */

    Tcl_DecrRefCount(fPtr->unknownName);
    Tcl_DecrRefCount(fPtr->constructorName);
    Tcl_DecrRefCount(fPtr->destructorName);
    if (fPtr->nrTypes != NULL) {
	VeskFree(fPtr->nrTypes);
    }
    VeskFree(fPtr);
}

/*
 * A script may delete the system's namespaces; the Foundation then stops
 * naming them. Bodies are then compiled in the namespace they run in, new
 * objects get no ::ka::Helpers (or ::ka) on their path, and definitions are
 * refused. The callback's client data is the Foundation's field, except for
 * ::ka, whose client data is the Foundation itself.
 */

static void
ForgetSystemNamespace(ClientData clientData)
{
    *(Tcl_Namespace **) clientData = NULL;
}

static void
ForgetKaNamespace(ClientData clientData)
{
    ((Foundation *) clientData)->kaNamespace = NULL;
}

static Tcl_Obj *
NewHeldString(const char *string)
{
    Tcl_Obj *objPtr = Tcl_NewStringObj(string, -1);

    Tcl_IncrRefCount(objPtr);
    return objPtr;
}

void
MakeFoundation(Tcl_Interp *interp)
{
    Foundation *fPtr = VeskAllocRecord(Foundation);

    Tcl_SetAssocData(interp, VESK_FOUNDATION_KEY, FoundationRelease, fPtr);

    fPtr->kaNamespace = Tcl_CreateNamespace(interp, "::ka", fPtr,
	    ForgetKaNamespace);
    Tcl_Export(interp, fPtr->kaNamespace, "[a-z]*", 1);
    fPtr->defineNamespace = Tcl_CreateNamespace(interp, "::ka::define",
	    &fPtr->defineNamespace, ForgetSystemNamespace);
    fPtr->helpersNamespace = Tcl_CreateNamespace(interp, "::ka::Helpers",
	    &fPtr->helpersNamespace, ForgetSystemNamespace);

    fPtr->bodyNamespace = Tcl_CreateNamespace(interp, "::ka::Helpers::Bodies",
	    &fPtr->bodyNamespace, ForgetSystemNamespace);
    TclSetNsPath((Namespace *) fPtr->bodyNamespace, 1,
	    &fPtr->helpersNamespace);

    fPtr->epoch = 0;
    fPtr->objectCounter = 0;
    fPtr->unknownName = NewHeldString("unknown");
    fPtr->constructorName = NewHeldString(CONSTRUCTOR_NAME);
    fPtr->destructorName = NewHeldString(DESTRUCTOR_NAME);

    Tcl_DString cmdName;
    Tcl_DStringInit(&cmdName);
    for (const DefineSubcommand *subPtr = defineSubcommands;
	    subPtr->name != NULL; subPtr++) {
	Tcl_DStringSetLength(&cmdName, 0);
	Tcl_DStringAppend(&cmdName, "::ka::define::", -1);
	Tcl_DStringAppend(&cmdName, subPtr->name, -1);
	Tcl_CreateObjCommand(interp, Tcl_DStringValue(&cmdName), subPtr->proc,
		INT2PTR(subPtr->isSelf), NULL);
    }
    Tcl_DStringFree(&cmdName);

    fPtr->objectClass = MakeClass(interp,
	    MakeObject(interp, "::ka::object", NULL), fPtr);
    fPtr->classClass = MakeClass(interp,
	    MakeObject(interp, "::ka::class", NULL), fPtr);

    /*
     * Wire the two roots. MakeClass ran for the root object class while
     * objectClass was unset, so its one superclass entry is null: it gets
     * none. The root class keeps [::ka::object] as its superclasses but is
     * not listed among the root object class's subclasses.
     */

    Object *objectObj = fPtr->objectClass->object;
    Object *classObj = fPtr->classClass->object;

    objectObj->selfClass = fPtr->classClass;
    objectObj->flags |= OBJ_IS_ROOT;
    fPtr->objectClass->numSuperclasses = 0;
    VeskFree(fPtr->objectClass->superclasses);
    fPtr->objectClass->superclasses = NULL;
    classObj->selfClass = fPtr->classClass;
    LinkInstance(objectObj, fPtr->classClass, &objectObj->classListing);
    LinkInstance(classObj, fPtr->classClass, &classObj->classListing);

    for (const CoreMethodEntry *entryPtr = objectMethods;
	    entryPtr->name != NULL; entryPtr++) {
	VeskAddCoreMethod(interp, fPtr->objectClass, entryPtr);
    }
    for (const CoreMethodEntry *entryPtr = classMethods;
	    entryPtr->name != NULL; entryPtr++) {
	VeskAddCoreMethod(interp, fPtr->classClass, entryPtr);
    }

    /*
     * A non-public per-object "new" on ::ka::class hides the inherited
     * public "new" from calls on the root class itself, while classes made
     * from it keep theirs.
     */

    Tcl_Obj *newName = NewHeldString("new");
    Tcl_NewMethod(interp, classObj, newName, 0, NULL, NULL);
    Tcl_DecrRefCount(newName);

    Tcl_Obj *argsObj = NewHeldString("{definitionScript {}}");
    Tcl_Obj *bodyObj = NewHeldString(rootConstructorBody);
    fPtr->classClass->constructor = VeskNewProcClassMethod(interp,
	    fPtr->classClass, 0, NULL, argsObj, bodyObj, NULL);
    Tcl_DecrRefCount(argsObj);
    Tcl_DecrRefCount(bodyObj);
}

extern "C" int
Vesk_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) {
	return TCL_ERROR;
    }
    VeskChooseTailcallWay(interp);

    for (int i = 0; ownNamespaces[i] != NULL; i++) {
	if (Tcl_FindNamespace(interp, ownNamespaces[i], NULL,
		TCL_GLOBAL_ONLY) != NULL) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "can't load Vesk: namespace \"",
		    ownNamespaces[i], "\" already exists", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "CREATE", "EXISTS",
		    ownNamespaces[i], NULL);
	    return TCL_ERROR;
	}
    }

    MakeFoundation(interp);

    Tcl_ObjCmdProc *nrNextProc = NRNextObjCmdOfChosenWay();

    Tcl_NRCreateCommand(interp, "::ka::Helpers::next", NextObjCmd,
	    nrNextProc, (ClientData) nrNextProc, NULL);
    Tcl_CreateObjCommand(interp, "::ka::Helpers::self", SelfObjCmd, NULL,
	    NULL);
    Tcl_NRCreateCommand(interp, "::ka::define", DefineObjCmd, NRDefineObjCmd,
	    NULL, NULL);
    Tcl_CreateObjCommand(interp, "::ka::copy", CopyCmd, NULL, NULL);

    InstallInfoEnsembles(interp);
#ifdef VESK_SYSTEM_ALLOC
    VeskCreateRecordCountCmd(interp);
#endif

    if (Tcl_Eval(interp, versionScript) != TCL_OK) {
	return TCL_ERROR;
    }

    /*
     * The announcement that the record goes on past the two specified
     * pointers, for the client stub library (include/veskExt.h).
     */

    Tcl_SetAssocData(interp, VESK_EXT_STUBS_KEY, NULL,
	    (ClientData) veskStubRecordPtr);
    return Tcl_PkgProvideEx(interp, "Vesk", VESK_VERSION,
	    (ClientData) veskStubRecordPtr);
}

/*
 * The entry point for safe interpreters. Nothing the system adds reaches
 * files, processes or other interpreters: its commands work on its own
 * records and evaluate scripts only through the interpreter's ordinary
 * command lookup, which never finds a hidden command. A safe interpreter
 * therefore gets the whole system, exactly as Vesk_Init makes it.
 */

extern "C" int
Vesk_SafeInit(Tcl_Interp *interp)
{
    return Vesk_Init(interp);
}
